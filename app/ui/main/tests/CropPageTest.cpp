// The crop and prescan page inside the main window, against the simulated
// scanner in this process, on fixture previews of the frames: a dark film
// rebate around a light frame with a picture, so the border search has
// edges to find.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <vector>

#include "CropPage.h"
#include "Dib.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "IndexPage.h"
#include "IndexTestWorld.h"
#include "MainWindowTestSupport.h"
#include "Preferences.h"
#include "QS_Varo88_2_res.h"
#include "QSDlog.h"
#include "ScanGeometryHost.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"

namespace crop_page_test {

constexpr DWORD kTimeoutMs = 120000;
constexpr int kFrames = 6;

using CTestMainWindow = CRunsOnItsThread<CQSDlog>;

// The Shift key as the test holds it.
std::atomic<int32_t> g_shift{0};

class CTestTrimPage : public CQSTrimPage {
protected:
  int32_t ReadShiftState() const override { return g_shift.load(); }
};

std::unique_ptr<CMainWindowPage> MakeTestCropPage(int) { return std::make_unique<CTestTrimPage>(); }

// The frame's preview as the prescan leaves it: its preview extent, a
// black rebate, a light frame, a picture inside.
void StoreFixturePreview(int index) {
  CFilmFrame* frame = GetFilmFrame(kFormat35mm, index);
  const GeometryRequest& g = frame->GetFrameSetting().m_area.Geometry();
  const int width = g.previewExtent[0], height = g.previewExtent[1];
  CDib dib;
  ASSERT_TRUE(dib.Create(SIZE{width, height}, 24, nullptr, nullptr, RGB(0, 0, 0)));
  uint8_t* bits = dib.GetBits();
  const int stride = dib.GetStride();
  const int rebateX = width / 12, rebateY = height / 10, border = width / 40;
  for (int y = rebateY; y < height - rebateY; ++y) {
    for (int x = rebateX; x < width - rebateX; ++x) {
      const bool inside = x >= rebateX + border && x < width - rebateX - border && y >= rebateY + border &&
                          y < height - rebateY - border;
      uint8_t* p = bits + y * stride + 3 * x;
      p[0] = inside ? uint8_t(40 + 150 * x / width) : 235;
      p[1] = inside ? uint8_t(60 + 120 * y / height) : 235;
      p[2] = inside ? uint8_t(90 + (x ^ y) % 64) : 235;
    }
  }
  ASSERT_NE(-1, SavePrescanToCache(kFormat35mm, frame->GetFrameNumber(), dib));
}

// A visible window of the main window's thread owned by it, other than the
// index window: a progress dialog or a message box.
struct OwnedWindowSearch {
  HWND main, index, found;
};

BOOL CALLBACK FindOtherOwnedWindow(HWND window, LPARAM param) {
  auto* s = reinterpret_cast<OwnedWindowSearch*>(param);
  if (window != s->index && IsWindowVisible(window) && GetWindow(window, GW_OWNER) == s->main) {
    s->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND OtherOwnedWindow(HWND main, HWND indexWindow) {
  OwnedWindowSearch search{main, indexWindow, nullptr};
  EnumThreadWindows(GetWindowThreadProcessId(main, nullptr), FindOtherOwnedWindow,
                    reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

class CropPage : public testing::Test {
protected:
  void SetUp() override {
    if (!world.Ready()) GTEST_SKIP() << world.NotReadyReason();
    CPreferences& prefs = GetPreferences();
    prefs.Word(kPrefNegativeExposureManual) = 1;
    for (int word : {kPrefAutoExposureSlides, kPrefAutofocusAtScan, kPrefDefectRemoval, kPrefFadedColour,
                     kPrefGrainReduction, kPrefShadowHighlight, kPrefSampleCount, kPrefColourMatching,
                     kPrefSmallPrescan, kPrefIndexScanAtLoad, kPrefAutoEnhance, kPrefManualFocusDial})
      prefs.Word(word) = 0;
    GetPreferences().Word(WindowRectValidWord(kWindowIndex)) = 0;
    DeletePrescanCacheFiles(kFormat35mm, -1);
    g_shift = 0;
    SetIndexWindowFactory(nullptr);
    // The crop tab is the page under test; no test here looks at the others.
    UsePlainPagesOnHiddenTabs();
    SetMainWindowPageFactory(kTabCrop, MakeTestCropPage);
  }
  void TearDown() override {
    UseRealPages();
    g_shift = 0;
  }

  static bool OnMain(HWND main, std::function<void()> procedure, DWORD timeoutMs = kTimeoutMs) {
    return RunOnWindowThread(main, std::move(procedure), timeoutMs);
  }

  // The main window started, the fixture previews of frames 0 and 1
  // stored, the crop tab shown on frame `index`; the page (null on
  // failure).
  CQSTrimPage* Start(CTestMainWindow& dialog, HWND* mainOut, int index = 0) {
    HWND main = WaitForMainWindowIdle(kTimeoutMs);
    *mainOut = main;
    if (!main) return nullptr;
    auto* page = dynamic_cast<CQSTrimPage*>(dialog.Page(kTabCrop));
    if (!page) return nullptr;
    OnMain(main, [&] {
      UpdateHolderFrameCounts();
      for (int i : {0, 1}) StoreFixturePreview(i);
      dialog.SelectTab(kTabCrop);
      dialog.SelectFrameInIndex(index);
      SelectCurrentFrame(kFormat35mm, index);
      page->ShowFrame(index, 0);
      page->ReloadPreview(0);
    });
    return page;
  }

  // Runs the script on a driver thread against the crop page shown on frame
  // `index` (see Start) while the main window runs modal; the window is
  // closed when the script ends, whatever happened in it.
  void RunOnCropPage(CTestMainWindow& dialog, const std::function<void(HWND, CQSTrimPage*)>& script, int index = 0) {
    Driver driver([&] {
      HWND main = nullptr;
      CQSTrimPage* page = Start(dialog, &main, index);
      ASSERT_NE(nullptr, page);
      const CloseAtEnd closer{main};
      script(main, page);
    });
    dialog.DoModal();
  }

  // The page's whole view in the image control's client points.
  static POINT ClientPoint(CQSTrimPage* page, int x, int y) {
    POINT point{};
    page->Image().ImageToClient(x, y, &point);
    return point;
  }

  IndexTestWorld world{kFrames};
};

// Three clicks crop to the outside edge, the inside edge and the whole
// preview; a fourth starts again with the outside edge.
TEST_F(CropPage, AutoCropCyclesOutsideEdgeInsideEdgeWholePreview) {
  CTestMainWindow dialog;
  std::vector<RECT> expected, got;
  RunOnCropPage(dialog, [&](HWND main, CQSTrimPage* page) {
    OnMain(main, [&] {
      CDib prescan;
      ASSERT_TRUE(LoadFramePreview(kFormat35mm, 0, prescan, 0));
      const BitmapView view{prescan.GetBits(), prescan.GetSize().cx, prescan.GetSize().cy, prescan.GetBitCount(),
                            prescan.GetStride()};
      const CFrameSetting setting = GetFilmFrame(kFormat35mm, 0)->GetFrameSetting();
      for (BOOL inside : {FALSE, TRUE}) {
        RECT edge{};
        ASSERT_TRUE(GetCurrentScanner()->DetectCropArea(setting, view, &edge, inside));
        expected.push_back(edge);
      }
      expected.push_back(RECT{0, 0, prescan.GetSize().cx, prescan.GetSize().cy});
      expected.push_back(expected[0]);
    });
    HWND button = GetDlgItem(page->m_hWnd, CQSTrimPage::kAutoCrop);
    ASSERT_TRUE(ui::WaitFor([&] { return IsWindowEnabled(button) != FALSE; }, 5000)) << "enabled with a preview";
    for (int click = 0; click < 4; ++click) {
      SendMessageA(page->m_hWnd, WM_COMMAND, MAKEWPARAM(CQSTrimPage::kAutoCrop, BN_CLICKED), LPARAM(button));
      OnMain(main, [&] { got.push_back(GetFilmFrame(kFormat35mm, 0)->GetAreaRect()); });
      if (click == 0) ScreenshotWithLayoutCheck(page->m_hWnd, "crop_page_auto_crop_outside_edge");
    }
  });
  ASSERT_EQ(4u, expected.size());
  ASSERT_EQ(4u, got.size());
  EXPECT_FALSE(SameRect(expected[0], expected[1])) << "the fixture has two edges";
  for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(SameRect(expected[i], got[i])) << i << ": " << Text(got[i]) << " wanted " << Text(expected[i]);
}

// Auto crop clears the input-size lock only: with the output-size lock set
// a new crop still cannot be drawn, while moving and resizing can.
TEST_F(CropPage, AutoCropKeepsTheOutputSizeLock) {
  struct Case {
    uint8_t input, output;
  };
  const Case cases[] = {{0, 1}, {1, 1}, {1, 0}};
  CTestMainWindow dialog;
  std::vector<std::vector<int>> seen;
  RunOnCropPage(dialog, [&](HWND main, CQSTrimPage* page) {
    for (const Case& c : cases) {
      OnMain(main, [&] {
        GeometryRequest& g = GetFilmFrame(kFormat35mm, 0)->GetFrameSetting().m_area.Geometry();
        g.inputLock = c.input;
        g.outputLock = c.output;
        page->SyncLocksAndCropPermissions();
        page->AutoCrop();
        seen.push_back({g.inputLock, g.outputLock, page->Image().m_allowCreate, page->Image().m_allowResize});
      });
    }
  });
  ASSERT_EQ(3u, seen.size());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(0, seen[i][0]) << i << ": the input lock goes";
    EXPECT_EQ(cases[i].output, seen[i][1]) << i << ": the output lock stays";
    EXPECT_EQ(cases[i].output ? 0 : 1, seen[i][2]) << i << ": new crops only without a lock";
    EXPECT_EQ(1, seen[i][3]) << i << ": resizing";
  }
}

// Shift on a preview that is not zoomed edits the measurement rectangle,
// which keeps its 32 x 32 minimum; letting go shows the crop again, which
// the drag did not touch.
TEST_F(CropPage, ShiftEditsTheMeasurementRectangleAndReleasingRestoresTheCrop) {
  CTestMainWindow dialog;
  RECT cropBefore{}, cropAfter{}, shownInMeasure{}, measure{}, measureOfFrame{}, shownAfter{};
  int32_t minimum = 0, measureMode = 0, animated = -1;
  RunOnCropPage(dialog, [&](HWND main, CQSTrimPage* page) {
    OnMain(main, [&] { cropBefore = GetFilmFrame(kFormat35mm, 0)->GetCropRect(); });
    g_shift = 0x80;
    ASSERT_TRUE(ui::WaitFor([&] { return page->MeasureMode() == 0x80; }, 5000));
    POINT from{}, to{};
    OnMain(main, [&] {
      shownInMeasure = page->Image().m_cropRect;
      measureOfFrame = GetFilmFrame(kFormat35mm, 0)->GetMeasureRect();
      minimum = page->Image().m_minCropWidth;
      animated = page->Image().m_frameAnimated;
      // A new rectangle a few pixels across, drawn in the rebate corner
      // away from the present one.
      from = ClientPoint(page, 2, 2);
      to = ClientPoint(page, 6, 6);
    });
    ScreenshotWithLayoutCheck(page->m_hWnd, "crop_page_measure_mode");
    ASSERT_TRUE(ui::DragInClient(page->Image().m_hWnd, from, to));
    PumpMessagesFor(0);
    OnMain(main, [&] { measure = GetFilmFrame(kFormat35mm, 0)->GetMeasureRect(); });
    g_shift = 0;
    ASSERT_TRUE(ui::WaitFor([&] { return page->MeasureMode() == 0; }, 5000));
    OnMain(main, [&] {
      measureMode = page->MeasureMode();
      shownAfter = page->Image().m_cropRect;
      cropAfter = GetFilmFrame(kFormat35mm, 0)->GetCropRect();
    });
  });
  EXPECT_TRUE(SameRect(measureOfFrame, shownInMeasure)) << "the control shows the measurement rectangle";
  EXPECT_EQ(CQSTrimPage::kMeasureMinimum, minimum);
  EXPECT_EQ(0, animated) << "a solid outline";
  EXPECT_GE(measure.right - measure.left, 32) << Text(measure);
  EXPECT_GE(measure.bottom - measure.top, 32) << Text(measure);
  EXPECT_LE(measure.left, 8) << "the new rectangle is where it was drawn: " << Text(measure);
  EXPECT_EQ(0, measureMode);
  EXPECT_TRUE(SameRect(cropBefore, cropAfter)) << Text(cropAfter);
  EXPECT_TRUE(SameRect(cropBefore, shownAfter)) << Text(shownAfter);
}

// Ctrl+Shift+E makes the whole preview the measurement rectangle, except
// on a zoomed preview, where it does nothing.
TEST_F(CropPage, CtrlShiftEDoesNothingOnAZoomedPreview) {
  if (!GetScanGeometryHost().IsZoomPreviewEnabled()) GTEST_SKIP() << "the model shows no zoomed previews";
  struct Case {
    int32_t zoomed;
    bool becomesWhole;
  };
  const Case cases[] = {{0, true}, {1, false}};
  CTestMainWindow dialog;
  std::vector<bool> whole;
  RunOnCropPage(dialog, [&](HWND main, CQSTrimPage*) {
    for (const Case& c : cases) {
      RECT full{};
      OnMain(main, [&] {
        CFilmFrame* frame = GetFilmFrame(kFormat35mm, 0);
        frame->SetZoomPreview(c.zoomed);
        frame->SetMeasureRect(RECT{40, 40, 120, 120});
        full = frame->GetFullImageRect();
      });
      SendMessageA(main, WM_COMMAND, kCmdCropCommand2, 0);
      OnMain(main, [&] {
        CFilmFrame* frame = GetFilmFrame(kFormat35mm, 0);
        whole.push_back(SameRect(frame->GetMeasureRect(), full));
        frame->SetZoomPreview(0);
      });
    }
  });
  ASSERT_EQ(2u, whole.size());
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(cases[i].becomesWhole, whole[i]) << "zoomed " << cases[i].zoomed;
}

// Without a preview in the cache the picture is empty and the tools that
// need one are disabled by the next tick; a frame with a preview enables
// them again.
TEST_F(CropPage, ToolsNeedAPreview) {
  const UINT needPreview[] = {CQSTrimPage::kRotateLeft, CQSTrimPage::kRotateRight, CQSTrimPage::kFlipLeftRight,
                              CQSTrimPage::kFlipTopBottom, CQSTrimPage::kFit,        CQSTrimPage::kManualFocus,
                              CQSTrimPage::kPointFocus,    CQSTrimPage::kAutoCrop};
  CTestMainWindow dialog;
  bool imageWithout = true, imageWith = false;
  std::vector<UINT> enabledWithout, disabledWith;
  RunOnCropPage(dialog, [&](HWND main, CQSTrimPage* page) {
    auto states = [&](bool wantEnabled, std::vector<UINT>& wrong) {
      ui::WaitFor([&] {
        for (UINT id : needPreview)
          if ((IsWindowEnabled(GetDlgItem(page->m_hWnd, int(id))) != FALSE) != wantEnabled) return false;
        return true;
      }, 5000);
      for (UINT id : needPreview)
        if ((IsWindowEnabled(GetDlgItem(page->m_hWnd, int(id))) != FALSE) != wantEnabled) wrong.push_back(id);
    };
    OnMain(main, [&] { imageWithout = page->Image().GetImage() != nullptr; });
    states(false, enabledWithout);
    OnMain(main, [&] {
      dialog.SelectFrameInIndex(0);
      SelectCurrentFrame(kFormat35mm, 0);
      page->ShowFrame(0, 0);
      imageWith = page->Image().GetImage() != nullptr;
    });
    states(true, disabledWith);
  }, 4);
  EXPECT_FALSE(imageWithout);
  EXPECT_TRUE(enabledWithout.empty()) << "first enabled without a preview: " << (enabledWithout.empty() ? 0 : enabledWithout[0]);
  EXPECT_TRUE(imageWith);
  EXPECT_TRUE(disabledWith.empty()) << "first disabled with a preview: " << (disabledWith.empty() ? 0 : disabledWith[0]);
}

// The rotate and flip buttons turn the selected frames and the shown
// picture alike, and the geometric preview follows the frame.
TEST_F(CropPage, RotateAndFlipTurnTheFrameAndThePicture) {
  struct Case {
    UINT button;
    int32_t rotation, flipH, flipV;
    bool swapped;
  };
  // Each step starts from the state the step before left.
  const Case cases[] = {
      {CQSTrimPage::kRotateLeft, 270, 0, 0, true},
      {CQSTrimPage::kRotateRight, 0, 0, 0, false},
      {CQSTrimPage::kFlipLeftRight, 0, 1, 0, false},
      {CQSTrimPage::kFlipTopBottom, 0, 1, 1, false},
  };
  CTestMainWindow dialog;
  SIZE start{};
  std::vector<std::vector<int32_t>> seen;  // rotation, flipH, flipV, shown w, shown h, geometric w, other frame's rotation
  RunOnCropPage(dialog, [&](HWND main, CQSTrimPage* page) {
    OnMain(main, [&] {
      auto* index = dynamic_cast<CQSIndexPage*>(dialog.IndexWindow());
      ASSERT_NE(nullptr, index);
      index->Gallery().SetItemSelected(0, TRUE);
      start = page->Image().GetImage()->GetSize();
    });
    for (const Case& c : cases) {
      HWND button = GetDlgItem(page->m_hWnd, int(c.button));
      ASSERT_TRUE(ui::WaitFor([&] { return IsWindowEnabled(button) != FALSE; }, 5000));
      SendMessageA(page->m_hWnd, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), LPARAM(button));
      OnMain(main, [&] {
        const CFilmFrame* frame = GetFilmFrame(kFormat35mm, 0);
        const SIZE shown = page->Image().GetImage()->GetSize();
        seen.push_back({frame->GetRotation(), frame->GetFlipH(), frame->GetFlipV(), shown.cx, shown.cy,
                        page->GeometricPreview() ? page->GeometricPreview()->GetSize().cx : -1,
                        GetFilmFrame(kFormat35mm, 1)->GetRotation()});
      });
      if (c.button == CQSTrimPage::kRotateLeft) ScreenshotWithLayoutCheck(page->m_hWnd, "crop_page_rotated");
    }
  });
  ASSERT_EQ(4u, seen.size());
  for (size_t i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(c.rotation, seen[i][0]) << i;
    EXPECT_EQ(c.flipH, seen[i][1]) << i;
    EXPECT_EQ(c.flipV, seen[i][2]) << i;
    EXPECT_EQ(c.swapped ? start.cy : start.cx, seen[i][3]) << i;
    EXPECT_EQ(c.swapped ? start.cx : start.cy, seen[i][4]) << i;
    EXPECT_EQ(seen[i][3], seen[i][5]) << i << ": the geometric preview is turned too";
    EXPECT_EQ(0, seen[i][6]) << i << ": a frame not selected stays";
  }
}

// Ctrl+E clears both locks and crops the whole preview.
TEST_F(CropPage, CtrlESelectsTheWholePreviewAndClearsTheLocks) {
  CTestMainWindow dialog;
  RECT crop{}, full{};
  int locks = -1, allowCreate = -1;
  RunOnCropPage(dialog, [&](HWND main, CQSTrimPage* page) {
    OnMain(main, [&] {
      CFilmFrame* frame = GetFilmFrame(kFormat35mm, 0);
      page->ApplyCropToFrames(10, RECT{100, 80, 400, 300});
      GeometryRequest& g = frame->GetFrameSetting().m_area.Geometry();
      g.inputLock = 1;
      g.outputLock = 1;
      page->SyncLocksAndCropPermissions();
    });
    SendMessageA(main, WM_COMMAND, kCmdCropCommand, 0);
    OnMain(main, [&] {
      CFilmFrame* frame = GetFilmFrame(kFormat35mm, 0);
      const GeometryRequest& g = frame->GetFrameSetting().m_area.Geometry();
      locks = g.inputLock + g.outputLock;
      crop = frame->GetCropRect();
      const SIZE shown = page->Image().GetImage()->GetSize();
      full = RECT{0, 0, shown.cx, shown.cy};
      allowCreate = page->Image().m_allowCreate;
    });
  });
  EXPECT_EQ(0, locks);
  EXPECT_EQ(1, allowCreate);
  EXPECT_TRUE(SameRect(full, crop)) << Text(crop);
}

// The exposure-area box writes its state into every selected frame; the
// exposure lock box locks the format with the current frame as reference.
TEST_F(CropPage, ExposureAreaReachesTheSelectedFramesAndTheLockNamesTheFrame) {
  CTestMainWindow dialog;
  std::vector<int32_t> areas;
  int locked = -1;
  int32_t reference = -1;
  RunOnCropPage(dialog, [&](HWND main, CQSTrimPage* page) {
    OnMain(main, [&] {
      auto* index = dynamic_cast<CQSIndexPage*>(dialog.IndexWindow());
      ASSERT_NE(nullptr, index);
      index->Gallery().SetItemSelected(1, TRUE);
      index->Gallery().SetItemSelected(3, TRUE);
      // The lock needs a frame of the format whose exposure was measured.
      MarkFrameExposureLocked(kFormat35mm, GetFilmFrame(kFormat35mm, 0)->GetFrameNumber());
      for (UINT id : {CQSTrimPage::kExposureArea, CQSTrimPage::kExposureLock}) {
        HWND box = GetDlgItem(page->m_hWnd, int(id));
        SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
        SendMessageA(page->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(box));
      }
      for (int i = 0; i < kFrames; ++i) areas.push_back(GetFilmFrame(kFormat35mm, i)->GetFrameSetting().m_exposureAreaCheck);
      locked = IsExposureLockSet(kFormat35mm);
      reference = GetPreferences().Word(kPrefExposureLockReference);
      SetExposureLockPreference(kFormat35mm, 0);
      ClearExposureLocks(kFormat35mm);
    });
  }, 1);
  EXPECT_EQ((std::vector<int32_t>{0, 1, 0, 1, 0, 0}), areas);
  EXPECT_NE(0, locked);
  EXPECT_EQ(1, reference);
}

// The APS guide button cycles C, H, P from C; each guide is fitted into the
// frame keeping its shape.
TEST_F(CropPage, ApsGuidesCycleCHPFromC) {
  const SIZE c = CQSTrimPage::ApsGuideSize(1, FALSE);
  EXPECT_EQ(702, c.cx);
  EXPECT_EQ(490, c.cy);
  EXPECT_EQ(351, CQSTrimPage::ApsGuideSize(1, TRUE).cx);
  CTestMainWindow dialog;
  std::vector<int32_t> guides;
  std::vector<RECT> areas;
  int32_t before = -1;
  RunOnCropPage(dialog, [&](HWND main, CQSTrimPage* page) {
    before = page->ApsGuideIndex();
    HWND button = GetDlgItem(page->m_hWnd, CQSTrimPage::kApsGuide);
    for (int click = 0; click < 4; ++click) {
      SendMessageA(page->m_hWnd, WM_COMMAND, MAKEWPARAM(CQSTrimPage::kApsGuide, BN_CLICKED), LPARAM(button));
      OnMain(main, [&] {
        guides.push_back(page->ApsGuideIndex());
        areas.push_back(GetFilmFrame(kFormat35mm, 0)->GetAreaRect());
      });
    }
  });
  EXPECT_EQ(0, before);
  ASSERT_EQ(4u, guides.size());
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 1}), guides);
  for (size_t i = 0; i < 4; ++i) {
    const SIZE guide = CQSTrimPage::ApsGuideSize(guides[i], FALSE);
    const double want = double(guide.cx) / guide.cy;
    const double got = double(areas[i].right - areas[i].left) / (areas[i].bottom - areas[i].top);
    EXPECT_NEAR(want, got, want * 0.02) << i << ": " << Text(areas[i]);
  }
}

