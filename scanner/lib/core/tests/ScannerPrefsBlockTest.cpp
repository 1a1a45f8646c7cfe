/*
 * Checks how the preferences block is turned into file bytes and back, and which of its records
 * may be believed afterwards. The first tests fix the offsets, the round trip, and what short,
 * long or damaged input leaves in the block. A file is encoded first and sealed last, and
 * PrefsFileAcceptable then judges its raw bytes without a decoded block. The remaining tests work
 * on the block in memory: resets, the analysis tables by film kind and frame, and the two
 * statistics records that tell whether earlier results fit the present scan.
 */
#include "ScannerPrefsBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>

#include "ByteOrder.h"

namespace tvx::scanlib {
namespace {

using Bytes = std::vector<uint8_t>;

// The block is large: tests keep it on the heap.
std::unique_ptr<ScannerPrefsBlock> Garbage() {
  auto block = std::make_unique<ScannerPrefsBlock>();
  // make_unique zeroes the block, which would hide a field that decoding forgets. With this fill
  // such a field shows up as 0xA5.
  std::memset(block.get(), 0xA5, sizeof *block);
  return block;
}

// Seven records of 44 bytes end at 20824 + 308 = 21132, where the film-base levels begin.
constexpr size_t kRawRecords = 20824;
constexpr size_t kRawRecordBytes = 44;
constexpr size_t kRawValid = 39;

// Every byte its own value; the raw-data store records say "nothing kept"
// (a record that claims a store of sizes no scan gives is cleared).
Bytes Pattern() {
  Bytes bytes(kPrefsBlockSize);
  // The product alone repeats after 256 bytes. The i / 251 term breaks that period, so data moved
  // by a multiple of 256 would still be noticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31 + i / 251);
  for (int f = 0; f < kStoredFrames; ++f) bytes[kRawRecords + kRawRecordBytes * f + kRawValid] = 0;
  return bytes;
}

// Each field is set to a recognisable value in the block and looked up in the encoded bytes at a
// fixed offset. Files already stored depend on these offsets, so a changed member order or padding
// must fail here.
TEST(PrefsBlockFile, FieldsSitAtTheirStoredOffsets) {
  auto block = std::make_unique<ScannerPrefsBlock>();
  ResetPrefsBlock(block.get());
  block->focusPosition[6] = -150;
  block->focusMeasured[2] = 1;
  block->analysis2[41][127] = 0x77;
  block->defectStatisticsKind[3] = 6;
  block->recordA.filmKind = 0x10006;
  block->recordA.exposure.exposureLockFrame = -2;
  block->recordB.frameFocus[6] = 0x1234;
  block->recordB.statisticsRegion[3] = 0x01020304;
  block->rawStore[6].valid = 1;
  block->filmBase[2] = 0xBEEF;
  block->lastFocus = -7;
  const Bytes bytes = EncodePrefsBlock(*block);
  ASSERT_EQ(bytes.size(), kPrefsBlockSize);
  // Positions take two bytes each, so frame 6 lies at 12. The measured flags follow from 14 with
  // one byte each.
  EXPECT_EQ(int16_t(LoadLE16(&bytes[12])), -150);
  EXPECT_EQ(bytes[16], 1);
  // The last byte of the table: 42 entries of 128 bytes from 7080 on end just before 12456.
  EXPECT_EQ(bytes[12456 - 1], 0x77);
  EXPECT_EQ(LoadLE32(&bytes[17832 + 12]), 6u);
  EXPECT_EQ(LoadLE32(&bytes[18536 + 4]), 0x10006u);
  EXPECT_EQ(int16_t(LoadLE16(&bytes[18536 + 12 + 16])), -2);
  EXPECT_EQ(LoadLE16(&bytes[19680 + 76 + 12]), 0x1234);
  // The last word of record B. It ends at 19680 + 1144 = 20824, exactly where the raw-store
  // records start.
  EXPECT_EQ(LoadLE32(&bytes[19680 + 1128 + 12]), 0x01020304u);
  EXPECT_EQ(bytes[20824 + 6 * 44 + 39], 1);
  EXPECT_EQ(LoadLE16(&bytes[21136]), 0xBEEF);
  EXPECT_EQ(int16_t(LoadLE16(&bytes[21138])), -7);
}

TEST(PrefsBlockFile, EveryByteRoundTrips) {
  const Bytes pattern = Pattern();
  auto block = Garbage();
  DecodePrefsBlock(pattern.data(), pattern.size(), block.get());
  // The block started as garbage, so equality shows that the reserved bytes are carried through as
  // well.
  EXPECT_EQ(EncodePrefsBlock(*block), pattern);
}

TEST(PrefsBlockFile, AShortFileFillsTheStartOfClearedDefaults) {
  // The block comes from the program's allocator, uncleared: whatever the
  // file does not hold must not be left over to read as measured entries
  // and valid raw-store records.
  const Bytes pattern = Pattern();
  auto block = Garbage();
  DecodePrefsBlock(pattern.data(), 100, block.get());
  const Bytes stored = EncodePrefsBlock(*block);
  EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 100), Bytes(pattern.begin(), pattern.begin() + 100));
  // The rest must be zero and not 0xA5, so decoding has to clear the block as well as copy the
  // bytes it was given.
  EXPECT_EQ(Bytes(stored.begin() + 100, stored.end()), Bytes(kPrefsBlockSize - 100, 0));
  for (const RawStoreRecord& r : block->rawStore) EXPECT_EQ(r.valid, 0);
  EXPECT_FALSE(EntryMeasured(AnalysisEntry(*block, AnalysisTable::kFrame, 0, 0)));
  // A longer file is read as far as the block goes.
  Bytes longer = pattern;
  // The extra bytes differ from the pattern's end and must be ignored; the result has to equal
  // that of the exact length.
  longer.resize(kPrefsBlockSize + 50, 0xFF);
  DecodePrefsBlock(longer.data(), longer.size(), block.get());
  EXPECT_EQ(EncodePrefsBlock(*block), pattern);
}

