// The self-verification routines: every one agrees with its kernel under both
// kernel sets, and a routine fails (with its message) when its kernel is
// wrong.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "LogMessage.h"
#include "LumoTestSupport.h"
#include "LumoVerify.h"
#include "LumoVerifySupport.h"

using lumo_test::Buffer;
using lumo_test::Floats;
using lumo_test::KernelSet;

namespace {

// Memory the routines borrow; n elements in each array, with n an awkward
// count so the one-at-a-time tails are exercised.
struct Memory {
  // 1003 is 8 x 125 + 3, so blocks of 4, 8, 16 or 32 all leave elements over. Changing it to a
  // multiple of those sizes would stop the tails from being tested.
  static constexpr int32_t kN = 1003;
  // The size for routines that demand a minimum: the short-memory test below shows 2DMin17x17
  // refusing 61439 elements and Med5x5 refusing 32767. Lowering this below their limits would make
  // those entries fail.
  static constexpr int32_t kLarge = 65536;
  // Arrays 4 and 5 hold only kN elements, so they may go only to routines called with n. Entries
  // that pass large, or that pass no count at all, must stay with arrays 0 to 3 or with g. The
  // widest call, VcAdd3VcMixer, takes ten arrays at once, which uses up all six here and all four
  // of g.
  Floats f[6] = {Floats(kLarge), Floats(kLarge), Floats(kLarge), Floats(kLarge), Floats(kN),
                 Floats(kN)};
  // Also lent to the NFtoUL routine as unsigned words, through Words.
  Buffer<int32_t> i0{kN}, i1{kN}, i2{kN};
  // Extra arrays, large enough for a 32 x 32 block.
  Floats g[4] = {Floats(1024), Floats(1024), Floats(1024), Floats(1024)};
  // Five arrays because VcMultVcAddUS needs that many at once; the other 16-bit routines take
  // fewer.
  Buffer<uint16_t> u0{kN}, u1{kN}, u2{kN}, u3{kN}, u4{kN};
  // Each holds kN bytes. Routines that need more bytes than that borrow a large float array
  // through Bytes instead, which offers 65536 x 4 = 262144 of them.
  Buffer<uint8_t> b0{kN}, b1{kN}, b2{kN};
};

// The routines' float arrays, by number.
#define F(k) m.f[k].data()

// The same memory seen as bytes or unsigned words.
inline uint8_t* Bytes(float* f) { return reinterpret_cast<uint8_t*>(f); }
// Reading an int32_t through its unsigned counterpart is allowed by the aliasing rules, so no copy
// is needed. The pointer still refers to the caller's array and has the same element count.
inline uint32_t* Words(int32_t* w) { return reinterpret_cast<uint32_t*>(w); }

// Pairs a routine with the name it is known by. Keeping the call in a function that receives its
// Memory later lets the coverage test build the list and read the names without allocating arrays
// or running anything.
struct Routine {
  // Must equal the kernel's name in kLumoSlotInfo without its first four characters. A misspelt
  // name makes the coverage test report the kernel as having no routine.
  const char* name;
  // Returns 0 for a pass. An entry whose routine signals success in another way has to translate
  // the result itself, as WriteTiffUC and DecimateByN do.
  std::function<int32_t(Memory&)> run;
};

// Builds a new list on every call and adapts each routine's own parameters to the single Memory
// argument. To add a kernel's routine, add an entry here and raise the expected count in the
// coverage test; if the kernel was listed there as having none, take it off that list too.
std::vector<Routine> Routines() {
  // These two have to stay constexpr. The lambdas have empty capture lists and may use the names
  // only because they are constants passed by value; as ordinary variables they would no longer
  // compile.
  constexpr int32_t n = Memory::kN;
  // Counts floats, so entries that hand over the same memory as bytes pass large * 4.
  constexpr int32_t large = Memory::kLarge;
  // The entries run in this order on the same arrays, so each one starts with whatever the
  // previous one left there. Conv9x1 and Conv7x1 join three calls with a bitwise or: all three run
  // even if the first fails, and one non-zero result is enough to fail the entry. DecimateByN is
  // inverted, 1 becoming 0 and anything else 1, so the entry starts to fail as soon as that
  // routine returns something other than 1, and has to be rewritten then.
  return {
      {"VcAdd", [](Memory& m) { return LumoVerifyVcAdd(m.f[0].data(), m.f[1].data(), m.f[2].data(), m.f[3].data(), n, 1); }},
      {"VcSub", [](Memory& m) { return LumoVerifyVcSub(m.f[0].data(), m.f[1].data(), m.f[2].data(), m.f[3].data(), n, 1); }},
      {"VcSubAbs", [](Memory& m) { return LumoVerifyVcSubAbs(m.f[0].data(), m.f[1].data(), m.f[2].data(), m.f[3].data(), n, 1); }},
      {"VcMult", [](Memory& m) { return LumoVerifyVcMult(m.f[0].data(), m.f[1].data(), m.f[2].data(), m.f[3].data(), n, 1); }},
      {"VcDiv", [](Memory& m) { return LumoVerifyVcDiv(m.f[0].data(), m.f[1].data(), m.f[2].data(), m.f[3].data(), n, 1); }},
      {"VcDivZeroCh", [](Memory& m) { return LumoVerifyVcDivZeroCh(m.f[0].data(), m.f[1].data(), m.f[2].data(), m.f[3].data(), n, 1); }},
      {"VcMax", [](Memory& m) { return LumoVerifyVcMax(m.f[0].data(), m.f[1].data(), m.f[2].data(), m.f[3].data(), n, 1); }},
      {"VcMin", [](Memory& m) { return LumoVerifyVcMin(m.f[0].data(), m.f[1].data(), m.f[2].data(), m.f[3].data(), n, 1); }},
      {"VcAddScMult", [](Memory& m) { return LumoVerifyVcAddScMult(m.f[0].data(), m.f[1].data(), m.f[2].data(), m.f[3].data(), n, 1); }},
      {"VcAddVcSub", [](Memory& m) { return LumoVerifyVcAddVcSub(m.f[0].data(), m.f[1].data(), m.f[4].data(), m.f[2].data(), m.f[3].data(), n, 1); }},
      {"VcSubVcAdd", [](Memory& m) { return LumoVerifyVcSubVcAdd(m.f[0].data(), m.f[1].data(), m.f[4].data(), m.f[2].data(), m.f[3].data(), n, 1); }},
      {"MaskedBlendClip", [](Memory& m) { return LumoVerifyMaskedBlendClip(m.f[0].data(), m.f[1].data(), m.f[4].data(), m.f[2].data(), m.f[3].data(), n, 1); }},
      {"VcMultVcMultVcAdd", [](Memory& m) { return LumoVerifyVcMultVcMultVcAdd(m.f[0].data(), m.f[1].data(), m.f[4].data(), m.f[5].data(), m.f[2].data(), m.f[3].data(), n, 1); }},
      {"ScAdd", [](Memory& m) { return LumoVerifyScAdd(m.f[0].data(), m.f[1].data(), m.f[2].data(), n, 1); }},
      {"ScMult", [](Memory& m) { return LumoVerifyScMult(m.f[0].data(), m.f[1].data(), m.f[2].data(), n, 1); }},
      {"ScMultScAdd", [](Memory& m) { return LumoVerifyScMultScAdd(m.f[0].data(), m.f[1].data(), m.f[2].data(), n, 1); }},
      {"ScDivClip", [](Memory& m) { return LumoVerifyScDivClip(m.f[0].data(), m.f[1].data(), m.f[2].data(), n, 1); }},
      {"Clip", [](Memory& m) { return LumoVerifyClip(m.f[0].data(), m.f[1].data(), m.f[2].data(), n, 1); }},
      {"SqRoot", [](Memory& m) { return LumoVerifySqRoot(m.f[0].data(), m.f[1].data(), m.f[2].data(), n, 1); }},
      {"ScMultVcAdd", [](Memory& m) { return LumoVerifyScMultVcAdd(m.f[0].data(), m.f[1].data(), m.f[2].data(), m.f[3].data(), n, 1); }},
      {"Sum", [](Memory& m) { return LumoVerifySum(m.f[0].data(), n, 1); }},
      {"SumOfSq", [](Memory& m) { return LumoVerifySumOfSq(m.f[0].data(), n, 1); }},
      {"MinMax", [](Memory& m) { return LumoVerifyMinMax(m.f[0].data(), n, 1); }},
      {"SumInt", [](Memory& m) { return LumoVerifySumInt(m.i0.data(), n, 1); }},
      {"Mean", [](Memory& m) { return LumoVerifyMean(m.f[0].data(), n, 1); }},
      {"Sigma", [](Memory& m) { return LumoVerifySigma(m.f[0].data(), n, 1); }},
      {"MinValue", [](Memory& m) { return LumoVerifyMinValue(m.f[0].data(), n, 1); }},
      {"MaxValue", [](Memory& m) { return LumoVerifyMaxValue(m.f[0].data(), n, 1); }},
      {"VcMinMag", [](Memory& m) { return LumoVerifyVcMinMag(m.f[0].data(), n, 1); }},
      {"VcMaxMag", [](Memory& m) { return LumoVerifyVcMaxMag(m.f[0].data(), n, 1); }},
      {"MinMaxUS", [](Memory& m) { return LumoVerifyMinMaxUS(m.u0.data(), n, 1); }},
      {"RunSumInt", [](Memory& m) { return LumoVerifyRunSumInt(m.i0.data(), m.i1.data(), m.i2.data(), n, 1); }},
      {"Integrate", [](Memory& m) { return LumoVerifyIntegrate(m.f[0].data(), m.f[1].data(), m.f[2].data(), n, 1); }},
      {"IIR", [](Memory& m) { return LumoVerifyIIR(m.f[0].data(), m.f[1].data(), m.f[2].data(), n); }},
      {"ExpInt", [](Memory& m) { return LumoVerifyExpInt(m.f[0].data(), m.f[1].data(), m.f[2].data(), n); }},
      {"ExpRepl", [](Memory& m) { return LumoVerifyExpRepl(m.f[0].data(), m.f[1].data(), m.f[2].data(), n); }},
      {"Ramp", [](Memory& m) { return LumoVerifyRamp(m.f[0].data(), m.f[1].data(), n, 1); }},
      {"RampInt", [](Memory& m) { return LumoVerifyRampInt(m.i0.data(), m.i1.data(), n, 1); }},
      {"HistN", [](Memory& m) { return LumoVerifyHistN(m.f[0].data(), m.f[1].data(), n); }},
      {"Hist", [](Memory& m) { return LumoVerifyHist(m.f[0].data(), m.f[1].data(), n); }},
      {"HistMinMax", [](Memory& m) { return LumoVerifyHistMinMax(m.f[0].data(), m.f[1].data(), n); }},
      {"SmoothHist", [](Memory& m) { return LumoVerifySmoothHist(m.f[0].data(), m.f[1].data(), n, 1); }},
      {"CumulativeHist", [](Memory& m) { return LumoVerifyCumulativeHist(m.f[0].data(), m.f[1].data(), n); }},
      {"Fill", [](Memory& m) { return LumoVerifyFill(m.f[0].data(), n); }},
      {"Clear", [](Memory& m) { return LumoVerifyClear(m.f[0].data(), n); }},
      {"Move", [](Memory& m) { return LumoVerifyMove(m.f[0].data(), m.f[1].data(), n); }},
      {"LookUp", [](Memory& m) { return LumoVerifyLookUp(m.f[4].data(), m.f[5].data(), m.f[0].data(), n); }},
      {"ShiftMove", [](Memory& m) { return LumoVerifyShiftMove(m.f[0].data(), m.f[1].data(), n); }},
      {"Reverse", [](Memory& m) { return LumoVerifyReverse(m.f[0].data(), n); }},
      {"ByteSwap", [](Memory& m) { return LumoVerifyByteSwap(m.u0.data(), m.u1.data(), n); }},
      {"MakePairs", [](Memory&) { return LumoVerifyMakePairs(); }},
      {"Med5x5", [](Memory& m) { return LumoVerifyMed5x5(m.f[0].data(), m.f[1].data(), m.f[2].data(), large); }},
      {"CenterWeightedMed5x5", [](Memory& m) { return LumoVerifyCenterWeightedMed5x5(m.f[0].data(), m.f[1].data(), m.f[2].data(), large); }},
      {"Med3x3", [](Memory& m) { return LumoVerifyMed3x3(m.f[0].data(), m.f[1].data(), n); }},
      {"Median", [](Memory& m) { return LumoVerifyMedian(m.f[0].data(), n); }},
      {"Median5", [](Memory& m) { return LumoVerifyMedian5(m.f[0].data(), m.f[1].data(), n); }},
      {"2DMin17x17", [](Memory& m) { return LumoVerify2DMin17x17(m.f[0].data(), m.f[1].data(), m.f[2].data(), m.f[3].data(), large); }},
      {"2DMax19x19", [](Memory& m) { return LumoVerify2DMax19x19(m.f[0].data(), m.f[1].data(), m.f[2].data(), m.f[3].data(), large); }},
      {"2DMax17x17", [](Memory& m) { return LumoVerify2DMax17x17(m.f[0].data(), m.f[1].data(), m.f[2].data(), m.f[3].data(), large); }},
      {"2DMin19x19", [](Memory& m) { return LumoVerify2DMin19x19(m.f[0].data(), m.f[1].data(), m.f[2].data(), m.f[3].data(), large); }},
      {"Downsample", [](Memory& m) { return LumoVerifyDownsample(m.f[0].data(), n); }},
      {"Upsample", [](Memory& m) { return LumoVerifyUpsample(m.f[0].data(), n); }},
      {"2DUndecimate", [](Memory& m) { return LumoVerify2DUndecimate(m.f[0].data(), n); }},
      {"2DDecimate", [](Memory& m) { return LumoVerify2DDecimate(m.f[0].data(), n); }},
      {"DecimateUS", [](Memory& m) { return LumoVerifyDecimateUS(m.u0.data(), m.u1.data(), n); }},
      {"DecimateUC", [](Memory& m) { return LumoVerifyDecimateUC(m.b0.data(), m.b1.data(), n); }},
      {"ThresholdLow", [](Memory& m) { return LumoVerifyThresholdLow(F(0), F(1), n, 1); }},
      {"ThresholdHigh", [](Memory& m) { return LumoVerifyThresholdHigh(F(0), F(1), n, 1); }},
      {"ScMultScAddClip", [](Memory& m) { return LumoVerifyScMultScAddClip(F(0), F(1), F(2), n, 1); }},
      {"MaskedBlend", [](Memory& m) { return LumoVerifyMaskedBlend(F(0), F(1), F(4), F(2), F(3), n, 1); }},
      {"ScAddScMultScAdd", [](Memory& m) { return LumoVerifyScAddScMultScAdd(F(0), F(1), F(2), n, 1); }},
      {"ScSub", [](Memory& m) { return LumoVerifyScSub(F(0), F(1), F(2), n, 1); }},
      {"VcAddVcAdd", [](Memory& m) { return LumoVerifyVcAddVcAdd(F(0), F(1), F(4), F(2), F(3), n); }},
      {"VcSubScMultVcAdd", [](Memory& m) { return LumoVerifyVcSubScMultVcAdd(F(0), F(1), F(4), F(2), F(3), n); }},
      {"WeightedSumOf2Vc", [](Memory& m) { return LumoVerifyWeightedSumOf2Vc(F(0), F(1), n, 1); }},
      {"WeightedSumOf3Vc", [](Memory& m) { return LumoVerifyWeightedSumOf3Vc(F(0), F(1), n, 1); }},
      {"WeightedSumOf4Vc", [](Memory& m) { return LumoVerifyWeightedSumOf4Vc(F(0), F(1), n, 1); }},
      {"VcMultVcAddUS", [](Memory& m) { return LumoVerifyVcMultVcAddUS(m.u0.data(), m.u1.data(), m.u2.data(), m.u3.data(), m.u4.data(), n, 1); }},
      {"VcMultUS", [](Memory& m) { return LumoVerifyVcMultUS(m.u0.data(), m.u1.data(), m.u2.data(), m.u3.data(), n, 1); }},
      {"VcAddUS", [](Memory& m) { return LumoVerifyVcAddUS(m.u0.data(), m.u1.data(), m.u2.data(), m.u3.data(), n, 1); }},
      {"ScAddVcDiv", [](Memory& m) { return LumoVerifyScAddVcDiv(F(0), F(1), F(2), F(3), n, 1); }},
      {"3x4", [](Memory& m) { return LumoVerify3x4(F(0), F(1), F(2), F(3), F(4), F(5), m.g[0].data(), m.g[1].data(), m.g[2].data(), n, 1); }},
      {"VcSubScMult", [](Memory& m) { return LumoVerifyVcSubScMult(F(0), F(1), F(2), F(3), n, 1); }},
      {"VcSubVcMult", [](Memory& m) { return LumoVerifyVcSubVcMult(F(0), F(1), F(4), F(2), F(3), n, 1); }},
      {"SqDist", [](Memory& m) { return LumoVerifySqDist(F(0), F(1), F(2), F(3), n, 1); }},
      {"Sq", [](Memory& m) { return LumoVerifySq(F(0), F(1), F(2), n, 1); }},
      {"ScMultVcSub", [](Memory& m) { return LumoVerifyScMultVcSub(F(0), F(1), F(2), F(3), n, 1); }},
      {"Reciprocal", [](Memory& m) { return LumoVerifyReciprocal(F(0), F(1), F(2), n, 1); }},
      {"Negate", [](Memory& m) { return LumoVerifyNegate(F(0), F(1), F(2), n, 1); }},
      {"VcMultVcAdd", [](Memory& m) { return LumoVerifyVcMultVcAdd(F(0), F(1), F(4), F(2), F(3), n, 1); }},
      {"VcMultScAdd", [](Memory& m) { return LumoVerifyVcMultScAdd(F(0), F(1), F(2), F(3), n, 1); }},
      {"ScAddScMult", [](Memory& m) { return LumoVerifyScAddScMult(F(0), F(1), F(2), n, 1); }},
      {"Interpolation", [](Memory& m) { return LumoVerifyInterpolation(F(0), F(1), F(2), F(3), n, 1); }},
      {"VcDivAcc", [](Memory& m) { return LumoVerifyVcDivAcc(F(0), F(1), F(2), F(3), n, 1); }},
      {"Abs", [](Memory& m) { return LumoVerifyAbs(F(0), F(1), F(2), n, 1); }},
      {"InterleaveNRGBUC", [](Memory& m) { return LumoVerifyInterleaveNRGBUC(F(0), F(1), F(2), m.b0.data(), m.b1.data(), n); }},
      {"InterleaveNRGBUS", [](Memory& m) { return LumoVerifyInterleaveNRGBUS(F(0), F(1), F(2), m.u0.data(), m.u1.data(), n); }},
      {"UCInterleaveRGB", [](Memory& m) { return LumoVerifyUCInterleaveRGB(m.b0.data(), m.b1.data(), m.b2.data(), Bytes(F(0)), Bytes(F(1)), n); }},
      {"UCtoNF", [](Memory& m) { return LumoVerifyUCtoNF(m.b0.data(), F(1), F(2), n); }},
      {"UStoNF", [](Memory& m) { return LumoVerifyUStoNF(m.u0.data(), F(1), F(2), n); }},
      {"UStoF", [](Memory& m) { return LumoVerifyUStoF(n, Bytes(F(0)), large * 4); }},
      {"NFtoUC", [](Memory& m) { return LumoVerifyNFtoUC(F(0), m.b0.data(), m.b1.data(), n); }},
      {"NFtoUS", [](Memory& m) { return LumoVerifyNFtoUS(F(0), m.u0.data(), m.u1.data(), n); }},
      {"NFtoUSPrecision", [](Memory&) { return LumoVerifyNFtoUSPrecision(); }},
      {"NFtoUL", [](Memory& m) { return LumoVerifyNFtoUL(F(0), Words(m.i0.data()), Words(m.i1.data()), n); }},
      {"NScale", [](Memory& m) { return LumoVerifyNScale(F(0), F(1), F(2), n); }},
      {"RtoWConvert", [](Memory& m) { return LumoVerifyRtoWConvert(F(0), F(1), F(2), n); }},
      {"TruncToFrac", [](Memory& m) { return LumoVerifyTruncToFrac(F(0), F(1), F(2), n); }},
      {"BitShiftRightUS", [](Memory& m) { return LumoVerifyBitShiftRightUS(m.u0.data(), m.u1.data(), n); }},
      {"BitShiftLeftUS", [](Memory& m) { return LumoVerifyBitShiftLeftUS(m.u0.data(), m.u1.data(), n); }},
      {"RotateCCW90", [](Memory& m) { return LumoVerifyRotateCCW90(F(4), F(5), m.g[0].data(), n, 1); }},
      {"RotateCCW90US", [](Memory& m) { return LumoVerifyRotateCCW90US(m.u0.data(), m.u1.data(), m.u2.data(), n, 1); }},
      {"RotateCCW90UC", [](Memory& m) { return LumoVerifyRotateCCW90UC(m.b0.data(), m.b1.data(), m.b2.data(), n, 1); }},
      {"RotateCCW90FlipH", [](Memory& m) { return LumoVerifyRotateCCW90FlipH(F(4), F(5), m.g[0].data(), n, 1); }},
      {"RotateCCW90FlipHUS", [](Memory& m) { return LumoVerifyRotateCCW90FlipHUS(m.u0.data(), m.u1.data(), m.u2.data(), n, 1); }},
      {"RotateCCW90FlipHUC", [](Memory& m) { return LumoVerifyRotateCCW90FlipHUC(m.b0.data(), m.b1.data(), m.b2.data(), n, 1); }},
      {"RotateCW90", [](Memory& m) { return LumoVerifyRotateCW90(F(4), F(5), m.g[0].data(), n, 1); }},
      {"RotateCW90US", [](Memory& m) { return LumoVerifyRotateCW90US(m.u0.data(), m.u1.data(), m.u2.data(), n, 1); }},
      {"RotateCW90UC", [](Memory& m) { return LumoVerifyRotateCW90UC(m.b0.data(), m.b1.data(), m.b2.data(), n, 1); }},
      {"FlipHRGBInterleaveUC", [](Memory& m) { return LumoVerifyFlipHRGBInterleaveUC(m.b0.data(), m.b1.data(), n); }},
      {"3VcMixer", [](Memory& m) { return LumoVerify3VcMixer(F(0), F(1), F(2), F(3), F(4), F(5), m.g[0].data(), m.g[1].data(), m.g[2].data(), n, 1); }},
      {"VcAdd3VcMixer", [](Memory& m) { return LumoVerifyVcAdd3VcMixer(F(0), F(1), F(2), m.g[3].data(), F(3), F(4), F(5), m.g[0].data(), m.g[1].data(), m.g[2].data(), n, 1); }},
      {"VcSelectGT", [](Memory& m) { return LumoVerifyVcSelectGT(F(0), F(1), F(2), F(3), F(4), n, 1); }},
      {"ScCompare", [](Memory& m) { return LumoVerifyScCompare(F(0), F(1), F(2), n, 1); }},
      {"ScCompareInt", [](Memory& m) { return LumoVerifyScCompareInt(m.i0.data(), m.i1.data(), m.i2.data(), n, 1); }},
      {"VcCompare", [](Memory& m) { return LumoVerifyVcCompare(F(0), F(1), F(2), n); }},
      {"Log", [](Memory& m) { return LumoVerifyLog(F(0), F(1), F(2), n, 1); }},
      {"VcDivLog", [](Memory& m) { return LumoVerifyVcDivLog(F(0), F(1), F(2), F(3), n, 1); }},
      {"Pow", [](Memory& m) { return LumoVerifyPow(F(0), F(1), F(2), n); }},
      {"10Pow", [](Memory& m) { return LumoVerify10Pow(F(0), F(1), F(2), n); }},
      {"4thRoot", [](Memory& m) { return LumoVerify4thRoot(F(0), F(1), F(2), n, 1); }},
      {"4thPower", [](Memory& m) { return LumoVerify4thPower(F(0), F(1), F(2), n, 1); }},
      {"Integrate2D", [](Memory& m) { return LumoVerifyIntegrate2D(F(0), F(1)); }},
      {"IntegrateSqr2D", [](Memory& m) { return LumoVerifyIntegrateSqr2D(F(0), F(1)); }},
      {"IntegrateBoth2D", [](Memory& m) { return LumoVerifyIntegrateBoth2D(F(0), F(1), F(2)); }},
      {"IntegrateBoth2D32x32", [](Memory& m) { return LumoVerifyIntegrateBoth2D32x32(F(0), F(1), F(2), F(3), m.g[0].data()); }},
      {"ScaleImage", [](Memory& m) { return LumoVerifyScaleImage(F(0), F(1), F(2), n); }},
      {"ScaleBicubInt", [](Memory& m) { return LumoVerifyScaleBicubInt(m.i0.data(), m.i1.data(), m.i2.data(), n); }},
      {"ScaleBicub", [](Memory& m) { return LumoVerifyScaleBicub(F(0), F(1), F(2), 12); }},
      {"ResampleH", [](Memory& m) { return LumoVerifyResampleH(F(0), F(1), F(2), 101, 37); }},
      {"ResampleV", [](Memory& m) { return LumoVerifyResampleV(F(0), F(1), F(2), 101, 37); }},
      {"WarpRow", [](Memory& m) { return LumoVerifyWarpRow(m.g[0].data(), m.g[1].data(), m.g[2].data()); }},
      {"MakeKernels", [](Memory& m) { return LumoVerifyMakeKernels(m.g[0].data()); }},
      // 2 when the random buffer size fell at or below the writer's threshold.
      {"WriteTiffUC", [](Memory& m) { const int32_t r = LumoVerifyWriteTiffUC(Bytes(F(0)), Bytes(F(1)), Bytes(F(2)), Bytes(F(3)), large * 4); return r == 2 ? 0 : r; }},
      {"WriteBmpUC", [](Memory& m) { return LumoVerifyWriteBmpUC(Bytes(F(0)), Bytes(F(1)), Bytes(F(2)), Bytes(F(3)), large * 4); }},
      // The routine that has no test reports 1.
      {"DecimateByN", [](Memory&) { return LumoVerifyDecimateByN() == 1 ? 0 : 1; }},
      {"LogBase", [](Memory& m) { return LumoVerifyLogBase(F(0), F(1), F(2), n); }},
      {"ScPowVc", [](Memory& m) { return LumoVerifyScPowVc(F(0), F(1), F(2), n); }},
      {"VcPowSc", [](Memory& m) { return LumoVerifyVcPowSc(F(0), F(1), F(2), n); }},
      {"Conv2", [](Memory& m) { return LumoVerifyConv2(F(0), F(1), n); }},
      {"fir2x2", [](Memory& m) { return LumoVerifyfir2x2(F(0), F(1), F(2), n); }},
      {"fir2x", [](Memory& m) { return LumoVerifyfir2x(F(0), F(1), F(2), F(3), n); }},
      {"Conv5Dec2", [](Memory& m) { return LumoVerifyConv5Dec2(F(0), F(1), F(2), F(3), n); }},
      {"WindowSum", [](Memory& m) { return LumoVerifyWindowSum(F(0), F(1), F(2), n); }},
      {"Conv1x9", [](Memory& m) { return LumoVerifyConv1x9(F(0), F(1), F(2), n, 1); }},
      {"Conv1x7", [](Memory& m) { return LumoVerifyConv1x7(F(0), F(1), F(2), n, 1); }},
      {"Conv9x1", [](Memory& m) { return LumoVerifyConv9x1(F(0), F(1), F(2), n, 0) | LumoVerifyConv9x1(F(0), F(1), F(2), n, 1) | LumoVerifyConv9x1(F(0), F(1), F(2), n, 2); }},
      {"Conv7x1", [](Memory& m) { return LumoVerifyConv7x1(F(0), F(1), F(2), n, 0) | LumoVerifyConv7x1(F(0), F(1), F(2), n, 1) | LumoVerifyConv7x1(F(0), F(1), F(2), n, 2); }},
      {"Conv1x19", [](Memory& m) { return LumoVerifyConv1x19(F(0), F(1), n); }},
      {"Conv1x19Interior", [](Memory& m) { return LumoVerifyConv1x19Interior(F(0), F(1), n); }},
      {"Conv19x1xN", [](Memory& m) { return LumoVerifyConv19x1xN(F(0), F(1), n, 1); }},
      {"Convnx1", [](Memory& m) { return LumoVerifyConvnx1(F(0), F(1), F(2), F(3), n, 1); }},
      {"Conv1xn", [](Memory& m) { return LumoVerifyConv1xn(F(0), F(1), F(2), F(3), n, 1); }},
      {"Conv5Sep", [](Memory& m) { return LumoVerifyConv5Sep(F(0), F(1), F(2), 6, 6); }},
      {"Mean5x5", [](Memory& m) { return LumoVerifyMean5x5(F(0), F(1)); }},
      {"2DConv3x3", [](Memory& m) { return LumoVerify2DConv3x3(F(0), F(1), F(2), n); }},
  };
}

// Every kernel of the table has a routine, but for the four that have none.
TEST(SelfVerify, EveryKernelWithARoutineIsRun) {
  // A set folds equal names into one, so an entry copied without renaming it lowers the size
  // checked at the end.
  std::set<std::string> run;
  // Only the names are read; no routine is called in this test.
  for (const Routine& r : Routines()) run.insert(r.name);
  // The exceptions are spelled out so that a kernel cannot lose its routine unnoticed. When one of
  // these gains a routine, its name must leave this list, or the comparison below fails.
  const std::set<std::string> withoutRoutine = {"Blur3Decimate", "IIR3Smooth", "ScaleBicubUC",
                                                "Conv1x19xN"};
  // Walks the kernel table and not the list of routines, so a new kernel is noticed even if nobody
  // added an entry for it. Entries that match no kernel are not seen here; the count after the
  // loop covers those, as 164 + 2 = 166.
  for (int s = 0; s < kLumoSlotCount; ++s) {
    // Relies on every name in the table having the four-character prefix: "LumoVcAdd" becomes
    // "VcAdd".
    const std::string name = kLumoSlotInfo[s].name + 4;  // without "Lumo"
    // Both counts are 0 or 1, so being unequal means the kernel is in exactly one of the two sets.
    // VcAdd gives 1 and 0, IIR3Smooth 0 and 1. A forgotten kernel gives 0 and 0, and one that is
    // both run and excused gives 1 and 1; both cases fail.
    EXPECT_NE(run.count(name), withoutRoutine.count(name)) << name;
  }
  // The table's 164 kernels with routines, the second row-filter routine of
  // Conv1x19 and the interpolation table's.
  EXPECT_EQ(run.size(), 166u);
}

TEST(SelfVerify, EveryRoutineAgreesUnderBothKernelSets) {
  // One set of arrays serves both kernel sets. It is created outside the loops because its four
  // large arrays alone take 1 MiB, and making it anew for some 166 routines would cost time
  // without testing more.
  Memory memory;
  for (int set : lumo_test::EngineSets()) {
    // Lives for one pass of the outer loop, so the whole list runs before the next set is chosen.
    // Declared inside the inner loop it would be set up and torn down for each routine.
    KernelSet scope(set);
    for (const Routine& r : Routines()) {
      // Captured separately for each routine, so that any text can be tied to its name. GoogleTest
      // allows only one stdout capture at a time, which is why each one must be collected before
      // the next begins.
      testing::internal::CaptureStdout();
      // The result is kept and checked only after the capture has ended. A failure reported while
      // stdout is still captured would land in the routine's output and not in the test log.
      const int32_t result = r.run(memory);
      const std::string output = testing::internal::GetCapturedStdout();
      // EXPECT and not ASSERT, so one disagreement does not hide those of the routines after it.
      // The captured text goes into the failure message because, for routines that print their
      // seed, it is what makes the run repeatable.
      EXPECT_EQ(result, 0) << r.name << " with kernel set " << set << ": " << output;
      // A pass must be silent as well. This catches a routine that returns 0 but still prints a
      // warning or a report.
      EXPECT_EQ(output, "") << r.name;
    }
  }
}

// Matches the signature of the VcAdd slot, unused flags included. Only element 5 is wrong, by 0.5,
// so the routine has to compare element by element to notice, and has exactly one mismatch to
// report. It needs more than five elements to be wrong at all.
void WrongSums(const float* p, const float* q, float* d, int32_t n, uint32_t) {
  for (int32_t i = 0; i < n; ++i) d[i] = p[i] + q[i] + (i == 5 ? 0.5f : 0.0f);
}

// Returns the first element without ordering anything, which is the median only by chance. The
// count is ignored, so there must be at least one element.
void WrongMedian(float* p, float* result, int32_t, uint32_t) { *result = p[0]; }

// Correct everywhere but in the last element, which is doubled. A routine that stopped its
// comparison one short, or checked only whole blocks, would miss it.
void WrongFill(float* d, float value, int32_t n, uint32_t) {
  // With the value 5, elements 0 to n - 2 get 5 and element n - 1 gets 10.
  for (int32_t i = 0; i < n; ++i) d[i] = value * (i == n - 1 ? 2.0f : 1.0f);
}

// Rounds to nearest where the kernel must truncate.
void RoundingInterleave(const float* r, const float* g, const float* b, uint8_t* d, int32_t n,
                        uint32_t) {
  // Two differences from a truncating, clamping kernel: 0.5 x 255 = 127.5 is stored as 128 where
  // truncation gives 127, and 1.5 x 255 = 382.5 rounds to 383, which the cast to a byte wraps to
  // 127 where a clamp gives 255.
  for (int32_t i = 0; i < n; ++i) {
    // Lets the channel number choose the plane, so the output order is r, g, b: pixel 2 fills
    // bytes 6, 7 and 8. The output therefore needs 3n bytes.
    const float* planes[3] = {r, g, b};
    // Rounds instead of truncating and forgets the clamp, so the routine's
    // fixed out-of-range first pixel is wrong on every run, whatever the
    // random pixel count (which can leave only the fixed pixels).
    for (int c = 0; c < 3; ++c) d[3 * i + c] = static_cast<uint8_t>(std::lround(planes[c][i] * 255.0f));
  }
}

// The counterpart of the agreement test: that one would also pass if the routines always returned
// 0. Each step puts a wrong kernel into its slot, captures the output, expects a result of 1 and
// then checks the text. The four kernels are wrong in different places: one early element, a
// single result, the last element and interleaved bytes.
TEST(SelfVerify, RoutinesFailWithTheirMessageWhenTheKernelIsWrong) {
  Memory m;
  const int32_t n = Memory::kN;
  // Replaces the table entry that the routine reads, so this must come before the call. The entry
  // stays wrong until the kernels are initialised again at the end of the test.
  LumoSetSlot<kLumoSlotVcAdd>(&WrongSums);
  testing::internal::CaptureStdout();
  // The failure is signalled by the 1 alone; the printed line carries the prefix "OK" even though
  // the check failed.
  EXPECT_EQ(LumoVerifyVcAdd(m.f[0].data(), m.f[1].data(), m.f[2].data(), m.f[3].data(), n, 1), 1);
  // Collected before the ASSERT below, so that leaving the test early cannot leave a capture open
  // for the next test.
  const std::string sums = testing::internal::GetCapturedStdout();
  // One report, for the first wrong element: expected value, value found, seed.
  ASSERT_EQ(std::count(sums.begin(), sums.end(), '\n'), 1);
  // The ASSERT on exactly one newline guarantees that the string is not empty, which back() and
  // the size() - 1 below depend on.
  EXPECT_EQ(sums.back(), '\n');
  // The newline is cut off because MatchesRegex must match the whole string, and whether "."
  // matches a newline depends on which regex engine GoogleTest uses. The three values differ from
  // run to run with the seed, so only their places in the text are fixed.
  EXPECT_THAT(sums.substr(0, sums.size() - 1),
              ::testing::MatchesRegex("OK      : d is .+ and p is .+ and iseed is .+"));

  LumoSetSlot<kLumoSlotMedian>(&WrongMedian);
  testing::internal::CaptureStdout();
  EXPECT_EQ(LumoVerifyMedian(m.f[0].data(), n), 1);
  // Can be compared exactly, since this message holds no seed and the value it prints is the same
  // on every run.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "OK      : v is 10.000000\n");

  LumoSetSlot<kLumoSlotFill>(&WrongFill);
  testing::internal::CaptureStdout();
  EXPECT_EQ(LumoVerifyFill(m.f[0].data(), n), 1);
  // 5 is the value asked for and 10 the doubled last element, so the report has to come from the
  // very end of the array.
  EXPECT_THAT(testing::internal::GetCapturedStdout(), ::testing::HasSubstr("d is 5 and p is 10"));
  LumoSetSlot<kLumoSlotInterleaveNRGBUC>(&RoundingInterleave);
  testing::internal::CaptureStdout();
  EXPECT_EQ(LumoVerifyInterleaveNRGBUC(m.f[0].data(), m.f[1].data(), m.f[2].data(), m.b0.data(),
                                       m.b1.data(), n),
            1);
  // This routine reports in two lines, the mismatch and then the r, g and b of the pixel. The
  // newline and the tabs are written out in the pattern so that it does not rely on "." to match
  // them.
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              ::testing::MatchesRegex("OK      : d is .+ and z is .+ and jcount is .+ and iseed is .+"
                                      "\nOK      : r is .+\t g is .+\t b is .+\n"));
  // LumoSetSlot changes a table that outlives this test, so without this call later tests would
  // run with the four wrong kernels.
  LumoInitScalarKernels();
}

