/*
 * Checks hue and saturation rows, selective colour and automatic saturation on small pixel buffers
 * built by hand. The hue and saturation results are mostly compared with what the polar conversion
 * gives for the same pixel, so those expectations move with that conversion and its tables.
 * Selective colour is checked against figures worked out from the differences between channels.
 * Automatic saturation leaves its answer in the settings record instead of changing pixels.
 */
#include "ColorCorrection.h"

#include <gtest/gtest.h>

#include <vector>

#include "ByteOrder.h"
#include "PolarColor.h"
#include "TestImages.h"

namespace {

uint8_t* Px(std::vector<uint8_t>& row, int x) { return row.data() + 3 * x; }

// With the radius brought to zero, the inverse conversion has only the luminance left to put in
// each channel.
TEST(HueSaturation, SaturationMinus100TurnsGreyKeepingLuminance) {
  std::vector<uint8_t> row = {10, 200, 30, 255, 0, 0, 0, 0, 255};
  std::vector<uint8_t> out(row.size());
  HueSaturationRow8(row.data(), out.data(), row.size(), kBlueFirst, 0, -100, 0, false);
  const PolarTables& t = BuildPolarTables();
  for (int x = 0; x < 3; ++x) {
    const uint8_t* in = Px(row, x);
    const uint8_t* o = Px(out, x);
    // The row is stored blue first while the conversion takes red first, hence the reversed
    // indices.
    const int y = ToPolarPixel8(t, in[2], in[1], in[0]).luminance;
    EXPECT_EQ(o[0], y);
    EXPECT_EQ(o[1], y);
    EXPECT_EQ(o[2], y);
  }
}

TEST(HueSaturation, Hue180ShiftsHalfATurn) {
  const PolarTables& t = BuildPolarTables();
  std::vector<uint8_t> row = {20, 60, 220};  // b, g, r
  std::vector<uint8_t> out(3);
  HueSaturationRow8(row.data(), out.data(), 3, kBlueFirst, 180, 0, 0, false);
  const Polar8 p = ToPolarPixel8(t, 220, 60, 20);
  uint8_t r, g, b;
  // 180 degrees is 128 of the 256 angle steps, and the remainder wraps a sum past the end: 200 +
  // 128 = 328 becomes 72.
  FromPolarPixel8(t, (p.angle + 128) % 256, p.radius, p.luminance, r, g, b);
  EXPECT_EQ(out[2], r);
  EXPECT_EQ(out[1], g);
  EXPECT_EQ(out[0], b);
  // The same pixel stored red first gives the same colour.
  std::vector<uint8_t> rgb = {220, 60, 20}, rgbOut(3);
  HueSaturationRow8(rgb.data(), rgbOut.data(), 3, kRedFirst, 180, 0, 0, false);
  EXPECT_EQ(rgbOut[0], r);
  EXPECT_EQ(rgbOut[2], b);
}

TEST(HueSaturation, MarkingTurnsClippedSaturationWhite) {
  std::vector<uint8_t> row = {0, 0, 255, 120, 128, 136};
  std::vector<uint8_t> out(6);
  HueSaturationRow8(row.data(), out.data(), 6, kBlueFirst, 0, 100, 0, true);
  // Pure red is driven out of range by +100, which marking shows as white in all three channels.
  // The second pixel is nearly grey and has room to grow, so it keeps a colour.
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 255);
  EXPECT_EQ(out[2], 255);
  EXPECT_NE(out[3], 255);
  HueSaturationRow8(row.data(), out.data(), 6, kBlueFirst, 0, 100, 0, false);
  EXPECT_NE(out[0], 255);
}

TEST(HueSaturation, SixteenBitsAndLightness) {
  uint8_t row[6], out[6];
  tvx::StoreLE16(row, 1000);
  tvx::StoreLE16(row + 2, 30000);
  tvx::StoreLE16(row + 4, 60000);
  // The length counts bytes, so 6 is a single pixel of three 16-bit samples.
  HueSaturationRow16(row, out, 6, kBlueFirst, 0, -100, 0, false);
  const int y = ToPolarPixel16(60000, 30000, 1000).luminance;
  for (int c = 0; c < 3; ++c) EXPECT_EQ(tvx::LoadLE16(out + 2 * c), y);
  HueSaturationRow16(row, out, 6, kBlueFirst, 0, -100, 10, false);
  // A lightness step is 512 levels here, so 10 adds 5120. Even a luminance equal to the largest
  // channel would reach only 65120, short of the 65535 limit.
  EXPECT_EQ(tvx::LoadLE16(out), y + 5120);
}

