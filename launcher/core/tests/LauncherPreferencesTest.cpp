// The launcher's preferences: the 2452-byte record, its defaults, reading
// (short and long files, switches, texts and index words), the start-up
// load and the save, the Master Setup folders and the reset.
#include "LauncherPreferences.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ByteOrder.h"
#include "LauncherFilmFrame.h"
#include "LauncherTestSupport.h"

namespace launcher {
namespace {

// The offsets of the stored record, field after field, as the launcher's
// files have them.
struct ExpectedField {
  const char* name;
  int offset;
  // The width is in bytes and may cover a run of words: filmTypeBySlot has 64 bytes, which is 16
  // slots of 4.
  int width;
};
// Each offset is the one before plus its width, for example 80 + 260 = 340 after
// monitorProfilePath. The table is typed out, not computed from kPreferenceFields, so that a field
// moved there by mistake stops the build.
constexpr ExpectedField kExpectedFields[] = {
    {"autoExposeSlides", 0, 4},        {"negativeExposureMode", 4, 4},  {"autofocusAtScan", 8, 4},
    {"vexSwitch", 12, 4},              {"kapSwitch", 16, 4},            {"pyxSwitch", 20, 4},
    {"zelSwitch", 24, 4},              {"pyxLevel", 28, 4},             {"kapLevel", 32, 4},
    {"zelShadows", 36, 4},             {"zelHighlights", 40, 4},        {"zelThreshold", 44, 4},
    {"sorvaneSwitch", 48, 4},          {"(switch 52)", 52, 4},          {"colorDepth", 56, 4},
    {"clarivetSwitch", 60, 4},         {"multiSample", 64, 4},          {"colorMatching", 68, 4},
    {"useMonitorProfile", 72, 4},      {"outputColorSpace", 76, 4},     {"monitorProfilePath", 80, 260},
    {"indexScanPriority", 340, 4},     {"(switch 344)", 344, 4},        {"rotateApsFrames", 348, 4},
    {"smallPrescan", 352, 4},          {"manualFocusDial", 356, 4},     {"namingMode", 360, 4},
    {"defaultApplication", 364, 4},   {"correctionMode", 368, 4},      {"autoToneCurves", 372, 4},
    {"autoBrightnessContrast", 376, 4}, {"autoHueSaturation", 380, 4},  {"autoSpare", 384, 4},
    {"fileType", 388, 4},              {"jpegCompression", 392, 4},     {"infoPanelHidden", 396, 4},
    {"correctionJobName", 400, 260},   {"(text 660)", 660, 260},        {"destinationFolder", 920, 260},
    {"baseName", 1180, 260},           {"otherAppTitle", 1440, 260},    {"otherAppPath", 1700, 260},
    {"(word 1960)", 1960, 4},          {"filmTypeBySlot", 1964, 64},    {"filmFormatSlot", 2028, 4},
    {"glassBySlot", 2032, 64},         {"(word 2096)", 2096, 4},        {"toneCurvePaletteExpanded", 2100, 4},
    {"reversedOrder35mm", 2104, 4},    {"reversedOrderAps", 2108, 4},   {"(words 2112)", 2112, 40},
    {"filmTypeTableUnset", 2152, 4},   {"apsFrameCount", 2156, 4},      {"stripFrameCount", 2160, 4},
    {"(word 2164)", 2164, 4},          {"(word 2168)", 2168, 4},        {"windowPlacement", 2172, 224},
    {"windowPlacementValid", 2396, 56},
};

constexpr size_t kFieldCount = sizeof kPreferenceFields / sizeof kPreferenceFields[0];
// Equal lengths are needed before FieldsMatch may walk both tables with one index.
static_assert(kFieldCount == sizeof kExpectedFields / sizeof kExpectedFields[0], "one entry per field");

// std::strcmp cannot be used in a constant expression, hence this loop. It stops at the first
// difference or at the end of a; the last comparison then also tells "pyx" from "pyxLevel", a
// terminator against an 'L'.
constexpr bool SameChars(const char* a, const char* b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

// Name, offset and width must agree entry by entry, so the order of the two tables counts as well.
constexpr bool FieldsMatch() {
  for (size_t i = 0; i < kFieldCount; ++i)
    if (!SameChars(kPreferenceFields[i].name, kExpectedFields[i].name) ||
        kPreferenceFields[i].offset != kExpectedFields[i].offset ||
        kPreferenceFields[i].width != kExpectedFields[i].width)
      return false;
  return true;
}
static_assert(FieldsMatch(), "the record's fields at their offsets");

// next is where the following field has to start. A gap and an overlap both make an offset differ
// from it, and the final comparison catches a record that ends too early or too late.
constexpr bool FieldsFillTheRecord() {
  int next = 0;
  for (const PreferenceField& field : kPreferenceFields) {
    if (field.offset != next) return false;
    next += field.width;
  }
  return next == kRecordBytes;
}
static_assert(FieldsFillTheRecord(), "fields follow each other without a gap up to 2452 bytes");
static_assert(OffsetOfWord(kLastWord) + 4 == kRecordBytes, "the last word ends the record");

// The name must match in full. An unknown one marks the test as failed but returns 0, because the
// ASSERT macros can only be used in functions that return nothing.
int FieldOffset(const char* name) {
  for (const ExpectedField& field : kExpectedFields)
    if (std::strcmp(field.name, name) == 0) return field.offset;
  ADD_FAILURE() << "no field " << name;
  return 0;
}

// index counts words inside the field: slot 5 of glassBySlot lies at 2032 + 4 * 5 = 2052.
void PutInt(Bytes& record, const char* field, int32_t value, int index = 0) {
  tvx::StoreLE32(record.data() + FieldOffset(field) + 4 * index, uint32_t(value));
}

// Only the characters are copied, without a terminator, so the text ends where the record already
// holds a zero. A shorter text over a longer one keeps the tail: "Holiday" over "ScanImage" would
// read "Holidayge".
void PutText(Bytes& record, const char* field, const std::string& text) {
  std::memcpy(record.data() + FieldOffset(field), text.data(), text.size());
}

// The record of a fresh block, built from the offsets above and the
// defaults the launcher starts with.
Bytes GoldenDefaults() {
  // Everything starts at zero, and only the fields that differ from zero are listed below.
  Bytes record(kRecordBytes, 0);
  struct {
    const char* field;
    int32_t value;
  } const ones[] = {
      {"autoExposeSlides", 1}, {"autofocusAtScan", 1},   {"pyxLevel", 50},          {"kapLevel", 2},
      {"zelShadows", 50},      {"zelThreshold", 127},    {"colorMatching", 1},      {"smallPrescan", 1},
      {"manualFocusDial", 1},  {"autoToneCurves", 1},    {"autoBrightnessContrast", 1},
      {"autoHueSaturation", 1}, {"jpegCompression", 1},  {"infoPanelHidden", 1},    {"filmTypeTableUnset", 1},
      {"apsFrameCount", 40},   {"stripFrameCount", 6},   {"(word 2164)", 1},
  };
  for (const auto& one : ones) PutInt(record, one.field, one.value);
  for (int slot = 0; slot < 16; ++slot) PutInt(record, "glassBySlot", 1, slot);
  const int32_t placement[4] = {100, 100, 200, 300};
  // Each of the 14 windows has four words, so slot 1 starts at word 4, at 2172 + 16 = 2188. The
  // words marking a placement as valid stay 0: these rectangles are only fillers until a window
  // has been placed.
  for (int slot = 0; slot < 14; ++slot)
    for (int i = 0; i < 4; ++i) PutInt(record, "windowPlacement", placement[i], 4 * slot + i);
  // The folder depends on the machine, so it is asked for and cannot be a fixed text.
  PutText(record, "destinationFolder", GetDefaultDestinationFolder().Str());
  PutText(record, "baseName", "ScanImage");
  return record;
}

class LauncherPreferences : public testing::Test {
protected:
  std::string BatchFile() const { return home.Path("prefs\\batch\\preference.dat"); }
  void WriteBatchFile(const Bytes& bytes) {
    // The folders must exist before the file can be written into them.
    EnsureBatchPrefsFolders();
    WriteFileBytes(BatchFile(), bytes);
  }
  // A record with a mark in a field the defaults leave at 0.
  static Bytes MarkedRecord() {
    Bytes record = GoldenDefaults();
    // 77 differs from the default of 50, which lets a test see whether the record or the defaults
    // were taken.
    PutInt(record, "pyxLevel", 77);
    return record;
  }

  // Counts the boxes that mention the path, not the mentions, so a box naming it twice counts
  // once.
  size_t BoxesNaming(const std::string& path) const {
    size_t n = 0;
    for (const RecordingMessageSink::Box& box : boxes.boxes) n += box.text.find(path) != std::string::npos;
    return n;
  }

  LauncherGlobals globals;
  TestHome home;
  RecordingMessageSink boxes;
};

TEST_F(LauncherPreferences, DefaultsWrittenToAFreshHomeMatchTheGoldenRecord) {
  ASSERT_FALSE(Exists(home.Path("prefs")));
  LoadPreferences();
  EXPECT_TRUE(Exists(home.Path("prefs\\batch")));
  EXPECT_FALSE(Exists(BatchFile()));  // written only when the launcher closes
  SavePreferences();
  const Bytes file = ReadFileBytes(BatchFile());
  ASSERT_EQ(file.size(), size_t(kRecordBytes));
  const Bytes golden = GoldenDefaults();
  // The fields are compared one at a time, so a failure names the field and not just the record.
  for (const ExpectedField& field : kExpectedFields)
    EXPECT_EQ(0, std::memcmp(&file[field.offset], &golden[field.offset], field.width)) << field.name;
}

TEST_F(LauncherPreferences, AShortFileGivesTheDefaultsAndALongerOneItsFirstRecord) {
  struct Case {
    size_t size;
    int32_t pyxLevel;
  } const cases[] = {{kRecordBytes - 1, 50}, {kRecordBytes, 77}, {kRecordBytes + 1, 77}, {0, 50}};
  for (const Case& c : cases) {
    Bytes bytes = MarkedRecord();
    // Growing the record adds a byte of 0xEE after it, which must not matter to the reading.
    bytes.resize(c.size, 0xEE);
    WriteBatchFile(bytes);
    // 1 is neither the default nor the mark, so a load that left the block alone would be noticed.
    GetPreferences().Word(kPyxLevel) = 1;
    LoadPreferences();
    EXPECT_EQ(GetPreferences().Word(kPyxLevel), c.pyxLevel) << c.size;
  }
}

TEST_F(LauncherPreferences, SwitchesReadAsZeroOrOneAndOtherWordsAsStored) {
  Bytes record = GoldenDefaults();
  // For a plain switch any value but zero reads as 1, a negative one included.
  PutInt(record, "kapSwitch", 5);
  PutInt(record, "smallPrescan", -3);
  PutInt(record, "(switch 344)", 9);
  // These two words keep a 2, so they must not be treated as plain switches. The same goes for the
  // valid words, where slot 3 keeps its 7.
  PutInt(record, "vexSwitch", 2);
  PutInt(record, "clarivetSwitch", 2);
  PutInt(record, "windowPlacementValid", 7, 3);
  WriteBatchFile(record);
  LoadPreferences();
  const CPreferences& p = GetPreferences();
  EXPECT_EQ(p.Word(kKapSwitch), 1);
  EXPECT_EQ(p.Word(kSmallPrescan), 1);
  EXPECT_EQ(p.Word(kReservedSwitch344), 1);
  EXPECT_EQ(p.Word(kVexSwitch), 2);
  EXPECT_EQ(p.Word(kClarivetSwitch), 2);
  EXPECT_EQ(p.Word(WindowPlacementValidWord(3)), 7);
}

TEST_F(LauncherPreferences, IndexWordsOutsideTheirTablesReadAsTheirDefaults) {
  struct Case {
    const char* field;
    int word;
    int32_t stored;
    // Most fields have a value just inside or just outside their table: 9 is kept for
    // outputColorSpace and 10 is not. The fallback is the field's own default, so jpegCompression
    // goes to 1 and not to 0.
    int32_t read;
  } const cases[] = {
      {"filmFormatSlot", kFilmFormatSlot, 99, 0},      {"filmFormatSlot", kFilmFormatSlot, 15, 15},
      {"defaultApplication", kDefaultApplication, 5, 0}, {"defaultApplication", kDefaultApplication, 4, 4},
      {"fileType", kFileType, -1, 0},                  {"fileType", kFileType, 2, 2},
      {"jpegCompression", kJpegCompression, 3, 1},     {"jpegCompression", kJpegCompression, 0, 0},
      {"colorDepth", kColorDepth, 3, 0},               {"multiSample", kMultiSample, 5, 0},
      {"outputColorSpace", kOutputColorSpace, 10, 0},  {"outputColorSpace", kOutputColorSpace, 9, 9},
      {"negativeExposureMode", kNegativeExposureMode, 2, 0},
  };
  for (const Case& c : cases) {
    // Each case starts from a new record, so a bad value from one case cannot spill into the next.
    Bytes record = GoldenDefaults();
    PutInt(record, c.field, c.stored);
    WriteBatchFile(record);
    LoadPreferences();
    EXPECT_EQ(GetPreferences().Word(c.word), c.read) << c.field << " " << c.stored;
  }
}

// The frame counts of a holder that reports none come from the file: a
// damaged count was taken as it was, and the launcher built a frame list of
// that many frames. Damaged counts, film types and levels read as their
// defaults; what the launcher writes is kept.
TEST_F(LauncherPreferences, DamagedCountsAndLevelsReadAsTheirDefaults) {
  struct Case {
    const char* field;
    int32_t stored;
    // Both counts are checked in every case: the damaged one must return to 6 or 40, and the other
    // must not be disturbed by it.
    int strip, aps;
  } const cases[] = {
      {"stripFrameCount", 0x7F7F7F7F, 6, 40}, {"stripFrameCount", -1, 6, 40}, {"stripFrameCount", 4, 4, 40},
      {"apsFrameCount", int32_t(0xFFFFFFFF), 6, 40}, {"apsFrameCount", 25, 6, 25},
  };
  for (const Case& c : cases) {
    Bytes record = GoldenDefaults();
    PutInt(record, c.field, c.stored);
    WriteBatchFile(record);
    LoadPreferences();
    EXPECT_EQ(GetHolderFrameCount(kFormat35mm), c.strip) << c.field << " " << c.stored;
    EXPECT_EQ(GetHolderFrameCount(kFormatAps), c.aps) << c.field << " " << c.stored;
  }
  Bytes record = GoldenDefaults();
  // Slots in the middle of the two tables are damaged to show that the check covers more than the
  // first word. Film type falls back to 0, glass to 1.
  PutInt(record, "filmTypeBySlot", 0x7F7F7F7F, 2);
  PutInt(record, "glassBySlot", -1, 5);
  PutInt(record, "kapLevel", 9);
  PutInt(record, "zelThreshold", 0x7F7F7F7F);
  WriteBatchFile(record);
  LoadPreferences();
  EXPECT_EQ(GetPreferences().Word(kFilmTypeBySlot + 2), 0);
  EXPECT_EQ(GetPreferences().Word(kGlassBySlot + 5), 1);
  EXPECT_EQ(GetPreferences().Word(kKapLevel), 2);
  EXPECT_EQ(GetPreferences().Word(kZelThreshold), 127);
}

// A text without its terminator is damage: it reads as the field's default.
TEST_F(LauncherPreferences, AnUnterminatedTextReadsAsItsDefault) {
  Bytes record = GoldenDefaults();
  // 260 characters fill the field to its last byte and leave no room for a terminator. The field
  // right behind it, at 1180 + 260 = 1440, holds a good text, which must still be read.
  PutText(record, "baseName", std::string(260, 'B'));
  PutText(record, "otherAppTitle", "Viewer");
  WriteBatchFile(record);
  LoadPreferences();
  EXPECT_STREQ(GetPreferences().Text(kBaseName), "ScanImage");
  EXPECT_STREQ(GetPreferences().Text(kOtherAppTitle), "Viewer");
}

TEST_F(LauncherPreferences, AStoredBaseNameReplacesTheStringTableDefault) {
  Bytes record = GoldenDefaults();
  // The field is cleared first because PutText would leave the end of "ScanImage" behind the
  // shorter name.
  std::memset(&record[FieldOffset("baseName")], 0, 260);
  PutText(record, "baseName", "Holiday");
  WriteBatchFile(record);
  LoadPreferences();
  EXPECT_STREQ(GetPreferences().Text(kBaseName), "Holiday");
}

TEST_F(LauncherPreferences, ResetKeepsTheRememberedFrameCountsOnly) {
  CPreferences& p = GetPreferences();
  p.Word(kApsFrameCount) = 36;
  p.Word(kStripFrameCount) = 4;
  p.Word(kFilmTypeBySlot + 3) = 2;
  p.Word(kKapSwitch) = 1;
  p.SetText(kBaseName, "Holiday");
  // Setting a placement also marks it as valid; the reset has to take that mark away again.
  SetWindowPlacement(p, kSlotToneCurvePalette, RECT{1, 2, 3, 4});
  ResetPreferencesKeepFrameCounts();
  EXPECT_EQ(p.Word(kApsFrameCount), 36);
  EXPECT_EQ(p.Word(kStripFrameCount), 4);
  for (int slot = 0; slot < kSlotCount; ++slot) EXPECT_EQ(p.Word(kFilmTypeBySlot + slot), 0);
  // This is not the same state as a fresh block: filmTypeTableUnset and the word at 2164 start at
  // 1 there but are 0 after the reset.
  EXPECT_EQ(p.Word(kFilmTypeTableUnset), 0);
  EXPECT_EQ(p.Word(kReserved2164), 0);
  EXPECT_EQ(p.Word(kKapSwitch), 0);
  EXPECT_STREQ(p.Text(kBaseName), "ScanImage");
  EXPECT_FALSE(IsWindowPlacementValid(p, kSlotToneCurvePalette));
}

TEST_F(LauncherPreferences, WindowPlacementsTravelWithTheFile) {
  SetWindowPlacement(GetPreferences(), kSlotJobSelectionDialog, RECT{10, 20, 310, 420});
  SavePreferences();
  // The defaults wipe the placement from memory, so what is read below can only come from the
  // file.
  GetPreferences().SetDefaults();
  LoadPreferences();
  const RECT r = GetWindowPlacement(GetPreferences(), kSlotJobSelectionDialog);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 420);
  EXPECT_TRUE(IsWindowPlacementValid(GetPreferences(), kSlotJobSelectionDialog));
  EXPECT_FALSE(IsWindowPlacementValid(GetPreferences(), kSlotHueSaturationPalette));
}

// A settings dialog's Cancel takes its block back, but a window moved
// meanwhile keeps its new place; a slot it did not use comes back too.
TEST_F(LauncherPreferences, ATakenBackBlockKeepsTheWindowsPlacedSince) {
  CPreferences& p = GetPreferences();
  SetWindowPlacement(p, kSlotToneCurvePalette, RECT{1, 2, 3, 4});
  // The copy has to be made before the changes below, and it is built on the same layout as the
  // block it is filled from.
  CPreferences kept(p.Layout());
  kept.CopyFrom(p);
  // What happened meanwhile: edits, a reset that forgot the palette's
  // place, and the Job selection dialog placed.
  p.Word(kKapSwitch) = 1;
  p.SetText(kBaseName, "Holiday");
  // Here the current block has no place for the palette while the kept one does, so the kept place
  // must return. For the Job selection dialog it is the other way round, and the current place
  // must stay.
  p.Word(WindowPlacementValidWord(kSlotToneCurvePalette)) = 0;
  SetWindowPlacement(p, kSlotJobSelectionDialog, RECT{10, 20, 310, 420});
  RestorePreferencesKeepingWindowPlaces(kept);
  EXPECT_EQ(p.Word(kKapSwitch), 0);
  EXPECT_STREQ(p.Text(kBaseName), "ScanImage");
  EXPECT_TRUE(IsWindowPlacementValid(p, kSlotToneCurvePalette));
  EXPECT_EQ(GetWindowPlacement(p, kSlotToneCurvePalette).right, 3);
  EXPECT_TRUE(IsWindowPlacementValid(p, kSlotJobSelectionDialog));
  EXPECT_EQ(GetWindowPlacement(p, kSlotJobSelectionDialog).bottom, 420);
}

TEST_F(LauncherPreferences, UserSettingsListFoldersOnlyAsFullPaths) {
  // The list already holds an entry to show that the function appends to it. The return value
  // counts only the folders it added: 1, while the array has 2.
  CStringArray paths;
  paths.Add(CString("kept"));
  EXPECT_EQ(launcher::ListUserSettings(paths), 0);  // creates the users folder
  const std::string users = home.Path("prefs\\batch\\users");
  EXPECT_EQ(std::string(GetUsersSettingsFolder()), users);
  CreateDirectoryA((users + "\\Evening").c_str(), nullptr);
  // A plain file in the same folder must be passed over.
  TouchFile(users + "\\NotASetting");
  EXPECT_EQ(launcher::ListUserSettings(paths), 1);
  ASSERT_EQ(paths.GetSize(), 2);
  EXPECT_EQ(std::string(paths[0]), "kept");
  EXPECT_EQ(std::string(paths[1]), users + "\\Evening");
}

// The batch settings the launcher could not keep: a file that is there but
// cannot be read (cut short) gives the defaults and is told once in the run;
// a save that cannot be stored (a folder in the file's place) is told once.
// A first start (no file) and a save that works say nothing.
TEST_F(LauncherPreferences, SettingsThatCouldNotBeReadOrStoredAreToldOnce) {
  // With no file there, the load is a first start and not a reading failure.
  DeleteFileA(BatchFile().c_str());
  LoadPreferences();
  SavePreferences();
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;

  Bytes cut = MarkedRecord();
  // 2451 bytes, one short of a record, which is enough for the file to count as unreadable.
  cut.pop_back();
  WriteBatchFile(cut);
  LoadPreferences();
  LoadPreferences();
  EXPECT_EQ(GetPreferences().Word(kPyxLevel), 50);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(BoxesNaming(BatchFile()), 1u) << boxes.boxes.front().text;
  // rfind with position 0 looks at the start of the text only, so this asks whether the message
  // begins with these words.
  EXPECT_EQ(boxes.boxes.front().text.rfind("Settings were reset: file could not be read\n", 0), 0u)
      << boxes.boxes.front().text;

  // The file has to go before a folder can take its name. A folder there makes the save fail.
  ASSERT_TRUE(DeleteFileA(BatchFile().c_str()));
  ASSERT_TRUE(CreateDirectoryA(BatchFile().c_str(), nullptr));
  SavePreferences();
  SavePreferences();
  RemoveDirectoryA(BatchFile().c_str());
  // The same file once more: it was told of already in this run.
  EXPECT_EQ(boxes.boxes.size(), 1u);

  // A Master Setup cut short: its own file is named.
  const std::string mine = home.Path("prefs\\batch\\users\\Mine");
  CreateDirectoryA(home.Path("prefs\\batch\\users").c_str(), nullptr);
  CreateDirectoryA(mine.c_str(), nullptr);
  WriteFileBytes(mine + "\\preference.dat", cut);
  LoadUserPreferences(mine.c_str());
  // The defaults are back, though the block could have kept its former values.
  EXPECT_EQ(GetPreferences().Word(kPyxLevel), 50);
  // Messages are remembered by path, so the earlier box about the batch file does not silence this
  // one.
  EXPECT_EQ(BoxesNaming(mine + "\\preference.dat"), 1u);
}

// A save into a folder in the file's place, the first trouble with the
// file in the run, is told naming the file.
TEST_F(LauncherPreferences, ASaveThatCouldNotBeStoredIsTold) {
  EnsureBatchPrefsFolders();
  DeleteFileA(BatchFile().c_str());
  ASSERT_TRUE(CreateDirectoryA(BatchFile().c_str(), nullptr));
  // This needs a test of its own: after a reading failure the same path would already have been
  // told, and the box about the save would not appear.
  SavePreferences();
  SavePreferences();
  RemoveDirectoryA(BatchFile().c_str());
  ASSERT_EQ(BoxesNaming(BatchFile()), 1u);
  EXPECT_NE(boxes.boxes.back().text.find("could not be stored"), std::string::npos) << boxes.boxes.back().text;
}

TEST_F(LauncherPreferences, AUserSettingLoadsWholeOrGivesTheDefaults) {
  const std::string folder = home.Path("prefs\\batch\\users\\Evening");
  EnsureBatchPrefsFolders();
  // The parent folder is made here, but "Evening" is not: SaveUserPreferences has to create it.
  CreateDirectoryA(home.Path("prefs\\batch\\users").c_str(), nullptr);
  GetPreferences().Word(kPyxLevel) = 12;
  GetPreferences().SetText(kBaseName, "Evening");
  ASSERT_TRUE(SaveUserPreferences(folder.c_str()));
  EXPECT_EQ(ReadFileBytes(folder + "\\preference.dat").size(), size_t(kRecordBytes));

  // Without this step the block would still hold 12 and "Evening", and the load would prove
  // nothing.
  GetPreferences().SetDefaults();
  LoadUserPreferences(folder.c_str());
  EXPECT_EQ(GetPreferences().Word(kPyxLevel), 12);
  EXPECT_STREQ(GetPreferences().Text(kBaseName), "Evening");

  // A setting without its file resets every field.
  LoadUserPreferences(home.Path("prefs\\batch\\users\\Missing").c_str());
  EXPECT_EQ(GetPreferences().Word(kPyxLevel), 50);
  EXPECT_STREQ(GetPreferences().Text(kBaseName), "ScanImage");
}

}  // namespace
}  // namespace launcher
