// Whole runs through an engine, driven as the scanner library drives it:
// set-up, Begin, then a loop that queues the buffers the engine asks for,
// calls Process and takes back the buffers it has finished with. Frames are
// synthetic RGBI with known dust and scratches and a clean reference.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CDVEXCoreQuentarPtz8.h"
#include "CDVEXQueue.h"
#include "CDVEXThreadQuentarPtz8.h"
#include "DvexTestRecords.h"
#include "SyntheticFrame.h"
#include "WorkerPool.h"

namespace engine_run_test {
namespace {

std::unique_ptr<CDVEXThread> NewEngine() {
    std::unique_ptr<CDVEXThread> engine(new CDVEXThreadQuentarPtz8);
    EXPECT_TRUE(engine->Construct());
    return engine;
}

// 16-bit RGBI in, 16-bit RGB out, both interleaved, bits at the bottom.
DVEXInitRecord FrameRecord(int32_t width, int32_t height, uint32_t inputRows,
                           uint32_t outputRows) {
    DVEXInitRecord r = ValidRecord();
    r.topAligned = 0;
    r.width = uint32_t(width);
    r.height = uint32_t(height);
    r.inputBufferRows = inputRows;
    r.outputBufferRows = outputRows;
    r.negativeFilm = 0;
    return r;
}

struct RunOutcome {
    int32_t setUp = 0, begin = 0, process = 0;  // codes
    bool completed = false;
    bool askedForOutput = false;
    int32_t inputReturned = 0, outputReturned = 0;
    int32_t inputReturnedInStatistics = 0;
    int32_t bands = 0;  // column bands of the frame's correction pass
    std::vector<uint16_t> output;  // interleaved, outputChannels per pixel
};

// Drives one run. Buffers are windows of caller-owned whole images; the
// engine only ever sees them through the queues. With overflowFirst the
// first output buffer is the library's overflow, replaced by the caller's
// buffer once the engine asks for more.
RunOutcome Drive(CDVEXThread& engine, const DVEXInitRecord& record, const std::vector<uint16_t>& input,
          bool overflowFirst = false) {
    RunOutcome run;
    DVEXResult result{};
    result.size = DVEX_RESULT_SIZE;
    run.setUp = engine.SetUp(&record, &result);
    if (run.setUp != 0) return run;
    run.begin = engine.Begin(result.minInputBuffers, result.minOutputBuffers);
    if (run.begin != 0) return run;
    run.bands = engine.ActiveBands();
    const int32_t inChannels = record.inputFormat == DVEX_INPUT_RGB_INFRARED ? 4 : 2;
    const int32_t outChannels = record.outputFormat == DVEX_OUTPUT_RGB ? 3 : 1;
    run.output.assign(size_t(record.width) * record.height * outChannels, 0);
    uint8_t* in = reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(input.data()));
    uint8_t* out = reinterpret_cast<uint8_t*>(run.output.data());
    uint32_t nextIn = 0, nextOut = 0;
    bool overflowPending = false;
    auto addresses = [](uint8_t* base, int32_t channels, void** table) {
        for (int32_t k = 0; k < 8; ++k) table[k] = k < channels ? base + 2 * k : nullptr;
    };
    for (int32_t guard = 0; guard < 1000000; ++guard) {
        void* table[8];
        while (engine.NeedInputBuff()) {
            addresses(in + size_t(nextIn) * result.inputBufferBytes, inChannels, table);
            if (!engine.QueueInputBuff(table)) break;
            ++nextIn;
        }
        while (engine.NeedOutputBuff()) {
            run.askedForOutput = true;
            if (overflowFirst && nextOut == 0 && !overflowPending) {
                if (!engine.MakeOverflowOutputBuff()) break;
                overflowPending = true;
                break;
            }
            addresses(out + size_t(nextOut) * result.outputBufferBytes, outChannels, table);
            if (!engine.QueueOutputBuff(table)) break;
            overflowPending = false;
            ++nextOut;
        }
        // The caller's buffer replaces the overflow once rows went into it.
        if (overflowPending && engine.CurrentOutputRow() > 0) {
            addresses(out, outChannels, table);
            if (!engine.QueueOutputBuff(table)) break;
            overflowPending = false;
            nextOut = 1;
        }
        const int32_t code = engine.Process();
        if (code != 0) {
            run.process = code;
            break;
        }
        void* back[8];
        while (!overflowPending && engine.DequeueOutputBuff(back)) ++run.outputReturned;
        while (engine.DequeueInputBuff(back)) {
            ++run.inputReturned;
            if (engine.Pass() == 1) ++run.inputReturnedInStatistics;
        }
        if (engine.Complete()) {
            run.completed = true;
            break;
        }
    }
    while (true) {
        void* back[8];
        if (engine.DequeueOutputBuff(back)) {
            ++run.outputReturned;
            continue;
        }
        if (engine.DequeueInputBuff(back)) {
            ++run.inputReturned;
            continue;
        }
        break;
    }
    engine.End();
    return run;
}

// Mean absolute error against the clean frame, in 16-bit levels, over the
// colour channels of the pixels a selector picks.
struct Errors {
    double insideBefore = 0, insideAfter = 0, outside = 0, outsideWorst = 0;
    size_t insideCount = 0, outsideCount = 0;
};

Errors Measure(const SyntheticFrame& f, const std::vector<uint16_t>& output) {
    // Pixels within two of a defect may be touched by the median pass and
    // by the defect's own soft estimate; "outside" is beyond that.
    std::vector<uint8_t> near(f.defect.size(), 0);
    for (int32_t y = 0; y < f.height; ++y)
        for (int32_t x = 0; x < f.width; ++x) {
            if (!f.defect[size_t(y) * f.width + x]) continue;
            for (int32_t dy = -2; dy <= 2; ++dy)
                for (int32_t dx = -2; dx <= 2; ++dx) {
                    const int32_t yy = y + dy, xx = x + dx;
                    if (yy >= 0 && xx >= 0 && yy < f.height && xx < f.width)
                        near[size_t(yy) * f.width + xx] = 1;
                }
        }
    Errors e;
    for (size_t i = 0; i < f.defect.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            const double clean = f.clean[i * 4 + k];
            const double after = std::fabs(double(output[i * 3 + k]) - clean);
            if (f.defect[i]) {
                e.insideBefore += std::fabs(double(f.dirty[i * 4 + k]) - clean);
                e.insideAfter += after;
            } else if (!near[i]) {
                e.outside += after;
                e.outsideWorst = std::max(e.outsideWorst, after);
            }
        }
        if (f.defect[i]) ++e.insideCount;
        else if (!near[i]) ++e.outsideCount;
    }
    if (e.insideCount) e.insideBefore /= 3.0 * e.insideCount, e.insideAfter /= 3.0 * e.insideCount;
    if (e.outsideCount) e.outside /= 3.0 * e.outsideCount;
    return e;
}

