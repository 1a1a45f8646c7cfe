// Data-movement kernels: fill, clear, move, reorder and table look-up of
// 32-bit elements. The SSE forms of Fill, Clear, Move and LookUp take no
// notice of the flags word: they always check their arrays.
#pragma once

#include "LumoKernelTable.h"

LUMO_TWO_FORMS(LumoFillFn, Fill)
LUMO_TWO_FORMS(LumoInPlaceFn, Clear)
LUMO_TWO_FORMS(LumoVcFn, Move)
LUMO_TWO_FORMS(LumoLookUpFn, LookUp)
LumoSig<LumoShiftMoveFn> LumoShiftMove;
LumoSig<LumoInPlaceFn> LumoReverse;
LumoSig<LumoByteSwapFn> LumoByteSwap;
LumoSig<LumoMakePairsFn> LumoMakePairs;
