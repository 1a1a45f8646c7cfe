// Four-lane single-precision vectors through GCC's portable vector types: SSE
// registers on both Windows targets and natively, no intrinsics headers.
#pragma once

namespace morv::grain {

typedef float V4 __attribute__((vector_size(16)));
typedef int V4i __attribute__((vector_size(16)));

// Unaligned loads and stores (tile buffers are only float-aligned).
inline V4 LoadV4(const float* p) {
  V4 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreV4(float* p, V4 v) { __builtin_memcpy(p, &v, sizeof v); }

inline void Transpose4(V4& r0, V4& r1, V4& r2, V4& r3) {
  const V4 t0 = __builtin_shuffle(r0, r1, V4i{0, 4, 1, 5});
  const V4 t1 = __builtin_shuffle(r0, r1, V4i{2, 6, 3, 7});
  const V4 t2 = __builtin_shuffle(r2, r3, V4i{0, 4, 1, 5});
  const V4 t3 = __builtin_shuffle(r2, r3, V4i{2, 6, 3, 7});
  r0 = __builtin_shuffle(t0, t2, V4i{0, 1, 4, 5});
  r1 = __builtin_shuffle(t0, t2, V4i{2, 3, 6, 7});
  r2 = __builtin_shuffle(t1, t3, V4i{0, 1, 4, 5});
  r3 = __builtin_shuffle(t1, t3, V4i{2, 3, 6, 7});
}
// (r0, m0, r1, m1) and (r2, m2, r3, m3).
inline V4 InterleaveLow(V4 re, V4 im) { return __builtin_shuffle(re, im, V4i{0, 4, 1, 5}); }
inline V4 InterleaveHigh(V4 re, V4 im) { return __builtin_shuffle(re, im, V4i{2, 6, 3, 7}); }
// (r0, m0, r1, m1), (r2, m2, r3, m3) to (r0..r3), (m0..m3).
inline void Deinterleave(V4 a, V4 b, V4& re, V4& im) {
  re = __builtin_shuffle(a, b, V4i{0, 2, 4, 6});
  im = __builtin_shuffle(a, b, V4i{1, 3, 5, 7});
}

}  // namespace morv::grain
