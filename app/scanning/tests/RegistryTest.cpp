#include "Registry.h"

#include <gtest/gtest.h>

#include <string>

#include "FilmSelection.h"
#include "PathUtilities.h"
#include "TestHome.h"

namespace {

TEST(Registry, ProgramKeyComesFromTheStringTable) {
  UseProgramRegistryKey();
  EXPECT_STREQ(GetAppKeyString(), "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2");
  EXPECT_STREQ(BuildProgramRegistryKey(0), "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2");
  // A section names a string-table entry: its text goes below the key.
  EXPECT_STREQ(BuildProgramRegistryKey(206), "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2\\preference.dat");
  // An entry the table does not hold is no section.
  EXPECT_STREQ(BuildProgramRegistryKey(4321), "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2");
}

TEST(Registry, HomePathIsTakenOnlyAsATerminatedPlainString) {
  TestHome home;
  CString value;
  ASSERT_TRUE(ReadRegistryString(HKEY_LOCAL_MACHINE, GetAppKeyString(), "HomePath", value));
  EXPECT_STREQ(value, home.Folder().c_str());
  EXPECT_STREQ(ReadProgramRegistryString(0, "HomePath"), home.Folder().c_str());

  struct Case {
    const char* what;
    DWORD type;
    std::string data;
    DWORD size;
  };
  const std::string longPath = "C:\\" + std::string(300, 'a');
  const DWORD number = 5;
  const Case cases[] = {
      {"a number", REG_DWORD, std::string(reinterpret_cast<const char*>(&number), 4), 4},
      {"an expandable string", REG_EXPAND_SZ, "C:\\data", 8},
      {"longer than a path", REG_SZ, longPath, DWORD(longPath.size() + 1)},
      {"empty data", REG_SZ, "", 0},
  };
  for (const Case& c : cases) {
    home.HomePath().SetRaw(c.type, c.data.data(), c.size);
    CString out("unchanged");
    EXPECT_FALSE(ReadRegistryString(HKEY_LOCAL_MACHINE, GetAppKeyString(), "HomePath", out)) << c.what;
    EXPECT_STREQ(out, "unchanged") << c.what;
    // Absent, the data folder is the program's own.
    CString folder;
    GetHomeFolder(folder);
    EXPECT_STREQ(folder, GetProgramFolder()) << c.what;
  }
  home.HomePath().Remove();
  CString out("unchanged");
  EXPECT_FALSE(ReadRegistryString(HKEY_LOCAL_MACHINE, GetAppKeyString(), "HomePath", out));
  EXPECT_FALSE(ReadRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\No Such Key Anywhere", "HomePath", out));
  EXPECT_STREQ(out, "unchanged");
}

TEST(Registry, UnterminatedStringIsNotTaken) {
  // The registry may hand back a string value stored without its zero (this
  // Wine adds one, so the check is tried on its own).
  const char unterminated[8] = {'C', ':', '\\', 'd', 'a', 't', 'a', 'x'};
  CString out("unchanged");
  EXPECT_FALSE(AcceptRegistryString(REG_SZ, unterminated, 7, out));
  EXPECT_FALSE(AcceptRegistryString(REG_SZ, unterminated, 8, out));
  EXPECT_STREQ(out, "unchanged");
  const char terminated[9] = "C:\\data";
  EXPECT_TRUE(AcceptRegistryString(REG_SZ, terminated, 8, out));
  EXPECT_STREQ(out, "C:\\data");
  EXPECT_FALSE(AcceptRegistryString(REG_MULTI_SZ, terminated, 8, out));
}

TEST(HomeFolder, ExistingFolderGetsOneBackslash) {
  TestHome home;
  CString folder;
  EXPECT_TRUE(GetHomeFolder(folder));
  EXPECT_EQ(std::string(folder), home.Folder() + "\\");
  CString forFiles;
  GetHomeFolderForFiles(forFiles);
  EXPECT_EQ(forFiles, folder);
}

// Only an unset or empty HomePath gives the program's own folder; one
// naming a folder that is not there stays the data folder, as the scanner
// libraries take it, and is the one that cannot be reached.
TEST(HomeFolder, OnlyNoValueGivesTheProgramFolder) {
  TestHome home;
  const CString program = GetProgramFolder();
  ASSERT_FALSE(program.IsEmpty());
  EXPECT_EQ(program.Right(1), "\\");
  // A drive letter no drive is mapped to.
  std::string drive;
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'R'; letter <= 'Y' && drive.empty(); ++letter)
    if (!(drives & (1u << (letter - 'A')))) drive = std::string(1, letter) + ":\\QSData";
  ASSERT_FALSE(drive.empty());
  WriteFileBytes(home.Path("a file"), Bytes{1});
  struct Case {
    std::string value;
    std::string folder;       // GetHomeFolder
    std::string unreachable;  // UnreachableDataFolder
  } const cases[] = {
      {home.Folder(), home.Folder() + "\\", ""},
      {std::string(), std::string(program), ""},
      {home.Path("missing"), home.Path("missing\\"), home.Path("missing")},
      {home.Folder() + "\\*", home.Folder() + "\\*\\", home.Folder() + "\\*"},
      {home.Path("a file"), home.Path("a file\\"), home.Path("a file")},
      {home.Path("a file\\data"), home.Path("a file\\data\\"), home.Path("a file\\data")},
      {drive, drive + "\\", drive},
  };
  for (const Case& c : cases) {
    home.HomePath().Set(c.value);
    CString folder;
    GetHomeFolder(folder);
    EXPECT_EQ(std::string(folder), c.folder) << c.value;
    EXPECT_EQ(std::string(UnreachableDataFolder()), c.unreachable) << c.value;
  }
  home.HomePath().Remove();
  CString folder;
  GetHomeFolder(folder);
  EXPECT_EQ(folder, program);
  EXPECT_TRUE(UnreachableDataFolder().IsEmpty());
}

// A HomePath whose parents are missing too (a new folder on a drive where
// none of its path is made yet): every level is made, and the data folder
// is the one HomePath names, where the libraries keep their files too.
TEST(HomeFolder, EnsureCreatesEveryMissingLevel) {
  TestHome home;
  for (const char* relative : {"data", "new\\scans\\data"}) {
    const std::string value = home.Path(relative);
    home.HomePath().Set(value);
    EnsureHomeFolderExists();
    EXPECT_TRUE(PathEntryExists(home.Path(relative).c_str())) << relative;
    CString folder;
    GetHomeFolder(folder);
    EXPECT_EQ(std::string(folder), value + "\\") << relative;
  }
}

}  // namespace