// ---------------------------------------------------------------------------
// Queue
// ---------------------------------------------------------------------------

TEST(Queue, HundredSlotsThenRefuses) {
    CDVEXQueue q;
    q.Setup(1, 8, 1, 1000);
    uint8_t buffer[8];
    void* table[8] = {buffer};
    for (int i = 0; i < 100; ++i) ASSERT_EQ(q.Push(table), 1) << i;
    EXPECT_EQ(q.Push(table), 0);
    EXPECT_EQ(q.Count(), 100);
}

// A buffer goes back only when all its rows are released; the last buffer
// of the image holds only the rows that remain.
TEST(Queue, PopsAfterReleaseAndAddressesRowsInsideBuffers) {
    CDVEXQueue q;
    q.Setup(4, 10, 2, 10);  // 10 rows in buffers of 4: 4 + 4 + 2
    uint8_t a[40], b[40], c[40];
    void* ta[8] = {a, a + 2};
    void* tb[8] = {b, b + 2};
    void* tc[8] = {c, c + 2};
    ASSERT_EQ(q.Push(ta), 1);
    ASSERT_EQ(q.Push(tb), 1);
    void* row[8] = {};
    ASSERT_EQ(q.RowAddresses(5, row), 1);
    EXPECT_EQ(row[0], b + 10);
    EXPECT_EQ(row[1], b + 12);
    EXPECT_EQ(q.RowAddresses(8, row), 0) << "not queued";
    void* out[8] = {};
    q.Release(3);
    EXPECT_EQ(q.Pop(out), 0);
    EXPECT_EQ(q.RowAddresses(2, row), 0) << "released";
    q.Release(1);
    ASSERT_EQ(q.Pop(out), 1);
    EXPECT_EQ(out[0], a);
    ASSERT_EQ(q.Push(tc), 1);
    q.Release(100);  // clamped to the pending rows
    EXPECT_EQ(q.Released(), 12);
    EXPECT_EQ(q.Pending(), 0);
    ASSERT_EQ(q.Pop(out), 1);
    ASSERT_EQ(q.Pop(out), 1) << "the 2-row last buffer";
    EXPECT_EQ(out[0], c);
    EXPECT_EQ(q.Pop(out), 0);
}

