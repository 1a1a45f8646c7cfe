// Opening and closing scanners: the preferences file, the context from the
// program's memory, and the processing libraries (missing, refused by
// version, accepted), each undone on every failure.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "PrivateBinaries.h"
#include "ScannerContext.h"
#include "ScannerLibraryFixture.h"
#include "ScannerPrefsBlock.h"

namespace tvx::scanlib::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using tvx::base::testing::ReadBytes;
using tvx::base::testing::WriteBytes;

constexpr size_t kPrefsSize = 21144;

// The file as the library writes it: the block's bytes and their check.
Bytes Sealed(Bytes bytes) {
  SealPrefsFile(&bytes);
  return bytes;
}

TEST_F(ScannerLibrary, TheFirstOpeningCreatesAZeroPreferencesFile) {
  Open();
  EXPECT_EQ(ReadBytes(PrefsFile()), Sealed(Bytes(kPrefsSize, 0)));
  EXPECT_EQ(lib_.deleteScanner(0), 0);
  EXPECT_EQ(ReadBytes(PrefsFile()), Sealed(Bytes(kPrefsSize, 0))) << "written back at closing";
}

TEST_F(ScannerLibrary, AShortPreferencesFileIsReadIntoAClearedBlock) {
  // The program's memory comes filled with garbage (the test host's 0xA5):
  // none of it may reach the block, nor the file written at closing.
  CreateDirectoryA((folder_.Home() + "\\Prefs").c_str(), nullptr);
  // The start of a file, its focus-measured flags 0 or 1 as written.
  Bytes start(100, 0x11);
  std::fill(start.begin() + 14, start.begin() + 21, 1);
  WriteBytes(PrefsFile(), start);
  Open();
  EXPECT_EQ(lib_.deleteScanner(0), 0);
  Bytes want(kPrefsSize, 0);
  std::copy(start.begin(), start.end(), want.begin());
  EXPECT_EQ(ReadBytes(PrefsFile()), Sealed(want));
}

TEST_F(ScannerLibrary, OpeningAnOpenIndexAgainLeavesTheFirstWorking) {
  Open();
  const size_t live = TestHost::Live();
  EXPECT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), TVX_ERR_UNKNOWN);
  EXPECT_EQ(TestHost::Live(), live);
  int32_t mask = 0;
  EXPECT_EQ(lib_.scanFunctions(0, &mask), 0);
  EXPECT_EQ(mask, 0x2FF);
  TVXStateRecord state{};
  EXPECT_EQ(lib_.getState(0, &state), 0);
  TVXActionRecord action{TVX_ACTION_LOCK_OPTICS, nullptr, nullptr, 0};
  EXPECT_EQ(lib_.action(0, &action), 0);
  EXPECT_EQ(lib_.deleteScanner(0), 0);
  EXPECT_EQ(TestHost::Live(), 0u);
  EXPECT_EQ(lib_.deleteScanner(0), 0) << "an empty slot";
}

TEST_F(ScannerLibrary, NoContextMemoryGives7AndLeavesNothingOpen) {
  ASSERT_EQ(lib_.libInit(), 0);
  ASSERT_EQ(lib_.totalScanner(), 1);
  TestHost::FailNextOfSize(uint32_t(sizeof(TVXScannerContext)));
  EXPECT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), TVX_ERR_MEMORY);
  EXPECT_EQ(TestHost::Live(), 0u) << "the base library's buffers are back too";
  EXPECT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0) << "the slot stayed empty";
}

TEST_F(ScannerLibrary, AnUnusablePreferencesFolderGives21) {
  ASSERT_EQ(lib_.libInit(), 0);
  ASSERT_EQ(lib_.totalScanner(), 1);
  folder_.BlockFolder();
  EXPECT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), TVX_ERR_FILE_OPEN);
  EXPECT_EQ(TestHost::Live(), 0u);
  folder_.UseHome();
  EXPECT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
}

// What the child reports of an opening (see Main.cpp).
struct OpenReport {
  int32_t result;
  bool restorationLoaded, defectRemovalLoaded, leftLoaded, memoryLeft;
  explicit OpenReport(unsigned long code)
      : result(int32_t(code & 0xFF)),
        restorationLoaded(code & 0x100),
        defectRemovalLoaded(code & 0x200),
        leftLoaded(code & 0x400),
        memoryLeft(code & 0x800) {}
};