TEST(SelectiveColor, PrimaryAndSecondaryGroups) {
  CorrectionSettings c;
  c.m_selective[kGroupRed].cyan = 100;
  std::vector<uint8_t> px = {255, 0, 0};  // red first
  SelectiveColorRows(px.data(), true, 1, 1, 8, 3, c);
  // Red exceeds the other channels by the full range, so the group has weight 1 and 100 cyan
  // removes the whole 255.
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[2], 0);

  CorrectionSettings cyan;
  cyan.m_selective[kGroupCyan].cyan = 100;
  px = {0, 255, 255};
  SelectiveColorRows(px.data(), true, 1, 1, 8, 3, cyan);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 255);
  // Blue first: the same pixel in the other order.
  px = {255, 255, 0};
  SelectiveColorRows(px.data(), false, 1, 1, 8, 3, cyan);
  EXPECT_EQ(px[2], 0);

  // Black goes into all three: a red group black of -50 lifts the green
  // and blue adjustments as much as the red one.
  CorrectionSettings black;
  black.m_selective[kGroupRed].black = -50;
  uint8_t wide[6];
  tvx::StoreLE16(wide, 40000);
  tvx::StoreLE16(wide + 2, 10000);
  tvx::StoreLE16(wide + 4, 10000);
  SelectiveColorRows(wide, true, 1, 1, 16, 6, black);
  // A = (40000 - 10000) / 65535; dR = 50 x A x 0.01 x 40000.
  EXPECT_EQ(tvx::LoadLE16(wide), 40000 + int(50 * (30000.0 / 65535) * 0.01 * 40000));
  // The change is proportional to each channel's own value: the factor 0.2289 adds 9155 to 40000
  // but 2288 to 10000, both truncated.
  EXPECT_EQ(tvx::LoadLE16(wide + 2), 10000 + int(50 * (30000.0 / 65535) * 0.01 * 10000));
}

// The group weights come from differences between channels, which are zero in a grey, so settings
// in every group at once still add nothing.
TEST(SelectiveColor, GreyIsNeverChanged) {
  CorrectionSettings c;
  for (int g = 0; g < kGroupCount; ++g) c.m_selective[g] = {100, -100, 50, -30};
  std::vector<uint8_t> row(256 * 3);
  for (int v = 0; v < 256; ++v) row[3 * v] = row[3 * v + 1] = row[3 * v + 2] = uint8_t(v);
  const std::vector<uint8_t> original = row;
  SelectiveColorRows(row.data(), true, 256, 1, 8, ptrdiff_t(row.size()), c);
  EXPECT_EQ(row, original);
}

TEST(AutoSaturation, FromThePeakAboveItsNeighbourhood) {
  const int32_t w = 6, h = 5, stride = 20;
  std::vector<uint8_t> grey(size_t(stride) * h, 128);
  CorrectionSettings c;
  c.m_hue = 40;
  c.m_saturation = 70;
  // The record enters with a hue and a saturation already set, so the zeros show that both are
  // overwritten even when the image has no colour.
  AutoSaturation(PixelBuffer{grey.data(), w, h, stride}, 128, c);
  EXPECT_EQ(c.m_saturation, 0);
  EXPECT_EQ(c.m_hue, 0);
  // One saturated pixel in grey: the peak stands nine times above its mean
  // (radius 1 of the grey counts too).
  std::vector<uint8_t> spot = grey;
  // Row 2, column 3 is byte 2 x 20 + 3 x 3 = 49, the stride holding two padding bytes after 18 of
  // pixels. The spot has grey on every side.
  uint8_t* p = spot.data() + 2 * stride + 3 * 3;
  p[0] = 0;
  p[1] = 0;
  p[2] = 255;
  AutoSaturation(PixelBuffer{spot.data(), w, h, stride}, 128, c);
  EXPECT_EQ(c.m_saturation, 100);
}

}  // namespace
