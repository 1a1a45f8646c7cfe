/*
 * Checks the tone tables from their construction to the pixels they change. The builder tests call
 * SlopeGain, BuildBccLut and BuildCorrectionLut and read single table entries; the apply tests run
 * such a table over a small BGR bitmap or an image record and read the samples back. The
 * AutoLevels and AutoContrast tests go the other way, from histograms or pixels to settings, and
 * the levels tests pair each mapping with its inverse. Expected values are worked out by hand in
 * integer arithmetic that truncates, so a change of rounding or of the order of multiply and
 * divide shows up here.
 */
#include "ToneEngine.h"

#include <gtest/gtest.h>

#include <vector>

#include "ByteOrder.h"
#include "TestImages.h"

namespace {

// A 24-bit picture, blue first, whose rows are padded to a multiple of 4 bytes: 17 pixels take 51
// bytes and a stride of 52. View points into the vector, so the Bitmap must outlive it. Keep bytes
// declared after stride, because its size is computed from that member.
struct Bitmap {
  Bitmap(int32_t w, int32_t h) : width(w), height(h), stride((w * 3 + 3) & ~3), bytes(size_t(stride) * h, 0) {}
  PixelBuffer View() { return {bytes.data(), width, height, stride}; }
  uint8_t* At(int32_t x, int32_t y) { return bytes.data() + size_t(y) * stride + size_t(x) * 3; }
  int32_t width, height, stride;
  std::vector<uint8_t> bytes;
};

// Gains are in 1/256 steps, so entry 200 (256) leaves a value as it is. Settings sit 200 below
// their entry: SlopeGain(-100) reads entry 100, which is 106.
TEST(SlopeTable, Entries) {
  EXPECT_EQ(SlopeTableEntry(100), 106);
  EXPECT_EQ(SlopeTableEntry(200), 256);
  EXPECT_EQ(SlopeTableEntry(400), 65536);
  EXPECT_EQ(SlopeTableEntry(0), 0);
  EXPECT_EQ(SlopeGain(-100), 106);
  // Settings beyond the table read its ends.
  EXPECT_EQ(SlopeGain(500), 65536);
}

TEST(BccLut, ContrastBalanceAndBrightness) {
  ToneLut lut;
  BuildBccLut(lut, -100, 0, 0, 100, 0, 128);
  // Contrast 100 is a gain of 256 about the pivot.
  EXPECT_EQ(lut.table[kToneGreen][128], 128);
  // One step above the pivot 128 becomes 256 steps: 128 + 1 x 256 = 384. Entries are signed and
  // may leave 0..255 until Clamp runs; the marking of clipped areas depends on seeing these raw
  // values.
  EXPECT_EQ(lut.table[kToneGreen][129], 128 + 256);
  EXPECT_EQ(lut.table[kToneGreen][127], 128 - 256);
  // Red -100 is a gain of 106 / 256 on top; nothing is clamped yet.
  EXPECT_EQ(lut.table[kToneRed][129], (128 + 256) * 106 / 256);
  // The settings go into the colour tables only, and the master stays the identity.
  EXPECT_EQ(lut.table[kToneMaster][129], 129);
  BuildBccLut(lut, 0, 0, 0, 0, -20, 0);
  EXPECT_EQ(lut.table[kToneBlue][10], -10);
}

// The pivot of 90 must have no effect while the contrast is 0. Marking is switched on for the copy
// as well, since an identity table has no entry outside the scale to mark.
TEST(CorrectionLut, IdentitySettingsCopyThePictureUnchanged) {
  CorrectionSettings c;
  ToneLut lut;
  for (const bool colour : {true, false}) {
    BuildCorrectionLut(colour, lut, 90, c);
    for (int ch = 0; ch < 4; ++ch)
      for (int i = 0; i < 256; ++i) ASSERT_EQ(lut.table[ch][i], i);
  }
  Bitmap src(17, 5), dst(17, 5);
  test::Noise(3).Fill(src.bytes);
  ApplyLutToBgr24(src.View(), dst.View(), lut, true);
  // Compares the 51 sample bytes of each row and leaves out the padding byte, which Noise filled
  // in the source as well.
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 17 * 3; ++x) ASSERT_EQ(src.At(0, y)[x], dst.At(0, y)[x]);
}

