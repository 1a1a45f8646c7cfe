/*
 * Packs the downsized mask into 16-bit samples at the end of the statistics pass and, in the final
 * pass, rebuilds it and corrects the image tile by tile. Both Finish functions end in StoreMask16,
 * whose range has to travel with the samples, since ExpandStoredMask needs both. Each Apply phase
 * prepares its planes, tables and state once before the tiles; the tile functions then only read
 * them, so buffers and state must stay unchanged until the last tile.
 */
#include "ShadowPhases.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "FastRound.h"
#include "MaskApplication.h"
#include "MaskPyramid.h"
#include "MaskTile.h"
#include "UlwCommon.h"

namespace morv {
namespace shadow {

namespace {

constexpr uint32_t kTableSize = 1024;
constexpr float kAsymmetry = 0.1f;
constexpr float kChromaGain = 0.5f;

inline int32_t MaskCount(const UlwImageInfo& info) { return info.downWidth * info.downHeight; }

}  // namespace

void BeginMaskPhase(const UlwImageInfo& info, UlwTilePosition& position) {
  position.maskToImageStep =
      static_cast<float>(info.downWidth) / static_cast<float>(info.width);
}

// Replaces the floats, so the plane is no longer usable as a float mask. With a range of 100 to
// 300, a sample of 150 gives 0.25 * 65535 = 16383.75 and is stored as 16384.
void StoreMask16(float* plane, int32_t count, UlwMaskRange* range) {
  float mx = -999999.0f, mn = 999999.0f;
  for (int32_t i = 0; i < count; ++i) {
    if (plane[i] > mx) mx = plane[i];
    if (plane[i] < mn) mn = plane[i];
  }
  range->max = mx;
  range->min = mn;
  const bool flat = !(mx > mn);
  const float reciprocal = flat ? 0.0f : 1.0f / (mx - mn);
  // The 16-bit values overwrite the floats from the start; value i lands on
  // bytes already read.
  unsigned char* bytes = reinterpret_cast<unsigned char*>(plane);
  for (int32_t i = 0; i < count; ++i) {
    float v;
    std::memcpy(&v, bytes + 4 * static_cast<size_t>(i), sizeof v);
    const uint16_t u =
        flat ? 0 : static_cast<uint16_t>(tvx::RoundToInt32((v - mn) * reciprocal * 65535.0f));
    std::memcpy(bytes + 2 * static_cast<size_t>(i), &u, sizeof u);
  }
}

void ExpandStoredMask(const uint16_t* stored, int32_t count, const UlwMaskRange& range,
                      float* plane) {
  // A flat mask has span 0, so its zeros come back as range.min. The output is wider than the
  // input: plane must not overlap stored, or the loop would overwrite values it has yet to read.
  const float span = range.max - range.min;
  for (int32_t i = 0; i < count; ++i) {
    plane[i] = span * (static_cast<float>(stored[i]) * (1.0f / 65535.0f)) + range.min;
  }
}

void FinishScannerMask(float* b0, float* b1, float* b2, float* work, int32_t workBytes,
                       const UlwImageInfo& info, int32_t preview, UlwParams& ulw,
                       UlwMaskRange* range) {
  const int32_t w = info.downWidth, h = info.downHeight;
  SetMaskPyramidDepth((w < h ? w : h) >= 64 ? 5 : 4);
  const float top = static_cast<float>(info.maxLevel);
  ulw.maxLevel = static_cast<uint16_t>(info.maxLevel);
  ulw.asymmetry = kAsymmetry;
  ulw.levelParameter = smoothingLevels(info.width, info.height, preview);
  ulw.thresholdBase = 0.2f * top;
  createMaskPyramid(b0, b2, b1, w, h, ulw, work, workBytes, 1);
  ulw.thresholdBase = 0.75f * top;
  createMaskPyramid(b2, b0, b1, w, h, ulw, work, workBytes, 1);
  const int32_t n = w * h;
  // The second pyramid call took b0 and b2 in swapped places; the brighter sample of the two
  // planes is kept. This has to precede StoreMask16, which destroys the floats.
  for (int32_t i = 0; i < n; ++i) {
    if (b2[i] > b0[i]) b0[i] = b2[i];
  }
  StoreMask16(b0, n, range);
}

void FinishCameraMask(float* b0, const UlwImageInfo& info, UlwMaskRange* range) {
  StoreMask16(b0, MaskCount(info), range);
}

void BeginScannerApply(const uint16_t* storedMask, const UlwMaskRange& range, float* b0,
                       float* b1, float* gammaTable, UlwImageInfo& info, UlwParams& ulw,
                       ScannerApplyState* state) {
  const float top = static_cast<float>(info.maxLevel);
  ulw.maxLevel = static_cast<uint16_t>(info.maxLevel);
  ulw.tableSize = kTableSize;
  ulw.asymmetry = kAsymmetry;
  ulw.chromaGain = kChromaGain;
  const int32_t n = MaskCount(info);
  ExpandStoredMask(storedMask, n, range, b0);
  float mx1, mn1;
  findMaskRange(b0, &mx1, &mn1, info);
  if (mx1 > top) mx1 = top;
  // Capping mx1 can close the range too, when the whole mask lies at or above the top level. b1
  // and gammaTable stay unfilled on this path, so ScannerApplyTile must test the flag first.
  state->identity = !(mx1 > mn1);
  if (state->identity) {
    // k = mx1 / (mx1 - mn1) has no value for a uniform mask.
    info.stretch = 1.0f;
    info.stretchOffset = 0.0f;
    info.unstretch = top;
    info.maskMin1 = 0.0f;
    info.maskMax2 = top;
    return;
  }
  // Moves mn1 to 0 and leaves mx1 in place. With mn1 = 50, mx1 = 250 and top = 255, k is 1.25, the
  // offset -62.5 and unstretch 204.
  const float k = mx1 / (mx1 - mn1);
  info.stretch = k;
  info.stretchOffset = -k * mn1;
  info.unstretch = top / k;
  info.maskMin1 = mn1;
  for (int32_t i = 0; i < n; ++i) b0[i] = k * b0[i] - k * mn1;
  createGammaLUT(gammaTable, ulw);
  float mx2, mn2;
  findMaskRange(b0, &mx2, &mn2, info);
  if (mx2 > top) mx2 = top;
  info.maskMax2 = mx2;
  const float lo = top * (1.0f - ulw.sbLumaGain);
  const float s = top * ulw.gtValue - mn1;
  // The line runs from lo at mn2 to mx2 at s and on until top cuts it. With lo = 153, s = 103, mn2
  // = 0 and mx2 = 250 the slope is 97 / 103, about 0.94. A span of one level or less counts as 1,
  // which keeps the divisor away from 0.
  const float slope = s - mn2 > 1.0f ? (mx2 - lo) / (s - mn2) : mx2 - lo;
  for (int32_t i = 0; i < n; ++i) {
    float v = lo + (b0[i] - mn2) * slope;
    if (v < lo) v = lo;
    if (v > top) v = top;
    b1[i] = v;
  }
}

void ScannerApplyTile(FloatTile tile, const float* b0, const float* b1, const float* gammaTable,
                      const UlwParams& ulw, const UlwImageInfo& info,
                      const UlwTilePosition& position, const ScannerApplyState& state) {
  if (state.identity) return;
  applyScannerMaskTile(tile, b1, b0, gammaTable, ulw.dhStrength, info, position);
}

void BeginDscApply(const uint16_t* storedMask, const UlwMaskRange& range, float* b0, float* b1,
                   float* b2, int32_t b2Bytes, float* b3, float* b4, float* b5,
                   const UlwImageInfo& info, int32_t preview, UlwParams& ulw,
                   DscApplyState* state) {
  const float top = static_cast<float>(info.maxLevel);
  const int32_t n = static_cast<int32_t>(kTableSize);
  const int32_t w = info.downWidth, h = info.downHeight, count = w * h;
  ulw.maxLevel = static_cast<uint16_t>(info.maxLevel);
  ulw.tableSize = kTableSize;
  ulw.asymmetry = kAsymmetry;
  ulw.chromaGain = kChromaGain;
  ulw.levelParameter = smoothingLevels(info.width, info.height, preview);
  state->curveOn = ulw.dhGamma > 0.0f;
  state->maskOn = ulw.sbLumaGain > 0.0f;
  state->anchorGain = 0.0f;
  ExpandStoredMask(storedMask, count, range, b0);
  float mx1, mn1;
  findMaskRange(b0, &mx1, &mn1, info);
  state->storeGain = mx1;

  if (state->curveOn) {
    // buildHistogram adds to what the bins hold, so they are cleared first.
    std::memset(b3, 0, kTableSize * sizeof(float));
    buildHistogram(b0, w, h, b3, n - 1, top);
    histogramToToneCurve(b3, b4, ulw);
    integrateToneCurve(b4, ulw, b5);
    // The first occupied bin, moved to the first bin above 0 when the curve
    // is 0 there (always so at bin 0), so that the gain has no zero divisor.
    const int32_t anchor = toneCurveAnchor(b3, b4, n);
    if (anchor >= 0) {
      ulw.anchorBin = static_cast<uint16_t>(anchor);
      state->anchorGain = static_cast<float>(anchor) / (b4[anchor] * 1023.0f);
    }
    // With the mask step on, curve fractions are scaled to levels, the unit of the thresholds
    // below; otherwise they stay fractions. b1 keeps this mapped mask while b0 is reshaped
    // further.
    for (int32_t i = 0; i < count; ++i) {
      float v = curveInterpolate(b4, n, b0[i] / top);
      if (state->maskOn) {
        v *= mx1;
        if (v > top) v = top;
      }
      b1[i] = v;
      b0[i] = v;
    }
  }
  if (state->maskOn) {
    ulw.thresholdBase = 0.25f * top;
    createMaskPyramid3(b0, w, h, ulw, b2, b2Bytes, 1, 5, 1);
    createMaskPyramid3(b0, w, h, ulw, b2, b2Bytes, 1, 5, 1);
    float mx2, mn2;
    findMinMax(b0, count, &mx2, &mn2);
    if (mx2 > top) mx2 = top;
    if (mn2 < 0.0f) mn2 = 0.0f;
    if (!(mx2 > kEpsilon)) {
      // A mask without any light (a black frame): nothing to divide by; the
      // image passes unchanged, as it does with the strength at 0.
      state->maskOn = false;
    } else {
      const float d = top * ulw.gtValue - mn2;
      const float span = d > 1.0f ? d : 1.0f;
      // The floor M (1 - SB) reaches 0 at full strength, and dividing the
      // darkest part of the image by it would turn that part white. Below
      // this floor a darker neighbourhood would also come out brighter than
      // a lighter one; at the floor the darkest part is lifted to the gray
      // threshold. The darkest level counts as at least one level, so the
      // floor stays above 0 on masks that reach black.
      const float darkest = mn2 > 1.0f ? mn2 : 1.0f;
      // With mn2 = 10, mx2 = 240 and span = 117.5 this is 2400 / 127.5 = 18.82. A mask lifted to
      // that floor has slope 1.882, the same ratio as 18.82 / 10, so it is simply scaled until mx2
      // cuts it.
      const float lowest = darkest * mx2 / (span + darkest);
      float lo = top * (1.0f - ulw.sbLumaGain);
      if (lo < lowest) lo = lowest;
      const float slope = (mx2 - lo) / span;
      for (int32_t i = 0; i < count; ++i) {
        float v = lo + (b0[i] - mn2) * slope;
        if (v < lo) v = lo;
        if (v > mx2) v = mx2;
        b0[i] = v;
      }
      if (state->curveOn) applyMaskMono(b1, b0, count);
    }
  }
  // Comes last because the pyramid calls use b2 as work area; b0 no longer holds the original
  // mask.
  if (state->curveOn) ExpandStoredMask(storedMask, count, range, b2);
}

DscStore DscApplyTile(FloatTile tile, const float* b0, const float* b1, const float* b2,
                      const float* b4, const UlwImageInfo& info, const UlwTilePosition& position,
                      const DscApplyState& state) {
  // Tested first because it covers both steps: b1 already carries the mask adjustment if that is
  // on. With the curve off b1 is never filled, so the mask-only case divides by b0 instead.
  if (state.curveOn) {
    divideByMaskTile(tile, b2, info, position);
    applyToneCurveTile(tile, b2, b4, state.anchorGain, info, position);
    scaleByMaskTile(tile, b1, info, position);
    return DscStore::ScaledClamped;
  }
  if (state.maskOn) {
    divideByMaskTile(tile, b0, info, position);
    return DscStore::ScaledClamped;
  }
  return DscStore::Float;
}

}  // namespace shadow
}  // namespace morv
