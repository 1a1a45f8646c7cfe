// The prescan analysis for the restoration runs, end to end against the
// simulated scanner: a prescan with shadow/highlight alone is finished from
// the image its analysis read (the frame is read once), and a prescan with
// faded-colour restoration keeps the frame's restoration values and the
// statistics region inside the film's borders in restoration record A, which
// the final scans then take without analysing again.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "DataFolder.h"
#include "RestorationTestSupport.h"

namespace tvx::scanlib::testing {
namespace prescan_restoration_test {
namespace {

class PrescanRestoration : public RestorationFixture {
 protected:
  void SetUp() override {
    RestorationFixture::SetUp();
    film_ = sim::Film();
    // The device exposes each channel for the time its factor asks and
    // corrects shading with the host's tables, as a real one: a frame read
    // with a set of factors has the gains that the host gives the analysis
    // image it read with others.
    model_ = sim::GetDeviceModel();
    sim::DeviceModel model = model_;
    model.shading = 1;
    model.exposureTime = 1;
    sim::SetDeviceModel(model);
    Open();
    // The base library has its reference lines from the first read's
    // calibration on: a plain prescan first.
    ScanRecorder warm;
    TVXScanParams p = ScanParams(TVX_ACTION_PRESCAN, 1);
    ASSERT_EQ(Run(warm, TVX_ACTION_PRESCAN, &p), 0);
  }
  void TearDown() override {
    SetEnvironmentVariableA("TVX_ZEL_PRESCAN_READ_AGAIN", nullptr);
    SetEnvironmentVariableA("TVX_DEFECT_STATISTICS_READ_AGAIN", nullptr);
    sim::SetFilm(film_);
    sim::SetDeviceModel(model_);
    RestorationFixture::TearDown();
  }
  std::vector<uint8_t> WorkFile(const char* name) const {
    return tvx::base::testing::ReadBytes(WorkFolder() + name);
  }
  static uint32_t ScansStarted() { return sim::Snapshot(0).scansStarted; }
  // Clean slides in place of the film.
  static sim::FilmSettings Slides() {
    sim::FilmSettings film = sim::Film();
    film.kind = sim::FilmKind::kPositive;
    film.defects = 0;
    return film;
  }

