// Scans with faded-colour restoration and grain reduction end to end:
// through TVXLib6813.dll, the restoration library, the real base library
// and the simulated scanner. The first scan of a frame reads it whole at
// full resolution into its work file; a second scan under the same
// conditions reads nothing from the device.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DataFolder.h"
#include "RestorationTestSupport.h"

namespace tvx::scanlib::testing {
namespace {

class RestorationScans : public RestorationFixture {
 protected:
  void TearDown() override {
    SetEnvironmentVariableA("TVX_WORKFILE_NO_MAPPING", nullptr);
    RestorationFixture::TearDown();
  }
  // A final scan of an area of frame 2 at half the full resolution.
  static TVXScanParams RestoredFinal() {
    TVXScanParams p = ScanParams(TVX_ACTION_FINAL_SCAN, 2);
    p.optionFlags = TVX_OPTION_FADED_COLOUR | TVX_OPTION_TONE_TABLES;
    p.fadedColourAmount = 60;
    p.originX = 300;
    p.originY = 500;
    p.width = 640;
    p.height = 480;
    p.resolution = 2700;
    return p;
  }
  // Cancels of final scans that read the frame anew (another sampling code
  // each time): one at call 2 or at call `firstPassCall`, both while the
  // frame is read, leaves its files stale, so that the next scan reads it
  // again; one at the first delivered block, in the processing pass, leaves
  // the kept frame and statistics.
  void CancelScansThatReadAnew(TVXScanParams p, int firstPassCall) {
    p.optionFlags |= TVX_OPTION_SAMPLE_COUNT;
    p.sampleCount = 2;
    const struct {
      int at;          // a call in the first pass
      size_t block;    // or a delivered block
      bool readAgain;
    } cases[] = {{2, 0, true}, {firstPassCall, 0, true}, {0, 1, false}};
    for (const auto& c : cases) {
      ScanRecorder r;
      r.cancelAt = c.at;
      r.cancelAtBlock = c.block;
      EXPECT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, &p), TVX_CANCELLED) << c.at;
      EXPECT_EQ(r.blocks.size(), c.block);
      ScanRecorder next;
      const uint32_t before = sim::CommandCount(0);
      EXPECT_EQ(Run(next, TVX_ACTION_FINAL_SCAN, &p), 0);
      EXPECT_EQ(ImageReads(before) > 0, c.readAgain) << "after a cancel at " << c.at << "/" << c.block;
      ExpectWholeArea(next, 640, 480);
      // Stale again for the next case.
      p.sampleCount = p.sampleCount == 2 ? 4 : 2;
    }
  }
};

TEST_F(RestorationScans, AFinalScanIsRestoredAndASecondOneReadsNothing) {
  Open();
  TVXScanParams p = RestoredFinal();
  ScanRecorder first;
  const uint32_t before = sim::CommandCount(0);
  ASSERT_EQ(Run(first, TVX_ACTION_FINAL_SCAN, &p), 0);
  ExpectWholeArea(first, 640, 480);
  EXPECT_GT(ImageReads(before), 0u);
  EXPECT_TRUE(WorkFileExists("Entire.raw"));
  EXPECT_TRUE(WorkFileExists("Stat02.raw"));
  EXPECT_FALSE(WorkFileExists("WorkImage.raw")) << "the padded work image goes after the run";

  ScanRecorder second;
  const uint32_t between = sim::CommandCount(0);
  ASSERT_EQ(Run(second, TVX_ACTION_FINAL_SCAN, &p), 0);
  EXPECT_EQ(ImageReads(between), 0u) << "the kept whole frame and statistics serve the scan";
  EXPECT_EQ(Hashes(second), Hashes(first)) << "the same rows";

  // Another sampling code makes the kept files stale: the frame is read again.
  p.optionFlags |= TVX_OPTION_SAMPLE_COUNT;
  p.sampleCount = 2;
  ScanRecorder third;
  const uint32_t again = sim::CommandCount(0);
  ASSERT_EQ(Run(third, TVX_ACTION_FINAL_SCAN, &p), 0);
  EXPECT_GT(ImageReads(again), 0u);
  ExpectWholeArea(third, 640, 480);
}

