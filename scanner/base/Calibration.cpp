/*
 * Reads white and dark references from the device, reduces them to calibration planes in channel
 * buffer 0, and builds from those planes the correction tables sent back to the device.
 * Model13Calibrate runs the whole path, from the calibration window through CaptureReference to
 * ComputeCalibration and the files. SendCorrectionTables and Model13CopyReference only read the
 * planes, so a calibration run or LoadStoredCalibration has to fill them first. DeviceSetup
 * supplies the exposure data that describe the reference lines, and CurrentScanState marks a
 * calibration in progress.
 */
#include "Calibration.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ByteOrder.h"
#include "CalibrationPlanes.h"
#include "CommandLayer.h"
#include "DeviceCodes.h"
#include "DeviceSetup.h"
#include "Helpers.h"
#include "ScanWindow.h"
#include "StateFile.h"
#include "TransferBuffers.h"

namespace tvx::base {
namespace {

constexpr uint16_t kCalibrationPixels = 5328;

// An empty path means that there is no ini file; the result is then the same as for a missing key.
int IniInt(const char* path, const char* key, int fallback) {
  return path[0] ? int(GetPrivateProfileIntA("ZorLib", key, fallback, path)) : fallback;
}

}  // namespace

ScanWindow CalibrationWindow(bool infrared) {
  ScanWindow w{};
  w.width = w.pixels = kCalibrationPixels;
  w.height = w.lines = 1;
  w.composition = 4;
  // Three colours of 16 bits. This stays 48 with infrared too, which is requested through
  // `kWinInfrared` in the flags alone.
  w.bits = 48;
  w.spare = 5;
  w.byteA = 255;
  w.flags = uint16_t(kCalibrationWindowFlags | (infrared ? kWinInfrared : 0));
  w.xResolution = w.yResolution = 5400;
  w.percent[0] = w.percent[1] = w.percent[2] = 100;
  w.infraredPercent = 100;
  w.focusPosition = 0;
  return w;
}

int SendCalibrationWindow(int index, bool infrared) {
  static const double kFactors[3] = {1.0, 1.0, 1.0};
  if (!TestUnitReady(index)) return 0;
  if (!SetUpWindow(index, CalibrationWindow(infrared), kFactors)) return 0;
  return TestUnitReady(index);
}

bool CurrentReferenceLineFormat(ReferenceLineFormat* format) {
  uint8_t block[kExposureBlockLength] = {};
  // Only the kept part of the block is copied; the rest stays zero, so the parser gets a block of
  // full length with defined contents.
  std::memcpy(block, DeviceSetup().exposure.raw, kExposureBlockKept);
  *format = ParseReferenceLineFormat(block);
  if (const int32_t code = CheckReferenceLineFormat(*format)) {
    SetLastDeviceCode(code);
    return false;
  }
  return true;
}

// The device delivers each colour of a line separately, hence the division by 3. For 5328 pixels,
// 2 bytes per sample and 30 lines as read, an infrared read takes 639360 bytes: 10 lines of 31968
// samples, each merged to 21312 samples, four per pixel. The means over those 10 lines go to
// `out`.
bool CaptureReference(int index, uint8_t type, bool infrared, const ReferenceLineFormat& f,
                      std::vector<uint16_t>* out) {
  // The line description comes from the device: nothing is sized from it
  // unchecked.
  if (const int32_t code = CheckReferenceLineFormat(f)) {
    SetLastDeviceCode(code);
    return false;
  }
  const uint32_t lines = f.linesAsRead / 3;
  const uint32_t spp = infrared ? 4 : 3;
  const size_t colourSamples = size_t(f.pixels) * 3;
  const size_t rawLineSamples = colourSamples * (infrared ? 2 : 1);
  const size_t readBytes = size_t(f.pixels) * f.bytesPerSample * f.linesAsRead * (infrared ? 2 : 1);
  std::vector<uint8_t> raw;
  std::vector<uint16_t> line, samples, scratch;
  // All buffers are sized before the device is asked for data, so a shortage of memory ends the
  // capture without a read.
  try {
    raw.resize(readBytes);
    line.resize(rawLineSamples);
    samples.resize(size_t(lines) * f.pixels * spp);
    scratch.resize(lines);
    out->assign(size_t(f.pixels) * spp, 0);
  } catch (const std::bad_alloc&) {
    SetLastDeviceCode(kCodeNoMemory);
    return false;
  }
  if (!Read10(index, type, int(readBytes), raw.data())) return false;
  for (uint32_t l = 0; l < lines; ++l) {
    for (size_t i = 0; i < rawLineSamples; ++i) {
      const uint8_t* at = &raw[(l * rawLineSamples + i) * f.bytesPerSample];
      // One-byte samples keep their values of 0 to 255; they are not scaled up to 16 bits.
      line[i] = f.bytesPerSample == 2 ? LoadLE16(at) : at[0];
    }
    uint16_t* dest = &samples[size_t(l) * f.pixels * spp];
    if (infrared) MergeInfraredLine(line.data(), f.pixels, dest);
    else std::copy(line.begin(), line.end(), dest);
  }
  // `scratch` has room for one value per line, because the mean of a sample is taken across the
  // lines.
  TrimmedMeans(samples.data(), size_t(f.pixels) * spp, lines, out->data(), scratch.data());
  return true;
}

// The scanner index is not used, since the planes lie in channel buffer 0 whichever scanner is
// meant. A null output buffer gives the same device code as missing planes.
int Model13CopyReference(int, uint16_t* dark, uint16_t* white, int aps) {
  const CalibrationPlanes planes(static_cast<uint16_t*>(ChannelBuffer(0)), kPlanesBytes);
  if (!planes.valid() || !dark || !white) {
    SetLastDeviceCode(kCodeNoMemory);
    return 0;
  }
  CopyReference(planes, dark, white, kPlaneSamples, aps == 1);
  return 1;
}

int SendCorrectionTables(int index, const DeviceWindow& dw, bool irTwoBufferMode) {
  const CalibrationPlanes planes(static_cast<uint16_t*>(ChannelBuffer(0)), kPlanesBytes);
  // Only a scanner object holds the planes; a window set up without one
  // (the reader's own tests, a model without its buffers) has no tables.
  if (!ChannelBuffer(0)) return 1;
  const CalibrationSwitches switches = ReadCalibrationSwitches();
  CorrectionWindow w;
  w.devicePixels = dw.devicePixels;
  w.ccdFactor = CurrentScanState().ccdFactor;
  w.x5400 = dw.x5400;
  w.aps = dw.window.aps != 0;
  w.imageRead = dw.window.image != 0;
  w.irTwoBufferMode = irTwoBufferMode;
  w.blackCorrection = switches.blackCorrection;
  w.shadingCorrection = switches.shadingCorrection;
  CorrectionTables tables;
  std::vector<uint8_t> bytes;
  try {
    if (!BuildCorrectionTables(planes, w, &tables)) {
      SetLastDeviceCode(kCodeOutOfMemory2);
      return 0;
    }
    // One byte buffer serves all six sends and takes its size from the first dark table, so the
    // six tables must have equal lengths.
    bytes.resize(tables.dark[0].size() * 2);
  } catch (const std::bad_alloc&) {
    SetLastDeviceCode(kCodeOutOfMemory2);
    return 0;
  }
  struct Send {
    const std::vector<uint16_t>* table;
    uint16_t qualifier;
  };
  const Send sends[6] = {{&tables.dark[0], 3},  {&tables.dark[1], 4},  {&tables.dark[2], 5},
                         {&tables.white[0], 0}, {&tables.white[1], 1}, {&tables.white[2], 2}};
  // A table the device refused would leave it correcting with old tables:
  // the first failure ends the sending.
  for (const Send& send : sends) {
    // Each entry takes two bytes, low byte first whatever the host's order: entry 10 goes to bytes
    // 20 and 21.
    for (size_t i = 0; i < send.table->size(); ++i) StoreLE16(&bytes[2 * i], (*send.table)[i]);
    if (!Send10(index, kTypeCorrectionTable, send.qualifier, int(bytes.size()), bytes.data()))
      return 0;
  }
  return 1;
}

// Without valid planes it returns before any file is touched.
bool LoadStoredCalibration() {
  CalibrationPlanes planes(static_cast<uint16_t*>(ChannelBuffer(0)), kPlanesBytes);
  if (!planes.valid()) return false;
  DataFolderCalibration folder;
  return LoadCalibrationFiles(folder, planes);
}

// The first two switches are on for any value but 0, while CalibrationText needs exactly 1: a
// value of 2 turns the others on but leaves the text off.
CalibrationSwitches ReadCalibrationSwitches() {
  CalibrationSwitches s;
  char path[MAX_PATH];
  // Emptying the path makes each lookup below return its default.
  if (IniFilePath(path, sizeof path) != 0) path[0] = 0;
  s.blackCorrection = IniInt(path, "BlackCorrection", 1) != 0;
  s.shadingCorrection = IniInt(path, "ShadingCorrection", 1) != 0;
  s.calibrationText = IniInt(path, "CalibrationText", 0) == 1;
  s.black.blkOffset = IniInt(path, "BlkOffset", 64);
  s.black.threshold[0] = IniInt(path, "BlackThreshold_R", 150);
  s.black.threshold[1] = IniInt(path, "BlackThreshold_G", 150);
  s.black.threshold[2] = IniInt(path, "BlackThreshold_B", 150);
  return s;
}

bool DataFolderCalibration::EnsureFolder() {
  char prefs[MAX_PATH];
  // Cleared first, so that a failure further down leaves no folder from an earlier call in use.
  folder_[0] = 0;
  if (!PrefsFolder(prefs, sizeof prefs, "Calibration")) return false;
  char folder[MAX_PATH];
  const int n = std::snprintf(folder, sizeof folder, "%s\\Calibration", prefs);
  // `snprintf` returns the length it wanted to write, so a path cut short is refused here.
  if (n < 0 || size_t(n) >= sizeof folder) return false;
  // The parent comes first because CreateDirectoryA makes only the last folder of a path. The
  // results are ignored, as the call also fails for a folder that already exists; the attributes
  // read next decide.
  CreateDirectoryA(prefs, nullptr);
  CreateDirectoryA(folder, nullptr);
  const DWORD attributes = GetFileAttributesA(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  std::memcpy(folder_, folder, size_t(n) + 1);
  return true;
}

// Fails until EnsureFolder has succeeded, and with it reading and writing fail too.
bool DataFolderCalibration::Path(const char* name, char* path, size_t size) const {
  if (!folder_[0]) return false;
  const int n = std::snprintf(path, size, "%s\\%s", folder_, name);
  return n >= 0 && size_t(n) < size;
}

bool DataFolderCalibration::ReadFile(const char* name, std::vector<uint8_t>* data) {
  char path[MAX_PATH];
  if (!Path(name, path, sizeof path)) return false;
  // A `unique_ptr` does not call its deleter for null, so a failed open never reaches `fclose`.
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "rb"), std::fclose);
  if (!f) return false;
  // No calibration file holds more than this; what follows is not read.
  data->assign(kCalibrationFileBytes, 0);
  // Shrinks the vector to the bytes really read. A short or empty file still returns true, so the
  // caller has to check the size.
  data->resize(std::fread(data->data(), 1, data->size(), f.get()));
  return true;
}