  sim::FilmSettings film_{};
  sim::DeviceModel model_{};
};

// The program's tone tables: 8-bit identity.
const uint8_t* IdentityTable() {
  static uint8_t table[256];
  for (int v = 0; v < 256; ++v) table[v] = uint8_t(v);
  return table;
}

// Two 8-bit RGB pictures of one size sample by sample: how many samples
// differ, by how much at most and on average, and each one's channel means.
struct PictureDifference {
  size_t differ = 0, worst = 0;
  double meanDifference = 0.0;
  double mean[2][3] = {};
};

PictureDifference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  PictureDifference r;
  double sum = 0.0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const size_t d = size_t(std::abs(int(b[i]) - int(a[i])));
    r.differ += d != 0;
    r.worst = std::max(r.worst, d);
    sum += double(d);
    r.mean[0][i % 3] += a[i];
    r.mean[1][i % 3] += b[i];
  }
  const double pixels = double(a.size() / 3);
  if (pixels == 0.0) return r;
  r.meanDifference = sum / double(a.size());
  for (auto& m : r.mean)
    for (double& c : m) c /= pixels;
  return r;
}

TVXScanParams AnalysedPrescan(int16_t frame, uint32_t options) {
  TVXScanParams p = ScanParams(TVX_ACTION_PRESCAN, frame);
  p.optionFlags = TVX_OPTION_EXPOSURE | TVX_OPTION_TONE_TABLES | options;
  for (int c = 0; c < 3; ++c) p.toneTable[c] = ToneTableRef{const_cast<uint8_t*>(IdentityTable()), 0, 0};
  SetRestorationAmounts(&p);
  return p;
}

// A final scan of a slide with exposure adjustment: an area amid frame
// `frame` at a quarter of the full resolution.
TVXScanParams AnalysedFinal(int16_t frame, uint32_t options) {
  TVXScanParams f = ScanParams(TVX_ACTION_FINAL_SCAN, frame);
  f.filmKind = TVX_FILM_COLOUR_POSITIVE;
  f.optionFlags = TVX_OPTION_EXPOSURE | TVX_OPTION_TONE_TABLES | options;
  for (int c = 0; c < 3; ++c) f.toneTable[c] = ToneTableRef{const_cast<uint8_t*>(IdentityTable()), 0, 0};
  SetRestorationAmounts(&f);
  f.originX = 600;
  f.originY = 900;
  f.width = 320;
  f.height = 240;
  f.resolution = 1350;
  return f;
}

// An analysed prescan with shadow/highlight alone reads the frame once:
// the run takes the image the analysis read, finished with the frame's
// gains and film curve, which is the image that reading the frame again
// with those gains gives (within the device's exposure steps). A second
// prescan of the unchanged frame reads nothing and gives the same rows.
TEST_F(PrescanRestoration, AShadowHighlightPrescanReadsTheFrameOnce) {
  // The first analysed action takes the reference lines again once its
  // read has calibrated: an analysed prescan before the counted ones.
  TVXScanParams plain = AnalysedPrescan(2, 0);
  ScanRecorder first;
  ASSERT_EQ(Run(first, TVX_ACTION_PRESCAN, &plain), 0);

  TVXScanParams p = AnalysedPrescan(3, TVX_OPTION_SHADOW_HIGHLIGHT);
  // The raw-data store allowed: the second prescan keeps the frame's
  // statistics marks instead of making the statistics anew.
  p.sampleMode = 1;
  ScanRecorder once;
  uint32_t before = ScansStarted();
  ASSERT_EQ(Run(once, TVX_ACTION_PRESCAN, &p), 0);
  EXPECT_EQ(ScansStarted() - before, 1u) << "the analysis read alone";
  ExpectWholeArea(once, 666, 990);
  for (const ScanRecorder::Block& b : once.blocks) EXPECT_EQ(b.bytes, 1);
  EXPECT_TRUE(WorkFileExists("PreStatZEL03.raw"));
  const std::vector<uint8_t> finished = WorkFile("PreEntireZEL.raw");
  ASSERT_EQ(finished.size(), size_t(666) * 990 * 3);

  ScanRecorder again;
  before = ScansStarted();
  ASSERT_EQ(Run(again, TVX_ACTION_PRESCAN, &p), 0);
  EXPECT_EQ(ScansStarted() - before, 0u) << "the stored values and the kept image serve the prescan";
  EXPECT_EQ(Hashes(again), Hashes(once));

  // The frame read a second time for the run, as before.
  RemoveWorkFiles();
  SetEnvironmentVariableA("TVX_ZEL_PRESCAN_READ_AGAIN", "1");
  ScanRecorder twice;
  before = ScansStarted();
  ASSERT_EQ(Run(twice, TVX_ACTION_PRESCAN, &p), 0);
  EXPECT_EQ(ScansStarted() - before, 2u) << "the analysis read, then the frame again";
  ExpectWholeArea(twice, 666, 990);
  const std::vector<uint8_t> read = WorkFile("PreEntireZEL.raw");
  ASSERT_EQ(read.size(), finished.size());
  const PictureDifference d = Compare(finished, read);
  std::printf("shadow/highlight prescan image finished from the analysis against read again: %zu of %zu samples "
              "differ, by %zu at most; means R/G/B %.2f/%.2f/%.2f against %.2f/%.2f/%.2f\n",
              d.differ, read.size(), d.worst, d.mean[0][0], d.mean[0][1], d.mean[0][2], d.mean[1][0], d.mean[1][1],
              d.mean[1][2]);
  EXPECT_LE(d.worst, 4u) << "the device's exposure steps, no more";
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(d.mean[0][c], d.mean[1][c], 1.0) << c;
}

// The shadow/highlight image that cannot be made ends the prescan with 21
// and delivers nothing; the next prescan, once it can, completes.
TEST_F(PrescanRestoration, AShadowHighlightImageThatCannotBeMadeEndsThePrescanWith21) {
  CreateDirectoryA((folder_.Home() + "\\Prefs").c_str(), nullptr);
  CreateDirectoryA(WorkFolder().c_str(), nullptr);
  ASSERT_TRUE(CreateDirectoryA((WorkFolder() + "PreEntireZEL.raw").c_str(), nullptr));
  TVXScanParams p = AnalysedPrescan(2, TVX_OPTION_SHADOW_HIGHLIGHT);
  ScanRecorder failed;
  EXPECT_EQ(Run(failed, TVX_ACTION_PRESCAN, &p), TVX_ERR_FILE_OPEN);
  EXPECT_TRUE(failed.blocks.empty());
  RemoveDirectoryA((WorkFolder() + "PreEntireZEL.raw").c_str());
  ScanRecorder r;
  ASSERT_EQ(Run(r, TVX_ACTION_PRESCAN, &p), 0);
  ExpectWholeArea(r, 666, 990);
}

// A prescan with faded-colour restoration keeps the frame's restoration
// values and, found by the border search on the prescan, the statistics
// region inside the slide's mount; the final scans then take the values
// without analysing, and the kept whole frame without reading it.
TEST_F(PrescanRestoration, AFadedColourPrescanKeepsTheRestorationValuesAndTheRegion) {
  sim::FilmSettings film = Slides();
  film.fadingPercent = 60;
  sim::SetFilm(film);
  sim::SwapHolder(0, 3, 4);
  TVXScanParams p = AnalysedPrescan(1, TVX_OPTION_FADED_COLOUR);
  p.filmKind = TVX_FILM_COLOUR_POSITIVE;
  ScanRecorder prescan;
  ASSERT_EQ(Run(prescan, TVX_ACTION_PRESCAN, &p), 0);
  ExpectWholeArea(prescan, 666, 990);
  std::vector<uint8_t> prefs = StoredPrefs();
  ASSERT_EQ(prefs.size(), 21144u);
  double gains[3];
  std::memcpy(gains, prefs.data() + kFrameAnalysis + 128 * 1, sizeof gains);
  int32_t region[4];
  std::memcpy(region, prefs.data() + kStatisticsRegion, sizeof region);
  std::printf("restoration gains %.3f %.3f %.3f; statistics region x %d..%d, y %d..%d of 666 x 990\n", gains[0],
              gains[1], gains[2], region[1], region[0], region[2], region[3]);
  for (double g : gains) EXPECT_GT(g, 0.0);
  // The mount is 220 of the frame's 5184 x 7776 sensor pixels wide, 27.5
  // prescan pixels; the region leaves it and 5 more out on every side
  // (give or take a line of the search), and no more than a quarter of the
  // picture.
  EXPECT_GE(region[1], 30);
  EXPECT_GE(666 - region[0], 30);
  EXPECT_GE(region[2], 30);
  EXPECT_GE(990 - region[3], 30);
  EXPECT_LE(region[1], 666 / 4);
  EXPECT_LE(666 - region[0], 666 / 4);
  EXPECT_LE(region[2], 990 / 4);
  EXPECT_LE(990 - region[3], 990 / 4);

  // The final scans: the restoration values stand and the prescan's run
  // left the whole frame and its statistics: nothing is read.
  TVXScanParams f = AnalysedFinal(1, TVX_OPTION_FADED_COLOUR);
  ScanRecorder first;
  uint32_t before = ScansStarted();
  ASSERT_EQ(Run(first, TVX_ACTION_FINAL_SCAN, &f), 0);
  EXPECT_EQ(ScansStarted() - before, 0u) << "no analysis read";
  ExpectWholeArea(first, 320, 240);
  ScanRecorder second;
  before = ScansStarted();
  ASSERT_EQ(Run(second, TVX_ACTION_FINAL_SCAN, &f), 0);
  EXPECT_EQ(ScansStarted() - before, 0u);
  EXPECT_EQ(Hashes(second), Hashes(first));
  prefs = StoredPrefs();
  int32_t kept[4];
  std::memcpy(kept, prefs.data() + kStatisticsRegion, sizeof kept);
  EXPECT_EQ(std::vector<int32_t>(kept, kept + 4), std::vector<int32_t>(region, region + 4))
      << "the region stays with the kept whole frame";
}

// An analysed index scan of a slide strip with shadow/highlight analyses
// each frame's exposure as its part of the strip comes in. When the strip's
// read fails (the base library tells of it only with the strip's last line:
// the frames before arrive as if the read were good), nothing of it is kept
// in tables 1 and 2. The final scan of frame 1 after it is the one the frame
// as new gives, which analyses the frame itself (it once took the exposure
// of a frame the failed read analysed for frame 1's).
TEST_F(PrescanRestoration, AnIndexScanWhoseReadFailsLeavesTheFinalScanAsOnAFrameAsNew) {
  sim::SetFilm(Slides());
  TVXScanParams f = AnalysedFinal(1, TVX_OPTION_SHADOW_HIGHLIGHT);
  // No kept images; tables 1 to 3 and records A and B empty.
  auto asNew = [&] {
    RemoveWorkFiles();
    StoredPrefs([](std::vector<uint8_t>& prefs) {
      std::fill(prefs.begin() + 24, prefs.begin() + 12456 + 42 * 128, uint8_t(0));
      std::fill_n(prefs.begin() + kRecordA, 2 * 1144, uint8_t(0));
    });
  };
  // The final scan's rows, 8-bit RGB.
  auto finalScan = [&](std::vector<uint8_t>* rows) {
    ScanRecorder r;
    r.onData = [rows](const TVXStatusRecord& s) {
      const auto* px = static_cast<const uint8_t*>(s.pixels);
      rows->insert(rows->end(), px, px + size_t(s.pixelsPerLine) * s.lineCount * 3);
    };
    ASSERT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, &f), 0);
    ExpectWholeArea(r, 320, 240);
    ASSERT_EQ(rows->size(), size_t(320) * 240 * 3);
  };
  std::vector<uint8_t> reference, rows;
  asNew();
  finalScan(&reference);

  asNew();
  TVXScanParams index = AnalysedPrescan(1, TVX_OPTION_SHADOW_HIGHLIGHT);
  index.filmKind = TVX_FILM_COLOUR_POSITIVE;
  ScanRecorder failed;
  // The fourth image READ lies in the strip's second frame.
  sim::InjectImageReadFault(sim::ReadFault::kMediumError, 4);
  EXPECT_EQ(Run(failed, TVX_ACTION_INDEX_SCAN, &index), TVX_ERR_HARDWARE);
  sim::ClearFaults();
  EXPECT_TRUE(failed.blocks.empty());
  finalScan(&rows);
  ASSERT_EQ(rows.size(), reference.size());

  const PictureDifference d = Compare(reference, rows);
  std::printf("final scan of frame 1 after a failed index scan against on the frame as new: mean difference %.3f, "
              "largest %zu; means R/G/B %.1f/%.1f/%.1f against %.1f/%.1f/%.1f\n",
              d.meanDifference, d.worst, d.mean[1][0], d.mean[1][1], d.mean[1][2], d.mean[0][0], d.mean[0][1],
              d.mean[0][2]);
  // Each read has fresh sensor noise; the shadow/highlight run lifts it in
  // the shadows by a level or two.
  EXPECT_LE(d.worst, 4u) << "the frame's own exposure";
  for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(d.mean[1][ch], d.mean[0][ch], 0.5) << "RGB"[ch];
}