// Rows written into the overflow move into the caller's buffer that takes
// its place; an overflow at the head is dropped, never handed out.
TEST(Queue, OverflowRowsMoveIntoTheReplacingBuffer) {
    CDVEXQueue q;
    q.Setup(2, 6, 3, 4);
    ASSERT_EQ(q.MakeOverflow(), 1);
    EXPECT_EQ(q.MakeOverflow(), 0) << "one at a time";
    void* row[8] = {};
    ASSERT_EQ(q.RowAddresses(1, row), 1);
    EXPECT_EQ(static_cast<uint8_t*>(row[1]) - static_cast<uint8_t*>(row[0]), 2);
    std::memset(row[0], 0x5A, 6);
    uint8_t mine[12] = {};
    void* table[8] = {mine, mine + 2, mine + 4};
    ASSERT_EQ(q.Push(table), 1);
    EXPECT_EQ(q.HasOverflow(), 0);
    EXPECT_EQ(q.Count(), 1);
    EXPECT_EQ(mine[6], 0x5A);
    EXPECT_EQ(mine[11], 0x5A);
    ASSERT_EQ(q.RowAddresses(1, row), 1);
    EXPECT_EQ(row[0], mine + 6);

    CDVEXQueue dropped;
    dropped.Setup(2, 6, 3, 4);
    ASSERT_EQ(dropped.MakeOverflow(), 1);
    dropped.Release(2);
    void* out[8] = {};
    EXPECT_EQ(dropped.Pop(out), 0);
    EXPECT_EQ(dropped.HasOverflow(), 0);
    EXPECT_EQ(dropped.Count(), 0);
}

// ---------------------------------------------------------------------------
// Runs
// ---------------------------------------------------------------------------

// Statistics only, the whole image in one buffer: one input buffer, no
// output buffer, the buffer back as soon as its rows are read, and a valid
// frame record at the end.
TEST(EngineRun, StatisticsOnlyRun) {
    SyntheticFrame::Options o;
    o.width = 96, o.height = 80, o.specks = 0, o.scratches = 0;
    const SyntheticFrame f = SyntheticFrame::Make(o);
    auto engine = NewEngine();
    DVEXInitRecord r = FrameRecord(f.width, f.height, uint32_t(f.height), 8);
    r.statisticsPass = 1;
    r.afterStatistics = 2;
    DVEXResult result{};
    result.size = DVEX_RESULT_SIZE;
    ASSERT_EQ(engine->SetUp(&r, &result), 0);
    EXPECT_EQ(result.minInputBuffers, 1);
    EXPECT_EQ(result.minOutputBuffers, 0);
    const RunOutcome run = Drive(*engine, r, f.clean);
    EXPECT_TRUE(run.completed);
    EXPECT_FALSE(run.askedForOutput);
    EXPECT_EQ(run.inputReturned, 1);
    const DVEXFrameInfo* info = engine->FrameInfo(0);
    EXPECT_EQ(info->valid, 1);
    EXPECT_EQ(info->bits, 16);
    EXPECT_GT(info->s3, 0.0);
}

// Statistics then correction in one run: every input row stays queued
// through the statistics pass, and the correction pass rereads them from
// row 0. Strips of 7 and 5 rows do not divide the height.
TEST(EngineRun, StatisticsThenCorrectionKeepsRowsQueued) {
    SyntheticFrame::Options o;
    o.width = 72, o.height = 67, o.specks = 0, o.scratches = 0;
    const SyntheticFrame f = SyntheticFrame::Make(o);
    auto engine = NewEngine();
    DVEXInitRecord r = FrameRecord(f.width, f.height, 7, 5);
    r.statisticsPass = 1;
    r.afterStatistics = 1;
    const RunOutcome run = Drive(*engine, r, f.clean);
    ASSERT_TRUE(run.completed) << run.process;
    EXPECT_EQ(run.inputReturnedInStatistics, 0);
    EXPECT_EQ(run.inputReturned, 10);
    EXPECT_EQ(run.outputReturned, 14);
    EXPECT_EQ(engine->FrameInfo(0)->valid, 1);
}

// Clean film passes unchanged but for the density round trip, and 64 rows
// in give 64 rows out (the core's seven rows of delay are flushed).
TEST(EngineRun, CleanFilmPassesThroughTheRoundTrip) {
    SyntheticFrame::Options o;
    o.width = 64, o.height = 64, o.specks = 0, o.scratches = 0;
    const SyntheticFrame f = SyntheticFrame::Make(o);
    for (uint32_t rows : {1u, 64u, 9u}) {
        auto engine = NewEngine();
        const DVEXInitRecord r = FrameRecord(f.width, f.height, rows, rows);
        const RunOutcome run = Drive(*engine, r, f.clean);
        ASSERT_TRUE(run.completed) << rows;
        EXPECT_EQ(engine->CurrentOutputRow(), 64);
        EXPECT_EQ(run.outputReturned, int32_t((64 + rows - 1) / rows));
        double worst = 0;
        for (size_t i = 0; i < size_t(64 * 64); ++i)
            for (int k = 0; k < 3; ++k) {
                const double v = f.clean[i * 4 + k];
                worst = std::max(worst, std::fabs(run.output[i * 3 + k] - v));
            }
        // One density unit is k / (v ln 10) levels: about 3 at 20,000.
        EXPECT_LE(worst, 8.0) << rows;


    }
}

