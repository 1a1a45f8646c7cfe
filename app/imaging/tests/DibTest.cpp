/*
 * Exercises CDib: creation, standard colour tables, pixel access, geometry, resampling, masked
 * copying and BMP reading and writing. Most pictures are painted from their coordinates or filled
 * with one colour, so the expected value of a moved or averaged pixel can be worked out by hand.
 * Pixel bytes lie blue, green, red, while GetPixelColor returns 0x00BBGGRR with y counted from the
 * top. BMP bytes pass through a CMemFile with a single position, so a test rewinds between writing
 * and reading. A refused file must also leave the CDib invalid, even if it held a picture before.
 */
#include "Dib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "CMemFile.h"
#include "ImageData.h"
#include "TestBitmaps.h"

namespace {

// A 24-bit bitmap whose pixel (x, y) from the top is (x, y, x + y) as
// blue, green, red.
CDib Painted(SIZE size) {
  // Red is the sum of the other two, so a pixel that has been moved still tells which source pixel
  // it came from.
  return test::PaintedBitmap(size, [](int32_t x, int32_t y, uint8_t* p) {
    p[0] = uint8_t(x);
    p[1] = uint8_t(y);
    p[2] = uint8_t(x + y);
  });
}

// Rewinds first because the position stands at the end after a write, and leaves it at the end
// again. A caller that goes on to read the same file has to seek back itself.
std::vector<uint8_t> Bytes(CMemFile& file) {
  file.SeekToBegin();
  std::vector<uint8_t> b(size_t(file.GetLength()));
  file.Read(b.data(), UINT(b.size()));
  return b;
}

TEST(Dib, CreateInEveryDepth) {
  struct Case {
    int32_t bits, type, channels, stride, colours;
  };
  // Five pixels make the row padding visible. A stride is the row's bits rounded up to 32: 5 x 24
  // = 120 bits become 128, which is 16 bytes, and 5 x 8 = 40 bits become 64, which is 8 bytes.
  for (const Case& c : {Case{1, 1, 1, 4, 2}, Case{4, 4, 1, 4, 16}, Case{8, 8, 1, 8, 256}, Case{24, 11, 3, 16, 0},
                        Case{32, 12, 4, 20, 0}}) {
    CDib dib;
    ASSERT_TRUE(dib.Create({5, 3}, c.bits, nullptr, nullptr, 0xFFFFFF)) << c.bits;
    EXPECT_TRUE(dib.IsDibSection());
    EXPECT_EQ(dib.GetBitCount(), c.bits);
    EXPECT_EQ(dib.GetImageType(), c.type);
    EXPECT_EQ(dib.GetChannels(), c.channels);
    EXPECT_EQ(dib.GetStride(), c.stride);
    EXPECT_EQ(dib.HasColorTable(), c.colours > 0);
    // Sized for the largest table, that of an 8-bit bitmap. At 24 and 32 bits GetColorTable
    // returns 0.
    RGBQUAD table[256];
    EXPECT_EQ(dib.GetColorTable(table), c.colours);
    // Filled white: the white entry of a palette, or all bytes set. (A
    // 1-bit pixel reads as the masks take it: a set bit, here the white
    // entry, reads black.)
    if (c.bits == 24) {
      EXPECT_EQ(dib.GetBits()[0], 0xFF);
    }
    if (c.bits == 8 || c.bits == 24) {
      EXPECT_EQ(dib.GetPixelColor(4, 2), 0xFFFFFF);
    }
    if (c.bits == 1) {
      EXPECT_EQ(dib.GetPixelColor(4, 2), 0);
    }
  }
  // A CDib that was never created answers queries without failing: no size, not valid, and -1 in
  // place of a colour.
  CDib none;
  EXPECT_EQ(none.GetSize().cx, 0);
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(none.GetPixelColor(0, 0), -1);
}

TEST(Dib, StandardTables) {
  // The 6 x 6 x 6 colour cube takes 216 entries, from index 10 to 225, so black is its first entry
  // and white its last.
  const RGBQUAD* full = GetStandardColorTable(256);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full[10].rgbRed, 0);                                   // black of the cube
  EXPECT_EQ(full[225].rgbRed + full[225].rgbGreen + full[225].rgbBlue, 765);  // its white
  // Index 104 has the cube digits 2, 3 and 4. Green is the middle digit and a step is 255 / 5 =
  // 51, so 3 x 51 = 153.
  EXPECT_EQ(full[10 + 36 * 2 + 6 * 3 + 4].rgbGreen, 153);
  EXPECT_EQ(full[228].rgbBlue, 64);
  EXPECT_EQ(full[234].rgbGreen, 255);
  EXPECT_EQ(full[240].rgbRed, 0);
  PALETTEENTRY system[20];
  // The stock palette holds the 20 system colours. The table splits them around the cube: entry 7
  // matches system colour 7, while the last entry, 255, matches the last system colour, 19.
  GetPaletteEntries(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0, 20, system);
  EXPECT_EQ(full[7].rgbRed, system[7].peRed);
  EXPECT_EQ(full[255].rgbBlue, system[19].peBlue);
  EXPECT_EQ(GetStandardColorTable(16)[9].rgbGreen, 202);
  EXPECT_EQ(GetStandardColorTable(3), nullptr);
}

