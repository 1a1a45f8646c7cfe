/*
 * Checks the measurements taken from reference lines and from a frame cut into 8 × 8 pixel blocks.
 * Line levels and profile ratios come from single lines; the block statistics give lowest and
 * highlight levels with the highlight's position, and the mid-tone average then takes those levels
 * as its band. Film kind steers much of it: monochrome kinds read the first plane and repeat its
 * result for the three channels, and colour negatives are measured over the whole plane even when
 * a region is given. The images are painted block by block, so each expected value can be worked
 * out by hand.
 */
#include "FrameStatistics.h"

#include <gtest/gtest.h>

#include "TestImage.h"

namespace tvx::analysis {
namespace {

using testing::TestImage;

TEST(LineLevels, ConstantLinesOnTheTenBitScale) {
  // Both depths meet on a 0 to 1023 scale: an 8-bit value is multiplied by 4 (255 gives 1020), a
  // 16-bit one divided by 64 and truncated (65535 gives 1023, 63 gives 0).
  const struct {
    int bytes;
    uint32_t value;
    uint16_t level;
  } cases[] = {{1, 100, 400}, {2, 25600, 400}, {1, 255, 1020}, {2, 65535, 1023}, {2, 63, 0}};
  for (const auto& c : cases) {
    TestImage line(300, 1, 3, c.bytes);
    line.FillAll(c.value);
    const ImagePlane planes[3] = {line.Plane(0), line.Plane(1), line.Plane(2)};
    uint16_t levels[3] = {};
    ASSERT_EQ(MeasureLineLevels(kFilmColourPositive, planes, levels), 0);
    for (uint16_t l : levels) EXPECT_EQ(l, c.level) << c.value;
  }
}

TEST(LineLevels, ChannelsApartTruncatedAndMonochromeFromTheFirstPlane) {
  TestImage line(4, 1, 3, 1);
  // The mean is truncated before it is scaled, so the level is 10 × 4 = 40; scaling 10.75 first
  // would give 43.
  const uint32_t red[4] = {10, 11, 11, 11};  // mean 10.75 → 10
  for (uint32_t x = 0; x < 4; ++x) {
    line.Set(x, 0, 0, red[x]);
    line.Set(x, 0, 1, 50);
    line.Set(x, 0, 2, 200);
  }
  const ImagePlane planes[3] = {line.Plane(0), line.Plane(1), line.Plane(2)};
  uint16_t levels[3];
  ASSERT_EQ(MeasureLineLevels(kFilmColourNegative, planes, levels), 0);
  EXPECT_EQ(levels[0], 40);
  EXPECT_EQ(levels[1], 200);
  EXPECT_EQ(levels[2], 800);
  ASSERT_EQ(MeasureLineLevels(kFilmMonoNegative, planes, levels), 0);
  EXPECT_EQ(levels[1], 40);
  EXPECT_EQ(levels[2], 40);
}

TEST(LineLevels, APlaneWithoutSamplesFails) {
  TestImage line(16, 1, 3, 2);
  ImagePlane planes[3] = {line.Plane(0), line.Plane(1), line.Plane(2)};
  planes[2].samples = nullptr;
  uint16_t levels[3];
  EXPECT_EQ(MeasureLineLevels(kFilmColourPositive, planes, levels), -1);
  // A monochrome kind reads the first plane only.
  EXPECT_EQ(MeasureLineLevels(kFilmMonoNegative, planes, levels), 0);
}

TEST(ProfileRatio, LineMaximumOverTheMeanOfEightSamples) {
  TestImage line(64, 1, 3, 2);
  line.FillAll(1000);
  line.Set(5, 0, 0, 8000);                             // R maximum
  line.FillChannel(1, 20, 0, 28, 1, 500);              // G's 8 samples at 20: mean 500
  line.FillChannel(2, 30, 0, 38, 1, 0);                // B's 8 samples at 30 are all 0
  const ImagePlane planes[3] = {line.Plane(0), line.Plane(1), line.Plane(2)};
  // Only x selects the eight samples, as the profile is a single line; the y values differ to show
  // that they have no effect. R is read at 40, away from its maximum: 8000 / 1000 = 8.
  const BlockPosition at[3] = {{40, 7}, {20, 9}, {30, 0}};
  double ratios[3];
  ASSERT_EQ(MeasureProfileRatio(kFilmColourPositive, planes, at, ratios), 0);
  EXPECT_EQ(ratios[0], 8.0);
  EXPECT_EQ(ratios[1], 2.0);
  EXPECT_EQ(ratios[2], 1000.0);  // divisor 0 becomes 1: the line maximum
  ImagePlane missing[3] = {planes[0], planes[1], planes[2]};
  missing[1].samples = nullptr;
  EXPECT_EQ(MeasureProfileRatio(kFilmColourPositive, missing, at, ratios), -1);
}

TEST(ProfileRatio, AStartNearTheEndReadsTheLastEightSamples) {
  TestImage line(40, 1, 1, 1);
  line.FillAll(100);
  line.Fill(32, 0, 40, 1, 25);
  const ImagePlane planes[3] = {line.Plane(0), line.Plane(0), line.Plane(0)};
  // Eight samples from 38 would run to 46 on a line of 40, so the start moves back to 32, where
  // the mean is 25: 100 / 25 = 4.
  const BlockPosition at[3] = {{38, 0}, {38, 0}, {38, 0}};
  double ratios[3];
  ASSERT_EQ(MeasureProfileRatio(kFilmMonoNegative, planes, at, ratios), 0);
  EXPECT_EQ(ratios[0], 4.0);
  EXPECT_EQ(ratios[2], 4.0);
}

TEST(BlockGrid, WholePlaneNeedsTheMinimumOfBlocks) {
  // Nine blocks of 8 pixels are needed each way, since a margin of 4 on both sides then leaves
  // one. 71 pixels hold only 8 blocks; 79 hold 9, with 7 pixels over.
  const struct {
    uint32_t w, h;
    int rc;
  } cases[] = {{71, 200, -1}, {200, 71, -1}, {72, 72, 0}, {79, 79, 0}};
  for (const auto& c : cases) {
    TestImage image(c.w, c.h, 3, 1);
    image.FillAll(50);
    BlockStatistics s;
    EXPECT_EQ(ComputeBlockStatistics(&s, kFilmColourPositive, image.Frame(), 0, 0, c.w, c.h), c.rc)
        << c.w << " x " << c.h;
  }
}

TEST(BlockStatistics, PositiveHighlightIsTheHighestBlockAndTheFirstOfEqualOnesWins) {
  // 84 × 84: phase (2, 2), 10 × 10 blocks, margin 4 leaves blocks 4 and 5.
  TestImage image(84, 84, 3, 1);
  image.FillAll(60);
  // First pixel of a block: the 4 pixels left over from 84 are split evenly, hence the 2. Blocks 4
  // and 5 start at 34 and 42.
  const auto block = [](uint32_t i) { return 2 + 8 * i; };
  image.Fill(block(5), block(4), block(5) + 8, block(4) + 8, 200);  // row 4, column 5
  image.Fill(block(4), block(5), block(4) + 8, block(5) + 8, 200);  // row 5, column 4
  image.Fill(block(4), block(4), block(4) + 8, block(4) + 8, 20);
  // A positive ignores this sample, as its block averages only (63 × 60 + 255) / 64 = 63. The
  // negative below does use it, so the same image tells the two rules apart.
  image.Set(block(5), block(5), 0, 255);  // brightest sample, in a block of mean 63
  BlockStatistics s;
  ASSERT_EQ(ComputeBlockStatistics(&s, kFilmColourPositive, image.Frame(), 0, 0, 84, 84), 0);
  EXPECT_EQ(s.lowest[1], 20);
  EXPECT_EQ(s.highlight[1], 200);
  EXPECT_EQ(s.position[1].x, block(5));
  EXPECT_EQ(s.position[1].y, block(4));
  // Negatives: (brightest sample + highest block mean) / 2.
  ASSERT_EQ(ComputeBlockStatistics(&s, kFilmMonoNegative, image.Frame(), 0, 0, 84, 84), 0);
  EXPECT_EQ(s.highlight[0], (255 + 200) / 2);
  EXPECT_EQ(s.highlight[2], (255 + 200) / 2);
  // The position still belongs to the highest block mean, not to the block with the brightest
  // sample.
  EXPECT_EQ(s.position[2].x, block(5));
}

TEST(BlockStatistics, APlaneWithoutSamplesFails) {
  TestImage image(96, 96, 3, 1);
  AnalysisFrame frame = image.Frame();
  frame.planes[2].samples = nullptr;
  BlockStatistics s;
  uint16_t means[3];
  uint32_t midtones[3];
  EXPECT_EQ(ComputeBlockStatistics(&s, kFilmColourNegative, frame, 0, 0, 96, 96), -1);
  EXPECT_EQ(ComputeBlockStatisticsEx(&s, kFilmColourNegative, frame, 0, 0, 96, 96, 8, means, 0), -1);
  EXPECT_EQ(ComputeMidtoneAverage(midtones, kFilmColourPositive, frame, 0, 0, 96, 96, s), -1);
  // A monochrome kind reads the first plane only.
  EXPECT_EQ(ComputeBlockStatistics(&s, kFilmMonoNegative, frame, 0, 0, 96, 96), 0);
}

TEST(BlockStatistics, ARegionHasNoMarginAndReportsPlanePositions) {
  TestImage image(100, 90, 3, 1);  // phase (2, 1)
  image.FillAll(10);
  // The phase comes from the plane's size but is added to the region's origin: the blocks start at
  // (42, 31), so column 1 begins at x = 50. A highlight in row 0 can be found only if no margin is
  // left out.
  image.Fill(40 + 2 + 8, 30 + 1, 40 + 2 + 16, 30 + 1 + 8, 90);  // column 1, row 0 of the region
  BlockStatistics s;
  ASSERT_EQ(ComputeBlockStatistics(&s, kFilmColourPositive, image.Frame(), 40, 30, 24, 16), 0);
  EXPECT_EQ(s.highlight[0], 90);
  EXPECT_EQ(s.position[0].x, 50u);
  EXPECT_EQ(s.position[0].y, 31u);
}

TEST(BlockStatistics, AColourNegativeIsMeasuredOverTheWholePlaneAndReportedFromTheRegion) {
  TestImage image(96, 96, 3, 1);  // 12 × 12 blocks, margin 4: blocks 4 to 7
  image.FillAll(30);
  image.Fill(5 * 8, 6 * 8, 6 * 8, 7 * 8, 150);  // column 5, row 6: outside the region below
  BlockStatistics s;
  ASSERT_EQ(ComputeBlockStatistics(&s, kFilmColourNegative, image.Frame(), 0, 0, 40, 40), 0);
  EXPECT_EQ(s.highlight[0], 150);  // (150 + 150) / 2
  EXPECT_EQ(s.position[0].x, 40u);
  // The position is the region's origin plus the block's offset in the whole plane: 3 + 40 = 43
  // and 2 + 48 = 50. The highlight found is the same one as before.
  ASSERT_EQ(ComputeBlockStatistics(&s, kFilmColourNegative, image.Frame(), 3, 2, 40, 40), 0);
  EXPECT_EQ(s.position[0].x, 43u);
  EXPECT_EQ(s.position[0].y, 50u);
}

TEST(BlockGrid, ARegionAtTheRightEdgeLeavesOutTheBlockThatWouldCrossIt) {
  // 75 wide: phase x 1. The region 35..75 has 5 block columns from x = 36;
  // the last would read columns 68 to 75, one past the plane.
  TestImage image(75, 40, 3, 1);
  image.FillAll(10);
  // Covers exactly the columns the left-out block would touch. If it were read after all, the
  // highlight would rise from 10 towards 250.
  image.Fill(68, 0, 75, 40, 250);
  BlockStatistics s;
  ASSERT_EQ(ComputeBlockStatistics(&s, kFilmColourPositive, image.Frame(), 35, 0, 40, 40), 0);
  EXPECT_EQ(s.highlight[0], 10);
  uint16_t means[3];
  ASSERT_EQ(ComputeBlockStatisticsEx(&s, kFilmColourPositive, image.Frame(), 35, 0, 40, 40, 8,
                                     means, 1),
            0);
  EXPECT_EQ(s.highlight[0], 10);
  uint32_t midtones[3];
  EXPECT_EQ(ComputeMidtoneAverage(midtones, kFilmColourPositive, image.Frame(), 35, 0, 40, 40, s),
            0);
  // Regions that hold no block: narrower than a block, or one block whose
  // phase-shifted place crosses the edge; and a region outside the plane.
  EXPECT_EQ(ComputeBlockStatistics(&s, kFilmColourPositive, image.Frame(), 70, 0, 5, 40), -1);
  // From 67 the one block would start at 68 and end at 76, past the width of 75.
  EXPECT_EQ(ComputeBlockStatistics(&s, kFilmColourPositive, image.Frame(), 67, 0, 8, 40), -1);
  EXPECT_EQ(ComputeBlockStatistics(&s, kFilmColourPositive, image.Frame(), 70, 0, 8, 40), -1);
}

TEST(ExtendedStatistics, AColourNegativeNeedsTwentyFiveBlocksEachWay) {
  // The wide margin leaves out 12 blocks on each side, so 25 are needed for one to remain. It is
  // the plane that counts: 200 pixels make 25 blocks and 199 make 24, while the region of 50 × 50
  // is the same in each case.
  const struct {
    uint32_t w, h;
    int rc;
  } cases[] = {{200, 200, 0}, {199, 200, -1}, {200, 199, -1}};
  for (const auto& c : cases) {
    TestImage image(c.w, c.h, 3, 2);
    image.FillAll(30000);
    BlockStatistics s;
    uint16_t means[3];
    EXPECT_EQ(ComputeBlockStatisticsEx(&s, kFilmColourNegative, image.Frame(), 10, 10, 50, 50, 8,
                                       means, 1),
              c.rc)
        << c.w << " x " << c.h;
  }
}

TEST(ExtendedStatistics, NegativeHighlightFromThreeSlotsOfHighScoringBlocks) {
  // 256 × 256, wide margin: blocks 12 to 19 each way, 64 blocks.
  TestImage image(256, 256, 3, 1);
  image.FillAll(20);
  const auto paint = [&](uint32_t column, uint32_t row, uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t x = column * 8, y = row * 8;
    image.FillChannel(0, x, y, x + 8, y + 8, r);
    image.FillChannel(1, x, y, x + 8, y + 8, g);
    image.FillChannel(2, x, y, x + 8, y + 8, b);
  };
  // In row-major order: 100 takes slot 1, 60 slot 2, 200 replaces slot 1
  // (100 is dropped), 150 replaces slot 2, 120 takes slot 3.
  paint(12, 12, 100, 100, 100);
  paint(13, 12, 60, 60, 60);
  // Unequal channels show that a slot keeps the three means of one block, not a separate maximum
  // for each channel.
  paint(14, 12, 200, 210, 190);
  paint(15, 12, 150, 150, 150);
  paint(16, 12, 120, 120, 120);
  image.Set(3, 3, 0, 255);  // outside the grid: not the brightest sample
  BlockStatistics s;
  uint16_t means[3];
  ASSERT_EQ(ComputeBlockStatisticsEx(&s, kFilmColourNegative, image.Frame(), 0, 0, 256, 256, 8,
                                     means, 1),
            0);
  EXPECT_EQ(s.highlight[0], (200 + 150 + 120) / 3);
  EXPECT_EQ(s.highlight[1], (210 + 150 + 120) / 3);
  EXPECT_EQ(s.highlight[2], (190 + 150 + 120) / 3);
  // The three channels share one position, that of the block which ends up in slot 1, at column 14
  // and row 12.
  for (const BlockPosition& p : s.position) {
    EXPECT_EQ(p.x, 14u * 8);
    EXPECT_EQ(p.y, 12u * 8);
  }
  EXPECT_EQ(s.lowest[0], 20);
  // The channel means cover the 64 blocks inside the margin, 59 plain and 5 painted: 1810 / 64,
  // truncated to 28.
  EXPECT_EQ(means[0], (59 * 20 + 100 + 60 + 200 + 150 + 120) / 64);
  EXPECT_EQ(means[1], (59 * 20 + 100 + 60 + 210 + 150 + 120) / 64);
}

TEST(ExtendedStatistics, NarrowMarginNegativeTakesBrightestSampleAndFirstSlot) {
  TestImage image(96, 96, 3, 1);  // 12 blocks, margin 4: blocks 4 to 7
  image.FillAll(40);
  image.Fill(40, 40, 48, 48, 100);
  // Lies in block (4, 4), just inside the margin, and raises that block's G mean only to 43. G's
  // highlight therefore pairs this sample with the mean of 100 from the painted block, (250 + 100)
  // / 2 = 175, while R stays at 100.
  image.Set(33, 33, 1, 250);
  BlockStatistics s;
  uint16_t means[3];
  ASSERT_EQ(ComputeBlockStatisticsEx(&s, kFilmColourNegative, image.Frame(), 0, 0, 96, 96, 8,
                                     means, 0),
            0);
  EXPECT_EQ(s.highlight[0], (100 + 100) / 2);
  EXPECT_EQ(s.highlight[1], (250 + 100) / 2);
}

TEST(ExtendedStatistics, OtherKindsPerChannelWithTheirChannelMeans) {
  TestImage image(64, 64, 3, 2);
  image.FillAll(1000);
  image.FillChannel(0, 0, 0, 8, 8, 9000);  // the region's first block
  BlockStatistics s;
  uint16_t means[3];
  // At 64 pixels the plane is too small for the whole-plane grid, but a region has no such
  // minimum. Although the last argument asks for the wide margin, the region keeps its 4 × 4
  // blocks, and its very first block gives the highlight.
  ASSERT_EQ(ComputeBlockStatisticsEx(&s, kFilmColourPositive, image.Frame(), 0, 0, 32, 32, 8,
                                     means, 1),
            0);
  EXPECT_EQ(s.highlight[0], 9000);
  EXPECT_EQ(s.highlight[1], 1000);
  EXPECT_EQ(means[0], (15 * 1000 + 9000) / 16);
  EXPECT_EQ(means[1], 1000);
  ASSERT_EQ(ComputeBlockStatisticsEx(&s, kFilmMonoNegative, image.Frame(), 0, 0, 32, 32, 8, means,
                                     1),
            0);
  EXPECT_EQ(s.highlight[2], 9000);
  EXPECT_EQ(means[2], (15 * 1000 + 9000) / 16);
}

TEST(MidtoneAverage, MeanOfTheBlocksInsideTheBand) {
  TestImage image(64, 64, 3, 1);  // region 0..32: 4 × 4 blocks, no margin
  image.FillAll(0);
  // Band (0 + 1, 0 + 50) for L = 0, H = 100: 10, 20 and 49 are in; 1, 50, 100
  // are not.
  const uint32_t means[6] = {10, 20, 49, 1, 50, 100};
  // Four blocks to a row: the first four values go into row 0 and the last two into row 1. The ten
  // blocks left at 0 are outside the band as well.
  for (uint32_t i = 0; i < 6; ++i) image.Fill(8 * i % 32, 8 * (i / 4), 8 * i % 32 + 8, 8 * (i / 4) + 8, means[i]);
  BlockStatistics s;
  // Set by hand, so that the band's edges don't depend on the block search. Both edges are
  // exclusive, which is why 1 and 50 are left out.
  for (int c = 0; c < 3; ++c) {
    s.lowest[c] = 0;
    s.highlight[c] = 100;
  }
  uint32_t out[3];
  ASSERT_EQ(ComputeMidtoneAverage(out, kFilmColourPositive, image.Frame(), 0, 0, 32, 32, s), 0);
  EXPECT_EQ(out[0], (10 + 20 + 49) / 3u);
}

TEST(MidtoneAverage, AnEmptyBandGivesItsMidpoint) {
  TestImage image(72, 72, 3, 1);
  image.FillAll(80);
  BlockStatistics s;
  ASSERT_EQ(ComputeBlockStatistics(&s, kFilmColourPositive, image.Frame(), 0, 0, 72, 72), 0);
  uint32_t out[3];
  ASSERT_EQ(ComputeMidtoneAverage(out, kFilmColourPositive, image.Frame(), 0, 0, 72, 72, s), 0);
  // The band runs from 81 down to 80, so no block can fall in it; its midpoint of 80.5 is
  // truncated to 80.
  for (uint32_t v : out) EXPECT_EQ(v, 80u);  // L = H = 80
  // Changing the first channel is enough, because the monochrome kind below takes its band from
  // there and repeats the result for the other two.
  s.highlight[0] = 180;  // band (81, 130): empty, midpoint 105.5
  ASSERT_EQ(ComputeMidtoneAverage(out, kFilmMonoNegative, image.Frame(), 0, 0, 72, 72, s), 0);
  for (uint32_t v : out) EXPECT_EQ(v, 105u);
}

}  // namespace
}  // namespace tvx::analysis
