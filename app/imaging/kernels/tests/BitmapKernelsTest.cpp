#include "BitmapKernels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The built-in table's colours where they matter here: grey ramp and cube;
// entry 7 as the system palette has it.
std::vector<ColorEntry> StandardTable() {
  std::vector<ColorEntry> t(256, ColorEntry{0, 0, 0, 0});
  t[7] = {192, 192, 192, 0};
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        t[10 + 36 * r + 6 * g + b] = {uint8_t(51 * b), uint8_t(51 * g), uint8_t(51 * r), 0};
  for (int i = 0; i < 8; ++i) t[226 + i] = {uint8_t(32 * i), uint8_t(32 * i), uint8_t(32 * i), 0};
  t[234] = {255, 255, 255, 0};
  return t;
}

TEST(Dither, GreysPickTheirEntries) {
  EXPECT_EQ(StandardPaletteIndex(64, 64, 64), 228);
  EXPECT_EQ(StandardPaletteIndex(128, 128, 128), 7);
  EXPECT_EQ(StandardPaletteIndex(0, 0, 0), 226);
  EXPECT_EQ(StandardPaletteIndex(100, 100, 100), 10 + 36 * 2 + 6 * 2 + 2);
  EXPECT_EQ(StandardPaletteIndex(255, 0, 0), 10 + 36 * 5);
  const std::vector<ColorEntry> table = StandardTable();
  // First pixels of single-pixel pictures, no error carried in.
  for (const auto& [grey, entry] : std::vector<std::pair<uint8_t, int>>{{64, 228}, {128, 7}, {100, 96}}) {
    uint8_t px[3] = {grey, grey, grey}, out = 0;
    ASSERT_TRUE(DitherToStandardPalette({px, 1, 1, 3}, 24, nullptr, {&out, 1, 1, 1}, table.data()));
    EXPECT_EQ(out, entry) << int(grey);
  }
}

TEST(Dither, ErrorsSpreadSoAreasKeepTheirMean) {
  const std::vector<ColorEntry> table = StandardTable();
  const int32_t w = 40, h = 40;
  std::vector<uint8_t> src(size_t(w) * h * 3, 0);
  for (size_t i = 0; i < src.size(); i += 3) {
    src[i] = 30;
    src[i + 1] = 140;
    src[i + 2] = 200;
  }
  std::vector<uint8_t> out(size_t(w) * h);
  ASSERT_TRUE(DitherToStandardPalette({src.data(), w, h, w * 3}, 24, nullptr, {out.data(), w, h, w}, table.data()));
  double sum[3] = {0, 0, 0};
  for (const uint8_t i : out) {
    sum[0] += table[i].blue;
    sum[1] += table[i].green;
    sum[2] += table[i].red;
  }
  EXPECT_NEAR(sum[0] / (w * h), 30, 3);
  EXPECT_NEAR(sum[1] / (w * h), 140, 3);
  EXPECT_NEAR(sum[2] / (w * h), 200, 3);
}

TEST(Dither, MonochromeFromPaletteAndBits) {
  // Mid grey in black and white: about half the pixels white.
  const int32_t w = 16, h = 16;
  std::vector<uint8_t> src(size_t(w) * h, 1);
  const ColorEntry palette[2] = {{0, 0, 0, 0}, {128, 128, 128, 0}};
  std::vector<uint8_t> out(size_t(w / 8) * h);
  ASSERT_TRUE(DitherToMonochrome({src.data(), w, h, w}, 8, palette, {out.data(), w, h, w / 8}));
  int white = 0;
  for (const uint8_t b : out) white += __builtin_popcount(b);
  EXPECT_NEAR(white, w * h * 128 / 255, 4);
  // A 1-bit source: set bits are black.
  uint8_t bits[1] = {0xF0}, mono[1] = {0};
  ASSERT_TRUE(DitherToMonochrome({bits, 8, 1, 1}, 1, nullptr, {mono, 8, 1, 1}));
  EXPECT_EQ(mono[0], 0x0F);
  EXPECT_FALSE(DitherToMonochrome({bits, 8, 1, 1}, 16, nullptr, {mono, 8, 1, 1}));
}

TEST(Rotate, QuarterTurnMapsEveryPixel) {
  // Source 4 x 2 (8-bit, top-down); a quarter turn: s = -256, c = 0 for
  // -90 degrees, offset (-1, 0) of the rotated corner box.
  uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t dst[8] = {};
  RotatePixels({src, 4, 2, 4}, {dst, 2, 4, 2}, 8, -1, 0, -256, 0);
  // Target (j, i) takes source (i, 1 - j).
  const uint8_t expected[8] = {5, 1, 6, 2, 7, 3, 8, 4};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], expected[i]) << i;
}

TEST(Rotate, OutsideIsZeroAndBitsMove) {
  uint8_t src[2] = {0xFF, 0xFF};  // 8 x 2 at 1 bit, all set
  uint8_t dst[3] = {0xAA, 0xAA, 0xAA};
  // Shifted half a row to the right: columns beyond the source are clear.
  RotatePixels({src, 8, 2, 1}, {dst, 8, 3, 1}, 1, 4, 0, 0, 256);
  EXPECT_EQ(dst[0], 0xF0);
  EXPECT_EQ(dst[1], 0xF0);
  EXPECT_EQ(dst[2], 0x00);
  uint16_t wide[2] = {0x1234, 0x5678}, out[2] = {};
  RotatePixels({reinterpret_cast<uint8_t*>(wide), 2, 1, 4}, {reinterpret_cast<uint8_t*>(out), 2, 1, 4}, 16, -1, 0,
               0, 256);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0x1234);
}

TEST(Flip, RowsAndPixels) {
  uint8_t px[2 * 8] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  FlipPixels({px, 2, 2, 8}, 3, true, true);
  const uint8_t expected[16] = {10, 11, 12, 7, 8, 9, 0, 0, 4, 5, 6, 1, 2, 3, 0, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(px[i], expected[i]) << i;
  uint8_t bits[2] = {0x80, 0x01};
  FlipPixels({bits, 8, 2, 1}, 0, true, false);  // sub-byte pixels stay
  EXPECT_EQ(bits[0], 0x80);
}

}  // namespace
