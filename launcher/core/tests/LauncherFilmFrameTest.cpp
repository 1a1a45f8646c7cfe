// The launcher's frames: the 162-byte frame setting it shares with the
// easy-mode program, its frame record, its ScanInfo files and the Master
// Setup copy, and the cache folder.
#include "LauncherFilmFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ByteOrder.h"
#include "LauncherPreferences.h"
#include "LauncherScanner.h"
#include "LauncherTestSupport.h"
#include "ScanJobStore.h"
#include "StoreFailures.h"

namespace launcher {
namespace {

// The offsets are chained, each from the one before, so a change in one size moves all that
// follow. Worked back from the 11222-byte total: 56 bytes from the category on puts the category
// at 11166, the names at 10910 and 10654, the rotation at 10650 and the setting at 10480.
constexpr size_t kSettingOffset = CCorrection::kBlockBytes;
constexpr size_t kRotationOffset = kSettingOffset + CFrameSetting::kPlainRecordBytes + 8;
// Each name takes 256 bytes whatever its length: one length byte and then the characters, as
// NameAt reads them.
constexpr size_t kFirstNameOffset = kRotationOffset + 4;
constexpr size_t kSecondNameOffset = kFirstNameOffset + 256;
constexpr size_t kCategoryOffset = kSecondNameOffset + 256;

static_assert(CFilmFrame::kRecordBytes == 11222, "the launcher's frame record");
static_assert(CFilmFrame::kRecordBytes == kCategoryOffset + 4 + 48 + 4, "category, exposure block, enhancement");

TEST(LauncherFrameSetting, TheStoredFormIsTheEasyModeFormFieldByField) {
  FakeGeometryHost geometry;
  CFrameSetting setting(kFormat35mm, 1, kFilmColourNegative, 4);
  // Each field gets a value of its own where it can, so that two fields stored in each other's
  // place show up as a difference.
  setting.m_exposureAreaCheck = 0x11223344;  // the launcher's frame-number word
  setting.m_exposureOptionA = 1;              // the lock word, not stored
  setting.m_exposureMeasured = 1;
  setting.m_focusDone = 2;
  setting.m_autoCropMode = 2;
  setting.m_reserved = 4;
  setting.m_scanOriginX = 0x0102;
  setting.m_scanOriginY = 0x0304;
  setting.m_manualFocusPosition = 0x0506;
  setting.m_zoomPreview = 7;
  setting.m_zoomX = 8;
  setting.m_zoomY = 9;
  setting.m_exposure.m_red = 0.5;
  setting.m_exposure.m_master = -1.5;
  setting.m_grainLevel = 99;  // the restoration group is not in this form
  // The buffer has the size of the full form although the plain form is asked for; only its first
  // 162 bytes are of interest here.
  uint8_t record[CFrameSetting::kRecordBytes] = {};
  setting.Encode(record, FrameRecordForm::Plain);

  uint8_t area[CScanArea::kRecordBytes];
  setting.m_area.Encode(area);
  // The expected bytes are written out by hand, low byte first, so a change of byte order or
  // packing cannot hide behind the encoder. 0.5 is 0x3FE0000000000000 as a double, so its last two
  // bytes are E0 3F; -1.5 ends in F8 BF. Master is the fourth double, at 26 + 3 * 8 = 50.
  struct Field {
    const char* name;
    size_t offset;
    Bytes bytes;
  } const fields[] = {
      {"frame-number word", 0, {0x44, 0x33, 0x22, 0x11}},
      {"four flag bytes", 4, {1, 2, 2, 4}},
      {"three crop words", 8, {0x02, 0x01, 0x04, 0x03, 0x06, 0x05}},
      {"zoom flag and offsets", 14, {7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0}},
      {"red EV", 26, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}},
      {"master EV", 50, {0, 0, 0, 0, 0, 0, 0xF8, 0xBF}},
      {"scan area", 58, Bytes(area, area + sizeof area)},
  };
  for (const Field& f : fields)
    EXPECT_EQ(Bytes(record + f.offset, record + f.offset + f.bytes.size()), f.bytes) << f.name;
  EXPECT_EQ(CFrameSetting::kPlainRecordBytes, 162u);

