// TIFF.gex read back with libtiff: every pixel type in both row orders, odd
// widths, every way of passing pixels and every export form; tags for
// resolution and the ICC profile.
#include <gtest/gtest.h>

#include <tiffio.h>

#include "ExportTestSupport.h"
#include "PluginContract.h"

namespace tvx::exporters::test {

const PluginContractCase kPluginContract = {
    "TIFF.gex", "TIFF", {"TIF", "TIFF"}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 18},
    "tif"};

namespace {

struct TiffFile {
  bool ok = false;
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, compression = 0, unit = 0;
  float xres = 0, yres = 0;
  bool hasResolution = false;
  std::vector<uint8_t> icc;
  // Palette colours are 8-bit values here, while other samples keep the depth they have in the
  // file.
  std::vector<Rgb> pixels;  // top row first
};

// Reads the tags first, then decodes each row to Rgb. ok is set only after the last scanline, so
// an early return leaves it false with whatever was read up to then.
TiffFile ReadTiff(const std::string& path) {
  TiffFile t;
  // The handlers are global to libtiff. With none set, a file that cannot be opened or decoded
  // shows only in return values.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return t;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
  // The defaulted getter supplies the standard's value when a tag is absent; photometric has no
  // default and is read directly.
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &t.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &t.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &t.compression);
  t.hasResolution = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &t.xres) &&
                    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &t.yres);
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &t.unit);
  uint32_t iccSize = 0;
  void* iccData = nullptr;
  // The pointer belongs to libtiff, so the bytes are copied before TIFFClose.
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &iccData))
    t.icc.assign(static_cast<uint8_t*>(iccData), static_cast<uint8_t*>(iccData) + iccSize);
  uint16_t *mapR = nullptr, *mapG = nullptr, *mapB = nullptr;
  if (t.photometric == PHOTOMETRIC_PALETTE) TIFFGetField(tif, TIFFTAG_COLORMAP, &mapR, &mapG, &mapB);
  std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
  for (uint32_t y = 0; y < t.height; ++y) {
    if (TIFFReadScanline(tif, row.data(), y, 0) != 1) {
      TIFFClose(tif);
      return t;
    }
    for (uint32_t x = 0; x < t.width; ++x) {
      Rgb p{};
      if (t.photometric == PHOTOMETRIC_PALETTE) {
        size_t bit = size_t(x) * t.bits;
        // Indices are packed from the most significant bit. At 4 bits, x = 3 gives bit 12, so
        // row[1] is shifted by 8 - 4 - 4 = 0 and the mask 15 leaves its low half.
        unsigned i = (row[bit / 8] >> (8 - t.bits - bit % 8)) & ((1u << t.bits) - 1);
        // Undoes the exporter's multiplication by 257: 200 is stored as 51400 and comes back as
        // 200.
        p = {uint16_t(mapR[i] / 257), uint16_t(mapG[i] / 257), uint16_t(mapB[i] / 257)};
      } else {
        uint16_t v[3];
        for (unsigned c = 0; c < t.samples && c < 3; ++c) {
          size_t s = size_t(x) * t.samples + c;
          // libtiff hands over 16-bit samples in the machine's byte order, so low byte first holds
          // on a little-endian machine.
          v[c] = t.bits == 16 ? uint16_t(row[2 * s] | row[2 * s + 1] << 8) : row[s];
        }
        // Grey is repeated in all three channels so that ExpectPixels can compare it like colour.
        p = t.samples == 1 ? Rgb{v[0], v[0], v[0]} : Rgb{v[0], v[1], v[2]};
      }
      t.pixels.push_back(p);
    }
  }
  TIFFClose(tif);
  t.ok = true;
  return t;
}