TEST_F(RestorationScans, MappedAndPositionedWorkFilesDeliverTheSameRows) {
  const RawDevice raw;  // two scans compared row for row
  Open();
  TVXScanParams p = RestoredFinal();
  ScanRecorder mapped;
  ASSERT_EQ(Run(mapped, TVX_ACTION_FINAL_SCAN, &p), 0);
  ASSERT_EQ(lib_.deleteScanner(0), 0);
  RemoveWorkFiles();
  DeleteFileA(PrefsFile().c_str());
  SetEnvironmentVariableA("TVX_WORKFILE_NO_MAPPING", "1");
  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
  ScanRecorder positioned;
  const uint32_t before = sim::CommandCount(0);
  ASSERT_EQ(Run(positioned, TVX_ACTION_FINAL_SCAN, &p), 0);
  EXPECT_GT(ImageReads(before), 0u) << "scanned anew";
  EXPECT_EQ(Hashes(positioned), Hashes(mapped));
}

// The restoration library works the processing pass on as many threads as
// TVX_RESTORE_THREADS says: eight deliver the rows of one, bit for bit, with
// faded colour and grain reduction together and with grain reduction alone
// (the kept frame and statistics serve the scans after the first).
TEST_F(RestorationScans, EightRestorationThreadsDeliverTheRowsOfOne) {
  const RawDevice raw;  // scans compared row for row
  Open();
  struct Case {
    const char* what;
    uint32_t options;
  } cases[] = {{"faded colour and grain", TVX_OPTION_FADED_COLOUR | TVX_OPTION_GRAIN_REDUCTION},
               {"grain", TVX_OPTION_GRAIN_REDUCTION}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVXScanParams p = RestoredFinal();
    p.optionFlags = c.options | TVX_OPTION_TONE_TABLES;
    p.grainLevel = 80;
    std::vector<uint64_t> rows[2];
    for (int i = 0; i < 2; ++i) {
      _putenv_s("TVX_RESTORE_THREADS", i == 0 ? "1" : "8");
      ScanRecorder r;
      const int32_t result = Run(r, TVX_ACTION_FINAL_SCAN, &p);
      _putenv_s("TVX_RESTORE_THREADS", "");
      ASSERT_EQ(result, 0);
      ExpectWholeArea(r, 640, 480);
      rows[i] = Hashes(r);
    }
    EXPECT_EQ(rows[1], rows[0]);
  }
}

TEST_F(RestorationScans, APrescanIsRestored) {
  Open();
  TVXScanParams p = ScanParams(TVX_ACTION_PRESCAN, 3);
  p.optionFlags = TVX_OPTION_FADED_COLOUR | TVX_OPTION_TONE_TABLES;
  p.fadedColourAmount = 50;
  ScanRecorder r;
  ASSERT_EQ(Run(r, TVX_ACTION_PRESCAN, &p), 0);
  ExpectWholeArea(r, 666, 990);
}

TEST_F(RestorationScans, ACancelEndsTheScanWith8AndTheNextScanStartsAfresh) {
  Open();
  TVXScanParams p = RestoredFinal();
  ScanRecorder cancelled;
  cancelled.cancelAt = 6;
  const DWORD started = GetTickCount();
  EXPECT_EQ(Run(cancelled, TVX_ACTION_FINAL_SCAN, &p), TVX_CANCELLED);
  std::printf("cancelled after %lu ms\n", GetTickCount() - started);
  EXPECT_FALSE(WorkFileExists("WorkImage.raw"));
  ScanRecorder next;
  ASSERT_EQ(Run(next, TVX_ACTION_FINAL_SCAN, &p), 0);
  ExpectWholeArea(next, 640, 480);
}

// A cancel at any of the program's callbacks ends the scan with 8 soon
// after, with every thread joined and the work files closed. A cancel while
// the frame is read leaves its files stale, so the next scan reads it
// again; one in the processing pass leaves the kept frame and statistics.
TEST_F(RestorationScans, ACancelAtEveryCallbackEndsWith8) {
  Open();
  TVXScanParams p = RestoredFinal();
  ScanRecorder whole;
  int firstDataCall = 0;
  whole.onData = [&](const TVXStatusRecord&) {
    if (!firstDataCall) firstDataCall = whole.calls;
  };
  ASSERT_EQ(Run(whole, TVX_ACTION_FINAL_SCAN, &p), 0);
  ASSERT_GT(firstDataCall, 6) << "the first pass makes calls of its own";
  ScanRecorder kept;
  ASSERT_EQ(Run(kept, TVX_ACTION_FINAL_SCAN, &p), 0);
  CancelAtEveryCallback("a kept frame's scan", kept.calls, 5,
                        [&](ScanRecorder& r) { return Run(r, TVX_ACTION_FINAL_SCAN, &p); });
  ExpectClosed({"Entire.raw", "Stat02.raw"});
  CancelScansThatReadAnew(p, 6);
}