TEST(Dib, PixelsAndCopies) {
  CDib dib = Painted({4, 3});
  ASSERT_TRUE(dib.IsValid());
  // 0x00BBGGRR with y from the top.
  EXPECT_EQ(dib.GetPixelColor(3, 1), int32_t(RGB(4, 1, 3)));
  // x = 4 is the first column past a bitmap four pixels wide.
  EXPECT_EQ(dib.GetPixelColor(4, 0), -1);
  CDib copy(dib);
  EXPECT_EQ(copy.GetPixelColor(3, 1), int32_t(RGB(4, 1, 3)));
  // A copy has its own pixels, so changing one bitmap cannot alter the other.
  EXPECT_NE(copy.GetBits(), dib.GetBits());

  CDib mono;
  // Nine pixels need a second byte per row, so pixels 7 and 8 lie on either side of a byte
  // boundary.
  ASSERT_TRUE(mono.Create({9, 2}, 1, nullptr, nullptr, 0xFFFFFF));
  ASSERT_TRUE(mono.SetPixelIndex(8, 1, 1));
  ASSERT_TRUE(mono.SetPixelIndex(7, 1, 0));
  EXPECT_EQ(mono.GetPixelColor(8, 1), 0);  // a set bit reads black
  EXPECT_EQ(mono.GetPixelColor(7, 1), 0xFFFFFF);
  // The white fill had set all bits. The leftmost pixel is the highest bit, so clearing pixel 7
  // clears the lowest bit of the first byte: 0xFF becomes 0xFE.
  EXPECT_EQ(mono.TopDownView().Row(1)[0], 0xFE);
  // A 24-bit bitmap has no indices to set.
  EXPECT_FALSE(dib.SetPixelIndex(0, 0, 1));
}

TEST(Dib, FlipAndFill) {
  CDib dib = Painted({4, 3});
  ASSERT_TRUE(dib.IsValid());
  dib.Flip(TRUE, TRUE);
  // Flipped both ways, the corner (0, 0) shows what was at (3, 2): blue 3, green 2, red 5.
  EXPECT_EQ(dib.GetPixelColor(0, 0), int32_t(RGB(5, 2, 3)));
  ASSERT_TRUE(dib.Fill(7));
  // Fill takes a byte value, not a colour, so 7 ends up in all three channels.
  EXPECT_EQ(dib.GetPixelColor(1, 1), int32_t(RGB(7, 7, 7)));
  CDib eight;
  ASSERT_TRUE(eight.Create({4, 3}, 8, nullptr, nullptr, 0xFFFFFF));
  // An 8-bit bitmap is refused.
  EXPECT_FALSE(eight.Fill(7));
}

