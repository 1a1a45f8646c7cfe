// The main window's option check boxes: which can be used for a film type,
// colour depth and model, what the window does when a rule takes a checked
// box away, the film-type list, and the optics-lock procedure.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "MainPages.h"
#include "MainWindowTestSupport.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "QS_Varo88_2_res.h"
#include "QSDlog.h"
#include "ScannerTestSupport.h"
#include "TestHome.h"

namespace {

TEST(OptionButtonRules, FollowFilmTypeDepthAndTheModel) {
  struct Case {
    FilmTypeCode type;
    int32_t depth, restoration, defectRemoval;
    OptionButtonRules expected;  // defect, faded, grain, shadow, enhance
  };
  const FilmTypeCode cneg = kFilmColourNegative, cpos = kFilmColourPositive;
  const Case cases[] = {
      {cneg, 0, 1, 1, {true, true, true, true, true}},
      {cpos, 0, 1, 1, {true, true, true, true, true}},
      // 16 bits: shadow/highlight and the enhancement need 8 bits.
      {cneg, 1, 1, 1, {true, true, true, false, false}},
      // 16 bits linear: faded colour goes too.
      {cneg, 2, 1, 1, {true, false, true, false, false}},
      // Monochrome and the extended colour film: nothing but the exposure lock.
      {kFilmMonoNegative, 0, 1, 1, {false, false, false, false, false}},
      {kFilmMonoPositive, 0, 1, 1, {false, false, false, false, false}},
      {kFilmColourExtended, 0, 1, 1, {false, false, false, false, false}},
      // A model without restoration, or without defect removal.
      {cneg, 0, 0, 1, {true, false, false, false, true}},
      {cneg, 0, 1, 0, {false, true, true, true, true}},
  };
  for (const Case& c : cases) {
    const OptionButtonRules r = ComputeOptionButtonRules(c.type, c.depth, c.restoration, c.defectRemoval);
    SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&c.type), 4) + " depth " + std::to_string(c.depth) +
                 " restoration " + std::to_string(c.restoration) + " defect " + std::to_string(c.defectRemoval));
    EXPECT_EQ(c.expected.defectRemoval, r.defectRemoval);
    EXPECT_EQ(c.expected.fadedColour, r.fadedColour);
    EXPECT_EQ(c.expected.grainReduction, r.grainReduction);
    EXPECT_EQ(c.expected.shadowHighlight, r.shadowHighlight);
    EXPECT_EQ(c.expected.autoEnhance, r.autoEnhance);
  }
}

class MainWindowOptions : public testing::Test {
protected:
  void SetUp() override {
    GetPreferences().SetDefaults();
    SetUpModelCapabilities(13, GetPreferences());
    // The option buttons and the tab control are the main window's own.
    UsePlainPagesOnHiddenTabs();
  }
  void TearDown() override {
    UseRealPages();
    SetIndexWindowFactory(nullptr);
    GetPreferences().SetDefaults();
  }

  static HWND WaitForMain() {
    return FindMainWindow();
  }
  static bool Checked(HWND main, int id) { return IsDlgButtonChecked(main, id) == BST_CHECKED; }
  static bool Enabled(HWND main, int id) { return IsWindowEnabled(GetDlgItem(main, id)) != FALSE; }
  static int Tab(HWND main) { return int(SendMessageA(GetDlgItem(main, IDC_TABS), TCM_GETCURSEL, 0, 0)); }
  static void SelectTab(HWND main, int tab) {
    HWND tabs = GetDlgItem(main, IDC_TABS);
    RECT item;
    SendMessageA(tabs, TCM_GETITEMRECT, WPARAM(tab), reinterpret_cast<LPARAM>(&item));
    ui::ClickAt(tabs, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
  }

  TestHome m_home;
};

struct CloseWindowAtEnd {
  HWND main;
  ~CloseWindowAtEnd() { PostMessageA(main, WM_CLOSE, 0, 0); }
};

// A colour depth that takes a checked feature away unchecks it and its
// preference word follows; what the depth allows stays on.
TEST_F(MainWindowOptions, ColourDepthTakesCheckedFeaturesAwayAndTheirWordsFollow) {
  struct Case {
    int32_t depth;
    bool faded, shadow, enhance, grain;
  };
  for (const Case& c : {Case{1, true, false, false, true}, Case{2, false, false, false, true}}) {
    SCOPED_TRACE(c.depth);
    CPreferences& p = GetPreferences();
    for (int word : {kPrefFadedColour, kPrefShadowHighlight, kPrefAutoEnhance, kPrefGrainReduction}) p.Word(word) = 1;
    p.Word(kPrefColourDepth) = c.depth;
    CQSDlog dialog;
    bool settled = false;
    bool checks[4] = {}, enabled[4] = {};
    Driver driver([&] {
      HWND main = WaitForMain();
      ASSERT_NE(nullptr, main);
      const CloseWindowAtEnd closer{main};
      settled = ui::WaitFor([&] { return !Checked(main, IDC_AUTO_ENHANCE) && !Checked(main, IDC_SHADOW_HIGHLIGHT); },
                            5000);
      Sleep(300);  // another tick changes nothing
      const int ids[4] = {IDC_FADED_COLOUR, IDC_SHADOW_HIGHLIGHT, IDC_AUTO_ENHANCE, IDC_GRAIN_REDUCTION};
      for (int i = 0; i < 4; ++i) {
        checks[i] = Checked(main, ids[i]);
        enabled[i] = Enabled(main, ids[i]);
      }
      if (c.depth == 2) ScreenshotWithLayoutCheck(main, "main_window_16bit_linear", {IDC_CORNER});
    });
    dialog.DoModal();
    ASSERT_TRUE(settled);
    const bool expected[4] = {c.faded, c.shadow, c.enhance, c.grain};
    const int words[4] = {kPrefFadedColour, kPrefShadowHighlight, kPrefAutoEnhance, kPrefGrainReduction};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(words[i]);
      EXPECT_EQ(expected[i], checks[i]);
      EXPECT_EQ(expected[i], enabled[i]);
      EXPECT_EQ(expected[i] ? 1 : 0, p.Word(words[i]));
    }
  }
}

