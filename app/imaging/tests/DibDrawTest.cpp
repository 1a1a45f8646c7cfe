// Drawing into memory device contexts: no window is needed.
#include <gtest/gtest.h>

#include "Dib.h"
#include "GdiGuards.h"
#include "TestBitmaps.h"

namespace {

// A 24-bit target bitmap selected into a memory DC for the test's scope.
struct Target {
  explicit Target(SIZE size) {
    dib.Create(size, 24, nullptr, nullptr, RGB(1, 2, 3));
    SelectObject(dc, dib.m_hObject);
  }
  COLORREF At(int x, int y) {
    GdiFlush();
    return COLORREF(dib.GetPixelColor(x, y));
  }
  CDib dib;
  CMemoryDC dc;
};

CDib Checker(SIZE size) {
  return test::PaintedBitmap(size, [](int32_t x, int32_t y, uint8_t* p) { p[0] = p[1] = p[2] = (x + y) % 2 ? 255 : 0; });
}

TEST(DibDraw, PlainCopyAndStretch) {
  const CDib source = Checker({4, 4});
  Target t({10, 10});
  ASSERT_TRUE(source.Draw(t.dc, {0, 0, 4, 4}, {2, 3, 6, 7}, nullptr, TRUE));
  EXPECT_EQ(t.At(2, 3), RGB(0, 0, 0));
  EXPECT_EQ(t.At(3, 3), RGB(255, 255, 255));
  EXPECT_EQ(t.At(1, 3), RGB(1, 2, 3));
  // Doubled: each source pixel covers two by two.
  Target s({8, 8});
  ASSERT_TRUE(source.DrawAt(s.dc, {0, 0, 8, 8}, nullptr, TRUE));
  EXPECT_EQ(s.At(1, 1), RGB(0, 0, 0));
  EXPECT_EQ(s.At(2, 1), RGB(255, 255, 255));
}

TEST(DibDraw, ClipRegionLimitsTheCopy) {
  const CDib source = Checker({4, 4});
  Target t({4, 4});
  HRGN clip = CreateRectRgn(0, 0, 2, 4);
  ASSERT_TRUE(source.Draw(t.dc, {0, 0, 4, 4}, {0, 0, 4, 4}, clip, TRUE));
  DeleteObject(clip);
  EXPECT_EQ(t.At(1, 0), RGB(255, 255, 255));
  EXPECT_EQ(t.At(3, 0), RGB(1, 2, 3));
  // The DC's own clipping is back as it was.
  ASSERT_TRUE(source.Draw(t.dc, {0, 0, 4, 4}, {0, 0, 4, 4}, nullptr, TRUE));
  EXPECT_EQ(t.At(3, 0), RGB(255, 255, 255));
}

TEST(DibDraw, DitherOnlyForPaletteDisplays) {
  const CDib deep = Checker({4, 4});
  EXPECT_TRUE(deep.DrawsDithered(8, FALSE));
  EXPECT_FALSE(deep.DrawsDithered(8, TRUE));
  EXPECT_FALSE(deep.DrawsDithered(24, FALSE));
  CDib eight;
  ASSERT_TRUE(eight.Create({4, 4}, 8, nullptr, nullptr, 0xFFFFFF));
  EXPECT_FALSE(eight.DrawsDithered(8, FALSE));
  // Dithered at 8 bits, a grey of 100 becomes cube and grey-ramp colours
  // around it.
  CDib grey;
  ASSERT_TRUE(grey.Create({16, 16}, 24, nullptr, nullptr, RGB(100, 100, 100)));
  Target t({16, 16});
  ASSERT_TRUE(grey.DrawDithered(t.dc, {0, 0, 16, 16}, {0, 0, 16, 16}, nullptr, 8));
  int sum = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const COLORREF c = t.At(x, y);
      EXPECT_TRUE(GetRValue(c) % 51 == 0 || GetRValue(c) % 32 == 0) << GetRValue(c);
      sum += GetRValue(c);
    }
  EXPECT_NEAR(sum / 256.0, 100, 4);
  // Black and white at 1 bit.
  Target m({16, 16});
  ASSERT_TRUE(grey.DrawDithered(m.dc, {0, 0, 16, 16}, {0, 0, 16, 16}, nullptr, 1));
  EXPECT_TRUE(m.At(5, 5) == RGB(0, 0, 0) || m.At(5, 5) == RGB(255, 255, 255));
  // Other pairs draw nothing.
  EXPECT_FALSE(grey.DrawDithered(m.dc, {0, 0, 16, 16}, {0, 0, 16, 16}, nullptr, 16));
}

