// Convolution kernels: each filter against a direct evaluation of its window
// definition on random data (edge rules included), the stated small answers,
// the SSE form of the two-tap filter against its scalar twin, and the checks.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "Convolution/Convolution.h"
#include "LumoTestSupport.h"
#include "LumoVerify.h"

using lumo_test::Floats;
using lumo_test::KernelSet;

namespace {

// Position m of a line of L samples under an edge rule: 0 replicate,
// 1 mirror, 2 wrap, 3 zero (-1: the sample counts as 0).
int32_t Place(int32_t m, int32_t L, int rule) {
  if (m >= 0 && m < L) return m;
  switch (rule) {
    case 0:
      return m < 0 ? 0 : L - 1;
    case 1:
      return m < 0 ? -m : 2 * (L - 1) - m;
    case 2:
      return m < 0 ? m + L : m - L;
    default:
      return -1;
  }
}

// The correlation of a line with taps centred on c, from its definition.
std::vector<double> Correlate(const std::vector<float>& line, const std::vector<float>& k,
                              int32_t c, int rule) {
  const int32_t L = static_cast<int32_t>(line.size());
  std::vector<double> out(L);
  for (int32_t i = 0; i < L; ++i) {
    double sum = 0.0;
    for (int32_t t = 0; t < static_cast<int32_t>(k.size()); ++t) {
      const int32_t m = Place(i + t - c, L, rule);
      if (m >= 0) sum += double(k[t]) * line[m];
    }
    out[i] = sum;
  }
  return out;
}

std::vector<float> Random(size_t n, std::mt19937& rng) {
  std::vector<float> v(n);
  lumo_test::FillUniform(v.data(), n, rng);
  return v;
}

void ExpectNear(double expected, float found, const std::string& where) {
  EXPECT_NEAR(found, expected, 1e-5 * (1.0 + std::fabs(expected))) << where;
}

// The seven- and nine-tap filters along a row and across a stack, under the
// three edge rules, down to the shortest length each accepts.
TEST(Convolution, FixedTapFiltersFollowTheirEdgeRules) {
  std::mt19937 rng(7);
  for (int taps : {7, 9}) {
    for (int rule = 0; rule < 3; ++rule) {
      for (int32_t L : {taps - 1, taps, 13, 40}) {
        const std::vector<float> k = Random(taps, rng), line = Random(L, rng);
        const std::vector<double> expected = Correlate(line, k, taps / 2, rule);
        const std::string where = std::to_string(taps) + " taps, rule " + std::to_string(rule) +
                                  ", length " + std::to_string(L);
        // Along a row: the rule is the flags word.
        Floats src(L), dest(L);
        for (int32_t i = 0; i < L; ++i) src[i] = line[i];
        const auto row =
            taps == 7 ? LumoKernel<kLumoSlotConv1x7>() : LumoKernel<kLumoSlotConv1x9>();
        row(src.data(), dest.data(), k.data(), L, static_cast<uint32_t>(rule));
        for (int32_t i = 0; i < L; ++i)
          ExpectNear(expected[i], dest[i], where + " row, i " + std::to_string(i));
        // Across a stack of L rows of 3 elements: the line is each column.
        std::vector<Floats> rows, outs;
        std::vector<const float*> srcRows;
        std::vector<float*> destRows;
        for (int32_t r = 0; r < L; ++r) {
          rows.emplace_back(4, 0.0f);
          outs.emplace_back(4, 0.0f);
          for (int e = 0; e < 3; ++e) rows.back()[e] = line[r] * float(e + 1);
        }
        for (int32_t r = 0; r < L; ++r) {
          srcRows.push_back(rows[r].data());
          destRows.push_back(outs[r].data());
        }
        const auto stack =
            taps == 7 ? LumoKernel<kLumoSlotConv7x1>() : LumoKernel<kLumoSlotConv9x1>();
        stack(srcRows.data(), destRows.data(), k.data(), L, 3, rule);
        for (int32_t r = 0; r < L; ++r) {
          for (int e = 0; e < 3; ++e) {
            ExpectNear(expected[r] * (e + 1), outs[r][e],
                       where + " stack, row " + std::to_string(r));
          }
        }
      }
    }
  }
}

TEST(Convolution, RowFilterRuleIsTheWholeFlagsWord) {
  // Output i takes input i - 4 alone.
  const float k[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  const struct {
    uint32_t flags;
    std::vector<float> expected;
  } cases[] = {
      {0, {1, 1, 1, 1, 1, 2, 3, 4}},
      {1, {5, 4, 3, 2, 1, 2, 3, 4}},
      {2, {5, 6, 7, 8, 1, 2, 3, 4}},
      {kLumoUnchecked, {5, 6, 7, 8, 1, 2, 3, 4}},
  };
  Floats src(8), dest(8);
  for (int i = 0; i < 8; ++i) src[i] = float(i + 1);
  for (const auto& c : cases) {
    LumoKernel<kLumoSlotConv1x9>()(src.data(), dest.data(), k, 8, c.flags);
    EXPECT_EQ(std::vector<float>(dest.data(), dest.data() + 8), c.expected) << c.flags;
  }
}

// The zero-padded filters of any length and of 19 taps, and the separable
// 5 x 5, against the definition on random images.
TEST(Convolution, ZeroPaddedFiltersMatchTheirDefinition) {
  std::mt19937 rng(11);
  const int32_t width = 24, height = 21;
  const std::vector<float> image = Random(width * height, rng);
  Floats src(width * height), dest(width * height);
  for (int32_t i = 0; i < width * height; ++i) src[i] = image[i];
  auto rowOf = [&](int32_t y) {
    return std::vector<float>(image.begin() + y * width, image.begin() + (y + 1) * width);
  };
  auto columnOf = [&](const std::vector<float>& img, int32_t x) {
    std::vector<float> c(height);
    for (int32_t y = 0; y < height; ++y) c[y] = img[y * width + x];
    return c;
  };
  // Along the rows and down the columns with n = 1 to 7 taps (even n reach one
  // tap further after the centre).
  for (int32_t n = 1; n <= 7; ++n) {
    const std::vector<float> ker = Random(n, rng);
    Floats kerBuffer(8);
    for (int32_t t = 0; t < n; ++t) kerBuffer[t] = ker[t];
    LumoKernel<kLumoSlotConv1xn>()(src.data(), width, height, kerBuffer.data(), n, dest.data(), 1);
    for (int32_t y = 0; y < height; ++y) {
      const std::vector<double> e = Correlate(rowOf(y), ker, (n - 1) / 2, 3);
      for (int32_t x = 0; x < width; ++x)
        ExpectNear(e[x], dest[y * width + x], "1xn n " + std::to_string(n));
    }
    LumoKernel<kLumoSlotConvnx1>()(src.data(), width, height, kerBuffer.data(), n, dest.data(), 1);
    for (int32_t x = 0; x < width; ++x) {
      const std::vector<double> e = Correlate(columnOf(image, x), ker, (n - 1) / 2, 3);
      for (int32_t y = 0; y < height; ++y)
        ExpectNear(e[y], dest[y * width + x], "nx1 n " + std::to_string(n));
    }
  }
  // 19 taps: one row, every row, and down the columns.
  const std::vector<float> k19 = Random(19, rng);
  LumoKernel<kLumoSlotConv1x19>()(src.data(), dest.data(), k19.data(), width, 1);
  std::vector<double> e = Correlate(rowOf(0), k19, 9, 3);
  for (int32_t x = 0; x < width; ++x) ExpectNear(e[x], dest[x], "1x19");
  LumoKernel<kLumoSlotConv1x19xN>()(src.data(), width, height, dest.data(), k19.data(), 1);
  for (int32_t y = 0; y < height; ++y) {
    e = Correlate(rowOf(y), k19, 9, 3);
    for (int32_t x = 0; x < width; ++x) ExpectNear(e[x], dest[y * width + x], "1x19xN");
  }
  LumoKernel<kLumoSlotConv19x1xN>()(src.data(), height, width, dest.data(), k19.data(), 1);
  for (int32_t x = 0; x < width; ++x) {
    e = Correlate(columnOf(image, x), k19, 9, 3);
    for (int32_t y = 0; y < height; ++y) ExpectNear(e[y], dest[y * width + x], "19x1xN");
  }
  // Separable 5 x 5: rows (stored as floats), then columns in place.
  const std::vector<float> k5 = Random(5, rng);
  LumoKernel<kLumoSlotConv5Sep>()(src.data(), k5.data(), dest.data(), width, height, 1);
  std::vector<float> rowsPass(width * height);
  for (int32_t y = 0; y < height; ++y) {
    const std::vector<double> r = Correlate(rowOf(y), k5, 2, 3);
    for (int32_t x = 0; x < width; ++x) rowsPass[y * width + x] = static_cast<float>(r[x]);
  }
  for (int32_t x = 0; x < width; ++x) {
    e = Correlate(columnOf(rowsPass, x), k5, 2, 3);
    for (int32_t y = 0; y < height; ++y) ExpectNear(e[y], dest[y * width + x], "5Sep");
  }
  for (int32_t i = 0; i < width * height; ++i) ASSERT_EQ(src[i], image[i]) << "source changed";
}

TEST(Convolution, LineFiltersAtTheirEnds) {
  Floats p(8), q(8), d(8, -1.0f);
  for (int i = 0; i < 8; ++i) {
    p[i] = float(i + 1);
    q[i] = float(10 * i);
  }
  const float k[5] = {0.5f, 2.0f, 3.0f, 4.0f, 5.0f};
  // Decimating five-tap: n = 4 gives two outputs, the second centred on p[2].
  LumoKernel<kLumoSlotConv5Dec2>()(p.data(), k, d.data(), 4, 1);
  EXPECT_EQ(d[0], 3.0f * 1 + 4.0f * 2 + 5.0f * 3);
  EXPECT_EQ(d[1], 0.5f * 1 + 2.0f * 2 + 3.0f * 3 + 4.0f * 4);
  EXPECT_EQ(d[2], -1.0f);
  // Two-tap: the last output uses k[0] alone.
  LumoKernel<kLumoSlotfir2x2>()(p.data(), k, d.data(), 5, 1);
  EXPECT_EQ(d[3], 0.5f * 4 + 2.0f * 5);
  EXPECT_EQ(d[4], 0.5f * 5);
  EXPECT_EQ(d[5], -1.0f);
  LumoKernel<kLumoSlotfir2x>()(p.data(), k, q.data(), d.data(), 5, 1);
  EXPECT_EQ(d[0], 0.5f * 1 + 2.0f * 2 + 0);
  EXPECT_EQ(d[4], 0.5f * 5 + 40);
  // n = 0 writes nothing.
  LumoKernel<kLumoSlotfir2x2>()(p.data(), k, d.data() + 4, 0, 1);
  EXPECT_EQ(d[3], 0.5f * 4 + 2.0f * 5 + 30);
  // Window sums: w = 1 copies.
  LumoKernel<kLumoSlotWindowSum>()(p.data(), d.data(), 8, 1, 1);
  EXPECT_EQ(std::vector<float>(d.data(), d.data() + 8), p.Copy());
}

TEST(Convolution, RunningWindowSumHoldsItsPrecision) {
  // A large value entering and leaving again must not leave its rounding
  // behind in a float accumulator.
  Floats in(12, 1.0f), out(8);
  in[2] = 1e8f;
  LumoKernel<kLumoSlotWindowSum>()(in.data(), out.data(), 8, 4, 0);
  EXPECT_EQ(out[0], 1e8f + 3.0f);
  EXPECT_EQ(out[3], 4.0f);
  EXPECT_EQ(out[7], 4.0f);
}

TEST(Convolution, MeanOfFiveByFive) {
  // Too small: copied.
  Floats small(40), smallOut(40, -1.0f);
  for (int i = 0; i < 40; ++i) small[i] = float(i);
  LumoKernel<kLumoSlotMean5x5>()(small.data(), 4, 10, smallOut.data(), 1);
  EXPECT_EQ(smallOut.Copy(), small.Copy());
  // A single 25 spreads as 1 over its window; the two-pixel border is copied.
  Floats img(100, 0.0f), out(100, -1.0f);
  img[4 * 10 + 5] = 25.0f;
  LumoKernel<kLumoSlotMean5x5>()(img.data(), 10, 10, out.data(), 1);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool border = x < 2 || x > 7 || y < 2 || y > 7;
      const bool reached = std::abs(x - 5) <= 2 && std::abs(y - 4) <= 2;
      const float expected = border ? img[y * 10 + x] : reached ? 1.0f : 0.0f;
      EXPECT_EQ(out[y * 10 + x], expected) << x << "," << y;
    }
  }
}

