// Median kernels: stored patterns, the centre weighting, the selection
// network of the SSE forms, and the forms against each other.
#include <algorithm>

#include "Convolution/Median.h"
#include "LumoTestSupport.h"

using lumo_test::Floats;
using lumo_test::KernelSet;

namespace {

Floats Pattern(int w, int h, int period) {
  Floats img(w * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) img[y * w + x] = float((period * y + x % period) % (period * period));
  }
  return img;
}

class MedianAnswers : public ::testing::TestWithParam<int> {
 protected:
  KernelSet set_{GetParam()};
};

TEST_P(MedianAnswers, FiveByFivePatternGivesTwelveInside) {
  // 10 x 10 takes the scalar fallback of the SSE form (width not divisible by
  // 4); 12 x 10 the vector path.
  for (int w : {10, 12}) {
    Floats in = Pattern(w, 10, 5), out(w * 10);
    LumoKernel<kLumoSlotMed5x5>()(in.data(), w, 10, out.data(), 1);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= 2 && x < w - 2 && y >= 2 && y < 8;
        // Each interior window of the 10-wide pattern holds 0 .. 24 once.
        if (inside && w == 10) {
          ASSERT_EQ(out[y * w + x], 12.0f) << x << "," << y;
        }
        if (!inside) {
          ASSERT_EQ(out[y * w + x], in[y * w + x]) << x << "," << y;
        }
      }
    }
  }
}

TEST_P(MedianAnswers, ThreeByThreePatternAndSizeLimit) {
  Floats in = Pattern(10, 10, 3), out(100);
  LumoKernel<kLumoSlotMed3x3>()(in.data(), 10, 10, out.data(), 1);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 1 && x <= 8 && y >= 1 && y <= 8;
      ASSERT_EQ(out[y * 10 + x], inside ? 4.0f : in[y * 10 + x]) << x << "," << y;
    }
  }
  // Narrower than 5 (not 3): copied unchanged.
  Floats narrow = Pattern(4, 10, 3), narrowOut(40, -1.0f);
  LumoKernel<kLumoSlotMed3x3>()(narrow.data(), 4, 10, narrowOut.data(), 1);
  EXPECT_EQ(narrowOut.Copy(), narrow.Copy());
}

TEST_P(MedianAnswers, CentreWeightingDecidesAPixel) {
  // The centre and eight non-corner neighbours are 1: the weighted window
  // holds 13 ones of 25, the plain one 9.
  const int w = 12, h = 9;
  Floats in(w * h, 0.0f), plain(w * h), weighted(w * h);
  const int cx = 6, cy = 4;
  const int ones[][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-2, 1}, {2, -1}, {1, 2}, {-1, -2}};
  for (const auto& o : ones) in[(cy + o[1]) * w + cx + o[0]] = 1.0f;
  LumoKernel<kLumoSlotMed5x5>()(in.data(), w, h, plain.data(), 1);
  LumoKernel<kLumoSlotCenterWeightedMed5x5>()(in.data(), w, h, weighted.data(), 1);
  EXPECT_EQ(weighted[cy * w + cx], 1.0f);
  EXPECT_EQ(plain[cy * w + cx], 0.0f);
}

TEST_P(MedianAnswers, MedianOfAnArrayAndRunningMedianOfFive) {
  Floats p(21);
  const float values[21] = {10, 12, 22, 3, 4, 15, 67, 89.5f, 99.76f, 112, 1, 10001.876f, 0, 3,
                            42.98f, 100, 100, 100, 100, 100, 100};
  for (int i = 0; i < 21; ++i) p[i] = values[i];
  float v = 0;
  LumoKernel<kLumoSlotMedian>()(p.data(), &v, 21, 1);
  EXPECT_EQ(v, 67.0f);
  const float even[4] = {4, 1, 3, 2};
  for (int i = 0; i < 4; ++i) p[i] = even[i];
  LumoKernel<kLumoSlotMedian>()(p.data(), &v, 4, 1);
  EXPECT_EQ(v, 2.0f);  // the lower middle value

  Floats q(6), d(6);
  const float run[6] = {5, 3, 0, 7, 4, 7};
  for (int i = 0; i < 6; ++i) q[i] = run[i];
  LumoKernel<kLumoSlotMedian5>()(q.data(), d.data(), 6, 1);
  EXPECT_EQ(d.Copy(), (std::vector<float>{5, 3, 4, 4, 4, 7}));
}

INSTANTIATE_TEST_SUITE_P(Sets, MedianAnswers, ::testing::ValuesIn(lumo_test::EngineSets()));

TEST(Median, RunningMedianOfFiveOnEveryOrderOfFive) {
  // All 5^5 inputs over five values (ties included).
  Floats p(5), d(5);
  for (int code = 0; code < 3125; ++code) {
    std::vector<float> v(5);
    for (int k = 0, c = code; k < 5; ++k, c /= 5) v[k] = float(c % 5);
    for (int k = 0; k < 5; ++k) p[k] = v[k];
    LumoMedian5(p.data(), d.data(), 5, 0);
    std::sort(v.begin(), v.end());
    ASSERT_EQ(d[2], v[2]) << code;
  }
}

