/*
 * Changes image planes by a brightness mask, by dividing, multiplying, raising to an exponent or
 * following a tone curve, and separately compresses an image's brightness range. Full-size masks
 * share the image's index. Half-size masks go through ForEachMasked, which samples the mask with
 * sampleHalfMask and hands the sample index and mask value to a lambda holding the arithmetic. The
 * range functions measure the minimum and maximum, let LumaMap check them and build the mapping,
 * and only then remap. Nothing is kept between calls.
 */
#include "MaskApplication.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "UlwCommon.h"

namespace morv {
namespace shadow {

namespace {

constexpr char kZeroInMask[] = "Zero value in mask";
constexpr char kNoMonochrome[] = "No monochrome function set in parameters";

// Called once after a loop, so a plane with many zeros gives a single report and is already fully
// processed when the error code is returned.
int32_t ZeroCount(int32_t zeros, const char* name) {
  return zeros ? ReportError(kUlwBadData, name, kZeroInMask) : kUlwOk;
}

// The casts come before the division, since dividing 320 by 640 as integers would give 0.
inline float Ratio(int32_t a, int32_t b) { return static_cast<float>(a) / static_cast<float>(b); }

// Visits every image sample with its sampled half-size mask value.
template <class Visit>
void ForEachMasked(int32_t width, int32_t height, const float* mask, int32_t maskWidth,
                   int32_t maskHeight, bool edgeRule, bool heightRatio, Visit visit) {
  // A 320-wide mask for a 640-wide image gives 0.5. Unless heightRatio is set, rows use this same
  // ratio, so the mask height matters only for the clamping in sampleHalfMask.
  const float xr = Ratio(maskWidth, width);
  const float yr = heightRatio ? Ratio(maskHeight, height) : xr;
  for (int32_t i = 0; i < height; ++i) {
    for (int32_t j = 0; j < width; ++j) {
      // The index is widened before multiplying, so it does not overflow 32 bits on large planes.
      visit(static_cast<size_t>(i) * width + j,
            sampleHalfMask(mask, maskWidth, maskHeight, i, j, xr, yr, edgeRule));
    }
  }
}

}  // namespace

float sampleHalfMask(const float* mask, int32_t maskWidth, int32_t maskHeight, int32_t i,
                     int32_t j, float xRatio, float yRatio, bool edgeRule) {
  const float x = static_cast<float>(j) * xRatio;
  const float y = static_cast<float>(i) * yRatio;
  // With a ratio of 0.5, column 5 maps to x = 2.5, so x0 = 2 and the weight fx below is 0.5.
  int32_t x0 = floorIndex(x), y0 = floorIndex(y);
  // An image taller than the width ratio allows would reach past the mask:
  // such positions read the last row (and column) instead.
  if (x0 > maskWidth - 1) x0 = maskWidth - 1;
  if (y0 > maskHeight - 1) y0 = maskHeight - 1;
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  const float* top = mask + static_cast<size_t>(y0) * maskWidth + x0;
  const bool lastCol = x0 + 1 >= maskWidth, lastRow = y0 + 1 >= maskHeight;
  // In the last column top[1] would belong to the next row, or lie past the end of the mask in the
  // last row, so the single sample is returned whichever rule is chosen.
  if (lastCol || (lastRow && !edgeRule)) return top[0];
  // With top samples 10 and 20 and both weights 0.5, the upper pair gives 15, the repeated lower
  // pair 20, and the result is 17.5.
  if (lastRow) return bilinear4(top[0], top[1], top[1], top[1], fx, fy);
  // Formed only here, where row y0 + 1 is known to exist.
  const float* bottom = top + maskWidth;
  return bilinear4(top[0], top[1], bottom[0], bottom[1], fx, fy);
}

// ---- full-size masks ---------------------------------------------------

int32_t applyMaskMono(float* plane, const float* mask, int32_t count) {
  int32_t zeros = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Only an exact zero is special. A negative mask value is divided by like any other, and the
    // result has no upper limit.
    if (mask[i] == 0.0f) {
      plane[i] = 1.0f;
      ++zeros;
    } else {
      plane[i] *= 1.0f / mask[i];
    }
  }
  return ZeroCount(zeros, "applyMaskMono");
}

int32_t applyMaskMonoLimited(float* plane, const float* mask, int32_t count) {
  int32_t zeros = 0;
  for (int32_t i = 0; i < count; ++i) {
    float f = 1.0f;
    // A zero keeps the factor 1, so the sample stays as it is apart from the limit below, whereas
    // applyMaskMono writes 1.
    if (mask[i] == 0.0f) ++zeros; else f = 1.0f / mask[i];
    const float v = plane[i] * f;
    // A sample of 0.6 under a mask of 0.5 becomes 1.2 and is stored as 1. Written this way round,
    // the comparison also turns a NaN into 1.
    plane[i] = v < 1.0f ? v : 1.0f;
  }
  return ZeroCount(zeros, "applyMaskMono");
}

int32_t applyMask(float* red, float* green, float* blue, const float* mask, int32_t count,
                  const UlwParams&) {
  int32_t zeros = 0;
  for (int32_t i = 0; i < count; ++i) {
    float f = 1.0f;
    if (mask[i] == 0.0f) ++zeros; else f = 1.0f / mask[i];
    // All three channels share one factor but are limited separately, so the ratio between them
    // changes once one reaches 1: 0.3, 0.4, 0.8 under a mask of 0.5 gives 0.6, 0.8, 1.
    for (float* ch : {red, green, blue}) {
      const float v = ch[i] * f;
      ch[i] = v < 1.0f ? v : 1.0f;
    }
  }
  return ZeroCount(zeros, "applyMask");
}

int32_t applyMasktoChannel(const float* in, const float* mask, float* out, int32_t count) {
  int32_t zeros = 0;
  for (int32_t i = 0; i < count; ++i) {
    float f = 1.0f;
    if (mask[i] == 0.0f) ++zeros; else f = 1.0f / mask[i];
    // Each output depends only on the input at the same index, so out may be the same plane as in.
    out[i] = in[i] * f;
  }
  return ZeroCount(zeros, "applyMasktoChannel");
}

int32_t applyMaskGammaMono(float* red, float* green, float* blue, int32_t width, int32_t height,
                           const float* mask, const float* gammaTable, const UlwParams& params) {
  const int32_t last = static_cast<int32_t>(params.tableSize) - 1;
  // Turns a level in 0 .. maxLevel into a table position in 0 .. last. With 256 entries and a
  // maxLevel of 4080 the scale is 1/16, so level 1600 reads position 100.
  const float scale = static_cast<float>(last) / static_cast<float>(params.maxLevel);
  int32_t zeros = 0;
  const int32_t n = width * height;
  for (int32_t i = 0; i < n; ++i) {
    if (mask[i] == 0.0f) {
      ++zeros;
      continue;
    }
    // The table is read at the reciprocal of the mask, unlike the half-size gamma functions, which
    // read it at the mask value itself. A mask of 0.5 looks up level 2.
    const float g = lutInterpolate((1.0f / mask[i]) * scale, gammaTable, last);
    for (float* ch : {red, green, blue}) ch[i] = std::pow(ch[i], g);
  }
  return ZeroCount(zeros, "applyMaskGammaMono");
}

// ---- half-size masks ---------------------------------------------------

int32_t scaleAndApplyMask(float* plane, int32_t width, int32_t height, const float* mask,
                          int32_t maskWidth, int32_t maskHeight) {
  int32_t zeros = 0;
  ForEachMasked(width, height, mask, maskWidth, maskHeight, true, false,
                [&](size_t k, float m) {
                  // The test is on the interpolated value, so zeros counts image samples and not
                  // mask samples. A lone zero in the mask is met only where an image position
                  // falls exactly on it.
                  if (m == 0.0f) {
                    plane[k] = 1.0f;
                    ++zeros;
                  } else {
                    plane[k] *= 1.0f / m;
                  }
                });
  return ZeroCount(zeros, "scaleAndApplyMask");
}

int32_t scaleByMask(float* plane, int32_t width, int32_t height, const float* mask,
                    int32_t maskWidth, int32_t maskHeight) {
  // Multiplying needs no case for zero: a zero mask value simply gives 0, and the function has no
  // failure to report.
  ForEachMasked(width, height, mask, maskWidth, maskHeight, true, false,
                [&](size_t k, float m) { plane[k] *= m; });
  return kUlwOk;
}

int32_t divideByMaskLimited(float* plane, int32_t width, int32_t height, const float* mask,
                            int32_t maskWidth, int32_t maskHeight, const UlwParams& params) {
  const float top = static_cast<float>(params.maxLevel);
  ForEachMasked(width, height, mask, maskWidth, maskHeight, true, true, [&](size_t k, float m) {
    // The divisor is capped at maxLevel: with a maxLevel of 255, a sample of 510 under a mask of
    // 300 becomes 510 / 255 = 2. Zero and negative mask values give 1 and are not reported as bad
    // data.
    const float limited = m < top ? m : top;
    plane[k] = limited <= 0.0f ? 1.0f : plane[k] / limited;
  });
  return kUlwOk;
}

int32_t scaleAndApplyMaskGamma(float* red, float* green, float* blue, int32_t width,
                               int32_t height, const float* mask, int32_t maskWidth,
                               int32_t maskHeight, const float* gammaTable,
                               const UlwParams& params) {
  // The loop takes brightness from the mask and never calls maskValue, yet parameters without that
  // function are refused before any pixel changes.
  if (params.maskValue == nullptr) {
    return ReportError(kUlwBadParameter, "scaleAndApplyMaskGamma", kNoMonochrome);
  }
  const int32_t last = static_cast<int32_t>(params.tableSize) - 1;
  const float scale = static_cast<float>(last) / static_cast<float>(params.maxLevel);
  ForEachMasked(width, height, mask, maskWidth, maskHeight, false, false,
                [&](size_t k, float m) {
                  const float g = lutInterpolate(m * scale, gammaTable, last);
                  for (float* ch : {red, green, blue}) {
                    // Zero and negative samples are left alone, because pow gives NaN for a
                    // negative base with a fractional exponent and infinity for zero with a
                    // negative one.
                    if (ch[k] > 0.0f) ch[k] = std::pow(ch[k], g);
                  }
                });
  return kUlwOk;
}

int32_t applyMaskGammaPlane(float* plane, int32_t width, int32_t height, const float* mask,
                            int32_t maskWidth, int32_t maskHeight, const float* gammaTable,
                            const UlwParams& params) {
  const int32_t last = static_cast<int32_t>(params.tableSize) - 1;
  const float scale = static_cast<float>(last) / static_cast<float>(params.maxLevel);
  ForEachMasked(width, height, mask, maskWidth, maskHeight, false, false,
                [&](size_t k, float m) {
                  // Every sample goes to pow without a sign test, so the plane should hold values
                  // of 0 or more.
                  plane[k] = std::pow(plane[k], lutInterpolate(m * scale, gammaTable, last));
                });
  return kUlwOk;
}

int32_t applyToneCurveMasked(float* plane, int32_t width, int32_t height, const float* mask,
                             int32_t maskWidth, int32_t maskHeight, const float* curve, float*,
                             const UlwParams& params) {
  const int32_t n = static_cast<int32_t>(params.tableSize);
  int32_t anchor = params.anchorBin < n ? params.anchorBin : n - 1;
  // Written as a negation so that a NaN in the curve also counts as not above 0.
  if (!(curve[anchor] > 0.0f)) {
    // The integrated curve starts at 0: a gain anchored there would divide
    // by zero. The first bin where the curve is above 0 takes its place.
    anchor = -1;
    for (int32_t k = 0; k < n && anchor < 0; ++k) {
      if (curve[k] > 0.0f) anchor = k;
    }
    // A curve with no positive bin offers no anchor; the plane is left unchanged and the call
    // still succeeds.
    if (anchor < 0) return kUlwOk;
  }
  const float last = static_cast<float>(n - 1);
  // Chosen so that the factor applied below is exactly 1 at the anchor: gain * last * c / b
  // becomes (c / b) divided by (curve[anchor] / anchor).
  const float gain = static_cast<float>(anchor) / (curve[anchor] * last);
  const float scale = last / static_cast<float>(params.maxLevel);
  ForEachMasked(width, height, mask, maskWidth, maskHeight, false, false,
                [&](size_t k, float m) {
                  // A zero mask value would make b zero and the division below invalid, so the
                  // sample is kept and not counted as an error.
                  if (m == 0.0f) return;
                  const float b = m * scale;
                  const float c = lutInterpolate(b, curve, n - 1);
                  // With anchor 64 and a curve value of 0.5 there, gain * last is 128. At b = 128
                  // with c = 0.75 the factor is 0.75, so a sample of 3 becomes 2 * 0.75 + 1 = 2.5.
                  plane[k] = (plane[k] - 1.0f) * gain * last * c / b + 1.0f;
                });
  return kUlwOk;
}

// ---- film highlight adjustment -----------------------------------------

int32_t applyFilmHighlightAdj(float* red, float* green, float* blue, int32_t width,
                              int32_t height, const float* gammaTable, float imageMax,
                              const UlwParams& params) {
  if (params.maskValue == nullptr) {
    return ReportError(kUlwBadParameter, "applyFilmHighlightAdj", kNoMonochrome);
  }
  // imageMax is a divisor both in the table scale and in every sample, so zero is refused first.
  if (imageMax == 0.0f) {
    return ReportError(kUlwBadParameter, "applyFilmHighlightAdj", "Image max is zero");
  }
  const int32_t last = static_cast<int32_t>(params.tableSize) - 1;
  const float scale = static_cast<float>(last) / imageMax;
  const int32_t n = width * height;
  for (int32_t i = 0; i < n; ++i) {
    // Taken before the channel loop, so one exponent from the unchanged pixel serves all three
    // channels.
    const float a = params.maskValue(red[i], green[i], blue[i]);
    const float g = lutInterpolate(a * scale, gammaTable, last);
    // Scaling to 0 .. 1 around the power keeps imageMax fixed. With imageMax 200 and exponent 0.5,
    // a sample of 50 becomes 200 * sqrt(0.25) = 100.
    for (float* ch : {red, green, blue}) ch[i] = imageMax * std::pow(ch[i] / imageMax, g);
  }
  return kUlwOk;
}

int32_t applyFilmHighlightAdjMasked(float* red, float* green, float* blue, int32_t width,
                                    int32_t height, const float* mask, int32_t maskWidth,
                                    int32_t maskHeight, const float* gammaTable,
                                    const UlwParams& params) {
  if (params.maskValue == nullptr) {
    return ReportError(kUlwBadParameter, "applyFilmHighlightAdjMasked", kNoMonochrome);
  }
  const float top = static_cast<float>(params.maxLevel);
  if (top == 0.0f) {
    return ReportError(kUlwBadParameter, "applyFilmHighlightAdjMasked", "Image max is zero");
  }
  const int32_t last = static_cast<int32_t>(params.tableSize) - 1;
  const float scale = static_cast<float>(last) / top;
  // The mask level below which a pixel's brightness is reduced before the exponent is looked up.
  const float grey = top * params.gtValue;
  ForEachMasked(width, height, mask, maskWidth, maskHeight, false, false,
                [&](size_t k, float t) {
                  float a = params.maskValue(red[k], green[k], blue[k]);
                  // The factor equals t / grey: with grey 100, a mask value of 25 leaves a quarter
                  // of the brightness, so the exponent comes from a lower table position. At or
                  // above grey the brightness is used unchanged.
                  if (grey > t) a *= 1.0f - (grey - t) / grey;
                  const float g = lutInterpolate(a * scale, gammaTable, last);
                  for (float* ch : {red, green, blue}) {
                    if (ch[k] > 0.0f) ch[k] = top * std::pow(ch[k] / top, g);
                  }
                });
  return kUlwOk;
}

// ---- range adjustment --------------------------------------------------

namespace {

// Filled by position in LumaMap, so the order of the fields matters. Note that the remapClamp
// calls take the high end before the low end.
struct LumaRange {
  float low, high;  // [low, high] of the luma map's input and output
  float outLow, outHigh;
};

// Checks the range and SB; fills the luma map. 0, -2 or -3.
int32_t LumaMap(float mn, float mx, const UlwParams& params, bool grayThreshold,
                const char* name, LumaRange* map) {
  // A flat image has no span to map, so it is refused before any remapping.
  if (mx <= mn) return ReportError(kUlwBadData, name, kEmptyRange);
  const float sb = params.sbLumaGain;
  if (sb < 0.0f || sb > 1.0f) return ReportError(kUlwBadParameter, name, kBadLumaGain);
  // With mn 20, mx 220 and sb 0.25, the plain form maps 20 .. 220 to 70 .. 220. The threshold
  // form, with maxLevel * gtValue at 100, maps 20 .. 100 to 170 .. 220.
  if (grayThreshold) {
    *map = {mn, static_cast<float>(params.maxLevel) * params.gtValue, mx - sb * (mx - mn), mx};
  } else {
    *map = {mn, mx, mn + sb * (mx - mn), mx};
  }
  return kUlwOk;
}

inline float LumaOf(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

// The float colour forms: the luma range is found before any plane changes.
int32_t AdjustFloat(const float* red, const float* green, const float* blue, int32_t width,
                    int32_t height, float* outR, float* outG, float* outB,
                    const UlwParams& params) {
  const int32_t n = width * height;
  // A separate luma plane is needed for measuring, because the outputs may be the inputs
  // themselves and must stay unwritten until the range has been accepted.
  std::vector<float> luma(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) luma[i] = LumaOf(red[i], green[i], blue[i]);
  float mx, mn;
  findMinMaxCentral(luma.data(), width, height, &mx, &mn);
  LumaRange map;
  const int32_t result = LumaMap(mn, mx, params, false, "adjustMask", &map);
  if (result != kUlwOk) return result;
  const float top = static_cast<float>(params.maxLevel);
  // Integer-style levels pass the number of levels, 256 for a maxLevel of 255; images with a
  // maxLevel of 1 or less pass 1. Both conversions must get the same k.
  const float k = top > 1.0f ? top + 1.0f : 1.0f;
  const float c = params.chromaGain;
  // From here until the conversion back, outR holds luma and the other two outputs hold chroma.
  rgbToLumaChroma(red, green, blue, outR, outG, outB, width, height, k);
  remapClamp(outR, n, outR, map.high, map.low, map.outHigh, map.outLow);
  // Centres the reduced chroma range: with a gain of 0.5 and a top of 255, 0 .. 255 maps to 63.75
  // .. 191.25 and the middle, 127.5, stays in place. A gain of 1 changes nothing.
  const float chromaLow = (1.0f - c) * top / 2.0f;
  remapClamp(outG, n, outG, top, 0.0f, c * top + chromaLow, chromaLow);
  remapClamp(outB, n, outB, top, 0.0f, c * top + chromaLow, chromaLow);
  lumaChromaToRgb(outR, outG, outB, outR, outG, outB, width, height, k);
  return kUlwOk;
}

int32_t AdjustBytes(uint8_t* red, uint8_t* green, uint8_t* blue, int32_t width, int32_t height,
                    uint8_t* y, uint8_t* cb, uint8_t* cr, const UlwParams& params,
                    bool grayThreshold) {
  const int32_t n = width * height;
  // The range is measured on y, so the caller's y, cb and cr planes are filled before it can be
  // checked. The colour planes get their new values only in the last conversion.
  rgbToLumaChroma_uchar(red, green, blue, y, cb, cr, width, height);
  float mx, mn;
  // Measures the whole plane, while the float form looks at the central area only.
  findMinMax_uchar(y, n, &mx, &mn);
  LumaRange map;
  const int32_t result = LumaMap(mn, mx, params, grayThreshold, "adjustMask", &map);
  if (result != kUlwOk) return result;
  const float top = static_cast<float>(params.maxLevel);
  const float c = params.chromaGain;
  remapClamp_uchar(y, n, y, map.high, map.low, map.outHigh, map.outLow);
  const float chromaLow = (1.0f - c) * top / 2.0f;
  remapClamp_uchar(cb, n, cb, top, 0.0f, c * top + chromaLow, chromaLow);
  remapClamp_uchar(cr, n, cr, top, 0.0f, c * top + chromaLow, chromaLow);
  lumaChromaToRgb_uchar(red, green, blue, y, cb, cr, width, height);
  return kUlwOk;
}

}  // namespace

int32_t adjustMask(float* red, float* green, float* blue, int32_t width, int32_t height,
                   const UlwParams& params) {
  // Works in place by passing the same planes as input and output.
  return AdjustFloat(red, green, blue, width, height, red, green, blue, params);
}

int32_t adjustMask(const float* red, const float* green, const float* blue, int32_t width,
                   int32_t height, float* outRed, float* outGreen, float* outBlue,
                   const UlwParams& params) {
  return AdjustFloat(red, green, blue, width, height, outRed, outGreen, outBlue, params);
}

int32_t adjustMask(uint8_t* red, uint8_t* green, uint8_t* blue, int32_t width, int32_t height,
                   uint8_t* y, uint8_t* cb, uint8_t* cr, const UlwParams& params) {
  return AdjustBytes(red, green, blue, width, height, y, cb, cr, params, false);
}

int32_t adjustMaskGrayThreshold(uint8_t* red, uint8_t* green, uint8_t* blue, int32_t width,
                                int32_t height, uint8_t* y, uint8_t* cb, uint8_t* cr,
                                const UlwParams& params) {
  return AdjustBytes(red, green, blue, width, height, y, cb, cr, params, true);
}

int32_t adjustMonoMaskCopy_ushort(const uint16_t* in, int32_t width, int32_t height,
                                  uint16_t* out, const UlwParams& params) {
  const int32_t n = width * height;
  float mx, mn;
  findMinMax_ushort(in, n, &mx, &mn);
  LumaRange map;
  // Uses the threshold mapping on the samples directly, with no chroma step. On failure it returns
  // before out is written.
  const int32_t result = LumaMap(mn, mx, params, true, "adjustMonoMaskCopy_ushort", &map);
  if (result != kUlwOk) return result;
  remapClamp_ushort(in, n, out, map.high, map.low, map.outHigh, map.outLow);
  return kUlwOk;
}

}  // namespace shadow
}  // namespace morv
