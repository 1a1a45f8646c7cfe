/*
 * Reduces a three-plane, one-line focus strip to a sharpness number and a display gain. Both entry
 * points refuse absent planes or a null output before touching samples, then walk each plane over
 * its width. They share no state, so either can be called first.
 */
#include "FocusMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "PlaneSamples.h"

namespace tvx::analysis {
namespace {

constexpr uint64_t kChannelWeights[3] = {3, 6, 1};
// 128 / 255: the strip's brightest sample is shown at level 128.
constexpr double kDisplayLevel = 0.5019607843137255;
constexpr double kMaxDisplayGain = 7.0;

bool AllPresent(const ImagePlane planes[3]) {
  return planes[0].samples && planes[1].samples && planes[2].samples;
}

// A flat or evenly rising line adds nothing, an edge does: 10, 10, 20, 20 gives |20 − 10 − 20| +
// |40 − 10 − 20| = 20. Fewer than three samples give 0.
uint64_t SecondDifferenceSum(const ImagePlane& p) {
  const bool eightBit = p.bytesPerSample == 1;
  uint64_t sum = 0;
  for (uint32_t k = 1; k + 1 < p.width; ++k) {
    const int64_t before = LoadSample(SampleAddress(p, k - 1, 0), eightBit);
    const int64_t here = LoadSample(SampleAddress(p, k, 0), eightBit);
    const int64_t after = LoadSample(SampleAddress(p, k + 1, 0), eightBit);
    sum += uint64_t(std::llabs(2 * here - before - after));
  }
  return sum;
}

}  // namespace

int SharpnessMeasure(const ImagePlane planes[3], uint32_t* measure) {
  if (!AllPresent(planes) || measure == nullptr) return -1;
  uint64_t weighted = 0;
  for (int c = 0; c < 3; ++c) weighted += kChannelWeights[c] * SecondDifferenceSum(planes[c]);
  weighted /= 10;
  if (planes[0].bytesPerSample != 1) weighted /= 256;
  *measure = uint32_t(std::sqrt(double(weighted)));
  return 0;
}

int DisplayGain(const ImagePlane planes[3], double* gain) {
  if (!AllPresent(planes) || gain == nullptr) return -1;
  // Starting at 1 keeps the division finite for an all-black strip, whose gain then ends at the
  // 7.0 cap.
  uint32_t largest = 1;
  for (int c = 0; c < 3; ++c) {
    const ImagePlane& p = planes[c];
    const bool eightBit = p.bytesPerSample == 1;
    const intptr_t step = eightBit ? p.pixelStep : intptr_t(p.pixelStep) * 2;
    const uint8_t* base = static_cast<const uint8_t*>(p.samples);
    for (uint32_t i = 0; i < p.width; ++i)
      largest = std::max(largest, LoadSample(base + intptr_t(i) * step, eightBit));
  }
  const double full = planes[0].bytesPerSample == 1 ? 255.0 : 65535.0;
  *gain = std::min(full * kDisplayLevel / largest, kMaxDisplayGain);
  return 0;
}

}  // namespace tvx::analysis
