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

// ---- scalar arithmetic kernels (random data seeded by the time, unless noted) --
// No seeding, no message: exact against the threshold rule.
int32_t LumoVerifyThresholdLow(float* p, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyThresholdHigh(float* p, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyScMultScAddClip(float* p, float* expected, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyMaskedBlend(float* p, float* q, float* r, float* expected, float* d, int32_t n,
                              uint32_t flags);
int32_t LumoVerifyScAddScMultScAdd(float* p, float* expected, float* d, int32_t n,
                                   uint32_t flags);
int32_t LumoVerifyScSub(float* p, float* expected, float* d, int32_t n, uint32_t flags);
// Flags word 0.
int32_t LumoVerifyVcAddVcAdd(float* p, float* q, float* r, float* expected, float* d, int32_t n);
int32_t LumoVerifyVcSubScMultVcAdd(float* p, float* q, float* r, float* expected, float* d,
                                   int32_t n);
// Constant inputs in p, passed for every source; no message.
int32_t LumoVerifyWeightedSumOf2Vc(float* p, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyWeightedSumOf3Vc(float* p, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyWeightedSumOf4Vc(float* p, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyVcMultVcAddUS(uint16_t* p, uint16_t* q, uint16_t* r, uint16_t* expected,
                                uint16_t* d, int32_t n, uint32_t flags);
int32_t LumoVerifyVcMultUS(uint16_t* p, uint16_t* q, uint16_t* expected, uint16_t* d, int32_t n,
                           uint32_t flags);
int32_t LumoVerifyVcAddUS(uint16_t* p, uint16_t* q, uint16_t* expected, uint16_t* d, int32_t n,
                          uint32_t flags);
int32_t LumoVerifyScAddVcDiv(float* p, float* q, float* expected, float* d, int32_t n,
                             uint32_t flags);
// Six stored elements; passes without testing when n < 6. No message.
int32_t LumoVerify3x4(float* in1, float* in2, float* in3, float* e1, float* e2, float* e3,
                      float* out1, float* out2, float* out3, int32_t n, uint32_t flags);
int32_t LumoVerifyVcSubScMult(float* p, float* q, float* expected, float* d, int32_t n,
                              uint32_t flags);
int32_t LumoVerifyVcSubVcMult(float* p, float* q, float* r, float* expected, float* d, int32_t n,
                              uint32_t flags);
int32_t LumoVerifySqDist(float* p, float* q, float* expected, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifySq(float* p, float* expected, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyScMultVcSub(float* p, float* r, float* expected, float* d, int32_t n,
                              uint32_t flags);
int32_t LumoVerifyReciprocal(float* p, float* expected, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyNegate(float* p, float* expected, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyVcMultVcAdd(float* p, float* q, float* r, float* expected, float* d, int32_t n,
                              uint32_t flags);
int32_t LumoVerifyVcMultScAdd(float* p, float* q, float* expected, float* d, int32_t n,
                              uint32_t flags);
int32_t LumoVerifyScAddScMult(float* p, float* expected, float* d, int32_t n, uint32_t flags);
int32_t LumoVerifyInterpolation(float* p, float* q, float* expected, float* d, int32_t n,
                                uint32_t flags);
int32_t LumoVerifyVcDivAcc(float* p, float* q, float* expected, float* d, int32_t n,
                           uint32_t flags);
int32_t LumoVerifyAbs(float* p, float* expected, float* d, int32_t n, uint32_t flags);

// ---- rotation and flip kernels ---------------------------------------------
// src, result, expected: n samples each. The stored 4 x 3 example when n > 12,
// then a random-sized image that fits n.
int32_t LumoVerifyRotateCCW90(float* src, float* result, float* expected, int32_t n,
                              uint32_t flags);
int32_t LumoVerifyRotateCCW90US(uint16_t* src, uint16_t* result, uint16_t* expected, int32_t n,
                                uint32_t flags);
int32_t LumoVerifyRotateCCW90UC(uint8_t* src, uint8_t* result, uint8_t* expected, int32_t n,
                                uint32_t flags);
int32_t LumoVerifyRotateCCW90FlipH(float* src, float* result, float* expected, int32_t n,
                                   uint32_t flags);
int32_t LumoVerifyRotateCCW90FlipHUS(uint16_t* src, uint16_t* result, uint16_t* expected,
                                     int32_t n, uint32_t flags);
int32_t LumoVerifyRotateCCW90FlipHUC(uint8_t* src, uint8_t* result, uint8_t* expected, int32_t n,
                                     uint32_t flags);
// A 10 x 10 image with flags word 0; the expected array and the flags are not
// used; 1 when n < 100.
int32_t LumoVerifyRotateCW90(float* src, float* result, float* unused, int32_t n, uint32_t flags);
int32_t LumoVerifyRotateCW90US(uint16_t* src, uint16_t* result, uint16_t* unused, int32_t n,
                               uint32_t flags);
int32_t LumoVerifyRotateCW90UC(uint8_t* src, uint8_t* result, uint8_t* unused, int32_t n,
                               uint32_t flags);
// n bytes each, at least 130 (else 1).
int32_t LumoVerifyFlipHRGBInterleaveUC(uint8_t* src, uint8_t* result, int32_t n);

// ---- colour mixers and conditional kernels -------------------------------------
int32_t LumoVerify3VcMixer(float* pR, float* pG, float* pB, float* eR, float* eG, float* eB,
                           float* dR, float* dG, float* dB, int32_t n, uint32_t flags);
int32_t LumoVerifyVcAdd3VcMixer(float* pR, float* pG, float* pB, float* pA, float* eR, float* eG,
                                float* eB, float* dR, float* dG, float* dB, int32_t n,
                                uint32_t flags);
// Raw random numbers 0 .. 32767 for every array and the threshold.
int32_t LumoVerifyVcSelectGT(float* v1, float* v2, float* T, float* expected, float* d,
                             int32_t n, uint32_t flags);
int32_t LumoVerifyScCompare(float* p, float* expected, float* d, int32_t n, uint32_t flags);
// Integers -10 .. 10.
int32_t LumoVerifyScCompareInt(int32_t* p, int32_t* expected, int32_t* d, int32_t n,
                               uint32_t flags);
// Calls the kernel directly in modes 0, 1 and 2; no message.
int32_t LumoVerifyVcCompare(float* p, float* q, float* d, int32_t n);

// ---- transcendental kernels ---------------------------------------------------
int32_t LumoVerifyLog(float* p, float* e, float* d, int32_t n, uint32_t flags);
// The output array comes before the expected one.
int32_t LumoVerifyVcDivLog(float* p, float* q, float* d, float* e, int32_t n, uint32_t flags);
// The kernel is called with the flags word 1.
int32_t LumoVerifyPow(float* p, float* e, float* d, int32_t n);
int32_t LumoVerify10Pow(float* p, float* e, float* d, int32_t n);
int32_t LumoVerify4thRoot(float* p, float* e, float* d, int32_t n, uint32_t flags);
int32_t LumoVerify4thPower(float* p, float* e, float* d, int32_t n, uint32_t flags);

// ---- integral-image kernels (no seeding, no messages) ---------------------------
// 64 floats each: the fixed 8 x 8 image against its exact tables.
int32_t LumoVerifyIntegrate2D(float* src, float* dest);
int32_t LumoVerifyIntegrateSqr2D(float* src, float* dest);
int32_t LumoVerifyIntegrateBoth2D(float* src, float* dest, float* sqrdest);
// 1024 floats each: the 32 x 32 kernel against the general one.
int32_t LumoVerifyIntegrateBoth2D32x32(float* src, float* dest1, float* sqrdest1, float* dest2,
                                       float* sqrdest2);

// ---- image file writers -----------------------------------------------------
// r, g, b: at least 257 x 257 bytes each; buf: capacity bytes. A random
// picture and buffer size; the writer's result (2 for a buffer at or below
// its threshold, 1 when the size drawn exceeds capacity). Writes
// LumoImages/TiffUCBuffTest.tif in the temporary folder.
int32_t LumoVerifyWriteTiffUC(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* buf,
                              uint32_t capacity);

// ---- conversion kernels (flags word 0) --------------------------------------
// The interleaving routines take arrays of capacity elements (d and expected
// hold three per pixel) and pick a random pixel count that fits.
int32_t LumoVerifyInterleaveNRGBUC(float* r, float* g, float* b, uint8_t* d, uint8_t* expected,
                                   int32_t capacity);
int32_t LumoVerifyInterleaveNRGBUS(float* r, float* g, float* b, uint16_t* d,
                                   uint16_t* expected, int32_t capacity);
// d and expected hold 3 x n bytes.
int32_t LumoVerifyUCInterleaveRGB(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* d,
                                  uint8_t* expected, int32_t n);
int32_t LumoVerifyUCtoNF(uint8_t* p, float* expected, float* d, int32_t n);
int32_t LumoVerifyUStoNF(uint16_t* p, float* expected, float* d, int32_t n);
// Carves its three arrays from the work block; 1 when they do not fit.
int32_t LumoVerifyUStoF(int32_t n, uint8_t* block, int32_t size);
int32_t LumoVerifyNFtoUC(float* p, uint8_t* expected, uint8_t* d, int32_t n);
// Compares the scalar form, called directly, with the form in the slot.
int32_t LumoVerifyNFtoUS(float* p, uint16_t* dScalar, uint16_t* dSlot, int32_t n);
// Only seeds the generator: the precision scale has no reference of its own.
int32_t LumoVerifyNFtoUSPrecision();
int32_t LumoVerifyNFtoUL(float* p, uint32_t* expected, uint32_t* d, int32_t n);
int32_t LumoVerifyNScale(float* p, float* d, float* expected, int32_t n);
int32_t LumoVerifyRtoWConvert(float* p, float* expected, float* d, int32_t n);
int32_t LumoVerifyTruncToFrac(float* p, float* expected, float* d, int32_t n);
int32_t LumoVerifyBitShiftRightUS(uint16_t* p, uint16_t* expected, int32_t n);
int32_t LumoVerifyBitShiftLeftUS(uint16_t* p, uint16_t* expected, int32_t n);

// ---- scaling and resampling kernels -----------------------------------------
// Seeds the generator; source values rand() mod 10 minus 2 mapped from 1..10
// onto 2..11.
int32_t LumoVerifyScaleImage(float* source, float* expected, float* result, int32_t n);
// The 4 x 4 image scaled by 0.75 against its known 3 x 3 answer; passes
// without a test when N (the room in result) is 16 or less.
int32_t LumoVerifyScaleBicubInt(int32_t* source, int32_t* result, int32_t* expected, int32_t N);
// A 4 x 4 image scaled to 3 x 3 against the values the cubic table gives;
// source and result hold 16 floats, t holds tn (at least 12).
int32_t LumoVerifyScaleBicub(float* source, float* result, float* t, int32_t tn);
// The scalar form, called directly, against the form in the slot.
int32_t LumoVerifyResampleH(float* source, float* result1, float* result2, int32_t width,
                            int32_t rows);
int32_t LumoVerifyResampleV(float* source, float* result1, float* result2, int32_t width,
                            int32_t height);

// ---- convolution kernels (stored examples, no random values) -----------------
// Fibonacci runs through slot 35 with a = -1, b = 1: each result the exact
// difference of its two inputs (within a run the input two places back).
int32_t LumoVerifyConv2(float* source, float* result, int32_t n);
// The next four pass without testing when N is too small for their example
// (20, 20, 22, 11 elements).
int32_t LumoVerifyfir2x2(float* source, float* expected, float* result, int32_t N);
int32_t LumoVerifyfir2x(float* source, float* q, float* expected, float* result, int32_t N);
int32_t LumoVerifyConv5Dec2(float* weights, float* source, float* expected, float* result,
                            int32_t N);
int32_t LumoVerifyWindowSum(float* source, float* expected, float* result, int32_t N);
// The scalar forms, called directly, on a row of ones (N above 9 or 7, else
// pass); the third array is not used. "element %d should be %g but instead
// it's %g\n" at the first failure.
int32_t LumoVerifyConv1x9(float* source, float* result, float* unused, int32_t N, uint32_t flags);
int32_t LumoVerifyConv1x7(float* source, float* result, float* unused, int32_t N, uint32_t flags);
// The scalar forms, called directly, on a stack of rows of ones; the third
// array takes the weights. Conv9x1 keeps its row pointers behind the rows in
// the first two arrays (at least ten rows must fit, else pass); Conv7x1 uses
// 20 rows of N / 20 floats (rounded down to a multiple of 4, above 4).
int32_t LumoVerifyConv9x1(float* source, float* result, float* weights, int32_t N, int32_t mode);
int32_t LumoVerifyConv7x1(float* source, float* result, float* weights, int32_t N, int32_t mode);
// A row of 3.0 through the binomial 19-tap filter: the number of elements
// that are not 3 times the weights inside the row (0 without testing when
// N < 19).
int32_t LumoVerifyConv1x19(float* source, float* result, int32_t N);
// The same, N at least 400 (else pass): every element from 9 to N - 10 must
// be 3.0 exactly.
int32_t LumoVerifyConv1x19Interior(float* source, float* result, int32_t N);
// A sqrt(N) x (multiple of 16) image of 3.0 down the columns: the count of
// elements off, as for the row filter; 0 without testing when N < 400.
int32_t LumoVerifyConv19x1xN(float* source, float* result, int32_t N, uint32_t flags);
// Three stored signals along up to five lines of 13 (N / 13 lines).
int32_t LumoVerifyConvnx1(float* source, float* result, float* weights, float* expected,
                          int32_t N, uint32_t flags);
int32_t LumoVerifyConv1xn(float* source, float* result, float* weights, float* expected,
                          int32_t N, uint32_t flags);
// The stored 6 x 6 image; passes without testing when width x height < 36.
int32_t LumoVerifyConv5Sep(float* source, float* expected, float* result, int32_t width,
                           int32_t height);
// 100 floats each: a 10 x 10 image whose interior means are 12.
int32_t LumoVerifyMean5x5(float* source, float* result);
// The scalar form, called directly, on a fixed 8 x 8 image; 1 when N < 64.
// The first difference is printed on standard output.
int32_t LumoVerify2DConv3x3(float* source, float* result, float* unused, int32_t N);

// ---- approximation kernels (slots 109 to 111) ------------------------------
// The slot's form against the exact value over n elements drawn from the
// generator without seeding it: p the inputs, exact the exact values, d the
// results (all 16-byte aligned). 1 and "max error of %f\n" on standard output
// when the largest error exceeds the limit (absolute 0.00015 for the
// logarithm, relative 1.2e-5 and 0.0002 for the powers).
int32_t LumoVerifyLogBase(float* p, float* exact, float* d, int32_t n);
int32_t LumoVerifyScPowVc(float* p, float* exact, float* d, int32_t n);
int32_t LumoVerifyVcPowSc(float* p, float* exact, float* d, int32_t n);

// ---- interpolation table, row warping and the bitmap writer -----------------
// ktable: 768 floats, 16-byte aligned (checked, "ktable"). LumoMakeKernels'
// table against the stored one, each value scaled by 10000 and truncated.
int32_t LumoVerifyMakeKernels(float* ktable);
// buffer: at least 448 floats; offsets: 64 floats; table: 768 floats. The
// ramp 0 .. 227 warped by (u + 0.5) / 16 and then by one sample more, three
// rows of stride 76, against the stored interpolation; no message.
int32_t LumoVerifyWarpRow(float* buffer, float* offsets, float* table);
// As the TIFF writer's routine, with all three planes holding the column
// number; writes LumoImages/BmpUCBuffTest in the temporary folder (1 when
// that file cannot be created).
int32_t LumoVerifyWriteBmpUC(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* buf,
                             uint32_t capacity);
