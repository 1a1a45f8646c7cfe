/*
 * Checks how 16 x 16 three-channel tiles move between packed buffers, 48 separate row pointers and
 * whole planes, and what happens to the values on the way. The stores differ in rounding: the
 * plain float store rounds ties to even and keeps the low 16 bits, the accumulating one takes off
 * a half first, and the clamped one cuts off fractions and limits the result to the image's range.
 * The tests share a set of rows with their pointers and an image block that supplies the level
 * range and gains.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EngineState.h"
#include "TileTransfer.h"

namespace {

using morv::kTileSamples;

// Three channels of 16 rows of 16 samples, each row its own vector, and the
// 48 row pointers into them.
struct Rows {
  std::vector<std::vector<uint16_t>> rows;
  // Taken once in the constructor, so they hold as long as no inner vector is resized.
  uint16_t* pointers[48];
  explicit Rows(uint16_t value) : rows(48, std::vector<uint16_t>(16, value)) {
    for (int i = 0; i < 48; ++i) pointers[i] = rows[i].data();
  }
};

morv::ImageBlock Image(uint32_t bits) {
  morv::ImageBlock image{};
  image.channels = 3;
  image.levelCount = 1u << bits;
  image.maxLevel = image.levelCount - 1;
  image.gains[0] = 2.0f;
  image.gains[1] = 0.5f;
  image.gains[2] = 1.0f;
  return image;
}

TEST(TileTransfer, StoreRoundingRules) {
  const morv::ImageBlock image = Image(16);
  struct Case {
    float value;
    uint16_t before;
    int32_t accumulate;
    uint16_t after;
  };
  const Case cases[] = {
      {3.0f, 100, 1, 102},    // 2.5 rounds to 2
      {2.0f, 100, 1, 102},    // 1.5 rounds to 2
      {-1.0f, 100, 1, 98},
      {10.0f, 65530, 1, 4},   // 9.5 rounds to 10; wraps
      {2.5f, 9, 0, 2},        // plain: ties to even
      {3.5f, 9, 0, 4},
      {65536.0f, 9, 0, 0},    // low 16 bits
  };
  for (const Case& c : cases) {
    Rows rows(c.before);
    std::vector<float> tile(3 * kTileSamples, c.value);
    // When accumulating, the store takes 0.5 off, rounds and adds to what is there: -1.0 becomes
    // -1.5, rounds to -2, and 100 turns into 98.
    morv::storeTileFloat(tile.data(), rows.pointers, image, c.accumulate);
    EXPECT_EQ(rows.rows[0][0], c.after) << c.value << " acc " << c.accumulate;
    EXPECT_EQ(rows.rows[47][15], c.after);
  }
}

// Every sample of a tile of different values (ties, negatives, sums that
// wrap) lands in its own place with its own rounding, plain and added.
TEST(TileTransfer, StoresKeepEverySamplesPlace) {
  const morv::ImageBlock image = Image(16);
  std::vector<float> tile(3 * kTileSamples);
  for (int i = 0; i < 3 * kTileSamples; ++i) {
    // Half steps from -30 to 75, with 65500 added to every seventh sample, which puts those
    // between 65470 and 65575, on both sides of the 16-bit limit.
    tile[i] = static_cast<float>((i * 37) % 211) * 0.5f - 30.0f + (i % 7 == 0 ? 65500.0f : 0.0f);
  }
  for (int32_t accumulate : {0, 1}) {
    Rows rows(0);
    for (int r = 0; r < 48; ++r) {
      for (int x = 0; x < 16; ++x) rows.rows[r][x] = static_cast<uint16_t>((r * 16 + x) * 113);
    }
    // A snapshot through its rows alone: the copied pointers still lead to the rows being stored
    // into.
    const Rows before = rows;
    morv::storeTileFloat(tile.data(), rows.pointers, image, accumulate);
    for (int r = 0; r < 48; ++r) {
      for (int x = 0; x < 16; ++x) {
        const float v = tile[r * 16 + x];
        const auto rounded = static_cast<int32_t>(std::nearbyint(accumulate ? v - 0.5f : v));
        const auto expected =
            static_cast<uint16_t>(accumulate ? before.rows[r][x] + rounded : rounded);
        ASSERT_EQ(rows.rows[r][x], expected) << "row " << r << " column " << x << " acc " << accumulate;
      }
    }
  }
}

TEST(TileTransfer, ClampedStores) {
  const morv::ImageBlock image = Image(12);
  struct Case {
    float value;
    uint16_t stored;
  };
  // Fractions are cut off rather than rounded: 17.9 is stored as 17.
  for (const Case& c : {Case{0.0f, 0}, Case{-3.0f, 0}, Case{4095.0f, 4095},
                        Case{4095.001f, 4095}, Case{17.9f, 17}}) {
    Rows rows(1);
    std::vector<float> tile(3 * kTileSamples, c.value);
    morv::storeTileClamped(tile.data(), rows.pointers, image);
    EXPECT_EQ(rows.rows[20][3], c.stored) << c.value;
  }
  // Scaled: the gain of the first tile holds for the following ones.
  Rows rows(0);
  std::vector<float> tile(3 * kTileSamples, 100.0f);
  morv::storeTileScaledClamped(tile.data(), rows.pointers, image, 1, 2.0f);
  EXPECT_EQ(rows.rows[0][0], 200);
  EXPECT_FLOAT_EQ(tile[0], 200.0f);
  // The call before left its scaled values in the tile, so it is filled afresh; 3000 scaled then
  // passes 4095 and is clamped.
  std::fill(tile.begin(), tile.end(), 3000.0f);
  morv::storeTileScaledClamped(tile.data(), rows.pointers, image, 0, 5.0f);
  EXPECT_EQ(rows.rows[0][0], 4095);
}

TEST(TileTransfer, GainsBlendAndRescale) {
  const morv::ImageBlock image = Image(16);
  std::vector<float> tile(3 * kTileSamples, 10.0f);
  tile[0] = -0.0f;
  tile[1] = -5.0f;
  tile[3] = std::nanf("");
  tile[6] = 3.0f;
  morv::applyChannelGains(tile.data(), image);
  EXPECT_EQ(tile[0], 0.0f);
  // Negative zero compares equal to zero, so the sign bit needs a check of its own.
  EXPECT_FALSE(std::signbit(tile[0]));
  EXPECT_EQ(tile[1], 0.0f);
  EXPECT_FLOAT_EQ(tile[2], 20.0f);
  EXPECT_EQ(tile[3], 0.0f);
  EXPECT_FALSE(std::signbit(tile[3]));
  EXPECT_FLOAT_EQ(tile[6], 6.0f);
  EXPECT_FLOAT_EQ(tile[kTileSamples], 5.0f);

  std::vector<float> acquisition(kTileSamples, 300.0f), processed(kTileSamples, 0.25f),
      weight(kTileSamples, 1.0f);
  weight[1] = 0.0f;
  acquisition[2] = 65535.0f;
  // Weight 1 takes the scaled acquisition, 300 / 1000 = 0.3; weight 0 keeps the processed 0.25;
  // 65535 / 1000 would be about 65.5 and stops at 1.
  morv::blendTileIntoPlane(acquisition.data(), processed.data(), weight.data(), 1.0f / 1000.0f);
  EXPECT_FLOAT_EQ(processed[0], 0.3f);
  EXPECT_FLOAT_EQ(processed[1], 0.25f);
  EXPECT_FLOAT_EQ(processed[2], 1.0f);  // clamped

  Rows rows(49150);
  rows.rows[1][1] = 0;
  // Inside the corner 49150 comes out as 4095, the top level of 12 bits, and zero stays zero.
  morv::rescaleOutputRows(rows.pointers, Image(12));
  EXPECT_EQ(rows.rows[0][0], 4095);
  EXPECT_EQ(rows.rows[1][1], 0);
  EXPECT_EQ(rows.rows[0][8], 49150);  // outside the corner of 8 x 4
  EXPECT_EQ(rows.rows[4][0], 49150);
}

TEST(TileTransfer, PlanesAndGathers) {
  morv::ImageBlock image = Image(16);
  image.planeStride = 64;
  image.planeHeight = 64;
  morv::ParameterRecord params{};
  params.tileRow = 2;
  params.tileIndex = 1;
  std::vector<float> plane(64 * 64, 0.0f), block(kTileSamples);
  for (int i = 0; i < kTileSamples; ++i) block[i] = static_cast<float>(i);
  // Tile row 2 and tile index 1 put the tile's corner at row 32, column 16 of the plane, which is
  // sample 32 * 64 + 16 = 2064.
  morv::scatterTileToPlaneScaled(block.data(), plane.data(), image, params, 2.0f);
  EXPECT_FLOAT_EQ(plane[32 * 64 + 16], 0.0f);
  EXPECT_FLOAT_EQ(plane[(32 + 15) * 64 + 16 + 15], 2.0f * 255);
  std::vector<float> back(kTileSamples);
  // Halving undoes the doubling exactly in binary floating point, so the comparison below can ask
  // for equality.
  morv::fetchTileFromPlaneScaled(plane.data(), back.data(), image, params, 0.5f);
  EXPECT_EQ(back, block);

  Rows rows(0);
  for (int r = 0; r < 48; ++r) {
    for (int x = 0; x < 16; ++x) rows.rows[r][x] = static_cast<uint16_t>(r * 16 + x);
  }
  std::vector<uint16_t> tile16(3 * kTileSamples);
  morv::gatherTile16(rows.pointers, tile16.data(), image);
  for (int i = 0; i < 3 * kTileSamples; ++i) ASSERT_EQ(tile16[i], i);
  std::vector<float> tileFloat(3 * kTileSamples);
  morv::gatherTileFloat(rows.pointers, tileFloat.data(), image);
  EXPECT_FLOAT_EQ(tileFloat[700], 700.0f);
  Rows out(5);
  // Integers are added as they stand, without the half that the accumulating float store takes
  // off: 767 onto 5 gives 772.
  morv::storeTile16(tile16.data(), out.pointers, image, 1);
  EXPECT_EQ(out.rows[47][15], 767 + 5);
}

}  // namespace
