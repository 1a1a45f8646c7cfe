// The whole launcher in processes of its own, from a folder of the test's
// that also holds the fake scanner library and recorder programs under the
// names of the suite's programs: the default application on a push-button
// start, a missing program, a second start, and a held scanner library.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "LauncherAppTestSupport.h"
#include "LauncherPreferences.h"
#include "LauncherTestSupport.h"
#include "TestHome.h"

namespace {

constexpr char kPushButtonArguments[] = " /StiDevice:{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0000"
                                        " /StiEvent:{A28BBADE-64B6-11D2-A231-00C04FA31809}";

class WholeLauncher : public testing::Test {
protected:
  // The launcher, its processing libraries and a scanner library variant
  // into the test's data folder, which is also the launcher's folder.
  void Install(const char* libraryVariant = "full") {
    const std::string bin = ProgramFolder();
    for (const char* file : {"QS_Varo88_2Launcher.exe", "PBrelnik20.dll", "TQKNOR.dll"})
      ASSERT_TRUE(::CopyFileA((bin + file).c_str(), home.Path(file).c_str(), FALSE)) << file;
    const std::string library = bin + "FakeScannerLib\\" + libraryVariant + "\\TVXLib6813.dll";
    ASSERT_TRUE(::CopyFileA(library.c_str(), home.Path("TVXLib6813.dll").c_str(), FALSE));
    // The installed files the launcher names at its start when they are
    // missing: the export plug-ins, and the profiles (only looked for).
    ::CreateDirectoryA(home.Path("Exporter").c_str(), nullptr);
    ::CreateDirectoryA(home.Path("Profile").c_str(), nullptr);
    for (const char* plugin : {"TIFF.gex", "JPEG.gex", "BMP.gex"})
      ASSERT_TRUE(::CopyFileA((bin + "Exporter\\" + plugin).c_str(), home.Path(std::string("Exporter\\") + plugin).c_str(),
                              FALSE))
          << plugin;
    for (const char* profile : {"QNTV88_2N.icc", "QNTV88_2P.icc"})
      WriteFileBytes(home.Path(std::string("Profile\\") + profile), Bytes(128, 1));
  }
  // A recorder program under a suite program's name; its path.
  std::string InstallRecorder(const char* name) {
    const std::string path = home.Path(name);
    EXPECT_TRUE(::CopyFileA((ProgramFolder() + "launcher_start_recorder.exe").c_str(), path.c_str(), FALSE));
    return path;
  }
  // The stored preferences with the default application.
  void StoreDefaultApplication(int application) {
    launcher::LoadPreferences();
    launcher::GetPreferences().Word(launcher::kDefaultApplication) = application;
    launcher::SavePreferences();
  }

