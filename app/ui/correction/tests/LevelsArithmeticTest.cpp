// The pickers' levels arithmetic and the middle marker of the input slider.
#include <gtest/gtest.h>

#include "Palettes.h"

namespace {

CorrectionLevels Neutral() {
  CorrectionLevels levels;
  levels.Reset();
  return levels;
}

TEST(LevelsPicker, BlackPointTakesTheInputBlacksOfThePickedColour) {
  CorrectionLevels levels = Neutral();
  ApplyPickerToLevels(levels, kPickerBlack, 0x281E14 /* red 20, green 30, blue 40 */, 0x000000, 0xFFFFFF, true);
  EXPECT_EQ(levels.channel[kToneRed].inputBlack, 20);
  EXPECT_EQ(levels.channel[kToneGreen].inputBlack, 30);
  EXPECT_EQ(levels.channel[kToneBlue].inputBlack, 40);
  for (int c = kToneRed; c <= kToneBlue; ++c) EXPECT_EQ(levels.channel[c].gamma, 100);
  EXPECT_EQ(levels.channel[kToneMaster].inputBlack, 0);  // colour film leaves the master alone
}

TEST(LevelsPicker, BlackTargetAboveThePixelRaisesTheOutputBlack) {
  CorrectionLevels levels = Neutral();
  ApplyPickerToLevels(levels, kPickerBlack, 0x050505, 0x0A0A0A, 0xFFFFFF, true);
  EXPECT_EQ(levels.channel[kToneRed].outputBlack, 5);  // (255 x 5 - 255 x 10) / (5 - 255)
  EXPECT_EQ(levels.channel[kToneRed].inputBlack, 0);
}

TEST(LevelsPicker, WhitePointDivisionsByZeroGiveTheTopLevel) {
  CorrectionLevels levels = Neutral();
  levels.channel[kToneRed].inputBlack = 20;
  // The pixel equals the input black while the target lies below it.
  ApplyPickerToLevels(levels, kPickerWhite, 0x000014, 0x000000, 0x00000A, true);
  EXPECT_EQ(levels.channel[kToneRed].outputWhite, 255);
  // A target equal to the output black.
  levels = Neutral();
  ApplyPickerToLevels(levels, kPickerWhite, 0x000080, 0x000000, 0x000000, true);
  EXPECT_EQ(levels.channel[kToneRed].inputWhite, 255);
}

TEST(LevelsPicker, InputWhiteKeepsItsGapAboveInputBlack) {
  struct Case {
    int inputBlack, picked, wantBlack, wantWhite;
  };
  // The white point picked at or just above the input black; at 254 and 255
  // the black moves down instead.
  for (const Case& c : {Case{100, 100, 100, 102}, Case{100, 101, 100, 102}, Case{254, 254, 252, 254},
                        Case{255, 255, 253, 255}}) {
    CorrectionLevels levels = Neutral();
    levels.channel[kToneRed].inputBlack = c.inputBlack;
    ApplyPickerToLevels(levels, kPickerWhite, uint32_t(c.picked), 0, 0xFFFFFF, true);
    EXPECT_EQ(levels.channel[kToneRed].inputBlack, c.wantBlack) << c.inputBlack << "/" << c.picked;
    EXPECT_EQ(levels.channel[kToneRed].inputWhite, c.wantWhite) << c.inputBlack << "/" << c.picked;
  }
}

TEST(LevelsPicker, GreyPointGammas) {
  struct Case {
    uint32_t colour;
    int32_t red, green, blue;
  };
  for (const Case& c : {Case{0x000000, 100, 100, 100}, Case{0xFFFFFF, 100, 100, 100},
                        // A channel at 0 would need an infinite gamma: the largest one the levels keep.
                        Case{0x808000, 400, 65, 65}, Case{0x606080, 77, 110, 110}}) {
    CorrectionLevels levels = Neutral();
    ApplyPickerToLevels(levels, kPickerGrey, c.colour, 0, 0xFFFFFF, true);
    EXPECT_EQ(levels.channel[kToneRed].gamma, c.red) << std::hex << c.colour;
    EXPECT_EQ(levels.channel[kToneGreen].gamma, c.green) << std::hex << c.colour;
    EXPECT_EQ(levels.channel[kToneBlue].gamma, c.blue) << std::hex << c.colour;
  }
}

TEST(LevelsPicker, MonochromeFilmSetsTheMasterOnly) {
  CorrectionLevels levels = Neutral();
  ApplyPickerToLevels(levels, kPickerBlack, 0x281E14, 0x000000, 0xFFFFFF, false);
  EXPECT_EQ(levels.channel[kToneMaster].inputBlack, 30);  // the mean of 20, 30 and 40
  EXPECT_EQ(levels.channel[kToneRed].inputBlack, 0);
}

TEST(LevelsSlider, MiddleMarkerAndGammaAgree) {
  LevelsChannel e{10, 210, 0, 255, 100};
  EXPECT_EQ(MiddleFromGamma(e, 100), 110);  // half way
  EXPECT_EQ(GammaFromMiddle(e, 110), 100);
  EXPECT_LT(MiddleFromGamma(e, 400), MiddleFromGamma(e, 100));  // towards the black marker
  EXPECT_EQ(GammaFromMiddle(e, 211), 0);
}

}  // namespace