// Grain reduction works on final scans: the first one analyses the frame's
// restoration values and reads the whole frame for them; later ones keep
// both, and take the kept values without an analysis read only together
// with an exposure the program keeps (the keep-measured byte). The rows are
// the same every time.
TEST_F(PrescanRestoration, GrainReductionTakesTheKeptValuesWithTheKeptExposure) {
  const RawDevice raw;  // three final scans compared row for row
  sim::SetFilm(Slides());
  sim::SwapHolder(0, 3, 4);
  // The program's prescan with exposure adjustment, whose values it keeps.
  TVXScanParams p = AnalysedPrescan(2, TVX_OPTION_GRAIN_REDUCTION);
  p.filmKind = TVX_FILM_COLOUR_POSITIVE;
  ScanRecorder prescan;
  ASSERT_EQ(Run(prescan, TVX_ACTION_PRESCAN, &p), 0);
  TVXScanParams f = AnalysedFinal(2, TVX_OPTION_GRAIN_REDUCTION);
  const struct {
    const char* name;
    uint8_t keep;
    uint32_t reads;
  } scans[] = {{"the first", 0, 2}, {"analysed again", 0, 1}, {"with the kept exposure", 1, 0}};
  std::vector<uint64_t> rows;
  for (const auto& c : scans) {
    SCOPED_TRACE(c.name);
    f.exposureMeasured = c.keep;
    ScanRecorder r;
    const uint32_t before = ScansStarted();
    ASSERT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, &f), 0);
    EXPECT_EQ(ScansStarted() - before, c.reads);
    ExpectWholeArea(r, 320, 240);
    if (rows.empty()) rows = Hashes(r);
    EXPECT_EQ(Hashes(r), rows);
  }
}

