// The progress dialogs of the device's own operations against the real
// scanner library and the simulated scanner (a six-frame strip holder), on
// a data folder of the test's.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

#include "DeviceProgressDlgs.h"
#include "FilmSelection.h"
#include "MainWindowTestSupport.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "QS_Varo88_2_res.h"
#include "QSDlog.h"
#include "ScannerDiscovery.h"
#include "ScannerMessages.h"
#include "ScannerTestSupport.h"
#include "SimHooks.h"
#include "TestHome.h"
#include "TestResources.h"

namespace sim = tvx::usbscan::sim;

namespace {

// The texts of the boxes recorded so far.
std::vector<std::string> Texts(const RecordingMessageSink& sink) {
  std::vector<std::string> texts;
  for (const RecordingMessageSink::Box& box : sink.boxes) texts.push_back(box.text);
  return texts;
}

HWND WaitForDialog(const char* caption, DWORD timeoutMs = 10000) {
  ui::WindowQuery query;
  query.caption = caption;
  query.className = "#32770";
  return ui::WaitForTopWindow(query, timeoutMs);
}

// The text-only dialogs have no caption: found by their one control.
HWND WaitForTextDialog(DWORD timeoutMs = 10000) {
  ui::WindowQuery query;
  query.className = "#32770";
  query.controlId = IDC_PROGRESS_STATUS;
  query.caption = "";
  return ui::WaitForTopWindow(query, timeoutMs);
}

class DeviceDialogs : public testing::Test {
protected:
  void SetUp() override {
    SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
    SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
    // The main windows here serve device commands; no test looks at a page.
    UsePlainPagesOnHiddenTabs();
    sim::Reset();
    GetPreferences().SetDefaults();
    SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
    ASSERT_EQ(1, ChooseAndCreateScanner()) << (Texts(m_boxes).empty() ? "" : Texts(m_boxes).back());
    m_scanner = GetCurrentScanner();
    SetUpModelCapabilities();
    // The main window starts with the simulated film's type.
    SetStartFilmType(kFilmColourNegative);
    ASSERT_TRUE(m_scanner->CheckReady());
    // The main window's start-up prescans the first frame, with colour
    // matching.
    InstallScannerProfiles(m_home.Folder());
  }
  void TearDown() override {
    sim::SetDoorOpen(0, 0);
    CSettingUpProgressDlg::SetTiming(CSettingUpProgressDlg::Timing());
    DeleteScannersAndUnloadLibrary();
    GetPreferences().SetDefaults();
    UseRealPages();
  }

  static CFrameSetting Frame(int32_t number) {
    return CFrameSetting(GetCurrentFilmFormat(), GetCurrentGlassOption(), GetCurrentFilmType(), number);
  }

