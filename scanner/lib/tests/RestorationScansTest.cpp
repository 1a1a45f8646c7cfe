// Scans with faded-colour restoration and grain reduction end to end:
// through TVXLib6813.dll, the restoration library, the real base library
// and the simulated scanner. The first scan of a frame reads it whole at
// full resolution into its work file; a second scan under the same
// conditions reads nothing from the device.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScanTestSupport.h"

namespace tvx::scanlib::testing {
namespace {

class RestorationScans : public ScanFixture {
 protected:
  void TearDown() override {
    SetEnvironmentVariableA("TVX_WORKFILE_NO_MAPPING", nullptr);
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
  static size_t ImageReads(uint32_t since) {
    size_t n = 0;
    for (const auto& cdb : CommandsSince(since)) n += IsImageRead(cdb) ? 1 : 0;
    return n;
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
    for (size_t i = 0; i + 1 < r.blocks.size(); ++i) EXPECT_EQ(r.blocks[i].last, 0) << i;
  }
  static std::vector<uint64_t> Hashes(const ScanRecorder& r) {
    std::vector<uint64_t> h;
    for (const ScanRecorder::Block& b : r.blocks) h.push_back(b.hash);
    return h;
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

}  // namespace
}  // namespace tvx::scanlib::testing
