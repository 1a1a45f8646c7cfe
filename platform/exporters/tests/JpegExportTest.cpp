// JPEG.gex read back with libjpeg: 8-bit types within JPEG error, 16-bit
// refused, density, quality and chroma sampling, and the profile split into
// numbered APP2 segments.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "ExportTestSupport.h"
#include "PluginContract.h"

namespace tvx::exporters::test {

// PluginContract.cpp reads this object by name, so it has to stay outside the unnamed namespace
// below. Types 10, 13 and 18 are absent from the list because the plug-in refuses 16-bit images.
const PluginContractCase kPluginContract = {
    "JPEG.gex", "JPEG", {"JPG", "JPEG", "JPE"}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 14, 15, 16},
    "jpg"};

namespace {

// The length counts the marker's data including the 14 header bytes in front of the profile piece.
// The sequence starts at 1, and the count is the same in every segment of one profile.
struct App2 {
  unsigned length, sequence, count;
};

// What ReadJpeg found. Only when ok is true are the pixels complete; they are stored row after row
// from the top, the order in which MaxError looks them up.
struct JpegFile {
  bool ok = false;
  uint32_t width = 0, height = 0;
  int components = 0;
  int densityUnit = -1, xDensity = 0, yDensity = 0;
  int hSampling = 0, vSampling = 0;
  std::vector<App2> app2;
  std::vector<uint8_t> icc;
  std::vector<Rgb> pixels;
};

// The libjpeg structure must stay the first member: the library hands back a pointer to it, and
// OnError casts that pointer to the whole of Errors.
struct Errors {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// The library expects this handler not to return, and its default one ends the process. Jumping
// back into ReadJpeg turns a damaged file into a failed test instead.
void OnError(j_common_ptr cinfo) { longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1); }

JpegFile ReadJpeg(const std::string& path) {
  JpegFile j;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return j;
  jpeg_decompress_struct cinfo;
  Errors errors;
  // This call fills in the default handlers, so error_exit has to be replaced after it, not
  // before.
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = OnError;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    j.ok = false;
    return j;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  // Must come before the header is read, because libjpeg drops APP2 markers it was not asked to
  // keep. The limit of 0xFFFF lets even the longest segment through uncut.
  jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  // A profile segment starts with the 12 bytes of "ICC_PROFILE" and its zero, then the sequence
  // number at 12 and the count at 13. Shorter segments are passed over, as those two bytes would
  // lie outside the data.
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 2 && m->data_length >= 14)
      j.app2.push_back({m->data_length, m->data[12], m->data[13]});
  JOCTET* icc = nullptr;
  unsigned iccSize = 0;
  // Joins the segments in sequence order. The library allocates the result with malloc, so it is
  // copied and released with free.
  if (jpeg_read_icc_profile(&cinfo, &icc, &iccSize)) {
    j.icc.assign(icc, icc + iccSize);
    std::free(icc);
  }
  j.densityUnit = cinfo.density_unit;
  j.xDensity = cinfo.X_density;
  j.yDensity = cinfo.Y_density;
  // Component 0 is the brightness. Its factor is 2 when colour is stored at half the width and 1
  // when colour has full resolution.
  j.hSampling = cinfo.comp_info[0].h_samp_factor;
  j.vSampling = cinfo.comp_info[0].v_samp_factor;
  jpeg_start_decompress(&cinfo);
  j.width = cinfo.output_width;
  j.height = cinfo.output_height;
  j.components = cinfo.output_components;
  std::vector<uint8_t> row(size_t(j.width) * size_t(j.components));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    for (uint32_t x = 0; x < j.width; ++x) {
      const uint8_t* p = row.data() + size_t(x) * size_t(j.components);
      // A grey file has one sample per pixel. Repeating it in all three channels matches the way
      // Expected gives grey pixels.
      j.pixels.push_back(j.components == 1 ? Rgb{p[0], p[0], p[0]} : Rgb{p[0], p[1], p[2]});
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  j.ok = true;
  return j;
}

// Returns the largest difference in any channel of any pixel: wanting 200 and getting 196 counts
// as 4. The index is not checked, so callers first assert that the file was read.
int MaxError(const JpegFile& j, const TestImage& image) {
  int worst = 0;
  for (int32_t y = 0; y < image.height(); ++y)
    for (int32_t x = 0; x < image.width(); ++x) {
      Rgb want = image.Expected(x, y), got = j.pixels[size_t(y) * j.width + x];
      worst = std::max({worst, std::abs(want.r - got.r), std::abs(want.g - got.g),
                        std::abs(want.b - got.b)});
    }
  return worst;
}

// At quality 100 with full-resolution colour the only loss is the colour
// transform and rounding.
constexpr int kJpegError = 6;

const std::vector<int32_t> kEightBitTypes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 14, 15, 16};

