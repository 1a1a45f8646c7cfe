// The defect detection and fill core, fed density rows directly.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CSDCCoreAlg31.h"
#include "DVEXLib.h"

namespace {

constexpr int32_t kWidth = 40;
constexpr int32_t kWide = kWidth + 8;

// The model tuning that matters to the core, for one resolution.
SDCCoreParams Block(int32_t resolution) {
    SDCCoreParams b{};
    b.bits = 16;
    b.width = kWidth;
    b.resolution = resolution;
    b.inputFormat = DVEX_INPUT_RGB_INFRARED;
    b.outputFormat = DVEX_OUTPUT_RGB;
    b.guardMode = 1;
    b.leakFactor = 1.0f;
    b.transmissionFloor = 0.02f;
    b.transmissionTopFraction = 1.0f;
    b.high = SDCClassValues{0.0f, {1.1f, 2.5f, 0.5f, 2.0f, 0.5f, 1000000.0f, -1000000.0f}, 0.9f};
    b.highThreshold = 3037;
    b.middle = SDCClassValues{0.0f, {1.5f, 1.5f, 0.5f, 1.1f, 0.7f, 1000000.0f, 0.0f}, 0.9f};
    b.middleThreshold = 2025;
    b.low = SDCClassValues{0.0f, {3.0f, 1.5f, 0.5f, 1.1f, 0.7f, 1000000.0f, 0.0f}, 0.9f};
    b.smoothingSelector[0] = b.smoothingSelector[1] = b.smoothingSelector[2] = 2.0f;
    return b;
}

constexpr float kLevel = 60000.0f;

// Feeds rows (colour from a function, infrared L but where dark) and
// collects the output rows in order.
struct Feeder {
    CSDCCoreAlg31 core;
    std::vector<std::vector<float>> outputs;  // red plane of each output row
    std::vector<std::vector<float>> rest;     // green and blue planes, one after the other
    std::vector<float> planes[4];
    std::vector<float> out[3];

