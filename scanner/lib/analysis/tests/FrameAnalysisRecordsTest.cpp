/*
 * Pins the byte layout of a stored frame analysis result and the film kinds that count as colour.
 * One test stores a result, reads the buffer at fixed offsets and loads it back; another sends a
 * full byte pattern through load and store. Together they fix offsets, byte order and the survival
 * of bytes without a meaning of their own.
 */
#include "FrameAnalysisRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tvx::analysis {
namespace {

TEST(FrameAnalysisResult, StoredFieldsSitAtTheirOffsetsLittleEndian) {
  FrameAnalysisResult r;
  r.gain[0] = 1.0;
  r.gain[1] = -2.5;
  r.gain[2] = 0.125;
  r.levels[0].midtone = -3;
  r.levels[2].reference = 0x1234;
  r.tone[1].greyReference = 0x0102;
  r.tone[1].greyTarget = 70;
  r.tone[1].highlightReference = 200;
  r.tone[1].whiteLimit = 240;
  r.tone[1].channelOffset = -7;
  r.tone[1].curveKind = 4;
  r.tone[2].strength = 0.75;
  r.groupLabel = 5;
  uint8_t b[kFrameAnalysisResultBytes];
  // A filler unlike the expected bytes, so that one the store skips can't pass by chance.
  std::memset(b, 0xEE, sizeof b);
  StoreFrameAnalysisResult(r, b);

  // 1.0, -2.5 and 0.125 as little-endian IEEE 754 doubles.
  const uint8_t one[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  const uint8_t minus25[8] = {0, 0, 0, 0, 0, 0, 0x04, 0xC0};
  const uint8_t eighth[8] = {0, 0, 0, 0, 0, 0, 0xC0, 0x3F};
  EXPECT_EQ(0, std::memcmp(b + 0, one, 8));
  EXPECT_EQ(0, std::memcmp(b + 8, minus25, 8));
  EXPECT_EQ(0, std::memcmp(b + 16, eighth, 8));
  EXPECT_EQ(b[24], 0xFD);  // -3
  EXPECT_EQ(b[25], 0xFF);
  // Levels start at 24 with 8 bytes per channel, so channel 2 begins at 40 and its reference at
  // 42.
  EXPECT_EQ(b[24 + 16 + 2], 0x34);
  EXPECT_EQ(b[24 + 16 + 3], 0x12);
  // Tone records start at 48 and take 24 bytes each (48, 72, 96), which puts the group label
  // behind them at 120.
  const uint8_t* t1 = b + 48 + 24;
  EXPECT_EQ(t1[0], 0x02);
  EXPECT_EQ(t1[1], 0x01);
  EXPECT_EQ(t1[2], 70);
  EXPECT_EQ(t1[4], 200);
  EXPECT_EQ(t1[6], 240);
  EXPECT_EQ(t1[8], 0xF9);  // -7
  EXPECT_EQ(t1[9], 0xFF);
  EXPECT_EQ(t1[10], 4);
  const uint8_t threeQuarters[8] = {0, 0, 0, 0, 0, 0, 0xE8, 0x3F};
  EXPECT_EQ(0, std::memcmp(b + 48 + 48 + 16, threeQuarters, 8));
  EXPECT_EQ(b[120], 5);

  const FrameAnalysisResult back = LoadFrameAnalysisResult(b);
  EXPECT_EQ(back.gain[1], -2.5);
  EXPECT_EQ(back.levels[0].midtone, -3);
  EXPECT_EQ(back.tone[1].channelOffset, -7);
  EXPECT_EQ(back.tone[2].strength, 0.75);
}

TEST(FrameAnalysisResult, BytesNoStageWritesSurviveALoadAndAStore) {
  std::vector<uint8_t> bytes(kFrameAnalysisResultBytes);
  // 37 is odd, so 256 successive bytes all differ and a swapped or lost one shows.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 11);
  uint8_t again[kFrameAnalysisResultBytes];
  StoreFrameAnalysisResult(LoadFrameAnalysisResult(bytes.data()), again);
  EXPECT_EQ(0, std::memcmp(again, bytes.data(), bytes.size()));
}

TEST(FilmKinds, OnlyColourPositiveAndNegativeAreColour) {
  // 0x10005 holds 5 in its low 16 bits: the kind must be compared at its full width.
  const struct {
    int32_t kind;
    bool colour;
  } cases[] = {{5, true}, {6, true}, {9, false}, {10, false}, {256, false}, {0x10005, false}};
  for (const auto& c : cases) EXPECT_EQ(IsColourFilmKind(c.kind), c.colour) << c.kind;
}

}  // namespace
}  // namespace tvx::analysis