// Next at the last frame and previous at frame 0 change nothing.
TEST_F(CropPage, NavigationStopsAtTheEnds) {
  struct Case {
    int start;
    UINT button;
  };
  const Case cases[] = {{kFrames - 1, CQSTrimPage::kNext}, {0, CQSTrimPage::kPrevious}};
  CTestMainWindow dialog;
  std::vector<int> after;
  std::vector<std::string> counters;
  RunOnCropPage(dialog, [&](HWND main, CQSTrimPage* page) {
    for (const Case& c : cases) {
      OnMain(main, [&] {
        dialog.SelectFrameInIndex(c.start);
        SelectCurrentFrame(kFormat35mm, c.start);
        page->ShowFrame(c.start, 0);
      });
      SendMessageA(page->m_hWnd, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED),
                   LPARAM(GetDlgItem(page->m_hWnd, int(c.button))));
      OnMain(main, [&] {
        after.push_back(GetCurrentFrameIndex());
        counters.push_back(page->CounterText().c_str());
      });
    }
    ScreenshotWithLayoutCheck(page->m_hWnd, "crop_page_first_frame");
  });
  ASSERT_EQ(2u, after.size());
  EXPECT_EQ(kFrames - 1, after[0]);
  EXPECT_EQ("6/6", counters[0]);
  EXPECT_EQ(0, after[1]);
  EXPECT_EQ("1/6", counters[1]);
}