// Grain reduction with colour matching: the slide's gain over its
// restoration values goes to the colour matching, and the restored frame
// is matched and delivered (it once ended with 2).
TEST_F(PrescanRestoration, AMatchedFinalScanWithGrainReductionCompletes) {
  CopyProfiles();
  sim::FilmSettings film = Slides();
  film.scenes = sim::Scenes::kChart;
  sim::SetFilm(film);
  TVXScanParams f = AnalysedFinal(2, TVX_OPTION_GRAIN_REDUCTION | TVX_OPTION_COLOUR_MATCHING);
  f.colourSpace = 24;
  // The means of the delivered channels.
  auto scan = [&](const TVXScanParams& params, double mean[3]) {
    ScanRecorder r;
    double sum[3] = {};
    size_t pixels = 0;
    r.onData = [&](const TVXStatusRecord& s) {
      const auto* px = static_cast<const uint8_t*>(s.pixels);
      const size_t n = size_t(s.pixelsPerLine) * s.lineCount;
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) sum[c] += px[i * 3 + c];
      pixels += n;
    };
    ASSERT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, const_cast<TVXScanParams*>(&params)), 0);
    ExpectWholeArea(r, 320, 240);
    for (const ScanRecorder::Block& b : r.blocks) EXPECT_EQ(b.bytes, 1);
    for (int c = 0; c < 3; ++c) mean[c] = pixels ? sum[c] / double(pixels) : 0.0;
  };
  double grain[3], plain[3];
  scan(f, grain);
  TVXScanParams unrestored = f;
  unrestored.optionFlags &= ~uint32_t(TVX_OPTION_GRAIN_REDUCTION);
  scan(unrestored, plain);
  std::printf("matched slide, means R/G/B: grain reduction %.1f/%.1f/%.1f, without %.1f/%.1f/%.1f\n", grain[0],
              grain[1], grain[2], plain[0], plain[1], plain[2]);
  // Grain reduction changes the grain, not the tones: the same gains and
  // curve reach the matched picture.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(grain[c], plain[c], 4.0) << c;
}