TEST(DibDraw, DitheredIntoThePaletteEntries) {
  CDib grey;
  ASSERT_TRUE(grey.Create({1, 1}, 24, nullptr, nullptr, RGB(64, 64, 64)));
  CDib dithered;
  ASSERT_TRUE(dithered.DitherToStandardPalette(grey));
  EXPECT_EQ(dithered.GetBits()[0], 228);
  ASSERT_TRUE(grey.Create({1, 1}, 24, nullptr, nullptr, RGB(128, 128, 128)));
  ASSERT_TRUE(dithered.DitherToStandardPalette(grey));
  EXPECT_EQ(dithered.GetBits()[0], 7);
}

TEST(DibDraw, CopyFromRectConvertsEveryDepth) {
  // A palette bitmap copied into 24 bits keeps its colours (with or
  // without the no-dither flag).
  CDib eight;
  ASSERT_TRUE(eight.Create({4, 4}, 8, nullptr, nullptr, RGB(255, 0, 0)));
  for (const BOOL noDither : {FALSE, TRUE}) {
    CDib deep;
    ASSERT_TRUE(deep.CopyFromRect(eight, {0, 0, 4, 4}, {0, 0, 4, 4}, 24, noDither));
    EXPECT_EQ(deep.GetBitCount(), 24);
    EXPECT_EQ(deep.GetPixelColor(2, 2), int32_t(RGB(255, 0, 0)));
  }
  // A deep bitmap into 8 bits: dithered to the built-in table, or mapped
  // by the system with the flag.
  const CDib checker = Checker({4, 4});
  CDib palette;
  ASSERT_TRUE(palette.CopyFromRect(checker, {0, 0, 8, 8}, {0, 0, 4, 4}, 8, FALSE));
  EXPECT_EQ(palette.GetBitCount(), 8);
  EXPECT_EQ(palette.GetPixelColor(0, 0), 0);
  EXPECT_EQ(palette.GetPixelColor(2, 0), 0xFFFFFF);
  // A section of the source, stretched.
  CDib part;
  ASSERT_TRUE(part.CopyFromRect(checker, {0, 0, 2, 2}, {1, 0, 2, 1}, 0, TRUE));
  EXPECT_EQ(part.GetPixelColor(1, 1), 0xFFFFFF);
}

TEST(DibDraw, ResampledDrawing) {
  const CDib source = Checker({6, 6});
  Target same({6, 6});
  ASSERT_TRUE(source.DrawResampled(same.dc, {0, 0, 6, 6}, {0, 0, 6, 6}, nullptr));
  EXPECT_EQ(same.At(1, 0), RGB(255, 255, 255));
  Target big({12, 12});
  ASSERT_TRUE(source.DrawResampled(big.dc, {0, 0, 6, 6}, {0, 0, 12, 12}, nullptr));
  // The first pixels copy the corner; the rest are interpolated, no longer
  // pure black or white everywhere.
  EXPECT_EQ(big.At(0, 0), RGB(0, 0, 0));
  bool grey = false;
  for (int x = 3; x < 9; ++x) grey |= GetRValue(big.At(x, 5)) != 0 && GetRValue(big.At(x, 5)) != 255;
  EXPECT_TRUE(grey);
}