// A point-autofocus click outside the picture leaves the tool on and starts
// no prescan.
TEST_F(CropPage, PointFocusClickOutsideThePictureStartsNothing) {
  CTestMainWindow dialog;
  bool stillChecked = false, dialogSeen = false;
  int32_t tool = -1;
  RunOnCropPage(dialog, [&](HWND main, CQSTrimPage* page) {
    HWND box = GetDlgItem(page->m_hWnd, CQSTrimPage::kPointFocus);
    ASSERT_TRUE(ui::WaitFor([&] { return IsWindowEnabled(box) != FALSE; }, 5000));
    ASSERT_TRUE(ui::Click(box));
    ASSERT_TRUE(ui::WaitFor([&] { return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }, 5000));
    POINT outside{};
    OnMain(main, [&] {
      CRect client, picture = page->Image().ImageRect();
      page->Image().GetClientRect(&client);
      // The fitted picture leaves a margin on one side at least.
      outside = picture.left > client.left + 2 ? POINT{client.left + 1, client.top + 1}
                : picture.top > client.top + 2   ? POINT{client.left + 1, client.top + 1}
                                                  : POINT{client.right - 2, client.bottom - 2};
    });
    ScreenshotWithLayoutCheck(page->m_hWnd, "crop_page_point_focus_tool");
    ASSERT_TRUE(ui::ClickAt(page->Image().m_hWnd, outside.x, outside.y));
    HWND indexWindow = dialog.IndexWindow()->Window()->m_hWnd;
    dialogSeen = ui::WaitFor([&] { return OtherOwnedWindow(main, indexWindow) != nullptr; }, 1500);
    OnMain(main, [&] {
      stillChecked = SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
      tool = page->Image().m_tool;
    });
  });
  EXPECT_TRUE(stillChecked);
  EXPECT_EQ(CImageCtrl::kPointer, tool);
  EXPECT_FALSE(dialogSeen) << "no progress dialog";
}

