// Window tables of the tile analysis and the 17 x 17 frequency tables of the
// grain kernel, built once per image set-up.
#pragma once

#include "GrainTypes.h"

namespace morv::grain {

// Coupling weight W, gain slope T1 and gain ceiling T2 per cell, and the two
// tables the kernel derives from W on the first tile of a phase.
struct GrainFrequencyTables {
  float W[kGridCells];
  float T1[kGridCells];
  float T2[kGridCells];
  float W2[kGridCells];         // W squared
  float oneMinusW[kGridCells];  // 1 - W
};

// Separable raised-cosine window (largest value 0.7003, corner 0.0068), its
// copy for synthesis, its square and the reciprocal of its sum (0.0135869).
void buildBlockWindows(GrainImageBlock& block);

// Fills W, T1 and T2 for the core mode. Returns false for a mode without a
// slope (the caller sets the core error flag); the tables are then built with
// the slope 0.6.
bool buildGrainTables(const GrainParams& params, GrainFrequencyTables& tables);

}  // namespace morv::grain
