#include "DarkLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvx::base {
namespace {

// A colour dark line of `pixels` pixels, every sample `value`.
std::vector<uint16_t> Flat(size_t pixels, uint16_t value, int spp = 3) {
  return std::vector<uint16_t>(pixels * spp, value);
}

TEST(ProcessDarkLine, OffsetAndFloorRules) {
  struct Case {
    uint16_t raw;
    uint16_t want;
  };
  // minus 16 first (10 -> 0), then the black offset of 64 (76 -> 60 -> 0).
  const Case cases[] = {{10, 0}, {16, 0}, {76, 0}, {80, 0}, {81, 1}, {1000, 920}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    auto line = Flat(400, c.raw);
    ASSERT_TRUE(ProcessDarkLine(line.data(), line.size(), false, BlackSettings{}));
    for (uint16_t s : line) ASSERT_EQ(s, c.want);
  }
}

TEST(ProcessDarkLine, ANegativeOffsetDoesNotWrapSamples) {
  BlackSettings settings;
  settings.blkOffset = -100;
  auto line = Flat(400, 65535);
  ASSERT_TRUE(ProcessDarkLine(line.data(), line.size(), false, settings));
  for (uint16_t s : line) ASSERT_EQ(s, 0xFFFF);
}

TEST(ProcessDarkLine, ThresholdIsStrict) {
  struct Case {
    uint16_t spike;  // over a level of 1000
    uint16_t want;
  };
  // The running mean of the spike's window stays at 984 (after minus 16): a
  // deviation below 150 is smoothed away, 150 or more is kept.
  const Case cases[] = {{149, 920}, {150, 1070}, {400, 1320}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spike);
    auto line = Flat(400, 1000);
    line[200 * 3 + 1] = uint16_t(1000 + c.spike);
    ASSERT_TRUE(ProcessDarkLine(line.data(), line.size(), false, BlackSettings{}));
    EXPECT_EQ(line[200 * 3 + 1], c.want);
    EXPECT_EQ(line[200 * 3], 920);
  }
}

TEST(ProcessDarkLine, RunningMeanWindowAtStartMiddleAndEnd) {
  const size_t pixels = 400;
  auto line = Flat(pixels, 0);
  for (size_t k = 0; k < pixels; ++k) line[k * 3] = uint16_t(k + 16);
  BlackSettings s;
  s.blkOffset = 0;
  s.threshold[0] = 100000;  // every red sample becomes its mean
  ASSERT_TRUE(ProcessDarkLine(line.data(), line.size(), false, s));
  EXPECT_EQ(line[0 * 3], 74);     // mean of 0 .. 149
  EXPECT_EQ(line[149 * 3], 149);  // mean of 0 .. 298
  EXPECT_EQ(line[200 * 3], 199);  // mean of 50 .. 349
  EXPECT_EQ(line[399 * 3], 324);  // mean of 249 .. 399
}

TEST(ProcessDarkLine, InfraredUsesTheRedThreshold) {
  auto line = Flat(400, 1000, 4);
  line[200 * 4 + 3] = 1100;  // infrared spike
  line[200 * 4 + 1] = 1100;  // green spike
  BlackSettings s;
  s.threshold[0] = 200;
  s.threshold[1] = 50;
  ASSERT_TRUE(ProcessDarkLine(line.data(), line.size(), true, s));
  EXPECT_EQ(line[200 * 4 + 3], 920);   // smoothed with red's 200
  EXPECT_EQ(line[200 * 4 + 1], 1020);  // kept with green's 50
}

TEST(TrimmedMeans, DropTheSmallestThird) {
  struct Case {
    std::vector<uint16_t> values;
    uint16_t want;
  };
  const Case cases[] = {
      {{7, 1, 6, 2, 5, 3, 4}, 5},  // seven lines drop 1 and 2
      {{5, 1, 4, 2, 3}, 3},        // five lines drop none
      {{30, 10, 20}, 25},
      {{9}, 9},
      {{60000, 60000, 60000, 60000, 60000, 60000}, 60000},
  };
  for (const Case& c : cases) {
    const size_t lines = c.values.size();
    // Two sample positions, the second the first plus one.
    std::vector<uint16_t> data;
    for (uint16_t v : c.values) {
      data.push_back(v);
      data.push_back(uint16_t(v - 1));
    }
    uint16_t out[2] = {};
    std::vector<uint16_t> scratch(lines);
    TrimmedMeans(data.data(), 2, lines, out, scratch.data());
    EXPECT_EQ(out[0], c.want) << lines;
    EXPECT_EQ(out[1], c.want - 1) << lines;
  }
}

TEST(ReferenceLineFormat, DeviceSizesAreChecked) {
  struct Case {
    uint8_t block[6];
    int32_t want;
  };
  const Case cases[] = {
      {{0x15, 0x18, 2, 21, 2, 0x04}, 0},  // 5400 pixels, 16-bit, 7 colour lines
      {{0x14, 0xD0, 1, 3, 2, 0x00}, 0},   // 5328 pixels, 8-bit, one line
      {{0x15, 0x19, 2, 21, 2, 0x04}, kCodeBadLineDescription},
      {{0xFF, 0xFF, 2, 21, 2, 0x04}, kCodeBadLineDescription},
      {{0x00, 0x00, 2, 21, 2, 0x04}, kCodeBadLineDescription},
      {{0x15, 0x18, 3, 21, 2, 0x04}, kCodeBadLineDescription},
      {{0x15, 0x18, 2, 2, 2, 0x04}, kCodeBadLineDescription},
  };
  for (const Case& c : cases) {
    uint8_t block[42] = {};
    std::copy(c.block, c.block + 6, block);
    const ReferenceLineFormat f = ParseReferenceLineFormat(block);
    EXPECT_EQ(CheckReferenceLineFormat(f), c.want) << f.pixels << " " << f.linesAsRead;
  }
  uint8_t block[42] = {0x15, 0x18, 2, 21, 2, 0x04};
  const ReferenceLineFormat f = ParseReferenceLineFormat(block);
  EXPECT_EQ(f.pixels, 5400u);
  EXPECT_EQ(f.flags & 0x04, 0x04);
  EXPECT_EQ(f.calibrationState, 2);
}

}  // namespace
}  // namespace tvx::base
