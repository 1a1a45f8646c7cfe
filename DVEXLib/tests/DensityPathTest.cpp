// The density path of the correction pass: converters to and from density
// planes with the band statistics, the infrared background normalisation,
// and the block statistics of the leakage estimate.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "CDVEXCoreQuentarPtz8.h"
#include "CDVEXDataConverter.h"
#include "CSDCCoreAlg31.h"
#include "InfraredNormaliser.h"

namespace {

SDCCoreParams CoreBlock(int32_t bits, int32_t width) {
    SDCCoreParams b{};
    b.bits = bits;
    b.width = width;
    b.inputFormat = DVEX_INPUT_RGB_INFRARED;
    b.outputFormat = DVEX_OUTPUT_RGB;
    b.transmissionTopFraction = 1.0f;
    b.low.fraction = 0.9f;
    return b;
}

// Rows of pad zeros, width densities, pad zeros; the inverse gives the
// samples back to within a density unit's worth of levels.
TEST(DensityConverter, PadsRowsAndRoundTrips) {
    CSDCCoreAlg31 core;
    ASSERT_EQ(core.Init(CoreBlock(16, 100)), 1);
    CDVEXDataConverter converter;
    ASSERT_TRUE(converter.Init(0, 1, 100, 0, 0, 0));
    std::vector<uint16_t> samples(2 * 100 * 4);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t((i * 977) % 65536);
    std::vector<float> planes[4];
    float* planePointers[4];
    for (int k = 0; k < 4; ++k) {
        planes[k].assign(2 * 108, -1.0f);
        planePointers[k] = planes[k].data();
    }
    void* source[16] = {};
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 4; ++k) source[r * 8 + k] = &samples[size_t(r) * 400 + k];
    converter.ConvertToDensity(source, planePointers, 100, 2, 4, 0, 8, 0, nullptr, nullptr, 2,
                               &core, 0.0f, 0.0f);
    for (int k = 0; k < 4; ++k) {
        for (int i : {104, 105, 106, 107, 108, 109, 110, 111}) EXPECT_EQ(planes[k][i], 0.0f);
        EXPECT_EQ(planes[k][112], core.DensityTable()[samples[400 + k]]);
    }
    std::vector<uint16_t> back(samples.size(), 0);
    void* destination[16] = {};
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 4; ++k) destination[r * 8 + k] = &back[size_t(r) * 400 + k];
    converter.ConvertFromDensity(planePointers, destination, 100, 2, 4, 0, 8, 0, 1, 0, nullptr,
                                 nullptr, &core);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double v = samples[i];
        // One density unit is k / ((v + 1) ln 10) levels.
        const double unit = (65535.0 / std::log10(65536.0)) / ((v + 1.0) * std::log(10.0));
        EXPECT_LE(std::fabs(back[i] - v), 0.5 / unit + 1.0) << i;
    }
}

// Densities round half up to a table index, clamped to the table.
TEST(DensityConverter, RoundsAndClampsBeforeTheInverse) {
    CSDCCoreAlg31 core;
    ASSERT_EQ(core.Init(CoreBlock(8, 64)), 1);
    CDVEXDataConverter converter;
    ASSERT_TRUE(converter.Init(0, 1, 4, 0, 0, 0));
    std::vector<float> plane = {0, 0, 0, 0, 0.49f, 0.5f, -3.0f, 400.0f, 0, 0, 0, 0};
    float* planes[1] = {plane.data()};
    uint8_t out[4] = {};
    void* destination[8] = {out};
    converter.ConvertFromDensity(planes, destination, 4, 1, 1, 0, 1, 0, 1, DVEX_SELECT_ONE_BYTE,
                                 nullptr, nullptr, &core);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0) << "density 1 is below the sample 1";
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 255);
}

