// Strips cut from a kept whole-frame work image: crop, 2 x 2 means,
// interpolation with and without smoothing, the prescan's every n-th
// sample, the ZEL image's area, and the ratios that cannot be cut.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DataFolder.h"
#include "WorkFiles.h"
#include "WorkImageStrips.h"

namespace tvx::scanlib {
namespace {

constexpr uint32_t kW = 96, kH = 64;
constexpr uint16_t kFull = 5400;

using Sample = std::function<uint16_t(uint32_t x, uint32_t y, uint32_t c)>;

// Each test stores a small image in a work file slot and cuts areas from it. The slots outlive a
// test, so every run begins by resetting them and ends by closing them and deleting the files.
class WorkImageStrips : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWorkFileSlots();
    facts_.fullWidth = kW;
    facts_.fullHeight = kH;
    facts_.fullResolution = kFull;
    facts_.actionCode = TVX_ACTION_FINAL_SCAN;
    // Room for four full source rows at 6 bytes a pixel: 96 * 24 = 2304 bytes.
    rowBuffer_.resize(size_t(kW) * 24);
    map_.resize(size_t(kH) * 8);
  }
  void TearDown() override {
    CloseWorkFileSlots();
    std::string path;
    for (int32_t kind : {kWorkEntire, kWorkEntireZel})
      if (WorkFileName(1, kind, TVX_ACTION_FINAL_SCAN, &path) == 0) DeleteFileA(path.c_str());
  }
  // Stores rows of interleaved 16-bit samples, three to a pixel, 96 * 64 * 6 = 36864 bytes in all.
  // Call it once a test: a second open of the same kind would keep the first file.
  void WriteImage(const Sample& sample) {
    ASSERT_EQ(OpenWorkFile(1, kWorkEntire, TVX_ACTION_FINAL_SCAN, uint64_t(kW) * kH * 6), 0);
    std::vector<uint16_t> row(kW * 3);
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x)
        for (uint32_t c = 0; c < 3; ++c) row[x * 3 + c] = sample(x, y, c);
      ASSERT_EQ(WriteWorkFile(kWorkEntire, row.data(), kW * 6, int64_t(y) * kW * 6, kFromStart), 0);
    }
  }
  // The whole area in strips of `rows`; the output's samples.
  int32_t Cut(uint16_t resolution, uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t rows,
              std::vector<uint16_t>* out) {
    // The resolution stays in facts_ after the call, and the ratio follows from it: 5400 / 3600 =
    // 1.5.
    facts_.resolution = resolution;
    out->assign(size_t(width) * height * 3, 0);
    WorkImageStripRequest r;
    r.rowBuffer = rowBuffer_.data();
    r.rowBufferSize = rowBuffer_.size();
    r.map = map_.data();
    r.mapSize = map_.size();
    r.rowsPerStrip = rows;
    r.x = x, r.y = y, r.width = width, r.height = height;
    // rowsPerStrip is not reduced for a short last strip. With 23 rows in strips of 10, the strip
    // at row 20 has room for 3 rows in the output, so the cutter itself must stop at the area's
    // height.
    for (r.firstRow = 0; r.firstRow < height; r.firstRow += rows) {
      r.output = reinterpret_cast<uint8_t*>(out->data() + size_t(r.firstRow) * width * 3);
      if (const int32_t e = StripFromWorkImage(facts_, r, 0)) return e;
    }
    return 0;
  }
  static uint16_t At(const std::vector<uint16_t>& v, uint32_t width, uint32_t x, uint32_t y, uint32_t c) {
    return v[(size_t(y) * width + x) * 3 + c];
  }
  tvx::base::testing::DataFolder folder_;
  WorkImageFacts facts_;
  std::vector<uint8_t> rowBuffer_, map_;
};

// A pattern with no two neighbours alike.
uint16_t Scatter(uint32_t x, uint32_t y, uint32_t c) { return uint16_t((x * 7919 + y * 104729 + c * 31) % 60000); }

TEST_F(WorkImageStrips, FullResolutionIsACrop) {
  WriteImage(Scatter);
  std::vector<uint16_t> out;
  ASSERT_EQ(Cut(kFull, 10, 5, 40, 23, 10, &out), 0);   // strips of 10, 10 and 3 rows
  for (uint32_t y = 0; y < 23; ++y)
    for (uint32_t x = 0; x < 40; ++x)
      for (uint32_t c = 0; c < 3; ++c) ASSERT_EQ(At(out, 40, x, y, c), Scatter(x + 10, y + 5, c)) << x << "," << y;
}

