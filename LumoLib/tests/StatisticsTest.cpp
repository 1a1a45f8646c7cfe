// Statistics and series kernels.
#include <cmath>

#include "LumoTestSupport.h"
#include "Mathematical/Statistics.h"

using lumo_test::Buffer;
using lumo_test::Floats;

namespace statistics_test {
namespace {

// Checks the statistics and series kernels on small inputs whose results can be worked out by
// hand. Each test fills buffers, often through a helper that turns a literal list into a float
// buffer, calls a kernel and compares what it wrote. Some calls use the source as destination and
// so change the input, which makes the order of calls within a test matter.
Floats Of(std::initializer_list<float> values) {
  Floats f(values.size());
  size_t i = 0;
  for (float v : values) f[i++] = v;
  return f;
}

TEST(Statistics, RecursiveSmoothingAndRunningSums) {
  Floats src = Of({2, 65}), dest(2);
  // The expected values are those of a forward pass, 2 then 0.3 * 65 + 0.7 * 2 = 20.9, followed by
  // a backward pass from that end: 0.3 * 2 + 0.7 * 20.9 = 15.23.
  LumoIIR(src.data(), dest.data(), 0.3f, 2, 0);
  EXPECT_NEAR(dest[0], 15.23, 1e-4);
  EXPECT_NEAR(dest[1], 20.9, 1e-4);
  LumoIIR(src.data(), dest.data(), 1.0f, 2, 0);  // a = 1 copies
  EXPECT_EQ(dest.Copy(), src.Copy());
  LumoIIR(src.data(), src.data(), 0.3f, 2, 0);  // in place
  EXPECT_NEAR(src[1], 20.9, 1e-4);

  Floats series = Of({1, 2, 3}), sums(3, -1.0f);
  // A count of 0 must leave the -1 marker in place.
  LumoIntegrate(series.data(), sums.data(), 0, 0);
  EXPECT_EQ(sums[0], -1.0f);
  LumoIntegrate(series.data(), series.data(), 3, 0);
  EXPECT_EQ(series.Copy(), (std::vector<float>{1, 3, 6}));

  Buffer<int32_t> p(4), d(4);
  // The first input stays out of the sums: d[0] is 0 and each later d[i] adds p[i], so a stray 100
  // would show at once.
  const int32_t v[4] = {100, 1, 2, 3};
  for (int i = 0; i < 4; ++i) p[i] = v[i];
  LumoRunSumInt(p.data(), d.data(), 4, 0);
  EXPECT_EQ(std::vector<int32_t>(d.data(), d.data() + 4), (std::vector<int32_t>{0, 1, 3, 6}));
}

TEST(Statistics, Reductions) {
  float v = 0;
  Floats four = Of({1, 2, 3, 4});
  LumoMean(four.data(), &v, 4, 0);
  EXPECT_EQ(v, 2.5f);
  LumoSigma(four.data(), 4, &v, 0);
  // The divisor is n, not n - 1: the squared deviations add to 5, and sqrt(5 / 4) = 1.118034.
  EXPECT_FLOAT_EQ(v, 1.118034f);
  Floats one = Of({3});
  LumoSigma(one.data(), 1, &v, 0);
  EXPECT_EQ(v, 0.0f);
  LumoMean(one.data(), &v, 0, 0);
  EXPECT_TRUE(std::isnan(v));

  Floats three = Of({3, -1, 7}), mags = Of({3, -1, -7});
  LumoMinValue(three.data(), &v, 3, 0);
  EXPECT_EQ(v, -1.0f);
  LumoMaxValue(three.data(), &v, 3, 0);
  EXPECT_EQ(v, 7.0f);
  LumoVcMinMag(mags.data(), &v, 3, 0);
  EXPECT_EQ(v, 1.0f);
  LumoVcMaxMag(mags.data(), &v, 3, 0);
  EXPECT_EQ(v, 7.0f);

  Buffer<uint16_t> us(2);
  us[0] = 10;
  us[1] = 20;
  uint16_t lo = 0, hi = 0;
  LumoMinMaxUS(us.data(), &lo, &hi, 2, 0);
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 20);
  // Cleared so that the 20 from the previous call cannot satisfy the check.
  hi = 0;
  LumoMinMaxUS(us.data(), nullptr, &hi, 2, 0);
  EXPECT_EQ(hi, 20);
  // An empty input still writes both outputs, with the values any first sample would replace or
  // equal.
  LumoMinMaxUS(us.data(), &lo, &hi, 0, 0);
  EXPECT_EQ(lo, 65535);
  EXPECT_EQ(hi, 0);

  Buffer<int32_t> ints(3);
  ints[0] = 2147483647;
  ints[1] = 1;
  ints[2] = 5;
  int32_t sum = 0;
  LumoSumInt(ints.data(), &sum, 3, 0);  // wraps
  EXPECT_EQ(sum, -2147483648 + 5);
}

TEST(Statistics, RampsWrapAndStretchesRepeatTheLastValue) {
  Buffer<int32_t> r(2);
  LumoRampInt(2147483647, 1, r.data(), 2, 0);
  EXPECT_EQ(r[1], -2147483647 - 1);
  Floats ramp(4);
  LumoRamp(1.0f, 2.0f, ramp.data(), 4, 0);
  EXPECT_EQ(ramp.Copy(), (std::vector<float>{1, 3, 5, 7}));

  Floats p = Of({0, 3}), d(6);
  // Factor 3 puts 1 and 2 between the sources 0 and 3; after the last source there is no next
  // value to approach, so 3 repeats.
  LumoExpInt(p.data(), d.data(), 3, 2, 6, 0);
  EXPECT_EQ(d.Copy(), (std::vector<float>{0, 1, 2, 3, 3, 3}));
  Floats d4(4);
  LumoExpInt(p.data(), d4.data(), 3, 2, 4, 0);
  EXPECT_EQ(d4.Copy(), (std::vector<float>{0, 1, 2, 3}));
  LumoExpInt(p.data(), d4.data(), 0, 2, 4, 0);  // f = 0: the last source value
  EXPECT_EQ(d4.Copy(), std::vector<float>(4, 3.0f));

  Floats q = Of({1, 2}), e(8);
  LumoExpRepl(q.data(), e.data(), 3, 2, 8, 0);
  EXPECT_EQ(e.Copy(), (std::vector<float>{1, 1, 1, 2, 2, 2, 2, 2}));
  Floats e4(4);
  LumoExpRepl(q.data(), e4.data(), 3, 2, 4, 0);
  EXPECT_EQ(e4.Copy(), (std::vector<float>{1, 1, 1, 2}));
}

TEST(Statistics, ThreeRecursiveFiltersInFourPasses) {
  const int w = 5, h = 3;
  Floats src(w * h), dst(w * h);
  for (int i = 0; i < w * h; ++i) src[i] = float(i * 3 % 7);
  // Rate 1 keeps every element; weights adding to 1 leave it.
  LumoIIR3Smooth(src.data(), w, h, dst.data(), 1, 1, 1, 0.25f, 0.5f, 0.25f);
  EXPECT_EQ(dst.Copy(), src.Copy());
  // Weights (0.5, 0, 0): one half per pass.
  LumoIIR3Smooth(src.data(), w, h, dst.data(), 1, 1, 1, 0.5f, 0, 0);
  // Four passes give 0.5^4 = 0.0625; scaling small integers by powers of two is exact, so plain
  // equality holds.
  for (int i = 0; i < w * h; ++i) EXPECT_EQ(dst[i], src[i] * 0.0625f) << i;
}

}  // namespace
}  // namespace statistics_test
