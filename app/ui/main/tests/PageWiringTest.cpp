// The main window with its own index window, correction page and
// restoration panel, against the simulated scanner in this process: the
// scan procedures reach the real windows, the correction page's requests
// reach the scan procedures, and the restoration panel's sample scan shows
// the area of its box.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CorrectionPage.h"
#include "CorrectionResources.h"
#include "CropPage.h"
#include "Dib.h"
#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "IndexPage.h"
#include "IndexTestWorld.h"
#include "MainWindowTestSupport.h"
#include "Preferences.h"
#include "ProgressDlg.h"
#include "CWinApp.h"
#include "QS_Varo88_2_res.h"
#include "QSDlog.h"
#include "RestorePanel.h"
#include "SavedImageCheck.h"
#include "SimCommands.h"
#include "SizePanel.h"
#include "SmallControls.h"
#include "SyntheticFilm.h"
#include "WindowHelpers.h"

namespace page_wiring_test {

constexpr DWORD kScanTimeoutMs = 120000;
constexpr int kFrames = 6;

// The main window with a way for the driver to run a procedure on its
// thread.
using CTestMainWindow = CRunsOnItsThread<CQSDlog>;


// The share in percent of the pixels inside a gallery cell, its caption
// strip left out, that differ from those of an empty cell at the same
// place: a cell without a thumbnail shows a grey placeholder, one with a
// thumbnail a picture (a night sky as well as a sunny scene).
int ChangedPercentInCell(const ui::Picture& picture, const RECT& cell, const ui::Picture& empty,
                         const RECT& emptyCell) {
  int changed = 0, all = 0;
  for (int dy = 24; dy < cell.bottom - cell.top - 8; ++dy) {
    for (int dx = 8; dx < cell.right - cell.left - 8; ++dx) {
      const int x = cell.left + dx, y = cell.top + dy, ex = emptyCell.left + dx, ey = emptyCell.top + dy;
      if (x >= picture.width || y >= picture.height || ex >= empty.width || ey >= empty.height) continue;
      const uint32_t p = picture.At(x, y), e = empty.At(ex, ey);
      int difference = 0;
      for (int shift : {0, 8, 16}) difference = std::max(difference, std::abs(int(p >> shift & 0xFF) - int(e >> shift & 0xFF)));
      changed += difference > 24 ? 1 : 0;
      ++all;
    }
  }
  return all ? changed * 100 / all : 0;
}

class MainWindowPages : public testing::Test {
protected:
  void SetUp() override {
    if (!world.Ready()) GTEST_SKIP() << world.NotReadyReason();
    CPreferences& prefs = GetPreferences();
    prefs.Word(kPrefNegativeExposureManual) = 1;
    for (int word : {kPrefAutoExposureSlides, kPrefAutofocusAtScan, kPrefDefectRemoval, kPrefFadedColour,
                     kPrefGrainReduction, kPrefShadowHighlight, kPrefSampleCount, kPrefColourMatching,
                     kPrefSmallPrescan, kPrefIndexScanAtLoad, kPrefAutoEnhance})
      prefs.Word(word) = 0;
    GetPreferences().Word(WindowRectValidWord(kWindowIndex)) = 0;
    // No frame has a preview or thumbnail yet (the data folder may keep
    // those of an earlier test).
    DeletePrescanCacheFiles(kFormat35mm, -1);
    DeleteIndexCacheFiles(kFormat35mm, -1);
    // The main window's own index window and crop page; the hidden tabs get
    // plain pages, and a test of the correction page asks for its real one
    // (UseRealCorrectionPage): no test here looks at the other pages.
    SetIndexWindowFactory(nullptr);
    UsePlainPagesOnHiddenTabs();
  }
  void TearDown() override { UseRealPages(); }

  static void UseRealCorrectionPage() { SetMainWindowPageFactory(kTabCorrection, nullptr); }

  // The main window once its start-up is over: it is shown and no progress
  // dialog runs (the start-up prescans the selected frame when it finds
  // the holder's film new).
  static HWND WaitForMain() {
    return WaitForMainWindowIdle(kScanTimeoutMs);
  }

