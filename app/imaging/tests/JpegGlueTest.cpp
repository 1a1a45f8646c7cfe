/*
 * Tests the JPEG glue mainly by round trips. Rows paints raw pixel rows, Compress passes them
 * through WriteJpeg into a global memory block, and Decode turns the bytes back into a CDib
 * through ReadJpegToDibSection. JPEG is lossy, so colours are compared within a tolerance. Two
 * tests use libjpeg directly instead, to read the density and coding mode from the header and to
 * make a CMYK file. Damaged input is expected to make the glue throw an int, which ThrownCode
 * hands back for comparison.
 */
#include "JpegGlue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <jpeglib.h>

#include "Dib.h"
#include "ExportTestFiles.h"
#include "ImageTypes.h"

namespace {

using test::GlobalBlock;

// Bottom-up rows of a bitmap of the type, each pixel painted by paint(x, y,
// pixel) with y from the top.
template <class Paint>
std::vector<uint8_t> Rows(int32_t type, int32_t width, int32_t height, bool bottomUp, Paint&& paint) {
  // Grey takes one byte a pixel and every other type three, so this helper suits 8-bit grey, RGB
  // and BGR rows only.
  const int32_t bytes = type == kImageGray8 ? 1 : 3;
  const uint32_t stride = DibStride(width, 8 * bytes);
  std::vector<uint8_t> rows(size_t(stride) * size_t(height), 0xEE);  // padding shows if it leaks
  // y counts from the top in both layouts. In a bottom-up bitmap of 16 rows, y = 0 is stored as
  // row 15 and y = 15 as row 0.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      paint(x, y, &rows[size_t(bottomUp ? height - 1 - y : y) * stride + size_t(bytes * x)]);
  return rows;
}

// Compresses rows into a fresh block; the JPEG bytes.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& rows, int32_t type, bool bottomUp, int32_t width,
                              int32_t height, int32_t quality = 100, const std::vector<uint8_t>& app2 = {}) {
  GlobalBlock block;
  uint32_t count = 0;
  // EXPECT and not ASSERT, because a failing ASSERT returns without a value and would not compile
  // in a function that returns a vector. The block starts empty, so the reported count must equal
  // its whole size.
  EXPECT_EQ(WriteJpeg(rows.data(), type, bottomUp, width, height, quality, 300, 300, TRUE, nullptr, 0,
                      app2.empty() ? nullptr : app2.data(), uint32_t(app2.size()), block.get(), &count),
            0u);
  std::vector<uint8_t> bytes = block.Bytes();
  EXPECT_EQ(bytes.size(), count);
  return bytes;
}

// The decoded bitmap of JPEG bytes (empty when the glue gave none).
CDib Decode(const std::vector<uint8_t>& jpeg) {
  GlobalBlock block(jpeg);
  HDC screen = GetDC(nullptr);
  HBITMAP section = ReadJpegToDibSection(screen, block.get());
  ReleaseDC(nullptr, screen);
  // Without a section the CDib stays unattached, and callers notice through IsValid().
  CDib dib;
  if (section) dib.Attach(section);
  return dib;
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything. 0 means
// nothing was thrown; an exception of a type other than int passes through to the test.
int ThrownCode(void (*action)()) {
  try {
    action();
  } catch (int code) {
    return code;
  }
  return 0;
}

// Compares each channel by itself: with the default tolerance, a red of 230 accepts 226 to 234.
bool Near(int32_t colour, int r, int g, int b, int tolerance = 4) {
  return std::abs(GetRValue(colour) - r) <= tolerance && std::abs(GetGValue(colour) - g) <= tolerance &&
         std::abs(GetBValue(colour) - b) <= tolerance;
}

TEST(JpegGlue, AOnePixelGreyBitmapIsAppendedAfterWhatTheBlockHeld) {
  const std::vector<uint8_t> rows = Rows(kImageGray8, 1, 1, true, [](int32_t, int32_t, uint8_t* p) { *p = 77; });
  GlobalBlock block({'A', 'B', 'C'});
  uint32_t count = 0;
  ASSERT_EQ(WriteJpeg(rows.data(), kImageGray8, TRUE, 1, 1, 100, 96, 96, TRUE, nullptr, 0, nullptr, 0, block.get(),
                      &count),
            0u);
  const std::vector<uint8_t> bytes = block.Bytes();
  // count covers the new JPEG alone, not the three bytes that were there before.
  ASSERT_EQ(bytes.size(), 3 + size_t(count));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3), (std::vector<uint8_t>{'A', 'B', 'C'}));
  const std::vector<uint8_t> jpeg(bytes.begin() + 3, bytes.end());
  // A JPEG starts with the marker FF D8 and ends with FF D9, so these four bytes show that the
  // stream is whole and begins right after the old contents.
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
  const CDib dib = Decode(jpeg);
  ASSERT_TRUE(dib.IsValid());
  EXPECT_EQ(dib.GetBitCount(), 8);
  EXPECT_TRUE(Near(dib.GetPixelColor(0, 0), 77, 77, 77, 1));
}

