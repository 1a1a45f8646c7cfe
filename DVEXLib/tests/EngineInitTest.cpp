/*
 * Each test starts from ValidRecord, changes the few fields it is about, runs SetUp on a newly
 * built engine, and checks the return code and what set-up derived from the record. The derived
 * values are read back through the engine's accessors, the DVEXResult, the frame records and
 * ProcessCoreParams. Several tests call SetUp twice on one engine to pin down what survives and
 * what is rebuilt. The last tests need no set-up: they cover the frame record table, the processor
 * clock and the defect percentage.
 */
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ByteOrder.h"
#include "CDVEXThreadQuentarPtz8.h"
#include "DvexTestRecords.h"
#include "ToneTableInverse.h"

namespace {

// Construct is a second step after new and can fail. In that case the engine is destroyed here and
// a null pointer comes back, so a non-null result is an engine that is ready for SetUp.
std::unique_ptr<CDVEXThreadQuentarPtz8> NewEngine() {
    std::unique_ptr<CDVEXThreadQuentarPtz8> engine(new CDVEXThreadQuentarPtz8);
    if (engine && !engine->Construct()) engine.reset();
    return engine;
}

// The expected shift is the container width minus the sample depth when samples are top-aligned,
// and 0 otherwise. 14 bits in 2 bytes give 16 - 14 = 2. 10 bits in 1 byte give 8 - 10 = -2, so the
// sign carries the direction.
struct ShiftCase {
    int32_t bits;
    uint16_t bytes;
    int32_t topAligned;
    int32_t shift;
};

class SampleShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(SampleShift, FollowsDepthAndContainer) {
    const ShiftCase c = GetParam();
    auto engine = NewEngine();
    DVEXInitRecord r = ValidRecord();
    r.bitsPerSample = c.bits;
    r.bytesPerSample = c.bytes;
    r.topAligned = c.topAligned;
    DVEXResult result{};
    result.size = DVEX_RESULT_SIZE;
    ASSERT_EQ(engine->SetUp(&r, &result), 0);
    EXPECT_EQ(engine->SampleShift(), c.shift);
    // The flag follows any non-zero shift, negative ones included: both 2 and -2 must set it.
    // Comparing two booleans keeps the check independent of the mask's bit position.
    EXPECT_EQ((engine->Selector() & DVEX_SELECT_SHIFT) != 0, c.shift != 0);
    EXPECT_EQ((engine->Selector() & DVEX_SELECT_ONE_BYTE) != 0, c.bytes == 1);
}

INSTANTIATE_TEST_SUITE_P(Depths, SampleShift,
                         ::testing::Values(ShiftCase{14, 2, 1, 2}, ShiftCase{8, 1, 1, 0},
                                           ShiftCase{8, 2, 1, 8}, ShiftCase{10, 2, 1, 6},
                                           ShiftCase{12, 2, 1, 4}, ShiftCase{16, 2, 1, 0},
                                           ShiftCase{10, 1, 1, -2}, ShiftCase{16, 1, 1, -8},
                                           ShiftCase{12, 2, 0, 0}));

TEST(EngineInit, FillsCoreParameterBlockAndTuning) {
    auto engine = NewEngine();
    DVEXInitRecord r = ValidRecord();
    // Width, level, resolution and film type differ from ValidRecord's 100, 5, 4000 and negative.
    // A block filled with fixed values instead of the record's would therefore fail below.
    r.width = 5328;
    r.inputBufferRows = 2;
    r.outputBufferRows = 2;
    r.level = 7;
    r.resolution = 2400;
    r.negativeFilm = 0;
    DVEXResult result{};
    ASSERT_EQ(engine->SetUp(&r, &result), 0);
    // The block is reached without the engine, so it has to be read after the SetUp under test and
    // before another one refills it.
    const SDCCoreParams& block = ProcessCoreParams();
    EXPECT_EQ(block.bits, 16);
    EXPECT_EQ(block.resolution, 2400);
    EXPECT_EQ(block.inputFormat, 2);
    EXPECT_EQ(block.outputFormat, 1);
    EXPECT_EQ(block.width, 5328);
    EXPECT_EQ(block.height, 100);
    EXPECT_FLOAT_EQ(block.coefficientB, 0.15f);
    EXPECT_FLOAT_EQ(block.coefficientA, 0.1f);  // positive film
    EXPECT_FLOAT_EQ(block.darkFraction, 0.1f);
    EXPECT_FLOAT_EQ(block.brightFraction, 0.3f);
    EXPECT_EQ(block.active, 1);
    EXPECT_EQ(block.level, 7);
    EXPECT_EQ(block.guardMode, 1);
    EXPECT_EQ(block.borderCountLimit, 8);
    EXPECT_FLOAT_EQ(block.transmissionFloor, 0.02f);
    // The high, middle and low sets are all checked after a single set-up at 2400 dpi. The block
    // carries the three sets and their thresholds together, rather than one set picked for the
    // resolution.
    EXPECT_FLOAT_EQ(block.high.p[6], -1000000.0f);
    EXPECT_EQ(block.highThreshold, 3037);
    EXPECT_FLOAT_EQ(block.middle.p[0], 1.5f);
    EXPECT_EQ(block.middleThreshold, 2025);
    EXPECT_FLOAT_EQ(block.low.p[0], 3.0f);
    EXPECT_FLOAT_EQ(block.smoothingSelector[2], 2.0f);
    // The core's own copy derives the maximum value.
    EXPECT_EQ(engine->Core()->Algorithm()->Params().maximumValue, 65535);
    EXPECT_EQ(engine->Core()->WorkMode(), CDVEXCore::kRows);
}

TEST(EngineInit, NegativeFilmTakesItsDefaultsAndDensities) {
    auto engine = NewEngine();
    DVEXInitRecord r = ValidRecord();
    r.frame = 3;
    DVEXResult result{};
    ASSERT_EQ(engine->SetUp(&r, &result), 0);
    // Set-up writes its defaults into the record that r.frame names. They are starting values and
    // not a measurement, which is why valid stays 0.
    const DVEXFrameInfo* info = engine->FrameInfo(3);
    EXPECT_EQ(info->valid, 0);
    EXPECT_FLOAT_EQ(info->a, 0.15f);
    EXPECT_FLOAT_EQ(info->b, 0.15f);
    // 4.07 % and 20.74 % of full scale on the 16-bit density scale.
    EXPECT_NEAR(info->c, 46618.7867f, 0.01f);
    EXPECT_NEAR(info->d, 56239.6546f, 0.01f);
    // The frame still needs an estimate: the converter gathers blocks.
    EXPECT_EQ(engine->Converter()->BlockCount(), 12u);
}

// A frame measured at 16 bits and reused in a 12-bit correction-only run:
// its densities move to the 12-bit scale and the ratio sums restart.
TEST(EngineInit, ValidFrameRecordIsRescaledToTheNewDepth) {
    // The record is filled in before SetUp and read through the same pointer afterwards, so the
    // test also relies on set-up updating frame records in place. The non-zero w1 and w2 make
    // their reset visible.
    auto engine = NewEngine();
    DVEXFrameInfo* info = engine->FrameRecord(0);
    const double k16 = 65535.0 / std::log10(65536.0);
    const double k12 = 4095.0 / std::log10(4096.0);
    info->valid = 1;
    info->a = 0.2f;
    info->b = 0.0f;
    info->bits = 16;
    info->c = float(k16 * std::log10(1.0 + 4095.0));
    info->d = float(k16 * std::log10(1.0 + 16383.0));
    info->w1 = 5.0f;
    info->w2 = 1.0f;
    DVEXInitRecord r = ValidRecord();
    r.bitsPerSample = 12;
    DVEXResult result{};
    ASSERT_EQ(engine->SetUp(&r, &result), 0);
    EXPECT_EQ(info->bits, 12);
    // The level has to be scaled, not the density. Level 4095 at 16 bits has density 49151.25; on
    // the 12-bit scale it is level 4095 / 16 = 255.9, whose density is about 2,732. Dividing the
    // density itself by 16 would give about 3,072.
    EXPECT_NEAR(info->c, k12 * std::log10(1.0 + 4095.0 / 16.0), 0.05);
    EXPECT_NEAR(info->d, k12 * std::log10(1.0 + 16383.0 / 16.0), 0.05);
    EXPECT_EQ(info->w1, 0.0f);
    EXPECT_EQ(info->w2, 0.0f);
    // Negative film defaults to 0.15, so 0.2 shows that the measured value of a valid record takes
    // precedence.
    EXPECT_FLOAT_EQ(ProcessCoreParams().coefficientA, 0.2f);
    // A valid record needs no estimate: no statistics buffers.
    EXPECT_EQ(engine->Converter()->BlockCount(), 0u);

    // A statistics pass starts the frame afresh.
    r.statisticsPass = 1;
    // The record is still valid from the first half, with a at 0.2. The checks after this set-up
    // therefore show that a statistics pass discards a usable measurement and returns to the film
    // default.
    r.afterStatistics = 1;
    r.inputBufferRows = 100;
    ASSERT_EQ(engine->SetUp(&r, &result), 0);
    EXPECT_EQ(info->valid, 0);
    EXPECT_FLOAT_EQ(info->a, 0.15f);
}

// Expected sizes are for 100 columns. An interleaved row is width x channels x bytes: 100 x 4 x 2
// = 800 in and 100 x 3 x 2 = 600 out. A planar row counts one plane, 100 x 2 = 200, whatever the
// number of channels.
struct LayoutCase {
    int32_t inputFormat, outputFormat, inputInterleaved, outputInterleaved;
    uint16_t bytes;
    uint32_t inputRowBytes, outputRowBytes;
};

class RowLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RowLayout, GivesRowAndBufferBytes) {
    const LayoutCase c = GetParam();
    auto engine = NewEngine();
    DVEXInitRecord r = ValidRecord();
    r.inputFormat = c.inputFormat;
    r.outputFormat = c.outputFormat;
    r.inputInterleaved = c.inputInterleaved;
    r.outputInterleaved = c.outputInterleaved;
    r.bytesPerSample = c.bytes;
    r.bitsPerSample = c.bytes == 1 ? 8 : 16;
    // The two row counts differ so that a buffer size computed from the wrong side's count fails.
    r.inputBufferRows = 10;
    r.outputBufferRows = 5;
    DVEXResult result{};
    result.size = DVEX_RESULT_SIZE;
    ASSERT_EQ(engine->SetUp(&r, &result), 0);
    EXPECT_EQ(result.inputRowBytes, c.inputRowBytes);
    EXPECT_EQ(result.inputBufferBytes, 10 * c.inputRowBytes);
    EXPECT_EQ(result.outputRowBytes, c.outputRowBytes);
    EXPECT_EQ(result.outputBufferBytes, 5 * c.outputRowBytes);
    // The image size is height times row bytes, so for planar input it covers a single plane: 100
    // x 200 = 20,000 bytes.
    EXPECT_EQ(engine->InputImageBytes(), 100u * c.inputRowBytes);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RowLayout,
                         ::testing::Values(LayoutCase{2, 1, 1, 1, 2, 800, 600},
                                           LayoutCase{2, 1, 0, 0, 2, 200, 200},
                                           LayoutCase{4, 3, 1, 1, 2, 400, 200},
                                           LayoutCase{4, 3, 1, 0, 1, 200, 100},
                                           LayoutCase{2, 3, 1, 1, 1, 400, 100}));

