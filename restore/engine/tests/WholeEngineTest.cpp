// The restoration library end to end through the in-memory host: a
// statistics pass over a synthetic frame, then a processing pass, with the
// phases' real computations behind the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BlobScrambler.h"
#include "ByteOrder.h"
#include "MORVLib.h"
#include "MorvClock.h"
#include "MorvCore.h"
#include "MorvSession.h"
#include "MorvTestHost.h"
#include "TileWorkers.h"

namespace {

using morvtest::HostImage;

// The natural logarithm of u in (0, 1], within a unit in the last place, in
// plain double arithmetic: u = m * 2^e with m in [sqrt(1/2), sqrt(2)),
// ln m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| < 0.172, as its series
// to s^25. The C runtime's log works on the x87 stack, which the 32-bit
// tests' emulated processor runs about ninety times slower than plain
// double arithmetic: the frames' deviates took a third of those tests'
// time. Every frame below comes out level for level as it did with the
// runtime's log, in both Windows builds.
double NaturalLog(double u) {
  uint64_t bits;
  std::memcpy(&bits, &u, sizeof bits);
  int e = int(bits >> 52) - 1022;
  bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FE0000000000000ull;  // m in [0.5, 1)
  double m;
  std::memcpy(&m, &bits, sizeof m);
  if (m < 0.70710678118654752) {
    m *= 2.0;
    --e;
  }
  const double f = m - 1.0;
  const double s = f / (2.0 + f);
  const double s2 = s * s;
  double series = 1.0 / 25.0;
  for (int k = 23; k >= 3; k -= 2) series = 1.0 / k + s2 * series;
  // ln 2 in two parts: e times the first (32 significant bits) is exact.
  const double ln2High = 0.6931471803691238, ln2Low = 1.9082149292705877e-10;
  return e * ln2High + (e * ln2Low + (2.0 * s + 2.0 * s * s2 * series));
}

// The nearest integer level of v clamped to 0 .. 65535, halves away from
// zero: what lround(fmin(fmax(v, 0), 65535)) gives, without three calls of
// the runtime per sample.
uint16_t Level(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 65535.0) return 65535;
  const int whole = static_cast<int>(v);
  return static_cast<uint16_t>(whole + (v - whole >= 0.5 ? 1 : 0));
}

// Deterministic normal deviates (Box-Muller over a 64-bit LCG).
class Noise {
 public:
  explicit Noise(uint64_t seed) : state_(seed) {}
  double Next() {
    const double u1 = (static_cast<double>(Bits() >> 11) + 0.5) / 9007199254740992.0;
    const double u2 = (static_cast<double>(Bits() >> 11) + 0.5) / 9007199254740992.0;
    return std::sqrt(-2.0 * NaturalLog(u1)) * std::cos(6.283185307179586 * u2);
  }

 private:
  uint64_t Bits() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return state_;
  }
  uint64_t state_;
};

// The noise-free scene: a flat dark left third, a smooth ramp in the middle
// third, a flat bright right third with a hard vertical edge between the
// ramp and it. Per channel a different level, so the channels differ.
double Scene(int c, int x, int width) {
  const double dark = 14000.0 + 2000.0 * c;
  const double bright = 42000.0 - 3000.0 * c;
  const int third = width / 3;
  if (x < third) return dark;
  if (x < 2 * third) return dark + (bright - dark) * 0.5 * (x - third) / third;
  return bright;
}

constexpr double kGrainSigma[3] = {700.0, 900.0, 1100.0};

HostImage GrainyFrame(int width, int height, uint64_t seed, double noiseScale = 1.0) {
  HostImage image(width, height, 3);
  Noise noise(seed);
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const double v = Scene(c, x, width) + noiseScale * kGrainSigma[c] * noise.Next();
        image.at(c, y, x) = Level(v);
      }
    }
  }
  return image;
}

// Standard deviation of one channel over a rectangle.
double Deviation(HostImage& image, int c, int x0, int y0, int x1, int y1) {
  double sum = 0.0, squares = 0.0;
  const double n = static_cast<double>(x1 - x0) * (y1 - y0);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const double v = image.at(c, y, x);
      sum += v;
      squares += v * v;
    }
  }
  const double mean = sum / n;
  return std::sqrt(std::fmax(squares / n - mean * mean, 0.0));
}

// Mean of one channel over the column x, rows y0 .. y1.
double ColumnMean(HostImage& image, int c, int x, int y0, int y1) {
  double sum = 0.0;
  for (int y = y0; y < y1; ++y) sum += image.at(c, y, x);
  return sum / (y1 - y0);
}

// The frames' logarithm stays the runtime's to the last place or next to it
// (a frame one level off would be another test).
TEST(FrameNoise, TheLogarithmAgreesWithTheRuntimes) {
  for (int i = 1; i <= 4096; ++i) {
    for (double u : {i / 4096.0, i / 4096.0 / 3.0, std::ldexp(i / 4096.0, -40)}) {
      const double expected = std::log(u);
      const double ulp = std::nextafter(std::fabs(expected), INFINITY) - std::fabs(expected);
      ASSERT_LE(std::fabs(NaturalLog(u) - expected), expected == 0.0 ? 0.0 : ulp) << u;
    }
  }
}

class WholeEngine : public ::testing::Test {
 protected:
  void SetUp() override { morvtest::ResetHost(); }
  void TearDown() override {
    for (MORVHandle h : handles_) MORVDelete(h);
    EXPECT_TRUE(morvtest::TheAllocator().live.empty()) << "blocks left with the host";
    morv::SetTickSource(nullptr, nullptr);
  }

  MORVHandle New(int32_t type = MORV_TYPE_PTZ8) {
    MORVHandle h = MORVNew(type);
    if (h) handles_.push_back(h);
    return h;
  }

  // The pass in slices of `budget` milliseconds, to its end.
  static int32_t RunPass(MORVHandle h, int32_t budget = INT_MAX) {
    int32_t word = 0;
    const int32_t result = MORVBegin(h, &word);
    if (result != 0) return result;
    int32_t most = 0;
    return RunBegunPass(h, budget, &most);
  }

  // The slices of a begun pass, `budget` ms each, to its end and MORVEnd:
  // 0, the first failing slice's result, or -999 when the pass never
  // completes; `most` the most workers seen running between slices.
  static int32_t RunBegunPass(MORVHandle h, int32_t budget, int32_t* most) {
    int32_t word = 0;
    int32_t result = 0;
    uint32_t percent = 0;
    *most = 0;
    for (int i = 0; i < 100000 && !MORVComplete(h); ++i) {
      result = MORVProcess(h, budget, &percent, &word);
      if (result != 0) break;
      *most = std::max(*most, static_cast<morv::CMorvSession*>(h)->runningWorkers());
    }
    if (result == 0 && !MORVComplete(h)) result = -999;
    int32_t endWord = 0;
    MORVEnd(h, &endWord);
    return result;
  }

