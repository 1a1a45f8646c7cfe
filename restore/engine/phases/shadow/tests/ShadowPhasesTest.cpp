/*
 * Runs the shadow phases from outside on synthetic images and masks. ScannerRun builds a half-size
 * mask from a Scene, keeps it in 16-bit form with its range, and then applies it tile by tile as
 * often as a test asks, while DscRun starts from a ready-made stored mask. In both, a Begin call
 * has to fill the planes, tables and state before the first tile is processed, and the tile calls
 * must get those same buffers. The tests check how the output reacts to the sliders and what
 * happens with flat, black, narrow and full-range masks. The pyramid depth outlives a single call,
 * so two tests set it back at their end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "MaskPyramid.h"
#include "MaskTile.h"
#include "Resampling.h"
#include "ShadowPhases.h"
#include "UlwCommon.h"

namespace morv {
namespace shadow {
namespace {

using Plane = std::vector<float>;

// An 8-bit backlit scene: bright sky and background, a dark textured
// subject in the lower middle.
struct Scene {
  // w and h are declared before the planes because the constructor's initialisers use them for the
  // sizes, and members are initialised in declaration order. Both sides are multiples of 16, so
  // whole tiles cover the image.
  int w = 256, h = 192;
  Plane r, g, b;
  std::vector<bool> subject;
  Scene() : r(w * h), g(w * h), b(w * h), subject(w * h) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-6.0f, 6.0f);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int i = y * w + x;
        // A deep black object inside the subject sets the black point.
        const bool black = x >= 100 && x < 124 && y >= 140 && y < 164;
        // The black object is left out of the subject, so it counts with the background wherever
        // subject is false.
        subject[i] = x > 64 && x < 192 && y > 80 && !black;
        const float base = black ? 4.0f
                                 : subject[i] ? 55.0f + 20.0f * std::sin(x * 0.3f) : 228.0f;
        r[i] = std::round(base + noise(rng));
        g[i] = std::round(base * 0.95f + noise(rng));
        b[i] = std::round(base * 0.9f + noise(rng));
      }
    }
  }
};

// The engine around the phases, reduced to what they need: the statistics
// pass's mask (phase 8) and the final pass (phase 14) over every tile, with
// plain stand-ins for the tile moves (gather, clamp-and-round store).
struct ScannerRun {
  UlwImageInfo info;
  UlwTilePosition pos;
  UlwParams ulw;
  std::vector<uint16_t> stored;
  UlwMaskRange range;

  // Leaves three things for Apply: the stored mask, its range, and the values that the mask phase
  // wrote into info, pos and ulw. The float planes used on the way are dropped at the end.
  explicit ScannerRun(const Scene& s) {
    info.width = s.w;
    info.height = s.h;
    info.maxLevel = 255;
    info.downWidth = s.w / 2;
    info.downHeight = s.h / 2;
    info.interiorWidth = info.downWidth;
    info.interiorHeight = info.downHeight;
    BeginMaskPhase(info, pos);
    const int wm = info.downWidth, hm = info.downHeight;
    // Leaves room for 16 samples more than the mask in each direction.
    const size_t p = static_cast<size_t>(wm + 16) * (hm + 16);
    Plane b0(p), b1(p), b2(p), b3(4 * p), scratch(s.w * s.h);
    UlwParams maskParams;
    maskParams.maskValue = monoScanner;
    // The work size is passed in bytes, hence the factor 4. A constructor cannot use the ASSERT
    // macros, which return from the function, so a failure is recorded and the run goes on.
    EXPECT_EQ(MonoDownSampleBy2(s.r.data(), s.g.data(), s.b.data(), maskParams, s.w, s.h,
                                b0.data(), scratch.data(),
                                static_cast<int32_t>(scratch.size() * 4)),
              0);
    FinishScannerMask(b0.data(), b1.data(), b2.data(), b3.data(),
                      static_cast<int32_t>(b3.size() * 4), info, 1, ulw, &range);
    // The 16-bit mask lies packed at the start of b0's float storage. Copying its bytes avoids
    // reading floats through a pointer of another type.
    stored.resize(wm * hm);
    std::memcpy(stored.data(), b0.data(), stored.size() * 2);
  }

  // The final pass with the sliders as the Set exports store them.
  std::vector<float> Apply(const Scene& s, float sb, float gt, float dh) {
    // Only the slider values are replaced; the rest of ulw still holds what FinishScannerMask
    // stored there.
    ulw.sbLumaGain = sb;
    ulw.gtValue = gt;
    // Maps the slider's 0 to 255 onto a table end value of 1 to 8. At 0 the end value is 1, which
    // makes the table flat.
    ulw.dhStrength = 1.0f + 7.0f * dh / 255.0f;
    const size_t p = static_cast<size_t>(info.downWidth + 16) * (info.downHeight + 16);
    // Planes and table are allocated anew in each call, so one run can be applied repeatedly with
    // different sliders.
    Plane b0(p), b1(p), table(1024);
    ScannerApplyState state;
    BeginScannerApply(stored.data(), range, b0.data(), b1.data(), table.data(), info, ulw, &state);
    std::vector<float> out(s.w * s.h * 3);
    // The division drops a remainder, so sides that are not multiples of 16 would leave the last
    // rows or columns of out at 0.
    pos.tileRows = s.h / 16;
    pos.tilesInRow = s.w / 16;
    for (int tr = 0; tr < pos.tileRows; ++tr) {
      for (int tc = 0; tc < pos.tilesInRow; ++tc) {
        pos.tileRow = tr;
        pos.tileIndex = tc;
        FloatTile tile;
        const Plane* planes[3] = {&s.r, &s.g, &s.b};
        for (int ch = 0; ch < 3; ++ch)
          for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j)
              tile[ch][i * 16 + j] = (*planes[ch])[(tr * 16 + i) * s.w + tc * 16 + j];
        ScannerApplyTile(tile, b0.data(), b1.data(), table.data(), ulw, info, pos, state);
        for (int ch = 0; ch < 3; ++ch)
          for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j) {
              // Rounds halves upwards, then clamps: 99.5 becomes 100, -0.7 becomes -1 and then 0,
              // 260.2 becomes 255.
              float v = std::floor(tile[ch][i * 16 + j] + 0.5f);
              v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
              // The output is planar, with the whole first channel followed by the second and
              // third. MeanOver relies on this when it reads green at offset w * h.
              out[ch * s.w * s.h + (tr * 16 + i) * s.w + tc * 16 + j] = v;
            }
      }
    }
    return out;
  }
};

// Averages the green channel over the samples whose subject flag equals the argument. With false
// that includes the 24 x 24 black object along with the bright background. At least one sample has
// to match, or the division has no meaning.
float MeanOver(const Scene& s, const std::vector<float>& out, bool subject) {
  double sum = 0.0;
  int n = 0;
  for (int i = 0; i < s.w * s.h; ++i) {
    if (s.subject[i] != subject) continue;
    sum += out[s.w * s.h + i];  // green
    ++n;
  }
  return static_cast<float>(sum / n);
}

TEST(StoredMask, SixteenBitFormRoundTripsAndAFlatMaskIsStoredAsZeros) {
  Plane plane = {10.0f, 20.0f, 15.0f, 12.5f};
  UlwMaskRange range;
  StoreMask16(plane.data(), 4, &range);
  EXPECT_EQ(range.max, 20.0f);
  EXPECT_EQ(range.min, 10.0f);
  uint16_t stored[4];
  std::memcpy(stored, plane.data(), sizeof stored);
  EXPECT_EQ(stored[0], 0);
  EXPECT_EQ(stored[1], 65535);
  EXPECT_EQ(stored[2], 32768);  // 32767.5 to the nearest even
  Plane back(4);
  // 12.5 is a quarter of the range and is stored as 16384, which expands to about 12.50004; hence
  // a tolerance here, while the top of the range returns as 20.
  ExpandStoredMask(stored, 4, range, back.data());
  EXPECT_FLOAT_EQ(back[1], 20.0f);
  EXPECT_NEAR(back[3], 12.5f, 1e-3);
  // With max equal to min there is no span to divide by. The zeros expand to the minimum, so the
  // level 42 survives in the range alone.
  Plane flat(6, 42.0f);
  StoreMask16(flat.data(), 6, &range);
  std::memcpy(stored, flat.data(), sizeof stored);
  for (uint16_t u : stored) EXPECT_EQ(u, 0);
  ExpandStoredMask(stored, 4, range, back.data());
  for (float v : back) EXPECT_EQ(v, 42.0f);
}

TEST(ScannerMaskPhase, PyramidDepthFollowsTheSmallerMaskSide) {
  // The other mask side is 100 in both cases, so the depth can only change with this one.
  for (int side : {63, 64}) {
    UlwImageInfo info;
    info.width = 2 * side;
    info.height = 200;
    info.maxLevel = 255;
    info.downWidth = side;
    info.downHeight = 100;
    Plane b0(side * 100, 50.0f), b1(b0.size()), b2(b0.size()), work(4 * b0.size());
    UlwParams ulw;
    UlwMaskRange range;
    FinishScannerMask(b0.data(), b1.data(), b2.data(), work.data(),
                      static_cast<int32_t>(work.size() * 4), info, 0, ulw, &range);
    EXPECT_EQ(MaskPyramidDepth(), side == 63 ? 4 : 5);
    EXPECT_EQ(ulw.asymmetry, 0.1f);
    EXPECT_EQ(ulw.thresholdBase, 0.75f * 255.0f);
    EXPECT_EQ(range.max, 50.0f);
  }
  // The depth set by FinishScannerMask stays in force after the call. The checks above are
  // EXPECTs, so this reset is reached even when one of them fails.
  SetMaskPyramidDepth(5);
}

TEST(ScannerMaskPhase, NarrowMaskOfAVeryLargeImageStaysInsideItsPlanes) {
  UlwImageInfo info;
  info.width = 60000;
  info.height = 60000;  // L about 20: every level would be smoothed
  info.maxLevel = 65535;
  info.downWidth = 6;
  info.downHeight = 300;
  // The planes hold exactly the mask's 1800 samples, with no margin to absorb an access outside
  // it.
  Plane b0(6 * 300), b1(b0.size()), b2(b0.size()), work(4 * b0.size());
  // Scatters the levels so that neighbours differ strongly: 0, 7919, 15838 and so on, wrapping at
  // 60000.
  for (size_t i = 0; i < b0.size(); ++i) b0[i] = static_cast<float>((i * 7919) % 60000);
  UlwParams ulw;
  UlwMaskRange range;
  FinishScannerMask(b0.data(), b1.data(), b2.data(), work.data(),
                    static_cast<int32_t>(work.size() * 4), info, 0, ulw, &range);
  EXPECT_TRUE(std::isfinite(range.max));
  EXPECT_TRUE(std::isfinite(range.min));
  SetMaskPyramidDepth(5);
}

TEST(ScannerApplyPhase, ShadowsLiftWithTheStrengthWhileTheSkyStays) {
  const Scene s;
  ScannerRun run(s);
  // MeanOver expects a planar image of three channels, so the scene's green plane is copied to
  // where the output would hold it.
  const float input = MeanOver(s, [&] {
    std::vector<float> in(s.w * s.h * 3);
    std::copy(s.g.begin(), s.g.end(), in.begin() + s.w * s.h);
    return in;
  }(), true);
  float previous = 0.0f;
  std::vector<float> lifts;
  for (float sb : {0.0f, 0.25f, 0.5f, 0.75f}) {
    const std::vector<float> out = run.Apply(s, sb, 0.5f, 0.0f);
    const float shadow = MeanOver(s, out, true), sky = MeanOver(s, out, false);
    EXPECT_GT(shadow, previous) << "SB " << sb;
    previous = shadow;
    lifts.push_back(shadow);
    // The reference is the same pipeline at strength 0 and not the input, because even that run
    // stretches the levels.
    EXPECT_NEAR(sky, MeanOver(s, run.Apply(s, 0.0f, 0.5f, 0.0f), false), 12.0f) << "SB " << sb;
  }
  // SB = 0 gives no local brightening; each step of strength lifts the
  // subject by a comparable amount.
  EXPECT_NEAR(lifts[0], input, 6.0f);
  // The bounds only ask for rough proportion: the second step of strength must lift by more than
  // half and less than two and a half times the first. The last strength is checked for rising
  // only.
  const float step1 = lifts[1] - lifts[0], step2 = lifts[2] - lifts[1];
  EXPECT_GT(step1, 3.0f);
  EXPECT_GT(step2, 0.5f * step1);
  EXPECT_LT(step2, 2.5f * step1);
}

TEST(ScannerApplyPhase, ZeroStrengthIsAStretchOnly) {
  const Scene s;
  ScannerRun run(s);
  const std::vector<float> out = run.Apply(s, 0.0f, 0.5f, 0.0f);
  const float mn1 = run.info.maskMin1, mx2 = run.info.maskMax2;
  for (int i = 0; i < s.w * s.h; ++i) {
    // The stretch keeps the level maskMin1 where it is and scales distances from it by maskMax2 /
    // 255. With 5 and 230, for example, a level of 105 gives 5 + 100 * 230 / 255 = 95.2, rounded
    // to 95.
    float expected = std::floor(mn1 + (s.g[i] - mn1) * mx2 / 255.0f + 0.5f);
    expected = expected < 0.0f ? 0.0f : expected;
    ASSERT_NEAR(out[s.w * s.h + i], expected, 1.0f) << i;
  }
}

TEST(ScannerApplyPhase, FlatGammaTableChangesNothing) {
  const Scene s;
  ScannerRun run(s);
  // GT = 1 puts the knee at the top: the table is 1.0 throughout.
  EXPECT_EQ(run.Apply(s, 0.5f, 1.0f, 255.0f), run.Apply(s, 0.5f, 1.0f, 0.0f));
  // Elsewhere a DH strength compresses the highlights.
  EXPECT_LT(MeanOver(s, run.Apply(s, 0.5f, 0.3f, 255.0f), false),
            MeanOver(s, run.Apply(s, 0.5f, 0.3f, 0.0f), false));
}

TEST(ScannerApplyPhase, UniformMaskLeavesTheImageUnchanged) {
  UlwImageInfo info;
  info.width = 32;
  info.height = 32;
  info.maxLevel = 255;
  info.downWidth = info.interiorWidth = 16;
  info.downHeight = info.interiorHeight = 16;
  std::vector<uint16_t> stored(256, 0);
  // Equal ends mark a flat mask. The sliders below are all set to values that would have an
  // effect, so the identity has to come from the mask.
  const UlwMaskRange range = {100.0f, 100.0f};
  Plane b0(256), b1(256), table(1024);
  UlwParams ulw;
  ulw.sbLumaGain = 0.8f;
  ulw.gtValue = 0.5f;
  ulw.dhStrength = 3.0f;
  ScannerApplyState state;
  BeginScannerApply(stored.data(), range, b0.data(), b1.data(), table.data(), info, ulw, &state);
  EXPECT_TRUE(state.identity);
  UlwTilePosition pos;
  // BeginMaskPhase is not called here, so the step is set by hand: half a mask sample per image
  // pixel, for a mask half as wide as the image.
  pos.maskToImageStep = 0.5f;
  pos.tileRows = pos.tilesInRow = 2;
  FloatTile tile;
  for (int ch = 0; ch < 3; ++ch)
    for (int i = 0; i < kTileSamples; ++i) tile[ch][i] = static_cast<float>(i % 200);
  ScannerApplyTile(tile, b0.data(), b1.data(), table.data(), ulw, info, pos, state);
  for (int ch = 0; ch < 3; ++ch)
    for (int i = 0; i < kTileSamples; ++i) ASSERT_EQ(tile[ch][i], static_cast<float>(i % 200));
}

// Runs BeginDscApply once and keeps its buffers, parameters and state together, because
// DscApplyTile needs those of the same run.
struct DscRun {
  UlwImageInfo info;
  UlwParams ulw;
  Plane b0, b1, b2, b3, b4, b5;
  DscApplyState state;
  DscRun(const std::vector<uint16_t>& stored, UlwMaskRange range, int wm, int hm, float sb,
         float dhGamma) {
    info.width = 2 * wm;
    info.height = 2 * hm;
    info.maxLevel = 65535;
    info.downWidth = info.interiorWidth = wm;
    info.downHeight = info.interiorHeight = hm;
    const size_t p = static_cast<size_t>(wm + 16) * (hm + 16);
    b0.resize(p);
    b1.resize(p);
    // Twice the padded plane, the bound that the work buffer test below checks against
    // MaskPyramid3WorkBytes.
    b2.resize(2 * p);
    b3.resize(1024);
    b4.resize(1024);
    b5.resize(1024);
    ulw.sbLumaGain = sb;
    ulw.gtValue = 0.5f;
    ulw.dhGamma = dhGamma;
    BeginDscApply(stored.data(), range, b0.data(), b1.data(), b2.data(),
                  static_cast<int32_t>(b2.size() * 4), b3.data(), b4.data(), b5.data(), info, 1,
                  ulw, &state);
  }
};

// Rises from 0 in the first column to 65535 in the last, alike in each row; with 32 columns,
// column 1 holds 65535 / 31 = 2114. The width must be at least 2, or the divisor is 0.
std::vector<uint16_t> GradientMask(int wm, int hm) {
  std::vector<uint16_t> m(wm * hm);
  for (int r = 0; r < hm; ++r)
    for (int c = 0; c < wm; ++c) m[r * wm + c] = static_cast<uint16_t>(65535 * c / (wm - 1));
  return m;
}

TEST(DscApplyPhase, ItsWorkBufferHoldsTheInPlacePyramid) {
  for (auto size : {std::pair<int, int>{128, 96}, {1500, 1000}, {40, 2000}}) {
    const int64_t p = int64_t(size.first + 16) * (size.second + 16);
    // For 128 x 96 the padded plane has 144 * 112 = 16128 samples, so the limit is 129024 bytes.
    // The long narrow size is there because padding and rounding weigh differently on it.
    EXPECT_LE(MaskPyramid3WorkBytes(size.first, size.second, 1, 5), 2 * p * 4)
        << size.first << "x" << size.second;
  }
}

TEST(DscApplyPhase, AnchorAtBinZeroGivesAFiniteGainAndFiniteTiles) {
  const int wm = 64, hm = 48;
  // The darkest mask samples are 0: the first occupied bin is bin 0, where
  // the integrated curve is 0.
  DscRun run(GradientMask(wm, hm), UlwMaskRange{60000.0f, 0.0f}, wm, hm, 0.6f, 0.8f);
  ASSERT_TRUE(run.state.curveOn);
  ASSERT_TRUE(run.state.maskOn);
  EXPECT_GT(run.ulw.anchorBin, 0);
  EXPECT_TRUE(std::isfinite(run.state.anchorGain));
  EXPECT_GT(run.state.anchorGain, 0.0f);
  UlwTilePosition pos;
  pos.maskToImageStep = 0.5f;
  pos.tileRows = hm * 2 / 16;
  pos.tilesInRow = wm * 2 / 16;
  // The mask changes only along its columns, so the eight tiles of one row run through its levels
  // from darkest to brightest.
  for (int tc = 0; tc < pos.tilesInRow; ++tc) {
    pos.tileIndex = tc;
    FloatTile tile;
    for (int ch = 0; ch < 3; ++ch)
      for (int i = 0; i < kTileSamples; ++i) tile[ch][i] = 20000.0f + 100.0f * ch + i;
    EXPECT_EQ(DscApplyTile(tile, run.b0.data(), run.b1.data(), run.b2.data(), run.b4.data(),
                           run.info, pos, run.state),
              DscStore::ScaledClamped);
    for (int ch = 0; ch < 3; ++ch)
      for (int i = 0; i < kTileSamples; ++i) ASSERT_TRUE(std::isfinite(tile[ch][i])) << tc;
  }
}

TEST(DscApplyPhase, StepsFollowTheSliders) {
  const int wm = 32, hm = 32;
  const std::vector<uint16_t> mask = GradientMask(wm, hm);
  const UlwMaskRange range = {50000.0f, 1000.0f};
  UlwTilePosition pos;
  pos.maskToImageStep = 0.5f;
  pos.tileRows = pos.tilesInRow = 4;
  FloatTile tile;
  for (int ch = 0; ch < 3; ++ch)
    for (int i = 0; i < kTileSamples; ++i) tile[ch][i] = 5000.0f;
  // This run must come first: it leaves the tile at 5000, and the mask-only run below reuses it as
  // its input.
  DscRun neither(mask, range, wm, hm, 0.0f, 0.0f);
  EXPECT_EQ(DscApplyTile(tile, neither.b0.data(), neither.b1.data(), neither.b2.data(),
                         neither.b4.data(), neither.info, pos, neither.state),
            DscStore::Float);
  EXPECT_EQ(tile[0][0], 5000.0f);
  // Mask only: the tile is divided by the adjusted mask, which lies between
  // M * (1 - SB) and the pyramid's maximum.
  DscRun maskOnly(mask, range, wm, hm, 0.5f, 0.0f);
  EXPECT_EQ(maskOnly.state.storeGain, 50000.0f);
  EXPECT_EQ(DscApplyTile(tile, maskOnly.b0.data(), maskOnly.b1.data(), maskOnly.b2.data(),
                         maskOnly.b4.data(), maskOnly.info, pos, maskOnly.state),
            DscStore::ScaledClamped);
  // The divisor is in 16-bit mask levels, from 65535 * 0.5 = 32767.5 up to 65535. Multiplied by
  // the store gain of 50000, the result lies between about 3815 and 7629 for an input of 5000.
  EXPECT_GT(tile[0][0], 5000.0f / 65535.0f);
  EXPECT_LE(tile[0][0], 5000.0f / 32767.5f + 1e-6f);
}

// Full strength (SB luma gain 1) puts the adjusted mask's floor M (1 - SB)
// at 0: the darkest part of the image would be divided by 0 and come out
// white. The floor stays above 0, black stays black, and darker mask areas
// never come out brighter than lighter ones.
TEST(DscApplyPhase, FullStrengthKeepsTheAdjustedMaskAboveZero) {
  const int wm = 32, hm = 32;
  // The second range starts at 0, so there the darkest mask level itself is 0 and not just the
  // floor derived from the strength.
  for (const UlwMaskRange range : {UlwMaskRange{50000.0f, 1000.0f}, UlwMaskRange{50000.0f, 0.0f}}) {
    DscRun run(GradientMask(wm, hm), range, wm, hm, 1.0f, 0.0f);
    ASSERT_TRUE(run.state.maskOn);
    float lowest = 1e30f;
    for (int i = 0; i < wm * hm; ++i) lowest = std::min(lowest, run.b0[i]);
    EXPECT_GT(lowest, 0.0f) << range.min;
    UlwTilePosition pos;
    pos.maskToImageStep = 0.5f;
    pos.tileRows = pos.tilesInRow = 4;
    // Declared outside the tile loop, so the order is also checked across the seams between tiles.
    float previous = -1.0f;
    for (int tc = 0; tc < pos.tilesInRow; ++tc) {
      pos.tileIndex = tc;
      FloatTile tile;
      // Each pixel at its mask's level: a lift that keeps the order of the
      // mask levels keeps the tile's order along the row.
      for (int ch = 0; ch < 3; ++ch) {
        for (int i = 0; i < kTileSamples; ++i) {
          // The pixel's position in mask samples. In tile 1, pixel 4 is at 20 * 0.5 = 10, which
          // with the first range gives 1000 + 49000 * 10 / 31, about 16806.
          const float column = static_cast<float>(16 * tc + i % 16) * 0.5f;
          tile[ch][i] = ch == 2 ? 0.0f : range.min + (range.max - range.min) * column / (wm - 1);
        }
      }
      ASSERT_EQ(DscApplyTile(tile, run.b0.data(), run.b1.data(), run.b2.data(), run.b4.data(),
                             run.info, pos, run.state),
                DscStore::ScaledClamped);
      for (int i = 0; i < 16; ++i) {
        // The tile holds the quotient by the mask; the store gain brings it back to image levels,
        // where a slack of 1.0 is small.
        const float v = tile[0][i] * run.state.storeGain;
        ASSERT_TRUE(std::isfinite(v));
        EXPECT_GE(v, previous - 1.0f) << range.min << " " << tc << " " << i;
        previous = v;
        EXPECT_EQ(tile[2][i], 0.0f) << "black stays black";
      }
    }
  }
}

// A black frame's mask has no light to divide by: the image passes as it
// is, whatever the strength.
TEST(DscApplyPhase, BlackMaskLeavesTheImageUnchanged) {
  const int wm = 32, hm = 32;
  const std::vector<uint16_t> black(wm * hm, 0);
  DscRun run(black, UlwMaskRange{0.0f, 0.0f}, wm, hm, 1.0f, 0.0f);
  EXPECT_FALSE(run.state.maskOn);
  UlwTilePosition pos;
  pos.maskToImageStep = 0.5f;
  pos.tileRows = pos.tilesInRow = 4;
  FloatTile tile;
  for (int ch = 0; ch < 3; ++ch)
    for (int i = 0; i < kTileSamples; ++i) tile[ch][i] = static_cast<float>(i % 7);
  // Float means that the tile needs no scaling when stored. The samples are not black themselves,
  // so any change to them would show.
  EXPECT_EQ(DscApplyTile(tile, run.b0.data(), run.b1.data(), run.b2.data(), run.b4.data(),
                         run.info, pos, run.state),
            DscStore::Float);
  for (int ch = 0; ch < 3; ++ch)
    for (int i = 0; i < kTileSamples; ++i) ASSERT_EQ(tile[ch][i], static_cast<float>(i % 7));
}

}  // namespace
}  // namespace shadow
}  // namespace morv
