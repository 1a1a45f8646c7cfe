// Self-verification routines of the kernels: each runs its kernel on
// generated or stored data and returns 0 when the result agrees with the
// reference, 1 when it does not (the first disagreement is reported as the
// routine's message says). They call the kernel through its slot, so they
// verify whichever form the installed kernel set holds, unless noted. Every
// array comes from the caller; n is the element count of each array.
#pragma once

#include <cstdint>

// ---- element-wise kernels with SSE forms (random data, seeded by the time) --
int32_t LumoVerifyVcAdd(float* p, float* q, float* expected, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyVcSub(float* p, float* q, float* expected, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyVcSubAbs(float* p, float* q, float* expected, float* d, int32_t n,
                           uint32_t flags);
int32_t LumoVerifyVcMult(float* p, float* q, float* expected, float* d, int32_t n,
                         uint32_t flags);
int32_t LumoVerifyVcDiv(float* p, float* q, float* expected, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyVcDivZeroCh(float* p, float* q, float* expected, float* d, int32_t n,
                              uint32_t flags);
int32_t LumoVerifyVcMax(float* p, float* q, float* expected, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyVcMin(float* p, float* q, float* expected, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyVcAddScMult(float* p, float* q, float* expected, float* d, int32_t n,
                              uint32_t flags);
int32_t LumoVerifyVcAddVcSub(float* p, float* q, float* r, float* expected, float* d, int32_t n,
                             uint32_t flags);
int32_t LumoVerifyVcSubVcAdd(float* p, float* q, float* r, float* expected, float* d, int32_t n,
                             uint32_t flags);
int32_t LumoVerifyMaskedBlendClip(float* p, float* q, float* r, float* expected, float* d,
                                  int32_t n, uint32_t flags);
int32_t LumoVerifyVcMultVcMultVcAdd(float* p, float* q, float* a, float* b, float* expected,
                                    float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyScAdd(float* p, float* expected, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyScMult(float* p, float* expected, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyScMultScAdd(float* p, float* expected, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyScDivClip(float* p, float* expected, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyClip(float* p, float* expected, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifySqRoot(float* p, float* expected, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyScMultVcAdd(float* p, float* r, float* expected, float* d, int32_t n,
                              uint32_t flags);
int32_t LumoVerifySum(float* p, int32_t n, uint32_t flags);
int32_t LumoVerifySumOfSq(float* p, int32_t n, uint32_t flags);
// Ten fixed values; passes without testing when n < 10.
int32_t LumoVerifyMinMax(float* p, int32_t n, uint32_t flags);

// ---- statistics and series kernels -----------------------------------------
int32_t LumoVerifySumInt(int32_t* p, int32_t n, uint32_t flags);
int32_t LumoVerifyMean(float* p, int32_t n, uint32_t flags);
int32_t LumoVerifySigma(float* p, int32_t n, uint32_t flags);
int32_t LumoVerifyMinValue(float* p, int32_t n, uint32_t flags);
int32_t LumoVerifyMaxValue(float* p, int32_t n, uint32_t flags);
int32_t LumoVerifyVcMinMag(float* p, int32_t n, uint32_t flags);
int32_t LumoVerifyVcMaxMag(float* p, int32_t n, uint32_t flags);
int32_t LumoVerifyMinMaxUS(uint16_t* p, int32_t n, uint32_t flags);
int32_t LumoVerifyRunSumInt(int32_t* p, int32_t* e, int32_t* d, int32_t n, uint32_t flags);
// The next four pass without testing when n is too small for their data
// (64 values; 58 for the stretching kernels).
int32_t LumoVerifyIntegrate(float* p, float* e, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyIIR(float* p, float* e, float* d, int32_t n);
int32_t LumoVerifyExpInt(float* p, float* e, float* d, int32_t n);
int32_t LumoVerifyExpRepl(float* p, float* e, float* d, int32_t n);
int32_t LumoVerifyRamp(float* d, float* e, int32_t n, uint32_t flags);
// Calls the scalar form directly; the second array is not used.
int32_t LumoVerifyRampInt(int32_t* d, int32_t* unused, int32_t n, uint32_t flags);

// ---- histogram kernels ---------------------------------------------------------
// p: n values, d: n bins.
int32_t LumoVerifyHistN(float* p, float* d, int32_t n);
int32_t LumoVerifyHist(float* p, float* d, int32_t n);
// Ten stored values into ten bins; 1 when n < 10.
int32_t LumoVerifyHistMinMax(float* p, float* d, int32_t n);
int32_t LumoVerifySmoothHist(float* p, float* e, int32_t n, uint32_t flags);
int32_t LumoVerifyCumulativeHist(float* p, float* e, int32_t n);

// ---- data-movement kernels (flags word 0) ----------------------------------------
int32_t LumoVerifyFill(float* d, int32_t n);
int32_t LumoVerifyClear(float* d, int32_t n);
int32_t LumoVerifyMove(float* p, float* d, int32_t n);
// table: 65536 entries.
int32_t LumoVerifyLookUp(float* p, float* d, float* table, int32_t n);
// Needs 510 elements in each array; 1 when n is smaller.
int32_t LumoVerifyShiftMove(float* p, float* d, int32_t n);
int32_t LumoVerifyReverse(float* d, int32_t n);
// Eleven stored 16-bit values; 1 when n < 11.
int32_t LumoVerifyByteSwap(uint16_t* p, uint16_t* d, int32_t n);
int32_t LumoVerifyMakePairs();

// ---- median filters ------------------------------------------------------------
// in, outA, outB: n floats each. The 10 x 10 stored pattern first; then, when
// n >= 32768, a 128 x 256 random image through the scalar and the SSE form
// (called directly), which must agree exactly. Short memory: 1 with a warning.
int32_t LumoVerifyMed5x5(float* in, float* outA, float* outB, int32_t n);
int32_t LumoVerifyCenterWeightedMed5x5(float* in, float* outA, float* outB, int32_t n);
// 10 x 10 stored pattern; 1 when n < 100.
int32_t LumoVerifyMed3x3(float* in, float* out, int32_t n);
// 21 stored values; 1 when n < 21.
int32_t LumoVerifyMedian(float* p, int32_t n);
// 20 stored values; passes without testing when n < 20.
int32_t LumoVerifyMedian5(float* p, float* d, int32_t n);

// ---- minimum and maximum filters -----------------------------------------------
// src, dest, reference, temp: n floats each, n at least 61440 (else 1). The
// scalar form against a window-by-window reference, then the SSE form against
// the scalar form, each on a 256 x 240 random image, all called directly.
int32_t LumoVerify2DMin17x17(float* src, float* dest, float* reference, float* temp, int32_t n);
int32_t LumoVerify2DMax19x19(float* src, float* dest, float* reference, float* temp, int32_t n);
int32_t LumoVerify2DMax17x17(float* src, float* dest, float* reference, float* temp, int32_t n);
int32_t LumoVerify2DMin19x19(float* src, float* dest, float* reference, float* temp, int32_t n);

// ---- pyramid kernels (stored inputs and answers; 1 when n is too small) ------
// work: n floats (at least 72).
int32_t LumoVerifyDownsample(float* work, int32_t n);
// work: n floats (at least 96).
int32_t LumoVerifyUpsample(float* work, int32_t n);
// work: n floats (at least 200).
int32_t LumoVerify2DUndecimate(float* work, int32_t n);
// work: n floats (at least 52).
int32_t LumoVerify2DDecimate(float* work, int32_t n);
// Always 1: the routine has no test.
int32_t LumoVerifyDecimateByN();
// p, d: n elements each (at least 12); the stored 4 x 3 image, then random
// images that fit n.
int32_t LumoVerifyDecimateUS(uint16_t* p, uint16_t* d, int32_t n);
int32_t LumoVerifyDecimateUC(uint8_t* p, uint8_t* d, int32_t n);