// Enter and Escape in the page never end it.
TEST_F(CropPage, EnterAndEscapeNeverCloseThePage) {
  CTestMainWindow dialog;
  bool alive = false;
  RunOnCropPage(dialog, [&](HWND main, CQSTrimPage* page) {
    HWND target = GetDlgItem(page->m_hWnd, CQSTrimPage::kAutoCrop);
    OnMain(main, [&] { ::SetFocus(target); });
    for (UINT key : {UINT(VK_RETURN), UINT(VK_ESCAPE), UINT(VK_RETURN), UINT(VK_ESCAPE)}) {
      ASSERT_TRUE(ui::PressKey(ui::FocusOf(page->m_hWnd) ? ui::FocusOf(page->m_hWnd) : target, key));
    }
    PumpMessagesFor(0);
    Sleep(300);
    OnMain(main, [&] { alive = IsWindow(page->m_hWnd) && page->IsWindowVisible() && IsWindowVisible(main); });
  });
  EXPECT_TRUE(alive);
}

// Delete reaches the edit that has the focus (the size panel's fields) and
// nothing else; the image control's cursor and hover notifications put
// their hints into its text, which the main window's hint line shows.
TEST_F(CropPage, DeleteReachesTheFocusedEditAndCursorsSetTheirHints) {
  const std::pair<UINT, UINT> hints[] = {{CImageCtrl::kNotifyCursorCreate, 2215},
                                         {CImageCtrl::kNotifyCursorSize, 2265},
                                         {CImageCtrl::kNotifyCursorMove, 2204},
                                         {CImageCtrl::kNotifyCursorArrow, 0},
                                         {CImageCtrl::kNotifyCursorTool, 0}};
  CTestMainWindow dialog;
  std::string editAfter, buttonTextAfter;
  std::vector<std::string> hintTexts, focusHints;
  RunOnCropPage(dialog, [&](HWND main, CQSTrimPage* page) {
    HWND edit = page->SizePanel().GetDlgItemHandle(2224);
    HWND button = GetDlgItem(page->m_hWnd, CQSTrimPage::kAutoCrop);
    ASSERT_NE(nullptr, edit);
    OnMain(main, [&] {
      SetWindowTextA(edit, "1234");
      ::SetFocus(edit);
      SendMessageA(edit, EM_SETSEL, 0, 0);
    });
    SendMessageA(main, WM_COMMAND, kCmdDelete, 0);
    OnMain(main, [&] {
      editAfter = ui::WindowText(edit);
      ::SetFocus(button);
    });
    SendMessageA(main, WM_COMMAND, kCmdDelete, 0);
    OnMain(main, [&] {
      buttonTextAfter = ui::WindowText(button);
      for (const auto& hint : hints) {
        SendNotifyToParent(&page->Image(), hint.first, 0);
        hintTexts.push_back(ui::WindowText(page->Image().m_hWnd));
      }
      // Moving over the picture with a focus tool on tells what a click
      // does; leaving it clears the hint.
      for (UINT box : {CQSTrimPage::kPointFocus, CQSTrimPage::kManualFocus}) {
        SendMessageA(GetDlgItem(page->m_hWnd, int(box)), BM_SETCHECK, BST_CHECKED, 0);
        SendNotifyToParent(&page->Image(), CImageCtrl::kNotifyHover, 0);
        focusHints.push_back(ui::WindowText(page->Image().m_hWnd));
        SendNotifyToParent(&page->Image(), CImageCtrl::kNotifyLeave, 0);
        focusHints.push_back(ui::WindowText(page->Image().m_hWnd));
        SendMessageA(GetDlgItem(page->m_hWnd, int(box)), BM_SETCHECK, BST_UNCHECKED, 0);
      }
    });
  });
  EXPECT_EQ("234", editAfter);
  EXPECT_EQ("", buttonTextAfter);
  ASSERT_EQ(5u, hintTexts.size());
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(hints[i].second ? LoadedText(hints[i].second) : std::string(), hintTexts[i]) << hints[i].first;
  EXPECT_EQ((std::vector<std::string>{LoadedText(9807), "", LoadedText(9808), ""}), focusHints);
}

