#include "Preferences.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ByteOrder.h"
#include "ModelCapabilities.h"
#include "PathUtilities.h"
#include "ScannerTestSupport.h"
#include "TestHome.h"

namespace {

constexpr size_t kFileBytes = 1964;

// The file of a block, as bytes.
Bytes FileOf(const CPreferences& block) { return block.Encode(); }

void PutWord(Bytes& file, int word, int32_t value) { tvx::StoreLE32(file.data() + 4 * (word - 1), uint32_t(value)); }
int32_t WordOf(const Bytes& file, int word) { return int32_t(tvx::LoadLE32(file.data() + 4 * (word - 1))); }

class PreferencesFiles : public testing::Test {
protected:
  void SetUp() override { ApplyPreferences(CPreferences()); }
  void TearDown() override { ApplyPreferences(CPreferences()); }

  std::string StandardFile() const { return home.Path("prefs\\standard\\preference.dat"); }
  void WriteStandardFile(const Bytes& bytes) {
    EnsurePrefsStandardFolder();
    WriteFileBytes(StandardFile(), bytes);
  }
  // The boxes that name the file.
  size_t BoxesNaming(const std::string& path) const {
    size_t n = 0;
    for (const RecordingMessageSink::Box& box : boxes.boxes) n += box.text.find(path) != std::string::npos;
    return n;
  }