// The quality figures: dust and scratches in, error against the clean frame
// inside and outside the defects out, for each resolution class.
class Quality : public ::testing::TestWithParam<int32_t> {};

TEST_P(Quality, DefectsAreFilledAndCleanFilmKept) {
    SyntheticFrame::Options o;
    o.width = 200, o.height = 150, o.seed = 7;
    const SyntheticFrame f = SyntheticFrame::Make(o);
    auto engine = NewEngine();
    DVEXInitRecord r = FrameRecord(f.width, f.height, 16, 11);
    r.resolution = uint16_t(GetParam());
    r.statisticsPass = 1;
    r.afterStatistics = 1;
    const RunOutcome run = Drive(*engine, r, f.dirty);
    ASSERT_TRUE(run.completed);
    const Errors e = Measure(f, run.output);
    std::printf("[ quality  ] %d dpi: %zu defect pixels, mean error inside %.0f -> %.0f levels "
                "(%.1f %%), outside %.2f (worst %.0f) over %zu pixels\n",
                GetParam(), e.insideCount, e.insideBefore, e.insideAfter,
                100.0 * e.insideAfter / e.insideBefore, e.outside, e.outsideWorst,
                e.outsideCount);
    EXPECT_LT(e.insideAfter, 0.2 * e.insideBefore);
    EXPECT_LT(e.outside, 4.0);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, Quality, ::testing::Values(4000, 2400, 1200));

// At 5400 dpi, dust of the sizes found on film: specks up to 50 um across
// (radius 5 pixels) are filled whole, however dark; wider ones keep fewer
// clean pixels in the 69-pixel disk, so their middles are lifted by the
// infrared's own deficit, which the cap bounds - enough for a speck that
// lets some light through, not for an opaque one.
TEST(EngineRun, DustSizesAtFullResolution) {
    struct Case {
        double radius;
        double transmission;  // least light through; up to 0.15 more
        double ratio;         // error after over error before, at most
    } cases[] = {
        {1.5, 0.0, 0.1}, {3.5, 0.0, 0.1}, {5.0, 0.0, 0.1}, {10.0, 0.3, 0.15}, {10.0, 0.0, 0.4},
    };
    for (const Case& c : cases) {
        SyntheticFrame::Options o;
        o.width = 480, o.height = 360, o.seed = 7, o.scratches = 0, o.specks = 10;
        o.speckRadius = c.radius, o.speckRadiusSpan = 0.0;
        o.speckTransmission = c.transmission, o.speckTransmissionSpan = 0.15;
        const SyntheticFrame f = SyntheticFrame::Make(o);
        auto engine = NewEngine();
        DVEXInitRecord r = FrameRecord(f.width, f.height, 16, 11);
        r.resolution = 5400;
        r.statisticsPass = 1;
        r.afterStatistics = 1;
        const RunOutcome run = Drive(*engine, r, f.dirty);
        ASSERT_TRUE(run.completed);
        const Errors e = Measure(f, run.output);
        std::printf("[ quality  ] radius %.1f, transmission from %.2f: %zu pixels, %.0f -> %.0f (%.2f)\n",
                    c.radius, c.transmission, e.insideCount, e.insideBefore, e.insideAfter,
                    e.insideAfter / e.insideBefore);
        EXPECT_LT(e.insideAfter, c.ratio * e.insideBefore) << c.radius << ", " << c.transmission;
        EXPECT_LT(e.outside, 4.0) << c.radius;
    }
}

// A known red-to-infrared leak: the statistics pass measures it, and a
// correction-only run on a frame without a record measures it on the fly.
TEST(EngineRun, LeakageCoefficientLandsNearTheLeak) {
    SyntheticFrame::Options o;
    o.width = 128, o.height = 96, o.specks = 0, o.scratches = 0, o.leak = 0.12;
    const SyntheticFrame f = SyntheticFrame::Make(o);
    auto engine = NewEngine();
    DVEXInitRecord r = FrameRecord(f.width, f.height, 16, 16);
    r.statisticsPass = 1;
    r.afterStatistics = 2;
    ASSERT_TRUE(Drive(*engine, r, f.clean).completed);
    const DVEXFrameInfo statistics = *engine->FrameInfo(0);
    EXPECT_EQ(statistics.valid, 1);
    EXPECT_NEAR(statistics.a, 0.12, 0.02);

    r.statisticsPass = 0;
    r.afterStatistics = 0;
    r.frame = 1;
    ASSERT_TRUE(Drive(*engine, r, f.clean).completed);
    const DVEXFrameInfo* onTheFly = engine->FrameInfo(1);
    EXPECT_EQ(onTheFly->valid, 0);
    EXPECT_GT(onTheFly->w1, 0.0f);
    EXPECT_NEAR(onTheFly->a, 0.12, 0.02);
    std::printf("[ leakage  ] true 0.12, statistics pass %.4f, on the fly %.4f\n",
                double(statistics.a), double(onTheFly->a));
}

