// SSE form of the two-tap filter d[i] = a p[i - 1] + b p[i]: four outputs per
// vector, the previous input of each lane formed by shifting the block up one
// lane and carrying the last input of the block before into lane 0. Single
// precision throughout, so the results may differ from the scalar form's in
// the last bit. It reads no flags word and always checks its arrays.
#include <emmintrin.h>

#include "Convolution/Convolution.h"
#include "LumoChecks.h"
#include "LumoSse.h"

namespace {

// One block of four outputs at i; carry holds p[i - 1] in lane 0 and leaves
// with p[i + 3].
inline __m128 Block(const float* p, int32_t i, __m128 a, __m128 b, __m128& carry) {
  const __m128 current = _mm_load_ps(p + i);
  const __m128 shifted = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(current), 4));
  const __m128 previous = _mm_move_ss(shifted, carry);
  carry = _mm_shuffle_ps(current, current, _MM_SHUFFLE(3, 3, 3, 3));
  return _mm_add_ps(_mm_mul_ps(a, previous), _mm_mul_ps(b, current));
}

}  // namespace

LUMO_SSE_ENTRY void LumoConv2SSE(const float* p, float a, float b, float* d, int32_t n, uint32_t) {
  lumo::RequireAligned(LUMO_SOURCE(Convolution, Conv2), {{p, "p"}, {d, "d"}});
  const __m128 va = _mm_set1_ps(a), vb = _mm_set1_ps(b);
  __m128 carry = _mm_setzero_ps();  // p[-1] = 0
  int32_t i = 0;
  for (; i + 32 < n; i += 32) {
    for (int32_t j = 0; j < 32; j += 4) _mm_store_ps(d + i + j, Block(p, i + j, va, vb, carry));
  }
  for (; i + 4 < n; i += 4) {
    _mm_store_ps(d + i, Block(p, i, va, vb, carry));
  }
  for (; i < n; ++i) {
    const __m128 current = _mm_load_ss(p + i);
    _mm_store_ss(d + i, _mm_add_ss(_mm_mul_ss(va, carry), _mm_mul_ss(vb, current)));
    carry = current;
  }
}
