// Drawing objects and device contexts, on memory device contexts whose
// pixels the tests read back.
#include "Framework.h"
#include "TestSupport.h"
#include "TestWindows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The tests draw through the device context wrappers onto a Canvas and compare single pixels with
// values worked out by hand. Pixels read as 0xRRGGBB, while RGB() packs red into the low byte, so
// RGB(0, 0, 255) is expected back as 0x0000FF. Objects selected into a context are mostly swapped
// out again before they are destroyed; one test leaves them in deliberately. Scope guards sit in
// inner blocks because their effect ends, or reaches the target, in the destructor.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// A memory device context drawing into a 32-bit top-down DIB section, so
// that a pixel reads as 0x00RRGGBB at bits[y * width + x].
class Canvas {
public:
  // The negative height puts row 0 at the top. At 32 bits a pixel the rows need no padding, so the
  // pixels form one array of width * height values.
  Canvas(int width, int height, uint32_t fill = kWhite) : m_width(width), m_height(height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    EXPECT_TRUE(m_bitmap.CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits));
    m_bits = static_cast<uint32_t*>(bits);
    EXPECT_TRUE(m_dc.CreateCompatibleDC(nullptr));
    m_dc.SelectObject(&m_bitmap);
    Fill(fill);
  }

  CDC& DC() { return m_dc; }
  // GDI may batch drawing calls, so they are flushed before the memory is read; otherwise a pixel
  // could still show its old value. The mask drops the unused high byte. Coordinates are not
  // checked and must lie on the canvas.
  uint32_t At(int x, int y) const {
    ::GdiFlush();
    return m_bits[y * m_width + x] & 0xFFFFFF;
  }
  // Takes a pixel value such as 0xFF0000 for red, not an RGB() colour. The flush keeps drawing
  // that is still batched from landing on top of the new fill.
  void Fill(uint32_t color) {
    ::GdiFlush();
    for (int i = 0; i < m_width * m_height; ++i) m_bits[i] = color;
  }
  // Returns a copy, so a snapshot stays as it was while drawing goes on. Unlike At, it keeps the
  // high byte.
  std::vector<uint32_t> Pixels() const {
    ::GdiFlush();
    return std::vector<uint32_t>(m_bits, m_bits + m_width * m_height);
  }

private:
  int m_width;
  int m_height;
  CBitmap m_bitmap;  // declared first: deleted after the device context
  CCreatedDC m_dc;
  // Points into memory owned by m_bitmap: it is valid as long as the bitmap lives and must not be
  // freed separately.
  uint32_t* m_bits = nullptr;
};

TEST(Pen, DottedLineAlternatesInShortRunsAndStaysOnItsRow) {
  Canvas canvas(64, 3);
  CPen dotted(PS_DOT, 1, RGB(0, 0, 0));
  HPEN previous = canvas.DC().SelectObject(&dotted);
  // A fresh device context starts with the stock black pen, so that is what the first selection
  // returns.
  EXPECT_EQ(::GetStockObject(BLACK_PEN), previous);
  canvas.DC().MoveTo(0, 1);
  // LineTo leaves out its end point, so x = 64 covers pixels 0 to 63.
  canvas.DC().LineTo(64, 1);
  canvas.DC().SelectObject(previous);

  int black = 0, longestRun = 0, run = 0;
  for (int x = 0; x < 64; ++x) {
    uint32_t pixel = canvas.At(x, 1);
    ASSERT_TRUE(pixel == kBlack || pixel == kWhite) << x;
    black += pixel == kBlack;
    // Counts the current run of equal pixels, dots and gaps alike: black, black, white gives 1, 2,
    // 1. The test for x > 0 keeps the comparison from reaching left of the row.
    run = x > 0 && pixel == canvas.At(x - 1, 1) ? run + 1 : 1;
    if (run > longestRun) longestRun = run;
    EXPECT_EQ(kWhite, canvas.At(x, 0));
    EXPECT_EQ(kWhite, canvas.At(x, 2));
  }
  EXPECT_GT(black, 16);  // dots, not a solid line and not nothing
  EXPECT_LT(black, 48);
  EXPECT_LE(longestRun, 6);
}

