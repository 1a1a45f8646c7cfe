// Convolution kernels: line filters of two and five taps (the latter
// decimating by two), the running window sum, seven-, nine- and 19-tap
// filters along a row or across a stack of rows, filters of any length along
// rows or down columns, the 3 x 3 filter, the separable 5 x 5 filter and the
// 5 x 5 mean. Every weighted kernel is a correlation: k[0] weighs the
// earliest input of the window. No kernel filters in place.
#pragma once

#include "LumoKernelTable.h"

// d[i] = a p[i - 1] + b p[i], with p[-1] = 0. The SSE form always checks its
// arrays and reads no flags word.
LUMO_TWO_FORMS(LumoVcScScFn, Conv2)

LumoSig<LumoLineFilterFn> Lumofir2x2, LumoConv5Dec2;
LumoSig<LumoFir2xFn> Lumofir2x;
LumoSig<LumoWindowSumFn> LumoWindowSum;
LumoSig<LumoRowFilterFn> LumoConv1x7, LumoConv1x9, LumoConv1x19;
LumoSig<LumoStackFilterFn> LumoConv7x1, LumoConv9x1;
LumoSig<LumoPlaneFilterFn> LumoConv1x19xN, LumoConv19x1xN, Lumo2DConv3x3;
LumoSig<LumoConvNFn> LumoConvnx1, LumoConv1xn;
LumoSig<LumoConv5SepFn> LumoConv5Sep;
LumoSig<LumoMedianFilterFn> LumoMean5x5;