  // The lock word is cleared by a reset and copied with the setting.
  CFrameSetting copy(setting);
  // The lock word never reaches the record, so copying the object is what carries it along here.
  EXPECT_EQ(copy.m_exposureOptionA, 1);
  copy.Reset(kFormat35mm, 1, kFilmColourNegative);
  EXPECT_EQ(copy.m_exposureOptionA, 0);
}

class LauncherFrames : public testing::Test {
protected:
  // The strip count has to be set before the list is built, because it decides that there are six
  // frames. Frame i gets category i and the names "Job" and "Label" with i + 1, so a record found
  // in a file tells which frame it came from.
  LauncherFrames() {
    GetPreferences().Word(kStripFrameCount) = 6;
    CreateDefaultFilmFrame();
    RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, -1);
    for (int i = 0; i < GetFrameCount(kFormat35mm); ++i) {
      CFilmFrame* frame = GetFilmFrame(kFormat35mm, i);
      frame->SetNameAndFlag(i, ("Job" + std::to_string(i + 1)).c_str());
      frame->SetSecondName(("Label" + std::to_string(i + 1)).c_str());
    }
  }
  // The body of the destructor runs before the members go, so the frames are released while the
  // globals, the geometry host and the home folder still exist.
  ~LauncherFrames() override { ReleaseFilmHolderTable(); }

  std::string CacheFile() const { return home.Path("Prefs\\batch\\ScanInfo135.cache"); }
  // The byte at the offset is the length and the text starts one byte later; no terminator is
  // looked for.
  static std::string NameAt(const Bytes& bytes, size_t at) {
    return std::string(reinterpret_cast<const char*>(&bytes[at + 1]), bytes[at]);
  }
  // The names the frames of the list hold, in list order.
  static std::string Names() {
    // A comma follows every name, the last one too, so a frame with an empty name still counts:
    // six nameless frames give ",,,,,,".
    std::string names;
    for (int i = 0; i < GetFrameCount(kFormat35mm); ++i)
      names += std::string(GetFilmFrame(kFormat35mm, i)->GetName()) + ",";
    return names;
  }
  static void Reload() {
    LoadScanInfoCache(kFormat35mm, 1, kFilmColourNegative);
  }

  LauncherGlobals globals;
  FakeGeometryHost geometry;
  TestHome home;
};

TEST_F(LauncherFrames, ARecordHoldsBothNamesAndEndsWithTheEnhancementWord) {
  CFilmFrame& frame = *GetFilmFrame(kFormat35mm, 2);
  // Four different bytes show both the place and the byte order of the word that ends the record.
  frame.GetEnhancement().m_flags = 0x01020304;
  const Bytes record = frame.Encode();
  ASSERT_EQ(record.size(), CFilmFrame::kRecordBytes);
  uint8_t setting[CFrameSetting::kRecordBytes];
  frame.GetFrameSetting().Encode(setting, FrameRecordForm::Plain);
  EXPECT_EQ(0, std::memcmp(&record[kSettingOffset], setting, CFrameSetting::kPlainRecordBytes));
  EXPECT_EQ(NameAt(record, kFirstNameOffset), "Job3");
  EXPECT_EQ(NameAt(record, kSecondNameOffset), "Label3");
  // The category is the flag the fixture gave to the frame at index 2.
  EXPECT_EQ(tvx::LoadLE32(&record[kCategoryOffset]), 2u);
  EXPECT_EQ(tvx::LoadLE32(&record[record.size() - 4]), 0x01020304u);

  // The target starts with another number and without the names, so what it shows after decoding
  // came from the record.
  CFilmFrame other(9, kFormat35mm, 1, kFilmColourNegative);
  ASSERT_EQ(other.Decode(record.data(), record.size()), 1);
  EXPECT_EQ(std::string(other.GetName()), "Job3");
  EXPECT_EQ(std::string(other.GetSecondName()), "Label3");
  EXPECT_EQ(other.GetNameFlag(), 2);
  EXPECT_EQ(other.GetEnhancement().m_flags, 0x01020304u);
  // One byte less than a whole record is refused with 0.
  EXPECT_EQ(other.Decode(record.data(), record.size() - 1), 0);
}

