// The engine's tables of the 17 x 17 tile spectrum (zero frequency at row 8,
// column 8): every cell's radius and rank, and the two frequency masks of a
// core mode. The core fills its state with them; the phase libraries' tests
// use the same tables.
#pragma once

#include <cstdint>

#include "EngineState.h"

namespace morv {

// Cell (r, c) := sqrt((r - 8)^2 + (c - 8)^2).
void BuildRadiusTable(float* radius);

// Rank of every cell by squared distance from the centre, ties broken by the
// angle counter-clockwise from the direction of increasing column (rows
// counted upwards).
void BuildRankTable(int16_t* rank);

// The rank table and the mask pair of a core mode at a statistics resolution
// (masks, their counts, the lowest and highest rank of mask 1). False,
// touching nothing, for a mode without a pair (9, 16, 17, 20, above 21).
bool BuildFrequencyMasks(int32_t mode, uint16_t resolution, FrequencyTables& tables);

}  // namespace morv