TEST(RasterOperation, InvertingLineDrawnTwiceRestoresEveryPixel) {
  // Each mode undoes itself when applied twice with the same pen: (d ^ p) ^ p is d, the negated
  // form cancels likewise, and inverting twice gives d again.
  for (int mode : {R2_XORPEN, R2_NOTXORPEN, R2_NOT}) {
    Canvas canvas(32, 32);
    for (int y = 0; y < 32; ++y) {
      // A gradient makes the outline cross many different colours. The largest component is 31 * 8
      // = 248, or 62 * 4 = 248, so none overflows a byte.
      for (int x = 0; x < 32; ++x) canvas.DC().SetPixelV(x, y, RGB(x * 8, y * 8, (x + y) * 4));
    }
    const std::vector<uint32_t> before = canvas.Pixels();
    CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
    HPEN previousPen = canvas.DC().SelectObject(&pen);
    int previousMode = canvas.DC().SetROP2(mode);
    // Polyline does not close a figure by itself, so the first point is repeated at the end.
    const POINT outline[] = {{3, 3}, {28, 3}, {28, 28}, {3, 28}, {3, 3}};
    canvas.DC().Polyline(outline, 5);
    EXPECT_NE(before, canvas.Pixels()) << mode;
    canvas.DC().Polyline(outline, 5);
    EXPECT_EQ(before, canvas.Pixels()) << mode;
    canvas.DC().SetROP2(previousMode);
    canvas.DC().SelectObject(previousPen);
  }
}

TEST(ClipRegion, FillReachesOnlyTheRegionAndEndsWithIt) {
  Canvas canvas(40, 40);
  CRgn region;
  // Right and bottom are exclusive: columns 10 to 29 and rows 12 to 19 belong to the region.
  ASSERT_TRUE(region.CreateRectRgn(10, 12, 30, 20));
  EXPECT_EQ(SIMPLEREGION, canvas.DC().SelectClipRgn(&region));
  canvas.DC().FillSolidRect(0, 0, 40, 40, RGB(0, 0, 255));
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 10 && x < 30 && y >= 12 && y < 20;
      ASSERT_EQ(inside ? 0x0000FFu : kWhite, canvas.At(x, y)) << x << "," << y;
    }
  }
  // Selecting no region removes the clip, so pixel (0, 0), refused before, now takes the colour.
  canvas.DC().SelectClipRgn(nullptr);
  canvas.DC().FillSolidRect(0, 0, 1, 1, RGB(0, 0, 255));
  EXPECT_EQ(0x0000FFu, canvas.At(0, 0));
}

TEST(Region, RoundedRectangleLeavesTheCornersOutAndCopiesCompareEqual) {
  CRgn rounded;
  ASSERT_TRUE(rounded.CreateRoundRectRgn(0, 0, 60, 40, 10, 10));
  EXPECT_FALSE(rounded.PtInRegion(0, 0));
  EXPECT_FALSE(rounded.PtInRegion(59, 39));
  EXPECT_TRUE(rounded.PtInRegion(30, 0));
  EXPECT_TRUE(rounded.PtInRegion(30, 20));
  CRgn copy;
  ASSERT_TRUE(copy.CreateCopyOf(rounded));
  EXPECT_TRUE(copy.EqualRgn(&rounded));
  // Moving the copy by one pixel shows that it is a region of its own: the two now differ, and the
  // original still answers as before.
  copy.OffsetRgn(1, 0);
  EXPECT_FALSE(copy.EqualRgn(&rounded));
  EXPECT_TRUE(rounded.PtInRegion(30, 38));
  EXPECT_FALSE(rounded.PtInRegion(30, 40));  // the bottom edge is outside
  CRect box;
  // The region type tells the shape apart: a plain rectangle would report SIMPLEREGION.
  EXPECT_EQ(COMPLEXREGION, rounded.GetRgnBox(&box));
}

