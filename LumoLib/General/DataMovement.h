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

// The table index of LumoLookUp for a product scale x p[i]: truncated toward
// zero and held inside the table [0, length), so a value beyond either end
// (or not a number) reads the entry at that end instead of memory outside the
// caller's table. length must be positive.
inline int32_t LumoLookUpIndex(double product, int32_t length) {
  if (!(product > 0.0)) return 0;
  if (product >= double(length)) return length - 1;
  return static_cast<int32_t>(product);
}
