// Scans that ask for infrared defect removal together with faded-colour
// restoration, grain reduction or shadow/highlight, end to end through
// TVXLib6813.dll against the simulated scanner with dust on the film: the
// defect-removal stream cleans the rows the restoration passes read, the
// first pass into the kept whole frame, later ones straight into the
// processing pass.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "MorvTestHost.h"
#include "RestorationTestSupport.h"

namespace tvx::scanlib::testing {
namespace {

class RestoredDefectScans : public RestorationFixture {
 protected:
  void SetUp() override {
    RestorationFixture::SetUp();
    // The delivered rows are compared byte for byte with reads of the
    // library's own.
    raw_.emplace();
    sim::FilmSettings dusty = film_;
    dusty.defects = 1;
    sim::SetFilm(dusty);
  }
  void TearDown() override {
    sim::SetFilm(film_);
    raw_.reset();
    RestorationFixture::TearDown();
  }
  const sim::FilmSettings film_ = sim::Film();
  std::optional<RawDevice> raw_;
};

// The rows of a scan in image order (16-bit RGB), cut to a window.
struct Rows {
  int32_t x = 0, y = 0, width = 0, height = 0;
  std::vector<uint16_t> samples;
  void Take(const TVXStatusRecord& s) {
    const auto* px = static_cast<const uint16_t*>(s.pixels);
    for (int32_t r = 0; r < s.lineCount; ++r) {
      const int32_t row = s.firstLine + r - y;
      if (row < 0 || row >= height) continue;
      std::memcpy(&samples[size_t(row) * width * 3], px + (size_t(r) * s.pixelsPerLine + x) * 3, size_t(width) * 6);
    }
  }
};

// One pass of the restoration library through its own in-memory host, run
// to its end on this thread. A statistics pass makes the statistics image
// in `statistics`.
void RunPass(MORVHandle h, MORVSettings settings, morvtest::HostImage* statistics = nullptr) {
  MORVSetupInfo info{MORV_SETUP_INFO_SIZE, 0, 0, 0};
  int32_t word = 0;
  ASSERT_EQ(MORVInit(h, &settings, &info, &word), 0);
  if (statistics) {
    *statistics = morvtest::HostImage(info.statisticsWidth, info.statisticsHeight, 1);
    MORVImageDesc desc = statistics->Whole();
    ASSERT_EQ(MORVSetStatisticsImageInfo(h, &desc), 0);
  }
  ASSERT_EQ(MORVBegin(h, &word), 0);
  uint32_t percent = 0;
  while (!MORVComplete(h)) ASSERT_EQ(MORVProcess(h, 200, &percent, &word), 0);
  MORVEnd(h, &word);
}

TEST_F(RestoredDefectScans, FadedColourRestoresTheRowsDefectRemovalCleaned) {
  Open();
  // Scanned as a positive without the program's tables (and the plain scan
  // without the tables flag): delivery hands the samples over as they come.
  constexpr int32_t kFullWidth = 5328, kFullHeight = 7920;
  Rows cleaned;
  cleaned.x = 2000, cleaned.y = 3000, cleaned.width = 320, cleaned.height = 240;
  cleaned.samples.assign(size_t(cleaned.width) * cleaned.height * 3, 0);
  TVXScanParams p = ScanParams(TVX_ACTION_FINAL_SCAN, 2);
  p.filmKind = TVX_FILM_COLOUR_POSITIVE;
  p.optionFlags = TVX_OPTION_DEFECT_REMOVAL | TVX_OPTION_FADED_COLOUR | TVX_OPTION_TONE_TABLES;
  p.defectRemovalLevel = 10;
  p.fadedColourAmount = 60;
  p.bytesPerSample = 2;
  p.originX = cleaned.x, p.originY = cleaned.y, p.width = cleaned.width, p.height = cleaned.height;
  p.resolution = 5400;
  Rows restored;
  restored.width = cleaned.width, restored.height = cleaned.height;
  restored.samples.assign(cleaned.samples.size(), 0);
  ScanRecorder r;
  r.onData = [&](const TVXStatusRecord& s) { restored.Take(s); };
  ASSERT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, &p), 0);
  ExpectWholeArea(r, cleaned.width, cleaned.height);