// A restored prescan of a frame whose whole image is kept: each prescan
// without the store's byte reads the frame's prescan for its restoration
// values and statistics region, as the exposure is not what they depend on,
// and computes its statistics anew from the kept file, over at least a
// quarter of the frame; with the byte, the kept values and statistics
// serve it. A cancel at any call ends it with 8: at each call of the
// prescan read and the first slices of the statistics pass, and at each
// call of a prescan that the kept files serve (a cancel at every slice of a
// statistics pass over the region would take the sweep many minutes).
TEST_F(RestorationScans, ACancelAtEveryCallbackOfARestoredPrescanEndsWith8) {
  Open();
  TVXScanParams p = ScanParams(TVX_ACTION_PRESCAN, 3);
  p.optionFlags = TVX_OPTION_FADED_COLOUR | TVX_OPTION_TONE_TABLES;
  p.fadedColourAmount = 50;
  ScanRecorder first;
  ASSERT_EQ(Run(first, TVX_ACTION_PRESCAN, &p), 0);
  ScanRecorder again;
  uint32_t before = sim::Snapshot(0).scansStarted;
  ASSERT_EQ(Run(again, TVX_ACTION_PRESCAN, &p), 0);
  EXPECT_EQ(sim::Snapshot(0).scansStarted - before, 1u)
      << "the frame's prescan for its values; the kept whole frame serves the rest";
  EXPECT_EQ(Hashes(again), Hashes(first));
  ExpectWholeArea(again, 666, 990);
  // The statistics pass's first slice is the first call past 0 percent.
  const auto started = std::find_if(again.percents.begin(), again.percents.end(), [](uint8_t v) { return v > 0; });
  ASSERT_NE(started, again.percents.end());
  const int readCalls = int(started - again.percents.begin()) + 3;
  CancelAtEveryCallback("a restored prescan's read and first statistics", readCalls, 3,
                        [&](ScanRecorder& r) { return Run(r, TVX_ACTION_PRESCAN, &p); });

  // With the byte: a prescan makes the statistics a cancelled one left
  // undone, and the next is served by the kept files alone.
  p.sampleMode = 1;
  ScanRecorder settled;
  ASSERT_EQ(Run(settled, TVX_ACTION_PRESCAN, &p), 0);
  ScanRecorder kept;
  before = sim::Snapshot(0).scansStarted;
  ASSERT_EQ(Run(kept, TVX_ACTION_PRESCAN, &p), 0);
  EXPECT_EQ(sim::Snapshot(0).scansStarted - before, 0u) << "the kept values and files serve the prescan";
  ExpectWholeArea(kept, 666, 990);
  CancelAtEveryCallback("a restored prescan from its kept files", kept.calls, 3,
                        [&](ScanRecorder& r) { return Run(r, TVX_ACTION_PRESCAN, &p); });
  ExpectClosed({"Entire.raw", "Stat03.raw"});
}

TEST_F(RestorationScans, AWorkFolderThatCannotBeMadeEndsTheScanWith21) {
  Open();
  // A file where the work folder belongs.
  CreateDirectoryA((folder_.Home() + "\\Prefs").c_str(), nullptr);
  const std::string blocker = folder_.Home() + "\\Prefs\\MORV";
  HANDLE h = CreateFileA(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  TVXScanParams p = RestoredFinal();
  ScanRecorder r;
  EXPECT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, &p), TVX_ERR_FILE_OPEN);
  EXPECT_TRUE(r.blocks.empty());
  DeleteFileA(blocker.c_str());
}

