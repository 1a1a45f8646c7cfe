/*
 * Turns a scan's gains and tone tables into one lookup table per channel, then runs the samples
 * through it. Build decides the channel count, the output width and whether there is anything to
 * do; Apply relies on those choices and on the caller's storage still holding the tables.
 */
#include "FoldedTones.h"

namespace tvx::scanlib {
namespace {

inline uint32_t FoldedGainIndex(uint32_t s, double gain) {
  const double v = s * gain + 0.5;
  // Written as a negation so that a NaN also gives 0; converting a NaN or negative value to
  // unsigned is undefined.
  if (!(v > 0.0)) return 0;
  // 101 at gain 0.5 gives 51; 40000 at gain 2 is limited to 65535.
  return v >= 65535.0 ? 65535u : uint32_t(v);
}

template <int Channels>
void Apply16(uint16_t* s, size_t pixels, const uint16_t* const t[3]) {
  for (size_t p = 0; p < pixels; ++p, s += Channels)
    for (int c = 0; c < Channels; ++c) s[c] = t[c][s[c]];
}

// Each byte lands at or before the sample it comes from, so the compaction
// runs in place.
template <int Channels>
void Apply8(uint8_t* out, const uint16_t* s, size_t pixels, const uint8_t* const t[3]) {
  for (size_t p = 0; p < pixels; ++p, s += Channels, out += Channels)
    for (int c = 0; c < Channels; ++c) out[c] = t[c][s[c]];
}

}  // namespace

void FoldedTones::Build(void* storage, const uint16_t* const tables[3], int channels,
                        const double* gains, bool toEightBits) {
  channels_ = channels == 1 || channels == 3 ? channels : 0;
  toEightBits_ = toEightBits;
  // With three channels, one missing table means none is used.
  const bool useTables = channels == 1 ? tables[0] != nullptr
                                       : tables[0] && tables[1] && tables[2];
  bool unityGains = true;
  if (gains)
    for (int c = 0; c < channels_; ++c) unityGains = unityGains && gains[c] == 1.0;
  // Eight-bit output is no identity even without tables and gains, because the samples must still
  // shrink to bytes.
  identity_ = channels_ == 0 || (!toEightBits && !useTables && unityGains);
  if (identity_) return;
  auto* wide = static_cast<uint16_t*>(storage);
  auto* narrow = static_cast<uint8_t*>(storage);
  for (int c = 0; c < channels_; ++c) {
    const double gain = gains ? gains[c] : 1.0;
    // Both pointers view the same storage, and only the one matching the output width is filled
    // and later read.
    uint16_t* w = wide + size_t(c) * kEntries;
    uint8_t* n = narrow + size_t(c) * kEntries;
    for (uint32_t s = 0; s < kEntries; ++s) {
      const uint32_t index = gains ? FoldedGainIndex(s, gain) : s;
      const uint16_t v = useTables ? tables[c][index] : uint16_t(index);
      if (toEightBits) n[s] = uint8_t(v >> 8);
      else w[s] = v;
    }
    wide_[c] = w;
    narrow_[c] = n;
  }
}

void FoldedTones::Apply(void* pixels, size_t pixelCount) const {
  if (identity_) return;
  auto* s = static_cast<uint16_t*>(pixels);
  // The bytes fill the front half of the sample area; what lies behind them is left over from the
  // 16-bit samples.
  if (toEightBits_) {
    auto* out = static_cast<uint8_t*>(pixels);
    if (channels_ == 3) Apply8<3>(out, s, pixelCount, narrow_);
    else Apply8<1>(out, s, pixelCount, narrow_);
  } else {
    if (channels_ == 3) Apply16<3>(s, pixelCount, wide_);
    else Apply16<1>(s, pixelCount, wide_);
  }
}

}  // namespace tvx::scanlib