  TestHome m_home;
  RecordingMessageSink m_boxes;
  CScanner* m_scanner = nullptr;
};

TEST(ManualFocusScroll, StepsAndEndsStayInsideTheRange) {
  struct Case {
    UINT code;
    int current, thumb, expected;
  };
  const Case cases[] = {
      {SB_LINELEFT, 10, 0, 9},        {SB_LINERIGHT, 10, 0, 11},     {SB_PAGELEFT, 10, 0, 6},
      {SB_PAGERIGHT, 10, 0, 14},      {SB_PAGERIGHT, 166, 0, 168},   {SB_PAGELEFT, -166, 0, -168},
      {SB_LINERIGHT, 168, 0, 168},    {SB_THUMBPOSITION, 3, -50, -50}, {SB_THUMBTRACK, 3, 77, 77},
      {SB_THUMBTRACK, 3, 500, 168},   {SB_LEFT, 40, 0, 0},           {SB_RIGHT, 40, 0, 168},
      {SB_ENDSCROLL, 40, 99, 40},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, CManualFocusDlg::ScrollTarget(c.code, c.current, c.thumb, -168, 168))
        << "code " << c.code << " from " << c.current;
}

// The user pages the focus right, ticks "Prescan" and takes the focus with
// OK while the scanner measures: the crop page's setting comes back marked
// focused at the chosen place and word 96 keeps the choice.
TEST_F(DeviceDialogs, ManualFocusOkMarksTheSettingFocusedAndKeepsThePrescanChoice) {
  GetPreferences().Word(kPrefPrescanAfterManualFocus) = 0;
  GetPreferences().Word(kPrefManualFocusDial) = 0;
  CFrameSetting setting = Frame(1);
  setting.m_manualFocusPosition = 20;
  setting.m_focusDone = 0;
  CManualFocusDlg dialog(nullptr, setting, 300, 400);
  int positionAfterPage = 0;
  bool meterShown = false;
  Driver driver([&] {
    HWND window = WaitForDialog("Manual focus");
    ASSERT_NE(nullptr, window);
    HWND scroll = GetDlgItem(window, IDC_FOCUS_SCROLL);
    EXPECT_TRUE(IsWindowVisible(scroll));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, IDC_FOCUS_DIAL_TEXT)));
    SendMessageA(window, WM_HSCROLL, SB_PAGERIGHT, reinterpret_cast<LPARAM>(scroll));
    positionAfterPage = GetScrollPos(scroll, SB_CTL);
    // Some rounds measured: the meter shows black from its left.
    meterShown = ui::WaitFor(
        [&] {
          ui::Picture picture;
          HWND meter = GetDlgItem(window, IDC_FOCUS_METER);
          if (!ui::CaptureWindow(meter, &picture) || picture.width < 10) return false;
          return (picture.At(5, picture.height / 2) & 0xFFFFFF) == 0;
        },
        10000);
    ScreenshotWithLayoutCheck(window, "manual_focus");
    ui::Click(GetDlgItem(window, IDC_FOCUS_PRESCAN));
    ui::Click(GetDlgItem(window, IDOK));
    if (!ui::WaitForWindowGone(window, 15000)) PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ(24, positionAfterPage);
  EXPECT_TRUE(meterShown) << "the meter shows the measured sharpness";
  EXPECT_EQ(1, setting.m_focusDone);
  EXPECT_EQ(24, setting.m_manualFocusPosition);
  EXPECT_EQ(1, GetPreferences().Word(kPrefPrescanAfterManualFocus));
  EXPECT_TRUE(Texts(m_boxes).empty());
}