// A data folder in which the work folder cannot be made at all (a file
// stands where its settings folder belongs): the scan ends with 1 before the
// film moves or a read starts, with faded colour as with shadow/highlight.
// (A data folder that is gone altogether is no longer such a case: the
// libraries then keep their files beside the program.)
TEST_F(RestorationScans, AWorkFolderThatCannotBeCreatedEndsTheScanBeforeTheFilmMoves) {
  Open();
  const TVXScanParams restored = RestoredFinal();
  TVXScanParams shadow = restored;
  shadow.optionFlags = TVX_OPTION_SHADOW_HIGHLIGHT | TVX_OPTION_TONE_TABLES;
  SetRestorationAmounts(&shadow);
  shadow.bytesPerSample = 1;
  const std::string blocked = folder_.Home() + "\\blocked";
  CreateDirectoryA(blocked.c_str(), nullptr);
  HANDLE h = CreateFileA((blocked + "\\Prefs").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  folder_.SetHome(blocked);
  for (TVXScanParams p : {restored, shadow}) {
    ScanRecorder r;
    const uint32_t before = sim::CommandCount(0);
    const uint8_t position = sim::HolderPosition(0);
    EXPECT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, &p), TVX_ERR_UNKNOWN) << p.optionFlags;
    EXPECT_TRUE(r.blocks.empty());
    for (const auto& cdb : CommandsSince(before)) {
      EXPECT_FALSE(IsHolderMove(cdb)) << "the film moved";
      EXPECT_FALSE(IsImageRead(cdb)) << "a read started";
    }
    EXPECT_EQ(sim::HolderPosition(0), position);
  }
  folder_.UseHome();
}

// Shadow/highlight on the same area, 8-bit as that run requires, at a
// quarter of the full resolution: the run's whole frame (at the scan's
// resolution) stays small, and the area still lies well inside it.
TVXScanParams ShadowFinal(uint32_t restoration) {
  TVXScanParams p = ScanParams(TVX_ACTION_FINAL_SCAN, 2);
  p.optionFlags = TVX_OPTION_SHADOW_HIGHLIGHT | TVX_OPTION_TONE_TABLES | restoration;
  SetRestorationAmounts(&p);
  p.bytesPerSample = 1;
  p.originX = 300;
  p.originY = 500;
  p.width = 640;
  p.height = 480;
  p.resolution = 1350;
  return p;
}

TEST_F(RestorationScans, ShadowHighlightAloneAndCombinedComplete) {
  Open();
  TVXScanParams plain = ShadowFinal(0);
  plain.optionFlags = TVX_OPTION_TONE_TABLES;
  ScanRecorder untouched;
  ASSERT_EQ(Run(untouched, TVX_ACTION_FINAL_SCAN, &plain), 0);
  const struct {
    const char* name;
    uint32_t restoration;
  } cases[] = {{"shadow/highlight", 0},
               {"with faded colour", TVX_OPTION_FADED_COLOUR},
               {"with grain reduction", TVX_OPTION_GRAIN_REDUCTION},
               {"with both", TVX_OPTION_FADED_COLOUR | TVX_OPTION_GRAIN_REDUCTION}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveWorkFiles();
    TVXScanParams p = ShadowFinal(c.restoration);
    ScanRecorder r;
    ASSERT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, &p), 0);
    ExpectWholeArea(r, 640, 480);
    for (const ScanRecorder::Block& b : r.blocks) EXPECT_EQ(b.bytes, 1);
    EXPECT_NE(Hashes(r), Hashes(untouched)) << "the run changes the picture";
    EXPECT_TRUE(WorkFileExists("EntireZEL.raw"));
    EXPECT_TRUE(WorkFileExists("StatZEL02.raw"));
    EXPECT_EQ(WorkFileExists("Entire.raw"), c.restoration != 0);
    EXPECT_FALSE(WorkFileExists("WorkImage.raw"));
    if (c.restoration) {
      // The four passes end at 25, 50, 75 and 100 percent. The program sees
      // the percent only at the library's calls (the progress watch polls
      // it), so a pass that ends between two of them may go unseen; the
      // last one is always seen.
      std::vector<uint8_t> steps;
      for (uint8_t percent : r.percents)
        if (percent % 25 == 0 && percent && (steps.empty() || steps.back() != percent)) steps.push_back(percent);
      ASSERT_FALSE(steps.empty());
      EXPECT_EQ(steps.back(), 100);
      for (size_t i = 1; i < r.percents.size(); ++i)
        EXPECT_GE(r.percents[i], r.percents[i - 1]) << "the percent never goes back";
    }
  }
}