  // The restored scan read the frame with its restoration values (record
  // A). The plain scans read it with the same values, which a reference
  // frame of the exposure hands them (table 2 of frame 1 of the positive),
  // and so with the same light; the restoration statistics cover the
  // region record A keeps.
  int32_t region[4] = {};
  StoredPrefs([&](std::vector<uint8_t>& prefs) {
    constexpr size_t kTable2 = 7080, kEntry = 128, kPositiveIndex = 2;
    std::memcpy(prefs.data() + kTable2 + kEntry * (kPositiveIndex * 7 + 1), prefs.data() + kFrameAnalysis + kEntry * 2,
                kEntry);
    std::memcpy(region, prefs.data() + kStatisticsRegion, sizeof region);
  });
  auto withTheRestorationValues = [](TVXScanParams* plain) {
    plain->optionFlags |= TVX_OPTION_EXPOSURE;
    plain->exposureLock = 1;
    plain->exposureLockFrame = 1;
  };
  {
    TVXScanParams d = ScanParams(TVX_ACTION_FINAL_SCAN, 2);
    d.filmKind = TVX_FILM_COLOUR_POSITIVE;
    d.optionFlags = TVX_OPTION_DEFECT_REMOVAL;
    withTheRestorationValues(&d);
    d.defectRemovalLevel = 10;
    d.bytesPerSample = 2;
    d.width = kFullWidth;
    d.height = kFullHeight;
    d.resolution = 5400;
    ScanRecorder plain;
    plain.onData = [&](const TVXStatusRecord& s) { cleaned.Take(s); };
    ASSERT_EQ(Run(plain, TVX_ACTION_FINAL_SCAN, &d), 0);
  }

  // The kept whole frame is what defect removal cleaned.
  HANDLE file = CreateFileA((WorkFolder() + "Entire.raw").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  morvtest::HostImage input(kFullWidth, kFullHeight, 3);
  {
    std::vector<uint16_t> row(size_t(kFullWidth) * 3);
    bool read = true;
    for (int32_t y = 0; y < kFullHeight && read; ++y) {
      DWORD got = 0;
      read = ReadFile(file, row.data(), DWORD(row.size() * 2), &got, nullptr) && got == row.size() * 2;
      for (int32_t x = 0; x < kFullWidth; ++x)
        for (int32_t c = 0; c < 3; ++c) input.at(c, y, x) = row[size_t(x) * 3 + c];
    }
    CloseHandle(file);
    ASSERT_TRUE(read) << "the whole frame is kept";
  }
  size_t differ = 0;
  for (int32_t y = 0; y < cleaned.height; ++y)
    for (int32_t x = 0; x < cleaned.width; ++x)
      for (int32_t c = 0; c < 3; ++c)
        differ += input.at(c, cleaned.y + y, cleaned.x + x) != cleaned.samples[(size_t(y) * cleaned.width + x) * 3 + c];
  EXPECT_EQ(differ, 0u) << "the restoration reads the rows the defect-removal scan delivers";

  // The restoration library on that frame through its own in-memory host.
  morvtest::ResetHost();
  MORVHandle h = MORVNew(MORV_TYPE_PTZ8);
  ASSERT_NE(h, nullptr);
  morvtest::HostImage statsInput(kFullWidth / 2, kFullHeight / 2, 3);
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t y = 0; y < statsInput.height; ++y)
      for (int32_t x = 0; x < statsInput.width; ++x) statsInput.at(c, y, x) = input.at(c, y * 2, x * 2);
  MORVSettings s = morvtest::BaseSettings(MORV_PASS_STATISTICS);
  s.resolution = 2700;
  s.lastAvailableInputRow = statsInput.height - 1;
  // The region in prescan pixels {x end, x start, y start, y end}: eight
  // full-resolution pixels each, four of the statistics input.
  std::printf("statistics region x %d..%d, y %d..%d of the prescan\n", region[1], region[0], region[2], region[3]);
  ASSERT_GT(region[0], 0) << "the border search found the picture";
  s.statisticsInput = statsInput.Rect(region[1] * 4, region[2] * 4, region[0] * 4, region[3] * 4);
  morvtest::HostImage statistics;
  RunPass(h, s, &statistics);
  const int32_t w = restored.width, hh = restored.height;
  morvtest::HostImage margin(w + 48, hh + 48, 3), output(w, hh, 3);
  MORVSettings q = morvtest::BaseSettings(MORV_PASS_PROCESSING);
  q.resolution = 5400;
  q.lastAvailableInputRow = cleaned.y + hh - 1;
  q.processingInput = input.Rect(cleaned.x, cleaned.y, cleaned.x + w, cleaned.y + hh);
  q.processingMargin = margin.Rect(24, 24, w + 24, hh + 24);
  q.processingStatistics = statistics.Whole();
  q.processingOutput = output.Whole();
  q.kapOn = 1;
  q.kapAmount = 60;
  RunPass(h, q);
  MORVDelete(h);
  auto compare = [&](const Rows& got, const Rows& before, const char* what) {
    size_t changed = 0, wrong = 0;
    for (int32_t y = 0; y < hh; ++y)
      for (int32_t x = 0; x < w; ++x)
        for (int32_t c = 0; c < 3; ++c) {
          const uint16_t v = got.samples[(size_t(y) * w + x) * 3 + c];
          wrong += v != output.at(c, y, x);
          changed += v != before.samples[(size_t(y) * w + x) * 3 + c];
        }
    EXPECT_EQ(wrong, 0u) << what << ": the delivered rows are the library's own, byte for byte";
    EXPECT_GT(changed, 0u) << what << ": the restoration changed the picture";
  };
  compare(restored, cleaned, "first pass from the kept frame");