// The channel means of a scan's delivered rows (8-bit), and the rows'
// hashes.
struct Delivered {
  double sum[3] = {};
  uint64_t pixels = 0;
  void Record(ScanRecorder& r) {
    r.onData = [this](const TVXStatusRecord& s) {
      const auto* px = static_cast<const uint8_t*>(s.pixels);
      const size_t n = size_t(s.pixelsPerLine) * s.lineCount;
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) sum[c] += px[i * 3 + c];
      pixels += n;
    };
  }
  double Mean(int c) const { return pixels ? sum[c] / double(pixels) : 0.0; }
};

// Runs a final scan and gives the scans it started; `percents` gets the
// exposure percents (red, green, blue; 0xFFFF: none given) of every image
// of more than 1000 lines the device scanned at `resolution`.
uint32_t FinalScanWithWindows(const std::function<int32_t(ScanRecorder&)>& run, ScanRecorder& r,
                              uint16_t resolution, std::set<std::vector<uint16_t>>* percents) {
  const WindowWatch windows;
  const uint32_t scans = sim::Snapshot(0).scansStarted;
  EXPECT_EQ(run(r), 0);
  if (percents) {
    percents->clear();
    for (const sim::WindowRecord& w : windows.Taken())
      if (w.scans && w.xRes == resolution && w.height > 1000)
        percents->insert({w.percent[0], w.percent[1], w.percent[2]});
  }
  return sim::Snapshot(0).scansStarted - scans;
}

