// Whole-frame checks on synthetic frames: a statistics pass and then the
// grain-reduction processing pass, through the stand-in tile loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "FrameHarness.h"

namespace morv::grain {
namespace {

using testing::PlanarImage;

constexpr int kWidth = 320, kHeight = 256;
constexpr int kStripe = 32;
const float kGrainSigma[3] = {700.0f, 500.0f, 900.0f};

// Left half: smooth ramps; right half: vertical stripes with hard edges.
PlanarImage CleanFrame() {
  PlanarImage img(kWidth, kHeight);
  const float lo[3] = {9000, 12000, 7000}, hi[3] = {42000, 36000, 30000};
  const float dark[3] = {12000, 15000, 10000}, light[3] = {34000, 30000, 26000};
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        float v;
        if (x < kWidth / 2) v = lo[c] + (hi[c] - lo[c]) * (x + 0.5f * y) / (kWidth / 2 + 0.5f * kHeight);
        else v = ((x - kWidth / 2) / kStripe) % 2 ? light[c] : dark[c];
        img.at(c, y, x) = static_cast<uint16_t>(v);
      }
  return img;
}

// Independent grain per channel: white noise through a 1 2 1 blur, scaled to
// the channel's standard deviation.
PlanarImage AddGrain(const PlanarImage& clean, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> n(0.0f, 1.0f);
  PlanarImage out = clean;
  std::vector<float> white(static_cast<size_t>(kWidth) * kHeight), blurred(white.size());
  for (int c = 0; c < 3; ++c) {
    for (float& v : white) v = n(rng);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        float s = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int yy = std::min(std::max(y + dy, 0), kHeight - 1), xx = std::min(std::max(x + dx, 0), kWidth - 1);
            s += (2 - std::abs(dy)) * (2 - std::abs(dx)) * white[kWidth * yy + xx];
          }
        blurred[kWidth * y + x] = s * (1.0f / 6.0f);  // unit variance: sqrt(36) = 6
      }
    for (int i = 0; i < kWidth * kHeight; ++i) {
      const float v = clean.plane(c)[i] + kGrainSigma[c] * blurred[i];
      out.plane(c)[i] = static_cast<uint16_t>(std::min(std::max(v, 0.0f), 65535.0f));
    }
  }
  return out;
}

// Grain left in the ramp area: the residual against the clean frame, less its
// 16 x 16 block means (which carry the slowly varying mean term).
double FlatNoise(const PlanarImage& img, const PlanarImage& clean, int c) {
  double sum2 = 0;
  int n = 0;
  for (int by = 1; by < kHeight / 16 - 1; ++by)
    for (int bx = 1; bx < kWidth / 32 - 1; ++bx) {
      double mean = 0;
      for (int y = 16 * by; y < 16 * by + 16; ++y)
        for (int x = 16 * bx; x < 16 * bx + 16; ++x) mean += img.at(c, y, x) - clean.at(c, y, x);
      mean /= 256;
      for (int y = 16 * by; y < 16 * by + 16; ++y)
        for (int x = 16 * bx; x < 16 * bx + 16; ++x) {
          const double d = img.at(c, y, x) - clean.at(c, y, x) - mean;
          sum2 += d * d;
          ++n;
        }
    }
  return std::sqrt(sum2 / n);
}

// Column profile of the stripe area averaged over the rows.
std::vector<double> StripeProfile(const PlanarImage& img, int c) {
  std::vector<double> p(kWidth / 2, 0.0);
  for (int y = 16; y < kHeight - 16; ++y)
    for (int x = 0; x < kWidth / 2; ++x) p[x] += img.at(c, y, kWidth / 2 + x);
  for (double& v : p) v /= (kHeight - 32);
  return p;
}

// 10 % to 90 % rise width of the edge at column e of a profile, in samples.
double RiseWidth(const std::vector<double>& p, int e) {
  const double a = p[e - 8], b = p[e + 8];
  auto cross = [&](double level) {
    for (int x = e - 8; x < e + 8; ++x) {
      const double f0 = (p[x] - a) / (b - a), f1 = (p[x + 1] - a) / (b - a);
      if (f0 <= level && f1 > level) return x + (level - f0) / (f1 - f0);
    }
    return static_cast<double>(e);
  };
  return cross(0.9) - cross(0.1);
}

class SyntheticFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clean_ = new PlanarImage(CleanFrame());
    grainy_ = new PlanarImage(AddGrain(*clean_, 99));
  }
  static void TearDownTestSuite() {
    delete clean_;
    delete grainy_;
  }
  static PlanarImage* clean_;
  static PlanarImage* grainy_;
};
PlanarImage* SyntheticFrame::clean_ = nullptr;
PlanarImage* SyntheticFrame::grainy_ = nullptr;

