/*
 * Pins down the correction settings record: its byte layout when encoded, the limits applied on
 * the way back, and which fields each of the three resets restores. The layout tests go through
 * one helper that encodes a record into a block, which is then either read at fixed offsets or
 * decoded into a second record. The remaining tests cover the enhance flag word and the tone
 * tables, whose entries may hold values far outside 0 to 255. The default unsharp threshold is
 * state shared between tests, so a test that changes it must put it back.
 */
#include "CorrectionSettings.h"

#include <gtest/gtest.h>

#include <vector>

#include "ByteOrder.h"

namespace {

// The buffer starts as 0xEE rather than zero, so bytes that Encode failed to write would not pass
// for a plausible zero field.
std::vector<uint8_t> Block(const CorrectionSettings& c) {
  std::vector<uint8_t> b(CorrectionSettings::kBlockBytes, 0xEE);
  c.Encode(b.data());
  return b;
}

TEST(CorrectionSettings, ResetRecordRoundTripsThroughTheBlock) {
  CorrectionSettings c;
  const std::vector<uint8_t> b = Block(c);
  CorrectionSettings back;
  // The target is dirtied first, since a fresh record would equal the source even if Decode did
  // nothing.
  back.m_contrast = 50;
  back.m_curves[kToneMaster].count = 9;
  back.Decode(b.data());
  EXPECT_TRUE(back == c);
}

TEST(CorrectionSettings, FieldsSitAtTheirOffsets) {
  CorrectionSettings c;
  c.m_balanceRed = -3;
  c.m_brightness = 17;
  c.m_levels.channel[kToneMaster].gamma = 150;
  c.m_toneA.table[kToneGreen][1] = 0x12345678;
  c.m_toneB.table[kToneMaster][255] = -2;
  c.m_curves[kToneBlue].count = 4;
  c.m_curves[kToneMaster].points[127] = 0xAABBCCDD;
  c.m_hue = -45;
  c.m_unsharpMinimumLevel = 9;
  c.m_selective[kGroupYellow].black = 77;
  const std::vector<uint8_t> b = Block(c);
  // The words are read as signed so that negative fields compare directly; values with the top bit
  // set are cast back to unsigned below.
  const auto at = [&](size_t offset) { return int32_t(tvx::LoadLE32(&b[offset])); };
  EXPECT_EQ(at(0), -3);
  EXPECT_EQ(at(16), 17);
  // Levels start at 20 with 20 bytes per channel. Master is channel 3 and gamma its fifth word,
  // giving byte 96.
  EXPECT_EQ(at(20 + 3 * 20 + 16), 150);
  EXPECT_EQ(at(1124 + 4), 0x12345678);
  // Each tone set is four tables of 1024 bytes. Set A starts at 100 and set B at 4196, so the
  // master table of B is at 4196 + 3 x 1024 = 7268.
  EXPECT_EQ(at(7268 + 255 * 4), -2);
  // A curve takes 516 bytes, a count and 128 points. The curves start at 8292, so blue, the third,
  // is at 8292 + 2 x 516 = 9324.
  EXPECT_EQ(at(9324), 4);
  EXPECT_EQ(uint32_t(at(9844 + 127 * 4)), 0xAABBCCDDu);
  EXPECT_EQ(at(10356), -45);
  EXPECT_EQ(at(10372), 10);  // radius of a reset record
  EXPECT_EQ(at(10376), 2);   // threshold
  EXPECT_EQ(at(10380), 9);
  EXPECT_EQ(at(10476), 77);
  // The identity of set A, red, and the two reset curve points.
  EXPECT_EQ(at(100 + 200 * 4), 200);
  EXPECT_EQ(at(8292), 2);
  EXPECT_EQ(uint32_t(at(8296 + 4)), 0x00FF00FFu);
}

TEST(CorrectionSettings, ReadingClampsCountsAndSettings) {
  CorrectionSettings stored;
  stored.m_hue = 200;
  stored.m_saturation = -300;
  stored.m_contrast = 101;
  stored.m_levels.channel[kToneRed].outputWhite = 999;  // levels stay as stored
  stored.m_unsharpAmount = 5000;                         // and the unsharp words
  for (const int32_t count : {300, -5}) {
    for (auto& curve : stored.m_curves) curve.count = count;
    CorrectionSettings c;
    c.Decode(Block(stored).data());
    // A count of 300 comes back as 127 and -5 as 0, so a loop over the points cannot be led
    // outside the array by a stored count.
    for (const auto& curve : c.m_curves) EXPECT_EQ(curve.count, count > 0 ? 127 : 0);
    EXPECT_EQ(c.m_hue, 180);
    EXPECT_EQ(c.m_saturation, -100);
    EXPECT_EQ(c.m_contrast, 100);
    EXPECT_EQ(c.m_levels.channel[kToneRed].outputWhite, 999);
    EXPECT_EQ(c.m_unsharpAmount, 5000);
  }
}

TEST(CorrectionSettings, ReferenceWidthsAreNotStored) {
  CorrectionSettings stored;
  stored.m_previewReferenceWidth = 300;
  CorrectionSettings c;
  c.m_outputReferenceWidth = 4000;
  c.Decode(Block(stored).data());
  // The 300 in the stored record does not travel: the target keeps its own two widths, the default
  // 1800 and the 4000 set above.
  EXPECT_EQ(c.m_previewReferenceWidth, 1800);
  EXPECT_EQ(c.m_outputReferenceWidth, 4000);
}

TEST(CorrectionSettings, ResetPartsKeepWhatTheyMust) {
  CorrectionSettings c;
  c.m_curves[kToneMaster].count = 5;
  c.m_curves[kToneRed].count = 6;
  c.m_levels.channel[kToneMaster].inputBlack = 10;
  c.m_levels.channel[kToneGreen].inputBlack = 11;
  c.m_toneA.table[kToneMaster][3] = 9;
  c.m_toneB.table[kToneBlue][3] = 9;
  c.m_balanceGreen = 5;
  c.m_contrast = 20;
  c.m_hue = 30;
  c.m_unsharpAmount = 150;
  c.m_selective[kGroupRed].cyan = 40;
  // The colour reset restores the red, green and blue parts, the balance and the hue, but leaves
  // the master entries, contrast, unsharp and selective settings alone.
  c.ResetColorParts();
  EXPECT_EQ(c.m_curves[kToneMaster].count, 5);
  EXPECT_EQ(c.m_curves[kToneRed].count, 2);
  EXPECT_EQ(c.m_levels.channel[kToneMaster].inputBlack, 10);
  EXPECT_EQ(c.m_levels.channel[kToneGreen].inputBlack, 0);
  EXPECT_EQ(c.m_toneA.table[kToneMaster][3], 9);
  EXPECT_EQ(c.m_toneB.table[kToneBlue][3], 3);
  EXPECT_EQ(c.m_balanceGreen, 0);
  EXPECT_EQ(c.m_contrast, 20);
  EXPECT_EQ(c.m_hue, 0);
  EXPECT_EQ(c.m_unsharpAmount, 150);
  EXPECT_EQ(c.m_selective[kGroupRed].cyan, 40);

  c.m_outputReferenceWidth = 5000;
  // The calls run on the same record and reach further each time: this one also clears the master
  // curve, contrast and selective settings, and only the full Reset touches unsharp and the
  // reference widths.
  c.ResetToneParts();
  EXPECT_EQ(c.m_curves[kToneMaster].count, 2);
  EXPECT_EQ(c.m_contrast, 0);
  EXPECT_EQ(c.m_selective[kGroupRed].cyan, 0);
  EXPECT_EQ(c.m_unsharpAmount, 150);
  EXPECT_EQ(c.m_outputReferenceWidth, 5000);
  c.Reset();
  EXPECT_EQ(c.m_unsharpAmount, 0);
  EXPECT_EQ(c.m_outputReferenceWidth, 1800);
}

TEST(CorrectionSettings, ThresholdFollowsTheModel) {
  SetDefaultUnsharpThreshold(5);
  CorrectionSettings c;
  EXPECT_EQ(c.m_unsharpThreshold, 5);
  // Restores the value 2 that the offset test expects of a reset record; left at 5, it would make
  // that test depend on running order.
  SetDefaultUnsharpThreshold(2);
  c.Reset();
  EXPECT_EQ(c.m_unsharpThreshold, 2);
}

TEST(EnhanceFlags, EncodeAndDecode) {
  struct Case {
    uint32_t word;
    EnhanceChoices choices;
  };
  // In the decoded choices -1 means that no bit of the group is set. The top bit overrides the
  // rest, so 0xFFFFFFFF decodes like 0x80000000, while a zero word is custom with nothing chosen.
  const Case cases[] = {
      {0x10 | 0x2 | 0x400, {1, 1, 1, 3}},
      {0x80000000u, {0, -1, -1, -1}},
      {0xFFFFFFFFu, {0, -1, -1, -1}},
      {0, {1, -1, -1, -1}},
      {0x1 | 0x4 | 0x40 | 0x1000, {1, 0, 3, 5}},
  };
  for (const Case& c : cases) {
    const EnhanceChoices d = DecodeEnhanceFlags(c.word);
    EXPECT_EQ(d.custom, c.choices.custom) << std::hex << c.word;
    EXPECT_EQ(d.color, c.choices.color) << std::hex << c.word;
    EXPECT_EQ(d.brightnessContrast, c.choices.brightnessContrast) << std::hex << c.word;
    EXPECT_EQ(d.scene, c.choices.scene) << std::hex << c.word;
  }
  // With custom 0 the other choices are dropped and only the top bit is written.
  EXPECT_EQ(EncodeEnhanceFlags(0, 1, 1, 1), 0x80000000u);
  EXPECT_EQ(EncodeEnhanceFlags(1, 1, 1, 3), 0x10u | 0x2u | 0x400u);
  EXPECT_EQ(EncodeEnhanceFlags(1, 3, -1, 6), 0u);  // choices outside their groups add nothing
}

TEST(ToneLut, ComposeMasterAndFoldStayInsideTheTables) {
  ToneLut lut;
  lut.SetIdentity();
  // Stored tables may hold any 32-bit value.
  lut.table[kToneMaster][10] = 1000000;
  lut.table[kToneMaster][11] = -7;
  lut.table[kToneRed][5] = INT32_MIN + 1;
  lut.table[kToneGreen][5] = INT32_MAX;
  lut.table[kToneBlue][5] = INT32_MAX;
  ToneLut marked = lut;
  // Each colour entry is looked up in the master table, so it must be limited to 0 to 255 before
  // it can serve as an index. With marking on, an out-of-range value at either stage becomes the
  // marker.
  marked.ComposeMaster(true);
  EXPECT_EQ(marked.table[kToneRed][10], ToneLut::kClipMarker);
  EXPECT_EQ(marked.table[kToneMaster][10], ToneLut::kClipMarker);
  EXPECT_EQ(marked.table[kToneRed][5], ToneLut::kClipMarker);
  EXPECT_EQ(marked.table[kToneRed][6], 6);
  EXPECT_EQ(marked.table[kToneMaster][6], 6);
  ToneLut plain = lut;
  plain.ComposeMaster(false);
  EXPECT_EQ(plain.table[kToneRed][10], 255);
  EXPECT_EQ(plain.table[kToneRed][11], 0);
  EXPECT_EQ(plain.table[kToneGreen][5], 255);
  // Without marking, the master table is an identity again after composing, so its effect now
  // lives in the colour tables alone.
  EXPECT_EQ(plain.table[kToneMaster][10], 10);
  ToneLut grey = lut;
  // Clamping has to come before the sum, because two entries of INT32_MAX would overflow it. The
  // colour tables end up as identities.
  grey.FoldToGray();
  // (0 + 255 + 255) / 3 = 170 after clamping each.
  EXPECT_EQ(grey.table[kToneMaster][5], 170);
  EXPECT_EQ(grey.table[kToneRed][5], 5);
}

}  // namespace