    explicit Feeder(int32_t resolution) {
        EXPECT_EQ(core.Init(Block(resolution)), 1);
        core.SetCoefficients(0.0f, 0.0f, 0.0f, kLevel);
        for (auto& p : planes) p.assign(kWide, 0.0f);
        for (auto& p : out) p.assign(kWide, -1.0f);
    }
    template <typename Colour, typename Infrared>
    void Run(int32_t rows, Colour colour, Infrared infrared) {
        const float* in[4];
        float* o[8] = {out[0].data(), out[1].data(), out[2].data()};
        for (int32_t step = 0; step < rows + 8; ++step) {
            const bool have = step < rows;
            if (have)
                for (int32_t x = 0; x < kWidth; ++x) {
                    for (int k = 0; k < 3; ++k) planes[k][4 + x] = colour(x, step, k);
                    planes[3][4 + x] = infrared(x, step);
                }
            for (int k = 0; k < 4; ++k) in[k] = planes[k].data();
            if (core.RowOp(have ? in : nullptr, o)) {
                outputs.push_back(out[0]);
                rest.push_back(out[1]);
                rest.back().insert(rest.back().end(), out[2].begin(), out[2].end());
            }
        }
    }
};

TEST(Alg31, CleanFilmPassesUnchangedSevenRowsLate) {
    Feeder f(4000);
    auto colour = [](int32_t x, int32_t y, int k) {
        return 20000.0f + 300.0f * float((x * 7 + y * 13 + k * 5) % 11);
    };
    f.Run(64, colour, [](int32_t, int32_t) { return kLevel; });
    ASSERT_EQ(f.outputs.size(), 64u) << "64 rows in, 64 out; the eighth flush call gives none";
    for (int32_t y = 0; y < 64; ++y) {
        EXPECT_EQ(f.outputs[y][0], 0.0f) << "margins are written as 0";
        for (int32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(f.outputs[y][4 + x], colour(x, y, 0)) << x << "," << y;
    }
    EXPECT_EQ(f.core.FilledPixels(), 0u);
}

// The transmission of clean film must come out exactly 1.
TEST(Alg31, TransmissionOffsetIsExactlyOne) {
    CSDCCoreAlg31 core;
    ASSERT_EQ(core.Init(Block(4000)), 1);
    EXPECT_EQ(core.TransmissionOffset(), 1.0f);
    EXPECT_LT(core.TransmissionScale(), 0.0f);
}

// A dust speck darkens colour and infrared alike; in a uniform area the
// fill restores the colour. At the image edge the guard leaves it alone
// (a speck of 2 x 2, so that the median pass does not take it either).
class DustFill : public ::testing::TestWithParam<int32_t> {};

TEST_P(DustFill, RestoresUniformColourAwayFromTheEdge) {
    const float clean = 30000.0f, drop = 900.0f;
    auto dark = [](int32_t x, int32_t y) {
        return (x >= 20 && x <= 21 && y >= 30 && y <= 31) || (x <= 1 && y >= 40 && y <= 41);
    };
    Feeder f(GetParam());
    f.Run(64, [&](int32_t x, int32_t y, int) { return dark(x, y) ? clean - drop : clean; },
          [&](int32_t x, int32_t y) { return dark(x, y) ? kLevel - drop : kLevel; });
    ASSERT_EQ(f.outputs.size(), 64u);
    EXPECT_NEAR(f.outputs[30][4 + 20], clean, 0.1f * drop);
    EXPECT_NEAR(f.outputs[31][4 + 21], clean, 0.1f * drop);
    EXPECT_EQ(f.outputs[40][4 + 1], clean - drop) << "column 1 is inside the edge guard";
    EXPECT_EQ(f.outputs[10][4 + 10], clean);
}

INSTANTIATE_TEST_SUITE_P(Classes, DustFill, ::testing::Values(4000, 2400, 1200));

// Noisy infrared (grain and sensor noise at full resolution) leaves many
// pixels of a row a little below the level. Every fast form of the row
// stages (one-pass column sums for dense rows, four lanes at a time) must
// give what the scalar, column-by-column reference gives, to the bit: the
// fill, the median pass and the disk values alike.
struct StageForms {
    bool rowSums;
    bool vector;
};
class FastForms : public ::testing::TestWithParam<StageForms> {};

TEST_P(FastForms, MatchTheScalarReferenceOnNoisyFilm) {
    auto noise = [](int32_t x, int32_t y, int k) {
        uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(k) * 83492791u;
        h = (h ^ (h >> 13)) * 0x5bd1e995u;
        return float((h >> 8) % 2001) - 1000.0f;
    };
    auto colour = [&](int32_t x, int32_t y, int k) { return 25000.0f + 40.0f * float(x + 2 * y + k) + noise(x, y, k); };
    auto infrared = [&](int32_t x, int32_t y) {
        const bool speck = x >= 12 && x <= 14 && y >= 20 && y <= 22;
        return kLevel + noise(x, y, 3) - (speck ? 8000.0f : 0.0f);
    };
    const StageForms forms = GetParam();
    for (const int32_t resolution : {5400, 2400, 1200}) {
        Feeder fast(resolution), reference(resolution);
        fast.core.SetRowSums(forms.rowSums);
        fast.core.SetVectorStages(forms.vector);
        reference.core.SetRowSums(false);
        reference.core.SetVectorStages(false);
        fast.Run(48, colour, infrared);
        reference.Run(48, colour, infrared);
        ASSERT_EQ(fast.outputs.size(), 48u);
        ASSERT_EQ(reference.outputs.size(), 48u);
        size_t changed = 0;
        for (size_t y = 0; y < fast.outputs.size(); ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                ASSERT_EQ(fast.outputs[y][4 + x], reference.outputs[y][4 + x]) << resolution << ": " << x << "," << y;
                changed += fast.outputs[y][4 + x] != colour(x, int32_t(y), 0);
            }
            ASSERT_EQ(fast.rest[y], reference.rest[y]) << resolution << ": row " << y;
        }
        EXPECT_EQ(fast.core.FilledPixels(), reference.core.FilledPixels()) << resolution;
        EXPECT_GT(changed, fast.outputs.size() * kWidth / 10) << resolution << ": the noise must make defects dense";
    }
}

INSTANTIATE_TEST_SUITE_P(Alg31, FastForms,
                         ::testing::Values(StageForms{true, true}, StageForms{true, false},
                                           StageForms{false, true}),
                         [](const ::testing::TestParamInfo<StageForms>& info) {
                             return std::string(info.param.rowSums ? "RowSums" : "ColumnSums") +
                                    (info.param.vector ? "FourLanes" : "Scalar");
                         });

}  // namespace
