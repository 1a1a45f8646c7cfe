#include "MorvClock.h"

#include <chrono>

namespace morv {
namespace {

TickSource g_source = nullptr;
void* g_context = nullptr;

}  // namespace

uint32_t TickCount() {
  if (g_source) return g_source(g_context);
  // Milliseconds of a monotonic clock; like the system tick count it wraps
  // after 49.7 days, and elapsed times are taken modulo 2^32.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetTickSource(TickSource source, void* context) {
  g_source = source;
  g_context = context;
}

}  // namespace morv
