// BMP.gex read back field by field: 24-bit colour, 8-bit grey with a grey
// table, 8-bit palette images, resolution in pixels per metre, bottom-up
// rows padded with zeros; and a store larger than one read window.
#include <gtest/gtest.h>

#include "ByteOrder.h"
#include "ExportTestSupport.h"
#include "PluginContract.h"

namespace tvx::exporters::test {

const PluginContractCase kPluginContract = {
    "BMP.gex", "BMP", {"BMP"}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 14, 15, 16}, "bmp"};

namespace {

// `ok` turns true only once the pixels have been read, so a file that breaks off earlier keeps its
// header fields for inspection but fails ExpectPixels.
struct BmpFile {
  bool ok = false;
  uint32_t fileSize = 0, offBits = 0, headerSize = 0, compression = 0, sizeImage = 0;
  int32_t width = 0, height = 0, xPpm = 0, yPpm = 0;
  uint16_t planes = 0, bitCount = 0;
  uint32_t colorsUsed = 0;
  std::vector<RGBQUAD> table;
  std::vector<Rgb> pixels;  // top row first
  bool paddingZero = true;
  size_t actualSize = 0;
};

// Decodes just the layout expected from the exporter: a 40-byte header, then a 256-entry table at
// 8 bits or no table, then bottom-up rows. It shares no code with BmpImage, so a mistake there
// cannot hide one here.
BmpFile ReadBmp(const std::string& path) {
  BmpFile b;
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  b.actualSize = bytes.size();
  ByteReader r(bytes.data(), bytes.size());
  if (r.U8() != 'B' || r.U8() != 'M') return b;
  b.fileSize = r.LE32();
  r.Skip(4);
  b.offBits = r.LE32();
  b.headerSize = r.LE32();
  b.width = r.LE32s();
  b.height = r.LE32s();
  b.planes = r.LE16();
  b.bitCount = r.LE16();
  b.compression = r.LE32();
  b.sizeImage = r.LE32();
  b.xPpm = r.LE32s();
  b.yPpm = r.LE32s();
  b.colorsUsed = r.LE32();
  r.Skip(4);
  // The table is read in full whatever colorsUsed says, so an 8-bit file with a shorter table
  // shows up as wrong colours or a failed read.
  size_t entries = b.bitCount == 8 ? 256 : 0;
  for (size_t i = 0; i < entries; ++i) {
    RGBQUAD q;
    q.rgbBlue = r.U8();
    q.rgbGreen = r.U8();
    q.rgbRed = r.U8();
    q.rgbReserved = r.U8();
    b.table.push_back(q);
  }
  // A negative height would mean top-down rows; it is refused here, so the tests also pin the row
  // order.
  if (!r.ok() || b.width <= 0 || b.height <= 0) return b;
  size_t stride = (size_t(b.width) * b.bitCount + 31) / 32 * 4;
  // Ensures that each row pointer formed below, padding included, stays within the bytes read.
  if (b.offBits + stride * size_t(b.height) > bytes.size()) return b;
  b.pixels.resize(size_t(b.width) * size_t(b.height));
  for (int32_t k = 0; k < b.height; ++k) {
    const uint8_t* row = bytes.data() + b.offBits + size_t(k) * stride;
    // The first stored row is the bottom one: with 5 rows, k = 0 fills y = 4.
    int32_t y = b.height - 1 - k;
    for (int32_t x = 0; x < b.width; ++x) {
      Rgb& p = b.pixels[size_t(y) * size_t(b.width) + size_t(x)];
      if (b.bitCount == 24)
        p = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
      else
        p = {b.table[row[x]].rgbRed, b.table[row[x]].rgbGreen, b.table[row[x]].rgbBlue};
    }
    // Starts at the first byte after the pixels: 17 pixels of 24 bits use 51 bytes of a 52-byte
    // stride, so byte 51 is checked.
    for (size_t i = size_t(b.width) * b.bitCount / 8; i < stride; ++i)
      if (row[i] != 0) b.paddingZero = false;
  }
  b.ok = true;
  return b;
}

// The ASSERT lines leave only this function, so the calling test goes on with its next case. They
// have to come before the loops, which index b.pixels by the size of the expected image.
void ExpectPixels(const BmpFile& b, const TestImage& image, const std::string& what) {
  ASSERT_TRUE(b.ok) << what;
  ASSERT_EQ(b.width, image.width()) << what;
  ASSERT_EQ(b.height, image.height()) << what;
  EXPECT_TRUE(b.paddingZero) << what;
  // Three differing pixels are enough to show a pattern; without the cap a shifted row would flood
  // the log.
  int failures = 0;
  for (int32_t y = 0; y < image.height() && failures < 3; ++y)
    for (int32_t x = 0; x < image.width() && failures < 3; ++x) {
      Rgb want = image.Expected(x, y);
      // Sixteen-bit samples are expected to lose their low byte without rounding: 0x12FF becomes
      // 0x12.
      if (image.sixteen()) want = {uint16_t(want.r >> 8), uint16_t(want.g >> 8), uint16_t(want.b >> 8)};
      Rgb got = b.pixels[size_t(y) * size_t(b.width) + size_t(x)];
      if (!(want == got)) {
        ++failures;
        ADD_FAILURE() << what << " pixel " << x << "," << y << ": got " << got.r << "/" << got.g
                      << "/" << got.b << " want " << want.r << "/" << want.g << "/" << want.b;
      }
    }
}

// GoogleTest builds a new fixture for each test, so each one gets its own plug-in object and
// folder, while the cases inside a test share both.
class BmpExport : public ::testing::Test {
 protected:
  PluginModule plugin{"Exporter", "BMP.gex"};
  TempFolder folder;
};

TEST_F(BmpExport, EveryTypeRowOrderWidthAndHandoverReadsBackExactly) {
  for (int32_t type : WrittenTypes())
    for (bool bottomUp : {false, true})
      for (int32_t width : {1, 2, 3, 17})
        for (Handover handover : {Handover::kPointer, Handover::kMapping, Handover::kTempFile}) {
          // The widths cover each padding length: at 24 bits 1, 2, 3 and 17 pixels leave 1, 2, 3
          // and 1 bytes, at 8 bits 3, 2, 1 and 3. That makes 24 exports for each type.
          TestImage image(type, width, 5, bottomUp);
          ExportCall call;
          call.handover = handover;
          std::string what = "type " + std::to_string(type) + (bottomUp ? " bottom-up" : " top-down") +
                             " width " + std::to_string(width) + " " + HandoverName(handover);
          // The name is the same for each case, so an export also has to replace the file left by
          // the one before it.
          std::string path = folder.File("t.bmp");
          ASSERT_EQ(Export(plugin, path, image, call), 0u) << what;
          ExpectPixels(ReadBmp(path), image, what);
        }
}

TEST_F(BmpExport, EveryFormHandsOverTheSameImage) {
  for (Form form : {Form::kMap25, Form::kWithData22, Form::kEx15, Form::kPlain13}) {
    // The plain form gets a top-down image and the other three a bottom-up one; ReadBmp has to
    // return the same picture for both.
    TestImage image(11, 3, 4, form != Form::kPlain13);
    ExportCall call;
    call.form = form;
    std::string path = folder.File("form.bmp");
    ASSERT_EQ(Export(plugin, path, image, call), 0u) << FormName(form);
    ExpectPixels(ReadBmp(path), image, FormName(form));
  }
}

// Checks header fields that the pixel tests pass over, since a file can read back correctly with
// wrong sizes or resolution. The types cover 24-bit colour, 8-bit with a grey table and 8-bit with
// a palette.
TEST_F(BmpExport, WritesTheHeadersTheProgramsOwnWriterWrites) {
  struct Case {
    int32_t type;
    uint16_t bitCount;
    bool greyTable;
  };
  for (const Case& c : {Case{16, 24, false}, Case{18, 24, false}, Case{14, 8, true},
                        Case{10, 8, true}, Case{8, 8, false}, Case{1, 8, false}}) {
    // Three pixels by two rows keep the sums small: the stride is 12 bytes at 24 bits and 4 at 8
    // bits, so the files are 54 + 24 = 78 and 54 + 1024 + 8 = 1086 bytes long.
    TestImage image(c.type, 3, 2, false);
    ExportCall call;
    call.xDpi = 300;
    call.yDpi = 200;
    std::string path = folder.File("h.bmp");
    ASSERT_EQ(Export(plugin, path, image, call), 0u);
    BmpFile b = ReadBmp(path);
    ASSERT_TRUE(b.ok) << c.type;
    // 256 entries of 4 bytes each.
    uint32_t tableBytes = c.bitCount == 8 ? 1024 : 0;
    uint32_t stride = (3 * c.bitCount + 31) / 32 * 4;
    EXPECT_EQ(b.bitCount, c.bitCount) << c.type;
    EXPECT_EQ(b.headerSize, 40u);
    EXPECT_EQ(b.planes, 1);
    EXPECT_EQ(b.compression, 0u);
    EXPECT_EQ(b.offBits, 54 + tableBytes) << c.type;
    EXPECT_EQ(b.sizeImage, stride * 2) << c.type;
    // Compares the size in the header with the bytes on disk, which catches a missing tail or
    // extra bytes after the last row.
    EXPECT_EQ(b.fileSize, b.actualSize) << c.type;
    EXPECT_EQ(b.fileSize, 54 + tableBytes + stride * 2) << c.type;
    // 300 x 39.37007874015748 = 11811.02..., 200 x ... = 7874.01...
    EXPECT_EQ(b.xPpm, 11811);
    EXPECT_EQ(b.yPpm, 7874);
    // Palette types skip this check because their table holds the image's own colours.
    if (c.greyTable) {
      for (int i = 0; i < 256; ++i) {
        const RGBQUAD& q = b.table[size_t(i)];
        EXPECT_TRUE(q.rgbRed == i && q.rgbGreen == i && q.rgbBlue == i && q.rgbReserved == 0) << i;
      }
    }
  }
}

TEST_F(BmpExport, ResolutionIsTruncatedNotRounded) {
  // 72.5 dpi is 2854.33 pixels per metre; 0.01 dpi would round to 0 too.
  for (auto [dpi, ppm] : {std::pair{72.5f, 2854}, std::pair{96.0f, 3779}, std::pair{0.0f, 0}}) {
    // The 96 dpi case is the one that tells the two apart: 96 x 39.37007874 is 3779.53, which
    // rounding would turn into 3780.
    TestImage image(16, 2, 2, false);
    ExportCall call;
    call.xDpi = call.yDpi = dpi;
    std::string path = folder.File("dpi.bmp");
    ASSERT_EQ(Export(plugin, path, image, call), 0u);
    EXPECT_EQ(ReadBmp(path).xPpm, ppm) << dpi;
  }
}

TEST_F(BmpExport, ReadsAStoreLargerThanOneWindowInBothDirections) {
  // 9.7 MB: more than the plug-in holds of a mapping or temporary file at
  // once; a top-down image is read from its last row up.
  for (bool bottomUp : {false, true})
    for (Handover handover : {Handover::kTempFile, Handover::kMapping}) {
      // A row takes 1200 x 3 = 3600 bytes, so 2700 rows make 9720000 bytes against a window of
      // 8388608. One window holds 2330 whole rows, so a temporary file needs at least a second
      // read. Smaller dimensions would let a single read cover the image and the test would lose
      // its point.
      TestImage image(16, 1200, 2700, bottomUp);
      ExportCall call;
      call.handover = handover;
      std::string path = folder.File("big.bmp");
      ASSERT_EQ(Export(plugin, path, image, call), 0u);
      ExpectPixels(ReadBmp(path), image, std::string(HandoverName(handover)) +
                                             (bottomUp ? " bottom-up" : " top-down"));
    }
}

}  // namespace
}  // namespace tvx::exporters::test
