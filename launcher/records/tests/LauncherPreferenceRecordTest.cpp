// The launcher's preference record on bytes: what a damaged file gives.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "LauncherPreferenceRecord.h"

namespace {

using Bytes = std::vector<uint8_t>;
using launcher::LauncherPreferenceChecks;
using launcher::LauncherPreferenceDefaults;

Bytes DefaultRecord() { return EncodePreferenceRecord(LauncherPreferenceDefaults(), LauncherPreferenceChecks()); }

std::vector<int32_t> Decode(const Bytes& bytes) {
  std::vector<int32_t> words;
  EXPECT_TRUE(DecodePreferenceRecord(bytes.data(), bytes.size(), LauncherPreferenceChecks(),
                                     LauncherPreferenceDefaults(), words));
  return words;
}

void PutWord(Bytes& record, int word, int32_t value) { tvx::StoreLE32(&record[size_t(word - 1) * 4], uint32_t(value)); }

TEST(LauncherPreferenceRecord, TheDefaultsFillTheRecordAndSurviveIt) {
  const Bytes record = DefaultRecord();
  ASSERT_EQ(record.size(), size_t(launcher::kRecordBytes));
  EXPECT_EQ(Decode(record), LauncherPreferenceDefaults());
  int covered = 0;
  for (const launcher::PreferenceField& field : launcher::kPreferenceFields) {
    EXPECT_EQ(field.offset, covered) << field.name;
    covered += field.width;
  }
  EXPECT_EQ(covered, launcher::kRecordBytes);
}

// Each word a damaged file can hold against what the launcher then reads.
// The frame counts of a holder that reports none were taken as they were:
// a count of 0x7F7F7F7F had the launcher build that many frames.
TEST(LauncherPreferenceRecord, WordsOutsideWhatTheLauncherWritesReadAsTheirDefaults) {
  using namespace launcher;
  struct Case {
    int word;
    int32_t stored, read;
  };
  const Case cases[] = {
      {kStripFrameCount, 0x7F7F7F7F, 6},    {kStripFrameCount, -1, 6},          {kStripFrameCount, 0, 6},
      {kStripFrameCount, 7, 6},             {kStripFrameCount, 4, 4},           {kApsFrameCount, 41, 40},
      {kApsFrameCount, 25, 25},             {kFilmTypeBySlot, 8, 0},            {kFilmTypeBySlot + 15, -1, 0},
      {kFilmTypeBySlot + 3, 2, 2},          {kGlassBySlot + 2, 0x7F7F7F7F, 1},  {kGlassBySlot, 0, 0},
      {kFilmFormatSlot, 16, 0},             {kNamingMode, 2, 0},                {kCorrectionMode, 3, 0},
      {kCorrectionMode, 2, 2},              {kFileType, -1, 0},                 {kKapLevel, 6, 2},
      {kPyxLevel, 101, 50},                 {kZelThreshold, 256, 127},          {kZelThreshold, 255, 255},
      {kDefaultApplication, 5, 0},        {kReversedOrder35mm, 2, 0},
      {WindowPlacementWord(kSlotMainWindow), 0x7F7F7F7F, 100},
      {WindowPlacementWord(kSlotMainWindow) + 3, -40000, 300},
      {WindowPlacementWord(kSlotMainWindow), -20, -20},
      {kKapSwitch, 0x7F7F7F7F, 1},          {kVexSwitch, 5, 5},
  };
  for (const Case& c : cases) {
    Bytes record = DefaultRecord();
    PutWord(record, c.word, c.stored);
    EXPECT_EQ(Decode(record)[size_t(c.word)], c.read) << "word " << c.word << " stored as " << c.stored;
  }
}

// A file of zeros reads as words the launcher can set, its texts empty. A
// file of 0xFF or 0x7F over and over (what a crash can leave) holds hardly
// a word the launcher writes: it is refused whole, the caller's words
// untouched, and the launcher goes on with its defaults.
TEST(LauncherPreferenceRecord, AFilledFileReadsAsWordsTheLauncherCanSetOrIsRefusedWhole) {
  using namespace launcher;
  const std::vector<int32_t> words = Decode(Bytes(size_t(kRecordBytes), 0x00));
  const PreferenceRecordChecks& checks = LauncherPreferenceChecks();
  for (int i = 0; i < checks.rangedWordCount; ++i) {
    const PreferenceRange& r = checks.rangedWords[i];
    EXPECT_GE(words[size_t(r.word)], r.first) << " word " << r.word;
    EXPECT_LE(words[size_t(r.word)], r.last) << " word " << r.word;
  }
  for (int slot = 0; slot < kSlotCount; ++slot) EXPECT_LE(uint32_t(words[size_t(kFilmTypeBySlot + slot)]), 7u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&words[size_t(kBaseName)]), "");
  for (uint8_t fill : {uint8_t(0xFF), uint8_t(0x7F)}) {
    const Bytes record(size_t(kRecordBytes), fill);
    std::vector<int32_t> untouched(3, 7);
    EXPECT_FALSE(DecodePreferenceRecord(record.data(), record.size(), checks, LauncherPreferenceDefaults(), untouched))
        << int(fill);
    EXPECT_EQ(untouched, std::vector<int32_t>(3, 7)) << int(fill);
  }
}

}  // namespace