TEST(Font, PointFontHasTheCharacterHeightOfTheDevicesPixelsPerInch) {
  struct Case {
    int scale;  // device pixels per logical unit
  };
  for (Case c : {Case{1}, Case{2}}) {
    Canvas canvas(8, 8);
    CDC& dc = canvas.DC();
    if (c.scale != 1) {
      // The default mapping mode ignores extents, so the mode has to change before the scale can
      // take effect.
      dc.SetMapMode(MM_ANISOTROPIC);
      dc.SetWindowExt(1, 1);
      dc.SetViewportExt(c.scale, c.scale);
    }
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(90, "Tahoma", &dc));
    // Sizes are in tenths of a point and an inch has 72 points, hence 720. At 96 pixels per inch,
    // 90 gives 90 * 96 / 720 = 12 pixels; at scale 2 that is 6 logical units.
    const int devicePixels = MulDiv(90, dc.GetDeviceCaps(LOGPIXELSY), 720);
    LOGFONTA logFont = {};
    font.GetLogFont(&logFont);
    EXPECT_EQ(-devicePixels / c.scale, logFont.lfHeight) << c.scale;
    HFONT previous = dc.SelectObject(&font);
    TEXTMETRICA metrics = {};
    ASSERT_TRUE(dc.GetTextMetrics(&metrics));
    // A negative lfHeight asks for the character height, which is the cell height without the
    // internal leading.
    EXPECT_EQ(devicePixels / c.scale, metrics.tmHeight - metrics.tmInternalLeading) << c.scale;
    // Measuring a text gives the font's height without drawing anything.
    CRect measured(0, 0, 0, 0);
    EXPECT_EQ(metrics.tmHeight, dc.DrawText("123", 3, &measured, DT_CALCRECT | DT_NOPREFIX));
    EXPECT_EQ(metrics.tmHeight, measured.Height());
    dc.SelectObject(previous);
    EXPECT_EQ(kWhite, canvas.At(0, 0));
  }
}

TEST(Font, PointFontWithoutADeviceContextUsesTheScreensPixelsPerInch) {
  HDC screen = GetDC(nullptr);
  const int perInch = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // The sign of the size is ignored: at 96 pixels per inch both 90 and -90 give a height of -12,
  // and 75 gives -10.
  for (int tenths : {90, 75, 120, -90}) {
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(tenths, "Tahoma"));
    LOGFONTA logFont = {};
    font.GetLogFont(&logFont);
    EXPECT_EQ(-std::abs(MulDiv(tenths, perInch, 720)), logFont.lfHeight) << tenths;
    EXPECT_STREQ("Tahoma", logFont.lfFaceName);
  }
}

TEST(Font, CopyOfAWindowsFontChangesOnlyWhatIsAsked) {
  CFont source;
  ASSERT_TRUE(source.CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma"));
  struct Case {
    LONG height, weight;
    LONG expectedHeight, expectedWeight;
  };
  // Height and weight can be replaced together or one at a time; kKeep takes the source's value,
  // here -11 or FW_NORMAL. The face name carries over in every case.
  const Case cases[] = {
      {18, 800, 18, 800},
      {CFont::kKeep, FW_BOLD, -11, FW_BOLD},
      {-20, CFont::kKeep, -20, FW_NORMAL},
  };
  for (const Case& c : cases) {
    CFont copy;
    ASSERT_TRUE(copy.CreateCopyOf(source, c.height, c.weight));
    LOGFONTA logFont = {};
    copy.GetLogFont(&logFont);
    EXPECT_EQ(c.expectedHeight, logFont.lfHeight);
    EXPECT_EQ(c.expectedWeight, logFont.lfWeight);
    EXPECT_STREQ("Tahoma", logFont.lfFaceName);
  }
  CFont none;
  EXPECT_FALSE(none.CreateCopyOf(nullptr));
}

TEST(Brush, MonochromePatternPaintsZeroBitsInTheTextColourAndOnesInTheBackground) {
  Canvas canvas(16, 16);
  // Each byte is one row with its highest bit leftmost. 0x55 is 01010101, so row 0 starts with a
  // zero bit, the red text colour, followed by blue; 0xAA reverses this in the next row.
  const BYTE checker[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
  CBrush brush;
  ASSERT_TRUE(brush.CreatePatternBrush(checker));
  canvas.DC().SetTextColor(RGB(255, 0, 0));
  canvas.DC().SetBkColor(RGB(0, 0, 255));
  // Sixteen pixels each way show the 8 by 8 pattern twice, so its repetition is checked as well.
  CRect all(0, 0, 16, 16);
  canvas.DC().FillRect(&all, &brush);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool bitSet = (checker[y % 8] >> (7 - x % 8)) & 1;
      ASSERT_EQ(bitSet ? 0x0000FFu : 0xFF0000u, canvas.At(x, y)) << x << "," << y;
    }
  }
}

