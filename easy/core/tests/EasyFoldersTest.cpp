// The output-size names, the skin and cache folders under the data folder,
// and the holder's frame count.
#include <gtest/gtest.h>

#include <string>

#include "CacheFolder.h"
#include "EasyFolders.h"
#include "EasyTestSupport.h"
#include "PathUtilities.h"
#include "ScanArea.h"
#include "ScanJobFile.h"
#include "ScanJobStore.h"
#include "TestHome.h"

using tvx::fakelib::StateAnswer;

namespace {

// Each test gets fresh globals and a fresh sink, and both outlive the locals of the test body. A
// test that needs the registry key, a home folder or a scanner sets it up itself.
class EasyFolders : public testing::Test {
protected:
  EasyGlobals globals;
  RecordingMessageSink sink;
};

TEST_F(EasyFolders, OutputSizeNamesEndAt19) {
  EXPECT_STREQ(easy::GetOutputSizeName(0), "SuperB");
  EXPECT_STREQ(easy::GetOutputSizeName(8), "Photo4x6");  // the country code is "US"
  EXPECT_STREQ(easy::GetOutputSizeName(19), "A4Quarter");
  // One step past either end gives an empty string, not a null pointer, which EXPECT_STREQ would
  // not take as equal to "".
  EXPECT_STREQ(easy::GetOutputSizeName(20), "");
  EXPECT_STREQ(easy::GetOutputSizeName(-1), "");
}

TEST_F(EasyFolders, CacheAndSkinFoldersLieInTheDataFolder) {
  UseProgramRegistryKey();
  TestHome home;
  const std::string cache = home.Folder() + "\\Prefs\\EasyScan\\Cache";
  EXPECT_FALSE(PathEntryExists(cache.c_str()));
  EXPECT_EQ(MakeCacheFolder("").Str(), cache);
  EXPECT_TRUE(PathEntryExists(cache.c_str()));
  EXPECT_EQ(easy::GetSkinRootFolder().Str(), home.Folder() + "\\EasyScan");

  // With true as the last argument, "_S_" stands before the number: prescan 7 becomes
  // PRE_S_07_135. With false, as for the crop view below, the two digits follow the prefix
  // directly: TRIM03_APS.
  EXPECT_EQ(GetCacheBitmapName(FrameCacheBitmap::Prescan, kFormat35mm, 7, true).Str(),
            cache + "\\PRE_S_07_135.bmp");
  EXPECT_EQ(GetCacheBitmapName(FrameCacheBitmap::Index, kFormat35mm, 12, true).Str(),
            cache + "\\IDX_S_12_135.bmp");
  EXPECT_EQ(GetCacheBitmapName(FrameCacheBitmap::CropView, kFormatAps, 3, false).Str(),
            cache + "\\TRIM03_APS.bmp");

  // Only the names matter here, so one byte of content is enough.
  for (const char* name : {"PRN_00.bmp", "PRN_05.bmp", "TMP_03.bmp", "PRN_06.bmp"})
    WriteFileBytes(cache + "\\" + name, Bytes{1});
  easy::DeletePrintTempFiles();
  EXPECT_FALSE(PathEntryExists((cache + "\\PRN_00.bmp").c_str()));
  EXPECT_FALSE(PathEntryExists((cache + "\\PRN_05.bmp").c_str()));
  EXPECT_FALSE(PathEntryExists((cache + "\\TMP_03.bmp").c_str()));
  EXPECT_TRUE(PathEntryExists((cache + "\\PRN_06.bmp").c_str()));  // not one of the six
}

TEST_F(EasyFolders, HolderFrameCounts) {
  FakeScannerLibrary fake;
  ASSERT_NE(OpenEasyScanner(), nullptr);
  struct Case {
    FilmFormatCode format;
    int32_t holder;
    int16_t frames;
    int expected;
  };
  // The reported frame count decides only in the first and third rows. Otherwise the format does:
  // 6 for 35 mm, 40 for APS, and 1 for the slide feeder although it reports 50.
  const Case cases[] = {
      {kFormat35mm, 2, 4, 4},    // a strip holder counts its own frames
      {kFormat35mm, 3, 4, 6},    // any other holder: six
      {kFormatAps, 4, 25, 25},   // a cartridge counts its own
      {kFormatAps, 0, 25, 40},
      {kFormatSlideFeeder, 5, 50, 1},
  };
  for (const Case& c : cases) {
    // The state changes under a scanner that is already open. Rows one and two differ only in the
    // holder, so an answer kept from row one would be 4 where 6 is expected.
    fake.IdleState().holderState = c.holder;
    fake.IdleState().frameCount = c.frames;
    EXPECT_EQ(easy::GetHolderFrameCount(c.format), c.expected) << c.holder << " " << c.frames;
  }
}

}  // namespace