// Shadow/highlight on an index scan: every frame's thumbnail goes through
// its own run and comes as the frame's one block, the picture of the plain
// index scan's thumbnail with its tones changed by the run. Nothing the
// runs made is kept for the frames: a final scan afterwards reads its frame.
TEST_F(RestorationScans, AnIndexScanWithShadowHighlightDeliversEveryFrameThroughTheRun) {
  Open();
  auto record = [](ScanRecorder& program, std::vector<std::vector<uint8_t>>* images) {
    program.onData = [images](const TVXStatusRecord& s) {
      const auto* px = static_cast<const uint8_t*>(s.pixels);
      images->emplace_back(px, px + size_t(s.pixelsPerLine) * s.lineCount * s.channels);
    };
  };
  TVXScanParams plain = ScanParams(TVX_ACTION_INDEX_SCAN, 3);
  plain.optionFlags = TVX_OPTION_TONE_TABLES;
  ScanRecorder untouched;
  std::vector<std::vector<uint8_t>> before;
  record(untouched, &before);
  ASSERT_EQ(Run(untouched, TVX_ACTION_INDEX_SCAN, &plain), 0);
  ASSERT_EQ(before.size(), 6u);

  TVXScanParams p = ScanParams(TVX_ACTION_INDEX_SCAN, 3);
  p.optionFlags = TVX_OPTION_SHADOW_HIGHLIGHT | TVX_OPTION_TONE_TABLES;
  SetRestorationAmounts(&p);
  ScanRecorder program;
  std::vector<std::vector<uint8_t>> after;
  record(program, &after);
  ASSERT_EQ(Run(program, TVX_ACTION_INDEX_SCAN, &p), 0);
  ASSERT_EQ(program.blocks.size(), 6u);
  ASSERT_EQ(after.size(), 6u);
  EXPECT_EQ(p.frameNumber, 6) << "the frame number stays at the last frame";
  for (size_t i = 0; i < 6; ++i) {
    const ScanRecorder::Block& b = program.blocks[i];
    EXPECT_EQ(b.width, 666) << i;
    EXPECT_EQ(b.lines, 990) << i;
    EXPECT_EQ(b.first, 0) << i;
    EXPECT_EQ(b.last, 1) << "every frame is the last block of its frame";
    EXPECT_EQ(b.bytes, 1) << i;
    EXPECT_EQ(b.channels, 3) << i;
    EXPECT_EQ(b.current, int16_t(i + 1));
    EXPECT_EQ(b.total, 6);
    ASSERT_EQ(after[i].size(), before[i].size()) << i;
    // The same picture, as it was taken: the luminance of the two agrees
    // pixel for pixel far better than with the plain thumbnail turned
    // upside down; and the run changed its tones.
    const size_t pixels = before[i].size() / 3;
    const size_t width = 666, lines = 990;
    auto luminance = [](const uint8_t* px) { return 0.3 * px[0] + 0.59 * px[1] + 0.11 * px[2]; };
    std::vector<double> x(pixels), y(pixels), turned(pixels);
    double difference = 0;
    for (size_t k = 0; k < pixels; ++k) {
      x[k] = luminance(&before[i][3 * k]);
      y[k] = luminance(&after[i][3 * k]);
      const size_t row = k / width, column = k % width;
      turned[k] = luminance(&before[i][3 * ((lines - 1 - row) * width + (width - 1 - column))]);
      difference += std::fabs(x[k] - y[k]);
    }
    difference /= double(pixels);
    auto correlation = [&](const std::vector<double>& a, const std::vector<double>& b) {
      double ma = 0, mb = 0;
      for (size_t k = 0; k < pixels; ++k) ma += a[k], mb += b[k];
      ma /= double(pixels), mb /= double(pixels);
      double sab = 0, saa = 0, sbb = 0;
      for (size_t k = 0; k < pixels; ++k) {
        sab += (a[k] - ma) * (b[k] - mb);
        saa += (a[k] - ma) * (a[k] - ma);
        sbb += (b[k] - mb) * (b[k] - mb);
      }
      return sab / std::sqrt(saa * sbb);
    };
    const double same = correlation(x, y), upsideDown = correlation(turned, y);
    std::printf("index frame %zu: luminance correlation %.3f (plain turned: %.3f), mean change %.1f levels\n", i + 1,
                same, upsideDown, difference);
    EXPECT_GT(same, 0.85) << "frame " << i + 1;
    EXPECT_GT(same, upsideDown + 0.3) << "frame " << i + 1;
    EXPECT_GT(difference, 1.0) << "frame " << i + 1 << ": the run changes the picture";
    EXPECT_NE(after[i], before[i]) << "frame " << i + 1;
  }
  // The raw-data store keeps every frame's thumbnail as the plain index
  // scan keeps it.
  for (int f = 1; f <= 6; ++f)
    EXPECT_EQ(tvx::base::testing::ReadBytes(StoreFile(f)).size(), 666u * 990 * 3 * 2) << "frame " << f;
  EXPECT_FALSE(WorkFileExists("EntireZEL.raw"));
  for (const char* name : {"StatZEL01.raw", "StatZEL03.raw", "StatZEL06.raw", "WorkImage.raw"})
    EXPECT_FALSE(WorkFileExists(name)) << name;

  TVXScanParams f = ShadowFinal(0);
  f.frameNumber = 1;
  ScanRecorder final;
  const uint32_t commands = sim::CommandCount(0);
  ASSERT_EQ(Run(final, TVX_ACTION_FINAL_SCAN, &f), 0);
  EXPECT_GT(ImageReads(commands), 0u) << "the index scan's thumbnails stand for no frame";
  ExpectWholeArea(final, 640, 480);
}