TEST(Dib, RotateByWholeDegrees) {
  CDib dib = Painted({4, 2});
  ASSERT_TRUE(dib.IsValid());
  // Whole turns in either direction leave size and pixels as they were. The same bitmap goes
  // through all four, so an error in one would carry on into the next.
  for (const int32_t d : {360, 720, -360, 0}) {
    ASSERT_TRUE(dib.Rotate(d));
    EXPECT_EQ(dib.GetSize().cx, 4);
    EXPECT_EQ(dib.GetPixelColor(3, 1), int32_t(RGB(4, 1, 3)));
  }
  // Width and height change places. The new pixel (x, y) comes from the old (y, 1 - x), so the new
  // (0, 3) is the old (3, 1).
  ASSERT_TRUE(dib.Rotate(90));
  EXPECT_EQ(dib.GetSize().cx, 2);
  EXPECT_EQ(dib.GetSize().cy, 4);
  // A quarter turn clockwise: the bottom-left corner comes to the top-left.
  EXPECT_EQ(dib.GetPixelColor(0, 0), int32_t(RGB(1, 1, 0)));
  EXPECT_EQ(dib.GetPixelColor(1, 0), int32_t(RGB(0, 0, 0)));
  EXPECT_EQ(dib.GetPixelColor(0, 3), int32_t(RGB(4, 1, 3)));
  // Any angle: the new bitmap holds the whole turned picture (the box of
  // all four corners), palette bitmaps keep their table, and what lies
  // outside the picture is index 0.
  CDib eight;
  ASSERT_TRUE(eight.Create({60, 30}, 8, nullptr, nullptr, RGB(255, 255, 255)));
  ASSERT_TRUE(eight.Rotate(45));
  RGBQUAD table[256];
  EXPECT_EQ(eight.GetColorTable(table), 256);
  // 60 x 30 turned by 45 degrees spans (60 + 30) x 0.707 both ways.
  EXPECT_NEAR(eight.GetSize().cx, 63, 2);
  EXPECT_NEAR(eight.GetSize().cy, 63, 2);
  const SIZE s = eight.GetSize();
  // The middle is still inside the white picture, while the corners of the box lie outside it and
  // read as entry 0, which is black here.
  EXPECT_EQ(eight.GetPixelColor(s.cx / 2, s.cy / 2), 0xFFFFFF);
  EXPECT_EQ(eight.GetPixelColor(0, 0), 0);
  EXPECT_EQ(eight.GetPixelColor(s.cx - 1, s.cy - 1), 0);
}

TEST(Dib, ResampledAndReduced) {
  CDib row = Painted({100, 1});
  ASSERT_TRUE(row.IsValid());
  // The first two painted pixels are nearly alike. A blue of 200 in the first makes the point
  // where copying stops and interpolation begins show up clearly.
  row.TopDownView().Row(0)[0] = 200;
  CDib wide;
  ASSERT_TRUE(wide.CreateResampled(row, {0, 0, 300, 1}, {0, 0, 100, 1}));
  EXPECT_EQ(wide.GetBitCount(), 24);
  // The line end is copied floor(300 / 100) + 1 = 4 times, so x = 0 to 3 equal the source pixel
  // and x = 4 is the first that differs.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(wide.GetPixelColor(x, 0), row.GetPixelColor(0, 0)) << x;
  EXPECT_NE(wide.GetPixelColor(4, 0), row.GetPixelColor(0, 0));

  CDib big = Painted({8, 6});
  ASSERT_TRUE(big.IsValid());
  CDib small;
  // Half the size both ways, so a target pixel is the mean of a 2 x 2 block. For (1, 1) the reds
  // are 4, 5, 5 and 6, mean 5; a mean of 2.5 in blue and green is cut to 2.
  ASSERT_TRUE(small.CreateReduced(big, {0, 0, 4, 3}, {0, 0, 8, 6}));
  // Block (2..3, 2..3): blue averages 2 and 3, green 2 and 3.
  EXPECT_EQ(small.GetPixelColor(1, 1), int32_t(RGB(5, 2, 2)));

  // An 8-bit source is widened first (by the system) and then resampled.
  CDib eight;
  ASSERT_TRUE(eight.Create({10, 10}, 8, nullptr, nullptr, RGB(0, 0, 0)));
  CDib out;
  ASSERT_TRUE(out.CreateResampled(eight, {0, 0, 25, 25}, {0, 0, 10, 10}));
  EXPECT_EQ(out.GetPixelColor(12, 12), 0);
}

