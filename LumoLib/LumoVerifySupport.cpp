#include "LumoVerifySupport.h"

#include <atomic>
#include <ctime>

namespace lumo::verify {

namespace {
std::atomic<uint32_t> state{1};
}

void Seed(uint32_t seed) { state.store(seed, std::memory_order_relaxed); }

int32_t Random() {
  // A linear congruential generator; the top 15 bits of the state give the
  // range 0 .. 32767.
  uint32_t s = state.load(std::memory_order_relaxed);
  s = s * 214013u + 2531011u;
  state.store(s, std::memory_order_relaxed);
  return static_cast<int32_t>((s >> 16) & 0x7fff);
}

int32_t TimeSeed() { return static_cast<int32_t>(std::time(nullptr)); }

}  // namespace lumo::verify
