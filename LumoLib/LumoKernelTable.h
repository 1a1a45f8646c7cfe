// The kernel dispatch table: 168 kernel addresses at fixed slot numbers, the
// installers of the kernel sets, the flags word and the library-wide records
// that every kernel reads.
//
// The restoration engine never names a kernel form; it calls through a slot:
//   LumoKernel<kLumoSlotVcAdd>()(p, q, d, n, 1);
// Each slot has its own argument list; LumoSlotSig<slot>::Fn names it, so a
// call or an installation with the wrong arguments does not compile.
#pragma once

#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "LumoSlots.h"

// The flags word, last argument of every kernel that takes one.
constexpr uint32_t kLumoUnchecked = 0x40000000u;  // skip all argument checks
constexpr uint32_t kLumoClearFirst = 0x10000000u; // histograms: zero bins first
constexpr uint32_t kLumoSkipSize = 0x20000000u;   // decimators: skip size checks

// A kernel's argument violation ends the process with this status after the
// message: the work cannot go on, and a caller (or a test harness) must see
// that it failed.
constexpr int kLumoViolationExitStatus = 1;

constexpr int kLumoSlotCount = 168;

enum LumoSlot : int {
#define LUMO_SLOT_ENUM(slot, name, folder, sse) kLumoSlot##name = slot,
  LUMO_SLOT_LIST(LUMO_SLOT_ENUM)
#undef LUMO_SLOT_ENUM
};

// What the table lists about each slot.
struct LumoSlotInfo {
  const char* name;   // kernel name, "LumoVcAdd"
  const char* folder; // folder of its source unit; "None" when it has none
  bool hasSSE;        // kernel set 2 installs an SSE form here
};
extern const LumoSlotInfo kLumoSlotInfo[kLumoSlotCount];

// One generic entry type; LumoKernel<>() casts back to the slot's own type.
using LumoKernelEntry = void (*)();
extern LumoKernelEntry LumoKernelTable[kLumoSlotCount];

// ORed into the flags argument of the kernels that take one. Initially 0.
extern uint32_t LumoDefaultFlags;

// When name is set, violation reports are preceded by a line naming the call
// site. Initially empty; nothing in the system sets it.
struct LumoCallSiteRecord {
  const char* name;
  int32_t line;
};
extern LumoCallSiteRecord LumoCallSite;

// Kernel set installers (the engine's SelectKernelSet runs them).
void LumoInitScalarKernels();
void LumoInitSSEKernels();
void LumoInitExtraKernels();

// The scalar and the SSE form the library holds for a slot (null when it has
// none), for tests and benchmarks that compare forms.
LumoKernelEntry LumoScalarForm(int slot);
LumoKernelEntry LumoSSEForm(int slot);

// ---- slot argument lists -------------------------------------------------
// Element-wise float kernels.
using LumoVcFn = void (*)(const float* p, float* d, int32_t n, uint32_t flags);
using LumoVcVcFn = void (*)(const float* p, const float* q, float* d, int32_t n,
                            uint32_t flags);
using LumoVc3Fn = void (*)(const float* p, const float* q, const float* r, float* d,
                           int32_t n, uint32_t flags);
using LumoVc4Fn = void (*)(const float* p, const float* q, const float* a,
                           const float* b, float* d, int32_t n, uint32_t flags);
using LumoVcVcScFn = void (*)(const float* p, const float* q, float s, float* d,
                              int32_t n, uint32_t flags);
using LumoVcScFn = void (*)(const float* p, float s, float* d, int32_t n, uint32_t flags);
using LumoVcScScFn = void (*)(const float* p, float s, float t, float* d, int32_t n,
                              uint32_t flags);
using LumoScMultVcAddFn = void (*)(const float* p, float s, const float* r, float* d,
                                   int32_t n, uint32_t flags);
using LumoScDivClipFn = void (*)(const float* p, float s, float lo, float hi, float* d,
                                 int32_t n, uint32_t flags);
using LumoMaskedBlendClipFn = void (*)(const float* p, const float* q, const float* r,
                                       float* d, float lo, float hi, int32_t n,
                                       uint32_t flags);
using LumoScMultScAddClipFn = void (*)(const float* p, float s, float a, float lo, float hi,
                                       float* d, int32_t n, uint32_t flags);
using LumoVcScScScFn = void (*)(const float* p, float a, float s, float b, float* d,
                                int32_t n, uint32_t flags);
using LumoVc3ScFn = void (*)(const float* p, const float* q, const float* r, float s,
                             float* d, int32_t n, uint32_t flags);
