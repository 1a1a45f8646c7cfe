#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "LevellingTables.h"
#include "SyntheticImages.h"

namespace morv::colour {
namespace {

// A textured plane in 0 .. 1 whose values cover every level.
std::vector<float> Texture(int w, int h, uint32_t seed) {
  testing::Noise noise(seed);
  std::vector<float> v(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double base = 0.5 + 0.45 * std::sin(x * 0.07 + y * 0.03) * std::cos(y * 0.05);
      v[y * w + x] = static_cast<float>(std::clamp(base + 0.04 * noise.Gaussian(), 0.0, 1.0));
    }
  }
  return v;
}

TEST(LevellingTables, ModeFactors) {
  struct Case {
    uint16_t mode;
    float red;
    bool known;
  };
  const Case cases[] = {{0, 0.93f, true}, {1, 1.0f, true}, {12, 1.0f, true}, {15, 1.0f, true},
                        {16, 1.0f, false}, {17, 1.0f, false}, {18, 1.0f, true}, {21, 1.0f, true},
                        {22, 1.0f, false}};
  for (const Case& c : cases) {
    float f[3];
    EXPECT_EQ(levellingModeFactors(c.mode, f), c.known) << c.mode;
    EXPECT_EQ(f[0], c.red);
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_EQ(f[2], 1.0f);
  }
}

TEST(LevellingTables, EqualGradientsLandInTheMiddleRowOrTheModeRow) {
  const int w = 40, h = 30;
  const std::vector<float> plane = Texture(w, h, 3);
  auto histogram = std::make_unique<GradientHistogram>();
  for (auto [factor, row] : {std::pair{1.0f, 128}, std::pair{0.93f, 137}}) {
    clearGradientHistogram(*histogram);
    accumulateGradientAgreement(plane.data(), 0.0f, 0.5f, plane.data(), 0.0f, 0.5f, 1.0f, 0.0f,
                                *histogram, w, h, factor, 1.0f);
    float mass = 0.0f;
    for (int j = 0; j < kGradientRows; ++j) {
      for (int i = 0; i < kGradientColumns; ++i) {
        if (j != row) {
          ASSERT_EQ(histogram->cells[j][i], 0.0f) << j;
        }
        mass += histogram->cells[j][i];
      }
    }
    EXPECT_GT(mass, 0.0f);
  }
}

TEST(LevellingTables, ConstantPlaneAddsNothing) {
  const int w = 20, h = 20;
  const std::vector<float> texture = Texture(w, h, 4);
  const std::vector<float> flat(w * h, 0.4f);
  auto histogram = std::make_unique<GradientHistogram>();
  clearGradientHistogram(*histogram);
  // Spread 0 for the flat plane; as own or as partner nothing is counted.
  accumulateGradientAgreement(flat.data(), 0.4f, 0.0f, texture.data(), 0.0f, 0.5f, 1.0f, 0.0f,
                              *histogram, w, h, 1.0f, 1.0f);
  accumulateGradientAgreement(texture.data(), 0.0f, 0.5f, flat.data(), 0.4f, 0.0f, 1.0f, 0.0f,
                              *histogram, w, h, 1.0f, 1.0f);
  for (const auto& row : histogram->cells) {
    for (float cell : row) ASSERT_EQ(cell, 0.0f);
  }
}

TEST(LevellingTables, ReweightingScalesRowsTowardsTheTarget) {
  auto histogram = std::make_unique<GradientHistogram>();
  clearGradientHistogram(*histogram);
  histogram->firstColumn = 0;
  histogram->firstRow = 0;
  histogram->lastColumn = 255;
  histogram->lastRow = 256;
  for (int j : {0, 128, 256}) histogram->cells[j][100] = 1.0f;
  float curve[256];
  ASSERT_TRUE(reweightGradientHistogram(*histogram, curve, 0.0f));
  EXPECT_EQ(curve[99], 0.0f);
  EXPECT_EQ(curve[100], 1.0f);
  // Bias 0: target row 256.
  EXPECT_FLOAT_EQ(histogram->cells[0][100], 0.1f);
  EXPECT_FLOAT_EQ(histogram->cells[128][100], 0.75f);
  EXPECT_FLOAT_EQ(histogram->cells[256][100], 1.0f);

  clearGradientHistogram(*histogram);
  EXPECT_FALSE(reweightGradientHistogram(*histogram, curve, 0.6f));
  for (float v : curve) EXPECT_EQ(v, 0.0f);
}

TEST(LevellingTables, TraceFindsTheRowOfTheMass) {
  auto histogram = std::make_unique<GradientHistogram>();
  clearGradientHistogram(*histogram);
  for (int i = 0; i < 256; ++i) histogram->cells[i < 128 ? 200 : 60][i] = 1.0f;
  float curve[256];
  traceLevellingCurve(*histogram, curve);
  EXPECT_EQ(curve[10], 200.0f);
  EXPECT_EQ(curve[240], 60.0f);
  // Mid-way the window straddles both halves.
  EXPECT_GT(curve[128], 60.0f);
  EXPECT_LT(curve[128], 200.0f);
  for (float v : curve) {
    EXPECT_GE(v, 1.0f);
    EXPECT_LE(v, 256.0f);
  }
}

TEST(LevellingTables, NeutralSlopeAndIntegration) {
  float curves[3][256];
  for (auto& c : curves) std::fill(std::begin(c), std::end(c), 128.0f);
  curves[2][0] = 256.0f;  // one steep level in blue
  float tables[3][256];
  integrateLevellingCurves(curves, tables);
  // Blue has the most slope and ends at 1; red and green below it.
  EXPECT_FLOAT_EQ(tables[2][255], 1.0f);
  EXPECT_LT(tables[0][255], 1.0f);
  const float slope = std::pow((-0.5f / 128.5f + 1.00001f) / (1.00001f + 0.5f / 128.5f), 2.0f / 3.0f);
  EXPECT_NEAR(slope, 0.9948f, 5e-5f);
  EXPECT_NEAR(tables[0][1] - tables[0][0], tables[0][0], 1e-6f);
}

TEST(LevellingTables, IdenticalPlanesGiveTheStraightLine) {
  const int w = 120, h = 90;
  const std::vector<float> plane = Texture(w, h, 5);
  const float* planes[3] = {plane.data(), plane.data(), plane.data()};
  ColourImageInfo image;
  ASSERT_TRUE(buildLevellingTables(planes, w, h, 12, image));
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) {
      ASSERT_NEAR(image.levellingTables[c][i], (i + 1) / 256.0f, 2e-5f) << c << " " << i;
    }
  }
}