// A damaged file (random bytes, a fill, a stray write) must not leave a
// raw-data store record that claims a store: its rows would be replayed as
// the frame's picture, or sizes no scan gives would be read back.
TEST(PrefsBlockFile, ARawStoreRecordOfImpossibleSizesIsReadAsEmpty) {
  struct Row {
    const char* name;
    uint8_t valid;
    int32_t width, lines;
    bool kept;
  };
  // A record is kept when its validity byte is exactly 1 and its sizes are plausible. The two rows
  // with an odd validity byte have good sizes, so the byte alone must get them cleared.
  const Row rows[] = {
      {"a store of a prescan", 1, 666, 990, true},
      {"validity byte 0x7F", 0x7F, 666, 990, false},
      {"validity byte 0xFF", 0xFF, 666, 990, false},
      {"width 0", 1, 0, 990, false},
      {"negative lines", 1, 666, -1, false},
      {"0x7F7F7F7F wide", 1, 0x7F7F7F7F, 990, false},
  };
  for (const Row& row : rows) {
    Bytes file(kPrefsBlockSize, 0);
    // Frame 3's record is filled by hand, since encoding a block would not show what arbitrary
    // file bytes lead to. The width is at 0, the lines are at 4 and the validity byte is at 39.
    uint8_t* record = &file[kRawRecords + kRawRecordBytes * 3];
    StoreLE32(record, uint32_t(row.width));
    StoreLE32(record + 4, uint32_t(row.lines));
    StoreLE32(record + 8, 6);
    record[kRawValid] = row.valid;
    auto block = Garbage();
    DecodePrefsBlock(file.data(), file.size(), block.get());
    EXPECT_EQ(block->rawStore[3].valid, row.kept ? 1 : 0) << row.name;
    if (!row.kept) {
      // The whole record is cleared, not just its flag: in the 0x7F and 0xFF rows a width of 666
      // has to turn into 0.
      EXPECT_EQ(block->rawStore[3].width, 0) << row.name;
    }
  }
  // 0xFF and 0x7F fills: no record claims a store.
  for (uint8_t fill : {uint8_t(0xFF), uint8_t(0x7F)}) {
    const Bytes file(kPrefsBlockSize, fill);
    auto block = Garbage();
    DecodePrefsBlock(file.data(), file.size(), block.get());
    for (const RawStoreRecord& r : block->rawStore) EXPECT_EQ(r.valid, 0) << int(fill);
  }
}

