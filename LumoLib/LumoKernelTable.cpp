/*
 * Holds the dispatch table through which kernels are called, and fills and refills it from two
 * lists that pair a slot number with a function. The scalar list is copied in while static objects
 * are constructed; afterwards the installers overwrite slots in place, and the next call through a
 * slot uses whatever was written last. Installing the SSE set replaces just the slots in its own
 * list, so the rest keep their current forms. The two lookup functions read the lists and not the
 * table, so what is installed does not affect their answers. The table has no lock, so switch sets
 * only while no other thread is calling kernels.
 */
#include "LumoKernelTable.h"

#include "Conditional/Conditional.h"
#include "Conversion/Conversion.h"
#include "Convolution/Convolution.h"
#include "Convolution/Median.h"
#include "Formulas/Mixers.h"
#include "General/DataMovement.h"
#include "Image/BmpWriter.h"
#include "Image/Integral.h"
#include "Image/MinMaxFilters.h"
#include "Image/Pyramid.h"
#include "Image/Rotation.h"
#include "Image/Scaling.h"
#include "Image/TiffWriter.h"
#include "Mathematical/Approximation.h"
#include "Mathematical/ElementWise.h"
#include "Mathematical/Histogram.h"
#include "Mathematical/ScalarArithmetic.h"
#include "Mathematical/Statistics.h"
#include "Mathematical/Transcendental.h"

// Entries land in the order of LUMO_SLOT_LIST, because the macro ignores its slot argument here.
// Indexing this array by slot number therefore works only while the list runs upward from 0
// without gaps. The names are built by joining string literals: the list name VcAdd becomes "Lumo"
// "VcAdd", which is "LumoVcAdd".
const LumoSlotInfo kLumoSlotInfo[kLumoSlotCount] = {
#define LUMO_SLOT_INFO(slot, name, folder, sse) {"Lumo" #name, #folder, sse != 0},
    LUMO_SLOT_LIST(LUMO_SLOT_INFO)
#undef LUMO_SLOT_INFO
};

// Because this word is ORed in, it can switch a flag on for the whole library but can never clear
// one that a caller passed. With 0x40000000 here and 0x10000000 from the caller, CombinedFlags
// gives 0x50000000, and Enter skips its alignment checks.
uint32_t LumoDefaultFlags = 0;
LumoCallSiteRecord LumoCallSite = {nullptr, 0};
// Starts as all null pointers and is filled by the constructor of initialContents below. A static
// object in another source file that calls a kernel from its own constructor may run before that
// and find a null slot.
LumoKernelEntry LumoKernelTable[kLumoSlotCount];

