// The whole program in processes of its own: QS_Varo88_2Easy.exe of the
// installed suite, placed in a data folder of the test's, against the
// simulated scanner, seen from outside as a user sees it.
#include <gtest/gtest.h>

#include <string>

#include "ButtonStart.h"
#include "EasyScan_res.h"
#include "ScannerLibrary.h"
#include "WizardTestSupport.h"
#include "WizardWalk.h"

namespace {

// One started copy of the program; ended when the test ends.
class Program : public ui::StartedProgram {
public:
  // The program in the folder (ending with a backslash).
  explicit Program(const std::string& folder) : StartedProgram(folder + "QS_Varo88_2Easy.exe") {}
  HWND WaitForWizard(DWORD timeoutMs = 120000) const {
    ui::WindowQuery query;
    query.processId = Id();
    query.caption = "QS_Varo88_2_Easy";
    return ui::WaitForTopWindow(query, timeoutMs);
  }
};

// The wizard's page whose template has the control and is shown.
bool PageWithControlShown(HWND wizard, int controlId) {
  for (HWND page = ::GetWindow(wizard, GW_CHILD); page; page = ::GetWindow(page, GW_HWNDNEXT)) {
    if (::IsWindowVisible(page) && ::GetDlgItem(page, controlId)) return true;
  }
  return false;
}

// The first message box of the program; null (and a test failure) when
// none comes within two minutes.
HWND WaitForBoxOf(const Program& program) {
  ui::MessageBoxQuery query;
  query.processId = program.Id();
  HWND box = ui::WaitForMessageBox(query, 120000);
  EXPECT_NE(nullptr, box) << "no message box";
  return box;
}

class WholeProgram : public testing::Test {
protected:
  void SetUp() override {
    if (GetFileAttributesA((ProgramFolder() + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "the scanner library is not built";
    SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
    std::string why;
    ASSERT_TRUE(m_home.InstallSuite(&why)) << why;
  }
  void TearDown() override {
    SetEnvironmentVariableA("QS_SIMULATED_HOLDER", nullptr);
    SetEnvironmentVariableA("QS_SIMULATED_FILM", nullptr);
  }
  // Ends the wizard by its QUIT command; the program's exit code.
  static long Quit(const Program& program, HWND wizard) {
    ::PostMessageA(wizard, WM_COMMAND, ID_EASY_QUIT, 0);
    return program.WaitForExit(60000);
  }
  static DWORD StoredValue(const char* name) {
    DWORD value = 0, size = sizeof value;
    ::RegGetValueA(HKEY_LOCAL_MACHINE, ScopedWizardSettingsKey::Path(), name, RRF_RT_REG_DWORD, nullptr, &value,
                   &size);
    return value;
  }
  // The installed program, started from the data folder as the user starts it.
  std::string Installed() const { return m_home.Folder() + "\\"; }
  TestHome m_home;
  ScopedWizardSettingsKey m_settings;
};

TEST_F(WholeProgram, AStripLoadedShowsTheFilmTypePageAndASecondStartFrontsTheFirst) {
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  Program first(Installed());
  ASSERT_TRUE(first.Started());
  // The start-up picture stays at least its 2.5 s.
  DWORD splashSeen = 0, splashGone = 0;
  HWND wizard = nullptr;
  ui::WaitFor([&] {
    ui::WindowQuery splash;
    splash.processId = first.Id();
    splash.controlId = IDC_EASY_SPLASH_MESSAGE;
    const bool shown = ui::FindTopWindow(splash) != nullptr;
    if (shown && !splashSeen) splashSeen = GetTickCount();
    if (!shown && splashSeen && !splashGone) splashGone = GetTickCount();
    return (wizard = first.WaitForWizard(0)) != nullptr;
  }, 120000);
  ASSERT_NE(nullptr, wizard) << "the wizard did not open";
  ASSERT_NE(0u, splashSeen) << "the start-up picture was shown";
  if (!splashGone) splashGone = GetTickCount();
  EXPECT_GE(splashGone - splashSeen, 2500u - 150u);
  EXPECT_TRUE(ui::WaitFor([&] { return PageWithControlShown(wizard, IDC_EASY_COLOUR_NEGATIVE); }, 10000))
      << "the film-type page is shown at once";
  EXPECT_FALSE(PageWithControlShown(wizard, IDC_EASY_ROTATE_LEFT));
  EXPECT_TRUE(ui::SaveWindowBitmap(wizard, ui::ScreenshotPath("easy_app", "program_strip_loaded")));

  // Another window in front, then a second start.
  ::SetForegroundWindow(::GetDesktopWindow());
  Program second(Installed());
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(0, second.WaitForExit(30000)) << "the second copy ends by itself";
  EXPECT_TRUE(::IsWindow(wizard));
  EXPECT_TRUE(ui::WaitFor([&] { return ::GetForegroundWindow() == wizard; }, 5000))
      << "the first copy's wizard is brought to the front";

  EXPECT_EQ(0, Quit(first, wizard));
  EXPECT_EQ(0x33356D6Du, StoredValue("AEColorPosi")) << "the closed wizard stored its settings";
}

TEST_F(WholeProgram, AnApsCartridgeShowsTheIndexPageWithTheDetectedFilmType) {
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "aps");
  SetEnvironmentVariableA("QS_SIMULATED_FILM", "positive");
  Program program(Installed());
  ASSERT_TRUE(program.Started());
  HWND wizard = program.WaitForWizard();
  ASSERT_NE(nullptr, wizard) << "the wizard did not open";
  EXPECT_TRUE(ui::WaitFor([&] { return PageWithControlShown(wizard, IDC_EASY_ROTATE_LEFT); }, 10000))
      << "the index page is shown at once";
  EXPECT_FALSE(PageWithControlShown(wizard, IDC_EASY_COLOUR_NEGATIVE));
  EXPECT_EQ(0, Quit(program, wizard));
  EXPECT_EQ(0x41505320u, StoredValue("AEColorPosi")) << "'APS '";
  EXPECT_EQ(0x43506F73u, StoredValue("FilmColor")) << "the detected 'CPos'";
}

TEST_F(WholeProgram, WithoutAScannerItAsksAndEndsOnCancel) {
  SetEnvironmentVariableA("QS_SIMULATED_SCANNER", nullptr);
  Program program(Installed());
  ASSERT_TRUE(program.Started());
  HWND box = WaitForBoxOf(program);
  ASSERT_NE(nullptr, box) << "no box about the missing scanner";
  const std::string text = ui::MessageBoxText(box);
  EXPECT_EQ(0u, text.find("Error = 4\n")) << text;
  EXPECT_NE(std::string::npos, text.find("scanner connection")) << text;
  EXPECT_EQ("QS_Varo88_2Easy", ui::WindowText(box)) << "captioned with the title, not the wizard's caption";
  EXPECT_TRUE(ui::AnswerMessageBox(box, IDCANCEL));
  EXPECT_EQ(0, program.WaitForExit(30000)) << "Cancel ends the start";
  EXPECT_EQ(nullptr, program.WaitForWizard(0));
}

// The shown page of the wizard; null when none is shown.
HWND ShownPage(HWND wizard) {
  for (HWND page = ::GetWindow(wizard, GW_CHILD); page; page = ::GetWindow(page, GW_HWNDNEXT))
    if (::IsWindowVisible(page)) return page;
  return nullptr;
}

// PREV from the film-type page with a strip loaded, and back: LOAD FILM
// offers NEXT for the strip still in the scanner, and the wizard goes on to
// the index page.
TEST_F(WholeProgram, PrevFromTheFilmTypePageAndBackReachesTheIndexPage) {
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  Program program(Installed());
  ASSERT_TRUE(program.Started());
  const HWND wizard = program.WaitForWizard();
  ASSERT_NE(nullptr, wizard);
  ASSERT_TRUE(ui::WaitFor([&] { return PageWithControlShown(wizard, IDC_EASY_COLOUR_NEGATIVE); }, 30000));
  // The page's buttons come alive once the page has settled.
  ASSERT_TRUE(ui::WaitFor([&] { return ui::Click(::GetDlgItem(ShownPage(wizard), IDC_EASY_PREV)); }, 10000));
  HWND start = nullptr;
  ASSERT_TRUE(ui::WaitFor([&] {
    start = ShownPage(wizard);
    return start && !::GetDlgItem(start, IDC_EASY_PREV) && ::IsWindowVisible(::GetDlgItem(start, IDC_EASY_NEXT));
  }, 10000)) << "LOAD FILM with NEXT for the loaded strip";
  // It stays there, the strip in, until the user goes on.
  ui::WaitFor([] { return false; }, 1200);
  EXPECT_EQ(start, ShownPage(wizard));
  EXPECT_TRUE(ui::SaveWindowBitmap(wizard, ui::ScreenshotPath("easy_app", "program_load_film_strip_kept")));
  ASSERT_TRUE(ui::WaitFor([&] { return ui::Click(::GetDlgItem(start, IDC_EASY_NEXT)); }, 10000));
  ASSERT_TRUE(ui::WaitFor([&] { return PageWithControlShown(wizard, IDC_EASY_COLOUR_NEGATIVE); }, 10000));
  ASSERT_TRUE(ui::WaitFor([&] { return ui::Click(::GetDlgItem(ShownPage(wizard), IDC_EASY_NEXT)); }, 10000));
  EXPECT_TRUE(ui::WaitFor([&] { return PageWithControlShown(wizard, IDC_EASY_ROTATE_LEFT); }, 60000))
      << "the index page";
  EXPECT_TRUE(ui::SaveWindowBitmap(wizard, ui::ScreenshotPath("easy_app", "program_index_after_prev")));
  Quit(program, wizard);
}

// The data folder goes away after the start (a network folder lost): the
// index scan NEXT starts from the film-type page then fails on it, and the
// box names the folder instead of a colour profile that cannot be found.
TEST_F(WholeProgram, AnIndexScanAfterTheDataFolderWentNamesTheFolder) {
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  Program program(Installed());
  ASSERT_TRUE(program.Started());
  const HWND wizard = program.WaitForWizard();
  ASSERT_NE(nullptr, wizard);
  ASSERT_TRUE(ui::WaitFor([&] { return PageWithControlShown(wizard, IDC_EASY_COLOUR_NEGATIVE); }, 30000));
  HWND next = nullptr;
  ASSERT_TRUE(ui::WaitFor([&] {
    next = ::GetDlgItem(ShownPage(wizard), IDC_EASY_NEXT);
    return next && ::IsWindowEnabled(next) && ::IsWindowVisible(next);
  }, 10000));

  // Away under another name; put back before the test's folder goes.
  const std::string away = m_home.Folder() + "-away";
  ASSERT_TRUE(::MoveFileA(m_home.Folder().c_str(), away.c_str()));
  struct PutBack {
    const std::string from, to;
    ~PutBack() { ::MoveFileA(from.c_str(), to.c_str()); }
  } putBack{away, m_home.Folder()};

  ASSERT_TRUE(ui::Click(next));
  HWND box = WaitForBoxOf(program);
  ASSERT_NE(nullptr, box);
  EXPECT_EQ("The data folder " + m_home.Folder() +
                " cannot be reached.\nConnect the drive or the network folder that holds it, then try again.",
            ui::MessageBoxText(box));
  EXPECT_EQ("QS_Varo88_2Easy", ui::WindowText(box));
  EXPECT_TRUE(ui::SaveWindowBitmap(box, ui::ScreenshotPath("easy_app", "program_data_folder_away_at_index_scan")));
  EXPECT_TRUE(ui::AnswerMessageBox(box, IDOK));
  // Whatever else the folder's absence brings is answered; the wizard ends.
  ::PostMessageA(wizard, WM_COMMAND, ID_EASY_QUIT, 0);
  long exitCode = -1;
  ui::WaitFor([&] {
    ui::MessageBoxQuery query;
    query.processId = program.Id();
    if (HWND later = ui::WaitForMessageBox(query, 0)) ui::AnswerMessageBox(later, IDOK);
    return (exitCode = program.WaitForExit(0)) != -1;
  }, 60000);
  EXPECT_EQ(0, exitCode);
}

// The wizard's close during its index scan (the task bar's Close: a
// WM_CLOSE that reaches the wizard behind the scan's progress window): the
// scan stops as its Cancel stops it and the wizard quits as QUIT does, the
// holder ejected, instead of ending its dialog under the running scan and
// leaving without the eject once the scan is over.
TEST_F(WholeProgram, ACloseDuringTheIndexScanStopsItAndQuitsAsQuitDoes) {
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  SetEnvironmentVariableA("QS_SIMULATED_USB_PACE", "1");
  Program program(Installed());
  SetEnvironmentVariableA("QS_SIMULATED_USB_PACE", nullptr);
  ASSERT_TRUE(program.Started());
  const HWND wizard = program.WaitForWizard();
  ASSERT_NE(nullptr, wizard);
  buttonstart::HeldSimulatedState scanner(program.Id());
  ASSERT_TRUE(ui::WaitFor([&] { return PageWithControlShown(wizard, IDC_EASY_COLOUR_NEGATIVE); }, 30000));
  ASSERT_TRUE(ui::WaitFor([&] { return ui::Click(::GetDlgItem(ShownPage(wizard), IDC_EASY_NEXT)); }, 10000));
  // The index scan's progress window in front: the wizard is disabled.
  HWND progress = nullptr;
  ASSERT_TRUE(ui::WaitFor([&] {
    if (::IsWindowEnabled(wizard)) return false;
    for (HWND window : ui::VisibleTopWindowsOf(::GetWindowThreadProcessId(wizard, nullptr)))
      if (window != wizard) progress = window;
    return progress != nullptr;
  }, 60000)) << "no index scan";
  ASSERT_NE(scanner.HolderState(), 0xFF);
  ::PostMessageA(wizard, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, program.WaitForExit(60000)) << "the program ends";
  EXPECT_EQ(0xFF, scanner.HolderState()) << "the holder is out, as QUIT leaves it";
}

// Started while another program of the suite holds the scanner (a window
// of it open, the library held by this test's process): the box names that
// program instead of an unknown error, and the program ends. The launcher
// holds it only while it runs a batch, its progress window in front (with
// its window's caption).
TEST_F(WholeProgram, AScannerHeldByAnotherProgramOfTheSuiteIsNamed) {
  struct Row {
    const char* caption;  // of the holder's window
    const char* shot;
    const char* text;
  };
  const Row rows[] = {
      {"QS_Varo88_2", "scanner_held_by_main_program",
       "The scanner is in use by the QS_Varo88_2 Scan Utility. Close it, then try again."},
      {"QS_Varo88_2_Launcher", "scanner_held_by_launcher_batch",
       "The scanner is in use by the QS_Varo88_2 Launcher. Close it, then try again."},
  };
  ASSERT_TRUE(LoadScannerLibrary()) << "the library could not be held";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.caption);
    HWND holder = ::CreateWindowExA(0, "STATIC", row.caption, WS_POPUP | WS_CAPTION, 40, 40, 300, 120, nullptr,
                                    nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, holder);
    Program program(Installed());
    ASSERT_TRUE(program.Started());
    HWND box = WaitForBoxOf(program);
    std::string text;
    if (box) {
      text = ui::MessageBoxText(box);
      EXPECT_TRUE(ui::SaveWindowBitmap(box, ui::ScreenshotPath("easy_app", row.shot)));
      ui::AnswerMessageBox(box, IDOK);
    }
    EXPECT_EQ(row.text, text);
    EXPECT_EQ(0, program.WaitForExit(30000));
    EXPECT_EQ(nullptr, program.WaitForWizard(0));
    ::DestroyWindow(holder);
  }
  UnloadScannerLibrary();
}

// A box of the wizard answered with the system's mouse: a click on the
// button closes it. The picture is taken before the click.
void ClickBoxButton(HWND box, int buttonId, const char* shot) {
  EXPECT_TRUE(ui::SaveWindowBitmap(box, ui::ScreenshotPath("easy_app", shot)));
  ASSERT_TRUE(ui::MouseClick(::GetDlgItem(box, buttonId)));
  EXPECT_TRUE(ui::WaitForWindowGone(box, 10000)) << "a click on the box's button did not close it";
  if (::IsWindow(box)) ui::AnswerMessageBox(box, buttonId);
}

// The ScanInfo file that cannot be stored when the wizard is quit: the box
// that says so, shown after the wizard's window is gone, closes with a click
// on its OK, and the program ends. QUIT is clicked with the mouse too.
TEST_F(WholeProgram, TheBoxAtQuitAboutSettingsNotStoredTakesAClick) {
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  const std::string cache = m_home.Path("prefs\\EasyScan\\ScanInfo135.cache");
  {
    Program first(Installed());
    ASSERT_TRUE(first.Started());
    const HWND wizard = first.WaitForWizard();
    ASSERT_NE(nullptr, wizard);
    ASSERT_TRUE(ui::WaitFor([&] { return PageWithControlShown(wizard, IDC_EASY_COLOUR_NEGATIVE); }, 30000));
    EXPECT_EQ(0, Quit(first, wizard));
  }
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(cache.c_str())) << "the first run stored " << cache;
  ASSERT_TRUE(::SetFileAttributesA(cache.c_str(), FILE_ATTRIBUTE_READONLY));
  Program program(Installed());
  ASSERT_TRUE(program.Started());
  const HWND wizard = program.WaitForWizard();
  ASSERT_NE(nullptr, wizard);
  ASSERT_TRUE(ui::WaitFor([&] { return PageWithControlShown(wizard, IDC_EASY_COLOUR_NEGATIVE); }, 30000));
  const HWND quit = ::GetDlgItem(ShownPage(wizard), IDC_EASY_QUIT);
  ASSERT_TRUE(ui::WaitFor([&] { return ::IsWindowEnabled(quit) != FALSE; }, 10000));
  ASSERT_TRUE(ui::MouseClick(quit));
  HWND box = WaitForBoxOf(program);
  ASSERT_NE(nullptr, box);
  EXPECT_NE(std::string::npos, ui::MessageBoxText(box).find("could not be stored")) << ui::MessageBoxText(box);
  ClickBoxButton(box, IDOK, "quit_settings_not_stored");
  EXPECT_EQ(0, program.WaitForExit(30000));
  ::SetFileAttributesA(cache.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A name in the Save dialog that names an existing file: the question
// whether to replace it takes a click on Cancel, and nothing is scanned.
TEST_F(WholeProgram, TheReplaceQuestionAfterTheSaveDialogTakesAClick) {
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  const std::string older = m_home.Path("older.tif");
  WriteFileBytes(older, Bytes{1, 2, 3});
  Program program(Installed());
  ASSERT_TRUE(program.Started());
  std::string failure;
  const HWND wizard = easywalk::OpenIndexPage(program.Id(), IDC_EASY_COLOUR_NEGATIVE, &failure);
  ASSERT_NE(nullptr, wizard) << failure;
  ASSERT_TRUE(ui::MouseClick(::GetDlgItem(ShownPage(wizard), IDC_EASY_NEXT)));
  const HWND page = easywalk::WaitForPage(wizard, IDC_EASY_SAVE_MODE);
  ASSERT_NE(nullptr, page) << "the output page did not come";
  {
    const HWND save = ui::FindControl(page, IDC_EASY_SAVE_MODE);
    ASSERT_TRUE(ui::WaitFor([&] { return ::IsWindowVisible(save) != FALSE; }, 30000));
    if (::IsWindowEnabled(save)) ASSERT_TRUE(ui::MouseClick(save));
    ASSERT_TRUE(ui::WaitFor([&] { return !::IsWindowEnabled(save); }, 10000)) << "save mode";
    ASSERT_TRUE(ui::MouseClick(ui::FindControl(page, IDC_EASY_SIZE_19)));
  }
  const HWND next = ui::FindControl(page, IDC_EASY_OUTPUT_NEXT);
  ASSERT_TRUE(ui::WaitFor([&] { return ::IsWindowEnabled(next) != FALSE; }, 30000));
  ASSERT_TRUE(ui::MouseClick(next));
  const HWND files = easywalk::WaitForSaveDialog(program.Id());
  ASSERT_NE(nullptr, files) << "no Save dialog";
  ASSERT_TRUE(ui::SetFileDialogName(files, older));
  ASSERT_TRUE(ui::MouseClick(::GetDlgItem(files, IDOK)));
  HWND box = nullptr;
  ASSERT_TRUE(ui::WaitFor([&] {
    box = WaitForBoxOf(program);
    return box && ui::MessageBoxText(box).find("Replace?") != std::string::npos;
  }, 30000)) << ui::ShownWindowsText(program.Id());
  ClickBoxButton(box, IDCANCEL, "replace_question");
  EXPECT_EQ(Bytes({1, 2, 3}), ReadFileBytes(older)) << "the older file stays";
  EXPECT_TRUE(::IsWindowVisible(page)) << "the output page stays for another choice";
  Quit(program, wizard);
}

// A data folder without the wizard's pictures: the user is told which
// folder lacks them, and no empty grey wizard opens.
TEST(ProgramWithoutSkins, SaysWhichFolderLacksThePicturesAndEnds) {
  if (GetFileAttributesA((ProgramFolder() + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the scanner library is not built";
  TestHome home;
  // A file where the pictures' folder goes: a data folder of its own would
  // take them from beside the program otherwise.
  WriteFileBytes(home.Path("EasyScan"), Bytes{1});
  ScopedWizardSettingsKey settings;
  SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  Program program(ProgramFolder());
  ASSERT_TRUE(program.Started());
  HWND box = WaitForBoxOf(program);
  ASSERT_NE(nullptr, box) << "no word about the missing pictures";
  const std::string text = ui::MessageBoxText(box);
  EXPECT_EQ("The pictures of the wizard are missing from the folder \"" + home.Path("EasyScan\\Page0") +
                "\". Please install the program again.",
            text);
  EXPECT_EQ("QS_Varo88_2Easy", ui::WindowText(box));
  EXPECT_TRUE(ui::SaveWindowBitmap(box, ui::ScreenshotPath("easy_app", "skins_missing")));
  EXPECT_TRUE(ui::AnswerMessageBox(box, IDOK));
  EXPECT_EQ(0, program.WaitForExit(30000));
  EXPECT_EQ(nullptr, program.WaitForWizard(0));
  SetEnvironmentVariableA("QS_SIMULATED_SCANNER", nullptr);
}

// A data folder whose installation lacks a file the wizard needs (an
// output-size Job, the print plug-in, a button's picture): the user is told
// which file, and the program ends instead of failing at the output or
// showing a blank where the button should be.
TEST_F(WholeProgram, AMissingFileOfTheInstallationIsNamedAndTheProgramEnds) {
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  const struct {
    const char* file;
    const char* shot;  // null: no picture of the box
  } rows[] = {
      {"Job\\EasyScan\\640x480.APS", nullptr},
      {"Exporter\\BMP.GIM", nullptr},
      {"EasyScan\\Page1\\L07.16.512.128.548.QUIT.BTN.OFF.bmp", "skin_picture_missing"},
  };
  for (const auto& row : rows) {
    const char* file = row.file;
    SCOPED_TRACE(file);
    std::string why;
    ASSERT_TRUE(m_home.InstallSuite(&why)) << why;
    ASSERT_TRUE(::DeleteFileA(m_home.Path(file).c_str()));
    Program program(Installed());
    ASSERT_TRUE(program.Started());
    HWND box = WaitForBoxOf(program);
    ASSERT_NE(nullptr, box) << "no word about the missing file";
    EXPECT_EQ("The file \"" + m_home.Path(file) + "\" of the program is missing. Please install the program again.",
              ui::MessageBoxText(box));
    if (row.shot) EXPECT_TRUE(ui::SaveWindowBitmap(box, ui::ScreenshotPath("easy_app", row.shot)));
    EXPECT_TRUE(ui::AnswerMessageBox(box, IDOK));
    EXPECT_EQ(0, program.WaitForExit(30000));
    EXPECT_EQ(nullptr, program.WaitForWizard(0));
  }
}

}  // namespace
