// Saving as the program saves: the output profile block from the real
// colour-management library, the export host and the real plug-ins, and
// the files read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <tiffio.h>

#include "CMemFile.h"
#include "ExportTestFiles.h"
#include "ExporterHost.h"
#include "FilmSelection.h"
#include "OutputProfile.h"
#include "PathUtilities.h"
#include "Preferences.h"

namespace {

// An empty needle is found in anything, so a caller that expects a match has to check first that
// the profile has bytes.
bool Contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

class ExportEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    // The preferences and the film selection are reached through free functions and outlive the
    // fixture object. They are put back both here and in TearDown, so that a test neither inherits
    // settings nor leaves its own behind.
    Reset();
    host.SetSearchPattern(CString((std::string(GetProgramFolder()) + "Exporter\\*.gex").c_str()));
    GetPreferences().Word(kPrefColourMatching) = 1;
  }
  void TearDown() override { Reset(); }
  static void Reset() {
    GetPreferences().SetDefaults();
    SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourPositive);
  }

  // Saves the record as the save does: the block for the path, then the
  // export with the options 0, 0, 0, 0, 1. The block's size.
  uint32_t Save(const std::string& path, CImageData& image) {
    CMemFile block;
    // The path decides what goes into the block: the tests below expect the bare profile for a
    // TIFF, 14 bytes more for a JPEG and nothing for a BMP.
    const uint32_t size = WriteExportIccBlock(block, path.c_str());
    // Export gets a bare pointer into this vector, so the vector has to live until the call is
    // over.
    std::vector<BYTE> bytes = block.Detach();
    // A size of 0 goes with a null pointer. A failed export throws an int32_t out of Save, so no
    // size comes back then.
    host.Export(path.c_str(), image, 0, 0, size ? bytes.data() : nullptr, size, 0, 0, 1);
    return size;
  }

  static std::vector<uint8_t> CurrentProfile() {
    uint32_t size = 0;
    // The size is asked for first, because the second call fills a buffer that must already have
    // that length.
    EXPECT_EQ(GetOutputProfileSize(size), 0);
    std::vector<uint8_t> profile(size);
    EXPECT_EQ(GetOutputProfile(profile.data(), size), 0);
    return profile;
  }

  // A failed ASSERT here only leaves this helper; the calling test runs on with whatever the image
  // holds by then.
  static void MakeGradient(CImageData& image, int32_t type) {
    ASSERT_TRUE(image.Create(CImageData::kMapped, {64, 48}, type, TRUE, nullptr, nullptr, 300, 300, 95, FALSE));
    const int32_t bytes = image.GetBitsPerSample() / 8;
    for (int32_t y = 0; y < 48; ++y) {
      std::vector<uint8_t> row(image.GetRowLength());
      // x counts samples, not pixels, so it runs to 191. The value goes into the last byte of each
      // sample, the high one of a little-endian 16-bit sample, and wraps at 256: x = 191, y = 47
      // gives 285, stored as 29.
      for (int32_t x = 0; x < 64 * 3; ++x) row[size_t(x * bytes + bytes - 1)] = uint8_t(x + 2 * y);
      ASSERT_TRUE(image.WritePixels(0, y, row.data(), row.size()));
    }
  }

  CExporterHost host;
  test::ScratchFolder folder;
};

TEST_F(ExportEndToEnd, An8BitScanCarriesTheProfileInTiffAndJpegButNotInBmp) {
  CImageData image;
  MakeGradient(image, kImageRgb8);
  const std::vector<uint8_t> profile = CurrentProfile();
  // Without this check an empty profile would count as contained in every file and upset the
  // comparisons below.
  ASSERT_FALSE(profile.empty());
  for (bool matching : {true, false}) {
    SCOPED_TRACE(matching);
    GetPreferences().Word(kPrefColourMatching) = matching ? 1 : 0;
    const std::string tif = folder.File(matching ? "m.tif" : "n.tif");
    const std::string jpg = folder.File(matching ? "m.jpg" : "n.jpg");
    const std::string bmp = folder.File(matching ? "m.bmp" : "n.bmp");
    EXPECT_EQ(Save(tif, image), matching ? profile.size() : 0u);
    // The 14 extra bytes are the segment header: the 12 bytes of "ICC_PROFILE" with its closing
    // zero, then the chunk number and the chunk count.
    EXPECT_EQ(Save(jpg, image), matching ? profile.size() + 14 : 0u);
    EXPECT_EQ(Save(bmp, image), 0u);

    const std::vector<uint8_t> tiff = test::ReadWholeFile(tif);
    EXPECT_EQ(Contains(tiff, profile), matching);
    const std::vector<test::IccSegment> segments = test::IccSegmentsOf(test::ReadWholeFile(jpg));
    EXPECT_EQ(segments.size(), matching ? 1u : 0u);
    if (matching) {
      EXPECT_EQ(test::JoinIccSegments(segments), profile);
    }
    const std::vector<uint8_t> bitmap = test::ReadWholeFile(bmp);
    // The pixels alone take 9216 bytes. A missing or cut-off file would otherwise pass the next
    // check simply by not containing the profile.
    ASSERT_GT(bitmap.size(), 64u * 48u * 3u);
    EXPECT_FALSE(Contains(bitmap, profile));
  }
}

