/*
 * Checks how the frames of a film strip are found alike, labelled as groups and given common
 * corrections, and how the summaries behind that comparison are built from an image. Grouping
 * compares gains, tone references, key levels and cell chromaticity between slots 1 to 6, writes
 * the group label into each result and then replaces the members' values by their mean. With
 * noSummaries set it skips the comparison and merges by the labels already in the results. The
 * helpers build frames that match by default, so that a test changes just what it is about.
 */
#include "FrameGrouping.h"

#include <gtest/gtest.h>

#include <cstring>

#include "TestImage.h"

namespace tvx::analysis {
namespace frame_grouping_test {
namespace {

using testing::TestImage;

TEST(StripMean, ExtremesDroppedInPairs) {
  const struct {
    double values[6];
    int n;
    double expected;
  } cases[] = {
      {{0.30, 0.40, 0.90}, 3, 0.40},
      {{0.35, 0.35, 0.35}, 3, 0.35},
      {{0.30, 0.50}, 2, 0.40},
      {{0.10, 0.30, 0.32, 0.90}, 4, 0.31},  // one pair dropped, two left
      {{0.1, 0.2, 0.3, 0.4, 0.5}, 5, 0.3},  // two pairs dropped
      {{}, 0, 0.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(TrimmedStripMean(c.values, c.n), c.expected, 1e-12) << c.n;
}

// A summary of uniform chromaticity, valid, every cell alike.
FrameSummary Uniform(double r, double g, double b, uint8_t key = 100, uint8_t valid = 1) {
  FrameSummary s;
  // Also clears the cell classes, which none of the assignments below set.
  std::memset(&s, 0, sizeof s);
  for (int i = 0; i < kSummaryCells; ++i) s.r[i] = r, s.g[i] = g, s.b[i] = b;
  s.valid = valid;
  s.keyLevel = key;
  return s;
}

FrameAnalysisResult Toned(double gainG, uint16_t grey = 60, uint16_t highlight = 50) {
  FrameAnalysisResult r;
  for (int c = 0; c < 3; ++c) {
    r.gain[c] = gainG;
    r.tone[c].curveKind = kCurveCorrectedGreenWhite;
    r.tone[c].greyReference = grey;
    r.tone[c].highlightReference = highlight;
  }
  return r;
}

// Slot 0 is left unfilled; frames live in slots 1 to 6. Their default gains of 3, 5, 7, 9, 11 and
// 13 are too far apart to match, so a group can come only from slots a test overwrites.
struct Strip {
  FrameAnalysisInput input;
  FrameAnalysisResult results[7];
  FrameSummary summaries[7];
  Strip() {
    for (int i = 1; i <= 6; ++i) {
      // Six unlike frames by default: each its own gain, far apart.
      results[i] = Toned(1.0 + 2.0 * i);
      summaries[i] = Uniform(0.33, 0.33, 0.34);
    }
  }
  uint8_t Label(int i) const { return results[i].groupLabel; }
};

TEST(Grouping, LikeFramesShareTheLowerSlotsLabel) {
  Strip s;
  s.results[2] = Toned(1.0);
  s.results[5] = Toned(1.2);
  ASSERT_EQ(GroupAndMergeFrames(s.input, s.results, s.summaries), 0);
  EXPECT_EQ(s.Label(2), 2);
  EXPECT_EQ(s.Label(5), 2);
  for (int i : {1, 3, 4, 6}) EXPECT_EQ(s.Label(i), 0) << i;
  // The group's gains are the members' mean.
  EXPECT_DOUBLE_EQ(s.results[2].gain[1], 1.1);
  EXPECT_DOUBLE_EQ(s.results[5].gain[0], 1.1);
  EXPECT_DOUBLE_EQ(s.results[1].gain[1], 3.0);
}

TEST(Grouping, AChainTakesTheFirstLabel) {
  Strip s;
  // 1–2 and 2–3 match on the G gain (0.4 apart), 1–3 does not (0.8).
  s.results[1] = Toned(1.0, 60, 40);
  s.results[2] = Toned(1.4, 60, 50);
  s.results[3] = Toned(1.8, 60, 60);
  ASSERT_EQ(GroupAndMergeFrames(s.input, s.results, s.summaries), 0);
  for (int i : {1, 2, 3}) {
    EXPECT_EQ(s.Label(i), 1) << i;
    // Slots 1 and 3 belong together only through slot 2, yet the mean covers the whole chain: (1.0
    // + 1.4 + 1.8) / 3 = 1.4.
    EXPECT_DOUBLE_EQ(s.results[i].gain[1], 1.4);
    EXPECT_EQ(s.results[i].tone[1].highlightReference, 50);
  }
}

TEST(Grouping, EachConditionSeparatesFrames) {
  // Each second frame departs from slot 1 in one respect, so a failure names the condition at
  // fault. The chain test accepts gains 0.4 apart and this table refuses 0.6, which brackets the
  // limit.
  const struct {
    const char* what;
    FrameAnalysisResult second;
    FrameSummary summary;
  } cases[] = {
      {"grey reference 11 apart", Toned(1.0, 71), Uniform(0.33, 0.33, 0.34)},
      {"gain 0.6 apart", Toned(1.6), Uniform(0.33, 0.33, 0.34)},
      {"key level 11 apart", Toned(1.0), Uniform(0.33, 0.33, 0.34, 111)},
      {"highlights 0.156 apart in log10", Toned(1.0, 60, 86), Uniform(0.33, 0.33, 0.34)},
      {"other cell classes", Toned(1.0), Uniform(0.30, 0.30, 0.40)},
      {"no tone parameters", [] {
         FrameAnalysisResult r = Toned(1.0);
         // One channel without a curve is enough to keep the frame out of a group.
         r.tone[0].curveKind = 0;
         return r;
       }(), Uniform(0.33, 0.33, 0.34)},
  };
  for (const auto& c : cases) {
    Strip s;
    s.results[1] = Toned(1.0);
    s.results[2] = c.second;
    s.summaries[2] = c.summary;
    ASSERT_EQ(GroupAndMergeFrames(s.input, s.results, s.summaries), 0);
    EXPECT_EQ(s.Label(1), 0) << c.what;
    EXPECT_EQ(s.Label(2), 0) << c.what;
  }
}

TEST(Grouping, AnInvalidSummaryNeverMatchesWhateverItsCellsHold) {
  for (int invalidSlot : {1, 2}) {
    Strip s;
    s.results[1] = Toned(1.0);
    s.results[2] = Toned(1.0);
    s.summaries[invalidSlot].valid = 0;
    // Classes an earlier grouping left behind, the class the valid frame gets.
    std::memset(s.summaries[1].cellClass, 7, kSummaryCells);
    std::memset(s.summaries[2].cellClass, 7, kSummaryCells);
    ASSERT_EQ(GroupAndMergeFrames(s.input, s.results, s.summaries), 0);
    EXPECT_EQ(s.Label(1), 0) << invalidSlot;
    EXPECT_EQ(s.Label(2), 0) << invalidSlot;
  }
}

TEST(Grouping, WithoutSummariesOnlyTheRememberedLabelsMerge) {
  Strip s;
  s.input.noSummaries = 1;
  for (int i = 1; i <= 6; ++i) s.results[i].groupLabel = 0;
  s.results[2] = Toned(2.0, 60, 40);
  s.results[4] = Toned(3.0, 60, 50);
  s.results[6] = Toned(4.0, 60, 61);
  // The label need not be the lowest member's slot: it comes in as 3 for slots 2, 4 and 6 and must
  // stay 3.
  for (int i : {2, 4, 6}) s.results[i].groupLabel = 3;
  s.results[4].tone[0].channelOffset = -7;
  s.summaries[1].valid = 0;  // not read
  ASSERT_EQ(GroupAndMergeFrames(s.input, s.results, s.summaries), 0);
  for (int i : {2, 4, 6}) {
    EXPECT_DOUBLE_EQ(s.results[i].gain[1], 3.0);
    EXPECT_EQ(s.results[i].tone[1].highlightReference, 50);  // 151 / 3 truncated
    // The other two members hold 0, so the mean is -2.33; truncation goes towards zero, where a
    // floor would give -3.
    EXPECT_EQ(s.results[i].tone[0].channelOffset, -2);       // -7 / 3 truncated
    EXPECT_EQ(s.results[i].groupLabel, 3);
  }
  EXPECT_DOUBLE_EQ(s.results[1].gain[1], 3.0);  // its own, unmerged
  EXPECT_EQ(s.results[1].groupLabel, 0);
}

TEST(FrameSummary, ValidUnlessMoreThan12InnerCellsAreDarkOrAtTheFilmBase) {
  // 200 × 200: margin 10, cells of 18 × 18 pixels from (10, 10).
  const struct {
    int cells;
    uint32_t level;
    uint8_t valid;
  } cases[] = {{12, 255, 1}, {13, 255, 0}, {12, 2, 1}, {13, 2, 0}};
  for (const auto& c : cases) {
    TestImage img(200, 200, 3, 1);
    img.FillAll(100);
    for (int k = 0; k < c.cells; ++k) {
      // Fills the inner 6 × 6 cells row by row from cell (2, 2), so 13 cells are two full rows and
      // one cell more.
      const uint32_t row = 2 + k / 6, column = 2 + k % 6;
      img.Fill(10 + column * 18, 10 + row * 18, 28 + column * 18, 28 + row * 18, c.level);
    }
    FrameAnalysisInput in;
    // The film base is on the 16-bit scale, so this stands for 200 in the 8-bit image: 255 lies
    // beyond it, 2 is dark, and the background of 100 is neither.
    in.filmBase[0] = in.filmBase[1] = in.filmBase[2] = 200 << 8;
    FrameSummary s;
    ASSERT_EQ(BuildFrameSummary(in, img.Frame(), &s), 0);
    EXPECT_EQ(s.valid, c.valid) << c.cells << " at " << c.level;
  }
}

TEST(FrameSummary, CellChromaticityAndKeyLevel) {
  TestImage img(200, 200, 3, 2);
  // Chromaticity works on the distance from 255 on the 8-bit scale, here 200, 150 and 100. The key
  // level takes the levels themselves, 55, 105 and 155, weighted 3, 6 and 1.
  img.FillChannel(0, 0, 0, 200, 200, 55 << 8);
  img.FillChannel(1, 0, 0, 200, 200, 105 << 8);
  img.FillChannel(2, 0, 0, 200, 200, 155 << 8);
  FrameAnalysisInput in;
  FrameSummary s;
  ASSERT_EQ(BuildFrameSummary(in, img.Frame(), &s), 0);
  // Σ = 765 − 315 = 450.
  EXPECT_DOUBLE_EQ(s.r[0], 200.0 / 450);
  EXPECT_DOUBLE_EQ(s.g[55], 150.0 / 450);
  EXPECT_DOUBLE_EQ(s.b[99], 100.0 / 450);
  EXPECT_EQ(s.keyLevel, 95);  // (165 + 630 + 155) / 10
}

}  // namespace
}  // namespace frame_grouping_test
}  // namespace tvx::analysis