  // The frame's statistics stay, its whole frame goes (another frame's
  // scan takes the file): the next scan reads the area alone, and the
  // stream feeds the processing pass directly.
  ASSERT_TRUE(DeleteFileA((WorkFolder() + "Entire.raw").c_str()));
  Rows area;
  area.width = w, area.height = hh;
  area.samples.assign(cleaned.samples.size(), 0);
  {
    TVXScanParams d = p;
    d.optionFlags = TVX_OPTION_DEFECT_REMOVAL;
    withTheRestorationValues(&d);
    ScanRecorder plain;
    plain.onData = [&](const TVXStatusRecord& st) { area.Take(st); };
    ASSERT_EQ(Run(plain, TVX_ACTION_FINAL_SCAN, &d), 0);
  }
  Rows streamed;
  streamed.width = w, streamed.height = hh;
  streamed.samples.assign(cleaned.samples.size(), 0);
  ScanRecorder again;
  again.onData = [&](const TVXStatusRecord& st) { streamed.Take(st); };
  ASSERT_EQ(Run(again, TVX_ACTION_FINAL_SCAN, &p), 0);
  ExpectWholeArea(again, w, hh);
  EXPECT_FALSE(WorkFileExists("Entire.raw")) << "nothing but the area was read";
  // The library on the area the defect-removal scan of it delivers, with
  // the frame's statistics.
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t y = 0; y < hh; ++y)
      for (int32_t x = 0; x < w; ++x)
        input.at(c, cleaned.y + y, cleaned.x + x) = area.samples[(size_t(y) * w + x) * 3 + c];
  h = MORVNew(MORV_TYPE_PTZ8);
  ASSERT_NE(h, nullptr);
  RunPass(h, q);
  MORVDelete(h);
  compare(streamed, area, "processing pass fed by the stream");
}