TEST(DeviceContext, WindowOriginMovesDrawingAndLPtoDPAgrees) {
  Canvas canvas(20, 20);
  // Logical (100, 50) now falls on device (0, 0), so (103, 54) lands on (3, 4). The fill two units
  // wide covers columns 3 and 4 and leaves 5 white.
  CPoint previous = canvas.DC().SetWindowOrg(100, 50);
  EXPECT_EQ(CPoint(0, 0), previous);
  CPoint point(103, 54);
  canvas.DC().LPtoDP(&point);
  EXPECT_EQ(CPoint(3, 4), point);
  canvas.DC().FillSolidRect(103, 54, 2, 1, RGB(0, 255, 0));
  EXPECT_EQ(0x00FF00u, canvas.At(3, 4));
  EXPECT_EQ(0x00FF00u, canvas.At(4, 4));
  EXPECT_EQ(kWhite, canvas.At(5, 4));
  EXPECT_EQ(CPoint(100, 50), canvas.DC().GetWindowOrg());
}

TEST(DeviceContext, ThreeDimensionalFrameColoursEachEdge) {
  Canvas canvas(10, 8, kBlack);
  // Right and bottom are exclusive, so the frame runs from (1, 1) to (8, 6). The light edges stop
  // one pixel short, at (7, 1) and (1, 5), because the dark colour owns both corners they share.
  canvas.DC().Draw3dRect(CRect(1, 1, 9, 7), RGB(255, 255, 255), RGB(128, 128, 128));
  EXPECT_EQ(kWhite, canvas.At(1, 1));
  EXPECT_EQ(kWhite, canvas.At(7, 1));
  EXPECT_EQ(kWhite, canvas.At(1, 5));
  EXPECT_EQ(0x808080u, canvas.At(8, 1));  // top-right corner: the bottom-right colour
  EXPECT_EQ(0x808080u, canvas.At(8, 6));
  EXPECT_EQ(0x808080u, canvas.At(1, 6));
  EXPECT_EQ(kBlack, canvas.At(4, 4));  // inside untouched
  EXPECT_EQ(kBlack, canvas.At(9, 7));  // outside untouched
}

