/*
 * Checks the downsizing against results that can be worked out by hand, using constant tiles,
 * masks of ones and planes of known values. The tile loops follow the order of a pass: put the
 * tile position into the parameters, reduce the tile to a small block, then add the block to the
 * plane there. Blocks of neighbouring tiles overlap and are summed, so a cell is complete only
 * once the tiles touching it have been added, and cells at the image edge stay short until the
 * borders are mirrored.
 */
#include "Downsizing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace morv::grain {
namespace {

GrainImageBlock DownsizedBlock(int tilesX, int tilesY, int factor) {
  GrainImageBlock b;
  b.channelCount = 3;
  b.width = 16 * tilesX;
  b.height = 16 * tilesY;
  b.downsizedWidth = 16 * tilesX / factor;
  b.downsizedHeight = 16 * tilesY / factor;
  return b;
}

// Runs the downsizing over a constant image of tilesX x tilesY tiles.
std::vector<float> DownsizeConstant(int tilesX, int tilesY, bool by8, float value) {
  GrainImageBlock block = DownsizedBlock(tilesX, tilesY, by8 ? 8 : 4);
  GrainParams params;
  params.tileRows = tilesY;
  params.tilesPerRow = tilesX;
  std::vector<float> planes(static_cast<size_t>(block.downsizedWidth) * block.downsizedHeight * 3, 0.0f);
  std::vector<float> tile(768, value);
  float blocks[75];
  Downsizer d;
  bool first = true;
  for (int r = 0; r < tilesY; ++r)
    for (int c = 0; c < tilesX; ++c) {
      params.tileRow = r;
      params.tileColumn = c;
      if (by8) {
        d.downsizeTileBy8(tile.data(), blocks, block, first);
        Downsizer::addBlockBy8(blocks, planes.data(), block, params);
      } else {
        d.downsizeTileBy4(tile.data(), blocks, block, first);
        Downsizer::addBlockBy4(blocks, planes.data(), block, params);
      }
      first = false;
    }
  mirrorPlaneBorders(planes.data(), block.downsizedWidth, block.downsizedHeight, 6, 3);
  return planes;
}

// Both cases give planes of 24 x 24 cells: 16 * 12 / 8 and 16 * 6 / 4. The loops cover the whole
// plane, so the mirrored borders must come out right as well.
TEST(Downsizing, ConstantImageGivesConstantInterior) {
  for (bool by8 : {false, true}) {
    const int tiles = by8 ? 12 : 6;
    const std::vector<float> planes = DownsizeConstant(tiles, tiles, by8, 1000.0f);
    const int w = 16 * tiles / (by8 ? 8 : 4);
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_NEAR(planes[static_cast<size_t>(w) * w * c + w * y + x], 1000.0f, 1e-2) << by8 << " " << y << "," << x;
  }
}

TEST(Downsizing, LastTileRowAndColumnAreNotAdded) {
  // 2 x 2 tiles: only the top-left block lands in the planes.
  const std::vector<float> planes = DownsizeConstant(2, 2, false, 8.0f);
  // The plane is 16 * 2 / 4 = 8 cells wide and a block 5 x 5, hence 25. These figures also need
  // the mirroring to leave a plane narrower than two borders of 6 as it is.
  int nonZero = 0;
  for (int i = 0; i < 64; ++i) nonZero += planes[i] != 0.0f;
  EXPECT_EQ(nonZero, 25);
  EXPECT_NEAR(planes[8 * 1 + 1], 8.0f, 1e-5);
  // At the corner the weights falling inside the tile come to 0.625 per axis, so the cell holds 8
  // * 0.390625 = 3.125.
  EXPECT_NEAR(planes[0], 8.0f * (0.25f + 0.25f + 0.125f) * (0.25f + 0.25f + 0.125f), 1e-5);
}

// All three calls carry the first-tile flag, so the weights expected below hold only if a repeated
// set-up does not scale them again.
TEST(Downsizing, KernelsAreNormalisedOnce) {
  Downsizer d;
  GrainImageBlock block = DownsizedBlock(1, 1, 4);
  float tile[768] = {}, blocks[75];
  d.downsizeTileBy4(tile, blocks, block, true);
  d.downsizeTileBy4(tile, blocks, block, true);
  d.downsizeTileBy8(tile, blocks, block, true);
  EXPECT_FLOAT_EQ(d.kernel4()[0], 0.125f);
  EXPECT_FLOAT_EQ(d.kernel4()[2], 0.25f);
  EXPECT_FLOAT_EQ(d.kernel8()[0], 1.0f / 16);
}

// Ignores the levels, so a gathered sample counts as 1 whatever the rows hold.
float One(float, float, float) { return 1.0f; }

TEST(Downsizing, MaskTilesOfOnes) {
  GrainImageBlock block;
  block.width = 64;
  block.height = 48;
  GrainParams params;
  std::vector<float> plane(32 * 24, 0.0f);
  std::vector<uint16_t> rowsData(48 * 16, 7);
  const uint16_t* rows[48];
  for (int i = 0; i < 48; ++i) rows[i] = rowsData.data() + 16 * i;
  float tile[256], b9[81];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      params.tileRow = r;
      params.tileColumn = c;
      Downsizer::gatherMaskTile(rows, tile, block, params, One);
      Downsizer::downsizeMaskTile(tile, b9);
      Downsizer::addMaskBlock(b9, plane.data(), block, params);
    }
  EXPECT_FLOAT_EQ(plane[32 * 5 + 5], 1.0f);
  EXPECT_FLOAT_EQ(plane[32 * 8 + 8], 1.0f);   // where four blocks meet
  // A quarter of the weight falls outside the image here, and no neighbouring tile makes up for
  // it.
  EXPECT_FLOAT_EQ(plane[32 * 0 + 5], 0.75f);  // first row before the fix-up
  EXPECT_FLOAT_EQ(plane[32 * 5 + 0], 0.75f);