// Faded-colour restoration and grain reduction read the frame with its
// restoration values also when the program leaves the exposure alone: the
// first final scan reads the frame's prescan, keeps the values it finds
// there in restoration record A with the statistics region inside the
// mount, and reads the whole frame with them. The device exposes the
// colour channels for one time, that of the smallest factor, and the host
// makes up the others: a slide with a warm cast has its red value well
// below the defaults' 1.43. A second scan reads nothing and delivers the
// same rows.
TEST_F(PrescanRestoration, AnUnadjustedRestorationScanReadsWithTheFramesRestorationValues) {
  sim::FilmSettings film = Slides();
  for (auto& cast : film.castEv) {
    cast[0] = 0.4f;
    cast[2] = -0.4f;
  }
  sim::SetFilm(film);
  sim::SwapHolder(0, 3, 4);
  constexpr uint16_t kFullResolution = 5400;
  const struct {
    const char* name;
    int16_t frame;
    uint32_t option;
  } cases[] = {{"faded colour", 1, TVX_OPTION_FADED_COLOUR}, {"grain reduction", 1, TVX_OPTION_GRAIN_REDUCTION}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The frame as new: without kept images its restoration values go too.
    RemoveWorkFiles();
    TVXScanParams f = AnalysedFinal(c.frame, c.option);
    f.optionFlags &= ~uint32_t(TVX_OPTION_EXPOSURE);
    TVXScanParams plain = f;
    plain.optionFlags &= ~c.option;
    auto runner = [this](TVXScanParams& p) {
      return [this, &p](ScanRecorder& r) { return Run(r, TVX_ACTION_FINAL_SCAN, &p); };
    };
    Delivered unrestored, restored;
    ScanRecorder plainScan, first, second;
    unrestored.Record(plainScan);
    EXPECT_EQ(FinalScanWithWindows(runner(plain), plainScan, kFullResolution, nullptr), 1u) << "the area alone";
    restored.Record(first);
    std::set<std::vector<uint16_t>> windows;
    EXPECT_EQ(FinalScanWithWindows(runner(f), first, kFullResolution, &windows), 2u)
        << "the frame's prescan, then the whole frame";
    ExpectWholeArea(first, 320, 240);

    const std::vector<uint8_t> prefs = StoredPrefs();
    ASSERT_EQ(prefs.size(), 21144u);
    double gains[3];
    std::memcpy(gains, prefs.data() + kFrameAnalysis + 128 * c.frame, sizeof gains);
    int32_t region[4];
    std::memcpy(region, prefs.data() + kStatisticsRegion, sizeof region);
    // The whole frame's window: one percent given, the others none.
    std::vector<uint16_t> given;
    for (const std::vector<uint16_t>& w : windows)
      for (uint16_t percent : w)
        if (percent != 0xFFFF) given.push_back(percent);
    std::printf("%s: restoration values %.3f %.3f %.3f; the whole frame read at %s percent; statistics region "
                "x %d..%d, y %d..%d\n",
                c.name, gains[0], gains[1], gains[2], given.empty() ? "-" : std::to_string(given[0]).c_str(),
                region[1], region[0], region[2], region[3]);
    const double smallest = *std::min_element(gains, gains + 3);
    EXPECT_LT(smallest, 1.40) << "the warm cast's red, below the defaults' 1.43";
    ASSERT_EQ(given.size(), 1u);
    EXPECT_NEAR(given[0], smallest * 100.0, 1.0) << "the whole frame is read with the restoration values";
    // The mount and 5 pixels more are left out (see the faded-colour prescan).
    EXPECT_GE(region[1], 30);
    EXPECT_GE(666 - region[0], 30);
    EXPECT_GE(region[2], 30);
    EXPECT_GE(990 - region[3], 30);

    EXPECT_EQ(FinalScanWithWindows(runner(f), second, kFullResolution, nullptr), 0u)
        << "the kept values, whole frame and statistics serve the scan";
    EXPECT_EQ(Hashes(second), Hashes(first));

    // The restored pictures against the plain one. Grain reduction changes
    // the grain, not the tones: its picture of the area is the plain scan's
    // (the plain 8-bit scan goes through the device's tone tables, the
    // restored one through the host's; the grain it takes out moves the
    // means through the film curve by a few levels). Faded-colour
    // restoration moves the colours on purpose: its figures are for the
    // record.
    std::printf("%s: means R/G/B %.1f/%.1f/%.1f, the plain scan %.1f/%.1f/%.1f\n", c.name, restored.Mean(0),
                restored.Mean(1), restored.Mean(2), unrestored.Mean(0), unrestored.Mean(1), unrestored.Mean(2));
    if (c.option == TVX_OPTION_GRAIN_REDUCTION) {
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(restored.Mean(ch), unrestored.Mean(ch), 4.0) << "RGB"[ch];
    }
  }
}