// The layouts obey two relations. Fine bins shifted left by fineShift cover the sample range, as
// in 8192 << 3 = 65536 at 16 bits. Each coarse bin spans 2^6 = 64 fine bins, as in 128 x 64 =
// 8192. Up to 10 bits every level has its own fine bin.
TEST(EngineInit, HistogramLayoutFollowsDepth) {
    const struct {
        int32_t bits;
        CDVEXThread::HistogramLayout layout;
    } cases[] = {{8, {0, 256, 4, 6}},    {10, {0, 1024, 16, 6}}, {12, {1, 2048, 32, 6}},
                 {14, {2, 4096, 64, 6}}, {16, {3, 8192, 128, 6}}};
    for (const auto& c : cases) {
        auto engine = NewEngine();
        DVEXInitRecord r = ValidRecord();
        r.bitsPerSample = c.bits;
        DVEXResult result{};
        ASSERT_EQ(engine->SetUp(&r, &result), 0) << c.bits;
        const auto& h = engine->Histogram();
        EXPECT_EQ(h.fineShift, c.layout.fineShift) << c.bits;
        EXPECT_EQ(h.fineBins, c.layout.fineBins) << c.bits;
        EXPECT_EQ(h.coarseBins, c.layout.coarseBins) << c.bits;
        EXPECT_EQ(h.coarseShift, c.layout.coarseShift) << c.bits;
    }
}

