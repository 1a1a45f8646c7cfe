/*
 * Fills the tile window tables in GrainImageBlock and the frequency tables the grain kernel works
 * from; the two builders share no state and can run in either order.
 */
#include "GrainTables.h"

#include <cmath>

namespace morv::grain {

void buildBlockWindows(GrainImageBlock& block) {
  const float pi = 3.14159265358979f;
  float oneD[kTileSide];
  for (int i = 0; i < kTileSide; ++i) {
    const float t = static_cast<float>(2 * i - 15) / 16.0f;  // -0.9375 .. 0.9375
    oneD[i] = 1.0f + std::cos(pi * t);
  }
  double sum = 0.0;
  for (int y = 0; y < kTileSide; ++y) {
    for (int x = 0; x < kTileSide; ++x) {
      // The square root makes analysis times synthesis equal squaredWindow, whose copies shifted
      // by 8 samples each way add up to 0.125 * 2 * 2 = 0.5.
      const float w = std::sqrt(0.125f * oneD[y] * oneD[x]);
      const int k = kTileSide * y + x;
      block.analysisWindow[k] = w;
      block.synthesisWindow[k] = w;
      block.squaredWindow[k] = w * w;
      sum += w;
    }
  }
  block.windowSumReciprocal = static_cast<float>(1.0 / sum);
}

namespace {

// Slope of the gain ceiling by core mode; 0 marks a mode without one.
constexpr float kModeSlope[22] = {
    1.0f, 1.0f, 0.6f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f,
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.5f};

}  // namespace

bool buildGrainTables(const GrainParams& params, GrainFrequencyTables& tables) {
  const int mode = params.coreMode;
  float beta = (mode >= 0 && mode < 22) ? kModeSlope[mode] : 0.0f;
  const bool known = beta != 0.0f;
  if (!known) beta = 0.6f;
  for (int r = 0; r < kGridSide; ++r) {
    for (int c = 0; c < kGridSide; ++c) {
      const int k = kGridSide * r + c;
      const float dr = 0.2f * static_cast<float>(r - 8);
      const float dc = 0.2f * static_cast<float>(c - 8);
      tables.W[k] = 1.0f / (1.0f + dr * dr + dc * dc);
      const float dist = std::sqrt(static_cast<float>((r - 8) * (r - 8) + (c - 8) * (c - 8)));
      const float d = beta * dist / 8.0f;
      // The slope is floored at 0.6: with beta 0.6, a cell 8 steps from the centre has d = 0.6, so
      // T1 is 0.3 and T2 is 1.6, against 0.5 and 1 at the centre.
      const float slope = 1.0f - d;
      // The comparison with 0.6 is made in double precision.
      tables.T1[k] = 0.5f * (static_cast<double>(slope) > 0.6 ? slope : 0.6f);
      tables.T2[k] = 1.0f + d;
      tables.W2[k] = 0.0f;
      tables.oneMinusW[k] = 0.0f;
    }
  }
  // The loop leaves 1 here; zeroing it removes the coupling weight at the zero frequency.
  tables.W[kCentreCell] = 0.0f;
  return known;
}

}  // namespace morv::grain