using LumoWeightedSum2Fn = void (*)(const float* p1, float w1, const float* p2, float w2,
                                    float* d, int32_t n, uint32_t flags);
using LumoWeightedSum3Fn = void (*)(const float* p1, float w1, const float* p2, float w2,
                                    const float* p3, float w3, float* d, int32_t n,
                                    uint32_t flags);
using LumoWeightedSum4Fn = void (*)(const float* p1, float w1, const float* p2, float w2,
                                    const float* p3, float w3, const float* p4, float w4,
                                    float* d, int32_t n, uint32_t flags);
using Lumo3x4Fn = void (*)(const float* in1, const float* in2, const float* in3, float* out1,
                           float* out2, float* out3, const float* matrix, int32_t n,
                           uint32_t flags);
// Element-wise unsigned 16-bit kernels.
using LumoVcVcUSFn = void (*)(const uint16_t* p, const uint16_t* q, uint16_t* d, int32_t n,
                              uint32_t flags);
using LumoVcMultUSFn = void (*)(const uint16_t* p, const uint16_t* q, uint16_t* d,
                                int32_t shift, int32_t n, uint32_t flags);
using LumoVcMultVcAddUSFn = void (*)(const uint16_t* p, const uint16_t* q, const uint16_t* r,
                                     uint16_t* d, int32_t shift, int32_t n, uint32_t flags);
// Rotations and flips of image planes.
using LumoRotateFn = void (*)(const float* p, int32_t width, int32_t height, float* d,
                              uint32_t flags);
using LumoRotateUSFn = void (*)(const uint16_t* p, int32_t width, int32_t height, uint16_t* d,
                                uint32_t flags);
using LumoRotateUCFn = void (*)(const uint8_t* p, int32_t width, int32_t height, uint8_t* d,
                                uint32_t flags);
// Colour mixers and selections.
using Lumo3VcMixerFn = void (*)(const float* pR, const float* pG, const float* pB, float m00,
                                float m01, float m02, float m10, float m11, float m12,
                                float m20, float m21, float m22, float* dR, float* dG,
                                float* dB, int32_t n, uint32_t flags);
using LumoVcAdd3VcMixerFn = void (*)(const float* pR, const float* pG, const float* pB,
                                     const float* pA, float m00, float m01, float m02,
                                     float m10, float m11, float m12, float m20, float m21,
                                     float m22, float* dR, float* dG, float* dB, int32_t n,
                                     uint32_t flags);
using LumoVcCompareFn = void (*)(const float* p, const float* q, float onTrue, float onFalse,
                                 int32_t mode, float* d, int32_t n, uint32_t flags);
using LumoVcSelectGTFn = void (*)(const float* v1, const float* v2, const float* T,
                                  float threshold, float* d, int32_t n, uint32_t flags);
using LumoScCompareFn = int32_t (*)(const float* p, float threshold, float value, float* d,
                                    int32_t n, uint32_t flags);
using LumoScCompareIntFn = int32_t (*)(const int32_t* p, int32_t threshold, int32_t value,
                                       int32_t* d, int32_t n, uint32_t flags);
using LumoScVcFn = void (*)(float x, const float* p, float* d, int32_t n, uint32_t flags);
// Summed-area tables.
using LumoIntegrate2DFn = void (*)(const float* src, float* dest, int32_t width, int32_t height,
                                   uint32_t flags);
using LumoIntegrateBoth2DFn = void (*)(const float* src, float* dest, float* sqrdest,
                                       int32_t width, int32_t height, uint32_t flags);
using LumoIntegrateBoth2D32x32Fn = void (*)(const float* src, float* dest, float* sqrdest,
                                            uint32_t flags);
// Image file writers.
using LumoWriteTiffUCFn = int32_t (*)(const uint8_t* r, const uint8_t* g, const uint8_t* b,
                                      int32_t width, int32_t height, const char* name,
                                      uint8_t* buf, uint32_t size);
using LumoWriteBmpUCFn = int32_t (*)(const uint8_t* r, const uint8_t* g, const uint8_t* b,
                                     int32_t width, int32_t height, std::FILE* file,
                                     uint8_t* buf, uint32_t size);
// Reductions to one value through a pointer.
using LumoReduceFn = void (*)(const float* p, float* out, int32_t n, uint32_t flags);
using LumoMinMaxFn = void (*)(const float* p, float* min, float* max, int32_t n,
                              uint32_t flags);
using LumoSigmaFn = void (*)(const float* p, int32_t n, float* v, uint32_t flags);
using LumoSumIntFn = void (*)(const int32_t* p, int32_t* v, int32_t n, uint32_t flags);
using LumoMinMaxUSFn = void (*)(const uint16_t* p, uint16_t* vmin, uint16_t* vmax,
                                int32_t n, uint32_t flags);
