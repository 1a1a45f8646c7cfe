// Scalar arithmetic kernels: element-wise affine maps, thresholds, blends,
// weighted sums, a 3 x 4 colour matrix and a few 16-bit integer kernels. Scalar
// forms only; each element's expression is evaluated in double precision and
// rounded once when stored.
#pragma once

#include "LumoKernelTable.h"

LumoSig<LumoVcScFn> LumoThresholdLow;
LumoSig<LumoVcScFn> LumoThresholdHigh;
LumoSig<LumoScMultScAddClipFn> LumoScMultScAddClip;
LumoSig<LumoVc3Fn> LumoMaskedBlend;
LumoSig<LumoVcScScScFn> LumoScAddScMultScAdd;
LumoSig<LumoVcScFn> LumoScSub;
LumoSig<LumoVc3Fn> LumoVcAddVcAdd;
LumoSig<LumoVc3ScFn> LumoVcSubScMultVcAdd;
LumoSig<LumoWeightedSum2Fn> LumoWeightedSumOf2Vc;
LumoSig<LumoWeightedSum3Fn> LumoWeightedSumOf3Vc;
LumoSig<LumoWeightedSum4Fn> LumoWeightedSumOf4Vc;
LumoSig<LumoVcMultVcAddUSFn> LumoVcMultVcAddUS;
LumoSig<LumoVcMultUSFn> LumoVcMultUS;
LumoSig<LumoVcVcUSFn> LumoVcAddUS;
LumoSig<LumoScMultVcAddFn> LumoScAddVcDiv;
LumoSig<Lumo3x4Fn> Lumo3x4;
LumoSig<LumoVcVcScFn> LumoVcSubScMult;
LumoSig<LumoVc3Fn> LumoVcSubVcMult;
LumoSig<LumoVcVcFn> LumoSqDist;
LumoSig<LumoVcFn> LumoSq;
LumoSig<LumoScMultVcAddFn> LumoScMultVcSub;
LumoSig<LumoVcFn> LumoReciprocal;
LumoSig<LumoVcFn> LumoNegate;
LumoSig<LumoVc3Fn> LumoVcMultVcAdd;
LumoSig<LumoVcVcScFn> LumoVcMultScAdd;
LumoSig<LumoVcScScFn> LumoScAddScMult;
LumoSig<LumoVcVcScFn> LumoInterpolation;
LumoSig<LumoVcVcFn> LumoVcDivAcc;
LumoSig<LumoVcFn> LumoAbs;