TEST(Convolution, ThreeByThreeRepeatsTheEdge) {
  Floats img(5 * 4), out(5 * 4);
  for (int i = 0; i < 20; ++i) img[i] = float(i * i % 17);
  const float identity[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  LumoKernel<kLumoSlot2DConv3x3>()(img.data(), 5, 4, out.data(), identity, 1);
  EXPECT_EQ(out.Copy(), img.Copy());
  // Only k[0]: every pixel takes its upper-left neighbour, row 0 and column 0
  // repeated.
  const float upperLeft[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  LumoKernel<kLumoSlot2DConv3x3>()(img.data(), 5, 4, out.data(), upperLeft, 1);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(out[y * 5 + x], img[std::max(y - 1, 0) * 5 + std::max(x - 1, 0)]) << x << "," << y;
    }
  }
}

TEST(Convolution, TwoTapSSEFormAgreesWithTheScalarForm) {
  const auto scalar = lumo_test::ScalarOf<kLumoSlotConv2>();
  const auto sse = lumo_test::SSEOf<kLumoSlotConv2>();
  ASSERT_NE(sse, nullptr);
  std::mt19937 rng(3);
  for (int32_t n : {0, 1, 3, 4, 5, 8, 31, 32, 33, 36, 37, 64, 65, 100}) {
    Floats p(n + 1), a(n + 1, -7.0f), b(n + 1, -7.0f);
    lumo_test::FillUniform(p.data(), n, rng);
    scalar(p.data(), 0.75f, -1.25f, a.data(), n, 1);
    sse(p.data(), 0.75f, -1.25f, b.data(), n, 1);
    for (int32_t i = 0; i <= n; ++i) {
      EXPECT_NEAR(b[i], a[i], 1e-6 * (std::fabs(a[i]) + 1)) << "n " << n << ", i " << i;
    }
    EXPECT_EQ(b[n], -7.0f);
    if (n > 0) {
      EXPECT_FLOAT_EQ(a[0], -1.25f * p[0]);  // p[-1] = 0
    }
  }
}