  // Runs the procedure on the main window's thread and waits for it.
  static bool OnMain(HWND main, std::function<void()> procedure, DWORD timeoutMs = kScanTimeoutMs) {
    return RunOnWindowThread(main, std::move(procedure), timeoutMs);
  }

  IndexTestWorld world{kFrames};
};

// A picture as the check of saved pictures reads one: RGB, rows from the
// top.
session::SavedImage PictureOf(const CDib& dib) {
  session::SavedImage picture;
  const PixelBuffer view = dib.TopDownView();
  if (view.IsEmpty() || dib.GetBitCount() != 24) return picture;
  picture.width = view.width;
  picture.height = view.height;
  picture.bits = 8;
  picture.samples.reserve(size_t(view.width) * view.height * 3);
  for (int y = 0; y < view.height; ++y) {
    const uint8_t* row = view.Row(y);
    for (int x = 0; x < view.width; ++x)
      for (int c = 2; c >= 0; --c) picture.samples.push_back(row[x * 3 + c]);
  }
  return picture;
}

// Grain reduction's sample on the restoration tab, the frame set to be
// scanned at 2700 dpi, where a box of about a quarter of the preview's width
// reaches the sample's limit of 1024 pixels: the user draws a larger box in
// one sweep of the mouse from the upper left of the preview and presses the
// sample scan, then moves the box to the lower right and scans again; each
// enlarged sample is the film's photograph where the box stood. Where a
// sample lies is found on the photograph by the sessions' search, and must
// be the box within the sessions' tolerance (the preview shows a little of
// the film around the frame).
TEST_F(MainWindowPages, GrainReductionsSampleShowsTheAreaOfTheBox) {
  constexpr int kIndex = 2;  // a photograph (frame 1 is the chart)
  constexpr uint16_t kResolution = 2700;
  SetMainWindowPageFactory(kTabRestoration, nullptr);
  GetPreferences().Word(kPrefGrainReduction) = 1;
  struct Sample {
    const char* how;
    double anchor[2];  // where the box must stand: the sweep's start, the drop's middle
    double box[4];     // left, top, right, bottom: fractions of the preview
    session::SavedImage picture;
  };
  Sample samples[2] = {{"drawn", {0.1, 0.1}, {}, {}}, {"moved", {0.7, 0.7}, {}, {}}};
  CTestMainWindow dialog;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    auto* panel = dynamic_cast<CRestorePanel*>(dialog.Page(kTabRestoration)->Window());
    ASSERT_NE(nullptr, panel);
    OnMain(main, [&] {
      UpdateHolderFrameCounts();
      dialog.SelectFrameInIndex(kIndex);
      // The resolution as the size panel sets it.
      FilmHolderLock lock;
      CFrameSetting& setting = GetCurrentFilmFrame()->GetFrameSetting();
      setting.m_area.Geometry().inputResolution = kResolution;
      setting.SetGeometryMode(kSizeChangeInputResolution, 0);
    });
    // The tab chosen as the user chooses it: the panel prescans the frame
    // for its preview.
    HWND tabs = GetDlgItem(main, IDC_TABS);
    RECT item{};
    SendMessageA(tabs, TCM_GETITEMRECT, kTabRestoration, reinterpret_cast<LPARAM>(&item));
    ui::ClickAt(tabs, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
    CImageCtrl& area = panel->SampleArea();
    SIZE preview{};
    ASSERT_TRUE(ui::WaitFor([&] {
      bool shown = false;
      OnMain(main, [&] {
        shown = area.GetImage() != nullptr && !dialog.IsScanInProgress();
        if (shown) preview = area.GetImage()->GetSize();
      });
      return shown;
    }, kScanTimeoutMs)) << "the panel shows the frame's preview";
    auto client = [&](double fx, double fy) {
      POINT point{};
      OnMain(main, [&] { area.ImageToClient(int(preview.cx * fx), int(preview.cy * fy), &point); });
      return point;
    };
    auto box = [&] {
      RECT rect{};
      OnMain(main, [&] {
        FilmHolderLock lock;
        rect = GetCurrentFilmFrame()->GetPointRect();
      });
      return rect;
    };
    for (Sample& sample : samples) {
      SCOPED_TRACE(sample.how);
      const RECT before = box();
      if (&sample == &samples[0]) {
        // Drawn with the mouse from a tenth of the picture to two thirds:
        // more than the limit, which keeps the corner where it started.
        ASSERT_TRUE(ui::DragInClient(area.m_hWnd, client(sample.anchor[0], sample.anchor[1]), client(2.0 / 3, 2.0 / 3), 1));
      } else {
        // Taken by its middle to the lower right.
        const POINT middle = client((before.left + before.right) / 2.0 / preview.cx,
                                    (before.top + before.bottom) / 2.0 / preview.cy);
        ASSERT_TRUE(ui::DragInClient(area.m_hWnd, middle, client(sample.anchor[0], sample.anchor[1]), 8));
      }
      RECT now{};
      ASSERT_TRUE(ui::WaitFor([&] {
        now = box();
        return !::EqualRect(&now, &before);
      }, 10000)) << "the box is the frame's sample area";
      sample.box[0] = double(now.left) / preview.cx;
      sample.box[1] = double(now.top) / preview.cy;
      sample.box[2] = double(now.right) / preview.cx;
      sample.box[3] = double(now.bottom) / preview.cy;
      OnMain(main, [&] { panel->ClearSampleResult(); });
      ASSERT_TRUE(ui::Click(GetDlgItem(panel->m_hWnd, CRestorePanel::kIdSampleScan)));
      ASSERT_TRUE(ui::WaitFor([&] {
        bool shown = false;
        OnMain(main, [&] {
          shown = panel->Result().GetImage() != nullptr && !dialog.IsScanInProgress();
          if (shown) sample.picture = PictureOf(*panel->Result().GetImage());
        });
        return shown;
      }, kScanTimeoutMs)) << "the sample scan shows its picture";
      Sleep(300);
      ScreenshotWithLayoutCheck(main, (std::string("main_window_restoration_tab_with_a_grain_sample_") + sample.how).c_str(),
                                {IDC_CORNER});
    }
  });
  dialog.DoModal();
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.how);
    // The box stands where the user put it: a drawn box from the corner
    // where the sweep started, a moved box around the point it was dropped.
    constexpr double kPixel = 0.01;
    const bool drawn = &sample == &samples[0];
    EXPECT_NEAR(sample.anchor[0], drawn ? sample.box[0] : (sample.box[0] + sample.box[2]) / 2, kPixel);
    EXPECT_NEAR(sample.anchor[1], drawn ? sample.box[1] : (sample.box[1] + sample.box[3]) / 2, kPixel);
    ASSERT_GT(sample.picture.width, 0);
    const session::FilmMatch match =
        session::MatchWithFilm(sample.picture, tvx::usbscan::sim::HolderFilm(0).spec(), kIndex + 1);
    ASSERT_TRUE(match.done) << match.error;
    std::printf("box %s over %.3f, %.3f to %.3f, %.3f of the preview; the sample shows %.3f, %.3f to %.3f, %.3f "
                "of the frame (R2 %.3f)\n",
                sample.how, sample.box[0], sample.box[1], sample.box[2], sample.box[3], match.left, match.top,
                match.left + match.width, match.top + match.height, match.r2);
    EXPECT_GT(match.r2, 0.9) << "the sample is the frame's photograph";
    constexpr double kTolerance = 0.04;
    EXPECT_NEAR(sample.box[0], match.left, kTolerance);
    EXPECT_NEAR(sample.box[1], match.top, kTolerance);
    EXPECT_NEAR(sample.box[2], match.left + match.width, kTolerance);
    EXPECT_NEAR(sample.box[3], match.top + match.height, kTolerance);
  }
}