  TestHome home;
  RecordingMessageSink boxes;  // a damaged file is told; no box may stop the tests
};

TEST(Preferences, Defaults) {
  const CPreferences p;
  struct Case {
    int word;
    int32_t value;
  };
  const Case cases[] = {{1, 0},   {5, 1},   {14, 1},   {15, 50},  {16, 3},   {21, 1},   {92, 1},
                        {93, 1},  {227, 92}, {229, 1}, {231, 0xFFFFFF}, {362, 0}, {363, 1}, {378, 1},
                        {379, 0}, {410, 1}, {411, 40}, {412, 0},  {413, 1},  {417, 100}, {418, 100},
                        {419, 200}, {420, 300}, {473, 100}, {476, 300}, {477, 0}, {491, 0}};
  for (const Case& c : cases) EXPECT_EQ(p.Word(c.word), c.value) << c.word;
  EXPECT_STREQ(p.Text(kPrefSaveBaseName), "Image");
  EXPECT_STREQ(p.Text(kPrefProfilePath), "");
  EXPECT_EQ(p.Word(WindowRectWord(kWindowIndex) + 3), 300);
  EXPECT_EQ(WindowRectValidWord(kWindowIndex), 491);
  EXPECT_THROW(p.Word(0), std::out_of_range);
  EXPECT_THROW(p.Word(492), std::out_of_range);
  EXPECT_THROW(p.Text(25), std::out_of_range);
}

TEST(Preferences, RecordIsTheWordsInOrderWithTextsInPlace) {
  CPreferences p;
  p.Word(kPrefJpegQuality) = 0x01020304;
  p.SetText(kPrefSaveFolder, "D:\\Scans");
  const Bytes file = FileOf(p);
  ASSERT_EQ(file.size(), kFileBytes);
  EXPECT_EQ(file[4 * (227 - 1)], 0x04);
  EXPECT_EQ(WordOf(file, 227), 0x01020304);
  EXPECT_EQ(std::memcmp(file.data() + 4 * (297 - 1), "D:\\Scans\0\0", 10), 0);
  EXPECT_EQ(std::memcmp(file.data() + 4 * (232 - 1), "Image", 6), 0);
  EXPECT_EQ(WordOf(file, 420), 300);
}

TEST_F(PreferencesFiles, SavedFileIsTheRecordAndLoadsBack) {
  CPreferences& global = GetPreferences();
  for (int i = 0; i < 16; ++i) global.Word(kPrefFilmTypePosition + i) = (i * 3) % kFilmTypesPerSlot;
  global.Word(kPrefColourDepth) = 2;
  global.SetText(kPrefProfilePath, "C:\\Profiles\\monitor.icm");
  SavePreferences();
  const Bytes saved = ReadFileBytes(StandardFile());
  ASSERT_EQ(saved.size(), kFileBytes);
  EXPECT_FALSE(PathEntryExists((StandardFile() + ".new").c_str()));

  ApplyPreferences(CPreferences());
  LoadPreferences();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(global.Word(kPrefFilmTypePosition + i), (i * 3) % kFilmTypesPerSlot);
  EXPECT_EQ(global.Word(kPrefColourDepth), 2);
  EXPECT_STREQ(global.Text(kPrefProfilePath), "C:\\Profiles\\monitor.icm");
  // Written, read and written again: the same bytes.
  SavePreferences();
  EXPECT_EQ(ReadFileBytes(StandardFile()), saved);
}

TEST_F(PreferencesFiles, SwitchWordsReadAsZeroOrOne) {
  Bytes file = FileOf(CPreferences());
  struct Case {
    int word;
    int32_t stored, read;
  };
  const Case cases[] = {{5, 7, 1},   {19, 2, 2},  {1, -3, 1},  {2, 1, 1},  {92, 0, 0},
                        {96, 2, 1},  {94, 1, 1},  {6, 1, 1},   {22, 9, 1}, {90, 4, 1}};
  for (const Case& c : cases) PutWord(file, c.word, c.stored);
  WriteStandardFile(file);
  LoadPreferences();
  for (const Case& c : cases) EXPECT_EQ(GetPreferences().Word(c.word), c.read) << c.word;
}

TEST_F(PreferencesFiles, ShortOrMissingFileGivesTheDefaults) {
  GetPreferences().Word(kPrefJpegQuality) = 50;
  Bytes file = FileOf(CPreferences());
  PutWord(file, kPrefJpegQuality, 70);
  file.resize(kFileBytes - 1);
  WriteStandardFile(file);
  LoadPreferences();
  EXPECT_EQ(GetPreferences().Word(kPrefJpegQuality), 92);

  // A longer file: its first 1964 bytes.
  file = FileOf(CPreferences());
  PutWord(file, kPrefJpegQuality, 98);
  file.push_back(0xAB);
  WriteStandardFile(file);
  LoadPreferences();
  EXPECT_EQ(GetPreferences().Word(kPrefJpegQuality), 98);

  DeleteFileA(StandardFile().c_str());
  LoadPreferences();
  EXPECT_EQ(GetPreferences().Word(kPrefJpegQuality), 92);
}

// A text without its terminator is damage: a profile path of 259 stray
// characters failed every scan. It reads as its field's default.
TEST_F(PreferencesFiles, TextsWithoutTerminatorsReadAsTheirDefaults) {
  Bytes file = FileOf(CPreferences());
  for (int text : {kPrefProfilePath, kPrefSaveBaseName, kPrefSaveFolder})
    std::memset(file.data() + 4 * (text - 1), 'A', kPreferenceTextBytes);
  // A terminated text is the user's, whatever it holds.
  std::memcpy(file.data() + 4 * (kPrefSaveExtension - 1), "tif", 4);
  PutWord(file, kPrefUseProfileFile, 1);
  WriteStandardFile(file);
  LoadPreferences();
  const CPreferences& global = GetPreferences();
  EXPECT_STREQ(global.Text(kPrefProfilePath), "");
  EXPECT_STREQ(global.Text(kPrefSaveBaseName), "Image");
  EXPECT_STREQ(global.Text(kPrefSaveFolder), "");
  EXPECT_STREQ(global.Text(kPrefSaveExtension), "tif");
  EXPECT_EQ(global.Word(kPrefUseProfileFile), 1) << "the other words are read";
  // Written back, the field holds the default and zeros.
  const Bytes saved = FileOf(global);
  EXPECT_EQ(std::memcmp(saved.data() + 4 * (kPrefSaveBaseName - 1), "Image\0", 6), 0);
  EXPECT_EQ(saved[4 * (kPrefProfilePath - 1) + 258], 0);
}

// Damaged words (random bytes, 0xFF or 0x7F fill, extreme values) once
// gave JPEG qualities of 1,884,547,114, files numbered from 0, 8-bit
// pictures for a colour depth of 99 and one-channel pictures of colour
// film (a film-type position beyond the table). Each word outside what the
// program can set reads as its default; words inside stay.
TEST_F(PreferencesFiles, WordsOutsideTheirRangesReadAsTheirDefaults) {
  struct Case {
    int word;
    int32_t stored, read;
  };
  const Case cases[] = {
      {kPrefJpegQuality, 1884547114, 92}, {kPrefJpegQuality, -1, 92}, {kPrefJpegQuality, 98, 98},
      {kPrefJpegQuality, 100, 100},       {kPrefNextFileNumber, 0, 1}, {kPrefNextFileNumber, 0x7F7F7F7F, 1},
      {kPrefNextFileNumber, 437, 437},    {kPrefColourDepth, 99, 0},   {kPrefColourDepth, 1, 1},
      {kPrefSampleCount, 5, 0},           {kPrefSampleCount, 4, 4},    {kPrefOutputColourSpace, 10, 0},
      {kPrefOutputColourSpace, 9, 9},     {kPrefNegativeExposureManual, -1, 0},
      {kPrefFilmTypePosition, -1, 1},     {kPrefFilmTypePosition + 15, kFilmTypesPerSlot, 1},
      {kPrefFilmTypePosition + 3, 2, 2},  {kPrefStripFrameCount, 0x7F7F7F7F, 6},
      {kPrefApsFrameCount, -1, 40},       {kPrefApsFrameCount, 25, 25},
      {kPrefDefectRemoval, -1, 0},        {kPrefAutoEnhance, 0x7F7F7F7F, 0},
      {kPrefMainWindowSlotWord + 2, 5, 0}, {kPrefMainWindowSlotWord + 2, 1, 1},
      {WindowRectValidWord(kWindowIndex), -1, 0}, {WindowRectWord(kWindowIndex) + 2, 0x7F7F7F7F, 200},
      {WindowRectWord(kWindowMain), -20, -20},
      {kPrefExposureLockReference, 0x7F7F7F7F, 0}, {kPrefExposureLockReference, 5, 5},
  };
  for (const Case& c : cases) {
    Bytes file = FileOf(CPreferences());
    PutWord(file, c.word, c.stored);
    WriteStandardFile(file);
    LoadPreferences();
    EXPECT_EQ(GetPreferences().Word(c.word), c.read) << "word " << c.word << " stored as " << c.stored;
  }
  // The fills of a damaged file: the program starts with usable settings,
  // the file read as absent (its switch words would turn every restoration on).
  for (uint8_t fill : {uint8_t(0xFF), uint8_t(0x7F)}) {
    WriteStandardFile(Bytes(kFileBytes, fill));
    LoadPreferences();
    const CPreferences& p = GetPreferences();
    EXPECT_EQ(p.Word(kPrefJpegQuality), 92) << int(fill);
    EXPECT_EQ(p.Word(kPrefColourDepth), 0) << int(fill);
    EXPECT_EQ(p.Word(kPrefNextFileNumber), 1) << int(fill);
    EXPECT_EQ(p.Word(kPrefFilmTypePosition), 1) << int(fill);
    EXPECT_STREQ(p.Text(kPrefProfilePath), "") << int(fill);
    EXPECT_EQ(p.Word(kPrefFadedColour), 0) << int(fill);
    EXPECT_EQ(p.Word(kPrefShadowHighlight), 0) << int(fill);
    EXPECT_EQ(p.Word(kPrefAutofocusAtScan), 1) << int(fill);
  }
}

TEST_F(PreferencesFiles, FailedSaveKeepsTheSettingsSavedBefore) {
  GetPreferences().Word(kPrefJpegQuality) = 88;
  SavePreferences();
  const Bytes before = ReadFileBytes(StandardFile());
  // The file beside it cannot be made: nothing may be lost.
  ASSERT_TRUE(CreateDirectoryA((StandardFile() + ".new").c_str(), nullptr));
  GetPreferences().Word(kPrefJpegQuality) = 98;
  SavePreferences();
  EXPECT_EQ(ReadFileBytes(StandardFile()), before);
  ApplyPreferences(CPreferences());
  LoadPreferences();
  EXPECT_EQ(GetPreferences().Word(kPrefJpegQuality), 88);
  RemoveDirectoryA((StandardFile() + ".new").c_str());
}

// A file that is there but cannot be read (one byte short, refused whole
// for its words, a folder in its place) gives the defaults, as a missing
// one does, and is told once in the run, naming it: numbering began again
// at 0001 without a word. A first start (no file) says nothing.
TEST_F(PreferencesFiles, AFileThatCouldNotBeReadIsToldOnce) {
  DeleteFileA(StandardFile().c_str());
  LoadPreferences();
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;

  Bytes file = FileOf(CPreferences());
  PutWord(file, kPrefNextFileNumber, 57);
  file.pop_back();
  WriteStandardFile(file);
  LoadPreferences();
  EXPECT_EQ(GetPreferences().Word(kPrefNextFileNumber), 1);
  ASSERT_EQ(BoxesNaming(StandardFile()), 1u);
  EXPECT_EQ(boxes.boxes.back().text.rfind("Settings were reset: file could not be read\n", 0), 0u)
      << boxes.boxes.back().text;
  LoadPreferences();
  EXPECT_EQ(BoxesNaming(StandardFile()), 1u) << "told once in a run";

  // A Master Setup refused whole: its own file is named.
  const std::string mine = home.Path("prefs\\standard\\users\\Mine");
  CreateDirectoryA(home.Path("prefs\\standard\\users").c_str(), nullptr);
  CreateDirectoryA(mine.c_str(), nullptr);
  WriteFileBytes(mine + "\\preference.dat", Bytes(kFileBytes, 0xFF));
  LoadUserPreferences(mine.c_str());
  EXPECT_EQ(GetPreferences().Word(kPrefJpegQuality), 92);
  EXPECT_EQ(BoxesNaming(mine + "\\preference.dat"), 1u);
}

// A save that cannot be stored (a folder in the file's place) is told once
// in the run, naming the file; a save that works says nothing.
TEST_F(PreferencesFiles, ASaveThatCouldNotBeStoredIsToldOnce) {
  SavePreferences();
  EXPECT_TRUE(boxes.boxes.empty());
  DeleteFileA(StandardFile().c_str());
  ASSERT_TRUE(CreateDirectoryA(StandardFile().c_str(), nullptr));
  SavePreferences();
  SavePreferences();
  ASSERT_EQ(BoxesNaming(StandardFile()), 1u);
  EXPECT_NE(boxes.boxes.back().text.find("could not be stored"), std::string::npos) << boxes.boxes.back().text;
  RemoveDirectoryA(StandardFile().c_str());
}

TEST_F(PreferencesFiles, UserSettingsFolders) {
  CStringArray names;
  EXPECT_EQ(ListUserSettings(names), 0);
  const CString users = GetUsersSettingsFolder();
  EXPECT_EQ(std::string(users), home.Path("prefs\\standard\\users"));
  EXPECT_TRUE(PathEntryExists(users));

  GetPreferences().Word(kPrefSampleCount) = 3;
  GetPreferences().SetText(kPrefSaveBaseName, "Holiday");
  ASSERT_TRUE(SaveUserPreferences(users + "\\Mine"));
  ASSERT_TRUE(SaveUserPreferences(users + "\\Mine"));  // an existing folder is used
  CreateDirectoryA(users + "\\Empty", nullptr);
  WriteFileBytes(std::string(users) + "\\stray.dat", Bytes{1});
  names.Add("kept");
  EXPECT_EQ(ListUserSettings(names), 2);
  ASSERT_EQ(names.GetSize(), 3);
  EXPECT_STREQ(names[0], "kept");

  ApplyPreferences(CPreferences());
  LoadUserPreferences(users + "\\Mine");
  EXPECT_EQ(GetPreferences().Word(kPrefSampleCount), 3);
  EXPECT_STREQ(GetPreferences().Text(kPrefSaveBaseName), "Holiday");
  // A setting without a file gives the defaults.
  LoadUserPreferences(users + "\\Empty");
  EXPECT_EQ(GetPreferences().Word(kPrefSampleCount), 0);
  EXPECT_STREQ(GetPreferences().Text(kPrefSaveBaseName), "Image");
}

TEST(Preferences, ResetKeepsTheRememberedFrameCounts) {
  CPreferences& global = GetPreferences();
  global.Word(kPrefApsFrameCount) = 36;
  global.Word(kPrefStripFrameCount) = 4;
  global.Word(kPrefColourDepth) = 1;
  ResetPreferencesKeepFrameCounts();
  EXPECT_EQ(global.Word(kPrefApsFrameCount), 36);
  EXPECT_EQ(global.Word(kPrefStripFrameCount), 4);
  EXPECT_EQ(global.Word(kPrefFilmTypesFromModelPending), 0);
  EXPECT_EQ(global.Word(kPrefFrameCountsPending), 0);
  EXPECT_EQ(global.Word(kPrefColourDepth), 0);
  ApplyPreferences(CPreferences());
}

TEST(Preferences, DialogResetRestoresItsWordsOnly) {
  CPreferences p;
  for (int n : {1, 2, 5, 17, 20, 23, 89, 96, 3, 24 + 65, 97, 227}) p.Word(n) = 77;
  p.SetText(kPrefProfilePath, "x.icm");
  p.SetText(kPrefSaveFolder, "D:\\");
  ResetPreferencesDialogDefaults(p);
  for (int n : {1, 2, 17, 20, 23, 96}) EXPECT_EQ(p.Word(n), 0) << n;
  EXPECT_EQ(p.Word(5), 1);
  EXPECT_EQ(p.Word(89), 0);
  EXPECT_STREQ(p.Text(kPrefProfilePath), "");
  EXPECT_EQ(p.Word(3), 77);
  EXPECT_EQ(p.Word(227), 77);
  EXPECT_STREQ(p.Text(kPrefSaveFolder), "D:\\");
}

}  // namespace