// Shadow/highlight alone with defect removal: the kept image of the run
// holds the cleaned frame as the run takes it, and the delivered rows are
// the restoration library's own over that image.
TEST_F(RestoredDefectScans, ShadowHighlightRestoresTheCleanedFrame) {
  Open();
  TVXScanParams p = DefectRemovalFinal(2, TVX_OPTION_SHADOW_HIGHLIGHT);
  std::vector<uint8_t> delivered(size_t(p.width) * p.height * 3);
  ScanRecorder r;
  r.onData = [&](const TVXStatusRecord& st) {
    std::memcpy(&delivered[size_t(st.firstLine) * p.width * 3], st.pixels, size_t(st.lineCount) * p.width * 3);
  };
  ASSERT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, &p), 0);
  ExpectWholeArea(r, p.width, p.height);

  // The whole frame at the scan's resolution, 8-bit RGB.
  constexpr int32_t kWidth = 2664, kHeight = 3960;
  HANDLE file = CreateFileA((WorkFolder() + "EntireZEL.raw").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 3);
  DWORD got = 0;
  const BOOL read = ReadFile(file, frame.data(), DWORD(frame.size()), &got, nullptr);
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  CloseHandle(file);
  ASSERT_TRUE(read && got == frame.size());
  ASSERT_EQ(uint64_t(size.QuadPart), uint64_t(frame.size()));
  morvtest::HostImage input(kWidth, kHeight, 3);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      for (int32_t c = 0; c < 3; ++c) input.at(c, y, x) = frame[(size_t(y) * kWidth + x) * 3 + c];

  morvtest::ResetHost();
  MORVHandle h = MORVNew(MORV_TYPE_PTZ8);
  ASSERT_NE(h, nullptr);
  MORVSettings s = morvtest::BaseSettings(MORV_PASS_STATISTICS);
  s.negativeFilm = 1;
  s.bitsPerSample = 8;
  s.resolution = 2700;
  s.statisticsVariant = 2;
  s.lastAvailableInputRow = kHeight - 1;
  s.statisticsInput = input.Whole();
  morvtest::HostImage statistics;
  RunPass(h, s, &statistics);
  const int32_t w = p.width, hh = p.height, x0 = p.originX, y0 = p.originY;
  morvtest::HostImage margin(w + 48, hh + 48, 3), output(w, hh, 3);
  MORVSettings q = morvtest::BaseSettings(MORV_PASS_PROCESSING);
  q.negativeFilm = 1;
  q.bitsPerSample = 8;
  q.resolution = 2700;
  q.lastAvailableInputRow = y0 + hh - 1;
  q.processingInput = input.Rect(x0, y0, x0 + w, y0 + hh);
  q.processingMargin = margin.Rect(24, 24, w + 24, hh + 24);
  q.processingStatistics = statistics.Whole();
  q.processingOutput = output.Whole();
  q.zelOn = 1;
  q.zelSB = p.shadowLevel;
  q.zelGT = p.shadowHighlightThreshold;
  q.zelDH = p.highlightLevel;
  RunPass(h, q);
  MORVDelete(h);
  size_t wrong = 0, changed = 0;
  for (int32_t y = 0; y < hh; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < 3; ++c) {
        const uint8_t v = delivered[(size_t(y) * w + x) * 3 + c];
        wrong += v != output.at(c, y, x);
        changed += v != frame[(size_t(y0 + y) * kWidth + x0 + x) * 3 + c];
      }
  EXPECT_EQ(wrong, 0u) << "the delivered rows are the library's own, byte for byte";
  EXPECT_GT(changed, 0u) << "shadow/highlight changed the picture";
}