TEST_F(WorkImageStrips, HalfResolutionAveragesFourSamplesOneApart) {
  WriteImage(Scatter);
  std::vector<uint16_t> out;
  ASSERT_EQ(Cut(kFull / 2, 4, 2, 20, 15, 7, &out), 0);
  for (uint32_t y = 0; y < 15; ++y)
    for (uint32_t x = 0; x < 20; ++x)
      for (uint32_t c = 0; c < 3; ++c) {
        // The area is given in output pixels, so its corner (4, 2) is (8, 4) in the stored image.
        const uint32_t X = 8 + 2 * x, Y = 4 + 2 * y;
        const uint32_t a = Scatter(X, Y + 1, c), b = Scatter(X + 1, Y + 1, c);
        const uint32_t cc = Scatter(X, Y, c), d = Scatter(X + 1, Y, c);
        // Each row's pair is halved before the two rows are, and both steps round down. Pairs 0, 1
        // and 1, 2 give 0 and 1, then 0, where a single division of the sum 4 would give 1.
        ASSERT_EQ(At(out, 20, x, y, c), ((a + b) / 2 + (cc + d) / 2) / 2) << x << "," << y;
      }
}

TEST_F(WorkImageStrips, APrescanTakesEveryNthSampleOfEveryNthRow) {
  WriteImage(Scatter);
  facts_.actionCode = TVX_ACTION_PRESCAN;
  std::vector<uint16_t> out;
  // 5400 / 8 = 675 gives ratio 8, so the whole image becomes 12 x 8 pixels in one strip.
  ASSERT_EQ(Cut(kFull / 8, 0, 0, kW / 8, kH / 8, kH / 8, &out), 0);
  for (uint32_t y = 0; y < kH / 8; ++y)
    for (uint32_t x = 0; x < kW / 8; ++x) ASSERT_EQ(At(out, kW / 8, x, y, 1), Scatter(8 * x, 8 * y, 1));
}

// Interpolation keeps a linear ramp linear: at ratio 1.5 the ramp 4x
// becomes 6k exactly; the smoothed form at ratio 3 turns it into the ramp
// of the halved pairs, 12k + 2.
TEST_F(WorkImageStrips, InterpolationKeepsARampStraight) {
  WriteImage([](uint32_t x, uint32_t, uint32_t c) { return uint16_t(4 * x + c); });
  std::vector<uint16_t> out;
  ASSERT_EQ(Cut(3600, 0, 0, 60, 40, 16, &out), 0);
  // With strips of 16 rows, these rows lie in the first strip, the second and the short last one,
  // so a position lost between strips would show.
  for (uint32_t y : {0u, 17u, 39u})
    for (uint32_t x = 0; x < 60; ++x) ASSERT_EQ(At(out, 60, x, y, 0), 6 * x) << x << "," << y;
  ASSERT_EQ(Cut(1800, 0, 0, 30, 20, 8, &out), 0);
  // One 2 comes from the halving, the other from channel 2 itself. Pixel 1 starts at column 3:
  // samples 14 and 18 average to 16 = 12 + 2 + 2.
  for (uint32_t y : {0u, 9u, 19u})
    for (uint32_t x = 0; x < 30; ++x) ASSERT_EQ(At(out, 30, x, y, 2), 12 * x + 2 + 2) << x << "," << y;
  // The ratio's middle number counts 256ths, so {1, 128, 1} is 1.5.
  EXPECT_EQ(WorkImageMethodOf(facts_, WorkImageRatio{1, 128, 1}, 0), WorkImageMethod::kInterpolate);
  EXPECT_EQ(WorkImageMethodOf(facts_, WorkImageRatio{3, 0, 1}, 0), WorkImageMethod::kSmoothed);
  EXPECT_EQ(WorkImageMethodOf(facts_, WorkImageRatio{4, 0, 2}, 0), WorkImageMethod::kBox);
}

TEST_F(WorkImageStrips, OutputPastTheLastColumnRepeatsTheLastPixel) {
  WriteImage([](uint32_t x, uint32_t, uint32_t) { return uint16_t(100 + x); });
  std::vector<uint16_t> out;
  // 66 output pixels at ratio 1.5 reach past the 96th column.
  ASSERT_EQ(Cut(3600, 0, 0, 66, 8, 8, &out), 0);
  // Pixels 64 and 65 fall at columns 96 and 97.5, past the last column, 95, so both give 100 + 95
  // = 195.
  EXPECT_EQ(At(out, 66, 65, 0, 0), 100 + kW - 1);
  EXPECT_EQ(At(out, 66, 64, 0, 0), 100 + kW - 1);
}

