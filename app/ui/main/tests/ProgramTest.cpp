// The whole program in processes of its own: QS_Varo88_2.exe beside the
// real scanner library against the simulated scanner, and a copy beside the
// fake library that refuses to start, on a data folder of the test's.
#include <gtest/gtest.h>

#include <filesystem>

#include "MainWindowTestSupport.h"
#include "QS_Varo88_2_res.h"
#include "TestHome.h"

namespace {

// One started copy of the program; ended when the test ends.
class Program : public ui::StartedProgram {
public:
  using StartedProgram::StartedProgram;
  HWND FindWindowWith(int controlId) const {
    ui::WindowQuery query;
    query.processId = Id();
    query.controlId = controlId;
    return ui::FindTopWindow(query);
  }
};

class WholeProgram : public testing::Test {
protected:
  void SetUp() override {
    m_program = ProgramFolder() + "QS_Varo88_2.exe";
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_program.c_str()));
    SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
    // The start-up prescans the first frame, with colour matching.
    InstallScannerProfiles(m_home.Folder());
  }
  TestHome m_home;
  std::string m_program;
};

TEST_F(WholeProgram, SplashStaysItsTimeAndASecondStartEndsWithoutOne) {
  if (GetFileAttributesA((ProgramFolder() + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the scanner library is not built";
  Program first(m_program);
  ASSERT_TRUE(first.Started());
  DWORD splashSeen = 0, splashGone = 0;
  HWND main = nullptr;
  ui::WaitFor([&] {
    const bool splash = first.FindWindowWith(IDC_SPLASH_MESSAGE) != nullptr;
    if (splash && !splashSeen) splashSeen = GetTickCount();
    if (!splash && splashSeen && !splashGone) splashGone = GetTickCount();
    return (main = first.FindWindowWith(IDC_TABS)) != nullptr;
  }, 120000);
  ASSERT_NE(nullptr, main) << "the main window did not open";
  ASSERT_NE(0u, splashSeen);
  if (!splashGone) splashGone = GetTickCount();
  EXPECT_GE(splashGone - splashSeen, 2500u - 150u) << "the splash stays at least 2.5 s";
  EXPECT_EQ("QS_Varo88_2", ui::WindowText(main));
  ScreenshotWithLayoutCheck(main, "program_main_window", {IDC_CORNER});

  Program second(m_program);
  ASSERT_TRUE(second.Started());
  bool secondShowedSplash = false;
  ui::WaitFor([&] {
    secondShowedSplash = secondShowedSplash || second.FindWindowWith(IDC_SPLASH_MESSAGE) != nullptr;
    return second.WaitForExit(0) != -1;
  }, 10000);
  EXPECT_EQ(0, second.WaitForExit(0)) << "the second copy ends by itself";
  EXPECT_FALSE(secondShowedSplash);
  EXPECT_TRUE(IsWindow(main));

  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, first.WaitForExit(30000));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_home.Path("prefs\\standard\\preference.dat").c_str()))
      << "the preferences are saved when the main window goes";
}

// A click on the window's close box as a user makes it: the pointer moved
// onto the box and the button pressed and let go through the system's
// input, which a window disabled under a modal dialog does not take.
bool ClickCloseBox(HWND window) {
  TITLEBARINFO bar{};
  bar.cbSize = sizeof bar;
  if (!GetTitleBarInfo(window, &bar)) return false;
  // The close box is the title bar's last button, at its right end.
  const RECT& title = bar.rcTitleBar;
  if (title.right <= title.left || title.bottom <= title.top) return false;
  if (!SetCursorPos(title.right - GetSystemMetrics(SM_CXSIZE) / 2, (title.top + title.bottom) / 2)) return false;
  INPUT click[2] = {};
  click[0].type = click[1].type = INPUT_MOUSE;
  click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  return SendInput(2, click, sizeof click[0]) == 2;
}

// A close asked while a scan runs is refused, the same for each scan: the
// window stays through the scan and after it, and the program ends once it
// is closed again. The close comes as a click on the close box, and as the
// task bar's Close and Task Manager's End Task bring it, a WM_CLOSE that
// reaches the window though the scan's dialog disables it; the simulator's
// USB pace and pacing keep the scan running meanwhile.
struct CloseDuringScan {
  const char* name;
  int button;
  const char* caption;
  bool closeBox;  // a click on the close box, else WM_CLOSE
};

