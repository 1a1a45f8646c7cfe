/*
 * Builds a brightness mask from three colour planes, smooths it, raises its dark end, divides the
 * planes by it and scales the quotients back to levels, so that dark areas gain most. The variants
 * differ in mask size, smoothing runs, stretching and an optional histogram tone curve; one makes
 * a mask per channel. WorkCursor splits the caller's work area into planes, and the space behind
 * them is scratch that the next call overwrites. The caller's UlwParams is shared state: defaults,
 * thresholds and the anchor bin chosen here stay in it after return.
 */
#include "WholeImageDrivers.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "MaskApplication.h"
#include "MaskPyramid.h"
#include "Resampling.h"
#include "UlwCommon.h"

namespace morv {
namespace shadow {

namespace {

constexpr char kNoWorkingMemory[] = "Not enough working memory passed in";

// Carves consecutive float blocks out of the caller's work area.
class WorkCursor {
 public:
  WorkCursor(void* work, int32_t bytes) : at_(static_cast<float*>(work)), left_(bytes) {}
  // Does not test the remaining size; the driver's check at entry has to cover the blocks it
  // takes. 76800 floats lower left_ by 307200 bytes.
  float* Take(int64_t floats) {
    float* block = at_;
    at_ += floats;
    left_ -= static_cast<int32_t>(floats * 4);
    return block;
  }
  float* at() const { return at_; }
  // An overdrawn area is offered to a called function as 0 bytes, not as a negative size.
  int32_t left() const { return left_ > 0 ? left_ : 0; }