TEST(DibDraw, ResampledDrawingOfEachKind) {
  const CDib source = Checker({6, 6});
  struct Case {
    DibResampling how;
    const char* name;
  };
  for (const Case c : {Case{DibResampling::kBicubic, "bicubic"}, Case{DibResampling::kBilinear, "bilinear"}}) {
    SCOPED_TRACE(c.name);
    // At the bitmap's own size a plain copy.
    Target same({6, 6});
    ASSERT_TRUE(source.DrawResampled(same.dc, {0, 0, 6, 6}, {0, 0, 6, 6}, nullptr, c.how));
    EXPECT_EQ(same.At(1, 0), RGB(255, 255, 255));
    EXPECT_EQ(same.At(2, 0), RGB(0, 0, 0));
    // Enlarged: the corner is the source's, in between greys appear.
    Target big({12, 12});
    ASSERT_TRUE(source.DrawResampled(big.dc, {0, 0, 6, 6}, {0, 0, 12, 12}, nullptr, c.how));
    EXPECT_EQ(big.At(0, 0), RGB(0, 0, 0));
    bool grey = false;
    for (int x = 3; x < 9; ++x) grey |= GetRValue(big.At(x, 5)) != 0 && GetRValue(big.At(x, 5)) != 255;
    EXPECT_TRUE(grey);
  }
  // The bilinear form by its own name.
  Target big({12, 12});
  ASSERT_TRUE(source.DrawResampledBilinear(big.dc, {0, 0, 6, 6}, {0, 0, 12, 12}, nullptr));
  EXPECT_EQ(big.At(1, 0), RGB(127, 127, 127));
  // These kinds draw sections only.
  CDib device(source);
  ASSERT_TRUE(device.ConvertToDeviceBitmap());
  EXPECT_FALSE(device.DrawResampled(big.dc, {0, 0, 6, 6}, {0, 0, 12, 12}, nullptr, DibResampling::kBicubic));
}

TEST(DibDraw, DrawIntoCopiesOrDithersByTheDepths) {
  const CDib checker = Checker({4, 4});
  // Into a 24-bit bitmap: copied, the rest of the rectangle white first.
  CDib deep;
  ASSERT_TRUE(deep.Create({8, 8}, 24, nullptr, nullptr, RGB(9, 9, 9)));
  ASSERT_TRUE(checker.DrawInto(deep, {2, 2, 6, 6}, {0, 0, 4, 4}, nullptr, FALSE));
  EXPECT_EQ(deep.GetPixelColor(2, 2), 0);
  EXPECT_EQ(deep.GetPixelColor(3, 2), 0xFFFFFF);
  EXPECT_EQ(deep.GetPixelColor(0, 0), int32_t(RGB(9, 9, 9)));
  // Into a palette bitmap: a grey deeper picture is dithered into the
  // built-in table's entries, unless the no-palette flag asks for a copy.
  CDib grey;
  ASSERT_TRUE(grey.Create({4, 4}, 24, nullptr, nullptr, RGB(64, 64, 64)));
  CDib palette;
  ASSERT_TRUE(palette.Create({4, 4}, 8, nullptr, nullptr, 0xFFFFFF));
  ASSERT_TRUE(grey.DrawInto(palette, {0, 0, 4, 4}, {0, 0, 4, 4}, nullptr, FALSE));
  GdiFlush();
  EXPECT_EQ(palette.TopDownView().Row(1)[1], 228);
  ASSERT_TRUE(grey.DrawInto(palette, {0, 0, 4, 4}, {0, 0, 4, 4}, nullptr, TRUE));
  EXPECT_EQ(palette.GetBitCount(), 8);
  // Nothing into itself.
  EXPECT_FALSE(deep.DrawInto(deep, {0, 0, 4, 4}, {0, 0, 4, 4}, nullptr, FALSE));
}

}  // namespace