// A neutral frame whose lightest tones are few (a broad highlight plateau
// with sparse levels below it): some columns near the top are skipped by
// the trace, the more so in a channel whose reweighting thins them. The
// three channels still have to get the same table, or a grey picks up a
// cast above the skipped levels.
TEST(LevellingTables, IdenticalPlanesWithSparseLightTonesGiveEqualTables) {
  const int w = 320, h = 224;
  testing::Noise noise(99);
  std::vector<float> plane(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double v = 0.5 + 0.38 * std::sin(x * 0.045 + 0.3) * std::cos(y * 0.035) +
                       ((x / 24 + y / 24) % 2 ? 0.05 : -0.05) + 0.01 * noise.Gaussian();
      plane[static_cast<size_t>(y) * w + x] = static_cast<float>(std::clamp(v, 0.05, 0.95));
    }
  }
  const float* planes[3] = {plane.data(), plane.data(), plane.data()};
  ColourImageInfo image;
  ASSERT_TRUE(buildLevellingTables(planes, w, h, 12, image));
  for (int i = 0; i < 256; ++i) {
    ASSERT_NEAR(image.levellingTables[0][i], image.levellingTables[1][i], 1e-4f) << i;
    ASSERT_NEAR(image.levellingTables[2][i], image.levellingTables[1][i], 1e-4f) << i;
  }
  EXPECT_FLOAT_EQ(image.levellingTables[1][255], 1.0f);
}

TEST(LevellingTables, ConstantChannelGetsTheNeutralTableNotNaN) {
  const int w = 60, h = 50;
  const std::vector<float> red = Texture(w, h, 6);
  const std::vector<float> green = Texture(w, h, 7);
  const std::vector<float> blue(w * h, 0.3f);
  const float* planes[3] = {red.data(), green.data(), blue.data()};
  ColourImageInfo image;
  buildLevellingTables(planes, w, h, 12, image);
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(image.levellingTables[c][i]));
    for (int i = 1; i < 256; ++i) ASSERT_GT(image.levellingTables[c][i], image.levellingTables[c][i - 1]);
  }
  // Blue rises at the neutral slope, in proportion to the line.
  const float blueStep = image.levellingTables[2][0];
  EXPECT_NEAR(image.levellingTables[2][255], 256.0f * blueStep, 1e-4f);
  EXPECT_GT(blueStep * 256.0f, 0.3f);  // not crushed towards black

  // A plane too small for gradients: every channel neutral, the line.
  const float* tiny[3] = {red.data(), green.data(), blue.data()};
  buildLevellingTables(tiny, 3, 2, 12, image);
  for (int i = 0; i < 256; ++i) ASSERT_NEAR(image.levellingTables[0][i], (i + 1) / 256.0f, 1e-5f);
}

}  // namespace
}  // namespace morv::colour
