// The run of final scans to files on the shared batch queue: names, the
// preferences each scan runs with, tone tables, where a run stops, and the
// user interface around it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BatchQueue.h"
#include "EasyBatch.h"
#include "EasyFilmHolderTable.h"
#include "EasyPreferences.h"
#include "EasyTestSupport.h"
#include "FilmSelection.h"
#include "ImageTypes.h"
#include "MainWindowLink.h"
#include "TestHome.h"

namespace {

// Stands in for the dialogs a batch run opens. Each scan hands back a small image made in memory
// and each export only notes the path and quality it was given, so a test can read what the run
// asked for. The two counters let a test make a chosen scan or export answer IDCANCEL.
class RecordingProgress : public CBatchProgressDialogs {
public:
  int RunFinalScan(CBatchEntry& entry, CImageData& image) override {
    // Tested before it is lowered: with scansLeft at 1 the first scan succeeds and the second is
    // refused. A refused scan records nothing and leaves the image as it was.
    if (scansLeft-- <= 0) return IDCANCEL;
    scannedFrames.push_back(entry.m_setting.m_frameNumber);
    // Read from the global block while the scan runs, so it shows the preferences in force at that
    // moment rather than those stored in the entry.
    depthsSeen.push_back(easy::GetPreferences().Word(easy::kPrefColourDepth));
    image.Create(CImageData::kHeap, SIZE{8, 4}, sixteenBits ? kImageRgb16 : kImageRgb8, FALSE, nullptr, nullptr,
                 300, 300, 100, FALSE);
    return IDOK;
  }
  int RunExport(const CString& path, CImageData& image) override {
    // Noted before the budget is looked at, so a cancelled export leaves its name in the list too.
    names.emplace_back(path.Str());
    qualities.push_back(image.GetQuality());
    return exportsLeft-- > 0 ? IDOK : IDCANCEL;
  }

  bool sixteenBits = false;
  int scansLeft = 1000;
  int exportsLeft = 1000;
  std::vector<int32_t> scannedFrames, depthsSeen, qualities;
  std::vector<std::string> names;
};

class RecordingWindow : public CMainWindowLink {
public:
  void SendCommand(UINT command) override { commands.push_back(command); }
  std::vector<UINT> commands;
};

class EasyBatch : public testing::Test {
protected:
  // The list gets eight frames although the holder reports six, so indexes 0 to 7, frame numbers 1
  // to 8, can be queued.
  EasyBatch() {
    UseProgramRegistryKey();
    EXPECT_NE(OpenEasyScanner(), nullptr);
    fake.IdleState().holderState = 2;
    fake.IdleState().frameCount = 6;
    SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
    easy::CreateDefaultFilmFrame();
    easy::RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 8);
    easy::CreateEasyBatchQueue();
    SetBatchProgressDialogs(&progress);
    SetBatchMainWindow(&window);
  }
  // The body runs before the members are destroyed, so the batch code drops its pointers to
  // progress and window while both still exist.
  ~EasyBatch() override {
    SetBatchProgressDialogs(nullptr);
    SetBatchMainWindow(nullptr);
    DeleteBatchQueue();
    easy::ReleaseFilmHolderTable();
  }
  // Queues the frames at the indexes with the global block.
  void Queue(std::initializer_list<int> indexes) {
    // A failed ASSERT leaves only this helper; the calling test carries on.
    for (int i : indexes) ASSERT_TRUE(AddBatchEntryForFrame(i, easy::GetPreferences()));
  }

  EasyGlobals globals;
  FakeScannerLibrary fake;
  RecordingMessageSink sink;
  TestHome home;
  RecordingProgress progress;
  RecordingWindow window;
};