  int32_t Statistics(MORVHandle h, HostImage& input, HostImage& statistics,
                     int32_t variant = 0) {
    MORVSettings s = morvtest::BaseSettings(MORV_PASS_STATISTICS);
    s.lastAvailableInputRow = input.height - 1;
    s.statisticsInput = input.Whole();
    s.statisticsVariant = variant;
    MORVSetupInfo info{MORV_SETUP_INFO_SIZE, 0, 0, 0};
    int32_t word = 0;
    int32_t result = MORVInit(h, &s, &info, &word);
    if (result != 0) return result;
    statistics = HostImage(info.statisticsWidth, info.statisticsHeight, 1);
    MORVImageDesc desc = statistics.Whole();
    result = MORVSetStatisticsImageInfo(h, &desc);
    if (result != 0) return result;
    return RunPass(h);
  }

  struct Processing {
    HostImage margin;
    HostImage output;
    MORVSettings settings;
  };

  Processing MakeProcessing(HostImage& input, HostImage& statistics) {
    Processing p;
    p.margin = HostImage(input.width + 48, input.height + 48, 3);
    p.output = HostImage(input.width, input.height, 3);
    p.settings = morvtest::BaseSettings(MORV_PASS_PROCESSING);
    MORVSettings& s = p.settings;
    s.lastAvailableInputRow = input.height - 1;
    s.processingInput = input.Whole();
    s.processingMargin = p.margin.Rect(24, 24, input.width + 24, input.height + 24);
    s.processingStatistics = statistics.Whole();
    s.processingOutput = p.output.Whole();
    return p;
  }

  int32_t Process(MORVHandle h, Processing& p, int32_t budget = INT_MAX) {
    p.settings.processingOutput.hostImage = &p.output;
    p.settings.processingMargin.hostImage = &p.margin;
    MORVSetupInfo info{MORV_SETUP_INFO_SIZE, 0, 0, 0};
    int32_t word = 0;
    const int32_t result = MORVInit(h, &p.settings, &info, &word);
    if (result != 0) return result;
    return RunPass(h, budget);
  }

  // MORVInit and MORVBegin of a processing pass whose slices the test runs.
  static int32_t Begin(MORVHandle h, Processing& p) {
    p.settings.processingOutput.hostImage = &p.output;
    p.settings.processingMargin.hostImage = &p.margin;
    MORVSetupInfo info{MORV_SETUP_INFO_SIZE, 0, 0, 0};
    int32_t word = 0;
    const int32_t result = MORVInit(h, &p.settings, &info, &word);
    return result != 0 ? result : MORVBegin(h, &word);
  }

  std::vector<MORVHandle> handles_;
};

// Statistics variant 0, then grain reduction alone (processing type 4 in
// core mode 12, as the scanner library runs it): the grain in the flat
// areas falls, the flat levels stay, and the hard edge keeps its step.
TEST_F(WholeEngine, GrainReductionLowersFlatAreaNoiseAndKeepsTheEdge) {
  HostImage statsInput = GrainyFrame(512, 512, 1);
  HostImage statistics;
  MORVHandle h = New();
  ASSERT_EQ(Statistics(h, statsInput, statistics), 0);

  const int w = 192, rows = 96;
  HostImage input = GrainyFrame(w, rows, 2);
  Processing p = MakeProcessing(input, statistics);
  p.settings.pyxOn = 1;
  p.settings.pyxLevel = 100;
  ASSERT_EQ(Process(h, p), 0);

  const int third = w / 3;
  const int y0 = 16, y1 = rows - 16;
  for (int c = 0; c < 3; ++c) {
    // Flat areas, clear of the image border and of the ramp.
    const double darkIn = Deviation(input, c, 16, y0, third - 16, y1);
    const double darkOut = Deviation(p.output, c, 16, y0, third - 16, y1);
    const double brightIn = Deviation(input, c, 2 * third + 16, y0, w - 16, y1);
    const double brightOut = Deviation(p.output, c, 2 * third + 16, y0, w - 16, y1);
    std::printf("channel %d: flat noise dark %.0f -> %.0f, bright %.0f -> %.0f\n", c, darkIn,
                darkOut, brightIn, brightOut);
    EXPECT_LT(darkOut, 0.8 * darkIn) << c;
    EXPECT_LT(brightOut, 0.8 * brightIn) << c;
    // Flat levels hold within 2 % of full scale.
    const double darkLevel = Scene(c, 0, w);
    const double brightLevel = Scene(c, w - 1, w);
    EXPECT_NEAR(ColumnMean(p.output, c, 24, y0, y1), darkLevel, 1300.0) << c;
    EXPECT_NEAR(ColumnMean(p.output, c, w - 24, y0, y1), brightLevel, 1300.0) << c;
    // The edge: three columns each side of it keep at least 80 % of the step.
    const double below = ColumnMean(p.output, c, 2 * third - 3, y0, y1);
    const double above = ColumnMean(p.output, c, 2 * third + 2, y0, y1);
    const double stepIn = Scene(c, 2 * third + 2, w) - Scene(c, 2 * third - 3, w);
    std::printf("channel %d: edge step %.0f of %.0f\n", c, above - below, stepIn);
    EXPECT_GT(above - below, 0.8 * stepIn) << c;
  }
}

// A residue of 100 % (grain level 0) keeps the grain: the output stays
// close to the input.
TEST_F(WholeEngine, GrainLevelZeroKeepsTheGrain) {
  HostImage statsInput = GrainyFrame(512, 512, 3);
  HostImage statistics;
  MORVHandle h = New();
  ASSERT_EQ(Statistics(h, statsInput, statistics), 0);
  HostImage input = GrainyFrame(96, 64, 4);
  Processing p = MakeProcessing(input, statistics);
  p.settings.pyxOn = 1;
  p.settings.pyxLevel = 0;
  ASSERT_EQ(Process(h, p), 0);
  for (int c = 0; c < 3; ++c) {
    const double in = Deviation(input, c, 8, 8, 24, 56);
    const double out = Deviation(p.output, c, 8, 8, 24, 56);
    std::printf("channel %d: level 0 flat noise %.0f -> %.0f\n", c, in, out);
    EXPECT_GT(out, 0.85 * in) << c;
  }
}

// A faded frame: a neutral scene (grey ramp with a few coloured patches)
// whose red dye has faded (red compressed and lifted toward a cast) and
// whose blue lost a little contrast. KAP with its tables (unmixing, then
// per-channel tables) brings the channels back close together; levelling
// alone (the same tables over the planes' common range, no unmixing) moves
// them measurably toward each other.
HostImage FadedFrame(int width, int height, uint64_t seed) {
  HostImage image(width, height, 3);
  Noise noise(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double v[3];
      const double grey = 4000.0 + 56000.0 * x / (width - 1);
      for (double& s : v) s = grey;
      // Coloured patches keep the histograms from being one line.
      if (y > height / 2 && x % 64 < 24) {
        v[(x / 64) % 3] = std::fmin(grey * 1.3, 62000.0);
      }
      const double faded[3] = {24000.0 + 0.45 * v[0], v[1], 3000.0 + 0.8 * v[2]};
      for (int c = 0; c < 3; ++c) {
        const double s = faded[c] + 150.0 * noise.Next();
        image.at(c, y, x) = Level(s);
      }
    }
  }
  return image;
}