// A record made at 16 bits and reused by a 12-bit correction-only run has
// its mean densities moved to the 12-bit scale.
TEST(EngineRun, FrameRecordFollowsTheBitDepth) {
    SyntheticFrame::Options o;
    o.width = 64, o.height = 64, o.specks = 0, o.scratches = 0;
    const SyntheticFrame f = SyntheticFrame::Make(o);
    auto engine = NewEngine();
    DVEXInitRecord r = FrameRecord(f.width, f.height, 64, 64);
    r.statisticsPass = 1;
    r.afterStatistics = 2;
    ASSERT_TRUE(Drive(*engine, r, f.clean).completed);
    const DVEXFrameInfo at16 = *engine->FrameInfo(0);
    r.statisticsPass = 0;
    r.afterStatistics = 0;
    r.bitsPerSample = 12;
    DVEXResult result{};
    ASSERT_EQ(engine->SetUp(&r, &result), 0);
    const DVEXFrameInfo* at12 = engine->FrameInfo(0);
    EXPECT_EQ(at12->bits, 12);
    EXPECT_FLOAT_EQ(at12->c, CDVEXThread::RescaleDensity(at16.c, 16, 12));
    EXPECT_FLOAT_EQ(at12->a, at16.a);
    EXPECT_LT(at12->c, 4096.0f);
}

// Output written into the library's overflow buffer reaches the caller's
// buffer that replaces it: the run gives the same image as without.
TEST(EngineRun, OverflowOutputBufferGivesTheSameImage) {
    SyntheticFrame::Options o;
    o.width = 64, o.height = 70, o.seed = 3, o.specks = 10, o.scratches = 1;
    const SyntheticFrame f = SyntheticFrame::Make(o);
    const DVEXInitRecord r = FrameRecord(f.width, f.height, 8, 8);
    auto plain = NewEngine();
    const RunOutcome reference = Drive(*plain, r, f.dirty);
    auto engine = NewEngine();
    const RunOutcome run = Drive(*engine, r, f.dirty, true);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.outputReturned, reference.outputReturned);
    EXPECT_TRUE(run.output == reference.output);
}

// The overflow is interleaved 16-bit and copied whole into the caller's
// first channel address: other output layouts must not get one.
TEST(EngineRun, OverflowOnlyForInterleavedTwoByteOutput) {
    struct Case {
        int32_t inputInterleaved, outputInterleaved, bytes, made;
    };
    for (const Case& c : {Case{1, 1, 2, 1}, Case{1, 0, 2, 0}, Case{0, 1, 2, 0}, Case{1, 1, 1, 0}}) {
        auto engine = NewEngine();
        DVEXInitRecord r = FrameRecord(64, 64, 8, 8);
        r.inputInterleaved = c.inputInterleaved;
        r.outputInterleaved = c.outputInterleaved;
        r.bytesPerSample = uint16_t(c.bytes);
        r.bitsPerSample = c.bytes == 1 ? 8 : 16;
        DVEXResult result{};
        result.size = DVEX_RESULT_SIZE;
        ASSERT_EQ(engine->SetUp(&r, &result), 0);
        ASSERT_EQ(engine->Begin(result.minInputBuffers, result.minOutputBuffers), 0);
        EXPECT_EQ(engine->MakeOverflowOutputBuff(), c.made);
        EXPECT_EQ(engine->HasOverflowOutputBuff(), c.made);
        engine->End();
    }
}

TEST(EngineRun, InputQueueRefusesTheHundredAndFirstBufferAndNullAddresses) {
    auto engine = NewEngine();
    DVEXInitRecord r = FrameRecord(64, 128, 1, 1);
    DVEXResult result{};
        result.size = DVEX_RESULT_SIZE;
    ASSERT_EQ(engine->SetUp(&r, &result), 0);
    ASSERT_EQ(engine->Begin(result.minInputBuffers, result.minOutputBuffers), 0);
    std::vector<uint16_t> row(64 * 4);
    void* table[8] = {row.data(), row.data() + 1, row.data() + 2, row.data() + 3};
    void* broken[8] = {row.data(), nullptr, row.data() + 2, row.data() + 3};
    EXPECT_EQ(engine->QueueInputBuff(broken), 0);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(engine->QueueInputBuff(table), 1) << i;
    EXPECT_EQ(engine->QueueInputBuff(table), 0);
    engine->End();
}

// Process before enough rows are queued does nothing.
TEST(EngineRun, ProcessWaitsForRows) {
    auto engine = NewEngine();
    DVEXInitRecord r = FrameRecord(64, 64, 8, 8);
    DVEXResult result{};
        result.size = DVEX_RESULT_SIZE;
    ASSERT_EQ(engine->SetUp(&r, &result), 0);
    ASSERT_EQ(engine->Begin(result.minInputBuffers, result.minOutputBuffers), 0);
    EXPECT_EQ(engine->Process(), 0);
    EXPECT_EQ(engine->CurrentInputRow(), 0);
    EXPECT_EQ(engine->CurrentOutputRow(), 0);
    EXPECT_EQ(engine->NeedInputBuff(), 1);
    engine->End();
}