// The index scan fills the main window's own index window: six cells, each
// drawn with its frame's thumbnail.
TEST_F(MainWindowPages, IndexScanShowsEveryThumbnailInTheIndexWindow) {
  CTestMainWindow dialog;
  bool scanned = false;
  std::vector<int> changedBefore, changedAfter;
  int thumbnails = 0;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    auto* index = dynamic_cast<CQSIndexPage*>(dialog.IndexWindow());
    ASSERT_NE(nullptr, index) << "the main window makes the index window itself";
    // Wide enough for one row of six cells, below the main window and all
    // on the screen (a picture of the screen has nothing of a window partly
    // off it).
    OnMain(main, [&] {
      index->SetWindowPos(nullptr, 20, 800, 820, 220, SWP_NOZORDER | SWP_NOACTIVATE);
      index->ShowWindow(SW_SHOW);
    });
    CGalleryCtrl& gallery = index->Gallery();
    std::vector<RECT> cells;
    auto readCells = [&] {
      OnMain(main, [&] {
        thumbnails = index->GetThumbnailCount();
        cells.clear();
        for (int i = 0; i < thumbnails; ++i) cells.push_back(gallery.CellRect(i));
      });
    };
    ui::Picture empty, picture;
    readCells();
    // Frame 0, selected at start-up, may have been prescanned then; the
    // others have no thumbnail yet and look alike.
    ASSERT_EQ(size_t(kFrames), cells.size());
    ASSERT_TRUE(ui::CaptureWindow(gallery.m_hWnd, &empty));
    for (int i = 2; i < kFrames; ++i) changedBefore.push_back(ChangedPercentInCell(empty, cells[size_t(i)], empty, cells[1]));
    ui::SaveWindowBitmap(index->m_hWnd, ScreenshotPath("index_window_of_the_main_window_before_index_scan"));

    OnMain(main, [&] { scanned = dialog.RunIndexScan(); });
    readCells();
    ASSERT_EQ(kFrames, thumbnails);
    for (int i = 0; i < kFrames; ++i) EXPECT_TRUE(IndexThumbnailCacheExists(kFormat35mm, i)) << i;
    ASSERT_TRUE(ui::CaptureWindow(gallery.m_hWnd, &picture));
    for (const RECT& cell : cells) changedAfter.push_back(ChangedPercentInCell(picture, cell, empty, cells[1]));
    ScreenshotWithLayoutCheck(index->m_hWnd, "index_window_of_the_main_window_after_index_scan");
  });
  dialog.DoModal();
  EXPECT_TRUE(scanned);
  ASSERT_EQ(size_t(kFrames - 2), changedBefore.size());
  for (size_t i = 0; i < changedBefore.size(); ++i) EXPECT_LT(changedBefore[i], 2) << "an empty cell before the scan";
  ASSERT_EQ(size_t(kFrames), changedAfter.size());
  for (int i = 0; i < kFrames; ++i) {
    EXPECT_GE(changedAfter[size_t(i)], 40) << "cell " << i << " shows its thumbnail";
  }
}

