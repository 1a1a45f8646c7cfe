// The infrared normalisation at every sample depth, on random samples that
// stay within the declared depth. The leak correction IR - A x red lifts
// the infrared past the top of the depth whenever A is negative (and the
// statistics gathered on the fly can make it so); the histogram must count
// such a sample as the top of the range, not read or write past its bins.
// Run natively under AddressSanitizer, a bin outside the table is a crash.
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "CDVEXThreadQuentarPtz8.h"
#include "InfraredNormaliser.h"
#include "DvexTestRecords.h"

namespace {

struct DepthCase {
    int32_t bits;
    uint32_t bytes;
    int32_t width, height;
    uint32_t inputRows, outputRows;
};

// Interleaved RGBI input, planar RGB output, bits at the bottom, negative
// film with the normalisation on: the scanner library's layout for a
// colour negative when it hands over planes.
DVEXInitRecord DepthRecord(const DepthCase& c) {
    DVEXInitRecord r = ValidRecord();
    r.bitsPerSample = c.bits;
    r.bytesPerSample = c.bytes;
    r.topAligned = 0;
    r.inputInterleaved = 1;
    r.outputInterleaved = 0;
    r.width = uint32_t(c.width);
    r.height = uint32_t(c.height);
    r.inputBufferRows = c.inputRows;
    r.outputBufferRows = c.outputRows;
    r.negativeFilm = 1;
    r.normaliseInfrared = 1;
    r.level = 6;
    r.resolution = 4000;
    return r;
}

// Random samples below 2^bits in the record's container.
std::vector<uint8_t> RandomImage(const DepthCase& c, uint32_t seed) {
    std::mt19937 random(seed);
    const uint32_t top = (1u << c.bits) - 1u;
    const size_t samples = size_t(c.width) * size_t(c.height) * 4u;
    std::vector<uint8_t> image(samples * c.bytes);
    for (size_t i = 0; i < samples; ++i) {
        const uint32_t v = random() % (top + 1u);
        if (c.bytes == 1) {
            image[i] = uint8_t(v);
        } else {
            image[2 * i] = uint8_t(v);
            image[2 * i + 1] = uint8_t(v >> 8);
        }
    }
    return image;
}

// One correction run through the queues; false when it did not finish.
// Output planes are whole images, each buffer a window of them.
bool RunCorrection(CDVEXThread& engine, const DVEXInitRecord& r, std::vector<uint8_t>& input,
         std::vector<uint8_t> (&planes)[3]) {
    DVEXResult result{};
    result.size = DVEX_RESULT_SIZE;
    if (engine.SetUp(&r, &result) != 0) return false;
    if (engine.Begin(result.minInputBuffers, result.minOutputBuffers) != 0) return false;
    for (auto& plane : planes) plane.assign(size_t(r.width) * r.height * r.bytesPerSample, 0);
    uint32_t nextIn = 0, nextOut = 0;
    bool completed = false;
    for (int guard = 0; guard < 100000 && !completed; ++guard) {
        void* table[8] = {};
        while (engine.NeedInputBuff()) {
            uint8_t* base = input.data() + size_t(nextIn) * result.inputBufferBytes;
            for (int k = 0; k < 4; ++k) table[k] = base + k * r.bytesPerSample;
            if (!engine.QueueInputBuff(table)) break;
            ++nextIn;
        }
        while (engine.NeedOutputBuff()) {
            for (int k = 0; k < 3; ++k)
                table[k] = planes[k].data() + size_t(nextOut) * result.outputBufferBytes;
            table[3] = nullptr;
            if (!engine.QueueOutputBuff(table)) break;
            ++nextOut;
        }
        if (engine.Process() != 0) break;
        void* back[8];
        while (engine.DequeueOutputBuff(back)) {}
        while (engine.DequeueInputBuff(back)) {}
        completed = engine.Complete() != 0;
    }
    engine.End();
    return completed;
}

const DepthCase kDepths[] = {
    // The image that first showed the fault: 8 bits in one byte.
    {8, 1, 92, 107, 46, 23},
    {10, 2, 92, 107, 46, 23},
    {12, 2, 64, 80, 16, 16},
    {14, 2, 64, 80, 16, 16},
    {16, 2, 64, 80, 16, 16},
};

// The statistics gathered on the fly decide the leak coefficient: random
// samples give every kind of coefficient over a few seeds.
TEST(NormaliserDepth, RandomSamplesWithOnTheFlyStatistics) {
    for (const DepthCase& c : kDepths) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            std::unique_ptr<CDVEXThread> engine(new CDVEXThreadQuentarPtz8);
            ASSERT_TRUE(engine->Construct());
            std::vector<uint8_t> input = RandomImage(c, seed);
            std::vector<uint8_t> planes[3];
            ASSERT_TRUE(RunCorrection(*engine, DepthRecord(c), input, planes))
                << c.bits << " bits, seed " << seed;
        }
    }
}

