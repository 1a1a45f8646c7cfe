#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "SandBlaster.h"
#include "UlwTypes.h"

namespace morv {
namespace shadow {
namespace {

using Plane = std::vector<float>;

// The smoother's formula over the clipped 5 x 5 window and 3 x 3 ring,
// written out directly.
float Reference(const Plane& in, int w, int h, int r, int c, float x, float d) {
  const float centre = in[r * w + c];
  float ring = 1.0f, sw = 0.0f, swv = 0.0f;
  for (int dr = -2; dr <= 2; ++dr) {
    for (int dc = -2; dc <= 2; ++dc) {
      const int rr = r + dr, cc = c + dc;
      if ((dr == 0 && dc == 0) || rr < 0 || cc < 0 || rr >= h || cc >= w) continue;
      const float wgt = tentWeight(in[rr * w + cc], centre, 1.0f / x, d);
      if (std::abs(dr) <= 1 && std::abs(dc) <= 1) ring = std::min(ring, wgt);
      sw += wgt;
      swv += wgt * in[rr * w + cc];
    }
  }
  return ring == 0.0f ? centre : (centre + ring * swv) / (1.0f + ring * sw);
}

TEST(TentWeight, DarkerNeighboursLoseWeightFaster) {
  EXPECT_FLOAT_EQ(tentWeight(10.0f, 10.0f, 0.1f, 0.1f), 1.0f);
  EXPECT_NEAR(tentWeight(15.0f, 10.0f, 0.1f, 0.1f), 1.0f - 0.5f * 0.9f, 1e-6);
  EXPECT_NEAR(tentWeight(5.0f, 10.0f, 0.1f, 0.1f), 1.0f - 0.5f * 1.1f, 1e-6);
  EXPECT_EQ(tentWeight(0.8f, 10.0f, 0.1f, 0.1f), 0.0f);  // 0.92 thresholds below
  EXPECT_GT(tentWeight(19.2f, 10.0f, 0.1f, 0.1f), 0.0f);  // 0.92 thresholds above
}

TEST(SandBlaster, MatchesTheFormulaEverywhereIncludingEveryBorderShape) {
  const int w = 9, h = 7;
  Plane in(w * h), out(w * h);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(100.0f, 140.0f);
  for (float& v : in) v = u(rng);
  sandBlaster(in.data(), w, h, out.data(), 50.0f, 0.1f);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      ASSERT_NEAR(out[r * w + c], Reference(in, w, h, r, c, 50.0f, 0.1f), 1e-3) << r << "," << c;
    }
  }
}

TEST(SandBlaster, ConstantPlaneAndZeroThresholdComeBackUnchanged) {
  Plane in(12 * 10, 321.0f), out(in.size());
  sandBlaster(in.data(), 12, 10, out.data(), 40.0f, 0.1f);
  EXPECT_EQ(out, in);
  Plane noisy(in.size());
  for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<float>(i % 7);
  sandBlaster(noisy.data(), 12, 10, out.data(), 0.0f, 0.1f);
  EXPECT_EQ(out, noisy);
  Plane work(in.size());
  ASSERT_EQ(fastSandBlaster(in.data(), 12, 10, out.data(), 0.025f, 0.1f, work.data(),
                            static_cast<int32_t>(work.size() * 4)),
            0);
  for (float v : out) EXPECT_FLOAT_EQ(v, 321.0f);
}

// Two flat halves, left dark, right bright, step in units of the threshold.
Plane StepPlane(int w, int h, float dark, float bright) {
  Plane p(w * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) p[r * w + c] = c < w / 2 ? dark : bright;
  return p;
}

TEST(SandBlaster, StepsBeyondTheBrighterLimitStayUnchanged) {
  const int w = 12, h = 8;
  Plane in = StepPlane(w, h, 100.0f, 100.0f + 1.12f * 10.0f), out(w * h);
  sandBlaster(in.data(), w, h, out.data(), 10.0f, 0.1f);
  // Flat areas average to themselves up to single-precision rounding.
  for (int i = 0; i < w * h; ++i) ASSERT_NEAR(out[i], in[i], 1e-4) << i;
}

TEST(SandBlaster, StepsBetweenTheLimitsLiftOnlyTheDarkSide) {
  const int w = 12, h = 8;
  Plane in = StepPlane(w, h, 100.0f, 110.0f), out(w * h);  // 1.0 thresholds
  sandBlaster(in.data(), w, h, out.data(), 10.0f, 0.1f);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const float v = out[r * w + c];
      if (c >= w / 2) {
        EXPECT_EQ(v, 110.0f) << r << "," << c;
      } else if (c >= w / 2 - 2) {
        EXPECT_GT(v, 100.0f) << r << "," << c;
      } else {
        EXPECT_EQ(v, 100.0f) << r << "," << c;
      }
    }
  }
}

TEST(SandBlaster, IsolatedPeakKeepsItsValueOnlyNextToAFarDarkerNeighbour) {
  const int w = 7, h = 7;
  Plane in(w * h, 100.0f), out(w * h);
  in[3 * w + 3] = 105.0f;
  sandBlaster(in.data(), w, h, out.data(), 10.0f, 0.1f);
  EXPECT_LT(out[3 * w + 3], 105.0f);
  EXPECT_GT(out[3 * w + 3], 100.0f);
  in[2 * w + 2] = 95.9f;  // 0.91 thresholds below the peak
  sandBlaster(in.data(), w, h, out.data(), 10.0f, 0.1f);
  EXPECT_EQ(out[3 * w + 3], 105.0f);
}

TEST(SandBlaster, PlanesTooSmallForTheWindowAreLeftUnchanged) {
  for (auto size : {std::pair<int, int>{3, 12}, {12, 3}, {1, 1}, {2, 2}}) {
    Plane in(size.first * size.second), out(in.size(), -1.0f);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i * 13 % 5);
    sandBlaster(in.data(), size.first, size.second, out.data(), 3.0f, 0.1f);
    EXPECT_EQ(out, in) << size.first << "x" << size.second;
  }
}

TEST(FastSandBlaster, ShortWorkAreaIsReported) {
  Plane in(8 * 8, 1.0f), out(in.size(), -1.0f), work(in.size());
  EXPECT_EQ(fastSandBlaster(in.data(), 8, 8, out.data(), 1.0f, 0.1f, work.data(), 8 * 8 * 4 - 1),
            kUlwNoMemory);
  EXPECT_STREQ(LastError().function, "fastSandBlaster");
  EXPECT_STREQ(LastError().message, "Not enough temporary memory passed in");
  EXPECT_EQ(out[0], -1.0f);
}

}  // namespace
}  // namespace shadow
}  // namespace morv
