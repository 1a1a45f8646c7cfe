// The strips whose content the palettes rely on, read from the program's
// resources as the palettes load them.
#include <gtest/gtest.h>

#include "CorrectionResources.h"
#include "Dib.h"

namespace {

COLORREF Rgb(int r, int g, int b) { return RGB(r, g, b); }

TEST(CorrectionArtwork, HueSpectrumRunsCyanBlueMagentaRedYellowGreenCyan) {
  CDib spectrum;
  ASSERT_TRUE(spectrum.LoadFromResource(IDB_HUE_SPECTRUM));
  ASSERT_EQ(spectrum.GetSize().cx, 320);
  ASSERT_EQ(spectrum.GetSize().cy, 7);
  // Key colours at each sixth (x = k x 320 / 6 where that is whole), and one
  // half step.
  EXPECT_EQ(COLORREF(spectrum.GetPixelColor(0, 3)), Rgb(0, 255, 255));
  EXPECT_EQ(COLORREF(spectrum.GetPixelColor(160, 0)), Rgb(255, 0, 0));
  EXPECT_EQ(COLORREF(spectrum.GetPixelColor(160, 6)), Rgb(255, 0, 0));
  EXPECT_EQ(COLORREF(spectrum.GetPixelColor(80, 3)), Rgb(128, 0, 255));  // between blue and magenta
  EXPECT_EQ(COLORREF(spectrum.GetPixelColor(240, 3)), Rgb(128, 255, 0));  // between yellow and green
  const COLORREF last = COLORREF(spectrum.GetPixelColor(319, 3));
  EXPECT_EQ(GetRValue(last), 0);
  EXPECT_EQ(GetGValue(last), 255);
  EXPECT_GT(GetBValue(last), 240);
}

TEST(CorrectionArtwork, GreyRampsAndLevelGradients) {
  CDib horizontal, vertical, red;
  ASSERT_TRUE(horizontal.LoadFromResource(IDB_GREY_RAMP_HORIZONTAL));
  ASSERT_TRUE(vertical.LoadFromResource(IDB_GREY_RAMP_VERTICAL));
  ASSERT_TRUE(red.LoadFromResource(IDB_LEVELS_RED));
  EXPECT_EQ(horizontal.GetSize().cx, 259);
  EXPECT_EQ(horizontal.GetSize().cy, 11);
  EXPECT_EQ(vertical.GetSize().cx, 11);
  EXPECT_EQ(vertical.GetSize().cy, 259);
  for (int step : {0, 1, 129, 257, 258}) {
    const int level = step * 255 / 258;
    EXPECT_EQ(COLORREF(horizontal.GetPixelColor(step, 5)), Rgb(level, level, level)) << step;
    EXPECT_EQ(COLORREF(vertical.GetPixelColor(5, 258 - step)), Rgb(level, level, level)) << step;
  }
  EXPECT_EQ(COLORREF(red.GetPixelColor(0, 2)), Rgb(0, 0, 0));
  EXPECT_EQ(COLORREF(red.GetPixelColor(255, 2)), Rgb(255, 0, 0));
}

}  // namespace
