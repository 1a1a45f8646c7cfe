/*
 * Keeps one 32-bit generator state for the whole process, which Seed replaces and each Random call
 * advances, so equal seeds repeat the same draws.
 */
#include "LumoVerifySupport.h"

#include <atomic>
#include <ctime>

namespace lumo::verify {

namespace {
// Without a Seed call the draws start from 1, the same sequence in each run.
std::atomic<uint32_t> state{1};
}

void Seed(uint32_t seed) { state.store(seed, std::memory_order_relaxed); }

int32_t Random() {
  // A linear congruential generator; the top 15 bits of the state give the
  // range 0 .. 32767.
  uint32_t s = state.load(std::memory_order_relaxed);
  // Unsigned arithmetic wraps modulo 2^32; from state 1 this gives 2745024, whose upper half, 41,
  // is the number returned.
  s = s * 214013u + 2531011u;
  state.store(s, std::memory_order_relaxed);
  return static_cast<int32_t>((s >> 16) & 0x7fff);
}

// Whole numbers from 1 to 99: even the sum of their squares stays below 2^24, so a float holds it
// exactly.
const float kSeries64[64] = {2,  65, 44, 34, 27, 12, 14, 26, 95, 63, 96, 65, 77, 93, 35, 47,
                             61, 98, 1,  85, 47, 37, 72, 54, 86, 81, 47, 19, 99, 80, 13, 24,
                             69, 91, 19, 31, 96, 20, 41, 97, 48, 94, 75, 46, 15, 31, 32, 93,
                             23, 60, 45, 6,  17, 80, 77, 31, 68, 47, 62, 92, 1,  73, 61, 37};

int32_t TimeSeed() { return static_cast<int32_t>(std::time(nullptr)); }

}  // namespace lumo::verify
