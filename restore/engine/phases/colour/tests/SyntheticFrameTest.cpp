// Whole phases on synthetic frames: the leakage determination against a
// known cross-talk matrix, the restoration of a faded frame, and degenerate
// frames through every phase. The figures are printed for the record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "SyntheticImages.h"

namespace morv::colour {
namespace {

using testing::Correlation;
using testing::Frame;
using testing::Mean;
using testing::Noise;

// Levels run from 0 to this value inclusive, so a table by level needs kMaxLevel + 1 entries. It
// is also the n in the units of Balance.
constexpr uint32_t kMaxLevel = 65535;

// Identity normalisation tables: table values are levels.
struct IdentityTables {
  // Attach hands out pointers into this vector, so the struct has to outlive the use of the image.
  std::vector<float> table;
  IdentityTables() : table(kMaxLevel + 1) {
    for (uint32_t i = 0; i <= kMaxLevel; ++i) table[i] = static_cast<float>(i);
  }
  // Call this before FinalTableStore::Attach, which sizes its tables by image.maxLevel. The three
  // channels share one table.
  void Attach(ColourImageInfo& image) {
    image.maxLevel = kMaxLevel;
    for (auto& t : image.normalisationTables) t = table.data();
  }
};

// 3 x 3 high-pass of a plane: the grain and fine detail the leakage is
// measured on.
std::vector<float> HighPass(const Frame& f, int c) {
  // The outermost samples have no full neighbourhood and are left out, so the result has (width -
  // 2) * (height - 2) values. The order is the same for each channel, which lets Correlation pair
  // them by index. A linear ramp gives 0, apart from rounding.
  std::vector<float> out;
  for (int y = 1; y + 1 < f.height; ++y) {
    for (int x = 1; x + 1 < f.width; ++x) {
      float sum = 0.0f;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) sum += f.at(c, x + dx, y + dy);
      }
      out.push_back(f.at(c, x, y) - sum / 9.0f);
    }
  }
  return out;
}

TEST(SyntheticFrame, LeakageOfAKnownCrossTalkIsFoundAndUnmixed) {
  const int w = 256, h = 256;
  // Fractions of each source in each channel: green in red 0.15, red in
  // green 0.10, blue in green 0.05, green in blue 0.12; no red-blue leakage.
  const double mix[3][3] = {{1.0, 0.15, 0.0}, {0.10, 1.0, 0.05}, {0.0, 0.12, 1.0}};
  // The noise of the three sources is independent, so correlation between the channels' fine
  // structure comes from the mix, apart from chance. The ramps do not contribute to it, as the
  // high-pass removes them.
  Noise noise(2024);
  Frame frame(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double source[3] = {3.0 + 2.0 * x / w + 0.2 * noise.Gaussian(),
                                4.0 + 2.0 * y / h + 0.2 * noise.Gaussian(),
                                3.5 + 1.0 * (x + y) / w + 0.2 * noise.Gaussian()};
      for (int c = 0; c < 3; ++c) {
        double v = 0.0;
        // Rows of mix are channels and columns are sources. At the top left, without noise, red is
        // 3.0 + 0.15 * 4.0 = 3.6.
        for (int s = 0; s < 3; ++s) v += mix[c][s] * source[s];
        frame.at(c, x, y) = static_cast<float>(v);
      }
    }
  }
  ColourImageInfo image;
  testing::RunLeakagePhase(frame, image);
  const float* L = image.leakage;
  std::printf("leakage GR %.4f RG %.4f | BG %.4f GB %.4f | RB %.4f BR %.4f\n", L[kGreenInRed],
              L[kRedInGreen], L[kBlueInGreen], L[kGreenInBlue], L[kRedInBlue], L[kBlueInRed]);
  // Right sign, and the pairs ranked as the cross-talk is.
  for (int i = 0; i < kLeakagePairs; ++i) EXPECT_GT(L[i], 0.0f) << i;
  // The two directions of a pair are judged by their sum, here 0.15 + 0.10, so the test does not
  // depend on how the measurement divides the leakage between them.
  const float redGreen = L[kGreenInRed] + L[kRedInGreen];     // truth 0.25
  const float greenBlue = L[kBlueInGreen] + L[kGreenInBlue];  // truth 0.17
  // Red and blue share no direct leakage, but both contain green: 0.15 * 0.12 = 0.018.
  const float redBlue = L[kRedInBlue] + L[kBlueInRed];        // truth 0 (0.018 second order)
  // The measurement may fall short of the truth but not exceed it: red-green has to lie between
  // 0.0625 and 0.25, green-blue between 0.0425 and 0.17.
  EXPECT_GT(redGreen, 0.25f * 0.25f);
  EXPECT_LT(redGreen, 0.25f);
  EXPECT_GT(greenBlue, 0.25f * 0.17f);
  EXPECT_LT(greenBlue, 0.17f);
  EXPECT_GT(redGreen, greenBlue);
  EXPECT_LT(redBlue, 0.25f * greenBlue);

  // Unmix the whole frame with the full amount.
  ColourParameters params;
  params.kapAmount = 1.0f;
  // The coefficients come from image.leakage, so the leakage phase has to have run on this image.
  const UnmixCoefficients k = computeUnmixCoefficients(image, params);
  Frame unmixed = frame;
  for (size_t i = 0; i < unmixed.planes[0].size(); ++i) {
    unmixPixel(k, unmixed.planes[0][i], unmixed.planes[1][i], unmixed.planes[2][i]);
  }
  const auto hp = [](const Frame& f) {
    return std::vector<std::vector<float>>{HighPass(f, 0), HighPass(f, 1), HighPass(f, 2)};
  };
  const auto before = hp(frame);
  const auto after = hp(unmixed);
  const double rgBefore = Correlation(before[0], before[1]);
  const double rgAfter = Correlation(after[0], after[1]);
  const double gbBefore = Correlation(before[1], before[2]);
  const double gbAfter = Correlation(after[1], after[2]);
  std::printf("cross-talk (fine-structure correlation) R-G %.3f -> %.3f, G-B %.3f -> %.3f, "
              "R-B %.3f -> %.3f\n",
              rgBefore, rgAfter, gbBefore, gbAfter, Correlation(before[0], before[2]),
              Correlation(after[0], after[2]));
  // For this mix the red-green correlation starts near 0.25 / sqrt(1.0225 * 1.0125) = 0.246, so it
  // has to fall below about 0.197.
  EXPECT_LT(rgAfter, 0.8 * rgBefore);
  EXPECT_LT(gbAfter, 0.8 * gbBefore);
  EXPECT_GT(rgAfter, 0.0);  // not overshot
}