// A crop drawn with two frames selected reaches the second frame: the same
// film area, which its own orientation shows elsewhere on its preview.
TEST_F(CropPage, CropWithTwoFramesSelectedReachesTheSecondFrameInItsOwnCoordinates) {
  CTestMainWindow dialog;
  RECT area0{}, area1{}, preview0{}, preview1{}, wanted0{};
  int32_t rotation1 = -1;
  RunOnCropPage(dialog, [&](HWND main, CQSTrimPage* page) {
    POINT from{}, to{};
    OnMain(main, [&] {
      auto* index = dynamic_cast<CQSIndexPage*>(dialog.IndexWindow());
      ASSERT_NE(nullptr, index);
      index->Gallery().SetItemSelected(0, TRUE);
      index->Gallery().SetItemSelected(1, TRUE);
      // Frame 0 is turned a quarter, frame 1 is not.
      GetFilmFrame(kFormat35mm, 0)->SetOrientation(90, 0, 0);
      GetFilmFrame(kFormat35mm, 1)->SetOrientation(0, 0, 0);
      page->ReloadPreview(0);
      // The whole preview is the crop: its bottom-right corner dragged to
      // the middle.
      const SIZE shown = page->Image().GetImage()->GetSize();
      from = ClientPoint(page, shown.cx, shown.cy);
      from.x -= 2;
      from.y -= 2;
      to = ClientPoint(page, shown.cx / 2, shown.cy / 2);
      wanted0 = RECT{0, 0, shown.cx / 2, shown.cy / 2};
    });
    ASSERT_TRUE(ui::DragInClient(page->Image().m_hWnd, from, to));
    ui::WaitFor([&] { return false; }, 300);
    ScreenshotWithLayoutCheck(page->m_hWnd, "crop_page_crop_frame");
    OnMain(main, [&] {
      CFilmFrame* frame0 = GetFilmFrame(kFormat35mm, 0);
      CFilmFrame* frame1 = GetFilmFrame(kFormat35mm, 1);
      area0 = frame0->GetAreaRect();
      area1 = frame1->GetAreaRect();
      preview0 = frame0->GetCropRect();
      preview1 = frame1->GetCropRect();
      rotation1 = frame1->GetRotation();
    });
  });
  EXPECT_NEAR(wanted0.right, preview0.right, 3) << Text(preview0);
  EXPECT_NEAR(wanted0.bottom, preview0.bottom, 3) << Text(preview0);
  EXPECT_EQ(0, preview0.left);
  EXPECT_EQ(0, preview0.top);
  EXPECT_TRUE(SameRect(area0, area1)) << "the same film area: " << Text(area0) << " and " << Text(area1);
  EXPECT_EQ(0, rotation1) << "its own orientation is back";
  // Frame 1 is not turned: its preview shows the film area as it is,
  // which on the turned frame 0 lies elsewhere.
  EXPECT_TRUE(SameRect(area1, preview1)) << Text(preview1);
  EXPECT_FALSE(SameRect(preview0, preview1));
}