 private:
  float* at_;
  int32_t left_;
};

// An error of a called function: printed, then returned.
int32_t Passed(int32_t result) {
  // Reads the shared record, so it has to run before another ReportError or ClearLastError
  // replaces the failing function's entry.
  if (result != kUlwOk) {
    std::printf("\n ERROR: %s in %s", LastError().message, LastError().function);
    std::fflush(stdout);
  }
  return result;
}

bool SbOutOfRange(const UlwParams& p) { return p.sbLumaGain < 0.0f || p.sbLumaGain > 1.0f; }

// Each side is halved on its own, so an odd last row or column has no mask sample: 9 x 7 gives 4 *
// 3 = 12. The cast makes the product 64-bit.
int64_t HalfCount(int32_t w, int32_t h) { return int64_t(w / 2) * (h / 2); }

// Bytes that the pyramid runs and the halving of a driver take beside its
// own planes, so that the sizes handed out are enough to finish.
int64_t HalfMaskExtra(int32_t w, int32_t h) {
  const int64_t pyramid = MaskPyramidWorkBytes(w / 2, h / 2, 1);
  const int64_t halving = int64_t(h) * (w / 2) * 4 + 1;
  // Pyramid and halving use the same scratch one after the other, so the larger need is enough.
  // For 640 x 480 the halving term is 480 * 320 * 4 + 1 = 614401 bytes.
  return pyramid > halving ? pyramid : halving;
}

// f is a plain function pointer, so only lambdas without captures fit; constants travel through x
// and y instead.
void ForPlanes(float* r, float* g, float* b, int32_t n, float (*f)(float, float, float),
               float x, float y) {
  for (float* ch : {r, g, b}) {
    for (int32_t i = 0; i < n; ++i) ch[i] = f(ch[i], x, y);
  }
}

}  // namespace

// The size is 64-bit while workBytes is int32_t, so a caller must make sure that it fits before
// narrowing it.
int64_t DoNewUlwWorkBytes(int32_t w, int32_t h) {
  return 12 * HalfCount(w, h) + 4 * HalfCount(w, h) + HalfMaskExtra(w, h);
}
int64_t DoNewUlw2WorkBytes(int32_t w, int32_t h, uint32_t n) {
  return (10 * HalfCount(w, h) + 4 * int64_t(n)) + 8 * HalfCount(w, h) + HalfMaskExtra(w, h);
}
int64_t DoDSCUlwWorkBytes(int32_t w, int32_t h) {
  return (3 * int64_t(w) * h + int64_t(h) * (w / 2)) * 4 + HalfMaskExtra(w, h);
}
// The 2 * n floats hold histogram and tone curve; the 8 * HalfCount bytes are the two half-size
// planes p and e.
int64_t DoDSCUlw2WorkBytes(int32_t w, int32_t h, uint32_t n) {
  return (3 * int64_t(w) * h + int64_t(h) * (w / 2) + 2 * int64_t(n)) * 4 +
         8 * HalfCount(w, h) + 4 * int64_t(n) + HalfMaskExtra(w, h);
}
int64_t DoNewUlw_noDSWorkBytes(int32_t w, int32_t h, uint32_t n) {
  const int64_t area = int64_t(w) * h;
  return (10 * area + 4 * int64_t(n)) + 4 * area + MaskPyramidWorkBytes(w, h, 1);
}
int64_t PerChannelMaskDriverWorkBytes(int32_t w, int32_t h) {
  return 9 * int64_t(w) * h + 4 * HalfCount(w, h) + HalfMaskExtra(w, h);
}

int32_t DoNewUlw(float* red, float* green, float* blue, int32_t w, int32_t h, UlwParams& params,
                 void* work, int32_t workBytes) {
  ClearLastError();
  const int64_t a = HalfCount(w, h);
  if (workBytes < 12 * a) return ReportError(kUlwNoMemory, "DoNewUlw", kNoWorkingMemory);
  // Zero means not yet computed. The result stays in the caller's record, so a record reused for
  // another image size keeps this value unless it is reset to 0.
  if (params.levelParameter == 0.0f) params.levelParameter = levelsForImageSize(w, h);
  if (params.maskValue == nullptr) params.maskValue = monoScanner;
  // With gain 0 the low end of the mask would equal top and the mask would be flat. The planes are
  // untouched, but params already has its defaults.
  if (params.sbLumaGain == 0.0f) return kUlwOk;
  const float top = static_cast<float>(params.maxLevel);
  const int32_t n = w * h, w2 = w / 2, h2 = h / 2;
  WorkCursor cursor(work, workBytes);
  float* p = cursor.Take(a);
  int32_t result = MonoDownSampleBy2(red, green, blue, params, w, h, p, cursor.at(), cursor.left());
  if (result != kUlwOk) return Passed(result);
  // Converts the fraction to levels in the caller's own record, so the field must be set again
  // before the record serves another call.
  params.thresholdBase *= top;
  for (int pass = 0; pass < 2; ++pass) {
    result = createMaskPyramid(p, w2, h2, params, cursor.at(), cursor.left(), 1);
    if (result != kUlwOk) return Passed(result);
  }
  float mx, mn;
  findMinMax(p, static_cast<int32_t>(a), &mx, &mn);
  float c = top * params.gtValue;
  // Mask, planes and knee c lose the same amount and so keep a common zero; the planes get it back
  // at the end.
  if (mn != 0.0f) {
    for (int32_t i = 0; i < a; ++i) p[i] -= mn;
    ForPlanes(red, green, blue, n, [](float v, float x, float) { return v - x; }, mn, 0.0f);
    c -= mn;
  }
  if (SbOutOfRange(params)) return ReportError(kUlwBadParameter, "DoNewUlw", kBadLumaGain);
  const float lo = top * (1.0f - params.sbLumaGain);
  // The line runs from lo at mask 0 to top at the knee c. With top 1000, gain 0.6 and c 500, lo is
  // 400 and the slope 1.2, so mask 250 becomes 700 and 500 or more becomes 1000.
  const float slope = c > 0.0f ? (top - lo) / c : top - lo;
  float* q = cursor.Take(a);
  for (int32_t i = 0; i < a; ++i) {
    const float v = lo + slope * p[i];
    q[i] = v < top ? v : top;
  }
  for (float* ch : {red, green, blue}) divideByMaskLimited(ch, w, h, q, w2, h2, params);
  ForPlanes(red, green, blue, n,
            [](float v, float x, float m) {
              const float s = x * v;
              return s < m ? s : m;
            },
            mx, top);
  if (mn != 0.0f) {
    ForPlanes(red, green, blue, n, [](float v, float x, float) { return v + x; }, mn, 0.0f);
  }
  return kUlwOk;
}

int32_t DoNewUlw2(float* red, float* green, float* blue, int32_t w, int32_t h, UlwParams& params,
                  void* work, int32_t workBytes) {
  ClearLastError();
  const int64_t a = HalfCount(w, h);
  if (workBytes < (10 * a + 4 * int64_t(params.tableSize))) {
    return ReportError(kUlwNoMemory, "DoNewUlw", kNoWorkingMemory);
  }
  if (params.levelParameter == 0.0f) params.levelParameter = levelsForImageSize(w, h);
  if (params.maskValue == nullptr) params.maskValue = monoLumaRms;
  const float top = static_cast<float>(params.maxLevel);
  const int32_t n = w * h, w2 = w / 2, h2 = h / 2;
  int32_t highlight = kUlwOk;
  // The gamma table sits at the start of work, where the mask plane goes later. It must be fully
  // used before the cursor hands out the same bytes.
  if (params.dhStrength != 1.0f) {
    float* table = static_cast<float*>(work);
    createGammaLUT(table, params);
    highlight = applyFilmHighlightAdj(red, green, blue, w, h, table, top, params);
  }
  if (params.sbLumaGain == 0.0f) return highlight;
  WorkCursor cursor(work, workBytes);
  float* p = cursor.Take(a);
  int32_t result = MonoDownSampleBy2(red, green, blue, params, w, h, p, cursor.at(), cursor.left());
  if (result != kUlwOk) return Passed(result);
  // The caller's threshold is replaced here and again before the second run, which starts from the
  // plane the first run has already smoothed.
  params.thresholdBase = 0.2f * top;
  result = createMaskPyramid(p, w2, h2, params, cursor.at(), cursor.left(), 1);
  if (result != kUlwOk) return Passed(result);
  // Taken only now, because until here these bytes were scratch for the first pyramid.
  float* p2 = cursor.Take(a);
  std::memcpy(p2, p, static_cast<size_t>(a) * sizeof(float));
  params.thresholdBase = 0.75f * top;
  result = createMaskPyramid(p2, w2, h2, params, cursor.at(), cursor.left(), 1);
  if (result != kUlwOk) return Passed(result);
  for (int32_t i = 0; i < a; ++i) {
    if (p2[i] > p[i]) p[i] = p2[i];
  }
  float mx1, mn1;
  findMinMax(p, static_cast<int32_t>(a), &mx1, &mn1);
  if (mx1 > top) mx1 = top;
  // A flat mask has no stretch factor (mx1 - mn1 = 0).
  if (mx1 <= mn1) return ReportError(kUlwBadData, "DoNewUlw", kEmptyRange);
  // Stretches mn1 .. mx1 to 0 .. mx1: with 200 and 1000, k is 1.25, so 200 goes to 0, 600 to 500,
  // and 1000 stays. The planes get the same mapping so that image and mask still match.
  const float k = mx1 / (mx1 - mn1);
  for (int32_t i = 0; i < a; ++i) p[i] = k * p[i] - k * mn1;
  ForPlanes(red, green, blue, n, [](float v, float x, float y) { return x * v - x * y; }, k, mn1);
  float mx2, mn2;
  findMinMax(p, static_cast<int32_t>(a), &mx2, &mn2);
  if (mx2 > top) mx2 = top;
  if (mx2 <= mn2) return ReportError(kUlwBadData, "DoNewUlw", kEmptyRange);
  if (SbOutOfRange(params)) return ReportError(kUlwBadParameter, "DoNewUlw", kBadLumaGain);
  const float lo = top * (1.0f - params.sbLumaGain);
  const float s = top * params.gtValue - mn1;
  // A knee at or just above mn2 would give a huge or negative quotient; the slope is then the full
  // rise within one level, and the loop clamps the rest.
  const float slope = s - mn2 > 1.0f ? (mx2 - lo) / (s - mn2) : mx2 - lo;
  for (int32_t i = 0; i < a; ++i) {
    float v = lo + (p[i] - mn2) * slope;
    if (v < lo) v = lo;
    if (v > top) v = top;
    p[i] = v;
  }
  for (float* ch : {red, green, blue}) scaleAndApplyMask(ch, w, h, p, w2, h2);
  const float g = mx2 / top;
  ForPlanes(red, green, blue, n,
            [](float v, float x, float) {
              const float s2 = v * x;
              return s2 < 1.0f ? s2 : 1.0f;
            },
            g, 0.0f);
  // Undoes the stretch: with top 1000, k 1.25 and mn1 200, fraction 1 gives 200 + 800 = 1000 and
  // fraction 0 gives 200.
  ForPlanes(red, green, blue, n, [](float v, float x, float y) { return y + x * v; }, top / k,
            mn1);
  return kUlwOk;
}

int32_t DoDSCUlw(float* red, float* green, float* blue, int32_t w, int32_t h, UlwParams& params,
                 void* work, int32_t workBytes) {
  ClearLastError();
  const int64_t a = HalfCount(w, h);
  if (workBytes < (3 * int64_t(w) * h + int64_t(h) * (w / 2)) * 4) {
    return ReportError(kUlwNoMemory, "DoDSCUlw", kNoWorkingMemory);
  }
  if (params.levelParameter == 0.0f) params.levelParameter = smoothingLevels(w, h, 0);
  if (params.maskValue == nullptr) params.maskValue = monoLumaRms;
  const float top = static_cast<float>(params.maxLevel);
  const int32_t n = w * h, w2 = w / 2, h2 = h / 2;
  WorkCursor cursor(work, workBytes);
  float* p = cursor.Take(a);
  int32_t result = MonoDownSampleBy2(red, green, blue, params, w, h, p, cursor.at(), cursor.left());
  if (result != kUlwOk) return Passed(result);
  // Uses thresholdBase as it stands, in levels, whereas DoNewUlw expects a fraction.
  result = createMaskPyramid(p, w2, h2, params, cursor.at(), cursor.left(), 1);
  if (result != kUlwOk) return Passed(result);
  float mx, mn;
  findMinMax(p, static_cast<int32_t>(a), &mx, &mn);
  if (mx <= mn) return ReportError(kUlwBadData, "DoDSCUlw", kEmptyRange);
  // This driver's own checks all come before its first write to the colour planes; a new check
  // belongs up here too.
  if (SbOutOfRange(params)) return ReportError(kUlwBadParameter, "DoDSCUlw", kBadLumaGain);
  const float lo = top * (1.0f - params.sbLumaGain);
  const float d = top * params.gtValue - mn;
  // With top 1000, gain 0.5, gtValue 0.6, mn 100 and mx 900, lo is 500 and the slope 400 / 500 =
  // 0.8. Mask 350 becomes 700, so a sample of 350 ends as 350 / 700 * 900 = 450; under mask 600 or
  // more, samples keep their level.
  const float slope = d > 1.0f ? (mx - lo) / d : mx - lo;
  for (int32_t i = 0; i < a; ++i) {
    float v = lo + (p[i] - mn) * slope;
    if (v < lo) v = lo;
    if (v > mx) v = mx;
    p[i] = v;
  }
  for (float* ch : {red, green, blue}) scaleAndApplyMask(ch, w, h, p, w2, h2);
  ForPlanes(red, green, blue, n,
            [](float v, float x, float m) {
              const float s = v * x;
              return s < m ? s : m;
            },
            mx, top);
  return kUlwOk;
}

int32_t DoDSCUlw2(float* red, float* green, float* blue, int32_t w, int32_t h, UlwParams& params,
                  void* work, int32_t workBytes) {
  ClearLastError();
  const int64_t a = HalfCount(w, h);
  const int32_t tn = static_cast<int32_t>(params.tableSize);
  if (workBytes < (3 * int64_t(w) * h + int64_t(h) * (w / 2) + 2 * int64_t(tn)) * 4) {
    return ReportError(kUlwNoMemory, "DoDSCUlw", kNoWorkingMemory);
  }
  if (params.levelParameter == 0.0f) params.levelParameter = smoothingLevels(w, h, 0);
  if (params.maskValue == nullptr) params.maskValue = monoLumaRms;
  const float top = static_cast<float>(params.maxLevel);
  const int32_t n = w * h, w2 = w / 2, h2 = h / 2;
  const bool curveOn = params.dhGamma > 0.0f, maskOn = params.sbLumaGain > 0.0f;
  WorkCursor cursor(work, workBytes);
  float* p = cursor.Take(a);
  float* e = cursor.Take(a);
  float* histogram = cursor.Take(tn);
  float* curve = cursor.Take(tn);
  int32_t result = MonoDownSampleBy2(red, green, blue, params, w, h, p, cursor.at(), cursor.left());
  if (result != kUlwOk) return Passed(result);
  float mx, mn;
  findMinMax(p, static_cast<int32_t>(a), &mx, &mn);
  if (curveOn) {
    // Leaves in the planes only the ratio of each sample to the mask. Brightness passes through
    // the curve separately in p and returns through scaleByMask with e.
    for (float* ch : {red, green, blue}) scaleAndApplyMask(ch, w, h, p, w2, h2);
    std::memset(histogram, 0, static_cast<size_t>(tn) * sizeof(float));
    buildHistogram(p, w2, h2, histogram, tn - 1, top);
    // Has to be found now, while histogram still holds the counts.
    int32_t occupied = 0;
    while (occupied < tn && histogram[occupied] < 0.5f) ++occupied;
    histogramToToneCurve(histogram, curve, params);
    integrateToneCurve(curve, params, histogram);  // the histogram is no longer needed
    // Anchored at the first occupied bin, or the first bin above 0 when the
    // integrated curve is 0 there.
    int32_t anchor = occupied < tn && curve[occupied] > 0.0f ? occupied : -1;
    for (int32_t k = 0; anchor < 0 && k < tn; ++k) {
      if (curve[k] > 0.0f) anchor = k;
    }
    // applyToneCurveMasked takes the anchor from params. If no curve entry is above 0, anchor is
    // still -1 and bin 0 is stored.
    params.anchorBin = static_cast<uint16_t>(anchor > 0 ? anchor : 0);
    for (float* ch : {red, green, blue}) {
      applyToneCurveMasked(ch, w, h, p, w2, h2, curve, nullptr, params);
    }
    for (int32_t i = 0; i < a; ++i) {
      float v = curveInterpolate(curve, tn, p[i] / top);
      // With the mask on, the curve output is turned into levels, the unit of the pyramid's
      // threshold; e keeps the unsmoothed copy. With the mask off, the final multiplication by mx
      // supplies the levels.
      if (maskOn) {
        v *= mx;
        if (v > top) v = top;
      }
      p[i] = v;
      e[i] = v;
    }
  }
  if (maskOn) {
    params.thresholdBase = 0.25f * top;
    for (int pass = 0; pass < 2; ++pass) {
      result = createMaskPyramid(p, w2, h2, params, cursor.at(), cursor.left(), 1);
      if (result != kUlwOk) return Passed(result);
    }
    float mx2, mn2;
    findMinMax(p, static_cast<int32_t>(a), &mx2, &mn2);
    if (mx2 > top) mx2 = top;
    if (mn2 < 0.0f) mn2 = 0.0f;
    if (mx2 <= mn2) return ReportError(kUlwBadData, "DoDSCUlw", kEmptyRange);
    if (SbOutOfRange(params)) return ReportError(kUlwBadParameter, "DoDSCUlw", kBadLumaGain);
    const float lo = top * (1.0f - params.sbLumaGain);
    const float d = top * params.gtValue - mn2;
    float slope = mx2 - lo;
    if (d > 1.0f) {
      slope = (mx2 - lo) / d;
    } else {
      mn2 = 0.0f;
    }
    for (int32_t i = 0; i < a; ++i) {
      float v = lo + (p[i] - mn2) * slope;
      if (v < lo) v = lo;
      if (v > mx2) v = mx2;
      p[i] = v;
    }
    if (curveOn) {
      // Makes e the quotient of curve output and mask, so that the closing multiplication by mx
      // fits here as it does without the mask.
      applyMaskMono(e, p, static_cast<int32_t>(a));
    } else {
      for (float* ch : {red, green, blue}) scaleAndApplyMask(ch, w, h, p, w2, h2);
    }
  }
  if (curveOn) {
    for (float* ch : {red, green, blue}) scaleByMask(ch, w, h, e, w2, h2);
  }
  ForPlanes(red, green, blue, n,
            [](float v, float x, float m) {
              const float s = v * x;
              return s < m ? s : m;
            },
            mx, top);
  return kUlwOk;
}

int32_t DoNewUlw_noDS(float* red, float* green, float* blue, int32_t w, int32_t h,
                      UlwParams& params, void* work, int32_t workBytes) {
  ClearLastError();
  const int32_t n = w * h;
  if (workBytes < (10 * int64_t(n) + 4 * int64_t(params.tableSize))) {
    return ReportError(kUlwNoMemory, "DoNewUlw_noDS", kNoWorkingMemory);
  }
  if (params.levelParameter == 0.0f) params.levelParameter = levelsForImageSize(w, h);
  if (params.maskValue == nullptr) params.maskValue = monoRedOrGreenBlue;
  const float top = static_cast<float>(params.maxLevel);
  WorkCursor cursor(work, workBytes);
  float* f = cursor.Take(n);
  int32_t result =
      createMonoMask(red, green, blue, f, w, h, params, cursor.at(), cursor.left());
  if (result != kUlwOk) return Passed(result);
  float mx, mn;
  findMinMaxCentral(f, w, h, &mx, &mn);
  if (mx <= mn) return ReportError(kUlwBadData, "DoNewUlw_noDS", kEmptyRange);
  const float k = mx / (mx - mn);
  for (int32_t i = 0; i < n; ++i) f[i] = k * f[i] - k * mn;
  ForPlanes(red, green, blue, n, [](float v, float x, float y) { return x * v - x * y; }, k, mn);
  float mx2, mn2;
  findMinMaxCentral(f, w, h, &mx2, &mn2);
  if (mx2 <= mn2) return ReportError(kUlwBadData, "DoNewUlw_noDS", kEmptyRange);
  if (SbOutOfRange(params)) return ReportError(kUlwBadParameter, "DoNewUlw_noDS", kBadLumaGain);
  // The low end follows the mask's own range instead of top: mx2 1000, mn2 0 and gain 0.3 give
  // 700, gain 1 gives mn2 and gain 0 gives mx2.
  remapClamp(f, n, f, top * params.gtValue, mn2, mx2, mx2 - params.sbLumaGain * (mx2 - mn2));
  applyMask(red, green, blue, f, n, params);
  // Writes the table directly behind the full-size mask. Its result becomes the driver's, but the
  // planes return to levels either way.
  result = createGammaLUT(cursor.at(), params);
  ForPlanes(red, green, blue, n, [](float v, float x, float y) { return y + x * v; }, top / k,
            mn);
  return result;
}

int32_t perChannelMaskDriver(float* red, float* green, float* blue, int32_t w, int32_t h,
                             UlwParams& params, void* work, int32_t workBytes) {
  const int64_t area = int64_t(w) * h;
  if (workBytes < 9 * area) return kUlwNoMemory;
  if (params.levelParameter == 0.0f) params.levelParameter = levelsForImageSize(w, h);
  const int64_t a = HalfCount(w, h);
  const int32_t w2 = w / 2, h2 = h / 2;
  float* channels[3] = {red, green, blue};
  WorkCursor cursor(work, workBytes);
  float* masks[3] = {cursor.Take(a), cursor.Take(a), cursor.Take(a)};
  int32_t first = kUlwOk;
  // A failure does not end the loop; first keeps the earliest error for the return value.
  for (int c = 0; c < 3; ++c) {
    const int32_t r =
        createMonoMask(channels[c], masks[c], w, h, params, 0, cursor.at(), cursor.left());
    if (first == kUlwOk) first = r;
  }
  if (params.sbLumaGain != 1.0f) {
    float* adjusted[3] = {cursor.Take(a), cursor.Take(a), cursor.Take(a)};
    const int32_t r = adjustMask(masks[0], masks[1], masks[2], w2, h2, adjusted[0], adjusted[1],
                                 adjusted[2], params);
    if (first == kUlwOk) first = r;
    if (r == kUlwOk) {
      for (int c = 0; c < 3; ++c) scaleAndApplyMask(channels[c], w, h, adjusted[c], w2, h2);
    }
  }
  int32_t last = kUlwOk;
  // The masks are no longer needed, so each halved channel overwrites its mask, and the adjusted
  // planes behind them become scratch.
  for (int c = 0; c < 3; ++c) {
    // The scratch of each halving lies behind the three half-size planes.
    last = DownSampleBy2(channels[c], w, h, masks[c], masks[2] + a,
                         workBytes - static_cast<int32_t>(3 * a * 4));
  }
  // A failed mask is not hidden behind a successful last halving.
  return first != kUlwOk ? first : last;
}

}  // namespace shadow
}  // namespace morv
