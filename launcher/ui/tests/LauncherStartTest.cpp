// The launcher's start rules: the push-button line, the command lines of the
// programs it starts, the file tests of the batch run, and the installed
// files named at the start.
#include "LauncherStart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "FirstStart.h"
#include "LauncherDlg.h"
#include "QS_Varo88_2_Launcher_res.h"
#include "ReplaceFile.h"
#include "ScannerTestSupport.h"

#include "LauncherTestSupport.h"
#include "TestHome.h"
#include "LauncherAppTestSupport.h"

namespace launcher {
namespace {

// An export plug-in that is there but cannot serve the Save dialog (not a
// library: random bytes, cut short; a library without the export entries)
// is named at the start with its folder, as a missing one is; the whole
// ones are not named, and a folder of whole files gives no box at all.
TEST(InstalledFilesAtStart, APluginThatDoesNotLoadOrHasNoExportIsNamedWithItsFolder) {
  TestHome home;
  const std::string bin = ProgramFolder();
  ::CreateDirectoryA(home.Path("Profile").c_str(), nullptr);
  ::CreateDirectoryA(home.Path("Exporter").c_str(), nullptr);
  for (const char* profile : {"QNTV88_2N.icc", "QNTV88_2P.icc"}) WriteFileBytes(home.Path("Profile\\") + profile, Bytes(128, 1));
  const auto installPlugins = [&] {
    for (const char* plugin : {"TIFF.gex", "JPEG.gex", "BMP.gex"})
      ASSERT_TRUE(::CopyFileA((bin + "Exporter\\" + plugin).c_str(), home.Path(std::string("Exporter\\") + plugin).c_str(),
                              FALSE))
          << plugin;
  };
  installPlugins();
  {
    RecordingMessageSink boxes;
    TellMissingInstalledFiles(kScanningFiles, kScanningFileCount);
    EXPECT_TRUE(boxes.boxes.empty());
  }
  const std::string folder = home.Path("Exporter");
  struct Case {
    const char* damage;
    std::function<void(const std::string&)> make;
  } const cases[] = {
      {"random bytes", [](const std::string& f) { WriteFileBytes(f, Bytes(40000, 0x5A)); }},
      {"cut short", [](const std::string& f) { Bytes b = ReadFileBytes(f); b.resize(b.size() / 3); WriteFileBytes(f, b); }},
      {"no export entries", [&](const std::string& f) { ::CopyFileA((bin + "TQKNOR.dll").c_str(), f.c_str(), FALSE); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    installPlugins();
    c.make(home.Path("Exporter\\TIFF.gex"));
    RecordingMessageSink boxes;
    TellMissingInstalledFiles(kScanningFiles, kScanningFileCount);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              "TIFF.gex cannot be used: it does not load as an export plug-in. It is in the folder " + folder + ".");
  }
  // With a missing one besides, both in the one box.
  ::DeleteFileA(home.Path("Exporter\\BMP.gex").c_str());
  RecordingMessageSink boxes;
  TellMissingInstalledFiles(kScanningFiles, kScanningFileCount);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "BMP.gex is missing. It was looked for in the folder " + folder +
                                     ".\nTIFF.gex cannot be used: it does not load as an export plug-in. It is in the folder " +
                                     folder + ".");
}

// A copy that waits until the setting-up window shows (at most 10 s),
// pictures it, then copies as the programs do.
struct SlowCopy {
  static HWND SetUpWindow() {
    ui::WindowQuery query;
    query.processId = ::GetCurrentProcessId();
    query.controlId = IDC_LAUNCHER_SETUP_PICTURE;
    return ui::FindTopWindow(query);
  }
  static bool Copy(const char* source, const char* target, const std::atomic<bool>* stop) {
    if (!shown) {
      HWND window = nullptr;
      shown = ui::WaitFor([&] { return (window = SetUpWindow()) != nullptr && ::IsWindowVisible(window); }, 10000);
      if (shown) ui::SaveWindowBitmap(window, LauncherScreenshot("setup_window_first_start"));
    }
    return tvx::CopyFileWhole(source, target, stop);
  }
  static inline std::atomic<bool> shown{false};
};

// The launcher has no splash: a first start whose copy takes more than a
// moment shows the setting-up window while it copies, and the window is
// gone when the start goes on with the files in place. (The copy here waits
// until the window shows.)
TEST(InstalledFilesAtStart, ASlowFirstStartCopyShowsTheSettingUpWindow) {
  const std::string bin = ProgramFolder();
  for (const InstalledFile* f = kScanningFiles; f != kScanningFiles + kScanningFileCount; ++f)
    if (::GetFileAttributesA((bin + f->folder + "\\" + f->name).c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "the test's folder lacks " << f->folder << "\\" << f->name;
  TestHome home;
  home.HomePath().Set(home.Path("new data folder"));
  PrepareDataFolderAtStart(false, &CLauncherSetupDlg::ShowWhileDataFolderPrepares, kDataFolderPrepareLimitMs,
                           &SlowCopy::Copy);
  EXPECT_TRUE(SlowCopy::shown);
  EXPECT_EQ(SlowCopy::SetUpWindow(), nullptr);
  CStringArray missing, folders;
  EXPECT_EQ(ListMissingInstalledFiles(kScanningFiles, kScanningFileCount, missing, folders), 0);
}

TEST(PushButtonLine, BothKeysInAnyCaseAndOrderMakeAPushButtonStart) {
  struct Case {
    const char* line;
    bool pushButton;
  } const cases[] = {
      {"\"C:\\QS\\QS_Varo88_2Launcher.exe\" /StiDevice:{6BDD1FC6}\\0000 /StiEvent:{A28BBADE}", true},
      {"launcher.exe /stidevice:x /stievent:y", true},
      {"launcher.exe /STIEVENT:y /STIDEVICE:x", true},
      {"launcher.exe /STIDEVICE:{0}", false},
      {"launcher.exe /STIEVENT:{0}", false},
      {"launcher.exe", false},
      {"launcher.exe /STIDEVICE /STIEVENT", false},  // the colons belong to the keys
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPushButtonLine(c.line), c.pushButton) << c.line;
  EXPECT_FALSE(IsPushButtonLine(nullptr));
}

TEST(ProgramCommandLines, TheSuiteProgramsAreBareAndTheUsersPathIsQuoted) {
  EXPECT_EQ(std::string(ProgramCommandLine(LaunchedProgram::Main, "x").c_str()), "QS_Varo88_2.EXE");
  EXPECT_EQ(std::string(ProgramCommandLine(LaunchedProgram::Easy, "x").c_str()), "QS_Varo88_2Easy.EXE");
  EXPECT_EQ(std::string(ProgramCommandLine(LaunchedProgram::Other, "C:\\Program Files\\Tool\\x.exe").c_str()),
            "\"C:\\Program Files\\Tool\\x.exe\"");
  EXPECT_EQ(std::string(ProgramCommandLine(LaunchedProgram::Other, "\"C:\\a b\\x.exe\"").c_str()),
            "\"C:\\a b\\x.exe\"");
  EXPECT_TRUE(ProgramCommandLine(LaunchedProgram::Other, "").IsEmpty());
  EXPECT_FALSE(StartProgramProcess(ProgramCommandLine(LaunchedProgram::Other, "")));
}

TEST(ProgramStart, AUserPathWithBlanksStartsThatProgramAndNotAShorterOne) {
  TestHome home;
  const std::string recorder = ProgramFolder() + "launcher_start_recorder.exe";
  const std::string decoy = home.Path("My.exe");
  ASSERT_TRUE(::CreateDirectoryA(home.Path("My Tool").c_str(), nullptr));
  const std::string chosen = home.Path("My Tool\\rec.exe");
  ASSERT_TRUE(::CopyFileA(recorder.c_str(), decoy.c_str(), FALSE));
  ASSERT_TRUE(::CopyFileA(recorder.c_str(), chosen.c_str(), FALSE));

  ASSERT_TRUE(StartProgramProcess(ProgramCommandLine(LaunchedProgram::Other, chosen.c_str())));
  EXPECT_TRUE(RecorderStarted(chosen));
  EXPECT_FALSE(Exists(decoy + ".started"));
}

TEST(ProgramStart, AMissingProgramIsReportedAsNotStarted) {
  TestHome home;
  EXPECT_FALSE(StartProgramProcess(ProgramCommandLine(LaunchedProgram::Other, home.Path("none.exe").c_str())));
}

TEST(Destination, AnExistingFolderWithOrWithoutSeparatorIsAcceptedAndAFileIsNot) {
  TestHome home;
  TouchFile(home.Path("file.tif"));
  struct Case {
    std::string path;
    bool exists;
  } const cases[] = {
      {"C:\\", true},
      {"C:", true},
      {home.Folder(), true},
      {home.Folder() + "\\", true},
      {home.Path("missing"), false},
      {home.Path("missing") + "\\", false},
      {home.Path("file.tif"), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(DestinationExists(c.path.c_str()), c.exists) << c.path;
}

TEST(Destination, FolderHasFileFindsFilesOnlyNeverFolders) {
  TestHome home;
  ASSERT_TRUE(::CreateDirectoryA(home.Path("empty").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryA(home.Path("folders").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryA(home.Path("folders\\inner").c_str(), nullptr));
  TouchFile(home.Path("job.ic"));
  struct Case {
    std::string pattern;
    bool found;
  } const cases[] = {
      {home.Path("job.ic"), true},
      {home.Path("*.ic"), true},
      {home.Path("missing.ic"), false},
      {home.Path("empty\\*.*"), false},
      {home.Path("folders\\*"), false},
      {home.Path("folders"), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderHasFile(c.pattern.c_str()), c.found) << c.pattern;
}

}  // namespace
}  // namespace launcher
