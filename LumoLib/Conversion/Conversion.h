// Conversion kernels: between the normalised float (a value in [0, 1) for the
// full range of a sample) and 8-, 16- and 32-bit integer samples, planar or
// interleaved RGB; rescaling, integer and fractional parts, 16-bit shifts.
// Float-to-integer conversions truncate toward zero to 64 bits and keep the
// low bits the destination holds.
#pragma once

#include "LumoKernelTable.h"

LumoSig<LumoNFtoUSFn> LumoNFtoUS;
LumoSig<LumoNFtoUSPrecisionFn> LumoNFtoUSPrecision;
LumoSig<LumoNFtoUCFn> LumoNFtoUC;
LumoSig<LumoNScaleFn> LumoNScale;
LumoSig<LumoVcFn> LumoRtoWConvert;
LumoSig<LumoVcFn> LumoTruncToFrac;
LumoSig<LumoUCtoNFFn> LumoUCtoNF;
LumoSig<LumoUStoNFFn> LumoUStoNF;
LumoSig<LumoUStoNFFn> LumoUStoF;
LumoSig<LumoNFtoULFn> LumoNFtoUL;
LumoSig<LumoInterleaveNRGBUSFn> LumoInterleaveNRGBUS;
LumoSig<LumoInterleaveNRGBUCFn> LumoInterleaveNRGBUC;
LumoSig<LumoUCInterleaveRGBFn> LumoUCInterleaveRGB;
LumoSig<LumoBitShiftUSFn> LumoBitShiftLeftUS;
LumoSig<LumoBitShiftUSFn> LumoBitShiftRightUS;

// SSE forms: they check their arrays always, whatever the flags word says.
LumoSig<LumoNFtoUCFn> LumoNFtoUCSSE;
LumoSig<LumoUCtoNFFn> LumoUCtoNFSSE;
LumoSig<LumoNScaleFn> LumoNScaleSSE;
LumoSig<LumoInterleaveNRGBUCFn> LumoInterleaveNRGBUCSSE;
LumoSig<LumoInterleaveNRGBUSFn> LumoInterleaveNRGBUSSSE;
