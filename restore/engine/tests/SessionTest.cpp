// The processing interface driven by an in-memory host: validation, the
// statistics pass and its blob, processing passes through the pass-through
// phases, time slicing and the host's memory.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "BlobScrambler.h"
#include "ByteOrder.h"
#include "MORVLib.h"
#include "MorvCore.h"
#include "MorvSession.h"
#include "MorvTestHost.h"

namespace {

using morvtest::HostImage;

// Fixture for sessions driven through the public calls. A usual test runs Statistics to fill an
// image with a blob, passes that image to MakeProcessing, then calls Process. Sessions come from
// New, which records them for TearDown, so the check for leftover host blocks covers them without
// clean-up code in the test.
class SessionTest : public ::testing::Test {
 protected:
  // Tests change the shared clock, grant and allocator through accessors, so each one begins from
  // a reset host.
  void SetUp() override { morvtest::ResetHost(); }
  void TearDown() override {
    // The deletes come before the block check, because a session that is still running holds its
    // blocks until it is ended, aborted or deleted.
    for (MORVHandle h : handles_) MORVDelete(h);
    EXPECT_TRUE(morvtest::TheAllocator().live.empty()) << "blocks left with the host";
    // The tick source is set without a handle, so it outlives the sessions and has to be cleared
    // here.
    morv::SetTickSource(nullptr, nullptr);
  }

  // A null handle is passed back but not recorded, so a refused type leaves nothing for TearDown.
  // A test that deletes a handle from here itself must also take it out of handles_, or it would
  // be deleted twice.
  MORVHandle New(int32_t type = MORV_TYPE_PTZ8) {
    MORVHandle h = MORVNew(type);
    if (h) handles_.push_back(h);
    return h;
  }

  // Begin, MORVProcess until complete, End. The result of the first failing
  // call, else 0.
  static int32_t RunPass(MORVHandle h, int32_t budget, int32_t* error = nullptr,
                         uint32_t* lastPercent = nullptr) {
    // When MORVBegin fails, the early return leaves both optional outputs unwritten and does not
    // call MORVEnd.
    int32_t word = 0;
    int32_t result = MORVBegin(h, &word);
    if (result != 0) return result;
    uint32_t percent = 0;
    // The bound on the calls turns a pass that waits for rows for ever into a failed test instead
    // of a hang.
    for (int i = 0; i < 1000000 && !MORVComplete(h); ++i) {
      result = MORVProcess(h, budget, &percent, &word);
      if (result != 0) break;
    }
    // -999 is the helper's own code. It is set only when no call failed, so it does not hide an
    // error of the library.
    if (result == 0 && !MORVComplete(h)) result = -999;  // never finished
    if (lastPercent) *lastPercent = percent;
    // The error word is handed over before MORVEnd, which gets a word of its own and so cannot
    // overwrite the one from MORVProcess.
    if (error) *error = word;
    int32_t endWord = -1;
    // MORVEnd runs after a failed pass too, so the same handle can be set up again. Its result is
    // not looked at here; tests that care about it call MORVEnd themselves.
    MORVEnd(h, &endWord);
    return result;
  }

  // The statistics pass over the whole of input; the statistics image is
  // made after MORVInit as the library asks.
  int32_t Statistics(MORVHandle h, HostImage& input, HostImage& statistics, int32_t variant = 0,
                     int32_t budget = INT_MAX, int32_t resolution = 2820) {
    // The order matters: MORVInit reports the size of the statistics image, the image is made to
    // that size and described to the session, and RunPass then begins the pass.
    MORVSettings s = morvtest::BaseSettings(MORV_PASS_STATISTICS);
    s.resolution = resolution;
    // Rows count from 0, so an input of 512 rows is fully available at 511.
    s.lastAvailableInputRow = input.height - 1;
    s.statisticsInput = input.Whole();
    s.statisticsVariant = variant;
    MORVSetupInfo info{MORV_SETUP_INFO_SIZE, 0, 0, 0};
    int32_t word = 0;
    int32_t result = MORVInit(h, &s, &info, &word);
    if (result != 0) return result;
    // The caller's image is replaced, so whatever it held or was set to do, such as failing
    // writes, is lost. For a 512 x 512 input at 2820 the new size is 512 x 964.
    statistics = HostImage(info.statisticsWidth, info.statisticsHeight, 1);
    // The description is taken after the assignment, so that it refers to the caller's image with
    // its new size and samples.
    MORVImageDesc desc = statistics.Whole();
    result = MORVSetStatisticsImageInfo(h, &desc);
    if (result != 0) return result;
    return RunPass(h, budget);
  }

  // Keeps the margin and output images together with the settings that refer to them. The input
  // and statistics images stay with the caller and must outlive the passes.
  struct Processing {
    HostImage margin;
    HostImage output;
    MORVSettings settings;
  };

  // Processing settings over the whole input, with a margin image and an
  // output of the input's size.
  Processing MakeProcessing(HostImage& input, HostImage& statistics) {
    Processing p;
    // 48 more on each side length leaves a border of 24 samples all round. An input of 100 x 70
    // gets a margin image of 148 x 118.
    p.margin = HostImage(input.width + 48, input.height + 48, 3);
    p.output = HostImage(input.width, input.height, 3);
    p.settings = morvtest::BaseSettings(MORV_PASS_PROCESSING);
    MORVSettings& s = p.settings;
    s.lastAvailableInputRow = input.height - 1;
    s.processingInput = input.Whole();
    // The rectangle marks where the input lies inside the margin image: left and top 24, right and
    // bottom 24 past the input's size. For 100 x 70 that is columns 24 to 123 and rows 24 to 93.
    s.processingMargin = p.margin.Rect(24, 24, input.width + 24, input.height + 24);
    // The statistics image is described as it is now. If a later statistics pass replaces it, the
    // settings must be made again.
    s.processingStatistics = statistics.Whole();
    s.processingOutput = p.output.Whole();
    return p;
  }

