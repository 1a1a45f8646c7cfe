// SSE forms of five conversion kernels. They take the flags word of the slot
// but always check their arrays and never hand over to the scalar form.
#include <emmintrin.h>

#include "Conversion/Conversion.h"
#include "LumoChecks.h"
#include "LumoSse.h"

using lumo::RequireAligned;

namespace {

// Every x between 0.9998 and the scalar limit gives 255 either way, so the
// lower vector limit stores the same bytes.
constexpr float kTopUC = 0.9998f;

inline uint8_t OneUC(float x) {
  __m128 v = _mm_min_ss(_mm_max_ss(_mm_set_ss(x), _mm_setzero_ps()), _mm_set_ss(kTopUC));
  return static_cast<uint8_t>(_mm_cvttss_si32(_mm_mul_ss(v, _mm_set_ss(256.0f))));
}

}  // namespace

LUMO_SSE_ENTRY void LumoNFtoUCSSE(const float* p, uint8_t* d, int32_t n, uint32_t) {
  RequireAligned(LUMO_SOURCE(Conversion, NFtoUC), {{p, "p"}, {d, "d"}});
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(kTopUC), scale = _mm_set1_ps(256.0f);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_load_ps(p + i), zero), top), scale);
    alignas(16) int32_t out[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_cvttps_epi32(v));
    for (int k = 0; k < 4; ++k) d[i + k] = static_cast<uint8_t>(out[k]);
  }
  for (; i < n; ++i) d[i] = OneUC(p[i]);
}

// Runs from the last element down (the odd elements at the top first), so d
// may start at the address of p.
LUMO_SSE_ENTRY void LumoUCtoNFSSE(const uint8_t* p, float* d, int32_t n, uint32_t) {
  RequireAligned(LUMO_SOURCE(Conversion, UCtoNF), {{p, "p"}, {d, "d"}});
  if (n <= 0) return;
  const __m128 scale = _mm_set1_ps(0.00390625f);
  int32_t i = n;
  for (; (i & 3) != 0; --i) d[i - 1] = p[i - 1] * 0.00390625f;
  const __m128i zero = _mm_setzero_si128();
  for (i -= 4; i >= 0; i -= 4) {
    int32_t four;
    __builtin_memcpy(&four, p + i, 4);
    const __m128i bytes = _mm_cvtsi32_si128(four);
    const __m128i words = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
    _mm_store_ps(d + i, _mm_mul_ps(_mm_cvtepi32_ps(words), scale));
  }
}

// The extremes come from the MinMax slot with checks; then (p - min) x k in
// single precision, as the scalar form computes it.
LUMO_SSE_ENTRY void LumoNScaleSSE(const float* p, float s, float* d, int32_t n, uint32_t) {
  RequireAligned(LUMO_SOURCE(Conversion, NScale), {{p, "p"}, {d, "d"}});
  if (n <= 0) return;
  float lo = 0.0f, hi = 0.0f;
  LumoKernel<kLumoSlotMinMax>()(p, &lo, &hi, n, 0);
  const float diff = hi - lo;
  const float k = diff != 0.0f ? static_cast<float>((1.0f / diff) * s) : 0.0f;
  const __m128 vlo = _mm_set1_ps(lo), vk = _mm_set1_ps(k);
  lumo::sse::Map(d, n, [=](auto L, int32_t i) {
    return _mm_mul_ps(_mm_sub_ps(L.Load(p + i), vlo), vk);
  });
}

namespace {

// Four pixels per step: each plane limited with a vector minimum against
// 0.9998 and scaled in single precision, the twelve products truncated and
// stored in pixel order; then the remaining pixels one at a time with the same
// limit. No lower limit: a negative value wraps as in the scalar form.
template <class T>
void InterleaveSSE(const float* r, const float* g, const float* b, T* d, int32_t n,
                   float scale) {
  const __m128 top = _mm_set1_ps(0.9998f), vscale = _mm_set1_ps(scale);
  const float* planes[3] = {r, g, b};
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    alignas(16) int32_t out[3][4];
    for (int c = 0; c < 3; ++c) {
      const __m128 v = _mm_mul_ps(_mm_min_ps(_mm_load_ps(planes[c] + i), top), vscale);
      _mm_store_si128(reinterpret_cast<__m128i*>(out[c]), _mm_cvttps_epi32(v));
    }
    for (int k = 0; k < 4; ++k) {
      for (int c = 0; c < 3; ++c) d[3 * (i + k) + c] = static_cast<T>(out[c][k]);
    }
  }
  for (; i < n; ++i) {
    for (int c = 0; c < 3; ++c) {
      const __m128 v = _mm_mul_ss(_mm_min_ss(_mm_set_ss(planes[c][i]), top), vscale);
      d[3 * i + c] = static_cast<T>(_mm_cvttss_si32(v));
    }
  }
}

}  // namespace

LUMO_SSE_ENTRY void LumoInterleaveNRGBUCSSE(const float* r, const float* g, const float* b,
                                            uint8_t* d, int32_t n, uint32_t) {
  RequireAligned(LUMO_SOURCE(Conversion, InterleaveNRGBUC),
                 {{r, "r"}, {g, "g"}, {b, "b"}, {d, "d"}});
  InterleaveSSE(r, g, b, d, n, 256.0f);
}

LUMO_SSE_ENTRY void LumoInterleaveNRGBUSSSE(const float* r, const float* g, const float* b,
                                            uint16_t* d, int32_t n, uint32_t) {
  RequireAligned(LUMO_SOURCE(Conversion, InterleaveNRGBUS),
                 {{r, "r"}, {g, "g"}, {b, "b"}, {d, "d"}});
  InterleaveSSE(r, g, b, d, n, 65536.0f);
}