  TestHome home;
  LauncherGlobals globals;
};

TEST_F(WholeLauncher, APushButtonStartRunsTheDefaultProgram) {
  Install();
  struct Case {
    int application;
    const char* program;
  } const cases[] = {{1, "QS_Varo88_2.EXE"}, {2, "QS_Varo88_2Easy.EXE"}};
  for (const Case& c : cases) {
    const std::string recorder = InstallRecorder(c.program);
    StoreDefaultApplication(c.application);
    Launcher launcher(home.Folder(), kPushButtonArguments);
    ASSERT_TRUE(launcher.Started());
    ASSERT_NE(launcher.Window(), nullptr);
    EXPECT_TRUE(RecorderStarted(recorder)) << c.program;
    // Started bare, without arguments; the launcher stays.
    EXPECT_EQ(ReadFileBytes(recorder + ".started"), Bytes(c.program, c.program + std::strlen(c.program)));
    EXPECT_NE(launcher.Window(0), nullptr);
    EXPECT_TRUE(launcher.Close());
    ::DeleteFileA(recorder.c_str());
    ::DeleteFileA((recorder + ".started").c_str());
  }
}

TEST_F(WholeLauncher, AMissingProgramIsNamedInABox) {
  Install();
  StoreDefaultApplication(1);
  Launcher launcher(home.Folder(), kPushButtonArguments);
  ASSERT_TRUE(launcher.Started());
  ui::MessageBoxQuery query;
  query.processId = launcher.ProcessId();
  HWND box = ui::WaitForMessageBox(query, 60000);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(ui::MessageBoxText(box), "The QS_Varo88_2 Scan Utility was not found.");
  EXPECT_EQ(ui::WindowText(box), "QS_Varo88_2Launcher");
  EXPECT_TRUE(ui::SaveWindowBitmap(box, LauncherScreenshot("program_not_found")));
  ui::AnswerMessageBox(box, IDOK);
  EXPECT_NE(launcher.Window(), nullptr);
  EXPECT_TRUE(launcher.Close());
  // The default application stays stored.
  launcher::LoadPreferences();
  EXPECT_EQ(launcher::GetPreferences().Word(launcher::kDefaultApplication), 1);
}

TEST_F(WholeLauncher, ASecondStartFrontsTheFirstAndForwardsOnlyAPushButtonStart) {
  Install();
  const std::string recorder = InstallRecorder("QS_Varo88_2Easy.EXE");
  StoreDefaultApplication(2);
  Launcher first(home.Folder(), "");
  ASSERT_TRUE(first.Started());
  ASSERT_NE(first.Window(), nullptr);
  {
    Launcher byUser(home.Folder(), "");
    ASSERT_TRUE(byUser.Started());
    EXPECT_TRUE(byUser.Exited(30000));
    EXPECT_EQ(byUser.Window(0), nullptr);
  }
  ::Sleep(1000);
  EXPECT_FALSE(Exists(recorder + ".started"));
  {
    Launcher byButton(home.Folder(), kPushButtonArguments);
    ASSERT_TRUE(byButton.Started());
    EXPECT_TRUE(byButton.Exited(30000));
  }
  EXPECT_TRUE(RecorderStarted(recorder));
  EXPECT_TRUE(first.Close());
}

TEST_F(WholeLauncher, ALibraryHeldElsewhereWithoutTheOtherProgramsGivesTheCodeOneBox) {
  Install("init-refuses");
  Launcher launcher(home.Folder(), "");
  ASSERT_TRUE(launcher.Started());
  ui::MessageBoxQuery query;
  query.processId = launcher.ProcessId();
  HWND box = ui::WaitForMessageBox(query, 60000);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(ui::MessageBoxText(box), "Error = 1\nUnknown error. ");
  ui::AnswerMessageBox(box, IDOK);
  EXPECT_TRUE(launcher.Exited(30000));
  EXPECT_EQ(launcher.Window(0), nullptr);
}

// A window of this thread captioned as the main program's.
class StandInWindow {
public:
  explicit StandInWindow(const char* caption)
      : m_window(::CreateWindowExA(0, "STATIC", caption, WS_POPUP | WS_VISIBLE | WS_CAPTION, 40, 40, 300, 120,
                                   nullptr, nullptr, nullptr, nullptr)) {}
  ~StandInWindow() { ::DestroyWindow(m_window); }
  StandInWindow(const StandInWindow&) = delete;
  StandInWindow& operator=(const StandInWindow&) = delete;
  HWND Get() const { return m_window; }

private:
  HWND m_window;
};

TEST_F(WholeLauncher, AMainProgramHoldingTheLibraryIsFrontedAndTheLauncherEndsSilently) {
  Install("init-refuses");
  StandInWindow main("QS_Varo88_2");
  StandInWindow other("Another program");
  ASSERT_NE(main.Get(), nullptr);
  ::SetForegroundWindow(other.Get());
  ASSERT_TRUE(ui::ServeMessagesUntil([&] { return ::GetForegroundWindow() == other.Get(); }, 10000));
  Launcher launcher(home.Folder(), "");
  ASSERT_TRUE(launcher.Started());
  ui::MessageBoxQuery boxes;
  boxes.processId = launcher.ProcessId();
  bool boxShown = false;
  EXPECT_TRUE(ui::ServeMessagesUntil(
      [&] {
        boxShown = boxShown || ui::WaitForMessageBox(boxes, 0) != nullptr;
        return launcher.Exited(0);
      },
      60000));
  EXPECT_FALSE(boxShown);
  EXPECT_EQ(launcher.Window(0), nullptr);
  // The activation reaches this thread as a message: it may still be on
  // its way when the launcher has ended.
  EXPECT_TRUE(ui::ServeMessagesUntil([&] { return ::GetForegroundWindow() == main.Get(); }, 10000));
}

}  // namespace
