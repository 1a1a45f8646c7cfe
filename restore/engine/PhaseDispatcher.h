// The bookkeeping of MORVCore around the phase bodies.
#pragma once

#include "MorvCore.h"

namespace morv {

// True when the current tile (tile row and index of the parameter record,
// tile counter of the core) is skipped by the entry's sub-sampling.
bool IsSkippedTile(const MORVPhaseEntry& entry, bool firstTile);

}  // namespace morv