TEST(Dib, ResamplerCreatorsCopyTheLineEndsAndTheEqualSize) {
  // A 400-pixel line to 1,000: floor(1000 / 400) + 1 = 3 copies of each end.
  CDib line = test::PaintedBitmap({400, 1}, [](int32_t x, int32_t, uint8_t* p) {
    p[0] = uint8_t(x * 7 + 11);
    p[1] = uint8_t(x % 2 ? 200 : 30);
    p[2] = uint8_t(255 - x / 2);
  });
  CDib wide;
  ASSERT_TRUE(wide.CreateResampledBicubic(line, {0, 0, 1000, 1}, {0, 0, 400, 1}));
  ASSERT_EQ(wide.GetSize().cx, 1000);
  for (int x : {0, 1, 2}) EXPECT_EQ(wide.GetPixelColor(x, 0), line.GetPixelColor(0, 0)) << x;
  for (int x : {997, 998, 999}) EXPECT_EQ(wide.GetPixelColor(x, 0), line.GetPixelColor(399, 0)) << x;
  // The first pixel after the three copies is interpolated and must no longer equal the line end.
  EXPECT_NE(wide.GetPixelColor(3, 0), line.GetPixelColor(0, 0));
  EXPECT_FALSE(wide.CreateResampledBicubic(line, {0, 0, 10, 1}, {5, 0, 5, 1}));  // empty source rectangle

  // Bilinear: the same size copies, a doubled two-pixel line halves the way.
  CDib pair = test::PaintedBitmap({2, 2}, [](int32_t x, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = x ? 200 : 100; });
  CDib same;
  ASSERT_TRUE(same.CreateResampledBilinear(pair, {0, 0, 2, 2}, {0, 0, 2, 2}));
  // Whole rows are compared, padding included: two pixels take 6 bytes and the stride is 8, so 16
  // bytes in all.
  EXPECT_EQ(std::memcmp(same.GetBits(), pair.GetBits(), size_t(pair.GetStride()) * 2), 0);
  CDib doubled;
  ASSERT_TRUE(doubled.CreateResampledBilinear(pair, {0, 0, 4, 2}, {0, 0, 2, 2}));
  struct Case {
    int x;
    int value;
  };
  // Target x lies at source x / 2, that is 0, 0.5, 1 and 1.5. Halfway between 100 and 200 gives
  // 150; past the last source pixel there is nothing to blend with, so 200 stays.
  for (const Case c : {Case{0, 100}, Case{1, 150}, Case{2, 200}, Case{3, 200}})
    EXPECT_EQ(doubled.GetPixelColor(c.x, 1), int32_t(RGB(c.value, c.value, c.value))) << c.x;
  EXPECT_FALSE(doubled.CreateResampledBilinear(pair, {0, 0, 4, 2}, {0, 0, 3, 2}));  // outside the source
  CDib none;
  EXPECT_FALSE(doubled.CreateResampledBilinear(none, {0, 0, 4, 2}, {0, 0, 2, 2}));
}

TEST(Dib, CopyRectFromThroughAMaskAndAnOffset) {
  // Source pixels 200, target pixels 100; the mask's byte v keeps v / 255
  // of the old value.
  CDib source, mask;
  ASSERT_TRUE(source.Create({4, 4}, 24, nullptr, nullptr, RGB(200, 200, 200)));
  ASSERT_TRUE(mask.Create({4, 4}, 24, nullptr, nullptr, RGB(0, 0, 0)));
  // A row is addressed in bytes, three to a pixel: 3 * x gives the blue byte and 3 * x + 2 the red
  // one.
  mask.TopDownView().Row(1)[3 * 1 + 0] = 255;  // mask (1, 1): blue keeps the old value
  mask.TopDownView().Row(1)[3 * 2 + 2] = 51;   // mask (2, 1): red keeps a fifth
  source.TopDownView().Row(0)[0] = 7;          // source (0, 0): blue 7
  struct Case {
    RECT rect;
    const CDib* mask;
    int32_t dx, dy;
    POINT at;
    int32_t colour;
  };
  // The source pixel for a target point is the point less the rectangle's corner less (dx, dy):
  // (3, 2) - (2, 2) - (1, 0) = (0, 0). In the fourth case red is 200 x 204 / 255 + 100 x 51 / 255
  // = 160 + 20 = 180.
  const Case cases[] = {
      {{2, 2, 6, 6}, nullptr, 1, 0, {2, 2}, int32_t(RGB(100, 100, 100))},  // source (-1, 0): none there
      {{2, 2, 6, 6}, nullptr, 1, 0, {3, 2}, int32_t(RGB(200, 200, 7))},    // source (0, 0)
      {{0, 0, 4, 4}, &mask, 0, 0, {1, 1}, int32_t(RGB(200, 200, 100))},
      {{0, 0, 4, 4}, &mask, 0, 0, {2, 1}, int32_t(RGB(200 * 204 / 255 + 100 * 51 / 255, 200, 200))},
      {{0, 0, 4, 4}, &mask, 0, 0, {3, 3}, int32_t(RGB(200, 200, 200))},
      {{1, 0, 5, 4}, &mask, 0, 0, {2, 1}, int32_t(RGB(200, 200, 100))},  // the mask moves with the source
  };
  for (const Case& c : cases) {
    // A fresh target for each case, since the mask blends with the old pixels and these must all
    // be 100.
    CDib target;
    ASSERT_TRUE(target.Create({6, 6}, 24, nullptr, nullptr, RGB(100, 100, 100)));
    ASSERT_TRUE(target.CopyRectFrom(source, c.rect, c.mask, c.dx, c.dy));
    EXPECT_EQ(target.GetPixelColor(c.at.x, c.at.y), c.colour) << c.rect.left << " " << c.at.x << "," << c.at.y;
  }
  CDib eight;
  ASSERT_TRUE(eight.Create({4, 4}, 8, nullptr, nullptr, 0));
  // The target has to be 24-bit as well.
  EXPECT_FALSE(eight.CopyRectFrom(source, {0, 0, 4, 4}, &mask, 1, 1));
}

