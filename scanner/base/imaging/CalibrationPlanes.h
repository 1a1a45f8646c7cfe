// The calibration planes (20 planes of 5400 16-bit samples, one per CCD
// pixel), the arithmetic of the calibration run and of the correction tables,
// and the reference copy handed to the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DarkLine.h"

namespace tvx::base {

constexpr int kPlaneCount = 20;
constexpr uint32_t kPlaneSamples = 5400;
constexpr size_t kPlaneBytes = kPlaneSamples * 2;
constexpr size_t kPlanesBytes = kPlaneBytes * kPlaneCount;  // 216,000

enum PlaneIndex : int {
  kPlaneIrDark = 0,         // 0-3: infrared-mode dark R, G, B, IR
  kPlaneDark = 4,           // 4-6: normal dark R, G, B
  kPlaneIrGain = 8,         // 8-11: infrared-mode shading gains
  kPlaneGain = 12,          // 12-14: normal shading gains
  kPlaneCurrentDark = 16,   // 16-19: dark at the current exposure
};

constexpr uint16_t kUnitGain = 0x4000;
// APS windows start this far into the CCD line.
constexpr uint32_t kApsCcdOffset = 552;
constexpr uint32_t kApsCcdPixels = 2136;

// A view of channel buffer 0. The owner zeroes the planes when it allocates
// them (ZeroPlanes), so nothing reads what the allocator left there.
class CalibrationPlanes {
 public:
  CalibrationPlanes(uint16_t* planes, size_t bytes) : planes_(planes), bytes_(bytes) {}
  bool valid() const { return planes_ != nullptr && bytes_ >= kPlanesBytes; }
  uint16_t* plane(int i) { return planes_ + size_t(i) * kPlaneSamples; }
  const uint16_t* plane(int i) const { return planes_ + size_t(i) * kPlaneSamples; }
  void ZeroPlanes();

 private:
  uint16_t* planes_;
  size_t bytes_;
};

// Shading gain of one white sample (dark already subtracted):
// trunc(64,000 × 16,384 / w + 0.5) for w ≥ 16,384, else 64,000.
uint16_t ShadingGain(uint16_t white);
void ShadingGains(uint16_t* samples, size_t count);

// Writes `pixels` interleaved pixels of spp samples into planes first..first+spp-1
// (at most 5400 pixels).
void Deinterleave(CalibrationPlanes& planes, int first, const uint16_t* line,
                  uint32_t pixels, int spp);
// white − dark per sample, 16-bit wrap-around as the device data demand.
void SubtractDark(uint16_t* white, const uint16_t* dark, size_t count);

// Interleaved R, G, B, IR copies of the infrared-mode dark (planes 0-3) and
// gains (planes 8-11): 2136 pixels from CCD pixel 552 when aps, else `pixels`
// (at most 5400). Returns the pixels written.
uint32_t CopyReference(const CalibrationPlanes& planes, uint16_t* dark, uint16_t* white,
                       uint32_t pixels, bool aps);

// The six correction tables of a window, values in host order (the sender
// writes them least significant byte first).
struct CorrectionWindow {
  uint32_t devicePixels = 0;
  uint32_t ccdFactor = 1;   // CCD pixels per device pixel
  uint32_t x5400 = 0;       // window start in CCD pixels
  bool aps = false;
  bool imageRead = false;   // current-dark planes
  bool irTwoBufferMode = false;
  bool blackCorrection = true;
  bool shadingCorrection = true;
};
struct CorrectionTables {
  std::vector<uint16_t> dark[3];   // qualifiers 3, 4, 5
  std::vector<uint16_t> white[3];  // qualifiers 0, 1, 2
};
// Device pixels past the end of the CCD line take the samples at its end.
// False when the planes are not there.
bool BuildCorrectionTables(const CalibrationPlanes& planes, const CorrectionWindow& w,
                           CorrectionTables* out);

}  // namespace tvx::base

namespace tvx::base {

// The reference lines of a calibration run, as trimmed means: whites always,
// darks only when the device has a dark reference (null otherwise, and the
// dark planes keep what the last run or the files gave them). Normal lines
// hold 3 samples per pixel, infrared-mode lines 4. The lines are work space:
// the whites become gains and the darks are smoothed in place.
struct CalibrationLines {
  uint32_t pixels = 0;  // at most 5400
  uint16_t* normalWhite = nullptr;
  uint16_t* irWhite = nullptr;
  uint16_t* normalDark = nullptr;
  uint16_t* irDark = nullptr;
};

// The compute step of a calibration run: whites minus darks, dark smoothing,
// shading gains, and the planes 0-6 and 8-14 filled. Returns 0 or the
// device code of the failure (127 when work space cannot be had, 123 when
// the line is longer than the planes).
int32_t ComputeCalibration(CalibrationPlanes& planes, const CalibrationLines& lines,
                           const BlackSettings& settings);

// Stores a measured dark line (after smoothing): with infrared into planes
// 0-3 and the current-dark planes 16-19, else into 4-6 and 16-18.
void StoreMeasuredDark(CalibrationPlanes& planes, const uint16_t* line, uint32_t pixels,
                       bool infrared);

// Merges one infrared-mode device line into pixels of red, green, blue and
// infrared: the line holds first an infrared part (the infrared sample is
// the first of every three) and then the colour part, `pixels` × 3 samples
// each. Every pixel, the last one included, gets its infrared sample.
template <typename T>
void MergeInfraredLine(const T* deviceLine, uint32_t pixels, T* out) {
  const T* ir = deviceLine;
  const T* colour = deviceLine + size_t(pixels) * 3;
  for (uint32_t i = 0; i < pixels; ++i) {
    out[size_t(i) * 4] = colour[size_t(i) * 3];
    out[size_t(i) * 4 + 1] = colour[size_t(i) * 3 + 1];
    out[size_t(i) * 4 + 2] = colour[size_t(i) * 3 + 2];
    out[size_t(i) * 4 + 3] = ir[size_t(i) * 3];
  }
}

}  // namespace tvx::base