// Series.
using LumoRunSumIntFn = void (*)(const int32_t* p, int32_t* d, int32_t n, uint32_t flags);
using LumoIIRFn = void (*)(const float* src, float* dest, float a, int32_t n,
                           uint32_t flags);
using LumoRampFn = void (*)(float start, float step, float* d, int32_t n, uint32_t flags);
using LumoRampIntFn = void (*)(int32_t start, int32_t step, int32_t* d, int32_t n,
                               uint32_t flags);
using LumoStretchFn = void (*)(const float* p, float* d, int32_t f, int32_t np,
                               int32_t nd, uint32_t flags);
using LumoIIR3SmoothFn = void (*)(const float* src, int32_t width, int32_t height,
                                  float* dst, float t1, float t2, float t3, float w1,
                                  float w2, float w3);
// Histograms.
using LumoHistFn = void (*)(const float* p, float* d, int32_t n, int32_t nbins,
                            uint32_t flags);
using LumoHistMinMaxFn = void (*)(const float* p, float* d, int32_t n, int32_t nbins,
                                  float max, float min, uint32_t flags);
using LumoInPlaceFn = void (*)(float* d, int32_t n, uint32_t flags);
using LumoCumulativeHistFn = void (*)(float* hist, int32_t n);
// Data movement.
using LumoFillFn = void (*)(float* d, float value, int32_t n, uint32_t flags);
using LumoShiftMoveFn = void (*)(const float* p, int32_t poff, int32_t doff, float* d,
                                 int32_t n, uint32_t flags);
using LumoByteSwapFn = void (*)(const void* p, void* d, int32_t n, int32_t size,
                                uint32_t flags);
using LumoLookUpFn = void (*)(const float* p, float* d, int32_t n, float scale,
                              const float* r, int32_t length, uint32_t flags);
using LumoMakePairsFn = int32_t (*)(const float* a, const float* b, float* d, int32_t n);
// Image filters and pyramid steps.
using LumoWindowFilterFn = void (*)(const float* src, int32_t width, int32_t height,
                                    float* dest, float* temp_mem, uint32_t temp_bytes,
                                    uint32_t flags);
using LumoMedianFilterFn = void (*)(const float* pIn, int32_t width, int32_t height,
                                    float* pOut, uint32_t flags);
using LumoMedianFn = void (*)(float* p, float* result, int32_t n, uint32_t flags);
using LumoResizeFn = void (*)(const float* src, int32_t ws, int32_t hs, float* dest,
                              int32_t wd, int32_t hd, uint32_t flags);
using LumoDownsampleFn = void (*)(const float* src0, const float* src1,
                                  const float* src2, float* dest, int32_t n,
                                  uint32_t flags);
using LumoUpsampleFn = void (*)(const float* src0, const float* src1, float* dest0,
                                float* dest1, int32_t n, uint32_t flags);
using LumoDecimateByNFn = void (*)(const float* src, int32_t n, int32_t step,
                                   float* dest, int32_t nd, uint32_t flags);
using LumoDecimateUSFn = void (*)(const uint16_t* p, uint32_t w, uint32_t h,
                                  uint16_t* d, int32_t* wd, int32_t* hd, uint32_t flags);
using LumoDecimateUCFn = void (*)(const uint8_t* p, uint32_t w, uint32_t h, uint8_t* d,
                                  int32_t* wd, int32_t* hd, uint32_t flags);

// Convolution filters (weights k applied in the order given: correlations).
// Two-tap and five-tap line filters: p, k, d, n.
using LumoLineFilterFn = void (*)(const float* p, const float* k, float* d, int32_t n,
                                  uint32_t flags);
using LumoFir2xFn = void (*)(const float* p, const float* k, const float* q, float* d,
                             int32_t n, uint32_t flags);
using LumoWindowSumFn = void (*)(const float* in, float* out, int32_t n, int32_t w,
                                 uint32_t flags);
// One row of n samples with a fixed number of taps.
using LumoRowFilterFn = void (*)(const float* src, float* dest, const float* k, int32_t n,
                                 uint32_t flags);
// A stack of ncols rows of n samples, given as row pointers, filtered across
// the rows; mode is the edge rule.
using LumoStackFilterFn = void (*)(const float* const* src, float* const* dest, const float* k,
                                   int32_t ncols, int32_t n, int32_t mode);
// Image planes with a fixed number of taps.
using LumoPlaneFilterFn = void (*)(const float* p, int32_t width, int32_t height, float* d,
                                   const float* k, uint32_t flags);
