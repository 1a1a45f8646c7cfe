// Fuzzing target: the base library's four stored calibration files, loaded
// into the calibration planes and used as a scan uses them (reference
// copies and the correction tables of a window), and written back as text.
//
// Input: per file a 16-bit length (0xFFFF: the file cannot be opened) and a
// fill pattern length, then the patterns; a file's bytes are its pattern
// repeated to its length, so a small input stands for files of every size
// around the 43,200 bytes that loading takes. The window fields follow.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "CalibrationFiles.h"
#include "CalibrationPlanes.h"

namespace {

using tvx::base::CalibrationFolder;

class MemoryFolder : public CalibrationFolder {
 public:
  bool present = true;
  std::map<std::string, std::vector<uint8_t>> files;

  bool EnsureFolder() override { return present; }
  bool ReadFile(const char* name, std::vector<uint8_t>* data) override {
    const auto it = files.find(name);
    if (!present || it == files.end()) return false;
    *data = it->second;
    return true;
  }
  bool WriteFile(const char* name, const uint8_t* data, size_t size) override {
    files[name].assign(data, data + size);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tvx::ByteReader r(data, size);
  MemoryFolder folder;
  struct Shape {
    uint32_t length;
    uint32_t pattern;
  } shapes[4];
  for (Shape& s : shapes) {
    // Lengths in steps of 4 bytes reach past the largest file.
    s.length = r.LE16();
    s.pattern = r.LE16() % 512;
  }
  for (int f = 0; f < 4; ++f) {
    if (shapes[f].length == 0xFFFF) continue;
    std::vector<uint8_t> pattern(shapes[f].pattern);
    if (!pattern.empty()) r.Bytes(pattern.data(), pattern.size());
    std::vector<uint8_t> file(size_t(shapes[f].length) * 4, 0);
    if (!pattern.empty())
      for (size_t i = 0; i < file.size(); ++i) file[i] = pattern[i % pattern.size()];
    folder.files[tvx::base::kCalibrationFiles[f].name] = std::move(file);
  }
  const uint8_t flags = r.U8();
  folder.present = (flags & 1) == 0;

  std::vector<uint16_t> store(tvx::base::kPlanesBytes / 2, 0);
  tvx::base::CalibrationPlanes planes(store.data(), store.size() * 2);
  tvx::base::LoadCalibrationFiles(folder, planes);

  std::vector<uint16_t> dark(4 * tvx::base::kPlaneSamples), white(4 * tvx::base::kPlaneSamples);
  tvx::base::CopyReference(planes, dark.data(), white.data(), r.LE16() % 5401, (flags & 2) != 0);

  tvx::base::CorrectionWindow w;
  w.devicePixels = r.LE16() % 8192;
  w.ccdFactor = 1 + r.U8() % 32;
  w.x5400 = r.LE16() % 8192;
  w.aps = (flags & 4) != 0;
  w.imageRead = (flags & 8) != 0;
  w.irTwoBufferMode = (flags & 16) != 0;
  w.blackCorrection = (flags & 32) == 0;
  w.shadingCorrection = (flags & 64) == 0;
  tvx::base::CorrectionTables tables;
  tvx::base::BuildCorrectionTables(planes, w, &tables);

  if (flags & 128) tvx::base::SaveCalibrationFiles(folder, planes, true);
  return 0;
}
