/*
 * Reads a reduced-size mask at the pixels of one tile and changes the tile's three channels in
 * place. The tile functions first let sampleMaskTile interpolate one or two masks into local
 * arrays in tile order, then map the samples pixel by pixel. Dividing by a mask, applying the tone
 * curve and scaling by a mask are separate passes. The remaining functions find the value range of
 * a mask plane and remap values linearly from one range to another.
 */
#include "MaskTile.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <initializer_list>

#include "UlwCommon.h"

namespace morv {
namespace shadow {

namespace {

// Integer part and fraction of a mask position; at or past the last index
// the last index with no fraction.
inline void MaskIndex(float pos, int32_t size, int32_t* index, float* fraction) {
  // Below size - 1 the index has a right-hand neighbour to interpolate with. With size 50 and step
  // 0.5, pixel 97 lies at 48.5 and gives index 48, fraction 0.5; pixels 98 and 99 both give index
  // 49, fraction 0. Only the upper end is limited, so pos must not be negative.
  if (pos < static_cast<float>(size - 1)) {
    *index = floorIndex(pos);
    *fraction = pos - static_cast<float>(*index);
  } else {
    *index = size - 1;
    *fraction = 0.0f;
  }
}

}  // namespace

void sampleMaskTile(float out[kTileSamples], const float* mask, const UlwImageInfo& info,
                    const UlwTilePosition& tile) {
  int32_t x0 = kTileSide * tile.tileIndex + tile.originX;
  int32_t y0 = kTileSide * tile.tileRow + tile.originY;
  // With a width of 100, 16-pixel tiles and a zero origin, the seventh tile starts at 84 instead
  // of 96 and so overlaps the sixth.
  if (tile.tileIndex == tile.tilesInRow - 1) x0 = info.width - kTileSide + tile.originX;
  if (tile.tileRow == tile.tileRows - 1) y0 = info.height - kTileSide + tile.originY;
  const float step = tile.maskToImageStep;
  const int32_t stride = info.downWidth;
  int32_t cols[kTileSide];
  float fxs[kTileSide];
  for (int32_t j = 0; j < kTileSide; ++j) {
    MaskIndex(static_cast<float>(x0 + j) * step, info.downWidth, &cols[j], &fxs[j]);
  }
  for (int32_t i = 0; i < kTileSide; ++i) {
    int32_t row;
    float fy;
    MaskIndex(static_cast<float>(y0 + i) * step, info.downHeight, &row, &fy);
    const float* top = mask + static_cast<size_t>(row) * stride;
    // A neighbour beyond a zero fraction is not read: this side repeats.
    const float* bottom = fy > 0.0f ? top + stride : top;
    for (int32_t j = 0; j < kTileSide; ++j) {
      const int32_t c = cols[j];
      const int32_t c1 = fxs[j] > 0.0f ? c + 1 : c;
      out[i * kTileSide + j] = bilinear4(top[c], top[c1], bottom[c], bottom[c1], fxs[j], fy);
    }
  }
}

void applyScannerMaskTile(FloatTile tile, const float* adjustedMask, const float* stretchedMask,
                          const float* gammaTable, float dhStrength, const UlwImageInfo& info,
                          const UlwTilePosition& position) {
  float e[kTileSamples], s[kTileSamples];
  sampleMaskTile(e, adjustedMask, info, position);
  sampleMaskTile(s, stretchedMask, info, position);
  const float top = static_cast<float>(info.maxLevel);
  const float a = 1023.0f / top;
  const float g = info.maskMax2 / top;
  const bool gamma = dhStrength > 1.0f;
  for (int32_t i = 0; i < kTileSamples; ++i) {
    for (int ch = 0; ch < 3; ++ch) {
      const float numerator = info.stretch * tile[ch][i] + info.stretchOffset;
      float f;
      if (e[i] > 0.0f) {
        f = numerator / e[i] * g;
      } else {
        // A zero adjusted mask (SB = 1 at the mask's minimum): the quotient
        // is infinite; keep its sign without producing NaN.
        f = numerator > 0.0f ? 1.0f : (numerator < 0.0f ? -FLT_MAX : 0.0f);
      }
      if (f > 1.0f) f = 1.0f;
      // Only positive quotients are raised to the power, since a negative base with a fractional
      // exponent would give NaN. Negative ones pass on unchanged, as the limit above works only at
      // the upper end.
      if (gamma && s[i] > 0.0f && f > 0.0f) {
        f = std::pow(f, lutInterpolate(a * s[i], gammaTable, 1023));
      }
      tile[ch][i] = f * info.unstretch + info.maskMin1;
    }
  }
}

void divideByMaskTile(FloatTile tile, const float* mask, const UlwImageInfo& info,
                      const UlwTilePosition& position) {
  float m[kTileSamples];
  sampleMaskTile(m, mask, info, position);
  for (int32_t i = 0; i < kTileSamples; ++i) {
    const bool usable = m[i] > kEpsilon;
    const float f = usable ? 1.0f / m[i] : 0.0f;
    for (int ch = 0; ch < 3; ++ch) tile[ch][i] = usable ? tile[ch][i] * f : 1.0f;
  }
}

void applyToneCurveTile(FloatTile tile, const float* unadjustedMask, const float* toneCurve,
                        float anchorGain, const UlwImageInfo& info,
                        const UlwTilePosition& position) {
  float s[kTileSamples];
  sampleMaskTile(s, unadjustedMask, info, position);
  const float a = 1023.0f / static_cast<float>(info.maxLevel);
  for (int32_t i = 0; i < kTileSamples; ++i) {
    if (!(s[i] > 0.0f)) continue;
    const float t = a * s[i];
    // A curve with value t / 1023 leaves just anchorGain. With gain 1, t = 511.5 and a curve value
    // of 0.25, factor is 0.25 * 1023 / 511.5 = 0.5, and a sample of 0.4 moves to 1 - 0.6 * 0.5 =
    // 0.7. Samples at 1 stay there whatever the factor.
    const float factor = anchorGain * lutInterpolate(t, toneCurve, 1023) * 1023.0f / t;
    for (int ch = 0; ch < 3; ++ch) {
      const float p = tile[ch][i];
      if (p > 0.0f) tile[ch][i] = 1.0f + (p - 1.0f) * factor;
    }
  }
}

void scaleByMaskTile(FloatTile tile, const float* mask, const UlwImageInfo& info,
                     const UlwTilePosition& position) {
  float m[kTileSamples];
  sampleMaskTile(m, mask, info, position);
  for (int32_t i = 0; i < kTileSamples; ++i) {
    // Undoes divideByMaskTile when given the same mask, except where the mask was too small to
    // divide by: those pixels end at 0.
    const float f = m[i] > kEpsilon ? m[i] : 0.0f;
    for (int ch = 0; ch < 3; ++ch) tile[ch][i] *= f;
  }
}

namespace {

void RangeOver(const float* mask, int32_t stride, int32_t rowLow, int32_t rowHigh,
               int32_t colLow, int32_t colHigh, float* largest, float* smallest) {
  float mx = -3.4028235e38f, mn = 3.4028235e38f;
  for (int32_t r = rowLow; r < rowHigh; ++r) {
    const float* row = mask + static_cast<size_t>(r) * stride;
    for (int32_t c = colLow; c < colHigh; ++c) {
      // NaN fails both comparisons, so such samples do not affect the range.
      if (row[c] > mx) mx = row[c];
      if (row[c] < mn) mn = row[c];
    }
  }
  *largest = mx;
  *smallest = mn;
}

}  // namespace

void findMaskRange(const float* mask, float* largest, float* smallest, const UlwImageInfo& info) {
  RangeOver(mask, info.downWidth, 0, info.interiorHeight, 0, info.interiorWidth, largest,
            smallest);
}

void findMaskRangeCentral(const float* mask, float* largest, float* smallest,
                          const UlwImageInfo& info) {
  const int32_t h = info.interiorHeight, w = info.interiorWidth;
  // The upper bounds are exclusive: a height of 50 covers rows 3 to 46. A side of 2 or less leaves
  // no samples, so largest comes back below smallest.
  RangeOver(mask, info.downWidth, static_cast<int32_t>(0.05f * h) + 1,
            static_cast<int32_t>(0.95f * h), static_cast<int32_t>(0.05f * w) + 1,
            static_cast<int32_t>(0.95f * w), largest, smallest);
}

void remapMaskValues(float* values, int32_t count, float inLow, float inHigh, float lo,
                     float hi) {
  for (int32_t i = 0; i < count; ++i) {
    // With 50 .. 250 mapped to 0 .. 100, 150 becomes 50, and 260 becomes 105 and is cut to 100.
    // inLow and inHigh must differ: a 0 / 0 here gives NaN, which passes both limits.
    float v = lo + (values[i] - inLow) * (hi - lo) / (inHigh - inLow);
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    values[i] = v;
  }
}

}  // namespace shadow
}  // namespace morv