class JpegExport : public ::testing::Test {
 protected:
  PluginModule plugin{"Exporter", "JPEG.gex"};
  TempFolder folder;
};

// Makes 13 x 2 x 4 x 3 = 312 exports. For three-byte pixels the widths give rows of 3, 6, 9 and 51
// bytes, which need 1, 2, 3 and 1 padding bytes. Height 9 runs one row past an 8 x 8 JPEG block.
TEST_F(JpegExport, EveryEightBitTypeRowOrderWidthAndHandoverDecodesWithinJpegError) {
  for (int32_t type : kEightBitTypes)
    for (bool bottomUp : {false, true})
      for (int32_t width : {1, 2, 3, 17})
        for (Handover handover : {Handover::kPointer, Handover::kMapping, Handover::kTempFile}) {
          TestImage image(type, width, 9, bottomUp);
          ExportCall call;
          call.handover = handover;
          std::string what = "type " + std::to_string(type) + (bottomUp ? " bottom-up" : " top-down") +
                             " width " + std::to_string(width) + " " + HandoverName(handover);
          std::string path = folder.File("t.jpg");
          ASSERT_EQ(Export(plugin, path, image, call), 0u) << what;
          JpegFile j = ReadJpeg(path);
          ASSERT_TRUE(j.ok) << what;
          ASSERT_EQ(j.width, uint32_t(width)) << what;
          ASSERT_EQ(j.height, 9u) << what;
          EXPECT_EQ(j.components, type == 14 ? 1 : 3) << what;
          EXPECT_LE(MaxError(j, image), kJpegError) << what;
        }
}

TEST_F(JpegExport, EveryFormHandsOverTheSameImage) {
  for (Form form : {Form::kMap25, Form::kWithData22, Form::kEx15, Form::kPlain13}) {
    // The 13-argument form cannot announce bottom-up rows, so its image is stored top-down; the
    // other three are tested bottom-up.
    TestImage image(16, 8, 8, form != Form::kPlain13);
    ExportCall call;
    call.form = form;
    std::string path = folder.File("form.jpg");
    ASSERT_EQ(Export(plugin, path, image, call), 0u) << FormName(form);
    JpegFile j = ReadJpeg(path);
    ASSERT_TRUE(j.ok);
    EXPECT_LE(MaxError(j, image), kJpegError) << FormName(form);
  }
}

TEST_F(JpegExport, RefusesSixteenBitImagesAndLeavesNoFile) {
  for (int32_t type : {10, 13, 18}) {
    TestImage image(type, 4, 4, false);
    std::string path = folder.File("deep.jpg");
    EXPECT_EQ(Export(plugin, path, image, {}), uint32_t(kExportUnsupportedType)) << type;
    EXPECT_FALSE(FileExists(path)) << type;
  }
}

TEST_F(JpegExport, WritesTheDensityInDotsPerInch) {
  struct Case {
    float x, y;
    int wantX, wantY;
  };
  // Fractions go to the nearest whole number, so 72.4 gives 72 and 72.6 gives 73. Zero and
  // negative values are raised to 1.
  for (const Case& c : {Case{300, 200, 300, 200}, Case{72.4f, 72.6f, 72, 73},
                        Case{4800, 4800, 4800, 4800}, Case{0, -5, 1, 1}}) {
    TestImage image(16, 4, 4, false);
    ExportCall call;
    call.xDpi = c.x;
    call.yDpi = c.y;
    std::string path = folder.File("dpi.jpg");
    ASSERT_EQ(Export(plugin, path, image, call), 0u);
    JpegFile j = ReadJpeg(path);
    // Unit 1 means dots per inch. With unit 0 the two numbers would give only the shape of a
    // pixel.
    EXPECT_EQ(j.densityUnit, 1);
    EXPECT_EQ(j.xDensity, c.wantX) << c.x;
    EXPECT_EQ(j.yDensity, c.wantY) << c.y;
  }
}

