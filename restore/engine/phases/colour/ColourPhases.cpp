/*
 * Fills the work area with interior planes, copied or unmixed, then builds the final tables from
 * it; flag 1 indexes them by plane value, 0 by stretched position.
 */
#include "ColourPhases.h"

#include <algorithm>

namespace morv::colour {

bool beginToneTablePhase(int phaseId, const float* downsizedPlanes, float* workArea,
                         const ColourParameters& params, ColourImageInfo& image) {
  if (phaseId == kPhaseTablesOnly) {
    std::fill(image.leakage, image.leakage + kLeakagePairs, 0.0f);
    copyPlanes(downsizedPlanes, workArea, image);
    return buildFinalTables(workArea, 1, params, image);
  }
  unmixPlanes(downsizedPlanes, workArea, image, params);
  return buildFinalTables(workArea, 0, params, image);
}

}  // namespace morv::colour
