// Applying a shadow/highlight mask to whole planes: dividing by the mask
// lifts dark areas more than bright ones; an exponent read from the gamma
// table by mask value compresses highlights. Half-size masks are sampled
// bilinearly. The adjustMask family compresses an image's brightness range
// in a luma-chroma space.
//
// A zero mask sample is counted (-2, "Zero value in mask") but never stops
// the work.
#pragma once

#include <cstdint>

#include "UlwTypes.h"

namespace morv {
namespace shadow {

// ---- full-size masks -----------------------------------------------------
// plane /= m; m = 0 gives 1. 0 or -2.
int32_t applyMaskMono(float* plane, const float* mask, int32_t count);
// min(plane / m, 1); m = 0 uses the factor 1. 0 or -2.
int32_t applyMaskMonoLimited(float* plane, const float* mask, int32_t count);
// Each channel min(channel / m, 1); m = 0 uses the factor 1. 0 or -2.
int32_t applyMask(float* red, float* green, float* blue, const float* mask, int32_t count,
                  const UlwParams& params);
// out = in / m, no limit; m = 0 uses the factor 1. 0 or -2.
int32_t applyMasktoChannel(const float* in, const float* mask, float* out, int32_t count);
// Each channel raised to the table's exponent at (1/m)*(n-1)/M; m = 0 leaves
// the pixel. 0 or -2.
int32_t applyMaskGammaMono(float* red, float* green, float* blue, int32_t width, int32_t height,
                           const float* mask, const float* gammaTable, const UlwParams& params);

// ---- half-size masks (maskWidth x maskHeight) ----------------------------
// Bilinear sample at image row i, column j: x = j*(wm/w), y = i*(wm/w)
// (y = i*(hm/h) with hmRatio set). Nearest rule: at the last mask row or
// column all four corners are the sample at (y0, x0). Edge rule: at the last
// column likewise; at the last row only, the bottom corners repeat the
// top-right sample.
float sampleHalfMask(const float* mask, int32_t maskWidth, int32_t maskHeight, int32_t i,
                     int32_t j, float xRatio, float yRatio, bool edgeRule);

int32_t scaleAndApplyMask(float* plane, int32_t width, int32_t height, const float* mask,
                          int32_t maskWidth, int32_t maskHeight);
int32_t scaleByMask(float* plane, int32_t width, int32_t height, const float* mask,
                    int32_t maskWidth, int32_t maskHeight);
int32_t divideByMaskLimited(float* plane, int32_t width, int32_t height, const float* mask,
                            int32_t maskWidth, int32_t maskHeight, const UlwParams& params);
int32_t scaleAndApplyMaskGamma(float* red, float* green, float* blue, int32_t width,
                               int32_t height, const float* mask, int32_t maskWidth,
                               int32_t maskHeight, const float* gammaTable,
                               const UlwParams& params);
int32_t applyMaskGammaPlane(float* plane, int32_t width, int32_t height, const float* mask,
                            int32_t maskWidth, int32_t maskHeight, const float* gammaTable,
                            const UlwParams& params);
// The tone curve relative to the mask, anchored at params.anchorBin: every
// sample's distance from 1 is scaled by the curve's slope at the mask value
// relative to the anchor. An anchor where the curve is not above 0 moves to
// the first bin where it is.
int32_t applyToneCurveMasked(float* plane, int32_t width, int32_t height, const float* mask,
                             int32_t maskWidth, int32_t maskHeight, const float* curve,
                             float* ignored, const UlwParams& params);

// ---- film highlight adjustment -------------------------------------------
int32_t applyFilmHighlightAdj(float* red, float* green, float* blue, int32_t width,
                              int32_t height, const float* gammaTable, float imageMax,
                              const UlwParams& params);
int32_t applyFilmHighlightAdjMasked(float* red, float* green, float* blue, int32_t width,
                                    int32_t height, const float* mask, int32_t maskWidth,
                                    int32_t maskHeight, const float* gammaTable,
                                    const UlwParams& params);

// ---- range adjustment ----------------------------------------------------
// Luma [mn, mx] -> [mn + SB*(mx - mn), mx] (mn, mx of the central area),
// chroma scaled by the chroma gain around mid-range. 0; -2 when mx <= mn;
// -3 when SB is outside 0 .. 1; nothing is changed on a failure.
int32_t adjustMask(float* red, float* green, float* blue, int32_t width, int32_t height,
                   const UlwParams& params);
int32_t adjustMask(const float* red, const float* green, const float* blue, int32_t width,
                   int32_t height, float* outRed, float* outGreen, float* outBlue,
                   const UlwParams& params);
int32_t adjustMask(uint8_t* red, uint8_t* green, uint8_t* blue, int32_t width, int32_t height,
                   uint8_t* y, uint8_t* cb, uint8_t* cr, const UlwParams& params);
// 8-bit, luma [mn, M*GT] -> [mx - SB*(mx - mn), mx].
int32_t adjustMaskGrayThreshold(uint8_t* red, uint8_t* green, uint8_t* blue, int32_t width,
                                int32_t height, uint8_t* y, uint8_t* cb, uint8_t* cr,
                                const UlwParams& params);
int32_t adjustMonoMaskCopy_ushort(const uint16_t* in, int32_t width, int32_t height,
                                  uint16_t* out, const UlwParams& params);

}  // namespace shadow
}  // namespace morv
