// Statistics and series kernels (scalar only): reductions to one or two
// values, running sums and recursive smoothing, ramps, and stretching.
#pragma once

#include "LumoKernelTable.h"

LumoSig<LumoSumIntFn> LumoSumInt;
LumoSig<LumoReduceFn> LumoMean, LumoMinValue, LumoMaxValue, LumoVcMinMag, LumoVcMaxMag;
LumoSig<LumoSigmaFn> LumoSigma;
LumoSig<LumoMinMaxUSFn> LumoMinMaxUS;
LumoSig<LumoRunSumIntFn> LumoRunSumInt;
LumoSig<LumoVcFn> LumoIntegrate;
LumoSig<LumoIIRFn> LumoIIR;
LumoSig<LumoRampFn> LumoRamp;
LumoSig<LumoRampIntFn> LumoRampInt;
LumoSig<LumoStretchFn> LumoExpInt, LumoExpRepl;
LumoSig<LumoIIR3SmoothFn> LumoIIR3Smooth;