  // At the last tile column of an image 40 wide only 8 samples per row count.
  block.width = 40;
  // Tile column 2 starts at sample 32, and 40 - 32 leaves samples 0 to 7.
  params.tileRow = 0;
  params.tileColumn = 2;
  Downsizer::gatherMaskTile(rows, tile, block, params, One);
  EXPECT_EQ(tile[7], 1.0f);
  EXPECT_EQ(tile[8], 0.0f);
}

TEST(Downsizing, MirroringAndMedian) {
  const int w = 20, h = 16;
  std::vector<float> p(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[w * y + x] = static_cast<float>(100 * y + x);
  // The reflection repeats the edge cell: border cell 5 - k takes cell 6 + k, so 0 takes 11, and
  // on the right 19 takes 8.
  mirrorPlaneBorders(p.data(), w, h, 6, 1);
  EXPECT_EQ(p[w * 8 + 5], p[w * 8 + 6]);
  EXPECT_EQ(p[w * 8 + 0], p[w * 8 + 11]);
  EXPECT_EQ(p[w * 8 + 19], p[w * 8 + 8]);
  EXPECT_EQ(p[w * 0 + 7], p[w * 11 + 7]);

  // A constant plane stays constant; a single impulse is removed.
  std::vector<float> q(30 * 30, 5.0f), scratch(30 * 30);
  q[30 * 15 + 15] = 1000.0f;
  medianFilterPlanes(q.data(), scratch.data(), 30, 30, 1);
  for (float v : q) ASSERT_EQ(v, 5.0f);
  // Median of distinct values: the 13th smallest.
  std::vector<float> r(30 * 30);
  // Values repeat only at index gaps that are multiples of 101. Inside a 5 x 5 window the gaps are
  // 30 * dy + dx with both at most 4, which pass from 94 to 116, so its 25 values differ.
  for (int i = 0; i < 900; ++i) r[i] = static_cast<float>((i * 37) % 101);
  std::vector<float> before = r;
  medianFilterPlanes(r.data(), scratch.data(), 30, 30, 1);
  std::vector<float> win;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) win.push_back(before[30 * (10 + dy) + 10 + dx]);
  std::nth_element(win.begin(), win.begin() + 12, win.end());
  EXPECT_EQ(r[30 * 10 + 10], win[12]);
}

}  // namespace
}  // namespace morv::grain
