#include "ReadLineArithmetic.h"

#include <algorithm>

#include "ByteOrder.h"

namespace tvx::base {

void BuildToneEntries(const uint8_t* t, int32_t sizeCode, uint16_t out[kToneEntries]) {
  if (sizeCode == 4) {
    auto sum = [&](int i) {
      uint32_t s = 0;
      for (int k = 0; k < 256; ++k) s += t[i * 256 + k];
      return s;
    };
    for (int i = 0; i < 256; ++i) out[i] = uint16_t(sum(i));
    // The ends keep their exact value, their neighbours lean towards it.
    out[0] = uint16_t(t[0] * 256);
    out[1] = uint16_t((t[256] * 256 + sum(1)) / 2);
    out[254] = uint16_t((t[65024] * 256 + sum(254)) / 2);
    out[255] = uint16_t(t[65535] * 256);
  } else {
    for (int i = 0; i < 256; ++i) out[i] = uint16_t(t[i] * 256);
  }
  for (int i = 256; i < kToneEntries; ++i) out[i] = 0xFF00;
}

void EncodeToneEntries(const uint16_t entries[kToneEntries], uint8_t out[kToneTableBytes]) {
  for (int i = 0; i < kToneEntries; ++i) StoreLE16(out + 2 * i, entries[i]);
}

namespace {

// trunc(gain × s + 0.5) within the range: the value is positive, so below
// top + 1 its truncation is the integer conversion (one instruction, where
// the runtime's trunc is a call).
inline uint16_t Gained(uint16_t s, double gain, double top) {
  const double v = gain * s + 0.5;
  return v >= top + 1.0 ? uint16_t(top) : uint16_t(int32_t(v));
}

}  // namespace

uint16_t GainedSample(uint16_t s, double gain, bool sixteenBit) {
  if (!(gain > 1.0)) return s;
  return Gained(s, gain, sixteenBit ? 65535.0 : 255.0);
}

void ApplyGains(void* line, uint32_t pixels, int channels, int bytesPerSample,
                const double gains[4]) {
  channels = std::clamp(channels, 1, 4);
  for (int c = 0; c < channels; ++c) {
    // A gain of 1.0 or below leaves every sample as it is.
    if (!(gains[c] > 1.0)) continue;
    const double gain = gains[c];
    if (bytesPerSample == 2) {
      auto* p = static_cast<uint16_t*>(line);
      for (uint32_t i = 0; i < pixels; ++i)
        p[size_t(i) * channels + c] = Gained(p[size_t(i) * channels + c], gain, 65535.0);
    } else {
      auto* p = static_cast<uint8_t*>(line);
      for (uint32_t i = 0; i < pixels; ++i)
        p[size_t(i) * channels + c] = uint8_t(Gained(p[size_t(i) * channels + c], gain, 255.0));
    }
  }
}

void AccumulateSamples(uint32_t* sums, const void* line, size_t samples, int bytesPerSample) {
  if (bytesPerSample == 2) {
    const auto* p = static_cast<const uint16_t*>(line);
    for (size_t i = 0; i < samples; ++i) sums[i] += p[i];
  } else {
    const auto* p = static_cast<const uint8_t*>(line);
    for (size_t i = 0; i < samples; ++i) sums[i] += p[i];
  }
}

void AverageSamples(const uint32_t* sums, size_t samples, uint32_t n, void* line,
                    int bytesPerSample) {
  n = std::max<uint32_t>(1, n);
  if (bytesPerSample == 2) {
    auto* p = static_cast<uint16_t*>(line);
    for (size_t i = 0; i < samples; ++i) p[i] = uint16_t(sums[i] / n);
  } else {
    auto* p = static_cast<uint8_t*>(line);
    for (size_t i = 0; i < samples; ++i) p[i] = uint8_t(sums[i] / n);
  }
}

}  // namespace tvx::base
