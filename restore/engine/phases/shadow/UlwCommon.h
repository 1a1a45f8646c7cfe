// Small numerical functions of the shadow/highlight family: mask values,
// pyramid level counts, the gamma table, lookups, linear maps, ranges, colour
// conversions and the histogram tone curve.
//
// Conventions: planes of single-precision samples, row by row, stride =
// width; pixel values in level units 0 .. M (M = UlwParams::maxLevel).
#pragma once

#include <cstdint>

#include "UlwTypes.h"

namespace morv {
namespace shadow {

// The smallest divisor the per-tile steps accept (single-precision epsilon).
constexpr float kEpsilon = 1.1920929e-7f;

// Error texts the whole-image and the mask steps both report.
constexpr char kEmptyRange[] = "Image max is <= image min";
constexpr char kBadLumaGain[] = "Luma gain is outside the range of 0 to 1";

// ---- mask-value functions (double arithmetic, single result) -------------
float monoScanner(float r, float g, float b);         // sqrt(max(R^2, .7G^2 + .3B^2))
float monoLumaRms(float r, float g, float b);         // sqrt(.299R^2 + .587G^2 + .114B^2)
float monoRedOrGreenBlue(float r, float g, float b);  // max(.67R, .7G + .3B)
float monoLuma(float r, float g, float b);            // .299R + .587G + .114B
float monoMaxBlend(float r, float g, float b);        // m = max(R, G); (B + m)/2 if .8B > m
float monoRedOrGreen(float r, float g, float b);      // max(.8R, G)

// ---- pyramid level counts ----------------------------------------------
// 5 * s, s = sqrt(w*h / 3000*2000); without the preview flag s is replaced by
// its square root.
float smoothingLevels(int32_t width, int32_t height, int32_t preview);
// 5 + log2((w*h)^(1/4)) - log2((3000*2000)^(1/4)), at least 1.
float levelsForImageSize(int32_t width, int32_t height);
// As smoothingLevels with the reference area 3,000,000 and the factor 4.
float smoothingLevelsFixed(int32_t width, int32_t height, int32_t preview);

// Exponent table of tableSize entries: 1.0 up to the knee at GT, then a
// quadratic rising to the DH strength at the last entry. 0 or -3.
int32_t createGammaLUT(float* table, const UlwParams& params);

// ---- lookups ------------------------------------------------------------
int32_t floorIndex(float x);  // integer part, for 0 <= x < 2^20
float lutInterpolate(float x, const float* table, int32_t lastIndex);
float curveInterpolate(const float* table, int32_t n, float x);
float bilinear4(float c00, float c01, float c10, float c11, float fx, float fy);

// ---- linear maps (in place allowed) ------------------------------------
void scaleOffsetImage(const float* in, int32_t count, float* out, float offset, float scale);
void offsetScaleImage(const float* in, int32_t count, float* out, float offset, float scale);
void remapClamp(const float* in, int32_t count, float* out, float inHigh, float inLow,
                float outHigh, float outLow);
void remapClamp_uchar(const uint8_t* in, int32_t count, uint8_t* out, float inHigh, float inLow,
                      float outHigh, float outLow);
void remapClamp_ushort(const uint16_t* in, int32_t count, uint16_t* out, float inHigh,
                       float inLow, float outHigh, float outLow);

// ---- ranges ------------------------------------------------------------
void findMinMax(const float* plane, int32_t count, float* maxOut, float* minOut);
void findMinMax_ushort(const uint16_t* plane, int32_t count, float* maxOut, float* minOut);
void findMinMax_uchar(const uint8_t* plane, int32_t count, float* maxOut, float* minOut);
// Only the samples strictly inside 2.5 % .. 97.5 % of the rows and columns
// (both seeded with the plane's first sample).
void findMinMaxCentral(const float* plane, int32_t width, int32_t height, float* maxOut,
                       float* minOut);
float imageStdDev(const float* plane, int32_t width, int32_t height);
void invertImage(float* plane, int32_t count, float x);
void normalizeCumulative(float* values, int32_t count);

// ---- colour conversions (level range K) --------------------------------
void rgbToLumaChroma(const float* r, const float* g, const float* b, float* y, float* cb,
                     float* cr, int32_t width, int32_t height, float levelRange);
void lumaChromaToRgb(float* r, float* g, float* b, const float* y, const float* cb,
                     const float* cr, int32_t width, int32_t height, float levelRange);
void rgbToLumaChroma_uchar(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* y,
                           uint8_t* cb, uint8_t* cr, int32_t width, int32_t height);
void lumaChromaToRgb_uchar(uint8_t* r, uint8_t* g, uint8_t* b, const uint8_t* y,
                           const uint8_t* cb, const uint8_t* cr, int32_t width, int32_t height);

// ---- histograms and the histogram tone curve --------------------------
// Adds 1 to bin trunc(clamp(topBin / valueRange * v + 0.5, 0, topBin)) for
// every sample; the histogram (topBin + 1 entries) is not cleared first.
void buildHistogram(const float* plane, int32_t width, int32_t height, float* histogram,
                    int32_t topBin, float valueRange);
void histogramToToneCurve(const float* histogram, float* curve, UlwParams& params);
void integrateToneCurve(float* curve, const UlwParams& params, float* copy);
// The bin at which a tone curve of n entries is anchored: the first occupied
// histogram bin, or, when the curve is not above 0 there (bin 0 always is 0
// after integration), the first bin whose curve value is above 0. Returns -1
// when no curve value is above 0.
int32_t toneCurveAnchor(const float* histogram, const float* curve, int32_t n);

}  // namespace shadow
}  // namespace morv
