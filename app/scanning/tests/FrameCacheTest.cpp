// Cache bitmaps, the index sheet and index image files, and the file
// fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ByteOrder.h"
#include "CMemFile.h"
#include "CorrectionEngine.h"
#include "Dib.h"
#include "FileFields.h"
#include "FilmDataTestSupport.h"
#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FrameCache.h"
#include "Preferences.h"

namespace {

using FrameCache = FilmDataTest;

// A 24-bit bitmap whose pixels tell where they are.
void Gradient(CDib& dib, SIZE size) {
  ASSERT_TRUE(dib.Create(size, 24, nullptr, nullptr, RGB(0, 0, 0)));
  for (LONG y = 0; y < size.cy; ++y)
    for (LONG x = 0; x < size.cx; ++x) {
      uint8_t* p = dib.GetBits() + y * dib.GetStride() + 3 * x;
      p[0] = uint8_t(x * 255 / size.cx);
      p[1] = uint8_t(y * 255 / size.cy);
      p[2] = 128;
    }
}

TEST_F(FrameCache, CacheNamesCarryTheFrameNumberAndShortFormatName) {
  const CFilmFrame frame(7, kFormat35mm, 1, kFilmColourNegative);
  const std::string folder = std::string(GetCacheFolder());
  EXPECT_EQ(std::string(GetPrescanCacheName(frame, false)), folder + "\\PRE07_135.bmp");
  EXPECT_EQ(std::string(GetPrescanCacheName(frame, true)), folder + "\\PRE_S_07_135.bmp");
  EXPECT_EQ(std::string(GetCropViewCacheName(frame, true)), folder + "\\TRIM_S_07_135.bmp");
  EXPECT_EQ(std::string(GetSmallIndexCacheName(frame)), folder + "\\IDX_S_07_135.bmp");
  const CFilmFrame unknown(7, MakeFourCharCode("XXXX"), 1, kFilmColourNegative);
  EXPECT_EQ(std::string(GetPrescanCacheName(unknown, false)), folder + "\\PRE07_.bmp");
  EXPECT_EQ(folder, home.Path("Prefs\\Standard\\Cache"));
}

TEST_F(FrameCache, PlaceholdersHaveTheirFormatsSizes) {
  UseModelWithApsSlot();
  Strip(2);
  CDib dib;
  ASSERT_EQ(LoadIndexCacheBitmap(kFormat35mm, 0, dib, FALSE), 1);
  EXPECT_EQ(dib.GetSize().cx, 105);
  EXPECT_EQ(dib.GetSize().cy, 70);
  EXPECT_EQ(LoadIndexCacheBitmap(kFormat35mm, 0, dib, TRUE), 0);
  EXPECT_FALSE(dib.IsValid());
  RebuildFrameList(kFormatAps, 1, kFilmColourNegative, 1);
  ASSERT_EQ(LoadIndexCacheBitmap(kFormatAps, 0, dib, FALSE), 1);
  EXPECT_EQ(dib.GetSize().cy, 60);
}

TEST_F(FrameCache, IndexSheetLayout) {
  struct Case {
    int count, columns, rows;
  } cases[] = {{7, 6, 2}, {3, 3, 1}, {6, 6, 1}, {13, 6, 3}, {1, 1, 1}};
  for (const Case& c : cases) {
    const IndexSheetLayout layout = ComputeIndexSheetLayout(c.count, SIZE{105, 70});
    EXPECT_EQ(layout.columns, c.columns) << c.count;
    EXPECT_EQ(layout.rows, c.rows) << c.count;
    EXPECT_EQ(layout.sheet.cx, c.columns * 205) << c.count;
    EXPECT_EQ(layout.sheet.cy, c.rows * 140 + 30) << c.count;
  }
  EXPECT_EQ(ComputeIndexSheetLayout(0, SIZE{105, 70}).columns, 0);
}

TEST_F(FrameCache, IndexSheetsAreWrittenAsBmpAndJpeg) {
  Strip(7);
  for (const char* extension : {"bmp", "JPG"}) {
    CMemFile file;
    ASSERT_EQ(SaveIndexImages(kFormat35mm, kFilmColourNegative, 7, file, extension), 1) << extension;
    const auto bytes = file.Detach();
    if (extension[0] == 'b') {
      ASSERT_GT(bytes.size(), 54u);
      EXPECT_EQ(int32_t(tvx::LoadLE32(&bytes[18])), 6 * 205);
      EXPECT_EQ(int32_t(tvx::LoadLE32(&bytes[22])), 2 * 140 + 30);
      EXPECT_EQ(tvx::LoadLE32(&bytes[38]), 11811u);  // 300 dpi in pixels per metre
    } else {
      ASSERT_GT(bytes.size(), 4u);
      EXPECT_EQ(bytes[0], 0xFF);
      EXPECT_EQ(bytes[1], 0xD8);
    }
  }
}

TEST_F(FrameCache, FixedStringsKeepTheirMaximum) {
  CMemFile file;
  ASSERT_EQ(CFixedString(15, "ABCDEFGHIJKLMNOPQRST").Write(file), 1);
  const auto bytes = file.Detach();
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(bytes[0], 15);
  EXPECT_EQ(0, std::memcmp(&bytes[1], "ABCDEFGHIJKLMNO", 15));
  // A length byte past the maximum reads as the maximum; a short read
  // still sets the text and reports it.
  uint8_t stored[16] = {200, 'a', 'b', 'c'};
  CMemFile in(stored, sizeof stored);
  CFixedString text(15);
  EXPECT_EQ(text.Read(in), 1);
  EXPECT_EQ(text.Get().GetLength(), 15);
  CMemFile shortFile(stored, 3);
  EXPECT_EQ(text.Read(shortFile), 0);
  EXPECT_EQ(text.Get(), "ab");
  CMemFile numbers;
  CBigEndianInt(0x01020304).Write(numbers);
  const auto be = numbers.Detach();
  EXPECT_EQ(be, (std::vector<BYTE>{1, 2, 3, 4}));
}

TEST_F(FrameCache, StoredThumbnailsTakeTheScannersThumbnailSize) {
  Strip(3);
  CDib scan;
  Gradient(scan, SIZE{666, 990});
  StoreIndexThumbnail(kFormat35mm, 1, scan, FALSE);
  EXPECT_EQ(IndexThumbnailCacheExists(kFormat35mm, 1), 1);
  EXPECT_EQ(IndexThumbnailCacheExists(kFormat35mm, 0), 0);
  const SIZE size = GetFrameImageSize(kFormat35mm, 1);
  EXPECT_EQ(size.cx, 420);
  EXPECT_EQ(size.cy, 280);
  EXPECT_EQ(AllIndexThumbnailsExist(kFormat35mm), 0);
  DeleteIndexCacheFiles(kFormat35mm, -1);
  EXPECT_EQ(IndexThumbnailCacheExists(kFormat35mm, 1), 0);
}

TEST_F(FrameCache, IndexFilesRoundTripThumbnailsAndOrientation) {
  FilmFrameList& strip = Strip(3);
  CDib scan;
  Gradient(scan, SIZE{420, 280});
  for (int i = 0; i < 3; ++i) StoreIndexThumbnail(kFormat35mm, i, scan, FALSE);
  strip[1]->SetOrientation(90, 1, 0);
  strip[2]->SetOrientation(180, 0, 1);
  CMemFile file;
  ASSERT_EQ(WriteIndexFile(kFormat35mm, kFilmColourNegative, 3, file), 1);
  auto bytes = file.Detach();
  ASSERT_GT(bytes.size(), 36u + 3 * 16u);
  EXPECT_EQ(bytes[0], 7);
  EXPECT_EQ(0, std::memcmp(&bytes[1], "Windows", 7));
  EXPECT_EQ(tvx::LoadBE32(&bytes[32]), 3u);
  EXPECT_EQ(tvx::LoadBE32(&bytes[36]), 0u);  // frame 0's rotation

  for (auto& frame : strip) frame->SetOrientation(0, 0, 0);
  DeleteIndexCacheFiles(kFormat35mm, -1);
  CMemFile in(bytes.data(), UINT(bytes.size()));
  ASSERT_EQ(OpenIndexFile(kFormat35mm, 1, kFilmColourNegative, in), 1);
  EXPECT_EQ(AllIndexThumbnailsExist(kFormat35mm), 1);
  EXPECT_EQ(strip[1]->GetRotation(), 90);
  EXPECT_EQ(strip[1]->GetFlipH(), 1);
  EXPECT_EQ(strip[2]->GetRotation(), 180);
  EXPECT_EQ(strip[2]->GetFlipV(), 1);
  CDib back;
  ASSERT_EQ(LoadIndexCacheBitmap(kFormat35mm, 0, back, TRUE), 1);
  EXPECT_EQ(back.GetSize().cx, 420);
  // JPEG at quality 100 keeps the gradient close.
  const uint8_t* p = back.GetBits() + 100 * back.GetStride() + 3 * 210;
  EXPECT_NEAR(p[0], 210 * 255 / 420, 8);
}

TEST_F(FrameCache, ALengthPastTheEndIsRefusedWithTheCachesIntact) {
  FilmFrameList& strip = Strip(2);
  CDib scan;
  Gradient(scan, SIZE{420, 280});
  StoreIndexThumbnail(kFormat35mm, 0, scan, FALSE);
  strip[0]->SetOrientation(90, 0, 0);
  Bytes bytes(36, 0);
  bytes[0] = 7;
  std::memcpy(&bytes[1], "Windows", 7);
  tvx::StoreBE32(&bytes[32], 2);
  Bytes entry(16, 0);
  tvx::StoreBE32(&entry[12], 0x7FFFFFF0);  // far more than follows
  bytes.insert(bytes.end(), entry.begin(), entry.end());
  bytes.insert(bytes.end(), 100, 0xAB);
  CMemFile in(bytes.data(), UINT(bytes.size()));
  EXPECT_EQ(OpenIndexFile(kFormat35mm, 1, kFilmColourNegative, in), 0);
  EXPECT_EQ(IndexThumbnailCacheExists(kFormat35mm, 0), 1);
  EXPECT_EQ(strip[0]->GetRotation(), 90);
}

TEST_F(FrameCache, AnEntryWithoutThumbnailStillTurnsTheFrame) {
  FilmFrameList& strip = Strip(2);
  Bytes bytes(36, 0);
  tvx::StoreBE32(&bytes[32], 1);
  Bytes entry(16, 0);
  tvx::StoreBE32(&entry[0], 270);
  bytes.insert(bytes.end(), entry.begin(), entry.end());
  CMemFile in(bytes.data(), UINT(bytes.size()));
  ASSERT_EQ(OpenIndexFile(kFormat35mm, 1, kFilmColourNegative, in), 1);
  EXPECT_EQ(strip[0]->GetRotation(), 270);
  EXPECT_EQ(IndexThumbnailCacheExists(kFormat35mm, 0), 0);
}

TEST_F(FrameCache, GreyConversionsAverageAndRepeat) {
  CDib dib;
  ASSERT_TRUE(dib.Create(SIZE{2, 1}, 24, nullptr, nullptr, RGB(0, 0, 0)));
  uint8_t* p = dib.GetBits();
  p[0] = 10, p[1] = 20, p[2] = 31;  // (10 + 20 + 31) / 3 = 20
  ConvertDibToGray8(dib);
  ASSERT_EQ(dib.GetBitCount(), 8);
  EXPECT_EQ(dib.GetBits()[0], 20);
  ConvertDibGray8To24(dib);
  ASSERT_EQ(dib.GetBitCount(), 24);
  EXPECT_EQ(dib.GetBits()[2], 20);
}

TEST_F(FrameCache, APrescanIsCachedInBothFormsAndLoadedAsPreferred) {
  GetPreferences().Word(kPrefSmallPrescan) = 0;
  Strip(3);
  CDib scan;
  Gradient(scan, SIZE{666, 990});
  EXPECT_EQ(SavePrescanToCache(kFormat35mm, 9, scan), -1);
  ASSERT_EQ(SavePrescanToCache(kFormat35mm, 2, scan), 1);
  EXPECT_EQ(PrescanCacheExists(kFormat35mm, 1), 1);
  CDib loaded;
  ASSERT_EQ(LoadFramePreview(kFormat35mm, 1, loaded, kPreviewRotate | kPreviewFlip), 1);
  EXPECT_EQ(loaded.GetSize().cx, 666);
  GetPreferences().Word(kPrefSmallPrescan) = 1;
  ASSERT_EQ(LoadPrescanCacheBitmap(kFormat35mm, 1, loaded), 1);
  EXPECT_LT(loaded.GetSize().cx, 666);
  DeletePrescanCacheFiles(kFormat35mm, 1);
  EXPECT_EQ(PrescanCacheExists(kFormat35mm, 1), 0);
}

// Cache bitmaps cut short by a full disk or a crash, or of random bytes:
// the system's loader read past their end (the index scan and the
// program's end never came back). They count as not cached.
TEST_F(FrameCache, DamagedCacheBitmapsCountAsNotCached) {
  GetPreferences().Word(kPrefSmallPrescan) = 0;
  Strip(2);
  CDib scan;
  Gradient(scan, SIZE{200, 150});
  ASSERT_EQ(SavePrescanToCache(kFormat35mm, 1, scan), 0);
  StoreIndexThumbnail(kFormat35mm, 0, scan, FALSE);
  const std::string prescan = static_cast<const char*>(GetPrescanCacheName(*GetFilmFrame(kFormat35mm, 0), false));
  const std::string index = static_cast<const char*>(GetSmallIndexCacheName(*GetFilmFrame(kFormat35mm, 0)));
  const Bytes whole = ReadFileBytes(prescan);
  ASSERT_GT(whole.size(), 5000u);
  struct Row {
    const char* name;
    Bytes bytes;
  };
  const Row rows[] = {
      {"empty", {}},
      {"cut in the header", Bytes(whole.begin(), whole.begin() + 30)},
      {"cut in the pixels", Bytes(whole.begin(), whole.begin() + 5000)},
      {"one byte short", Bytes(whole.begin(), whole.end() - 1)},
      {"0xFF fill", Bytes(whole.size(), 0xFF)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFileBytes(prescan, row.bytes);
    CDib loaded;
    EXPECT_EQ(LoadPrescanCacheBitmap(kFormat35mm, 0, loaded), 0);
    EXPECT_FALSE(loaded.IsValid());
    EXPECT_EQ(LoadFramePreview(kFormat35mm, 0, loaded, kPreviewRotate | kPreviewFlip), 0);
    WriteFileBytes(index, Bytes(row.bytes.begin(), row.bytes.begin() + std::min<size_t>(row.bytes.size(), 1000)));
    EXPECT_EQ(LoadIndexCacheBitmap(kFormat35mm, 0, loaded, TRUE), 0);
    ASSERT_EQ(LoadIndexCacheBitmap(kFormat35mm, 0, loaded, FALSE), 1) << "the placeholder instead";
    EXPECT_EQ(loaded.GetSize().cx, 105);
  }
  // A folder of the bitmap's name is no bitmap either.
  DeleteFileA(prescan.c_str());
  ASSERT_TRUE(CreateDirectoryA(prescan.c_str(), nullptr));
  CDib loaded;
  EXPECT_EQ(LoadPrescanCacheBitmap(kFormat35mm, 0, loaded), 0);
  RemoveDirectoryA(prescan.c_str());
}

// A cache bitmap whose file cannot be written (a folder in its place): the
// scan goes on without a box about disk space, and the frame's prescan and
// thumbnail still show, kept for this run; the folder is left as it is.
// Once told "Not enough disk space" and stopped, or left a frame without
// its thumbnail.
TEST_F(FrameCache, ABitmapThatCannotBeWrittenIsKeptForTheRun) {
  Strip(2);
  CFilmFrame& frame = *GetFilmFrame(kFormat35mm, 0);
  const std::string prescan = static_cast<const char*>(GetPrescanCacheName(frame, false));
  const std::string small = static_cast<const char*>(GetPrescanCacheName(frame, true));
  const std::string index = static_cast<const char*>(GetSmallIndexCacheName(frame));
  // (A read-only file is not used here: a test run with the rights of
  // the system's administrator may write it all the same.)
  struct Row {
    const char* name;
    const std::string* path;
  };
  const Row rows[] = {{"prescan", &prescan}, {"small prescan", &small}, {"thumbnail", &index}};
  CDib scan;
  Gradient(scan, SIZE{200, 150});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(CreateDirectoryA(row.path->c_str(), nullptr));
    sink.boxes.clear();
    EXPECT_EQ(SavePrescanToCache(kFormat35mm, 1, scan), 0) << "the scan goes on";
    StoreIndexThumbnail(kFormat35mm, 0, scan, FALSE);
    EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.front().text;
    EXPECT_EQ(PrescanCacheExists(kFormat35mm, 0), 1);
    EXPECT_EQ(IndexThumbnailCacheExists(kFormat35mm, 0), 1);
    for (const int small : {0, 1}) {
      GetPreferences().Word(kPrefSmallPrescan) = small;
      CDib loaded;
      ASSERT_EQ(LoadPrescanCacheBitmap(kFormat35mm, 0, loaded), 1) << "small " << small;
      if (!small) {
        ASSERT_EQ(loaded.GetSize().cx, 200);
        EXPECT_EQ(std::memcmp(loaded.GetBits(), scan.GetBits(), size_t(scan.GetStride()) * 150), 0);
      }
    }
    CDib thumbnail;
    EXPECT_EQ(LoadIndexCacheBitmap(kFormat35mm, 0, thumbnail, TRUE), 1) << "not the placeholder";
    EXPECT_NE(thumbnail.GetSize().cx, 105);
    EXPECT_NE(GetFileAttributesA(row.path->c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u) << "left in place";
    // Deleting the caches ends the kept copies too.
    DeletePrescanCacheFiles(kFormat35mm, -1);
    DeleteIndexCacheFiles(kFormat35mm, -1);
    GetPreferences().Word(kPrefSmallPrescan) = 0;
    EXPECT_EQ(LoadPrescanCacheBitmap(kFormat35mm, 0, thumbnail), 0);
    EXPECT_EQ(LoadIndexCacheBitmap(kFormat35mm, 0, thumbnail, TRUE), 0);
    RemoveDirectoryA(row.path->c_str());
  }
}

// A file in the cache folder's place: the prescan and thumbnails go on (it
// once stopped with a box about disk space, shown under the frames' lock,
// and the session hung), kept for this run in the temporary folder, and
// the file is left as it is.
TEST_F(FrameCache, ACacheFolderThatIsAFileIsLeftAndTheCachesGoElsewhere) {
  GetPreferences().Word(kPrefSmallPrescan) = 0;
  Strip(2);
  const std::string folder = home.Path("Prefs\\Standard\\Cache");
  RemoveDirectoryA(folder.c_str());
  WriteFileBytes(folder, Bytes{'u', 's', 'e', 'r'});
  const std::string substitute = static_cast<const char*>(GetCacheFolder());
  EXPECT_NE(substitute, folder);
  EXPECT_NE(GetFileAttributesA(substitute.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  CDib scan;
  Gradient(scan, SIZE{120, 80});
  EXPECT_EQ(SavePrescanToCache(kFormat35mm, 1, scan), 0) << "the scan goes on";
  StoreIndexThumbnail(kFormat35mm, 0, scan, FALSE);
  CDib loaded;
  EXPECT_EQ(LoadPrescanCacheBitmap(kFormat35mm, 0, loaded), 1);
  EXPECT_EQ(LoadIndexCacheBitmap(kFormat35mm, 0, loaded, TRUE), 1);
  EXPECT_EQ(ReadFileBytes(folder), (Bytes{'u', 's', 'e', 'r'}));
  DeletePrescanCacheFiles(kFormat35mm, -1);
  DeleteIndexCacheFiles(kFormat35mm, -1);
  DeleteFileA(folder.c_str());
}

TEST_F(FrameCache, ThePreviewCarriesTheFramesCorrectionWhenAsked) {
  FilmFrameList& strip = Strip(2);
  CDib scan;
  Gradient(scan, SIZE{80, 60});
  ASSERT_EQ(SavePrescanToCache(kFormat35mm, 1, scan), 0);
  strip[0]->GetCorrection().m_brightness = 60;
  CDib plain, corrected;
  ASSERT_EQ(LoadFramePreview(kFormat35mm, 0, plain, kPreviewRotate | kPreviewFlip), 1);
  ASSERT_EQ(LoadFramePreview(kFormat35mm, 0, corrected, kPreviewRotate | kPreviewFlip | kPreviewCorrect), 1);
  ASSERT_EQ(corrected.GetSize().cx, plain.GetSize().cx);
  // The red channel is 128 everywhere: brighter in the corrected preview.
  EXPECT_GT(corrected.GetPixelColor(40, 30) & 0xFF, (plain.GetPixelColor(40, 30) & 0xFF) + 20);
}

// A vertical edge: grey 70 on the left half, 170 on the right.
void Edge(CDib& dib, SIZE size) {
  ASSERT_TRUE(dib.Create(size, 24, nullptr, nullptr, RGB(70, 70, 70)));
  for (LONG y = 0; y < size.cy; ++y)
    for (LONG x = size.cx / 2; x < size.cx; ++x) std::memset(dib.GetBits() + y * dib.GetStride() + 3 * x, 170, 3);
}

// The columns of the middle row that the sharpening moved by more than two
// levels: the width of the halo along the edge.
int HaloColumns(const CDib& plain, const CDib& sharpened) {
  const SIZE size = plain.GetSize();
  int columns = 0;
  for (LONG x = 0; x < size.cx; ++x) {
    const int a = int(plain.GetPixelColor(x, size.cy / 2) & 0xFF), b = int(sharpened.GetPixelColor(x, size.cy / 2) & 0xFF);
    columns += std::abs(a - b) > 2 ? 1 : 0;
  }
  return columns;
}

// The preview of a frame is sharpened to the saved image's scale: its halo
// covers about the share of the picture that the saved image's does, not
// the saved image's radius in the preview's far larger pixels.
TEST_F(FrameCache, APreviewIsSharpenedAtTheSavedImagesScale) {
  FilmFrameList& strip = Strip(2);
  CDib scan, plain, sharpened;
  // The edge at the size the cache keeps the frame's preview (a sharp step
  // in the preview too).
  Edge(scan, SIZE{160, 120});
  SavePrescanToCache(kFormat35mm, 1, scan);
  ASSERT_EQ(LoadFramePreview(kFormat35mm, 0, plain, kPreviewRotate | kPreviewFlip), 1);
  Edge(scan, plain.GetSize());
  SavePrescanToCache(kFormat35mm, 1, scan);
  // The frame's correction with and without the unsharp mask.
  const int flags = kPreviewRotate | kPreviewFlip | kPreviewCrop | kPreviewCorrect;
  ASSERT_EQ(LoadFramePreview(kFormat35mm, 0, plain, flags), 1);
  // The saved image has four times the preview's pixels along each side.
  const SIZE preview = plain.GetSize(), saved{preview.cx * 4, preview.cy * 4};
  CFilmFrame& frame = *strip[0];
  GeometryRequest& g = frame.GetFrameSetting().m_area.Geometry();
  g.pixelWidth = uint32_t(saved.cx);
  g.pixelHeight = uint32_t(saved.cy);
  CCorrection& c = frame.GetCorrection();
  c.m_unsharpAmount = 300;
  c.m_unsharpRadius = 20;  // 2 pixels of the saved image
  c.m_unsharpThreshold = 2;
  c.m_unsharpMinimumLevel = 0;
  ASSERT_EQ(LoadFramePreview(kFormat35mm, 0, sharpened, flags), 1);
  ASSERT_EQ(sharpened.GetSize().cx, preview.cx);
  // The saved image as the batch sharpens it: the radius as it is.
  CDib image, imageSharpened;
  Edge(image, saved);
  Edge(imageSharpened, saved);
  ASSERT_EQ(ApplyUnsharpMaskToDib(image, imageSharpened, c.m_unsharpAmount, c.m_unsharpRadius,
                                  c.m_unsharpThreshold, 0),
            1);

  const int previewHalo = HaloColumns(plain, sharpened), savedHalo = HaloColumns(image, imageSharpened);
  ASSERT_GT(savedHalo, 0);
  EXPECT_GT(previewHalo, 0) << "the preview is sharpened";
  const double previewShare = double(previewHalo) / preview.cx, savedShare = double(savedHalo) / saved.cx;
  EXPECT_LT(previewShare, 2 * savedShare) << previewHalo << " of " << preview.cx << " columns in the preview, "
                                          << savedHalo << " of " << saved.cx << " in the saved image";
}

// A preview read back right after its store gives the stored pixels; once
// the file is written over by another hand or deleted, what the file holds
// counts, not what was stored last.
TEST_F(FrameCache, APrescanReadBackIsTheFilesPresentContent) {
  GetPreferences().Word(kPrefSmallPrescan) = 0;
  Strip(3);
  CDib scan;
  Gradient(scan, SIZE{120, 80});
  ASSERT_EQ(SavePrescanToCache(kFormat35mm, 2, scan), 1);
  CDib loaded;
  ASSERT_EQ(LoadPrescanCacheBitmap(kFormat35mm, 1, loaded), 1);
  ASSERT_EQ(loaded.GetSize().cx, 120);
  ASSERT_EQ(loaded.GetSize().cy, 80);
  for (LONG y = 0; y < 80; ++y)
    ASSERT_EQ(0, std::memcmp(loaded.GetBits() + y * loaded.GetStride(), scan.GetBits() + y * scan.GetStride(), 360))
        << y;

  // Another picture of the same size stored and read back into the bitmap
  // that holds the first: the new pixels, in the bitmap already there.
  CDib second(scan);
  for (LONG y = 0; y < 80; ++y)
    for (int i = 0; i < 360; ++i) second.GetBits()[y * second.GetStride() + i] ^= 0xFF;
  ASSERT_EQ(SavePrescanToCache(kFormat35mm, 2, second), 1);
  const uint8_t* held = loaded.GetBits();
  ASSERT_EQ(LoadPrescanCacheBitmap(kFormat35mm, 1, loaded), 1);
  EXPECT_EQ(loaded.GetBits(), held);
  for (LONG y = 0; y < 80; ++y)
    ASSERT_EQ(0, std::memcmp(loaded.GetBits() + y * loaded.GetStride(), second.GetBits() + y * second.GetStride(), 360))
        << y;

  // Another bitmap written straight into the cache file (another size, so
  // the file's length tells it apart whatever the clock's grain).
  CDib other;
  ASSERT_TRUE(other.Create(SIZE{50, 40}, 24, nullptr, nullptr, RGB(10, 20, 30)));
  const CString path = GetPrescanCacheName(*GetFilmFrame(kFormat35mm, 1), false);
  {
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
    ASSERT_TRUE(other.WriteBmp(file, 72.0f));
    file.Close();
  }
  ASSERT_EQ(LoadPrescanCacheBitmap(kFormat35mm, 1, loaded), 1);
  EXPECT_EQ(loaded.GetSize().cx, 50);
  EXPECT_EQ(loaded.GetSize().cy, 40);

  ASSERT_EQ(SavePrescanToCache(kFormat35mm, 2, scan), 1);
  DeletePrescanCacheFiles(kFormat35mm, 1);
  EXPECT_EQ(LoadPrescanCacheBitmap(kFormat35mm, 1, loaded), 0);
}

}  // namespace
