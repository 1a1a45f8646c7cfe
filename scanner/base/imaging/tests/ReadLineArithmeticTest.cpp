#include "ReadLineArithmetic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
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

// Lines of every length up to a few twelve-sample periods past the vector
// width, of one to four channels and both depths, with gains that leave a
// channel alone, round, clamp, overflow and are not numbers: every sample as
// the rule for one sample gives it.
TEST(DigitalGain, WholeLinesFollowTheRuleForEverySampleAndChannel) {
  std::mt19937 rng(3);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double gainSets[][4] = {{1.5, 1.0, 0.5, 2.0},  {1.0000001, 3.999, 1.25, 1e9},
                                {nan, 1.75, 1e300, 1.0}, {65535.0 / 65534, 255.0 / 254, 1.1, 1.9}};
  for (int bytes : {2, 1}) {
    std::uniform_int_distribution<int> sample(0, bytes == 2 ? 65535 : 255);
    for (int channels = 1; channels <= 4; ++channels) {
      for (const auto& gains : gainSets) {
        for (uint32_t pixels = 0; pixels <= 40; ++pixels) {
          const size_t n = size_t(pixels) * channels;
          std::vector<uint16_t> in(n);
          for (auto& v : in) v = uint16_t(sample(rng));
          if (n) in[0] = 0, in[n - 1] = uint16_t(bytes == 2 ? 65535 : 255);
          std::vector<uint16_t> line16 = in;
          std::vector<uint8_t> line8(in.begin(), in.end());
          if (bytes == 2) ApplyGains(line16.data(), pixels, channels, 2, gains);
          else ApplyGains(line8.data(), pixels, channels, 1, gains);
          for (size_t i = 0; i < n; ++i) {
            const uint16_t want = GainedSample(in[i], gains[i % channels], bytes == 2);
            const uint16_t got = bytes == 2 ? line16[i] : line8[i];
            ASSERT_EQ(got, bytes == 2 ? want : uint8_t(want))
                << bytes << " bytes, " << channels << " channels, " << pixels << " pixels, sample " << i
                << " (" << in[i] << " x " << gains[i % channels] << ")";
          }
        }
      }
    }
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

// Sums that wrap around their counters, of both depths and every length
// about the vector width.
TEST(MultiSample, AccumulationAddsEverySampleOfBothDepths) {
  std::mt19937 rng(4);
  for (int bytes : {2, 1}) {
    for (size_t n = 0; n <= 37; ++n) {
      std::vector<uint32_t> sums(n), want(n);
      std::vector<uint16_t> line16(n);
      std::vector<uint8_t> line8(n);
      for (size_t i = 0; i < n; ++i) {
        sums[i] = want[i] = uint32_t(rng()) | (i % 3 == 0 ? 0xFFFF0000u : 0u);
        line16[i] = uint16_t(rng());
        line8[i] = uint8_t(line16[i]);
        want[i] += bytes == 2 ? line16[i] : line8[i];
      }
      AccumulateSamples(sums.data(), bytes == 2 ? static_cast<const void*>(line16.data()) : line8.data(), n, bytes);
      ASSERT_EQ(sums, want) << bytes << " bytes, " << n << " samples";
    }
  }
}

// The mean is the truncated quotient for every count, including counts
// whose reciprocal is inexact, powers of two and their neighbours, and sums
// at the counters' ends and about multiples of the count.
TEST(MultiSample, AverageIsTheTruncatedQuotientForEveryCount) {
  std::mt19937 rng(6);
  const uint32_t counts[] = {0,     1,     2,     3,          5,          7,          10,         16,
                             255,   256,   257,   641,        65535,      65536,      65537,      6700417,
                             1u << 31, (1u << 31) - 1, (1u << 31) + 1, 0xFFFFFFFEu, 0xFFFFFFFFu};
  for (uint32_t count : counts) {
    const uint32_t n = std::max<uint32_t>(count, 1);
    std::vector<uint32_t> sums = {0, 1, n - 1, n, n + 1, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u};
    for (uint32_t k : {2u, 3u, 1000u, 65535u, 65536u}) {
      const uint64_t multiple = uint64_t(n) * k;
      if (multiple > 0xFFFFFFFFu) continue;
      sums.push_back(uint32_t(multiple - 1));
      sums.push_back(uint32_t(multiple));
    }
    for (int i = 0; i < 200; ++i) sums.push_back(uint32_t(rng()));
    std::vector<uint16_t> out16(sums.size());
    std::vector<uint8_t> out8(sums.size());
    AverageSamples(sums.data(), sums.size(), count, out16.data(), 2);
    AverageSamples(sums.data(), sums.size(), count, out8.data(), 1);
    for (size_t i = 0; i < sums.size(); ++i) {
      ASSERT_EQ(out16[i], uint16_t(sums[i] / n)) << sums[i] << " / " << count;
      ASSERT_EQ(out8[i], uint8_t(sums[i] / n)) << sums[i] << " / " << count;
    }
  }
}

}  // namespace
}  // namespace tvx::base