TEST(DeviceContext, EllipsisShortensOnlyWhatIsDrawn) {
  Canvas canvas(60, 20);
  CFont font;
  ASSERT_TRUE(font.CreatePointFont(90, "Tahoma", &canvas.DC()));
  HFONT previous = canvas.DC().SelectObject(&font);
  CString path("C:\\Scans\\Holiday\\Frame 12.tif");
  const CString before = path;
  for (UINT ellipsis : {UINT(DT_PATH_ELLIPSIS), UINT(DT_END_ELLIPSIS)}) {
    CRect rect(0, 0, 60, 20);
    // DT_MODIFYSTRING allows the system to write the shortened text back into the buffer it is
    // given, yet the caller's string must come out unchanged.
    canvas.DC().DrawText(path, &rect, DT_SINGLELINE | DT_NOPREFIX | ellipsis | DT_MODIFYSTRING);
    EXPECT_EQ(before, path);
  }
  CRect wide(0, 0, 0, 0);
  canvas.DC().DrawText(path, &wide, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_GT(wide.Width(), 60);  // it did not fit: the ellipsis was needed
  canvas.DC().SelectObject(previous);
}

TEST(DeviceContext, StretchDIBitsReplicatesPixelsWithoutBlending) {
  // A 2 x 2 24-bit picture, bottom row first, stretched to 4 x 4 as the
  // printing stretches pictures onto the page (colour on colour).
  const BYTE rows[2][8] = {{0, 0, 255, 0, 255, 0, 0, 0},       // bottom: red, green
                           {255, 0, 0, 255, 255, 255, 0, 0}};  // top: blue, white
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 2;
  // A positive height means the bottom row is stored first. Pixels are in blue, green, red order,
  // and each row's 6 bytes are padded to 8, so 0, 0, 255 is red.
  info.bmiHeader.biHeight = 2;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  Canvas canvas(6, 6, kBlack);
  canvas.DC().SetStretchBltMode(COLORONCOLOR);
  // The return value counts source rows, 2, not the 4 rows painted.
  EXPECT_EQ(2, canvas.DC().StretchDIBits(1, 1, 4, 4, 0, 0, 2, 2, rows, &info, DIB_RGB_COLORS, SRCCOPY));
  struct Case {
    int x, y;
    uint32_t colour;
  };
  // Each source pixel becomes a 2 by 2 block from (1, 1) on: blue fills columns 1 to 2 of rows 1
  // to 2, and red lies below it in rows 3 to 4. The last two points are just outside the picture
  // and stay black.
  const Case cases[] = {{1, 1, 0x0000FF}, {2, 2, 0x0000FF}, {3, 1, kWhite}, {4, 2, kWhite},
                        {1, 3, 0xFF0000}, {2, 4, 0xFF0000}, {3, 3, 0x00FF00}, {4, 4, 0x00FF00},
                        {0, 0, kBlack},   {5, 5, kBlack}};
  for (const Case& c : cases) EXPECT_EQ(c.colour, canvas.At(c.x, c.y)) << c.x << "," << c.y;
}

// ---- Objects and their handles ----

TEST(GdiObject, ObjectDestroyedWhileSelectedIsTakenOutOfTheDeviceContextAndDeleted) {
  CCreatedDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  // Taken before anything is selected, to compare with what the context holds once the wrappers
  // are gone.
  const HGDIOBJ originalBitmap = dc.GetCurrentObject(OBJ_BITMAP);
  const HGDIOBJ originalPen = dc.GetCurrentObject(OBJ_PEN);
  HGDIOBJ bitmapHandle, penHandle;
  {
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 8, 8));
    CPen pen(PS_SOLID, 2, RGB(1, 2, 3));
    // The raw handles are copied out because the wrappers no longer exist when the handles are
    // looked up below.
    bitmapHandle = bitmap.m_hObject;
    penHandle = pen.m_hObject;
    EXPECT_EQ(originalBitmap, dc.SelectObject(&bitmap));
    EXPECT_EQ(originalPen, dc.SelectObject(&pen));
  }  // destroyed while still selected
  EXPECT_EQ(originalBitmap, dc.GetCurrentObject(OBJ_BITMAP));
  EXPECT_EQ(originalPen, dc.GetCurrentObject(OBJ_PEN));
  // A type of 0 means the handle no longer names an object. GDI does not delete a bitmap that is
  // still selected, so this also shows that it was taken out first.
  EXPECT_EQ(0u, ::GetObjectType(bitmapHandle));
  EXPECT_EQ(0u, ::GetObjectType(penHandle));
}

TEST(GdiObject, SelectionReturnsWhatTheDeviceContextHeldBefore) {
  Canvas canvas(4, 4);
  CPen first(PS_SOLID, 1, RGB(255, 0, 0));
  CPen second(PS_DOT, 1, RGB(0, 255, 0));
  HPEN original = canvas.DC().SelectObject(&first);
  EXPECT_EQ(HPEN(first), canvas.DC().SelectObject(&second));
  // Putting the original pen back leaves neither local pen in the context when they are destroyed.
  EXPECT_EQ(HGDIOBJ(HPEN(second)), canvas.DC().SelectObject(original));
  CBrush brush(RGB(0, 0, 255));
  HBRUSH originalBrush = canvas.DC().SelectObject(&brush);
  EXPECT_EQ(::GetStockObject(WHITE_BRUSH), originalBrush);
  canvas.DC().SelectObject(originalBrush);
  CPen empty;
  EXPECT_EQ(nullptr, canvas.DC().SelectObject(&empty));  // nothing selected
}