// Checks every pixel; stops at the first few differences.
void ExpectPixels(const TiffFile& t, const TestImage& image, const std::string& what) {
  // A failed ASSERT leaves only this function, not the calling test. The size checks must come
  // before the loop, which indexes t.pixels by the image's width and height.
  ASSERT_TRUE(t.ok) << what;
  ASSERT_EQ(t.width, uint32_t(image.width())) << what;
  ASSERT_EQ(t.height, uint32_t(image.height())) << what;
  int failures = 0;
  for (int32_t y = 0; y < image.height() && failures < 3; ++y)
    for (int32_t x = 0; x < image.width() && failures < 3; ++x) {
      Rgb want = image.Expected(x, y), got = t.pixels[size_t(y) * t.width + x];
      if (!(want == got)) {
        ++failures;
        ADD_FAILURE() << what << " pixel " << x << "," << y << ": got " << got.r << "/" << got.g
                      << "/" << got.b << " want " << want.r << "/" << want.g << "/" << want.b;
      }
    }
}

class TiffExport : public ::testing::Test {
 protected:
  PluginModule plugin{"Exporter", "TIFF.gex"};
  TempFolder folder;
};

// The widths exercise partly filled bytes: 17 pixels at 1 bit take (17 + 7) / 8 = 3 bytes, the
// last holding a single pixel. Two row orders, four widths and three handovers make 24 exports per
// type.
TEST_F(TiffExport, EveryTypeRowOrderWidthAndHandoverReadsBackExactly) {
  for (int32_t type : WrittenTypes())
    for (bool bottomUp : {false, true})
      for (int32_t width : {1, 2, 3, 17})
        for (Handover handover : {Handover::kPointer, Handover::kMapping, Handover::kTempFile}) {
          TestImage image(type, width, 5, bottomUp);
          ExportCall call;
          call.handover = handover;
          std::string what = "type " + std::to_string(type) + (bottomUp ? " bottom-up" : " top-down") +
                             " width " + std::to_string(width) + " " + HandoverName(handover);
          std::string path = folder.File("t.tif");
          // A refused export ends the test, while differing pixels are reported and the loop goes
          // on.
          ASSERT_EQ(Export(plugin, path, image, call), 0u) << what;
          ExpectPixels(ReadTiff(path), image, what);
        }
}

TEST_F(TiffExport, EveryFormHandsOverTheSameImage) {
  for (Form form : {Form::kMap25, Form::kWithData22, Form::kEx15, Form::kPlain13}) {
    // The 13-argument form has no bottom-up flag: its rows are top-down.
    TestImage image(18, 3, 4, form != Form::kPlain13);
    ExportCall call;
    call.form = form;
    std::string path = folder.File("form.tif");
    ASSERT_EQ(Export(plugin, path, image, call), 0u) << FormName(form);
    ExpectPixels(ReadTiff(path), image, FormName(form));
  }
}

TEST_F(TiffExport, HonoursARowLengthLongerThanThePaddedRow) {
  for (int32_t type : {1, 5, 10, 16, 18}) {
    // Three pixels of 16-bit RGB fill 18 bytes, or 20 when padded to a DWORD. With rows 64 bytes
    // apart, an exporter that computed its own row length would read the later rows from the wrong
    // place.
    TestImage image(type, 3, 4, true, 64);
    std::string path = folder.File("stride.tif");
    ASSERT_EQ(Export(plugin, path, image, {}), 0u);
    ExpectPixels(ReadTiff(path), image, "type " + std::to_string(type));
  }
}

