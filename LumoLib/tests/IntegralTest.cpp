// Integral-image kernels: the stored answers of the fixed 8 x 8 image, a
// small image by hand, and single rows and columns.
#include "Image/Integral.h"
#include "LumoTestSupport.h"
#include "LumoVerifySupport.h"

using lumo_test::Floats;

namespace {

// Runs the integral kernels through the dispatch table and compares running sums of values and of
// squares with known tables. Each output element covers the rectangle from the top left corner to
// its own position. The combined kernel must give the same two tables as the separate ones.
TEST(Integral, FixedImageGivesTheStoredTables) {
  Floats src(64), dest(64), sq(64), both(64), bothSq(64);
  for (int i = 0; i < 64; ++i) src[i] = lumo::verify::kSeries64[i];
  LumoKernel<kLumoSlotIntegrate2D>()(src.data(), dest.data(), 8, 8, 0);
  LumoKernel<kLumoSlotIntegrateSqr2D>()(src.data(), sq.data(), 8, 8, 0);
  LumoKernel<kLumoSlotIntegrateBoth2D>()(src.data(), both.data(), bothSq.data(), 8, 8, 0);
  const std::vector<float> firstRow = {2, 67, 111, 145, 172, 184, 198, 224};
  const std::vector<float> firstSqRow = {4, 4229, 6165, 7321, 8050, 8194, 8390, 9066};
  EXPECT_EQ(std::vector<float>(dest.data(), dest.data() + 8), firstRow);
  EXPECT_EQ(std::vector<float>(sq.data(), sq.data() + 8), firstSqRow);
  // The last element sums the whole image. Both totals are whole numbers below 2^24, which float
  // holds exactly, so equality is a fair test.
  EXPECT_EQ(dest[63], 3377.0f);
  EXPECT_EQ(sq[63], 233355.0f);
  EXPECT_EQ(both.Copy(), dest.Copy());
  EXPECT_EQ(bothSq.Copy(), sq.Copy());
}

TEST(Integral, SmallShapes) {
  struct Case {
    int w, h;
    std::vector<float> src, sums, squares;
  };
  // In the 2 x 2 case the last sum is 1 + 2 + 3 + 4 = 10 and the last square sum 1 + 4 + 9 + 16 =
  // 30. A single row and a single column give the same sequence.
  const Case cases[] = {
      {2, 2, {1, 2, 3, 4}, {1, 3, 4, 10}, {1, 5, 10, 30}},
      {3, 1, {1, 2, 3}, {1, 3, 6}, {1, 5, 14}},
      {1, 3, {1, 2, 3}, {1, 3, 6}, {1, 5, 14}},
  };
  for (const Case& c : cases) {
    Floats src(c.src.size()), d(c.src.size()), s(c.src.size());
    for (size_t i = 0; i < c.src.size(); ++i) src[i] = c.src[i];
    LumoKernel<kLumoSlotIntegrateBoth2D>()(src.data(), d.data(), s.data(), c.w, c.h, 0);
    EXPECT_EQ(d.Copy(), c.sums) << c.w << "x" << c.h;
    EXPECT_EQ(s.Copy(), c.squares) << c.w << "x" << c.h;
  }
}

}  // namespace
