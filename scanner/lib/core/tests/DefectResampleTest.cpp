// Resampling the defect-removal output of a quarter-resolution read.
#include <gtest/gtest.h>

#include <vector>

#include "DefectResample.h"

namespace tvx::scanlib {
namespace {

// Source 45 × 40 at 1350 dpi, output 40 × 35 at 1200 dpi (step 1 + 32/256).
constexpr uint32_t kSw = 45, kSh = 40, kW = 40, kH = 35;

// Samples rise linearly with channel, row and column, so interpolated results can be worked out by
// hand. The largest is 2000 + 3900 + 308 = 6208, well inside 16 bits.
std::vector<uint16_t> Source() {
  std::vector<uint16_t> s(size_t(kSw) * kSh * 3);
  for (uint32_t y = 0; y < kSh; ++y)
    for (uint32_t x = 0; x < kSw; ++x)
      for (int c = 0; c < 3; ++c) s[(size_t(y) * kSw + x) * 3 + c] = uint16_t(1000 * c + 100 * y + 7 * x);
  return s;
}

// Feeds the rows in order with a shorter last strip where needed (13 gives 13, 13, 13, 1) and
// joins the rows that Feed reports.
std::vector<uint16_t> Resample(const std::vector<uint16_t>& src, uint32_t strip) {
  DefectResampler r;
  r.Begin(kSw, kSh, 1350, kW, kH, 1200);
  std::vector<uint16_t> out, block(size_t(strip + 1) * kW * 3);
  for (uint32_t y = 0; y < kSh; y += strip) {
    const uint32_t rows = std::min(strip, kSh - y);
    const uint32_t made = r.Feed(src.data() + size_t(y) * kSw * 3, rows, block.data());
    out.insert(out.end(), block.begin(), block.begin() + size_t(made) * kW * 3);
  }
  EXPECT_EQ(r.outputRows(), kH);
  return out;
}

// With one-row strips, output row 1 blends source rows 1 and 2 from different Feed calls, so the
// resampler has to carry rows over.
TEST(DefectResampler, StripsGiveTheWholeImagesResult) {
  const auto src = Source();
  const auto whole = Resample(src, kSh);
  ASSERT_EQ(whole.size(), size_t(kW) * kH * 3);
  for (uint32_t strip : {1u, 7u, 10u, 13u}) EXPECT_EQ(Resample(src, strip), whole) << strip;
}

TEST(DefectResampler, InterpolatesWithEightBitWeights) {
  const auto src = Source();
  const auto out = Resample(src, 10);
  DefectResampler r;
  r.Begin(kSw, kSh, 1350, kW, kH, 1200);
  EXPECT_EQ(r.step(), 288u);
  // Output (1, 1) lies at source (1.125, 1.125): weights 32 of 256.
  const uint32_t a = 100 * 1 + 7 * 1, right = a + 7, below = a + 100, diag = a + 107;
  // Both passes truncate: 27616 >> 8 = 107, 53216 >> 8 = 207, then 30592 >> 8 = 119. Full
  // precision would give 120.375, hence 120.
  const uint32_t top = (a * 224 + right * 32) >> 8, bottom = (below * 224 + diag * 32) >> 8;
  EXPECT_EQ(out[(size_t(1) * kW + 1) * 3], uint16_t((top * 224 + bottom * 32) >> 8));
  // Output column 39 lies at source 43.875: columns 43 and 44, weight 224.
  EXPECT_EQ(out[39 * 3 + 2], uint16_t(((2000 + 7 * 43) * 32 + (2000 + 7 * 44) * 224) >> 8));
}

}  // namespace
}  // namespace tvx::scanlib