TEST_F(RestorationScans, ASecondShadowHighlightScanReadsNothingAndAnotherSamplingReadsAgain) {
  Open();
  TVXScanParams p = ShadowFinal(0);
  ScanRecorder first;
  const uint32_t before = sim::CommandCount(0);
  ASSERT_EQ(Run(first, TVX_ACTION_FINAL_SCAN, &p), 0);
  EXPECT_GT(ImageReads(before), 0u);
  ScanRecorder second;
  const uint32_t between = sim::CommandCount(0);
  ASSERT_EQ(Run(second, TVX_ACTION_FINAL_SCAN, &p), 0);
  EXPECT_EQ(ImageReads(between), 0u) << "the kept frame and statistics serve the scan";
  EXPECT_EQ(Hashes(second), Hashes(first));
  // Another area of the kept frame is cut from it, unread.
  p.originX = 100;
  ScanRecorder moved;
  const uint32_t later = sim::CommandCount(0);
  ASSERT_EQ(Run(moved, TVX_ACTION_FINAL_SCAN, &p), 0);
  EXPECT_EQ(ImageReads(later), 0u);
  ExpectWholeArea(moved, 640, 480);
  p.optionFlags |= TVX_OPTION_SAMPLE_COUNT;
  p.sampleCount = 2;
  ScanRecorder third;
  const uint32_t again = sim::CommandCount(0);
  ASSERT_EQ(Run(third, TVX_ACTION_FINAL_SCAN, &p), 0);
  EXPECT_GT(ImageReads(again), 0u) << "another sampling code makes the kept files stale";
  ExpectWholeArea(third, 640, 480);
}

// Prescans with shadow/highlight, alone and after faded colour; the
// prescan's shadow/highlight files and the final scan's coexist.
TEST_F(RestorationScans, ShadowHighlightPrescansCompleteAndKeepTheirOwnFiles) {
  Open();
  for (uint32_t restoration : {0u, uint32_t(TVX_OPTION_FADED_COLOUR)}) {
    SCOPED_TRACE(restoration);
    RemoveWorkFiles();
    TVXScanParams p = ShadowFinal(restoration);
    p.frameNumber = 3;
    p.originX = p.originY = p.width = p.height = 0;
    p.resolution = 0;
    p.width = 666;
    p.height = 990;
    ScanRecorder r;
    ASSERT_EQ(Run(r, TVX_ACTION_PRESCAN, &p), 0);
    ExpectWholeArea(r, 666, 990);
    for (const ScanRecorder::Block& b : r.blocks) EXPECT_EQ(b.bytes, 1);
    EXPECT_TRUE(WorkFileExists("PreEntireZEL.raw"));
    EXPECT_TRUE(WorkFileExists("PreStatZEL03.raw"));
    TVXScanParams f = ShadowFinal(restoration);
    f.frameNumber = 3;
    ScanRecorder final;
    ASSERT_EQ(Run(final, TVX_ACTION_FINAL_SCAN, &f), 0);
    ExpectWholeArea(final, 640, 480);
    EXPECT_TRUE(WorkFileExists("EntireZEL.raw"));
    EXPECT_TRUE(WorkFileExists("StatZEL03.raw"));
    if (!restoration) {
      EXPECT_TRUE(WorkFileExists("PreEntireZEL.raw")) << "the prescan's files stay";
      EXPECT_TRUE(WorkFileExists("PreStatZEL03.raw"));
    }
  }
}