TEST_F(ExportEndToEnd, ASeventyThousandByteProfileReachesTheJpegFileInTwoSegments) {
  const std::string monitor = folder.File("wide.icc");
  // A JPEG segment's length field is 16 bits wide and counts itself, so at most 65535 - 2 - 14 =
  // 65519 profile bytes fit in one segment; 70000 need two.
  const std::vector<uint8_t> profile = test::DisplayProfile(70000);
  test::WriteWholeFile(monitor, profile);
  GetPreferences().Word(kPrefOutputColourSpace) = 9;  // "Monitor RGB"
  GetPreferences().SetText(kPrefProfilePath, monitor.c_str());
  CImageData image;
  MakeGradient(image, kImageRgb8);
  const std::string path = folder.File("wide.jpg");
  // The block has a single 14-byte header, although the file ends up with two segments that each
  // have their own.
  ASSERT_EQ(Save(path, image), 70014u);
  const std::vector<test::IccSegment> segments = test::IccSegmentsOf(test::ReadWholeFile(path));
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].number, 1);
  EXPECT_EQ(segments[0].count, 2);
  EXPECT_EQ(segments[1].number, 2);
  EXPECT_EQ(segments[1].count, 2);
  EXPECT_EQ(test::JoinIccSegments(segments), profile);
}

TEST_F(ExportEndToEnd, A16BitScanIsWrittenAsTiff) {
  CImageData image;
  MakeGradient(image, kImageRgb16);
  const std::string path = folder.File("deep.tif");
  Save(path, image);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  // The top row's first red sample: 16 bits, high byte as written.
  std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
  // libtiff hands 16-bit samples over in the machine's byte order, so on a little-endian machine
  // the odd bytes of the row are the high ones.
  ASSERT_EQ(TIFFReadScanline(tif, row.data(), 0), 1);
  TIFFClose(tif);
  EXPECT_EQ(width, 64u);
  EXPECT_EQ(height, 48u);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(samples, 3);
  EXPECT_EQ(row[1], 0);  // x = 0, y = 0
  // The high byte of the second sample of the first pixel: 1 + 2 * 0 = 1.
  EXPECT_EQ(row[3], 1);
  // JPEG holds no 16-bit scans: no plug-in writes one.
  EXPECT_THROW(Save(folder.File("deep.jpg"), image), int32_t);
}

// A scan of the size a small final scan has, written from each store: the
// heap block, the mapped section and the temporary file give the same
// files through each plug-in and through the record's own BMP writer.
TEST_F(ExportEndToEnd, EveryStoreGivesTheSameFiles) {
  constexpr SIZE kSize{1203, 801};  // odd width: padded rows in the BMP
  const char* const names[] = {"s.tif", "s.jpg", "s.bmp"};
  std::vector<std::vector<uint8_t>> first;
  for (int32_t mode : {int32_t(CImageData::kHeap), int32_t(CImageData::kMapped),
                       int32_t(CImageData::kTemporaryFile)}) {
    SCOPED_TRACE(mode);
    CImageData image;
    ASSERT_TRUE(image.Create(mode, kSize, kImageRgb8, TRUE, nullptr, nullptr, 300, 200, 90, FALSE));
    std::vector<uint8_t> row(image.GetRowLength());
    for (int32_t y = 0; y < kSize.cy; ++y) {
      // Mixing the column, the row and a slower step makes shifted or swapped neighbouring rows
      // show up in the files. For i = 20, y = 2 the sum is 70, and 70 ^ 1 gives 71.
      for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t((i * 3 + size_t(y) * 5) ^ (i >> 4));
      ASSERT_TRUE(image.WritePixels(0, y, row.data(), row.size()));
    }
    // A new folder for each store lets the file names repeat without an earlier store's file being
    // read back by mistake.
    test::ScratchFolder out;
    std::vector<std::vector<uint8_t>> files;
    for (const char* name : names) {
      Save(out.File(name), image);
      files.push_back(test::ReadWholeFile(out.File(name)));
    }
    {
      // The inner block ends the life of the CFile, which closes it before the file is read back.
      CFile file;
      ASSERT_TRUE(file.Open(out.File("own.bmp").c_str(), CFile::modeCreate | CFile::modeWrite));
      ASSERT_TRUE(WriteImageBmp(image, file));
    }
    files.push_back(test::ReadWholeFile(out.File("own.bmp")));
    for (const auto& f : files) ASSERT_GT(f.size(), 1000u);
    // The heap store runs first and becomes the reference; the mapped and temporary-file stores
    // are compared with it.
    if (first.empty()) {
      first = files;
      continue;
    }
    // The index tells which file differs: 0 to 2 follow the order of names, 3 is the record's own
    // BMP.
    for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(files[i] == first[i]) << i;
  }
}

}  // namespace
