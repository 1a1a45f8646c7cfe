/*
 * Holds the arithmetic that the mask and tile steps share, as free functions over caller-owned
 * planes and tables. Nearly all of them depend on their arguments alone; the exceptions are the
 * last-error record, which createGammaLUT fills through ReportError, and anchorBin in UlwParams,
 * which histogramToToneCurve resets. The tone curve is built in a fixed order: buildHistogram on
 * cleared bins, histogramToToneCurve for the shape, integrateToneCurve to turn the shape into a
 * rising curve, and toneCurveAnchor on the result.
 */
#include "UlwCommon.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace morv {
namespace shadow {

namespace {

// One record for all callers: a new error replaces the previous one, and it stays until
// ClearLastError.
UlwLastError g_lastError = {0, {0}, {0}};

// Reference frame of the level counts: 3000 x 2000 samples.
constexpr double kReferenceWidth = 3000.0;
constexpr double kReferenceHeight = 2000.0;
constexpr double kLevelFactor = 5.0;

double ReciprocalReferenceRoot() {
  static const double value = 1.0 / std::sqrt(kReferenceWidth * kReferenceHeight);
  return value;
}

double ReferenceLog2Root() {
  static const double value = std::log2(std::pow(kReferenceWidth * kReferenceHeight, 0.25));
  return value;
}

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

UlwLastError& LastError() { return g_lastError; }

// Hands the code back so that a caller can record and return an error in one statement. Longer
// texts are cut to the size of the fields and still end in a zero byte.
int32_t ReportError(int32_t code, const char* function, const char* message) {
  g_lastError.code = code;
  std::snprintf(g_lastError.function, sizeof g_lastError.function, "%s", function);
  std::snprintf(g_lastError.message, sizeof g_lastError.message, "%s", message);
  return code;
}

void ClearLastError() {
  g_lastError.code = 0;
  g_lastError.function[0] = 0;
  g_lastError.message[0] = 0;
}

// ---- mask-value functions ----------------------------------------------

float monoScanner(float r, float g, float b) {
  // The squares are compared, so one root is enough. For (100, 200, 100) red gives 10000 and the
  // others 28000 + 3000 = 31000; the result is about 176.
  const double red = double(r) * r;
  const double other = 0.7 * g * g + 0.3 * b * b;
  return static_cast<float>(std::sqrt(red > other ? red : other));
}

float monoLumaRms(float r, float g, float b) {
  return static_cast<float>(std::sqrt(0.299 * r * r + 0.587 * g * g + 0.114 * b * b));
}

float monoRedOrGreenBlue(float r, float g, float b) {
  // The green and blue weights add up to 1, so a gray keeps its value; red wins only when it is
  // about one and a half times their blend.
  const double red = 0.67 * r;
  const double other = 0.7 * g + 0.3 * b;
  return static_cast<float>(red > other ? red : other);
}

float monoLuma(float r, float g, float b) {
  return static_cast<float>(0.299 * r + 0.587 * g + 0.114 * b);
}

float monoMaxBlend(float r, float g, float b) {
  const double m = r > g ? r : g;
  // For (100, 80, 200) 0.8 * b is 160, above m = 100, so the result is 150; with b = 120 it is 96
  // and m is returned.
  return static_cast<float>(0.8 * b > m ? (b + m) / 2.0 : m);
}

float monoRedOrGreen(float r, float g, float) {
  const double red = 0.8 * r;
  return static_cast<float>(red > g ? red : double(g));
}

// ---- level counts ------------------------------------------------------

float smoothingLevels(int32_t width, int32_t height, int32_t preview) {
  double s = std::sqrt(double(width) * double(height)) * ReciprocalReferenceRoot();
  // The root draws the count towards 5, the value at the reference size. For 1500 x 1000 s is 0.5,
  // which gives 2.5 levels with the preview flag and about 3.54 without it.
  if (preview == 0) s = std::sqrt(s);
  return static_cast<float>(kLevelFactor * s);
}

float levelsForImageSize(int32_t width, int32_t height) {
  const double area = double(width) * double(height);
  // Four times the area adds half a level: 6000 x 4000 gives 5.5. An area of 0 never reaches the
  // logarithm.
  const double levels =
      area > 0.0 ? 5.0 + std::log2(std::pow(area, 0.25)) - ReferenceLog2Root() : 1.0;
  return static_cast<float>(levels < 1.0 ? 1.0 : levels);
}

float smoothingLevelsFixed(int32_t width, int32_t height, int32_t preview) {
  static const double reciprocal = 1.0 / std::sqrt(3000000.0);
  double s = std::sqrt(double(width) * double(height)) * reciprocal;
  if (preview == 0) s = std::sqrt(s);
  return static_cast<float>(4.0 * s);
}

int32_t createGammaLUT(float* table, const UlwParams& params) {
  const int32_t n = static_cast<int32_t>(params.tableSize);
  if (n < 2) {
    return ReportError(kUlwBadParameter, "createGammaLUT", "Bad table size passed in");
  }
  const float step = 1.0f / static_cast<float>(n - 1);
  const float g = params.gtValue < 0.0f ? 0.0f : params.gtValue;
  const float d = params.dhStrength;
  const double kneeValue = double(g) * (n - 1);
  // Gray levels a little above 1 still pass, as long as the knee stays within the table. On either
  // error the table is left unwritten.
  if (kneeValue >= double(n)) {
    return ReportError(kUlwBadParameter, "createGammaLUT", "Bad value passed in for gray level");
  }
  const int32_t knee = static_cast<int32_t>(kneeValue);
  for (int32_t k = 0; k <= knee; ++k) table[k] = 1.0f;
  // Is 0 for g = 1, but then the knee is the last entry and the loop below does not run. With n =
  // 1024, g = 0.5 and d = 2 the knee is 511, entry 767 is about 1.25 and the last entry 2.
  const float denominator = (g - 1.0f) * (g - 1.0f);
  for (int32_t k = knee + 1; k < n; ++k) {
    const float t = g - static_cast<float>(k) * step;
    table[k] = 1.0f + (d - 1.0f) * t * t / denominator;
  }
  return kUlwOk;
}

// ---- lookups -----------------------------------------------------------

int32_t floorIndex(float x) {
  // Adding 2^20 in double precision leaves the integer part in the low bits
  // for 0 <= x < 2^20; anything below 0 is taken as 0.
  if (!(x > 0.0f)) return 0;
  return static_cast<int32_t>(double(x) + 1048576.0) - 1048576;
}

float lutInterpolate(float x, const float* table, int32_t lastIndex) {
  if (x <= 0.0f) return table[0];
  // Returning here for the last index keeps table[i + 1] inside the table. Unlike in
  // curveInterpolate, x counts in entries, not as a fraction of the table.
  if (x >= static_cast<float>(lastIndex)) return table[lastIndex];
  const int32_t i = floorIndex(x);
  const float f = x - static_cast<float>(i);
  return table[i] + (table[i + 1] - table[i]) * f;
}

float curveInterpolate(const float* table, int32_t n, float x) {
  if (x <= 0.0f) return table[0];
  if (x >= 1.0f) return table[n - 1];
  const float a = x * static_cast<float>(n - 1);
  const int32_t i = floorIndex(a);
  // Needed for a table of one entry, where a is 0 and table[i + 1] would lie past the end.
  if (i >= n - 1) return table[n - 1];
  const float f = a - static_cast<float>(i);
  return table[i] + (table[i + 1] - table[i]) * f;
}

float bilinear4(float c00, float c01, float c10, float c11, float fx, float fy) {
  const float a = c00 + (c01 - c00) * fx;
  const float b = c10 + (c11 - c10) * fx;
  return a + (b - a) * fy;
}

// ---- linear maps -------------------------------------------------------

void scaleOffsetImage(const float* in, int32_t count, float* out, float offset, float scale) {
  for (int32_t i = 0; i < count; ++i) out[i] = offset + scale * in[i];
}

void offsetScaleImage(const float* in, int32_t count, float* out, float offset, float scale) {
  // Subtracts before scaling, so it undoes scaleOffsetImage when given the same offset and the
  // reciprocal scale: 5 with offset 10 and scale 2 becomes 20, and (20 - 10) * 0.5 is 5 again.
  for (int32_t i = 0; i < count; ++i) out[i] = (in[i] - offset) * scale;
}

namespace {

// Expects outLow below outHigh. The negated comparisons also catch a NaN and turn it into outLow.
// When inHigh equals inLow, values above it therefore end at outHigh and the rest at outLow.
inline float Remap(float v, float inHigh, float inLow, float outHigh, float outLow) {
  float r = outLow + (v - inLow) * (outHigh - outLow) / (inHigh - inLow);
  if (!(r > outLow)) r = outLow;
  if (!(r < outHigh)) r = outHigh;
  return r;
}

}  // namespace

void remapClamp(const float* in, int32_t count, float* out, float inHigh, float inLow,
                float outHigh, float outLow) {
  for (int32_t i = 0; i < count; ++i) out[i] = Remap(in[i], inHigh, inLow, outHigh, outLow);
}

void remapClamp_uchar(const uint8_t* in, int32_t count, uint8_t* out, float inHigh, float inLow,
                      float outHigh, float outLow) {
  for (int32_t i = 0; i < count; ++i) {
    // The cast drops the fraction: 100 mapped from 0 .. 200 to 0 .. 255 is 127.5 and gives 127.
    // The clamp keeps the cast in range even if the caller's output limits exceed a byte.
    out[i] = static_cast<uint8_t>(Clamp(Remap(in[i], inHigh, inLow, outHigh, outLow), 0, 255));
  }
}

void remapClamp_ushort(const uint16_t* in, int32_t count, uint16_t* out, float inHigh,
                       float inLow, float outHigh, float outLow) {
  for (int32_t i = 0; i < count; ++i) {
    out[i] =
        static_cast<uint16_t>(Clamp(Remap(in[i], inHigh, inLow, outHigh, outLow), 0, 65535));
  }
}

// ---- ranges ------------------------------------------------------------

namespace {

template <class T>
void MinMaxOf(const T* plane, int32_t count, float* maxOut, float* minOut) {
  // Seeding with the first sample means that count must be at least 1.
  float mx = static_cast<float>(plane[0]);
  float mn = mx;
  for (int32_t i = 1; i < count; ++i) {
    const float v = static_cast<float>(plane[i]);
    if (v > mx) mx = v;
    if (v < mn) mn = v;
  }
  *maxOut = mx;
  *minOut = mn;
}

}  // namespace

void findMinMax(const float* plane, int32_t count, float* maxOut, float* minOut) {
  MinMaxOf(plane, count, maxOut, minOut);
}

void findMinMax_ushort(const uint16_t* plane, int32_t count, float* maxOut, float* minOut) {
  MinMaxOf(plane, count, maxOut, minOut);
}

void findMinMax_uchar(const uint8_t* plane, int32_t count, float* maxOut, float* minOut) {
  MinMaxOf(plane, count, maxOut, minOut);
}

void findMinMaxCentral(const float* plane, int32_t width, int32_t height, float* maxOut,
                       float* minOut) {
  float mx = plane[0];
  float mn = plane[0];
  // For a height of 100 the limits are 2 and 97, so rows 3 to 96 are read. With fewer than three
  // rows or columns nothing lies inside, and both results are the first sample.
  const int32_t rowLow = static_cast<int32_t>(0.025f * static_cast<float>(height));
  const int32_t rowHigh = static_cast<int32_t>(0.975f * static_cast<float>(height));
  const int32_t colLow = static_cast<int32_t>(0.025f * static_cast<float>(width));
  const int32_t colHigh = static_cast<int32_t>(0.975f * static_cast<float>(width));
  for (int32_t i = rowLow + 1; i < rowHigh; ++i) {
    const float* row = plane + static_cast<size_t>(i) * width;
    for (int32_t j = colLow + 1; j < colHigh; ++j) {
      if (row[j] > mx) mx = row[j];
      if (row[j] < mn) mn = row[j];
    }
  }
  *maxOut = mx;
  *minOut = mn;
}

float imageStdDev(const float* plane, int32_t width, int32_t height) {
  const int32_t n = width * height;
  float sum = 0.0f, squares = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    sum += plane[i];
    squares += plane[i] * plane[i];
  }
  const float mean = sum / static_cast<float>(n);
  const float variance = squares / static_cast<float>(n) - mean * mean;
  // Rounding can push the difference slightly below 0 on a nearly constant plane; the test keeps
  // that out of the root.
  return variance > 0.0f ? std::sqrt(variance) : 0.0f;
}

void invertImage(float* plane, int32_t count, float x) {
  for (int32_t i = 0; i < count; ++i) plane[i] = x - plane[i];
}

void normalizeCumulative(float* values, int32_t count) {
  for (int32_t i = 1; i < count; ++i) values[i] += values[i - 1];
  const float last = values[count - 1];
  // Without this, values that sum to 0 would be divided by it; the sums are left as they are.
  // Otherwise the last entry becomes 1: 1, 3, 4 turns into 0.125, 0.5, 1.
  if (last == 0.0f) return;
  for (int32_t i = 0; i < count; ++i) values[i] /= last;
}

// ---- colour conversions ------------------------------------------------

void rgbToLumaChroma(const float* r, const float* g, const float* b, float* y, float* cb,
                     float* cr, int32_t width, int32_t height, float levelRange) {
  const int32_t n = width * height;
  const float half = levelRange / 2.0f;
  for (int32_t i = 0; i < n; ++i) {
    // All three samples are read before the first write, so the output planes may be the input
    // planes.
    const float red = r[i], green = g[i], blue = b[i];
    const float luma = 0.299f * red + 0.587f * green + 0.114f * blue;
    y[i] = luma;
    cb[i] = half + 0.564f * (blue - luma);
    cr[i] = half + 0.73f * (red - luma);
  }
}

void lumaChromaToRgb(float* r, float* g, float* b, const float* y, const float* cb,
                     const float* cr, int32_t width, int32_t height, float levelRange) {
  const int32_t n = width * height;
  const float half = levelRange / 2.0f;
  for (int32_t i = 0; i < n; ++i) {
    const float luma = y[i], c = cr[i] - half, bb = cb[i] - half;
    r[i] = luma + 1.4025f * c;
    g[i] = luma - 0.3443f * bb - 0.7144f * c;
    b[i] = luma + 1.773f * bb;
  }
}

namespace {

// Cuts off the fraction after clamping, so a neutral chroma of 127.5 is stored as 127.
inline uint8_t ToByte(float v) { return static_cast<uint8_t>(Clamp(v, 0.0f, 255.0f)); }

}  // namespace

void rgbToLumaChroma_uchar(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* y,
                           uint8_t* cb, uint8_t* cr, int32_t width, int32_t height) {
  const int32_t n = width * height;
  for (int32_t i = 0; i < n; ++i) {
    const float red = r[i], green = g[i], blue = b[i];
    const float luma = Clamp(0.299f * red + 0.587f * green + 0.114f * blue, 0.0f, 255.0f);
    y[i] = ToByte(luma);
    cb[i] = ToByte(127.5f + 0.564f * (blue - luma));
    cr[i] = ToByte(127.5f + 0.73f * (red - luma));
  }
}

void lumaChromaToRgb_uchar(uint8_t* r, uint8_t* g, uint8_t* b, const uint8_t* y,
                           const uint8_t* cb, const uint8_t* cr, int32_t width, int32_t height) {
  const int32_t n = width * height;
  for (int32_t i = 0; i < n; ++i) {
    const float luma = y[i], c = cr[i] - 127.5f, bb = cb[i] - 127.5f;
    r[i] = ToByte(luma + 1.4025f * c);
    g[i] = ToByte(luma - 0.3443f * bb - 0.7144f * c);
    b[i] = ToByte(luma + 1.773f * bb);
  }
}

// ---- histograms and the tone curve -------------------------------------

void buildHistogram(const float* plane, int32_t width, int32_t height, float* histogram,
                    int32_t topBin, float valueRange) {
  const int32_t n = width * height;
  const float c = static_cast<float>(topBin) / valueRange;
  for (int32_t i = 0; i < n; ++i) {
    // Adding 0.5 makes the later truncation round to the nearest bin: with topBin 1023 and range
    // 255, a sample of 100 gives 401.68 and lands in bin 401. Values outside the range are counted
    // in the end bins, so no sample is lost.
    const float t = Clamp(c * plane[i] + 0.5f, 0.0f, static_cast<float>(topBin));
    histogram[floorIndex(t)] += 1.0f;
  }
}

void histogramToToneCurve(const float* histogram, float* curve, UlwParams& params) {
  const int32_t n = static_cast<int32_t>(params.tableSize);
  params.anchorBin = 0;
  float total = 0.0f;
  for (int32_t k = 0; k < n; ++k) total += histogram[k];
  float remaining = total;
  // Walking down from the top, remaining holds the count of bin k and those above it, so the
  // fraction is 1 at bin 0 and falls from there. Rounding must not carry it below 0.
  for (int32_t k = n - 1; k >= 0; --k) {
    // An empty histogram has no fractions: every bin is taken as 0.
    curve[k] = total > 0.0f ? remaining / total : 0.0f;
    remaining -= histogram[k];
    if (remaining < 0.0f) remaining = 0.0f;
  }
  for (int32_t k = 0; k < n; ++k) {
    const float c = curve[k];
    float t = c * c * c + (1.0f - c * c);
    // The factor is 1 at c = 0.5, so the curve has no jump there, and grows to 4 at c = 1. With
    // dhGamma = 1 that 4 is halved towards 1 below and becomes 2.5.
    if (c >= 0.5f) t *= 12.0f * (c - 0.5f) * (c - 0.5f) + 1.0f;
    t = t > 0.0f ? std::pow(t, params.dhGamma) : 0.0f;
    if (t > 1.0f) t = (t + 1.0f) / 2.0f;
    curve[k] = t;
  }
}

void integrateToneCurve(float* curve, const UlwParams& params, float* copy) {
  const int32_t n = static_cast<int32_t>(params.tableSize);
  int32_t knee = static_cast<int32_t>(static_cast<float>(n) * params.gtValue);
  if (knee > n) knee = n;
  // A constant shape up to the knee integrates to a straight line, so levels under the gray
  // threshold keep their proportions.
  for (int32_t k = 0; k < knee; ++k) curve[k] = 1.0f;
  float sum = 0.0f;
  for (int32_t k = 0; k < n; ++k) {
    copy[k] = curve[k];
    sum += curve[k];
  }
  // Trapezoid sum over the whole table, which makes the last entry 1 apart from rounding. The
  // shape 1, 1, 0.5 has area 1.75 and becomes 0, 0.571, 1. The loop reads copy because curve is
  // being overwritten, so the two must be separate tables.
  const float area = sum - (curve[n - 1] + curve[0]) / 2.0f;
  curve[0] = 0.0f;
  for (int32_t k = 1; k < n; ++k) {
    curve[k] = curve[k - 1] + (copy[k] + copy[k - 1]) / 2.0f / area;
  }
}

int32_t toneCurveAnchor(const float* histogram, const float* curve, int32_t n) {
  int32_t j = 0;
  while (j < n && histogram[j] < 0.5f) ++j;
  // An empty histogram leaves j at n, so the bound is tested before curve[j] is read.
  if (j < n && curve[j] > 0.0f) return j;
  for (int32_t k = 0; k < n; ++k) {
    if (curve[k] > 0.0f) return k;
  }
  return -1;
}

}  // namespace shadow
}  // namespace morv