TEST(JpegGlue, DataOverOneMegabyteGrowTheBlockAndReportTheirExactLength) {
  // Noise does not compress: 1000 x 600 colour pixels at quality 100 make
  // between one and two megabytes.
  std::mt19937 random(7);
  // The fixed seed gives the same noise in each run, so the size checks below cannot fail by
  // chance. The raw pixels are 1,800,000 bytes.
  const std::vector<uint8_t> rows = Rows(kImageRgb8, 1000, 600, false, [&](int32_t, int32_t, uint8_t* p) {
    for (int c = 0; c < 3; ++c) p[c] = uint8_t(random());
  });
  const std::vector<uint8_t> jpeg = Compress(rows, kImageRgb8, false, 1000, 600);
  EXPECT_GT(jpeg.size(), size_t(0x100000));
  EXPECT_LT(jpeg.size(), size_t(0x200000));
  // Compress has already matched the count to the block's size; the end marker in the last byte
  // shows that no unused space is counted.
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
  const CDib dib = Decode(jpeg);
  ASSERT_TRUE(dib.IsValid());
  EXPECT_EQ(dib.GetSize().cx, 1000);
  EXPECT_EQ(dib.GetSize().cy, 600);
}

TEST(JpegGlue, ColourDecodesTo24BitsBlueFirstWhicheverOrderTheRowsCameIn) {
  // Top half orange, bottom half blue; the three inputs describe the same
  // picture.
  const auto paintRgb = [](int32_t, int32_t y, uint8_t* p) {
    // The comparison is the row index: y = 0 to 7 picks the first colour, 8 to 15 the second. The
    // tests sample rows 1 and 14, away from the edge where the colours may blur.
    const uint8_t rgb[2][3] = {{230, 120, 20}, {10, 40, 200}};
    std::memcpy(p, rgb[y >= 8], 3);
  };
  const auto paintBgr = [](int32_t, int32_t y, uint8_t* p) {
    const uint8_t bgr[2][3] = {{20, 120, 230}, {200, 40, 10}};
    std::memcpy(p, bgr[y >= 8], 3);
  };
  struct Case {
    int32_t type;
    bool bottomUp;
  };
  // The width of 13 is deliberate: a row has 39 bytes of pixels and is padded to 40, so code that
  // ignored the stride would skew the picture.
  for (const Case c : {Case{kImageRgb8, false}, Case{kImageRgb8, true}, Case{kImageBgr8, true}}) {
    SCOPED_TRACE(c.type * 10 + c.bottomUp);
    const std::vector<uint8_t> rows = c.type == kImageRgb8 ? Rows(c.type, 13, 16, c.bottomUp, paintRgb)
                                                           : Rows(c.type, 13, 16, c.bottomUp, paintBgr);
    const CDib dib = Decode(Compress(rows, c.type, c.bottomUp, 13, 16));
    ASSERT_TRUE(dib.IsValid());
    EXPECT_EQ(dib.GetBitCount(), 24);
    EXPECT_TRUE(Near(dib.GetPixelColor(6, 1), 230, 120, 20)) << std::hex << dib.GetPixelColor(6, 1);
    EXPECT_TRUE(Near(dib.GetPixelColor(6, 14), 10, 40, 200)) << std::hex << dib.GetPixelColor(6, 14);
    // Blue is the first byte of a pixel in the bitmap's bottom-up rows.
    const uint8_t* bottomRow = dib.GetBits();
    // The first stored row is picture row 15, in the blue half (10, 40, 200), so byte 0 is 200 and
    // byte 2 is 10.
    EXPECT_NEAR(bottomRow[0], 200, 4);
    EXPECT_NEAR(bottomRow[2], 10, 4);
  }
}