// The band statistics of a correction-only run: a leak of 0.2 in every
// quadrant of textured blocks gives A = 0.2 after one band; a block with
// one infrared sample at the dark threshold adds nothing to W1.
TEST(DensityConverter, BandStatisticsMeasureTheLeak) {
    constexpr int32_t width = 16;
    CSDCCoreAlg31 core;
    ASSERT_EQ(core.Init(CoreBlock(16, width)), 1);
    const float* table = core.DensityTable();
    auto run = [&](bool darkPixel, DVEXFrameInfo& record) {
        CDVEXDataConverter converter;
        ASSERT_TRUE(converter.Init(1, 1, width, 0, 0, 0));
        converter.ResetStatistics();
        std::vector<float> planes[4];
        float* pointers[4];
        for (int k = 0; k < 4; ++k) {
            planes[k].assign(width + 8, 0.0f);
            pointers[k] = planes[k].data();
        }
        for (int32_t y = 0; y < 8; ++y) {
            std::vector<uint16_t> row(width * 4);
            for (int32_t x = 0; x < width; ++x) {
                // Quadrants of different red; infrared follows at 0.2.
                const double red = 10000.0 + 8000.0 * ((x % 8) / 4) + 3000.0 * (y / 4);
                const double rd = table[uint32_t(red)];
                const double k = 65535.0 / std::log10(65536.0);
                const double ird = 60000.0 + 0.2 * (rd - 55000.0);
                row[x * 4 + 0] = uint16_t(red);
                row[x * 4 + 3] = uint16_t(std::pow(10.0, ird / k) - 1.0 + 0.5);
            }
            if (darkPixel && y == 2) row[9 * 4 + 3] = 0;  // block 1
            void* source[8] = {&row[0], &row[1], &row[2], &row[3]};
            converter.ConvertToDensity(source, pointers, width, 1, 4, 0, 8, 0, nullptr, &record,
                                       2, &core, 0.0f, 0.0f);
        }
        EXPECT_EQ(converter.RowsInBand(), 0) << "the band closed after eight rows";
    };
    DVEXFrameInfo both{};
    both.a = 0.15f;
    run(false, both);
    EXPECT_NEAR(both.a, 0.2f, 0.01f);
    EXPECT_GT(both.s3, 0.0);
    DVEXFrameInfo one{};
    run(true, one);
    EXPECT_NEAR(one.w1, both.w1 / 2, both.w1 * 0.01f) << "the block with the dark pixel drops out";
    EXPECT_LT(one.s3, both.s3);
    EXPECT_GT(one.s3, both.s3 / 2) << "its samples before the dark one still count";
}

// ---------------------------------------------------------------------------

struct NormaliserRig {
    static constexpr int32_t width = 50, height = 30, window = 19;
    InfraredNormaliser n;
    std::vector<float> planes[4];
    float* pointers[4];
    NormaliserRig() {
        EXPECT_EQ(n.Allocate(width, height, window, 3, 8192, 128, 6, 4), 0);
        for (int k = 0; k < 4; ++k) {
            planes[k].assign(width + 8, 0.0f);
            pointers[k] = planes[k].data();
        }
    }
    // Feeds all rows, then levels row `target`.
    template <typename Infrared>
    std::vector<float> Level(Infrared infrared, int32_t target, float level) {
        std::vector<float> result;
        for (int32_t r = 0; r < height; ++r) {
            float* ir = n.DensityRow(r, 3) + 4;
            for (int32_t x = 0; x < width; ++x) ir[x] = infrared(x, r);
            n.Feed(r, ir);
            if (r < window / 2) {
                n.ResetCounter();
                continue;
            }
            if (n.Counter() == target) {
                n.Normalise(0.0f, level, 0.998f * level, pointers, 3, pointers[3]);
                return std::vector<float>(planes[3].begin() + 4, planes[3].end() - 4);
            }
            n.Normalise(0.0f, level, 0.998f * level, pointers, 3, pointers[3]);
        }
        return result;
    }
};

TEST(Normalisation, FlatInfraredLandsExactlyOnTheLevel) {
    NormaliserRig rig;
    const std::vector<float> row = rig.Level([](int32_t, int32_t) { return 51234.7f; }, 3, 60000.0f);
    ASSERT_EQ(row.size(), size_t(NormaliserRig::width));
    for (float v : row) EXPECT_EQ(v, 60000.0f);
}

// Darker than the background by d: L - d, L within the ceiling, 0 below 0.
TEST(Normalisation, DarkPixelsKeepTheirDepthBelowTheLevel) {
    NormaliserRig rig;
    const float base = 40000.0f;  // a multiple of the fine bin (8)
    auto infrared = [&](int32_t x, int32_t y) {
        if (y != 5) return base;
        if (x == 10) return base - 3000.0f;
        if (x == 20) return base - 100.0f;   // within 0.002 x L of it
        if (x == 30) return base - 39999.0f;
        return base;
    };
    const std::vector<float> row = rig.Level(infrared, 5, 60000.0f);
    ASSERT_EQ(row.size(), size_t(NormaliserRig::width));
    EXPECT_EQ(row[10], 57000.0f);
    EXPECT_EQ(row[20], 60000.0f);
    EXPECT_EQ(row[30], 20001.0f);
    EXPECT_EQ(row[0], 60000.0f);
}