// On a frame the simulated scanner prescanned, the four tools exclude each
// other and each gives the image control its tool and cursor; switched
// off, the crop tool comes back. Fit on leaves neither zoom nor scroll on.
TEST_F(CropPage, ToolsExcludeEachOtherOnAPrescannedFrame) {
  struct Case {
    UINT box;
    int32_t tool;
    int32_t cursor;
    const char* screenshot;
  };
  const Case cases[] = {
      {CQSTrimPage::kZoomTool, CImageCtrl::kZoomDouble, 2195, "crop_page_zoom_tool"},
      {CQSTrimPage::kScrollTool, CImageCtrl::kPointerPan, 2135, "crop_page_scroll_tool"},
      {CQSTrimPage::kPointFocus, CImageCtrl::kPointer, 2003, "crop_page_point_focus"},
      {CQSTrimPage::kManualFocus, CImageCtrl::kPointer, 2197, "crop_page_manual_focus_tool"},
  };
  const UINT boxes[] = {CQSTrimPage::kZoomTool, CQSTrimPage::kScrollTool, CQSTrimPage::kPointFocus,
                        CQSTrimPage::kManualFocus};
  CTestMainWindow dialog;
  int prescanned = 0;
  std::vector<std::vector<int32_t>> seen;  // tool, cursor, boxes checked
  std::vector<int32_t> afterOff;
  int32_t checkedAfterFit = -1, zoomModeAfterFit = -1;
  RunOnCropPage(dialog, [&](HWND main, CQSTrimPage* page) {
    OnMain(main, [&] { prescanned = dialog.PrescanCurrentFrame(0); });
    ASSERT_TRUE(ui::WaitFor([&] { return page->GeometricPreview() != nullptr; }, kTimeoutMs));
    ScreenshotWithLayoutCheck(page->m_hWnd, "crop_page_prescanned_frame");
    HWND fit = GetDlgItem(page->m_hWnd, CQSTrimPage::kFit);
    if (SendMessageA(fit, BM_GETCHECK, 0, 0) == BST_CHECKED) {
      ASSERT_TRUE(ui::Click(fit));
    }
    for (const Case& c : cases) {
      HWND box = GetDlgItem(page->m_hWnd, int(c.box));
      ASSERT_TRUE(ui::WaitFor([&] { return IsWindowEnabled(box) != FALSE; }, 5000)) << c.box;
      ASSERT_TRUE(ui::Click(box));
      ASSERT_TRUE(ui::WaitFor([&] { return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }, 5000));
      OnMain(main, [&] {
        int32_t checked = 0;
        for (UINT other : boxes)
          if (SendMessageA(GetDlgItem(page->m_hWnd, int(other)), BM_GETCHECK, 0, 0) == BST_CHECKED) ++checked;
        seen.push_back({page->Image().m_tool, page->Image().m_toolCursorId, checked});
      });
      ScreenshotWithLayoutCheck(page->m_hWnd, c.screenshot);
    }
    // The last tool switched off by its box.
    ASSERT_TRUE(ui::Click(GetDlgItem(page->m_hWnd, CQSTrimPage::kManualFocus)));
    ui::WaitFor([&] { return false; }, 300);
    OnMain(main, [&] { afterOff = {page->Image().m_tool, page->Image().m_toolCursorId}; });
    // Zoom on, then fit on.
    ASSERT_TRUE(ui::Click(GetDlgItem(page->m_hWnd, CQSTrimPage::kZoomTool)));
    ui::WaitFor([&] { return false; }, 300);
    ASSERT_TRUE(ui::Click(fit));
    ui::WaitFor([&] { return false; }, 300);
    OnMain(main, [&] {
      checkedAfterFit =
          SendMessageA(GetDlgItem(page->m_hWnd, CQSTrimPage::kZoomTool), BM_GETCHECK, 0, 0) == BST_CHECKED;
      zoomModeAfterFit = page->Image().m_zoomMode;
      afterOff.push_back(page->Image().m_tool);
    });
  }, 2);
  EXPECT_EQ(1, prescanned);
  ASSERT_EQ(4u, seen.size());
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cases[i].tool, seen[i][0]) << i;
    EXPECT_EQ(cases[i].cursor, seen[i][1]) << i;
    EXPECT_EQ(1, seen[i][2]) << i << ": one tool at a time";
  }
  ASSERT_EQ(3u, afterOff.size());
  EXPECT_EQ(CImageCtrl::kCrop, afterOff[0]);
  EXPECT_EQ(2354, afterOff[1]);
  EXPECT_EQ(0, checkedAfterFit);
  EXPECT_EQ(0, zoomModeAfterFit) << "fitted to the window";
  EXPECT_EQ(CImageCtrl::kCrop, afterOff[2]);
}

