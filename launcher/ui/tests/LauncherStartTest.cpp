// The launcher's start rules: the push-button line, the command lines of the
// programs it starts, and the file tests of the batch run.
#include "LauncherStart.h"

#include <gtest/gtest.h>

#include <string>

#include "LauncherTestSupport.h"
#include "TestHome.h"
#include "LauncherAppTestSupport.h"

namespace launcher {
namespace {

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
