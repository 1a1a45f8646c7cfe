// Element-wise float kernels and reductions with a scalar and an SSE form.
// Scalar forms evaluate each element's expression in double precision and
// round once when storing; SSE forms round every operation to 32 bits.
#pragma once

#include "LumoKernelTable.h"

LUMO_TWO_FORMS(LumoVcVcFn, VcAdd)
LUMO_TWO_FORMS(LumoVcVcFn, VcSub)
LUMO_TWO_FORMS(LumoVcVcFn, VcSubAbs)
LUMO_TWO_FORMS(LumoVc3Fn, VcAddVcSub)
LUMO_TWO_FORMS(LumoVc3Fn, VcSubVcAdd)
LUMO_TWO_FORMS(LumoVcVcFn, VcMult)
LUMO_TWO_FORMS(LumoVc4Fn, VcMultVcMultVcAdd)
LUMO_TWO_FORMS(LumoVcVcFn, VcDiv)
LUMO_TWO_FORMS(LumoVcVcScFn, VcDivZeroCh)
LUMO_TWO_FORMS(LumoVcVcFn, VcMax)
LUMO_TWO_FORMS(LumoVcVcFn, VcMin)
LUMO_TWO_FORMS(LumoVcVcScFn, VcAddScMult)
LUMO_TWO_FORMS(LumoVcScFn, ScAdd)
LUMO_TWO_FORMS(LumoVcScFn, ScMult)
LUMO_TWO_FORMS(LumoVcScScFn, ScMultScAdd)
LUMO_TWO_FORMS(LumoScMultVcAddFn, ScMultVcAdd)
LUMO_TWO_FORMS(LumoScDivClipFn, ScDivClip)
LUMO_TWO_FORMS(LumoVcScScFn, Clip)
LUMO_TWO_FORMS(LumoMaskedBlendClipFn, MaskedBlendClip)
LUMO_TWO_FORMS(LumoVcFn, SqRoot)
LUMO_TWO_FORMS(LumoReduceFn, Sum)
LUMO_TWO_FORMS(LumoReduceFn, SumOfSq)
LUMO_TWO_FORMS(LumoMinMaxFn, MinMax)

// The reciprocal by which LumoScDivClip scales: 1 / s rounded to a float, and
// 0 for a zero divisor of either sign (no division fault, no infinity).
inline float LumoScDivClipReciprocal(float s) { return s != 0.0f ? 1.0f / s : 0.0f; }