TEST(Dib, OutsideTheBitmapThereIsNoColour) {
  CDib dib = Painted({4, 3});
  // One point just past each of the four sides. A real colour has a zero top byte and is never
  // negative, so -1 cannot be mistaken for one.
  for (const POINT p : {POINT{-1, 0}, POINT{0, -1}, POINT{4, 0}, POINT{0, 3}})
    EXPECT_EQ(dib.GetPixelColor(p.x, p.y), -1) << p.x << "," << p.y;
}

TEST(Dib, ABitFieldBmpReadsItsThreeMasksAndNoTable) {
  // 2 x 1, 32 bits, bit fields: headers, three masks, one row of two pixels.
  std::vector<uint8_t> b;
  tvx::ByteWriter w(b);
  w.LE16(0x4D42);
  // 54 bytes of file and info headers, 12 of masks and 8 of pixels. The pixel offset written below
  // counts the masks too, so a reader that ignored them would find the pixels in the wrong place.
  w.LE32(54 + 12 + 8);
  w.LE32(0);
  w.LE32(54 + 12);
  for (const uint32_t v : {40u, 2u, 1u}) w.LE32(v);
  w.LE16(1);
  w.LE16(32);
  // Compression 3 is bit fields, 8 is the size of the pixel data, 3779 pixels per metre is 96 dpi,
  // and the two zeros say that no colours are listed.
  for (const uint32_t v : {3u, 8u, 3779u, 3779u, 0u, 0u}) w.LE32(v);
  for (const uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu}) w.LE32(mask);
  for (const uint32_t pixel : {0x00112233u, 0x00445566u}) w.LE32(pixel);
  CMemFile file;
  file.Write(b.data(), UINT(b.size()));
  file.SeekToBegin();
  CDib dib;
  ASSERT_TRUE(dib.Read(file));
  EXPECT_EQ(dib.GetBitCount(), 32);
  EXPECT_FALSE(dib.HasColorTable());
  EXPECT_EQ(tvx::LoadLE32(dib.GetBits()), 0x00112233u);
  EXPECT_EQ(tvx::LoadLE32(dib.GetBits() + 4), 0x00445566u);
  // Written back, the file is the same: masks and all.
  CMemFile out;
  ASSERT_TRUE(dib.WriteBmp(out, 96.0f));
  // Equal bytes also prove the header fields, among them the 3779 that WriteBmp has to work out
  // from 96 dpi.
  EXPECT_TRUE(Bytes(out) == b);
}

TEST(Dib, CopyRectFromIsClipped) {
  CDib target, patch;
  ASSERT_TRUE(target.Create({6, 4}, 24, nullptr, nullptr, 0xFFFFFF));
  ASSERT_TRUE(patch.Create({3, 3}, 24, nullptr, nullptr, RGB(10, 20, 30)));
  // The rectangle reaches past the target and is larger than the patch. What remains is columns 4
  // and 5 of rows 2 and 3.
  ASSERT_TRUE(target.CopyRectFrom(patch, {4, 2, 10, 10}));
  EXPECT_EQ(target.GetPixelColor(4, 2), int32_t(RGB(10, 20, 30)));
  EXPECT_EQ(target.GetPixelColor(5, 3), int32_t(RGB(10, 20, 30)));
  EXPECT_EQ(target.GetPixelColor(3, 3), 0xFFFFFF);
  // A rectangle wholly to the right of the target is no error: there is just nothing to copy.
  EXPECT_TRUE(target.CopyRectFrom(patch, {7, 0, 9, 2}));
  CDib eight;
  ASSERT_TRUE(eight.Create({3, 3}, 8, nullptr, nullptr, 0));
  // A palette source is refused, not converted.
  EXPECT_FALSE(target.CopyRectFrom(eight, {0, 0, 3, 3}));
}