namespace {

TEST_F(EasyFolders, AnOutputSizeReadsTheJobNamedAfterIt) {
  FakeScannerLibrary fake;
  ASSERT_NE(OpenEasyScanner(), nullptr);
  UseProgramRegistryKey();
  TestHome home;
  CScanArea area(kFormat35mm, 1, kFilmColourPositive);
  // No Job folder at all.
  EXPECT_FALSE(easy::LoadOutputSizeJob(kFormat35mm, 3, area));

  const std::string folder = home.Folder() + "\\Job\\EasyScan";
  // CreateDirectoryA makes one level at a time, so the parent has to come first.
  CreateDirectoryA((home.Folder() + "\\Job").c_str(), nullptr);
  CreateDirectoryA(folder.c_str(), nullptr);
  CScanArea job(kFormat35mm, 1, kFilmColourPositive);
  job.Geometry().inputResolution = 1234;
  job.Geometry().outputResolution = 300;
  for (const char* name : {"A4Full.135", "A4FullExtra.135", "B5Full.135"}) {
    CFile file;
    ASSERT_TRUE(file.Open((folder + "\\" + name).c_str(), CFile::modeCreate | CFile::modeWrite));
    // The resolution marks which file was loaded: counting up from 1234, A4Full gets 1235,
    // A4FullExtra 1236 and B5Full 1237.
    job.Geometry().inputResolution = uint16_t(job.Geometry().inputResolution + 1);
    ASSERT_TRUE(CJobFileWriter::WriteFile(job, file, name, FALSE));
  }
  ASSERT_TRUE(easy::LoadOutputSizeJob(kFormat35mm, 3, area));
  EXPECT_EQ(area.Geometry().inputResolution, 1235);  // A4Full's, not A4FullExtra's
  EXPECT_FALSE(easy::LoadOutputSizeJob(kFormatAps, 3, area));  // no "APS" files
  EXPECT_FALSE(easy::LoadOutputSizeJob(kFormat35mm, 20, area));
}

}  // namespace

namespace {

TEST_F(EasyFolders, TheTenJobCategoriesShareTheEasyScanFolder) {
  UseProgramRegistryKey();
  TestHome home;
  CJobCategoryLists& lists = GetJobCategoryLists();
  // The lists outlive a single test. They are emptied here so that the count of 10 does not depend
  // on what ran earlier, and again at the end so that nothing is left behind.
  lists.displayNames.RemoveAll();
  lists.folderNames.RemoveAll();
  easy::BuildJobCategoryLists();
  ASSERT_EQ(lists.folderNames.GetSize(), 10);
  // With one folder name for all ten, the folder cannot tell the categories apart; the lookups
  // below need another name.
  for (const CString& folder : lists.folderNames) EXPECT_STREQ(folder, "EasyScan");
  EXPECT_STREQ(GetJobCategoryDisplayName(3), "Ink-Jet&Dye-SubPrinter");
  EXPECT_EQ(FindJobCategory("PhotoCD"), 4);
  EXPECT_EQ(FindJobCategory("Unlisted"), 9);  // the last category
  // Nothing is created: this program only reads Jobs.
  EXPECT_FALSE(PathEntryExists((home.Folder() + "\\Job").c_str()));
  lists.displayNames.RemoveAll();
  lists.folderNames.RemoveAll();
}

}  // namespace