TEST_F(LauncherFrames, ARotationReadsAsWholeQuarterTurnsWithTheSizesExchanged) {
  CFilmFrame& frame = *GetFilmFrame(kFormat35mm, 0);
  Bytes record = frame.Encode();
  // The stored angle is cut down to a multiple of 90, not rounded: 275 / 90 is 3, so 270, and 89
  // gives 0 although it is nearly a quarter turn. Only an odd number of quarter turns exchanges
  // width and height.
  const struct {
    int32_t stored, read;
    bool exchanged;
  } cases[] = {{275, 270, true}, {90, 90, true}, {185, 180, false}, {89, 0, false}};
  for (const auto& c : cases) {
    tvx::StoreLE32(&record[kRotationOffset], uint32_t(c.stored));
    CFilmFrame target(1, kFormat35mm, 1, kFilmColourNegative);
    // The size must be set before decoding, since Decode exchanges the size the frame already has:
    // 105 by 70 becomes 70 wide at 270 degrees.
    target.SetImageSize(SIZE{105, 70});
    ASSERT_EQ(target.Decode(record.data(), record.size()), 1);
    EXPECT_EQ(target.GetRotation(), c.read) << c.stored;
    EXPECT_EQ(target.GetImageSize().cx, c.exchanged ? 70 : 105) << c.stored;
  }
}

TEST_F(LauncherFrames, TheCacheKeepsFramesInHolderOrderAndTheirReversal) {
  GetFilmFrame(kFormat35mm, 1)->GetFrameSetting().m_exposureMeasured = 1;
  GetFilmFrame(kFormat35mm, 4)->SetExposureLock(1);
  // From here on the list runs backwards, while the file is still expected to start with Job1.
  ReverseFrameList(kFormat35mm);
  SaveScanInfoCache(kFormat35mm);
  EXPECT_EQ(GetPreferences().Word(kReversedOrder35mm), 1);
  // Each film format has its own reversal word, so saving 35mm leaves the APS one alone.
  EXPECT_EQ(GetPreferences().Word(kReversedOrderAps), 0);

  const Bytes file = ReadFileBytes(CacheFile());
  // Three 4-byte words come first, the third being the number of frames, then the records without
  // gaps: 12 + 6 * 11222 = 67344 bytes.
  ASSERT_EQ(file.size(), 12 + 6 * CFilmFrame::kRecordBytes);
  EXPECT_EQ(tvx::LoadLE32(&file[0]), 1u);
  EXPECT_EQ(tvx::LoadLE32(&file[4]), 1u);
  EXPECT_EQ(tvx::LoadLE32(&file[8]), 6u);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(NameAt(file, 12 + i * CFilmFrame::kRecordBytes + kFirstNameOffset), "Job" + std::to_string(i + 1));

  Reload();
  // The records are read in holder order and the stored reversal is applied again, so the list
  // comes back as it was before the save.
  EXPECT_EQ(Names(), "Job6,Job5,Job4,Job3,Job2,Job1,");
  EXPECT_EQ(std::string(GetFilmFrame(kFormat35mm, 0)->GetSecondName()), "Label6");
  // Word 2 with a measured frame sets every frame's lock word.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(GetFilmFrame(kFormat35mm, i)->GetExposureLock(), 1) << i;
}

TEST_F(LauncherFrames, ReadingStopsAtAShortOrForeignRecord) {
  SaveScanInfoCache(kFormat35mm);
  Bytes file = ReadFileBytes(CacheFile());
  // Two whole records and 100 bytes of the third are left, while the header still promises six.
  // The reload must go by the bytes that are there.
  file.resize(12 + 2 * CFilmFrame::kRecordBytes + 100);
  WriteFileBytes(CacheFile(), file);
  Reload();
  // Frames 3 to 6 are there but nameless: the reload does not leave the old names in frames it
  // found no record for.
  EXPECT_EQ(Names(), "Job1,Job2,,,,,");

  // A main-program cache: the same header, longer records.
  Bytes main(12, 0);
  tvx::StoreLE32(&main[8], 6);
  for (int i = 0; i < 6; ++i) {
    ::CFilmFrame frame(i + 1, kFormat35mm, 1, kFilmColourNegative);
    frame.SetName("Main");
    const std::vector<uint8_t> record = frame.Encode(FALSE);
    main.insert(main.end(), record.begin(), record.end());
  }
  WriteFileBytes(CacheFile(), main);
  Reload();
  // Already the first record is refused, so no frame takes the name "Main".
  EXPECT_EQ(Names(), ",,,,,,");
}

