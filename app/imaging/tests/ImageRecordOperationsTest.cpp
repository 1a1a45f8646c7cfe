/*
 * Checks the operations that act on a whole image record: handing its store to another record,
 * cutting out a rectangle, converting to 24 bits, resampling and writing a BMP. Most of the tests
 * repeat their work for the heap, mapped and temporary-file stores, because callers must get the
 * same pixels whichever one holds them. Number fills a record with a pattern, the operation runs,
 * and RowOf or BmpBytes fetches copies to compare. The last test goes below the record to the
 * file-backed buffer and checks when its window counts as changed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "CFile.h"
#include "Exceptions.h"
#include "ImageData.h"

namespace {

constexpr int32_t kKinds[] = {CImageData::kHeap, CImageData::kMapped, CImageData::kTemporaryFile};

// Every pixel byte numbered, written row by row through the record.
void Number(CImageData& r, uint32_t seed = 0) {
  // Only pixel bytes are set, so row padding keeps the zeros it was created with. With seed 5,
  // byte 14 of row 1 becomes 5 + 31 + 98 + 1 = 135. A null row ends this helper only; the calling
  // test carries on with its failure recorded.
  for (int32_t y = 0; y < r.GetHeight(); ++y) {
    uint8_t* row = r.GetRowAddress(y);
    ASSERT_NE(row, nullptr);
    for (size_t i = 0; i < r.Layout().PixelBytes(); ++i) row[i] = uint8_t(seed + y * 31 + i * 7 + i / 13);
  }
}

// Returns a copy, not the address, because a windowed store may move its window on the next
// access. A row that cannot be reached comes back empty, which then fails the caller's comparison.
std::vector<uint8_t> RowOf(CImageData& r, int32_t y) {
  const uint8_t* row = r.GetRowAddress(y);
  return row ? std::vector<uint8_t>(row, row + r.Layout().PixelBytes()) : std::vector<uint8_t>{};
}

std::string TempPath(const char* name) {
  char folder[MAX_PATH];
  // The folder comes back with its trailing backslash, so the name is appended directly.
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + name;
}

// A file that cannot be opened or is read short gives an empty vector, so callers see the failure
// as a wrong size.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  std::fseek(f, 0, SEEK_END);
  bytes.resize(size_t(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
  std::fclose(f);
  return bytes;
}

// The record written by WriteImageBmp into a fresh file; the bytes.
std::vector<uint8_t> BmpBytes(CImageData& r, const char* name) {
  const std::string path = TempPath(name);
  {
    // The inner scope closes the file before it is read back. The checks are EXPECT, so the file
    // is still deleted after a failure.
    CFile file;
    EXPECT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    EXPECT_TRUE(WriteImageBmp(r, file));
  }
  std::vector<uint8_t> bytes = ReadAll(path);
  DeleteFileA(path.c_str());
  return bytes;
}

TEST(ImageRecordOperations, ComplementedColourTypesAreRefused) {
  CImageData r;
  for (const int32_t type : {12, 17})
    EXPECT_FALSE(r.Create(CImageData::kHeap, {4, 4}, type, TRUE, nullptr, nullptr, 96, 96, 100, FALSE)) << type;
  EXPECT_FALSE(r.IsValid());
}

TEST(ImageRecordOperations, TakeOverMovesEachStoreUnchanged) {
  for (const int32_t kind : kKinds) {
    CImageData giver, taker;
    ASSERT_TRUE(giver.Create(kind, {30, 20}, kImageRgb16, TRUE, nullptr, nullptr, 300, 200, 80, FALSE));
    Number(giver);
    const std::vector<uint8_t> row7 = RowOf(giver, 7);
    // The path is copied now, because after TakeOver the giver no longer holds the file.
    const std::string path = kind == CImageData::kTemporaryFile ? std::string(giver.FileStore().GetPath()) : "";
    // The taker already holds a picture of another size and type, so TakeOver has to replace a
    // store, not just fill an empty record.
    ASSERT_TRUE(taker.Create(CImageData::kHeap, {2, 2}, kImageGray8, TRUE, nullptr, nullptr, 96, 96, 100, FALSE));
    taker.TakeOver(giver);
    EXPECT_TRUE(taker.IsValid());
    EXPECT_FALSE(giver.IsValid());
    EXPECT_EQ(giver.GetWidth(), 30);  // the geometry stays with the giver
    EXPECT_EQ(taker.GetStorageMode(), kind);
    EXPECT_EQ(taker.GetQuality(), 80);
    EXPECT_EQ(RowOf(taker, 7), row7) << kind;
    if (kind == CImageData::kTemporaryFile) {
      giver.Free();  // must not delete the file it gave up
      EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
      taker.Free();
      EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    }
  }
}

TEST(ImageRecordOperations, CreateFromRectCopiesTheRectangleInImageOrder) {
  for (const int32_t kind : kKinds)
    for (const BOOL bottomUp : {FALSE, TRUE}) {
      CImageData source, part;
      ASSERT_TRUE(source.Create(kind, {40, 30}, kImageRgb8, bottomUp, nullptr, nullptr, 300, 300, 90, FALSE));
      Number(source);
      // Right and bottom are exclusive: 25 - 5 = 20 columns and 14 - 10 = 4 rows.
      ASSERT_TRUE(part.CreateFromRect(source, RECT{5, 10, 25, 14}));
      EXPECT_EQ(part.GetWidth(), 20);
      EXPECT_EQ(part.GetHeight(), 4);
      EXPECT_EQ(part.GetStorageMode(), kind);
      float x = 0, y = 0;
      part.GetResolution(x, y);
      // The part gets 96 dpi, not the source's 300; only the storage mode and pixels follow the
      // source.
      EXPECT_EQ(x, 96.0f);
      for (int32_t i = 0; i < 4; ++i) {
        const std::vector<uint8_t> whole = RowOf(source, 10 + i);
        // At 3 bytes a pixel, columns 5 to 24 are bytes 15 to 74 of the row. Row 10 + i counts
        // from the top in both row orders.
        EXPECT_EQ(RowOf(part, i), std::vector<uint8_t>(whole.begin() + 15, whole.begin() + 75)) << kind << " " << i;
      }
      // One column past the width of 40 is refused, not clipped.
      EXPECT_FALSE(part.CreateFromRect(source, RECT{30, 0, 41, 5}));
    }
}

TEST(ImageRecordOperations, ConversionToTwentyFourBits) {
  // Types already 24 bits are left alone; depths below 8 are refused.
  CImageData colour, oneBit;
  ASSERT_TRUE(colour.Create(CImageData::kHeap, {3, 2}, kImageBgr8, TRUE, nullptr, nullptr, 96, 96, 100, FALSE));
  Number(colour);
  const std::vector<uint8_t> before = RowOf(colour, 1);
  EXPECT_TRUE(colour.ConvertToBitCount(24));
  EXPECT_EQ(colour.GetType(), kImageBgr8);
  EXPECT_EQ(RowOf(colour, 1), before);
  ASSERT_TRUE(oneBit.Create(CImageData::kHeap, {8, 2}, kImagePalette1, TRUE, nullptr, nullptr, 96, 96, 100, FALSE));
  EXPECT_FALSE(oneBit.ConvertToBitCount(24));
  EXPECT_FALSE(colour.ConvertToBitCount(32));

  struct Case {
    int32_t type;
    bool palette;
    int32_t newType;
    uint8_t in[6];      // the first pixel(s) of row 0
    uint8_t out[3];     // the first converted pixel
  };
  // 16-bit samples lie low byte first and keep their high byte: 0x34, 0xAB is 0xAB34 and becomes
  // 0xAB. Palette and 16-bit grey pixels turn into red-first records, 8-bit grey into a blue-first
  // one, and 16-bit colour keeps its channel order.
  const Case cases[] = {
      {kImagePalette8, true, kImageRgb8, {2}, {0x30, 0x20, 0x10}},  // entry 2: blue 0x10, green 0x20, red 0x30
      // Created without a table, the record holds an all-zero one.
      {kImagePalette8, false, kImageRgb8, {77}, {0, 0, 0}},
      {kImageGray16, false, kImageRgb8, {0x34, 0xAB}, {0xAB, 0xAB, 0xAB}},
      {kImageRgb16, false, kImageRgb8, {1, 0x11, 2, 0x22, 3, 0x33}, {0x11, 0x22, 0x33}},
      {kImageBgr16, false, kImageBgr8, {1, 0x11, 2, 0x22, 3, 0x33}, {0x11, 0x22, 0x33}},
      {kImageGray8, false, kImageBgr8, {0x5A}, {0x5A, 0x5A, 0x5A}},
  };
  RGBQUAD table[256] = {};
  table[2] = RGBQUAD{0x10, 0x20, 0x30, 0};
  for (const int32_t kind : kKinds)
    for (const Case& c : cases) {
      CImageData r;
      ASSERT_TRUE(r.Create(kind, {5, 3}, c.type, TRUE, nullptr, c.palette ? table : nullptr, 300, 200, 70, FALSE));
      uint8_t* top = r.GetRowAddress(0);
      // Copies one pixel: 16 * 3 / 8 = 6 bytes for 16-bit colour, 8 * 1 / 8 = 1 for a palette
      // index.
      std::memcpy(top, c.in, GetImageTypeInfo(c.type).bitsPerSample * GetImageTypeInfo(c.type).channels / 8);
      ASSERT_TRUE(r.ConvertToBitCount(24)) << c.type;
      EXPECT_EQ(r.GetType(), c.newType);
      EXPECT_EQ(r.GetStorageMode(), kind);
      EXPECT_EQ(r.GetQuality(), 70);
      const std::vector<uint8_t> row = RowOf(r, 0);
      EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + 3), std::vector<uint8_t>(c.out, c.out + 3))
          << "type " << c.type << " kind " << kind;
    }
}

TEST(ImageRecordOperations, ResampleModesAndTheOneBlockRule) {
  CImageData source, destination;
  ASSERT_TRUE(source.Create(CImageData::kHeap, {40, 30}, kImageRgb8, TRUE, nullptr, nullptr, 96, 96, 100, FALSE));
  for (int32_t y = 0; y < 30; ++y) std::memset(source.GetRowAddress(y), 120, 120);
  ASSERT_TRUE(destination.Create(CImageData::kHeap, {10, 8}, kImageRgb8, TRUE, nullptr, nullptr, 96, 96, 100, FALSE));
  // Mode 2 runs first, while the destination is still all zero, to show that it leaves the rows at
  // zero. After mode 0 or 1 they would hold 120.
  source.Resample(destination, 2);
  EXPECT_EQ(RowOf(destination, 3), std::vector<uint8_t>(30, 0));
  for (const int32_t mode : {0, 1}) {
    // A source of one even level must stay at that level, so the expected row of 10 * 3 bytes does
    // not depend on how a mode weighs its neighbours.
    source.Resample(destination, mode);
    EXPECT_EQ(RowOf(destination, 3), std::vector<uint8_t>(30, 120)) << mode;
  }
  CImageData windowed;
  ASSERT_TRUE(windowed.Create(CImageData::kTemporaryFile, {10, 8}, kImageRgb8, TRUE, nullptr, nullptr, 96, 96, 100,
                              FALSE));
  // A temporary-file record cannot offer its pixels as one block, and Resample answers that with
  // an exception, not a return value.
  EXPECT_THROW(source.Resample(windowed, 1), CMemoryException);
}

TEST(ImageRecordOperations, BmpHeadersTableAndRows) {
  CImageData grey;
  ASSERT_TRUE(grey.Create(CImageData::kHeap, {3, 2}, kImageGray8, TRUE, nullptr, nullptr, 300, 200, 100, FALSE));
  Number(grey);
  const std::vector<uint8_t> bmp = BmpBytes(grey, "tvx-grey.bmp");
  // 14 + 40 header bytes, 256 table entries of 4 bytes, then two rows of 3 bytes padded to 4.
  // ASSERT stops here on a wrong size, since the lines below index into the bytes.
  ASSERT_EQ(bmp.size(), 54u + 1024u + 2 * 4u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(tvx::LoadLE32(&bmp[2]), bmp.size());
  EXPECT_EQ(tvx::LoadLE32(&bmp[10]), 54u + 1024u);
  EXPECT_EQ(tvx::LoadLE16(&bmp[28]), 8);
  // Pixels per metre: 300 / 0.0254 rounds to 11811, and 200 / 0.0254 to 7874.
  EXPECT_EQ(tvx::LoadLE32(&bmp[38]), 11811u);
  EXPECT_EQ(tvx::LoadLE32(&bmp[42]), 7874u);
  EXPECT_EQ(bmp[54 + 4 * 200], 200);  // grey ramp without a palette
  EXPECT_EQ(bmp[54 + 4 * 200 + 3], 0);
  // The file's first row is the picture's last; padding is zero.
  const std::vector<uint8_t> bottom = RowOf(grey, 1);
  EXPECT_TRUE(std::equal(bottom.begin(), bottom.end(), bmp.begin() + 1078));
  EXPECT_EQ(bmp[1078 + 3], 0);

  // The same picture from each store gives the same file; a 16-bit colour
  // record is written as its high bytes in blue, green, red order.
  std::vector<uint8_t> first;
  for (const int32_t kind : kKinds) {
    CImageData r;
    ASSERT_TRUE(r.Create(kind, {333, 41}, kImageRgb16, TRUE, nullptr, nullptr, 300, 300, 100, FALSE));
    Number(r, 5);
    const std::vector<uint8_t> file = BmpBytes(r, "tvx-kind.bmp");
    if (first.empty()) {
      first = file;
      const std::vector<uint8_t> top = RowOf(r, 0);
      // A row of 333 * 3 = 999 bytes is padded to 1000, and 24 bits need no table, so the last
      // stored row, the picture's top, starts at 54 + 40000.
      const size_t lastRow = 54 + size_t(DibStride(333, 24)) * 40;
      // In the record's first pixel, byte 5 is the high byte of blue and byte 1 that of red.
      EXPECT_EQ(first[lastRow], top[5]);
      EXPECT_EQ(first[lastRow + 2], top[1]);
    }
    EXPECT_EQ(file, first) << kind;
  }
}

TEST(ImageRecordOperations, BmpWriterReportsAFailedWrite) {
  CImageData r;
  ASSERT_TRUE(r.Create(CImageData::kHeap, {8, 8}, kImageRgb8, TRUE, nullptr, nullptr, 96, 96, 100, FALSE));
  const std::string path = TempPath("tvx-readonly.bmp");
  {
    CFile make;
    ASSERT_TRUE(make.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
  }
  CFile readOnly;
  // Reopened for reading only, so the writer's output fails and has to come back as FALSE, not as
  // an exception.
  ASSERT_TRUE(readOnly.Open(path.c_str(), CFile::modeRead));
  EXPECT_FALSE(WriteImageBmp(r, readOnly));
  readOnly.Close();
  DeleteFileA(path.c_str());
  CImageData empty;
  CFile file;
  // Neither side is usable here: the record was never created and the file never opened.
  EXPECT_FALSE(WriteImageBmp(empty, file));
}

}  // namespace

namespace {

TEST(ImageRecordOperations, TemporaryFileWindowsGoBackOnlyWhenWritten) {
  CLargeBuffer store;
  ASSERT_TRUE(store.Open(3 * CLargeBuffer::kBlockBytes));
  // GetPointer marks the window as changed, since its caller may write through it; GetReadPointer
  // does not.
  std::memcpy(store.GetPointer(10, 4), "abcd", 4);
  EXPECT_TRUE(store.IsWindowDirty());
  // Reading the same window again must not forget the write.
  EXPECT_EQ(std::memcmp(store.GetReadPointer(12, 2), "cd", 2), 0);
  EXPECT_TRUE(store.IsWindowDirty());
  // Offset 5000 lies in the second block of 4096 bytes, so the window has to leave the first.
  EXPECT_EQ(store.GetReadPointer(5000, 4)[0], 0);  // moved: written back
  EXPECT_FALSE(store.IsWindowDirty());
  store.GetReadPointer(9000, 4);  // only read: nothing to write
  EXPECT_FALSE(store.IsWindowDirty());
  // The window has moved twice since, so these bytes can only come from the file.
  EXPECT_EQ(std::memcmp(store.GetReadPointer(10, 4), "abcd", 4), 0);

  // A record read for a BMP leaves its temporary file's window clean.
  CImageData r;
  ASSERT_TRUE(r.Create(CImageData::kTemporaryFile, {100, 90}, kImageRgb8, TRUE, nullptr, nullptr, 96, 96, 100, FALSE));
  Number(r);
  BmpBytes(r, "tvx-clean.bmp");
  // Number leaves a changed window behind; the writer's pass over the rows moves it on, which
  // writes it back, and must not mark a new one.
  EXPECT_FALSE(r.FileStore().IsWindowDirty());
}

}  // namespace
