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
#include <string>
#include <vector>

#include "ScanTestSupport.h"

namespace tvx::scanlib::testing {
namespace {

class RestoredDefectScans : public ScanFixture {
 protected:
  void SetUp() override {
    ScanFixture::SetUp();
    sim::FilmSettings dusty = film_;
    dusty.defects = 1;
    sim::SetFilm(dusty);
  }
  void TearDown() override {
    sim::SetFilm(film_);
    ScanFixture::TearDown();
    RemoveWorkFiles();
  }
  std::string WorkFolder() const { return folder_.Home() + "\\Prefs\\MORV\\"; }
  void RemoveWorkFiles() {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((WorkFolder() + "*.raw").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      do DeleteFileA((WorkFolder() + found.cFileName).c_str());
      while (FindNextFileA(h, &found));
      FindClose(h);
    }
    RemoveDirectoryA(WorkFolder().c_str());
  }
  bool WorkFileExists(const char* name) const {
    return GetFileAttributesA((WorkFolder() + name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  static void ExpectWholeArea(const ScanRecorder& r, int32_t width, int32_t height) {
    ASSERT_FALSE(r.blocks.empty());
    int32_t rows = 0;
    for (const ScanRecorder::Block& b : r.blocks) {
      EXPECT_EQ(b.width, width);
      EXPECT_EQ(b.first, rows) << "blocks in order";
      rows += b.lines;
    }
    EXPECT_EQ(rows, height);
    EXPECT_EQ(r.blocks.back().last, 1);
  }
  // A final scan of a small area of frame `frame` at half the full
  // resolution, with defect removal and `options`.
  static TVXScanParams Final(int16_t frame, uint32_t options) {
    TVXScanParams p = ScanParams(TVX_ACTION_FINAL_SCAN, frame);
    p.optionFlags = TVX_OPTION_DEFECT_REMOVAL | TVX_OPTION_TONE_TABLES | options;
    p.defectRemovalLevel = 10;
    p.fadedColourAmount = 60;
    p.grainLevel = 50;
    p.shadowLevel = 160;
    p.highlightLevel = 80;
    p.shadowHighlightThreshold = 40;
    p.originX = 300;
    p.originY = 500;
    p.width = 320;
    p.height = 240;
    p.resolution = 2700;
    return p;
  }
  const sim::FilmSettings film_ = sim::Film();
};

TEST_F(RestoredDefectScans, SmokeKap) {
  Open();
  TVXScanParams p = Final(2, TVX_OPTION_FADED_COLOUR);
  ScanRecorder r;
  const DWORD t0 = GetTickCount();
  ASSERT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, &p), 0);
  std::printf("kap+dr %lu ms\n", GetTickCount() - t0);
  ExpectWholeArea(r, 320, 240);
  EXPECT_TRUE(WorkFileExists("Entire.raw"));
  // Another frame, then this one again: the statistics are kept, the whole frame is not.
  TVXScanParams q = Final(3, TVX_OPTION_FADED_COLOUR);
  ScanRecorder other;
  ASSERT_EQ(Run(other, TVX_ACTION_FINAL_SCAN, &q), 0);
  ScanRecorder again;
  const DWORD t1 = GetTickCount();
  ASSERT_EQ(Run(again, TVX_ACTION_FINAL_SCAN, &p), 0);
  std::printf("pass 2 from the stream %lu ms\n", GetTickCount() - t1);
  ExpectWholeArea(again, 320, 240);
}

TEST_F(RestoredDefectScans, SmokeKapZel) {
  Open();
  TVXScanParams p = Final(2, TVX_OPTION_FADED_COLOUR | TVX_OPTION_SHADOW_HIGHLIGHT);
  ScanRecorder r;
  ASSERT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, &p), 0);
  ExpectWholeArea(r, 320, 240);
}

TEST_F(RestoredDefectScans, SmokeZel) {
  Open();
  TVXScanParams p = Final(2, TVX_OPTION_SHADOW_HIGHLIGHT);
  ScanRecorder r;
  ASSERT_EQ(Run(r, TVX_ACTION_FINAL_SCAN, &p), 0);
  ExpectWholeArea(r, 320, 240);
}

TEST_F(RestoredDefectScans, SmokePrescan) {
  Open();
  TVXScanParams p = ScanParams(TVX_ACTION_PRESCAN, 3);
  p.optionFlags = TVX_OPTION_DEFECT_REMOVAL | TVX_OPTION_FADED_COLOUR | TVX_OPTION_TONE_TABLES;
  p.defectRemovalLevel = 10;
  p.fadedColourAmount = 50;
  ScanRecorder r;
  ASSERT_EQ(Run(r, TVX_ACTION_PRESCAN, &p), 0);
  ExpectWholeArea(r, 666, 990);
}

}  // namespace
}  // namespace tvx::scanlib::testing
