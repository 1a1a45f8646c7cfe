// The correction-job store and the custom wizard setting.
#include <gtest/gtest.h>

#include <algorithm>

#include "CorrectionJobStore.h"
#include "FilmDataTestSupport.h"
#include "FilmSelection.h"
#include "PathUtilities.h"
#include "WizardSetting.h"

namespace {

// Fixture for the correction-job tests. Path builds the raw file name of a Job, so a test can
// plant, cut or compare files directly and set them against what the store's own calls report.
class CorrectionJobs : public FilmDataTest {
protected:
  void SetUp() override {
    FilmDataTest::SetUp();
    store.CreateCorrectionJobFolder();
  }
  std::string Path(const std::string& file) const { return home.Path("Prefs\\Standard\\ImageCorrectJob\\" + file); }
  // A reference to the accessor's store, so the tests work on that object and not on a copy of
  // their own.
  CCorrectionJobStore& store = GetCorrectionJobStore();
};

// Returns the listed names as std::string values, so whole lists can be compared with ==. It
// expects a result of 1, so it suits only folders that exist.
std::vector<std::string> List(CCorrectionJobStore& store) {
  CStringArray names;
  EXPECT_EQ(store.ListCorrectionJobs(names), 1);
  std::vector<std::string> out;
  for (int i = 0; i < names.GetSize(); ++i) out.emplace_back(names[i]);
  return out;
}

TEST_F(CorrectionJobs, ListingSortsByteWiseAndDropsExtensions) {
  // Byte order puts "Z" (0x5A) before "a" (0x61). Only the last extension is dropped, so
  // my.job.icj lists as "my.job", and c.txt is listed although it is no .icj file. The folder "d"
  // is left out.
  for (const char* file : {"b.icj", "Z.icj", "a.icj", "c.txt", "my.job.icj"}) WriteFileBytes(Path(file), Bytes(4, 0));
  CreateDirectoryA(Path("d").c_str(), nullptr);
  EXPECT_EQ(List(store), (std::vector<std::string>{"Z", "a", "b", "c", "my.job"}));
  WriteFileBytes(Path("x.icj"), Bytes(4, 0));
  WriteFileBytes(Path("x.bak"), Bytes(4, 0));
  const auto names = List(store);
  // x.icj and x.bak both shorten to "x", and the listing does not merge them.
  EXPECT_EQ(std::count(names.begin(), names.end(), "x"), 2);
  CCorrection record;
  // The listed "c" came from c.txt. There is no c.icj, so a listed name is no promise that the Job
  // loads.
  EXPECT_EQ(store.LoadCorrectionJob("c", record), 0);
  // "my.job" names my.job.icj (a whole Job loads; the 4-byte one is refused).
  EXPECT_EQ(store.LoadCorrectionJob("my.job", record), 0);
  ASSERT_EQ(store.SaveCorrectionJob("my.job", record), 1);
  EXPECT_EQ(store.LoadCorrectionJob("my.job", record), 1);
}

TEST_F(CorrectionJobs, MissingFolderListsNothing) {
  // RemoveDirectoryA removes only an empty folder, which holds here because SetUp has just made it
  // and no Job was saved.
  RemoveDirectoryA(home.Path("Prefs\\Standard\\ImageCorrectJob").c_str());
  CStringArray names;
  // A name left in the array shows that a failed listing still empties it.
  names.Add("stale");
  EXPECT_EQ(store.ListCorrectionJobs(names), 0);
  EXPECT_EQ(names.GetSize(), 0);
}

TEST_F(CorrectionJobs, SaveLoadRenameDelete) {
  CCorrection record;
  record.m_brightness = 21;
  ASSERT_EQ(store.SaveCorrectionJob("Warm", record), 1);
  EXPECT_EQ(ReadFileBytes(Path("Warm.icj")).size(), size_t(CCorrection::kBlockBytes));
  record.m_brightness = 22;
  ASSERT_EQ(store.SaveCorrectionJob("Warm", record), 1);
  // The second save under the same name replaced the first, so one entry remains and the load
  // below gives 22, not 21.
  EXPECT_EQ(List(store), (std::vector<std::string>{"Warm"}));
  CCorrection loaded;
  ASSERT_EQ(store.LoadCorrectionJob("Warm", loaded), 1);
  EXPECT_EQ(loaded.m_brightness, 22);

  ASSERT_EQ(store.SaveCorrectionJob("Cool", CCorrection()), 1);
  const Bytes warm = ReadFileBytes(Path("Warm.icj"));
  // Renaming onto an existing Job is refused, and the source file must keep its bytes.
  EXPECT_EQ(store.RenameCorrectionJob("Warm", "Cool"), 0);
  EXPECT_EQ(ReadFileBytes(Path("Warm.icj")), warm);
  EXPECT_EQ(store.RenameCorrectionJob("Warm", "Hot"), 1);
  EXPECT_EQ(store.CorrectionJobExists("Hot"), 1);
  EXPECT_EQ(store.CorrectionJobExists("Warm"), 0);
  EXPECT_EQ(store.DeleteCorrectionJob("Hot"), 1);
  EXPECT_EQ(store.DeleteCorrectionJob("Hot"), 0);
}

TEST_F(CorrectionJobs, AFailedSaveKeepsTheOldJob) {
  CCorrection record;
  record.m_contrast = 5;
  ASSERT_EQ(store.SaveCorrectionJob("Keep", record), 1);
  const Bytes before = ReadFileBytes(Path("Keep.icj"));
  // The file beside it cannot be made: the save fails and the Job stays.
  CreateDirectoryA(Path("Keep.icj.saving").c_str(), nullptr);
  record.m_contrast = 9;
  EXPECT_EQ(store.SaveCorrectionJob("Keep", record), 0);
  EXPECT_EQ(ReadFileBytes(Path("Keep.icj")), before);
}

TEST_F(CorrectionJobs, AShortFileIsRefusedAndChangesNothing) {
  // The file ends just before the brightness word.
  CCorrection plain, bright;
  bright.m_brightness = 33;
  ASSERT_EQ(store.SaveCorrectionJob("Plain", plain), 1);
  ASSERT_EQ(store.SaveCorrectionJob("Bright", bright), 1);
  const Bytes a = ReadFileBytes(Path("Plain.icj")), b = ReadFileBytes(Path("Bright.icj"));
  // The two Jobs differ only in brightness, so the first differing byte gives its offset without
  // fixing the block layout here.
  const size_t at = size_t(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
  // With identical blocks the offset would equal the file size, and "Short" would be a whole Job.
  ASSERT_LT(at, a.size());
  WriteFileBytes(Path("Short.icj"), Bytes(a.begin(), a.begin() + long(at)));
  CCorrection record;
  // Values set beforehand would reveal a load that fills some fields before it fails.
  record.m_brightness = 33;
  record.m_contrast = 7;
  EXPECT_EQ(store.LoadCorrectionJob("Short", record), 0);
  EXPECT_EQ(record.m_brightness, 33);
  EXPECT_EQ(record.m_contrast, 7);
  CCorrection unchanged;
  unchanged.m_brightness = 4;
  EXPECT_EQ(store.LoadCorrectionJob("None", unchanged), 0);
  EXPECT_EQ(unchanged.m_brightness, 4);
}

using WizardSettings = FilmDataTest;

TEST_F(WizardSettings, DefaultsAndTheCurrentFilmWithoutEntries) {
  // With no entries the setting answers from this current film selection. Once an entry is added,
  // the same getters answer from that entry instead.
  SetCurrentFilmSelection(kFormatAps, 0, kFilmMonoNegative);
  CWizardSetting setting;
  EXPECT_EQ(setting.m_currentEntry, 0);
  EXPECT_EQ(setting.m_word, 100);
  EXPECT_EQ(setting.m_correctionSwitches[3], 0);
  EXPECT_EQ(setting.GetCurrentFilmFormat(), kFormatAps);
  EXPECT_EQ(setting.GetCurrentFilmType(), kFilmMonoNegative);
  EXPECT_EQ(setting.GetCurrentGlassOption(), 0);
  setting.m_entries.push_back(std::make_unique<CFilmFrame>(1, kFormat35mm, 1, kFilmColourPositive));
  EXPECT_EQ(setting.GetCurrentFilmFormat(), kFormat35mm);
  const CWizardSetting copy(setting);
  ASSERT_EQ(copy.m_entries.size(), 1u);
  // The copy must own a frame of its own, so the pointers differ while the film type read through
  // them is the same.
  EXPECT_NE(copy.m_entries[0].get(), setting.m_entries[0].get());
  EXPECT_EQ(copy.GetCurrentFilmType(), kFilmColourPositive);
  CreateWizardSetFolder();
  EXPECT_TRUE(PathEntryExists(home.Path("Prefs\\Standard\\WizardSet").c_str()));
}

}  // namespace