// Mean distance of red and of blue from green over the grey rows, in levels.
double Imbalance(HostImage& image) {
  double sum = 0.0;
  int n = 0;
  for (int y = 8; y < image.height / 2 - 8; ++y) {
    for (int x = 8; x < image.width - 8; ++x) {
      sum += std::fabs(image.at(0, y, x) - image.at(1, y, x)) +
             std::fabs(image.at(2, y, x) - image.at(1, y, x));
      n += 2;
    }
  }
  return sum / n;
}

TEST_F(WholeEngine, FadedFrameRegainsItsBalance) {
  HostImage statsInput = FadedFrame(640, 512, 5);
  HostImage statistics;
  MORVHandle h = New();
  ASSERT_EQ(Statistics(h, statsInput, statistics), 0);
  HostImage input = FadedFrame(320, 96, 6);
  const double before = Imbalance(input);
  struct Case {
    const char* what;
    int32_t kap, levelling;
    double mostLeft;  // largest share of the imbalance that may remain
  } cases[] = {{"levelling", 0, 1, 0.9}, {"KAP", 1, 0, 0.2}};
  for (const Case& c : cases) {
    Processing p = MakeProcessing(input, statistics);
    p.settings.kapOn = c.kap;
    p.settings.kapAmount = 50;
    p.settings.levellingOn = c.levelling;
    ASSERT_EQ(Process(h, p), 0) << c.what;
    const double after = Imbalance(p.output);
    std::printf("%s: channel imbalance %.0f -> %.0f levels\n", c.what, before, after);
    EXPECT_LT(after, c.mostLeft * before) << c.what;
  }
}

// The frame-grain core modes (13 to 15, 19, 20) restore faded colour channel
// by channel on whole planes, with the plane grain reduction in between
// (phases 25 to 33). No session type selects those modes; the processing
// pass takes its core mode from the statistics, so a mode-12 statistics
// image with its stored core mode changed to 13 drives them through the
// public interface.
void SetStoredCoreMode(HostImage& statistics, uint16_t mode) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(statistics.samples.data());
  const size_t length = statistics.samples.size() * 2;
  morv::UnscrambleBlob(bytes, length);
  tvx::StoreLE16(bytes + kMorvBlobParameterOffset, mode);
  morv::ScrambleBlob(bytes, length);
}

// Mean absolute difference of one channel over the grey rows.
double ChannelDistance(HostImage& a, HostImage& b, int c) {
  double sum = 0.0;
  int n = 0;
  for (int y = 8; y < a.height / 2 - 8; ++y) {
    for (int x = 8; x < a.width - 8; ++x, ++n) sum += std::fabs(a.at(c, y, x) - b.at(c, y, x));
  }
  return sum / n;
}

// The grey rows vary only along x: the mean step from a row to the next is
// the noise.
double RowToRowNoise(HostImage& image, int c) {
  double sum = 0.0;
  int n = 0;
  for (int y = 8; y < image.height / 2 - 9; ++y) {
    for (int x = 8; x < image.width - 8; ++x, ++n) {
      sum += std::fabs(image.at(c, y + 1, x) - image.at(c, y, x));
    }
  }
  return sum / n;
}

TEST_F(WholeEngine, ChannelPlanesRestoreAFadedFrameLikeTheTilePath) {
  HostImage statsInput = FadedFrame(640, 512, 5);
  HostImage statistics;
  MORVHandle h = New();
  ASSERT_EQ(Statistics(h, statsInput, statistics), 0);
  SetStoredCoreMode(statistics, 13);
  HostImage input = FadedFrame(320, 96, 6);
  const double before = Imbalance(input);

  // KAP alone: the whole-tile path (phase 11) in the same mode.
  Processing tiles = MakeProcessing(input, statistics);
  tiles.settings.kapOn = 1;
  tiles.settings.kapAmount = 50;
  ASSERT_EQ(Process(h, tiles), 0);
  // KAP with grain reduction: the per-channel planes (phases 25 to 33).
  Processing planes = MakeProcessing(input, statistics);
  planes.settings.kapOn = 1;
  planes.settings.kapAmount = 50;
  planes.settings.pyxOn = 1;
  planes.settings.pyxLevel = 50;
  ASSERT_EQ(Process(h, planes), 0);

  const double afterTiles = Imbalance(tiles.output);
  const double afterPlanes = Imbalance(planes.output);
  std::printf("channel imbalance %.0f -> %.0f (tiles), %.0f (planes)\n", before, afterTiles,
              afterPlanes);
  EXPECT_LT(afterPlanes, 0.2 * before);
  for (int c = 0; c < 3; ++c) {
    // Every channel took the restoration: the planes' result lies much
    // nearer the tile path's than the input does.
    const double fromTiles = ChannelDistance(planes.output, tiles.output, c);
    const double inputFromTiles = ChannelDistance(input, tiles.output, c);
    std::printf("channel %d: planes %.0f, input %.0f levels from the tile path\n", c, fromTiles,
                inputFromTiles);
    EXPECT_LT(fromTiles, 0.25 * inputFromTiles) << c;
    EXPECT_LT(fromTiles, 1200.0) << c;
    // The grain reduction on the planes leaves less noise than the tile
    // path's restoration alone.
    const double noiseTiles = RowToRowNoise(tiles.output, c);
    const double noisePlanes = RowToRowNoise(planes.output, c);
    std::printf("channel %d: noise %.0f (input), %.0f (tiles), %.0f (planes)\n", c,
                RowToRowNoise(input, c), noiseTiles, noisePlanes);
    EXPECT_LT(noisePlanes, 0.8 * noiseTiles) << c;
  }
}

