/*
 * Checks the smoother sandBlaster and its wrapper fastSandBlaster against two slow forms of the
 * same arithmetic. Reference gives the formula within a tolerance; OneSample also fixes the order
 * of the additions, so its results can be compared bit for bit through SameBits. Both build on
 * tentWeight, which gives a neighbour less weight the further its level lies from the centre's
 * and, with a positive asymmetry, drops faster on the dark side. The other tests use small
 * hand-made planes whose results follow from those weights.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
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
  // The lowest ring weight scales the whole neighbourhood, so a single ring neighbour with weight
  // 0 is enough to keep the centre as it is.
  return ring == 0.0f ? centre : (centre + ring * swv) / (1.0f + ring * sw);
}

TEST(TentWeight, DarkerNeighboursLoseWeightFaster) {
  // The distance in thresholds is multiplied by 0.9 above the centre and by 1.1 below it, so the
  // weight reaches 0 at about 1.11 thresholds up but already at 0.91 down.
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
  // Levels differ by at most 40, or 0.8 thresholds, so weights stay at 1 - 0.8 * 1.1 = 0.12 or
  // more and no sample takes the shortcut that returns the centre. The interior is five columns
  // wide: one group of four and one left over.
  sandBlaster(in.data(), w, h, out.data(), 50.0f, 0.1f);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      ASSERT_NEAR(out[r * w + c], Reference(in, w, h, r, c, 50.0f, 0.1f), 1e-3) << r << "," << c;
    }
  }
}

// The smoother one sample at a time, as it was before its interior ran four
// columns at once: the faster form must give these bits exactly. Inside,
// the ring's weights come first (their minimum decides), then the outer
// sixteen, each group summed in this order; at the borders the clipped
// window row by row.
constexpr int kRing[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
constexpr int kOuter[16][2] = {{-2, -2}, {-2, -1}, {-2, 0}, {-2, 1}, {-2, 2}, {-1, -2}, {-1, 2}, {0, -2},
                               {0, 2},   {1, -2},  {1, 2},  {2, -2}, {2, -1}, {2, 0},  {2, 1},  {2, 2}};

// Here s is the reciprocal of the threshold, where Reference takes the threshold itself.
float OneSample(const Plane& in, int w, int h, int r, int c, float s, float d) {
  auto at = [&](int dr, int dc) { return in[(r + dr) * w + (c + dc)]; };
  const float centre = at(0, 0);
  float sumW = 0.0f, sumWV = 0.0f;
  if (r >= 2 && r < h - 2 && c >= 2 && c < w - 2) {
    float weights[8], lowest = 1.0f;
    for (int k = 0; k < 8; ++k) {
      weights[k] = tentWeight(at(kRing[k][0], kRing[k][1]), centre, s, d);
      lowest = std::min(lowest, weights[k]);
    }
    // Returning before the sums matters for infinite neighbours: 0 times infinity is NaN, which
    // would otherwise reach the result.
    if (lowest == 0.0f) return centre;
    for (int k = 0; k < 8; ++k) {
      sumW += weights[k];
      sumWV += weights[k] * at(kRing[k][0], kRing[k][1]);
    }
    for (const auto& o : kOuter) {
      const float wgt = tentWeight(at(o[0], o[1]), centre, s, d);
      sumW += wgt;
      sumWV += wgt * at(o[0], o[1]);
    }
    return (centre + lowest * sumWV) / (1.0f + lowest * sumW);
  }
  // Starts above 1 so that a window without any ring neighbour can be recognised at the end and
  // returns its centre.
  float ring = 2.0f;
  for (int dr = -2; dr <= 2; ++dr) {
    for (int dc = -2; dc <= 2; ++dc) {
      // The bounds have to be tested before at(), which reads without checking.
      if ((dr == 0 && dc == 0) || r + dr < 0 || c + dc < 0 || r + dr >= h || c + dc >= w) continue;
      const float wgt = tentWeight(at(dr, dc), centre, s, d);
      if (std::abs(dr) <= 1 && std::abs(dc) <= 1) ring = std::min(ring, wgt);
      sumW += wgt;
      sumWV += wgt * at(dr, dc);
    }
  }
  return ring > 1.0f || ring == 0.0f ? centre : (centre + ring * sumWV) / (1.0f + ring * sumW);
}

// Comparing bits tells 0.0 from -0.0, which == does not. NaNs match as a class, because their sign
// and payload carry no meaning here.
bool SameBits(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  uint32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  return x == y;
}

// Random planes of every width remainder: smooth areas, with a few or many
// odd samples (steps of a threshold, ties with the level, zeros, huge values,
// denormals, infinities), under thresholds and asymmetries from tiny to
// beyond 1.
TEST(SandBlaster, GivesTheBitsOfTheOneSampleAtATimeForm) {
  std::mt19937 rng(41);
  const struct {
    float threshold, asymmetry;
  } settings[] = {{10.0f, 0.1f}, {0.37f, 0.0f}, {1e-3f, -0.4f}, {250.0f, 1.3f}, {3e6f, 0.9f}};
  for (const auto& setting : settings) {
    // The interior is w - 4 columns wide, 0 to 11, so each remainder modulo four comes up three
    // times.
    for (int w = 4; w <= 15; ++w) {
      // Mostly smooth planes, planes with a few odd samples, rough ones.
      for (int oddEvery : {0, 40, 3}) {
        const int h = 4 + (w * 5 + oddEvery) % 7;
        // The two fills differ, so a sample that either form fails to write shows up as a
        // mismatch.
        Plane in(w * h), fast(in.size(), -7.0f), slow(in.size(), -9.0f);
        std::uniform_real_distribution<float> base(0.0f, 400.0f), jitter(-1.0f, 1.0f);
        std::uniform_int_distribution<int> odd(0, oddEvery > 0 ? oddEvery - 1 : 0), kind(0, 5);
        const float level = base(rng);
        for (float& v : in) {
          // Smooth samples lie within 0.6 thresholds of each other; at asymmetry 0.1 that keeps
          // weights near 0.34 or above, so the averaging path runs.
          v = level + 0.3f * setting.threshold * jitter(rng);
          if (oddEvery == 0 || odd(rng) != 0) continue;
          switch (kind(rng)) {
            case 0: v = 0.0f; break;
            case 1: v = level; break;  // a tie with the flat level
            case 2: v = level + setting.threshold * (jitter(rng) > 0 ? 1.0f : -1.0f); break;
            // Close to the largest float, so the difference between two such samples of opposite
            // sign overflows to infinity.
            case 3: v = 3e38f * (jitter(rng) > 0 ? 1.0f : -1.0f); break;
            case 4: v = 1e-42f; break;  // a denormal
            default: v = std::numeric_limits<float>::infinity(); break;
          }
        }
        sandBlaster(in.data(), w, h, fast.data(), setting.threshold, setting.asymmetry);
        for (int r = 0; r < h; ++r)
          for (int c = 0; c < w; ++c)
            slow[r * w + c] = OneSample(in, w, h, r, c, 1.0f / setting.threshold, setting.asymmetry);
        for (int i = 0; i < w * h; ++i) {
          ASSERT_TRUE(SameBits(fast[i], slow[i]))
              << w << "x" << h << " at " << i << ": " << fast[i] << " vs " << slow[i]
              << " threshold " << setting.threshold << " asymmetry " << setting.asymmetry;
        }
      }
    }
  }
}

// Exact equality is fair for the constant plane: all weights are 1 and the sums are whole numbers,
// inside the borders (25 * 321) / 25 = 8025 / 25 = 321.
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

// A step of 1.12 thresholds gives 1.12 * 0.9 = 1.008 seen from the dark side and 1.232 from the
// bright one, so neither half gives the other any weight.
TEST(SandBlaster, StepsBeyondTheBrighterLimitStayUnchanged) {
  const int w = 12, h = 8;
  Plane in = StepPlane(w, h, 100.0f, 100.0f + 1.12f * 10.0f), out(w * h);
  sandBlaster(in.data(), w, h, out.data(), 10.0f, 0.1f);
  // Flat areas average to themselves up to single-precision rounding.
  for (int i = 0; i < w * h; ++i) ASSERT_NEAR(out[i], in[i], 1e-4) << i;
}

// Seen from the dark side the step counts 0.9, weight 0.1; from the bright side 1.1, weight 0.
// Away from the top and bottom, column 5 becomes (100 + 0.1 * 1510) / (1 + 0.1 * 15) = 100.4.
// Column 4 meets the bright half only in its outer samples, and columns further left do not reach
// it.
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
  // The 24 neighbours weigh 1 - 0.5 * 1.1 = 0.45 each, so the peak drops to (105 + 0.45 * 1080) /
  // (1 + 0.45 * 10.8), about 100.85.
  EXPECT_LT(out[3 * w + 3], 105.0f);
  EXPECT_GT(out[3 * w + 3], 100.0f);
  // This sample is a diagonal ring neighbour of the peak; 0.91 * 1.1 = 1.001 puts its weight at 0,
  // and the lowest ring weight decides.
  in[2 * w + 2] = 95.9f;  // 0.91 thresholds below the peak
  sandBlaster(in.data(), w, h, out.data(), 10.0f, 0.1f);
  EXPECT_EQ(out[3 * w + 3], 105.0f);
}

TEST(SandBlaster, PlanesTooSmallForTheWindowAreLeftUnchanged) {
  for (auto size : {std::pair<int, int>{3, 12}, {12, 3}, {1, 1}, {2, 2}}) {
    // The output starts at -1, so equality proves that the input was copied and not merely that
    // nothing was written.
    Plane in(size.first * size.second), out(in.size(), -1.0f);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i * 13 % 5);
    sandBlaster(in.data(), size.first, size.second, out.data(), 3.0f, 0.1f);
    EXPECT_EQ(out, in) << size.first << "x" << size.second;
  }
}

TEST(FastSandBlaster, ShortWorkAreaIsReported) {
  Plane in(8 * 8, 1.0f), out(in.size(), -1.0f), work(in.size());
  // The work area is counted in bytes and has to hold one plane of floats: 256 bytes here, of
  // which one is withheld. The output keeps its fill at the first sample.
  EXPECT_EQ(fastSandBlaster(in.data(), 8, 8, out.data(), 1.0f, 0.1f, work.data(), 8 * 8 * 4 - 1),
            kUlwNoMemory);
  EXPECT_STREQ(LastError().function, "fastSandBlaster");
  EXPECT_STREQ(LastError().message, "Not enough temporary memory passed in");
  EXPECT_EQ(out[0], -1.0f);
}

}  // namespace
}  // namespace shadow
}  // namespace morv
