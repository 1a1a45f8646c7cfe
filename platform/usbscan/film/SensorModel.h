// The simulated scanner's CCD: per-pixel dark levels (with a few bright
// columns) and per-pixel white levels (pixel response and lamp fall-off),
// plus fresh read and shot noise for every sample, so that calibration has a
// believable pattern to remove and multi-sampling has noise to average.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvx::film {

constexpr uint32_t kCcdPixels = 5400;
constexpr int kSensorChannels = 4;  // red, green, blue, infrared

class SensorModel {
 public:
  explicit SensorModel(uint64_t seed);

  float dark(int channel, uint32_t ccdPixel) const {
    return dark_[size_t(channel) * kCcdPixels + ccdPixel];
  }
  float white(int channel, uint32_t ccdPixel) const {
    return white_[size_t(channel) * kCcdPixels + ccdPixel];
  }
  // A raw sensor value for light transmittance t (0..1) with fresh noise:
  // dark + t × white + noise, clamped to 16 bits. `noise` is a triangular
  // value in (-1, 1).
  static uint16_t Raw(float dark, float white, float t, float noise) {
    // Read noise plus shot noise that grows with the square root of the
    // signal; inline because every sample of every row comes through here.
    constexpr float kReadNoise = 6, kShotNoise = 0.5f;
    const float signal = std::max(t * white, 0.0f);
    const float sigma = kReadNoise + kShotNoise * std::sqrt(signal);
    const float v = dark + signal + 2.45f * sigma * noise + 0.5f;
    // min/max rather than clamp: branch-free, the same for every number.
    return uint16_t(std::min(std::max(v, 0.0f), 65535.0f));
  }

  // One reference line of 5400 pixels, `channels` (3 or 4) interleaved
  // samples each: the lamp through no film (white) or the lamp off (dark).
  // lineIndex and sampleIndex select fresh noise.
  void ReferenceLine(bool white, int channels, uint32_t lineIndex, uint32_t sampleIndex,
                     uint16_t* out) const;

  uint64_t seed() const { return seed_; }

 private:
  uint64_t seed_;
  std::vector<float> dark_;
  std::vector<float> white_;
};

}  // namespace tvx::film