// A zoomed current frame without a preview resolution (no scan area yet)
// cannot scale its crop: the other selected frame keeps its own.
TEST_F(CropPage, ZoomedFrameWithoutResolutionLeavesTheOtherFramesCrop) {
  if (!GetScanGeometryHost().IsZoomPreviewEnabled()) GTEST_SKIP() << "the model shows no zoomed previews";
  CTestMainWindow dialog;
  RECT before{}, after{};
  RunOnCropPage(dialog, [&](HWND main, CQSTrimPage* page) {
    OnMain(main, [&] {
      auto* index = dynamic_cast<CQSIndexPage*>(dialog.IndexWindow());
      ASSERT_NE(nullptr, index);
      index->Gallery().SetItemSelected(0, TRUE);
      index->Gallery().SetItemSelected(1, TRUE);
      CFilmFrame* frame1 = GetFilmFrame(kFormat35mm, 1);
      frame1->GetFrameSetting().m_area.SetCropRect(RECT{30, 40, 230, 190});
      before = frame1->GetAreaRect();
      CFrameSetting& zoomed = GetFilmFrame(kFormat35mm, 0)->GetFrameSetting();
      zoomed.m_zoomPreview = 1;
      zoomed.m_zoomX = 100;
      zoomed.m_zoomY = 120;
      zoomed.m_area.Geometry().previewResolution = 0;
      zoomed.m_area.SetCropRect(RECT{10, 10, 60, 50});
      page->PropagateCropToSelection();
      after = frame1->GetAreaRect();
      zoomed.m_zoomPreview = 0;
    });
  });
  EXPECT_TRUE(SameRect(before, after)) << Text(after);
}

