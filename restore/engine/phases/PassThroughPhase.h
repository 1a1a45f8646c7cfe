// Stand-in for the per-tile work of the phases no phase group handles yet
// (see PhaseWiring.h): the tile is copied unchanged from the input rows to
// the output rows, so such a processing pass delivers its input.
#pragma once

#include <cstdint>

#include "MorvCore.h"

namespace morv {

void PassThroughTile(uint16_t** inputRows, uint16_t** outputRows, const MORVPhaseEntry& entry);

}  // namespace morv