// A prescan of the selected frame shows its new preview on the visible
// correction page.
TEST_F(MainWindowPages, PrescanReloadsTheCorrectionPagesPreview) {
  UseRealCorrectionPage();
  CTestMainWindow dialog;
  bool imageBefore = true, imageAfter = false;
  int result = 0;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    CQSCorrectPage* page = GetCorrectionPage();
    ASSERT_NE(nullptr, page);
    // Shown without the tab's own first-tick load, on frame 1, which has
    // no preview yet.
    EXPECT_FALSE(PrescanCacheExists(kFormat35mm, 1));
    OnMain(main, [&] {
      dialog.SelectTab(kTabCorrection);
      dialog.SelectFrameInIndex(1);
      dialog.ShowFrameOnVisiblePage(1);
      imageBefore = page->GetBeforeImage() != nullptr;
    });
    OnMain(main, [&] {
      result = dialog.PrescanSelectedFrames(0);
      imageAfter = page->GetBeforeImage() != nullptr && page->GetAfterImage() != nullptr;
    });
    EXPECT_TRUE(PrescanCacheExists(kFormat35mm, 1));
    EXPECT_EQ(1, GetCurrentFrameIndex());
  });
  dialog.DoModal();
  EXPECT_FALSE(imageBefore) << "no preview before the prescan";
  EXPECT_EQ(1, result);
  EXPECT_TRUE(imageAfter);
}