// Counts the whole blocks the statistics pass hands to the estimate.
class CountingCore : public CDVEXCoreQuentarPtz8 {
 public:
    void BlockStatistics(const uint16_t* const* tile, int32_t firstRow, int32_t lastRow,
                         int32_t firstColumn, int32_t lastColumn,
                         DVEXFrameInfo& record) const override {
        if (lastRow - firstRow == 7 && lastColumn - firstColumn == 7) ++*blocks;
        CDVEXCoreQuentarPtz8::BlockStatistics(tile, firstRow, lastRow, firstColumn, lastColumn,
                                              record);
    }
    int32_t* blocks = nullptr;
};

class CountingEngine : public CDVEXThreadQuentarPtz8 {
 public:
    CDVEXCore* CreateCore() override {
        auto* core = new CountingCore;
        if (core) core->blocks = &blocks;
        return core;
    }
    int32_t blocks = 0;
};

TEST(EngineRun, StatisticsBandsTakeWholeBlocksOnly) {
    struct Case {
        int32_t width, perBand;
    };
    for (const Case& c : {Case{64, 7}, Case{65, 7}, Case{66, 8}}) {
        CountingEngine engine;
        ASSERT_TRUE(engine.Construct());
        SyntheticFrame::Options o;
        o.width = c.width, o.height = 64, o.specks = 0, o.scratches = 0;
        const SyntheticFrame f = SyntheticFrame::Make(o);
        DVEXInitRecord r = FrameRecord(f.width, f.height, 64, 64);
        r.statisticsPass = 1;
        r.afterStatistics = 2;
        ASSERT_TRUE(Drive(engine, r, f.clean).completed);
        // 64 rows: bands at -1, 7, ..., 63; the last is the last row repeated.
        EXPECT_EQ(engine.blocks, 9 * c.perBand) << c.width;
    }
}

// A row that should be queued but is not latches -7 until the next Begin.
class LosingEngine : public CDVEXThreadQuentarPtz8 {
 public:
    void StartPass() override {
        CDVEXThreadQuentarPtz8::StartPass();
        if (lose) currentInputRow_ = -5;
    }
    bool lose = true;
};

TEST(EngineRun, MissingRowLatchesTheError) {
    LosingEngine engine;
    ASSERT_TRUE(engine.Construct());
    SyntheticFrame::Options o;
    o.width = 64, o.height = 64, o.specks = 0, o.scratches = 0;
    const SyntheticFrame f = SyntheticFrame::Make(o);
    const DVEXInitRecord r = FrameRecord(f.width, f.height, 8, 8);
    const RunOutcome run = Drive(engine, r, f.clean);
    EXPECT_EQ(run.process, DVEX_ERR_ROW_MISSING);
    DVEXResult result{};
    ASSERT_EQ(engine.SetUp(&r, &result), 0);
    ASSERT_EQ(engine.Begin(8, 8), 0);
    std::vector<uint16_t> rows(64 * 4 * 8);
    void* table[8] = {rows.data(), rows.data() + 1, rows.data() + 2, rows.data() + 3};
    ASSERT_EQ(engine.QueueInputBuff(table), 1);
    std::vector<uint16_t> outRows(64 * 3 * 8);
    void* outTable[8] = {outRows.data(), outRows.data() + 1, outRows.data() + 2};
    ASSERT_EQ(engine.QueueOutputBuff(outTable), 1);
    EXPECT_EQ(engine.Process(), DVEX_ERR_ROW_MISSING);
    EXPECT_EQ(engine.Process(), DVEX_ERR_ROW_MISSING);
    EXPECT_EQ(engine.Complete(), 1);
    engine.End();
    engine.lose = false;
    const RunOutcome again = Drive(engine, r, f.clean);
    EXPECT_TRUE(again.completed) << "a new run starts without the latch";
}

