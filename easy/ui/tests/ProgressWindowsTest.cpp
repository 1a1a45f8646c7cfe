// The progress windows' callbacks against the fake scanner library, which
// calls them, on the window's worker, with the status records a test
// scripts: index-scan blocks of frames outside the film, Cancel during an
// index scan, and final-scan blocks that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "CWinApp.h"
#include "BatchQueue.h"
#include "EasyBatch.h"
#include "EasyExportProgressDlg.h"
#include "EasyFilmHolderTable.h"
#include "EasyPreferences.h"
#include "EasyScan_res.h"
#include "EasyProgressDlg.h"
#include "EasyScanProgressDlgs.h"
#include "EasyScanner.h"
#include "FakeScannerFixture.h"
#include "FilmSelection.h"
#include "FrameSetting.h"
#include "ImageData.h"
#include "ImageTypes.h"
#include "PagesTestSupport.h"
#include "ScanBlockQueue.h"
#include "UiDriver.h"

namespace {

using tvx::fakelib::Call;

constexpr UINT kIndexScanProgress = 32789;

// The program's main window and the index scan's notification window: it
// counts the "IndexScanProgress" commands and can press Cancel (set the
// running window's cancel flag) at one of them.
class CNotifiedHost : public CPagesHost {
public:
  int notifications = 0;
  int cancelAt = 0;

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kIndexScanProgress && lParam == 0) {
      ++notifications;
      if (notifications == cancelAt) easy::CIndexScanProgressDlg::Running()->m_cancelled = 1;
    }
    return CPagesHost::OnCommand(wParam, lParam);
  }
};

class ProgressWindows : public FakeScannerFixture<CNotifiedHost> {
protected:
  // One index frame in one block: the scanner's lines run down the picture,
  // so a line is the index image's height.
  void ScriptIndexFrames(const std::vector<int16_t>& counts) {
    const SIZE size = scanner->GetMaxImageSizeC(kFormat35mm);
    pixels.assign(size_t(size.cx) * size_t(size.cy) * 3, 0x80);
    auto& state = fake.State();
    state.statusCount = int32_t(counts.size());
    for (size_t i = 0; i < counts.size(); ++i) {
      TVXStatusRecord& r = state.status[i];
      r = TVXStatusRecord{};
      r.state = TVX_STATE_SCANNING;
      r.percent = uint8_t(100 * (i + 1) / counts.size());
      r.totalCount = int16_t(counts.size());
      r.currentCount = counts[i];
      r.lastBlock = 1;
      r.hasData = 1;
      r.pixels = pixels.data();
      r.pixelsPerLine = size.cy;
      r.lineCount = size.cx;
      r.bytesPerSample = 1;
      r.channels = 3;
    }
  }

  // A frame setting of 666 x 990 pixels at 675 dpi, and the final scan's
  // three blocks of it as the library delivers them (the last one last).
  void ScriptFinalScan(CFrameSetting& setting) {
    GeometryRequest& g = setting.m_area.Geometry();
    g.inputResolution = 675;
    g.outputResolution = 675;
    g.pixelWidth = 666;
    g.pixelHeight = 990;
    const SIZE size = scanner->GetRecordSizePair(setting);
    ASSERT_GT(size.cx, 0);
    ASSERT_GT(size.cy, 0);
    const int32_t linesPerBlock = (size.cx + 2) / 3;
    pixels.assign(size_t(size.cy) * size_t(linesPerBlock) * 3, 0x40);
    auto& state = fake.State();
    state.statusCount = 3;
    for (int i = 0; i < 3; ++i) {
      TVXStatusRecord& r = state.status[i];
      r = TVXStatusRecord{};
      r.state = TVX_STATE_SCANNING;
      r.percent = uint8_t(33 * (i + 1));
      r.totalCount = 1;
      r.currentCount = 1;
      r.lastBlock = i == 2;
      r.hasData = 1;
      r.firstLine = i * linesPerBlock;
      r.pixels = pixels.data();
      r.pixelsPerLine = size.cy;
      r.lineCount = std::min<int32_t>(linesPerBlock, size.cx - i * linesPerBlock);
      r.bytesPerSample = 1;
      r.channels = 3;
    }
  }