TEST_F(JpegExport, UsesTheQualityGiven) {
  TestImage image(16, 64, 64, false);
  // Exports the same image at one quality and returns the file size. It uses EXPECT because ASSERT
  // contains a plain return, which does not compile in a lambda that returns a value.
  auto sizeAt = [&](int32_t quality, int* hSampling) {
    ExportCall call;
    call.quality = quality;
    std::string path = folder.File("q.jpg");
    EXPECT_EQ(Export(plugin, path, image, call), 0u);
    if (hSampling) *hSampling = ReadJpeg(path).hSampling;
    return ReadWholeFile(path).size();
  };
  int sampling98 = 0, sampling88 = 0;
  // The three calls run from left to right and share one file name, so each size is read before
  // the next export replaces the file.
  size_t q50 = sizeAt(50, nullptr), q88 = sizeAt(88, &sampling88), q98 = sizeAt(98, &sampling98);
  EXPECT_LT(q50, q88);
  EXPECT_LT(q88, q98);
  // The dialog's Low compression (98) keeps colour at full resolution.
  EXPECT_EQ(sampling98, 1);
  EXPECT_EQ(sampling88, 2);
  // No quality set (or nonsense) writes the best.
  EXPECT_EQ(sizeAt(0, nullptr), sizeAt(100, nullptr));
  EXPECT_EQ(sizeAt(500, nullptr), sizeAt(100, nullptr));
}

TEST_F(JpegExport, SplitsTheProfileIntoNumberedSegmentsNeverOversized) {
  struct Case {
    const char* what;
    uint32_t size;
    bool wrap;
    unsigned segments;
  };
  // 65,519 profile bytes fill one segment of 65,533 bytes (14 of them header).
  const Case cases[] = {
      {"small", 3000, false, 1},
      {"small, APP2 header handed over", 3000, true, 1},
      {"exactly one full segment", 65519, false, 1},
      {"one byte over", 65520, false, 2},
      {"70,000 bytes as the main program hands it", 70000, true, 2},
      {"three segments", 140000, false, 3},
  };
  // The profile read back must equal the bare one even when the block already has its APP2 header,
  // so a header written twice would show. For 140,000 bytes, two full segments hold 131,038 and
  // the remaining 8,962 need a third.
  for (const Case& c : cases) {
    std::vector<uint8_t> profile = MakeIccProfile("RGB ", c.size);
    std::vector<uint8_t> block = c.wrap ? WrapForJpeg(profile) : profile;
    TestImage image(16, 4, 4, false);
    ExportCall call;
    call.icc = block.data();
    call.iccSize = uint32_t(block.size());
    std::string path = folder.File("icc.jpg");
    ASSERT_EQ(Export(plugin, path, image, call), 0u) << c.what;
    JpegFile j = ReadJpeg(path);
    ASSERT_TRUE(j.ok) << c.what;
    EXPECT_EQ(j.icc, profile) << c.what;
    ASSERT_EQ(j.app2.size(), c.segments) << c.what;
    for (unsigned i = 0; i < c.segments; ++i) {
      // A marker's 16-bit length counts its own two bytes, which leaves 65,535 - 2 = 65,533 for
      // data.
      EXPECT_LE(j.app2[i].length, 65533u) << c.what;
      EXPECT_EQ(j.app2[i].sequence, i + 1) << c.what;
      EXPECT_EQ(j.app2[i].count, c.segments) << c.what;
    }
  }
}

TEST_F(JpegExport, LeavesOutAProfileOfTheWrongColourSpace) {
  struct Case {
    int32_t type;
    const char* space;
    bool written;
  };
  // Type 14 is grey and takes only a "GRAY" profile, while palette type 8 counts as colour and
  // takes "RGB ". A mismatch drops the profile but the export still succeeds.
  for (const Case& c : {Case{16, "GRAY", false}, Case{14, "RGB ", false}, Case{14, "GRAY", true},
                        Case{8, "RGB ", true}}) {
    std::vector<uint8_t> profile = MakeIccProfile(c.space, 1000);
    TestImage image(c.type, 4, 4, false);
    ExportCall call;
    call.icc = profile.data();
    call.iccSize = uint32_t(profile.size());
    std::string path = folder.File("space.jpg");
    ASSERT_EQ(Export(plugin, path, image, call), 0u);
    EXPECT_EQ(!ReadJpeg(path).icc.empty(), c.written) << c.type << " " << c.space;
  }
}

}  // namespace
}  // namespace tvx::exporters::test
