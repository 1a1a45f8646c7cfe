// The library as the installer sees it: loaded by file name, bound by name,
// working against the real registry and the platform's still-image service.
// Every test puts back the registry values it changes.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "Handles.h"
#include "HomePath.h"
#include "Inst6812.h"
#include "RegistryGuard.h"

namespace {

using insttest::ReadString;
using insttest::RegistryValueGuard;

// Both paths are opened under HKEY_LOCAL_MACHINE, where writing normally takes administrator
// rights. Without them SetString returns false and the test that needs it stops at its ASSERT.
constexpr wchar_t kProductKey[] = L"SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2";
constexpr wchar_t kStillImageApps[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\StillImage\\Registered Applications";
constexpr wchar_t kLauncherAppName[] = L"QS Varo88 2 Launcher";
constexpr int32_t kAccessFailed = 1;

// Deletes depth first, because RemoveDirectoryW only removes an empty folder. Results are ignored,
// so calling it for a path that does not exist does nothing; SetUp relies on that.
void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      // These two entries stand for the folder itself and its parent. Following them would recurse
      // without end or delete files outside the tree.
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(child);
      else
        DeleteFileW(child.c_str());
    } while (FindNextFileW(find, &entry));
    // An open search keeps a handle on the folder, so it is closed before the folder itself is
    // removed.
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

// Shared fixture for the tests of the library. Members are built in declaration order before SetUp
// runs, so both guards have saved the registry before a test can change it. They are destroyed in
// reverse after TearDown: the registry values go back first and the library is unloaded last.
class Inst6812Test : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, but TearDown and the member destructors still run.
    ASSERT_NE(dll_.get(), nullptr) << "Inst6812.dll not found beside the test";
    registerLauncher_ = inst::ProcAddress<Inst6812Entry>(dll_.get(), "RegisterLauncher");
    unregisterLauncher_ = inst::ProcAddress<Inst6812Entry>(dll_.get(), "UnregisterLauncher");
    allowEveryoneAccess_ = inst::ProcAddress<Inst6812Entry>(dll_.get(), "AllowEveryoneAccess");
    ASSERT_TRUE(registerLauncher_ && unregisterLauncher_ && allowEveryoneAccess_);

