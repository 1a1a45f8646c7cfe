// The launcher build's resampling positions and gallery margins.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "BicubicResample.h"
#include "Dib.h"
#include "GalleryCtrl.h"
#include "LauncherPalettes.h"
#include "PixelBuffer.h"

namespace launcher_resampling_test {
namespace {

class LauncherBuild : public testing::Test {
protected:
  static void SetUpTestSuite() { launcher::InstallBuildVariants(); }
};

TEST(ResamplePositions, EveryPairOfSizesAgainstTheFormula) {
  struct Pair {
    int32_t n, m;
  } const pairs[] = {{101, 50}, {100, 50}, {3, 7}, {7, 3}, {5, 5}, {1, 4}, {641, 427}, {999, 1000}, {5401, 666}};
  BicubicOptions launcherRule;
  launcherRule.evenSourceSpan = false;
  const BicubicOptions mainRule;
  for (const Pair& p : pairs) {
    const int64_t mainSpan = p.n == p.m ? p.n : p.n - p.n % 2;
    for (int32_t i = 0; i < p.m; ++i) {
      ASSERT_EQ(BicubicSamplePosition(i, p.n, p.m, launcherRule), int64_t(i) * p.n * 64 / p.m) << p.n << ">" << p.m;
      ASSERT_EQ(BicubicSamplePosition(i, p.n, p.m, mainRule), int64_t(i) * mainSpan * 64 / p.m) << p.n << ">" << p.m;
    }
  }
}

// Cubic convolution with a = -0.7 at distance d, in doubles.
double Kernel(double d) {
  constexpr double a = -0.7;
  d = std::fabs(d);
  if (d < 1) return (a + 2) * d * d * d - (a + 3) * d * d + 1;
  if (d < 2) return a * d * d * d - 5 * a * d * d + 8 * a * d - 4 * a;
  return 0;
}

// The line interpolated at a position in 1/64 pixel, the taps past its ends
// repeating the end samples.
double Interpolate(const std::vector<int>& line, int64_t position) {
  const int64_t x = position >> 6;
  const double t = double(position & 63) / 64;
  double sum = 0;
  for (int k = -1; k <= 2; ++k) {
    const int64_t at = std::min<int64_t>(std::max<int64_t>(x + k, 0), int64_t(line.size()) - 1);
    sum += Kernel(t - k) * line[size_t(at)];
  }
  return std::min(std::max(sum, 0.0), 255.0);
}

// A grey zigzag with steep flanks, so that a shift of a fraction of a
// pixel changes the values.
std::vector<int> Zigzag(int n) {
  std::vector<int> line(size_t(n), 0);
  for (int x = 0; x < n; ++x) line[size_t(x)] = 20 * std::abs(x % 24 - 12);
  return line;
}

// The resampled bitmap's samples along its one row or column against the
// interpolation at i x n x 64 / m, and the main program's positions would
// be told apart. Rows count as the bitmap stores them, from the bottom.
void CheckLine(bool alongRows) {
  constexpr int n = 101, m = 50;
  const std::vector<int> line = Zigzag(n);
  CDib source, target;
  const SIZE size = alongRows ? SIZE{n, 1} : SIZE{1, n};
  ASSERT_TRUE(source.Create(size, 24, nullptr, nullptr, 0xFFFFFF));
  const PixelBuffer in = source.BottomUpView();
  for (int i = 0; i < n; ++i) {
    uint8_t* pixel = alongRows ? in.Row(0) + 3 * i : in.Row(i);
    pixel[0] = pixel[1] = pixel[2] = uint8_t(line[size_t(i)]);
  }
  const RECT to = alongRows ? RECT{0, 0, m, 1} : RECT{0, 0, 1, m};
  ASSERT_TRUE(target.CreateResampled(source, to, RECT{0, 0, size.cx, size.cy}));
  const PixelBuffer out = target.BottomUpView();
  int distinct = 0;
  // Output 0 and the last copy the end pixels.
  for (int i = 1; i < m - 1; ++i) {
    const uint8_t* pixel = alongRows ? out.Row(0) + 3 * i : out.Row(i);
    const double expected = Interpolate(line, int64_t(i) * n * 64 / m);
    EXPECT_NEAR(pixel[1], expected, 3.0) << "output " << i;
    if (std::fabs(Interpolate(line, int64_t(i) * (n - 1) * 64 / m) - expected) > 8) ++distinct;
  }
  EXPECT_GE(distinct, 10);
}

TEST_F(LauncherBuild, ResampledColumnsAndRowsSampleAtTheWholeSpanPositions) {
  ASSERT_EQ(GetProgramResamplePositions(), ResamplePositions::kWholeSpan);
  CheckLine(true);
  CheckLine(false);
}

TEST_F(LauncherBuild, GalleriesOfTheMainKindHaveCellMarginsOfFour) {
  CGalleryCtrl gallery;
  EXPECT_EQ(gallery.m_margins, CRect(4, 4, 4, 4));
  // The easy-mode kind is the easy-mode program's, 4 as well.
  EXPECT_EQ(CGalleryCtrl(CGalleryCtrl::kEasyMode).m_margins, CRect(4, 4, 4, 4));
}

}  // namespace
}  // namespace launcher_resampling_test
