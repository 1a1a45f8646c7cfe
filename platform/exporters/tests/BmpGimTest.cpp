// BMP.GIM as the easy-mode printing calls it: the header of the file's true
// size at 24 bits, and 24-bit bottom-up rows for bitmaps of every common
// kind; damaged files refused without touching the caller's buffer beyond
// the picture.
#include <gtest/gtest.h>

#include <cstring>

#include "ByteOrder.h"
#include "ExportTestSupport.h"

namespace tvx::exporters::test {
namespace {

// Member order matches the bytes of a 24-bit row, so a pixel can be built from three successive
// bytes of the output.
struct Bgr {
  uint8_t b, g, r;
  bool operator==(const Bgr& o) const { return b == o.b && g == o.g && r == o.r; }
};

// A bitmap file made byte by byte, and the colours a reader must see.
struct BmpSpec {
  // The tests fill this struct by position, so a field inserted in the middle would silently shift
  // the values after it.
  const char* what;
  int bitCount;
  uint32_t headerSize = 40;  // 12 (core), 40, 108 or 124
  uint32_t compression = 0;  // 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields
  // Only two values steer the packing: masks[1] of 0x07E0 selects 5-6-5 at 16 bits, and masks[0]
  // of 0xFF selects red low at 32. Other masks are written to the header, but the pixels stay
  // 5-5-5 or blue low.
  uint32_t masks[3] = {0, 0, 0};  // red, green, blue for bit fields
  bool topDown = false;
  // Zero stands for the full 1 << bitCount colours. Another value shortens the table and also
  // bounds the indices; the 12-byte header has no field to carry it.
  uint32_t colorsUsed = 0;
};

// The multipliers are odd, so over 256 entries no channel repeats a value and a wrong index shows
// in all three. Entry 7 gives blue 260 - 256 = 4, green 639 - 512 = 127 and red 374 - 256 = 118.
Bgr PaletteEntry(unsigned i) { return {uint8_t(i * 37 + 1), uint8_t(i * 91 + 2), uint8_t(i * 53 + 3)}; }
unsigned IndexAt(int x, int y, int bits, uint32_t colorsUsed) {
  // The remainder keeps each index inside the table: with 20 colours, pixel (8, 2) gives 38 % 20 =
  // 18.
  unsigned n = colorsUsed ? colorsUsed : 1u << bits;
  return unsigned(x * 3 + y * 7) % n;
}
// c is 0 for blue, 1 for green, 2 for red, and sums wrap at 256. Pixel (2, 1) has blue 119, green
// 96 + 62 + 40 = 198 and red 277 - 256 = 21.
uint8_t Channel(int x, int y, int c) { return uint8_t(x * (31 + c * 17) + y * (57 + c * 5) + c * 40); }

// The colour at (x, y) as the file holds it, widened to 8 bits.
Bgr ColourAt(const BmpSpec& s, int x, int y) {
  if (s.bitCount <= 8) return PaletteEntry(IndexAt(x, y, s.bitCount, s.colorsUsed));
  Bgr full{Channel(x, y, 0), Channel(x, y, 1), Channel(x, y, 2)};
  if (s.bitCount != 16) return full;
  bool is565 = s.compression == 3 && s.masks[1] == 0x07E0;
  // Bits repeated: 5 bits abcde read as abcdeabc.
  auto widen = [](unsigned v, int bits) {
    // Repeating the top bits maps full scale to 255, which a plain shift would not. Blue 119 is
    // stored as 14 and read as 112 | 3 = 115; green 198 in six bits is 49 and reads as 196 | 3 =
    // 199.
    return uint8_t(bits == 5 ? (v << 3 | v >> 2) : (v << 2 | v >> 4));
  };
  return {widen(full.b >> 3, 5), widen(full.g >> (is565 ? 2 : 3), is565 ? 6 : 5), widen(full.r >> 3, 5)};
}

// Pixels and colour table are built first, because the headers written ahead of them need both
// sizes.
std::vector<uint8_t> MakeBmp(const BmpSpec& s, int width, int height) {
  std::vector<uint8_t> pixels;
  ByteWriter p(pixels);
  // Rows are rounded up to whole 4-byte units: 9 pixels at 1 bit take 40 / 32 = 1 unit, and 3
  // pixels at 24 bits take 103 / 32 = 3 units, or 12 bytes. Run-length rows don't use this.
  const int stride = (width * s.bitCount + 31) / 32 * 4;
  for (int k = 0; k < height; ++k) {
    // k counts rows in file order, y counts them from the top of the picture; the colours depend
    // on y only.
    int y = s.topDown ? k : height - 1 - k;
    if (s.compression == 1 || s.compression == 2) {
      // Runs of one pixel each, then an absolute run of the rest.
      bool four = s.compression == 2;
      unsigned first = IndexAt(0, y, s.bitCount, s.colorsUsed);
      p.U8(1);
      // A 4-bit run takes its first pixel from the high half of the byte.
      p.U8(uint8_t(four ? first << 4 : first));
      int rest = width - 1;
      // After a zero byte the values 0, 1 and 2 are escape codes, so an absolute run needs at
      // least 3 pixels. Width 9 leaves 8 and takes this path; width 3 leaves 2 and gets runs of
      // one.
      if (rest >= 3) {
        p.U8(0);
        p.U8(uint8_t(rest));
        size_t start = pixels.size();
        for (int x = 1; x <= rest; ++x) {
          unsigned i = IndexAt(x, y, s.bitCount, s.colorsUsed);
          if (four) {
            // x starts at 1, so an even x - 1 opens a new byte with its high half and the next
            // pixel fills the low half.
            if ((x - 1) % 2 == 0) p.U8(uint8_t(i << 4));
            else pixels.back() |= uint8_t(i);
          } else {
            p.U8(uint8_t(i));
          }
        }
        // Absolute runs end on a 16-bit boundary. Five 4-bit indices, as at width 6, fill 3 bytes
        // and need one more.
        if ((pixels.size() - start) % 2) p.U8(0);
      } else {
        for (int x = 1; x <= rest; ++x) {
          unsigned i = IndexAt(x, y, s.bitCount, s.colorsUsed);
          p.U8(1);
          p.U8(uint8_t(four ? i << 4 : i));
        }
      }
      p.U8(0);
      // The escape 0 0 ends a row and 0 1 ends the bitmap, so the latter belongs to the last row
      // in file order, whichever y that is.
      p.U8(k == height - 1 ? 1 : 0);
      continue;
    }
    // Starting from zero lets the 1-bit and 4-bit cases OR their indices in, and leaves the
    // padding zero.
    std::vector<uint8_t> row(size_t(stride), 0);
    for (int x = 0; x < width; ++x) {
      Bgr c{Channel(x, y, 0), Channel(x, y, 1), Channel(x, y, 2)};
      switch (s.bitCount) {
        case 1:
          // The leftmost pixel sits in the top bit: x = 8 goes to bit 7 of the second byte.
          row[size_t(x / 8)] |= uint8_t(IndexAt(x, y, 1, s.colorsUsed) << (7 - x % 8));
          break;
        case 4:
          row[size_t(x / 2)] |= uint8_t(IndexAt(x, y, 4, s.colorsUsed) << (x % 2 ? 0 : 4));
          break;
        case 8: row[size_t(x)] = uint8_t(IndexAt(x, y, 8, s.colorsUsed)); break;
        case 16: {
          bool is565 = s.compression == 3 && s.masks[1] == 0x07E0;
          unsigned v = is565 ? (unsigned(c.r >> 3) << 11 | unsigned(c.g >> 2) << 5 | (c.b >> 3))
                             : (unsigned(c.r >> 3) << 10 | unsigned(c.g >> 3) << 5 | (c.b >> 3));
          StoreLE16(&row[size_t(2 * x)], uint16_t(v));
          break;
        }
        case 24:
          row[size_t(3 * x)] = c.b;
          row[size_t(3 * x + 1)] = c.g;
          row[size_t(3 * x + 2)] = c.r;
          break;
        case 32: {
          // The fourth byte is set to 0xFF, so a reader that let it leak into a colour would fail
          // the comparison.
          uint32_t v;
          if (s.compression == 3 && s.masks[0] == 0x000000FF)  // red low: R, G, B, X
            v = uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | 0xFF000000u;
          else
            v = uint32_t(c.b) | uint32_t(c.g) << 8 | uint32_t(c.r) << 16 | 0xFF000000u;
          StoreLE32(&row[size_t(4 * x)], v);
          break;
        }
      }
    }
    p.Bytes(row.data(), row.size());
  }

  std::vector<uint8_t> table;
  ByteWriter t(table);
  if (s.bitCount <= 8) {
    unsigned n = s.colorsUsed ? s.colorsUsed : 1u << s.bitCount;
    for (unsigned i = 0; i < n; ++i) {
      Bgr e = PaletteEntry(i);
      t.U8(e.b);
      t.U8(e.g);
      t.U8(e.r);
      // Colour entries are three bytes with the 12-byte header and four with the others.
      if (s.headerSize != 12) t.U8(0);
    }
  }
  // Behind a 40-byte header the masks are 12 extra bytes not counted in the header size; the
  // longer headers contain them. For 5-6-5 the pixels thus start at 14 + 40 + 12 = 66.
  bool masksAfterHeader = s.compression == 3 && s.headerSize == 40;
  uint32_t offBits = 14 + s.headerSize + (masksAfterHeader ? 12 : 0) + uint32_t(table.size());
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.U8('B');
  w.U8('M');
  w.LE32(offBits + uint32_t(pixels.size()));
  w.LE32(0);
  w.LE32(offBits);
  w.LE32(s.headerSize);
  if (s.headerSize == 12) {
    w.LE16(uint16_t(width));
    w.LE16(uint16_t(height));
    w.LE16(1);
    w.LE16(uint16_t(s.bitCount));
  } else {
    w.LE32(uint32_t(width));
    // A negative height is how the format marks rows stored from the top.
    w.LE32(uint32_t(s.topDown ? -height : height));
    w.LE16(1);
    w.LE16(uint16_t(s.bitCount));
    w.LE32(s.compression);
    w.LE32(s.compression == 1 || s.compression == 2 ? uint32_t(pixels.size()) : 0);
    // The two resolutions differ, so a reader that took the vertical one for the horizontal would
    // fail the check on biXPelsPerMeter.
    w.LE32(11811);
    w.LE32(7874);
    w.LE32(s.colorsUsed);
    w.LE32(0);
    if (s.headerSize > 40 || masksAfterHeader) {
      for (uint32_t m : s.masks) w.LE32(m);
    }
    // 40 bytes of fields and 12 of masks are already written, which leaves 56 zeros for a 108-byte
    // header and 72 for a 124-byte one.
    if (s.headerSize > 40) w.Zeros(s.headerSize - 52);
  }
  w.Bytes(table.data(), table.size());
  w.Bytes(pixels.data(), pixels.size());
  return out;
}

class BmpGim : public ::testing::Test {
 protected:
  // Must stay declared above info and data, whose initialisers call it; members are initialised in
  // declaration order.
  PluginModule plugin{"Exporter", "BMP.GIM"};
  TempFolder folder;
  ImageDIBInfoExProcFn info = plugin.Get<ImageDIBInfoExProcFn>(kImageDIBInfoExProcName);
  ImageDIBDataExProcFn data = plugin.Get<ImageDIBDataExProcFn>(kImageDIBDataExProcName);

