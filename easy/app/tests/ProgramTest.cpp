// The whole program in processes of its own: QS_Varo88_2Easy.exe beside
// the real scanner library against the simulated scanner, on a data folder
// of the test's, seen from outside as a user sees it.
#include <gtest/gtest.h>

#include <string>

#include "EasyUiResource.h"
#include "WizardTestSupport.h"

namespace {

// One started copy of the program; ended when the test ends.
class Program {
public:
  // The new process gets a copy of this process's environment as it stands at the call, so the
  // QS_SIMULATED_ variables have to be set before a Program is built. A failed start does not
  // throw: it leaves m_started false, and a test has to ask Started() before it uses the waiting
  // methods.
  Program() {
    const std::string path = ProgramFolder() + "QS_Varo88_2Easy.exe";
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    // The quotes hold a folder name with spaces together as one argument. CreateProcessA takes a
    // non-const buffer, hence a string of its own.
    std::string commandLine = "\"" + path + "\"";
    m_started = CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                               &m_process) != FALSE;
  }
  ~Program() {
    if (!m_started) return;
    // A wait of 0 ms is a poll, so a copy that has already ended is not terminated.
    // TerminateProcess can return before the process is gone, hence the second wait. A Program
    // local to a test body gets here before the fixture's TearDown runs and m_home is destroyed.
    if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(m_process.hProcess, 99);
      WaitForSingleObject(m_process.hProcess, 10000);
    }
    CloseHandle(m_process.hThread);
    CloseHandle(m_process.hProcess);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Started() const { return m_started; }
  // Gives -1 when the process is still running after the timeout or the wait fails, so a test that
  // expects 0 fails in both cases.
  long WaitForExit(DWORD timeoutMs) const {
    if (WaitForSingleObject(m_process.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(m_process.hProcess, &code);
    return long(code);
  }
  HWND WaitForWizard(DWORD timeoutMs = 120000) const {
    ui::WindowQuery query;
    // The caption alone would also match another running copy; the process id ties the window to
    // this one.
    query.processId = m_process.dwProcessId;
    query.caption = "QS_Varo88_2_Easy";
    return ui::WaitForTopWindow(query, timeoutMs);
  }

private:
  PROCESS_INFORMATION m_process = {};
  bool m_started = false;
};

// The wizard's page whose template has the control and is shown.
bool PageWithControlShown(HWND wizard, int controlId) {
  // Walks the wizard's direct children. IsWindowVisible also asks for visible parents, so no page
  // counts as shown while the wizard itself is hidden.
  for (HWND page = ::GetWindow(wizard, GW_CHILD); page; page = ::GetWindow(page, GW_HWNDNEXT)) {
    if (::IsWindowVisible(page) && ::GetDlgItem(page, controlId)) return true;
  }
  return false;
}

class WholeProgram : public testing::Test {
protected:
  void SetUp() override {
    if (GetFileAttributesA((ProgramFolder() + "TVXLib6813.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "the scanner library is not built";
    SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
    InstallSkins(m_home.Folder());
  }
  void TearDown() override {
    // A null value removes the variable; otherwise the holder or film of one test would be
    // inherited by the programs of the next.
    SetEnvironmentVariableA("QS_SIMULATED_HOLDER", nullptr);
    SetEnvironmentVariableA("QS_SIMULATED_FILM", nullptr);
  }
  // Ends the wizard by its QUIT command; the program's exit code.
  static long Quit(const Program& program, HWND wizard) {
    ::PostMessageA(wizard, WM_COMMAND, ID_EASY_QUIT, 0);
    // The command is posted, not sent, so nothing has ended yet when PostMessageA returns; the
    // wait supplies the exit code, or -1 after 60 seconds.
    return program.WaitForExit(60000);
  }
  // A value that is not in the registry leaves the 0 set here.
  static DWORD StoredValue(const char* name) {
    DWORD value = 0, size = sizeof value;
    ::RegGetValueA(HKEY_LOCAL_MACHINE, ScopedWizardSettingsKey::Path(), name, RRF_RT_REG_DWORD, nullptr, &value,
                   &size);
    return value;
  }
  TestHome m_home;
  ScopedWizardSettingsKey m_settings;
};

TEST_F(WholeProgram, AStripLoadedShowsTheFilmTypePageAndASecondStartFrontsTheFirst) {
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  Program first;
  ASSERT_TRUE(first.Started());
  HWND wizard = first.WaitForWizard();
  ASSERT_NE(nullptr, wizard) << "the wizard did not open";
  EXPECT_TRUE(ui::WaitFor([&] { return PageWithControlShown(wizard, IDC_EASY_COLOUR_NEGATIVE); }, 10000))
      << "the film-type page is shown at once";
  EXPECT_FALSE(PageWithControlShown(wizard, IDC_EASY_ROTATE_LEFT));
  EXPECT_TRUE(ui::SaveWindowBitmap(wizard, ui::ScreenshotPath("easy_app", "program_strip_loaded")));

  // Another window in front, then a second start.
  ::SetForegroundWindow(::GetDesktopWindow());
  Program second;
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(0, second.WaitForExit(30000)) << "the second copy ends by itself";
  EXPECT_TRUE(::IsWindow(wizard));
  EXPECT_TRUE(ui::WaitFor([&] { return ::GetForegroundWindow() == wizard; }, 5000))
      << "the first copy's wizard is brought to the front";

  // Quit comes before the registry is read: once the process has ended it can write no more, so
  // the check does not race with the wizard's closing.
  EXPECT_EQ(0, Quit(first, wizard));
  EXPECT_EQ(0x33356D6Du, StoredValue("AEColorPosi")) << "the closed wizard stored its settings";
}

TEST_F(WholeProgram, AnApsCartridgeShowsTheIndexPageWithTheDetectedFilmType) {
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "aps");
  SetEnvironmentVariableA("QS_SIMULATED_FILM", "positive");
  Program program;
  ASSERT_TRUE(program.Started());
  HWND wizard = program.WaitForWizard();
  ASSERT_NE(nullptr, wizard) << "the wizard did not open";
  EXPECT_TRUE(ui::WaitFor([&] { return PageWithControlShown(wizard, IDC_EASY_ROTATE_LEFT); }, 10000))
      << "the index page is shown at once";
  EXPECT_FALSE(PageWithControlShown(wizard, IDC_EASY_COLOUR_NEGATIVE));
  EXPECT_EQ(0, Quit(program, wizard));
  // The first character is in the highest byte: 'A' is 0x41, 'P' 0x50, 'S' 0x53 and the blank
  // 0x20.
  EXPECT_EQ(0x41505320u, StoredValue("AEColorPosi")) << "'APS '";
  EXPECT_EQ(0x43506F73u, StoredValue("FilmColor")) << "the detected 'CPos'";
}

}  // namespace