TEST(CorrectionLut, MonochromeIgnoresTheColourParts) {
  CorrectionSettings c;
  c.m_balanceRed = 50;
  c.m_toneA.table[kToneGreen][100] = 0;
  ToneLut lut;
  BuildCorrectionLut(false, lut, 0, c);
  // The balance of 50 and the green curve are both set, yet the monochrome tables stay the
  // identity.
  EXPECT_EQ(lut.table[kToneRed][200], 200);
  EXPECT_EQ(lut.table[kToneGreen][100], 100);
  BuildCorrectionLut(true, lut, 0, c);
  EXPECT_EQ(lut.table[kToneGreen][100], 0);
  EXPECT_EQ(lut.table[kToneRed][100], 100 * SlopeGain(50) / 256);
  // The master curve is folded into the colour tables for colour images
  // and kept as the master for monochrome ones.
  c.m_toneA.table[kToneMaster][100] = 7;
  BuildCorrectionLut(true, lut, 0, c);
  // Blue has no balance or curve of its own in this record, so the 7 can come only from the master
  // curve.
  EXPECT_EQ(lut.table[kToneBlue][100], 7);
  // The colour path resets the master after folding it in; otherwise applying the table would run
  // the curve twice.
  EXPECT_EQ(lut.table[kToneMaster][100], 100);
  BuildCorrectionLut(false, lut, 0, c);
  EXPECT_EQ(lut.table[kToneMaster][100], 7);
  EXPECT_EQ(lut.table[kToneBlue][100], 100);
}

TEST(CorrectionLut, WildStoredTablesNeverIndexOutside) {
  CorrectionSettings c;
  // The largest product, 255 x 1000003 = 255000765, still fits an int32_t, so the fixture itself
  // does not overflow. Curve outputs serve as indexes into the next table, which is why each must
  // be brought into 0..255 first.
  for (int i = 0; i < 256; ++i) {
    c.m_toneA.table[kToneRed][i] = i * 1000003;
    c.m_toneA.table[kToneMaster][i] = -i * 77777;
    c.m_toneA.table[kToneGreen][i] = INT32_MIN + i;
  }
  ToneLut lut;
  BuildCorrectionLut(true, lut, 0, c);
  for (int ch = 0; ch < 4; ++ch)
    for (int i = 0; i < 256; ++i) {
      EXPECT_GE(lut.table[ch][i], 0);
      EXPECT_LE(lut.table[ch][i], 255);
    }
  BuildCorrectionLut(false, lut, 0, c);
  lut.FoldToGray();
  // The grey record through such a table: every sample stays a sample.
  test::RecordPair pair(kImageGray16, 9, 3, true, 4);
  EXPECT_TRUE(ApplyLutToImage(pair.Heap(), pair.Heap(), lut));
}

TEST(ApplyLut, MarkingInvertsClippedAreas) {
  Bitmap src(2, 1), dst(2, 1);
  std::fill(src.At(0, 0), src.At(0, 0) + 3, 200);
  std::fill(src.At(1, 0), src.At(1, 0) + 3, 100);
  // Brightness 100 pushes 200 past the scale: shown inverted with marking.
  ApplyBccToBgr24(src.View(), dst.View(), 0, 0, 0, 0, 100, 0, true);
  // Marking inverts the source sample, uint8_t(~200) = 55, and not the result of 300. The second
  // pixel reaches 100 + 100 = 200, inside the scale, and is stored normally.
  EXPECT_EQ(dst.At(0, 0)[0], uint8_t(~200));
  EXPECT_EQ(dst.At(0, 0)[2], uint8_t(~200));
  EXPECT_EQ(dst.At(1, 0)[0], 200);
  ApplyBccToBgr24(src.View(), dst.View(), 0, 0, 0, 0, 100, 0, false);
  EXPECT_EQ(dst.At(0, 0)[0], 255);
  // A master entry outside the scale marks all three channels.
  ToneLut lut;
  lut.SetIdentity();
  lut.table[kToneMaster][100] = -1;
  ApplyLutToBgr24(src.View(), dst.View(), lut, true);
  EXPECT_EQ(dst.At(1, 0)[1], uint8_t(~100));
  // Entry 200 of the master is still the identity, so marking is decided pixel by pixel.
  EXPECT_EQ(dst.At(0, 0)[1], 200);
}

// The high byte of a sample picks the entry and the low byte weighs the step to the next one. For
// 0x1280, t[18] = 126 and t[19] = 133 give 126 x 256 + 7 x 128 = 33152.
TEST(ApplyLut, Grey16InterpolatesBetweenEntries) {
  ToneLut lut;
  lut.SetIdentity();
  for (int i = 0; i < 256; ++i) lut.table[kToneMaster][i] = (i * 7) % 256;
  test::RecordPair pair(kImageGray16, 4, 1, false, 1);
  // This pointer is read again after the table is applied in place. That works on the heap store;
  // a windowed store may move its window in between.
  uint8_t* row = pair.Heap().Row(0);
  const uint16_t samples[4] = {0x1280, 0x1200, 0xFF80, 0xFFFF};
  for (int i = 0; i < 4; ++i) tvx::StoreLE16(row + 2 * i, samples[i]);
  ASSERT_TRUE(ApplyLutToImage(pair.Heap(), pair.Heap(), lut));
  const auto t = lut.table[kToneMaster];
  EXPECT_EQ(tvx::LoadLE16(row), t[0x12] * 256 + (t[0x13] - t[0x12]) * 0x80);
  EXPECT_EQ(tvx::LoadLE16(row + 2), t[0x12] * 256);
  // The top entry has no upper neighbour: it repeats.
  EXPECT_EQ(tvx::LoadLE16(row + 4), t[255] * 256);
  EXPECT_EQ(tvx::LoadLE16(row + 6), t[255] * 256);
  EXPECT_EQ(Interpolate16(0x1280, t), t[0x12] * 256 + (t[0x13] - t[0x12]) * 0x80);
}

