// Stand-in for the per-tile work of the processing phases whose bodies do not
// exist yet: the tile is copied unchanged from the input rows to the output
// rows, so a processing pass delivers its input.
#pragma once

#include <cstdint>

#include "MorvCore.h"

namespace morv {

void PassThroughTile(uint16_t** inputRows, uint16_t** outputRows, const MORVPhaseEntry& entry);

}  // namespace morv
