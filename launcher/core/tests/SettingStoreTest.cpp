// The Master Setup store: names, the limit of ten, saving and deleting a
// setting's folder.
#include "SettingStore.h"

#include <gtest/gtest.h>

#include <string>

#include "LauncherFilmFrame.h"
#include "LauncherPreferences.h"
#include "LauncherTestSupport.h"
#include "ScanInfoCache.h"

namespace launcher {
namespace {

// Trailing dots and spaces are dropped before the name is judged, as Windows does for folder
// names: "Slides. " is stored as "Slides", while " . " has nothing left and is refused.
TEST(SettingStore, NamesAreCheckedAsTheFolderWouldBeNamed) {
  struct Case {
    const char* typed;
    bool accepted;
    const char* stored;
  } const cases[] = {
      {"Evening", true, "Evening"}, {"a.b", true, "a.b"},     {"Slides. ", true, "Slides"},
      {"a:b", false, ""},          {"a;b", false, ""},        {"a,b", false, ""},
      {"a\\b", false, ""},         {"a|b", false, ""},        {".", false, ""},
      {"..", false, ""},           {"", false, ""},           {" . ", false, ""},
  };
  for (const Case& c : cases) {
    CString name;
    EXPECT_EQ(CheckSettingName(c.typed, name) != FALSE, c.accepted) << "'" << c.typed << "'";
    if (c.accepted) {
      EXPECT_EQ(std::string(name), c.stored);
    }
  }
}

class SettingStoreFolders : public testing::Test {
protected:
  // The members are built before this body runs, so the folders are made inside the test's own
  // home.
  SettingStoreFolders() {
    CreateDefaultFilmFrame();
    RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, -1);
    EnsureBatchPrefsFolders();
    // CreateDirectoryA makes one level only, so the batch folder above it has to exist first.
    CreateDirectoryA(Users().c_str(), nullptr);
  }
  ~SettingStoreFolders() override { ReleaseFilmHolderTable(); }
  std::string Users() const { return home.Path("prefs\\batch\\users"); }

  LauncherGlobals globals;
  FakeGeometryHost geometry;
  TestHome home;
};

TEST_F(SettingStoreFolders, TheTenthSettingReachesTheLimit) {
  for (int i = 0; i < kMaxUserSettings; ++i) {
    // Asked before each folder is made: with nine present the limit is not yet reached, with ten
    // it is. Empty folders count as settings.
    EXPECT_FALSE(IsUserSettingLimitReached()) << i;
    CreateDirectoryA((Users() + "\\S" + std::to_string(i)).c_str(), nullptr);
  }
  EXPECT_TRUE(IsUserSettingLimitReached());
}

TEST_F(SettingStoreFolders, ASavedSettingHoldsItsPreferencesAndTheFirstFrame) {
  GetFilmFrame(kFormat35mm, 0)->SetName("Portrait");
  const CString folder = GetUserSettingFolder("Evening");
  EXPECT_EQ(std::string(folder), Users() + "\\Evening");
  // Asking for the folder only builds its path; saving creates it.
  EXPECT_FALSE(Exists(Users() + "\\Evening"));
  ASSERT_TRUE(SaveUserSetting(folder, kFormat35mm));
  EXPECT_TRUE(Exists(Users() + "\\Evening"));
  EXPECT_EQ(ReadFileBytes(Users() + "\\Evening\\preference.dat").size(), size_t(kRecordBytes));
  const Bytes cache = ReadFileBytes(Users() + "\\Evening\\ScanInfo135.cache");
  // A 12-byte header and a single frame record.
  ASSERT_EQ(cache.size(), 12 + CFilmFrame::kRecordBytes);
  EXPECT_EQ(cache[8], 1);  // one frame
}

TEST_F(SettingStoreFolders, DeletingRemovesTheTwoFilesAndAnEmptyFolderOnly) {
  for (const char* name : {"Plain", "WithMore"}) ASSERT_TRUE(SaveUserSetting(GetUserSettingFolder(name), kFormat35mm));
  // A file the store did not write: it must survive, and it keeps its folder from being removed.
  TouchFile(Users() + "\\WithMore\\notes.txt");
  DeleteUserSettingFolder(GetUserSettingFolder("Plain"), kFormat35mm);
  DeleteUserSettingFolder(GetUserSettingFolder("WithMore"), kFormat35mm);
  EXPECT_FALSE(Exists(Users() + "\\Plain"));
  EXPECT_TRUE(Exists(Users() + "\\WithMore\\notes.txt"));
  EXPECT_FALSE(Exists(Users() + "\\WithMore\\preference.dat"));
  EXPECT_FALSE(Exists(Users() + "\\WithMore\\ScanInfo135.cache"));
  CStringArray listed;
  // The folder left behind still counts as a setting, even without its preference file.
  EXPECT_EQ(launcher::ListUserSettings(listed), 1);
}

}  // namespace
}  // namespace launcher