// Image planes with n taps along the rows or down the columns.
using LumoConvNFn = void (*)(const float* p, int32_t width, int32_t height, const float* ker,
                             int32_t n, float* d, uint32_t flags);
using LumoConv5SepFn = void (*)(const float* pImage, const float* k, float* pDest,
                                int32_t width, int32_t height, uint32_t flags);

// Conversions between normalised floats and integer samples.
using LumoNFtoUSFn = void (*)(const float* p, uint16_t* d, int32_t n, uint32_t flags);
using LumoNFtoUSPrecisionFn = void (*)(const float* p, uint16_t* d, int32_t n,
                                       int32_t precision, uint32_t flags);
using LumoNFtoUCFn = void (*)(const float* p, uint8_t* d, int32_t n, uint32_t flags);
using LumoNFtoULFn = void (*)(const float* p, uint32_t* d, int32_t n, uint32_t flags);
using LumoNScaleFn = void (*)(const float* p, float s, float* d, int32_t n, uint32_t flags);
using LumoUCtoNFFn = void (*)(const uint8_t* p, float* d, int32_t n, uint32_t flags);
using LumoUStoNFFn = void (*)(const uint16_t* p, float* d, int32_t n, uint32_t flags);
using LumoInterleaveNRGBUSFn = void (*)(const float* r, const float* g, const float* b,
                                        uint16_t* d, int32_t n, uint32_t flags);
using LumoInterleaveNRGBUCFn = void (*)(const float* r, const float* g, const float* b,
                                        uint8_t* d, int32_t n, uint32_t flags);
using LumoUCInterleaveRGBFn = void (*)(const uint8_t* r, const uint8_t* g, const uint8_t* b,
                                       int32_t n, uint8_t* d, uint32_t flags);
using LumoBitShiftUSFn = void (*)(uint16_t* p, int32_t n, int32_t shift, uint32_t flags);

// Scaling, warping and resampling.
using LumoScaleImageFn = void (*)(const float* p, float* d, float in_hi, float in_lo,
                                  float out_hi, float out_lo, int32_t n, uint32_t flags);
using LumoScaleBicubIntFn = void (*)(const int32_t* p, int32_t width, int32_t height,
                                     int32_t* d, int32_t dn, float sx, float sy,
                                     uint32_t flags);
using LumoScaleBicubFn = void (*)(const float* p, int32_t width, int32_t height, float* d,
                                  int32_t* dw, int32_t* dh, float* t, int32_t tn);
using LumoScaleBicubUCFn = void (*)(const uint8_t* p, int32_t width, int32_t height,
                                    uint8_t* d, int32_t* dw, int32_t* dh, uint8_t* t,
                                    int32_t tn);
using LumoWarpRowFn = void (*)(const float* src, float* dest, const float* xoffs, uint32_t n,
                               uint32_t rows, int32_t stride, const float* ktable);
using LumoResampleHFn = int32_t (*)(const float* source, float* dest, int32_t src_w,
                                    int32_t dst_w, int32_t rows, float offset, float step,
                                    uint32_t flags);
using LumoResampleVFn = int32_t (*)(const float* source, float* dest, int32_t width,
                                    int32_t src_h, int32_t dst_h, float offset, float step,
                                    uint32_t flags);

// Function type of a slot argument list, for declaring kernel forms:
//   LumoSig<LumoVcVcFn> LumoVcAddScalar, LumoVcAddSSE;
template <class Fn>
using LumoSig = std::remove_pointer_t<Fn>;
// Declares the scalar and the SSE form of a kernel.
#define LUMO_TWO_FORMS(type, name) LumoSig<type> Lumo##name##Scalar, Lumo##name##SSE;

// The argument list of each slot, one specialisation per slot (a slot number
// without one does not compile).
template <int Slot>
struct LumoSlotSig;

#define LUMO_SLOT_SIG(name, type)                  \
  template <>                                      \
  struct LumoSlotSig<kLumoSlot##name> {            \
    using Fn = type;                               \
  };
#include "LumoSlotSignatures.inc"
#undef LUMO_SLOT_SIG

// The form that the table holds in a slot, typed for the call.
template <int Slot>
inline typename LumoSlotSig<Slot>::Fn LumoKernel() {
  return reinterpret_cast<typename LumoSlotSig<Slot>::Fn>(LumoKernelTable[Slot]);
}

// Writes a form into a slot (installers, and tests that plant a faulty kernel).
template <int Slot>
inline void LumoSetSlot(typename LumoSlotSig<Slot>::Fn fn) {
  LumoKernelTable[Slot] = reinterpret_cast<LumoKernelEntry>(fn);
}
