/*
 * Checks the smoothing of dark samples along a row in three ways: the weights chosen for a
 * resolution, the multi-row function against a simpler reference, and small rows worked out by
 * hand. The comparison gives both forms the same random rows and demands identical samples, so a
 * difference in rounding or in the choice of samples fails it.
 */
#include "DarkAreaSmoothing.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tvx::scanlib {
namespace {

TEST(DarkAreaSmoothing, TapsByResolution) {
  const struct {
    uint16_t resolution;
    SmoothingTaps taps;
  } cases[] = {
      {5400, {{2, 2, 2, 5, 2, 2, 2}, 17}}, {6000, {{2, 2, 2, 5, 2, 2, 2}, 17}},
      {5399, {{0, 1, 1, 4, 1, 1, 0}, 8}},  {2700, {{0, 1, 1, 4, 1, 1, 0}, 8}},
      {2699, {{0, 0, 1, 4, 1, 0, 0}, 6}},  {1800, {{0, 0, 1, 4, 1, 0, 0}, 6}},
      {1799, {{0, 1, 1, 3, 1, 1, 0}, 7}},  {1350, {{0, 1, 1, 3, 1, 1, 0}, 7}},
      {899, {{0, 0, 1, 1, 1, 0, 0}, 3}},   {675, {{0, 0, 1, 1, 1, 0, 0}, 3}},
      {1200, {{0, 0, 1, 2, 1, 0, 0}, 4}},  {900, {{0, 0, 1, 2, 1, 0, 0}, 4}},
      {674, {{0, 0, 1, 2, 1, 0, 0}, 4}},   {300, {{0, 0, 1, 2, 1, 0, 0}, 4}},
  };
  for (const auto& c : cases) {
    const SmoothingTaps& t = SmoothingTapsFor(c.resolution);
    // Copied into vectors because plain arrays would be compared by address, not by content.
    EXPECT_EQ(std::vector<uint8_t>(t.weight, t.weight + 7),
              std::vector<uint8_t>(c.taps.weight, c.taps.weight + 7))
        << c.resolution;
    EXPECT_EQ(t.sum, c.taps.sum) << c.resolution;
  }
}

// Rows with dark stretches, a few samples above the threshold in them and
// bright stretches, so that every case of the window test occurs.
template <typename T>
std::vector<T> DarkRows(std::mt19937& random, size_t samples, uint32_t threshold) {
  std::vector<T> v(samples);
  uint32_t stretch = 0;
  bool dark = true;
  for (auto& s : v) {
    // Tests before it decrements, so a drawn length n covers this sample and n more: 1 to 40
    // samples. The first sample already draws, which replaces the starting values.
    if (stretch-- == 0) {
      stretch = random() % 40;
      dark = random() % 3 != 0;
    }
    // About one dark sample in nine lands on the threshold or one above it, the two values where a
    // wrong comparison would show.
    if (dark) s = T(random() % 9 == 0 ? threshold + 1 - random() % 2 : random() % (threshold + 1));
    else s = T(threshold + 1 + random() % (uint32_t(T(~0)) - threshold));
  }
  return v;
}

template <typename T>
void CompareWithReference(uint32_t threshold) {
  // The fixed seed gives the same rows on every run, so a failure can be repeated.
  std::mt19937 random(5400);
  const uint16_t resolutions[] = {5400, 2700, 1800, 1350, 675, 1200};
  for (uint16_t resolution : resolutions) {
    const SmoothingTaps& taps = SmoothingTapsFor(resolution);
    for (int channels : {1, 3}) {
      for (uint32_t width : {7u, 8u, 9u, 13u, 64u, 333u}) {
        const uint32_t rows = 5;
        const size_t rowSamples = size_t(width) * channels;
        std::vector<T> fast = DarkRows<T>(random, rowSamples * rows, threshold);
        std::vector<T> reference = fast;
        for (uint32_t y = 0; y < rows; ++y) {
          // The reference writes into the row, so it reads from an untouched copy; otherwise
          // smoothed neighbours would feed the next pixel.
          const std::vector<T> copy(reference.begin() + y * rowSamples, reference.begin() + (y + 1) * rowSamples);
          SmoothDarkRowReference(reference.data() + y * rowSamples, copy.data(), width, channels, threshold, taps);
        }
        std::vector<T> line(rowSamples);
        SmoothDarkRows(fast.data(), line.data(), width, rows, channels, int(sizeof(T)), threshold, taps);
        ASSERT_EQ(fast, reference) << "resolution " << resolution << ", " << channels << " channels, width "
                                   << width;
      }
    }
  }
}

TEST(DarkAreaSmoothing, TheSlidingFormMatchesTheRule16) { CompareWithReference<uint16_t>(kDarkThreshold16); }
TEST(DarkAreaSmoothing, TheSlidingFormMatchesTheRule8) { CompareWithReference<uint8_t>(kDarkThreshold8); }

TEST(DarkAreaSmoothing, WhatIsSmoothedAndWhatIsKept) {
  const SmoothingTaps& taps = SmoothingTapsFor(5400);
  std::vector<uint16_t> line(64 * 3);
  // A dark colour row of alternating pixels with one bright sample (blue of
  // pixel 10): pixels within three of it, and of the row's ends, stay.
  std::vector<uint16_t> row(20 * 3);
  for (size_t i = 0; i < row.size(); ++i) row[i] = (i / 3) % 2 ? 170 : 0;
  row[10 * 3 + 2] = 3000;
  const std::vector<uint16_t> before = row;
  SmoothDarkRows(row.data(), line.data(), 20, 1, 3, 2, kDarkThreshold16, taps);
  for (uint32_t x = 0; x < 20; ++x) {
    // The window reaches three pixels to each side, so the bright pixel 10 holds back 7 to 13, in
    // all three channels although only blue is bright.
    const bool kept = x < 3 || x >= 17 || (x >= 7 && x <= 13);
    for (int c = 0; c < 3; ++c) {
      // Smoothed: odd pixels (2 + 5 + 2) x 170 / 17, even ones 4 x 2 x 170 / 17.
      const uint16_t expected = kept ? before[x * 3 + c] : x % 2 ? 90 : 80;
      EXPECT_EQ(row[x * 3 + c], expected) << "pixel " << x << " channel " << c;
    }
  }
  // A noisy dark row becomes the weighted mean.
  std::vector<uint16_t> mono = {0, 0, 0, 170, 0, 0, 0, 0};
  SmoothDarkRows(mono.data(), line.data(), 8, 1, 1, 2, kDarkThreshold16, taps);
  // Of 8 pixels only 3 and 4 have three neighbours on both sides: 5 x 170 / 17 = 50 and 2 x 170 /
  // 17 = 20. The 20 also shows that pixel 4 was computed from the original 170, not from the 50
  // already stored.
  EXPECT_EQ(mono, (std::vector<uint16_t>{0, 0, 0, 50, 20, 0, 0, 0}));
  // Narrower than 7 pixels: nothing.
  std::vector<uint16_t> narrow = {0, 0, 0, 170, 0, 0};
  SmoothDarkRows(narrow.data(), line.data(), 6, 1, 1, 2, kDarkThreshold16, taps);
  EXPECT_EQ(narrow, (std::vector<uint16_t>{0, 0, 0, 170, 0, 0}));
}

}  // namespace
}  // namespace tvx::scanlib
