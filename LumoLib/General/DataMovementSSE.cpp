// SSE forms of Fill, Clear, Move and LookUp. They take no notice of the flags
// word: the arrays are always checked, and the call never goes to the scalar
// form.
#include <emmintrin.h>

#include "General/DataMovement.h"
#include "LumoChecks.h"
#include "LumoSse.h"

using lumo::RequireAligned;

namespace {

// Stores v at d[0 .. n): 32 elements per step while more than 32 remain, then
// four, then one at a time.
inline void Store(float* d, int32_t n, __m128 v) {
  int32_t i = 0;
  for (; i + 32 < n; i += 32) {
    for (int k = 0; k < 32; k += 4) _mm_store_ps(d + i + k, v);
  }
  for (; i + 4 < n; i += 4) _mm_store_ps(d + i, v);
  for (; i < n; ++i) _mm_store_ss(d + i, v);
}

}  // namespace

LUMO_SSE_ENTRY void LumoFillSSE(float* d, float value, int32_t n, uint32_t) {
  RequireAligned(d, "d", LUMO_SOURCE(General, Fill));
  Store(d, n, _mm_set1_ps(value));
}

LUMO_SSE_ENTRY void LumoClearSSE(float* d, int32_t n, uint32_t) {
  RequireAligned(d, "d", LUMO_SOURCE(General, Clear));
  Store(d, n, _mm_setzero_ps());
}

LUMO_SSE_ENTRY void LumoMoveSSE(const float* p, float* d, int32_t n, uint32_t) {
  RequireAligned(LUMO_SOURCE(General, Move), {{p, "p"}, {d, "d"}});
  if (n <= 0) return;
  if (p >= d) {
    // Upwards: each step loads its vectors before storing them.
    int32_t i = 0;
    for (; i + 32 < n; i += 32) {
      __m128 v[8];
      for (int k = 0; k < 8; ++k) v[k] = _mm_load_ps(p + i + 4 * k);
      for (int k = 0; k < 8; ++k) _mm_store_ps(d + i + 4 * k, v[k]);
    }
    for (; i + 4 < n; i += 4) _mm_store_ps(d + i, _mm_load_ps(p + i));
    for (; i < n; ++i) d[i] = p[i];
  } else {
    // Source below destination: the same blocks from the top down, the single
    // elements at the top first.
    const int32_t blocks32 = n > 32 ? (n - 1) / 32 : 0;
    int32_t rest = n - 32 * blocks32;
    const int32_t blocks4 = rest > 4 ? (rest - 1) / 4 : 0;
    const int32_t vectorEnd = 32 * blocks32 + 4 * blocks4;
    for (int32_t i = n - 1; i >= vectorEnd; --i) d[i] = p[i];
    for (int32_t i = vectorEnd - 4; i >= 32 * blocks32; i -= 4) {
      _mm_store_ps(d + i, _mm_load_ps(p + i));
    }
    for (int32_t i = 32 * (blocks32 - 1); i >= 0; i -= 32) {
      __m128 v[8];
      for (int k = 0; k < 8; ++k) v[k] = _mm_load_ps(p + i + 4 * k);
      for (int k = 7; k >= 0; --k) _mm_store_ps(d + i + 4 * k, v[k]);
    }
  }
}

LUMO_SSE_ENTRY void LumoLookUpSSE(const float* p, float* d, int32_t n, float scale,
                                  const float* r, int32_t length, uint32_t) {
  RequireAligned(LUMO_SOURCE(General, LookUp), {{p, "p"}, {d, "d"}, {r, "r"}});
  if (length <= 0) return;
  // With the rounding mode set to round toward zero, truncating the 32-bit
  // product gives the index that truncating the exact product would: a
  // product rounded up to the next integer cannot happen.
  const unsigned int callerMode = _MM_GET_ROUNDING_MODE();
  _MM_SET_ROUNDING_MODE(_MM_ROUND_TOWARD_ZERO);
  const __m128 vs = _mm_set1_ps(scale);
  alignas(16) int32_t index[4];
  // Products below 0 (and not-a-number, which max turns into 0) and products
  // past the last entry are held inside the table before the conversion, so
  // the conversion never overflows; the integer bound catches a last entry
  // that the float bound rounds past.
  const __m128 zero = _mm_setzero_ps();
  const __m128 last = _mm_set1_ps(float(length - 1));
  auto inside = [length](int32_t k) { return k < length ? k : length - 1; };
  auto four = [&](int32_t i) {
    const __m128 product = _mm_max_ps(_mm_mul_ps(vs, _mm_load_ps(p + i)), zero);
    _mm_store_si128(reinterpret_cast<__m128i*>(index),
                    _mm_cvttps_epi32(_mm_min_ps(product, last)));
    d[i] = r[inside(index[0])];
    d[i + 1] = r[inside(index[1])];
    d[i + 2] = r[inside(index[2])];
    d[i + 3] = r[inside(index[3])];
  };
  int32_t i = 0;
  for (; i + 32 < n; i += 32) {
    for (int k = 0; k < 32; k += 4) four(i + k);
  }
  for (; i + 4 < n; i += 4) four(i);
  for (; i < n; ++i) {
    d[i] = r[LumoLookUpIndex(double(scale) * p[i], length)];
  }
  _MM_SET_ROUNDING_MODE(callerMode);
}