TEST(EngineInit, NormalisationWindowWidensAbove2025Dpi) {
    // 2025 itself still takes the narrow window. The pair type is spelled out on the first element
    // because the element type of the list is deduced from it; the bare braces that follow are
    // converted to it.
    for (auto [dpi, window] : {std::pair<uint16_t, int32_t>{2025, 19}, {2026, 33}, {4000, 33}}) {
        auto engine = NewEngine();
        DVEXInitRecord r = ValidRecord();
        r.resolution = dpi;
        DVEXResult result{};
        ASSERT_EQ(engine->SetUp(&r, &result), 0);
        EXPECT_EQ(engine->NormalisationWindow(), window) << dpi;
        // ValidRecord leaves normaliseInfrared at 0, so window and level are expected to be set
        // even when normalisation is off.
        EXPECT_FLOAT_EQ(engine->NormalisationLevel(), 0.95f * 65535.0f);
    }
}

// A tone table whose offset sits in its last bytes, handed to two set-ups
// in a row: both must read the same offset, and the table stays as it was.
TEST(EngineInit, ToneTablesAreReadNotWritten) {
    std::vector<uint8_t> table(kToneTableBytes);
    for (uint32_t i = 0; i < kToneTableBytes; ++i) table[i] = uint8_t(i >> 7);
    // The offset is big-endian, so 300 is stored as 00 00 01 2C. Swapping it in place would make a
    // second read see 2C 01 00 00, or 738,263,040. All four slots share this table, so such a
    // write could already show within one set-up.
    tvx::StoreBE32(table.data() + kToneTableBytes - 4, 300);
    const std::vector<uint8_t> before = table;
    auto engine = NewEngine();
    DVEXInitRecord r = ValidRecord();
    r.useToneTables = 1;
    for (int k = 0; k < 4; ++k) r.toneTables[k] = table.data();
    DVEXResult result{};
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(engine->SetUp(&r, &result), 0);
        EXPECT_EQ(engine->ToneOffsets()[0], 300.0f) << "run " << run;
        EXPECT_EQ(engine->ToneOffsets()[3], 300.0f) << "run " << run;
        EXPECT_EQ(engine->ToneOffsets()[4], 0.0f) << "no table, no offset";
        // The table holds i >> 7, so the value 10 fills indices 1280 to 1407. The expected inverse
        // is 1280 + 64.5 = 1344.5, less the offset of 300, which is 1044.5.
        EXPECT_FLOAT_EQ(engine->InverseToneTables()[256 + 10], 128.0f * 10 + 64.5f - 300.0f);
        EXPECT_NE(engine->Selector() & DVEX_SELECT_TONE, 0);
        ASSERT_EQ(table, before) << "run " << run;
    }
}