    wchar_t temp[MAX_PATH] = {};
    // GetTempPathW returns 0 on failure. The path it gives ends in a backslash, so the folder name
    // is appended directly.
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // A blank in the name, as in "Program Files".
    dataFolder_ = std::wstring(temp) + L"inst6812 data " + std::to_wstring(GetCurrentProcessId());
    // Process ids are reused, so a run that was cut short may have left a folder of this name.
    // CreateDirectoryW fails on an existing folder, hence the removal first.
    RemoveTree(dataFolder_);
    ASSERT_TRUE(CreateDirectoryW(dataFolder_.c_str(), nullptr));
  }
  void TearDown() override {
    // The name is still empty when SetUp stopped early. RemoveTree would then search "\*", the
    // root of the current drive.
    if (!dataFolder_.empty()) RemoveTree(dataFolder_);
  }

  // Creates one level per entry, so a parent has to be listed before its children, as L"Job"
  // before L"Job\\Portraits". A failed ASSERT leaves only this helper; the calling test goes on,
  // marked as failed.
  void MakeFolders(std::initializer_list<const wchar_t*> relative) {
    for (const wchar_t* path : relative)
      ASSERT_TRUE(CreateDirectoryW((dataFolder_ + L"\\" + path).c_str(), nullptr)) << path;
  }
  // CREATE_NEW fails if the file is already there, and the parent folder must have been made
  // before.
  void MakeFile(const wchar_t* relative) {
    HANDLE file = CreateFileW((dataFolder_ + L"\\" + relative).c_str(), GENERIC_WRITE, 0,
                              nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  // Returns false and leaves commandLine as it was when the launcher has no entry with the
  // service.
  bool Registration(std::wstring& commandLine) {
    return ReadString(HKEY_LOCAL_MACHINE, kStillImageApps, kLauncherAppName, commandLine);
  }

  inst::Module dll_{LoadLibraryW(L"Inst6812.dll")};
  Inst6812Entry registerLauncher_ = nullptr;
  Inst6812Entry unregisterLauncher_ = nullptr;
  Inst6812Entry allowEveryoneAccess_ = nullptr;
  RegistryValueGuard homePath_{HKEY_LOCAL_MACHINE, kProductKey, L"HomePath"};
  RegistryValueGuard registration_{HKEY_LOCAL_MACHINE, kStillImageApps, kLauncherAppName};
  std::wstring dataFolder_;
};

TEST_F(Inst6812Test, ExportsItsFunctionsByNameAtOrdinalsOneToThree) {
  const char* names[] = {"RegisterLauncher", "UnregisterLauncher", "AllowEveryoneAccess"};
  // Ordinals count from 1 and the array from 0, so ordinal 2 is checked against names[1],
  // "UnregisterLauncher". Comparing the addresses proves that name and ordinal lead to the same
  // function.
  for (WORD ordinal = 1; ordinal <= 3; ++ordinal) {
    FARPROC byOrdinal = GetProcAddress(dll_.get(), MAKEINTRESOURCEA(ordinal));
    EXPECT_NE(byOrdinal, nullptr) << ordinal;
    EXPECT_EQ(byOrdinal, GetProcAddress(dll_.get(), names[ordinal - 1])) << ordinal;
  }
  EXPECT_EQ(GetProcAddress(dll_.get(), MAKEINTRESOURCEA(4)), nullptr);
}

TEST_F(Inst6812Test, RegistersTheLauncherWithTheStillImageServiceAndRemovesIt) {
  ASSERT_TRUE(homePath_.SetString(dataFolder_));
  // Clears an entry left by an installed product, which could otherwise pass for the one this test
  // registers.
  ASSERT_TRUE(registration_.Delete());

  EXPECT_EQ(registerLauncher_(), 0);
  std::wstring commandLine;
  ASSERT_TRUE(Registration(commandLine));
  // The service may append its own event arguments; the program comes first,
  // quoted because the folder has a blank.
  const std::wstring program = L"\"" + dataFolder_ + L"\\QS_Varo88_2Launcher.exe\"";
  // Only the leading part is compared, so whatever the service adds after the closing quote does
  // not matter.
  EXPECT_EQ(commandLine.substr(0, program.size()), program) << commandLine;

  EXPECT_EQ(unregisterLauncher_(), 0);
  EXPECT_FALSE(Registration(commandLine)) << commandLine;
}

TEST_F(Inst6812Test, RegistersAFolderOutsideAsciiWithTheSameCharacters) {
  // The folder is only named in the registry and not created on disk; registration is expected to
  // succeed from the path alone.
  const std::wstring folder = dataFolder_ + L"\\Donn\u00e9es";
  // The folder as the ANSI functions see it in this machine's code page,
  // UTF-8 too (where the conversion takes no flags).
  std::string ansi;
  if (!tvx::HomePathInCodePage(folder.c_str(), GetACP(), &ansi))
    GTEST_SKIP() << "the ANSI code page " << GetACP() << " cannot hold the folder name";
  ASSERT_TRUE(homePath_.SetString(folder));
  EXPECT_EQ(registerLauncher_(), 0);
  std::wstring commandLine;
  ASSERT_TRUE(Registration(commandLine));
  const std::wstring program = L"\"" + folder + L"\\QS_Varo88_2Launcher.exe\"";
  EXPECT_EQ(commandLine.substr(0, program.size()), program) << commandLine;
}

// One state of the HomePath value. With present false the value is deleted and the text in value
// is not used.
struct MissingFolderCase {
  const char* name;
  bool present;
  std::wstring value;
};

// Found by GoogleTest through argument-dependent lookup; without it a failing case would be shown
// as raw bytes instead of its name.
void PrintTo(const MissingFolderCase& c, std::ostream* out) { *out << c.name; }

class WithoutDataFolderTest : public Inst6812Test,
                              public testing::WithParamInterface<MissingFolderCase> {};

TEST_P(WithoutDataFolderTest, RegisterSucceedsWithNothingDoneAndAccessFails) {
  const MissingFolderCase& c = GetParam();
  // "Missing" and "Empty" differ in the registry: the first has no value at all, the second a
  // string that holds just its terminator.
  ASSERT_TRUE(c.present ? homePath_.SetString(c.value) : homePath_.Delete());
  ASSERT_TRUE(registration_.Delete());
  // 0 is what the suite's installer expects here, though nothing happened.
  EXPECT_EQ(registerLauncher_(), 0);
  std::wstring commandLine;
  EXPECT_FALSE(Registration(commandLine)) << commandLine;
  EXPECT_EQ(allowEveryoneAccess_(), kAccessFailed);
}

// The generator at the end turns each case's name into the test name, so names must be unique and
// made of letters and digits. The "Unreadable" path has 3 + 300 = 303 characters.
INSTANTIATE_TEST_SUITE_P(
    Values, WithoutDataFolderTest,
    testing::Values(MissingFolderCase{"Missing", false, L""},
                    MissingFolderCase{"Empty", true, L""},
                    // Longer than the 256-byte buffer it is read into.
                    MissingFolderCase{"Unreadable", true, L"C:\\" + std::wstring(300, L'a')}),
    [](const testing::TestParamInfo<MissingFolderCase>& info) { return info.param.name; });

// The folder has 3 + 240 = 243 characters. The launcher's name with its backslash adds 24, giving
// 267, more than the 255 that fit beside the terminator. Unlike a folder that cannot be read, this
// one is reported as an error.
TEST_F(Inst6812Test, DataFolderTooLongForTheLauncherPathIsRefused) {
  // Fits the buffer it is read into, but not with the launcher's name.
  ASSERT_TRUE(homePath_.SetString(L"C:\\" + std::wstring(240, L'a')));
  ASSERT_TRUE(registration_.Delete());
  EXPECT_EQ(registerLauncher_(), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  std::wstring commandLine;
  EXPECT_FALSE(Registration(commandLine)) << commandLine;
}

TEST_F(Inst6812Test, UnregisteringWhatIsNotRegisteredReportsTheServiceResult) {
  ASSERT_TRUE(registration_.Delete());
  // Only a non-zero result is required, since the exact code is the service's own.
  EXPECT_NE(unregisterLauncher_(), 0);
}

TEST_F(Inst6812Test, OpensPrefsAndEveryJobCategory) {
  MakeFolders({L"Prefs", L"Job", L"Job\\Portraits", L"Job\\Slides 1998"});
  // A plain file among the category folders must not make the call fail.
  MakeFile(L"Job\\notes.txt");
  ASSERT_TRUE(homePath_.SetString(dataFolder_));
  EXPECT_EQ(allowEveryoneAccess_(), 0);
  // Running again changes nothing and succeeds again.
  EXPECT_EQ(allowEveryoneAccess_(), 0);
}

TEST_F(Inst6812Test, JobFolderWithoutCategoriesSucceeds) {
  MakeFolders({L"Prefs", L"Job"});
  ASSERT_TRUE(homePath_.SetString(dataFolder_));
  EXPECT_EQ(allowEveryoneAccess_(), 0);
}

// Each half leaves out just one of the two folders, so the failure can only come from that one.
// Job is removed with its category before Prefs is made.
TEST_F(Inst6812Test, MissingPrefsOrJobFolderFails) {
  ASSERT_TRUE(homePath_.SetString(dataFolder_));
  MakeFolders({L"Job", L"Job\\Portraits"});
  EXPECT_EQ(allowEveryoneAccess_(), kAccessFailed) << "no Prefs";
  RemoveTree(dataFolder_ + L"\\Job");
  MakeFolders({L"Prefs"});
  EXPECT_EQ(allowEveryoneAccess_(), kAccessFailed) << "no Job";
}

}  // namespace
