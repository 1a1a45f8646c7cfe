// Element-wise selections: constants by comparing two vectors, one of two
// vectors by a threshold on a third, and plus or minus a value by a threshold
// (counting the elements that reach it).
#pragma once

#include "LumoKernelTable.h"

LumoSig<LumoVcCompareFn> LumoVcCompare;
LumoSig<LumoVcSelectGTFn> LumoVcSelectGT;
LumoSig<LumoScCompareFn> LumoScCompare;
LumoSig<LumoScCompareIntFn> LumoScCompareInt;
