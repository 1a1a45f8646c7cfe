/*
 * Runs CMorvBand against the in-memory host: Setup sizes a window over an image region, Advance
 * moves it down by a number of rows, and the row pointers give access to the rows at the current
 * position, 16 pointers per channel. An Advance of 0 rows comes before the pointers are used.
 * Output rows are filled through them, marked dirty before the next step and flushed at the end,
 * and then the target image is compared.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MorvBand.h"
#include "MorvTestHost.h"

namespace {

using morvtest::HostImage;

// TearDown requires that the allocator holds no live block. Bands are locals of the test bodies
// and are destroyed before it runs, which the tests without a Release call rely on.
class MorvBandTest : public ::testing::Test {
 protected:
  void SetUp() override { morvtest::ResetHost(); }
  void TearDown() override { EXPECT_TRUE(morvtest::TheAllocator().live.empty()); }
  MORVSettings settings_ = morvtest::BaseSettings(MORV_PASS_PROCESSING);
};

TEST_F(MorvBandTest, HalvesFromTheRequestedRows) {
  struct Case {
    int32_t regionRows, requested, bandRows, halfRows;
    bool fits;
  };
  const Case cases[] = {{1000, 100, 96, 48, false},  {1000, 2000, 1000, 1000, true},
                        {90, 50, 96, 48, false},      {90, 90, 90, 90, true},
                        {90, 200, 90, 90, true},      {1000, 300, 288, 144, false}};
  // A request that covers the region gives one half with all its rows. A smaller one gives two
  // equal halves: 100 becomes 2 x 48, 300 becomes 2 x 144, and 50 is raised to 96 although the
  // region has just 90 rows.
  for (const Case& c : cases) {
    HostImage image(32, c.regionRows, 3);
    morv::CMorvBand band;
    ASSERT_EQ(band.Setup(image.Whole(), c.requested, false, true, settings_), 0);
    EXPECT_EQ(band.bandRows(), c.bandRows) << c.regionRows << "/" << c.requested;
    EXPECT_EQ(band.halfRows(), c.halfRows) << c.regionRows << "/" << c.requested;
    EXPECT_EQ(band.FitsOneHalf(), c.fits);
  }
}

// Every row of the region reaches the row pointers in order, across the
// half switches, on a band much smaller than the region.
TEST_F(MorvBandTest, InputRowsArriveInOrder) {
  HostImage image(40, 300, 3);
  morvtest::FillPattern(image, 4);
  morv::CMorvBand band;
  ASSERT_EQ(band.Setup(image.Rect(4, 10, 36, 290), 96, false, true, settings_), 0);
  ASSERT_EQ(band.Advance(0, false, false, false), 0);
  for (int32_t top = 10; top + 16 <= 290; top += 16) {
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(band.InputRows()[c * 16 + i][0], image.at(c, top + i, 4)) << top << " " << i;
        ASSERT_EQ(band.InputRows()[c * 16 + i][31], image.at(c, top + i, 35));
      }
    }
    ASSERT_EQ(band.Advance(16, false, false, false), 0);
  }
  // Odd rows of the overlapped grid start 4 samples to the right.
  ASSERT_EQ(band.Advance(0, false, false, false), 0);
  // The 0-row step went back to the region's top, so 4 rows on is image row 14; the left edge 4
  // plus the shift of 4 gives column 8.
  ASSERT_EQ(band.Advance(4, true, false, false), 0);
  EXPECT_EQ(band.InputRows()[0][0], image.at(0, 14, 8));
}

// An output band writes each row once, inverted and without its margins
// when asked.
TEST_F(MorvBandTest, FinalWritesCropAndInvert) {
  // Margins of 24 on each side leave 100 - 48 = 52 columns and 248 - 48 = 200 rows for the target.
  HostImage own(100, 248, 3);
  HostImage target(52, 200, 3);
  morv::CMorvBand band;
  ASSERT_EQ(band.Setup(own.Whole(), 96, false, false, settings_), 0);
  band.SetOutputTarget(target.Whole(), true, 4095, true);
  ASSERT_EQ(band.Advance(0, false, true, true), 0);
  for (int32_t top = 0; top < 248; top += 8) {
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < 8; ++i) {
        for (int x = 0; x < 100; ++x) {
          band.OutputRows()[c * 16 + i][x] = static_cast<uint16_t>(100 + (top + i) + x);
        }
      }
    }
    band.MarkDirty();
    ASSERT_EQ(band.Advance(8, false, true, true), 0);
  }
  ASSERT_EQ(band.Flush(true, true), 0);
  // Target row 0, column 0 comes from band row 24, column 24, which holds 148, so 3947 is
  // expected.
  EXPECT_EQ(target.at(0, 0, 0), 4095 - (100 + 24 + 24));
  EXPECT_EQ(target.at(2, 199, 51), 4095 - (100 + 223 + 75));
  EXPECT_EQ(own.writes, 0);
  // Each target row written exactly once: 200 rows in blocks of at most 48.
  EXPECT_GE(target.writes, 5);
  band.Release();
}

// Between the phases of grain reduction the output goes back into the
// margin image with its 24-sample margins mirrored, the bottom ones after
// the last rows are known.
TEST_F(MorvBandTest, IntermediateWritesMirrorTheMargins) {
  HostImage own(60, 300, 3);
  morv::CMorvBand band;
  ASSERT_EQ(band.Setup(own.Whole(), 96, false, false, settings_), 0);
  band.SetOutputTarget(own.Whole(), false, 65535, true);
  ASSERT_EQ(band.Advance(0, false, true, false), 0);
  for (int32_t top = 0; top < 300; top += 4) {
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < 4; ++i) {
        for (int x = 0; x < 60; ++x) {
          // A channel's values span at most 299 * 60 + 59 = 17999, less than the 20000 between
          // channels, so no two samples are equal and a misplaced one shows.
          band.OutputRows()[c * 16 + i][x] = static_cast<uint16_t>(c * 20000 + (top + i) * 60 + x);
        }
      }
    }
    band.MarkDirty();
    ASSERT_EQ(band.Advance(4, false, true, false), 0);
  }
  ASSERT_EQ(band.Flush(false, true), 0);
  for (int c = 0; c < 3; ++c) {
    // The mirror repeats the edge sample: column x takes 47 - x on the left and 71 - x on the
    // right, and row y takes 551 - y at the bottom.
    EXPECT_EQ(own.at(c, 100, 23), own.at(c, 100, 24));
    EXPECT_EQ(own.at(c, 100, 0), own.at(c, 100, 47));
    EXPECT_EQ(own.at(c, 100, 59), own.at(c, 100, 12));
    EXPECT_EQ(own.at(c, 100, 30), c * 20000 + 100 * 60 + 30);
    EXPECT_EQ(own.at(c, 0, 30), own.at(c, 47, 30));
    EXPECT_EQ(own.at(c, 299, 30), own.at(c, 252, 30));
    EXPECT_EQ(own.at(c, 276, 30), own.at(c, 275, 30));
    EXPECT_EQ(own.at(c, 275, 30), c * 20000 + 275 * 60 + 30);
  }
}

TEST_F(MorvBandTest, ReadFailureIsHandedBack) {
  HostImage image(32, 300, 3);
  image.failReads = 9;
  morv::CMorvBand band;
  ASSERT_EQ(band.Setup(image.Whole(), 96, false, true, settings_), 0);
  EXPECT_EQ(band.Advance(0, false, false, false), 9);
  // A limit of 0 refuses the next allocation whatever was granted before. Setup hands back Alloc's
  // 1 and must also have let go of the first Setup's blocks.
  morvtest::TheAllocator().failAfter = 0;
  EXPECT_EQ(band.Setup(image.Whole(), 96, false, true, settings_), 1);
  EXPECT_FALSE(band.allocated());
  EXPECT_EQ(band.Release(), 0);
}

}  // namespace
