// Opening and closing scanners: the preferences file, the context from the
// program's memory, and the processing libraries (missing, refused by
// version, accepted), each undone on every failure.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PrivateBinaries.h"
#include "ScannerContext.h"
#include "ScannerLibraryFixture.h"

namespace tvx::scanlib::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using tvx::base::testing::ReadBytes;
using tvx::base::testing::WriteBytes;

constexpr size_t kPrefsSize = 21144;

TEST_F(ScannerLibrary, TheFirstOpeningCreatesAZeroPreferencesFile) {
  Open();
  EXPECT_EQ(ReadBytes(PrefsFile()), Bytes(kPrefsSize, 0));
  EXPECT_EQ(lib_.deleteScanner(0), 0);
  EXPECT_EQ(ReadBytes(PrefsFile()), Bytes(kPrefsSize, 0)) << "written back at closing";
}

TEST_F(ScannerLibrary, AShortPreferencesFileIsReadIntoAClearedBlock) {
  // The program's memory comes filled with garbage (the test host's 0xA5):
  // none of it may reach the block, nor the file written at closing.
  CreateDirectoryA((folder_.Home() + "\\Prefs").c_str(), nullptr);
  WriteBytes(PrefsFile(), Bytes(100, 0x11));
  Open();
  EXPECT_EQ(lib_.deleteScanner(0), 0);
  Bytes want(kPrefsSize, 0);
  std::fill(want.begin(), want.begin() + 100, 0x11);
  EXPECT_EQ(ReadBytes(PrefsFile()), want);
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

}  // namespace
}  // namespace tvx::scanlib::testing