// A shadow/highlight prescan matched into a display profile that is not
// there: the rows cannot be converted while the frame streams into the
// run's image, the prescan ends with the profile's code, and record B keeps
// no image of the frame (a later scan would reuse unconverted rows).
TEST_F(RestorationScans, AColourMatchFailureWhileTheFrameStreamsEndsTheScanAndKeepsNothing) {
  CopyProfiles();
  Open();
  TVXScanParams p = ShadowFinal(0);
  p.frameNumber = 3;
  p.originX = p.originY = 0;
  p.resolution = 0;
  p.width = 666;
  p.height = 990;
  p.optionFlags |= TVX_OPTION_COLOUR_MATCHING;
  p.colourSpace = 24;
  const std::string missing = folder_.Home() + "\\Profile\\NoSuchDisplay.icc";
  p.profilePath = missing.c_str();
  ScanRecorder r;
  EXPECT_EQ(Run(r, TVX_ACTION_PRESCAN, &p), TVX_ERR_PROFILE_NOT_FOUND);
  EXPECT_TRUE(r.blocks.empty());
  const std::vector<uint8_t> prefs = StoredPrefs();
  constexpr size_t kRecordB = kRecordA + 1144;
  uint32_t keptKind = 0;
  std::memcpy(&keptKind, prefs.data() + kRecordB + 4, sizeof keptKind);
  EXPECT_EQ(keptKind, 0u) << "record B marks the unconverted image as kept";
}

TEST_F(RestorationScans, AFailedFadedColourRunPreventsTheShadowHighlightRun) {
  Open();
  // A folder where the faded-colour run's whole frame belongs.
  CreateDirectoryA((folder_.Home() + "\\Prefs").c_str(), nullptr);
  CreateDirectoryA(WorkFolder().c_str(), nullptr);
  ASSERT_TRUE(CreateDirectoryA((WorkFolder() + "Entire.raw").c_str(), nullptr));
  TVXScanParams p = ShadowFinal(TVX_OPTION_FADED_COLOUR);
  ScanRecorder r;
  EXPECT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, &p), TVX_ERR_FILE_OPEN);
  EXPECT_TRUE(r.blocks.empty());
  EXPECT_FALSE(WorkFileExists("EntireZEL.raw")) << "no shadow/highlight run";
  EXPECT_FALSE(WorkFileExists("StatZEL02.raw"));
  RemoveDirectoryA((WorkFolder() + "Entire.raw").c_str());
}

// A cancel at any call of a shadow/highlight scan ends it with 8, every
// thread joined and every work file closed; one while the frame is read
// leaves its files stale, so the next scan reads it again.
TEST_F(RestorationScans, ACancelAtEveryCallbackOfAShadowHighlightScanEndsWith8) {
  Open();
  TVXScanParams p = ShadowFinal(0);
  ScanRecorder whole;
  ASSERT_EQ(Run(whole, TVX_ACTION_FINAL_SCAN, &p), 0);
  // A scan of the kept frame: statistics and processing from the files.
  p.originX = 100;
  ScanRecorder kept;
  ASSERT_EQ(Run(kept, TVX_ACTION_FINAL_SCAN, &p), 0);
  CancelAtEveryCallback("a shadow/highlight scan", kept.calls, 3,
                        [&](ScanRecorder& r) { return Run(r, TVX_ACTION_FINAL_SCAN, &p); });
  ExpectClosed({"EntireZEL.raw", "StatZEL02.raw"});
  CancelScansThatReadAnew(p, 5);
}

// The delivered 16-bit RGB rows of a scan, in image order.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint16_t> samples;
};

// The colour error of a picture against the clean one: the mean distance
// of each pixel's chromaticity (r and b shares of r + g + b), in percent,
// so that a change of overall brightness does not count.
double ColourError(const Picture& a, const Picture& clean) {
  double sum = 0.0;
  size_t n = 0;
  for (size_t i = 0; i + 2 < a.samples.size() && i + 2 < clean.samples.size(); i += 3) {
    const double sa = 1.0 + a.samples[i] + a.samples[i + 1] + a.samples[i + 2];
    const double sc = 1.0 + clean.samples[i] + clean.samples[i + 1] + clean.samples[i + 2];
    sum += std::fabs(a.samples[i] / sa - clean.samples[i] / sc) + std::fabs(a.samples[i + 2] / sa - clean.samples[i + 2] / sc);
    ++n;
  }
  return n ? 100.0 * sum / n : 0.0;
}

