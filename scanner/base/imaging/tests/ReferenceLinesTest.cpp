#include "ReferenceLines.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvx::base {
namespace {

TEST(ReferenceOperations, CorrectPixelsSubtractsDarkAndAppliesGain) {
  // Two pixels of red, green, blue, infrared; dark and gain rows per channel
  // (red row, green row, blue row, infrared row; two values each).
  uint16_t pixels[8] = {1000, 50, 60000, 2000, 10, 20, 30, 40};
  const uint16_t dark[8] = {100, 0, 200, 0, 100, 60, 0, 0};
  const uint16_t gain[8] = {16384, 16384, 32768, 16384, 49152, 16384, 16384, 49152};
  CorrectPixels(pixels, PixelReference{2, dark, gain});
  // Green 50 - 200 floors at 0; blue (60,000 - 100) x 3 clamps; pixel 1's
  // blue 30 - 60 floors; its infrared 40 x 3.
  const uint16_t expected[8] = {900, 0, 65535, 2000, 10, 20, 0, 120};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pixels[i], expected[i]) << i;
}

TEST(ReferenceOperations, ResampleLineWeightsByArea) {
  // Halving: each target sample after the first is the mean of the source
  // samples it covers; four channels, each line apart.
  uint16_t source[4 * 8];
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 8; ++i) source[c * 8 + i] = uint16_t(100 * (c + 1) + 10 * i);
  uint16_t target[4 * 4] = {};
  ResampleLine(source, 8, 4, target);
  EXPECT_EQ(target[0], 100);
  EXPECT_EQ(target[1], 115);   // (110 + 120) / 2
  EXPECT_EQ(target[2], 135);
  EXPECT_EQ(target[3], 155);
  EXPECT_EQ(target[4], 200);   // the second channel starts at its own first sample
  // The same count copies.
  ResampleLine(source, 8, 8, source);
  EXPECT_EQ(source[7], 170);
  // Longer lines: each target sample is the mean of the source it covers,
  // one sample or the parts of two, up to twice the length and beyond.
  const uint16_t four[4 * 4] = {1000, 2000, 3000, 4000, 1000, 2000, 3000, 4000,
                                1000, 2000, 3000, 4000, 1000, 2000, 3000, 4000};
  const struct {
    int length;
    std::vector<uint16_t> samples;
  } longer[] = {
      {6, {1000, 1500, 2000, 3000, 3500, 4000}},
      {7, {1000, 1250, 2000, 2500, 3000, 3750, 4000}},
      {8, {1000, 1000, 2000, 2000, 3000, 3000, 4000, 4000}},
      {10, {1000, 1000, 1500, 2000, 2000, 3000, 3000, 3500, 4000, 4000}},
  };
  for (const auto& t : longer) {
    std::vector<uint16_t> stretched(4 * size_t(t.length), 0xBEEF);
    ResampleLine(four, 4, t.length, stretched.data());
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(std::vector<uint16_t>(stretched.begin() + c * t.length, stretched.begin() + (c + 1) * t.length),
                t.samples)
          << "4 to " << t.length << ", channel " << c;
  }
  uint16_t group[3];
  const uint16_t in[7] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(AverageSamples(in, 7, 2, group), 3);
  EXPECT_EQ(group[2], 5);   // (5 + 6) / 2
}

// Calibration lines of a 5,400-pixel CCD: every sample names its line and
// its CCD pixel, so a wrong line or a wrong start shows in the value.
// Channel c's dark sample at pixel i is c x 10,000 + i; its white sample
// 5,000 more. The infrared lines sit apart from the colour lines.
class ReferenceLinesTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kPixels = 5400;
  static uint16_t Dark(int c, uint32_t i) { return uint16_t(c * 10000 + i); }
  static uint16_t White(int c, uint32_t i) { return uint16_t(c * 10000 + 5000 + i); }

  ReferenceLinesTest() : darkColour_(3 * kPixels), darkIr_(kPixels), whiteColour_(3 * kPixels), whiteIr_(kPixels) {
    for (uint32_t i = 0; i < kPixels; ++i) {
      for (int c = 0; c < 3; ++c) {
        darkColour_[c * kPixels + i] = Dark(c, i);
        whiteColour_[c * kPixels + i] = White(c, i);
      }
      darkIr_[i] = Dark(3, i);
      whiteIr_[i] = White(3, i);
    }
    store_ = ReferenceStore{darkColour_.data(), darkIr_.data(), whiteColour_.data(), whiteIr_.data(), kPixels};
  }

  // Cuts the lines for a window; dark_ and white_ hold four lines of its width.
  void Cut(const ReferenceWindow& window) {
    dark_.assign(4 * window.width, 0xBEEF);
    white_.assign(4 * window.width, 0xBEEF);
    scratch_.assign(ReferenceScratchSamples(window, kSensor), 0);
    ASSERT_TRUE(CopyReferenceLines(window, store_, kSensor, dark_.data(), white_.data(), scratch_.data()));
  }

  static constexpr ReferenceSensor kSensor{5400, 5328};
  std::vector<uint16_t> darkColour_, darkIr_, whiteColour_, whiteIr_;
  ReferenceStore store_;
  std::vector<uint16_t> dark_, white_, scratch_;
};

TEST_F(ReferenceLinesTest, AtTheCcdResolutionTheWindowIsCopiedFromItsStart) {
  Cut(ReferenceWindow{100, 16, 5400, 0});
  for (int c = 0; c < 4; ++c)
    for (uint32_t i = 0; i < 16; ++i) {
      EXPECT_EQ(dark_[c * 16 + i], Dark(c, 100 + i)) << c << "," << i;
      EXPECT_EQ(white_[c * 16 + i], White(c, 100 + i)) << c << "," << i;
    }
}