// A file as the library leaves it after scans: focus measured, analysis
// entries, a raw-data store record, film-base levels; sealed with its check.
Bytes WrittenFile() {
  auto block = std::make_unique<ScannerPrefsBlock>();
  ResetPrefsBlock(block.get());
  block->focusPosition[0] = -120;
  block->focusMeasured[0] = 1;
  for (int frame = 0; frame < kStoredFrames; ++frame) {
    StoreLEDouble(AnalysisEntry(block.get(), AnalysisTable::kReference, 2, frame), 0.8125);
    StoreLEDouble(AnalysisEntry(block.get(), AnalysisTable::kFrame, 2, frame) + 8, 1.5);
  }
  block->rawStore[0] = RawStoreRecord{666, 990, 2, {}, kDefaultFocus, 1, 1, 0, {}};
  block->filmBase[0] = 52000;
  block->filmBase[1] = 30000;
  block->filmBase[2] = 21000;
  Bytes bytes = EncodePrefsBlock(*block);
  // Sealing comes last because the check is computed over the encoded bytes; a byte changed
  // afterwards makes the file unacceptable.
  SealPrefsFile(&bytes);
  return bytes;
}

// Random bytes of the file's length or a fill were taken as measured
// analysis entries and film-base levels: a colour negative came out with a
// cast. The check refuses them; a file without it (written before it) or
// cut short is taken while its flags are what the library writes.
TEST(PrefsBlockFile, ADamagedFileIsRefusedByItsCheckOrItsFlags) {
  const Bytes written = WrittenFile();
  ASSERT_TRUE(PrefsFileAcceptable(written.data(), written.size()));
  Bytes unsealed = written;
  // Four zero bytes in place of the check mean that the file carries none, so it is judged by its
  // flags instead.
  std::memset(&unsealed[kPrefsCheckOffset], 0, 4);
  Bytes random(kPrefsBlockSize);
  uint32_t seed = 12345;
  // A fixed seed gives the same bytes in each run. The shift takes higher bits of the generator,
  // because its low bits repeat after short periods.
  for (uint8_t& b : random) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  // The lambda takes the bytes by value, so each changed row starts from a copy and the source
  // stays as it was.
  auto with = [](Bytes bytes, size_t at, std::initializer_list<uint8_t> values) {
    for (uint8_t v : values) bytes[at++] = v;
    return bytes;
  };
  Bytes extreme = written;
  for (size_t at = 0; at < 64; at += 4) StoreLE32(&extreme[at], 0x7FFFFFFF);
  Bytes longer = written;
  // The appended bytes lie past the block and the check stays at its offset, so the file must
  // still be accepted.
  longer.resize(kPrefsBlockSize + 16, 0x33);
  Bytes randomUnsealed = random;
  // Zeros where the check is do not make a file acceptable by themselves: the random flags still
  // have to fail.
  std::memset(&randomUnsealed[kPrefsCheckOffset], 0, 4);
  // The film-base row writes 00 10 at 21132, turning the level 52000 into 4096. The flags are
  // untouched, so it is the check that refuses the file. The last two rows have no check and fail
  // by a flag that is neither 0 nor 1.
  const struct {
    const char* name;
    Bytes bytes;
    bool taken;
  } rows[] = {
      {"as written", written, true},
      {"written before the check", unsealed, true},
      {"cut to 100 bytes", Bytes(written.begin(), written.begin() + 100), true},
      {"cut in half", Bytes(written.begin(), written.begin() + kPrefsBlockSize / 2), true},
      {"the last byte cut", Bytes(written.begin(), written.end() - 1), true},
      {"longer, of another build", longer, true},
      {"random bytes", random, false},
      {"random bytes, zeros where the check is", randomUnsealed, false},
      {"0xFF fill", Bytes(kPrefsBlockSize, 0xFF), false},
      {"0x7F fill", Bytes(kPrefsBlockSize, 0x7F), false},
      {"the first words at 0x7FFFFFFF", extreme, false},
      {"one film-base level changed", with(written, 21132, {0x00, 0x10}), false},
      {"written before the check, a focus flag of 7", with(unsealed, 15, {7}), false},
      {"written before the check, a raw store valid byte of 2", with(unsealed, 20824 + 44 + 39, {2}), false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(PrefsFileAcceptable(row.bytes.data(), row.bytes.size()), row.taken) << row.name;
  EXPECT_FALSE(PrefsFileAcceptable(written.data(), 0)) << "an empty file";
}

TEST(PrefsBlockReset, AFilmChangeKeepsWhatBelongsToTheScanner) {
  const Bytes pattern = Pattern();
  auto block = std::make_unique<ScannerPrefsBlock>();
  DecodePrefsBlock(pattern.data(), pattern.size(), block.get());
  // The positions in bytes 0-13 stay, but the measured flags from 14 to 20 are cleared, so an old
  // position is no longer marked as measured for the new film.
  ResetFrameData(block.get());
  const Bytes after = EncodePrefsBlock(*block);
  // Kept: focus positions (0-13), the reserved bytes 21-23, analysis table 2
  // (7080-12455), the last focus and the reserved tail (21138-21143).
  const struct {
    size_t begin, end;
  } kept[] = {{0, 14}, {21, 24}, {7080, 12456}, {21138, 21144}};
  // The index runs on across the ranges: bytes before a range must be zero, and bytes inside it
  // must equal the pattern. This way the gaps are checked as strictly as the kept parts.
  size_t at = 0;
  for (const auto& range : kept) {
    for (; at < range.begin; ++at) ASSERT_EQ(after[at], 0) << at;
    for (; at < range.end; ++at) ASSERT_EQ(after[at], pattern[at]) << at;
  }
  ResetPrefsBlock(block.get());
  // The full reset also clears the ranges that the film change kept.
  EXPECT_EQ(EncodePrefsBlock(*block), Bytes(kPrefsBlockSize, 0));
}

TEST(PrefsBlockTables, KindsAndFramesOutsideTheTablesAreNotStored) {
  auto block = std::make_unique<ScannerPrefsBlock>();
  ResetPrefsBlock(block.get());
  // Kind indexes 0 to 5 and frames 0 to 6 have entries. Anything outside gives null, so a caller
  // has to test the pointer before it writes.
  for (AnalysisTable t : {AnalysisTable::kPrescan, AnalysisTable::kReference, AnalysisTable::kFrame}) {
    EXPECT_NE(AnalysisEntry(block.get(), t, 5, 6), nullptr);
    EXPECT_EQ(AnalysisEntry(block.get(), t, 6, 0), nullptr) << "kind index 6";
    EXPECT_EQ(AnalysisEntry(block.get(), t, -1, 0), nullptr) << "no index";
    EXPECT_EQ(AnalysisEntry(block.get(), t, 0, 7), nullptr);
    EXPECT_EQ(AnalysisEntry(block.get(), t, 0, -1), nullptr);
  }
  // The row is kind index × 7 + frame: 2 × 7 + 3 = 17, and the last one is 5 × 7 + 6 = 41.
  EXPECT_EQ(AnalysisEntry(block.get(), AnalysisTable::kPrescan, 2, 3), block->analysis1[17]);
  EXPECT_EQ(AnalysisEntry(block.get(), AnalysisTable::kFrame, 5, 6), block->analysis3[41]);
  // Measured: the first double is not 0.0.
  uint8_t* entry = AnalysisEntry(block.get(), AnalysisTable::kReference, 1, 1);
  EXPECT_FALSE(EntryMeasured(entry));
  StoreLEDouble(entry, 1.25);
  EXPECT_TRUE(EntryMeasured(entry));
  // Negative zero has its sign bit set but compares equal to 0.0, so the test must compare the
  // value and not look for a non-zero byte.
  StoreLEDouble(entry, -0.0);
  EXPECT_FALSE(EntryMeasured(entry));
  EXPECT_FALSE(EntryMeasured(nullptr));
  // Frame 7 is the first one outside the table and gets the default focus instead of a read past
  // the end.
  EXPECT_EQ(StoredFocus(*block, 7), kDefaultFocus);
  block->focusPosition[6] = 42;
  EXPECT_EQ(StoredFocus(*block, 6), 42);
}

// Each test starts with a cleared block and the parameters of a colour-positive frame 3, whose
// stored focus of 55 can be told from the default. Action() points at params_, so a test changes
// the parameters first and then records them.
class StatisticsConditions : public ::testing::Test {
 protected:
  void SetUp() override {
    block_ = std::make_unique<ScannerPrefsBlock>();
    ResetPrefsBlock(block_.get());
    block_->focusPosition[3] = 55;
    std::memset(&params_, 0, sizeof params_);
    params_.filmFormatBit = 1;
    params_.filmKind = TVX_FILM_COLOUR_POSITIVE;
    params_.frameNumber = 3;
    params_.width = params_.height = 500;
    params_.resolution = 2700;
    params_.bytesPerSample = 1;
    params_.optionFlags = TVX_OPTION_EXPOSURE | TVX_OPTION_TONE_TABLES | TVX_OPTION_SAMPLE_COUNT |
                          TVX_OPTION_DEFECT_REMOVAL | TVX_OPTION_GRAIN_REDUCTION;
    params_.sampleCount = 4;
    params_.grainLevel = 20;
    params_.exposureRegion[2] = 77;
    params_.exposureLockFrame = 2;
  }
  TVXActionRecord Action(int32_t code) { return TVXActionRecord{code, &params_, nullptr, 0}; }
  std::unique_ptr<ScannerPrefsBlock> block_;
  TVXScanParams params_;
};

TEST_F(StatisticsConditions, TheKeptImageOfRecordA) {
  // The mode selects the record and the meaning of the result: for this one the call returns the
  // defect-removal flag, 1 here and 0 once the flag is taken away below.
  EXPECT_EQ(RecordStatisticsConditions(block_.get(), Action(TVX_ACTION_PRESCAN), kKeepRestorationImage), 1)
      << "the defect-removal flag";
  // A reference, so the checks after the second recording see the new values.
  const RestorationStatistics& a = block_->recordA;
  EXPECT_EQ(a.filmFormat, 1);
  EXPECT_EQ(a.filmKind, TVX_FILM_COLOUR_POSITIVE);
  EXPECT_EQ(a.frame, 3);
  EXPECT_EQ(a.focusPosition, 55);
  EXPECT_EQ(a.samplingCode, 4);
  EXPECT_EQ(a.defectRemoval, 1);
  EXPECT_TRUE(StatisticsMatch(*block_, TVX_FILM_COLOUR_POSITIVE, 3, kRecordRestoration));
  EXPECT_TRUE(StatisticsMatch(*block_, TVX_FILM_COLOUR_POSITIVE, 0x10003, kRecordRestoration))
      << "the low 16 bits of the frame";
  EXPECT_FALSE(StatisticsMatch(*block_, TVX_FILM_COLOUR_NEGATIVE, 3, kRecordRestoration));
  // Recording into A must leave B empty, or results of one step would be taken for those of the
  // other.
  EXPECT_FALSE(StatisticsMatch(*block_, TVX_FILM_COLOUR_POSITIVE, 3, kRecordShadowHighlight));
  // A cleared record holds kind 0 and frame 0, so a plain comparison would match here.
  EXPECT_FALSE(StatisticsMatch(*block_, 0, 0, kRecordShadowHighlight)) << "kind 0 keeps nothing";
  // The default focus when the program asks for it; no sampling code
  // without repeated sampling.
  params_.manualFocus = 1;
  // The sample count of 4 stays in the parameters. With its flag gone it must be ignored, and the
  // code becomes 1.
  params_.optionFlags &= ~uint32_t(TVX_OPTION_SAMPLE_COUNT | TVX_OPTION_DEFECT_REMOVAL);
  EXPECT_EQ(RecordStatisticsConditions(block_.get(), Action(TVX_ACTION_PRESCAN), kKeepRestorationImage), 0);
  EXPECT_EQ(a.focusPosition, kDefaultFocus);
  EXPECT_EQ(a.samplingCode, 1);
}

TEST_F(StatisticsConditions, TheKeptImageOfRecordBAndItsFinalScanFields) {
  EXPECT_EQ(RecordStatisticsConditions(block_.get(), Action(TVX_ACTION_PRESCAN), kKeepShadowImage), 1)
      << "the exposure-adjustment flag";
  RestorationStatistics& b = block_->recordB;
  EXPECT_EQ(b.exposure.exposureRegion[2], 77);
  EXPECT_EQ(b.exposure.exposureLockFrame, 2);
  EXPECT_EQ(b.exposureFlag, 1);
  EXPECT_EQ(b.defectRemoval, 1);
  EXPECT_EQ(b.samplingCode, 0) << "final scans only";
  EXPECT_EQ(b.resolution, 0);
  EXPECT_EQ(b.grainReduction, 0);
  // The same parameters are recorded again as a final scan, which now fills in the sampling code,
  // the resolution and the grain flag that the prescan left at 0.
  RecordStatisticsConditions(block_.get(), Action(TVX_ACTION_FINAL_SCAN), kKeepShadowImage);
  EXPECT_EQ(b.samplingCode, 4);
  EXPECT_EQ(b.resolution, 2700);
  EXPECT_EQ(b.grainReduction, 1);
  EXPECT_TRUE(StatisticsMatch(*block_, TVX_FILM_COLOUR_POSITIVE, 3, kRecordShadowHighlight));
}

TEST_F(StatisticsConditions, FramesAreMarkedOnlyWhereTheTablesHaveRoom) {
  // The marking modes write into per-frame tables at the frame's own index, so several frames can
  // be marked side by side, unlike the single kept image.
  RecordStatisticsConditions(block_.get(), Action(TVX_ACTION_PRESCAN), kMarkRestorationFrame);
  EXPECT_EQ(block_->recordA.frameKind[3], TVX_FILM_COLOUR_POSITIVE);
  EXPECT_EQ(block_->recordA.frameFocus[3], 55);
  EXPECT_EQ(block_->recordA.frameSampling[3], 4);
  EXPECT_EQ(block_->recordA.frameDefectRemoval[3], 1);
  EXPECT_TRUE(FrameMarked(*block_, TVX_FILM_COLOUR_POSITIVE, 3, kRecordRestoration));
  EXPECT_FALSE(FrameMarked(*block_, TVX_FILM_COLOUR_POSITIVE, 3, kRecordShadowHighlight));
  RecordStatisticsConditions(block_.get(), Action(TVX_ACTION_PRESCAN), kMarkShadowFrame);
  EXPECT_TRUE(FrameMarked(*block_, TVX_FILM_COLOUR_POSITIVE, 3, kRecordShadowHighlight));
  // Frame 7 lies outside the tables: nothing is written, nothing found.
  const Bytes before = EncodePrefsBlock(*block_);
  params_.frameNumber = 7;
  RecordStatisticsConditions(block_.get(), Action(TVX_ACTION_PRESCAN), kMarkRestorationFrame);
  RecordStatisticsConditions(block_.get(), Action(TVX_ACTION_PRESCAN), kMarkShadowFrame);
  SetDefectStatisticsKind(block_.get(), TVX_FILM_COLOUR_POSITIVE, 7);
  // Comparing the whole encoded block would reveal a stray write anywhere in it, not just next to
  // the tables.
  EXPECT_EQ(EncodePrefsBlock(*block_), before);
  EXPECT_FALSE(FrameMarked(*block_, TVX_FILM_COLOUR_POSITIVE, 7, kRecordRestoration));
  EXPECT_FALSE(HasDefectStatistics(*block_, TVX_FILM_COLOUR_POSITIVE, 7));
}

TEST_F(StatisticsConditions, DefectStatisticsLiveInTheScratchArea) {
  EXPECT_FALSE(HasDefectStatistics(*block_, TVX_FILM_COLOUR_NEGATIVE, 2));
  EXPECT_FALSE(HasDefectStatistics(*block_, 0, 2)) << "kind 0 marks nothing";
  // The film kind itself is stored for the frame, so a question with another kind fails even
  // though the frame has statistics.
  SetDefectStatisticsKind(block_.get(), TVX_FILM_COLOUR_NEGATIVE, 2);
  EXPECT_TRUE(HasDefectStatistics(*block_, TVX_FILM_COLOUR_NEGATIVE, 2));
  EXPECT_FALSE(HasDefectStatistics(*block_, TVX_FILM_COLOUR_POSITIVE, 2));
  ClearScratchArea(block_.get());
  EXPECT_FALSE(HasDefectStatistics(*block_, TVX_FILM_COLOUR_NEGATIVE, 2));
}

}  // namespace
}  // namespace tvx::scanlib