// The correction page chosen on a frame without a preview asks for a
// prescan, which the main window runs; the page then shows the preview.
TEST_F(MainWindowPages, CorrectionPagesPrescanRequestReachesTheMainWindow) {
  UseRealCorrectionPage();
  CTestMainWindow dialog;
  bool shown = false;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    CQSCorrectPage* page = GetCorrectionPage();
    ASSERT_NE(nullptr, page);
    // Frame 1, which has no preview yet, is current. The holder is known,
    // so choosing the tab finds no new film (which would prescan without
    // the page's asking).
    EXPECT_FALSE(PrescanCacheExists(kFormat35mm, 1));
    bool imageBefore = true;
    OnMain(main, [&] {
      UpdateHolderFrameCounts();
      dialog.SelectFrameInIndex(1);
      page->GoToFrame(1, FALSE);
      imageBefore = page->GetBeforeImage() != nullptr;
    });
    EXPECT_FALSE(imageBefore);
    HWND tabs = GetDlgItem(main, IDC_TABS);
    RECT item{};
    SendMessageA(tabs, TCM_GETITEMRECT, kTabCorrection, reinterpret_cast<LPARAM>(&item));
    ui::ClickAt(tabs, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
    shown = ui::WaitFor([&] { return page->GetBeforeImage() != nullptr; }, kScanTimeoutMs);
    EXPECT_TRUE(PrescanCacheExists(kFormat35mm, 1));
    Sleep(300);
    // The corner picture sits over the tab control's corner by design.
    ScreenshotWithLayoutCheck(main, "main_window_correction_page_after_its_prescan", {IDC_CORNER});
  });
  dialog.DoModal();
  EXPECT_TRUE(shown);
}

// Automatic enhancement switched on resets the corrections of the selected
// frames through the correction page.
TEST_F(MainWindowPages, AutomaticEnhancementOnResetsTheSelectedFramesCorrections) {
  UseRealCorrectionPage();
  CTestMainWindow dialog;
  int32_t brightness[2] = {-1, -1};
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    OnMain(main, [&] {
      dialog.SelectFrameInIndex(0);
      FilmHolderLock lock;
      for (int i : {0, 1}) GetFilmFrame(kFormat35mm, i)->GetCorrection().m_brightness = 20;
    });
    HWND button = GetDlgItem(main, IDC_AUTO_ENHANCE);
    ASSERT_TRUE(ui::WaitFor([&] { return IsWindowEnabled(button) != FALSE; }, 5000));
    ui::Click(button);
    ui::WaitFor([&] { return GetPreferences().Word(kPrefAutoEnhance) == 1; }, 5000);
    OnMain(main, [&] {
      FilmHolderLock lock;
      for (int i : {0, 1}) brightness[i] = GetFilmFrame(kFormat35mm, i)->GetCorrection().m_brightness;
    });
  });
  dialog.DoModal();
  EXPECT_EQ(0, brightness[0]) << "the selected frame";
  EXPECT_EQ(20, brightness[1]) << "a frame not selected";
}

// Ctrl+A typed into the size panel's Output W field belongs to the field:
// the index window keeps its one selected frame, so the next typed size
// goes to the current frame only.
TEST_F(MainWindowPages, CtrlAInTheOutputWidthFieldLeavesTheIndexSelection) {
  constexpr int kOutputWidthField = 2224;
  CTestMainWindow dialog;
  int selectedBefore = 0, selectedAfter = 0;
  HWND focusAfter = nullptr, edit = nullptr;
  std::vector<RECT> cropsBefore, cropsAfter;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    auto* index = dynamic_cast<CQSIndexPage*>(dialog.IndexWindow());
    auto* crop = dynamic_cast<CQSTrimPage*>(dialog.Page(kTabCrop));
    ASSERT_NE(nullptr, index);
    ASSERT_NE(nullptr, crop);
    edit = ::GetDlgItem(crop->SizePanel().m_hWnd, kOutputWidthField);
    ASSERT_NE(nullptr, edit);
    OnMain(main, [&] {
      index->ShowWindow(SW_SHOW);
      selectedBefore = index->GetSelectedCount();
      ::SetFocus(edit);
      // Ctrl held on the window's thread while the key passes its queue.
      BYTE keys[256] = {};
      ::GetKeyboardState(keys);
      keys[VK_CONTROL] = 0x80;
      ::SetKeyboardState(keys);
    });
    ui::PressKey(edit, 'A');
    OnMain(main, [&] {
      BYTE keys[256] = {};
      ::GetKeyboardState(keys);
      keys[VK_CONTROL] = 0;
      ::SetKeyboardState(keys);
      selectedAfter = index->GetSelectedCount();
      focusAfter = ::GetFocus();
      FilmHolderLock lock;
      for (int frame : {0, 3}) cropsBefore.push_back(GetFilmFrame(kFormat35mm, frame)->GetCropRect());
    });
    ui::TypeText(edit, "300");
    ui::PressKey(edit, VK_RETURN);
    OnMain(main, [&] {
      FilmHolderLock lock;
      for (int frame : {0, 3}) cropsAfter.push_back(GetFilmFrame(kFormat35mm, frame)->GetCropRect());
    });
  });
  dialog.DoModal();
  EXPECT_EQ(1, selectedBefore);
  EXPECT_EQ(selectedBefore, selectedAfter) << "the index window's selection stays";
  EXPECT_EQ(edit, focusAfter);
  ASSERT_EQ(2u, cropsAfter.size());
  EXPECT_NE(cropsBefore[0].right - cropsBefore[0].left, cropsAfter[0].right - cropsAfter[0].left)
      << "the typed width crops the current frame";
  EXPECT_TRUE(EqualRect(&cropsBefore[1], &cropsAfter[1])) << "frame 3 keeps its crop";
}