namespace {

// One list entry. Since it carries its own slot number, the lists may be in any order, but a slot
// should appear once per list: with duplicates the installers would keep the last form while the
// lookups return the first.
struct SlotForm {
  // Used unchecked as an index into LumoKernelTable, so it must lie in 0 to 167.
  int slot;
  // The function with its real type erased. It must be cast back to LumoSlotSig<slot>::Fn before
  // the call, since calling through another function type is undefined.
  LumoKernelEntry form;
};

// Slot cannot be deduced from the parameter, so the caller has to name it, and the compiler then
// checks the function against that slot's argument list. This is the last point where the type is
// known; a form with the wrong arguments is rejected here instead of failing at a call.
template <int Slot>
SlotForm Form(typename LumoSlotSig<Slot>::Fn fn) {
  // This cast is not allowed in a constant expression, so the lists built from Form may be filled
  // at run time, during static initialisation. The order of definitions in this file matters for
  // that reason.
  return SlotForm{Slot, reinterpret_cast<LumoKernelEntry>(fn)};
}
// The slot name and the function are given separately because function names vary: VcAdd goes with
// LumoVcAddScalar, but Negate with plain LumoNegate. A name may begin with a digit, as in
// 2DMin17x17, since it is pasted onto kLumoSlot before it has to be an identifier.
#define LUMO_FORM(name, fn) Form<kLumoSlot##name>(&fn)

// The scalar form of every slot.
const SlotForm kScalarForms[] = {
    LUMO_FORM(VcAdd, LumoVcAddScalar),
    LUMO_FORM(VcSub, LumoVcSubScalar),
    LUMO_FORM(VcSubAbs, LumoVcSubAbsScalar),
    LUMO_FORM(VcAddVcSub, LumoVcAddVcSubScalar),
    LUMO_FORM(VcSubVcAdd, LumoVcSubVcAddScalar),
    LUMO_FORM(VcMult, LumoVcMultScalar),
    LUMO_FORM(VcMultVcMultVcAdd, LumoVcMultVcMultVcAddScalar),
    LUMO_FORM(VcDiv, LumoVcDivScalar),
    LUMO_FORM(VcDivZeroCh, LumoVcDivZeroChScalar),
    LUMO_FORM(VcMax, LumoVcMaxScalar),
    LUMO_FORM(VcMin, LumoVcMinScalar),
    LUMO_FORM(VcAddScMult, LumoVcAddScMultScalar),
    LUMO_FORM(ScAdd, LumoScAddScalar),
    LUMO_FORM(ScMult, LumoScMultScalar),
    LUMO_FORM(ScMultScAdd, LumoScMultScAddScalar),
    LUMO_FORM(ScMultVcAdd, LumoScMultVcAddScalar),
    LUMO_FORM(ScDivClip, LumoScDivClipScalar),
    LUMO_FORM(Clip, LumoClipScalar),
    LUMO_FORM(MaskedBlendClip, LumoMaskedBlendClipScalar),
    LUMO_FORM(SqRoot, LumoSqRootScalar),
    LUMO_FORM(Sum, LumoSumScalar),
    LUMO_FORM(SumOfSq, LumoSumOfSqScalar),
    LUMO_FORM(MinMax, LumoMinMaxScalar),
    LUMO_FORM(SumInt, LumoSumInt),
    LUMO_FORM(Mean, LumoMean),
    LUMO_FORM(Sigma, LumoSigma),
    LUMO_FORM(MinValue, LumoMinValue),
    LUMO_FORM(MaxValue, LumoMaxValue),
    LUMO_FORM(VcMinMag, LumoVcMinMag),
    LUMO_FORM(VcMaxMag, LumoVcMaxMag),
    LUMO_FORM(MinMaxUS, LumoMinMaxUS),
    LUMO_FORM(RunSumInt, LumoRunSumInt),
    LUMO_FORM(Integrate, LumoIntegrate),
    LUMO_FORM(IIR, LumoIIR),
    LUMO_FORM(Ramp, LumoRamp),
    LUMO_FORM(RampInt, LumoRampInt),
    LUMO_FORM(ExpInt, LumoExpInt),
    LUMO_FORM(ExpRepl, LumoExpRepl),
    LUMO_FORM(IIR3Smooth, LumoIIR3Smooth),
    LUMO_FORM(HistN, LumoHistN),
    LUMO_FORM(Hist, LumoHist),
    LUMO_FORM(HistMinMax, LumoHistMinMax),
    LUMO_FORM(SmoothHist, LumoSmoothHist),
    LUMO_FORM(CumulativeHist, LumoCumulativeHist),
    LUMO_FORM(Fill, LumoFillScalar),
    LUMO_FORM(Clear, LumoClearScalar),
    LUMO_FORM(Move, LumoMoveScalar),
    LUMO_FORM(ShiftMove, LumoShiftMove),
    LUMO_FORM(Reverse, LumoReverse),
    LUMO_FORM(ByteSwap, LumoByteSwap),
    LUMO_FORM(LookUp, LumoLookUpScalar),
    LUMO_FORM(MakePairs, LumoMakePairs),
    LUMO_FORM(Median, LumoMedian),
    LUMO_FORM(Median5, LumoMedian5),
    LUMO_FORM(Med3x3, LumoMed3x3),
    LUMO_FORM(Med5x5, LumoMed5x5Scalar),
    LUMO_FORM(CenterWeightedMed5x5, LumoCenterWeightedMed5x5Scalar),
    LUMO_FORM(2DMin17x17, Lumo2DMin17x17Scalar),
    LUMO_FORM(2DMax19x19, Lumo2DMax19x19Scalar),
    LUMO_FORM(2DMax17x17, Lumo2DMax17x17Scalar),
    LUMO_FORM(2DMin19x19, Lumo2DMin19x19Scalar),
    LUMO_FORM(Blur3Decimate, LumoBlur3Decimate),
    LUMO_FORM(Downsample, LumoDownsample),
    LUMO_FORM(2DUndecimate, Lumo2DUndecimate),
    LUMO_FORM(Upsample, LumoUpsample),
    LUMO_FORM(2DDecimate, Lumo2DDecimate),
    LUMO_FORM(DecimateByN, LumoDecimateByN),
    LUMO_FORM(DecimateUS, LumoDecimateUS),
    LUMO_FORM(DecimateUC, LumoDecimateUC),
    LUMO_FORM(ThresholdLow, LumoThresholdLow),
    LUMO_FORM(ThresholdHigh, LumoThresholdHigh),
    LUMO_FORM(ScMultScAddClip, LumoScMultScAddClip),
    LUMO_FORM(MaskedBlend, LumoMaskedBlend),
    LUMO_FORM(ScAddScMultScAdd, LumoScAddScMultScAdd),
    LUMO_FORM(ScSub, LumoScSub),
    LUMO_FORM(VcAddVcAdd, LumoVcAddVcAdd),
    LUMO_FORM(VcSubScMultVcAdd, LumoVcSubScMultVcAdd),
    LUMO_FORM(WeightedSumOf2Vc, LumoWeightedSumOf2Vc),
    LUMO_FORM(WeightedSumOf3Vc, LumoWeightedSumOf3Vc),
    LUMO_FORM(WeightedSumOf4Vc, LumoWeightedSumOf4Vc),
    LUMO_FORM(VcMultVcAddUS, LumoVcMultVcAddUS),
    LUMO_FORM(VcMultUS, LumoVcMultUS),
    LUMO_FORM(VcAddUS, LumoVcAddUS),
    LUMO_FORM(ScAddVcDiv, LumoScAddVcDiv),
    LUMO_FORM(3x4, Lumo3x4),
    LUMO_FORM(VcSubScMult, LumoVcSubScMult),
    LUMO_FORM(VcSubVcMult, LumoVcSubVcMult),
    LUMO_FORM(SqDist, LumoSqDist),
    LUMO_FORM(Sq, LumoSq),
    LUMO_FORM(ScMultVcSub, LumoScMultVcSub),
    LUMO_FORM(Reciprocal, LumoReciprocal),
    LUMO_FORM(Negate, LumoNegate),
    LUMO_FORM(VcMultVcAdd, LumoVcMultVcAdd),
    LUMO_FORM(VcMultScAdd, LumoVcMultScAdd),
    LUMO_FORM(ScAddScMult, LumoScAddScMult),
    LUMO_FORM(Interpolation, LumoInterpolation),
    LUMO_FORM(VcDivAcc, LumoVcDivAcc),
    LUMO_FORM(Abs, LumoAbs),
    LUMO_FORM(RotateCW90, LumoRotateCW90),
    LUMO_FORM(RotateCCW90, LumoRotateCCW90),
    LUMO_FORM(RotateCCW90FlipH, LumoRotateCCW90FlipH),
    LUMO_FORM(RotateCW90US, LumoRotateCW90US),
    LUMO_FORM(RotateCCW90US, LumoRotateCCW90US),
    LUMO_FORM(RotateCCW90FlipHUS, LumoRotateCCW90FlipHUS),
    LUMO_FORM(RotateCW90UC, LumoRotateCW90UC),
    LUMO_FORM(RotateCCW90UC, LumoRotateCCW90UC),
    LUMO_FORM(RotateCCW90FlipHUC, LumoRotateCCW90FlipHUC),
    LUMO_FORM(FlipHRGBInterleaveUC, LumoFlipHRGBInterleaveUC),
    LUMO_FORM(3VcMixer, Lumo3VcMixer),
    LUMO_FORM(VcAdd3VcMixer, LumoVcAdd3VcMixer),
    LUMO_FORM(VcCompare, LumoVcCompare),
    LUMO_FORM(VcSelectGT, LumoVcSelectGT),
    LUMO_FORM(ScCompare, LumoScCompare),
    LUMO_FORM(ScCompareInt, LumoScCompareInt),
    LUMO_FORM(Log, LumoLog),
    LUMO_FORM(VcDivLog, LumoVcDivLog),
    LUMO_FORM(Pow, LumoPow),
    LUMO_FORM(10Pow, Lumo10Pow),
    LUMO_FORM(4thRoot, Lumo4thRoot),
    LUMO_FORM(4thPower, Lumo4thPower),
    LUMO_FORM(Integrate2D, LumoIntegrate2D),
    LUMO_FORM(IntegrateSqr2D, LumoIntegrateSqr2D),
    LUMO_FORM(IntegrateBoth2D, LumoIntegrateBoth2D),
    LUMO_FORM(IntegrateBoth2D32x32, LumoIntegrateBoth2D32x32),
    LUMO_FORM(WriteTiffUC, LumoWriteTiffUC),
    LUMO_FORM(NFtoUS, LumoNFtoUS),
    LUMO_FORM(NFtoUSPrecision, LumoNFtoUSPrecision),
    LUMO_FORM(NFtoUC, LumoNFtoUC),
    LUMO_FORM(NScale, LumoNScale),
    LUMO_FORM(RtoWConvert, LumoRtoWConvert),
    LUMO_FORM(TruncToFrac, LumoTruncToFrac),
    LUMO_FORM(UCtoNF, LumoUCtoNF),
    LUMO_FORM(UStoNF, LumoUStoNF),
    LUMO_FORM(UStoF, LumoUStoF),
    LUMO_FORM(NFtoUL, LumoNFtoUL),
    LUMO_FORM(InterleaveNRGBUS, LumoInterleaveNRGBUS),
    LUMO_FORM(InterleaveNRGBUC, LumoInterleaveNRGBUC),
    LUMO_FORM(UCInterleaveRGB, LumoUCInterleaveRGB),
    LUMO_FORM(BitShiftLeftUS, LumoBitShiftLeftUS),
    LUMO_FORM(BitShiftRightUS, LumoBitShiftRightUS),
    LUMO_FORM(ScaleImage, LumoScaleImage),
    LUMO_FORM(ScaleBicubInt, LumoScaleBicubInt),
    LUMO_FORM(ScaleBicub, LumoScaleBicub),
    LUMO_FORM(ScaleBicubUC, LumoScaleBicubUC),
    LUMO_FORM(WarpRow, LumoWarpRow),
    LUMO_FORM(ResampleH, LumoResampleH),
    LUMO_FORM(ResampleV, LumoResampleV),
    LUMO_FORM(WriteBmpUC, LumoWriteBmpUC),
    LUMO_FORM(LogBase, LumoLogBaseScalar),
    LUMO_FORM(ScPowVc, LumoScPowVcScalar),
    LUMO_FORM(VcPowSc, LumoVcPowScScalar),
    LUMO_FORM(Conv2, LumoConv2Scalar),
    LUMO_FORM(fir2x2, Lumofir2x2),
    LUMO_FORM(fir2x, Lumofir2x),
    LUMO_FORM(Conv5Dec2, LumoConv5Dec2),
    LUMO_FORM(WindowSum, LumoWindowSum),
    LUMO_FORM(Conv1x7, LumoConv1x7),
    LUMO_FORM(Conv1x9, LumoConv1x9),
    LUMO_FORM(Conv7x1, LumoConv7x1),
    LUMO_FORM(Conv9x1, LumoConv9x1),
    LUMO_FORM(Conv1x19, LumoConv1x19),
    LUMO_FORM(Conv1x19xN, LumoConv1x19xN),
    LUMO_FORM(Conv19x1xN, LumoConv19x1xN),
    LUMO_FORM(Convnx1, LumoConvnx1),
    LUMO_FORM(Conv1xn, LumoConv1xn),
    LUMO_FORM(Conv5Sep, LumoConv5Sep),
    LUMO_FORM(Mean5x5, LumoMean5x5),
    LUMO_FORM(2DConv3x3, Lumo2DConv3x3),
};

#if defined(__i386__) || defined(__x86_64__)
// Defined together with the list so that the code using kSSEForms is compiled exactly when the
// list exists. On other processors the SSE functions are not referred to here at all.
#define LUMO_HAVE_SSE_FORMS 1
// The SSE forms that kernel set 2 installs.
const SlotForm kSSEForms[] = {
    LUMO_FORM(VcAdd, LumoVcAddSSE),
    LUMO_FORM(NFtoUC, LumoNFtoUCSSE),
    LUMO_FORM(UCtoNF, LumoUCtoNFSSE),
    LUMO_FORM(NScale, LumoNScaleSSE),
    LUMO_FORM(InterleaveNRGBUC, LumoInterleaveNRGBUCSSE),
    LUMO_FORM(InterleaveNRGBUS, LumoInterleaveNRGBUSSSE),
    LUMO_FORM(VcSub, LumoVcSubSSE),
    LUMO_FORM(VcSubAbs, LumoVcSubAbsSSE),
    LUMO_FORM(VcAddVcSub, LumoVcAddVcSubSSE),
    LUMO_FORM(VcSubVcAdd, LumoVcSubVcAddSSE),
    LUMO_FORM(VcMult, LumoVcMultSSE),
    LUMO_FORM(VcMultVcMultVcAdd, LumoVcMultVcMultVcAddSSE),
    LUMO_FORM(VcDiv, LumoVcDivSSE),
    LUMO_FORM(VcDivZeroCh, LumoVcDivZeroChSSE),
    LUMO_FORM(VcMax, LumoVcMaxSSE),
    LUMO_FORM(VcMin, LumoVcMinSSE),
    LUMO_FORM(VcAddScMult, LumoVcAddScMultSSE),
    LUMO_FORM(ScAdd, LumoScAddSSE),
    LUMO_FORM(ScMult, LumoScMultSSE),
    LUMO_FORM(ScMultScAdd, LumoScMultScAddSSE),
    LUMO_FORM(ScMultVcAdd, LumoScMultVcAddSSE),
    LUMO_FORM(ScDivClip, LumoScDivClipSSE),
    LUMO_FORM(Clip, LumoClipSSE),
    LUMO_FORM(MaskedBlendClip, LumoMaskedBlendClipSSE),
    LUMO_FORM(SqRoot, LumoSqRootSSE),
    LUMO_FORM(Sum, LumoSumSSE),
    LUMO_FORM(SumOfSq, LumoSumOfSqSSE),
    LUMO_FORM(MinMax, LumoMinMaxSSE),
    LUMO_FORM(Fill, LumoFillSSE),
    LUMO_FORM(Clear, LumoClearSSE),
    LUMO_FORM(Move, LumoMoveSSE),
    LUMO_FORM(LookUp, LumoLookUpSSE),
    LUMO_FORM(Med5x5, LumoMed5x5SSE),
    LUMO_FORM(CenterWeightedMed5x5, LumoCenterWeightedMed5x5SSE),
    LUMO_FORM(2DMin17x17, Lumo2DMin17x17SSE),
    LUMO_FORM(2DMax19x19, Lumo2DMax19x19SSE),
    LUMO_FORM(2DMax17x17, Lumo2DMax17x17SSE),
    LUMO_FORM(2DMin19x19, Lumo2DMin19x19SSE),
    LUMO_FORM(ScaleImage, LumoScaleImageSSE),
    LUMO_FORM(Conv2, LumoConv2SSE),
    LUMO_FORM(LogBase, LumoLogBaseSSE),
    LUMO_FORM(ScPowVc, LumoScPowVcSSE),
    LUMO_FORM(VcPowSc, LumoVcPowScSSE),
};
#endif

// The slots whose contents the scalar installer leaves alone: their initial
// contents are already their scalar forms, and an SSE form installed there
// stays (the approximating kernels of slots 109 to 111).
bool KeptByScalarInstaller(int slot) {
  // These are raw slot numbers, not kLumoSlot names, so renumbering LUMO_SLOT_LIST means updating
  // them by hand. A form planted in one of these slots with LumoSetSlot also survives
  // LumoInitScalarKernels and has to be put back by whoever planted it.
  return slot == 104 || slot == 109 || slot == 110 || slot == 111 || slot == 167;
}

// The table holds the scalar forms from the start, so kernels can be called
// before any kernel set is installed.
struct InitialContents {
  // Must stay below kScalarForms: objects in one source file are initialised in order of
  // definition, and running earlier could copy entries that are still zero, leaving the table
  // null. It copies the kept slots too, which the scalar installer never does.
  InitialContents() {
    for (const SlotForm& f : kScalarForms) {
      LumoKernelTable[f.slot] = f.form;
    }
  }
} initialContents;

}  // namespace