TEST_F(EasyBatch, NumberedNamesCarryTheFrameNumbers) {
  // Indexes count from 0 and frame numbers from 1, so indexes 2 and 6 end up as 03 and 07 in the
  // names.
  Queue({2, 6});
  ASSERT_TRUE(easy::RunBatchWithUiDisabled("C:\\out\\Holiday", "jpg", 80, TRUE, TRUE));
  EXPECT_EQ(progress.names, (std::vector<std::string>{"C:\\out\\Holiday03.jpg", "C:\\out\\Holiday07.jpg"}));
  EXPECT_EQ(progress.qualities, (std::vector<int32_t>{80, 80}));
  EXPECT_EQ(GetBatchEntryCount(), 0);
  // One disable and one enable for the whole run, not a pair for each entry.
  EXPECT_EQ(window.commands, (std::vector<UINT>{kCommandUiDisable, kCommandUiEnable}));
  EXPECT_FALSE(WasLastBatchCancelled());
  EXPECT_EQ(GetBatchQueue()->m_uiDisabled, 0);
  EXPECT_FALSE(GetBatchOutputImage().IsValid());  // released after each item
}

TEST_F(EasyBatch, NamesByDepthAndNumbering) {
  struct Case {
    bool sixteenBits;
    BOOL numbering;
    std::vector<int> indexes;
    std::vector<std::string> names;
  };
  // A 16-bit image is stored as tif even though jpg is asked for. Without numbering the first file
  // has the bare name, and later ones add the frame number: index 3 becomes Scan_04.
  const Case cases[] = {
      {true, TRUE, {2}, {"Scan03.tif"}},
      {false, FALSE, {4}, {"Scan.jpg"}},
      {true, FALSE, {4}, {"Scan.tif"}},
      // Several entries without numbering keep their files apart.
      {false, FALSE, {1, 3, 5}, {"Scan.jpg", "Scan_04.jpg", "Scan_06.jpg"}},
  };
  for (const Case& c : cases) {
    progress.names.clear();
    progress.sixteenBits = c.sixteenBits;
    // The expected names hold only if the run of the case before left the queue empty.
    for (int i : c.indexes) ASSERT_TRUE(AddBatchEntryForFrame(i, easy::GetPreferences()));
    ASSERT_TRUE(easy::ScanBatchToFiles("Scan", "jpg", 92, c.numbering));
    EXPECT_EQ(progress.names, c.names) << c.sixteenBits << " " << c.numbering;
  }
}