// HomePath naming a data folder that is not there (a network folder
// briefly away): the program's opening fails with "File cannot be opened",
// as for any file the library cannot open, and neither library keeps its
// files beside the program instead (the state file, the firmware folder,
// calibration, the preferences), where they would be taken up again, out
// of date, the next time the folder is away. The child runs from a folder
// of its own, which is also the folder it starts in.
TEST_F(ScannerLibrary, ADataFolderThatIsAwayFailsTheOpeningAndNothingGoesBesideTheProgram) {
  PrivateBinaries binaries("away");
  ASSERT_TRUE(binaries.ok());
  const std::string away = folder_.Home() + "\\away";
  folder_.SetHome(away);
  const OpenReport r(binaries.Run("--child=open"));
  EXPECT_EQ(r.result, TVX_ERR_FILE_OPEN);
  EXPECT_FALSE(r.memoryLeft);
  EXPECT_EQ(GetFileAttributesA(away.c_str()), INVALID_FILE_ATTRIBUTES) << "the programs make it";
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA((binaries.Folder() + "\\*").c_str(), &entry);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do {
    const std::string name = entry.cFileName;
    if (name == "." || name == "..") continue;
    const bool copied = !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                        (name.size() > 4 && (name.substr(name.size() - 4) == ".dll" ||
                                             name.substr(name.size() - 4) == ".exe"));
    EXPECT_TRUE(copied) << name << " was made beside the program";
    if (!copied) std::filesystem::remove_all(binaries.Folder() + "\\" + name);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}

TEST_F(ScannerLibrary, BothProcessingLibrariesAreBoundAtOpening) {
  PrivateBinaries binaries("libs");
  ASSERT_TRUE(binaries.ok());
  const OpenReport r(binaries.Run("--child=open"));
  EXPECT_EQ(r.result, 0);
  EXPECT_TRUE(r.restorationLoaded);
  EXPECT_TRUE(r.defectRemovalLoaded);
  EXPECT_FALSE(r.leftLoaded) << "closing unloads both";
  EXPECT_FALSE(r.memoryLeft);
}

TEST_F(ScannerLibrary, WithoutTheDefectRemovalLibraryOpeningFailsAndLoadsNothing) {
  PrivateBinaries binaries("nodvex", {"DVEXQNT005.dll"});
  ASSERT_TRUE(binaries.ok());
  const OpenReport r(binaries.Run("--child=open"));
  EXPECT_EQ(r.result, TVX_ERR_UNKNOWN);
  EXPECT_FALSE(r.restorationLoaded) << "no processing library is left loaded";
  EXPECT_FALSE(r.defectRemovalLoaded);
  EXPECT_FALSE(r.leftLoaded);
  EXPECT_FALSE(r.memoryLeft);
}

TEST_F(ScannerLibrary, ARestorationLibraryOlderThanVersion3IsRefused) {
  PrivateBinaries binaries("morvfixture", {"MORVQNT003.dll"});
  ASSERT_TRUE(binaries.ok());
  ASSERT_TRUE(binaries.Add("LibFixtures\\MORVQNT003.dll", "MORVQNT003.dll"));
  const struct {
    const char* version;
    int32_t result;
  } cases[] = {{"2", TVX_ERR_UNKNOWN}, {"3", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    SetEnvironmentVariableA("TVX_FIXTURE_MORV_VERSION", c.version);
    const OpenReport r(binaries.Run("--child=open"));
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.restorationLoaded, c.result == 0);
    EXPECT_FALSE(r.leftLoaded);
    EXPECT_FALSE(r.memoryLeft);
  }
  SetEnvironmentVariableA("TVX_FIXTURE_MORV_VERSION", nullptr);
}

// A defect-removal library that fails: memory (-1) gives 7, any other
// refusal 23, and a refused queue 23; the library is ended each time and
// the program's memory comes back.
TEST_F(ScannerLibrary, AFailingDefectRemovalLibraryEndsTheScanWithItsCode) {
  PrivateBinaries binaries("dvexfixture", {"DVEXQNT005.dll"});
  ASSERT_TRUE(binaries.ok());
  ASSERT_TRUE(binaries.Add("LibFixtures\\DVEXQNT005.dll", "DVEXQNT005.dll"));
  const struct {
    const char* name;
    const char* init;
    const char* refuse;
    int32_t result;
  } cases[] = {
      {"set-up short of memory", "-1", nullptr, TVX_ERR_MEMORY},
      {"output layout refused", "-12", nullptr, TVX_ERR_DEFECT_REMOVAL},
      {"queue refused", nullptr, "1", TVX_ERR_DEFECT_REMOVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetEnvironmentVariableA("TVX_FIXTURE_DVEX_INIT", c.init);
    SetEnvironmentVariableA("TVX_FIXTURE_DVEX_REFUSE", c.refuse);
    const unsigned long code = binaries.Run("--child=defect");
    EXPECT_EQ(int32_t(code & 0xFF), c.result) << std::hex << code;
    EXPECT_TRUE(code & 0x100) << "the library was ended";
    EXPECT_FALSE(code & 0x800) << "the program's memory came back";
  }
  SetEnvironmentVariableA("TVX_FIXTURE_DVEX_INIT", nullptr);
  SetEnvironmentVariableA("TVX_FIXTURE_DVEX_REFUSE", nullptr);
}

// The level of the scan parameters reaches the library as 0, 5 or 10; a
// glass chart hands the library a flat infrared of 0x8000, film its own.
// (The fixture refuses the set-up or the first strip, after noting what it
// was given.)
TEST_F(ScannerLibrary, TheDefectRemovalLibraryGetsTheLevelAndTheChartInfrared) {
  PrivateBinaries binaries("dvexlevels", {"DVEXQNT005.dll"});
  ASSERT_TRUE(binaries.ok());
  ASSERT_TRUE(binaries.Add("LibFixtures\\DVEXQNT005.dll", "DVEXQNT005.dll"));
  SetEnvironmentVariableA("TVX_FIXTURE_DVEX_INIT", "-12");
  const struct {
    const char* level;
    unsigned long seen;
  } levels[] = {{"7", 10}, {"5", 5}, {"10", 10}, {"1", 10}};
  for (const auto& c : levels) {
    SCOPED_TRACE(c.level);
    SetEnvironmentVariableA("TVX_CHILD_DEFECT_LEVEL", c.level);
    const unsigned long code = binaries.Run("--child=defect");
    EXPECT_EQ(int32_t(code & 0xFF), TVX_ERR_DEFECT_REMOVAL) << std::hex << code;
    EXPECT_EQ((code >> 12) & 0xF, c.seen) << std::hex << code;
  }
  SetEnvironmentVariableA("TVX_CHILD_DEFECT_LEVEL", nullptr);
  SetEnvironmentVariableA("TVX_FIXTURE_DVEX_INIT", nullptr);

  const std::string ini = folder_.Home() + "\\QS_Varo88_2.ini";
  SetEnvironmentVariableA("TVX_FIXTURE_DVEX_REFUSE", "1");
  for (const bool chart : {false, true}) {
    SCOPED_TRACE(chart ? "glass chart" : "film");
    WritePrivateProfileStringA("TVXLib", "GlassChart", chart ? "1" : "0", ini.c_str());
    const unsigned long code = binaries.Run("--child=defect");
    EXPECT_EQ(int32_t(code & 0xFF), TVX_ERR_DEFECT_REMOVAL) << std::hex << code;
    EXPECT_EQ((code & 0x10000) != 0, chart) << std::hex << code;
    EXPECT_TRUE(code & 0x100) << "the library was ended";
  }
  SetEnvironmentVariableA("TVX_FIXTURE_DVEX_REFUSE", nullptr);
  DeleteFileA(ini.c_str());
}

// A restoration library whose processing fails: the error word of the
// failing step decides the scan's result (3: a work file could not be
// written, 20; 5 with -1: memory, 7), and the program's memory comes back.
TEST_F(ScannerLibrary, AFailingRestorationLibraryEndsTheScanWithItsCode) {
  PrivateBinaries binaries("morvprocess", {"MORVQNT003.dll"});
  ASSERT_TRUE(binaries.ok());
  ASSERT_TRUE(binaries.Add("LibFixtures\\MORVQNT003.dll", "MORVQNT003.dll"));
  const struct {
    const char* failure;
    int32_t result;
  } cases[] = {{"-16,3", TVX_ERR_DISK_SPACE}, {"-1,5", TVX_ERR_MEMORY}, {"-23,0", TVX_ERR_RESTORATION}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    SetEnvironmentVariableA("TVX_FIXTURE_MORV_PROCESS", c.failure);
    const unsigned long code = binaries.Run("--child=restore");
    EXPECT_EQ(int32_t(code & 0xFF), c.result) << std::hex << code;
    EXPECT_FALSE(code & 0x800) << "the program's memory came back";
  }
  SetEnvironmentVariableA("TVX_FIXTURE_MORV_PROCESS", nullptr);
  const std::string morv = folder_.Home() + "\\Prefs\\MORV\\";
  for (const char* name : {"Entire.raw", "Stat02.raw", "WorkImage.raw"}) DeleteFileA((morv + name).c_str());
  RemoveDirectoryA(morv.c_str());
}

}  // namespace
}  // namespace tvx::scanlib::testing