TEST(Bitmap, AdoptsADibSectionMadeElsewhereAndTellsItFromADeviceBitmap) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 5;
  info.bmiHeader.biHeight = 3;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* pixels = nullptr;
  HBITMAP made = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  ASSERT_NE(nullptr, made);
  CBitmap dib;
  ASSERT_TRUE(dib.Attach(made));
  // A wrapper that already holds a handle refuses another, even the same one, and keeps what it
  // has.
  EXPECT_FALSE(dib.Attach(made));  // one handle per object
  DIBSECTION section = {};
  ASSERT_TRUE(dib.GetDIBSection(&section));
  EXPECT_EQ(pixels, section.dsBm.bmBits);
  EXPECT_EQ(24, section.dsBmih.biBitCount);
  // Five pixels of 3 bytes make 15, rounded up to 16.
  EXPECT_EQ(16, section.dsBm.bmWidthBytes);  // rows padded to 4 bytes
  EXPECT_EQ(CSize(5, 3), dib.GetBitmapSize());

  CBitmap device;
  ASSERT_TRUE(device.CreateCompatibleBitmap(nullptr, 5, 3));
  // This call tells the two kinds apart: it fails for a bitmap that has no DIB section behind it.
  EXPECT_FALSE(device.GetDIBSection(&section));
  BITMAP description = {};
  ASSERT_TRUE(device.GetBitmap(&description));
  EXPECT_GT(description.bmBitsPixel, 1);  // like the screen, not monochrome

  // Detach passes ownership to the caller, so the test has to delete the handle itself.
  HGDIOBJ released = dib.Detach();
  EXPECT_EQ(made, released);
  EXPECT_EQ(nullptr, dib.m_hObject);
  EXPECT_TRUE(::DeleteObject(released));
}

TEST(Bitmap, ResourceLoadsAsADeviceBitmapAndAsADibSectionWithTheSamePixels) {
  CBitmap loaded;
  ASSERT_TRUE(loaded.LoadBitmap(IDB_TEST_FOCUS));
  EXPECT_EQ(CSize(32, 16), loaded.GetBitmapSize());
  CBitmap section;
  ASSERT_TRUE(section.LoadDIBSection(IDB_TEST_FOCUS));
  DIBSECTION dib = {};
  ASSERT_TRUE(section.GetDIBSection(&dib));
  // The section keeps the resource's one bit per pixel, yet the blits below must still yield its
  // two colours, blue and yellow.
  EXPECT_EQ(1, dib.dsBmih.biBitCount);

  Canvas canvas(32, 16, kBlack);
  CCreatedDC source;
  ASSERT_TRUE(source.CreateCompatibleDC(&canvas.DC()));
  for (CBitmap* bitmap : {&loaded, &section}) {
    // Cleared in each round, so the second bitmap cannot pass on pixels left by the first.
    canvas.Fill(kBlack);
    HBITMAP previous = source.SelectObject(bitmap);
    canvas.DC().BitBlt(0, 0, 32, 16, &source, 0, 0, SRCCOPY);
    // Taken out before the next round, as the bitmap must be free of the source context when it is
    // done with.
    source.SelectObject(previous);
    EXPECT_EQ(0x0000FFu, canvas.At(3, 8));
    EXPECT_EQ(0xFFFF00u, canvas.At(28, 8));
  }
  CBitmap missing;
  EXPECT_FALSE(missing.LoadBitmap(9999));
}

TEST(Palette, HoldsItsEntriesAndSelectionReturnsTheDefault) {
  // LOGPALETTE declares room for a single entry, so the other three follow directly behind it and
  // the system reads all four in a row.
  struct {
    LOGPALETTE header;
    PALETTEENTRY more[3];
  } palette = {{0x300, 4, {{255, 0, 0, 0}}}, {{0, 255, 0, 0}, {0, 0, 255, 0}, {9, 9, 9, 0}}};
  CPalette object;
  ASSERT_TRUE(object.CreatePalette(&palette.header));
  EXPECT_EQ(4, object.GetEntryCount());
  PALETTEENTRY entries[4] = {};
  EXPECT_EQ(4u, object.GetPaletteEntries(0, 4, entries));
  EXPECT_EQ(255, entries[0].peRed);
  EXPECT_EQ(255, entries[2].peBlue);
  // No entry equals (10, 10, 10); the closest is (9, 9, 9) at index 3.
  EXPECT_EQ(3u, object.GetNearestPaletteIndex(RGB(10, 10, 10)));
  Canvas canvas(2, 2);
  EXPECT_EQ(::GetStockObject(DEFAULT_PALETTE), canvas.DC().SelectPalette(&object, FALSE));
}

// ---- Scope guards ----

