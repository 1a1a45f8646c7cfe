// Automatic exposure end to end against the simulated scanner: prescans and
// index scans with exposure adjustment deliver the frame the analysis
// finished, the results are kept per film kind and frame, stored results
// stand in for a new analysis, and the film's grey wedge comes out neutral
// whatever the frame's exposure and colour cast.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ScanTestSupport.h"
#include "ScannerPrefsBlock.h"

namespace tvx::scanlib::testing {
namespace exposure_analysis_test {
namespace {

constexpr int kSteps = 8;

struct Means;

class Exposure : public ScanFixture {
 protected:
  void SetUp() override {
    ScanFixture::SetUp();
    // The device as the simulator makes it by default, as a real one: it
    // corrects shading with the host's tables (the sensor's dark level and
    // the lamp's unequal channel whites do not reach the analysis), exposes
    // all channels for one time, which the host's digital gains make up per
    // channel, and puts an 8-bit window through the host's tone tables.
    model_ = sim::GetDeviceModel();
    Open();
    // The base library has its reference lines from the first read's
    // calibration on: a plain prescan first.
    ScanRecorder warm;
    TVXScanParams p = ScanParams(TVX_ACTION_PRESCAN, 1);
    ASSERT_EQ(Run(warm, TVX_ACTION_PRESCAN, &p), 0);
  }
  void TearDown() override {
    SetEnvironmentVariableA("TVX_DEFECT_STATISTICS_READ_AGAIN", nullptr);
    sim::SetUsbPace(0);
    sim::SetDeviceModel(model_);
    sim::FilmSettings film = sim::Film();
    film.scenes = sim::Scenes::kMixed;
    film.defects = 1;
    film.fadingPercent = 0;
    film.kind = sim::FilmKind::kColourNegative;
    film.baseDensity = 0;
    for (auto& e : film.exposureEv) e = 0;
    for (auto& c : film.castEv) c[0] = c[1] = c[2] = 0;
    sim::SetFilm(film);
    ScanFixture::TearDown();
  }
  sim::DeviceModel model_{};  // as the environment had it
  // The chart on dusty colour-negative film; frame 2 prescanned (its strip
  // analysed first).
  void PrescanDustyFrame();
  // Closing and opening the scanner again forgets which frames have
  // defect-removal statistics; the rest of the block stays.
  void Reopen() {
    ASSERT_EQ(lib_.deleteScanner(0), 0);
    ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
  }
  // Analysis tables 1 and 2 as the preferences file keeps them.
  std::vector<uint8_t> StoredTables();
  // A final scan: its SCAN commands; what it delivered in `program` (and
  // `means`); the infrared percents of the prescan-sized windows with
  // infrared the device was given meanwhile, in `prescans`.
  uint32_t FinalScanReads(TVXScanParams p, Means* means, ScanRecorder* program, std::set<int>* prescans);
  // The chart on every frame, without dust; the film kind and fading given.
  void Film(sim::FilmKind kind, uint8_t fading, float ev = 0, const float cast[3] = nullptr) {
    sim::FilmSettings film = sim::Film();
    film.kind = kind;
    film.fadingPercent = fading;
    film.scenes = sim::Scenes::kChart;
    film.defects = 0;
    for (int f = 0; f < 6; ++f) {
      film.exposureEv[f] = ev;
      for (int c = 0; c < 3; ++c) film.castEv[f][c] = cast ? cast[c] : 0.0f;
    }
    sim::SetFilm(film);
  }
};

// The program's tone tables: 8-bit identity, so that the film's own tone
// curve is what the delivery applies.
const uint8_t* IdentityTable() {
  static uint8_t table[256];
  for (int v = 0; v < 256; ++v) table[v] = uint8_t(v);
  return table;
}

TVXScanParams Analysed(int32_t code, int16_t frame, int32_t kind = TVX_FILM_COLOUR_NEGATIVE) {
  TVXScanParams p = ScanParams(code, frame);
  p.filmKind = kind;
  p.optionFlags = TVX_OPTION_EXPOSURE | TVX_OPTION_TONE_TABLES;
  for (int c = 0; c < 3; ++c) p.toneTable[c] = ToneTableRef{const_cast<uint8_t*>(IdentityTable()), 0, 0};
  return p;
}

// The grey wedge of the delivered 8-bit image: the longest run of
// neighbouring rows whose eight steps (columns 10 % to 90 % of the width, a
// tenth each) rise step by step (a coloured ground that happens to rise
// across the frame makes rows of its own elsewhere), and per step the mean
// of each channel over the steps' middle halves.
struct Wedge {
  int rows = 0;
  double mean[kSteps][3] = {};
};

Wedge FindWedge(const std::vector<uint8_t>& image, int width, int lines, int channels) {
  const int stepWidth = width / 10;
  auto stepsOf = [&](int y, double step[kSteps][3]) {
    for (int s = 0; s < kSteps; ++s) {
      const int x0 = stepWidth * (s + 1) + stepWidth / 4, x1 = stepWidth * (s + 2) - stepWidth / 4;
      for (int c = 0; c < 3; ++c) step[s][c] = 0;
      for (int x = x0; x < x1; ++x)
        for (int c = 0; c < 3; ++c)
          step[s][c] += image[(size_t(y) * width + x) * channels + (channels == 3 ? c : 0)];
      for (int c = 0; c < 3; ++c) step[s][c] /= (x1 - x0);
    }
    // Never falling, and rising at five steps at least: the darkest or the
    // brightest steps may be clipped alike.
    bool rising = true;
    int rises = 0;
    for (int s = 1; s < kSteps; ++s) {
      rising &= step[s][1] >= step[s - 1][1] - 1;
      rises += step[s][1] > step[s - 1][1] + 2;
    }
    return rising && rises >= 5 && step[kSteps - 1][1] - step[0][1] >= 100;
  };
  int bestFirst = 0, bestRows = 0;
  for (int y = 0, run = 0; y <= lines; ++y) {
    double step[kSteps][3];
    if (y < lines && stepsOf(y, step)) {
      ++run;
      continue;
    }
    if (run > bestRows) bestRows = run, bestFirst = y - run;
    run = 0;
  }
  Wedge w;
  w.rows = bestRows;
  for (int y = bestFirst; y < bestFirst + bestRows; ++y) {
    double step[kSteps][3];
    stepsOf(y, step);
    for (int s = 0; s < kSteps; ++s)
      for (int c = 0; c < 3; ++c) w.mean[s][c] += step[s][c] / bestRows;
  }
  return w;
}

// The largest spread of the three channel means over the wedge's steps that
// are neither black nor white.
double Spread(const Wedge& w, const char* name) {
  double worst = 0;
  std::printf("%s: %d wedge rows; step means R/G/B:", name, w.rows);
  for (int s = 0; s < kSteps; ++s) {
    const double* m = w.mean[s];
    std::printf(" %.0f/%.0f/%.0f", m[0], m[1], m[2]);
    if (m[1] < 12 || m[1] > 243) continue;
    worst = std::max({worst, std::fabs(m[0] - m[1]), std::fabs(m[2] - m[1]), std::fabs(m[0] - m[2])});
  }
  std::printf("; spread %.1f\n", worst);
  return worst;
}

constexpr size_t kAnalysisTable1 = 24;  // 42 entries of 168 bytes
constexpr size_t kAnalysisTable1Bytes = 42 * 168;

// The gains and tone parameters table 1 holds for a frame, as figures
// beside the wedge's: those of the film kinds whose entry differs from
// `before`.
void PrintStoredAnalysis(const std::vector<uint8_t>& prefs, const std::vector<uint8_t>& before, int frame) {
  for (int kind = 0; kind < 6; ++kind) {
    const size_t at = kAnalysisTable1 + size_t(kind * 7 + frame) * 168;
    const uint8_t* e = prefs.data() + at;
    if (before.size() == prefs.size() && std::equal(e, e + 168, before.begin() + ptrdiff_t(at))) continue;
    double gain[3];
    std::memcpy(gain, e, sizeof gain);
    if (gain[0] == 0.0) continue;
    std::printf("  gains %.3f %.3f %.3f", gain[0], gain[1], gain[2]);
    for (int c = 0; c < 3; ++c) {
      const uint8_t* t = e + 48 + 24 * c;
      std::printf("; %c grey %d highlight %d white %d offset %d kind %d", "RGB"[c], t[0] | t[1] << 8,
                  t[4] | t[5] << 8, t[6] | t[7] << 8, int16_t(t[8] | t[9] << 8), t[10]);
    }
    std::printf("\n");
  }
}

// The holders a colour negative is prescanned in, and the analysis each
// brings: in the strip holder the strip is analysed first and the frame
// then with the strip's results and film base (the extended analysis); in
// the slide holder the frame alone (the basic analysis). Other films are
// analysed alike in either.
struct AnalysisState {
  const char* name;
  uint8_t deviceHolder;  // the device's holder state
  uint8_t frames;
};
constexpr AnalysisState kAnalysisStates[] = {{"extended, strip holder", 2, 6}, {"basic, slide holder", 3, 4}};

TEST_F(Exposure, APrescanDeliversTheAnalysedFrameWithANeutralWedge) {
  const float warm[3] = {0.4f, 0.0f, -0.4f};
  constexpr double kOneState = -1;  // a film the holder does not change
  const struct {
    const char* name;
    sim::FilmKind film;
    int32_t kind;
    uint8_t fading;
    float ev;
    const float* cast;
    double limit[2];  // the largest spread in levels that passes, per analysis state
  } cases[] = {
      // The goal is 8 levels everywhere; these limits hold today's figures
      // with a margin, so that a wrong constant shows at once. What remains
      // lies outside the analysis's reach:
      // - a colour cast on a frame whose deepest shadows sit on the film
      //   base (nominal or under-exposed): the gains come from the film base
      //   and the cast has to come from the near-grey pixels, whose windows
      //   pick pixels about their own centre on the chart's coloured ground
      //   whatever the cast; the extended analysis also draws the channel
      //   offsets toward its own layer model. The basic analysis, unsure of
      //   such a frame, falls back to its fixed balance. An over-exposed
      //   frame has its thinnest part off the base, and the measured gains
      //   take the cast out;
      // - fading: the faded cyan layer builds density at another rate than
      //   the others, which gains and offsets cannot undo across the wedge
      //   (faded-colour restoration is for that);
      // - a positive gets one gain for all three channels (the brightest
      //   channel's), so its cast stays: the image keeps the slide's own
      //   balance.
      {"colour negative", sim::FilmKind::kColourNegative, TVX_FILM_COLOUR_NEGATIVE, 0, 0, nullptr, {10, 10}},
      {"colour negative, 60 % faded", sim::FilmKind::kColourNegative, TVX_FILM_COLOUR_NEGATIVE, 60, 0, nullptr,
       {16, 14}},
      {"colour negative, 1 EV under", sim::FilmKind::kColourNegative, TVX_FILM_COLOUR_NEGATIVE, 0, -1, nullptr,
       {6, 11}},
      {"colour negative, 1 EV over", sim::FilmKind::kColourNegative, TVX_FILM_COLOUR_NEGATIVE, 0, 1, nullptr,
       {9, 7}},
      {"colour negative, warm cast", sim::FilmKind::kColourNegative, TVX_FILM_COLOUR_NEGATIVE, 0, 0, warm, {29, 15}},
      {"colour negative, 1 EV under, warm cast", sim::FilmKind::kColourNegative, TVX_FILM_COLOUR_NEGATIVE, 0, -1,
       warm, {33, 46}},
      {"colour negative, 1 EV over, warm cast", sim::FilmKind::kColourNegative, TVX_FILM_COLOUR_NEGATIVE, 0, 1,
       warm, {11, 9}},
      {"positive", sim::FilmKind::kPositive, TVX_FILM_COLOUR_POSITIVE, 0, 0, nullptr, {3, kOneState}},
      {"positive, 1 EV under, warm cast", sim::FilmKind::kPositive, TVX_FILM_COLOUR_POSITIVE, 0, -1, warm,
       {95, kOneState}},
      {"monochrome negative", sim::FilmKind::kMonochrome, TVX_FILM_MONO_NEGATIVE, 0, 0, nullptr, {0, kOneState}},
  };
  std::vector<uint8_t> stored;
  for (int state = 0; state < 2; ++state) {
    const AnalysisState& holder = kAnalysisStates[state];
    SCOPED_TRACE(holder.name);
    std::printf("-- %s\n", holder.name);
    for (const auto& c : cases) {
      if (c.limit[state] == kOneState) continue;
      SCOPED_TRACE(c.name);
      Film(c.film, c.fading, c.ev, c.cast);
      // Another film goes in: the prescan learns of the change and forgets
      // what was measured on the last one.
      sim::SwapHolder(0, holder.deviceHolder, holder.frames);
      TVXScanParams p = Analysed(TVX_ACTION_PRESCAN, 2, c.kind);
      ScanRecorder program;
      std::vector<uint8_t> image;
      program.onData = [&](const TVXStatusRecord& s) {
        const auto* px = static_cast<const uint8_t*>(s.pixels);
        image.assign(px, px + size_t(s.pixelsPerLine) * s.lineCount * s.channels);
      };
      ASSERT_EQ(Run(program, TVX_ACTION_PRESCAN, &p), 0);
      ASSERT_EQ(program.blocks.size(), 1u);
      const auto& b = program.blocks[0];
      EXPECT_EQ(b.bytes, 1);
      const Wedge w = FindWedge(image, b.width, b.lines, b.channels);
      EXPECT_GT(w.rows, 10);
      // The figures are printed for every film; the monochrome negative has
      // one channel and comes out exactly grey.
      EXPECT_LE(Spread(w, c.name), c.limit[state]);
      ASSERT_EQ(lib_.deleteScanner(0), 0);
      std::vector<uint8_t> prefs = tvx::base::testing::ReadBytes(PrefsFile());
      PrintStoredAnalysis(prefs, stored, 2);
      stored = std::move(prefs);
      ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
    }
  }
}

constexpr size_t kFilmBaseOffset = 21132;  // of the preferences block: R, G, B

// An index scan of a colour-negative strip shows each frame at once as a
// quarter-size quick look, then, after the strip's analysis, the finished
// frames; the film base measured between the frames is kept, or cleared
// when it is too dense to measure.
TEST_F(Exposure, AnIndexScanShowsQuickLooksThenTheAnalysedFrames) {
  for (float density : {0.0f, 1.2f}) {
    SCOPED_TRACE(density);
    Film(sim::FilmKind::kColourNegative, 0);
    sim::FilmSettings film = sim::Film();
    film.baseDensity = density;
    sim::SetFilm(film);
    TVXScanParams p = Analysed(TVX_ACTION_INDEX_SCAN, 1);
    ScanRecorder program;
    std::vector<std::vector<uint8_t>> images;
    program.onData = [&](const TVXStatusRecord& s) {
      const auto* px = static_cast<const uint8_t*>(s.pixels);
      images.emplace_back(px, px + size_t(s.pixelsPerLine) * s.lineCount * s.channels);
    };
    ASSERT_EQ(Run(program, TVX_ACTION_INDEX_SCAN, &p), 0);
    ASSERT_EQ(program.blocks.size(), 12u);
    ASSERT_EQ(images.size(), 12u);
    // The strip's analysis (the frames grouped, the film base measured
    // between them) leaves the chart's wedge as grey as a prescan's.
    for (int i = 6; i < 12 && density == 0.0f; ++i) {
      const ScanRecorder::Block& b = program.blocks[size_t(i)];
      const Wedge w = FindWedge(images[size_t(i)], b.width, b.lines, b.channels);
      EXPECT_GT(w.rows, 10) << i;
      const std::string name = "index frame " + std::to_string(i - 5) + " (strip analysis)";
      EXPECT_LE(Spread(w, name.c_str()), 13) << i;
    }
    const uint8_t percents[] = {16, 32, 48, 64, 80, 100};
    for (int i = 0; i < 6; ++i) {
      const ScanRecorder::Block& look = program.blocks[size_t(i)];
      EXPECT_EQ(look.width, 666 / 4) << i;
      EXPECT_EQ(look.lines, 990 / 4) << i;
      EXPECT_EQ(look.current, int16_t(i + 1)) << i;
      const ScanRecorder::Block& frame = program.blocks[size_t(i) + 6];
      EXPECT_EQ(frame.width, 666) << i;
      EXPECT_EQ(frame.lines, 990) << i;
      EXPECT_EQ(frame.current, int16_t(i + 1)) << i;
      EXPECT_EQ(frame.percent, percents[i]) << i;
      EXPECT_EQ(frame.last, 1);
    }
    ASSERT_EQ(lib_.deleteScanner(0), 0);
    const std::vector<uint8_t> prefs = tvx::base::testing::ReadBytes(PrefsFile());
    std::printf("base density %.1f: film-base levels", double(density));
    for (int c = 0; c < 3; ++c)
      std::printf(" %d", prefs.at(kFilmBaseOffset + 2 * c) | prefs.at(kFilmBaseOffset + 2 * c + 1) << 8);
    std::printf("\n");
    for (int c = 0; c < 3; ++c) {
      const uint16_t level = uint16_t(prefs.at(kFilmBaseOffset + 2 * c) | prefs.at(kFilmBaseOffset + 2 * c + 1) << 8);
      if (density == 0.0f) {
        // Within the levels the analysis trusts as a film base.
        EXPECT_GE(level, 12800) << "channel " << c;
        EXPECT_LE(level, 58880) << "channel " << c;
      } else {
        EXPECT_EQ(level, 0) << "channel " << c;
      }
    }
    ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
    ScanRecorder warm;
    TVXScanParams plain = ScanParams(TVX_ACTION_PRESCAN, 1);
    ASSERT_EQ(Run(warm, TVX_ACTION_PRESCAN, &plain), 0);
  }
}

std::vector<uint8_t> Table1(const std::vector<uint8_t>& prefs) {
  return std::vector<uint8_t>(prefs.begin() + kAnalysisTable1, prefs.begin() + kAnalysisTable1 + kAnalysisTable1Bytes);
}

// A final scan after the prescan of its frame, with the keep-measured byte
// and the same area, takes the stored values, though the film's exposure has
// changed meanwhile; a changed user area analyses the frame again.
TEST_F(Exposure, AFinalScanKeepsThePrescansValuesUntilTheAreaChanges) {
  Film(sim::FilmKind::kColourNegative, 0);
  TVXScanParams pre = Analysed(TVX_ACTION_PRESCAN, 2);
  ScanRecorder prescan;
  ASSERT_EQ(Run(prescan, TVX_ACTION_PRESCAN, &pre), 0);
  ASSERT_EQ(lib_.deleteScanner(0), 0);
  const std::vector<uint8_t> measured = Table1(tvx::base::testing::ReadBytes(PrefsFile()));
  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
  Film(sim::FilmKind::kColourNegative, 0, 1.0f);  // a new analysis would differ

  TVXScanParams p = Analysed(TVX_ACTION_FINAL_SCAN, 2);
  p.width = 1184, p.height = 1760, p.resolution = 1200;
  p.exposureMeasured = 1;
  ScanRecorder kept;
  uint32_t scans = sim::Snapshot(0).scansStarted;
  ASSERT_EQ(Run(kept, TVX_ACTION_FINAL_SCAN, &p), 0);
  EXPECT_EQ(sim::Snapshot(0).scansStarted - scans, 1u) << "the final read alone, no analysis read";
  ASSERT_EQ(lib_.deleteScanner(0), 0);
  EXPECT_EQ(Table1(tvx::base::testing::ReadBytes(PrefsFile())), measured) << "no new analysis";
  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);

