/*
 * Converts calibration planes to and from four fixed-size binary files, and writes optional text
 * dumps of the same samples. Saving encodes planes into a byte buffer and hands it to the folder;
 * loading fetches the bytes and decodes them only if enough arrived. The table of file specs
 * drives both directions, and its order also decides when each dump is written.
 */
#include "CalibrationFiles.h"

#include <cstdio>

#include "ByteOrder.h"

namespace tvx::base {

const CalibrationFileSpec kCalibrationFiles[4] = {
    {"IRdarkAvgofNormal.bin", kPlaneIrDark, 4 * kPlaneBytes},
    {"NormaldarkAvgofNormal.bin", kPlaneDark, 3 * kPlaneBytes},
    {"IRwhiteAvgofNormal.bin", kPlaneIrGain, 4 * kPlaneBytes},
    {"NormalwhiteAvgofNormal.bin", kPlaneGain, 3 * kPlaneBytes},
};

namespace {

constexpr int kDumpLines = 5328;

struct DumpSpec {
  const char* name;
  int firstPlane;
  int count;
  // An index into kCalibrationFiles: 1 is the second dark file, 3 the second white one.
  int afterFile;  // written after this calibration file
};
const DumpSpec kDumps[4] = {
    {"Black.txt", kPlaneDark, 3, 1},
    {"BlackIR.txt", kPlaneIrDark, 4, 1},
    {"White.txt", kPlaneGain, 3, 3},
    {"WhiteIR.txt", kPlaneIrGain, 4, 3},
};

struct StateMapping {
  uint8_t device;
  uint8_t library;
};
constexpr StateMapping kStateMappings[] = {{1, 0}, {2, 3}, {4, 4}};
constexpr uint8_t kStateOtherwise = 2;

}  // namespace

uint8_t CalibrationStateFromDevice(uint8_t deviceState) {
  for (const StateMapping& m : kStateMappings)
    if (m.device == deviceState) return m.library;
  // Device states 0 and 3, for example, match no row and give 2.
  return kStateOtherwise;
}

std::vector<uint8_t> EncodeCalibrationFile(const CalibrationPlanes& planes, int first) {
  std::vector<uint8_t> bytes(kCalibrationFileBytes);
  uint8_t* p = bytes.data();
  // Four planes are written even for the three-colour files, so first = 4 stores planes 4 to 7 and
  // the buffer is filled exactly.
  for (int k = 0; k < 4; ++k) {
    const uint16_t* plane = planes.plane(first + k);
    for (uint32_t i = 0; i < kPlaneSamples; ++i, p += 2) StoreLE16(p, plane[i]);
  }
  return bytes;
}

bool DecodeCalibrationFile(CalibrationPlanes& planes, const CalibrationFileSpec& spec,
                           const std::vector<uint8_t>& data) {
  // Checked before any plane is touched. A three-plane spec needs 32,400 bytes, so a full
  // 43,200-byte file passes and its fourth plane is ignored.
  if (data.size() < spec.readBytes) return false;
  const uint8_t* p = data.data();
  const size_t planesRead = spec.readBytes / kPlaneBytes;
  for (size_t k = 0; k < planesRead; ++k) {
    uint16_t* plane = planes.plane(spec.firstPlane + int(k));
    for (uint32_t i = 0; i < kPlaneSamples; ++i, p += 2) plane[i] = LoadLE16(p);
  }
  return true;
}

bool LoadCalibrationFiles(CalibrationFolder& folder, CalibrationPlanes& planes) {
  if (!folder.EnsureFolder()) return false;
  bool all = true;
  std::vector<uint8_t> data;
  for (const CalibrationFileSpec& spec : kCalibrationFiles) {
    data.clear();
    if (!folder.ReadFile(spec.name, &data) || !DecodeCalibrationFile(planes, spec, data))
      all = false;
  }
  return all;
}

std::string CalibrationDump(const CalibrationPlanes& planes, int first, int count) {
  std::string text;
  // Seven characters cover the longest sample, five digits plus a comma and a space, so the text
  // never outgrows the reservation.
  text.reserve(size_t(kDumpLines) * count * 7);
  char buf[16];
  // Stops short of the 5400 samples in a plane: the last 72 do not appear in the dump.
  for (int i = 0; i < kDumpLines; ++i) {
    for (int k = 0; k < count; ++k) {
      std::snprintf(buf, sizeof buf, k + 1 < count ? "%d, " : "%d\n",
                    int(planes.plane(first + k)[i]));
      text += buf;
    }
  }
  return text;
}

int SaveCalibrationFiles(CalibrationFolder& folder, const CalibrationPlanes& planes,
                         bool text) {
  if (!folder.EnsureFolder()) return 0;
  int written = 0;
  for (int f = 0; f < 4; ++f) {
    const std::vector<uint8_t> bytes = EncodeCalibrationFile(planes, kCalibrationFiles[f].firstPlane);
    if (folder.WriteFile(kCalibrationFiles[f].name, bytes.data(), bytes.size())) ++written;
    // A complete save therefore returns 4 without text and 8 with it.
    if (!text) continue;
    for (const DumpSpec& d : kDumps) {
      if (d.afterFile != f) continue;
      const std::string dump = CalibrationDump(planes, d.firstPlane, d.count);
      if (folder.WriteFile(d.name, reinterpret_cast<const uint8_t*>(dump.data()), dump.size()))
        ++written;
    }
  }
  return written;
}

}  // namespace tvx::base