// Phase 35 "Apply various corrections" (process type 9, which the session's
// switches never select): driven by the session's own pass driver over the
// whole margin image, as grain reduction is. The tiles are whitened and
// synthesised without the grain kernel, so the output is the frame in the
// statistics' normalised levels: every flat area comes out at its level
// through the channel's normalisation table and gain, brought back to the
// level range; the order of the areas holds and the grain does not grow.
TEST_F(WholeEngine, VariousCorrectionsGiveTheNormalisedFrame) {
  HostImage statsInput = GrainyFrame(512, 512, 7);
  HostImage statistics;
  MORVHandle h = New();
  ASSERT_EQ(Statistics(h, statsInput, statistics), 0);
  std::vector<uint8_t> blob(statistics.samples.size() * 2);
  std::memcpy(blob.data(), statistics.samples.data(), blob.size());
  morv::UnscrambleBlob(blob.data(), blob.size());
  const uint32_t levels = tvx::LoadLE32(blob.data() + 8);
  ASSERT_EQ(levels, 65536u);

  const int w = 192, rows = 96;
  HostImage input = GrainyFrame(w, rows, 8);
  Processing p = MakeProcessing(input, statistics);
  p.settings.pyxOn = 1;  // the margin image and bands of the overlapped grid
  p.settings.pyxLevel = 100;
  p.settings.processingOutput.hostImage = &p.output;
  p.settings.processingMargin.hostImage = &p.margin;
  MORVSetupInfo info{MORV_SETUP_INFO_SIZE, 0, 0, 0};
  int32_t word = 0;
  ASSERT_EQ(MORVInit(h, &p.settings, &info, &word), 0);
  ASSERT_EQ(MORVBegin(h, &word), 0);
  morv::CMorvSession* session = static_cast<morv::CMorvSession*>(h);
  MorvImageInfoRecord image{};
  image.channels = 3;
  image.bitsPerSample = 16;
  image.levelCount = levels;
  image.width = static_cast<uint16_t>(w + 48);
  image.height = static_cast<uint16_t>(rows + 48);
  image.resolution = 2820;
  // The bands cover the margin image whole, as for grain reduction.
  const MORVImageDesc margin = p.margin.Rect(0, 0, w + 48, rows + 48);
  int32_t completion = 0;
  for (int i = 0; i < 100000 && !completion; ++i) {
    ASSERT_EQ(session->ProcessingStep(9, margin, margin, p.settings.processingOutput,
                                      p.settings.processingStatistics, image, true, &completion),
              0);
  }
  ASSERT_EQ(completion, 1);
  MORVEnd(h, &word);

  const int third = w / 3;
  const int y0 = 16, y1 = rows - 16;
  for (int c = 0; c < 3; ++c) {
    const uint8_t* tables = blob.data() + kMorvBlobFixedSize + static_cast<size_t>(c) * levels * 4;
    float gain;
    const uint32_t gainBits = tvx::LoadLE32(blob.data() + 48 + 4 * c);
    std::memcpy(&gain, &gainBits, 4);
    // A column's samples through the table and gain, back in levels.
    auto expected = [&](int x) {
      double sum = 0.0;
      for (int y = y0; y < y1; ++y) {
        float value;
        const uint32_t bits = tvx::LoadLE32(tables + 4 * static_cast<size_t>(input.at(c, y, x)));
        std::memcpy(&value, &bits, 4);
        sum += std::fmin(value * gain / 49150.0 * 65535.0, 65535.0);
      }
      return sum / (y1 - y0);
    };
    const double expectedDark = expected(24);
    const double expectedBright = expected(w - 24);
    const double dark = ColumnMean(p.output, c, 24, y0, y1);
    const double bright = ColumnMean(p.output, c, w - 24, y0, y1);
    const double middle = ColumnMean(p.output, c, w / 2, y0, y1);
    std::printf("channel %d: dark %.0f (expected %.0f), bright %.0f (expected %.0f)\n", c, dark,
                expectedDark, bright, expectedBright);
    EXPECT_NEAR(dark, expectedDark, 0.02 * 65535.0) << c;
    EXPECT_NEAR(bright, expectedBright, 0.02 * 65535.0) << c;
    EXPECT_LT(dark + 1000.0, middle) << c;
    EXPECT_LT(middle + 1000.0, bright) << c;
    // The grain relative to the step between the flat areas does not grow.
    const double stepIn = Scene(c, w - 1, w) - Scene(c, 0, w);
    const double stepOut = bright - dark;
    const double noiseIn = Deviation(input, c, 16, y0, third - 16, y1) / stepIn;
    const double noiseOut = Deviation(p.output, c, 16, y0, third - 16, y1) / stepOut;
    std::printf("channel %d: relative flat noise %.4f -> %.4f\n", c, noiseIn, noiseOut);
    EXPECT_LT(noiseOut, 1.05 * noiseIn) << c;
  }
}

// A constant frame: statistics and every processing type the session
// selects deliver finite, in-range levels near the constant (NaN or
// infinities in a table would show as 0 or as the full-scale level).
TEST_F(WholeEngine, ConstantFramePassesEveryProcessingType) {
  HostImage statsInput(512, 512, 3);
  for (auto& s : statsInput.samples) s = 30000;
  HostImage statistics;
  MORVHandle h = New();
  ASSERT_EQ(Statistics(h, statsInput, statistics), 0);
  HostImage input(64, 48, 3);
  for (auto& s : input.samples) s = 30000;
  struct Case {
    const char* what;
    int32_t pyx, kap, levelling;
  } cases[] = {{"grain", 1, 0, 0}, {"colour", 0, 1, 0}, {"grain and colour", 1, 1, 0},
               {"levelling", 0, 0, 1}};
  for (const Case& c : cases) {
    Processing p = MakeProcessing(input, statistics);
    p.settings.pyxOn = c.pyx;
    p.settings.pyxLevel = 100;
    p.settings.kapOn = c.kap;
    p.settings.kapAmount = 50;
    p.settings.levellingOn = c.levelling;
    ASSERT_EQ(Process(h, p), 0) << c.what;
    for (size_t i = 0; i < p.output.samples.size(); ++i) {
      ASSERT_NE(p.output.samples[i], 0) << c.what << " " << i;
      ASSERT_NE(p.output.samples[i], 65535) << c.what << " " << i;
    }
  }
}

// Statistics variant 3 (the downsized image alone, over identity tables): a
// constant frame gives a downsized image of one finite, non-zero value.
TEST_F(WholeEngine, DownsizedImageOfAConstantFrame) {
  HostImage statsInput(512, 512, 3);
  for (auto& s : statsInput.samples) s = 30000;
  HostImage statistics;
  MORVHandle h = New();
  ASSERT_EQ(Statistics(h, statsInput, statistics, 3), 0);
  std::vector<uint8_t> blob(statistics.samples.size() * 2);
  std::memcpy(blob.data(), statistics.samples.data(), blob.size());
  morv::UnscrambleBlob(blob.data(), blob.size());
  const uint32_t width = tvx::LoadLE16(blob.data() + 22);
  const uint32_t height = tvx::LoadLE16(blob.data() + 24);
  ASSERT_GT(width, 12u);
  ASSERT_GT(height, 12u);
  ASSERT_LE(3708u + width * height * 3 * 4, blob.size());
  const uint8_t* planes = blob.data() + 3708;
  float first = 0.0f;
  std::memcpy(&first, planes, 4);
  ASSERT_TRUE(std::isfinite(first));
  ASSERT_NE(first, 0.0f);
  for (uint32_t i = 0; i < width * height * 3; ++i) {
    float v;
    std::memcpy(&v, planes + 4 * i, 4);
    ASSERT_FLOAT_EQ(v, first) << i;
  }
}


// ---- shadow/highlight on a backlit 8-bit scene ----------------------------

// A backlit scene in 8-bit levels: a bright sky (a gentle ramp near the top
// of the scale) with a dark subject across the middle, itself a ramp so that
// many levels occur.
HostImage BacklitFrame(int width, int height) {
  HostImage image(width, height, 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool subject = x > width / 4 && x < 3 * width / 4 && y > height / 4;
      for (int c = 0; c < 3; ++c) {
        const double v = subject ? 18.0 + 30.0 * x / width + 2.0 * c
                                 : 200.0 + 40.0 * x / width - 3.0 * c;
        image.at(c, y, x) = static_cast<uint16_t>(std::lround(v));
      }
    }
  }
  return image;
}