TEST_F(ReferenceLinesTest, KindOneAveragesGroupsOfEightAtTheCcdResolution) {
  Cut(ReferenceWindow{80, 5, 5400, 1});
  // Group k covers pixels 80 + 8k .. 87 + 8k: integer mean 83 + 8k.
  for (int c = 0; c < 4; ++c)
    for (uint32_t k = 0; k < 5; ++k) {
      EXPECT_EQ(dark_[c * 5 + k], Dark(c, 83 + 8 * k)) << c << "," << k;
      EXPECT_EQ(white_[c * 5 + k], White(c, 83 + 8 * k)) << c << "," << k;
    }
}

TEST_F(ReferenceLinesTest, AStartPastTheLargestFrameStartsAtTheLine) {
  // 2,700 pixels at 2,700 dpi are CCD pixel 5,400, past the frame's 5,328.
  Cut(ReferenceWindow{2700, 4, 2700, 0});
  EXPECT_EQ(dark_[0], Dark(0, 0));
  EXPECT_EQ(white_[3 * 4], White(3, 0));
}

TEST_F(ReferenceLinesTest, LowerResolutionsSpanTheWindowOnTheCcd) {
  // Table of windows: each must start at its start in CCD pixels and end
  // near its end, rising in between, on every channel. 1,200 dpi averages
  // pairs (a quarter of 5,400 is not below it); 2,700 dpi single pixels;
  // kind 1 groups of 8.
  const struct {
    ReferenceWindow window;
    uint32_t ccdStart, ccdSpan, group;
  } cases[] = {
      {{120, 8, 1200, 0}, 540, 36, 2},
      {{50, 10, 2700, 0}, 100, 20, 1},
      {{75, 12, 675, 1}, 600, 96, 8},
  };
  for (const auto& t : cases) {
    Cut(t.window);
    const uint32_t w = t.window.width;
    for (int c = 0; c < 4; ++c) {
      const uint16_t* d = &dark_[c * w];
      // The first sample is the first group's mean.
      EXPECT_EQ(d[0], Dark(c, t.ccdStart + (t.group - 1) / 2)) << t.window.resolution << " channel " << c;
      for (uint32_t i = 1; i < w; ++i) EXPECT_GT(d[i], d[i - 1]) << t.window.resolution << " channel " << c << " " << i;
      const int end = Dark(c, t.ccdStart + t.ccdSpan);
      EXPECT_NEAR(d[w - 1], end, 2.0 * t.ccdSpan / w + t.group) << t.window.resolution << " channel " << c;
      EXPECT_EQ(white_[c * w + w - 1] - d[w - 1], 5000) << t.window.resolution << " channel " << c;
    }
  }
}

TEST_F(ReferenceLinesTest, KindOneWindowsFinerThanTheirGroupsStretchTheGroupMeans) {
  // Kind 1 averages 8 CCD pixels into one, 675 dpi worth of samples: a
  // finer window stretches the group means over its width (1,350 dpi twice
  // them). Every sample lies between the first and the last group's mean,
  // in order, and dark and white keep their distance.
  const struct {
    ReferenceWindow window;
    uint32_t ccdStart, groups;
  } cases[] = {
      {{100, 30, 1000, 1}, 540, 20},
      {{200, 40, 1350, 1}, 800, 20},
      {{300, 36, 2700, 1}, 600, 12},
  };
  for (const auto& t : cases) {
    Cut(t.window);
    const uint32_t w = t.window.width;
    for (int c = 0; c < 4; ++c) {
      SCOPED_TRACE(testing::Message() << t.window.resolution << " dpi, channel " << c);
      const uint16_t* d = &dark_[c * w];
      const uint16_t first = Dark(c, t.ccdStart + 3);
      const uint16_t last = Dark(c, t.ccdStart + 8 * (t.groups - 1) + 3);
      EXPECT_EQ(d[0], first);
      EXPECT_EQ(d[w - 1], last);
      for (uint32_t i = 1; i < w; ++i) {
        EXPECT_GE(d[i], d[i - 1]) << i;
        EXPECT_LE(d[i], last) << i;
        EXPECT_EQ(white_[c * w + i] - d[i], 5000) << i;
      }
    }
  }
}

TEST_F(ReferenceLinesTest, AWindowRunningPastTheLineRepeatsItsLastSample) {
  // 40 pixels from CCD pixel 5,300 at full resolution: the line ends after
  // 100; nothing is read past it.
  Cut(ReferenceWindow{5300, 140, 5400, 0});
  EXPECT_EQ(dark_[99], Dark(0, 5399));
  EXPECT_EQ(dark_[139], Dark(0, 5399));
  EXPECT_EQ(white_[3 * 140 + 139], White(3, 5399));
}

TEST_F(ReferenceLinesTest, AWindowWithoutResolutionOrAStoreWithoutLinesIsRefused) {
  uint16_t dark[4] = {7, 7, 7, 7}, white[4] = {7, 7, 7, 7};
  EXPECT_FALSE(CopyReferenceLines(ReferenceWindow{0, 1, 0, 0}, store_, kSensor, dark, white, nullptr));
  ReferenceStore empty;
  EXPECT_FALSE(CopyReferenceLines(ReferenceWindow{0, 1, 5400, 0}, empty, kSensor, dark, white, nullptr));
  // A resampled window needs its scratch.
  EXPECT_FALSE(CopyReferenceLines(ReferenceWindow{0, 1, 2700, 0}, store_, kSensor, dark, white, nullptr));
  EXPECT_EQ(dark[0], 7);
  EXPECT_EQ(white[3], 7);
}

}  // namespace
}  // namespace tvx::base