bool DataFolderCalibration::WriteFile(const char* name, const uint8_t* data, size_t size) {
  char path[MAX_PATH];
  if (!Path(name, path, sizeof path)) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "wb"), std::fclose);
  if (!f) return false;
  // A partial write counts as a failure; the old contents are already gone, as "wb" empties the
  // file on opening.
  return std::fwrite(data, 1, size, f.get()) == size;
}

namespace {

// Capture and compute: references, planes and files.
int CaptureAndCompute(int index, CalibrationPlanes& planes) {
  // Must come first: CurrentReferenceLineFormat parses the exposure data held in DeviceSetup.
  if (!ReadExposureData(index)) return 0;
  ReferenceLineFormat f;
  if (!CurrentReferenceLineFormat(&f)) return 0;
  std::vector<uint16_t> normalWhite, irWhite, normalDark, irDark;
  if (!WaitUntilReady(index, kReferenceReadyWaitMs)) return 0;
  // This read relies on the normal-mode window that Model13Calibrate sent just before.
  if (!CaptureReference(index, kTypeWhiteReference, false, f, &normalWhite)) return 0;
  if (!SendCalibrationWindow(index, true)) return 0;
  if (!CaptureReference(index, kTypeWhiteReference, true, f, &irWhite)) return 0;
  if (!WaitAndPosition(index) || !WaitUntilReady(index, kReferenceReadyWaitMs)) return 0;
  // Back to normal mode for the dark reference. It is sent before the flag is looked at, so a run
  // without dark lines also ends on the normal window.
  if (!SendCalibrationWindow(index, false)) return 0;
  // Bit 2 decides whether dark references are read: flags 0x05 include them, 0x03 do not.
  const bool withDark = (f.flags & 0x04) != 0;
  if (withDark) {
    if (!WaitUntilReady(index, kReferenceReadyWaitMs)) return 0;
    if (!CaptureReference(index, kTypeDarkReference, false, f, &normalDark)) return 0;
    if (!SendCalibrationWindow(index, true)) return 0;
    if (!CaptureReference(index, kTypeDarkReference, true, f, &irDark)) return 0;
  }
  // Reached only when every capture has worked; an earlier failure leaves the flag as it was.
  DeviceSetup().loadStoredCalibration = false;

  const CalibrationSwitches switches = ReadCalibrationSwitches();
  CalibrationLines lines;
  lines.pixels = f.pixels;
  // `lines` holds pointers into the vectors, which must stay unchanged until ComputeCalibration
  // returns. Null dark pointers mean that no dark reference was read.
  lines.normalWhite = normalWhite.data();
  lines.irWhite = irWhite.data();
  lines.normalDark = withDark ? normalDark.data() : nullptr;
  lines.irDark = withDark ? irDark.data() : nullptr;
  if (const int32_t code = ComputeCalibration(planes, lines, switches.black)) {
    SetLastDeviceCode(code);
    return 0;
  }
  DataFolderCalibration folder;
  // The result of saving does not affect the return value: the planes in memory are already
  // computed, so the run counts as successful even without files.
  SaveCalibrationFiles(folder, planes, switches.calibrationText);
  return 1;
}

}  // namespace

// The flag is set before the first window is sent and cleared in one place, after
// CaptureAndCompute has returned from whichever step ended it. Without channel buffer 0 nothing is
// sent to the device.
int Model13Calibrate(int index) {
  ScanState& s = CurrentScanState();
  s.calibrating = true;
  int result = 0;
  CalibrationPlanes planes(static_cast<uint16_t*>(ChannelBuffer(0)), kPlanesBytes);
  if (!ChannelBuffer(0)) SetLastDeviceCode(kCodeNoMemory);
  else if (SendCalibrationWindow(index, false)) result = CaptureAndCompute(index, planes);
  s.calibrating = false;
  return result;
}

}  // namespace tvx::base