// An unadjusted faded-colour scan with defect removal of a frame without
// its defect-removal statistics: they are made from the prescan the
// analysis read for the restoration values (with gain set A applied), not
// from a second prescan read, and the picture is the one a statistics
// prescan read from the device gives (each read has fresh sensor noise).
TEST_F(PrescanRestoration, AnUnadjustedRestoredScanWithDefectRemovalTakesItsStatisticsFromTheAnalysisRead) {
  sim::FilmSettings film = sim::Film();
  film.kind = sim::FilmKind::kColourNegative;
  film.defects = 1;
  sim::SetFilm(film);
  TVXScanParams f = DefectRemovalFinal(2, TVX_OPTION_FADED_COLOUR);
  const struct {
    const char* name;
    const char* readAgain;
    uint32_t scans;
  } cases[] = {{"statistics prescan read", "1", 3}, {"statistics from the analysis read", nullptr, 2}};
  Delivered means[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].name);
    // The frame as new: no restoration values, kept images or
    // defect-removal statistics (opening the scanner forgets those).
    RemoveWorkFiles();
    StoredPrefs([](std::vector<uint8_t>& prefs) { std::fill_n(prefs.begin() + kRecordA, 1144, uint8_t(0)); });
    SetEnvironmentVariableA("TVX_DEFECT_STATISTICS_READ_AGAIN", cases[i].readAgain);
    ScanRecorder r;
    means[i].Record(r);
    const uint32_t before = ScansStarted();
    ASSERT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, &f), 0);
    SetEnvironmentVariableA("TVX_DEFECT_STATISTICS_READ_AGAIN", nullptr);
    EXPECT_EQ(ScansStarted() - before, cases[i].scans) << "the analysis read, then the whole frame";
    ExpectWholeArea(r, 320, 240);
  }
  std::printf("restored scan with defect removal, means R/G/B: statistics prescan read %.2f/%.2f/%.2f, "
              "from the analysis read %.2f/%.2f/%.2f\n",
              means[0].Mean(0), means[0].Mean(1), means[0].Mean(2), means[1].Mean(0), means[1].Mean(1),
              means[1].Mean(2));
  // Two reads of the statistics prescan differ by up to 0.7 levels in these
  // means, and the one the analysis holds (gains applied by the host rather
  // than the device's exposure) gives up to 1.1 more.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(means[1].Mean(c), means[0].Mean(c), 2.0) << "RGB"[c];
}

}  // namespace
}  // namespace prescan_restoration_test
}  // namespace tvx::scanlib::testing
