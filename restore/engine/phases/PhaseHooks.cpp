/*
 * Both set-up steps return without touching any state, so their order is free.
 */
#include "phases/PhaseHooks.h"

namespace morv {

void BuildBlockWindows() {}

void BuildGrainTables() {}

}  // namespace morv