TEST(ClipRegionScope, NestedScopesPutBackTheOuterClipAndTheLastRemovesIt) {
  Canvas canvas(20, 10);
  {
    CClipRegionScope outer(&canvas.DC(), CRect(0, 0, 10, 10), RGN_COPY);
    {
      // Intersecting with the outer clip leaves columns 5 to 9, so the red fill reaches those and
      // nothing else.
      CClipRegionScope inner(&canvas.DC(), CRect(5, 0, 20, 10), RGN_AND);
      canvas.DC().FillSolidRect(0, 0, 20, 10, RGB(255, 0, 0));
    }
    // Fills columns 0 to 9. Had the inner clip stayed in force, column 2 would still be white.
    canvas.DC().FillSolidRect(0, 0, 20, 10, RGB(0, 255, 0));
  }
  canvas.DC().FillSolidRect(15, 0, 5, 10, RGB(0, 0, 255));
  EXPECT_EQ(0x00FF00u, canvas.At(2, 5));   // only the outer clip
  EXPECT_EQ(0x00FF00u, canvas.At(7, 5));   // the inner fill, then the outer one
  EXPECT_EQ(kWhite, canvas.At(12, 5));     // outside both clips
  EXPECT_EQ(0x0000FFu, canvas.At(17, 5));  // no clip left
}

TEST(ScaledClipRegion, LogicalRegionClipsTheSameAreaOnAScaledDevice) {
  Canvas canvas(40, 40);
  CDC& dc = canvas.DC();
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowExt(1, 1);
  dc.SetViewportExt(2, 2);
  // Device x is now logical x * 2 + 4 and device y is logical y * 2. GDI takes clip regions in
  // device units, so the guard has to convert the logical region before selecting it.
  dc.SetViewportOrg(4, 0);
  CRgn logical;
  ASSERT_TRUE(logical.CreateRectRgn(5, 5, 10, 10));  // device 14..24, 10..20
  {
    CScaledClipRegion clip(&dc, &logical);
    dc.FillSolidRect(0, 0, 20, 20, RGB(255, 0, 0));
  }
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 14 && x < 24 && y >= 10 && y < 20;
      ASSERT_EQ(inside ? 0xFF0000u : kWhite, canvas.At(x, y)) << x << "," << y;
    }
  }
  CRgn empty;
  ASSERT_TRUE(empty.CreateRectRgn(0, 0, 0, 0));
  {
    CScaledClipRegion none(&dc, &empty);  // clips nothing
    dc.FillSolidRect(0, 0, 20, 20, RGB(0, 0, 255));
  }
  // Logical (0, 0) is device (4, 0), outside the earlier clip. Blue there shows both that the
  // first guard's clip has ended and that the empty region did not block drawing.
  EXPECT_EQ(0x0000FFu, canvas.At(4, 0));
}

TEST(OffscreenDC, DrawsInTheTargetsCoordinatesAndReachesTheTargetAtTheEnd) {
  Canvas canvas(30, 30);
  {
    // The guard covers pixels 10 to 19 each way, and the drawing below uses the canvas's own
    // coordinates, not ones starting at 0.
    COffscreenDC offscreen(&canvas.DC(), CRect(10, 10, 20, 20));
    CDC* dc = offscreen.GetDC();
    // Rules out drawing straight to the target, which would make the later comparison meaningless.
    ASSERT_NE(&canvas.DC(), dc);
    dc->FillSolidRect(10, 10, 10, 10, RGB(0, 0, 255));
    dc->FillSolidRect(12, 12, 2, 2, RGB(255, 0, 0));
    EXPECT_EQ(kWhite, canvas.At(12, 12));  // not yet on the target
  }
  EXPECT_EQ(0xFF0000u, canvas.At(12, 12));
  EXPECT_EQ(0x0000FFu, canvas.At(19, 19));
  EXPECT_EQ(kWhite, canvas.At(20, 20));
  EXPECT_EQ(kWhite, canvas.At(9, 9));
}

