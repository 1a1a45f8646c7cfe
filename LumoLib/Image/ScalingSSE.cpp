// SSE form of the range map. It takes the flags word of the slot but always
// checks its arrays; it computes in single precision.
#include <emmintrin.h>

#include "Image/Scaling.h"
#include "LumoChecks.h"
#include "LumoSse.h"

using lumo::RequireAligned;

LUMO_SSE_ENTRY void LumoScaleImageSSE(const float* p, float* d, float in_hi, float in_lo,
                                      float out_hi, float out_lo, int32_t n, uint32_t) {
  const float s = (out_hi - out_lo) / (in_hi - in_lo);
  RequireAligned(LUMO_SOURCE(Image, ScaleImage), {{p, "p"}, {d, "d"}});
  const __m128 vs = _mm_set1_ps(s), vin = _mm_set1_ps(in_lo), vlo = _mm_set1_ps(out_lo),
               vhi = _mm_set1_ps(out_hi);
  // The maximum takes its second operand when the first is not a number, so
  // an undefined value becomes out_lo, as in the scalar form.
  auto one = [&](__m128 x) {
    return _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(x, vin), vs), vlo), vlo), vhi);
  };
  int32_t i = 0;
  for (; n - i > 32; i += 32) {
    for (int k = 0; k < 32; k += 4) _mm_store_ps(d + i + k, one(_mm_load_ps(p + i + k)));
  }
  for (; n - i > 4; i += 4) _mm_store_ps(d + i, one(_mm_load_ps(p + i)));
  for (; i < n; ++i) {
    float v = (p[i] - in_lo) * s + out_lo;
    if (!(v > out_lo)) v = out_lo;
    if (v >= out_hi) v = out_hi;
    d[i] = v;
  }
}
