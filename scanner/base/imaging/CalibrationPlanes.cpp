#include "CalibrationPlanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tvx::base {

void CalibrationPlanes::ZeroPlanes() {
  if (planes_ != nullptr) std::memset(planes_, 0, bytes_);
}

uint16_t ShadingGain(uint16_t w) {
  if (w < 16384) return 64000;
  return uint16_t(std::trunc(64000.0 * 16384.0 / w + 0.5));
}

void ShadingGains(uint16_t* s, size_t count) {
  for (size_t i = 0; i < count; ++i) s[i] = ShadingGain(s[i]);
}

void Deinterleave(CalibrationPlanes& planes, int first, const uint16_t* line,
                  uint32_t pixels, int spp) {
  pixels = std::min(pixels, kPlaneSamples);
  for (int c = 0; c < spp; ++c) {
    uint16_t* p = planes.plane(first + c);
    for (uint32_t i = 0; i < pixels; ++i) p[i] = line[size_t(i) * spp + c];
  }
}

void SubtractDark(uint16_t* white, const uint16_t* dark, size_t count) {
  for (size_t i = 0; i < count; ++i) white[i] = uint16_t(white[i] - dark[i]);
}

uint32_t CopyReference(const CalibrationPlanes& planes, uint16_t* dark, uint16_t* white,
                       uint32_t pixels, bool aps) {
  const uint32_t start = aps ? kApsCcdOffset : 0;
  const uint32_t count = aps ? kApsCcdPixels : std::min(pixels, kPlaneSamples);
  for (uint32_t i = 0; i < count; ++i) {
    for (int c = 0; c < 4; ++c) {
      dark[size_t(i) * 4 + c] = planes.plane(kPlaneIrDark + c)[start + i];
      white[size_t(i) * 4 + c] = planes.plane(kPlaneIrGain + c)[start + i];
    }
  }
  return count;
}

namespace {

// Mean of the h samples from CCD pixel `from`, kept inside the CCD line: a
// device line rounded up to the pixel granularity, or a window that the read
// will refuse afterwards, may reach past its end; those pixels take the
// samples at the end of the line.
uint16_t MeanOf(const uint16_t* plane, uint32_t from, uint32_t h) {
  const uint32_t begin = std::min(from, kPlaneSamples - 1);
  const uint32_t end = std::min(from + h, kPlaneSamples);
  if (end <= begin) return plane[begin];
  uint32_t sum = 0;
  for (uint32_t k = begin; k < end; ++k) sum += plane[k];
  return uint16_t(sum / (end - begin));
}

// A white table value from the gain planes' mean. A calibration never
// makes a gain below 64,000 x 16,384 / 65,535 (about 0.98), so 0 is a plane
// no calibration has filled yet (the planes start zeroed): a window read
// before the first calibration, such as the automatic focus of the first
// frame, then goes out with unit gain instead of a gain that would read
// every sample black.
uint16_t WhiteOf(uint16_t mean) { return mean != 0 ? mean : kUnitGain; }

}  // namespace

bool BuildCorrectionTables(const CalibrationPlanes& planes, const CorrectionWindow& w,
                           CorrectionTables* out) {
  if (!planes.valid()) return false;
  const uint32_t h = std::clamp<uint32_t>(w.ccdFactor, 1, kPlaneSamples);
  const uint32_t start = std::min<uint32_t>(w.x5400 + (w.aps ? kApsCcdOffset : 0), kPlaneSamples);
  const uint32_t n = w.devicePixels;
  const size_t size = w.irTwoBufferMode ? 2 * size_t(n) : n;
  for (int c = 0; c < 3; ++c) {
    out->dark[c].assign(size, 0);
    out->white[c].assign(size, 0);
  }
  const int darkFirst = w.imageRead ? kPlaneCurrentDark
                        : w.irTwoBufferMode ? kPlaneIrDark : kPlaneDark;
  const int whiteFirst = w.irTwoBufferMode ? kPlaneIrGain : kPlaneGain;
  // With the infrared two-buffer layout each table holds first a line whose
  // red table carries the infrared values (green and blue 0), then the colour.
  const size_t colourAt = w.irTwoBufferMode ? n : 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t from = uint32_t(std::min<uint64_t>(start + uint64_t(i) * h, kPlaneSamples));
    for (int c = 0; c < 3; ++c) {
      if (w.blackCorrection)
        out->dark[c][colourAt + i] = MeanOf(planes.plane(darkFirst + c), from, h);
      out->white[c][colourAt + i] =
          w.shadingCorrection ? WhiteOf(MeanOf(planes.plane(whiteFirst + c), from, h)) : kUnitGain;
    }
    if (w.irTwoBufferMode) {
      if (w.blackCorrection) out->dark[0][i] = MeanOf(planes.plane(darkFirst + 3), from, h);
      out->white[0][i] =
          w.shadingCorrection ? WhiteOf(MeanOf(planes.plane(whiteFirst + 3), from, h)) : kUnitGain;
    }
  }
  return true;
}

}  // namespace tvx::base

namespace tvx::base {

int32_t ComputeCalibration(CalibrationPlanes& planes, const CalibrationLines& l,
                           const BlackSettings& settings) {
  const uint32_t n = l.pixels;
  if (n == 0 || n > kPlaneSamples || l.normalWhite == nullptr || l.irWhite == nullptr)
    return kCodeBadLineDescription;
  const bool dark = l.normalDark != nullptr && l.irDark != nullptr;
  if (dark) {
    SubtractDark(l.irWhite, l.irDark, size_t(n) * 4);
    SubtractDark(l.normalWhite, l.normalDark, size_t(n) * 3);
    if (!ProcessDarkLine(l.irDark, size_t(n) * 4, true, settings) ||
        !ProcessDarkLine(l.normalDark, size_t(n) * 3, false, settings))
      return kCodeNoMemory;
  }
  ShadingGains(l.irWhite, size_t(n) * 4);
  ShadingGains(l.normalWhite, size_t(n) * 3);
  if (dark) {
    Deinterleave(planes, kPlaneIrDark, l.irDark, n, 4);
    Deinterleave(planes, kPlaneDark, l.normalDark, n, 3);
  }
  Deinterleave(planes, kPlaneIrGain, l.irWhite, n, 4);
  Deinterleave(planes, kPlaneGain, l.normalWhite, n, 3);
  return 0;
}

void StoreMeasuredDark(CalibrationPlanes& planes, const uint16_t* line, uint32_t pixels,
                       bool infrared) {
  pixels = std::min(pixels, kPlaneSamples);
  const int spp = infrared ? 4 : 3;
  const int first = infrared ? kPlaneIrDark : kPlaneDark;
  Deinterleave(planes, first, line, pixels, spp);
  for (int c = 0; c < spp; ++c)
    std::memcpy(planes.plane(kPlaneCurrentDark + c), planes.plane(first + c),
                size_t(pixels) * 2);
}

}  // namespace tvx::base
