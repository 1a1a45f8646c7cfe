// Holding an integer result inside a range, for the correction kernels: wide
// arithmetic in, a 32-bit value out.
#pragma once

#include <algorithm>
#include <cstdint>

// `v` held inside [lo, hi]; both bounds fit 32 bits.
inline int32_t ClampTo(int64_t v, int64_t lo, int64_t hi) { return int32_t(std::min(std::max(v, lo), hi)); }
