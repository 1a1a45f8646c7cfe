/*
 * Checks how one tone table per channel is composed and then applied to 16-bit blocks, float
 * blocks and rows of 16-bit samples, each changed in place. The image holds the tables and the
 * plane ranges. Scale and minimum are taken from it on a phase's first tile and kept in the phase
 * state, so a call with flag 0, or on a single line, depends on an earlier first-tile call with
 * the same state. The last tests build tables from whole planes, among them planes without a range
 * and an unknown mode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ColourPhases.h"
#include "FinalToneTables.h"
#include "LocalColourTables.h"
#include "SyntheticImages.h"
#include "TableLookup.h"

namespace morv::colour {
namespace {

TEST(FinalToneTables, ToeOfStrength004) {
  struct Case {
    float y, expected;
  };
  // The toe meets its line at y = 2b = 0.08, where 0.04 + 0.96 * 0.08 = 0.1168. Halfway there, at
  // 0.04, w is 0.5 and the line's 0.0784 is lowered by 0.04 * 0.25 to 0.0684.
  const Case cases[] = {{0.0f, 0.0f}, {0.08f, 0.1168f}, {0.5f, 0.52f}, {1.0f, 1.0f},
                        {0.04f, 0.04f + 0.96f * 0.04f - 0.04f * 0.25f}};
  for (const Case& c : cases) EXPECT_NEAR(ApplyToeCurve(c.y, 0.04f), c.expected, 1e-6f) << c.y;
  // Strength 0 has to return before the division by 2b, and gives y back exactly.
  EXPECT_EQ(ApplyToeCurve(0.3f, 0.0f), 0.3f);
  // Slope 2 - b at 0.
  EXPECT_NEAR(ApplyToeCurve(1e-4f, 0.04f) / 1e-4f, 1.96f, 1e-3f);
}

TEST(FinalToneTables, LookUpHoldsTheEndsAndInterpolates) {
  const float t[4] = {10.0f, 20.0f, 40.0f, 80.0f};
  struct Case {
    float x, expected;
  };
  // Position 2.3 rounds 1.8 to entry 2 with fraction 0.3: 0.7 * 40 + 0.3 * 80 = 52. Position 1.0
  // is a tie, 0.5 going to entry 0, yet a fraction of 1 still lands on entry 1 and gives 20. NaN
  // fails the x > 0 comparison and so takes the first entry.
  const Case cases[] = {{-5.0f, 10.0f}, {0.0f, 10.0f}, {0.25f, 12.5f}, {1.0f, 20.0f},
                        {1.5f, 30.0f}, {2.3f, 52.0f}, {2.99f, 79.6f}, {3.0f, 80.0f},
                        {100.0f, 80.0f}, {NAN, 10.0f}};
  for (const Case& c : cases) EXPECT_NEAR(LookUp(t, 4, c.x), c.expected, 1e-4f) << c.x;
}

// Joins an image to the store that supplies its table memory, so both live equally long. The level
// count is set before Attach, which is handed the image.
struct Fixture {
  ColourImageInfo image;
  testing::FinalTableStore store;
  explicit Fixture(uint32_t maxLevel) {
    image.maxLevel = maxLevel;
    store.Attach(image);
  }
};

TEST(FinalToneTables, IdentityChainComposesToTheIdentity) {
  Fixture f(4095);
  setIdentityToneTables(f.image);
  for (int c = 0; c < 3; ++c) {
    // With minimum 0 and width 4095 each level keeps its place, so an identity chain must return
    // the level itself within 0.02.
    composeFinalTable(c, 0.0f, 4095.0f, f.image, 0.0f, f.image.finalTables[c]);
    for (uint32_t i = 0; i <= 4095; i += 5) ASSERT_NEAR(f.image.finalTables[c][i], float(i), 0.02f);
  }
  // Flag-1 form: levels through the range (d, g).
  composeFinalTable(0, 1000.0f, 2000.0f, f.image, 0.0f, f.image.finalTables[0]);
  // The third argument acts as a width, not as an upper end: level 2000 is at (2000 - 1000) / 2000
  // = 0.5. Level 500 falls below 0 and level 3500 reaches 1.25, so both are held at the ends.
  EXPECT_EQ(f.image.finalTables[0][500], 0.0f);
  EXPECT_NEAR(f.image.finalTables[0][2000], 4095.0f * 0.5f, 0.05f);
  EXPECT_NEAR(f.image.finalTables[0][3500], 4095.0f, 1e-3f);
}

TEST(FinalToneTables, SixteenBitTileUsesTheLastEntryAboveN) {
  Fixture f(1023);
  for (int c = 0; c < 3; ++c) {
    // The half-step slope produces exact ties for the rounding to settle, and the offset c tells
    // the channels' tables apart.
    for (int i = 0; i <= 1023; ++i) f.image.finalTables[c][i] = 0.5f * i + c + 0.5f;
  }
  uint16_t tile[3 * 256];
  for (int i = 0; i < 3 * 256; ++i) tile[i] = static_cast<uint16_t>(i * 7);
  tile[0] = 60000;
  tile[256] = 3;  // 0.5 * 3 + 1.5 = 3.0
  tile[1] = 2;    // 1.5 -> ties to even: 2
  tile[2] = 4;    // 2.5 -> 2
  applyFinalTables16(tile, f.image);
  EXPECT_EQ(tile[0], 512);  // 0.5 * 1023 + 0.5 = 512.0
  EXPECT_EQ(tile[256], 3);
  EXPECT_EQ(tile[1], 2);
  EXPECT_EQ(tile[2], 2);
}

TEST(FinalToneTables, FloatTilesMapThroughTheFirstRangeSet) {
  Fixture f(255);
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i <= 255; ++i) f.image.finalTables[c][i] = 2.0f * i;
    // A width of 255 / (c + 1) makes the scale c + 1: the value 110 is 10 above the minimum, lands
    // at position 10, 20 or 30 and reads 20, 40 or 60.
    f.image.planeRange[c] = {100.0f, 100.0f + 255.0f / (c + 1)};
  }
  float tile[3 * 256];
  for (int c = 0; c < 3; ++c) {
    tile[c * 256] = 100.0f + 10.0f;     // position 10 (c + 1)
    tile[c * 256 + 1] = 90.0f;          // below: entry 0
    tile[c * 256 + 2] = 5000.0f;        // beyond n: entry n
  }
  ColourPhaseState state;
  applyFinalTablesFloat(tile, f.image, 1, state);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(tile[c * 256], 20.0f * (c + 1), 1e-3f);
    EXPECT_EQ(tile[c * 256 + 1], 0.0f);
    EXPECT_EQ(tile[c * 256 + 2], 510.0f);
  }
  // The per-channel form agrees.
  float block[256] = {};
  // The block holds one channel's samples from index 0. Flag 0 reuses the scale stored by the call
  // above: 10 * 3 = 30 reads 60.
  block[0] = 110.0f;
  applyFinalTableChannel(block, 2, f.image, 0, state);
  EXPECT_NEAR(block[0], 60.0f, 1e-3f);
}

TEST(FinalToneTables, OutputRowsUseARoundedPositionAndSignedFraction) {
  Fixture f(255);
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i <= 255; ++i) f.image.finalTables[c][i] = static_cast<float>(i * i) / 255.0f;
    f.image.planeRange[c] = {0.0f, 255.0f};
    f.image.inputFactors[c] = 0.5f;
  }
  std::vector<uint16_t> samples(3 * 16 * 16, 0);
  // Rows 0 to 15 belong to channel 0, 16 to 31 to channel 1 and 32 to 47 to channel 2, all in one
  // buffer with a stride of 16.
  uint16_t* rows[48];
  for (int r = 0; r < 48; ++r) rows[r] = &samples[r * 16];
  rows[0][0] = 201;  // e = 100.5: i = 100, f = 0.5
  rows[0][1] = 203;  // e = 101.5: i = 102, f = -0.5
  rows[0][2] = 0;    // e = 0: entry 0
  rows[0][8] = 77;   // outside the corner: untouched
  // Row 5 is outside the mapped area, as column 8 is. The value 77 shows it: mapped, it would be
  // position 38.5 and come out as 6.
  rows[5][0] = 77;
  rows[16][0] = 510;  // e = 255 > n - 0.5: entry n
  ColourPhaseState state;
  applyFinalTablesRows(rows, f.image, 1, state);
  const auto t = [](float i) { return i * i / 255.0f; };
  EXPECT_EQ(rows[0][0], static_cast<uint16_t>(std::nearbyint(0.5f * t(100) + 0.5f * t(101))));
  // The nearest entry is the base, so the fraction may be negative and the weights leave 0 .. 1:
  // 1.5 * 40.8 - 0.5 * 41.604 = 40.398, stored as 40.
  EXPECT_EQ(rows[0][1], static_cast<uint16_t>(std::nearbyint(1.5f * t(102) - 0.5f * t(103))));
  EXPECT_EQ(rows[0][2], 0);
  EXPECT_EQ(rows[0][8], 77);
  EXPECT_EQ(rows[5][0], 77);
  EXPECT_EQ(rows[16][0], 255);
}

// The corner's lines look each stored level up in levels made on the
// phase's first tile: every level must give what the line computes, and a
// later first tile with other scales must not leave the old levels in use.
TEST(FinalToneTables, CornerLevelsGiveWhatTheLineComputes) {
  Fixture f(65535);
  for (int c = 0; c < 3; ++c) {
    for (uint32_t i = 0; i <= 65535; ++i) {
      // Entries run from -900c to 70000 - 900c, so they leave the 16-bit range at the top in each
      // channel and at the bottom in channels 1 and 2. Both ways of mapping must agree there too.
      f.image.finalTables[c][i] = 70000.0f * std::sqrt(static_cast<float>(i) / 65535.0f) - 900.0f * c;
    }
    f.image.planeRange[c] = {1000.0f * c + 300.0f, 52000.0f - 700.0f * c};
    f.image.inputFactors[c] = 0.97f + 0.02f * c;
  }
  std::vector<uint16_t> samples(3 * 16 * 16, 0);
  uint16_t* rows[48];
  for (int r = 0; r < 48; ++r) rows[r] = &samples[r * 16];
  ColourPhaseState state;
  applyFinalTablesRows(rows, f.image, 1, state);
  // Gives the reference value for one level. The fresh state receives just the scales and minima,
  // read from the shared state at the time of the call, so after a later first tile the reference
  // follows the new scales.
  const auto computed = [&](int c, uint16_t v) {
    ColourPhaseState alone;  // no levels made: the line computes
    for (int k = 0; k < 3; ++k) {
      alone.finalScale[k] = state.finalScale[k];
      alone.finalMinimum[k] = state.finalMinimum[k];
    }
    uint16_t line[8];
    std::fill(line, line + 8, v);
    applyFinalTablesLine(line, c, f.image, alone);
    return line[0];
  };
  for (int c = 0; c < 3; ++c) {
    std::vector<uint16_t> line(8);
    // Steps of 8 fill one line at a time and visit each of the 65536 levels once. The counter is
    // 32 bits wide because a 16-bit one would wrap to 0 and never end the loop.
    for (uint32_t v = 0; v <= 65535; v += 8) {
      for (int x = 0; x < 8; ++x) line[x] = static_cast<uint16_t>(v + x);
      applyFinalTablesLine(line.data(), c, f.image, state);
      for (int x = 0; x < 8; ++x) {
        ASSERT_EQ(line[x], computed(c, static_cast<uint16_t>(v + x))) << "channel " << c << " level " << v + x;
      }
    }
  }
  // Another phase's first tile takes other scales: the lines follow them.
  f.image.planeRange[1] = {1300.0f, 20000.0f};  // the same minimum, another scale
  float tile[3 * 256] = {};
  applyFinalTablesFloat(tile, f.image, 1, state);
  uint16_t line[8] = {5000, 9000, 15000, 19000, 30000, 400, 0, 65535};
  uint16_t expected[8];
  // The references must be taken first, because the call below overwrites the line in place.
  for (int x = 0; x < 8; ++x) expected[x] = computed(1, line[x]);
  applyFinalTablesLine(line, 1, f.image, state);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(line[x], expected[x]) << x;
}

TEST(FinalToneTables, GrayLevelAdjustment) {
  ColourImageInfo image;
  image.maxLevel = 1000;
  ColourParameters params;
  // k is 4 (1 - gain), and a level v becomes v - k (v - v * v / n). For 500 of 1000 the bracket is
  // 250, so k = 1 gives 250 and k = -2 gives 1000. The levels 0 and n make the bracket 0 and stay
  // put.
  params.grayLevelGains[0] = 1.0f;   // k = 0: untouched
  params.grayLevelGains[1] = 0.75f;  // k = 1: n/2 -> n/4
  params.grayLevelGains[2] = 1.5f;   // k = -2: lifted, limited to n
  float tile[3 * 256];
  for (int c = 0; c < 3; ++c) {
    tile[c * 256] = 500.0f;
    tile[c * 256 + 1] = 1000.0f;
    tile[c * 256 + 2] = 0.0f;
    tile[c * 256 + 3] = 1234.5f;
  }
  ColourPhaseState state;
  adjustGrayLevelsFloat(tile, image, params, 1, state);
  EXPECT_EQ(tile[0], 500.0f);
  // A gain of 1 skips the limit to n as well, so a value above 1000 survives in channel 0 while
  // the same value in channel 1 is cut.
  EXPECT_EQ(tile[3], 1234.5f);
  EXPECT_FLOAT_EQ(tile[256], 250.0f);
  EXPECT_FLOAT_EQ(tile[257], 1000.0f);
  EXPECT_FLOAT_EQ(tile[258], 0.0f);
  EXPECT_FLOAT_EQ(tile[512], 1000.0f);  // 500 + 2 * 250
  EXPECT_FLOAT_EQ(tile[256 + 3], 1000.0f);  // 1524.5 limited to n

  // The row form is checked in channels 1 and 2, whose first rows are 16 and 32, and has to bring
  // its results back to whole levels.
  std::vector<uint16_t> samples(3 * 256, 0);
  uint16_t* rows[48];
  for (int r = 0; r < 48; ++r) rows[r] = &samples[r * 16];
  rows[16][0] = 500;
  rows[16][1] = 1;   // 1 - (1 - 0.001) = 0.001: 0
  rows[16][2] = 3;   // 3 - (3 - 0.009) = 0.009: 0
  rows[32][0] = 600;  // 600 + 2 * 240 = 1080 > n
  rows[32][1] = 100;  // 100 + 2 * 90 = 280
  adjustGrayLevelsRows(rows, image, params, 1, state);
  EXPECT_EQ(rows[16][0], 250);
  EXPECT_EQ(rows[16][1], 0);
  EXPECT_EQ(rows[16][2], 0);
  EXPECT_EQ(rows[32][0], 1000);
  EXPECT_EQ(rows[32][1], 280);
  EXPECT_TRUE(grayLevelModeActive(7));
  EXPECT_TRUE(grayLevelModeActive(14));
  EXPECT_FALSE(grayLevelModeActive(12));
}

TEST(FinalToneTables, DegenerateImageGetsIdentityTables) {
  // Constant planes have no range, whether they are empty or sit at level 700. Dividing by that
  // range must be avoided, and both cases must end in the same exact identity tables.
  for (float value : {0.0f, 700.0f}) {
    Fixture f(4095);
    f.image.downsizedWidth = 30;
    f.image.downsizedHeight = 28;
    f.image.interiorWidth = 18;
    f.image.interiorHeight = 16;
    std::vector<float> planes(18 * 16 * 3, value);
    ColourParameters params;
    params.coreMode = 12;
    params.constant2 = 0.04f;
    EXPECT_TRUE(buildFinalTables(planes.data(), 0, params, f.image));
    for (int c = 0; c < 3; ++c) {
      for (uint32_t i = 0; i <= 4095; ++i) ASSERT_EQ(f.image.finalTables[c][i], float(i));
      EXPECT_EQ(f.image.planeRange[c].minimum, 0.0f);
      EXPECT_EQ(f.image.planeRange[c].maximum, 4095.0f);
    }
    // A float tile then passes through unchanged.
    float tile[3 * 256];
    // The highest value is 767 * 5 = 3835, inside the range 0 .. 4095 that the tables were given,
    // so the scale is 1 and nothing is held at an end.
    for (int i = 0; i < 3 * 256; ++i) tile[i] = static_cast<float>(i * 5);
    ColourPhaseState state;
    applyFinalTablesFloat(tile, f.image, 1, state);
    for (int i = 0; i < 3 * 256; ++i) ASSERT_NEAR(tile[i], float(i * 5), 1e-3f);
  }
}

TEST(FinalToneTables, UnknownModeIsReportedButTablesAreBuilt) {
  Fixture f(255);
  f.image.downsizedWidth = 40;
  f.image.downsizedHeight = 40;
  f.image.interiorWidth = 28;
  f.image.interiorHeight = 28;
  std::vector<float> planes(28 * 28 * 3);
  for (size_t i = 0; i < planes.size(); ++i) planes[i] = static_cast<float>((i * 37) % 256);
  ColourParameters params;
  params.coreMode = 17;
  // The false return reports the mode and does not mean that the tables are unusable: each entry
  // must still be finite, since a caller may go on to apply them.
  EXPECT_FALSE(buildFinalTables(planes.data(), 1, params, f.image));
  for (int c = 0; c < 3; ++c) {
    for (uint32_t i = 0; i <= 255; ++i) ASSERT_TRUE(std::isfinite(f.image.finalTables[c][i]));
  }
}

TEST(FinalToneTables, TablesOnlyPhaseDropsTheLeakageAndKeepsThePlanes) {
  for (int phase : {11, 13}) {
    Fixture f(255);
    f.image.downsizedWidth = 20;
    f.image.downsizedHeight = 20;
    f.image.interiorWidth = 8;
    f.image.interiorHeight = 8;
    for (float& l : f.image.leakage) l = 0.1f;
    std::vector<float> downsized(20 * 20 * 3);
    // Values lie between 40 and 239, which leaves room below the planes' minimum for the
    // comparison of low levels further down.
    for (size_t i = 0; i < downsized.size(); ++i) downsized[i] = static_cast<float>(40 + (i * 53) % 200);
    std::vector<float> work(8 * 8 * 3);
    ColourParameters params;
    params.coreMode = 12;
    params.kapAmount = 1.0f;
    beginToneTablePhase(phase, downsized.data(), work.data(), params, f.image);
    EXPECT_EQ(f.image.leakage[0], phase == 13 ? 0.0f : 0.1f);
    // Flag 1 in phase 13: levels below the planes' common range all take the
    // table's first value; flag 0 spreads the table over every level.
    const int below = static_cast<int>(f.image.planeRange[0].minimum) - 1;
    // Guards the comparison: a level of 1 or less would be too close to entry 0 to tell a flat
    // start from a rising one.
    ASSERT_GT(below, 1);
    const float* t = f.image.finalTables[0];
    if (phase == 13) {
      EXPECT_EQ(t[below], t[0]);
    } else {
      EXPECT_GT(t[below], t[0]);
    }
    for (int c = 0; c < 3; ++c) {
      // Tables may have flat stretches but must not fall, or a brighter input would come out
      // darker.
      for (uint32_t i = 1; i <= 255; ++i) ASSERT_GE(f.image.finalTables[c][i], f.image.finalTables[c][i - 1]);
    }
  }
}

}  // namespace
}  // namespace morv::colour