TEST_F(MainWindowOptions, FadedColourOnTheExposureTabGoesToTheCropTabAndTakesTheExposureLockAway) {
  CQSDlog dialog;
  int tabBefore = -1, tabAfter = -1;
  bool lockChecked = true, lockEnabled = true;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseWindowAtEnd closer{main};
    SelectTab(main, kTabExposure);
    ui::WaitFor([&] { return Tab(main) == kTabExposure; }, 3000);
    tabBefore = Tab(main);
    SendMessageA(GetDlgItem(main, IDC_EXPOSURE_LOCK), BM_SETCHECK, BST_CHECKED, 0);
    EnableWindow(GetDlgItem(main, IDC_EXPOSURE_LOCK), TRUE);
    ui::Click(GetDlgItem(main, IDC_FADED_COLOUR));
    ui::WaitFor([&] { return Tab(main) == kTabCrop; }, 3000);
    tabAfter = Tab(main);
    lockChecked = Checked(main, IDC_EXPOSURE_LOCK);
    lockEnabled = Enabled(main, IDC_EXPOSURE_LOCK);
  });
  dialog.DoModal();
  EXPECT_EQ(kTabExposure, tabBefore);
  EXPECT_EQ(kTabCrop, tabAfter);
  EXPECT_FALSE(lockChecked);
  EXPECT_FALSE(lockEnabled);
  EXPECT_EQ(1, GetPreferences().Word(kPrefFadedColour));
}

// The film-type list holds the slot's types; choosing monochrome film
// makes it the current type and takes every option but the exposure lock
// away.
TEST_F(MainWindowOptions, MonochromeFilmChosenInTheListTakesTheOptionsAway) {
  GetPreferences().Word(kPrefGrainReduction) = 1;
  CQSDlog dialog;
  std::vector<std::string> items;
  bool allDisabled = false;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseWindowAtEnd closer{main};
    HWND list = GetDlgItem(main, IDC_FILM_TYPE);
    const int count = int(SendMessageA(list, CB_GETCOUNT, 0, 0));
    int mono = -1;
    for (int i = 0; i < count; ++i) {
      char text[32] = "";
      SendMessageA(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      items.push_back(text);
      if (items.back() == "MNeg") mono = i;
    }
    ASSERT_GE(mono, 0);
    ui::ChooseComboItem(list, mono);
    allDisabled = ui::WaitFor(
        [&] {
          for (int id : {IDC_DEFECT_REMOVAL, IDC_FADED_COLOUR, IDC_GRAIN_REDUCTION, IDC_SHADOW_HIGHLIGHT, IDC_AUTO_ENHANCE})
            if (Enabled(main, id)) return false;
          return true;
        },
        5000);
  });
  dialog.DoModal();
  EXPECT_FALSE(items.empty());
  EXPECT_TRUE(allDisabled);
  EXPECT_EQ(kFilmMonoNegative, GetCurrentFilmType());
  EXPECT_EQ(0, GetPreferences().Word(kPrefGrainReduction)) << "the checked grain reduction went with its word";
}

// An index window in which thumbnails 1 and 3 of six are selected.
class CSelectingIndexWindow : public CPlainIndexWindow {
public:
  int GetThumbnailCount() override { return 6; }
  bool IsThumbnailSelected(int index) override { return index == 1 || index == 3; }
};
std::unique_ptr<CIndexWindow> MakeSelectingIndexWindow() { return std::make_unique<CSelectingIndexWindow>(); }