  p.exposureAreaFlag = 1;
  p.exposureRegion[0] = 100, p.exposureRegion[1] = 120, p.exposureRegion[2] = 200, p.exposureRegion[3] = 240;
  ScanRecorder changed;
  scans = sim::Snapshot(0).scansStarted;
  ASSERT_EQ(Run(changed, TVX_ACTION_FINAL_SCAN, &p), 0);
  EXPECT_EQ(sim::Snapshot(0).scansStarted - scans, 2u) << "the analysis read, then the final read";
  ASSERT_EQ(lib_.deleteScanner(0), 0);
  EXPECT_NE(Table1(tvx::base::testing::ReadBytes(PrefsFile())), measured) << "analysed again";
  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
}

std::vector<uint8_t> Bytes(const std::vector<uint8_t>& prefs, size_t at, size_t count) {
  return std::vector<uint8_t>(prefs.begin() + at, prefs.begin() + at + count);
}
constexpr size_t kAnalysisTable2 = 7080, kAnalysisTable3 = 12456, kTableBytes = 42 * 128;

// The whole delivered image of a scan, 8-bit, whatever its blocks.
struct WholeImage {
  std::vector<uint8_t> pixels;
  int width = 0, lines = 0, channels = 0;
  void Record(ScanRecorder& program) {
    program.onData = [this](const TVXStatusRecord& s) {
      EXPECT_EQ(s.bytesPerSample, 1);
      width = s.pixelsPerLine;
      channels = s.channels;
      lines = std::max(lines, s.firstLine + s.lineCount);
      const size_t row = size_t(s.pixelsPerLine) * s.channels;
      if (pixels.size() < row * size_t(lines)) pixels.resize(row * size_t(lines));
      const auto* px = static_cast<const uint8_t*>(s.pixels);
      std::copy(px, px + row * size_t(s.lineCount), pixels.begin() + ptrdiff_t(row * size_t(s.firstLine)));
    };
  }
  Wedge FindWedge() const { return exposure_analysis_test::FindWedge(pixels, width, lines, channels); }
};

// The largest difference of a channel mean between the same wedge step of
// two scans.
double StepDifference(const Wedge& a, const Wedge& b, const char* name) {
  double worst = 0;
  std::printf("%s: step differences R/G/B:", name);
  for (int s = 0; s < kSteps; ++s) {
    std::printf(" %+.0f/%+.0f/%+.0f", a.mean[s][0] - b.mean[s][0], a.mean[s][1] - b.mean[s][1],
                a.mean[s][2] - b.mean[s][2]);
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(a.mean[s][c] - b.mean[s][c]));
  }
  std::printf("; largest %.1f\n", worst);
  return worst;
}

// The whole frame at 1200 dpi, 8-bit, with the program's identity tables,
// as the programs ask for a final scan after a prescan.
TVXScanParams WholeFrameFinal(int16_t frame, int32_t kind, uint32_t options) {
  TVXScanParams p = Analysed(TVX_ACTION_FINAL_SCAN, frame, kind);
  p.optionFlags = options | TVX_OPTION_TONE_TABLES;
  p.width = 1184, p.height = 1760, p.resolution = 1200;
  p.exposureMeasured = 1;
  return p;
}

// The programs' prescan: the program's tone-table option without tables of
// its own.
TVXScanParams ProgramPrescan(int16_t frame, int32_t kind, uint32_t options) {
  TVXScanParams p = ScanParams(TVX_ACTION_PRESCAN, frame);
  p.filmKind = kind;
  p.optionFlags = options | TVX_OPTION_TONE_TABLES;
  return p;
}

// What a final scan delivers is what its prescan showed: the chart's grey
// wedge of the final scan (the whole frame at 1200 dpi, the program's
// identity tables, the prescan's kept values) lies within 8 levels of the
// prescan's at every step and in every channel, on every film and with the
// exposure adjusted or not. A colour negative's final scan once came out
// grossly over-exposed: the device ignored the exposure the host asked for.
TEST_F(Exposure, AFinalScanDeliversTheTonesOfItsPrescan) {
  const struct {
    const char* name;
    sim::FilmKind film;
    int32_t kind;
    uint32_t options;
  } cases[] = {
      {"colour negative", sim::FilmKind::kColourNegative, TVX_FILM_COLOUR_NEGATIVE, TVX_OPTION_EXPOSURE},
      {"colour negative, unadjusted", sim::FilmKind::kColourNegative, TVX_FILM_COLOUR_NEGATIVE, 0},
      {"positive", sim::FilmKind::kPositive, TVX_FILM_COLOUR_POSITIVE, TVX_OPTION_EXPOSURE},
      {"positive, unadjusted", sim::FilmKind::kPositive, TVX_FILM_COLOUR_POSITIVE, 0},
      {"monochrome negative", sim::FilmKind::kMonochrome, TVX_FILM_MONO_NEGATIVE, TVX_OPTION_EXPOSURE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Film(c.film, 0);
    sim::SwapHolder(0, 2, 6);
    TVXScanParams pre = ProgramPrescan(2, c.kind, c.options);
    ScanRecorder prescan;
    WholeImage shown;
    shown.Record(prescan);
    ASSERT_EQ(Run(prescan, TVX_ACTION_PRESCAN, &pre), 0);
    TVXScanParams p = WholeFrameFinal(2, c.kind, c.options);
    ScanRecorder finalScan;
    WholeImage saved;
    saved.Record(finalScan);
    ASSERT_EQ(Run(finalScan, TVX_ACTION_FINAL_SCAN, &p), 0);
    ASSERT_EQ(saved.lines, 1760);
    const Wedge a = shown.FindWedge(), b = saved.FindWedge();
    ASSERT_GT(a.rows, 10);
    ASSERT_GT(b.rows, 10);
    Spread(a, (std::string(c.name) + ", prescan").c_str());
    Spread(b, (std::string(c.name) + ", final scan").c_str());
    EXPECT_LE(StepDifference(b, a, c.name), 8.0);
  }
}

// The master exposure of a colour negative brightens or darkens the
// picture, the prescan and the final scan alike, and keeps its black
// point: the chart's darkest wedge step (1 % of the white) stays black
// while the mid step rises with the master. The gains go onto the linear
// samples ahead of the film curve, so a brighter master also opens the
// shadow steps the curve had put on black (3 % of the white: 0 at master 0,
// some 33 levels at +0.4).
TEST_F(Exposure, TheMasterExposureOfANegativeKeepsItsBlackPoint) {
  Film(sim::FilmKind::kColourNegative, 0);
  const double masters[] = {-0.8, 0.0, 0.4, 0.8};
  double lastMid = -1;
  for (const double master : masters) {
    SCOPED_TRACE(master);
    Wedge w[2];
    for (const bool finalScan : {false, true}) {
      TVXScanParams p = finalScan ? WholeFrameFinal(2, TVX_FILM_COLOUR_NEGATIVE, TVX_OPTION_EXPOSURE)
                                  : ProgramPrescan(2, TVX_FILM_COLOUR_NEGATIVE, TVX_OPTION_EXPOSURE);
      p.exposureAdjust[3] = master;
      ScanRecorder program;
      WholeImage image;
      image.Record(program);
      ASSERT_EQ(Run(program, finalScan ? TVX_ACTION_FINAL_SCAN : TVX_ACTION_PRESCAN, &p), 0);
      w[finalScan] = image.FindWedge();
      ASSERT_GT(w[finalScan].rows, 10);
      char name[64];
      std::snprintf(name, sizeof name, "%s, master %+.1f", finalScan ? "final scan" : "prescan", master);
      Spread(w[finalScan], name);
      for (int c = 0; c < 3; ++c) EXPECT_LE(w[finalScan].mean[0][c], 2.0) << name << ": the black point";
    }
    EXPECT_LE(StepDifference(w[1], w[0], "final scan against prescan"), 8.0);
    const double mid = w[0].mean[4][1];
    EXPECT_GT(mid, lastMid + 20) << "the mid step rises with the master";
    lastMid = mid;
  }
}

// A slide scanned without corrections keeps the film's own colours: the
// chart's grey wedge comes out grey, in the prescan and the final scan (the
// lamp's channels differ by some 10 %, which the device's shading
// correction takes out; the device's exposure is one for all channels,
// which the host's digital gains make up).
TEST_F(Exposure, AnUnadjustedSlideKeepsItsGreysNeutral) {
  Film(sim::FilmKind::kPositive, 0);
  sim::SwapHolder(0, 3, 4);
  TVXScanParams pre = ProgramPrescan(2, TVX_FILM_COLOUR_POSITIVE, 0);
  ScanRecorder prescan;
  WholeImage shown;
  shown.Record(prescan);
  ASSERT_EQ(Run(prescan, TVX_ACTION_PRESCAN, &pre), 0);
  TVXScanParams p = WholeFrameFinal(2, TVX_FILM_COLOUR_POSITIVE, 0);
  ScanRecorder finalScan;
  WholeImage saved;
  saved.Record(finalScan);
  ASSERT_EQ(Run(finalScan, TVX_ACTION_FINAL_SCAN, &p), 0);
  for (const WholeImage* image : {&shown, &saved}) {
    const Wedge w = image->FindWedge();
    ASSERT_GT(w.rows, 10);
    EXPECT_LE(Spread(w, image == &shown ? "unadjusted slide, prescan" : "unadjusted slide, final scan"), 8.0);
  }
}

// A reference frame's values stand in for a frame not measured (no analysis
// of that frame is made); a film change clears tables 1 and 3 and keeps the
// reference values of table 2.
TEST_F(Exposure, AReferenceFrameStandsInAndOutlivesAFilmChange) {
  Film(sim::FilmKind::kColourNegative, 0);
  TVXScanParams first = Analysed(TVX_ACTION_PRESCAN, 2);
  ScanRecorder measuring;
  ASSERT_EQ(Run(measuring, TVX_ACTION_PRESCAN, &first), 0);
  ASSERT_EQ(lib_.deleteScanner(0), 0);
  const std::vector<uint8_t> measured = tvx::base::testing::ReadBytes(PrefsFile());
  const std::vector<uint8_t> reference = Bytes(measured, kAnalysisTable2, kTableBytes);
  EXPECT_NE(reference, std::vector<uint8_t>(kTableBytes, 0));

  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
  TVXScanParams p = Analysed(TVX_ACTION_PRESCAN, 4);
  p.exposureLock = 1;
  p.exposureLockFrame = 2;
  ScanRecorder standIn;
  ASSERT_EQ(Run(standIn, TVX_ACTION_PRESCAN, &p), 0);
  EXPECT_EQ(standIn.blocks.size(), 1u);
  ASSERT_EQ(lib_.deleteScanner(0), 0);
  EXPECT_EQ(Table1(tvx::base::testing::ReadBytes(PrefsFile())), Table1(measured)) << "frame 4 not analysed";

  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
  sim::SwapHolder(0, 2, 6);
  TVXScanParams plain = ScanParams(TVX_ACTION_PRESCAN, 1);
  ScanRecorder afterChange;
  ASSERT_EQ(Run(afterChange, TVX_ACTION_PRESCAN, &plain), 0);
  ASSERT_EQ(lib_.deleteScanner(0), 0);
  const std::vector<uint8_t> changed = tvx::base::testing::ReadBytes(PrefsFile());
  EXPECT_EQ(Table1(changed), std::vector<uint8_t>(kAnalysisTable1Bytes, 0));
  EXPECT_EQ(Bytes(changed, kAnalysisTable3, kTableBytes), std::vector<uint8_t>(kTableBytes, 0));
  EXPECT_EQ(Bytes(changed, kAnalysisTable2, kTableBytes), reference);
  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
}

// With a reference frame standing in, an index scan still reads the strip
// and delivers its six frames, finished with the reference's values; no
// frame is analysed (tables 1 and 3 stay as they were).
TEST_F(Exposure, AnIndexScanWithAReferenceFrameReadsTheStripWithoutAnalysing) {
  Film(sim::FilmKind::kColourNegative, 0);
  TVXScanParams first = Analysed(TVX_ACTION_PRESCAN, 2);
  ScanRecorder measuring;
  ASSERT_EQ(Run(measuring, TVX_ACTION_PRESCAN, &first), 0);
  ASSERT_EQ(lib_.deleteScanner(0), 0);
  const std::vector<uint8_t> measured = tvx::base::testing::ReadBytes(PrefsFile());

  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
  TVXScanParams p = Analysed(TVX_ACTION_INDEX_SCAN, 1);
  p.exposureLock = 1;
  p.exposureLockFrame = 2;
  ScanRecorder program;
  const uint32_t scans = sim::Snapshot(0).scansStarted;
  ASSERT_EQ(Run(program, TVX_ACTION_INDEX_SCAN, &p), 0);
  EXPECT_EQ(sim::Snapshot(0).scansStarted - scans, 1u) << "one read of the strip";
  ASSERT_EQ(program.blocks.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(program.blocks[size_t(i)].width, 666) << i;
    EXPECT_EQ(program.blocks[size_t(i)].lines, 990) << i;
    EXPECT_EQ(program.blocks[size_t(i)].current, int16_t(i + 1)) << i;
  }
  ASSERT_EQ(lib_.deleteScanner(0), 0);
  const std::vector<uint8_t> after = tvx::base::testing::ReadBytes(PrefsFile());
  EXPECT_EQ(Table1(after), Table1(measured));
  EXPECT_EQ(Bytes(after, kAnalysisTable3, kTableBytes), Bytes(measured, kAnalysisTable3, kTableBytes));
  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
}

// A cancel during the analysis read stores nothing: tables 1, 2 and 3 stay
// empty, for the strip a colour-negative prescan reads first and for the one
// frame of a positive's prescan. The read is paced so that the program's
// callback comes while image data flows.
TEST_F(Exposure, ACancelDuringTheAnalysisReadStoresNoResult) {
  const struct {
    const char* name;
    sim::FilmKind film;
    int32_t kind;
  } cases[] = {
      {"colour negative, the strip", sim::FilmKind::kColourNegative, TVX_FILM_COLOUR_NEGATIVE},
      {"positive, the frame", sim::FilmKind::kPositive, TVX_FILM_COLOUR_POSITIVE},
  };
  sim::SetUsbPace(4000000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Film(c.film, 0);
    TVXScanParams p = Analysed(TVX_ACTION_PRESCAN, 3, c.kind);
    ScanRecorder program;
    program.onStatus = [&program] {
      const sim::DeviceState d = sim::Snapshot(0);
      if (!program.cancelAt && d.scanning && d.imageBytes > 0) program.cancelAt = program.calls;
    };
    EXPECT_EQ(Run(program, TVX_ACTION_PRESCAN, &p), TVX_CANCELLED);
    EXPECT_NE(program.cancelAt, 0) << "a callback came during the read";
    EXPECT_TRUE(program.blocks.empty());
    ASSERT_EQ(lib_.deleteScanner(0), 0);
    const std::vector<uint8_t> prefs = tvx::base::testing::ReadBytes(PrefsFile());
    EXPECT_EQ(Table1(prefs), std::vector<uint8_t>(kAnalysisTable1Bytes, 0));
    EXPECT_EQ(Bytes(prefs, kAnalysisTable2, kTableBytes), std::vector<uint8_t>(kTableBytes, 0));
    EXPECT_EQ(Bytes(prefs, kAnalysisTable3, kTableBytes), std::vector<uint8_t>(kTableBytes, 0));
    ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
  }
}

// A device fault in the middle of a colour-negative strip's analysis read
// (the read a prescan of a frame makes when the strip has no analysis yet)
// stores nothing of it: the base library tells of the fault only with the
// strip's last line, the lines after it arriving as if they were good. The
// film base the preferences file holds stays, and tables 1 to 3 stay empty.
TEST_F(Exposure, AFaultDuringAStripsAnalysisReadKeepsTheStoredFilmBase) {
  Film(sim::FilmKind::kColourNegative, 0);
  const uint16_t kept[3] = {40000, 36000, 32000};
  ASSERT_EQ(lib_.deleteScanner(0), 0);
  std::vector<uint8_t> file = tvx::base::testing::ReadBytes(PrefsFile());
  ASSERT_EQ(file.size(), 21144u);
  for (int c = 0; c < 3; ++c) {
    file[kFilmBaseOffset + 2 * c] = uint8_t(kept[c]);
    file[kFilmBaseOffset + 2 * c + 1] = uint8_t(kept[c] >> 8);
  }
  SealPrefsFile(&file);
  tvx::base::testing::WriteBytes(PrefsFile(), file);
  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);

  TVXScanParams p = Analysed(TVX_ACTION_PRESCAN, 3);
  ScanRecorder program;
  // The fourth image READ lies in the strip's first frame.
  sim::InjectImageReadFault(sim::ReadFault::kMediumError, 4);
  EXPECT_EQ(Run(program, TVX_ACTION_PRESCAN, &p), TVX_ERR_HARDWARE);
  sim::ClearFaults();
  EXPECT_TRUE(program.blocks.empty());
  ASSERT_EQ(lib_.deleteScanner(0), 0);
  const std::vector<uint8_t> prefs = tvx::base::testing::ReadBytes(PrefsFile());
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(prefs.at(kFilmBaseOffset + 2 * c) | prefs.at(kFilmBaseOffset + 2 * c + 1) << 8, kept[c])
        << "channel " << c;
  EXPECT_EQ(Table1(prefs), std::vector<uint8_t>(kAnalysisTable1Bytes, 0));
  EXPECT_EQ(Bytes(prefs, kAnalysisTable2, kTableBytes), std::vector<uint8_t>(kTableBytes, 0));
  EXPECT_EQ(Bytes(prefs, kAnalysisTable3, kTableBytes), std::vector<uint8_t>(kTableBytes, 0));
  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
}

// A cancel at the program's callbacks all through an analysed action (a
// positive's one-frame prescan, a colour-negative index scan with its quick
// looks and analysed frames; a spread of callbacks from the first to the
// last): the action returns 8 within a second of the cancel, and a cancel
// before the analysed frame went out stores none of the results, also one
// that comes after the analysis stored them.
TEST_F(Exposure, ACancelAnywhereInAnAnalysedActionEndsItPromptly) {
  const struct {
    const char* name;
    sim::FilmKind film;
    int32_t kind;
    int32_t code;
    int16_t frame;
    size_t blocksBeforeResults;  // data blocks delivered before the analysis stores
  } cases[] = {
      {"positive prescan", sim::FilmKind::kPositive, TVX_FILM_COLOUR_POSITIVE, TVX_ACTION_PRESCAN, 3, 0},
      {"colour-negative index scan", sim::FilmKind::kColourNegative, TVX_FILM_COLOUR_NEGATIVE,
       TVX_ACTION_INDEX_SCAN, 1, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Film(c.film, 0);
    TVXScanParams whole = Analysed(c.code, c.frame, c.kind);
    ScanRecorder all;
    ASSERT_EQ(Run(all, c.code, &whole), 0);
    const int calls = all.calls;
    ASSERT_GT(calls, 2);
    // A film change forgets the results of the whole run.
    sim::SwapHolder(0, 2, 6);
    ScanRecorder changed;
    TVXScanParams plain = ScanParams(TVX_ACTION_PRESCAN, 1);
    ASSERT_EQ(Run(changed, TVX_ACTION_PRESCAN, &plain), 0);

    const int step = std::max(1, calls / 8);
    int cancels = 0;
    for (int at = 1; at < calls; at += step) {
      SCOPED_TRACE("cancel at callback " + std::to_string(at) + " of " + std::to_string(calls));
      TVXScanParams p = Analysed(c.code, c.frame, c.kind);
      ScanRecorder program;
      program.cancelAt = at;
      DWORD cancelled = 0;
      auto mark = [&program, &cancelled] {
        if (program.calls == program.cancelAt) cancelled = GetTickCount();
      };
      program.onStatus = mark;
      program.onData = [&mark](const TVXStatusRecord&) { mark(); };
      const int32_t result = Run(program, c.code, &p);
      // The progress polls come on a clock: on a busy machine a run may
      // make fewer calls than the first one and end before this one.
      const bool reached = result != 0 || program.calls >= at;
      if (reached) {
        ++cancels;
        EXPECT_EQ(result, TVX_CANCELLED);
        ASSERT_NE(cancelled, 0u);
        EXPECT_LT(GetTickCount() - cancelled, 1000u) << "ended within a second of the cancel";
        EXPECT_EQ(program.calls, at) << "nothing is called after the cancel";
      }
      ASSERT_EQ(lib_.deleteScanner(0), 0);
      const std::vector<uint8_t> prefs = tvx::base::testing::ReadBytes(PrefsFile());
      if (reached && (program.blocks.size() < c.blocksBeforeResults || c.blocksBeforeResults == 0)) {
        EXPECT_EQ(Table1(prefs), std::vector<uint8_t>(kAnalysisTable1Bytes, 0));
        EXPECT_EQ(Bytes(prefs, kAnalysisTable3, kTableBytes), std::vector<uint8_t>(kTableBytes, 0));
      }
      ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
      // What a cancel after the results were stored left goes with the film.
      sim::SwapHolder(0, 2, 6);
      ScanRecorder again;
      ASSERT_EQ(Run(again, TVX_ACTION_PRESCAN, &plain), 0);
    }
    EXPECT_GE(cancels, 3) << "the early cancels came while the action ran";

    // The window between the analysis storing its results and the frame
    // going out, met every time: the program cancels at the first analysed
    // frame it is handed.
    TVXScanParams p = Analysed(c.code, c.frame, c.kind);
    ScanRecorder program;
    program.cancelAtBlock = c.blocksBeforeResults + 1;
    EXPECT_EQ(Run(program, c.code, &p), TVX_CANCELLED);
    EXPECT_EQ(program.blocks.size(), c.blocksBeforeResults + 1) << "nothing is delivered after the cancel";
    ASSERT_EQ(lib_.deleteScanner(0), 0);
    const std::vector<uint8_t> prefs = tvx::base::testing::ReadBytes(PrefsFile());
    EXPECT_EQ(Table1(prefs), std::vector<uint8_t>(kAnalysisTable1Bytes, 0));
    EXPECT_EQ(Bytes(prefs, kAnalysisTable3, kTableBytes), std::vector<uint8_t>(kTableBytes, 0));
    ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
  }
}

// A final scan whose exposure analysis is missing reads and analyses the
// strip first, a pass of its own that ends before the frame's read begins.
// A cancel once the frame's read has begun ends the action with 8 and keeps
// the strip's results: they describe the film, not the cancelled read, and
// a next final scan that keeps measured values reads no strip again.
TEST_F(Exposure, ACancelledFinalScanKeepsTheStripAnalysedBeforeIt) {
  Film(sim::FilmKind::kColourNegative, 0);
  TVXScanParams p = Analysed(TVX_ACTION_FINAL_SCAN, 2);
  p.width = 1184, p.height = 1760, p.resolution = 1200;
  ScanRecorder program;
  const uint32_t scans = sim::Snapshot(0).scansStarted;
  // The first callback once the frame's read has begun cancels (the read
  // itself may be through by then on a quick machine; its strips are not).
  auto mark = [&] {
    if (!program.cancelAt && sim::Snapshot(0).scansStarted - scans >= 2) program.cancelAt = program.calls;
  };
  program.onStatus = mark;
  program.onData = [&mark](const TVXStatusRecord&) { mark(); };
  EXPECT_EQ(Run(program, TVX_ACTION_FINAL_SCAN, &p), TVX_CANCELLED);
  EXPECT_NE(program.cancelAt, 0) << "the cancel came once the frame's own read had begun";
  EXPECT_EQ(sim::Snapshot(0).scansStarted - scans, 2u) << "the strip's read, then the frame's";
  ASSERT_EQ(lib_.deleteScanner(0), 0);
  const std::vector<uint8_t> prefs = tvx::base::testing::ReadBytes(PrefsFile());
  EXPECT_NE(Bytes(prefs, kAnalysisTable3, kTableBytes), std::vector<uint8_t>(kTableBytes, 0)) << "strip results kept";
  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);

  // Kept measured values stand for the frame: its read alone (the results
  // lost, the strip would be read again first).
  p.exposureMeasured = 1;
  ScanRecorder again;
  const uint32_t before = sim::Snapshot(0).scansStarted;
  ASSERT_EQ(Run(again, TVX_ACTION_FINAL_SCAN, &p), 0);
  EXPECT_EQ(sim::Snapshot(0).scansStarted - before, 1u) << "the frame's read alone, no strip read";
}

// The channel means of the delivered image (any sample width), over all
// its blocks.
struct Means {
  double value[3] = {};
  uint64_t pixels = 0;
  std::vector<double> rows;  // the mean over the three channels, per row
  void Record(ScanRecorder& program) {
    program.onData = [this](const TVXStatusRecord& s) {
      const size_t n = size_t(s.pixelsPerLine) * s.lineCount;
      for (int32_t y = 0; y < s.lineCount; ++y) {
        double row = 0;
        for (int32_t x = 0; x < s.pixelsPerLine; ++x)
          for (int c = 0; c < 3; ++c) {
            const size_t i = (size_t(y) * s.pixelsPerLine + x) * s.channels + (s.channels == 3 ? c : 0);
            const double v = s.bytesPerSample == 2 ? static_cast<const uint16_t*>(s.pixels)[i]
                                                   : static_cast<const uint8_t*>(s.pixels)[i];
            value[c] += v;
            row += v;
          }
        const size_t at = size_t(s.firstLine + y);
        if (rows.size() <= at) rows.resize(at + 1);
        rows[at] = row / (3.0 * s.pixelsPerLine);
      }
      pixels += n;
    };
  }
  double Mean(int c) const { return pixels ? value[c] / double(pixels) : 0.0; }
};

void Exposure::PrescanDustyFrame() {
  Film(sim::FilmKind::kColourNegative, 0);
  sim::FilmSettings film = sim::Film();
  film.defects = 1;
  sim::SetFilm(film);
  TVXScanParams pre = Analysed(TVX_ACTION_PRESCAN, 2);
  ScanRecorder prescan;
  ASSERT_EQ(Run(prescan, TVX_ACTION_PRESCAN, &pre), 0);
}

std::vector<uint8_t> Exposure::StoredTables() {
  EXPECT_EQ(lib_.deleteScanner(0), 0);
  const std::vector<uint8_t> prefs = tvx::base::testing::ReadBytes(PrefsFile());
  EXPECT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
  return Bytes(prefs, kAnalysisTable1, kAnalysisTable2 + kTableBytes - kAnalysisTable1);
}

uint32_t Exposure::FinalScanReads(TVXScanParams p, Means* means, ScanRecorder* program, std::set<int>* prescans) {
  if (means) means->Record(*program);
  prescans->clear();
  // The infrared percents of the prescan-sized windows the device read.
  const WindowWatch windows;
  const uint32_t scans = sim::Snapshot(0).scansStarted;
  EXPECT_EQ(Run(*program, TVX_ACTION_FINAL_SCAN, &p), 0);
  for (const sim::WindowRecord& w : windows.Taken())
    if (w.scans && w.xRes == 675 && w.infrared) prescans->insert(w.infraredPercent);
  uint32_t lines = 0;
  for (const auto& b : program->blocks) lines += uint32_t(b.lines);
  EXPECT_EQ(lines, 1760u);
  return sim::Snapshot(0).scansStarted - scans;
}

// An analysed prescan with defect removal reads the frame with its infrared
// channel, corrects it as one image and delivers it with the colour of the
// same prescan without defect removal (clean film: nothing to remove).
TEST_F(Exposure, AnAnalysedPrescanWithDefectRemovalKeepsItsColour) {
  Film(sim::FilmKind::kPositive, 0);
  Means plain, cleaned;
  for (const bool defects : {false, true}) {
    SCOPED_TRACE(defects ? "defect removal" : "plain");
    TVXScanParams p = Analysed(TVX_ACTION_PRESCAN, 3, TVX_FILM_COLOUR_POSITIVE);
    if (defects) p.optionFlags |= TVX_OPTION_DEFECT_REMOVAL;
    p.defectRemovalLevel = 10;
    ScanRecorder program;
    Means& m = defects ? cleaned : plain;
    m.Record(program);
    const uint32_t scans = sim::Snapshot(0).scansStarted;
    ASSERT_EQ(Run(program, TVX_ACTION_PRESCAN, &p), 0);
    EXPECT_EQ(sim::Snapshot(0).scansStarted - scans, 1u) << "the analysis read delivers the frame";
    ASSERT_EQ(program.blocks.size(), 1u);
    EXPECT_EQ(program.blocks[0].width, 666);
    EXPECT_EQ(program.blocks[0].lines, 990);
  }
  std::printf("prescan means R/G/B: plain %.1f/%.1f/%.1f, defect removal %.1f/%.1f/%.1f\n", plain.Mean(0),
              plain.Mean(1), plain.Mean(2), cleaned.Mean(0), cleaned.Mean(1), cleaned.Mean(2));
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(cleaned.Mean(c), plain.Mean(c), 0.02 * plain.Mean(c) + 1.0)
        << "RGB"[c] << ": " << cleaned.Mean(c) << " vs " << plain.Mean(c);
}

// Final scans with defect removal of frames whose exposure values are kept
// (or a reference frame's) but that have no defect-removal statistics yet.
constexpr const char* kReadAgain = "TVX_DEFECT_STATISTICS_READ_AGAIN";

TVXScanParams DefectFinalScan(int16_t frame) {
  TVXScanParams p = Analysed(TVX_ACTION_FINAL_SCAN, frame);
  p.optionFlags |= TVX_OPTION_DEFECT_REMOVAL;
  p.defectRemovalLevel = 10;
  p.width = 1184, p.height = 1760, p.resolution = 1200;
  p.exposureMeasured = 1;
  return p;
}

// The frame's kept values would stand in, but its statistics are missing:
// the analysis reads and analyses its prescan (one read with the film's
// reference factors, which gives the values it had), the statistics come
// from that image with gain set A applied, and the scan delivers what it
// delivers with the statistics prescan read from the device with gain set
// A. Once the frame has its statistics a final scan reads no prescan.
TEST_F(Exposure, AFinalScanMakesItsDefectStatisticsFromTheAnalysisRead) {
  PrescanDustyFrame();
  if (HasFatalFailure()) return;
  const std::vector<uint8_t> measured = StoredTables();
  // The infrared percent of each read: the film's reference factor (1.0)
  // in the analysis read, gain set A's infrared value (0.9) in a read for
  // the statistics.
  const std::set<int> analysisRead{100};

  SetEnvironmentVariableA(kReadAgain, "1");
  Means device;
  ScanRecorder old;
  std::set<int> prescans;
  EXPECT_EQ(FinalScanReads(DefectFinalScan(2), &device, &old, &prescans), 3u)
      << "analysis read, statistics prescan, final read";
  EXPECT_EQ(prescans, (std::set<int>{90, 100}));
  SetEnvironmentVariableA(kReadAgain, nullptr);
  Reopen();

  Means held;
  ScanRecorder now;
  EXPECT_EQ(FinalScanReads(DefectFinalScan(2), &held, &now, &prescans), 2u) << "analysis read, then the final read";
  EXPECT_EQ(prescans, analysisRead);

  std::printf("final scan means R/G/B: statistics read %.2f/%.2f/%.2f, from the analysis %.2f/%.2f/%.2f\n",
              device.Mean(0), device.Mean(1), device.Mean(2), held.Mean(0), held.Mean(1), held.Mean(2));
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(held.Mean(c), device.Mean(c), 0.5) << "RGB"[c];
  ASSERT_EQ(held.rows.size(), device.rows.size());
  double worst = 0;
  for (size_t y = 0; y < held.rows.size(); ++y) worst = std::max(worst, std::fabs(held.rows[y] - device.rows[y]));
  std::printf("row means: largest difference %.2f\n", worst);
  EXPECT_LT(worst, 2.0) << "the device adds fresh noise to every read; the pictures agree";

  Means kept;
  ScanRecorder again;
  EXPECT_EQ(FinalScanReads(DefectFinalScan(2), &kept, &again, &prescans), 1u) << "the final read alone";
  EXPECT_TRUE(prescans.empty());
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(kept.Mean(c), held.Mean(c), 0.5) << "RGB"[c];
  // The frame analysed again (from a read with fresh sensor noise) to the
  // gains it had.
  const std::vector<uint8_t> analysed = StoredTables();
  for (int kind = 0; kind < 6; ++kind) {
    const size_t at = size_t(kind * 7 + 2) * 168;
    double before[3], after[3];
    std::memcpy(before, measured.data() + at, sizeof before);
    std::memcpy(after, analysed.data() + at, sizeof after);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(after[c], before[c], 0.01 * std::fabs(before[c])) << kind << " " << c;
  }
}

// A reference frame stands in for a frame without statistics: its prescan
// is read as the analysis reads (the film's reference factors) but not
// analysed (nothing stored changes), the statistics come from it, and the
// next final scan with the reference reads the frame alone and delivers the
// same picture.
TEST_F(Exposure, AReferenceFrameStandsInAndThePrescanIsReadForTheDefectStatistics) {
  PrescanDustyFrame();
  if (HasFatalFailure()) return;
  const std::vector<uint8_t> measured = StoredTables();
  TVXScanParams p = DefectFinalScan(4);
  p.exposureMeasured = 0;
  p.exposureLock = 1;
  p.exposureLockFrame = 2;
  Means first, second;
  ScanRecorder firstScan, secondScan;
  std::set<int> prescans;
  EXPECT_EQ(FinalScanReads(p, &first, &firstScan, &prescans), 2u) << "the frame's prescan, then the final read";
  EXPECT_EQ(prescans, std::set<int>{100});
  EXPECT_EQ(FinalScanReads(p, &second, &secondScan, &prescans), 1u) << "the final read alone";
  EXPECT_TRUE(prescans.empty());
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(second.Mean(c), first.Mean(c), 0.5) << "RGB"[c];
  EXPECT_EQ(StoredTables(), measured) << "frame 4 not analysed";
}

// Before the base library's first calibration its reference lines are
// empty; an analysed prescan as the very first action still analyses (the
// lines are taken again once its read has calibrated) and delivers.
class FirstAction : public ScanFixture {
 protected:
  void SetUp() override {
    ScanFixture::SetUp();
    Open();
  }
};

TEST_F(FirstAction, AnAnalysedPrescanAsTheFirstActionDelivers) {
  TVXScanParams p = Analysed(TVX_ACTION_PRESCAN, 2, TVX_FILM_COLOUR_POSITIVE);
  ScanRecorder program;
  ASSERT_EQ(Run(program, TVX_ACTION_PRESCAN, &p), 0);
  EXPECT_EQ(program.blocks.size(), 1u);
  ASSERT_EQ(lib_.deleteScanner(0), 0);
  EXPECT_NE(Table1(tvx::base::testing::ReadBytes(PrefsFile())), std::vector<uint8_t>(kAnalysisTable1Bytes, 0))
      << "the frame's result is stored";
  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
}

}  // namespace
}  // namespace exposure_analysis_test
}  // namespace tvx::scanlib::testing