TEST(SelfVerify, ShortMemoryAndTheRoutineWithoutATest) {
  Memory m;
  // The arrays really hold 65536 elements, and the same call with that count passes in the
  // agreement test. Only the count stated here leads to the refusal.
  EXPECT_EQ(LumoVerify2DMin17x17(m.f[0].data(), m.f[1].data(), m.f[2].data(), m.f[3].data(), 61439), 1);
  testing::internal::CaptureStdout();
  // One float below the 32768 that the message names, so this pins the exact limit: a check that
  // was off by one would accept it.
  EXPECT_EQ(LumoVerifyMed5x5(m.f[0].data(), m.f[1].data(), m.f[2].data(), 32767), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARN    : Array too small to test vectorized 5x5 median. Must be at least 32768 floats.");
  // That message leaves its line open; end it so later output starts afresh.
  testing::internal::CaptureStdout();
  // The text captured here is thrown away. The call matters only for the line state it leaves
  // behind in the logger, and the capture keeps a stray blank line out of the test log.
  LogMessage(0, "\n");
  testing::internal::GetCapturedStdout();
  // The raw result, before the list of routines turns it into a pass.
  EXPECT_EQ(LumoVerifyDecimateByN(), 1);
}

}  // namespace

namespace {

TEST(SelfVerify, OwnGeneratorHasTheRangeAndRepeatsPerSeed) {
  // The same range and sequence on every platform, so a printed seed repeats
  // a failing run anywhere.
  lumo::verify::Seed(12345);
  // Holds the start of the sequence for the replay below; eight values are enough to tell a
  // repeated sequence from a different one.
  std::vector<int32_t> first;
  // The bounds alone would also hold for a generator stuck in a narrow band. These flags require
  // values from the lowest 1000 and the highest 1000 of the 32768 possible.
  bool sawLow = false, sawHigh = false;
  // Each end is about 3% of the range, so an even generator lands there some 3000 times in 100000
  // draws. With far fewer draws the two flags could stay false by chance.
  for (int i = 0; i < 100000; ++i) {
    const int32_t r = lumo::verify::Random();
    // ASSERT stops at the first value out of range, where EXPECT could print up to 100000
    // failures.
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
    // The or keeps a flag set once it has been true, whatever the later draws are.
    sawLow |= r < 1000;
    sawHigh |= r > 31767;
    if (i < 8) first.push_back(r);
  }
  EXPECT_TRUE(sawLow && sawHigh);
  // By now 100000 numbers have been drawn, so the replay succeeds only if Seed resets the whole
  // state of the generator and not just part of it.
  lumo::verify::Seed(12345);
  // Draws in the order of recording. Any extra call to Random between the Seed and this loop would
  // shift the sequence and fail the comparison.
  for (int32_t r : first) EXPECT_EQ(lumo::verify::Random(), r);
}

}  // namespace