// Defect removal switched off drops the pending marks and processing words
// of the selected frames, but only once no infrared or restoration
// processing is left on.
TEST_F(MainWindowOptions, DefectRemovalOffDropsPendingMarksOfTheSelectedFramesOnceNoProcessingIsLeft) {
  SetIndexWindowFactory(&MakeSelectingIndexWindow);
  struct Case {
    int32_t fadedColour;
    bool dropped;
  };
  for (const Case& c : {Case{0, true}, Case{1, false}}) {
    SCOPED_TRACE(c.fadedColour);
    GetPreferences().Word(kPrefDefectRemoval) = 1;
    GetPreferences().Word(kPrefFadedColour) = c.fadedColour;
    CRunsOnItsThread<CQSDlog> dialog;
    int32_t pending[6] = {}, defectWord[6] = {};
    Driver driver([&] {
      HWND main = WaitForMain();
      ASSERT_NE(nullptr, main);
      const CloseWindowAtEnd closer{main};
      RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 6);
      {
        FilmHolderLock lock;
        for (int i = 0; i < 6; ++i) {
          CFilmFrame* frame = GetFilmFrame(kFormat35mm, i);
          frame->SetConditionPending(1, i);
          frame->SetConditionProcessingFlags(1, i);
        }
      }
      ui::Click(GetDlgItem(main, IDC_DEFECT_REMOVAL));
      ui::WaitFor([&] { return GetPreferences().Word(kPrefDefectRemoval) == 0; }, 30000);
      // The click's handler writes the preference before it drops the
      // marks: they are read on the window's thread, after the click.
      RunOnWindowThread(main, [&] {
        FilmHolderLock lock;
        for (int i = 0; i < 6; ++i) {
          CFilmFrame* frame = GetFilmFrame(kFormat35mm, i);
          pending[i] = frame->GetConditionPending();
          defectWord[i] = frame->CurrentConditions().defectRemoval;
        }
      }, 30000);
    });
    dialog.DoModal();
    EXPECT_EQ(0, GetPreferences().Word(kPrefDefectRemoval));
    for (int i = 0; i < 6; ++i) {
      const bool dropped = c.dropped && (i == 1 || i == 3);
      EXPECT_EQ(dropped ? 0 : 1, pending[i]) << i;
      EXPECT_EQ(dropped ? 0 : 1, defectWord[i]) << i;
    }
  }
}

// The crop page's frame commands turn and mirror the selected frames only,
// and the gallery lays its thumbnails out again after each.
TEST_F(MainWindowOptions, FrameCommandsChangeTheSelectedFramesOnly) {
  static std::atomic<int> relayouts{0};
  class CCountingIndexWindow : public CSelectingIndexWindow {
  public:
    void RelayoutGallery() override { ++relayouts; }
  };
  SetIndexWindowFactory([]() -> std::unique_ptr<CIndexWindow> { return std::make_unique<CCountingIndexWindow>(); });
  struct Step {
    void (CQSDlog::*command)();
    int32_t rotation, flipH, flipV;  // of a selected frame afterwards
  };
  const Step steps[] = {
      {&CQSDlog::RotateSelected90, 90, 0, 0},
      {&CQSDlog::RotateSelected90, 180, 0, 0},
      {&CQSDlog::RotateSelected270, 90, 0, 0},
      // A quarter-turned frame mirrors as seen on screen.
      {&CQSDlog::FlipSelectedHorizontal, 90, 0, 1},
      {&CQSDlog::FlipSelectedVertical, 90, 1, 1},
      {&CQSDlog::ResetSelectedOrientation, 0, 0, 0},
  };
  CQSDlog dialog;
  std::vector<std::string> problems;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseWindowAtEnd closer{main};
    RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 6);
    relayouts = 0;
    int step = 0;
    for (const Step& s : steps) {
      // Called from this thread: the commands work on the film table under
      // its lock and touch no window.
      (dialog.*s.command)();
      ++step;
      if (relayouts != step) problems.push_back("no relayout after step " + std::to_string(step));
      FilmHolderLock lock;
      for (int i = 0; i < 6; ++i) {
        const CFilmFrame& f = *GetFilmFrame(kFormat35mm, i);
        const bool selected = i == 1 || i == 3;
        const int32_t expected[3] = {selected ? s.rotation : 0, selected ? s.flipH : 0, selected ? s.flipV : 0};
        if (f.GetRotation() != expected[0] || f.GetFlipH() != expected[1] || f.GetFlipV() != expected[2])
          problems.push_back("step " + std::to_string(step) + " frame " + std::to_string(i) + ": " +
                             std::to_string(f.GetRotation()) + " " + std::to_string(f.GetFlipH()) + " " +
                             std::to_string(f.GetFlipV()));
      }
    }
  });
  dialog.DoModal();
  for (const std::string& problem : problems) ADD_FAILURE() << problem;
}