// Collects a window and its descendants.
BOOL CALLBACK CollectChildWindow(HWND window, LPARAM windows) {
  reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
  return TRUE;
}

// Collects the thread's top-level windows that show their hints in the
// main window's hint line (the window itself, the index window and the
// palettes it owns), with their descendants.
BOOL CALLBACK CollectHintedWindow(HWND window, LPARAM windows) {
  if (!BelongsToMainWindow(window)) return TRUE;
  reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
  ::EnumChildWindows(window, CollectChildWindow, windows);
  return TRUE;
}

// The hint line shows every hint of the window whole: the tallest, as the
// line's font and width draw it, fits the line, and the two-line version
// hint under the cursor shows both lines.
TEST_F(MainWindowPages, TheHintLineShowsEveryHintWhole) {
  UseRealPages();
  CTestMainWindow dialog;
  int room = 0, tallest = 0, hinted = 0;
  std::string tallestText, versionShown;
  std::vector<std::string> cut;
  HWND tallestWindow = nullptr;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    HWND line = GetDlgItem(main, IDC_HINT_TEXT);
    OnMain(main, [&] {
      // The hint line shows the hints of the program's main window.
      AfxGetApp()->m_pMainWnd = &dialog;
      const CHintPanel* hints = dialog.Hints();
      ASSERT_NE(nullptr, hints);
      RECT client{};
      ::GetClientRect(line, &client);
      room = client.bottom - client.top;
      std::vector<HWND> windows;
      ::EnumThreadWindows(::GetCurrentThreadId(), CollectHintedWindow, reinterpret_cast<LPARAM>(&windows));
      for (HWND window : windows) {
        const CString hint = hints->HintFor(window);
        if (hint.IsEmpty()) continue;
        ++hinted;
        const int height = hints->DrawnHeightOf(hint);
        if (height > room) cut.push_back(hint.c_str());
        if (height > tallest || (height == tallest && hint.GetLength() > int(tallestText.size()))) {
          tallest = height;
          tallestText = hint.c_str();
          tallestWindow = ::IsWindowVisible(window) ? window : tallestWindow;
        }
      }
    });
    // The taller line keeps the window's layout whole.
    ScreenshotWithLayoutCheck(main, "main_window_hint_line", {IDC_CORNER});
    // The line is drawn over its window: the screen shows it as it is.
    auto shown = [](HWND window, const char* name) {
      Sleep(500);
      ui::Picture picture;
      EXPECT_TRUE(ui::CaptureWindowAsShown(window, &picture) && ui::SavePicture(picture, ScreenshotPath(name)));
    };
    // The version hint of the line itself, under the cursor.
    RECT rect{};
    ::GetWindowRect(line, &rect);
    ::SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    ui::WaitFor([&] {
      OnMain(main, [&] { versionShown = dialog.Hints()->LastDrawn().c_str(); });
      return versionShown.find('\n') != std::string::npos;
    }, 5000);
    shown(main, "main_window_hint_line_version");
    if (tallestWindow) {
      ::GetWindowRect(tallestWindow, &rect);
      ::SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
      shown(main, "main_window_hint_line_tallest");
    }
    OnMain(main, [&] { AfxGetApp()->m_pMainWnd = nullptr; });
  });
  dialog.DoModal();
  EXPECT_GT(hinted, 30) << "the windows' hints were found";
  EXPECT_TRUE(cut.empty()) << cut.size() << " hints cut, the first: " << (cut.empty() ? "" : cut[0]);
  EXPECT_LE(tallest, room) << tallestText;
  EXPECT_NE(std::string::npos, versionShown.find("ROM Version")) << "[" << versionShown << "]";
  std::printf("hint line: %d pixels, tallest hint %d: %s\n", room, tallest, tallestText.c_str());
}