// A negative leak coefficient adds red to the infrared: every bright
// sample lands past the top, at every depth.
TEST(NormaliserDepth, NegativeLeakCoefficientAtEveryDepth) {
    for (const DepthCase& c : kDepths) {
        const uint32_t top = (1u << c.bits) - 1u;
        std::vector<uint8_t> input = RandomImage(c, 7);
        for (float a : {-0.9f, -3.0f}) {
            std::unique_ptr<CDVEXThread> engine(new CDVEXThreadQuentarPtz8);
            ASSERT_TRUE(engine->Construct());
            DVEXFrameInfo& info = *engine->FrameRecord(0);
            info.valid = 1;
            info.a = a;
            info.b = 1.0f;
            info.c = 0.5f * float(top);
            info.d = 0.5f * float(top);
            info.bits = c.bits;
            std::vector<uint8_t> planes[3];
            ASSERT_TRUE(RunCorrection(*engine, DepthRecord(c), input, planes))
                << c.bits << " bits, A " << a;
        }
    }
}

// The histogram layouts of the five depths: fine shift, fine bins, coarse
// bins, coarse shift.
struct Layout {
    int32_t bits, fineShift, fineBins, coarseBins, coarseShift;
};
const Layout kLayouts[] = {{8, 0, 256, 4, 6},
                           {10, 0, 1024, 16, 6},
                           {12, 1, 2048, 32, 6},
                           {14, 2, 4096, 64, 6},
                           {16, 3, 8192, 128, 6}};

// Levels a small image whose infrared rows are given, with the density
// ring's infrared plane holding `density` and the histogram fed `fed`.
std::vector<float> Level(const Layout& l, const std::vector<float>& density,
                         const std::vector<float>& fed, int32_t width, int32_t height) {
    constexpr int32_t kWindow = 5, kMargin = 4;
    InfraredNormaliser n;
    EXPECT_EQ(n.Allocate(width, height, kWindow, l.fineShift, l.fineBins, l.coarseBins,
                         l.coarseShift, kMargin),
              0);
    const size_t wide = size_t(width) + 2 * kMargin;
    std::vector<float> colour[3], infrared(wide), out;
    for (auto& plane : colour) plane.assign(wide, 0.0f);
    float* colourPlanes[3] = {colour[0].data(), colour[1].data(), colour[2].data()};
    const float top = float((1 << l.bits) - 1);
    auto level = [&] {
        n.Normalise(0.0f, 0.5f * top, top, colourPlanes, 3, infrared.data());
        out.insert(out.end(), infrared.begin() + kMargin, infrared.begin() + kMargin + width);
    };
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t k = 0; k < 3; ++k)
            std::fill_n(n.DensityRow(row, k), wide, 0.25f * top);
        std::copy_n(&density[size_t(row) * width], width, n.DensityRow(row, 3) + kMargin);
        n.Feed(row, &fed[size_t(row) * width]);
        if (row < kWindow / 2) {
            n.ResetCounter();
            continue;
        }
        level();
    }
    while (n.Counter() < height) level();
    return out;
}

// Fed past the top, the histogram holds the same as fed the top itself:
// the background of every window, and so every levelled value, is that
// of an image clamped to the depth (at 16 bits a wrapped bin would sit
// near the bottom instead).
TEST(NormaliserDepth, SamplesPastTheTopLevelAsTheTop) {
    const int32_t width = 24, height = 12;
    for (const Layout& l : kLayouts) {
        const float top = float((1 << l.bits) - 1);
        std::mt19937 random(uint32_t(l.bits));
        std::vector<float> density(size_t(width) * height), clamped(density.size());
        for (size_t i = 0; i < density.size(); ++i) {
            // Two samples in three past the top, by up to four times the range.
            const float v = float(random() % (4u << l.bits));
            density[i] = i % 3 ? top + 1.0f + v : float(random() % (1u << l.bits));
            clamped[i] = std::min(density[i], top);
        }
        EXPECT_EQ(Level(l, density, density, width, height),
                  Level(l, density, clamped, width, height))
            << l.bits << " bits";
    }
}

}  // namespace
