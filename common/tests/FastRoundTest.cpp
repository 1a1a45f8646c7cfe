#include "FastRound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

float FromBits(uint32_t b) {
  float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// The values where rounding goes wrong if it goes wrong at all: every half
// and its two neighbours over the sample range and beyond, both zeros,
// the ends of the exact-integer range, the int32 limits, subnormals,
// infinities, NaN, and a spread of random bit patterns.
std::vector<float> Sweep() {
  std::vector<float> v;
  const float inf = std::numeric_limits<float>::infinity();
  for (int32_t k = -70000; k <= 70000; ++k) {
    const float half = static_cast<float>(k) + 0.5f;
    for (float x : {static_cast<float>(k), half}) {
      v.push_back(x);
      v.push_back(std::nextafter(x, inf));
      v.push_back(std::nextafter(x, -inf));
    }
  }
  for (float edge : {8388607.5f, 8388608.0f, 8388609.0f, 16777216.0f, 2147483520.0f,
                     2147483648.0f, 4294967296.0f, 1e30f, std::numeric_limits<float>::max(),
                     std::numeric_limits<float>::min(),
                     std::numeric_limits<float>::denorm_min(), 0.0f, 0.49999997f, 1.4999999f}) {
    for (float x : {edge, -edge, std::nextafter(edge, inf), std::nextafter(edge, -inf)}) {
      v.push_back(x);
      v.push_back(-x);
    }
  }
  v.push_back(inf);
  v.push_back(-inf);
  v.push_back(std::numeric_limits<float>::quiet_NaN());
  std::mt19937 random(23);
  for (int i = 0; i < 400000; ++i) v.push_back(FromBits(random()));
  return v;
}

void ExpectSameFloat(float got, float want, float input) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << input;
  } else {
    EXPECT_EQ(Bits(got), Bits(want)) << "input " << input << " bits 0x" << std::hex
                                     << Bits(input) << ": " << got << " against " << want;
  }
}

TEST(FastRound, MatchesTheLibraryRoundingOnTheSweep) {
  for (float x : Sweep()) {
    const float even = std::nearbyint(x);
    const float floor = std::floor(x);
    ExpectSameFloat(tvx::RoundHalfEven(x), even, x);
    ExpectSameFloat(tvx::Floor(x), floor, x);
    // The integer forms within the range where the library's result fits.
    if (std::fabs(x) < 2147483520.0f) {
      EXPECT_EQ(tvx::RoundToInt32(x), static_cast<int32_t>(even)) << x;
      EXPECT_EQ(tvx::FloorToInt32(x), static_cast<int32_t>(floor)) << x;
      EXPECT_EQ(tvx::FloorToInt32(static_cast<double>(x)),
                static_cast<int32_t>(std::floor(static_cast<double>(x))))
          << x;
    }
    if (::testing::Test::HasFailure()) return;  // one value tells the fault
  }
}

TEST(FastRound, HalvesGoToTheEvenNeighbour) {
  const struct {
    float in;
    float out;
  } cases[] = {{0.5f, 0.0f},   {1.5f, 2.0f},     {2.5f, 2.0f},         {-0.5f, -0.0f},
               {-1.5f, -2.0f}, {-2.5f, -2.0f},   {65534.5f, 65534.0f}, {65535.5f, 65536.0f},
               {-0.25f, -0.0f}, {8388607.5f, 8388608.0f}};
  for (const auto& c : cases) {
    EXPECT_EQ(Bits(tvx::RoundHalfEven(c.in)), Bits(c.out)) << c.in;
    EXPECT_EQ(tvx::RoundToInt32(c.in), static_cast<int32_t>(c.out)) << c.in;
  }
  EXPECT_EQ(Bits(tvx::Floor(-0.0f)), Bits(-0.0f));
  EXPECT_EQ(tvx::Floor(-0.5f), -1.0f);
  EXPECT_EQ(tvx::FloorToInt32(-1e-30f), -1);
  EXPECT_EQ(tvx::FloorToInt32(-2.0), -2);
}

}  // namespace
