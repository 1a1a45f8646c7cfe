/*
 * Checks the steps that apply a coarse mask to 16 x 16 tiles: sampling the mask at a tile's
 * position, dividing and scaling by it, the scanner mask, the tone curve and the search for the
 * mask's range. Fixture supplies the image description, the tile position and a mask whose values
 * encode their own coordinates, so a wrong position shows up as a readable number. The tile steps
 * work in place, so later calls in a test start from the results of earlier ones.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "MaskTile.h"

namespace morv {
namespace shadow {
namespace {

using Plane = std::vector<float>;

// A mask whose sample at (row, column) is 1000 * row + column, of the image
// size (step 1), so that sampled values name the positions they came from.
struct Fixture {
  UlwImageInfo info;
  UlwTilePosition pos;
  Plane mask;
  Fixture(int w, int h, float step, int mw, int mh) {
    info.width = w;
    info.height = h;
    info.maxLevel = 65535;
    info.downWidth = mw;
    info.downHeight = mh;
    info.interiorWidth = mw;
    info.interiorHeight = mh;
    pos.maskToImageStep = step;
    // Tile counts round up, so 40 pixels give (40 + 15) / 16 = 3 tiles, the last of them partial.
    pos.tileRows = (h + 15) / 16;
    pos.tilesInRow = (w + 15) / 16;
    mask.resize(mw * mh);
    for (int r = 0; r < mh; ++r)
      for (int c = 0; c < mw; ++c) mask[r * mw + c] = 1000.0f * r + c;
  }
};

TEST(SampleMaskTile, LastTileOfARowIsMovedBackToEndOnTheLastPixel) {
  Fixture f(40, 40, 1.0f, 40, 40);
  f.pos.originX = 0;
  f.pos.tileRow = 0;
  // Tile 2 would cover pixels 32 to 47 of a 40-pixel row. It is shifted to 24 to 39 instead,
  // overlapping tile 1, so that it stays 16 wide without reading past the mask.
  f.pos.tileIndex = 2;  // the last of three
  float out[kTileSamples];
  sampleMaskTile(out, f.mask.data(), f.info, f.pos);
  EXPECT_EQ(out[0], 24.0f);
  EXPECT_EQ(out[15], 39.0f);
  f.pos.tileIndex = 1;
  sampleMaskTile(out, f.mask.data(), f.info, f.pos);
  EXPECT_EQ(out[0], 16.0f);
  // Rows follow the same rule: tile row 2 starts at row 24 instead of 32, while tile index 1 still
  // starts at column 16.
  f.pos.tileRow = 2;  // last tile row
  sampleMaskTile(out, f.mask.data(), f.info, f.pos);
  EXPECT_EQ(out[0], 24000.0f + 16.0f);
}

TEST(SampleMaskTile, InterpolatesInsideAndClampsAtTheLastMaskRowAndColumn) {
  Fixture f(32, 32, 0.5f, 16, 16);
  f.pos.tileRow = 1;
  f.pos.tileIndex = 1;
  float out[kTileSamples];
  sampleMaskTile(out, f.mask.data(), f.info, f.pos);
  // Pixel (16 + 1, 16 + 1) lies half-way between mask samples 8 and 9.
  EXPECT_FLOAT_EQ(out[1 * 16 + 1], 8500.0f + 8.5f);
  // Pixels 30 and 31 map to 15 and 15.5: the last row and column, as is.
  EXPECT_FLOAT_EQ(out[14 * 16 + 14], 15015.0f);
  // Position 15.5 would need a mask sample 16, which does not exist, so sample 15 is used
  // unblended.
  EXPECT_FLOAT_EQ(out[15 * 16 + 15], 15015.0f);
}

TEST(MaskTileSteps, ZeroMaskGivesOneWhenDividingAndZeroWhenScaling) {
  Fixture f(16, 16, 1.0f, 16, 16);
  Plane mask(256, 2.0f);
  mask[5] = 0.0f;
  // A tiny value must count as zero: a real division would give 8e8 rather than 1.
  mask[6] = 1e-8f;
  FloatTile tile;
  for (int ch = 0; ch < 3; ++ch)
    for (int i = 0; i < kTileSamples; ++i) tile[ch][i] = 8.0f;
  divideByMaskTile(tile, mask.data(), f.info, f.pos);
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(tile[ch][4], 4.0f);
    EXPECT_EQ(tile[ch][5], 1.0f);
    EXPECT_EQ(tile[ch][6], 1.0f);
  }
  // Scaling runs on the divided tile. Sample 4 returns from 4 to 8, while samples 5 and 6 go from
  // 1 to exactly 0, so the near-zero mask is cut off here too.
  scaleByMaskTile(tile, mask.data(), f.info, f.pos);
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(tile[ch][4], 8.0f);
    EXPECT_EQ(tile[ch][5], 0.0f);
    EXPECT_EQ(tile[ch][6], 0.0f);
  }
}

TEST(ScannerMaskTile, MinimumStaysAndFullFractionReachesTheTop) {
  Fixture f(16, 16, 1.0f, 16, 16);
  f.info.maxLevel = 255;
  const float mn1 = 20.0f, k = 2.0f;
  // These three belong together: 2 * v - 40 maps the minimum 20 to 0, and 127.5 turns a fraction
  // back into a distance above that minimum.
  f.info.stretch = k;
  f.info.stretchOffset = -k * mn1;
  f.info.unstretch = 255.0f / k;
  f.info.maskMin1 = mn1;
  f.info.maskMax2 = 255.0f;
  // A table filled with one value makes the exponent 2 wherever it is looked up.
  Plane adjusted(256, 100.0f), stretched(256, 100.0f), table(1024, 2.0f);
  FloatTile tile;
  for (int ch = 0; ch < 3; ++ch) {
    tile[ch][0] = mn1;     // f = 0
    tile[ch][1] = 120.0f;  // f = 2 * 100 / 100 -> limited to 1
    tile[ch][2] = 45.0f;   // f = 0.5
  }
  // At strength 1 the exponent is not applied, so 45 gives (90 - 40) / 100 = 0.5 and ends at 20 +
  // 63.75 = 83.75.
  applyScannerMaskTile(tile, adjusted.data(), stretched.data(), table.data(), 1.0f, f.info, f.pos);
  EXPECT_FLOAT_EQ(tile[0][0], mn1);
  EXPECT_FLOAT_EQ(tile[1][1], mn1 + 255.0f / k);
  EXPECT_FLOAT_EQ(tile[2][2], mn1 + 0.5f * 255.0f / k);
  // With a DH strength above 1 the fraction takes the table's exponent.
  for (int ch = 0; ch < 3; ++ch) tile[ch][2] = 45.0f;
  applyScannerMaskTile(tile, adjusted.data(), stretched.data(), table.data(), 2.0f, f.info, f.pos);
  // The fraction 0.5 squared is 0.25, which gives 20 + 31.875 = 51.875.
  EXPECT_FLOAT_EQ(tile[0][2], mn1 + 0.25f * 255.0f / k);
  // A zero adjusted mask (SB = 1) gives no NaN.
  Plane zero(256, 0.0f);
  for (int ch = 0; ch < 3; ++ch) tile[ch][3] = mn1;
  // Sample 3 would be 0 / 0 and must come out at the minimum; sample 1 has a positive numerator
  // and must still reach the top.
  applyScannerMaskTile(tile, zero.data(), stretched.data(), table.data(), 2.0f, f.info, f.pos);
  EXPECT_EQ(tile[0][3], mn1);
  EXPECT_FLOAT_EQ(tile[0][1], mn1 + 255.0f / k);
}

TEST(ToneCurveTile, LinearCurveWithUnitGainLeavesTheTileAndGainScalesDistanceFromOne) {
  Fixture f(16, 16, 1.0f, 16, 16);
  f.info.maxLevel = 1023;
  Plane curve(1024), mask(256, 300.0f);
  // An identity curve: level i maps to i / 1023, so at unit gain the step must change nothing.
  for (int i = 0; i < 1024; ++i) curve[i] = i / 1023.0f;
  FloatTile tile;
  for (int ch = 0; ch < 3; ++ch)
    for (int i = 0; i < kTileSamples; ++i) tile[ch][i] = 1.4f;
  applyToneCurveTile(tile, mask.data(), curve.data(), 1.0f, f.info, f.pos);
  EXPECT_NEAR(tile[0][0], 1.4f, 1e-5);
  applyToneCurveTile(tile, mask.data(), curve.data(), 2.0f, f.info, f.pos);
  // The distance from 1 doubles: 1 + 2 * 0.4 = 1.8.
  EXPECT_NEAR(tile[1][7], 1.8f, 1e-5);
}

TEST(FindMaskRange, EmptyAreaGivesTheStartValues) {
  Fixture f(16, 16, 1.0f, 4, 4);
  float mx, mn;
  findMaskRange(f.mask.data(), &mx, &mn, f.info);
  EXPECT_EQ(mx, 3003.0f);
  EXPECT_EQ(mn, 0.0f);
  f.info.interiorWidth = 0;
  findMaskRange(f.mask.data(), &mx, &mn, f.info);
  // With no samples the maximum ends below the minimum, which is how a caller can tell an empty
  // area from a real range.
  EXPECT_EQ(mx, -FLT_MAX);
  EXPECT_EQ(mn, FLT_MAX);
}

}  // namespace
}  // namespace shadow
}  // namespace morv
