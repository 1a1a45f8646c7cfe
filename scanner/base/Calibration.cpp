#include "Calibration.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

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

constexpr uint8_t kTypeWhiteReference = 0x62;
constexpr uint8_t kTypeDarkReference = 0x66;
constexpr int kReadyWaitMs = 6000;
constexpr uint16_t kCalibrationPixels = 5328;

// The window every reference read goes through: one line of the whole
// usable CCD at 5400 dots per inch, colour, 16 bits per sample.
ScanWindow CalibrationWindow(bool infrared) {
  ScanWindow w{};
  w.width = w.pixels = kCalibrationPixels;
  w.height = w.lines = 1;
  w.composition = 4;
  w.bits = 48;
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

// One reference read as trimmed means per sample: 3 samples per pixel, 4 in
// infrared mode (read twice as long and merged as image data are).
bool CaptureReference(int index, uint8_t type, bool infrared, const ReferenceLineFormat& f,
                      std::vector<uint16_t>* out) {
  const uint32_t lines = f.linesAsRead / 3;
  const size_t colourSamples = size_t(f.pixels) * 3;
  const size_t readBytes = size_t(f.pixels) * f.bytesPerSample * f.linesAsRead * (infrared ? 2 : 1);
  const uint32_t spp = infrared ? 4 : 3;
  std::vector<uint8_t> raw;
  std::vector<uint16_t> samples, scratch;
  try {
    raw.resize(readBytes);
    samples.resize(size_t(lines) * f.pixels * spp);
    scratch.resize(lines);
    out->assign(size_t(f.pixels) * spp, 0);
  } catch (const std::bad_alloc&) {
    SetLastDeviceCode(kCodeNoMemory);
    return false;
  }
  if (!Read10(index, type, int(readBytes), raw.data())) return false;
  const size_t rawLineSamples = colourSamples * (infrared ? 2 : 1);
  for (uint32_t l = 0; l < lines; ++l) {
    std::vector<uint16_t> line(rawLineSamples);
    for (size_t i = 0; i < rawLineSamples; ++i) {
      const uint8_t* at = &raw[(l * rawLineSamples + i) * f.bytesPerSample];
      line[i] = f.bytesPerSample == 2 ? uint16_t(at[0] | at[1] << 8) : at[0];
    }
    uint16_t* dest = &samples[size_t(l) * f.pixels * spp];
    if (infrared) MergeInfraredLine(line.data(), f.pixels, dest);
    else std::memcpy(dest, line.data(), colourSamples * 2);
  }
  TrimmedMeans(samples.data(), size_t(f.pixels) * spp, lines, out->data(), scratch.data());
  return true;
}

int IniInt(const char* path, const char* key, int fallback) {
  return path[0] ? int(GetPrivateProfileIntA("ZorLib", key, fallback, path)) : fallback;
}

}  // namespace

CalibrationSwitches ReadCalibrationSwitches() {
  CalibrationSwitches s;
  char path[MAX_PATH];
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
  folder_[0] = 0;
  if (!PrefsFolder(prefs, sizeof prefs, "Calibration")) return false;
  char folder[MAX_PATH];
  const int n = std::snprintf(folder, sizeof folder, "%s\\Calibration", prefs);
  if (n < 0 || size_t(n) >= sizeof folder) return false;
  CreateDirectoryA(prefs, nullptr);
  CreateDirectoryA(folder, nullptr);
  const DWORD attributes = GetFileAttributesA(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  std::memcpy(folder_, folder, size_t(n) + 1);
  return true;
}

bool DataFolderCalibration::Path(const char* name, char* path, size_t size) const {
  if (!folder_[0]) return false;
  const int n = std::snprintf(path, size, "%s\\%s", folder_, name);
  return n >= 0 && size_t(n) < size;
}

bool DataFolderCalibration::ReadFile(const char* name, std::vector<uint8_t>* data) {
  char path[MAX_PATH];
  if (!Path(name, path, sizeof path)) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "rb"), std::fclose);
  if (!f) return false;
  data->clear();
  uint8_t buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
    data->insert(data->end(), buffer, buffer + got);
  return true;
}

bool DataFolderCalibration::WriteFile(const char* name, const uint8_t* data, size_t size) {
  char path[MAX_PATH];
  if (!Path(name, path, sizeof path)) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "wb"), std::fclose);
  if (!f) return false;
  return std::fwrite(data, 1, size, f.get()) == size;
}

namespace {

// Capture and compute: references, planes and files.
int CaptureAndCompute(int index, CalibrationPlanes& planes) {
  if (!ReadExposureData(index)) return 0;
  uint8_t block[kExposureBlockLength] = {};
  std::memcpy(block, DeviceSetup().exposure.raw, kExposureBlockKept);
  const ReferenceLineFormat f = ParseReferenceLineFormat(block);
  if (const int32_t code = CheckReferenceLineFormat(f)) {
    SetLastDeviceCode(code);
    return 0;
  }
  std::vector<uint16_t> normalWhite, irWhite, normalDark, irDark;
  if (!WaitUntilReady(index, kReadyWaitMs)) return 0;
  if (!CaptureReference(index, kTypeWhiteReference, false, f, &normalWhite)) return 0;
  if (!SendCalibrationWindow(index, true)) return 0;
  if (!CaptureReference(index, kTypeWhiteReference, true, f, &irWhite)) return 0;
  if (!WaitAndPosition(index) || !WaitUntilReady(index, kReadyWaitMs)) return 0;
  if (!SendCalibrationWindow(index, false)) return 0;
  const bool withDark = (f.flags & 0x04) != 0;
  if (withDark) {
    if (!WaitUntilReady(index, kReadyWaitMs)) return 0;
    if (!CaptureReference(index, kTypeDarkReference, false, f, &normalDark)) return 0;
    if (!SendCalibrationWindow(index, true)) return 0;
    if (!CaptureReference(index, kTypeDarkReference, true, f, &irDark)) return 0;
  }
  DeviceSetup().loadStoredCalibration = false;

  const CalibrationSwitches switches = ReadCalibrationSwitches();
  CalibrationLines lines;
  lines.pixels = f.pixels;
  lines.normalWhite = normalWhite.data();
  lines.irWhite = irWhite.data();
  lines.normalDark = withDark ? normalDark.data() : nullptr;
  lines.irDark = withDark ? irDark.data() : nullptr;
  if (const int32_t code = ComputeCalibration(planes, lines, switches.black)) {
    SetLastDeviceCode(code);
    return 0;
  }
  DataFolderCalibration folder;
  SaveCalibrationFiles(folder, planes, switches.calibrationText);
  return 1;
}

}  // namespace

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