// The launcher's ScanInfo cache and a Master Setup setting's copy that
// cannot be stored over keep what they held whole; the cache is told once
// in the run, naming it, as the main program tells (the setting's copy,
// as the main program's, is not told: its preference file is). Once the
// trouble is gone the next save stores the frames as they are now.
TEST_F(LauncherFrames, AScanInfoFileThatCannotBeStoredKeepsTheOldOneWhole) {
  RecordingMessageSink boxes;
  const std::string setting = home.Path("Evening");
  CreateDirectoryA(setting.c_str(), nullptr);
  // The two savers run through the same steps. The lambdas capture nothing, so they fit a plain
  // function pointer; the folder comes in as a parameter, which the cache saver ignores.
  struct Saver {
    const char* what;
    std::string path;
    void (*save)(const std::string& setting);
    size_t told;
  } const savers[] = {
      {"cache", CacheFile(), [](const std::string&) { SaveScanInfoCache(kFormat35mm); }, 1},
      {"setting's copy", setting + "\\ScanInfo135.cache",
       [](const std::string& folder) { SaveScanInfoCacheFile(kFormat35mm, folder.c_str()); }, 0},
  };
  for (const Saver& saver : savers) {
    SCOPED_TRACE(saver.what);
    // Frame 0 is the one renamed because the setting's copy holds only the first frame.
    GetFilmFrame(kFormat35mm, 0)->SetName("Before");
    saver.save(setting);
    const Bytes before = ReadFileBytes(saver.path);
    ASSERT_GT(before.size(), 12u);
    GetFilmFrame(kFormat35mm, 0)->SetName("After");
    for (const StoreFailure::Kind kind : StoreFailure::kAll) {
      SCOPED_TRACE(StoreFailure::Name(kind));
      {
        // The failure lasts until the end of the inner block, so the file is compared after the
        // trouble has been lifted.
        StoreFailure failure(kind, saver.path);
        ASSERT_TRUE(failure.Made());
        saver.save(setting);
      }
      EXPECT_EQ(ReadFileBytes(saver.path), before);
      // A failed save must not leave its ".new" file behind either.
      EXPECT_FALSE(Exists(saver.path + ".new"));
    }
    size_t told = 0;
    // A box counts once however often it names the path, since the comparison adds 0 or 1.
    for (const RecordingMessageSink::Box& box : boxes.boxes) told += box.text.find(saver.path) != std::string::npos;
    EXPECT_EQ(told, saver.told);
    saver.save(setting);
    EXPECT_EQ(NameAt(ReadFileBytes(saver.path), 12 + kFirstNameOffset), "After");
  }
  // All kinds of failure of both savers together give the single box of the cache.
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(LauncherFrames, AMasterSetupCopyHoldsTheFirstFrameOnly) {
  const std::string folder = home.Path("Evening");
  CreateDirectoryA(folder.c_str(), nullptr);
  SelectCurrentFrame(kFormat35mm, 3);
  SaveScanInfoCacheFile(kFormat35mm, folder.c_str());
  // Saving the copy also makes the first frame the current one, and loading it does the same
  // below.
  EXPECT_EQ(GetCurrentFrameIndex(), 0);
  const Bytes file = ReadFileBytes(folder + "\\ScanInfo135.cache");
  ASSERT_EQ(file.size(), 12 + CFilmFrame::kRecordBytes);
  EXPECT_EQ(tvx::LoadLE32(&file[8]), 1u);

  for (int i = 0; i < 6; ++i) GetFilmFrame(kFormat35mm, i)->SetName("Other");
  SelectCurrentFrame(kFormat35mm, 2);
  LoadScanInfoCacheFile(kFormat35mm, 1, kFilmColourNegative, folder.c_str());
  // Only frame 0 is replaced; the list is not rebuilt, so the other five keep their names.
  EXPECT_EQ(Names(), "Job1,Other,Other,Other,Other,Other,");
  EXPECT_EQ(GetCurrentFrameIndex(), 0);
}

TEST_F(LauncherFrames, TheCacheFolderIsMadeWithAllItsLevels) {
  ASSERT_FALSE(Exists(home.Path("Prefs")));
  // Asking for the folder is what creates it, and three levels are missing at this point.
  EXPECT_EQ(std::string(GetCacheFolder()), home.Path("Prefs\\Standard\\Cache"));
  EXPECT_TRUE(Exists(home.Path("Prefs\\Standard\\Cache")));
}

TEST_F(LauncherFrames, DeletingIndexCachesRemovesBothBitmapsOfEveryFrame) {
  const std::string cache = std::string(GetCacheFolder()) + "\\";
  for (int n = 1; n <= 6; ++n)
    for (const char* pattern : {"IDX%2.2d_135.bmp", "IDX_S_%2.2d_135.bmp", "PRE%2.2d_135.bmp"}) {
      // "%2.2d" pads the number to two digits, so frame 3 is "IDX03_135.bmp".
      char name[32];
      std::snprintf(name, sizeof name, pattern, n);
      TouchFile(cache + name);
    }
  // The index counts from 0 and the file names from 1, so index 2 removes the files numbered 03.
  // An index of -1 stands for every frame.
  DeleteIndexCacheFiles(kFormat35mm, 2);
  EXPECT_FALSE(Exists(cache + "IDX03_135.bmp"));
  EXPECT_FALSE(Exists(cache + "IDX_S_03_135.bmp"));
  EXPECT_TRUE(Exists(cache + "IDX01_135.bmp"));
  DeleteIndexCacheFiles(kFormat35mm, -1);
  for (int n = 1; n <= 6; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "IDX%2.2d_135.bmp", n);
    EXPECT_FALSE(Exists(cache + name));
    std::snprintf(name, sizeof name, "IDX_S_%2.2d_135.bmp", n);
    EXPECT_FALSE(Exists(cache + name));
    std::snprintf(name, sizeof name, "PRE%2.2d_135.bmp", n);
    // The "PRE" bitmaps stay in both cases.
    EXPECT_TRUE(Exists(cache + name));
  }
}

