#include "IndexThumbnail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace tvx::scanlib {
namespace {

// The index read of the 35 mm strip: 660 rows and the gap, a thumbnail of
// the prescan's 990 rows, positions below the full frame's 7920 lines.
constexpr ThumbnailShape kShape{40, 670, 990, 7920};

struct Buffers {
  explicit Buffers(int channels, const ThumbnailShape& s = kShape)
      : block(size_t(s.width) * std::max(s.inputRows, s.outputRows) * channels),
        work(ThumbnailWorkBytes(s, channels) / 2),
        temporary(ThumbnailTemporaryBytes(s) / 4) {}
  std::vector<uint16_t> block, work;
  std::vector<int32_t> temporary;
};

// A film whose samples rise `k` a full-resolution line: each channel's input
// row i was read at line 12 i + 6 c.
void FillRamp(Buffers& b, int channels, uint32_t k) {
  for (uint32_t i = 0; i < kShape.inputRows; ++i)
    for (uint32_t x = 0; x < kShape.width; ++x)
      for (int c = 0; c < channels; ++c)
        b.block[(size_t(i) * kShape.width + x) * channels + c] =
            uint16_t(std::min<uint32_t>((12 * i + (channels == 3 ? 6 * c : 0)) * k, 65535));
}

TEST(IndexThumbnail, RowsAreInterpolatedToTheirFilmPositions) {
  for (int channels : {3, 1}) {
    Buffers b(channels);
    FillRamp(b, channels, 8);
    ASSERT_TRUE(BuildIndexThumbnail(kShape, channels, b.block.data(), b.work.data(), b.temporary.data()));
    // Colour rows stand at lines 6 + 8 r (the green channel's place), one
    // channel at 8 r; a grey ramp stays grey through the chroma median.
    // (Row 0 of a colour thumbnail has blue above its place: there is no
    // blue row before it to interpolate from.)
    for (uint32_t r = 1; r + 2 < kShape.outputRows; ++r) {
      const uint32_t line = (channels == 3 ? 6 : 0) + 8 * r;
      for (int c = 0; c < channels; ++c)
        ASSERT_EQ(b.block[(size_t(r) * kShape.width + 17) * channels + c], std::min<uint32_t>(line * 8, 65535))
            << channels << " channels, row " << r << ", channel " << c;
    }
  }
}

TEST(IndexThumbnail, TheChromaMedianKeepsTheLuminance) {
  // A grey frame with a red streak on one input row: the streak's colour is
  // cut down by the median while its brightness stays.
  Buffers b(3);
  for (auto& s : b.block) s = 20000;
  for (uint32_t x = 0; x < kShape.width; ++x) b.block[(size_t(300) * kShape.width + x) * 3] = 44000;
  Buffers plain(3);
  plain.block = b.block;
  ASSERT_TRUE(BuildIndexThumbnail(kShape, 3, b.block.data(), b.work.data(), b.temporary.data()));
  // The interpolated rows before the median are the work buffer's.
  int32_t widestChroma = 0, widestAfter = 0;
  for (uint32_t r = 0; r < kShape.outputRows; ++r) {
    const size_t p = size_t(r) * kShape.width * 3;
    const int32_t R = b.work[p], G = b.work[p + 1], B = b.work[p + 2];
    const int32_t R2 = b.block[p], G2 = b.block[p + 1], B2 = b.block[p + 2];
    EXPECT_NEAR(3 * R2 + 6 * G2 + B2, 3 * R + 6 * G + B, 10) << "row " << r;
    widestChroma = std::max(widestChroma, std::abs(G - R));
    widestAfter = std::max(widestAfter, std::abs(G2 - R2));
  }
  EXPECT_GT(widestChroma, 10000);
  EXPECT_LT(widestAfter, widestChroma / 3);
}

// The colour step from the interpolated rows, with the median taken by
// sorting: what the thumbnail's own median must give, ties included.
std::vector<uint16_t> SortedMedianColours(const std::vector<uint16_t>& work, uint32_t width, uint32_t rows) {
  const size_t pixels = size_t(width) * rows;
  std::vector<int32_t> l(pixels), chroma[2] = {std::vector<int32_t>(pixels), std::vector<int32_t>(pixels)};
  for (size_t p = 0; p < pixels; ++p) {
    l[p] = 3 * work[p * 3] + 6 * work[p * 3 + 1] + work[p * 3 + 2];
    chroma[0][p] = work[p * 3 + 1] - work[p * 3];
    chroma[1][p] = work[p * 3 + 1] - work[p * 3 + 2];
  }
  for (auto& plane : chroma) {
    std::vector<int32_t> filtered = plane;
    for (uint32_t y = 2; y + 2 < rows; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        int32_t v[5];
        for (int k = 0; k < 5; ++k) v[k] = plane[(size_t(y) + k - 2) * width + x];
        std::sort(v, v + 5);
        filtered[size_t(y) * width + x] = v[2];
      }
    plane = filtered;
  }
  std::vector<uint16_t> out(pixels * 3);
  auto limit = [](int32_t v) { return uint16_t(std::clamp<int32_t>(v, 0, 65535)); };
  for (size_t p = 0; p < pixels; ++p) {
    const int32_t U = chroma[0][p], V = chroma[1][p];
    out[p * 3] = limit((l[p] + V - 7 * U) / 10);
    out[p * 3 + 1] = limit((l[p] + 3 * U + V) / 10);
    out[p * 3 + 2] = limit((l[p] + 3 * U - 9 * V) / 10);
  }
  return out;
}

TEST(IndexThumbnail, TheChromaMedianIsTheMiddleOfEveryFiveRows) {
  // Noisy colour input from a few levels only, so that runs of equal chroma
  // meet the median in every order, and full-range samples.
  std::mt19937 rng(8);
  for (int levels : {3, 65536}) {
    Buffers b(3);
    std::uniform_int_distribution<int> level(0, levels - 1);
    for (auto& s : b.block) s = uint16_t(levels == 3 ? level(rng) * 30000 / 2 : level(rng));
    ASSERT_TRUE(BuildIndexThumbnail(kShape, 3, b.block.data(), b.work.data(), b.temporary.data()));
    const std::vector<uint16_t> expected = SortedMedianColours(b.work, kShape.width, kShape.outputRows);
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(b.block[i], expected[i]) << levels << " levels, sample " << i;
  }
}

TEST(IndexThumbnail, PositionsStopAtTheFrameEnd) {
  // A limit the positions reach early: the last input rows are copied, not
  // interpolated past them.
  const ThumbnailShape shape{4, 20, 30, 120};
  Buffers b(1, shape);
  for (uint32_t i = 0; i < shape.inputRows; ++i)
    for (uint32_t x = 0; x < shape.width; ++x) b.block[i * shape.width + x] = uint16_t(1000 * i);
  ASSERT_TRUE(BuildIndexThumbnail(shape, 1, b.block.data(), b.work.data(), b.temporary.data()));
  // Positions 0, 12, ... 96 interpolate; from 108 on (108 + 12 >= 120) row 9
  // is copied.
  EXPECT_EQ(b.block[0], 0);
  EXPECT_EQ(b.block[1 * 4], 666);  // line 8: 8/12 of the way
  EXPECT_EQ(b.block[13 * 4], 8666);  // line 104: row 8 + 8/12
  for (uint32_t r = 14; r < shape.outputRows; ++r) EXPECT_EQ(b.block[r * 4], 9000) << r;
  EXPECT_FALSE(BuildIndexThumbnail(ThumbnailShape{}, 1, b.block.data(), b.work.data(), b.temporary.data()));
}

}  // namespace
}  // namespace tvx::scanlib