  bool Thumbnail(int frameNumber) {
    char name[64];
    std::snprintf(name, sizeof name, "Prefs\\EasyScan\\Cache\\IDX_S_%02d_135.bmp", frameNumber);
    return ::GetFileAttributesA(home.Path(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  int RunIndexScan() {
    easy::CIndexScanProgressDlg dialog(&host, &host, 0, 1);
    return dialog.RunModal();
  }

  std::vector<uint8_t> pixels;
};

TEST_F(ProgressWindows, IndexScanIgnoresBlocksOfFramesOutsideTheFilm) {
  // Counts 7 and 0 name no frame of the six: their blocks are not used
  // (no thumbnail, no notification), and the scan goes on.
  ScriptIndexFrames({1, 7, 0, -3, 2});
  EXPECT_EQ(IDOK, RunIndexScan());
  EXPECT_TRUE(Thumbnail(1));
  EXPECT_TRUE(Thumbnail(2));
  EXPECT_FALSE(Thumbnail(7));
  EXPECT_FALSE(Thumbnail(0));
  EXPECT_EQ(2, host.notifications);
  EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.back().text;
}

TEST_F(ProgressWindows, CancelDuringAnIndexScanKeepsTheFinishedFrames) {
  ScriptIndexFrames({1, 2, 3, 4, 5, 6});
  // Cancel pressed while the second frame's thumbnail is being stored.
  host.cancelAt = 2;
  EXPECT_EQ(IDCANCEL, RunIndexScan());
  EXPECT_TRUE(Thumbnail(1));
  EXPECT_TRUE(Thumbnail(2));
  for (int frame = 3; frame <= 6; ++frame) EXPECT_FALSE(Thumbnail(frame)) << frame;
  const auto* action = fake.LastCall(Call::Action);
  ASSERT_NE(nullptr, action);
  EXPECT_EQ(8, action->callbackAnswer);
  EXPECT_EQ(2, action->callbacks);
}

TEST_F(ProgressWindows, IndexScanOfAnApsHolderAsksForTheSecondSizePair) {
  // The holder status the window reads when shown: 4, an APS cartridge.
  fake.IdleState().holderState = 4;
  ScriptIndexFrames({1});
  easy::CIndexScanProgressDlg dialog(&host, &host, 0, 1);
  dialog.RunModal();
  EXPECT_EQ(1, dialog.SizePairFlag());
}

// A queue whose copy of one delivered block fails for lack of memory.
class FailingQueue : public CScanBlockQueue {
public:
  FailingQueue(CImageData* image, int failAt) : CScanBlockQueue(image, TRUE, 5), m_failAt(failAt) {}

protected:
  std::unique_ptr<CScanBlock> MakeBlock(const CScanBlockLayout& layout, const uint8_t* data, uint32_t bytes,
                                        BOOL own) override {
    if (m_made++ == m_failAt) throw std::bad_alloc();
    return CScanBlockQueue::MakeBlock(layout, data, bytes, own);
  }

private:
  int m_failAt;
  int m_made = 0;
};

TEST_F(ProgressWindows, FinalScanWhoseBlocksCannotBeWrittenEndsWithInsufficientMemoryOnce) {
  struct Case {
    const char* name;
    int failAt;  // the block whose copy fails, -1 none
    int result;
    size_t boxes;
  };
  const Case cases[] = {
      {"a middle block", 1, IDCANCEL, 1},
      // The writer has ended when the last block's callback looks: the
      // scan must not count as done.
      {"the last block", 2, IDCANCEL, 1},
      {"no block", -1, IDOK, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink.boxes.clear();
    CFrameSetting setting(kFormat35mm, 1, kFilmColourNegative, 1);
    ScriptFinalScan(setting);
    easy::CFinalScanProgressDlg::SetQueueFactory([&](CImageData* image) -> std::unique_ptr<CScanBlockQueue> {
      return std::make_unique<FailingQueue>(image, c.failAt);
    });
    CImageData image;
    const int32_t values[5] = {-1, -1, 0, 0, 0};
    int result;
    {
      easy::CFinalScanProgressDlg dialog(&host, setting, image, 2, values);
      result = dialog.RunModal();
    }
    easy::CFinalScanProgressDlg::SetQueueFactory(nullptr);
    EXPECT_EQ(c.result, result);
    ASSERT_EQ(c.boxes, sink.boxes.size());
    if (c.boxes) {
      EXPECT_EQ("Insufficient memory.", sink.boxes[0].text);
    }
    const auto* action = fake.LastCall(Call::Action);
    ASSERT_NE(nullptr, action);
    EXPECT_EQ(c.failAt < 0 ? 0 : 8, action->callbackAnswer);
  }
}

TEST_F(ProgressWindows, AnActionThatNeedsSettingUpRunsTheSettingUpWindowAndHidesTheOthers) {
  // An index-scan window already open: the set-up window hides it.
  easy::CIndexScanProgressDlg open(&host, &host, 0, 1);
  ASSERT_TRUE(open.Create(IDD_EASY_INDEX_PROGRESS, &host));
  open.ShowWindow(SW_SHOWNA);
  ASSERT_TRUE(open.IsWindowVisible());

  easy::UseSettingUpWindow(true);
  // The scanner answers "close the front door" to the set-up window's
  // readiness checks until the watcher has seen the window, so the window
  // lasts until then however busy the machine is.
  FakeScannerLibrary::Script(fake.State().action, {45});
  fake.State().action.otherwise = TVX_ERR_CLOSE_FRONT_DOOR;
  std::atomic<bool> shown{false};
  const DWORD thread = ::GetCurrentThreadId();
  std::thread watcher([&] {
    tvx::uitest::WindowQuery query;
    query.controlId = IDC_EASY_PROGRESS_TEXT;
    query.threadId = thread;
    shown = tvx::uitest::WaitFor(
        [&] {
          HWND window = tvx::uitest::FindTopWindow(query);
          return window && window != open.m_hWnd;
        },
        60000);
    fake.State().action.otherwise = 0;
  });
  const TVXActionRecord action{TVX_ACTION_INDEX_SCAN, nullptr, nullptr, 0};
  EXPECT_EQ(45, scanner->RunAction(action));
  watcher.join();
  easy::UseSettingUpWindow(false);
  EXPECT_TRUE(shown) << "the set-up window did not show";
  EXPECT_FALSE(open.IsWindowVisible());
  open.DestroyWindow();
}

TEST_F(ProgressWindows, BatchWhoseFinalScanCannotBeWrittenSavesNoFile) {
  fake.IdleState().holderState = 2;
  fake.IdleState().frameCount = 6;
  easy::CreateEasyBatchQueue();
  easy::UseEasyBatchProgressDialogs(true);
  struct Case {
    const char* name;
    int failAt;
    bool saved;
  };
  for (const Case& c : {Case{"a block that cannot be copied", 1, false}, Case{"every block written", -1, true}}) {
    SCOPED_TRACE(c.name);
    sink.boxes.clear();
    CFrameSetting& setting = easy::GetFilmFrame(kFormat35mm, 0)->GetFrameSetting();
    ScriptFinalScan(setting);
    ASSERT_TRUE(AddBatchEntryForFrame(0, easy::GetPreferences()));
    easy::CFinalScanProgressDlg::SetQueueFactory([&](CImageData* image) -> std::unique_ptr<CScanBlockQueue> {
      return std::make_unique<FailingQueue>(image, c.failAt);
    });
    const std::string base = home.Path(c.saved ? "Saved" : "Unsaved");
    const bool result = easy::ScanBatchToFiles(base.c_str(), "tif", 92, FALSE);
    easy::CFinalScanProgressDlg::SetQueueFactory(nullptr);
    ClearBatchQueue();
    EXPECT_EQ(c.saved, result);
    EXPECT_EQ(c.saved, ::GetFileAttributesA((base + ".tif").c_str()) != INVALID_FILE_ATTRIBUTES);
    if (c.saved) {
      EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.back().text;
    } else {
      ASSERT_EQ(1u, sink.boxes.size());
      EXPECT_EQ("Insufficient memory.", sink.boxes[0].text);
    }
  }
  easy::UseEasyBatchProgressDialogs(false);
  DeleteBatchQueue();
}

TEST_F(ProgressWindows, ExportWindowsComeUpWhereTheLastWasMovedUntilTheBatchEnds) {
  CImageData image;
  ASSERT_TRUE(image.Create(CImageData::kHeap, SIZE{8, 4}, kImageRgb8, FALSE, nullptr, nullptr, 300, 300, 100, FALSE));
  const int32_t values[5] = {0, 0, 0, 0, 1};
  // A window of the kind shown and left to itself (its export fails at once
  // into a folder that does not exist); its place on the screen.
  const auto show = [&](auto& dialog) {
    EXPECT_TRUE(dialog.Create(IDD_EASY_SCAN_PROGRESS, &host));
    dialog.ShowWindow(SW_SHOWNA);
    CRect place;
    dialog.GetWindowRect(&place);
    return place;
  };
  const std::string path = home.Path("missing\\frame.tif");
  CRect first, moved;
  {
    easy::CExportProgressDlg dialog(&host, path.c_str(), image, 1, values);
    first = show(dialog);
    // Pressed anywhere on it and dragged by (60, 40).
    dialog.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    dialog.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(70, 50));
    dialog.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(70, 50));
    dialog.GetWindowRect(&moved);
    EXPECT_EQ(first.left + 60, moved.left);
    EXPECT_EQ(first.top + 40, moved.top);
    EXPECT_EQ(first.Size(), moved.Size());
    dialog.DestroyWindow();
  }
  {
    easy::CExportProgressDlg dialog(&host, path.c_str(), image, 1, values);
    EXPECT_EQ(moved, show(dialog));
    dialog.DestroyWindow();
  }
  // The batch's end (the wizard's "UIEnable") forgets the place.
  CProgressDlg::ResetSavedPosition();
  {
    easy::CExportProgressDlg dialog(&host, path.c_str(), image, 1, values);
    EXPECT_EQ(first, show(dialog));
    dialog.DestroyWindow();
  }
}

TEST_F(ProgressWindows, FinalScanWithoutRoomForItsImageNeverStarts) {
  // A frame of no pixels: neither store can hold its image.
  CFrameSetting setting(kFormat35mm, 1, kFilmColourNegative, 1);
  setting.m_area.Geometry().pixelWidth = 0;
  setting.m_area.Geometry().pixelHeight = 0;
  CImageData image;
  const int32_t values[5] = {-1, -1, 0, 0, 0};
  const int actionsBefore = fake.CountCalls(Call::Action);
  easy::CFinalScanProgressDlg dialog(&host, setting, image, 2, values);
  EXPECT_EQ(IDCANCEL, dialog.RunModal());
  ASSERT_EQ(1u, sink.boxes.size());
  EXPECT_EQ("Insufficient memory.", sink.boxes[0].text);
  EXPECT_EQ(actionsBefore, fake.CountCalls(Call::Action)) << "nothing was scanned";
}

TEST_F(ProgressWindows, CancelShowsTheCancelTextAndWaitsForTheWorker) {
  ScriptIndexFrames({1});
  easy::CIndexScanProgressDlg dialog(&host, &host, 0, 1);
  ASSERT_TRUE(dialog.Create(IDD_EASY_INDEX_PROGRESS, &host));
  dialog.EnableCancel(TRUE);
  // Enter on the focused Cancel button is a press of it.
  dialog.CancelButton().SetFocus();
  MSG enter{};
  enter.hwnd = dialog.CancelButton().m_hWnd;
  enter.message = WM_KEYDOWN;
  enter.wParam = VK_RETURN;
  dialog.PreTranslateMessage(&enter);
  EXPECT_EQ(1, dialog.m_cancelled.load());
  EXPECT_EQ(CString("Operation has been canceled as requested."), dialog.Caption().GetText());
  EXPECT_FALSE(dialog.IsCancelEnabled());
  // The window itself stays until its worker has finished.
  EXPECT_TRUE(::IsWindow(dialog.m_hWnd));
  dialog.DestroyWindow();
}

}  // namespace
