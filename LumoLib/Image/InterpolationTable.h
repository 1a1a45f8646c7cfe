// The interpolation table of the row-warping kernel: eight-tap windowed-sinc
// weights for sixteen sub-sample phases, each phase stored in four rows of
// twelve floats, moved by 0 to 3 whole samples.
#pragma once

#include <cstdint>

// Floats in the table: 64 rows of 12.
constexpr int32_t kLumoKernelTableSize = 768;

// Fills ktable (768 floats). Row 16 g + ph holds the weights of phase ph
// (fraction ph / 16) at positions g + 1 to g + 8, zeros elsewhere; tap t
// weighs the sample t - 3 places from the one the fraction is measured from.
// No checks, no flags word; called directly, not through the table.
void LumoMakeKernels(float* ktable);
