// The calibration run of model 13 (model table entry 1): white and dark
// references in normal and infrared mode, turned into the calibration planes
// of channel buffer 0 and written to the four files in "Prefs\Calibration".
#pragma once

#include <cstdint>

#include "CalibrationFiles.h"
#include "DarkLine.h"

namespace tvx::base {

// Returns 1 on success, 0 on failure with the device code set.
int Model13Calibrate(int index);

// The "ZorLib" ini switches of the calibration and of the dark smoothing,
// read at each use; the defaults without a data folder.
struct CalibrationSwitches {
  bool blackCorrection = true;
  bool shadingCorrection = true;
  bool calibrationText = false;
  BlackSettings black;
};
CalibrationSwitches ReadCalibrationSwitches();

// "Prefs\Calibration" of the data folder ("." without one), created when
// missing. A folder that can be neither found nor made fails every
// operation, so its files count as missing.
class DataFolderCalibration : public CalibrationFolder {
 public:
  bool EnsureFolder() override;
  bool ReadFile(const char* name, std::vector<uint8_t>* data) override;
  bool WriteFile(const char* name, const uint8_t* data, size_t size) override;

 private:
  bool Path(const char* name, char* path, size_t size) const;
  char folder_[260] = {};
};

}  // namespace tvx::base