TEST(Median, SelectionPicksTheLowerMiddleForAnyCount) {
  std::mt19937 rng(3);
  for (int m = 1; m <= 40; ++m) {
    std::vector<float> a(m);
    for (float& x : a) x = float(rng() % 7);  // many ties
    std::vector<float> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(LumoSelectMedian(a.data(), m), sorted[(m - 1) / 2]) << m;
  }
}

// The SSE forms' network, proved on every input of zeros and ones (by the
// 0-1 principle a compare network that picks the 13th smallest of all of
// them does so for any values): 2^25 inputs, 64 at a time in the bits of a
// word.
TEST(Median, SelectionNetworkPicksTheThirteenthOfAllZeroOneInputs) {
  enum NetworkStep : uint8_t { kMinMax, kMin, kMax };
  struct CompareStep {
    NetworkStep kind;
    uint8_t a, b;
  };
  static const CompareStep kNetwork[] = {
#include "Convolution/MedianNetwork.inc"
  };
  // Input x = high * 64 + lane; wire w holds bit w of x.
  uint64_t lowWires[6];
  for (int w = 0; w < 6; ++w) {
    uint64_t word = 0;
    for (int lane = 0; lane < 64; ++lane) word |= uint64_t((lane >> w) & 1) << lane;
    lowWires[w] = word;
  }
  // Lanes with at least t ones among their six bits.
  uint64_t atLeast[8] = {};
  for (int t = 0; t < 8; ++t) {
    for (int lane = 0; lane < 64; ++lane) {
      if (__builtin_popcount(unsigned(lane)) >= t) atLeast[t] |= uint64_t(1) << lane;
    }
  }
  for (uint32_t high = 0; high < (1u << 19); ++high) {
    uint64_t wire[25];
    for (int w = 0; w < 6; ++w) wire[w] = lowWires[w];
    for (int w = 6; w < 25; ++w) wire[w] = ((high >> (w - 6)) & 1) ? ~uint64_t(0) : 0;
    for (const CompareStep& s : kNetwork) {
      const uint64_t lo = wire[s.a] & wire[s.b], hi = wire[s.a] | wire[s.b];
      if (s.kind != kMax) wire[s.a] = lo;
      if (s.kind != kMin) wire[s.b] = hi;
    }
    const int need = 13 - __builtin_popcount(high);
    const uint64_t expected = need <= 0 ? ~uint64_t(0) : (need > 6 ? 0 : atLeast[need]);
    ASSERT_EQ(wire[12], expected) << "inputs from " << (high << 6);
  }
}

TEST(Median, ScalarAndSSEFormsAgree) {
  std::mt19937 rng(11);
  const int sizes[][2] = {{8, 8}, {12, 7}, {128, 33}, {132, 20}, {130, 12}, {4, 9}, {16, 4}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    Floats in(w * h), a(w * h), b(w * h);
    for (int i = 0; i < w * h; ++i) in[i] = float(rng() % 20) * 0.5f;  // ties included
    LumoMed5x5Scalar(in.data(), w, h, a.data(), 0);
    LumoMed5x5SSE(in.data(), w, h, b.data(), 0);
    ASSERT_EQ(a.Copy(), b.Copy()) << "5x5 " << w << "x" << h;
    LumoCenterWeightedMed5x5Scalar(in.data(), w, h, a.data(), 0);
    LumoCenterWeightedMed5x5SSE(in.data(), w, h, b.data(), 0);
    ASSERT_EQ(a.Copy(), b.Copy()) << "weighted " << w << "x" << h;
  }
}

// The unchecked bit lets a caller pass arrays at any address: the SSE forms
// (installed with their Move slot, which itself always checks) must filter
// them like the scalar forms instead of ending the process.
TEST(Median, SSEFormsHonourTheUncheckedBitOnMisalignedArrays) {
  KernelSet sse(2);
  std::mt19937 rng(5);
  // 16 wide takes the vector path, 10 wide the scalar fallback.
  for (int w : {16, 10}) {
    const int h = 9;
    Floats in(w * h + 1), expected(w * h), out(w * h + 1);
    for (int i = 0; i < w * h + 1; ++i) in[i] = float(rng() % 20);
    const float* src = in.data() + 1;
    float* dst = out.data() + 1;
    LumoMed5x5Scalar(src, w, h, expected.data(), kLumoUnchecked);
    LumoKernel<kLumoSlotMed5x5>()(src, w, h, dst, kLumoUnchecked);
    ASSERT_EQ(std::vector<float>(dst, dst + w * h), expected.Copy()) << "5x5, width " << w;
    LumoCenterWeightedMed5x5Scalar(src, w, h, expected.data(), kLumoUnchecked);
    LumoKernel<kLumoSlotCenterWeightedMed5x5>()(src, w, h, dst, kLumoUnchecked);
    ASSERT_EQ(std::vector<float>(dst, dst + w * h), expected.Copy()) << "weighted, width " << w;
  }
}

}  // namespace
