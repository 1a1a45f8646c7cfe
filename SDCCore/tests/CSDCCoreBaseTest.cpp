/*
 * Checks the density scale that a core builds in Init, and the small state kept around it. Known
 * densities pin down the forward table, fixed factors pin down the two inverse tables, and a round
 * trip ties them together. Further tests compare the tables of many cores, made in turn and on
 * threads, and check refused depths, the infrared level and the cleared defect counts. Each core
 * gets a block that is zero but for depth and size, and Init must succeed before its tables are
 * read.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CSDCCoreAlg31.h"
#include "CSDCCoreBase.h"

namespace {

SDCCoreParams BlockFor(int32_t bits) {
    SDCCoreParams block{};
    block.bits = bits;
    block.width = 100;
    block.height = 100;
    return block;
}

struct DensityCase {
    int32_t bits;
    uint32_t sample;
    float density;
};

// k x log10(1 + v) with k = (2^b - 1) / log10(2^b): powers of two minus one
// land on exact multiples of k x log10(2).
class DensityTable : public ::testing::TestWithParam<DensityCase> {};

TEST_P(DensityTable, MapsSampleToReferenceDensity) {
    const DensityCase c = GetParam();
    CSDCCoreBase core;
    ASSERT_EQ(core.Init(BlockFor(c.bits)), 1);
    // The relative part allows about three float steps at 65535 (0.013); the absolute part keeps
    // the check usable where the density is 0.
    EXPECT_NEAR(core.DensityTable()[c.sample], c.density, c.density * 2e-7f + 1e-6f)
        << c.bits << " bits, sample " << c.sample;
    core.Release();
}

// Sample 15 at 16 bits gives 65535 x 4 / 16 = 16383.75, since 1 + 15 is 2^4. Sample 1000 is the
// one case off the powers of two; 0 and the top sample must map to themselves.
INSTANTIATE_TEST_SUITE_P(
    References, DensityTable,
    ::testing::Values(DensityCase{8, 0, 0.0f}, DensityCase{8, 1, 31.875f},
                      DensityCase{8, 15, 127.5f}, DensityCase{8, 255, 255.0f},
                      DensityCase{12, 1, 341.25f}, DensityCase{12, 4095, 4095.0f},
                      DensityCase{16, 15, 16383.75f}, DensityCase{16, 255, 32767.5f},
                      DensityCase{16, 1000, 40825.1358f}, DensityCase{16, 65535, 65535.0f}));

TEST(DensityScale, InverseTablesHoldReferenceFactors) {
    CSDCCoreBase core8;
    ASSERT_EQ(core8.Init(BlockFor(8)), 1);
    EXPECT_EQ(core8.TableTop(), 255);
    EXPECT_EQ(core8.DeepSamples(), 0);
    // Entry 0 of both tables multiplies to 16 x 65536 = 2^20, which stands for 1 + v = 1. At the
    // top, 16 x 16777216 = 2^28 gives 256, so sample 255.
    EXPECT_EQ(core8.CoarseInverse()[0], 16u);  // only coarse[0] is used at 8 bits
    for (int j = 1; j < 256; ++j) ASSERT_EQ(core8.CoarseInverse()[j], 0u) << j;
    EXPECT_EQ(core8.FineInverse()[0], 65536u);
    EXPECT_EQ(core8.FineInverse()[1], 66977u);
    EXPECT_EQ(core8.FineInverse()[255], 16777216u);

    CSDCCoreBase core16;
    ASSERT_EQ(core16.Init(BlockFor(16)), 1);
    // The top product, 1004289 x 68426, is about 2^36 and would overflow 32 bits.
    EXPECT_EQ(core16.DeepSamples(), 1);
    for (int j = 0; j < 256; ++j) ASSERT_NE(core16.CoarseInverse()[j], 0u) << j;
    EXPECT_EQ(core16.CoarseInverse()[1], 17u);
    EXPECT_EQ(core16.CoarseInverse()[255], 1004289u);
    EXPECT_EQ(core16.FineInverse()[1], 65547u);
    EXPECT_EQ(core16.FineInverse()[255], 68426u);

    CSDCCoreBase core12;
    ASSERT_EQ(core12.Init(BlockFor(12)), 1);
    EXPECT_EQ(core12.DeepSamples(), 0);
    // The highest index is 4095, and 4095 >> 8 = 15, so entries from 16 on stay 0.
    EXPECT_EQ(core12.CoarseInverse()[15], 39042u);
    EXPECT_EQ(core12.CoarseInverse()[16], 0u);
    EXPECT_EQ(core12.Params().maximumValue, 4095);
}

// The scale of a depth is worked out once and handed to every later core:
// cores made one after another at alternating depths, and several at once
// on threads of their own, get exactly the tables of the first core of
// their depth.
TEST(DensityScale, EveryCoreOfADepthGetsTheSameTables) {
    struct Tables {
        std::vector<float> density;
        std::vector<uint32_t> coarse, fine;
        std::vector<uint16_t> samples;
    };
    auto tablesOf = [](int32_t bits) {
        CSDCCoreBase core;
        Tables t;
        // A failed Init returns empty tables, which the size check in the loop below reports.
        if (core.Init(BlockFor(bits)) != 1) return t;
        const size_t entries = size_t(1) << bits;
        t.density.assign(core.DensityTable(), core.DensityTable() + entries);
        t.coarse.assign(core.CoarseInverse(), core.CoarseInverse() + 256);
        t.fine.assign(core.FineInverse(), core.FineInverse() + 256);
        t.samples.assign(core.SampleTable(), core.SampleTable() + entries);
        return t;
    };
    auto same = [](const Tables& a, const Tables& b) {
        // The sizes are compared first so that memcmp stays inside both tables; it compares the
        // floats bit for bit, without tolerance.
        return a.density.size() == b.density.size() &&
               std::memcmp(a.density.data(), b.density.data(), a.density.size() * 4) == 0 &&
               a.coarse == b.coarse && a.fine == b.fine && a.samples == b.samples;
    };
    std::map<int32_t, Tables> first;
    for (int32_t bits : {16, 8, 12, 8, 16, 13, 12}) {
        Tables t = tablesOf(bits);
        ASSERT_EQ(t.density.size(), size_t(1) << bits) << bits;
        auto found = first.find(bits);
        if (found == first.end())
            first.emplace(bits, std::move(t));
        else
            EXPECT_TRUE(same(t, found->second)) << bits << " bits";
    }
    // Neighbouring depths must differ, or a scale handed to the wrong depth would go unnoticed.
    EXPECT_FALSE(same(first[12], first[13]));

    // Depths 14 and 15 are new to this test, so the threads compete to be first. The vector has
    // its full size beforehand and each thread writes only its own element; joining comes before
    // any read.
    std::vector<Tables> racing(6);
    std::vector<std::thread> threads;
    for (size_t n = 0; n < racing.size(); ++n)
        threads.emplace_back([&, n] { racing[n] = tablesOf(n % 2 ? 14 : 15); });
    for (std::thread& thread : threads) thread.join();
    // Even elements are 15 bits deep and odd ones 14, so elements 0 and 1 serve as the references.
    for (size_t n = 0; n < racing.size(); ++n)
        EXPECT_TRUE(same(racing[n], racing[n % 2])) << n;
    EXPECT_EQ(racing[1].density.back(), 16383.0f);
    EXPECT_EQ(racing[0].density.back(), 32767.0f);
}

// Forward then inverse: a sample's density, rounded to a table index, comes
// back as the sample within the resolution of the density at that level.
TEST(DensityScale, InverseUndoesForwardTable) {
    for (int bits : {8, 12, 16}) {
        CSDCCoreBase core;
        ASSERT_EQ(core.Init(BlockFor(bits)), 1);
        const float* f = core.DensityTable();
        const uint32_t top = core.TableTop();
        // The "| 1" keeps the step from being 0 at 8 bits, where 255 / 997 is 0 and the loop would
        // never end. The steps are 1, 5 and 65 for the three depths.
        for (uint32_t v = 0; v <= top; v += (top / 997) | 1) {
            const uint32_t x = uint32_t(f[v] + 0.5f);
            // Adding densities multiplies linear values, so the high and low bytes of the index
            // each give one factor. The cast comes before the multiplication to keep all 64 bits.
            const uint64_t product =
                uint64_t(core.CoarseInverse()[x >> 8]) * core.FineInverse()[x & 255];
            const double back = double(product >> 20) - 1.0;
            // One density unit spans (1 + v) x ln(10) / k linear units.
            const double k = double(top) / std::log10(double(top) + 1.0);
            // At the top of 16 bits one density unit is about 11 samples, so the tolerance there
            // is about 12; the extra 1 covers the fraction lost in the shift.
            const double tolerance = (1.0 + v) * std::log(10.0) / k + 1.0;
            ASSERT_NEAR(back, double(v), tolerance) << bits << " bits, sample " << v;
        }
    }
}

TEST(DensityScale, RefusesDepthsOutsideEightToSixteenBits) {
    // 7 and 17 lie just outside the limits. A refused Init must also leave no forward table
    // behind.
    for (int bits : {0, 7, 17, 40}) {
        CSDCCoreBase core;
        EXPECT_EQ(core.Init(BlockFor(bits)), 0) << bits;
        EXPECT_EQ(core.DensityTable(), nullptr);
    }
}

TEST(CoreBase, SetCoefficientsDerivesInfraredLevel) {
    CSDCCoreBase core;
    ASSERT_EQ(core.Init(BlockFor(16)), 1);
    core.SetCoefficients(7.0f, 0.2f, 100.0f, 500.0f);  // b has no effect
    EXPECT_FLOAT_EQ(core.Params().infraredLevel, 600.0f);
    EXPECT_FLOAT_EQ(core.Params().infraredLevelCopy, 600.0f);
    EXPECT_FLOAT_EQ(core.Params().coefficientA, 0.2f);

    // The level is c + d, 100 + 500 = 600 above. A second call replaces the earlier values instead
    // of adding to them.
    core.SetCoefficients(0.0f, 0.0f, 0.0f, 62258.25f);
    EXPECT_FLOAT_EQ(core.Params().infraredLevelCopy, 62258.25f);
    EXPECT_FLOAT_EQ(core.Params().coefficientA, 0.0f);
}

TEST(CoreBase, InitClearsDefectCountsSoTheRatioIsZero) {
    SDCCoreParams block = BlockFor(16);
    // Init copies the block but must clear these two; kept, they would give 5000 / (3 x 64), about
    // 26.
    block.defectSum = 5000.0f;
    block.defectCount = 3;
    CSDCCoreBase core;
    ASSERT_EQ(core.Init(block), 1);
    EXPECT_EQ(core.DefectRatio(), 0.0f);
    EXPECT_EQ(core.Params().defectCount, 0);
}

// The engine sizes its buffers and its planes from these answers.
TEST(CoreAnswers, BaseCorrectsInBandsAndAlg31WorksRowByRow) {
    // Neither core is initialised, so the answers must not depend on Init. A margin of 4 applies
    // to both sides: a 100-pixel row takes 108 floats.
    CSDCCoreBase base;
    CSDCCoreAlg31 alg;
    EXPECT_EQ(base.CorrectsInBands(), 1);
    EXPECT_EQ(base.WorksRowByRow(), 0);
    EXPECT_EQ(base.ColumnMargin(), 0);
    EXPECT_EQ(alg.CorrectsInBands(), 0);
    EXPECT_EQ(alg.WorksRowByRow(), 1);
    EXPECT_EQ(alg.ColumnMargin(), 4);
    EXPECT_EQ(alg.RowsPerStep(), 1);
    EXPECT_EQ(alg.WantsConverterStatistics(), 1);
}

}  // namespace