// Whether the first window is above the second one in the z-order.
bool IsAbove(HWND upper, HWND lower) {
  for (HWND window = ::GetWindow(lower, GW_HWNDPREV); window; window = ::GetWindow(window, GW_HWNDPREV))
    if (window == upper) return true;
  return false;
}

// The correction palettes stay above the main window that owns them: when
// shown from the page's buttons, and after a message box of the main
// window closed.
TEST_F(MainWindowPages, CorrectionPalettesStayAboveTheMainWindow) {
  UseRealCorrectionPage();
  CTestMainWindow dialog;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    CQSCorrectPage* page = GetCorrectionPage();
    ASSERT_NE(nullptr, page);
    // A preview on the page: its palette buttons work.
    OnMain(main, [&] {
      dialog.SelectTab(kTabCorrection);
      dialog.PrescanSelectedFrames(0);
      dialog.ShowFrameOnVisiblePage(GetCurrentFrameIndex());
    });
    ASSERT_TRUE(ui::WaitFor([&] { return ::IsWindowEnabled(::GetDlgItem(page->m_hWnd, IDC_PAGE_UNSHARP)) != FALSE; },
                            5000));
    // The buttons in the order of the page's palettes.
    const UINT toggles[] = {IDC_PAGE_TONE_CURVE, IDC_PAGE_HUE_SAT,   IDC_PAGE_BRIGHTNESS,
                            IDC_PAGE_VARIATION,  IDC_PAGE_SELECTIVE, IDC_PAGE_UNSHARP};
    for (int i = 0; i < 6; ++i) {
      HWND palette = page->Palettes()[i]->m_hWnd;
      ASSERT_TRUE(ui::Click(::GetDlgItem(page->m_hWnd, int(toggles[i])))) << i;
      ASSERT_TRUE(ui::WaitFor([&] { return IsWindowVisible(palette) != FALSE; }, 5000)) << i;
      EXPECT_EQ(main, ::GetWindow(palette, GW_OWNER)) << i;
      EXPECT_TRUE(IsAbove(palette, main)) << "palette " << i << " shown";
      ASSERT_TRUE(ui::Click(::GetDlgItem(page->m_hWnd, int(toggles[i])))) << i;
      ASSERT_TRUE(ui::WaitFor([&] { return IsWindowVisible(palette) == FALSE; }, 5000)) << i;
    }
    // A message box of the main window closed: the main window is active
    // again, below the palette shown.
    CCorrectionPalette* unsharp = page->Palettes()[5];
    ASSERT_TRUE(ui::Click(::GetDlgItem(page->m_hWnd, IDC_PAGE_UNSHARP)));
    ASSERT_TRUE(ui::WaitFor([&] { return unsharp->IsWindowVisible() != FALSE; }, 5000));
    std::thread box([&] { OnMain(main, [&] { ::MessageBoxA(main, "Text", "Caption", MB_OK); }); });
    ui::MessageBoxQuery query;
    query.owner = main;
    HWND shown = ui::WaitForMessageBox(query);
    EXPECT_NE(nullptr, shown);
    if (shown) ui::AnswerMessageBox(shown, IDOK);
    box.join();
    Sleep(300);
    EXPECT_TRUE(IsAbove(unsharp->m_hWnd, main)) << "after the message box";
    ui::SaveWindowBitmap(::GetDesktopWindow(), ScreenshotPath("unsharp_palette_above_the_main_window"));
  });
  dialog.DoModal();
}

}  // namespace page_wiring_test
