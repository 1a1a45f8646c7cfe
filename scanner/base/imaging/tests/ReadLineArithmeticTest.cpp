#include "ReadLineArithmetic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tvx::base {
namespace {

TEST(ToneEntries, FromA256EntryTable) {
  std::vector<uint8_t> t(256);
  for (int i = 0; i < 256; ++i) t[i] = uint8_t(255 - i);
  uint16_t e[kToneEntries];
  BuildToneEntries(t.data(), 0, e);
  EXPECT_EQ(e[0], 0xFF00);
  EXPECT_EQ(e[1], 254 * 256);
  EXPECT_EQ(e[255], 0);
  for (int i = 256; i < kToneEntries; ++i) EXPECT_EQ(e[i], 0xFF00);
  uint8_t wire[kToneTableBytes];
  EncodeToneEntries(e, wire);
  EXPECT_EQ(wire[2], 0x00);
  EXPECT_EQ(wire[3], 0xFE);
  EXPECT_EQ(wire[518], 0x00);
  EXPECT_EQ(wire[519], 0xFF);
}

TEST(ToneEntries, FromA65536EntryTableEndsLeanToTheirExactValue) {
  std::vector<uint8_t> t(65536);
  for (size_t i = 0; i < t.size(); ++i) t[i] = uint8_t(i >> 8);  // identity
  t[256] = 0;       // entry 1: (0 × 256 + sum) / 2
  t[65535] = 200;   // entry 255: 200 × 256
  uint16_t e[kToneEntries];
  BuildToneEntries(t.data(), 4, e);
  EXPECT_EQ(e[0], 0);
  EXPECT_EQ(e[1], (0 + 255) / 2);
  EXPECT_EQ(e[2], 512);
  EXPECT_EQ(e[100], 25600);
  EXPECT_EQ(e[254], (254 * 256 + 254 * 256) / 2);
  EXPECT_EQ(e[255], 200 * 256);
  EXPECT_EQ(e[259], 0xFF00);
}

TEST(ToneEntries, Entry254LeansToItsFirstByteNotToThePlainSum) {
  std::vector<uint8_t> t(65536);
  for (size_t i = 0; i < t.size(); ++i) t[i] = uint8_t(i >> 8);
  t[65024] = 0;  // entry 254's exact value, far from its group's sum
  uint16_t e[kToneEntries];
  BuildToneEntries(t.data(), 4, e);
  const uint32_t sum = 255 * 254;  // the group's other 255 bytes
  EXPECT_EQ(e[254], (0 * 256 + sum) / 2);
  EXPECT_EQ(e[253], 253 * 256) << "a middle entry is the plain sum";
}

TEST(DigitalGain, RoundsAndClamps) {
  const struct {
    uint16_t s;
    double g;
    bool sixteen;
    uint16_t want;
  } cases[] = {{1000, 1.5, true, 1500}, {1001, 1.5, true, 1502}, {50000, 1.5, true, 65535},
               {200, 1.5, false, 255},  {100, 1.25, false, 125}, {100, 0.5, true, 100},
               {100, 1.0, false, 100}};
  for (const auto& c : cases) EXPECT_EQ(GainedSample(c.s, c.g, c.sixteen), c.want) << c.s;

  uint16_t line[8] = {100, 100, 100, 100, 200, 200, 200, 200};
  const double gains[4] = {1.0, 2.0, 1.0, 1.5};
  ApplyGains(line, 2, 4, 2, gains);
  EXPECT_EQ(std::vector<uint16_t>(line, line + 8),
            (std::vector<uint16_t>{100, 200, 100, 150, 200, 400, 200, 300}));
}

// Every sample of both depths, against the rule written out with the
// runtime's trunc, for gains whose products land on whole levels, on the
// halves between them and on the top of the range.
TEST(DigitalGain, EverySampleFollowsTheRule) {
  const double gains[] = {1.0000001, 1.5, 2.0, 1.0 + 1.0 / 65535, 65535.0 / 65534, 255.0 / 254, 3.999, 1e9};
  std::vector<uint16_t> line16(65536);
  for (double g : gains) {
    for (uint32_t s = 0; s < 65536; ++s) line16[s] = uint16_t(s);
    const double one[4] = {g, 1.0, 1.0, 1.0};
    ApplyGains(line16.data(), 65536, 1, 2, one);
    for (uint32_t s = 0; s < 65536; ++s)
      ASSERT_EQ(line16[s], uint16_t(std::min(std::trunc(g * s + 0.5), 65535.0))) << g << " " << s;
    std::vector<uint8_t> bytes(256);
    for (uint32_t s = 0; s < 256; ++s) bytes[s] = uint8_t(s);
    ApplyGains(bytes.data(), 256, 1, 1, one);
    for (uint32_t s = 0; s < 256; ++s)
      ASSERT_EQ(bytes[s], uint8_t(std::min(std::trunc(g * s + 0.5), 255.0))) << g << " " << s;
  }
}

TEST(MultiSample, AverageTruncates) {
  uint32_t sums[3] = {};
  const uint16_t a[3] = {65535, 10, 0}, b[3] = {65535, 11, 1}, c[3] = {65534, 11, 1};
  for (const uint16_t* line : {a, b, c}) AccumulateSamples(sums, line, 3, 2);
  uint16_t out[3];
  AverageSamples(sums, 3, 3, out, 2);
  EXPECT_EQ(out[0], 65534);
  EXPECT_EQ(out[1], 10);
  EXPECT_EQ(out[2], 0);
  uint32_t sums8[2] = {};
  const uint8_t x[2] = {255, 3}, y[2] = {254, 4};
  AccumulateSamples(sums8, x, 2, 1);
  AccumulateSamples(sums8, y, 2, 1);
  uint8_t out8[2];
  AverageSamples(sums8, 2, 2, out8, 1);
  EXPECT_EQ(out8[0], 254);
  EXPECT_EQ(out8[1], 3);
}

}  // namespace
}  // namespace tvx::base
