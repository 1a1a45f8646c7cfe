// Histogram kernels.
#include "LumoTestSupport.h"
#include "Mathematical/Histogram.h"

using lumo_test::Floats;
using lumo_test::KernelSet;

namespace {

// Checks bin counts against answers worked out by hand, once with the scalar set and once with the
// SSE set. The fixture installs the set before a test body runs and puts set 0 back afterwards, so
// the bodies call the kernels directly and need no cleanup.
class HistogramAnswers : public ::testing::TestWithParam<int> {
 protected:
  KernelSet set_{GetParam()};  // clearing and scaling go through the table
};

TEST_P(HistogramAnswers, HistNMapsTheUnitRangeOntoTheBins) {
  // The bins start at 5, so the counts below hold only if kLumoClearFirst empties them.
  Floats p(7), d(1024, 5.0f);
  const float v[7] = {0.0f, 0.0009f, 0.5f, 1.0f, 3.0f, -0.2f, 0.99999f};
  for (int i = 0; i < 7; ++i) p[i] = v[i];
  LumoHistN(p.data(), d.data(), 7, 1024, kLumoClearFirst);
  EXPECT_EQ(d[0], 3.0f);  // 0, 0.0009, -0.2
  // 0.5 * 1023 = 511.5 falls to bin 511; a scale of 1024 would give 512.
  EXPECT_EQ(d[511], 1.0f);
  EXPECT_EQ(d[1022], 1.0f);
  EXPECT_EQ(d[1023], 2.0f);  // 1.0 and 3.0
  // Without clearing, a second call adds; the engine's unchecked direct call.
  LumoHistN(p.data(), d.data(), 7, 1024, kLumoUnchecked);
  EXPECT_EQ(d[1023], 4.0f);
  double total = 0;
  for (int i = 0; i < 1024; ++i) total += d[i];
  EXPECT_EQ(total, 14.0);
}

TEST_P(HistogramAnswers, HistCountsBinNumbers) {
  Floats p(9), d(9, 3.0f);
  for (int i = 0; i < 9; ++i) p[i] = float(i);
  LumoHist(p.data(), d.data(), 9, 9, kLumoClearFirst);
  EXPECT_EQ(d.Copy(), std::vector<float>(9, 1.0f));
}

TEST_P(HistogramAnswers, HistMinMaxBounds) {
  Floats p(10), d(10);
  const float v[10] = {-25, -20, 3, 14, 18, -12, -7, 0, 25, 2};
  for (int i = 0; i < 10; ++i) p[i] = v[i];
  LumoHistMinMax(p.data(), d.data(), 10, 10, 20.0f, -20.0f, kLumoClearFirst);
  // Bins are 4 wide from -20: 14 gives 34 / 4 = 8.5, bin 8. The outliers -25 and 25 count in the
  // end bins, so the ten samples add up to ten.
  EXPECT_EQ(d.Copy(), (std::vector<float>{2, 0, 1, 1, 0, 3, 0, 0, 1, 2}));
  p[0] = 20.0f;  // max itself: the last bin
  p[1] = -20.0f;  // min itself: the first
  LumoHistMinMax(p.data(), d.data(), 2, 10, 20.0f, -20.0f, kLumoClearFirst);
  EXPECT_EQ(d[0], 1.0f);
  EXPECT_EQ(d[9], 1.0f);
}

TEST_P(HistogramAnswers, SmoothingAndCumulativeForm) {
  Floats h(4);
  const float v[4] = {0, 0, 4, 0};
  for (int i = 0; i < 4; ++i) h[i] = v[i];
  LumoSmoothHist(h.data(), 4, 0);
  // Bin 3 becomes (4 + 0) / 2 = 2, so it averages with what bin 2 held before smoothing.
  EXPECT_EQ(h.Copy(), (std::vector<float>{0, 0, 2, 2}));
  Floats c(4, 1.0f);
  LumoCumulativeHist(c.data(), 4);
  EXPECT_EQ(c.Copy(), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
}

INSTANTIATE_TEST_SUITE_P(Sets, HistogramAnswers, ::testing::ValuesIn(lumo_test::EngineSets()));

}  // namespace