// Shadow/highlight after faded colour: the defect-removal stream feeds the
// first run, whose processing pass writes the shadow/highlight image; the
// four passes end at 25, 50, 75 and 100 percent. Shadow/highlight alone
// takes the cleaned rows into its own image. A second scan under the same
// conditions reads nothing and delivers the same rows.
TEST_F(RestoredDefectScans, ShadowHighlightAloneAndAfterFadedColourComplete) {
  Open();
  TVXScanParams without = DefectRemovalFinal(2, TVX_OPTION_SHADOW_HIGHLIGHT);
  without.optionFlags &= ~uint32_t(TVX_OPTION_DEFECT_REMOVAL);
  ScanRecorder dusty;
  ASSERT_EQ(Run(dusty, TVX_ACTION_FINAL_SCAN, &without), 0);
  RemoveWorkFiles();
  const struct {
    const char* name;
    uint32_t options;
  } cases[] = {{"shadow/highlight", TVX_OPTION_SHADOW_HIGHLIGHT},
               {"faded colour and shadow/highlight", TVX_OPTION_FADED_COLOUR | TVX_OPTION_SHADOW_HIGHLIGHT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveWorkFiles();
    TVXScanParams p = DefectRemovalFinal(2, c.options);
    ScanRecorder r;
    const uint32_t before = sim::CommandCount(0);
    ASSERT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, &p), 0);
    EXPECT_GT(ImageReads(before), 0u);
    ExpectWholeArea(r, 320, 240);
    for (const ScanRecorder::Block& b : r.blocks) EXPECT_EQ(b.bytes, 1);
    EXPECT_TRUE(WorkFileExists("EntireZEL.raw"));
    EXPECT_TRUE(WorkFileExists("StatZEL02.raw"));
    if (c.options & TVX_OPTION_FADED_COLOUR) {
      EXPECT_TRUE(WorkFileExists("Entire.raw"));
      std::vector<uint8_t> steps;
      for (uint8_t percent : r.percents)
        if (percent % 25 == 0 && percent && (steps.empty() || steps.back() != percent)) steps.push_back(percent);
      EXPECT_EQ(steps, (std::vector<uint8_t>{25, 50, 75, 100}));
      for (size_t i = 1; i < r.percents.size(); ++i) EXPECT_GE(r.percents[i], r.percents[i - 1]);
    } else {
      EXPECT_NE(Hashes(r), Hashes(dusty)) << "the dust is taken out before shadow/highlight";
    }
    ScanRecorder second;
    const uint32_t between = sim::CommandCount(0);
    ASSERT_EQ(Run(second, TVX_ACTION_FINAL_SCAN, &p), 0);
    EXPECT_EQ(ImageReads(between), 0u) << "the kept frame serves the scan";
    EXPECT_EQ(Hashes(second), Hashes(r));
  }
}

// Prescans: the restoration's first pass reads the whole frame through
// defect removal, shadow/highlight alone the prescan itself.
TEST_F(RestoredDefectScans, PrescansComplete) {
  Open();
  // A frame each, so that each starts without the frame's defect-removal
  // statistics.
  const struct {
    const char* name;
    int16_t frame;
    uint32_t options;
  } cases[] = {{"faded colour", 3, TVX_OPTION_FADED_COLOUR},
               {"shadow/highlight", 4, TVX_OPTION_SHADOW_HIGHLIGHT},
               {"grain reduction", 5, TVX_OPTION_GRAIN_REDUCTION},
               {"grain reduction and shadow/highlight", 6, TVX_OPTION_GRAIN_REDUCTION | TVX_OPTION_SHADOW_HIGHLIGHT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveWorkFiles();
    TVXScanParams p = ScanParams(TVX_ACTION_PRESCAN, c.frame);
    p.optionFlags = TVX_OPTION_DEFECT_REMOVAL | TVX_OPTION_TONE_TABLES | c.options;
    p.defectRemovalLevel = 10;
    SetRestorationAmounts(&p);
    ScanRecorder r;
    ASSERT_EQ(Run(r, TVX_ACTION_PRESCAN, &p), 0);
    ExpectWholeArea(r, 666, 990);
    for (const ScanRecorder::Block& b : r.blocks) EXPECT_EQ(b.channels, 3);
  }
}

// A cancel at any callback of a scan whose processing pass the stream
// feeds ends it with 8 soon after, every thread joined and every handle
// closed; so does one while the stream fills the whole frame, after which
// the frame's files are stale and the next scan reads it again.
TEST_F(RestoredDefectScans, ACancelAtEveryCallbackEndsWith8) {
  Open();
  TVXScanParams p = DefectRemovalFinal(2, TVX_OPTION_FADED_COLOUR);
  ScanRecorder whole;
  int firstDataCall = 0;
  whole.onData = [&](const TVXStatusRecord&) {
    if (!firstDataCall) firstDataCall = whole.calls;
  };
  ASSERT_EQ(Run(whole, TVX_ACTION_FINAL_SCAN, &p), 0);
  ASSERT_GT(firstDataCall, 4);
  const std::string entire = WorkFolder() + "Entire.raw";
  ASSERT_TRUE(DeleteFileA(entire.c_str()));
  ScanRecorder streamed;
  ASSERT_EQ(Run(streamed, TVX_ACTION_FINAL_SCAN, &p), 0);
  CancelAtEveryCallback("a stream-fed restoration", streamed.calls, 2,
                        [&](ScanRecorder& r) { return Run(r, TVX_ACTION_FINAL_SCAN, &p); });
  ExpectClosed({"Stat02.raw"});

  // Cancels while the stream writes the whole frame (another sampling code
  // makes the kept files stale): at the second call, and at the first call
  // after the run's first image read. A call counted from the first scan
  // would depend on how fast the frame is read against the rest of the run:
  // on a quick read the whole frame could be complete by then.
  p.optionFlags |= TVX_OPTION_SAMPLE_COUNT;
  p.sampleCount = 2;
  for (const bool afterFirstRead : {false, true}) {
    ScanRecorder r;
    r.cancelAt = afterFirstRead ? 0 : 2;
    const uint32_t start = sim::CommandCount(0);
    DWORD when = 0;
    r.onStatus = [&] {
      if (afterFirstRead && !r.cancelAt && ImageReads(start) > 0) r.cancelAt = r.calls;
      if (r.calls == r.cancelAt) when = GetTickCount();
    };
    EXPECT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, &p), TVX_CANCELLED) << r.cancelAt;
    if (when)
      std::printf("cancel at call %d of the first pass ended after %lu ms\n", r.cancelAt, GetTickCount() - when);
    EXPECT_TRUE(r.blocks.empty());
  }
  ScanRecorder next;
  const uint32_t before = sim::CommandCount(0);
  ASSERT_EQ(Run(next, TVX_ACTION_FINAL_SCAN, &p), 0);
  EXPECT_GT(ImageReads(before), 0u) << "the interrupted frame's files are stale";
  ExpectWholeArea(next, 320, 240);
}

