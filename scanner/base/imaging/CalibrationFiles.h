// The four calibration files and their text dumps, as byte and text buffers;
// the files themselves go through CalibrationFolder, which the library
// implements over "Prefs\Calibration" in the data folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CalibrationPlanes.h"

namespace tvx::base {

struct CalibrationFileSpec {
  const char* name;
  int firstPlane;
  size_t readBytes;  // what loading takes; every file is written 43,200 bytes
};
constexpr size_t kCalibrationFileBytes = 4 * kPlaneBytes;  // 43,200
extern const CalibrationFileSpec kCalibrationFiles[4];

// The calibration folder. EnsureFolder finds or creates it; ReadFile gives
// the file's bytes (it may stop after kCalibrationFileBytes, all that loading
// takes) or false when it cannot be opened; WriteFile replaces it.
class CalibrationFolder {
 public:
  virtual ~CalibrationFolder() = default;
  virtual bool EnsureFolder() = 0;
  virtual bool ReadFile(const char* name, std::vector<uint8_t>* data) = 0;
  virtual bool WriteFile(const char* name, const uint8_t* data, size_t size) = 0;
};

// Planes first..first+3 as a file's bytes (least significant byte first).
std::vector<uint8_t> EncodeCalibrationFile(const CalibrationPlanes& planes, int firstPlane);
// Fills the planes from a file's bytes when it holds at least readBytes;
// a short file changes nothing and returns false.
bool DecodeCalibrationFile(CalibrationPlanes& planes, const CalibrationFileSpec& spec,
                           const std::vector<uint8_t>& data);

// Loads all four files. A missing folder, a file that cannot be opened and a
// short file all count as a missing file (a new calibration is needed):
// returns false then. Files that load fully are taken even so.
bool LoadCalibrationFiles(CalibrationFolder& folder, CalibrationPlanes& planes);

// Writes the four files, and with text the four dumps ("Black.txt",
// "BlackIR.txt" after the dark files, "White.txt", "WhiteIR.txt" after the
// white ones). A file that cannot be written is skipped: returns the count
// of files and dumps written.
int SaveCalibrationFiles(CalibrationFolder& folder, const CalibrationPlanes& planes,
                         bool text);

// The library's calibration state from the device's (exposure data block
// byte 4): 1 -> 0 (calibrated; the unit check follows), 2 -> 3 and 4 -> 4 (a
// calibration is needed), anything else -> 2 (nothing to do).
uint8_t CalibrationStateFromDevice(uint8_t deviceState);

// A text dump: 5328 lines of `count` decimal samples from planes first.., "%d, "
// between them and "%d\n" after the last.
std::string CalibrationDump(const CalibrationPlanes& planes, int firstPlane, int count);

}  // namespace tvx::base