TEST(JpegGlue, GreyDecodesTo8BitsWithTheGreyRamp) {
  // Rows are all alike and only the columns differ, so the pixel checks below hold whichever way
  // up the decoder stores them.
  const std::vector<uint8_t> rows =
      Rows(kImageGray8, 9, 5, true, [](int32_t x, int32_t, uint8_t* p) { *p = uint8_t(x < 4 ? 30 : 220); });
  const std::vector<uint8_t> jpeg = Compress(rows, kImageGray8, true, 9, 5);
  GlobalBlock block(jpeg);
  BITMAPINFOHEADER header{};
  ASSERT_TRUE(ReadJpegHeader(block.get(), &header));
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 9);
  EXPECT_EQ(header.biHeight, 5);
  EXPECT_EQ(header.biBitCount, 8);
  // Compress asks for 300 dots per inch, which would be about 11,811 per metre, so this value does
  // not follow the density in the file.
  EXPECT_EQ(header.biXPelsPerMeter, 5668);
  EXPECT_EQ(header.biSizeImage, 0u);

  // Nine grey pixels pad to a stride of 12, which makes a buffer of 60 bytes for the five rows.
  std::vector<uint8_t> pixels(size_t(DibStride(9, 8)) * 5);
  RGBQUAD table[256] = {};
  EXPECT_EQ(DecodeJpegRows(block.get(), pixels.data(), pixels.size(), table), 1);
  // The palette gives each index the grey of the same value, so a pixel byte can be read directly
  // as its brightness.
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(table[i].rgbRed, i);
    EXPECT_EQ(table[i].rgbBlue, i);
  }
  EXPECT_NEAR(pixels[0], 30, 2);
  EXPECT_NEAR(pixels[8], 220, 2);

  const CDib dib = Decode(jpeg);
  ASSERT_TRUE(dib.IsValid());
  RGBQUAD sectionTable[256];
  ASSERT_EQ(dib.GetColorTable(sectionTable), 256);
  EXPECT_EQ(sectionTable[100].rgbGreen, 100);
}

TEST(JpegGlue, DensityQualityAndHeaderAreWhatTheCallerAsked) {
  // The largest value is 16 * 7 + 7 = 119, so nothing wraps. The gradient matters: a flat picture
  // has hardly any detail for the lower quality to drop, and the size comparison at the end would
  // say little.
  const std::vector<uint8_t> rows = Rows(kImageGray8, 8, 8, false, [](int32_t x, int32_t y, uint8_t* p) {
    *p = uint8_t(16 * x + y);
  });
  GlobalBlock block;
  uint32_t count = 0;
  // The two densities differ so that swapping them would show.
  WriteJpeg(rows.data(), kImageGray8, FALSE, 8, 8, 75, 300, 150, TRUE, nullptr, 0, nullptr, 0, block.get(), &count);
  const std::vector<uint8_t> jpeg = block.Bytes();
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  // The error handler must be in place before jpeg_create_decompress, which may already report
  // through it.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  // The library reads from this memory without copying it, so jpeg must outlive cinfo.
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
  EXPECT_TRUE(cinfo.saw_JFIF_marker);
  // Unit 1 is dots per inch.
  EXPECT_EQ(cinfo.density_unit, 1);
  EXPECT_EQ(cinfo.X_density, 300);
  EXPECT_EQ(cinfo.Y_density, 150);
  EXPECT_FALSE(cinfo.progressive_mode);
  jpeg_destroy_decompress(&cinfo);
  // A lower quality gives fewer bytes.
  EXPECT_LT(jpeg.size(), Compress(rows, kImageGray8, false, 8, 8, 100).size());
}

TEST(JpegGlue, AProfileBlockOfAnySizeGoesOutInNumberedSegments) {
  const std::vector<uint8_t> rows = Rows(kImageRgb8, 4, 4, false, [](int32_t, int32_t, uint8_t* p) {
    p[0] = p[1] = p[2] = 128;
  });
  for (size_t profileBytes : {size_t(3000), size_t(70000)}) {
    SCOPED_TRACE(profileBytes);
    const std::vector<uint8_t> profile = test::DisplayProfile(profileBytes);
    std::vector<uint8_t> block(14 + profile.size());
    // The 14 bytes are the name with its closing zero (12), then the segment number and the
    // segment count. They say 1 of 1 even for 70,000 bytes; splitting is left to WriteJpeg.
    std::memcpy(block.data(), "ICC_PROFILE\0\1\1", 14);
    std::memcpy(block.data() + 14, profile.data(), profile.size());
    const std::vector<test::IccSegment> segments = test::IccSegmentsOf(Compress(rows, kImageRgb8, false, 4, 4, 90, block));
    // A marker's length field holds at most 65,535 and counts its own 2 bytes; less the 14 header
    // bytes, 65,519 remain for the profile. So 3,000 bytes fit one segment and 70,000 need two.
    ASSERT_EQ(segments.size(), profileBytes > 65519 ? 2u : 1u);
    EXPECT_EQ(test::JoinIccSegments(segments), profile);
  }
}

