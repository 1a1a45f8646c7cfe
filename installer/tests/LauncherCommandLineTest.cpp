// The launcher's command line as registered with the still-image service.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "HomePath.h"
#include "StillImageService.h"

namespace {

constexpr wchar_t kLauncher[] = L"\\QS_Varo88_2Launcher.exe";
// The longest data folder whose launcher path fits the 256-byte path buffer:
// 255 characters less "\QS_Varo88_2Launcher.exe".
constexpr size_t kLongestFolder = 255 - 24;

std::wstring Build(const std::string& folder, bool* ok = nullptr) {
  std::wstring commandLine = L"unchanged";
  const bool built = inst::BuildLauncherCommandLine(folder, commandLine);
  if (ok) *ok = built;
  return built ? commandLine : L"(refused)";
}

TEST(LauncherCommandLineTest, PlainFolderIsNotQuoted) {
  EXPECT_EQ(Build("C:\\QSData"), std::wstring(L"C:\\QSData") + kLauncher);
}

TEST(LauncherCommandLineTest, FolderWithBlanksIsQuoted) {
  // Unquoted, "C:\Program Files\..." would start "C:\Program.exe" if it existed.
  EXPECT_EQ(Build("C:\\Program Files\\QS Data"),
            std::wstring(L"\"C:\\Program Files\\QS Data") + kLauncher + L"\"");
  EXPECT_EQ(Build("C:\\QS\tData"), std::wstring(L"\"C:\\QS\tData") + kLauncher + L"\"");
}

TEST(LauncherCommandLineTest, TooLongFolderIsRefusedNotCut) {
  EXPECT_EQ(Build("C:\\" + std::string(kLongestFolder - 3, 'a')),
            L"C:\\" + std::wstring(kLongestFolder - 3, L'a') + kLauncher);
  bool ok = true;
  Build("C:\\" + std::string(kLongestFolder - 2, 'a'), &ok);
  EXPECT_FALSE(ok);
  // The quotes must fit as well.
  EXPECT_EQ(Build("C:\\ " + std::string(kLongestFolder - 6, 'a')),
            L"\"C:\\ " + std::wstring(kLongestFolder - 6, L'a') + kLauncher + L"\"");
  Build("C:\\ " + std::string(kLongestFolder - 5, 'a'), &ok);
  EXPECT_FALSE(ok);
}

TEST(LauncherCommandLineTest, KeepsCharactersOutsideAscii) {
  const std::wstring folder = L"C:\\Donn\u00e9es \u00c9t\u00e9";
  // The folder as the ANSI functions see it in this machine's code page,
  // UTF-8 too (where the conversion takes no flags).
  std::string ansi;
  if (!tvx::HomePathInCodePage(folder.c_str(), GetACP(), &ansi))
    GTEST_SKIP() << "the ANSI code page " << GetACP() << " cannot hold the folder name";
  EXPECT_EQ(Build(ansi), L"\"" + folder + kLauncher + L"\"");
}

}  // namespace
