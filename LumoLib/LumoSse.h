// Helpers of the SSE forms: the entry-point attribute and the blocking loops
// shared by the element-wise kernels. Included only by files built with SSE.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

// Threads that Win32 creates on the 32-bit target may start with a stack
// aligned to 4 bytes only, while SSE spills need 16: every SSE form that the
// table can call realigns its stack on entry.
#if defined(__i386__)
#define LUMO_SSE_ENTRY __attribute__((force_align_arg_pointer))
#else
#define LUMO_SSE_ENTRY
#endif

namespace lumo::sse {

// Loaders handed to the element expressions: whole aligned vectors in the
// blocked part, lane 0 alone for the last elements.
struct Packed {
  static __m128 Load(const float* p) { return _mm_load_ps(p); }
};
struct Single {
  static __m128 Load(const float* p) { return _mm_load_ss(p); }
};

// Stores f(loader, i) for every element i: 32 elements (eight vectors) per
// step while more than 32 remain, then four while more than four remain, then
// one at a time in lane 0, so every element goes through the same 32-bit
// operations. All loads of a step come before its stores, so d may be one of
// the sources.
template <class F>
inline void Map(float* d, int32_t n, F f) {
  int32_t i = 0;
  for (; i + 32 < n; i += 32) {
    __m128 r0 = f(Packed{}, i), r1 = f(Packed{}, i + 4), r2 = f(Packed{}, i + 8),
           r3 = f(Packed{}, i + 12), r4 = f(Packed{}, i + 16), r5 = f(Packed{}, i + 20),
           r6 = f(Packed{}, i + 24), r7 = f(Packed{}, i + 28);
    _mm_store_ps(d + i, r0);
    _mm_store_ps(d + i + 4, r1);
    _mm_store_ps(d + i + 8, r2);
    _mm_store_ps(d + i + 12, r3);
    _mm_store_ps(d + i + 16, r4);
    _mm_store_ps(d + i + 20, r5);
    _mm_store_ps(d + i + 24, r6);
    _mm_store_ps(d + i + 28, r7);
  }
  for (; i + 4 < n; i += 4) {
    _mm_store_ps(d + i, f(Packed{}, i));
  }
  for (; i < n; ++i) {
    _mm_store_ss(d + i, f(Single{}, i));
  }
}

}  // namespace lumo::sse