TEST_F(EasyBatch, EachScanRunsWithThePreferencesItWasQueuedWith) {
  easy::GetPreferences().Word(easy::kPrefColourDepth) = 1;
  Queue({0});
  easy::GetPreferences().Word(easy::kPrefColourDepth) = 2;
  Queue({1});
  // A third value is in force when the run starts, so seeing 1 and 2 proves that each entry kept
  // its own copy from the time it was queued.
  easy::GetPreferences().Word(easy::kPrefColourDepth) = 0;
  ASSERT_TRUE(easy::ScanBatchToFiles("Scan", "jpg", 92, TRUE));
  EXPECT_EQ(progress.depthsSeen, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(progress.scannedFrames, (std::vector<int32_t>{1, 2}));
}

TEST_F(EasyBatch, PostScanCorrectionWith8BitColourScansWithIdentityTables) {
  easy::GetFilmFrame(kFormat35mm, 0)->GetCorrection().m_brightness = 40;
  CPreferences& block = easy::GetPreferences();
  // Only the top bit is set, which makes the word negative; the option must count as on all the
  // same.
  block.Word(easy::kPrefPostScanCorrection) = int32_t(0x80000000u);
  Queue({0});
  const CBatchEntry& identity = *PeekFirstBatchEntry();
  EXPECT_TRUE(identity.UsesIdentityTables());
  // An identity table maps 100 to 100. The frame's brightness of 40 would move it, as the 16-bit
  // entry below shows for the same frame.
  EXPECT_EQ(identity.m_setting.ToneTable(0)[100], 100);
  EXPECT_EQ(identity.m_setting.m_identityTables, 0);
  // 16 bits: the correction goes into the scan's tables.
  block.Word(easy::kPrefColourDepth) = 1;
  Queue({0});
  EXPECT_FALSE(GetBatchQueue()->m_entries[1]->UsesIdentityTables());
  EXPECT_GT(GetBatchQueue()->m_entries[1]->m_setting.ToneTable(0)[100], 100);  // brightened
  // Just outside the eight frames on either side. Here -1 is refused and does not mean the current
  // frame, as it does for GetFilmFrame.
  EXPECT_FALSE(AddBatchEntryForFrame(-1, block));
  EXPECT_FALSE(AddBatchEntryForFrame(8, block));
}

TEST_F(EasyBatch, AFailedScanOrCancelledExportStopsWithTheRestQueued) {
  Queue({0, 1, 2});
  // Frame 1 is scanned, exported and taken off the queue; the scan of frame 2 is refused, so
  // frames 2 and 3 remain.
  progress.scansLeft = 1;
  EXPECT_FALSE(easy::RunBatchWithUiDisabled("Scan", "jpg", 92, TRUE, TRUE));
  EXPECT_EQ(progress.names, (std::vector<std::string>{"Scan01.jpg"}));
  EXPECT_EQ(GetBatchEntryCount(), 2);
  EXPECT_TRUE(WasLastBatchCancelled());
  EXPECT_EQ(window.commands.back(), kCommandUiEnable);

  progress.scansLeft = 1000;
  progress.exportsLeft = 0;
  EXPECT_FALSE(easy::RunBatchWithUiDisabled("Scan", "jpg", 92, TRUE, TRUE));
  EXPECT_EQ(GetBatchEntryCount(), 2);  // the cancelled export keeps its entry
  // Clearing the queue also resets the cancelled state left by the run before.
  ClearBatchQueue();
  EXPECT_FALSE(WasLastBatchCancelled());
}

TEST_F(EasyBatch, TheLastImageStaysWhenTheRunKeepsIt) {
  Queue({0});
  // With both flags FALSE the output image outlives the run; the first test passes TRUE for both
  // and finds it released.
  ASSERT_TRUE(easy::RunBatchWithUiDisabled("Scan", "jpg", 92, FALSE, FALSE));
  EXPECT_TRUE(GetBatchOutputImage().IsValid());
}

TEST_F(EasyBatch, TheSlideFeederNamesEachSlideApart) {
  SetCurrentFilmSelection(kFormatSlideFeeder, 1, kFilmColourPositive);
  CFrameSetting slide(kFormatSlideFeeder, 1, kFilmColourPositive, 1);
  // Set to 1 beforehand so that the 0 found at the end must come from the run.
  slide.m_exposureMeasured = 1;
  GetBatchQueue()->m_entries.push_back(std::make_unique<CBatchEntry>(
      slide, CCorrection(), CAutoEnhanceSetting(), easy::GetPreferences(), 128, easy::EasyScanOptionWords()));
  // One entry stands for the whole feeder and is scanned again until a scan fails. Three scans
  // give three names, and the entry stays queued because the run ended on a refusal.
  progress.scansLeft = 3;  // the fourth slide is not there
  EXPECT_FALSE(easy::ScanBatchToFiles("Slide", "jpg", 92, TRUE));
  EXPECT_EQ(progress.names, (std::vector<std::string>{"Slide01.jpg", "Slide01_02.jpg", "Slide01_03.jpg"}));
  ASSERT_EQ(GetBatchEntryCount(), 1);
  EXPECT_EQ(PeekFirstBatchEntry()->m_setting.m_exposureMeasured, 0);  // measured afresh for each slide
}

TEST_F(EasyBatch, TheLuminancePivotOfAFrameNumber) {
  // Index 3 holds frame number 4. Number 99 is not in the list and gets 128 instead.
  easy::GetFilmFrame(kFormat35mm, 3)->SetMeanLuminance(77);
  EXPECT_EQ(easy::GetFrameOptionByNumber(4), 77);
  EXPECT_EQ(easy::GetFrameOptionByNumber(99), 128);
}

}  // namespace
