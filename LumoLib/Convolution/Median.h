// Median kernels: the 2-D 3 x 3, 5 x 5 and centre-weighted 5 x 5 filters
// (pixels within the window's half-width of the border are copied), the
// running median of five, and the median of one array.
#pragma once

#include "LumoKernelTable.h"

LUMO_TWO_FORMS(LumoMedianFilterFn, Med5x5)
LUMO_TWO_FORMS(LumoMedianFilterFn, CenterWeightedMed5x5)
LumoSig<LumoMedianFilterFn> LumoMed3x3;
LumoSig<LumoMedianFn> LumoMedian;
LumoSig<LumoVcFn> LumoMedian5;

// The element at position (m - 1) / 2 in ascending order of a[0..m-1]; a is
// partly reordered. The selection that the scalar median forms share.
float LumoSelectMedian(float* a, int32_t m);
