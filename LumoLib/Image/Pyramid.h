// Pyramid kernels (scalar only): halving with a 3 x 3 binomial blur, bilinear
// doubling, and plain subsampling.
#pragma once

#include "LumoKernelTable.h"

LumoSig<LumoResizeFn> LumoBlur3Decimate, Lumo2DUndecimate, Lumo2DDecimate;
LumoSig<LumoDownsampleFn> LumoDownsample;
LumoSig<LumoUpsampleFn> LumoUpsample;
LumoSig<LumoDecimateByNFn> LumoDecimateByN;
LumoSig<LumoDecimateUSFn> LumoDecimateUS;
LumoSig<LumoDecimateUCFn> LumoDecimateUC;