  // Calls the two entry points as the print view does.
  uint32_t Read(const std::string& path, BITMAPINFOHEADER* header, std::vector<uint8_t>* pixels,
                RECT* region = nullptr) {
    RECT first{0, 0, 2560, 1920};
    uint32_t result = info(path.c_str(), &first, header, 0);
    // A non-zero low word means failure, so the header isn't used to size a buffer.
    if (result & 0xFFFF) return result;
    RECT whole{0, 0, header->biWidth, header->biHeight};
    RECT* asked = region ? region : &whole;
    // The buffer is sized for the region as asked, before any cut: {1, 2, 4, 99} gives 12 bytes by
    // 97 rows plus the guard byte.
    uint32_t stride = (uint32_t(asked->right - asked->left) * 24 + 31) / 32 * 4;
    // A guard byte after the rows shows any write past them.
    pixels->assign(size_t(stride) * size_t(asked->bottom - asked->top) + 1, 0xAB);
    uint8_t work16[16] = {}, work8a[8] = {}, work8b[8] = {};
    return data(path.c_str(), asked, pixels->data(), 0, work16, work8a, work8b, nullptr, 0, 0, 0, 0);
  }
};

// The other tests call through these pointers without checking them, so a plug-in that fails to
// load is reported clearly here.
TEST_F(BmpGim, OffersBothEntryPoints) {
  ASSERT_NE(plugin.get(), nullptr);
  EXPECT_NE(info, nullptr);
  EXPECT_NE(data, nullptr);
}

TEST_F(BmpGim, DeliversTwentyFourBitRowsOfTheTrueSizeForEveryKindOfBitmap) {
  const BmpSpec specs[] = {
      {"1-bit", 1},
      {"4-bit", 4},
      {"8-bit", 8},
      {"8-bit, 20 colours used", 8, 40, 0, {}, false, 20},
      {"16-bit 5-5-5", 16},
      {"16-bit 5-6-5 bit fields", 16, 40, 3, {0xF800, 0x07E0, 0x001F}},
      {"24-bit", 24},
      {"24-bit top-down", 24, 40, 0, {}, true},
      {"32-bit", 32},
      {"32-bit bit fields, red low", 32, 40, 3, {0x000000FF, 0x0000FF00, 0x00FF0000}},
      {"32-bit, version 5 header", 32, 124, 3, {0x00FF0000, 0x0000FF00, 0x000000FF}},
      {"8-bit, version 4 header", 8, 108},
      {"8-bit core header", 8, 12},
      {"8-bit run-length", 8, 40, 1},
      {"4-bit run-length", 4, 40, 2},
  };
  // Widths 1, 2, 3 and 9 give 1, 2, 3 and 1 padding bytes in the output. Width 9 also spills 1-bit
  // rows into a second byte and is the only one to reach the absolute runs.
  for (const BmpSpec& s : specs)
    for (int width : {1, 2, 3, 9}) {
      const int height = 3;
      std::string what = std::string(s.what) + " width " + std::to_string(width);
      std::string path = folder.File("in.bmp");
      ASSERT_TRUE(WriteWholeFile(path, MakeBmp(s, width, height)));
      BITMAPINFOHEADER h{};
      std::vector<uint8_t> pixels;
      ASSERT_EQ(Read(path, &h, &pixels) & 0xFFFF, 0u) << what;
      uint32_t stride = (uint32_t(width) * 24 + 31) / 32 * 4;
      EXPECT_EQ(h.biSize, 40u) << what;
      EXPECT_EQ(h.biWidth, width) << what;
      EXPECT_EQ(h.biHeight, height) << what;
      EXPECT_EQ(h.biPlanes, 1) << what;
      EXPECT_EQ(h.biBitCount, 24) << what;
      EXPECT_EQ(h.biCompression, DWORD(BI_RGB)) << what;
      EXPECT_EQ(h.biSizeImage, stride * height) << what;
      // The 12-byte header has no resolution fields, so zero is expected from it.
      EXPECT_EQ(h.biXPelsPerMeter, s.headerSize == 12 ? 0 : 11811) << what;
      EXPECT_EQ(h.biClrUsed, 0u) << what;
      EXPECT_EQ(pixels.back(), 0xAB) << what << ": wrote past the rows";
      for (int k = 0; k < height; ++k) {
        const uint8_t* row = pixels.data() + size_t(k) * stride;
        // Output rows run bottom-up even when the file is top-down, so the check doesn't look at
        // s.topDown.
        int y = height - 1 - k;
        for (int x = 0; x < width; ++x) {
          Bgr got{row[3 * x], row[3 * x + 1], row[3 * x + 2]}, want = ColourAt(s, x, y);
          EXPECT_TRUE(got == want) << what << " pixel " << x << "," << y << " got " << int(got.r)
                                   << "/" << int(got.g) << "/" << int(got.b) << " want "
                                   << int(want.r) << "/" << int(want.g) << "/" << int(want.b);
        }
        // The buffer was filled with 0xAB, so padding the plug-in leaves unwritten fails here too.
        for (uint32_t i = uint32_t(width) * 3; i < stride; ++i) EXPECT_EQ(row[i], 0) << what;
      }
    }
}

TEST_F(BmpGim, DeliversARegionCutToThePicture) {
  BmpSpec s{"24-bit", 24};
  std::string path = folder.File("region.bmp");
  ASSERT_TRUE(WriteWholeFile(path, MakeBmp(s, 6, 5)));
  RECT region{1, 2, 4, 99};  // the bottom beyond the picture is cut to 5
  BITMAPINFOHEADER h{};
  std::vector<uint8_t> pixels;
  ASSERT_EQ(Read(path, &h, &pixels, &region) & 0xFFFF, 0u);
  // Rows 2 to 4 of the picture, bottom-up, columns 1 to 3.
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) {
      // Three pixels take 9 bytes, padded to a stride of 12.
      const uint8_t* p = pixels.data() + size_t(k) * 12 + size_t(i) * 3;
      Bgr want = ColourAt(s, 1 + i, 4 - k);
      EXPECT_TRUE((Bgr{p[0], p[1], p[2]} == want)) << k << "," << i;
    }
}

TEST_F(BmpGim, ReadsWhatBmpGexWrites) {
  PluginModule writer("Exporter", "BMP.gex");
  for (int32_t type : {14, 16, 8}) {
    TestImage image(type, 5, 4, false);
    std::string path = folder.File("own.bmp");
    ASSERT_EQ(Export(writer, path, image, {}), 0u);
    BITMAPINFOHEADER h{};
    std::vector<uint8_t> pixels;
    ASSERT_EQ(Read(path, &h, &pixels) & 0xFFFF, 0u);
    for (int k = 0; k < 4; ++k)
      for (int x = 0; x < 5; ++x) {
        const uint8_t* p = pixels.data() + size_t(k) * 16 + size_t(x) * 3;
        // The values of these three types stay within 8 bits, so they compare directly with the
        // bytes read. The 16 above is 5 * 3 bytes rounded up.
        Rgb want = image.Expected(x, 3 - k);
        EXPECT_EQ(p[2], want.r) << type;
        EXPECT_EQ(p[1], want.g) << type;
        EXPECT_EQ(p[0], want.b) << type;
      }
  }
}

TEST_F(BmpGim, RefusesFilesItCannotReadSafely) {
  // The intact file has 14 + 40 + 1024 + 16 = 1094 bytes, and each damaged case changes one thing
  // in a copy of it.
  std::vector<uint8_t> good = MakeBmp(BmpSpec{"8-bit", 8}, 4, 4);
  auto damaged = [&](auto change) {
    std::vector<uint8_t> b = good;
    change(b);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The info header starts at byte 14, so width is at 18, height at 22, bit count at 28,
  // compression at 30 and colours used at 46; the pixel offset is at 10.
  const Case cases[] = {
      {"empty", {}},
      {"not a bitmap", damaged([](std::vector<uint8_t>& b) { b[0] = 'X'; })},
      {"pixels cut short", damaged([](std::vector<uint8_t>& b) { b.resize(b.size() - 3); })},
      {"header cut short", damaged([](std::vector<uint8_t>& b) { b.resize(30); })},
      {"more than 256 colours", damaged([](std::vector<uint8_t>& b) { StoreLE32(&b[46], 257); })},
      {"header size beyond the file", damaged([](std::vector<uint8_t>& b) { StoreLE32(&b[14], 0x7FFFFFF0); })},
      {"zero width", damaged([](std::vector<uint8_t>& b) { StoreLE32(&b[18], 0); })},
      {"huge height", damaged([](std::vector<uint8_t>& b) { StoreLE32(&b[22], 0x7FFFFFFF); })},
      {"unknown bit count", damaged([](std::vector<uint8_t>& b) { StoreLE16(&b[28], 7); })},
      {"JPEG compression", damaged([](std::vector<uint8_t>& b) { StoreLE32(&b[30], 4); })},
      {"pixel offset beyond the file", damaged([](std::vector<uint8_t>& b) { StoreLE32(&b[10], 0x10000); })},
  };
  for (const Case& c : cases) {
    std::string path = folder.File("bad.bmp");
    ASSERT_TRUE(WriteWholeFile(path, c.bytes));
    BITMAPINFOHEADER h{};
    RECT region{0, 0, 4, 4};
    EXPECT_NE(info(path.c_str(), &region, &h, 0) & 0xFFFF, 0u) << c.what;
    // Four rows of 12 bytes need 48, so the buffer would hold the whole picture if a file were
    // accepted. The data call is made although info refused, so each entry point has to check the
    // file itself.
    std::vector<uint8_t> pixels(64, 0xAB);
    uint8_t w16[16] = {}, w8a[8] = {}, w8b[8] = {};
    EXPECT_NE(data(path.c_str(), &region, pixels.data(), 0, w16, w8a, w8b, nullptr, 0, 0, 0, 0) &
                  0xFFFF,
              0u)
        << c.what;
  }
  BITMAPINFOHEADER h{};
  EXPECT_NE(info(folder.File("missing.bmp").c_str(), nullptr, &h, 0) & 0xFFFF, 0u);
}

}  // namespace
}  // namespace tvx::exporters::test