TEST_F(TiffExport, WritesBaselineTagsForEachKindOfImage) {
  struct Case {
    int32_t type;
    uint16_t bits, samples, photometric;
  };
  // The bits are those written, not those of the source: the exporter stores palette indices at 1,
  // 4 or 8 bits and widens anything in between.
  const Case cases[] = {
      {1, 1, 1, PHOTOMETRIC_PALETTE},    {2, 4, 1, PHOTOMETRIC_PALETTE},
      {4, 4, 1, PHOTOMETRIC_PALETTE},    {6, 8, 1, PHOTOMETRIC_PALETTE},
      {8, 8, 1, PHOTOMETRIC_PALETTE},    {9, 8, 3, PHOTOMETRIC_RGB},
      {10, 16, 1, PHOTOMETRIC_MINISBLACK}, {11, 8, 3, PHOTOMETRIC_RGB},
      {13, 16, 3, PHOTOMETRIC_RGB},      {14, 8, 1, PHOTOMETRIC_MINISBLACK},
      {16, 8, 3, PHOTOMETRIC_RGB},       {18, 16, 3, PHOTOMETRIC_RGB},
  };
  for (const Case& c : cases) {
    TestImage image(c.type, 5, 3, false);
    ExportCall call;
    // Unequal values show whether the two directions were swapped.
    call.xDpi = 300;
    call.yDpi = 150;
    std::string path = folder.File("tags.tif");
    ASSERT_EQ(Export(plugin, path, image, call), 0u);
    TiffFile t = ReadTiff(path);
    EXPECT_EQ(t.bits, c.bits) << c.type;
    EXPECT_EQ(t.samples, c.samples) << c.type;
    EXPECT_EQ(t.photometric, c.photometric) << c.type;
    EXPECT_EQ(t.planar, PLANARCONFIG_CONTIG) << c.type;
    EXPECT_EQ(t.compression, COMPRESSION_NONE) << c.type;
    EXPECT_EQ(t.unit, RESUNIT_INCH) << c.type;
    EXPECT_FLOAT_EQ(t.xres, 300.0f) << c.type;
    EXPECT_FLOAT_EQ(t.yres, 150.0f) << c.type;
  }
}

TEST_F(TiffExport, PaletteImageWithoutColourTableGetsAGreyRamp) {
  TestImage image(4, 3, 3, false, 0, /*withPalette=*/false);
  std::string path = folder.File("ramp.tif");
  ASSERT_EQ(Export(plugin, path, image, {}), 0u);
  ExpectPixels(ReadTiff(path), image, "ramp");
}

TEST_F(TiffExport, NoUsableResolutionWritesNoResolutionTags) {
  TestImage image(16, 2, 2, false);
  ExportCall call;
  // One unusable value is enough: the exporter writes the resolution only when both values are
  // finite and above zero.
  call.xDpi = 0;
  std::string path = folder.File("nores.tif");
  ASSERT_EQ(Export(plugin, path, image, call), 0u);
  EXPECT_FALSE(ReadTiff(path).hasResolution);
}

TEST_F(TiffExport, WritesTheProfileOnlyWhenItsColourSpaceMatches) {
  std::vector<uint8_t> rgb = MakeIccProfile("RGB ", 3000);
  std::vector<uint8_t> grey = MakeIccProfile("GRAY", 1000);
  std::vector<uint8_t> wrapped = WrapForJpeg(rgb);
  // The profile's own header still gives 3000 bytes as its size, more than the block now holds.
  std::vector<uint8_t> truncated(rgb.begin(), rgb.begin() + 2000);
  struct Case {
    const char* what;
    int32_t type;
    const std::vector<uint8_t>* block;
    const std::vector<uint8_t>* expected;  // null: no tag
  };
  // The exporter treats every layout but grey as colour, so a palette image takes an RGB profile.
  const Case cases[] = {
      {"RGB profile on colour", 16, &rgb, &rgb},
      {"RGB profile on 16-bit colour", 18, &rgb, &rgb},
      {"RGB profile on a palette image", 8, &rgb, &rgb},
      {"APP2 header stripped", 16, &wrapped, &rgb},
      {"grey profile on grey", 14, &grey, &grey},
      {"grey profile on colour", 16, &grey, nullptr},
      {"RGB profile on grey", 10, &rgb, nullptr},
      {"profile shorter than its header says", 16, &truncated, nullptr},
  };
  for (const Case& c : cases) {
    TestImage image(c.type, 3, 2, false);
    ExportCall call;
    call.icc = c.block->data();
    call.iccSize = uint32_t(c.block->size());
    std::string path = folder.File("icc.tif");
    // A profile that does not fit is left out, and the export must still succeed.
    ASSERT_EQ(Export(plugin, path, image, call), 0u) << c.what;
    TiffFile t = ReadTiff(path);
    if (c.expected)
      EXPECT_EQ(t.icc, *c.expected) << c.what;
    else
      EXPECT_TRUE(t.icc.empty()) << c.what;
  }
}

}  // namespace
}  // namespace tvx::exporters::test