// Records that no buffer layout can serve are refused before anything is
// set up, after the field checks.
TEST(EngineInit, RefusesBuffersThatCannotBeDescribedOrQueued) {
    struct Case {
        uint32_t inputRows, outputRows, width;
        int32_t statistics;
        int32_t code;
    };
    // The size limit itself is accepted: 16,384 rows of 131,072 bytes are exactly 2^31 and pass,
    // while one row more is refused. 6,000,000 rows of 800 bytes are 4.8 billion, past 32 bits,
    // where a wrapped product could look small enough.
    for (const Case& c : {Case{0, 8, 100, 0, DVEX_ERR_INPUT_BUFFERS},
                          Case{8, 0, 100, 0, DVEX_ERR_OUTPUT_BUFFERS},
                          Case{1, 8, 100, 1, 0},                       // 100 buffers fit
                          Case{1, 8, 101, 1, 0},
                          Case{1, 100, 100, 1, 0},
                          Case{6000000, 8, 100, 0, DVEX_ERR_INPUT_BUFFERS},
                          // Within 32 bits but past 2 GB: 16,385 rows of 131,072 input
                          // bytes, 21,846 rows of 98,304 output bytes
                          Case{16385, 8, 16384, 0, DVEX_ERR_INPUT_BUFFERS},
                          Case{8, 21846, 16384, 0, DVEX_ERR_OUTPUT_BUFFERS},
                          Case{16384, 8, 16384, 0, 0}}) {
        auto engine = NewEngine();
        DVEXInitRecord r = ValidRecord();
        r.inputBufferRows = c.inputRows;
        r.outputBufferRows = c.outputRows;
        r.width = c.width;
        r.statisticsPass = c.statistics;
        r.afterStatistics = c.statistics;
        DVEXResult result{};
        EXPECT_EQ(engine->SetUp(&r, &result), c.code) << c.inputRows << "/" << c.outputRows;
        if (c.code != 0) {
            EXPECT_EQ(engine->Core(), nullptr);
            EXPECT_EQ(engine->Converter(), nullptr);
        }
    }
    // More buffers than a queue's 100 slots would have to stay queued.
    auto engine = NewEngine();
    DVEXInitRecord r = ValidRecord();
    r.height = 1000;
    r.inputBufferRows = 1;
    r.statisticsPass = 1;
    // With a correction pass to follow, the statistics pass cannot give its rows back, so all 1000
    // one-row buffers would be held at once.
    r.afterStatistics = 1;
    DVEXResult result{};
    EXPECT_EQ(engine->SetUp(&r, &result), DVEX_ERR_INPUT_BUFFERS);
    EXPECT_EQ(engine->Core(), nullptr);
}

