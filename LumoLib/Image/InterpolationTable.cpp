// LumoMakeKernels: a sinc windowed by a cosine that falls to zero four
// samples from the centre, normalised so that every phase's taps add up to 1.
#include "Image/InterpolationTable.h"

#include <cmath>

void LumoMakeKernels(float* ktable) {
  for (int32_t i = 0; i < kLumoKernelTableSize; ++i) ktable[i] = 0.0f;
  // pi as the 32-bit float, the product formed in double precision.
  const double pi = static_cast<float>(3.14159265358979323846);
  for (int32_t phase = 0; phase < 16; ++phase) {
    double sum = 0.0;
    for (int32_t tap = 0; tap < 8; ++tap) {
      const double x = ((tap - 3) - phase * 0.0625) * pi;
      const double weight = x == 0.0 ? 1.0 : std::sin(x) * std::cos(0.125 * x) / x;
      sum += weight;
      for (int32_t shift = 0; shift < 4; ++shift) {
        ktable[193 * shift + 1 + 12 * phase + tap] = static_cast<float>(weight);
      }
    }
    const double k = 1.0 / sum;
    for (int32_t shift = 0; shift < 4; ++shift) {
      for (int32_t tap = 0; tap < 8; ++tap) {
        float& w = ktable[193 * shift + 1 + 12 * phase + tap];
        w = static_cast<float>(k * w);
      }
    }
  }
}