TEST(Dib, BmpRoundTripAndResolution) {
  for (const int32_t bits : {1, 4, 8, 24, 32}) {
    CDib dib;
    ASSERT_TRUE(dib.Create({13, 5}, bits, nullptr, nullptr, 0xFFFFFF));
    const PixelBuffer v = dib.StoredView();
    // Fills the padding along with the pixels, because the comparison below runs over whole rows.
    // At a width of 13 all depths but 32 bits have padding.
    for (int32_t i = 0; i < v.height * int32_t(v.stride); ++i) v.pixels[i] = uint8_t(i * 13);
    CMemFile file;
    ASSERT_TRUE(dib.WriteBmp(file, 300.0f));
    const std::vector<uint8_t> b = Bytes(file);
    const uint32_t colours = bits <= 8 ? 1u << bits : 0;
    EXPECT_EQ(tvx::LoadLE32(&b[2]), b.size());
    // The pixels follow the headers and a table of four bytes per colour: 54 + 4 x 256 = 1078 at 8
    // bits, plain 54 at 24 and 32.
    EXPECT_EQ(tvx::LoadLE32(&b[10]), 54 + 4 * colours);
    // The info header starts at byte 14 and holds the resolution across and down at its bytes 24
    // and 28, in pixels per metre: 300 / 0.0254 = 11811.
    EXPECT_EQ(tvx::LoadLE32(&b[14 + 24]), 11811u);
    EXPECT_EQ(tvx::LoadLE32(&b[14 + 28]), 11811u);
    file.SeekToBegin();
    CDib back;
    ASSERT_TRUE(back.Read(file)) << bits;
    EXPECT_EQ(back.GetBitCount(), bits);
    EXPECT_EQ(std::memcmp(back.GetBits(), dib.GetBits(), v.stride * v.height), 0);
  }
  CDib dib;
  ASSERT_TRUE(dib.Create({2, 2}, 24, nullptr, nullptr, 0xFFFFFF));
  CMemFile file;
  ASSERT_TRUE(dib.WriteBmp(file, 96.0f));
  // 96 / 0.0254 = 3779.5, which is cut and not rounded up.
  EXPECT_EQ(tvx::LoadLE32(&Bytes(file)[14 + 24]), 3779u);
}

// A valid 8-bit BMP of 3 x 2 and ways to damage it.
std::vector<uint8_t> GoodBmp() {
  // The file has 54 bytes of headers, 1024 of table and 2 rows of 4 bytes, 1086 in all. The
  // offsets and lengths in the damage table below rest on this layout.
  CDib dib;
  dib.Create({3, 2}, 8, nullptr, nullptr, 0xFFFFFF);
  CMemFile file;
  dib.WriteBmp(file, 96.0f);
  return Bytes(file);
}

TEST(Dib, MalformedBmpFilesAreRefused) {
  struct Damage {
    const char* what;
    size_t offset;  // where a 32-bit value is put
    uint32_t value;
    size_t truncateTo;  // 0: keep the length
  };
  const std::vector<uint8_t> good = GoodBmp();
  // Some values are chosen at a limit: 0x80000000 is a height that cannot be negated, 0x00070001
  // is one plane with a depth of 7, 300 colours exceed the 256 that a byte can index, and a pixel
  // offset of 54 points at the table itself.
  const Damage damages[] = {
      {"info header size", 14, 108, 0},
      {"width", 18, 0, 0},
      {"height", 22, 0x80000000u, 0},
      {"huge image", 18, 0x7FFFFFFF, 0},
      {"planes and depth", 26, 0x00070001, 0},
      {"compression", 30, 1, 0},
      {"colours beyond the indices", 46, 300, 0},
      {"pixels before the table", 10, 54, 0},
      {"pixels past the end", 10, 0x7FFFFFF0, 0},
      {"truncated pixels", 0, 0, 0},
      {"truncated table", 0, 0, 200},
      {"truncated header", 0, 0, 30},
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> b = good;
    // Offset 0 means that no value is put in; such a row only shortens the file. If it gives no
    // length either, the last byte is dropped.
    if (d.offset) tvx::StoreLE32(&b[d.offset], d.value);
    if (d.truncateTo) b.resize(d.truncateTo);
    else if (!d.offset) b.resize(b.size() - 1);
    CMemFile file;
    file.Write(b.data(), UINT(b.size()));
    file.SeekToBegin();
    CDib dib;
    // The bitmap holds a picture beforehand, so the check after Read shows that a refusal also
    // clears the old one.
    ASSERT_TRUE(dib.Create({1, 1}, 24, nullptr, nullptr, 0));
    EXPECT_FALSE(dib.Read(file)) << d.what;
    EXPECT_FALSE(dib.IsValid()) << d.what;
  }
  // The good one reads.
  CMemFile file;
  file.Write(good.data(), UINT(good.size()));
  file.SeekToBegin();
  CDib dib;
  EXPECT_TRUE(dib.Read(file));
}