TEST(ApplyLut, ChannelOrderFollowsTheType) {
  ToneLut lut;
  lut.SetIdentity();
  // Constant tables make the first sample of a row name the table it went through, whatever the
  // picture holds.
  for (int i = 0; i < 256; ++i) {
    lut.table[kToneRed][i] = 1;
    lut.table[kToneGreen][i] = 2;
    lut.table[kToneBlue][i] = 3;
  }
  for (const int32_t type : {kImageBgr8, kImageRgb8, kImageBgr16, kImageRgb16}) {
    test::RecordPair pair(type, 2, 2, true, 2);
    ASSERT_TRUE(ApplyLutToImage(pair.Heap(), pair.Heap(), lut));
    const uint8_t* row = pair.Heap().Row(1);
    const bool wide = type == kImageBgr16 || type == kImageRgb16;
    // A 16-bit sample through the constant table 3 is 3 x 256, as equal neighbours add nothing, so
    // the high byte gives back the entry.
    const int first = wide ? tvx::LoadLE16(row) >> 8 : row[0];
    EXPECT_EQ(first, IsBlueFirstType(type) ? 3 : 1) << type;
  }
}

TEST(AutoLevels, SharedOrOwnBlackPoints) {
  struct Case {
    int32_t low[3];
    bool shared;
  };
  // Only the third low point differs. With 10, 12 and 14 the channels share the grey low point,
  // 10; with 10, 12 and 20 each keeps its own.
  for (const Case& k : {Case{{10, 12, 14}, true}, Case{{10, 12, 20}, false}}) {
    std::vector<uint32_t> h[3];
    for (int c = 0; c < 3; ++c) {
      h[c].assign(256, 0);
      h[c][k.low[c]] = 30;
      h[c][240] = 30;
    }
    CorrectionLevels levels;
    AutoLevels(true, h[0].data(), h[1].data(), h[2].data(), levels, 10);
    // Grey bin i = (R[i] + G[i] + B[i]) / 3: 10 at each low point, so the
    // grey low point is the first low point holding 10 or more.
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(levels.channel[c].inputBlack, k.shared ? 10 : k.low[c]);
      EXPECT_EQ(levels.channel[c].inputWhite, 240);
    }
    // For colour the levels go to the three channels, and the master keeps the whole scale.
    EXPECT_EQ(levels.channel[kToneMaster].inputBlack, 0);
    EXPECT_EQ(levels.channel[kToneMaster].inputWhite, 255);
  }
}

TEST(AutoLevels, MonochromeSetsTheMaster) {
  std::vector<uint32_t> h(256, 0);
  h[20] = 6;
  h[200] = 6;
  CorrectionLevels levels;
  AutoLevels(false, h.data(), h.data(), h.data(), levels, 6);
  // A bin holding exactly the clip count of 6 is enough to set an end point.
  EXPECT_EQ(levels.channel[kToneMaster].inputBlack, 20);
  EXPECT_EQ(levels.channel[kToneMaster].inputWhite, 200);
  EXPECT_EQ(levels.channel[kToneRed].inputBlack, 0);
  // Nothing reaches the clip count: the whole scale.
  AutoLevels(false, h.data(), h.data(), h.data(), levels, 100);
  // The record still held 20 and 200 from the call before, so the ends are written even when no
  // bin qualifies.
  EXPECT_EQ(levels.channel[kToneMaster].inputBlack, 0);
  EXPECT_EQ(levels.channel[kToneMaster].inputWhite, 255);
}

