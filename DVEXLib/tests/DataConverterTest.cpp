#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "CDVEXDataConverter.h"
#include "ToneTableInverse.h"

namespace {

// Input tone tables: entry i of channel k holds 100 i + 0.7 + 10000 k, so
// the truncated value names the index and the channel it came from.
std::vector<float> InputTone() {
    std::vector<float> tone(8 * 256);
    for (int k = 0; k < 8; ++k)
        for (int i = 0; i < 256; ++i) tone[256 * k + i] = 100.0f * i + 0.7f + 10000.0f * k;
    return tone;
}

struct InCase {
    int32_t selector;
    int32_t shift;
    std::vector<uint8_t> bytes;  // one sample of channel 0
    uint16_t expected;
};

class ConvertInSelector : public ::testing::TestWithParam<InCase> {};

TEST_P(ConvertInSelector, ReadsOneSample) {
    const InCase c = GetParam();
    CDVEXDataConverter converter;
    const auto tone = InputTone();
    std::vector<uint8_t> row = c.bytes;
    void* table[8] = {row.data()};
    uint16_t tile[1] = {0xEEEE};
    uint16_t* tileRows[1] = {tile};
    converter.ConvertIn(table, tileRows, 0, 1, 1, 1, 1, c.shift, int32_t(row.size()), c.selector,
                        tone.data());
    EXPECT_EQ(tile[0], c.expected) << "selector " << c.selector;
}

INSTANTIATE_TEST_SUITE_P(
    EverySelector, ConvertInSelector,
    ::testing::Values(InCase{0, 0, {0x34, 0x12}, 0x1234},     // little-endian word
                      InCase{1, 0, {0xAB}, 0x00AB},           // byte, zero-extended
                      InCase{2, 0, {0x12, 0x34}, 0x1234},     // swapped word
                      InCase{4, 4, {0xF0, 0xFF}, 0x0FFF},     // right by a positive shift
                      InCase{5, -8, {0xAB}, 0xAB00},          // byte onto the 16-bit scale
                      InCase{6, 2, {0x12, 0x34}, 0x048D},     // swap, then shift
                      InCase{8, 0, {0x00, 0x56}, 8600},       // top byte 0x56 indexes the table
                      InCase{9, 0, {0x56}, 8600},             // the byte itself indexes
                      InCase{10, 0, {0x56, 0x00}, 8600},
                      InCase{12, -4, {0x60, 0x05}, 8600},     // 0x0560 << 4 = 0x5600
                      InCase{13, -8, {0x56}, 8600},
                      InCase{14, -4, {0x05, 0x60}, 8600},
                      InCase{3, 0, {0x34, 0x12}, 0xEEEE},     // no routine: nothing written
                      InCase{7, 0, {0x34, 0x12}, 0xEEEE},
                      InCase{11, 0, {0x34, 0x12}, 0xEEEE},
                      InCase{15, 0, {0x34, 0x12}, 0xEEEE}));

// Interleaved two-channel row of 4 pixels; a tile from pixel -1 over 6
// pixels repeats pixel 0 on the left and pixel 3 on the right.
TEST(ConvertIn, ReplicatesEdgePixels) {
    const uint16_t row[8] = {10, 110, 11, 111, 12, 112, 13, 113};
    CDVEXDataConverter converter;
    void* table[16] = {};
    table[0] = const_cast<uint16_t*>(&row[0]);
    table[1] = const_cast<uint16_t*>(&row[1]);
    uint16_t tile[12] = {};
    uint16_t* tileRows[1] = {tile};
    converter.ConvertIn(table, tileRows, -1, 4, 6, 1, 2, 0, 4, 0, nullptr);
    const uint16_t expected[12] = {10, 110, 10, 110, 11, 111, 12, 112, 13, 113, 13, 113};
    EXPECT_EQ(0, std::memcmp(tile, expected, sizeof tile));
}

// Planar rows: each channel pointer walks its own plane; the tone table of
// channel k starts at entry 256 k; every row uses its own table entries.
TEST(ConvertIn, PlanarRowsAndPerChannelToneTables) {
    const uint16_t red[2][3] = {{0x0100, 0x0200, 0x0300}, {0x0400, 0x0500, 0x0600}};
    const uint16_t ir[2][3] = {{0x0A00, 0x0B00, 0x0C00}, {0x0D00, 0x0E00, 0x0F00}};
    const auto tone = InputTone();
    void* table[16] = {};
    for (int r = 0; r < 2; ++r) {
        table[8 * r + 0] = const_cast<uint16_t*>(red[r]);
        table[8 * r + 1] = const_cast<uint16_t*>(ir[r]);
    }
    uint16_t tile[2][6] = {};
    uint16_t* tileRows[2] = {tile[0], tile[1]};
    CDVEXDataConverter converter;
    converter.ConvertIn(table, tileRows, 0, 3, 3, 2, 2, 0, 2, DVEX_SELECT_TONE, tone.data());
    const uint16_t expected[2][6] = {{100, 11000, 200, 11100, 300, 11200},
                                     {400, 11300, 500, 11400, 600, 11500}};
    EXPECT_EQ(0, std::memcmp(tile, expected, sizeof tile));
}

// Output tone table: byte i holds i & 0xFF except where a test marks it.
struct OutCase {
    int32_t selector;
    int32_t shift;
    uint16_t value;
    std::vector<uint8_t> expected;  // the bytes written for channel 0
};

class ConvertOutSelector : public ::testing::TestWithParam<OutCase> {};

TEST_P(ConvertOutSelector, WritesOneSample) {
    const OutCase c = GetParam();
    std::vector<uint8_t> tone(kToneTableBytes);
    for (uint32_t i = 0; i < kToneTableBytes; ++i) tone[i] = uint8_t(i);
    tone[120] = 0x77;                      // 100 + offset 20
    const uint8_t* tables[8] = {tone.data()};
    const float offsets[8] = {20.9f};      // truncated to 20
    const uint16_t tile[1] = {c.value};
    const uint16_t* tileRows[1] = {tile};
    std::vector<uint8_t> out(c.expected.size() + 1, 0xEE);
    void* table[8] = {out.data()};
    CDVEXDataConverter converter;
    converter.ConvertOut(tileRows, table, 0, 1, 1, 1, c.shift, 2, 0, 1, c.selector, offsets,
                         tables);
    std::vector<uint8_t> expected = c.expected;
    expected.push_back(0xEE);  // nothing written beyond the sample
    EXPECT_EQ(out, expected) << "selector " << c.selector;
}

INSTANTIATE_TEST_SUITE_P(
    EverySelector, ConvertOutSelector,
    ::testing::Values(OutCase{0, 0, 0x1234, {0x34, 0x12}},
                      OutCase{1, 0, 0x12AB, {0xAB}},          // low byte
                      OutCase{2, 0, 0x1234, {0x12, 0x34}},
                      OutCase{4, 4, 0x0FFF, {0xF0, 0xFF}},    // left by a positive shift
                      OutCase{5, -8, 0xAB00, {0xAB}},
                      OutCase{6, 2, 0x048D, {0x12, 0x34}},
                      OutCase{8, 0, 100, {0x00, 0x77}},       // tone word 0x7700
                      OutCase{9, 0, 100, {0x77}},             // the table byte
                      OutCase{10, 0, 100, {0x77, 0x00}},
                      OutCase{12, -8, 100, {0x77, 0x00}},     // 0x7700 >> 8
                      OutCase{13, -8, 100, {0x77}},
                      OutCase{14, -8, 100, {0x00, 0x77}},
                      OutCase{3, 0, 0x1234, {0xEE, 0xEE}},    // no routine: nothing written
                      OutCase{7, 0, 0x1234, {0xEE, 0xEE}},
                      OutCase{11, 0, 0x1234, {0xEE}},
                      OutCase{15, 0, 0x1234, {0xEE}}));

// Sixteen-bit samples shifted by 4 and one-byte samples moved by -8 come
// back unchanged through ConvertIn and ConvertOut.
TEST(ConvertRoundTrip, ShiftedSamplesComeBackUnchanged) {
    CDVEXDataConverter converter;
    struct Trip {
        int32_t selector, shift;
        std::vector<uint8_t> sample;
        uint16_t inside;
    };
    for (const Trip& t : {Trip{4, 4, {0xF0, 0xFF}, 0x0FFF}, Trip{5, -8, {0xAB}, 0xAB00}}) {
        std::vector<uint8_t> sample = t.sample;
        void* in[8] = {sample.data()};
        uint16_t tile[1] = {};
        uint16_t* tileRows[1] = {tile};
        converter.ConvertIn(in, tileRows, 0, 1, 1, 1, 1, t.shift, 2, t.selector, nullptr);
        EXPECT_EQ(tile[0], t.inside);
        std::vector<uint8_t> back(sample.size(), 0);
        void* out[8] = {back.data()};
        const uint16_t* constRows[1] = {tile};
        converter.ConvertOut(constRows, out, 0, 1, 1, 1, t.shift, 2, 0, 0, t.selector, nullptr,
                             nullptr);
        EXPECT_EQ(back, t.sample);
    }
}

// An internal value near the top of the 16-bit range plus the offset runs
// far past the 32,768-byte table: the index stops at the last tone value,
// not at the offset bytes behind it.
TEST(ConvertOut, ToneIndexStopsAtTheLastToneValue) {
    std::vector<uint8_t> tone(kToneTableBytes, 0x10);
    tone[kToneTableLastEntry] = 0x5A;
    for (uint32_t i = kToneTableLastEntry + 1; i < kToneTableBytes; ++i) tone[i] = 0xC3;
    const uint8_t* tables[8] = {tone.data()};
    const float offsets[8] = {65535.0f};
    for (uint16_t value : {uint16_t(0x7FF8), uint16_t(0xFFFF), uint16_t(32759)}) {
        const uint16_t tile[1] = {value};
        const uint16_t* tileRows[1] = {tile};
        uint16_t out = 0;
        void* table[8] = {&out};
        CDVEXDataConverter converter;
        converter.ConvertOut(tileRows, table, 0, 1, 1, 1, 0, 2, 0, 0, 8, offsets, tables);
        EXPECT_EQ(out, 0x5A00) << value;
    }
}

// Output channel k takes table k and the offset at first + k x step.
TEST(ConvertOut, ToneOffsetsFollowFirstAndStep) {
    std::vector<uint8_t> a(kToneTableBytes), b(kToneTableBytes);
    for (uint32_t i = 0; i < kToneTableBytes; ++i) {
        a[i] = uint8_t(i);
        b[i] = uint8_t(i + 100);
    }
    const uint8_t* tables[8] = {a.data(), b.data()};
    const float offsets[8] = {1.0f, 2.0f, 3.0f, 4.0f};
    const uint16_t tile[2] = {10, 10};
    const uint16_t* tileRows[1] = {tile};
    struct Case {
        int32_t first, step;
        uint16_t expected[2];
    };
    for (const Case& c : {Case{0, 1, {11 << 8, 112 << 8}}, Case{3, 0, {14 << 8, 114 << 8}},
                          Case{0, 0, {11 << 8, 111 << 8}}}) {
        uint16_t out[2] = {};
        void* table[8] = {&out[0], &out[1]};
        CDVEXDataConverter converter;
        converter.ConvertOut(tileRows, table, 0, 1, 1, 2, 0, 4, c.first, c.step, 8, offsets,
                             tables);
        EXPECT_EQ(out[0], c.expected[0]) << c.first << "," << c.step;
        EXPECT_EQ(out[1], c.expected[1]) << c.first << "," << c.step;
    }
}

// A tile of 8 x 8 one-channel values, written into rows of width 10. Only
// the tile pixels inside the image are written.
TEST(ConvertOut, ClipsTilesAtBothEdges) {
    uint16_t tileData[8][8];
    const uint16_t* tileRows[8];
    for (int r = 0; r < 8; ++r) {
        for (int x = 0; x < 8; ++x) tileData[r][x] = uint16_t(100 * r + x);
        tileRows[r] = tileData[r];
    }
    struct Case {
        int32_t start;
        int firstPixel, lastPixel, firstTile;
    };
    for (const Case& c : {Case{-4, 0, 3, 4}, Case{6, 6, 9, 0}}) {
        uint16_t rows[8][10];
        for (auto& row : rows)
            for (auto& v : row) v = 0xEEEE;
        void* table[64] = {};
        for (int r = 0; r < 8; ++r) table[8 * r] = &rows[r][std::max(c.start, 0)];
        CDVEXDataConverter converter;
        converter.ConvertOut(tileRows, table, c.start, 10, 8, 1, 0, 2, 0, 0, 0, nullptr, nullptr);
        for (int r = 0; r < 8; ++r)
            for (int x = 0; x < 10; ++x) {
                const bool written = x >= c.firstPixel && x <= c.lastPixel;
                const uint16_t want =
                    written ? uint16_t(100 * r + c.firstTile + x - c.firstPixel) : 0xEEEE;
                ASSERT_EQ(rows[r][x], want) << "start " << c.start << " row " << r << " x " << x;
            }
    }
}

TEST(ConverterInit, AllocatesStatisticsOnlyWhenWanted) {
    CDVEXDataConverter plain;
    EXPECT_TRUE(plain.Init(0, 1, 1000, 0, 0, 0));
    EXPECT_EQ(plain.BlockCount(), 0u);
    CDVEXDataConverter statistics;
    EXPECT_TRUE(statistics.Init(1, 1, 1003, 0, 0, 0));
    EXPECT_EQ(statistics.BlockCount(), 125u);  // a partial last block is not gathered
    statistics.ResetStatistics();
}

}  // namespace