// Mean of all channels over a rectangle.
double AreaMean(HostImage& image, int x0, int y0, int x1, int y1) {
  double sum = 0.0;
  for (int c = 0; c < 3; ++c) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) sum += image.at(c, y, x);
    }
  }
  return sum / (3.0 * (x1 - x0) * (y1 - y0));
}

class WholeEngineShadow : public WholeEngine {
 protected:
  // Knee of the mask's tone mapping at mid scale.
  static constexpr uint8_t kKnee = 128;
  // The scanner mask of the 8-bit frame (statistics variant 2), then its
  // application with the given strength.
  // The statistics pass of the 8-bit frame (variant 2) on the session, with
  // the caller's settings besides; the statistics image out.
  template <typename Edit>
  int32_t StatisticsPass(MORVHandle h, HostImage& input, Edit edit, HostImage* statistics) {
    MORVSettings s = morvtest::BaseSettings(MORV_PASS_STATISTICS);
    s.bitsPerSample = 8;
    s.lastAvailableInputRow = input.height - 1;
    s.statisticsInput = input.Whole();
    s.statisticsVariant = 2;
    edit(s);
    MORVSetupInfo info{MORV_SETUP_INFO_SIZE, 0, 0, 0};
    int32_t word = 0;
    int32_t result = MORVInit(h, &s, &info, &word);
    if (result != 0) return result;
    *statistics = HostImage(info.statisticsWidth, info.statisticsHeight, 1);
    MORVImageDesc desc = statistics->Whole();
    result = MORVSetStatisticsImageInfo(h, &desc);
    if (result != 0) return result;
    return RunPass(h);
  }

  int32_t Run(HostImage& input, uint8_t strength, HostImage& output) {
    MORVHandle h = New();
    HostImage statistics;
    const int32_t result = StatisticsPass(h, input, [&](MORVSettings& s) {
      s.zelOn = 1;
      s.zelSB = strength;
      s.zelGT = kKnee;
    }, &statistics);
    if (result != 0) return result;
    Processing p = MakeProcessing(input, statistics);
    p.settings.bitsPerSample = 8;
    p.settings.zelOn = 1;
    p.settings.zelSB = strength;
    p.settings.zelGT = kKnee;
    const int32_t processed = Process(h, p);
    output = p.output;
    return processed;
  }
};

TEST_F(WholeEngineShadow, ShadowsLiftWithTheStrength) {
  HostImage input = BacklitFrame(256, 192);
  const int x0 = 96, x1 = 160, y0 = 96, y1 = 176;  // inside the subject
  const double before = AreaMean(input, x0, y0, x1, y1);
  double previous = 0.0, skyAtZero = 0.0;
  for (uint8_t strength : {0, 128, 255}) {
    HostImage output;
    ASSERT_EQ(Run(input, strength, output), 0) << int(strength);
    const double shadow = AreaMean(output, x0, y0, x1, y1);
    const double sky = AreaMean(output, 8, 8, 248, 40);
    std::printf("strength %d: subject %.1f -> %.1f, sky %.1f -> %.1f\n", strength, before,
                shadow, AreaMean(input, 8, 8, 248, 40), sky);
    // The bright sky is left where the stretch puts it.
    if (strength == 0) skyAtZero = sky;
    EXPECT_NEAR(sky, skyAtZero, 1.0) << int(strength);
    if (strength > 0) {
      EXPECT_GT(shadow, previous + 2.0) << int(strength);
    }
    previous = shadow;
    for (uint16_t v : output.samples) ASSERT_LE(v, 255);
  }
}

// Strength 0: a stretch only, so equal input levels anywhere in the frame
// give equal output levels, and a higher level never gives a lower one.
TEST_F(WholeEngineShadow, ZeroStrengthIsAStretchOnly) {
  HostImage input = BacklitFrame(256, 192);
  HostImage output;
  ASSERT_EQ(Run(input, 0, output), 0);
  int low[256], high[256];
  for (int i = 0; i < 256; ++i) {
    low[i] = INT_MAX;
    high[i] = -1;
  }
  for (size_t i = 0; i < input.samples.size(); ++i) {
    const int in = input.samples[i], out = output.samples[i];
    low[in] = std::min(low[in], out);
    high[in] = std::max(high[in], out);
  }
  int last = -1;
  for (int level = 0; level < 256; ++level) {
    if (high[level] < 0) continue;
    EXPECT_LE(high[level] - low[level], 1) << "level " << level;
    EXPECT_GE(low[level], last - 1) << "level " << level;
    last = high[level];
  }
}

}  // namespace

namespace {

// The scanner library keeps one session for every run while the library is
// loaded, and the engine's core state is process-wide. A shadow/highlight
// preview run repeated over one frame gives the same statistics image and
// the same rows every time: the first run after the session is made as well
// as the later ones, which follow a processing pass of the same session.
TEST_F(WholeEngineShadow, RepeatedPreviewRunsOfOneSessionAgree) {
  HostImage input = BacklitFrame(300, 210);
  MORVHandle h = New();
  std::vector<uint16_t> firstStatistics;
  std::vector<uint16_t> firstOutput;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    // As the scanner library fills its records: the preview flag in both
    // passes, the shadow/highlight switches in the processing pass alone.
    HostImage statistics;
    ASSERT_EQ(StatisticsPass(h, input, [](MORVSettings& s) { s.zelPreview = 1; }, &statistics), 0);
    Processing p = MakeProcessing(input, statistics);
    p.settings.bitsPerSample = 8;
    p.settings.zelOn = 1;
    p.settings.zelPreview = 1;
    p.settings.zelSB = 160;
    p.settings.zelGT = 40;
    p.settings.zelDH = 80;
    ASSERT_EQ(Process(h, p), 0);
    if (run == 0) {
      firstStatistics = statistics.samples;
      firstOutput = p.output.samples;
      continue;
    }
    size_t statisticsDiffer = 0, outputDiffer = 0;
    int worst = 0;
    for (size_t i = 0; i < firstStatistics.size(); ++i) {
      statisticsDiffer += statistics.samples[i] != firstStatistics[i];
    }
    for (size_t i = 0; i < firstOutput.size(); ++i) {
      const int d = std::abs(int(p.output.samples[i]) - int(firstOutput[i]));
      outputDiffer += d != 0;
      worst = std::max(worst, d);
    }
    EXPECT_EQ(statisticsDiffer, 0u) << "of " << firstStatistics.size();
    EXPECT_EQ(outputDiffer, 0u) << "of " << firstOutput.size() << ", by up to " << worst;
  }
}

}  // namespace

namespace {

// TVX_RESTORE_THREADS for the life of the object; what was there before
// comes back.
class ScopedWorkers {
 public:
  explicit ScopedWorkers(const char* value) {
    if (const char* old = std::getenv(kName)) {
      had_ = true;
      old_ = old;
    }
    Set(value);
  }
  ~ScopedWorkers() { Set(had_ ? old_.c_str() : nullptr); }

