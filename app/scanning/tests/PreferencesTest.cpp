#include "Preferences.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ByteOrder.h"
#include "PathUtilities.h"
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

  TestHome home;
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
  for (int i = 0; i < 16; ++i) global.Word(kPrefFilmTypePosition + i) = i * 3;
  global.Word(kPrefColourDepth) = 2;
  global.SetText(kPrefProfilePath, "C:\\Profiles\\monitor.icm");
  SavePreferences();
  const Bytes saved = ReadFileBytes(StandardFile());
  ASSERT_EQ(saved.size(), kFileBytes);
  EXPECT_FALSE(PathEntryExists((StandardFile() + ".new").c_str()));

  ApplyPreferences(CPreferences());
  LoadPreferences();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(global.Word(kPrefFilmTypePosition + i), i * 3);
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
  const Case cases[] = {{5, 7, 1},   {19, 7, 7},  {1, -3, 1},  {2, 5, 5},  {92, 0, 0},
                        {96, 2, 1},  {94, 2, 2},  {6, 2, 2},   {22, 9, 1}, {90, 4, 1}};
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
  PutWord(file, kPrefJpegQuality, 70);
  file.push_back(0xAB);
  WriteStandardFile(file);
  LoadPreferences();
  EXPECT_EQ(GetPreferences().Word(kPrefJpegQuality), 70);

  DeleteFileA(StandardFile().c_str());
  LoadPreferences();
  EXPECT_EQ(GetPreferences().Word(kPrefJpegQuality), 92);
}

TEST_F(PreferencesFiles, TextsWithoutTerminatorsAreCutInsideTheirFields) {
  // Every byte of the file non-zero: no text has a terminator.
  Bytes file(kFileBytes, 'A');
  WriteStandardFile(file);
  LoadPreferences();
  const CPreferences& global = GetPreferences();
  for (int text : {kPrefProfilePath, kPrefUnreadText, kPrefSaveExtension, kPrefSaveBaseName, kPrefSaveFolder})
    EXPECT_EQ(std::strlen(global.Text(text)), 259u) << text;
  // Copies stop inside the field: the word after a text is its own.
  CPreferences copy;
  copy.CopyFrom(global);
  EXPECT_EQ(copy.Word(kPrefJpegQuality), 0x41414141);
  EXPECT_EQ(std::strlen(copy.Text(kPrefSaveFolder)), 259u);
  // Written back, each text ends in a zero byte.
  const Bytes saved = FileOf(copy);
  EXPECT_EQ(saved[4 * (kPrefSaveFolder - 1) + 259], 0);
  EXPECT_EQ(saved[4 * (kPrefSaveFolder - 1) + 258], 'A');
}

TEST_F(PreferencesFiles, FailedSaveKeepsTheSettingsSavedBefore) {
  GetPreferences().Word(kPrefJpegQuality) = 60;
  SavePreferences();
  const Bytes before = ReadFileBytes(StandardFile());
  // The file beside it cannot be made: nothing may be lost.
  ASSERT_TRUE(CreateDirectoryA((StandardFile() + ".new").c_str(), nullptr));
  GetPreferences().Word(kPrefJpegQuality) = 75;
  SavePreferences();
  EXPECT_EQ(ReadFileBytes(StandardFile()), before);
  ApplyPreferences(CPreferences());
  LoadPreferences();
  EXPECT_EQ(GetPreferences().Word(kPrefJpegQuality), 60);
  RemoveDirectoryA((StandardFile() + ".new").c_str());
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