TEST(Convolution, RoutinesFailOnAWrongKernel) {
  // A two-tap filter that forgets the carried sample between blocks.
  LumoSetSlot<kLumoSlotConv2>(+[](const float* p, float a, float b, float* d, int32_t n, uint32_t) {
    for (int32_t i = 0; i < n; ++i) d[i] = (i % 4 == 0 ? 0.0f : a * p[i - 1]) + b * p[i];
  });
  Floats s(100), r(100), u(100), e(100);
  EXPECT_EQ(LumoVerifyConv2(s.data(), r.data(), 100), 1);
  // A 19-tap filter that wraps instead of padding with zeros: the first
  // routine counts its 18 wrong edge outputs.
  LumoSetSlot<kLumoSlotConv1x19>(
      +[](const float* p, float* d, const float* k, int32_t n, uint32_t) {
        for (int32_t i = 0; i < n; ++i) {
          double sum = 0.0;
          for (int32_t t = 0; t < 19; ++t) sum += double(k[t]) * p[(i + t - 9 + n) % n];
          d[i] = static_cast<float>(sum);
        }
      });
  EXPECT_EQ(LumoVerifyConv1x19(s.data(), r.data(), 100), 18);
  EXPECT_EQ(LumoVerifyConv1x19Interior(s.data(), r.data(), 100), 0);  // below 400: no test
  LumoInitScalarKernels();
  testing::internal::CaptureStdout();
  EXPECT_EQ(LumoVerify2DConv3x3(s.data(), r.data(), u.data(), 63), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(LumoVerifyConv1x19(s.data(), r.data(), 100), 0);
}

TEST(Convolution, NTapRoutineReportsTheFirstFailure) {
  // Weights applied reversed: a convolution where a correlation is due.
  LumoSetSlot<kLumoSlotConvnx1>(+[](const float* p, int32_t width, int32_t height, const float* ker,
                                    int32_t n, float* d, uint32_t flags) {
    std::vector<float> reversed(ker, ker + n);
    std::reverse(reversed.begin(), reversed.end());
    LumoConvnx1(p, width, height, reversed.data(), n, d, flags | kLumoUnchecked);
  });
  Floats s(100), r(100), w(100), e(100);
  testing::internal::CaptureStdout();
  // Case 1 is symmetric; case 2 (six taps) is not.
  EXPECT_EQ(LumoVerifyConvnx1(s.data(), r.data(), w.data(), e.data(), 26, 1), 1);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              ::testing::MatchesRegex("OK      : Test 2\\.\n"
                                      "OK      :  d is .+ and test is 2\\.7 \n"
                                      "OK      :  input p is 1, \n"
                                      "OK      :   iscan is 0 and ipix is 0 \n"));
  LumoInitScalarKernels();
}

