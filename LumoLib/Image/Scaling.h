// Scaling, warping and resampling kernels: linear range mapping with clipping,
// bicubic resizing (Catmull-Rom on integers, a 32-phase cubic table on floats
// and bytes), per-column fractional shifts and linear resampling.
#pragma once

#include "LumoKernelTable.h"

LumoSig<LumoScaleImageFn> LumoScaleImage;
LumoSig<LumoScaleBicubIntFn> LumoScaleBicubInt;
LumoSig<LumoScaleBicubFn> LumoScaleBicub;
LumoSig<LumoScaleBicubUCFn> LumoScaleBicubUC;
LumoSig<LumoWarpRowFn> LumoWarpRow;
LumoSig<LumoResampleHFn> LumoResampleH;
LumoSig<LumoResampleVFn> LumoResampleV;

// SSE form: checks its arrays always, whatever the flags word says.
LumoSig<LumoScaleImageFn> LumoScaleImageSSE;

// The 32-phase cubic weight tables (w0..w3 for the samples at -1, 0, +1, +2):
// floats, and the byte scaler's 14-bit fixed-point form.
const float* LumoCubicWeights();
const int32_t* LumoCubicWeightsFixed();
