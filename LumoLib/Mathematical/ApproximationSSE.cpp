// SSE forms of the approximation kernels: no transcendental operation in the
// loop. Exponent and mantissa come from integer shifts and masks of the float
// bits, the fraction from a truncating conversion, each result from one
// fourth-degree polynomial in Horner form, all in 32-bit arithmetic; only the
// up to three elements after the last full group of four are computed
// exactly. They check nothing and need p and d on 16-byte boundaries.
#include <emmintrin.h>

#include <cmath>

#include "LumoSse.h"
#include "Mathematical/Approximation.h"

using namespace lumo::approx;

namespace {

inline __m128 Horner(__m128 x, float c4, float c3, float c2, float c1, float c0) {
  __m128 v = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(c4), x), _mm_set1_ps(c3));
  v = _mm_add_ps(_mm_mul_ps(v, x), _mm_set1_ps(c2));
  v = _mm_add_ps(_mm_mul_ps(v, x), _mm_set1_ps(c1));
  return _mm_add_ps(_mm_mul_ps(v, x), _mm_set1_ps(c0));
}

// log2 of four positive normal floats: biased exponent plus the polynomial of
// the mantissa in [1, 2), whose constant takes off the bias.
inline __m128 Log2Approx(__m128 x) {
  const __m128i bits = _mm_castps_si128(x);
  const __m128 exponent = _mm_cvtepi32_ps(_mm_srli_epi32(bits, 23));
  const __m128 mantissa = _mm_castsi128_ps(
      _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x7fffff)), _mm_set1_epi32(0x3f800000)));
  return _mm_add_ps(Horner(mantissa, kLog4, kLog3, kLog2, kLog1, kLog0), exponent);
}

// 2^y for four values with 1 <= y + 127 < 255: the whole part of y + 127
// placed in the exponent bits, the fraction through the polynomial.
inline __m128 Exp2Approx(__m128 y) {
  const __m128 t = _mm_add_ps(y, _mm_set1_ps(127.0f));
  const __m128i whole = _mm_cvttps_epi32(t);
  const __m128 fraction = _mm_sub_ps(t, _mm_cvtepi32_ps(whole));
  const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(whole, 23));
  return _mm_mul_ps(Horner(fraction, kExp4, kExp3, kExp2, kExp1, kExp0), scale);
}

void LogBase(const float* p, float base, float* d, int32_t n) {
  const double L = std::log(double(base));
  const __m128 c = _mm_set1_ps(static_cast<float>(kLn2 / L));
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    _mm_store_ps(d + i, _mm_mul_ps(Log2Approx(_mm_load_ps(p + i)), c));
  }
  for (; i < n; ++i) d[i] = static_cast<float>(std::log(double(p[i])) / L);
}

void ScPowVc(const float* p, float base, float* d, int32_t n) {
  const double L = std::log(double(base));
  const __m128 k = _mm_set1_ps(static_cast<float>(L / kLn2));
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    _mm_store_ps(d + i, Exp2Approx(_mm_mul_ps(_mm_load_ps(p + i), k)));
  }
  for (; i < n; ++i) d[i] = static_cast<float>(std::exp2(p[i] * L / kLn2));
}

}  // namespace

LUMO_SSE_ENTRY void LumoLogBaseSSE(const float* p, float base, float* d, int32_t n, uint32_t) {
  LogBase(p, base, d, n);
}

LUMO_SSE_ENTRY void LumoScPowVcSSE(const float* p, float base, float* d, int32_t n, uint32_t) {
  ScPowVc(p, base, d, n);
}

LUMO_SSE_ENTRY void LumoVcPowScSSE(const float* p, float e, float* d, int32_t n, uint32_t) {
  // p^e = exp(e)^ln(p): the natural logarithm (base e rounded to a float)
  // from p into d, then exp(e), rounded to a float, raised to it in place.
  LogBase(p, 2.7182817f, d, n);
  ScPowVc(d, static_cast<float>(std::exp(double(e))), d, n);
}