TEST(AutoContrast, FullRangeGivesZeroAndNarrowRangeStretches) {
  Bitmap b(256, 1);
  for (int x = 0; x < 256; ++x) b.At(x, 0)[0] = b.At(x, 0)[1] = b.At(x, 0)[2] = uint8_t(x);
  CorrectionSettings c;
  c.m_contrast = 40;
  c.m_brightness = 40;
  AutoContrast(b.View(), 0, c);
  EXPECT_EQ(c.m_contrast, 0);
  EXPECT_EQ(c.m_brightness, 0);

  Bitmap narrow(2, 1);
  std::fill(narrow.At(0, 0), narrow.At(0, 0) + 3, 100);
  std::fill(narrow.At(1, 0), narrow.At(1, 0) + 3, 150);
  AutoContrast(narrow.View(), 120, c);
  EXPECT_GT(c.m_contrast, 0);
  // The brightness chosen maps the darkest pixel to black.
  ToneLut lut;
  // The table needs the same pivot, 120, that AutoContrast was given, or level 100 would land
  // elsewhere. Clamp comes before the check because the raw entry may lie below 0.
  BuildBccLut(lut, 0, 0, 0, c.m_contrast, c.m_brightness, 120);
  lut.Clamp();
  EXPECT_EQ(lut.table[kToneGreen][100], 0);
  // A flat picture changes nothing but the reset.
  Bitmap flat(3, 3);
  // The contrast is still above 0 from the narrow picture, so a 0 here proves the reset.
  AutoContrast(flat.View(), 0, c);
  EXPECT_EQ(c.m_contrast, 0);
}

TEST(AverageLuminance, IntegerMean) {
  Bitmap b(2, 1);
  std::fill(b.At(0, 0), b.At(0, 0) + 3, 100);
  b.At(1, 0)[2] = 255;  // pure red: (307 x 255) >> 10 = 76
  EXPECT_EQ(AverageLuminance(b.View()), (100 + 76) / 2);
  // An empty view has no pixels to divide by and gives 0.
  EXPECT_EQ(AverageLuminance(PixelBuffer{}), 0);
}

// Gamma is in hundredths, so 100 is linear. Input 110 gives 100 x 255 / 200 = 127 after
// truncation, and the way back gives 10 + 99 = 109: a round trip can lose a level.
TEST(LevelsMapping, PlainAndGamma) {
  const LevelsChannel l{10, 210, 20, 220, 100};
  EXPECT_EQ(MapLevelsInput(10, l), 0);
  EXPECT_EQ(MapLevelsInput(110, l), 127);
  EXPECT_EQ(MapLevelsInput(210, l), 255);
  EXPECT_EQ(UnmapLevelsInput(127, l), 10 + 200 * 127 / 255);
  EXPECT_EQ(MapLevelsOutput(0, l), 20);
  EXPECT_EQ(MapLevelsOutput(255, l), 220);
  EXPECT_EQ(MapLevelsOutput(100, l), 20 + 200 * 100 / 255);
  EXPECT_EQ(UnmapLevelsOutput(120, l), 127);
  EXPECT_EQ(UnmapLevelsOutput(0, l), 0);
  const LevelsChannel g{0, 255, 0, 255, 200};
  EXPECT_EQ(MapLevelsInput(64, g), 127);  // 255 x (64 / 255)^(1 / 2)
  EXPECT_EQ(UnmapLevelsInput(127, g), 63);
}

TEST(LevelsMapping, DegenerateRecordsAreGuarded) {
  // Equal output ends: a step instead of a division by zero.
  const LevelsChannel flat{0, 255, 90, 90, 100};
  EXPECT_EQ(UnmapLevelsOutput(89, flat), 0);
  EXPECT_EQ(UnmapLevelsOutput(90, flat), 0);
  EXPECT_EQ(UnmapLevelsOutput(91, flat), 255);
  // Equal input ends are a step already.
  const LevelsChannel step{90, 90, 0, 255, 100};
  EXPECT_EQ(MapLevelsInput(90, step), 0);
  EXPECT_EQ(MapLevelsInput(91, step), 255);
  // A gamma of 0 (the grey picker stores it) or below is taken as 1, one
  // above 999 as 999.
  for (const int32_t gamma : {0, -50, 1}) {
    const LevelsChannel l{0, 255, 0, 255, gamma};
    EXPECT_EQ(MapLevelsInput(128, l), MapLevelsInput(128, LevelsChannel{0, 255, 0, 255, 1}));
    EXPECT_EQ(UnmapLevelsInput(128, l), UnmapLevelsInput(128, LevelsChannel{0, 255, 0, 255, 1}));
  }
  const LevelsChannel steep{0, 255, 0, 255, 5000};
  EXPECT_EQ(MapLevelsInput(128, steep), MapLevelsInput(128, LevelsChannel{0, 255, 0, 255, 999}));
  // Extreme stored ends do not overflow.
  const LevelsChannel wild{INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, 100};
  // The span is 2^32 - 1, more than an int32_t holds. Zero lies 2^31 above the low end, and 255 x
  // 2^31 / (2^32 - 1) truncates to 127.
  EXPECT_EQ(MapLevelsInput(0, wild), 127);
  EXPECT_EQ(UnmapLevelsOutput(0, wild), 127);
}

}  // namespace
