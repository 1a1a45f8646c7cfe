#include "ReadLineArithmetic.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

#if defined(__SSE2__)
// Gained() on four samples (held as 32-bit lanes) at once, with the same
// double operations per lane. The clamp comes before the conversion: every
// v from top up to top + 1 truncates to top anyway, and min(top, v) passes a
// not-a-number on to the conversion as the scalar form's test does. The
// samples' gains repeat every `channels` samples, so every fourth group of
// four starts on the same channel again after twelve samples: `gains_` holds
// the twelve lanes' gains.
class GainQuad {
 public:
  GainQuad(const double gains[4], int channels, double top)
      : half_(_mm_set1_pd(0.5)), top_(_mm_set1_pd(top)) {
    for (int k = 0; k < 6; ++k) {
      const double g0 = gains[(2 * k) % channels], g1 = gains[(2 * k + 1) % channels];
      // A lane whose gain leaves it alone multiplies by 1.0: trunc(s + 0.5)
      // is s for every sample.
      gains_[k] = _mm_set_pd(g1 > 1.0 ? g1 : 1.0, g0 > 1.0 ? g0 : 1.0);
    }
  }

  // Lanes of group `group` (0 to 2) of a twelve-sample period.
  __m128i operator()(__m128i samples, int group) const {
    const __m128i lo = Half(samples, gains_[2 * group]);
    const __m128i hi = Half(_mm_shuffle_epi32(samples, _MM_SHUFFLE(1, 0, 3, 2)), gains_[2 * group + 1]);
    return _mm_unpacklo_epi64(lo, hi);
  }

 private:
  // Two lanes, in the low two 32-bit lanes of the result.
  __m128i Half(__m128i samples, __m128d gain) const {
    const __m128d v = _mm_add_pd(_mm_mul_pd(gain, _mm_cvtepi32_pd(samples)), half_);
    return _mm_cvttpd_epi32(_mm_min_pd(top_, v));  // top < v ? top : v
  }

  __m128d gains_[6];
  __m128d half_, top_;
};

// The low 16 bits of each 32-bit lane, as the scalar conversion keeps them.
inline __m128i Low16(__m128i lanes) { return _mm_srai_epi32(_mm_slli_epi32(lanes, 16), 16); }
#endif

}  // namespace

void ApplyGains(void* line, uint32_t pixels, int channels, int bytesPerSample,
                const double gains[4]) {
  channels = std::clamp(channels, 1, 4);
  bool any = false;
  for (int c = 0; c < channels; ++c) any = any || gains[c] > 1.0;
  if (!any) return;
  const size_t samples = size_t(pixels) * channels;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  if (bytesPerSample == 2) {
    const GainQuad quad(gains, channels, 65535.0);
    auto* p = static_cast<uint16_t*>(line);
    for (; i + 12 <= samples; i += 12) {
      for (int group = 0; group < 3; ++group) {
        uint16_t* at = p + i + 4 * group;
        const __m128i in = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), zero);
        const __m128i out = Low16(quad(in, group));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packs_epi32(out, out));
      }
    }
  } else {
    const GainQuad quad(gains, channels, 255.0);
    auto* p = static_cast<uint8_t*>(line);
    for (; i + 12 <= samples; i += 12) {
      for (int group = 0; group < 3; ++group) {
        uint8_t* at = p + i + 4 * group;
        int32_t word;
        std::memcpy(&word, at, 4);
        const __m128i in = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
        // The low 8 bits of each lane, as the scalar conversion keeps them.
        const __m128i out = _mm_and_si128(quad(in, group), _mm_set1_epi32(0xFF));
        const __m128i words = _mm_packs_epi32(out, out);
        word = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(at, &word, 4);
      }
    }
  }
#endif
  // The rest sample by sample; a period of twelve starts on channel 0.
  for (; i < samples; ++i) {
    const double gain = gains[i % size_t(channels)];
    // A gain of 1.0 or below leaves every sample as it is.
    if (!(gain > 1.0)) continue;
    if (bytesPerSample == 2) {
      auto* p = static_cast<uint16_t*>(line);
      p[i] = Gained(p[i], gain, 65535.0);
    } else {
      auto* p = static_cast<uint8_t*>(line);
      p[i] = uint8_t(Gained(p[i], gain, 255.0));
    }
  }
}

void AccumulateSamples(uint32_t* sums, const void* line, size_t samples, int bytesPerSample) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  if (bytesPerSample == 2) {
    const auto* p = static_cast<const uint16_t*>(line);
    for (; i + 8 <= samples; i += 8) {
      const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      __m128i* s = reinterpret_cast<__m128i*>(sums + i);
      _mm_storeu_si128(s, _mm_add_epi32(_mm_loadu_si128(s), _mm_unpacklo_epi16(in, zero)));
      _mm_storeu_si128(s + 1, _mm_add_epi32(_mm_loadu_si128(s + 1), _mm_unpackhi_epi16(in, zero)));
    }
  } else {
    const auto* p = static_cast<const uint8_t*>(line);
    for (; i + 8 <= samples; i += 8) {
      const __m128i in = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i)), zero);
      __m128i* s = reinterpret_cast<__m128i*>(sums + i);
      _mm_storeu_si128(s, _mm_add_epi32(_mm_loadu_si128(s), _mm_unpacklo_epi16(in, zero)));
      _mm_storeu_si128(s + 1, _mm_add_epi32(_mm_loadu_si128(s + 1), _mm_unpackhi_epi16(in, zero)));
    }
  }
#endif
  if (bytesPerSample == 2) {
    const auto* p = static_cast<const uint16_t*>(line);
    for (; i < samples; ++i) sums[i] += p[i];
  } else {
    const auto* p = static_cast<const uint8_t*>(line);
    for (; i < samples; ++i) sums[i] += p[i];
  }
}

namespace {

// x / n for every 32-bit x without a division: with l = ceil(log2 n) and
// m = floor(2^32 (2^l - n) / n) + 1, t = (m x) >> 32 and the quotient is
// (t + ((x - t) >> 1)) >> (l - 1); n = 1 is the sample itself.
class ExactDivider {
 public:
  explicit ExactDivider(uint32_t n) : n_(n) {
    while (l_ < 32 && (uint64_t(1) << l_) < n) ++l_;
    if (n > 1) m_ = uint32_t(((uint64_t(1) << 32) * ((uint64_t(1) << l_) - n)) / n + 1);
  }
  uint32_t operator()(uint32_t x) const {
    if (n_ == 1) return x;
    const uint32_t t = uint32_t((uint64_t(m_) * x) >> 32);
    return (t + ((x - t) >> 1)) >> (l_ - 1);
  }

 private:
  uint32_t n_;
  uint32_t l_ = 0;
  uint32_t m_ = 0;
};

}  // namespace

void AverageSamples(const uint32_t* sums, size_t samples, uint32_t n, void* line,
                    int bytesPerSample) {
  const ExactDivider divide(std::max<uint32_t>(1, n));
  if (bytesPerSample == 2) {
    auto* p = static_cast<uint16_t*>(line);
    for (size_t i = 0; i < samples; ++i) p[i] = uint16_t(divide(sums[i]));
  } else {
    auto* p = static_cast<uint8_t*>(line);
    for (size_t i = 0; i < samples; ++i) p[i] = uint8_t(divide(sums[i]));
  }
}

}  // namespace tvx::base