// Two-plane input has one colour plane to give back.
TEST(EngineRun, TwoPlaneInputTakesOneOutputChannelOnly) {
    for (int32_t format : {1, 5}) {
        auto engine = NewEngine();
        DVEXInitRecord r = FrameRecord(64, 64, 8, 8);
        r.inputFormat = DVEX_INPUT_ONE_INFRARED;
        r.outputFormat = format;
        DVEXResult result{};
        EXPECT_EQ(engine->SetUp(&r, &result), DVEX_ERR_OUTPUT_FORMAT) << format;
    }
    SyntheticFrame::Options o;
    o.width = 64, o.height = 64, o.specks = 6, o.scratches = 0;
    const SyntheticFrame f = SyntheticFrame::Make(o);
    std::vector<uint16_t> twoPlane(size_t(64) * 64 * 2);
    for (size_t i = 0; i < size_t(64 * 64); ++i) {
        twoPlane[2 * i] = f.dirty[4 * i + 1];
        twoPlane[2 * i + 1] = f.dirty[4 * i + 3];
    }
    auto engine = NewEngine();
    DVEXInitRecord r = FrameRecord(64, 64, 8, 8);
    r.inputFormat = DVEX_INPUT_ONE_INFRARED;
    r.outputFormat = DVEX_OUTPUT_ONE;
    const RunOutcome run = Drive(*engine, r, twoPlane);
    ASSERT_TRUE(run.completed);
    double before = 0, after = 0;
    for (size_t i = 0; i < f.defect.size(); ++i) {
        if (!f.defect[i]) continue;
        before += std::fabs(double(f.dirty[4 * i + 1]) - f.clean[4 * i + 1]);
        after += std::fabs(double(run.output[i]) - f.clean[4 * i + 1]);
    }
    EXPECT_LT(after, 0.3 * before);
}

// ---------------------------------------------------------------------------
// Column bands of the correction pass
// ---------------------------------------------------------------------------

// Sensor noise of +-level on every sample, as a full-resolution scan has it:
// it makes defect candidates dense, so that every stage's reach across
// columns is exercised at the band seams.
std::vector<uint16_t> WithNoise(const std::vector<uint16_t>& samples, int32_t level) {
    std::vector<uint16_t> noisy(samples.size());
    uint32_t state = 0x9E3779B9u;
    for (size_t i = 0; i < samples.size(); ++i) {
        const int32_t n = int32_t(SyntheticFrame::Next(state) % uint32_t(2 * level + 1)) - level;
        noisy[i] = uint16_t(std::clamp(int32_t(samples[i]) + n, 0, 65535));
    }
    return noisy;
}

// Bit for bit, field by field (the record has padding).
void ExpectSameBits(const DVEXFrameInfo& banded, const DVEXFrameInfo& single, const char* what) {
    auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    EXPECT_EQ(banded.valid, single.valid) << what;
    EXPECT_EQ(banded.bits, single.bits) << what;
    EXPECT_TRUE(same(banded.a, single.a)) << what << ": a " << banded.a << " vs " << single.a;
    EXPECT_TRUE(same(banded.b, single.b)) << what << ": b";
    EXPECT_TRUE(same(banded.c, single.c)) << what << ": c";
    EXPECT_TRUE(same(banded.d, single.d)) << what << ": d";
    EXPECT_TRUE(same(banded.s1, single.s1)) << what << ": s1";
    EXPECT_TRUE(same(banded.s2, single.s2)) << what << ": s2";
    EXPECT_TRUE(same(banded.s3, single.s3)) << what << ": s3";
    EXPECT_TRUE(same(banded.w1, single.w1)) << what << ": w1";
    EXPECT_TRUE(same(banded.w2, single.w2)) << what << ": w2";
}

struct BandCase {
    int32_t width, height, resolution;
    int32_t statisticsPass;  // 0: the leak is measured on the fly, row by row
    bool twoPlane;
    std::vector<int32_t> bandCounts;
};

