// Histogram kernels (scalar only) over float counts. The counting kernels add
// to the bins; bit kLumoClearFirst zeroes them first.
#pragma once

#include "LumoKernelTable.h"

// The restoration engine calls LumoHistN directly (kLumoUnchecked, 1024 bins).
LumoSig<LumoHistFn> LumoHistN, LumoHist;
LumoSig<LumoHistMinMaxFn> LumoHistMinMax;
LumoSig<LumoInPlaceFn> LumoSmoothHist;
LumoSig<LumoCumulativeHistFn> LumoCumulativeHist;