// A crop of a zoomed frame reaches the others scaled from the zoom
// window; without the zoomed frame's resolution the crop stays as it is.
TEST(CropPageArithmetic, ZoomedCropInFullFrameCoordinates) {
  struct Case {
    RECT crop;
    int32_t zoomX, zoomY, resolution, zoomedResolution;
    RECT want;
  };
  const Case cases[] = {
      {{100, 50, 500, 350}, 300, 200, 1350, 2700, {200, 125, 400, 275}},
      {{0, 0, 999, 666}, 0, 0, 675, 675, {0, 0, 999, 666}},
      {{7, 9, 17, 29}, 3, 5, 1, 3, {3, 4, 6, 10}},
      {{10, 20, 30, 40}, 100, 100, 1350, 0, {10, 20, 30, 40}},
  };
  for (const Case& c : cases) {
    const RECT got = CQSTrimPage::ZoomedCropToFullFrame(c.crop, c.zoomX, c.zoomY, c.resolution, c.zoomedResolution);
    EXPECT_TRUE(SameRect(c.want, got)) << Text(got) << " wanted " << Text(c.want);
  }
}

// The press's zone chooses the edit code.
TEST(CropPageArithmetic, EditCodesOfTheGrabZones) {
  const std::pair<int32_t, int> cases[] = {
      {0, 10},
      {CImageCtrl::kZoneInside, 10},
      {CImageCtrl::kZoneLeft, 12},
      {CImageCtrl::kZoneTop, 13},
      {CImageCtrl::kZoneRight, 14},
      {CImageCtrl::kZoneBottom, 15},
      {CImageCtrl::kZoneTopLeft, 16},
      {CImageCtrl::kZoneTopRight, 17},
      {CImageCtrl::kZoneBottomLeft, 18},
      {CImageCtrl::kZoneBottomRight, 19},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, CQSTrimPage::EditCodeForZone(c.first)) << c.first;
}

}  // namespace crop_page_test
