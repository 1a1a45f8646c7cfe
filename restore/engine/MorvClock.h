// The millisecond tick counter that times the slices of MORVProcess. Tests
// replace it so that time-sliced runs are deterministic.
#pragma once

#include <cstdint>

namespace morv {

using TickSource = uint32_t (*)(void* context);

uint32_t TickCount();
// A null source restores the steady system clock.
void SetTickSource(TickSource source, void* context);

}  // namespace morv