// A whole-frame image that cannot be made ends the scan with 21 before
// the stream starts: the reader, the statistics read and the pass are all
// stopped and joined, and nothing is delivered.
TEST_F(RestoredDefectScans, AWholeFrameThatCannotBeMadeEndsTheScanWith21) {
  Open();
  CreateDirectoryA((folder_.Home() + "\\Prefs").c_str(), nullptr);
  CreateDirectoryA(WorkFolder().c_str(), nullptr);
  const std::string blocker = WorkFolder() + "Entire.raw";
  ASSERT_TRUE(CreateDirectoryA(blocker.c_str(), nullptr));
  TVXScanParams p = DefectRemovalFinal(2, TVX_OPTION_FADED_COLOUR);
  ScanRecorder r;
  const DWORD started = GetTickCount();
  EXPECT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, &p), TVX_ERR_FILE_OPEN);
  std::printf("ended after %lu ms\n", GetTickCount() - started);
  EXPECT_TRUE(r.blocks.empty());
  RemoveDirectoryA(blocker.c_str());
}

// Shadow/highlight with colour matching: the run works on rows matched
// into the program's colour space, so another space gives other rows; the
// kept image serves a second scan of the same space, never a scan into
// another; defect removal cleans the rows before they are matched.
TEST_F(RestoredDefectScans, ShadowHighlightWorksOnColourMatchedRows) {
  CopyProfiles();
  Open();
  auto scan = [&](uint8_t space, bool defects, ScanRecorder* r) {
    TVXScanParams p = DefectRemovalFinal(2, TVX_OPTION_SHADOW_HIGHLIGHT);
    if (!defects) p.optionFlags &= ~uint32_t(TVX_OPTION_DEFECT_REMOVAL);
    if (space) {
      p.optionFlags |= TVX_OPTION_COLOUR_MATCHING;
      p.colourSpace = space;
    }
    const uint32_t before = sim::CommandCount(0);
    EXPECT_EQ(Run(*r, TVX_ACTION_FINAL_SCAN, &p), 0) << int(space);
    ExpectWholeArea(*r, 320, 240);
    for (const ScanRecorder::Block& b : r->blocks) EXPECT_EQ(b.bytes, 1);
    return ImageReads(before);
  };
  ScanRecorder plain, first, again, other, cleaned;
  scan(0, false, &plain);
  RemoveWorkFiles();
  EXPECT_GT(scan(24, false, &first), 0u);
  EXPECT_NE(Hashes(first), Hashes(plain)) << "the rows are matched";
  EXPECT_EQ(scan(24, false, &again), 0u) << "the kept matched image serves the scan";
  EXPECT_EQ(Hashes(again), Hashes(first));
  // The kept image was matched into space 24: another space makes it again.
  EXPECT_GT(scan(17, false, &other), 0u) << "an image matched into another space is not reused";
  EXPECT_NE(Hashes(other), Hashes(first)) << "another colour space, other rows";
  ScanRecorder back;
  EXPECT_GT(scan(24, false, &back), 0u);
  EXPECT_EQ(Hashes(back), Hashes(first)) << "back in the first space, its own rows";
  RemoveWorkFiles();
  scan(24, true, &cleaned);
  EXPECT_NE(Hashes(cleaned), Hashes(first)) << "the dust is taken out before the match";
}

