#include "PlaneGrainReduction.h"

#include <climits>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "Image/MinMaxFilters.h"
#include "LumoChecks.h"
#include "LumoKernelTable.h"
#include "Mathematical/Histogram.h"
#include "UlwTypes.h"
#include "WorkBufferAlloc.h"

namespace morv {
namespace shadow {

namespace {

constexpr char kSource[] = "restore/engine/phases/shadow/PlaneGrainReduction";
constexpr int32_t kBins = 1024;
constexpr int32_t kAlignment = 32;

// The kernels check the 16-byte alignment of every array unless told not
// to; unaligned arrays (never the engine's own planes) run the scalar form
// without checks instead of ending the process.
uint32_t FlagsFor(std::initializer_list<const void*> arrays) {
  for (const void* a : arrays) {
    if (!lumo::IsAligned16(a)) return kLumoUnchecked;
  }
  return 0;
}

// The form a call runs: with the checks skipped the scalar form runs, as
// the flag promises (an SSE form may check its arrays whatever the flags).
template <int Slot>
typename LumoSlotSig<Slot>::Fn Form(uint32_t flags) {
  if ((flags | LumoDefaultFlags) & kLumoUnchecked) {
    if (LumoKernelEntry scalar = LumoScalarForm(Slot)) {
      return reinterpret_cast<typename LumoSlotSig<Slot>::Fn>(scalar);
    }
  }
  return LumoKernel<Slot>();
}

float* TakePlane(GrainWork* work, int64_t floats) {
  if (floats * 4 > INT32_MAX) return nullptr;
  return static_cast<float*>(
      WorkBufferAlloc(&work->cursor, &work->remaining, static_cast<int32_t>(floats * 4), kAlignment));
}

// The threshold of a detail image d (n samples) and its conversion to a mask.
float ThresholdAndMask(float* d, int32_t n, float limit, float rho, int32_t depth,
                       uint32_t flags) {
  Form<kLumoSlotScMult>(flags)(d, 10.0f, d, n, flags);
  alignas(kAlignment) float histogram[kBins];
  LumoHistN(d, histogram, n, kBins, kLumoClearFirst | flags);
  // Only the samples of even index are searched for zeros.
  int32_t zeros = 0;
  for (int32_t i = 0; i < n; i += 2) {
    if (d[i] == 0.0f) ++zeros;
  }
  const float target = 0.2f * static_cast<float>(n - zeros);
  int32_t bin = 1;
  if (target > 0.0f) {
    float sum = 0.0f;
    for (int32_t k = 1; k < kBins; ++k) {
      sum += histogram[k];
      bin = k + 1;
      if (sum >= target) break;
    }
  }
  float t = (static_cast<float>(bin) - 0.5f) * (1.0f / 1024.0f) * rho;
  if (depth > 2 && t >= limit / 2.0f) t = limit / 2.0f;
  Form<kLumoSlotScDivClip>(flags)(d, t, 0.0f, 1.0f, d, n, flags);
  return t;
}

// Running extreme of a window of 2r + 1 over a line of count values stride
// apart, the edge values repeated; line is a scratch copy of count values.
template <bool Max>
void RunningLine(const float* from, float* to, int32_t count, int32_t stride, int32_t r,
                 std::vector<float>& line) {
  for (int32_t k = 0; k < count; ++k) line[k] = from[static_cast<size_t>(k) * stride];
  auto at = [&](int32_t k) { return line[k < 0 ? 0 : (k >= count ? count - 1 : k)]; };
  auto better = [](float a, float b) { return Max ? a > b : a < b; };
  float m = at(-r);
  for (int32_t k = -r + 1; k <= r; ++k) {
    if (better(at(k), m)) m = at(k);
  }
  for (int32_t x = 0; x < count; ++x) {
    to[static_cast<size_t>(x) * stride] = m;
    // Slide: the value leaving is at x - r, the one entering at x + r + 1.
    const float leaving = at(x - r), entering = at(x + r + 1);
    if (better(entering, m) || entering == m) {
      m = entering;
    } else if (leaving == m) {
      m = at(x - r + 1);
      for (int32_t k = x - r + 2; k <= x + r + 1; ++k) {
        if (better(at(k), m)) m = at(k);
      }
    }
  }
}

template <bool Max>
void WindowFilter(const float* source, int32_t width, int32_t height, float* destination,
                  uint32_t flags, int32_t r) {
  if (!((flags | LumoDefaultFlags) & kFilterUnchecked)) {
    if (!lumo::IsAligned16(source)) lumo::AlignmentViolation("src", kSource);
    if (!lumo::IsAligned16(destination)) lumo::AlignmentViolation("dest", kSource);
    if (width & 3) lumo::ConditionViolation("(width & 3) == 0", kSource);
    if (height & 3) lumo::ConditionViolation("(height & 3) == 0", kSource);
  }
  if (width <= 0 || height <= 0) return;
  std::vector<float> line(static_cast<size_t>(width > height ? width : height));
  for (int32_t y = 0; y < height; ++y) {
    RunningLine<Max>(source + static_cast<size_t>(y) * width,
                     destination + static_cast<size_t>(y) * width, width, 1, r, line);
  }
  for (int32_t x = 0; x < width; ++x) {
    RunningLine<Max>(destination + x, destination + x, height, width, r, line);
  }
}

// The kernel library's SSE window filters need sides divisible by 4 and at
// least 20 samples.
bool DispatchableWindow(int32_t width, int32_t height) {
  return (width & 3) == 0 && (height & 3) == 0 && width >= 20 && height >= 20;
}

}  // namespace

void maxFilter19(const float* source, int32_t width, int32_t height, float* destination,
                 uint32_t flags) {
  WindowFilter<true>(source, width, height, destination, flags, 9);
}

void minFilter17(const float* source, int32_t width, int32_t height, float* destination,
                 uint32_t flags) {
  WindowFilter<false>(source, width, height, destination, flags, 8);
}

float estimateGrainThreshold(float* p, float* q, int32_t width, int32_t height, float limit,
                             float rho, int32_t depth) {
  const int32_t n = width * height;
  const uint32_t flags = FlagsFor({p, q});
  Form<kLumoSlotCenterWeightedMed5x5>(flags)(p, width, height, q, flags);
  Form<kLumoSlotVcSubAbs>(flags)(p, q, p, n, flags);
  maxFilter19(p, width, height, p, kFilterUnchecked);
  minFilter17(p, width, height, p, kFilterUnchecked);
  return ThresholdAndMask(p, n, limit, rho, depth, flags);
}

float grainMaskLevel(const float* p, float* out, int32_t width, int32_t height, float limit,
                     float rho, int32_t depth, GrainWork work) {
  const int32_t n = width * height;
  float* s = TakePlane(&work, n);
  if (s == nullptr) return -1.0f;
  const uint32_t flags = FlagsFor({p, out});
  Form<kLumoSlotCenterWeightedMed5x5>(flags)(p, width, height, out, flags);
  Form<kLumoSlotVcSubAbs>(flags)(p, out, s, n, flags);
  float* temp = work.remaining >= 4 * n ? TakePlane(&work, n) : nullptr;
  if (temp != nullptr && DispatchableWindow(width, height)) {
    const uint32_t bytes = static_cast<uint32_t>(n) * 4u;
    Form<kLumoSlot2DMax19x19>(0)(s, width, height, s, temp, bytes, 0);
    Form<kLumoSlot2DMin17x17>(0)(s, width, height, s, temp, bytes, 0);
  } else {
    Lumo2DMax19x19Scalar(s, width, height, s, nullptr, 0, kLumoUnchecked);
    Lumo2DMin17x17Scalar(s, width, height, s, nullptr, 0, kLumoUnchecked);
  }
  const float t = ThresholdAndMask(s, n, limit, rho, depth, flags);
  Form<kLumoSlotMaskedBlendClip>(flags)(p, out, s, out, 0.0f, 1.0f, n, flags);
  return t;
}

int32_t grainPyramidBase(const float* plane, float* out, int32_t width, int32_t height,
                         float threshold, float rho, GrainWork work) {
  const int32_t hw = width / 2, hh = height / 2, hn = hw * hh;
  float* s = TakePlane(&work, hn);
  float* e = TakePlane(&work, hn);
  if (s == nullptr || e == nullptr) return kUlwNoMemory;
  const uint32_t blurFlags = FlagsFor({plane});
  Form<kLumoSlotBlur3Decimate>(blurFlags)(plane, width, height, s, hw, hh, blurFlags);
  if (grainMaskLevel(s, e, hw, hh, threshold, rho, 1024, work) < 0.0f) return kUlwNoMemory;
  Form<kLumoSlotVcSub>(0)(e, s, e, hn, 0);
  Form<kLumoSlot2DUndecimate>(0)(e, hw, hh, out, width, height, 0);
  return kUlwOk;
}

namespace {

// The half-size correction F = R + E - S of one level; null when short.
float* LevelCorrection(const float* plane, int32_t width, int32_t height, float threshold,
                       float rho, int32_t depth, int32_t levelCount, GrainWork* work,
                       int32_t* result) {
  const int32_t hw = width / 2, hh = height / 2, hn = hw * hh;
  float* r = TakePlane(work, hn);
  float* s = TakePlane(work, hn);
  float* e = TakePlane(work, hn);
  if (r == nullptr || s == nullptr || e == nullptr) {
    *result = kUlwNoMemory;
    return nullptr;
  }
  const uint32_t blurFlags = FlagsFor({plane});
  Form<kLumoSlotBlur3Decimate>(blurFlags)(plane, width, height, s, hw, hh, blurFlags);
  const float t = grainMaskLevel(s, e, hw, hh, threshold, rho, depth, *work);
  if (t < 0.0f) {
    *result = kUlwNoMemory;
    return nullptr;
  }
  if (depth < levelCount - 1 && width > 31 && height > 31) {
    *result = grainPyramidLevel(e, r, hw, hh, t, rho, depth + 1, levelCount, *work);
  } else {
    *result = grainPyramidBase(e, r, hw, hh, t, rho, *work);
  }
  if (*result != kUlwOk) return nullptr;
  // F takes the place that the deeper levels used as scratch.
  float* f = TakePlane(work, hn);
  if (f == nullptr) {
    *result = kUlwNoMemory;
    return nullptr;
  }
  Form<kLumoSlotVcAddVcSub>(0)(r, e, s, f, hn, 0);
  return f;
}

}  // namespace

float* grainPyramidTop(const float* plane, int32_t width, int32_t height, float threshold,
                       float rho, int32_t depth, int32_t levelCount, GrainWork* work,
                       int32_t* result) {
  return LevelCorrection(plane, width, height, threshold, rho, depth, levelCount, work, result);
}

int32_t grainPyramidLevel(const float* plane, float* out, int32_t width, int32_t height,
                          float threshold, float rho, int32_t depth, int32_t levelCount,
                          GrainWork work) {
  int32_t result = kUlwOk;
  float* f =
      LevelCorrection(plane, width, height, threshold, rho, depth, levelCount, &work, &result);
  if (f == nullptr) return result;
  Form<kLumoSlot2DUndecimate>(0)(f, width / 2, height / 2, out, width, height, 0);
  return kUlwOk;
}

int32_t reduceGrainPlane(float* q, void* work, int32_t workBytes, int32_t width, int32_t height,
                         float threshold, float rho, int32_t depth, int32_t levelCount,
                         uint32_t maxLevel) {
  if (maxLevel < 3) return kUlwOk;
  // Halving needs widths divisible by 4 at both levels and doubling a
  // quarter width divisible by 4: the kernels end the process otherwise.
  if (width <= 0 || height <= 0 || (width & 15) != 0 || (height & 3) != 0) {
    return kUlwBadParameter;
  }
  GrainWork cursor = {static_cast<uint8_t*>(work), workBytes};
  int32_t result = kUlwOk;
  const float* f = grainPyramidTop(q, width, height, threshold, rho, depth + 1, levelCount,
                                   &cursor, &result);
  if (f == nullptr) return result;
  // F doubled to full size and added to q, two rows at a time (the rows that
  // the doubling makes from each pair of half-size rows), so that the full-
  // size correction needs no plane of its own.
  float* rows = TakePlane(&cursor, 2 * static_cast<int64_t>(width));
  if (rows == nullptr) return kUlwNoMemory;
  const int32_t hw = width / 2, hh = height / 2;
  const uint32_t flags = FlagsFor({q});
  const auto upsample = LumoKernel<kLumoSlotUpsample>();
  for (int32_t k = 0; k < hh; ++k) {
    const float* top = f + static_cast<size_t>(k) * hw;
    const float* next = k + 1 < hh ? top + hw : top;  // the bottom edge repeats the last row
    upsample(top, next, rows, rows + width, hw, 0);
    float* out = q + static_cast<size_t>(2 * k) * width;
    Form<kLumoSlotVcAdd>(flags)(out, rows, out, 2 * width, flags);
    Form<kLumoSlotClip>(flags)(out, 0.0f, 1.0f, out, 2 * width, flags);
  }
  return result;
}

}  // namespace shadow
}  // namespace morv