  // Sets up and runs one processing pass. A failure of MORVInit is returned without beginning the
  // pass, and then *error stays as it was.
  int32_t Process(MORVHandle h, Processing& p, int32_t budget = INT_MAX,
                  int32_t* error = nullptr) {
    // The structure is returned by value from MakeProcessing, so its images may have moved since
    // the settings were filled in. Pointing at them again makes the host write into this p.
    p.settings.processingOutput.hostImage = &p.output;
    p.settings.processingMargin.hostImage = &p.margin;
    MORVSetupInfo info{MORV_SETUP_INFO_SIZE, 0, 0, 0};
    int32_t word = 0;
    const int32_t result = MORVInit(h, &p.settings, &info, &word);
    if (result != 0) return result;
    return RunPass(h, budget, error);
  }

  // Handles that TearDown must delete, newest last. The tests that delete a handle early rely on
  // that order when they call pop_back.
  std::vector<MORVHandle> handles_;
};

TEST_F(SessionTest, NewDeleteAndNullHandles) {
  // An unknown type gives a null handle, not an error code.
  EXPECT_EQ(MORVNew(205), nullptr);
  MORVHandle a = New();
  MORVHandle b = New();
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(MORVVersion(), 3);
  EXPECT_EQ(MORVLoad(), 0);
  // 5 is a marker: the later check that it is unchanged covers the null-handle calls as well as
  // MORVEnd.
  int32_t word = 5;
  EXPECT_EQ(MORVInit(nullptr, nullptr, nullptr, &word), MORV_ERR_NULL_HANDLE);
  EXPECT_EQ(MORVBegin(nullptr, &word), MORV_ERR_NULL_HANDLE);
  // A null handle counts as complete, so a host loop that runs until completion ends at once.
  EXPECT_NE(MORVComplete(nullptr), 0);
  EXPECT_EQ(MORVGetCurrentInputRow(nullptr), 0);
  EXPECT_EQ(MORVGetCurrentOutputRow(nullptr), 0);
  EXPECT_EQ(MORVGetDuration(nullptr), 0);
  EXPECT_EQ(MORVSetAvailableInputRow(nullptr, 3, &word), 0);
  MORVDelete(nullptr);
  // End on a session never begun: 0, error word untouched.
  EXPECT_EQ(MORVEnd(a, &word), 0);
  EXPECT_EQ(word, 5);
  EXPECT_EQ(MORVSetFloatParameter(a, 4, 1.0f), MORV_ERR_PARAMETER_ID);
  // A value is taken here without a range check on the result; gains out of range are reported by
  // MORVInit, as the gain test shows.
  EXPECT_EQ(MORVSetFloatParameter(a, 1, 3.0f), 0);
  // Process before Begin runs nothing.
  uint32_t percent = 7;
  EXPECT_EQ(MORVProcess(a, 100, &percent, &word), MORV_ERR_INPUT);
}

TEST_F(SessionTest, StatisticsImageMustBeTheWholeImage) {
  MORVHandle h = New();
  HostImage image(40, 30, 1);
  // No MORVInit is needed before this call: the description is judged against its own width and
  // height.
  MORVImageDesc desc = image.Whole();
  EXPECT_EQ(MORVSetStatisticsImageInfo(h, &desc), 0);
  desc.left = 1;
  EXPECT_EQ(MORVSetStatisticsImageInfo(h, &desc), MORV_ERR_STATISTICS_RECT);
  desc = image.Whole();
  // The bottom edge is exclusive: 30 covers the image's 30 rows and 29 leaves out the last.
  desc.bottom = 29;
  EXPECT_EQ(MORVSetStatisticsImageInfo(h, &desc), MORV_ERR_STATISTICS_RECT);
}

// One valid processing set-up, changed one field at a time.
TEST_F(SessionTest, ProcessingValidationCodes) {
  // The edge cases below follow from this size: for 64 x 48, a right edge of 65 and an available
  // row of 48 are each one too far.
  HostImage input(64, 48, 3);
  HostImage statistics(16, 240, 1);
  struct Case {
    const char* what;
    int32_t type;
    // A plain function pointer is enough because the lambdas capture nothing; each one gets the
    // settings as its argument.
    void (*change)(MORVSettings&);
    int32_t expected;
  };
  // The limits are met from just outside: 15 input rows where 16 are accepted, and a margin of 23
  // columns where 24 are needed. Moving the margin's bottom by one makes its rectangle 49 rows for
  // an input of 48, and leaves 23 rows below it.
  const Case cases[] = {
      {"bits", 204, [](MORVSettings& s) { s.bitsPerSample = 9; }, MORV_ERR_BITS},
      {"layout", 204, [](MORVSettings& s) { s.colourLayout = 3; }, MORV_ERR_COLOUR_LAYOUT},
      {"word 8", 204, [](MORVSettings& s) { s.mustBeOne = 0; }, MORV_ERR_WORD_8},
      {"negative", 204, [](MORVSettings& s) { s.negativeFilm = 2; }, MORV_ERR_NEGATIVE_FLAG},
      {"available row", 204, [](MORVSettings& s) { s.lastAvailableInputRow = 48; },
       MORV_ERR_INPUT},
      {"input rows", 204, [](MORVSettings& s) { s.processingInput.bottom = 15; },
       MORV_ERR_RECTANGLE},
      {"input outside", 204, [](MORVSettings& s) { s.processingInput.right = 65; },
       MORV_ERR_RECTANGLE},
      {"margin left", 204, [](MORVSettings& s) { s.processingMargin.left = 23; },
       MORV_ERR_RECTANGLE},
      {"margin bottom", 204, [](MORVSettings& s) { s.processingMargin.bottom += 1; },
       MORV_ERR_RECTANGLE},
      {"output short", 204, [](MORVSettings& s) { s.processingOutput.bottom -= 1; },
       MORV_ERR_OUTPUT_SIZE},
      {"nothing on", 204, [](MORVSettings& s) { s.levellingOn = 0; }, MORV_ERR_INPUT},
      {"zel on 203", 203, [](MORVSettings& s) { s.zelOn = 1; s.levellingOn = 0; },
       MORV_ERR_UNAVAILABLE},
      {"zel 16-bit on 204", 204, [](MORVSettings& s) { s.zelOn = 1; s.levellingOn = 0; },
       MORV_ERR_UNAVAILABLE},
      {"zel and kap", 203, [](MORVSettings& s) { s.zelOn = 1; s.kapOn = 1; }, MORV_ERR_INPUT},
      {"no callbacks", 204, [](MORVSettings& s) { s.freeProc = nullptr; }, MORV_ERR_CALLBACK},
      // The bands and tiles hold three planes; a host that sends more would
      // write past them.
      {"four planes", 204, [](MORVSettings& s) { s.processingInput.samplesPerPixel = 4; },
       MORV_ERR_RECTANGLE},
      {"output of one plane", 204, [](MORVSettings& s) { s.processingOutput.samplesPerPixel = 1; },
       MORV_ERR_RECTANGLE},
      // Extreme values: every difference and edge is taken without overflow
      // (UBSan watches natively), and sides no scan has are refused.
      {"input bottom at the least int", 204,
       [](MORVSettings& s) { s.processingInput.bottom = INT32_MIN; }, MORV_ERR_RECTANGLE},
      {"input top at the largest int", 204,
       [](MORVSettings& s) { s.processingInput.top = INT32_MAX; }, MORV_ERR_RECTANGLE},
      {"input height at the least int", 204,
       [](MORVSettings& s) { s.processingInput.height = INT32_MIN; }, MORV_ERR_RECTANGLE},
      {"input right at the largest int, left at the least", 204,
       [](MORVSettings& s) {
         // The difference of these two is 4,294,967,295, which does not fit 32 bits and would wrap
         // to -1, so the width has to be worked out in a wider type.
         s.processingInput.right = INT32_MAX;
         s.processingInput.left = INT32_MIN;
       },
       MORV_ERR_RECTANGLE},
      {"margin height at the least int", 204,
       [](MORVSettings& s) { s.processingMargin.height = INT32_MIN; }, MORV_ERR_RECTANGLE},
      {"margin width at the least int", 204,
       [](MORVSettings& s) { s.processingMargin.width = INT32_MIN; }, MORV_ERR_RECTANGLE},
      {"input wider than any scan", 204, [](MORVSettings& s) { s.processingInput.width = 16385; },
       MORV_ERR_RECTANGLE},
      {"margin taller than any scan", 204,
       [](MORVSettings& s) { s.processingMargin.height = 16385; }, MORV_ERR_RECTANGLE},
      {"output bottom at the least int", 204,
       [](MORVSettings& s) { s.processingOutput.bottom = INT32_MIN; }, MORV_ERR_OUTPUT_SIZE},
      {"output top at the largest int", 204,
       [](MORVSettings& s) { s.processingOutput.top = INT32_MAX; }, MORV_ERR_OUTPUT_SIZE},
      {"statistics image wider than any scan", 204,
       [](MORVSettings& s) { s.processingStatistics.width = INT32_MAX; }, MORV_ERR_BLOB},
      {"statistics image top at the largest int", 204,
       [](MORVSettings& s) { s.processingStatistics.top = INT32_MAX; }, MORV_ERR_BLOB},
  };
  for (const Case& c : cases) {
    // The reset inside the loop gives each case a fresh allocator record, so the check at the end
    // concerns this case alone.
    morvtest::ResetHost();
    MORVHandle h = New(c.type);
    Processing p = MakeProcessing(input, statistics);
    // One phase has to be on for the base settings to be valid. It is set before the change, so
    // that a case can turn it off again.
    p.settings.levellingOn = 1;
    c.change(p.settings);
    p.settings.processingOutput.hostImage = &p.output;
    MORVSetupInfo info{12, 0, 0, 0};
    int32_t word = 0;
    EXPECT_EQ(MORVInit(h, &p.settings, &info, &word), c.expected) << c.what;
    // A refused set-up must leave no block with the host, even before the handle is deleted.
    EXPECT_TRUE(morvtest::TheAllocator().live.empty()) << c.what;
  }
}

TEST_F(SessionTest, StatisticsValidationCodes) {
  struct Case {
    const char* what;
    int32_t width, height, variant, type;
    int32_t expected;
  };
  // The least size depends on the variant: 511 rows are one short for variant 0, while variant 2
  // takes 16 x 16 and refuses 15 columns. The type decides too, since 202 does not offer variant 2
  // at all.
  const Case cases[] = {
      {"511 rows for variant 0", 512, 511, 0, 204, MORV_ERR_RECTANGLE},
      {"16 x 16 for variant 2 (8-bit)", 16, 16, 2, 204, 0},
      {"15 columns for variant 2", 15, 16, 2, 204, MORV_ERR_RECTANGLE},
      {"variant 5", 16, 16, 5, 204, MORV_ERR_VARIANT},
      {"variant 2 on 202", 16, 16, 2, 202, MORV_ERR_UNAVAILABLE},
  };
  for (const Case& c : cases) {
    morvtest::ResetHost();
    MORVHandle h = New(c.type);
    HostImage input(c.width, c.height, 3);
    MORVSettings s = morvtest::BaseSettings(MORV_PASS_STATISTICS);
    s.bitsPerSample = 8;
    s.lastAvailableInputRow = c.height - 1;
    s.statisticsInput = input.Whole();
    s.statisticsVariant = c.variant;
    MORVSetupInfo info{12, 0, 0, 0};
    int32_t word = 0;
    EXPECT_EQ(MORVInit(h, &s, &info, &word), c.expected) << c.what;
    // The session was not begun here, and MORVEnd accepts that, so accepted and refused cases
    // share the same clean-up.
    MORVEnd(h, &word);
    MORVDelete(h);
    // New put this handle last in the list; removing it keeps TearDown from deleting it a second
    // time.
    handles_.pop_back();
    EXPECT_TRUE(morvtest::TheAllocator().live.empty()) << c.what;
  }
}

TEST_F(SessionTest, GainsBandMemoryAndBeginTwice) {
  HostImage input(64, 48, 3);
  HostImage statistics(16, 240, 1);
  MORVHandle h = New();
  Processing p = MakeProcessing(input, statistics);
  p.settings.levellingOn = 1;
  MORVSetupInfo info{12, 0, 0, 0};
  int32_t word = 0;

  // Setting the gain succeeds and the next MORVInit refuses it, so a host learns of a bad gain at
  // set-up and not here.
  ASSERT_EQ(MORVSetFloatParameter(h, 2, 2.5f), 0);
  EXPECT_EQ(MORVInit(h, &p.settings, &info, &word), MORV_ERR_GAIN);
  // Without the defaults the refused gain would stay in the session and fail the set-ups that
  // follow.
  EXPECT_EQ(MORVUseDefaultParameters(h), 0);

  // The statistics image is read before band memory is asked for: give it a
  // valid blob from a real statistics pass first.
  HostImage statsInput(512, 512, 3);
  morvtest::FillPattern(statsInput, 1);
  ASSERT_EQ(Statistics(h, statsInput, statistics), 0);
  // The statistics pass replaced the 16 x 240 image with a larger one, so the old description in
  // the settings no longer fits and the settings are made anew.
  p = MakeProcessing(input, statistics);
  p.settings.levellingOn = 1;

  // A failure reported by the host gives the callback code, with the host's own result in the
  // error word. A grant that succeeds but is too small gives the memory code instead.
  morvtest::TheGrant().result = 6;
  EXPECT_EQ(MORVInit(h, &p.settings, &info, &word), MORV_ERR_CALLBACK);
  EXPECT_EQ(word, 6);
  morvtest::TheGrant().result = 0;
  morvtest::TheGrant().choice = 3;  // one byte short of the minimum
  EXPECT_EQ(MORVInit(h, &p.settings, &info, &word), MORV_ERR_MEMORY);
  morvtest::TheGrant().choice = 0;
  // The refusals above leave the session usable: the same handle can be set up again without
  // MORVEnd.
  ASSERT_EQ(MORVInit(h, &p.settings, &info, &word), 0);
  ASSERT_EQ(MORVBegin(h, &word), 0);
  // Once begun, a session refuses a second MORVBegin and a new MORVInit until MORVEnd.
  EXPECT_EQ(MORVBegin(h, &word), MORV_ERR_BEGUN);
  EXPECT_EQ(MORVInit(h, &p.settings, &info, &word), MORV_ERR_BEGUN);
  EXPECT_EQ(MORVEnd(h, &word), 0);
}

TEST_F(SessionTest, SettingsLengthAndSetupInfoCapacity) {
  HostImage input(512, 512, 3);
  MORVHandle h = New();
  MORVSettings s = morvtest::BaseSettings(MORV_PASS_STATISTICS);
  s.lastAvailableInputRow = 511;
  s.statisticsInput = input.Whole();
  int32_t word = 0;

  // A record of 40 bytes: the callbacks and everything after are not taken.
  MORVSetupInfo info{12, 0, 0, 0};
  // The length tells the library how much of the record the host filled in. With 40 bytes the
  // callbacks count as absent although the structure holds them.
  s.length = 40;
  EXPECT_EQ(MORVInit(h, &s, &info, &word), MORV_ERR_CALLBACK);
  s.length = MORV_SETTINGS_SIZE;

  // Capacity 16: 16 bytes cleared, length 12, the size behind.
  uint8_t record[32];
  // The 0xEE filling shows which bytes the library wrote, zeros included.
  std::memset(record, 0xEE, sizeof record);
  // The first 16 bits are the record's capacity on the way in and the length filled on the way
  // out.
  tvx::StoreLE16(record, 16);
  ASSERT_EQ(MORVInit(h, &s, reinterpret_cast<MORVSetupInfo*>(record), &word), 0);
  EXPECT_EQ(tvx::LoadLE16(record), 12);
  EXPECT_EQ(tvx::LoadLE32(record + 4), 512u);
  // 81,920 entries of 12 bytes and the fixed 3,708 make 986,748 bytes. A row of 512 samples holds
  // 1,024 bytes, which gives 963.6 rows, rounded up to 964.
  EXPECT_EQ(tvx::LoadLE32(record + 8), 964u);  // 3708 + (65536 + 128 x 128) x 12 bytes
  for (int i = 12; i < 16; ++i) EXPECT_EQ(record[i], 0);
  EXPECT_EQ(record[16], 0xEE);

  // Capacity 6: nothing written past byte 6.
  std::memset(record, 0xEE, sizeof record);
  tvx::StoreLE16(record, 6);
  ASSERT_EQ(MORVInit(h, &s, reinterpret_cast<MORVSetupInfo*>(record), &word), 0);
  EXPECT_EQ(tvx::LoadLE16(record), 6);
  // With room for 6 bytes, just the low half of the 32-bit width is delivered; 512 fits in it. The
  // length reported is 6, not 12.
  EXPECT_EQ(tvx::LoadLE16(record + 4), 512u);
  for (int i = 6; i < 32; ++i) EXPECT_EQ(record[i], 0xEE) << i;
}

TEST_F(SessionTest, StatisticsPassWritesAScrambledBlob) {
  HostImage input(512, 512, 3);
  morvtest::FillPattern(input, 7);
  HostImage statistics;
  MORVHandle h = New();
  ASSERT_EQ(Statistics(h, input, statistics), 0);
  ASSERT_EQ(statistics.width, 512);
  ASSERT_EQ(statistics.height, 964);
  // The whole image goes to the host in a single write.
  EXPECT_EQ(statistics.writes, 1);

  // The samples are 16 bits wide, so the byte copy is twice as long as the sample count.
  // Unscrambling works on the copy and leaves the image as it was.
  std::vector<uint8_t> bytes(statistics.samples.size() * 2);
  std::memcpy(bytes.data(), statistics.samples.data(), bytes.size());
  // Scrambled: the marker is not readable as it stands.
  EXPECT_NE(tvx::LoadLE32(bytes.data()), 0x40400000u);
  morv::UnscrambleBlob(bytes.data(), bytes.size());
  EXPECT_EQ(tvx::LoadLE32(bytes.data()), 0x40400000u);  // 3.0f
  EXPECT_EQ(bytes[4], 3);
  EXPECT_EQ(bytes[5], 16);
  EXPECT_EQ(tvx::LoadLE32(bytes.data() + 8), 65536u);
  EXPECT_EQ(tvx::LoadLE16(bytes.data() + 16), 2820);
  EXPECT_EQ(tvx::LoadLE16(bytes.data() + 22), 128);  // 512 x 0.25
  // This is 12 less than the downsized side of 128, the same margin that leaves 52 of 64 at 5400
  // ppi.
  EXPECT_EQ(tvx::LoadLE16(bytes.data() + 18), 116);
  EXPECT_EQ(tvx::LoadLE16(bytes.data() + 3552), 12);  // core mode of type 204
  // The blob is 986748 bytes; the rest of the statistics image is cleared.
  const size_t size = 3708 + (65536 + 128 * 128) * 3 * 4;
  // The image has 964 x 1,024 = 987,136 bytes, so the loop covers the 388 bytes after the blob.
  for (size_t i = size; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(MORVGetCurrentOutputRow(h), 512);
}

TEST_F(SessionTest, StatisticsWriteFailureStopsThePass) {
  HostImage input(512, 512, 3);
  HostImage statistics;
  MORVHandle h = New();
  MORVSettings s = morvtest::BaseSettings(MORV_PASS_STATISTICS);
  s.lastAvailableInputRow = 511;
  s.statisticsInput = input.Whole();
  MORVSetupInfo info{12, 0, 0, 0};
  int32_t word = 0;
  ASSERT_EQ(MORVInit(h, &s, &info, &word), 0);
  // The steps are written out here because the Statistics helper makes its own image and would
  // drop the failure set on this one.
  statistics = HostImage(info.statisticsWidth, info.statisticsHeight, 1);
  statistics.failWrites = 3;
  MORVImageDesc desc = statistics.Whole();
  ASSERT_EQ(MORVSetStatisticsImageInfo(h, &desc), 0);
  ASSERT_EQ(MORVBegin(h, &word), 0);
  uint32_t percent = 0;
  int32_t result = 0;
  while (!MORVComplete(h) && result == 0) result = MORVProcess(h, INT_MAX, &percent, &word);
  EXPECT_EQ(result, MORV_ERR_CALLBACK);
  EXPECT_EQ(word, 3);
  // A failed pass counts as complete, so a host loop ends; a further MORVProcess repeats the error
  // instead of going on.
  EXPECT_NE(MORVComplete(h), 0);
  EXPECT_EQ(MORVProcess(h, INT_MAX, &percent, &word), MORV_ERR_CALLBACK);
  EXPECT_EQ(MORVEnd(h, &word), 0);
  EXPECT_EQ(word, 3);
  // The blocks are back after MORVEnd already, before the handle is deleted.
  EXPECT_TRUE(morvtest::TheAllocator().live.empty());
}

// Local colour alone runs the pass-through phase: the output is the input,
// or its inversion.
TEST_F(SessionTest, ProcessingPassThroughDeliversTheInput) {
  HostImage input(300, 200, 3);
  // The pattern is held to 4095, the largest 12-bit sample, to match the bit depth set below.
  morvtest::FillPattern(input, 11, 4095);
  HostImage statsInput(512, 512, 3);
  HostImage statistics;
  MORVHandle h = New();
  ASSERT_EQ(Statistics(h, statsInput, statistics), 0);

  Processing p = MakeProcessing(input, statistics);
  p.settings.bitsPerSample = 12;
  p.settings.levellingOn = 1;
  uint32_t percent = 0;
  // The set-up record and the error word are optional: null is accepted for both.
  ASSERT_EQ(MORVInit(h, &p.settings, nullptr, nullptr), 0);
  int32_t word = 0;
  ASSERT_EQ(RunPass(h, INT_MAX, &word, &percent), 0);
  EXPECT_EQ(percent, 100u);
  EXPECT_EQ(p.output.samples, input.samples);

  p.settings.invertOutput = 1;
  // The same session runs another pass after the first has ended, and this one overwrites the
  // output.
  ASSERT_EQ(Process(h, p), 0);
  for (size_t i = 0; i < input.samples.size(); ++i) {
    // Inversion is taken from the 12-bit maximum, so 0 becomes 4095 and 4095 becomes 0.
    ASSERT_EQ(p.output.samples[i], 4095 - input.samples[i]) << i;
  }
}

// Grain reduction builds the mirrored margin image and runs its tiles on the
// overlapped grid over it.
TEST_F(SessionTest, GrainReductionBuildsTheMarginImage) {
  HostImage input(100, 70, 3);
  morvtest::FillPattern(input, 5);
  HostImage statsInput(512, 512, 3);
  HostImage statistics;
  MORVHandle h = New();
  ASSERT_EQ(Statistics(h, statsInput, statistics), 0);
  Processing p = MakeProcessing(input, statistics);
  p.settings.pyxOn = 1;
  p.settings.pyxLevel = 40;
  ASSERT_EQ(Process(h, p), 0);
  // Margins mirror the edge rows and columns, the edge sample repeated.
  for (int c = 0; c < 3; ++c) {
    // The arguments are plane, row and column. A margin column x left of the image takes input
    // column 23 - x: 23 takes 0 and 0 takes 23. Rows above it follow the same rule.
    EXPECT_EQ(p.margin.at(c, 24, 23), input.at(c, 0, 0));
    EXPECT_EQ(p.margin.at(c, 24, 0), input.at(c, 0, 23));
    EXPECT_EQ(p.margin.at(c, 23, 30), input.at(c, 0, 6));
    EXPECT_EQ(p.margin.at(c, 0, 30), input.at(c, 23, 6));
    EXPECT_EQ(p.margin.at(c, 70 + 24, 30 + 24), input.at(c, 69, 30));
    // Beyond the far edges the count runs back from the last sample. Margin row 117 is 23 past the
    // first mirrored row, 94, and takes 69 - 23 = 46; column 147 is 23 past 124 and takes 99 - 23
    // = 76.
    EXPECT_EQ(p.margin.at(c, 70 + 47, 147), input.at(c, 46, 76));
    // A corner is mirrored in both directions.
    EXPECT_EQ(p.margin.at(c, 0, 0), input.at(c, 23, 23));
  }
}

// Mirroring reads 24 rows inward: grain reduction refuses fewer.
TEST_F(SessionTest, GrainReductionNeedsTwentyFourRows) {
  HostImage statsInput(512, 512, 3);
  HostImage statistics;
  MORVHandle h = New();
  ASSERT_EQ(Statistics(h, statsInput, statistics, 3), 0);  // variant 3: no variant 0 left over
  // 16 rows would do for an input as such, 23 is one short for the mirror, and 24 is the least
  // accepted.
  for (int32_t rows : {16, 23, 24}) {
    HostImage input(40, rows, 3);
    Processing p = MakeProcessing(input, statistics);
    p.settings.pyxOn = 1;
    p.settings.processingOutput.hostImage = &p.output;
    MORVSetupInfo info{12, 0, 0, 0};
    int32_t word = 0;
    EXPECT_EQ(MORVInit(h, &p.settings, &info, &word), rows < 24 ? MORV_ERR_RECTANGLE : 0) << rows;
  }
}

TEST_F(SessionTest, ResultsDoNotDependOnTheTimeBudget) {
  HostImage statsInput(512, 512, 3);
  morvtest::FillPattern(statsInput, 21);
  HostImage input(130, 90, 3);
  morvtest::FillPattern(input, 22);
  std::vector<uint16_t> firstStatistics, firstOutput, firstMargin;
  // Budget 0 with a clock that stands still runs whole passes in one call;
  // budget 1 with a clock that moves on every reading yields after every
  // tile row.
  const struct {
    int32_t budget;
    uint32_t clockStep;
  } runs[] = {{INT_MAX, 1}, {0, 0}, {1, 1}, {3, 1}, {50, 1}};
  // The first run, with an unlimited budget, provides the reference; the others must match it
  // sample for sample.
  for (const auto& run : runs) {
    const int32_t budget = run.budget;
    morvtest::ResetHost();
    morvtest::TheClock().step = run.clockStep;
    morvtest::TheGrant().choice = 0;  // smallest bands: many half switches
    // Each run has its own session and images, so nothing carries over from a run with another
    // budget.
    MORVHandle h = New();
    HostImage statistics;
    ASSERT_EQ(Statistics(h, statsInput, statistics, 0, budget), 0) << budget;
    Processing p = MakeProcessing(input, statistics);
    p.settings.pyxOn = 1;
    p.settings.kapOn = 1;
    ASSERT_EQ(Process(h, p, budget), 0) << budget;
    if (firstStatistics.empty()) {
      firstStatistics = statistics.samples;
      firstOutput = p.output.samples;
      firstMargin = p.margin.samples;
    } else {
      EXPECT_EQ(statistics.samples, firstStatistics) << budget;
      EXPECT_EQ(p.output.samples, firstOutput) << budget;
      // The margin image is compared as well, because a slip there might not show in the output.
      EXPECT_EQ(p.margin.samples, firstMargin) << budget;
    }
    EXPECT_TRUE(morvtest::TheAllocator().live.empty()) << budget;
  }
}

TEST_F(SessionTest, BudgetsAreCheckedBeforeEachStepAndAfterEachTileRow) {
  HostImage statsInput(512, 512, 3);
  MORVHandle h = New();
  MORVSettings s = morvtest::BaseSettings(MORV_PASS_STATISTICS);
  s.lastAvailableInputRow = 511;
  s.statisticsInput = statsInput.Whole();
  MORVSetupInfo info{12, 0, 0, 0};
  int32_t word = 0;
  ASSERT_EQ(MORVInit(h, &s, &info, &word), 0);
  HostImage statistics(info.statisticsWidth, info.statisticsHeight, 1);
  MORVImageDesc desc = statistics.Whole();
  ASSERT_EQ(MORVSetStatisticsImageInfo(h, &desc), 0);
  ASSERT_EQ(MORVBegin(h, &word), 0);
  morvtest::TheClock().step = 0;  // time stands still: the first step always starts
  uint32_t percent = 0;
  // A budget of 0 still lets the first step start. With the clock at rest no time is used up, so
  // the whole pass runs in this one call.
  ASSERT_EQ(MORVProcess(h, 0, &percent, &word), 0);
  EXPECT_NE(MORVComplete(h), 0);  // with no time passing, nothing yields
  EXPECT_EQ(percent, 100u);
  MORVEnd(h, &word);

  // Every reading of the clock moves it 1 ms on: a budget of 1 ms starts
  // one step per call, which yields after its first tile row.
  morvtest::TheClock().step = 1;
  // After MORVEnd the handle is set up again, and the statistics image is described again before
  // the second MORVBegin.
  ASSERT_EQ(MORVInit(h, &s, &info, &word), 0);
  ASSERT_EQ(MORVSetStatisticsImageInfo(h, &desc), 0);
  ASSERT_EQ(MORVBegin(h, &word), 0);
  int calls = 0;
  uint32_t previous = 0;
  // The limit of 10,000 calls keeps a pass that makes no progress from hanging the test.
  while (!MORVComplete(h) && calls < 10000) {
    ASSERT_EQ(MORVProcess(h, 1, &percent, &word), 0);
    // Progress may stand still between calls but must not go back.
    EXPECT_GE(percent, previous);
    previous = percent;
    ++calls;
  }
  // Seven phases of 32 tile rows, one tile row per call.
  EXPECT_EQ(calls, 7 * 32);
  // The duration comes from the same clock, which moved during the pass.
  EXPECT_GT(MORVGetDuration(h), 0);
  MORVEnd(h, &word);
}

// The statistics pass waits for the rows its band needs; the processing
// pass for all input rows.
TEST_F(SessionTest, PassesWaitForInputRows) {
  HostImage statsInput(512, 512, 3);
  MORVHandle h = New();
  MORVSettings s = morvtest::BaseSettings(MORV_PASS_STATISTICS);
  // Rows 0 to 10 are ready, 11 in all, which is too few for the first band.
  s.lastAvailableInputRow = 10;
  s.statisticsInput = statsInput.Whole();
  MORVSetupInfo info{12, 0, 0, 0};
  int32_t word = 0;
  ASSERT_EQ(MORVInit(h, &s, &info, &word), 0);
  HostImage statistics(info.statisticsWidth, info.statisticsHeight, 1);
  MORVImageDesc desc = statistics.Whole();
  ASSERT_EQ(MORVSetStatisticsImageInfo(h, &desc), 0);
  ASSERT_EQ(MORVBegin(h, &word), 0);
  // 9 is a marker: the call must write the percentage even when it does no work.
  uint32_t percent = 9;
  ASSERT_EQ(MORVProcess(h, INT_MAX, &percent, &word), 0);
  EXPECT_EQ(percent, 0u);
  // Waiting is not an error: MORVProcess returns 0, the pass stays incomplete and the host's image
  // has not been read. The host has to announce more rows before calling again, or its loop makes
  // no progress.
  EXPECT_EQ(MORVComplete(h), 0);
  EXPECT_EQ(statsInput.reads, 0);
  ASSERT_EQ(MORVSetAvailableInputRow(h, 511, &word), 0);
  ASSERT_EQ(MORVProcess(h, INT_MAX, &percent, &word), 0);
  EXPECT_NE(MORVComplete(h), 0);
  EXPECT_EQ(percent, 100u);
  MORVEnd(h, &word);

  HostImage input(64, 48, 3);
  Processing p = MakeProcessing(input, statistics);
  p.settings.levellingOn = 1;
  // One row short of the 48: the processing pass does not start on part of the input, so it waits
  // until row 47 is announced.
  p.settings.lastAvailableInputRow = 46;
  ASSERT_EQ(MORVInit(h, &p.settings, &info, &word), 0);
  ASSERT_EQ(MORVBegin(h, &word), 0);
  ASSERT_EQ(MORVProcess(h, INT_MAX, &percent, &word), 0);
  EXPECT_EQ(MORVComplete(h), 0);
  MORVSetAvailableInputRow(h, 47, &word);
  ASSERT_EQ(MORVProcess(h, INT_MAX, &percent, &word), 0);
  EXPECT_NE(MORVComplete(h), 0);
  MORVEnd(h, &word);
}

// The statistics pass's image with extreme values, changed one field at a
// time from a valid 512 x 512 set-up.
TEST_F(SessionTest, StatisticsExtremeFrameValues) {
  struct Case {
    const char* what;
    // The available row is passed along with the image, because it is checked against the same
    // height.
    void (*change)(MORVImageDesc&, int32_t& lastAvailable);
    int32_t expected;
  };
  const Case cases[] = {
      {"valid", [](MORVImageDesc&, int32_t&) {}, 0},
      {"bottom at the least int", [](MORVImageDesc& d, int32_t&) { d.bottom = INT32_MIN; },
       MORV_ERR_RECTANGLE},
      {"top at the largest int", [](MORVImageDesc& d, int32_t&) { d.top = INT32_MAX; },
       MORV_ERR_RECTANGLE},
      {"left at the least int", [](MORVImageDesc& d, int32_t&) { d.left = INT32_MIN; },
       MORV_ERR_RECTANGLE},
      {"height at the least int",
       [](MORVImageDesc& d, int32_t& last) {
         // Here the available row is lowered to 0, and the next case leaves it at 511. Both must
         // give the rectangle code, whichever way the row compares with the height.
         d.height = INT32_MIN;
         last = 0;
       },
       MORV_ERR_RECTANGLE},
      {"height at the least int, a later row available",
       [](MORVImageDesc& d, int32_t&) { d.height = INT32_MIN; }, MORV_ERR_RECTANGLE},
      {"wider than any scan",
       [](MORVImageDesc& d, int32_t&) {
         // Width and right edge move together, so the rectangle still lies inside the image and
         // the size limit alone refuses it.
         d.width = 70000;
         d.right = 70000;
       },
       MORV_ERR_RECTANGLE},
      {"taller than any scan",
       [](MORVImageDesc& d, int32_t&) {
         d.height = 16385;
         d.bottom = 16385;
       },
       MORV_ERR_RECTANGLE},
  };
  HostImage input(512, 512, 3);
  for (const Case& c : cases) {
    morvtest::ResetHost();
    MORVHandle h = New(204);
    MORVSettings s = morvtest::BaseSettings(MORV_PASS_STATISTICS);
    s.statisticsInput = input.Whole();
    s.lastAvailableInputRow = 511;
    // The change is made to the description in the settings; the input image that the cases share
    // stays as it is.
    c.change(s.statisticsInput, s.lastAvailableInputRow);
    MORVSetupInfo info{12, 0, 0, 0};
    int32_t word = 0;
    EXPECT_EQ(MORVInit(h, &s, &info, &word), c.expected) << c.what;
    MORVEnd(h, &word);
    MORVDelete(h);
    handles_.pop_back();
    EXPECT_TRUE(morvtest::TheAllocator().live.empty()) << c.what;
  }
}

TEST_F(SessionTest, BlobRejections) {
  HostImage statsInput(512, 512, 3);
  HostImage input(64, 48, 3);
  MORVHandle h = New();
  HostImage statistics;
  // At 5400 ppi the downsized interior is 64 - 12 = 52 < 58.
  ASSERT_EQ(Statistics(h, statsInput, statistics, 0, INT_MAX, 5400), 0);
  // The statistics pass itself succeeds at this resolution. The small interior is refused later,
  // when a phase that needs it is set up.
  Processing p = MakeProcessing(input, statistics);
  p.settings.kapOn = 1;
  p.settings.processingOutput.hostImage = &p.output;
  MORVSetupInfo info{12, 0, 0, 0};
  int32_t word = 0;
  EXPECT_EQ(MORVInit(h, &p.settings, &info, &word), MORV_ERR_BLOB_TOO_SMALL);
  p.settings.kapOn = 0;
  p.settings.pyxOn = 1;  // grain reduction alone takes any size
  EXPECT_EQ(MORVInit(h, &p.settings, &info, &word), 0);

  // A damaged statistics image.
  statistics.samples[0] ^= 0x1234;
  EXPECT_EQ(MORVInit(h, &p.settings, &info, &word), MORV_ERR_BLOB);
  // The same exclusive-or again restores the sample, so the later cases work with an intact blob.
  statistics.samples[0] ^= 0x1234;
  // A statistics image that cannot even hold the fixed part.
  HostImage tiny(4, 2, 1);
  // 4 x 2 samples are 16 bytes, far below the 3,708 of the fixed part.
  p.settings.processingStatistics = tiny.Whole();
  EXPECT_EQ(MORVInit(h, &p.settings, &info, &word), MORV_ERR_BLOB);
  // A read failure: -16 with the host's result.
  p.settings.processingStatistics = statistics.Whole();
  statistics.failReads = 2;
  EXPECT_EQ(MORVInit(h, &p.settings, &info, &word), MORV_ERR_CALLBACK);
  // The error word carries the host's result, 2, which tells a failed read from a damaged blob.
  EXPECT_EQ(word, 2);
}

TEST_F(SessionTest, BlobCutShortIsRejectedByTheProcessingPass) {
  HostImage statsInput(512, 512, 3);
  HostImage input(64, 48, 3);
  MORVHandle h = New();
  HostImage statistics;
  ASSERT_EQ(Statistics(h, statsInput, statistics), 0);
  // Keep the rows of the fixed part only: the header announces tables and
  // an image that the statistics image no longer holds.
  HostImage cut(statistics.width, 8, 1);
  // Eight rows of 1,024 bytes hold 8,192, enough for the fixed part of 3,708 but not for the
  // 986,748 that the whole blob takes.
  std::copy(statistics.samples.begin(), statistics.samples.begin() + cut.samples.size(),
            cut.samples.begin());
  Processing p = MakeProcessing(input, cut);
  p.settings.kapOn = 1;
  int32_t word = 0;
  EXPECT_EQ(Process(h, p, INT_MAX, &word), MORV_ERR_BLOB);
}

// A host that stops in the middle: MORVAbort, or MORVDelete of a running
// session, returns every block.
TEST_F(SessionTest, AbortAndDeleteMidPassReturnEveryBlock) {
  HostImage statsInput(512, 512, 3);
  for (bool abort : {true, false}) {
    morvtest::ResetHost();
    // The handle is made without New, because the test deletes it itself and TearDown must not do
    // so again.
    MORVHandle h = MORVNew(MORV_TYPE_PTZ8);
    MORVSettings s = morvtest::BaseSettings(MORV_PASS_STATISTICS);
    s.lastAvailableInputRow = 511;
    s.statisticsInput = statsInput.Whole();
    MORVSetupInfo info{12, 0, 0, 0};
    int32_t word = 0;
    ASSERT_EQ(MORVInit(h, &s, &info, &word), 0);
    HostImage statistics(info.statisticsWidth, info.statisticsHeight, 1);
    MORVImageDesc desc = statistics.Whole();
    ASSERT_EQ(MORVSetStatisticsImageInfo(h, &desc), 0);
    ASSERT_EQ(MORVBegin(h, &word), 0);
    uint32_t percent = 0;
    // Forty calls of 1 ms stop in the middle of the pass, which takes 224 calls when each clock
    // reading adds 1 ms. The check that follows makes sure there really are blocks to give back.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(MORVProcess(h, 1, &percent, &word), 0);
    EXPECT_FALSE(morvtest::TheAllocator().live.empty());  // band and phase buffers held
    if (abort) {
      EXPECT_EQ(MORVAbort(h, &word), 0);
    }
    MORVDelete(h);
    EXPECT_TRUE(morvtest::TheAllocator().live.empty()) << (abort ? "abort" : "delete");
  }
}

TEST_F(SessionTest, AllocationFailureDuringThePass) {
  HostImage statsInput(512, 512, 3);
  MORVHandle h = New();
  HostImage statistics;
  morvtest::TheAllocator().failAfter = 3;  // band, then two phase buffers
  // A failed allocation in mid-pass is reported as a callback error, not with the memory code that
  // a small band grant gives. TearDown then checks that the blocks obtained before it were
  // returned.
  EXPECT_EQ(Statistics(h, statsInput, statistics), MORV_ERR_CALLBACK);
}

TEST(TileGrid, ExamplesOfThePasses) {
  // Tiles are 16 samples wide and high here: 512 / 16 = 32 each way, and 32 x 32 = 1,024.
  morv::TileGrid g = morv::ComputeTileGrid(false, true, 0, 512, 512);
  EXPECT_EQ(g.tileRows, 32);
  EXPECT_EQ(g.tilesEvenRow, 32);
  EXPECT_EQ(g.tileCount, 1024);

  // On the overlapped grid 32 plain rows become 4 x 32 - 3 = 125. Of these 63 are even and 62 odd,
  // with 63 and 61 tiles each, so the count is 3,969 + 3,782 = 7,751.
  g = morv::ComputeTileGrid(true, true, 0, 512, 512);
  EXPECT_EQ(g.tileRows, 125);
  EXPECT_EQ(g.tilesEvenRow, 63);
  EXPECT_EQ(g.tilesOddRow, 61);
  EXPECT_EQ(g.tileCount, 63 * 63 + 61 * 62);

  // Sides that 16 does not divide get one more, partial tile: 1,000 is 62 tiles and 8 samples, 600
  // is 37 rows and 8. The remainders are the last steps.
  g = morv::ComputeTileGrid(false, false, 7, 1000, 600);
  EXPECT_EQ(g.tileRows, 38);
  EXPECT_EQ(g.tilesEvenRow, 63);
  EXPECT_EQ(g.lastTileStep, 8);
  EXPECT_EQ(g.lastBandStep, 8);

  // 100 / 16 = 6.25 gives 7 tiles and 40 / 16 = 2.5 gives 3 rows.
  g = morv::ComputeTileGrid(false, true, 3, 100, 40);  // type 3 rounds up
  EXPECT_EQ(g.tileRows, 3);
  EXPECT_EQ(g.tilesEvenRow, 7);

  // 570 is 35 whole tiles and 10 samples. The 10 holds one step of 8, which adds one row to 4 x 35
  // - 3 = 137 and makes 138.
  g = morv::ComputeTileGrid(true, false, 4, 560, 570);  // (570 mod 16) / 8 = 1 more row
  EXPECT_EQ(g.tileRows, 4 * 35 - 3 + 1);
}

}  // namespace