// The banded correction pass writes the one-band form's image and leaves
// its frame record, to the bit, whatever the band count; narrow frames
// (fewer columns than bands x overlap) included, where bands see the image
// edge on both sides.
TEST(ColumnBands, MatchTheOneBandFormToTheBit) {
    const BandCase cases[] = {
        {300, 72, 5400, 1, false, {2, 3, 4}},
        {300, 72, 5400, 0, false, {4}},
        {300, 72, 2400, 0, false, {3}},
        {300, 72, 1200, 1, false, {4}},
        {160, 64, 5400, 0, true, {2, 4}},
        {64, 64, 5400, 1, false, {2, 4, 7}},
        {100, 66, 2400, 0, false, {3, 5}},
    };
    for (const BandCase& c : cases) {
        SyntheticFrame::Options o;
        o.width = c.width, o.height = c.height, o.seed = 11, o.specks = c.width / 8;
        const SyntheticFrame f = SyntheticFrame::Make(o);
        std::vector<uint16_t> input = WithNoise(f.dirty, 1500);
        if (c.twoPlane) {
            std::vector<uint16_t> planes(size_t(c.width) * c.height * 2);
            for (size_t i = 0; i < planes.size() / 2; ++i) {
                planes[2 * i] = input[4 * i + 1];
                planes[2 * i + 1] = input[4 * i + 3];
            }
            input.swap(planes);
        }
        DVEXInitRecord r = FrameRecord(c.width, c.height, 16, 11);
        r.resolution = uint16_t(c.resolution);
        r.statisticsPass = c.statisticsPass;
        r.afterStatistics = 1;
        if (c.twoPlane) {
            r.inputFormat = DVEX_INPUT_ONE_INFRARED;
            r.outputFormat = DVEX_OUTPUT_ONE;
        }
        char what[96];
        std::snprintf(what, sizeof what, "%dx%d at %d dpi, statistics %d, %s", c.width, c.height,
                      c.resolution, c.statisticsPass, c.twoPlane ? "two planes" : "RGBI");

        auto single = NewEngine();
        single->SetBandCount(1);
        const RunOutcome reference = Drive(*single, r, input);
        ASSERT_TRUE(reference.completed) << what;
        ASSERT_EQ(reference.bands, 1) << what;
        size_t changed = 0;
        const size_t channels = c.twoPlane ? 1 : 3;
        for (size_t i = 0; i < f.defect.size(); ++i)
            changed += reference.output[i * channels] != input[i * (c.twoPlane ? 2 : 4)];
        EXPECT_GT(changed, f.defect.size() / 20) << what << ": the noise must make defects dense";

        for (const int32_t count : c.bandCounts) {
            auto banded = NewEngine();
            banded->SetBandCount(count);
            const RunOutcome run = Drive(*banded, r, input);
            ASSERT_TRUE(run.completed) << what << ", " << count << " bands";
            EXPECT_EQ(run.bands, count) << what;
            size_t differ = 0, first = run.output.size();
            for (size_t i = 0; i < run.output.size(); ++i)
                if (run.output[i] != reference.output[i]) {
                    ++differ;
                    first = std::min(first, i);
                }
            EXPECT_EQ(differ, 0u) << what << ", " << count << " bands: first at column "
                                  << (first / channels) % size_t(c.width) << ", row "
                                  << first / channels / size_t(c.width);
            ExpectSameBits(*banded->FrameInfo(r.frame), *single->FrameInfo(r.frame), what);
            EXPECT_EQ(banded->DefectPercent(), single->DefectPercent()) << what;
        }
    }
}

// Left to choose, the engine keeps a frame narrower than two minimum bands
// in one band: no worker is started for it.
TEST(ColumnBands, NarrowFramesStayInOneBandByDefault) {
    SyntheticFrame::Options o;
    o.width = 2 * CDVEXThread::kMinimumBandColumns - 1, o.height = 64, o.specks = 4;
    const SyntheticFrame f = SyntheticFrame::Make(o);
    auto engine = NewEngine();
    const RunOutcome run = Drive(*engine, FrameRecord(f.width, f.height, 16, 16), f.dirty);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.bands, 1);
}

// A band's worker held back on one row far longer than the pool's look at
// the round (a busy machine, a laptop's suspend, a debugger's stop): the
// row step waits for it, and the frame comes out as the one-band form
// writes it, every later row included.
std::atomic<int32_t> g_holdsLeft{0};
std::atomic<int32_t> g_held{0};

void HoldOneBand(int32_t, int32_t) {
    if (g_holdsLeft.fetch_sub(1) != 1) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    g_held.fetch_add(1);
}

TEST(ColumnBands, ABandHeldBackIsWaitedForAndTheFrameMatchesTheOneBandForm) {
    SyntheticFrame::Options o;
    o.width = 600, o.height = 96, o.seed = 5, o.specks = 80;
    const SyntheticFrame f = SyntheticFrame::Make(o);
    const std::vector<uint16_t> input = WithNoise(f.dirty, 1500);
    const DVEXInitRecord r = FrameRecord(o.width, o.height, 16, 11);

    auto single = NewEngine();
    single->SetBandCount(1);
    const RunOutcome reference = Drive(*single, r, input);
    ASSERT_TRUE(reference.completed);

    tvx::WorkerPool::SetLookForTests(std::chrono::milliseconds(5));
    tvx::WorkerPool::HoldItemsForTests(&HoldOneBand);
    // The first band row a worker takes: the frame's rows after it go
    // through the same pool. The owner may take every item of a frame
    // before a worker wakes: the frame is run again until a worker was
    // held.
    std::unique_ptr<CDVEXThread> banded;
    RunOutcome run;
    g_held = 0;
    for (int attempt = 0; attempt < 20 && g_held.load() == 0; ++attempt) {
        g_holdsLeft = 1;
        g_held = 0;
        banded = NewEngine();
        banded->SetBandCount(3);
        run = Drive(*banded, r, input);
    }
    tvx::WorkerPool::HoldItemsForTests(nullptr);
    tvx::WorkerPool::SetLookForTests(tvx::WorkerPool::kLook);

    EXPECT_EQ(g_held.load(), 1) << "no band was held";
    EXPECT_EQ(run.process, 0);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.bands, 3);
    EXPECT_TRUE(run.output == reference.output);
    ExpectSameBits(*banded->FrameInfo(r.frame), *single->FrameInfo(r.frame), "held band");
}

}  // namespace
}  // namespace engine_run_test
