// Rounding of floats inside pixel and tile loops without a call into the C
// library. The Windows runtime's nearbyint, rint, lrint and floor are x87
// routines that save, switch and restore the control word on every call
// (tens of nanoseconds each under Wine, against one or two for an SSE
// conversion), and a frame runs them tens of millions of times. The SSE
// conversion rounds by the MXCSR mode, which this system never changes from
// round to nearest, ties to even: the forms below give the library's
// results bit for bit in that mode, and tests compare the two on sweeps
// that hold the halves and the limits.
//
// Where SSE2 is not enabled at compile time the library calls stand in.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tvx {

// static_cast<int32_t>(std::nearbyint(v)): nearest integer, ties to even,
// for |v| < 2^31. Beyond that range, and for NaN, the result is INT32_MIN
// (as the truncating conversion of the library's result gives on x86).
inline int32_t RoundToInt32(float v) {
#if defined(__SSE2__)
  return _mm_cvtss_si32(_mm_set_ss(v));
#else
  return static_cast<int32_t>(std::nearbyint(v));
#endif
}

#if defined(__SSE2__)
namespace fast_round_detail {

// The integer in float form that `whole` holds (the conversion of x), with
// x's sign put on it so that a zero result keeps the sign of x; where
// |x| >= 2^23 (all integers already), an infinity or NaN, x itself.
inline float Integral(__m128 x, int32_t whole, bool floor) {
  const __m128 sign = _mm_set_ss(-0.0f);
  const __m128 small = _mm_cmplt_ss(_mm_andnot_ps(sign, x), _mm_set_ss(8388608.0f));
  __m128 r = _mm_or_ps(_mm_cvtsi32_ss(x, whole), _mm_and_ps(x, sign));
  // Truncation rounded a negative fraction up: one less.
  if (floor) r = _mm_sub_ss(r, _mm_and_ps(_mm_cmpgt_ss(r, x), _mm_set_ss(1.0f)));
  return _mm_cvtss_f32(_mm_or_ps(_mm_and_ps(small, r), _mm_andnot_ps(small, x)));
}

}  // namespace fast_round_detail
#endif

// std::nearbyint(v) as a float: nearest integer, ties to even, the sign of
// a zero result kept (-0.25 gives -0.0); magnitudes of 2^23 and more (all
// integers already), infinities and NaN come back unchanged.
inline float RoundHalfEven(float v) {
#if defined(__SSE2__)
  const __m128 x = _mm_set_ss(v);
  return fast_round_detail::Integral(x, _mm_cvtss_si32(x), false);
#else
  return std::nearbyint(v);
#endif
}

// std::floor(v) as a float, for every float (the sign of zero kept;
// infinities and NaN unchanged).
inline float Floor(float v) {
#if defined(__SSE2__)
  const __m128 x = _mm_set_ss(v);
  return fast_round_detail::Integral(x, _mm_cvttss_si32(x), true);
#else
  return std::floor(v);
#endif
}

// static_cast<int32_t>(std::floor(v)) for floor(v) within the int32 range.
inline int32_t FloorToInt32(float v) {
#if defined(__SSE2__)
  const int32_t t = _mm_cvttss_si32(_mm_set_ss(v));
  return t - (static_cast<float>(t) > v ? 1 : 0);
#else
  return static_cast<int32_t>(std::floor(v));
#endif
}

// static_cast<int32_t>(std::floor(v)) for a double whose floor lies within
// the int32 range.
inline int32_t FloorToInt32(double v) {
#if defined(__SSE2__)
  const int32_t t = _mm_cvttsd_si32(_mm_set_sd(v));
  return t - (static_cast<double>(t) > v ? 1 : 0);
#else
  return static_cast<int32_t>(std::floor(v));
#endif
}

}  // namespace tvx
