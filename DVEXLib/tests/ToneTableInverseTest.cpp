#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ByteOrder.h"
#include "ToneTableInverse.h"

namespace {

std::vector<uint8_t> MakeTable(uint8_t (*level)(uint32_t), uint32_t offset) {
    std::vector<uint8_t> table(kToneTableBytes);
    for (uint32_t i = 0; i < kToneTableBytes; ++i) table[i] = level(i);
    tvx::StoreBE32(table.data() + kToneTableBytes - 4, offset);
    return table;
}

float Clamped(double v) { return float(std::clamp(v, 0.0, 32767.0)); }

// Each level covers 128 entries. The walk steps two entries past a run, so
// from level 1 on a level's run starts one entry late: its middle is
// 128 m + 64.5, and the mirrored ends continue that line.
TEST(ToneTableInverse, RisingTableInvertsToRunMiddlesLessOffset) {
    const auto table = MakeTable([](uint32_t i) { return uint8_t(i >> 7); }, 100);
    const auto before = table;
    float inverse[256];
    float offset = -1.0f;
    InvertToneTable(table.data(), inverse, &offset);
    EXPECT_EQ(offset, 100.0f);
    for (int m = 0; m < 256; ++m)
        ASSERT_FLOAT_EQ(inverse[m], Clamped(128.0 * m + 64.5 - 100.0)) << "level " << m;
    EXPECT_EQ(table, before) << "the caller's table must stay as it was";
}

TEST(ToneTableInverse, FallingTableIsWalkedFromTheTopLevel) {
    const auto table = MakeTable([](uint32_t i) { return uint8_t(255 - (i >> 7)); }, 0);
    float inverse[256];
    float offset = -1.0f;
    InvertToneTable(table.data(), inverse, &offset);
    EXPECT_EQ(offset, 0.0f);
    for (int m = 0; m < 256; ++m)
        ASSERT_FLOAT_EQ(inverse[m], Clamped(128.0 * (255 - m) + 64.5)) << "level " << m;
}

// The offset sits big-endian in the last four bytes, behind the padding.
TEST(ToneTableInverse, ReadsBigEndianOffset) {
    const auto table = MakeTable([](uint32_t i) { return uint8_t(i >> 7); }, 0x00000102);
    float inverse[256];
    float offset = 0.0f;
    InvertToneTable(table.data(), inverse, &offset);
    EXPECT_EQ(offset, 258.0f);
}

// Tables that use only the upper or only the lower levels: the mirroring
// of the missing levels must stay inside the 256 levels (under the
// sanitizers a read outside them fails the test) and give values in range.
TEST(ToneTableInverse, NarrowTablesMirrorInsideTheLevels) {
    uint8_t (*const narrow[])(uint32_t) = {
        [](uint32_t i) { return uint8_t(200 + i * 55 / kToneTableBytes); },
        [](uint32_t i) { return uint8_t(i * 100 / kToneTableBytes); },
        [](uint32_t i) { return uint8_t(140 + i * 10 / kToneTableBytes); },
        [](uint32_t i) { return uint8_t(120 - i * 10 / kToneTableBytes); },
    };
    for (auto level : narrow) {
        const auto table = MakeTable(level, 0);
        float inverse[256];
        float offset = 0.0f;
        InvertToneTable(table.data(), inverse, &offset);
        for (int m = 0; m < 256; ++m) {
            ASSERT_GE(inverse[m], 0.0f) << m;
            ASSERT_LE(inverse[m], 32767.0f) << m;
        }
    }
}

// Levels inside the used range keep their run middles when the mirroring
// runs short of source levels.
TEST(ToneTableInverse, NarrowTableKeepsInnerLevels) {
    // Levels 200 to 254 over the table, about 596 entries each.
    const auto table =
        MakeTable([](uint32_t i) { return uint8_t(200 + i * 55 / kToneTableBytes); }, 0);
    float inverse[256];
    float offset = 0.0f;
    InvertToneTable(table.data(), inverse, &offset);
    for (int m = 202; m < 253; ++m) {
        ASSERT_GT(inverse[m], inverse[m - 1]) << m;
        const double runStart = std::ceil((m - 200) * double(kToneTableBytes) / 55.0);
        ASSERT_NEAR(inverse[m], runStart + 298.0, 2.0) << m;
    }
}

}  // namespace