class CloseDuringAScan : public WholeProgram, public testing::WithParamInterface<CloseDuringScan> {};

TEST_P(CloseDuringAScan, IsRefusedAndTheWindowStays) {
  if (GetFileAttributesA((ProgramFolder() + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the scanner library is not built";
  const CloseDuringScan& row = GetParam();
  std::string why;
  ASSERT_TRUE(m_home.InstallSuite(&why)) << why;
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  SetEnvironmentVariableA("QS_SIMULATED_USB_PACE", "1");
  SetEnvironmentVariableA("QS_SIMULATED_PACING_MS", "10");
  Program program(m_home.Folder() + "\\QS_Varo88_2.exe");
  SetEnvironmentVariableA("QS_SIMULATED_PACING_MS", nullptr);
  SetEnvironmentVariableA("QS_SIMULATED_USB_PACE", nullptr);
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", nullptr);
  ASSERT_TRUE(program.Started());
  HWND main = nullptr;
  ASSERT_TRUE(ui::WaitFor([&] { return (main = program.FindWindowWith(IDC_TABS)) != nullptr; }, 120000));
  const auto idle = [&] { return IsWindowVisible(main) && IsWindowEnabled(main); };
  // Idle for a moment: the start-up is over.
  DWORD idleSince = 0;
  ASSERT_TRUE(ui::WaitFor([&] {
    if (!idle()) idleSince = 0;
    else if (!idleSince) idleSince = GetTickCount();
    return idleSince && GetTickCount() - idleSince >= 500;
  }, 120000)) << "the start-up did not end";

  // The scan, from its button, clicked once.
  HWND button = GetDlgItem(main, row.button);
  RECT area;
  ASSERT_TRUE(GetClientRect(button, &area));
  ASSERT_TRUE(ui::ClickAt(button, area.right / 2, area.bottom / 2));
  ui::WindowQuery scanQuery;
  scanQuery.processId = program.Id();
  scanQuery.caption = row.caption;
  HWND scan = ui::WaitForTopWindow(scanQuery, 60000);
  ASSERT_NE(nullptr, scan) << "no " << row.caption;

  if (row.closeBox) {
    ASSERT_TRUE(ClickCloseBox(main));
    ui::WaitForWindowGone(main, 1000);
  } else {
    DWORD_PTR ignored = 0;
    ASSERT_TRUE(SendMessageTimeoutA(main, WM_CLOSE, 0, 0, SMTO_NORMAL, 20000, &ignored));
  }
  ASSERT_TRUE(IsWindow(scan)) << "the close came after the scan";
  EXPECT_TRUE(IsWindowVisible(main)) << "the window stays while the scan runs";
  EXPECT_EQ(-1, program.WaitForExit(0)) << "the program ended during the scan";
  EXPECT_TRUE(ui::WaitForWindowGone(scan, 180000)) << "the scan did not end";
  // Refused, not put off until the scan ends: the window is there to use.
  EXPECT_TRUE(ui::WaitFor([&] { return !IsWindow(main) || idle(); }, 30000));
  EXPECT_FALSE(ui::WaitForWindowGone(main, 1000)) << "the window closed after the scan";
  EXPECT_EQ(-1, program.WaitForExit(0));
  if (IsWindow(main))
    ScreenshotWithLayoutCheck(main, (std::string("program_close_refused_during_") + row.name).c_str(), {IDC_CORNER});

  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, program.WaitForExit(30000)) << "closed again, the program ends";
}

INSTANTIATE_TEST_SUITE_P(
    WholeProgram, CloseDuringAScan,
    testing::Values(CloseDuringScan{"prescan_close_box", IDC_FLOW_PRESCAN, "Prescan", true},
                    CloseDuringScan{"prescan", IDC_FLOW_PRESCAN, "Prescan", false},
                    CloseDuringScan{"index_scan_close_box", IDC_FLOW_INDEX, "Index scan", true},
                    CloseDuringScan{"index_scan", IDC_FLOW_INDEX, "Index scan", false}),
    [](const testing::TestParamInfo<CloseDuringScan>& info) { return std::string(info.param.name); });

// A scan that fails at once (no holder in the scanner) tells so from its
// worker, while its progress dialog is still coming up: the box stands in
// front of every window of the program, also of the progress dialog shown
// after it, and a click of the mouse on its OK closes it. Seen by the
// windows' order on the screen and by the system's mouse, as the user sees
// and clicks.
TEST_F(WholeProgram, AScanWithoutAHolderShowsItsBoxInFrontOfItsProgressDialog) {
  if (GetFileAttributesA((ProgramFolder() + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the scanner library is not built";
  std::string why;
  ASSERT_TRUE(m_home.InstallSuite(&why)) << why;
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "none");
  Program program(m_home.Folder() + "\\QS_Varo88_2.exe");
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", nullptr);
  ASSERT_TRUE(program.Started());
  HWND main = nullptr;
  ASSERT_TRUE(ui::WaitFor([&] { return (main = program.FindWindowWith(IDC_TABS)) != nullptr; }, 120000));
  const auto idle = [&] { return IsWindowVisible(main) && IsWindowEnabled(main); };
  ASSERT_TRUE(ui::WaitFor(idle, 120000)) << "the start-up did not end: " << ui::ShownWindowsText(program.Id());

  struct Case {
    const char* name;
    int button;
  };
  for (const Case& c : {Case{"index", IDC_FLOW_INDEX}, Case{"prescan", IDC_FLOW_PRESCAN}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ui::WaitFor(idle, 60000)) << ui::ShownWindowsText(program.Id());
    HWND button = GetDlgItem(main, c.button);
    RECT area;
    ASSERT_TRUE(GetClientRect(button, &area));
    ASSERT_TRUE(ui::ClickAt(button, area.right / 2, area.bottom / 2));
    ui::MessageBoxQuery query;
    query.processId = program.Id();
    query.caption = "QS_Varo88_2";
    HWND box = ui::WaitForMessageBox(query, 60000);
    ASSERT_NE(nullptr, box) << ui::ShownWindowsText(program.Id());
    EXPECT_NE(std::string::npos, ui::MessageBoxText(box).find("Please set holder properly."))
        << ui::MessageBoxText(box);
    // The progress dialog comes up meanwhile and is made active; the box
    // stands in front of it and of every other window, and stays there.
    const auto inFront = [&] {
      for (HWND other : ui::VisibleTopWindowsInOrder(program.Id()))
        if (other != box && !ui::IsInFrontOf(box, other)) return false;
      return true;
    };
    Sleep(1500);
    EXPECT_TRUE(ui::WaitFor(inFront, 5000)) << "the box (owner \"" << ui::WindowText(GetWindow(box, GW_OWNER))
                                             << "\") stands behind: " << ui::ShownWindowsText(program.Id());
    RECT boxRect;
    GetWindowRect(box, &boxRect);
    EXPECT_EQ(box, ui::TopWindowAt({(boxRect.left + boxRect.right) / 2, (boxRect.top + boxRect.bottom) / 2}));
    ui::Picture screen;
    if (ui::CaptureWindowAsShown(main, &screen))
      EXPECT_TRUE(ui::SavePicture(screen, ScreenshotPath((std::string("program_no_holder_box_") + c.name).c_str())));
    ASSERT_TRUE(ui::MouseClick(GetDlgItem(box, IDOK)));
    EXPECT_TRUE(ui::WaitForWindowGone(box, 10000)) << "a click on OK did not close the box";
    if (IsWindow(box)) ui::AnswerMessageBox(box, IDOK);
  }
  ASSERT_TRUE(ui::WaitFor(idle, 60000)) << ui::ShownWindowsText(program.Id());
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, program.WaitForExit(30000));
}

// The data folder goes away after the start (a network folder lost): the
// index scan that then fails on it names the folder in the data folder's
// box, not a colour profile that cannot be found.
TEST_F(WholeProgram, AnIndexScanAfterTheDataFolderWentNamesTheFolder) {
  if (GetFileAttributesA((ProgramFolder() + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the scanner library is not built";
  std::string why;
  ASSERT_TRUE(m_home.InstallSuite(&why)) << why;
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  Program program(m_home.Folder() + "\\QS_Varo88_2.exe");
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", nullptr);
  ASSERT_TRUE(program.Started());
  HWND main = nullptr;
  ASSERT_TRUE(ui::WaitFor([&] { return (main = program.FindWindowWith(IDC_TABS)) != nullptr; }, 120000));
  DWORD idleSince = 0;
  ASSERT_TRUE(ui::WaitFor([&] {
    if (!IsWindowVisible(main) || !IsWindowEnabled(main)) idleSince = 0;
    else if (!idleSince) idleSince = GetTickCount();
    return idleSince && GetTickCount() - idleSince >= 500;
  }, 120000)) << "the start-up did not end";

  // Away under another name; put back before the test's folder goes.
  const std::string away = m_home.Folder() + "-away";
  ASSERT_TRUE(MoveFileA(m_home.Folder().c_str(), away.c_str()));
  struct PutBack {
    const std::string from, to;
    ~PutBack() { MoveFileA(from.c_str(), to.c_str()); }
  } putBack{away, m_home.Folder()};

  HWND button = GetDlgItem(main, IDC_FLOW_INDEX);
  RECT area;
  ASSERT_TRUE(GetClientRect(button, &area));
  ASSERT_TRUE(ui::ClickAt(button, area.right / 2, area.bottom / 2));
  ui::MessageBoxQuery query;
  query.processId = program.Id();
  HWND box = ui::WaitForMessageBox(query, 120000);
  ASSERT_NE(nullptr, box) << "no box";
  const std::string text = ui::MessageBoxText(box);
  EXPECT_EQ("The data folder " + m_home.Folder() +
                " cannot be reached.\nConnect the drive or the network folder that holds it, then try again.",
            text);
  EXPECT_TRUE(ui::SaveWindowBitmap(box, ScreenshotPath("program_data_folder_away_at_index_scan")));
  ui::AnswerMessageBox(box, IDOK);
  ASSERT_TRUE(ui::WaitFor([&] { return IsWindowEnabled(main) != FALSE; }, 60000)) << "the window stays disabled";

  PostMessageA(main, WM_CLOSE, 0, 0);
  // Closing saves the settings into the folder that is away: that is told
  // too, in a box of its own, and the program ends.
  DWORD exitCode = DWORD(-1);
  ui::WaitFor([&] {
    if (HWND later = ui::WaitForMessageBox(query, 0)) ui::AnswerMessageBox(later, IDOK);
    return (exitCode = DWORD(program.WaitForExit(0))) != DWORD(-1);
  }, 60000);
  EXPECT_EQ(0u, exitCode);
}

TEST_F(WholeProgram, LibraryHeldByAnotherProgramShowsTheCodeOneBox) {
  // A copy of the program beside the fake library whose start is refused.
  const std::string folder = m_home.Path("held");
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string copy = folder + "\\QS_Varo88_2.exe";
  ASSERT_TRUE(CopyFileA(m_program.c_str(), copy.c_str(), FALSE));
  for (const char* library : {"TQKNOR.dll", "PBrelnik20.dll"})
    ASSERT_TRUE(CopyFileA((ProgramFolder() + library).c_str(), (folder + "\\" + library).c_str(), FALSE)) << library;
  const std::string fake = ProgramFolder() + "FakeScannerLib\\init-refuses\\TVXLib6813.dll";
  ASSERT_TRUE(CopyFileA(fake.c_str(), (folder + "\\TVXLib6813.dll").c_str(), FALSE)) << fake;
  for (const char* caption : {"QS_Varo88_2_Launcher", "QS_Varo88_2_Easy"})
    ASSERT_EQ(nullptr, FindWindowA(nullptr, caption)) << "no suite program may run";

  Program program(copy);
  ASSERT_TRUE(program.Started());
  ui::MessageBoxQuery query;
  query.processId = program.Id();
  query.caption = "QS_Varo88_2";
  HWND box = ui::WaitForMessageBox(query, 60000);
  ASSERT_NE(nullptr, box);
  const std::string text = ui::MessageBoxText(box);
  EXPECT_EQ(0u, text.find("Error = 1\n")) << text;
  EXPECT_NE(std::string::npos, text.find("Unknown error.")) << text;
  EXPECT_TRUE(ui::SaveWindowBitmap(box, ScreenshotPath("program_library_held")));
  ui::AnswerMessageBox(box, IDOK);
  EXPECT_EQ(0, program.WaitForExit(20000));
}

}  // namespace