// A neutral scene with edges at many scales, in 0.05 .. 0.95.
Frame NeutralScene(int w, int h) {
  Noise noise(99);
  Frame f(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The waves and the checkerboard of 24-sample squares stay within 0.07 .. 0.93; the noise
      // can go beyond that, hence the limits on the next line.
      double v = 0.5 + 0.38 * std::sin(x * 0.045 + 0.3) * std::cos(y * 0.035) +
                 ((x / 24 + y / 24) % 2 ? 0.05 : -0.05) + 0.01 * noise.Gaussian();
      v = std::min(0.95, std::max(0.05, v));
      for (int c = 0; c < 3; ++c) f.at(c, x, y) = static_cast<float>(v);
    }
  }
  return f;
}

// Green is the reference in all three figures. A neutral frame scores 0 in each, and a change
// common to the three channels does not show as a cast.
struct Balance {
  double cast;    // mean of |mean(R) - mean(G)| and |mean(B) - mean(G)|, in units of n
  double spread;  // mean of |1 - sd(R)/sd(G)| and |1 - sd(B)/sd(G)|
  double pixel;   // mean per-pixel |R - G| + |B - G|, in units of n
};

// Divides by the full number of samples, so the plane must not be empty.
double Deviation(const std::vector<float>& p) {
  const double m = Mean(p);
  double s = 0.0;
  for (float v : p) s += (v - m) * (v - m);
  return std::sqrt(s / p.size());
}

// Green must vary, because its deviation is the divisor of the spread.
Balance Measure(const Frame& f) {
  Balance b{};
  const double n = kMaxLevel;
  const double g = Mean(f.planes[1]);
  b.cast = (std::fabs(Mean(f.planes[0]) - g) + std::fabs(Mean(f.planes[2]) - g)) / (2 * n);
  const double sg = Deviation(f.planes[1]);
  b.spread = (std::fabs(1 - Deviation(f.planes[0]) / sg) + std::fabs(1 - Deviation(f.planes[2]) / sg)) / 2;
  double sum = 0.0;
  for (size_t i = 0; i < f.planes[0].size(); ++i) {
    sum += std::fabs(f.planes[0][i] - f.planes[1][i]) + std::fabs(f.planes[2][i] - f.planes[1][i]);
  }
  // The two differences are added, not averaged: red and blue both off by 0.1 n give 0.2.
  b.pixel = sum / f.planes[0].size() / n;
  return b;
}

