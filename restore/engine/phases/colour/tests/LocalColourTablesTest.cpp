#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "LocalColourTables.h"
#include "SyntheticImages.h"

namespace morv::colour {
namespace {

TEST(LocalColourTables, ShiftAndMix) {
  float t[1024];
  for (int i = 0; i < 1024; ++i) t[i] = static_cast<float>(i);
  shiftTableUp(t, 64);
  EXPECT_EQ(t[0], 0.0f);
  EXPECT_EQ(t[63], 0.0f);
  EXPECT_EQ(t[64], 0.0f);
  EXPECT_EQ(t[65], 1.0f);
  EXPECT_EQ(t[1023], 959.0f);

  float r[1024], g[1024], b[1024], out[1024];
  std::fill(std::begin(r), std::end(r), 1.0f);
  std::fill(std::begin(g), std::end(g), 0.0f);
  std::fill(std::begin(b), std::end(b), 0.5f);
  mixLuminanceTable(out, r, g, b);
  EXPECT_FLOAT_EQ(out[500], 0.36f + 0.09f);
}

TEST(LocalColourTables, CumulativeHistogramEndsAtOne) {
  const std::vector<float> plane = {0.0f, 0.5f, 0.5f, 1.0f};
  float table[1024];
  buildCdf1024(plane.data(), table, 2, 2, 0.0f, 511.0f);
  EXPECT_FLOAT_EQ(table[0], 0.25f);
  EXPECT_FLOAT_EQ(table[255], 0.25f);
  EXPECT_FLOAT_EQ(table[256], 0.75f);  // 255.5 rounds up
  EXPECT_FLOAT_EQ(table[510], 0.75f);
  EXPECT_FLOAT_EQ(table[511], 1.0f);
  EXPECT_FLOAT_EQ(table[1023], 1.0f);
}

TEST(LocalColourTables, ToeVanishesWhereTheLuminanceIsZero) {
  float luminance[1024];
  float channel[1024];
  for (int i = 0; i < 1024; ++i) {
    luminance[i] = i < 100 ? 0.0f : (i - 100) / 923.0f;
    channel[i] = i < 200 ? 0.0f : 0.5f;  // first rise at 200
  }
  applyToe(channel, luminance);
  // k = 0.2 * 101 + 0.8 * 200 + 0.5 -> 180; L[180] is 0.0867, not above 35/256.
  for (int i = 0; i <= 180; ++i) ASSERT_EQ(channel[i], 0.0f) << i;
  const float o = luminance[180];
  // Above 3 o the channel is the luminance table; below, the toe.
  const int above = 100 + static_cast<int>(std::ceil(3 * o * 923)) + 1;
  EXPECT_EQ(channel[above], luminance[above]);
  const float u = luminance[200];
  const float w = (u - o) / (2 * o);
  EXPECT_FLOAT_EQ(channel[200], u * (2 * w - w * w));

  // A zero luminance at the toe position: no toe at all.
  for (int i = 0; i < 1024; ++i) channel[i] = i < 50 ? 0.0f : 1.0f;
  applyToe(channel, luminance);  // k = 0.2 * 101 + 0.8 * 50 + 0.5 = 60; L[60] = 0
  for (int i = 0; i <= 60; ++i) ASSERT_EQ(channel[i], 0.0f);
  for (int i = 61; i < 1024; ++i) ASSERT_EQ(channel[i], luminance[i]) << i;
}

TEST(LocalColourTables, ToePositionDropsBelowTheCeiling) {
  float luminance[1024];
  float channel[1024];
  for (int i = 0; i < 1024; ++i) {
    luminance[i] = i / 1023.0f;
    channel[i] = i < 900 ? 0.0f : 1.0f;
  }
  applyToe(channel, luminance);  // k starts at 720, drops to the last L <= 35/256
  const int k = static_cast<int>(35.0f / 256.0f * 1023.0f);
  EXPECT_EQ(channel[k], 0.0f);
  EXPECT_GT(channel[k + 1], 0.0f);
}

TEST(LocalColourTables, EqualisationIsMonotoneAndEndsAtOne) {
  float table[1024];
  // A histogram with a narrow, tall peak and a long thin tail.
  float sum = 0.0f;
  for (int i = 0; i < 1024; ++i) {
    sum += (i > 300 && i < 320) ? 50.0f : 0.2f;
    table[i] = sum;
  }
  for (float& v : table) v /= sum;
  equalizeLimited(table);
  for (int i = 1; i < 1024; ++i) ASSERT_GE(table[i], table[i - 1]);
  EXPECT_FLOAT_EQ(table[1023], 1.0f);
  // Contrast is limited: the peak's 20 levels no longer take most of the range.
  EXPECT_LT(table[320] - table[300], 0.5f);

  float flat[1024];
  std::fill(std::begin(flat), std::end(flat), 1.0f);
  equalizeLimited(flat);  // no rise: left alone
  for (float v : flat) ASSERT_EQ(v, 1.0f);
}

TEST(LocalColourTables, CompressedChannelsAreMappedOntoGreen) {
  const int w = 80, h = 60;
  testing::Noise noise(11);
  std::vector<float> red(w * h), green(w * h), blue(w * h);
  for (int i = 0; i < w * h; ++i) {
    const float g = static_cast<float>(std::clamp(0.5 + 0.2 * noise.Gaussian(), 0.0, 1.0));
    green[i] = g;
    red[i] = 0.2f + 0.8f * g;  // compressed and lifted
    blue[i] = 0.05f + 0.9f * g;
  }
  const float* planes[3] = {red.data(), green.data(), blue.data()};
  ColourImageInfo image;
  ASSERT_TRUE(buildLocalColourTables(planes, w, h, image));
  const float* p = image.localColourParams;
  // Red has the smaller spread: it is stretched, at most by 1.25.
  EXPECT_NEAR(p[kLocalScaleRed] / p[kLocalScaleGreen], 1.25f, 0.005f);
  EXPECT_NEAR(p[kLocalScaleBlue] / p[kLocalScaleGreen], 1.0f / 0.9f, 0.01f);
  EXPECT_EQ(p[kLocalTableOffsetGreen], 64.0f);
  // All three tables carry one luminance curve: they differ only in the toe.
  for (int i = 0; i < 1024; ++i) {
    if (image.localColourTables[1][i] < 3.0f * 35.0f / 256.0f) continue;
    ASSERT_EQ(image.localColourTables[0][i], image.localColourTables[1][i]) << i;
    ASSERT_EQ(image.localColourTables[2][i], image.localColourTables[1][i]) << i;
  }
  // Corresponding red, green and blue values land on one table position.
  const auto position = [&](int c, float v) {
    return (v - p[kLocalOffset]) * p[kLocalScaleRed + c] + p[kLocalTableOffsetRed + c];
  };
  for (float g : {0.2f, 0.5f, 0.8f}) {
    EXPECT_NEAR(position(0, 0.2f + 0.8f * g), position(1, g), 3.0f) << g;
    EXPECT_NEAR(position(2, 0.05f + 0.9f * g), position(1, g), 3.0f) << g;
  }
}

TEST(LocalColourTables, OneColourPlanesGetIdentityTables) {
  const int w = 30, h = 20;
  const std::vector<float> red(w * h, 0.8f), green(w * h, 0.3f), blue(w * h, 0.1f);
  const float* planes[3] = {red.data(), green.data(), blue.data()};
  ColourImageInfo image;
  EXPECT_FALSE(buildLocalColourTables(planes, w, h, image));
  const float* p = image.localColourParams;
  EXPECT_EQ(p[kLocalOffset], 0.0f);
  EXPECT_EQ(p[kLocalScaleRed], 1023.0f);
  EXPECT_EQ(p[kLocalTableOffsetBlue], 0.0f);
  EXPECT_FLOAT_EQ(image.localColourTables[1][512], 512.0f / 1023.0f);

  const std::vector<float> same(w * h, 0.5f);
  const float* flat[3] = {same.data(), same.data(), same.data()};
  EXPECT_FALSE(buildLocalColourTables(flat, w, h, image));
  for (int c = 0; c < 3; ++c) {
    for (float v : image.localColourTables[c]) ASSERT_TRUE(std::isfinite(v));
  }
}

}  // namespace
}  // namespace morv::colour