 private:
  static constexpr const char* kName = "TVX_RESTORE_THREADS";
  static void Set(const char* value) {
#if defined(_WIN32)
    _putenv_s(kName, value ? value : "");
#else
    if (value) {
      setenv(kName, value, 1);
    } else {
      unsetenv(kName);
    }
#endif
  }
  bool had_ = false;
  std::string old_;
};

TEST(RestoreWorkers, CountFromTheEnvironmentOrTheProcessors) {
  const int32_t processors =
      std::clamp<int32_t>(static_cast<int32_t>(std::thread::hardware_concurrency()), 1, 64);
  struct Case {
    const char* value;
    int32_t expected;  // 0: the processor count
  } cases[] = {{"1", 1}, {"8", 8}, {"64", 64}, {"0", 0}, {"65", 0}, {"-3", 0},
               {"eight", 0}, {"8x", 0}, {"", 0}};
  for (const Case& c : cases) {
    ScopedWorkers workers(c.value);
    EXPECT_EQ(morv::RestoreWorkerCount(), c.expected ? c.expected : processors) << c.value;
  }
}

// The processing pass worked on eight threads gives the rows of one thread
// bit for bit: grain reduction alone (phase 10 on the overlapped grid), KAP
// alone (phase 11 on the plain grid, whose last tiles of a row and last tile
// row overlap the ones before) and both (phase 12); in one call and in
// slices that end after every tile row (the test clock moves a millisecond
// at every reading). The frame's sides are no multiple of 16.
TEST_F(WholeEngine, EightWorkersGiveTheRowsOfOne) {
  HostImage statsInput = FadedFrame(640, 512, 11);
  HostImage statistics;
  MORVHandle h = New();
  ASSERT_EQ(Statistics(h, statsInput, statistics), 0);
  HostImage input = FadedFrame(405, 157, 12);
  for (int c = 0; c < 3; ++c) {
    Noise noise(20 + c);
    for (auto it = input.samples.begin() + c * input.width * input.height;
         it != input.samples.begin() + (c + 1) * input.width * input.height; ++it) {
      *it = Level(*it + kGrainSigma[c] * noise.Next());
    }
  }
  // Core mode 7 with gains other than 1 also adjusts the grey levels of
  // every stored tile's corner.
  HostImage greyStatistics = statistics;
  SetStoredCoreMode(greyStatistics, 7);
  struct Case {
    const char* what;
    int32_t pyx, kap;
    HostImage* statistics;
    float gains[3];
  } cases[] = {{"grain", 1, 0, &statistics, {1.0f, 1.0f, 1.0f}},
               {"colour", 0, 1, &statistics, {1.0f, 1.0f, 1.0f}},
               {"grain and colour", 1, 1, &statistics, {1.0f, 1.0f, 1.0f}},
               {"grain and colour, grey levels", 1, 1, &greyStatistics, {0.7f, 1.0f, 1.4f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t id = 1; id <= 3; ++id) ASSERT_EQ(MORVSetFloatParameter(h, id, c.gains[id - 1]), 0);
    const auto make = [&] {
      Processing p = MakeProcessing(input, *c.statistics);
      p.settings.pyxOn = c.pyx;
      p.settings.pyxLevel = 80;
      p.settings.kapOn = c.kap;
      p.settings.kapAmount = 60;
      return p;
    };
    std::vector<uint16_t> one;
    {
      ScopedWorkers workers("1");
      Processing p = make();
      ASSERT_EQ(Process(h, p), 0);
      one = p.output.samples;
    }
    for (int32_t budget : {INT_MAX, 1}) {
      SCOPED_TRACE(budget);
      ScopedWorkers workers("8");
      Processing p = make();
      ASSERT_EQ(Begin(h, p), 0);
      int32_t most = 0;
      ASSERT_EQ(RunBegunPass(h, budget, &most), 0);
      EXPECT_EQ(most, 8);
      EXPECT_EQ(static_cast<morv::CMorvSession*>(h)->runningWorkers(), 0) << "threads left after MORVEnd";
      size_t differ = 0;
      for (size_t i = 0; i < one.size(); ++i) differ += p.output.samples[i] != one[i];
      EXPECT_EQ(differ, 0u) << "of " << one.size();
    }
  }
}

// Threads held back in the middle of their items, far longer than the
// pool looks at a round (a busy machine, a suspend, a debugger's stop):
// the pass waits for them and gives the rows of one thread, with no error.
std::atomic<int32_t> g_workerItems{0};
std::atomic<int32_t> g_holds{0};

void HoldSomeItems(int32_t, int32_t) {
  const int32_t n = g_workerItems.fetch_add(1);
  if (n != 2 && n != 40 && n != 400) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  g_holds.fetch_add(1);
}

TEST_F(WholeEngine, HeldWorkersAreWaitedForAndGiveTheRowsOfOne) {
  HostImage statsInput = FadedFrame(640, 512, 11);
  HostImage statistics;
  MORVHandle h = New();
  ASSERT_EQ(Statistics(h, statsInput, statistics), 0);
  HostImage input = FadedFrame(405, 157, 12);
  const auto make = [&] {
    Processing p = MakeProcessing(input, statistics);
    p.settings.pyxOn = 1;
    p.settings.pyxLevel = 80;
    p.settings.kapOn = 1;
    p.settings.kapAmount = 60;
    return p;
  };
  std::vector<uint16_t> one;
  {
    ScopedWorkers workers("1");
    Processing p = make();
    ASSERT_EQ(Process(h, p), 0);
    one = p.output.samples;
  }
  // A worker must take an item for a hold to come: on a busy machine the
  // owner thread may take a whole pass before a worker wakes, so the pass
  // is run again (each run checked) until a worker was held.
  ScopedWorkers workers("4");
  g_holds = 0;
  tvx::WorkerPool::SetLookForTests(std::chrono::milliseconds(5));
  tvx::WorkerPool::HoldItemsForTests(&HoldSomeItems);
  for (int run = 0; run < 20 && g_holds.load() == 0; ++run) {
    SCOPED_TRACE(run);
    g_workerItems = 0;
    Processing p = make();
    int32_t word = 0;
    MORVSetupInfo info{MORV_SETUP_INFO_SIZE, 0, 0, 0};
    p.settings.processingOutput.hostImage = &p.output;
    p.settings.processingMargin.hostImage = &p.margin;
    int32_t result = MORVInit(h, &p.settings, &info, &word);
    if (result == 0) result = MORVBegin(h, &word);
    uint32_t percent = 0;
    for (int i = 0; result == 0 && i < 100000 && !MORVComplete(h); ++i) {
      result = MORVProcess(h, INT_MAX, &percent, &word);
    }
    int32_t endWord = 0;
    MORVEnd(h, &endWord);
    EXPECT_EQ(result, 0);
    if (result != 0) break;
    EXPECT_EQ(word, 0);
    EXPECT_EQ(endWord, 0) << "a callback result no callback gave";
    size_t differ = 0;
    for (size_t i = 0; i < one.size(); ++i) differ += p.output.samples[i] != one[i];
    EXPECT_EQ(differ, 0u) << "of " << one.size();
  }
  tvx::WorkerPool::HoldItemsForTests(nullptr);
  tvx::WorkerPool::SetLookForTests(tvx::WorkerPool::kLook);
  EXPECT_GT(g_holds.load(), 0) << "no worker was held in any run";
}

// The statistics pass measured on eight threads (the colour leakage of
// phase 5 and the downsized image of phase 6 from their second tile row to
// their last but one) gives the blob of one thread byte for byte, in one
// call and in slices that end after every tile row. The frame has over
// 10,000 tiles, so that phase 5 measures every other tile of every other
// tile row, and sides that are no multiple of 16.
TEST_F(WholeEngine, EightWorkersGiveTheStatisticsOfOne) {
  HostImage input = FadedFrame(1700, 1604, 17);
  MORVHandle h = New();
  HostImage one;
  {
    ScopedWorkers workers("1");
    ASSERT_EQ(Statistics(h, input, one), 0);
  }
  for (int32_t budget : {INT_MAX, 1}) {
    SCOPED_TRACE(budget);
    ScopedWorkers workers("8");
    HostImage eight;
    MORVSettings s = morvtest::BaseSettings(MORV_PASS_STATISTICS);
    s.lastAvailableInputRow = input.height - 1;
    s.statisticsInput = input.Whole();
    MORVSetupInfo info{MORV_SETUP_INFO_SIZE, 0, 0, 0};
    int32_t word = 0;
    ASSERT_EQ(MORVInit(h, &s, &info, &word), 0);
    eight = HostImage(info.statisticsWidth, info.statisticsHeight, 1);
    MORVImageDesc desc = eight.Whole();
    ASSERT_EQ(MORVSetStatisticsImageInfo(h, &desc), 0);
    ASSERT_EQ(MORVBegin(h, &word), 0);
    int32_t most = 0;
    ASSERT_EQ(RunBegunPass(h, budget, &most), 0);
    EXPECT_EQ(most, 8);
    EXPECT_EQ(static_cast<morv::CMorvSession*>(h)->runningWorkers(), 0);
    EXPECT_TRUE(eight.samples == one.samples) << "statistics blob";
  }
}

// The margin image is made as far as the bands reach, and a pass with
// workers runs rows beside the host transfers of the halves its bands left
// behind: with the smallest bands (a half switch every 48 rows) the output
// and the margin image are those of bands holding the whole frame at once,
// for one worker and for eight, also when the host's reads and writes are
// slow and the rows beside them run ahead. In the second frame the last
// tile row's rows reach past a half's end (the margin image's 344 rows
// leave a last tile row at 324 to 340, and a half ends at 336).
TEST_F(WholeEngine, SmallBandsGiveTheRowsOfWholeOnes) {
  HostImage statsInput = FadedFrame(640, 512, 15);
  HostImage statistics;
  MORVHandle h = New();
  ASSERT_EQ(Statistics(h, statsInput, statistics), 0);
  for (int32_t height : {333, 296}) {
    SCOPED_TRACE(height);
    HostImage input = GrainyFrame(203, height, 16);
    struct Case {
      const char* workers;
      int32_t grant;  // 0 smallest bands, 2 the whole frame
      int32_t delayMs;
    } cases[] = {{"1", 2, 0}, {"1", 0, 0}, {"8", 0, 0}, {"8", 0, 5}, {"8", 2, 0}};
    std::vector<uint16_t> output, margin;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.workers) + " workers, grant " + std::to_string(c.grant) +
                   ", host delay " + std::to_string(c.delayMs));
      ScopedWorkers workers(c.workers);
      morvtest::TheGrant().choice = c.grant;
      Processing p = MakeProcessing(input, statistics);
      p.margin.readDelayMs = c.delayMs;
      p.output.writeDelayMs = c.delayMs;
      p.settings.pyxOn = 1;
      p.settings.pyxLevel = 80;
      p.settings.kapOn = 1;
      p.settings.kapAmount = 60;
      ASSERT_EQ(Process(h, p), 0);
      if (output.empty()) {
        output = p.output.samples;
        margin = p.margin.samples;
        continue;
      }
      size_t differ = 0;
      for (size_t i = 0; i < output.size(); ++i) differ += p.output.samples[i] != output[i];
      EXPECT_EQ(differ, 0u) << "output samples of " << output.size();
      EXPECT_TRUE(p.margin.samples == margin) << "margin image";
    }
  }
  morvtest::TheGrant().choice = 1;
}