TEST_F(WorkImageStrips, RatiosOutOfRangeFailAFinalScan) {
  WriteImage(Scatter);
  std::vector<uint16_t> out;
  EXPECT_EQ(Cut(kFull + 100, 0, 0, 8, 8, 8, &out), TVX_ERR_PARAMETER) << "below 1";
  // The integer division gives 131, and 5400 / 131 is about 41.2. The next line's 135 gives
  // exactly 40, the largest whole part accepted here.
  EXPECT_EQ(Cut(kFull / 41, 0, 0, 1, 1, 1, &out), TVX_ERR_PARAMETER) << "integer part 41";
  EXPECT_EQ(Cut(kFull / 40, 0, 0, 1, 1, 1, &out), 0) << "integer part 40";
  WorkImageRatio ratio;
  facts_.resolution = kFull / 5;
  ASSERT_TRUE(WorkImageRatioOf(facts_, &ratio));
  EXPECT_EQ(ratio.step, 2u);
  // 5400 / 337 is just over 16; 338 would already fall to a whole part of 15.
  facts_.resolution = 337;
  ASSERT_TRUE(WorkImageRatioOf(facts_, &ratio));
  EXPECT_EQ(ratio.whole, 16u);
  EXPECT_EQ(ratio.step, 8u);
}

TEST_F(WorkImageStrips, AFailedReadGives21) {
  // The file is shorter than the rows asked for.
  ASSERT_EQ(OpenWorkFile(1, kWorkEntire, TVX_ACTION_FINAL_SCAN, 64), 0);
  std::vector<uint16_t> out;
  // One stored row takes 576 bytes, so a 64-byte file ends within the first. The slot still has to
  // be open, because a transfer to an unopened slot waits instead of failing.
  EXPECT_EQ(Cut(kFull, 0, 0, 8, 8, 8, &out), TVX_ERR_FILE_OPEN);
}

TEST_F(WorkImageStrips, TheZelImageGivesItsAreaAsStored) {
  facts_.zelWidth = 50;
  facts_.zelBytes = 1;
  ASSERT_EQ(OpenWorkFile(1, kWorkEntireZel, TVX_ACTION_FINAL_SCAN, 50 * 30 * 3), 0);
  std::vector<uint8_t> image(50 * 30 * 3);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13);
  ASSERT_EQ(WriteWorkFile(kWorkEntireZel, image.data(), uint32_t(image.size()), 0, kFromStart), 0);
  std::vector<uint8_t> out(20 * 9 * 3);
  // No row buffer or map is set: this area is copied unscaled, with x, y and width counted in
  // stored pixels.
  WorkImageStripRequest r;
  r.rowsPerStrip = 4;
  r.x = 7, r.y = 11, r.width = 20, r.height = 9;
  for (r.firstRow = 0; r.firstRow < 9; r.firstRow += 4) {
    r.output = out.data() + r.firstRow * 20 * 3;
    ASSERT_EQ(StripFromWorkImage(facts_, r, 1), 0);
  }
  for (uint32_t y = 0; y < 9; ++y)
    for (uint32_t i = 0; i < 60; ++i) ASSERT_EQ(out[y * 60 + i], image[((11 + y) * 50 + 7) * 3 + i]);
}

TEST(WorkImageOriginTest, BottomUpAndEdges) {
  WorkImageFacts f;
  f.fullWidth = 5328;
  f.fullHeight = 7920;
  const WorkImageRatio two{2, 0, 1};
  WorkImagePoint o = WorkImageOrigin(f, two, 100, 200, 1000, 1500);
  EXPECT_EQ(o.x, 200u);
  EXPECT_EQ(o.y, 400u);
  f.bottomUp = true;
  o = WorkImageOrigin(f, two, 100, 200, 1000, 1500);
  // Bottom-up, y counts from the lower edge: the area ends at (200 + 1500) * 2 = 3400, so its top
  // row is 7920 - 3400 = 4520.
  EXPECT_EQ(o.y, 7920u - 3400u);
  f.bottomUp = false;
  EXPECT_EQ(WorkImageOrigin(f, two, 3000, 0, 10, 10).x, 0u) << "beyond the width";
  // An interpolating ratio moves the origin back so that its reach fits.
  const WorkImageRatio oneAndHalf{1, 128, 1};
  EXPECT_EQ(WorkImageOrigin(f, oneAndHalf, 3000, 0, 500, 10).x, 4500u) << "fits as it is";
  // The last of 600 pixels lies 599 * 1.5 = 898 whole columns on, and interpolation needs that
  // column and the next, 900 in all. 4500 + 900 exceeds 5328, so the origin moves back to 4428.
  EXPECT_EQ(WorkImageOrigin(f, oneAndHalf, 3000, 0, 600, 10).x, 5328u - (898u + 2u));
}

TEST(HalveRowPairsTest, MeansOfPairsOneStepApartCompacted) {
  std::vector<uint16_t> row = {10, 0, 0, 20, 0, 0, 31, 0, 0, 40, 0, 0, 51, 0, 0};
  // The halving works in place: pixels 0, 2 and 4 each pair with the one two further on, and the
  // three results move to the front of the row.
  EXPECT_EQ(HalveRowPairs(row.data(), 5, 2), 3u);
  EXPECT_EQ(row[0], (10 + 31) / 2);
  EXPECT_EQ(row[3], (31 + 51) / 2);
  EXPECT_EQ(row[6], 51) << "the last pixel pairs with itself";
}

}  // namespace
}  // namespace tvx::scanlib