// Undoes an earlier SSE installation for the slots it covers: VcAdd goes from LumoVcAddSSE back to
// LumoVcAddScalar. It is not a full reset, because the slots named in KeptByScalarInstaller hold
// on to whatever they contain.
void LumoInitScalarKernels() {
  for (const SlotForm& f : kScalarForms) {
    if (!KeptByScalarInstaller(f.slot)) {
      LumoKernelTable[f.slot] = f.form;
    }
  }
}

// Does nothing when built for a processor outside the x86 family, so the table then keeps its
// present forms. There is no run-time test of the processor here; the caller decides whether the
// SSE set is suitable.
void LumoInitSSEKernels() {
#ifdef LUMO_HAVE_SSE_FORMS
  // Unlike the scalar installer, this loop has no exception for the kept slots, so an SSE form
  // listed for one of them is installed and then outlasts a later switch to scalar.
  for (const SlotForm& f : kSSEForms) {
    LumoKernelTable[f.slot] = f.form;
  }
#endif
}

// Changes no slot, so the table stays as the earlier installers left it.
void LumoInitExtraKernels() {}

// Scans the list because an entry's position says nothing about its slot number. The result is
// untyped, and the caller casts it to the slot's Fn type before calling it.
LumoKernelEntry LumoScalarForm(int slot) {
  for (const SlotForm& f : kScalarForms) {
    if (f.slot == slot) return f.form;
  }
  // Numbers outside the table, such as -1 or 168, also end up here, because they match no entry
  // and are never used as an index.
  return nullptr;
}

// Gives the SSE form even while the scalar one is installed, so both can be run on the same input
// without touching the table.
LumoKernelEntry LumoSSEForm(int slot) {
#ifdef LUMO_HAVE_SSE_FORMS
  for (const SlotForm& f : kSSEForms) {
    if (f.slot == slot) return f.form;
  }
#endif
  (void)slot;
  // Reached for slots that have just a scalar form, such as Negate, and for any slot in a build
  // without the SSE list. Test the result for null before calling it.
  return nullptr;
}