// The host hands each write of the output on as it comes (the scanner
// library as a block to the program), so the output goes out in the same
// calls however the pass is worked: with one worker or eight, in one slice
// or many, with a host slow enough that the rows beside its transfers run
// ahead. Bands of the preferred size hold a few hundred rows a half.
TEST_F(WholeEngine, TheOutputGoesOutInTheSameWritesWithOneWorkerOrEight) {
  HostImage statsInput = FadedFrame(640, 512, 17);
  HostImage statistics;
  MORVHandle h = New();
  ASSERT_EQ(Statistics(h, statsInput, statistics), 0);
  HostImage input = GrainyFrame(211, 1400, 18);
  struct Case {
    const char* workers;
    int32_t budget;
    int32_t delayMs;
  } cases[] = {{"1", INT_MAX, 0}, {"8", INT_MAX, 0}, {"8", 1, 0}, {"8", INT_MAX, 3}};
  std::vector<std::pair<int32_t, int32_t>> writes;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.workers) + " workers, budget " + std::to_string(c.budget) +
                 ", host delay " + std::to_string(c.delayMs));
    ScopedWorkers workers(c.workers);
    Processing p = MakeProcessing(input, statistics);
    p.margin.readDelayMs = c.delayMs;
    p.output.writeDelayMs = c.delayMs;
    p.settings.pyxOn = 1;
    p.settings.pyxLevel = 80;
    p.settings.kapOn = 1;
    p.settings.kapAmount = 60;
    ASSERT_EQ(Process(h, p, c.budget), 0);
    if (writes.empty()) {
      writes = p.output.writtenRows;
      // Several writes a half, each row once and in order.
      ASSERT_GT(writes.size(), 6u);
      int32_t next = 0;
      for (const auto& w : writes) {
        EXPECT_EQ(w.first, next);
        next = w.second;
      }
      EXPECT_EQ(next, input.height);
      continue;
    }
    EXPECT_EQ(p.output.writtenRows, writes);
  }
}

// A frame large enough that the measurement phases take only every few
// tile rows: the statistics pass reads only the rows those take, and its
// statistics are the same whatever the band (the smallest, the preferred,
// the whole frame), so no measured tile meets a row left unread.
TEST_F(WholeEngine, SubsampledPhasesReadOnlyTheRowsTheirTilesTake) {
  HostImage input = FadedFrame(1800, 1500, 21);
  std::vector<uint16_t> first;
  for (int32_t grant : {0, 1, 2}) {
    SCOPED_TRACE("grant " + std::to_string(grant));
    morvtest::TheGrant().choice = grant;
    input.rowsRead = 0;
    HostImage statistics;
    MORVHandle h = New();
    ASSERT_EQ(Statistics(h, input, statistics), 0);
    // Seven phases; read whole, each would take every row.
    EXPECT_LT(input.rowsRead, 4 * input.height);
    if (first.empty()) {
      first = statistics.samples;
    } else {
      EXPECT_TRUE(statistics.samples == first) << "statistics image";
    }
  }
  morvtest::TheGrant().choice = 1;
}