// Noise: the mean absolute difference of horizontally neighbouring samples
// of the green channel, in 16-bit levels.
double Noise(const Picture& p) {
  double sum = 0.0;
  size_t n = 0;
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 1; x < p.width; ++x) {
      const size_t i = (size_t(y) * p.width + x) * 3 + 1;
      sum += std::fabs(double(p.samples[i]) - p.samples[i - 3]);
      ++n;
    }
  return n ? sum / n : 0.0;
}

// The picture with each channel scaled so that its mean matches the clean
// picture's: what is left of the colour error is not an overall cast.
Picture Balanced(const Picture& a, const Picture& clean) {
  double sa[3] = {}, sc[3] = {};
  for (size_t i = 0; i < a.samples.size() && i < clean.samples.size(); ++i) {
    sa[i % 3] += a.samples[i];
    sc[i % 3] += clean.samples[i];
  }
  Picture b = a;
  for (size_t i = 0; i < b.samples.size(); ++i) {
    const double g = sa[i % 3] > 0 ? sc[i % 3] / sa[i % 3] : 1.0;
    b.samples[i] = uint16_t(std::min(65535.0, b.samples[i] * g + 0.5));
  }
  return b;
}

class RestorationQuality : public RestorationScans {
 protected:
  Picture Scan(uint8_t fading, uint32_t options) {
    sim::FilmSettings film = sim::Film();
    film.fadingPercent = fading;
    film.kind = sim::FilmKind::kPositive;   // slides show fading most
    sim::SetFilm(film);
    RemoveWorkFiles();
    TVXScanParams p = RestoredFinal();
    p.filmKind = TVX_FILM_COLOUR_POSITIVE;
    // Linear samples in every case, so that the pictures compare: the
    // program's tables flag (without tables) only where restoration asks
    // for it.
    p.optionFlags = options | ((options & TVX_OPTION_FADED_COLOUR) ? uint32_t(TVX_OPTION_TONE_TABLES) : 0u);
    p.bytesPerSample = 2;
    p.grainLevel = 80;
    Picture picture;
    picture.width = p.width;
    picture.height = p.height;
    picture.samples.assign(size_t(p.width) * p.height * 3, 0);
    ScanRecorder r;
    r.onData = [&](const TVXStatusRecord& s) {
      if (s.bytesPerSample != 2) return;
      const size_t row = size_t(s.pixelsPerLine) * 3;
      std::memcpy(picture.samples.data() + size_t(s.firstLine) * row, s.pixels, row * s.lineCount * 2);
    };
    EXPECT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, &p), 0);
    return picture;
  }
};

TEST_F(RestorationQuality, FadedColourAndGrainFigures) {
  Open();
  const sim::FilmSettings original = sim::Film();
  const Picture clean = Scan(0, 0);
  const Picture faded = Scan(60, 0);
  const Picture restored = Scan(60, TVX_OPTION_FADED_COLOUR);
  const Picture restoredClean = Scan(0, TVX_OPTION_FADED_COLOUR);
  const Picture grainy = Scan(0, 0);
  const Picture smoothed = Scan(0, TVX_OPTION_GRAIN_REDUCTION);
  sim::SetFilm(original);
  const double before = ColourError(faded, clean), after = ColourError(restored, clean);
  std::printf("colour error against the unfaded slide (60 %% fading), mean chromaticity distance in %%: "
              "before %.2f, after %.2f\n", before, after);
  std::printf("the same, each channel first scaled to the clean picture's mean: before %.2f, after %.2f; "
              "restoring the unfaded slide moves it by %.2f (balanced %.2f)\n",
              ColourError(Balanced(faded, clean), clean), ColourError(Balanced(restored, clean), clean),
              ColourError(restoredClean, clean), ColourError(Balanced(restoredClean, clean), clean));
  std::printf("noise (green, neighbour difference): grain reduction off %.1f, on %.1f levels\n", Noise(grainy),
              Noise(smoothed));
  // Figures for the record: what the restoration library makes of the
  // simulated slide is its own affair; the rows it gets are checked
  // against its own host elsewhere.
  EXPECT_TRUE(std::isfinite(before) && std::isfinite(after));
  EXPECT_NE(restored.samples, faded.samples);
  EXPECT_NE(smoothed.samples, grainy.samples);
}

}  // namespace
}  // namespace tvx::scanlib::testing
