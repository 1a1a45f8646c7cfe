// A planted fault: an SSE export built to trust its caller's stack to be
// 16-byte aligned (as a library built without realignment would). It keeps
// a vector in a stack slot that a helper adds as a memory operand, which
// SSE requires to be 16-byte aligned. Called on a 4-byte aligned stack it
// must fault, or the misaligned calls of the tests prove nothing.
#include <emmintrin.h>

#include <cstdint>

namespace {

__attribute__((noinline)) int32_t SumLanes(const __m128* lanes) {
  // The addition reads *lanes straight from memory: the faulting access.
  const __m128 v = _mm_add_ps(_mm_set1_ps(0.25f), *lanes);
  const __m128 pairs = _mm_add_ps(v, _mm_movehl_ps(v, v));
  return static_cast<int32_t>(_mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1))));
}

}  // namespace

extern "C" int32_t __cdecl CanaryDot(const float* a, const float* b) {
  __m128 lanes = _mm_mul_ps(_mm_loadu_ps(a), _mm_loadu_ps(b));
  asm volatile("" : "+m"(lanes));  // keep it in its stack slot
  return SumLanes(&lanes);
}