// The margin image's host calls fail at MORVBegin for its first strip and
// in MORVProcess for a later one: either way the pass ends with the host's
// result in the error word, and MORVEnd leaves no memory of the host's
// held, with one worker and with eight.
TEST_F(WholeEngine, MarginImageFailuresEndThePass) {
  HostImage statsInput = FadedFrame(640, 512, 17);
  HostImage statistics;
  MORVHandle h = New();
  ASSERT_EQ(Statistics(h, statsInput, statistics), 0);
  HostImage input = GrainyFrame(160, 400, 18);
  struct Case {
    const char* what;
    bool inputFails;  // else the margin image's writes
    int32_t before;   // calls that succeed first
    bool atBegin;
  } cases[] = {{"first read", true, 0, true},
               {"later read", true, 3, false},
               {"first write", false, 0, true},
               {"later write", false, 2, false}};
  for (const char* count : {"1", "8"}) {
    ScopedWorkers workers(count);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + count + " workers");
      morvtest::TheGrant().choice = 0;
      HostImage failing = input;
      Processing p = MakeProcessing(failing, statistics);
      p.settings.pyxOn = 1;
      p.settings.kapOn = 1;
      HostImage& image = c.inputFails ? failing : p.margin;
      (c.inputFails ? image.failReads : image.failWrites) = 9;
      (c.inputFails ? image.readsBeforeFailure : image.writesBeforeFailure) = c.before;
      int32_t word = 0;
      const int32_t begun = Begin(h, p);
      int32_t processed = 0;
      if (begun == 0) {
        uint32_t percent = 0;
        for (int i = 0; i < 100000 && !MORVComplete(h) && processed == 0; ++i) {
          processed = MORVProcess(h, INT_MAX, &percent, &word);
        }
      }
      int32_t endWord = 0;
      MORVEnd(h, &endWord);
      EXPECT_EQ(begun, c.atBegin ? MORV_ERR_CALLBACK : 0);
      EXPECT_EQ(processed, c.atBegin ? 0 : MORV_ERR_CALLBACK);
      if (!c.atBegin) {
        EXPECT_EQ(word, 9);
      }
      EXPECT_TRUE(morvtest::TheAllocator().live.empty()) << "host memory held after MORVEnd";
      EXPECT_EQ(static_cast<morv::CMorvSession*>(h)->runningWorkers(), 0);
    }
  }
  morvtest::TheGrant().choice = 1;
}

// A pass cancelled between slices, as the scanner library cancels it
// (MORVAbort, MORVEnd), leaves no thread behind and ends at once; the next
// pass of the session runs again with its workers.
TEST_F(WholeEngine, AbortBetweenSlicesJoinsTheWorkers) {
  morv::SetTickSource(nullptr, nullptr);
  HostImage statsInput = GrainyFrame(512, 512, 13);
  HostImage statistics;
  MORVHandle h = New();
  ASSERT_EQ(Statistics(h, statsInput, statistics), 0);
  HostImage input = GrainyFrame(1024, 768, 14);
  ScopedWorkers workers("8");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Processing p = MakeProcessing(input, statistics);
    p.settings.pyxOn = 1;
    p.settings.pyxLevel = 80;
    ASSERT_EQ(Begin(h, p), 0);
    int32_t word = 0;
    uint32_t percent = 0;
    for (int i = 0; i < 100000 && !MORVComplete(h) &&
                    static_cast<morv::CMorvSession*>(h)->runningWorkers() == 0;
         ++i) {
      ASSERT_EQ(MORVProcess(h, 1, &percent, &word), 0);
    }
    ASSERT_FALSE(MORVComplete(h));
    EXPECT_EQ(static_cast<morv::CMorvSession*>(h)->runningWorkers(), 8);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MORVAbort(h, &word), 0);
    EXPECT_EQ(MORVEnd(h, &word), 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.0);
    EXPECT_EQ(static_cast<morv::CMorvSession*>(h)->runningWorkers(), 0);
  }
}

// A pass that a failed host write ends while a tile row worked apart waits
// to be stored leaves nothing behind: the session's next pass, in slices on
// eight workers, runs to its end and gives the rows of one worker.
TEST_F(WholeEngine, AFailedWriteWhileRowsAreApartLeavesNothingForTheNextPass) {
  HostImage statsInput = GrainyFrame(512, 512, 15);
  HostImage statistics;
  MORVHandle h = New();
  ASSERT_EQ(Statistics(h, statsInput, statistics), 0);
  HostImage input = GrainyFrame(640, 480, 16);
  const auto make = [&](HostImage& from) {
    Processing p = MakeProcessing(from, statistics);
    p.settings.pyxOn = 1;
    p.settings.pyxLevel = 80;
    return p;
  };
  std::vector<uint16_t> one;
  {
    ScopedWorkers workers("1");
    Processing p = make(input);
    ASSERT_EQ(Process(h, p), 0);
    one = p.output.samples;
  }
  ScopedWorkers workers("8");
  // The pass in slices on eight workers writes its output this many times.
  int32_t writes = 0;
  {
    Processing p = make(input);
    ASSERT_EQ(Begin(h, p), 0);
    int32_t word = 0;
    uint32_t percent = 0;
    for (int i = 0; i < 100000 && !MORVComplete(h); ++i) ASSERT_EQ(MORVProcess(h, 1, &percent, &word), 0);
    MORVEnd(h, &word);
    ASSERT_EQ(p.output.samples, one);
    writes = p.output.writes;
  }
  // Each of the writes fails in turn, so that some fail between a row
  // worked apart and its store.
  for (int32_t k = 0; k < writes; ++k) {
    SCOPED_TRACE(k);
    {
      Processing failing = make(input);
      failing.output.failWrites = 5;
      failing.output.writesBeforeFailure = k;
      int32_t result = Begin(h, failing);
      int32_t word = 0;
      uint32_t percent = 0;
      for (int i = 0; i < 100000 && result == 0 && !MORVComplete(h); ++i) {
        result = MORVProcess(h, 1, &percent, &word);
      }
      EXPECT_NE(result, 0) << "the failing write did not end the pass";
      MORVEnd(h, &word);
    }
    Processing p = make(input);
    ASSERT_EQ(Begin(h, p), 0);
    int32_t word = 0;
    uint32_t percent = 0;
    for (int i = 0; i < 100000 && !MORVComplete(h); ++i) {
      ASSERT_EQ(MORVProcess(h, 1, &percent, &word), 0);
    }
    ASSERT_TRUE(MORVComplete(h));
    MORVEnd(h, &word);
    EXPECT_EQ(p.output.samples, one);
  }
}

}  // namespace
