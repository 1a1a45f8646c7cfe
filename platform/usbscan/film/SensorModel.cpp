#include "SensorModel.h"

#include <algorithm>
#include <cmath>

#include "FilmNoise.h"

namespace tvx::film {
namespace {

// Lamp and CCD response per channel: the infrared LED is weaker.
constexpr float kWhiteLevel[kSensorChannels] = {52000, 50000, 47000, 38000};
constexpr float kDarkLevel = 700;
constexpr uint32_t kHotColumnSpacing = 487;
constexpr float kDarkSpread = 10;

}  // namespace

SensorModel::SensorModel(uint64_t seed)
    : seed_(seed), dark_(kCcdPixels * kSensorChannels), white_(kCcdPixels * kSensorChannels) {
  for (int c = 0; c < kSensorChannels; ++c) {
    for (uint32_t p = 0; p < kCcdPixels; ++p) {
      const uint64_t h = Hash(seed, 0x5E45, c, p);
      const float x = (float(p) - 2700.0f) / 2700.0f;
      const float falloff = 1.0f - 0.08f * x * x;
      const float prnu = 1.0f + 0.03f * Triangular(h, 0);
      white_[size_t(c) * kCcdPixels + p] = kWhiteLevel[c] * falloff * prnu;
      // The dark level drifts gently along the line and differs from pixel
      // to pixel by less than the read noise; the few hot columns stand far
      // out. The host's dark processing takes a pixel within its threshold
      // of the local mean for noise and keeps the mean: a larger spread would
      // stay in every image as lines along the scan, strongest where the
      // film lets little light through (the light parts of a negative).
      float d = kDarkLevel + kDarkSpread * Triangular(h, 1) + 40.0f * x;
      if ((p + 131 * c) % kHotColumnSpacing == 0) d += 400.0f;
      dark_[size_t(c) * kCcdPixels + p] = d;
    }
  }
}

void SensorModel::ReferenceLine(bool white, int channels, uint32_t lineIndex,
                                uint32_t sampleIndex, uint16_t* out) const {
  for (uint32_t p = 0; p < kCcdPixels; ++p) {
    const uint64_t h = Hash(seed_ ^ 0x7EF, lineIndex, p, sampleIndex + (white ? 1ull << 40 : 0));
    for (int c = 0; c < channels; ++c)
      out[size_t(p) * channels + c] =
          Raw(dark(c, p), this->white(c, p), white ? 1.0f : 0.0f, Triangular(h, c));
  }
}

}  // namespace tvx::film