TEST(Dib, DeviceBitmapRecordsAndPackedBitmaps) {
  CDib dib = Painted({5, 4});
  ASSERT_TRUE(dib.IsValid());
  ASSERT_TRUE(dib.ConvertToDeviceBitmap());
  EXPECT_FALSE(dib.IsDibSection());
  EXPECT_EQ(dib.GetSize().cx, 5);
  CMemFile file;
  ASSERT_TRUE(dib.WriteBmp(file, 96.0f));
  std::vector<uint8_t> b = Bytes(file);
  // A device bitmap is written as a record of its own, not as a BMP: the width is at byte 4 and
  // the height at byte 8.
  EXPECT_EQ(int32_t(tvx::LoadLE32(&b[4])), 5);
  file.SeekToBegin();
  CDib back;
  ASSERT_TRUE(back.Read(file));
  EXPECT_FALSE(back.IsDibSection());
  EXPECT_EQ(back.GetSize().cy, 4);
  // A record whose rows do not fit the file is refused.
  tvx::StoreLE32(&b[8], 4000);
  CMemFile bad;
  bad.Write(b.data(), UINT(b.size()));
  bad.SeekToBegin();
  EXPECT_FALSE(back.Read(bad));

  // The packed bitmap of a grey 16-bit record: 8 bits, grey ramp, high
  // bytes.
  CImageData grey;
  ASSERT_TRUE(grey.Create(CImageData::kHeap, {2, 2}, kImageGray16, FALSE, nullptr, nullptr, 96, 96, 100, FALSE));
  // The high byte, 0xAB, is what the 8-bit bitmap keeps; the low byte 0x12 is dropped.
  tvx::StoreLE16(grey.GetRowAddress(0), 0xAB12);
  HGLOBAL packed = grey.CreatePackedDib();
  CDib fromGlobal;
  ASSERT_TRUE(fromGlobal.ReadFromGlobal(packed));
  EXPECT_EQ(fromGlobal.GetBitCount(), 8);
  EXPECT_EQ(fromGlobal.GetPixelColor(0, 0), int32_t(RGB(0xAB, 0xAB, 0xAB)));
  // The handle stays with the caller, who frees it once the bitmap has been read.
  GlobalFree(packed);
  // A null handle fails and clears the bitmap read just before.
  EXPECT_FALSE(fromGlobal.ReadFromGlobal(nullptr));
  EXPECT_FALSE(fromGlobal.IsValid());
}

}  // namespace