TEST(SyntheticFrame, FadedFrameGetsItsChannelBalanceBack) {
  // Both sides are multiples of 16. RunToneTablePhase leaves samples outside whole tiles at 0,
  // which would spoil the figures.
  const int w = 320, h = 224;
  const Frame scene = NeutralScene(w, h);
  // Fading: red lifted and flattened, blue darkened, green nearly kept.
  Frame faded(w, h);
  for (size_t i = 0; i < scene.planes[0].size(); ++i) {
    const float y = scene.planes[1][i];
    // The fading is linear, so the deviations scale with 0.76, 0.95 and 0.86. The spread before is
    // (|1 - 0.8| + |1 - 0.905|) / 2 = 0.147 and has to fall below 0.074.
    faded.planes[0][i] = static_cast<float>((0.22 + 0.76 * y) * kMaxLevel);
    faded.planes[1][i] = static_cast<float>((0.02 + 0.95 * y) * kMaxLevel);
    faded.planes[2][i] = static_cast<float>((0.86 * y) * kMaxLevel);
  }
  const Balance before = Measure(faded);
  // Phase 11 unmixes and works on float tiles, phase 13 applies the tables straight to 16-bit
  // tiles. Each gets a new image and store, so nothing carries over.
  for (int phase : {11, 13}) {
    IdentityTables tables;
    ColourImageInfo image;
    tables.Attach(image);
    testing::FinalTableStore store;
    store.Attach(image);
    // This also writes the reduced sizes into the image, which RunToneTablePhase needs for its
    // work area.
    const std::vector<float> downsized = testing::DownsizeFrame(faded, image);
    ColourParameters params;
    params.coreMode = 12;
    params.constant2 = 0.04f;
    const Frame restored = testing::RunToneTablePhase(phase, faded, downsized, params, image);
    const Balance after = Measure(restored);
    std::printf("phase %d: cast %.4f -> %.4f, spread mismatch %.3f -> %.3f, "
                "per-pixel channel difference %.4f -> %.4f\n",
                phase, before.cast, after.cast, before.spread, after.spread, before.pixel,
                after.pixel);
    EXPECT_LT(after.cast, 0.5 * before.cast) << phase;
    EXPECT_LT(after.spread, 0.5 * before.spread) << phase;
    EXPECT_LT(after.pixel, 0.5 * before.pixel) << phase;
  }
}

// Every value finite and inside 0 .. n.
void ExpectLevels(const Frame& f, const char* what, int phase) {
  // ASSERT leaves only this helper when it fails; the calling test goes on with its own checks.
  for (int c = 0; c < 3; ++c) {
    for (float v : f.planes[c]) {
      ASSERT_TRUE(std::isfinite(v)) << what << " phase " << phase;
      ASSERT_GE(v, 0.0f) << what << " phase " << phase;
      ASSERT_LE(v, static_cast<float>(kMaxLevel)) << what << " phase " << phase;
    }
  }
}

TEST(SyntheticFrame, ConstantAndOneColourFramesPassEveryPhase) {
  struct Case {
    const char* name;
    float rgb[3];
  };
  // Flat planes have no range, no gradients and no deviation, so each division by one of these is
  // put to the test.
  const Case cases[] = {{"black", {0, 0, 0}},
                        {"constant", {20000, 20000, 20000}},
                        {"one colour", {50000, 20000, 5000}},
                        {"white", {65535, 65535, 65535}}};
  for (const Case& k : cases) {
    Frame frame(128, 96);
    for (int c = 0; c < 3; ++c) std::fill(frame.planes[c].begin(), frame.planes[c].end(), k.rgb[c]);
    for (uint16_t mode : {12, 13}) {
      IdentityTables tables;
      ColourImageInfo image;
      tables.Attach(image);
      testing::RunLeakagePhase(frame, image);
      // Exactly 0 is expected: AnalyseTile subtracts the mean, which leaves nothing of a flat tile
      // in the spectrum.
      for (float l : image.leakage) ASSERT_EQ(l, 0.0f) << k.name;
      const std::vector<float> downsized = testing::DownsizeFrame(frame, image);
      for (float v : downsized) ASSERT_TRUE(std::isfinite(v));
      ColourParameters params;
      params.coreMode = mode;
      params.kapAmount = 1.0f;
      params.constant2 = mode == 12 ? 0.04f : 0.0f;
      // Unequal gains give the gray level steps an effect in the modes where grayLevelModeActive
      // lets them run.
      params.grayLevelGains[0] = 0.8f;
      params.grayLevelGains[2] = 1.2f;
      for (int phase : {11, 12, 13, 27}) {
        // The store lives for one phase, and Attach points the image to the new one. Its entries
        // start at -1, so an entry that was not built can show up as a negative level.
        testing::FinalTableStore store;
        store.Attach(image);
        const Frame out = testing::RunToneTablePhase(phase, frame, downsized, params, image);
        ExpectLevels(out, k.name, phase);
        for (int c = 0; c < 3; ++c) {
          for (float v : image.levellingTables[c]) ASSERT_TRUE(std::isfinite(v)) << k.name;
          for (float v : image.localColourTables[c]) ASSERT_TRUE(std::isfinite(v)) << k.name;
        }
        // Phase 13 runs neither the unmixing nor the gray level step, so the gains and kapAmount
        // set above do not enter through them.
        if (mode == 12 && phase == 13) {
          // No tone scale to rebuild: a one-level frame comes back as it was.
          const bool oneLevel = k.rgb[0] == k.rgb[1] && k.rgb[1] == k.rgb[2];
          if (oneLevel) {
            for (int c = 0; c < 3; ++c) EXPECT_EQ(out.planes[c][100], k.rgb[c]) << k.name;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace morv::colour