// Sizes no scan of this system produces are refused before anything is
// sized by them; the largest side taken still sets up.
TEST(EngineInit, RefusesSidesNoScanProduces) {
    struct Case {
        uint32_t width, height;
        int32_t code;
    };
    // 16,384 is the largest side taken. The values from 0x80000000 up would turn negative if read
    // as signed. When both sides are too large the width code is returned, which fixes the order
    // of the two checks.
    for (const Case& c : {Case{16384, 16384, 0}, Case{5328, 7920, 0},
                          Case{16385, 100, DVEX_ERR_WIDTH}, Case{100, 16385, DVEX_ERR_HEIGHT},
                          Case{300000000, 100, DVEX_ERR_WIDTH},
                          Case{100, 0xFFFFFFFFu, DVEX_ERR_HEIGHT},
                          Case{0x80000000u, 0x80000000u, DVEX_ERR_WIDTH}}) {
        auto engine = NewEngine();
        DVEXInitRecord r = ValidRecord();
        r.width = c.width;
        r.height = c.height;
        // Normalisation is on so that the accepted sizes are also tried with the infrared
        // background work requested.
        r.normaliseInfrared = 1;
        DVEXResult result{};
        result.size = DVEX_RESULT_SIZE;
        EXPECT_EQ(engine->SetUp(&r, &result), c.code) << c.width << " x " << c.height;
        if (c.code != 0) {
          EXPECT_EQ(engine->Core(), nullptr);
        }
    }
}

// The base engine's core wrapper has no algorithm of its own to make.
TEST(EngineInit, BaseEngineHasNoAlgorithmCore) {
    std::unique_ptr<CDVEXThread> engine(new CDVEXThread);
    ASSERT_TRUE(engine->Construct());
    DVEXInitRecord r = ValidRecord();
    DVEXResult result{};
    EXPECT_EQ(engine->SetUp(&r, &result), DVEX_ERR_ROW_MISSING);
    EXPECT_EQ(engine->Core(), nullptr);
    EXPECT_EQ(result.size, 0) << "the result is written only on success";
}