TEST(Normalisation, RefusesWindowsAbove39) {
    InfraredNormaliser n;
    EXPECT_EQ(n.Allocate(64, 64, 41, 3, 8192, 128, 6, 4), DVEX_ERR_ROW_MISSING);
    EXPECT_FALSE(n.Allocated());
}

// ---------------------------------------------------------------------------

// One 8 x 8 block in a 10 x 10 tile (context row and column first): red
// quadrants differ, infrared follows with a chosen slope.
struct BlockCase {
    double slope;
    float weightFactor;  // of dr^2 s^2: 1, 0.5 (distrusted) or 0 (dropped)
};

class BlockSlope : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockSlope, WeighsQuadrantsBySlope) {
    CDVEXCoreQuentarPtz8 wrapper;
    SDCCoreParams block = CoreBlock(16, 64);
    DVEXBandGeometry geometry{};
    DVEXCoreSettings settings{};
    ASSERT_EQ(wrapper.Init(block, geometry, settings), 0);
    const float* table = wrapper.Algorithm()->DensityTable();
    const double k = 65535.0 / std::log10(65536.0);
    // Red density steps of 400 between quadrants; infrared densities follow
    // exactly, found by search in the table so the slope is exact.
    uint16_t tile[10][40] = {};
    auto sampleFor = [&](double density) {
        uint32_t v = uint32_t(std::pow(10.0, density / k) - 1.0);
        while (v < 65535 && table[v] < density) ++v;
        return uint16_t(v);
    };
    const double reds[4] = {50000, 50400, 50800, 51200};
    uint16_t redSample[4], irSample[4];
    for (int q = 0; q < 4; ++q) redSample[q] = sampleFor(reds[q]);
    const double meanRed = (table[redSample[0]] + table[redSample[1]] + table[redSample[2]] +
                            table[redSample[3]]) / 4;
    for (int q = 0; q < 4; ++q)
        irSample[q] = sampleFor(60000.0 + GetParam().slope * (table[redSample[q]] - meanRed));
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const int q = (i / 4) * 2 + j / 4;
            tile[i + 1][(j + 1) * 4 + 0] = redSample[q];
            tile[i + 1][(j + 1) * 4 + 3] = irSample[q];
        }
    const uint16_t* rows[10];
    for (int i = 0; i < 10; ++i) rows[i] = tile[i];
    DVEXFrameInfo record{};
    wrapper.BlockStatistics(rows, 1, 8, 1, 8, record);
    double expected = 0;
    float sum = 0;
    for (int q = 0; q < 4; ++q) sum += 16.0f * irSample[q];
    for (int q = 0; q < 4; ++q) {
        const double dr = table[redSample[q]] - meanRed;
        expected += GetParam().weightFactor * dr * dr * double(sum) * sum;
    }
    EXPECT_NEAR(record.w1, expected, expected * 0.02 + 1e-3);
    if (GetParam().weightFactor > 0) {
        EXPECT_NEAR(record.w2 / record.w1, GetParam().slope, 0.01);
    }
    EXPECT_GT(record.s3, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Slopes, BlockSlope,
                         ::testing::Values(BlockCase{0.1, 1.0f}, BlockCase{-0.1, 1.0f},
                                           BlockCase{0.25, 0.5f}, BlockCase{0.35, 0.0f},
                                           BlockCase{-0.2, 0.0f}));

// A block with one infrared sample at 0 adds its other pixels to the
// density sums but nothing to the slope; edge blocks are skipped.
TEST(BlockStatistics, DarkSampleAndEdgeBlocks) {
    CDVEXCoreQuentarPtz8 wrapper;
    DVEXBandGeometry geometry{};
    DVEXCoreSettings settings{};
    ASSERT_EQ(wrapper.Init(CoreBlock(16, 64), geometry, settings), 0);
    uint16_t tile[10][40] = {};
    for (int i = 1; i < 9; ++i)
        for (int j = 1; j < 9; ++j) {
            tile[i][j * 4] = uint16_t(10000 + 5000 * (i > 4) + 3000 * (j > 4));
            tile[i][j * 4 + 3] = 50000;
        }
    tile[3][3 * 4 + 3] = 0;
    const uint16_t* rows[10];
    for (int i = 0; i < 10; ++i) rows[i] = tile[i];
    DVEXFrameInfo record{};
    wrapper.BlockStatistics(rows, 1, 8, 1, 8, record);
    EXPECT_EQ(record.w1, 0.0f);
    EXPECT_NEAR(record.s3, 63.0 * 50000.0 * 50000.0, 1.0);
    DVEXFrameInfo edge{};
    wrapper.BlockStatistics(rows, 1, 8, 1, 7, edge);
    EXPECT_EQ(edge.s3, 0.0);
}

}  // namespace