TEST(Selectors, BitmapIsNotSelectedIntoAMetafileNorAPaletteIntoADeviceWithoutPalettes) {
  CMetaFileDC metafile;
  ASSERT_TRUE(metafile.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(4, 4, 1, 1, nullptr));
  // A metafile context cannot take a bitmap, so the selector must leave the current object as it
  // was.
  const HGDIOBJ before = metafile.GetCurrentObject(OBJ_BITMAP);
  {
    CBitmapSelector selector(&metafile, bitmap);
    EXPECT_EQ(before, metafile.GetCurrentObject(OBJ_BITMAP));
  }
  Canvas canvas(2, 2);  // 32 bits a pixel: no palette
  // Checks the premise: on a device with a palette the selector below would be expected to act.
  ASSERT_FALSE(canvas.DC().GetDeviceCaps(RASTERCAPS) & RC_PALETTE);
  LOGPALETTE one = {0x300, 1, {{1, 2, 3, 0}}};
  CPalette palette;
  ASSERT_TRUE(palette.CreatePalette(&one));
  {
    CPaletteSelector selector(&canvas.DC(), &palette, FALSE, TRUE);
    EXPECT_EQ(::GetStockObject(DEFAULT_PALETTE), canvas.DC().GetCurrentObject(OBJ_PAL));
  }
  CPen pen(PS_SOLID, 3, RGB(9, 9, 9));
  {
    // The counterpart to the two refusals above: a pen is selected for the length of the block,
    // and the black stock pen is back afterwards.
    CPenSelector selector(&canvas.DC(), &pen);
    EXPECT_EQ(HGDIOBJ(HPEN(pen)), canvas.DC().GetCurrentObject(OBJ_PEN));
  }
  EXPECT_EQ(::GetStockObject(BLACK_PEN), canvas.DC().GetCurrentObject(OBJ_PEN));
}

// ---- Metafiles and printer measures ----

TEST(MetaFileDC, IsRecognisedAsAMetafileAndRecordsDrawing) {
  CMetaFileDC enhanced;
  // Without a file name the recording is kept in memory.
  ASSERT_TRUE(enhanced.CreateEnhanced(nullptr, nullptr, nullptr, "test"));
  EXPECT_TRUE(enhanced.IsMetafile());
  EXPECT_EQ(DWORD(OBJ_ENHMETADC), enhanced.GetObjectType());
  enhanced.FillSolidRect(0, 0, 10, 10, RGB(1, 2, 3));
  // Closing ends the recording and hands over a metafile that the test must delete.
  HENHMETAFILE recorded = enhanced.CloseEnhanced();
  ASSERT_NE(nullptr, recorded);
  // A null buffer asks for the size in bytes alone.
  EXPECT_GT(::GetEnhMetaFileBits(recorded, 0, nullptr), 100u);
  ::DeleteEnhMetaFile(recorded);

  CMetaFileDC plain;
  ASSERT_TRUE(plain.Create());
  EXPECT_TRUE(plain.IsMetafile());
  // Left open: the destructor ends the recording and deletes it.

  Canvas canvas(2, 2);
  EXPECT_FALSE(canvas.DC().IsMetafile());
}

TEST(PrinterMeasures, DeviceWithoutPageSizeOrResolutionReportsNothingInsteadOfDividingByZero) {
  // A memory device context claims the page escapes and answers zeros; a
  // Windows metafile has no resolution at all.
  Canvas canvas(2, 2);
  EXPECT_EQ(CSize(0, 0), canvas.DC().GetPhysicalPageSize());
  // The preset -7 shows that a failed query leaves the caller's variable untouched; the -1 further
  // down serves the same purpose.
  POINT offset = {-7, -7};
  EXPECT_FALSE(canvas.DC().GetPrintingOffset(&offset));
  EXPECT_EQ(-7, offset.x);

  CMetaFileDC metafile;
  ASSERT_TRUE(metafile.Create());
  // The conversion divides by the resolution, so the test first makes sure that it really is zero
  // here.
  ASSERT_EQ(0, metafile.GetDeviceCaps(HORZRES));
  SIZE millimetres = {-1, -1};
  EXPECT_FALSE(metafile.DevicePixelsToMillimetres(SIZE{100, 100}, &millimetres));
  EXPECT_EQ(-1, millimetres.cx);

  // The screen has a resolution: its whole width is its width in millimetres.
  CCreatedDC display;
  // An information context is enough, because the device is queried and not drawn on.
  ASSERT_TRUE(display.CreateIC("DISPLAY", nullptr, nullptr, nullptr));
  ASSERT_TRUE(display.DevicePixelsToMillimetres(
      SIZE{display.GetDeviceCaps(HORZRES), display.GetDeviceCaps(VERTRES)}, &millimetres));
  EXPECT_EQ(display.GetDeviceCaps(HORZSIZE), millimetres.cx);
  EXPECT_EQ(display.GetDeviceCaps(VERTSIZE), millimetres.cy);
}

}  // namespace
