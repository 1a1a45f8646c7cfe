#include "Spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tvx::analysis {
namespace {

TEST(Spline, HermiteCubicWithSecantAndCentralSlopes) {
  // Slopes 1 (first interval), (4 − 0) / 2 = 2, 3 (last interval): on [0, 1]
  // the cubic is d − d² + d³.
  const double x[] = {0, 1, 2}, y[] = {0, 1, 4};
  SplineCurve k;
  ASSERT_EQ(FitSpline(x, y, 3, &k), 0);
  EXPECT_DOUBLE_EQ(SplineValue(k, 0.5), 0.375);
  EXPECT_DOUBLE_EQ(SplineValue(k, 1.0), 1.0);
  // On [1, 2]: secant 3, slopes 2 and 3, so c = 9 − 4 − 3 = 2 and
  // e = 2 + 3 − 6 = −1.
  EXPECT_DOUBLE_EQ(SplineValue(k, 1.5), 1 + 2 * 0.5 + 2 * 0.25 - 0.125);
  EXPECT_EQ(SplineValue(k, -3.0), 0.0);  // y[0] before the first knot
  EXPECT_EQ(SplineValue(k, 9.0), 4.0);   // y[n−1] after the last
}

TEST(Spline, ResultsAreLimitedToTheUnsignedRange) {
  const double x[] = {0, 10, 20}, y[] = {-50, -10, 5e9};
  SplineCurve k;
  ASSERT_EQ(FitSpline(x, y, 3, &k), 0);
  EXPECT_EQ(SplineValue(k, 0.0), 0.0);
  EXPECT_EQ(SplineValue(k, 5.0), 0.0);
  EXPECT_EQ(SplineValue(k, 20.0), 4294967295.0);
}

TEST(Spline, CoincidentKnotsDoNotDivideByZero) {
  const double x[] = {0, 0, 10, 10, 20}, y[] = {0, 5, 100, 100, 200};
  SplineCurve k;
  ASSERT_EQ(FitSpline(x, y, 5, &k), 0);
  for (double t = -1; t <= 21; t += 0.25) EXPECT_TRUE(std::isfinite(SplineValue(k, t))) << t;
}

TEST(Spline, KnotCountsOutsideTwoTo256AreRefused) {
  std::vector<double> x(257), y(257);
  for (int i = 0; i < 257; ++i) x[i] = y[i] = i;
  SplineCurve k;
  EXPECT_EQ(FitSpline(x.data(), y.data(), 1, &k), -1);
  EXPECT_EQ(SplineValue(k, 0.5), 0.0);  // an empty curve
  EXPECT_EQ(FitSpline(x.data(), y.data(), 257, &k), -1);
  EXPECT_EQ(FitSpline(nullptr, y.data(), 4, &k), -1);
  EXPECT_EQ(FitSpline(x.data(), y.data(), 256, &k), 0);
  EXPECT_DOUBLE_EQ(SplineValue(k, 100.5), 100.5);
}

TEST(Spline, TheWalkerGivesTheSearchedValuesForRisingArguments) {
  // Knots in order, and knots out of order (a monochrome curve whose
  // reference lies below its mid-tone).
  const std::vector<std::vector<double>> knotSets = {
      {0, 3, 7, 7, 40, 90, 255}, {0, 266, 800, 615, 523}};
  for (const auto& xs : knotSets) {
    std::vector<double> ys;
    for (size_t i = 0; i < xs.size(); ++i) ys.push_back(1000.0 - 150.0 * i + (i % 2) * 40);
    SplineCurve k;
    ASSERT_EQ(FitSpline(xs.data(), ys.data(), int(xs.size()), &k), 0);
    SplineWalker walk(k);
    for (double t = -2; t < 900; t += 0.5) ASSERT_EQ(walk(t), SplineValue(k, t)) << t;
    // Falling back to a smaller argument starts the walk again.
    EXPECT_EQ(walk(5.0), SplineValue(k, 5.0));
    EXPECT_EQ(walk(600.0), SplineValue(k, 600.0));
  }
}

TEST(Levels, TruncationAndClampKeepEveryValueInRange) {
  const struct {
    double v;
    uint32_t level;
  } cases[] = {{2.9, 2},
               {-0.5, 0},
               {-7.0, 0},
               {std::numeric_limits<double>::quiet_NaN(), 0},
               {std::numeric_limits<double>::infinity(), 4294967295u},
               {1e12, 4294967295u}};
  for (const auto& c : cases) EXPECT_EQ(TruncLevel(c.v), c.level) << c.v;
  EXPECT_EQ(LevelInRange(300.7, 255), 255u);
  EXPECT_EQ(LevelInRange(-3.0, 255), 0u);
  EXPECT_EQ(Clamp(5, 10, 20), 10u);
  EXPECT_EQ(Clamp(25, 10, 20), 20u);
  EXPECT_EQ(Clamp(15, 10, 20), 15u);
}

}  // namespace
}  // namespace tvx::analysis