TEST_F(LauncherFrames, AResetNamesEveryFrameAfterTheLargestEasyScanJob) {
  // The "Job" folder has to be there first: CreateDirectoryA below makes only the last level of
  // its path.
  CreateJobFolders();
  GetFilmFrame(kFormat35mm, 4)->GetFrameSetting().m_exposureMeasured = 1;
  ReloadFrameListFromCache(kFormat35mm, 1, kFilmColourNegative);
  EXPECT_EQ(Names(), "Untitled,Untitled,Untitled,Untitled,Untitled,Untitled,");
  EXPECT_EQ(GetFilmFrame(kFormat35mm, 5)->GetNameFlag(), 10);  // "Default", the last category
  EXPECT_EQ(GetFilmFrame(kFormat35mm, 4)->GetFrameSetting().m_exposureMeasured, 0);
  EXPECT_EQ(GetFilmFrame(kFormat35mm, 4)->GetFrameNumber(), 5);

  CreateDirectoryA(home.Path("Job\\EasyScan").c_str(), nullptr);
  // The Job is saved with the area a fresh 35mm frame setting starts from, and all six frames then
  // take its name.
  const CScanArea area(kFormat35mm, 1, kFilmColourNegative);
  ASSERT_TRUE(SaveScanJob(kFormat35mm, "EasyScan", "MaxSize", area, 0));
  ReloadFrameListFromCache(kFormat35mm, 1, kFilmColourNegative);
  EXPECT_EQ(Names(), "MaxSize,MaxSize,MaxSize,MaxSize,MaxSize,MaxSize,");
  EXPECT_EQ(GetFilmFrame(kFormat35mm, 0)->GetNameFlag(), 10);
  // After the reset the last frame is the current one, not the first.
  EXPECT_EQ(GetCurrentFrameIndex(), 5);

  // The Job of the category -1 is found in "EasyScan"; the second name goes.
  CFilmFrame& frame = *GetFilmFrame(kFormat35mm, 0);
  frame.SetNameAndFlag(-1, "MaxSize");
  frame.SetSecondName("------");
  frame.RefreshAreaFromScanner();
  EXPECT_EQ(std::string(frame.GetSecondName()), "");
}

TEST_F(LauncherFrames, NewApsFramesTurnByThePreferenceAndResetKeepsTheExposure) {
  GetPreferences().Word(kRotateApsFrames) = 1;
  // The preference is looked at when the frame is constructed, and it turns APS frames only.
  EXPECT_EQ(CFilmFrame(1, kFormatAps, 1, kFilmColourNegative).GetRotation(), 180);
  EXPECT_EQ(CFilmFrame(1, kFormat35mm, 1, kFilmColourNegative).GetRotation(), 0);
  GetPreferences().Word(kRotateApsFrames) = 0;
  EXPECT_EQ(CFilmFrame(1, kFormatAps, 1, kFilmColourNegative).GetRotation(), 0);

  CFilmFrame& frame = *GetFilmFrame(kFormat35mm, 0);
  frame.GetFrameSetting().m_exposure.m_red = 0.7;
  frame.CheckOutCorrection();
  frame.CommitCorrection();
  // The reset leaves one entry in the history, and the exposure stays because it belongs to the
  // frame setting and not to the correction.
  frame.ResetCorrection();
  EXPECT_EQ(frame.GetHistorySize(), 1u);
  EXPECT_DOUBLE_EQ(frame.GetFrameSetting().m_exposure.m_red, 0.7);
}

}  // namespace
}  // namespace launcher