// Final scans below 1,350 dpi with defect removal read at a quarter of the
// full resolution, as defect removal alone does, and the cleaned rows,
// resampled to the scan's window, feed the restoration run: faded colour
// once the frame's statistics are made (its first pass reads the whole
// frame at full resolution), shadow/highlight at once. Each delivers the
// whole area, and the dust goes as defect removal alone takes it away: the
// simulator's dust is where the scan of the dusty film without defect
// removal leaves that of the dust-free film. (At the device a 1,000 dpi
// read and the quarter read of the same area are both taken at 2,700 dpi
// for the base library to reduce; what differs is what the defect-removal
// library works on: at 1,000 dpi it leaves about twice as much of the dust.)
TEST_F(RestoredDefectScans, LowResolutionScansReadAtAQuarterAndTheRestorationRunsTakeTheCleanedRows) {
  Open();
  struct Image {
    std::vector<uint8_t> bytes;
  };
  static constexpr int32_t kWidth = 640, kHeight = 480;
  const sim::FilmSettings dusty = sim::Film();
  sim::FilmSettings clean = dusty;
  clean.defects = 0;
  // One scan: its rows (8-bit RGB), and whether the device read the
  // quarter window with infrared: `quarterWidth` pixels at 1,350 dpi, or
  // twice as many at 2,700 dpi for the base library to halve.
  struct Scan {
    Image image;
    bool quarter = false;
  };
  auto scan = [&](bool dust, TVXScanParams p, uint32_t quarterWidth, Scan* out) {
    sim::SetFilm(dust ? dusty : clean);
    out->image.bytes.assign(size_t(kWidth) * kHeight * 3, 0);
    ScanRecorder r;
    r.onData = [out](const TVXStatusRecord& st) {
      ASSERT_EQ(st.bytesPerSample, 1);
      std::memcpy(&out->image.bytes[size_t(st.firstLine) * kWidth * 3], st.pixels, size_t(st.lineCount) * kWidth * 3);
    };
    const WindowWatch windows;
    ASSERT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, &p), 0);
    ExpectWholeArea(r, kWidth, kHeight);
    for (const sim::WindowRecord& w : windows.Taken()) {
      if (!w.scans || !w.infrared || !w.xRes) continue;
      const int64_t width = int64_t(w.width) * 1350 / w.xRes;
      if ((w.xRes == 1350 || w.xRes == 2700) && std::abs(width - int64_t(quarterWidth)) <= 1) out->quarter = true;
    }
  };
  // Inside the dust: the summed error the dust makes without defect
  // removal, and what is left of it with defect removal.
  struct Dust {
    double left = 0, dust = 0;
    uint64_t pixels = 0;
  };
  auto dust = [](const Scan* withoutClean, const Scan* withoutDusty, const Scan* clean, const Scan* got) {
    Dust d;
    for (size_t i = 0; i < clean->image.bytes.size(); i += 3) {
      int eDust = 0, eLeft = 0;
      for (int c = 0; c < 3; ++c) {
        eDust += std::abs(int(withoutDusty->image.bytes[i + c]) - int(withoutClean->image.bytes[i + c]));
        eLeft += std::abs(int(got->image.bytes[i + c]) - int(clean->image.bytes[i + c]));
      }
      if (eDust <= 24) continue;
      d.dust += eDust, d.left += eLeft, ++d.pixels;
    }
    return d;
  };
  auto area = [](uint32_t options, bool removal) {
    TVXScanParams p = DefectRemovalFinal(2, options);
    if (!removal) p.optionFlags &= ~uint32_t(TVX_OPTION_DEFECT_REMOVAL);
    p.bytesPerSample = 1;
    p.resolution = 1000;
    p.width = kWidth;
    p.height = kHeight;
    return p;
  };
  auto report = [](const char* what, const Dust& d) {
    std::printf("%s: %llu dust pixels, error %.1f -> %.1f per pixel\n", what,
                static_cast<unsigned long long>(d.pixels), d.dust / std::max<uint64_t>(d.pixels, 1),
                d.left / std::max<uint64_t>(d.pixels, 1));
  };

  // Defect removal alone: the measure the restorations are held to.
  Scan aloneClean, aloneDusty, aloneWithoutClean, aloneWithoutDusty;
  scan(false, area(0, true), 864, &aloneClean);
  scan(true, area(0, true), 864, &aloneDusty);
  scan(false, area(0, false), 864, &aloneWithoutClean);
  scan(true, area(0, false), 864, &aloneWithoutDusty);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(aloneDusty.quarter);
  const Dust alone = dust(&aloneWithoutClean, &aloneWithoutDusty, &aloneClean, &aloneDusty);
  report("defect removal alone", alone);
  ASSERT_GT(alone.pixels, 50u) << "the area must carry dust";

  // Faded colour: the first scan makes the frame's statistics at full
  // resolution; without its kept whole frame the next ones read the area.
  Scan first, fadedDusty, fadedClean, fadedWithoutClean, fadedWithoutDusty;
  scan(true, area(TVX_OPTION_FADED_COLOUR, true), 864, &first);
  EXPECT_FALSE(first.quarter) << "the first pass reads the whole frame at full resolution";
  ASSERT_TRUE(DeleteFileA((WorkFolder() + "Entire.raw").c_str()));
  scan(true, area(TVX_OPTION_FADED_COLOUR, true), 864, &fadedDusty);
  scan(false, area(TVX_OPTION_FADED_COLOUR, true), 864, &fadedClean);
  EXPECT_TRUE(fadedDusty.quarter) << "the area is read at a quarter of the full resolution";
  EXPECT_TRUE(fadedClean.quarter);
  // Without defect removal each film is read whole (a kept frame of the
  // other film would serve otherwise).
  RemoveWorkFiles();
  scan(false, area(TVX_OPTION_FADED_COLOUR, false), 864, &fadedWithoutClean);
  RemoveWorkFiles();
  scan(true, area(TVX_OPTION_FADED_COLOUR, false), 864, &fadedWithoutDusty);

  // Shadow/highlight: its image is the whole frame at 1,000 dpi (986 x
  // 1466), read at 1,350 dpi (1331 x 1979). Each scan makes it anew.
  Scan shadowDusty, shadowClean, shadowWithoutClean, shadowWithoutDusty;
  const std::pair<bool, bool> shadowScans[] = {{true, true}, {false, true}, {false, false}, {true, false}};
  Scan* const shadowOut[] = {&shadowDusty, &shadowClean, &shadowWithoutClean, &shadowWithoutDusty};
  for (size_t i = 0; i < 4; ++i) {
    RemoveWorkFiles();
    scan(shadowScans[i].first, area(TVX_OPTION_SHADOW_HIGHLIGHT, shadowScans[i].second), 1331, shadowOut[i]);
  }
  if (HasFatalFailure()) return;
  EXPECT_TRUE(shadowDusty.quarter);
  EXPECT_TRUE(shadowClean.quarter);

  const double aloneLeft = alone.left / alone.dust;
  const Dust faded = dust(&fadedWithoutClean, &fadedWithoutDusty, &fadedClean, &fadedDusty);
  const Dust shadow = dust(&shadowWithoutClean, &shadowWithoutDusty, &shadowClean, &shadowDusty);
  report("faded colour", faded);
  report("shadow/highlight", shadow);
  for (const auto& [what, d] : {std::pair{"faded colour", faded}, std::pair{"shadow/highlight", shadow}}) {
    ASSERT_GT(d.pixels, 50u) << what;
    EXPECT_LT(d.left / d.dust, 1.5 * aloneLeft)
        << what << ": the dust is cleaned as defect removal alone cleans it (" << aloneLeft << " of it left)";
  }
}

}  // namespace
}  // namespace tvx::scanlib::testing
