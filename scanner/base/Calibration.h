// The calibration run of model 13 (model table entry 1): white and dark
// references in normal and infrared mode, turned into the calibration planes
// of channel buffer 0 and written to the four files in "Prefs\Calibration".
#pragma once

#include <cstdint>
#include <vector>

#include "CalibrationFiles.h"
#include "DarkLine.h"
#include "ScanWindow.h"

namespace tvx::base {

constexpr int kReferenceReadyWaitMs = 6000;

// Returns 1 on success, 0 on failure with the device code set.
int Model13Calibrate(int index);

// Entry 5: the infrared-mode dark references (planes 0-3) and shading gains
// (planes 8-11), four samples per pixel, for 5400 pixels, or for the APS
// holder's 2136 from CCD pixel 552 when `aps` is 1. The buffers hold 4 x 5400
// samples. 0 with device code 127 when the planes are not allocated.
int Model13CopyReference(int index, uint16_t* dark, uint16_t* white, int aps);

// The window every reference read goes through: one line of the whole usable
// CCD (5328 pixels) at 5400 dots per inch, colour, 16 bits per sample, all
// percents 100, with the infrared channel when asked.
ScanWindow CalibrationWindow(bool infrared);
// TEST UNIT READY, the calibration window, TEST UNIT READY (whose result it
// returns). The caller holds the calibrating flag.
int SendCalibrationWindow(int index, bool infrared);

// The calibration line description of the last exposure data read, checked
// against the planes; false with the device code set when the device
// described lines this library cannot hold.
bool CurrentReferenceLineFormat(ReferenceLineFormat* format);

// One reference read (READ(10) of `type`) as per-sample trimmed means over
// its lines: 3 samples per pixel, 4 in infrared mode (read twice as long and
// merged as image data are). False with the device code set on failure (127
// when a buffer cannot be had).
bool CaptureReference(int index, uint8_t type, bool infrared, const ReferenceLineFormat& format,
                      std::vector<uint16_t>* out);

// The six correction tables of a window just sent (SEND(10) data type 0x82:
// qualifiers 3, 4, 5 dark red, green, blue, then 0, 1, 2 white), from the
// calibration planes (the current dark for image windows). Returns 1 when the
// device took all six, or at once when no planes are allocated (nothing to
// send); 0 at the first refused SEND (its device code), or with device code
// 152 when the tables cannot be made.
int SendCorrectionTables(int index, const DeviceWindow& window, bool irTwoBufferMode);

// Loads the four calibration files of "Prefs\Calibration" into the planes.
// False when the planes are not there or any file is missing or short, or
// the folder can be neither found nor made (a calibration is needed then);
// files that load whole are taken even so.
bool LoadStoredCalibration();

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