TEST(JpegGlue, EmptyDamagedOrOversizedDataThrowMinusOne) {
  EXPECT_EQ(ThrownCode([] {
              GlobalBlock empty;
              BITMAPINFOHEADER header;
              ReadJpegHeader(empty.get(), &header);
            }),
            kJpegError);
  EXPECT_EQ(ThrownCode([] {
              GlobalBlock junk({0x00, 0x11, 0x22, 0x33, 0x44});
              BITMAPINFOHEADER header;
              ReadJpegHeader(junk.get(), &header);
            }),
            kJpegError);
  // A picture wider than 16,384 pixels is refused before it is allocated.
  EXPECT_EQ(ThrownCode([] {
              // Compress expects success here, so the width limit belongs to decoding and not to
              // writing. Eight rows keep the picture small.
              const std::vector<uint8_t> rows =
                  Rows(kImageGray8, 16400, 8, false, [](int32_t, int32_t, uint8_t* p) { *p = 5; });
              GlobalBlock wide(Compress(rows, kImageGray8, false, 16400, 8));
              HDC screen = GetDC(nullptr);
              HBITMAP section = ReadJpegToDibSection(screen, wide.get());
              ReleaseDC(nullptr, screen);
              // Reached only if nothing was thrown; ThrownCode then returns 0 and the expectation
              // fails.
              if (section) DeleteObject(section);
            }),
            kJpegError);
  // A buffer smaller than the picture.
  EXPECT_EQ(ThrownCode([] {
              const std::vector<uint8_t> rows =
                  Rows(kImageGray8, 16, 16, false, [](int32_t, int32_t, uint8_t* p) { *p = 5; });
              GlobalBlock block(Compress(rows, kImageGray8, false, 16, 16));
              // One row short: the picture needs 16 * 16 = 256 bytes and gets 240.
              std::vector<uint8_t> small(16 * 15);
              DecodeJpegRows(block.get(), small.data(), small.size(), nullptr);
            }),
            kJpegError);
  // Compression refuses types it has no rows for.
  EXPECT_EQ(ThrownCode([] {
              // WriteJpeg is told no buffer length, so the refusal can only come from the type.
              std::vector<uint8_t> rows(64);
              GlobalBlock block;
              uint32_t count;
              WriteJpeg(rows.data(), kImageRgb16, FALSE, 2, 2, 100, 96, 96, TRUE, nullptr, 0, nullptr, 0, block.get(),
                        &count);
            }),
            kJpegError);
}

TEST(JpegGlue, DataCutInTheMiddleDecodeUpToWhereTheyEnd) {
  // Values reach 4 * 63 = 252 without wrapping, and each position has its own colour, so a shifted
  // row would show.
  const std::vector<uint8_t> rows = Rows(kImageRgb8, 64, 64, false, [](int32_t x, int32_t y, uint8_t* p) {
    p[0] = uint8_t(4 * x);
    p[1] = uint8_t(4 * y);
    p[2] = 90;
  });
  std::vector<uint8_t> jpeg = Compress(rows, kImageRgb8, false, 64, 64);
  const CDib whole = Decode(jpeg);
  // The header at the front survives, hence the full height of 64. Sequential coding stores the
  // picture from the top down, so the early rows decode from the same bytes in both versions and
  // can be compared exactly.
  jpeg.resize(jpeg.size() / 2);
  const CDib cut = Decode(jpeg);
  ASSERT_TRUE(cut.IsValid());
  EXPECT_EQ(cut.GetSize().cy, 64);
  // The top rows arrived whole.
  for (int32_t x = 0; x < 64; x += 9) EXPECT_EQ(cut.GetPixelColor(x, 2), whole.GetPixelColor(x, 2));
}

TEST(JpegGlue, DataOfAnotherColourSpaceGiveNoBitmap) {
  // A four-component (CMYK) JPEG written with the library itself.
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  // A null pointer and zero size make jpeg_mem_dest allocate the buffer itself; the caller must
  // release it with free.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = 4;
  cinfo.image_height = 4;
  cinfo.input_components = 4;
  // Must be set before jpeg_set_defaults, which chooses the file's colour space from it.
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(16, 100);
  for (int y = 0; y < 4; ++y) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  // out and size are final only after this call, so the copy below must follow it and come before
  // the free.
  jpeg_finish_compress(&cinfo);
  const std::vector<uint8_t> cmyk(out, out + size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);

  GlobalBlock block(cmyk);
  BITMAPINFOHEADER header{};
  // Unlike damaged data, a valid JPEG in an unsupported colour space does not throw: the header
  // call returns false and decoding gives no section.
  EXPECT_FALSE(ReadJpegHeader(block.get(), &header));
  EXPECT_FALSE(Decode(cmyk).IsValid());
}

}  // namespace