TEST_F(DeviceDialogs, WithTheFocusDialTheTextStandsForTheScrollBarAndCancelLeavesTheSetting) {
  GetPreferences().Word(kPrefManualFocusDial) = 1;
  GetPreferences().Word(kPrefPrescanAfterManualFocus) = 0;
  CFrameSetting setting = Frame(1);
  CManualFocusDlg dialog(nullptr, setting, -1, -1);
  std::string dialText;
  bool scrollHidden = false;
  Driver driver([&] {
    HWND window = WaitForDialog("Manual focus");
    ASSERT_NE(nullptr, window);
    scrollHidden = !IsWindowVisible(GetDlgItem(window, IDC_FOCUS_SCROLL));
    dialText = ui::WindowText(GetDlgItem(window, IDC_FOCUS_DIAL_TEXT));
    ScreenshotWithLayoutCheck(window, "manual_focus_dial", {IDC_FOCUS_SCROLL, IDC_FOCUS_DIAL_TEXT});
    ui::Click(GetDlgItem(window, IDC_FOCUS_PRESCAN));
    ui::Click(GetDlgItem(window, IDCANCEL));
    if (!ui::WaitForWindowGone(window, 15000)) PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_TRUE(scrollHidden);
  EXPECT_EQ("Focus with the scanner's manual focus dial.", dialText);
  EXPECT_EQ(0, setting.m_focusDone);
  EXPECT_EQ(0, GetPreferences().Word(kPrefPrescanAfterManualFocus)) << "only OK stores the choice";
}

// A scanner whose front door stays open cannot set itself up: the wait asks
// again every second, shows the complaint once and gives up at its bound;
// a door closed meanwhile lets it end as soon as the scanner is ready.
TEST_F(DeviceDialogs, SetUpWithTheDoorOpenComplainsOnceAndEndsWithinItsBound) {
  struct Case {
    DWORD closeDoorAfterMs;  // 0: never
    int result;
    DWORD limitMs;  // the dialog's bound: far beyond the door's closing when it closes
  };
  for (const Case& c : {Case{0, IDCANCEL, 4000}, Case{1500, IDOK, 60000}}) {
    SCOPED_TRACE(c.closeDoorAfterMs);
    CSettingUpProgressDlg::Timing timing;
    timing.limitMs = c.limitMs;
    CSettingUpProgressDlg::SetTiming(timing);
    sim::SetDoorOpen(0, 1);
    const size_t boxesBefore = Texts(m_boxes).size();
    const size_t beepsBefore = m_boxes.beeps.size();
    const uint32_t commandsBefore = sim::CommandCount(0);
    CSettingUpProgressDlg dialog(nullptr);
    std::string text;
    Driver driver([&] {
      HWND window = WaitForTextDialog();
      if (window) {
        text = ui::WindowText(GetDlgItem(window, IDC_PROGRESS_STATUS));
      } else {
        ADD_FAILURE() << "no \"Setting up\" dialog appeared";
      }
      if (window && c.closeDoorAfterMs == 0) {
        ui::PressKey(window, VK_ESCAPE);
        ui::PressKey(window, VK_RETURN);
        ScreenshotWithLayoutCheck(window, "setting_up");
      }
      // The door is closed on every path: a dialog that shows late still
      // ends well before its bound.
      if (c.closeDoorAfterMs) {
        Sleep(c.closeDoorAfterMs);
        sim::SetDoorOpen(0, 0);
      }
    });
    const DWORD start = GetTickCount();
    const int result = dialog.DoModal();
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_EQ(c.result, result);
    EXPECT_EQ("Setting up", text);
    if (c.closeDoorAfterMs == 0) {
      EXPECT_GE(elapsed, c.limitMs) << "neither Escape nor Enter ends it";
      EXPECT_LT(elapsed, c.limitMs + 10000u);
    } else {
      EXPECT_LT(elapsed, c.limitMs) << "the closed door ended it, not the bound";
    }
    const std::vector<std::string> boxes = Texts(m_boxes);
    ASSERT_EQ(boxesBefore + 1, boxes.size()) << "the complaint is shown once";
    EXPECT_EQ(beepsBefore + 1, m_boxes.beeps.size()) << "and heard once";
    EXPECT_EQ(0u, boxes.back().rfind("Error = 4", 0)) << boxes.back();
    EXPECT_GT(sim::CommandCount(0) - commandsBefore, 6u) << "the scanner was asked again and again";
    sim::SetDoorOpen(0, 0);
  }
}

// An action that finds the scanner not set up runs the "Setting up" dialog
// through the scanner object; with the door open the dialog gives up at
// its bound and the action still reports that the scanner needs setting up.
TEST_F(DeviceDialogs, ActionNeedingSetUpWaitsInTheDialogAndStillReportsIt) {
  CSettingUpProgressDlg::Timing timing;
  timing.limitMs = 2500;
  CSettingUpProgressDlg::SetTiming(timing);
  UseSettingUpDialog(true);
  sim::SetSetupNeeded(0, 1);
  sim::SetDoorOpen(0, 1);
  bool dialogShown = false;
  Driver driver([&] { dialogShown = WaitForTextDialog() != nullptr; });
  const DWORD start = GetTickCount();
  int16_t firstFrame = 0;
  const int32_t result = m_scanner->RunAction(
      {TVX_ACTION_MOVE_TO_FRAME, &firstFrame, [](int32_t, void*, intptr_t) -> int32_t { return 0; }, 0});
  const DWORD elapsed = GetTickCount() - start;
  UseSettingUpDialog(false);
  sim::SetSetupNeeded(0, 0);
  EXPECT_EQ(TVX_SETUP_NEEDED, result);
  EXPECT_TRUE(dialogShown);
  EXPECT_GE(elapsed, 2500u);
  EXPECT_LT(elapsed, 8000u);
  const std::vector<std::string> boxes = Texts(m_boxes);
  ASSERT_EQ(1u, boxes.size()) << "the complaint, once";
  EXPECT_EQ(0u, boxes[0].rfind("Error = 4", 0)) << boxes[0];
}

// The scanner object's action that finds the scanner not set up runs the
// "Setting up" dialog on its own thread; meanwhile the progress dialog of
// that action is hidden and stays so.
TEST_F(DeviceDialogs, SetUpDialogOnAWorkerHidesTheOpenProgressDialog) {
  class COpenProgress : public CProgressDlg {
  public:
    COpenProgress() : CProgressDlg(IDD_TEST_PROGRESS, nullptr) {}
  };
  CSettingUpProgressDlg::Timing timing;
  timing.limitMs = 1500;
  CSettingUpProgressDlg::SetTiming(timing);
  sim::SetDoorOpen(0, 1);
  COpenProgress open;
  bool hiddenMeanwhile = false, hiddenAfter = false;
  int setUpResult = 0;
  Driver driver([&] {
    ui::WindowQuery query;
    query.caption = "Progress";
    HWND progress = ui::WaitForTopWindow(query, 10000);
    if (!progress) {
      ADD_FAILURE() << "no \"Progress\" dialog appeared";
      open.m_finished = 1;  // one that shows later ends at its first tick
      return;
    }
    {
      CSettingUpProgressDlg setUp(nullptr);
      hiddenMeanwhile = !IsWindowVisible(progress);
      setUpResult = setUp.DoModal();
    }
    hiddenAfter = !IsWindowVisible(progress);
    open.m_finished = 1;
  });
  EXPECT_EQ(IDOK, open.DoModal());
  EXPECT_TRUE(hiddenMeanwhile);
  EXPECT_TRUE(hiddenAfter);
  EXPECT_EQ(IDCANCEL, setUpResult) << "the door stayed open";
}

// While the scanner sets itself up the rewind waits in the library, which
// calls the dialog back meanwhile; then the film is rewound.
TEST_F(DeviceDialogs, RewindShowsItsTextAndEndsWhenTheFilmIsBack) {
  sim::SetSettingUp(0, 2500);
  CRewindProgressDlg dialog(nullptr, Frame(1));
  std::string text;
  bool cancelDisabled = false;
  Driver driver([&] {
    HWND window = WaitForDialog("Rewind");
    ASSERT_NE(nullptr, window) << "no \"Rewind\" dialog appeared";
    ui::WaitFor([&] { return !ui::WindowText(GetDlgItem(window, IDC_PROGRESS_STATUS)).empty(); }, 3000);
    text = ui::WindowText(GetDlgItem(window, IDC_PROGRESS_STATUS));
    cancelDisabled = !IsWindowEnabled(GetDlgItem(window, IDCANCEL));
    ScreenshotWithLayoutCheck(window, "rewind");
  });
  const DWORD start = GetTickCount();
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_LT(GetTickCount() - start, 20000u);
  EXPECT_EQ("Rewinding the film...", text);
  EXPECT_TRUE(cancelDisabled);
  EXPECT_EQ(0, sim::Snapshot(0).holderPosition);
}

TEST_F(DeviceDialogs, OpticsLockMovesTheOpticsAndCannotBeClosedFromTheKeyboard) {
  // Holds the move until the driver has looked at the dialog.
  class CHeldOpticsLock : public COpticsLockProgressDlg {
  public:
    CHeldOpticsLock() : COpticsLockProgressDlg(nullptr) {}
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~CHeldOpticsLock() override { CloseHandle(release); }

  protected:
    void Work() override {
      WaitForSingleObject(release, 10000);
      COpticsLockProgressDlg::Work();
    }
  };
  CHeldOpticsLock dialog;
  std::string text;
  bool stayedOpen = false;
  Driver driver([&] {
    HWND window = WaitForTextDialog();
    if (window) {
      text = ui::WindowText(GetDlgItem(window, IDC_PROGRESS_STATUS));
      ui::PressKey(window, VK_ESCAPE);
      ui::PressKey(window, VK_RETURN);
      Sleep(400);
      stayedOpen = IsWindowVisible(window) != FALSE;
      ScreenshotWithLayoutCheck(window, "optics_lock");
    } else {
      ADD_FAILURE() << "no optics lock dialog appeared";
    }
    SetEvent(dialog.release);
  });
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ("Moving optics to locked position.", text);
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(Texts(m_boxes).empty()) << Texts(m_boxes).front();
}

// The main window's holder procedures with the scanner in place.
HWND WaitForMainWindow() {
  ui::WindowQuery query;
  query.caption = "QS_Varo88_2";
  query.controlId = IDC_TABS;
  return ui::WaitForTopWindow(query, 10000);
}

// Before the program closes after scanning it rewinds an APS film once: a
// second "AutoRewind" does nothing.
TEST_F(DeviceDialogs, AutoRewindRewindsTheApsFilmOnce) {
  sim::SetHolder(0, 1, 25);
  ASSERT_EQ(4, m_scanner->GetHolderStatus());
  GetPreferences().Word(kPrefRewindOnEject) = 1;
  CQSDlog dialog;
  bool firstShown = false, secondShown = true;
  Driver driver([&] {
    HWND main = WaitForMainWindow();
    ASSERT_NE(nullptr, main) << "no main window appeared";
    for (int round = 0; round < 2; ++round) {
      sim::SetSettingUp(0, 1500);  // the rewind waits meanwhile, its dialog up
      PostMessageA(main, WM_COMMAND, kCmdAutoRewind, 0);
      HWND rewind = WaitForDialog("Rewind", round == 0 ? 5000 : 1500);
      (round == 0 ? firstShown : secondShown) = rewind != nullptr;
      if (rewind) ui::WaitForWindowGone(rewind, 20000);
      sim::SetSettingUp(0, 0);
    }
    PostMessageA(main, WM_CLOSE, 0, 0);
  });
  dialog.DoModal();
  EXPECT_TRUE(firstShown);
  EXPECT_FALSE(secondShown);
}

// Ctrl+Shift+L with the scanner in place: the question first; a move the
// scanner carried out tells the user to turn it off and the program closes;
// one it could not carry out (its door open, set-up given up) is not
// reported as done, and the program stays open.
TEST_F(DeviceDialogs, OpticsLockClosesTheProgramOnlyAfterTheOpticsMoved) {
  CSettingUpProgressDlg::Timing timing;
  timing.limitMs = 2000;
  CSettingUpProgressDlg::SetTiming(timing);
  for (const bool doorOpen : {true, false}) {
    SCOPED_TRACE(doorOpen ? "door open" : "door closed");
    CQSDlog dialog;
    bool stayedOpen = false;
    size_t before = 0;
    Driver driver([&] {
      HWND main = WaitForMainWindow();
      ASSERT_NE(nullptr, main) << "no main window appeared";
      sim::SetDoorOpen(0, doorOpen ? 1 : 0);
      before = Texts(m_boxes).size();
      PostMessageA(main, WM_COMMAND, kCmdOpticsLock, 0);
      // The question, then the scanner's complaint or the advice.
      ui::WaitFor([&] { return Texts(m_boxes).size() >= before + 2; }, 20000);
      stayedOpen = !ui::WaitForWindowGone(main, 3000);
      sim::SetDoorOpen(0, 0);
      if (stayedOpen) PostMessageA(main, WM_CLOSE, 0, 0);
    });
    dialog.DoModal();
    EXPECT_EQ(doorOpen, stayedOpen);
    const std::vector<std::string> boxes = Texts(m_boxes);
    ASSERT_GE(boxes.size(), before + 2);
    EXPECT_EQ("The optics will be moved to the locked position.", boxes[before]);
    bool told = false;
    for (size_t i = before; i < boxes.size(); ++i)
      told = told || boxes[i] == "The optics have been moved.Turn the scanner off and lock the locking pin.";
    EXPECT_EQ(!doorOpen, told);
  }
}

// While the holder goes out the window is busy: the flow buttons, the
// eject button and the lists cannot be used (a scan would queue behind the
// eject and scan a holder that has gone); afterwards they work again. The
// eject is held at its error box (the door is open) while the window is
// looked at.
TEST_F(DeviceDialogs, TheWindowIsBusyWhileTheHolderGoesOut) {
  class CHoldingSink : public CMessageSink {
  public:
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~CHoldingSink() override {
      CloseHandle(held);
      CloseHandle(release);
    }
    void Beep(UINT) override {}
    int Show(HWND, const char*, const char*, UINT) override {
      SetEvent(held);
      WaitForSingleObject(release, 20000);
      return IDOK;
    }
  };
  CSettingUpProgressDlg::Timing timing;
  timing.limitMs = 1000;
  CSettingUpProgressDlg::SetTiming(timing);
  CQSDlog dialog;
  bool held = false, busyMeanwhile = true, freeAfterwards = false;
  Driver driver([&] {
    HWND main = WaitForMainWindow();
    ASSERT_NE(nullptr, main) << "no main window appeared";
    ASSERT_TRUE(ui::WaitFor([&] { return IsWindowEnabled(GetDlgItem(main, IDC_EJECT)) != FALSE; }, 5000));
    CHoldingSink sink;
    SetMessageSink(&sink);
    sim::SetDoorOpen(0, 1);
    ui::Click(GetDlgItem(main, IDC_EJECT));
    held = WaitForSingleObject(sink.held, 20000) == WAIT_OBJECT_0;
    Sleep(500);  // timer ticks
    for (int id : {IDC_FLOW_INDEX, IDC_FLOW_PRESCAN, IDC_FLOW_SCAN, IDC_EJECT, IDC_FILM_TYPE})
      if (IsWindowEnabled(GetDlgItem(main, id))) {
        busyMeanwhile = false;
        ADD_FAILURE() << "control " << id << " can be used while the holder goes out";
      }
    sim::SetDoorOpen(0, 0);
    SetEvent(sink.release);
    freeAfterwards = ui::WaitFor([&] { return IsWindowEnabled(GetDlgItem(main, IDC_EJECT)) != FALSE; }, 10000);
    SetMessageSink(&m_boxes);
    PostMessageA(main, WM_CLOSE, 0, 0);
  });
  dialog.DoModal();
  EXPECT_TRUE(held) << "no error box held the eject";
  EXPECT_TRUE(busyMeanwhile);
  EXPECT_TRUE(freeAfterwards);
}

// A scanner switched on just before the program starts is still setting
// itself up when it is opened: the program waits for it and starts,
// without a box.
TEST_F(DeviceDialogs, AScannerStillSettingUpIsWaitedForAtOpen) {
  DeleteScannersAndUnloadLibrary();
  SetEnvironmentVariableA("QS_SIMULATED_SETTING_UP", "2500");
  sim::Reset();
  const size_t boxesBefore = m_boxes.boxes.size();
  const DWORD start = GetTickCount();
  const int opened = ChooseAndCreateScanner();
  const DWORD took = GetTickCount() - start;
  SetEnvironmentVariableA("QS_SIMULATED_SETTING_UP", nullptr);
  ASSERT_EQ(1, opened) << (Texts(m_boxes).empty() ? "" : Texts(m_boxes).back());
  EXPECT_EQ(boxesBefore, m_boxes.boxes.size()) << Texts(m_boxes).back();
  // The open waited for the set-up (the device's own time, not a bound).
  EXPECT_GE(took, 2000u);
  m_scanner = GetCurrentScanner();
  SetUpModelCapabilities();
  EXPECT_TRUE(m_scanner->CheckReady());
}

// The eject's error box comes from the eject's worker thread, which has no
// window of its own: it belongs to the main window, so that it stands in
// front of the busy window rather than behind it.
TEST_F(DeviceDialogs, TheEjectsErrorBoxBelongsToTheMainWindow) {
  CQSDlog dialog;
  CWnd* const mainBefore = AfxGetApp()->m_pMainWnd;
  AfxGetApp()->m_pMainWnd = &dialog;  // as the program's application object does
  HWND owner = nullptr, mainHwnd = nullptr;
  bool boxSeen = false;
  Driver driver([&] {
    HWND main = WaitForMainWindow();
    ASSERT_NE(nullptr, main) << "no main window appeared";
    mainHwnd = main;
    std::pair<HWND, HWND> boxAndMain{main, nullptr};
    ASSERT_TRUE(ui::WaitFor([&] { return IsWindowEnabled(GetDlgItem(main, IDC_EJECT)) != FALSE; }, 5000));
    SetMessageSink(nullptr);  // the real message boxes
    sim::SetDoorOpen(0, 1);
    ui::Click(GetDlgItem(main, IDC_EJECT));
    // The box shares its caption with the main window: it is the other one.
    HWND box = nullptr;
    ui::WaitFor(
        [&] {
          EnumWindows(
              [](HWND window, LPARAM param) -> BOOL {
                auto* found = reinterpret_cast<std::pair<HWND, HWND>*>(param);
                if (window != found->first && IsWindowVisible(window) && ui::ClassName(window) == "#32770" &&
                    ui::WindowText(window) == "QS_Varo88_2")
                  found->second = window;
                return TRUE;
              },
              reinterpret_cast<LPARAM>(&boxAndMain));
          box = boxAndMain.second;
          return box != nullptr;
        },
        20000);
    boxSeen = box != nullptr;
    if (box) {
      owner = GetWindow(box, GW_OWNER);
      sim::SetDoorOpen(0, 0);
      PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
    sim::SetDoorOpen(0, 0);
    ui::WaitFor([&] { return IsWindowEnabled(GetDlgItem(main, IDC_EJECT)) != FALSE; }, 10000);
    SetMessageSink(&m_boxes);
    PostMessageA(main, WM_CLOSE, 0, 0);
  });
  dialog.DoModal();
  AfxGetApp()->m_pMainWnd = mainBefore;
  ASSERT_TRUE(boxSeen) << "no error box for the eject";
  EXPECT_EQ(owner, mainHwnd) << "the box has no owner, or another one";
}

TEST_F(DeviceDialogs, EjectButtonEjectsTheHolder) {
  CQSDlog dialog;
  bool ejected = false, unchecked = false;
  Driver driver([&] {
    HWND main = WaitForMainWindow();
    ASSERT_NE(nullptr, main) << "no main window appeared";
    ui::Click(GetDlgItem(main, IDC_EJECT));
    ejected = ui::WaitFor([] { return sim::Snapshot(0).holderState == 0xFF; }, 10000);
    unchecked = IsDlgButtonChecked(main, IDC_EJECT) == BST_UNCHECKED;
    PostMessageA(main, WM_CLOSE, 0, 0);
  });
  dialog.DoModal();
  EXPECT_TRUE(ejected);
  EXPECT_TRUE(unchecked);
  EXPECT_TRUE(Texts(m_boxes).empty()) << Texts(m_boxes).front();
}

}  // namespace