TEST(EngineInit, RefusedRecordLeavesNoSetUpBehind) {
    auto engine = NewEngine();
    DVEXInitRecord r = ValidRecord();
    DVEXResult result{};
    // The first set-up has to succeed, so that there is a core and a converter for the refused one
    // to remove.
    ASSERT_EQ(engine->SetUp(&r, &result), 0);
    ASSERT_NE(engine->Core(), nullptr);
    r.level = 11;
    EXPECT_EQ(engine->SetUp(&r, &result), DVEX_ERR_LEVEL);
    EXPECT_EQ(engine->Core(), nullptr);
    EXPECT_EQ(engine->Converter(), nullptr);
}

TEST(FrameRecords, ResizingKeepsExistingRecordsAndResetsNewOnes) {
    auto engine = NewEngine();
    ASSERT_EQ(engine->MaxFrameCount(), 64u);
    // Record 1 is the last one that survives shrinking to two, so an off-by-one in the copy would
    // lose it.
    engine->FrameRecord(1)->a = 0.25f;
    engine->FrameRecord(1)->valid = 1;
    ASSERT_EQ(engine->SetMaxFrameCount(2), 0);
    ASSERT_EQ(engine->SetMaxFrameCount(10), 0);
    EXPECT_EQ(engine->MaxFrameCount(), 10u);
    EXPECT_EQ(engine->FrameInfo(1)->a, 0.25f);
    EXPECT_EQ(engine->FrameInfo(1)->valid, 1);
    EXPECT_EQ(engine->FrameInfo(5)->valid, 0);
    EXPECT_EQ(engine->FrameInfo(10), nullptr);
    ASSERT_EQ(engine->ClearAllFrameInfo(), 0);
    EXPECT_EQ(engine->FrameInfo(1)->valid, 0);
    // A count of zero is accepted and leaves no records. Frame 0 of ValidRecord is then out of
    // range, and SetUp refuses it.
    ASSERT_EQ(engine->SetMaxFrameCount(0), 0);
    EXPECT_EQ(engine->FrameInfo(0), nullptr);
    DVEXInitRecord r = ValidRecord();
    DVEXResult result{};
    EXPECT_EQ(engine->SetUp(&r, &result), DVEX_ERR_FRAME);
}

// The clock runs at 1000 ticks a second on Windows and a million on Linux:
// about 50 ms of processor time must read as about 50 ms on both.
TEST(Duration, CountsMillisecondsAtTheClocksOwnRate) {
    auto engine = NewEngine();
    EXPECT_EQ(engine->GetDuration(), 0);
    ProcessorClock clock;
    clock.Start();
    const std::clock_t start = std::clock();
    // volatile keeps the loop from being optimised away, so processor time really is spent.
    volatile double sink = 0;
    while (std::clock() - start < CLOCKS_PER_SEC / 20)
        for (int i = 0; i < 10000; ++i) sink = sink + std::sqrt(double(i));
    clock.Stop();
    const int32_t first = clock.Milliseconds();
    // The bounds are loose for coarse ticks but still catch a wrong rate: 50,000 Linux ticks taken
    // as milliseconds would read 50,000, and 50 Windows ticks divided by 1000 would read 0.
    EXPECT_GE(first, 40);
    EXPECT_LT(first, 1000);
    // A second stop finds no open interval: nothing is counted twice.
    const std::clock_t later = std::clock();
    while (std::clock() - later < CLOCKS_PER_SEC / 50) sink = sink + 1.0;
    clock.Stop();
    EXPECT_EQ(clock.Milliseconds(), first);
    clock.Reset();
    EXPECT_EQ(clock.Milliseconds(), 0);
}

// The percentage rises linearly from 0 at a ratio of 20 to 100 at 370 and is clamped outside that
// range. For 195 it is (195 - 20) / 350 = 50 %.
TEST(EngineDefects, DefectPercentFromRatio) {
    const struct {
        float ratio;
        int32_t percent;
    } cases[] = {{0.0f, 0}, {20.0f, 0}, {195.0f, 50}, {370.0f, 100}, {1000.0f, 100}};
    auto engine = NewEngine();
    for (const auto& c : cases) EXPECT_EQ(engine->DefectPercentFor(c.ratio), c.percent) << c.ratio;
}

}  // namespace
