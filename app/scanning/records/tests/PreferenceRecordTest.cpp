// The preference record's checks on bytes: what a damaged file gives.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "PreferenceRecord.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes DefaultRecord() { return EncodePreferenceRecord(MainPreferenceDefaults(), MainPreferenceChecks()); }

std::vector<int32_t> Decode(const Bytes& bytes) {
  std::vector<int32_t> words;
  EXPECT_TRUE(DecodePreferenceRecord(bytes.data(), bytes.size(), MainPreferenceChecks(), MainPreferenceDefaults(),
                                     words));
  return words;
}

void PutWord(Bytes& record, int word, int32_t value) { tvx::StoreLE32(&record[size_t(word - 1) * 4], uint32_t(value)); }

TEST(PreferenceRecord, DefaultsSurviveTheirOwnRecord) {
  const Bytes record = DefaultRecord();
  ASSERT_EQ(record.size(), 1964u);
  EXPECT_EQ(Decode(record), MainPreferenceDefaults());
}

TEST(PreferenceRecord, AShortRecordLeavesTheWordsUntouched) {
  Bytes record = DefaultRecord();
  record.pop_back();
  std::vector<int32_t> words(3, 7);
  EXPECT_FALSE(DecodePreferenceRecord(record.data(), record.size(), MainPreferenceChecks(), MainPreferenceDefaults(),
                                      words));
  EXPECT_EQ(words, std::vector<int32_t>(3, 7));
}

// A damaged frame count, or a damaged flag, reads as what the counts'
// first use sets: 6 frames of a strip, 40 of a cartridge (a strip count of
// 0 with a restoration switch on left the index scan never begun).
TEST(PreferenceRecord, DamagedFrameCountsReadAsTheirFirstUseSetsThem) {
  struct Case {
    int word;
    int32_t stored;
  };
  const Case damaged[] = {{kPrefFrameCountsPending, -1},         {kPrefFrameCountsPending, 0x7F7F7F7F},
                          {kPrefStripFrameCount, -1},            {kPrefStripFrameCount, 7},
                          {kPrefApsFrameCount, 0x7F7F7F7F},      {kPrefApsFrameCount, -1}};
  for (const Case& c : damaged) {
    Bytes record = DefaultRecord();
    // As a program that has run once keeps them: 4 and 25 frames, set.
    PutWord(record, kPrefStripFrameCount, 4);
    PutWord(record, kPrefApsFrameCount, 25);
    PutWord(record, kPrefFrameCountsPending, 0);
    PutWord(record, c.word, c.stored);
    const std::vector<int32_t> words = Decode(record);
    EXPECT_EQ(words[kPrefFrameCountsPending], 0) << c.word << " stored as " << c.stored;
    EXPECT_EQ(words[kPrefStripFrameCount], 6) << c.word;
    EXPECT_EQ(words[kPrefApsFrameCount], 40) << c.word;
  }
  // What the program writes is kept: a strip holder that reported 3 frames.
  Bytes record = DefaultRecord();
  PutWord(record, kPrefStripFrameCount, 3);
  PutWord(record, kPrefApsFrameCount, 25);
  PutWord(record, kPrefFrameCountsPending, 0);
  const std::vector<int32_t> words = Decode(record);
  EXPECT_EQ(words[kPrefStripFrameCount], 3);
  EXPECT_EQ(words[kPrefApsFrameCount], 25);
  EXPECT_EQ(words[kPrefFrameCountsPending], 0);
  // (A file of fills is refused whole: ARecordOfMoreThanTwoOddWordsIsRefusedWhole.)
}

// The main window's words outside what it writes read as their defaults:
// the format slot shown, the maximized flag and the flag that takes the
// film-type positions from the model's table.
TEST(PreferenceRecord, MainWindowWordsOutsideWhatItWritesReadAsTheirDefaults) {
  struct Case {
    int word;
    int32_t stored, read;
  };
  const Case cases[] = {
      {kPrefMainWindowWord, -1, 0},          {kPrefMainWindowWord, 0x7F7F7F7F, 0},
      {kPrefMainWindowWord, 16, 0},          {kPrefMainWindowWord, 15, 15},
      {kPrefMainWindowWord2, -1, 0},         {kPrefMainWindowWord2, 1, 1},
      {kPrefFilmTypesFromModelPending, -1, 1}, {kPrefFilmTypesFromModelPending, 0, 0},
  };
  for (const Case& c : cases) {
    Bytes record = DefaultRecord();
    PutWord(record, c.word, c.stored);
    EXPECT_EQ(Decode(record)[size_t(c.word)], c.read) << c.word << " stored as " << c.stored;
  }
}