// The hidden check box 9401 keeps its word and drops the exposure and focus
// locks of every format.
TEST_F(MainWindowOptions, HiddenCheckDropsEveryLock) {
  CQSDlog dialog;
  int lockedBefore = 0, lockedAfter = 1, focusAfter = 1;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseWindowAtEnd closer{main};
    RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 6);
    MarkFrameExposureLocked(kFormat35mm, 2);
    MarkFrameFocusLocked(kFormat35mm, 3);
    lockedBefore = AnyFrameExposureLocked(kFormat35mm);
    HWND check = GetDlgItem(main, IDC_HIDDEN_CHECK_9401);
    SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(main, WM_COMMAND, MAKEWPARAM(IDC_HIDDEN_CHECK_9401, BN_CLICKED), LPARAM(check), SMTO_BLOCK,
                        5000, &ignored);
    lockedAfter = AnyFrameExposureLocked(kFormat35mm);
    FilmHolderLock lock;
    focusAfter = GetFilmFrame(kFormat35mm, 3)->GetFrameSetting().m_focusDone;
  });
  dialog.DoModal();
  EXPECT_EQ(1, lockedBefore);
  EXPECT_EQ(0, lockedAfter);
  EXPECT_EQ(0, focusAfter);
  EXPECT_EQ(1, GetPreferences().Word(kPrefHiddenCheck9401));
}

// A model with two format slots (35 mm and APS): the slot saved at the last
// close is the current film format at start; choosing the other slot in the
// list makes its format current and shows the crop tab.
TEST_F(MainWindowOptions, SavedFormatSlotIsCurrentAtStartAndTheListChangesIt) {
  SetUpModelCapabilities(12, GetPreferences());
  GetPreferences().Word(kPrefMainWindowWord) = 1;  // the saved slot
  CQSDlog dialog;
  FilmFormatCode atStart = 0, afterChoice = 0;
  int shownAtStart = -1, tabAfterChoice = -1;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    const CloseWindowAtEnd closer{main};
    atStart = GetCurrentFilmFormat();
    HWND slots = GetDlgItem(main, IDC_FORMAT_SLOT);
    shownAtStart = int(SendMessageA(slots, CB_GETCURSEL, 0, 0));
    SelectTab(main, kTabExposure);
    ui::WaitFor([&] { return Tab(main) == kTabExposure; }, 3000);
    ui::ChooseComboItem(slots, 0);
    ui::WaitFor([&] { return GetCurrentFilmFormat() == kFormat35mm; }, 3000);
    afterChoice = GetCurrentFilmFormat();
    tabAfterChoice = Tab(main);
  });
  dialog.DoModal();
  EXPECT_EQ(kFormatAps, atStart);
  EXPECT_EQ(1, shownAtStart);
  EXPECT_EQ(kFormat35mm, afterChoice);
  EXPECT_EQ(kTabCrop, tabAfterChoice);
  EXPECT_EQ(0, GetPreferences().Word(kPrefMainWindowWord)) << "saved at the close";
}

// Ctrl+Shift+L: the question first; Cancel leaves the optics. Without a
// scanner OK moves nothing, so nobody is told to turn the scanner off and the
// program stays (the move itself: DeviceDialogs).
TEST_F(MainWindowOptions, OpticsLockAsksFirstAndClaimsNoMoveWithoutAScanner) {
  RecordingMessageSink sink;
  sink.answers = {IDCANCEL, IDOK, IDOK};
  CQSDlog dialog;
  bool openAfterCancel = false, openAfterOk = false;
  Driver driver([&] {
    HWND main = WaitForMain();
    ASSERT_NE(nullptr, main);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(main, WM_COMMAND, kCmdOpticsLock, 0, SMTO_BLOCK, 5000, &ignored);
    Sleep(500);
    openAfterCancel = IsWindow(main) && IsWindowVisible(main);
    PostMessageA(main, WM_COMMAND, kCmdOpticsLock, 0);
    openAfterOk = !ui::WaitForWindowGone(main, 3000);
    if (openAfterOk) PostMessageA(main, WM_CLOSE, 0, 0);
  });
  dialog.DoModal();
  EXPECT_TRUE(openAfterCancel);
  EXPECT_TRUE(openAfterOk);
  ASSERT_EQ(2u, sink.boxes.size());
  EXPECT_EQ("The optics will be moved to the locked position.", sink.boxes[0].text);
  EXPECT_EQ("The optics will be moved to the locked position.", sink.boxes[1].text);
}

}  // namespace
