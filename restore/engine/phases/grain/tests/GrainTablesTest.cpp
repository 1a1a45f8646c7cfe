/*
 * Checks the constant tables the grain phases work from: the 16x16 tile windows and the
 * per-frequency weight and gain tables over the 17x17 grid. Analysis and synthesis use the same
 * window, so its square decides whether overlapped tiles add up to the original level. The
 * frequency tables depend on the distance from the centre cell 144, and the core mode sets how
 * steeply T2 rises.
 */
#include "GrainTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace morv::grain {
namespace {

TEST(GrainTables, WindowValues) {
  GrainImageBlock block;
  buildBlockWindows(block);
  const float* w = block.analysisWindow;
  EXPECT_NEAR(*std::max_element(w, w + 256), 0.7003f, 1e-4);
  EXPECT_NEAR(w[0], 0.0068f, 1e-4);
  EXPECT_NEAR(w[255], 0.0068f, 1e-4);
  EXPECT_NEAR(block.windowSumReciprocal, 0.0135869f, 1e-6);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(block.synthesisWindow[i], w[i]);
    EXPECT_FLOAT_EQ(block.squaredWindow[i], w[i] * w[i]);
    // The sine form of the same window.
    const int y = i / 16, x = i % 16;
    EXPECT_NEAR(w[i], std::sqrt(0.5) * std::sin(3.14159265358979 * (y + 0.5) / 16) * std::sin(3.14159265358979 * (x + 0.5) / 16), 1e-6);
  }
}

TEST(GrainTables, WindowProductsSumToOneOnTheOverlappedGrid) {
  GrainImageBlock block;
  buildBlockWindows(block);
  // Tiles 8 samples apart, 4 rows apart, odd tile rows shifted by 4.
  for (int y = 16; y < 32; ++y) {
    for (int x = 16; x < 32; ++x) {
      double sum = 0;
      for (int t = 0; t < 10; ++t) {
        for (int j = -1; j < 6; ++j) {
          const int y0 = 4 * t, x0 = 8 * j + ((t & 1) ? 4 : 0);
          if (y < y0 || y >= y0 + 16 || x < x0 || x >= x0 + 16) continue;
          sum += block.squaredWindow[16 * (y - y0) + (x - x0)];
        }
      }
      EXPECT_NEAR(sum, 1.0, 1e-5) << y << "," << x;
    }
  }
}

TEST(GrainTables, CouplingWeightAndGainTables) {
  GrainParams params;
  params.coreMode = 12;
  GrainFrequencyTables t;
  ASSERT_TRUE(buildGrainTables(params, t));
  EXPECT_EQ(t.W[144], 0.0f);
  EXPECT_NEAR(t.W[143], 1.0f / 1.04f, 1e-6);
  EXPECT_NEAR(t.W[127], 1.0f / 1.04f, 1e-6);
  EXPECT_NEAR(t.W[0], 1.0f / (1.0f + 2.0f * 1.6f * 1.6f), 1e-6);
  EXPECT_NEAR(t.W[0], 0.1634f, 1e-4);
  EXPECT_FLOAT_EQ(t.T1[144], 0.5f);
  EXPECT_FLOAT_EQ(t.T2[144], 1.0f);
  for (int k = 0; k < 289; ++k) {
    // Distances are in units of 8 cells, so a side's middle has d = 1 and a corner about 1.414.
    // The 0.4 limit lies at 3.2 cells.
    const int r = k / 17 - 8, c = k % 17 - 8;
    const float d = std::sqrt(static_cast<float>(r * r + c * c)) / 8.0f;
    if (d >= 0.4f) {
      EXPECT_FLOAT_EQ(t.T1[k], 0.3f) << k;
    }
    EXPECT_NEAR(t.T2[k], 1.0f + d, 1e-6);
  }
}

TEST(GrainTables, SlopeByMode) {
  struct Case {
    int mode;
    bool known;
    float corner;  // T2 at a corner cell: 1 + beta sqrt(128) / 8
  };
  // Unknown modes return false but still get usable tables with the slope 0.6, the same as mode 2:
  // 1 + 0.6 * 1.4142 = 1.8485.
  const Case cases[] = {{12, true, 1.0f + std::sqrt(128.0f) / 8},
                        {2, true, 1.0f + 0.6f * std::sqrt(128.0f) / 8},
                        {21, true, 1.0f + 0.5f * std::sqrt(128.0f) / 8},
                        {9, false, 1.8485f},
                        {20, false, 1.8485f},
                        {40, false, 1.8485f}};
  for (const Case& c : cases) {
    GrainParams params;
    params.coreMode = c.mode;
    GrainFrequencyTables t;
    EXPECT_EQ(buildGrainTables(params, t), c.known) << c.mode;
    EXPECT_NEAR(t.T2[0], c.corner, 1e-4) << c.mode;
  }
}

}  // namespace
}  // namespace morv::grain