struct Violation {
  std::string name;
  std::function<void(Floats&)> call;
  std::string message;
};

TEST(ConvolutionDeathTest, ChecksInTheirOrder) {
  const std::string prefix = "ERROR   : ";
  const std::vector<Violation> violations = {
      {"Conv9x1 ncols 7 before the misaligned rows",
       [](Floats& a) {
         const float* rows[7];
         float* outs[7];
         for (int i = 0; i < 7; ++i) {
           rows[i] = a.data() + 1;
           outs[i] = a.data() + 64;
         }
         LumoConv9x1(rows, outs, a.data(), 7, 4, 0);
       },
       "Required condition \\(ncols >= 8\\) not true in LumoLib/Convolution/LumoConv9x1"},
      {"Conv9x1 misaligned dest[3]",
       [](Floats& a) {
         const float* rows[8];
         float* outs[8];
         for (int i = 0; i < 8; ++i) {
           rows[i] = a.data() + 8 * i;
           outs[i] = a.data() + 128 + 8 * i + (i == 3 ? 1 : 0);
         }
         LumoConv9x1(rows, outs, a.data(), 8, 4, 0);
       },
       "Alignment violation <dest\\[i\\]> caught in LumoLib/Convolution/LumoConv9x1"},
      {"Conv1x9 short row, unchecked",
       [](Floats& a) {
         LumoKernel<kLumoSlotConv1x9>()(a.data() + 1, a.data() + 64, a.data(), 7, kLumoUnchecked);
       },
       "Required condition \\(srclength >= 8\\) not true in LumoLib/Convolution/LumoConv1x9"},
      {"Conv1x19xN width 18",
       [](Floats& a) {
         LumoKernel<kLumoSlotConv1x19xN>()(a.data(), 20, 2, a.data() + 64, a.data() + 128, 1);
         LumoKernel<kLumoSlotConv1x19xN>()(a.data(), 18, 2, a.data() + 64, a.data() + 128, 1);
       },
       "Required condition \\(n >= 19\\) not true in LumoLib/Convolution/LumoConv1x19"},
      {"Conv1xn misaligned ker first",
       [](Floats& a) {
         LumoKernel<kLumoSlotConv1xn>()(a.data() + 1, 4, 4, a.data() + 2, 3, a.data() + 3, 1);
       },
       "Alignment violation <ker> caught in LumoLib/Convolution/LumoConv1xn"},
      {"Conv2 SSE ignores the unchecked bit",
       [](Floats& a) {
         SelectKernelSet(2);
         LumoKernel<kLumoSlotConv2>()(a.data() + 1, 1.0f, 1.0f, a.data() + 64, 8, kLumoUnchecked);
       },
       "Alignment violation <p> caught in LumoLib/Convolution/LumoConv2"},
  };
  for (const Violation& v : violations) {
    SCOPED_TRACE(v.name);
    auto offend = [&v] {
      Floats a(256, 1.0f);
      lumo_test::StdoutToStderr();
      v.call(a);
    };
    EXPECT_EXIT(offend(), ::testing::ExitedWithCode(kLumoViolationExitStatus), prefix + v.message);
  }
}

}  // namespace