namespace {

TEST(Dib, LoadingFromFilesAndResources) {
  char folder[MAX_PATH], path[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  // With 0 as its number GetTempFileNameA also creates an empty file of that name, which has to be
  // deleted apart from the .bmp beside it.
  GetTempFileNameA(folder, "dib", 0, path);
  std::string bmp = std::string(path) + ".bmp";
  {
    // The inner block closes the file before it is loaded by name.
    CDib dib;
    ASSERT_TRUE(dib.Create({7, 3}, 24, nullptr, nullptr, RGB(9, 8, 7)));
    CFile file;
    ASSERT_TRUE(file.Open(bmp.c_str(), CFile::modeCreate | CFile::modeWrite));
    ASSERT_TRUE(dib.WriteBmp(file, 96.0f));
  }
  CDib loaded;
  ASSERT_TRUE(loaded.LoadFromFile(bmp.c_str(), FALSE));
  EXPECT_TRUE(loaded.IsDibSection());
  EXPECT_EQ(loaded.GetPixelColor(6, 2), int32_t(RGB(9, 8, 7)));
  // Another extension needs the force flag.
  EXPECT_FALSE(loaded.LoadFromFile(path, FALSE));
  // MoveFileA does not replace an existing file, so the empty one has to go first.
  DeleteFileA(path);
  ASSERT_TRUE(MoveFileA(bmp.c_str(), path));
  EXPECT_TRUE(loaded.LoadFromFile(path, TRUE));
  DeleteFileA(path);
  // The test program has no bitmap resources.
  EXPECT_FALSE(loaded.LoadFromResource(4242));
  // A failed load drops the picture loaded before.
  EXPECT_FALSE(loaded.IsValid());
}

// A file whose headers promise more than it holds is refused when it is
// loaded, not read past its end when it is drawn (a skin picture cut short
// once crashed the easy-mode program at every start).
TEST(Dib, LoadingRefusesFilesThatDoNotHoldTheirPixels) {
  char folder[MAX_PATH], path[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  GetTempFileNameA(folder, "dib", 0, path);
  // Just the unique name is wanted here, not the file created with it.
  DeleteFileA(path);
  const std::string bmp = std::string(path) + ".bmp";
  std::vector<uint8_t> whole;
  {
    CDib dib;
    ASSERT_TRUE(dib.Create({64, 48}, 24, nullptr, nullptr, RGB(9, 8, 7)));
    CMemFile memory;
    ASSERT_TRUE(dib.WriteBmp(memory, 96.0f));
    whole.resize(size_t(memory.GetLength()));
    memory.SeekToBegin();
    ASSERT_EQ(whole.size(), memory.Read(whole.data(), UINT(whole.size())));
  }
  // Creates the file anew for each case, so nothing of a longer one before it remains. The comma
  // makes the Write expression count as true; an empty case skips Write and leaves a file of no
  // bytes.
  auto write = [&](const std::vector<uint8_t>& bytes) {
    CFile file;
    return file.Open(bmp.c_str(), CFile::modeCreate | CFile::modeWrite) &&
           (bytes.empty() || (file.Write(bytes.data(), UINT(bytes.size())), true));
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> hugeWidth = whole;
  // Byte 18 is the width. 16,777,215 pixels of three bytes claim some 50 MB for a single row,
  // against 9,216 bytes of pixels in the file.
  tvx::StoreLE32(&hugeWidth[18], 0x00FFFFFF);
  std::vector<uint8_t> random(whole.size());
  // Scrambled but the same on every run. The first byte is 0, so the file does not start with the
  // BMP signature.
  for (size_t i = 0; i < random.size(); ++i) random[i] = uint8_t(i * 2654435761u >> 13);
  // The whole file has 54 + 48 x 192 = 9270 bytes, so the cut at 5000 leaves the headers intact
  // and stops amid the rows.
  const Case cases[] = {
      {"cut in its pixels", std::vector<uint8_t>(whole.begin(), whole.begin() + 5000)},
      {"its last byte gone", std::vector<uint8_t>(whole.begin(), whole.end() - 1)},
      {"a huge width", hugeWidth},
      {"empty", {}},
      {"random bytes", random},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(write(c.bytes)) << c.what;
    CDib loaded;
    EXPECT_FALSE(loaded.LoadFromFile(bmp.c_str(), TRUE)) << c.what;
    EXPECT_FALSE(loaded.IsValid()) << c.what;
  }
  ASSERT_TRUE(write(whole));
  CDib loaded;
  EXPECT_TRUE(loaded.LoadFromFile(bmp.c_str(), TRUE));
  // The last pixel of the last row, read from the same file that was refused when cut short.
  EXPECT_EQ(loaded.GetPixelColor(63, 47), int32_t(RGB(9, 8, 7)));
  // The file has to go before a folder can take its name.
  DeleteFileA(bmp.c_str());
  // A folder of the name.
  ASSERT_TRUE(CreateDirectoryA(bmp.c_str(), nullptr));
  // The name exists but cannot be read as a file, and the picture loaded above must be gone
  // afterwards.
  EXPECT_FALSE(loaded.LoadFromFile(bmp.c_str(), TRUE));
  EXPECT_FALSE(loaded.IsValid());
  RemoveDirectoryA(bmp.c_str());
}

}  // namespace