TEST_F(SyntheticFrame, NoiseFallsInFlatAreasAndEdgesHold) {
  for (int level : {50, 100}) {
    GrainPhases phases;
    testing::configureImage(phases, kWidth, kHeight, 3, 1200, 1200);
    testing::runStatisticsPass(phases, *grainy_, nullptr);
    phases.params.residue = (100 - level) * 0.01f;
    PlanarImage out;
    testing::runProcessingPass(phases, *grainy_, out);
    for (int c = 0; c < 3; ++c) {
      const double before = FlatNoise(*grainy_, *clean_, c), after = FlatNoise(out, *clean_, c);
      const std::vector<double> pc = StripeProfile(*clean_, c), pg = StripeProfile(*grainy_, c),
                                po = StripeProfile(out, c);
      double worst = 0, widthIn = 0, widthOut = 0;
      int edges = 0;
      for (int e = kStripe; e + 8 < kWidth / 2; e += kStripe, ++edges) {
        const double step = std::fabs(pc[e + 4] - pc[e - 4]);
        for (int x = e - 6; x <= e + 6; ++x) {
          // Against the input's own profile scaled by the frame's mean gain.
          const double scale = (po[e - 12] + po[e + 12]) / (pg[e - 12] + pg[e + 12]);
          worst = std::max(worst, std::fabs(po[x] - scale * pg[x]) / step);
        }
        widthIn += RiseWidth(pg, e);
        widthOut += RiseWidth(po, e);
      }
      std::printf("level %3d channel %d: flat noise %.1f -> %.1f (%.0f %%), edge deviation %.2f %% of step, "
                  "rise width %.2f -> %.2f\n",
                  level, c, before, after, 100.0 * after / before, 100.0 * worst, widthIn / edges,
                  widthOut / edges);
      EXPECT_LT(after, (level == 100 ? 0.75 : 0.9) * before) << "level " << level << " channel " << c;
      EXPECT_LT(worst, 0.05) << "level " << level << " channel " << c;
      EXPECT_LT(widthOut / edges, widthIn / edges + 0.5);
    }
  }
}

// With level 0 (residue 1) the spectra pass unchanged, and every sample is
// the accumulated w^2 x + w m / 256 of its eight tiles, stored with the
// accumulate rounding and mapped back through the table.
TEST_F(SyntheticFrame, LevelZeroFollowsTheAccumulationFormula) {
  GrainPhases phases;
  testing::configureImage(phases, 64, 64, 3, 1200, 1200);
  std::vector<float> table(65536);
  for (int j = 0; j < 65536; ++j) table[j] = static_cast<float>(j);
  for (int c = 0; c < 3; ++c) {
    phases.block.normalizeTable[c] = table.data();
    phases.block.channelGain[c] = 49150.0f / 65535.0f;
    phases.block.unnormalizeFactor[c] = 1.0f / phases.block.channelGain[c];
  }
  phases.params.residue = 1.0f;
  const uint16_t k[3] = {1000, 20000, 50000};
  PlanarImage flat(64, 64);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 64 * 64; ++i) flat.plane(c)[i] = k[c];
  PlanarImage out;
  testing::runProcessingPass(phases, flat, out);
  const float* w = phases.block.analysisWindow;
  for (int c = 0; c < 3; ++c) {
    const float g = phases.block.channelGain[c];
    for (int y = 0; y < 64; y += 7) {
      for (int x = 0; x < 64; x += 5) {
        // Margin-image position; the eight tiles that cover it.
        const int my = y + 24, mx = x + 24;
        int stored = 0;
        for (int t = my / 4 - 3; t <= my / 4; ++t) {
          const int shift = (t & 1) ? 4 : 0;
          for (int j = (mx - shift) / 8 - 1; j <= (mx - shift) / 8; ++j) {
            const int ty = my - 4 * t, tx = mx - (8 * j + shift);
            const float v = w[16 * ty + tx] * w[16 * ty + tx] * k[c] + w[16 * ty + tx] * k[c] / 256.0f;
            stored += static_cast<int>(std::lrint(g * v - 0.5f));
          }
        }
        const float q = phases.block.unnormalizeFactor[c] * static_cast<float>(stored);
        const int expected = q >= 65535.0f ? 65535 : bisectNormalisationTable(table.data(), 65535, q);
        EXPECT_NEAR(out.at(c, y, x), expected, 1) << c << " " << y << "," << x;
      }
    }
  }
}

TEST_F(SyntheticFrame, StatisticsPassBuildsAModelThatTracksTheGrain) {
  GrainPhases phases;
  testing::configureImage(phases, kWidth, kHeight, 3, 1200, 1200);
  std::vector<float> downsized;
  testing::runStatisticsPass(phases, *grainy_, &downsized);
  const GrainImageBlock& b = phases.block;
  EXPECT_LT(b.densityAxisLow, 8000.0f);
  EXPECT_GT(b.densityAxisHigh, 34000.0f);
  EXPECT_GT(b.strengthMax, 0.0f);
  EXPECT_GT(b.spectrumMax, 0.0f);
  for (int c = 0; c < 3; ++c) {
    const float* N = b.normalizeTable[c];
    ASSERT_NE(N, nullptr);
    EXPECT_EQ(N[0], 0.0f);
    for (int j = 1; j < 65536; j += 97) ASSERT_GT(N[j], N[j - 1]);
    EXPECT_NEAR(N[65535] * b.channelGain[c], 49150.0f, 1.0f);
  }
  // Stronger grain in a channel gives a shorter table (it integrates the
  // inverse grain strength) and so a larger gain: blue (900) above green (500).
  EXPECT_GT(b.channelGain[2], b.channelGain[1]);
  // Downsized planes: 80 x 64, interior values within the frame's range.
  ASSERT_EQ(b.downsizedWidth, 80);
  ASSERT_EQ(b.downsizedHeight, 64);
  const float* green = downsized.data() + 80 * 64;
  EXPECT_GT(green[80 * 30 + 10], b.normalizeTable[1][10000]);
  EXPECT_LT(green[80 * 30 + 10], b.normalizeTable[1][40000]);
  EXPECT_LE(b.channelMin[1], green[80 * 30 + 10]);
}

}  // namespace
}  // namespace morv::grain
