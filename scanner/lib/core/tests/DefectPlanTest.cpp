// The defect-removal library's set-up record, the quarter-resolution read
// and the buffer sizes taken from the library's answer.
#include <gtest/gtest.h>

#include <cstring>

#include "DefectPlan.h"

namespace tvx::scanlib {
namespace {

// The prescan is an eighth of the full 5328 x 7920 at 5400. A quarter, which the window tests
// below expect, is 1332 x 1980 at 1350.
BaseImageAbility Ability35() {
  BaseImageAbility a{};
  a.full = {5328, 7920, 5400, 0};
  a.prescan = {666, 990, 675, 0};
  a.index = {666, 660, 675, 0};
  return a;
}

TEST(DefectSetup, RecordOfEachRun) {
  struct Case {
    const char* name;
    bool colour, negative, whole, prescan;
    int32_t level;
    int32_t in, out, levelOut, statistics, after, rows;
  };
  // Colour runs expect formats 2 in and 1 out, monochrome 4 and 3. The whole-image run expects
  // buffers of the full 990 rows, the others the 50 strip lines.
  const Case cases[] = {
      {"final scan", true, true, false, false, 7, 2, 1, 10, 0, 0, 50},
      {"prescan read", true, false, false, true, 5, 2, 1, 5, 1, 1, 50},
      {"whole image", true, true, true, false, 0, 2, 1, 0, 1, 2, 990},
      {"monochrome", false, true, false, false, 10, 4, 3, 10, 0, 0, 50},
  };
  for (const Case& c : cases) {
    DefectSetupFacts f;
    f.colour = c.colour;
    f.negative = c.negative;
    f.wholeImage = c.whole;
    f.prescanRead = c.prescan;
    f.level = c.level;
    f.width = 666;
    f.height = 990;
    f.stripLines = 50;
    f.resolution = 675;
    f.frame = 3;
    DVEXInitRecord r;
    // Filled with a non-zero pattern so that a checked field which FillDefectInitRecord leaves
    // unset does not pass as 0 by chance.
    std::memset(&r, 0xCC, sizeof r);
    FillDefectInitRecord(f, &r);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r.inputFormat, c.in);
    EXPECT_EQ(r.outputFormat, c.out);
    EXPECT_EQ(r.bitsPerSample, 16);
    EXPECT_EQ(r.topAligned, 1);
    EXPECT_EQ(r.byteSwapped, 0);
    EXPECT_EQ(r.inputInterleaved, 1);
    EXPECT_EQ(r.unused36, 666);
    EXPECT_EQ(r.unused40, 990);
    EXPECT_EQ(r.width, 666u);
    EXPECT_EQ(r.height, 990u);
    EXPECT_EQ(r.inputBufferRows, uint32_t(c.rows));
    EXPECT_EQ(r.outputBufferRows, uint32_t(c.rows));
    EXPECT_EQ(r.negativeFilm, c.negative ? 1 : 0);
    EXPECT_EQ(r.level, c.levelOut);
    EXPECT_EQ(r.statisticsPass, c.statistics);
    EXPECT_EQ(r.afterStatistics, c.after);
    EXPECT_EQ(r.frame, 3u);
    EXPECT_EQ(r.toneTables[0], nullptr);
    EXPECT_EQ(r.resolution, 675);
    EXPECT_EQ(r.bytesPerSample, 2);
    EXPECT_EQ(r.recordSize, DVEX_INIT_RECORD_SIZE);
  }
}

TEST(DefectSetup, LevelsAndAnswers) {
  // Each pair is a level and its expected result: 0 and 5 stay as they are, while 1, 7 and 10 all
  // give 10.
  const int32_t levels[][2] = {{0, 0}, {5, 5}, {7, 10}, {1, 10}, {10, 10}};
  for (auto l : levels) EXPECT_EQ(DefectLevel(l[0]), l[1]) << l[0];
  EXPECT_EQ(DefectInitResult(0), 0);
  EXPECT_EQ(DefectInitResult(DVEX_ERR_MEMORY), TVX_ERR_MEMORY);
  // Only the memory error keeps its own code; these two library errors share one.
  EXPECT_EQ(DefectInitResult(DVEX_ERR_OUTPUT_FORMAT), TVX_ERR_DEFECT_REMOVAL);
  EXPECT_EQ(DefectInitResult(DVEX_ERR_RECORD_SIZE), TVX_ERR_DEFECT_REMOVAL);
}

TEST(QuarterResolution, WindowOfALowResolutionFinalScan) {
  const BaseImageAbility a = Ability35();
  ScanWindowRecord in;
  in.width = 1184;
  in.height = 1760;
  in.resolution = 1200;
  // Scaled by 1350 / 1200: 1184 becomes 1332 and 1760 becomes 1980, exactly the whole
  // quarter-resolution area.
  const ScanWindowRecord w = QuarterResolutionWindow(a, in);
  EXPECT_EQ(w.width, 1332u);
  EXPECT_EQ(w.height, 1980u);
  EXPECT_EQ(w.resolution, 1350);
  // Past the edge: moved back to end at it.
  in = {};
  in.x = 500;
  in.y = 100;
  in.width = 400;
  in.height = 300;
  in.resolution = 600;
  // The factor is 1350 / 600 = 2.25, so x 500 becomes 1125 and the width 900. That would end at
  // 2025, past 1332, so x moves back to 432; y becomes 225 and stays, since 225 + 675 is within
  // 1980.
  ScanWindowRecord moved = QuarterResolutionWindow(a, in);
  EXPECT_EQ(moved.width, 900u);
  EXPECT_EQ(moved.x, 1332u - 900);
  EXPECT_EQ(moved.y, 225u);
  // Larger than the area: the whole area from 0.
  in.width = 700;
  in.x = 0;
  moved = QuarterResolutionWindow(a, in);
  EXPECT_EQ(moved.x, 0u);
  EXPECT_EQ(moved.width, 1332u);
}

TEST(QuarterResolution, OnlyFinalScansBelowAQuarter) {
  const BaseImageAbility a = Ability35();
  TVXScanParams p;
  std::memset(&p, 0, sizeof p);
  TVXActionRecord final{TVX_ACTION_FINAL_SCAN, &p, nullptr, 0};
  TVXActionRecord prescan{TVX_ACTION_PRESCAN, &p, nullptr, 0};
  p.resolution = 1200;
  EXPECT_TRUE(QuarterResolutionRead(a, final, true));
  EXPECT_FALSE(QuarterResolutionRead(a, final, false));
  EXPECT_FALSE(QuarterResolutionRead(a, prescan, true));
  // Exactly a quarter of 5400: the limit itself does not count as below.
  p.resolution = 1350;
  EXPECT_FALSE(QuarterResolutionRead(a, final, true));
  p.resolution = 0;  // the full resolution
  EXPECT_FALSE(QuarterResolutionRead(a, final, true));
}

TEST(DefectPlanSizes, FromTheLibrarysAnswer) {
  DVEXResult answer{};
  answer.minInputBuffers = 3;
  answer.minOutputBuffers = 2;
  answer.inputBufferBytes = 1000;
  answer.outputBufferBytes = 600;
  DefectBufferSizes s;
  // The pool is (3 + 2) x 1000 bytes and the line buffers 2 x 600. ASSERT stops the test on
  // failure, as the sizes checked next would mean nothing.
  ASSERT_TRUE(DefectSizesFromAnswer(answer, 0, 50, 0, &s));
  EXPECT_EQ(s.pool, 5000u);  // three for the library, two to overlap the reading
  EXPECT_EQ(s.lineBuffers, 1200u);
  EXPECT_EQ(s.resampled, 0u);
  // The minimum of 9000 wins over the computed 5000. The resampled rows get one more than the 50
  // passed in: 51 x 12 = 612 bytes.
  ASSERT_TRUE(DefectSizesFromAnswer(answer, 9000, 50, 12, &s));
  EXPECT_EQ(s.pool, 9000u);  // the statistics prescan's minimum
  EXPECT_EQ(s.resampled, 51u * 12);
  // No strips or no line buffers: the pipeline would wait for buffers that
  // never come.
  DVEXResult none = answer;
  none.minInputBuffers = 0;
  EXPECT_FALSE(DefectSizesFromAnswer(none, 0, 50, 0, &s));
  // Starts again from the good answer, so that the output count is the only zero and this refusal
  // cannot come from the input count.
  none = answer;
  none.minOutputBuffers = 0;
  EXPECT_FALSE(DefectSizesFromAnswer(none, 0, 50, 0, &s));
}

}  // namespace
}  // namespace tvx::scanlib
