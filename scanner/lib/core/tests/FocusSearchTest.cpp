/*
 * Runs SearchFocus against a simulated lens whose measure falls off with distance from a chosen
 * peak. The search reads coarse strips over the whole range, then single steps around the best of
 * them, then one strip at the final position. The lens logs reads, reports and pauses, and can
 * fail a read or cancel at a report, so the tests can check the order of positions as well as the
 * result.
 */
#include "FocusSearch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace tvx::scanlib {
namespace {

// A lens whose strips are sharpest at `peak`; it records every read.
class Lens : public FocusSearchPorts {
 public:
  explicit Lens(int peak) : peak_(peak) {}
  int32_t ReadStrip(int16_t position, int samples, uint32_t* measure) override {
    // Logged before the failure check, so a failing read counts too and failAt is 1-based; 0 turns
    // it off.
    reads.push_back({position, samples});
    if (failAt && reads.size() == failAt) return 12;
    *measure = uint32_t(1000 - std::abs(position - peak_) / flatness);
    return 0;
  }
  int32_t Report(uint8_t percent, bool last) override {
    percents.push_back(percent);
    lastReported = last;
    // The count is raised before the comparison, so a cancelAt of 0 never matches.
    return ++reports == cancelAt ? 8 : 0;
  }
  void Pause() override { ++pauses; }

  struct Read {
    int16_t position;
    int samples;
  };
  std::vector<Read> reads;
  std::vector<uint8_t> percents;
  size_t failAt = 0;
  int cancelAt = 0, reports = 0, pauses = 0, flatness = 1;
  bool lastReported = false;

 private:
  int peak_;
};

TEST(FocusSearch, FindsThePeakWithCoarseFineAndFinalStrips) {
  // 37 and 163 lie between coarse positions: for 37 the coarse pass can only find 40, and the fine
  // steps must reach the rest. The peaks at 170 and -170 make the fine range stop at the limits.
  for (int peak : {0, 37, -100, 163, -170, 170}) {
    Lens lens(peak);
    const FocusSearchSettings s{340, true, false, true};
    int16_t best = 999;
    ASSERT_EQ(SearchFocus(s, lens, &best), 0) << peak;
    EXPECT_EQ(best, peak);
    // 340 / 10 + 1 = 35 coarse strips, both ends included.
    ASSERT_EQ(lens.reads.size(), 35u + 50u + 1u) << peak;
    // Coarse: scanner positions from 170 down to -170 (35 mm holders focus
    // the other way round), three samples each.
    for (int i = 0; i < 35; ++i) {
      EXPECT_EQ(lens.reads[i].position, 170 - 10 * i);
      EXPECT_EQ(lens.reads[i].samples, 3);
    }
    // Fine: 50 single steps, downwards too, inside the range.
    for (int i = 35; i < 85; ++i) {
      EXPECT_EQ(lens.reads[i].position, lens.reads[35].position - (i - 35));
      EXPECT_GE(lens.reads[i].position, -170);
      EXPECT_LE(lens.reads[i].position, 170);
    }
    EXPECT_EQ(lens.reads.back().position, peak) << "the final strip at the best position";
    EXPECT_EQ(lens.pauses, 2);
    EXPECT_EQ(lens.percents.back(), 100);
    EXPECT_TRUE(lens.lastReported);
  }
}

TEST(FocusSearch, RangeSamplesAndMediumFormats) {
  Lens lens(20);
  FocusSearchSettings s{200, false, true, false};
  int16_t best = 0;
  ASSERT_EQ(SearchFocus(s, lens, &best), 0);
  EXPECT_EQ(best, 20);
  ASSERT_EQ(lens.reads.size(), 21u + 50u + 1u);
  EXPECT_EQ(lens.reads[0].position, -100) << "medium formats: positions as searched";
  EXPECT_EQ(lens.reads[21].samples, 5) << "without the sample byte, five samples a fine strip";
  EXPECT_EQ(lens.reports, 1) << "only the final report on other models";
}

TEST(FocusSearch, TheFirstOfEqualStripsWins) {
  Lens lens(0);
  // Distances here are at most 170, and 170 / 1000 is 0 in integer division, so the measure stays
  // 1000.
  lens.flatness = 1000;  // every strip measures the same
  int16_t best = 0;
  ASSERT_EQ(SearchFocus(FocusSearchSettings{340, true, false, true}, lens, &best), 0);
  // The first coarse strip (170) wins; the fine range ends at 170.
  EXPECT_EQ(lens.reads[35].position, 170);
  EXPECT_EQ(best, 170);
}

TEST(FocusSearch, CancelsAndFailures) {
  // One cancel in each phase: the first strip, a coarse one, a fine one and the final one (35 + 50
  // + 1 = 86).
  for (int at : {1, 20, 60, 86}) {
    Lens lens(0);
    lens.cancelAt = at;
    int16_t best = 77;
    EXPECT_EQ(SearchFocus(FocusSearchSettings{340, true, false, true}, lens, &best), 8) << at;
    EXPECT_EQ(lens.reads.size(), size_t(at)) << "no strip after the cancel";
    // The caller's position is left alone when the search is cancelled.
    EXPECT_EQ(best, 77);
  }
  Lens lens(0);
  // Read 40 is the fifth fine strip; its error code comes back unchanged and no read follows.
  lens.failAt = 40;
  int16_t best = 0;
  EXPECT_EQ(SearchFocus(FocusSearchSettings{340, true, false, true}, lens, &best), 12);
  EXPECT_EQ(lens.reads.size(), 40u);
}

}  // namespace
}  // namespace tvx::scanlib