// A damaged remembered window (a coordinate no screen has, or a flag
// other than 0 or 1) once read its coordinate as the default and kept its
// flag, and the main window opened at 100 x 200 pixels: the whole
// rectangle reads as the default and as not remembered. The other windows
// and a whole rectangle off to the left keep what was stored.
TEST(PreferenceRecord, ADamagedWindowRectangleReadsAsNotRemembered) {
  const int main = kWindowMain, index = kWindowIndex;
  const int32_t stored[4] = {-40, 10, 1200, 900};
  struct Case {
    int word;  // of the main window's rectangle or flag
    int32_t value;
  };
  const Case cases[] = {
      {WindowRectWord(main) + 2, 0x7F7F7F7F}, {WindowRectWord(main), -40000},
      {WindowRectWord(main) + 3, int32_t(0x80000000)}, {WindowRectValidWord(main), 0x7F7F7F7F},
      {WindowRectValidWord(main), -1},
  };
  for (const Case& c : cases) {
    Bytes record = DefaultRecord();
    for (int w : {main, index}) {
      for (int i = 0; i < 4; ++i) PutWord(record, WindowRectWord(w) + i, stored[i]);
      PutWord(record, WindowRectValidWord(w), 1);
    }
    PutWord(record, c.word, c.value);
    const std::vector<int32_t> words = Decode(record);
    EXPECT_EQ(words[size_t(WindowRectValidWord(main))], 0) << c.word << " stored as " << c.value;
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(words[size_t(WindowRectWord(main) + i)], MainPreferenceDefaults()[size_t(WindowRectWord(main) + i)]);
    EXPECT_EQ(words[size_t(WindowRectValidWord(index))], 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(words[size_t(WindowRectWord(index) + i)], stored[i]);
  }
}

// A switch word reads as 0 or 1, any other stored value as 1: a setting
// the user sees in the main window and the Preferences dialog and can turn
// off. Several such words still read so.
TEST(PreferenceRecord, SwitchWordsReadAnyValueButZeroAsOne) {
  const PreferenceRecordChecks& checks = MainPreferenceChecks();
  for (int32_t stored : {7, -1, 0x7F7F7F7F, 1, 0}) {
    for (int i = 0; i + 1 < checks.switchWordCount; i += 2) {
      Bytes record = DefaultRecord();
      PutWord(record, checks.switchWords[i], stored);
      PutWord(record, checks.switchWords[i + 1], stored);
      const std::vector<int32_t> words = Decode(record);
      EXPECT_EQ(words[size_t(checks.switchWords[i])], stored != 0 ? 1 : 0) << checks.switchWords[i];
      EXPECT_EQ(words[size_t(checks.switchWords[i + 1])], stored != 0 ? 1 : 0) << checks.switchWords[i + 1];
    }
  }
}

// A record whose words are mostly what the program never writes (random
// bytes, a fill of 0x7F or 0xFF left by a crash) is damage as a whole: it
// is refused and read as absent, the caller's words untouched, rather than
// turning on every restoration the fill's switch words happen to hold.
TEST(PreferenceRecord, ARecordOfMostlyOddWordsIsRefusedWhole) {
  const PreferenceRecordChecks& checks = MainPreferenceChecks();
  Bytes random = DefaultRecord();
  uint32_t seed = 12345;
  for (uint8_t& b : random) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
  Bytes everySwitch = DefaultRecord();
  for (int i = 0; i < checks.switchWordCount; ++i) PutWord(everySwitch, checks.switchWords[i], 7);
  const Bytes records[] = {Bytes(DefaultRecord().size(), 0x7F), Bytes(DefaultRecord().size(), 0xFF), random,
                           everySwitch};
  for (const Bytes& record : records) {
    std::vector<int32_t> words(3, 7);
    EXPECT_FALSE(DecodePreferenceRecord(record.data(), record.size(), checks, MainPreferenceDefaults(), words));
    EXPECT_EQ(words, std::vector<int32_t>(3, 7));
  }
}

// A text with a control character before its terminator is not a name or
// a path any control sets (random bytes in a damaged file): it reads as the
// field's default, so a broken profile path does not fail every scan with
// "ICC profile cannot be found".
TEST(PreferenceRecord, TextsWithControlCharactersReadAsTheirDefaults) {
  struct Case {
    int field;
    const char* stored;
    const char* read;
  };
  const Case cases[] = {
      {kPrefProfilePath, "C:\\Profiles\\\x8a\x1b\x03q", ""},
      {kPrefProfilePath, "\x7f", ""},
      {kPrefSaveBaseName, "Ima\tge", "Image"},
      {kPrefProfilePath, "C:\\Profiles\\Monitor \xe9t\xe9.icm", "C:\\Profiles\\Monitor \xe9t\xe9.icm"},
      {kPrefSaveFolder, "D:\\Scans", "D:\\Scans"},
  };
  for (const Case& c : cases) {
    Bytes record = DefaultRecord();
    std::memset(&record[size_t(c.field - 1) * 4], 0, kPreferenceTextBytes);
    std::memcpy(&record[size_t(c.field - 1) * 4], c.stored, std::strlen(c.stored));
    const std::vector<int32_t> words = Decode(record);
    EXPECT_STREQ(reinterpret_cast<const char*>(&words[size_t(c.field)]), c.read) << c.stored;
  }
}

}  // namespace
