#include "ImageData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "CorrectionEngine.h"

namespace {

TEST(LargeBuffer, WindowsOfWholeBlocks) {
  CLargeBuffer store;
  ASSERT_TRUE(store.Open(10000));
  // 10 bytes at 4090 cross into the second block: two blocks from 0.
  uint8_t* p = store.GetPointer(4090, 10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(store.WindowStart(), 0u);
  EXPECT_EQ(store.WindowLength(), 8192u);
  std::memset(p, 0x5A, 10);
  // At the end of the file the window is cut.
  ASSERT_NE(store.GetPointer(9000, 10), nullptr);
  EXPECT_EQ(store.WindowStart(), 8192u);
  EXPECT_EQ(store.WindowLength(), 10000u - 8192u);
  // What was written through the first window reached the file.
  EXPECT_EQ(store.GetPointer(4099, 1)[0], 0x5A);
  EXPECT_EQ(store.GetPointer(4100, 1)[0], 0);
  EXPECT_EQ(store.GetPointer(9999, 2), nullptr);
  // Writing straight to the file drops the window first.
  const uint8_t bytes[3] = {1, 2, 3};
  ASSERT_TRUE(store.WriteAt(4095, bytes, 3));
  EXPECT_EQ(store.GetPointer(4096, 1)[0], 2);
  EXPECT_NE(store.Flush(), nullptr);
}

TEST(LargeBuffer, PrivateTemporaryFileDeletedOnClose) {
  CLargeBuffer store;
  ASSERT_TRUE(store.Open(5000));
  const CString path = store.GetPath();
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  EXPECT_EQ(std::strncmp(path, folder, std::strlen(folder)), 0);
  EXPECT_EQ(std::strncmp(static_cast<const char*>(path) + std::strlen(folder), "Raw", 3), 0);
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA(path, GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 5000u);
  // Nobody else can open it while the image lives there.
  HANDLE other = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  store.Close(true);
  EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(store.Open(0));
}

TEST(MappedBuffer, WindowsWhenNoWholeView) {
  CMappedBuffer store;
  const size_t unit = store.WindowUnit();
  ASSERT_TRUE(store.Create(3 * unit + 100, false));
  EXPECT_FALSE(store.IsWholeView());
  // A request that crosses a window boundary maps a window of two units.
  uint8_t* p = store.GetPointer(unit - 4, 8);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(store.WindowStart(), 0u);
  EXPECT_EQ(store.WindowLength(), 2 * unit);
  std::memset(p, 0x33, 8);
  // The last window is cut at the end of the section.
  ASSERT_NE(store.GetPointer(3 * unit + 10, 10), nullptr);
  EXPECT_EQ(store.WindowStart(), 3 * unit);
  EXPECT_EQ(store.WindowLength(), 100u);
  EXPECT_EQ(store.GetPointer(unit, 1)[0], 0x33);
  // The whole section as one view, when the system grants it.
  uint8_t* whole = store.GetWholeBlock();
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole[unit + 3], 0x33);
  EXPECT_NE(store.GetHandle(), nullptr);

  CMappedBuffer plain;
  ASSERT_TRUE(plain.Create(1000));
  EXPECT_TRUE(plain.IsWholeView());
  EXPECT_FALSE(plain.Create(0));
}

TEST(MappedBuffer, ALargeSectionLetGoOfServesTheNextOfItsSizeCleared) {
  // Above the size from which a section is kept: the next store of the
  // same size takes it, and finds it cleared however it is reached (the
  // record's rows, the whole block, or the handle an export plug-in maps).
  const SIZE size{3000, 2000};  // 18 MB at 24 bits
  auto numbered = [](CImageData& image) {
    for (int32_t y = 0; y < image.GetHeight(); y += 97) std::memset(image.GetRowAddress(y), 0xA5, image.GetRowLength());
  };
  auto cleared = [](const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
      if (bytes[i]) return false;
    return true;
  };
  enum Reach { kRows, kWholeBlock, kHandle };
  for (const Reach reach : {kRows, kWholeBlock, kHandle}) {
    HANDLE before;
    {
      CImageData first;
      ASSERT_TRUE(first.Create(CImageData::kMapped, size, kImageRgb8, FALSE, nullptr, nullptr, 96, 96, 100, FALSE));
      numbered(first);
      before = first.MappedStore().GetHandle();
    }
    CImageData second;
    ASSERT_TRUE(second.Create(CImageData::kMapped, size, kImageRgb8, FALSE, nullptr, nullptr, 96, 96, 100, FALSE));
    EXPECT_EQ(second.MappedStore().GetHandle(), before) << reach;  // the same section again
    const size_t bytes = second.GetImageSize();
    if (reach == kRows) {
      for (int32_t y = 0; y < second.GetHeight(); y += 97)
        EXPECT_TRUE(cleared(second.GetRowAddress(y), second.GetRowLength())) << "row " << y;
    } else if (reach == kWholeBlock) {
      EXPECT_TRUE(cleared(second.GetBits(), bytes));
    } else {
      void* view = MapViewOfFile(second.MappedStore().GetHandle(), FILE_MAP_READ, 0, 0, bytes);
      ASSERT_NE(view, nullptr);
      EXPECT_TRUE(cleared(static_cast<const uint8_t*>(view), bytes));
      UnmapViewOfFile(view);
    }
  }
  // A store of another size gets a section of its own, as zeroed.
  CImageData other;
  ASSERT_TRUE(other.Create(CImageData::kMapped, {3000, 2001}, kImageRgb8, FALSE, nullptr, nullptr, 96, 96, 100, FALSE));
  EXPECT_TRUE(cleared(other.GetBits(), other.GetImageSize()));
  other.Free();
  CMappedBuffer::ReleaseKeptSection();
}

// A record of the mode with every byte of its rows numbered.
struct NumberedRecord {
  NumberedRecord(int32_t mode, int32_t type, int32_t w, int32_t h, BOOL bottomUp) {
    const ImageLayout l = ImageLayout::Make(type, w, h, bottomUp, false);
    bytes.resize(l.ImageBytes());
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 251);
    created = record.Create(mode, {w, h}, type, bottomUp, bytes.data(), nullptr, 300.0f, 200.0f, 92, FALSE);
  }
  CImageData record;
  std::vector<uint8_t> bytes;
  BOOL created;
};

TEST(ImageData, EveryModeHoldsTheSameRows) {
  for (const int32_t mode : {CImageData::kHeap, CImageData::kMapped, CImageData::kTemporaryFile}) {
    NumberedRecord r(mode, kImageRgb16, 37, 21, TRUE);
    ASSERT_TRUE(r.created) << mode;
    ASSERT_TRUE(r.record.IsValid());
    const uint32_t rowLength = r.record.GetRowLength();
    // Bottom-up: row 0 is the last stored row.
    for (int32_t y = 0; y < 21; ++y) {
      const uint8_t* row = r.record.GetRowAddress(y);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(std::memcmp(row, r.bytes.data() + size_t(20 - y) * rowLength, rowLength), 0) << mode << " " << y;
    }
    EXPECT_EQ(r.record.GetPixelAddress(3, 0, 2)[0], r.bytes[size_t(20) * rowLength + 18]);
    EXPECT_EQ(r.record.GetBits() == nullptr, mode == CImageData::kTemporaryFile);
    float x, y;
    r.record.GetResolution(x, y);
    EXPECT_EQ(x, 300.0f);
    EXPECT_EQ(r.record.GetQuality(), 92);
    // Writing pixels reaches the store in every mode.
    const uint8_t six[6] = {9, 8, 7, 6, 5, 4};
    ASSERT_TRUE(r.record.WritePixels(36, 0, six, 6));
    EXPECT_EQ(r.record.GetPixelAddress(36, 0, 1)[5], 4);
    EXPECT_FALSE(r.record.WritePixels(36, 0, six, 7 + r.record.GetRowLength() * 21));
  }
}

// A new record without pixels reads back all zero in every mode, also when
// the same record held other bytes just before (the heap is likely to hand
// back the block just freed).
TEST(ImageData, NewRecordWithoutPixelsIsZero) {
  for (const int32_t mode : {CImageData::kHeap, CImageData::kMapped, CImageData::kTemporaryFile}) {
    NumberedRecord r(mode, kImageRgb16, 301, 97, FALSE);
    ASSERT_TRUE(r.created) << mode;
    for (int pass = 0; pass < 2; ++pass) {
      // Dirty every row, then make the record anew of the same size.
      for (int32_t y = 0; y < 97; ++y) std::memset(r.record.GetRowAddress(y), 0xA5, r.record.GetRowLength());
      ASSERT_TRUE(r.record.Create(mode, {301, 97}, kImageRgb16, FALSE, nullptr, nullptr, 96, 96, 100, FALSE));
      const std::vector<uint8_t> zero(r.record.GetRowLength(), 0);
      for (int32_t y = 0; y < 97; ++y) {
        const uint8_t* row = r.record.ReadRow(y);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(std::memcmp(row, zero.data(), zero.size()), 0) << mode << " pass " << pass << " row " << y;
      }
    }
  }
}

TEST(ImageData, CreateFreeAndRefusals) {
  CImageData r;
  EXPECT_FALSE(r.IsValid());
  ASSERT_TRUE(r.Create(CImageData::kHeap, {1, 1}, kImageBgr8, TRUE, nullptr, nullptr, 96, 96, 100, FALSE));
  EXPECT_EQ(r.GetRowLength(), 4u);
  ASSERT_TRUE(r.Create(CImageData::kHeap, {1, 1}, kImageBgr8, TRUE, nullptr, nullptr, 96, 96, 100, TRUE));
  EXPECT_EQ(r.GetRowLength(), 3u);
  EXPECT_EQ(r.GetBits()[0], 0);
  // An unknown mode or type, or no size, makes no record.
  EXPECT_FALSE(r.Create(3, {4, 4}, kImageBgr8, TRUE, nullptr, nullptr, 96, 96, 100, FALSE));
  EXPECT_FALSE(r.IsValid());
  EXPECT_EQ(r.GetRowLength(), 0u);
  EXPECT_FALSE(r.Create(CImageData::kHeap, {4, 4}, 19, TRUE, nullptr, nullptr, 96, 96, 100, FALSE));
  EXPECT_FALSE(r.Create(CImageData::kHeap, {4, 0}, kImageBgr8, TRUE, nullptr, nullptr, 96, 96, 100, FALSE));
  // A colour table for the palette types, copied when given.
  RGBQUAD table[16];
  for (int i = 0; i < 16; ++i) table[i] = {uint8_t(i), 0, 0, 0};
  ASSERT_TRUE(r.Create(CImageData::kTemporaryFile, {5, 5}, 4, FALSE, nullptr, table, 96, 96, 100, FALSE));
  EXPECT_EQ(r.GetPaletteCount(), 16);
  RGBQUAD out[20] = {};
  ASSERT_TRUE(r.GetPalette(out, 20));
  EXPECT_EQ(out[15].rgbBlue, 15);
  const CString path = r.FileStore().GetPath();
  r.Free();
  EXPECT_FALSE(r.IsValid());
  EXPECT_EQ(r.GetType(), 4);
  EXPECT_EQ(r.GetStorageMode(), CImageData::kTemporaryFile);
  EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(r.GetPalette(out, 20));
}

TEST(ImageData, CopyPixelsBetweenStores) {
  NumberedRecord heap(CImageData::kHeap, kImageGray16, 40, 30, TRUE);
  CImageData file, mapped, other;
  ASSERT_TRUE(file.Create(CImageData::kTemporaryFile, {40, 30}, kImageGray16, FALSE, nullptr, nullptr, 96, 96, 100, TRUE));
  ASSERT_TRUE(mapped.Create(CImageData::kMapped, {40, 30}, kImageGray16, TRUE, nullptr, nullptr, 96, 96, 100, FALSE));
  ASSERT_TRUE(heap.record.CopyPixelsTo(file));
  ASSERT_TRUE(file.CopyPixelsTo(mapped));
  for (int32_t y = 0; y < 30; ++y) {
    EXPECT_EQ(std::memcmp(file.GetRowAddress(y), heap.record.GetRowAddress(y), 80), 0);
    EXPECT_EQ(std::memcmp(mapped.GetRowAddress(y), heap.record.GetRowAddress(y), 80), 0);
  }
  EXPECT_TRUE(heap.record.CopyPixelsTo(heap.record));
  ASSERT_TRUE(other.Create(CImageData::kHeap, {40, 31}, kImageGray16, TRUE, nullptr, nullptr, 96, 96, 100, FALSE));
  EXPECT_FALSE(heap.record.CopyPixelsTo(other));
  CImageData empty;
  EXPECT_FALSE(empty.CopyPixelsTo(other));
}

TEST(ImageData, PackedDibOfEachScannedType) {
  struct Case {
    int32_t type;
    int32_t bits;
    int32_t colours;
  };
  for (const Case& c : {Case{kImageGray16, 8, 256}, Case{kImageRgb16, 24, 0}, Case{kImageBgr16, 24, 0},
                        Case{kImageRgb8, 24, 0}, Case{kImageGray8, 8, 256}}) {
    CImageData r;
    ASSERT_TRUE(r.Create(CImageData::kTemporaryFile, {3, 2}, c.type, FALSE, nullptr, nullptr, 96.0f, 300.0f, 100, FALSE));
    // Top row: sample values that tell the bytes apart.
    uint8_t* top = r.GetRowAddress(0);
    for (int i = 0; i < 18; ++i) top[i] = uint8_t(0x10 + i);
    HGLOBAL h = r.CreatePackedDib();
    ASSERT_NE(h, nullptr);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    EXPECT_EQ(tvx::LoadLE32(p), 40u);
    EXPECT_EQ(int32_t(tvx::LoadLE32(p + 8)), 2);
    EXPECT_EQ(tvx::LoadLE16(p + 14), c.bits);
    EXPECT_EQ(tvx::LoadLE32(p + 24), 3779u);
    EXPECT_EQ(tvx::LoadLE32(p + 28), 11811u);
    const uint8_t* table = p + 40;
    if (c.colours) {
      EXPECT_EQ(table[4 * 200 + 1], 200);  // the grey ramp
    }
    const uint32_t stride = DibStride(3, c.bits);
    EXPECT_EQ(GlobalSize(h), 40 + 4u * c.colours + stride * 2);
    // The top row of the record is the last row of the bitmap.
    const uint8_t* last = table + 4 * c.colours + stride;
    switch (c.type) {
      case kImageGray16: EXPECT_EQ(last[0], 0x11); EXPECT_EQ(last[2], 0x15); break;
      case kImageRgb16: EXPECT_EQ(last[0], 0x15); EXPECT_EQ(last[2], 0x11); break;
      case kImageBgr16: EXPECT_EQ(last[0], 0x11); EXPECT_EQ(last[2], 0x15); break;
      case kImageRgb8: EXPECT_EQ(last[0], 0x12); EXPECT_EQ(last[2], 0x10); break;
      default: EXPECT_EQ(last[0], 0x10); EXPECT_EQ(last[2], 0x12); break;
    }
    GlobalUnlock(h);
    GlobalFree(h);
  }
}

TEST(ImageData, EngineStagesGiveIdenticalBytesInEveryStore) {
  CCorrection c;
  c.m_contrast = 25;
  c.m_balanceRed = -15;
  c.m_hue = 30;
  c.m_saturation = 20;
  c.m_selective[kGroupGreen] = {10, 20, 0, 5};
  ToneLut lut;
  BuildCorrectionLut(true, lut, 110, c);
  for (const int32_t type : {kImageRgb16, kImageRgb8, kImageGray16}) {
    std::vector<std::vector<uint8_t>> results;
    for (const int32_t mode : {CImageData::kHeap, CImageData::kMapped, CImageData::kTemporaryFile}) {
      NumberedRecord r(mode, type, 301, 67, FALSE);
      ASSERT_TRUE(r.created);
      ASSERT_TRUE(ApplyLutToImage(r.record, r.record, lut));
      ASSERT_TRUE(ApplyHueSaturationToImage(r.record, r.record, c.m_hue, c.m_saturation, c.m_lightness, FALSE));
      ASSERT_TRUE(ApplySelectiveColorToImage(r.record, c));
      ASSERT_EQ(UnsharpMaskImage({170, 14, 2, 16}, r.record), 1);
      std::vector<uint8_t> bytes;
      for (int32_t y = 0; y < 67; ++y) {
        const uint8_t* row = r.record.GetRowAddress(y);
        bytes.insert(bytes.end(), row, row + r.record.GetRowLength());
      }
      results.push_back(bytes);
    }
    EXPECT_EQ(results[0], results[1]) << type;
    EXPECT_EQ(results[0], results[2]) << type;
  }
}

}  // namespace

namespace {

TEST(MappedBuffer, EngineThroughMovingWindows) {
  // A record larger than one window, in a section reached only through
  // windows: the same bytes as on the heap.
  CMappedBuffer probe;
  const ImageLayout l = ImageLayout::Make(kImageRgb16, 1500, int32_t(probe.WindowUnit() / 9000 + 40), false, false);
  CMappedBuffer windowed;
  ASSERT_TRUE(windowed.Create(size_t(l.ImageBytes()), false));
  CHeapBuffer heap(size_t(l.ImageBytes()));
  const ImageRef a{&windowed, l}, b{&heap, l};
  for (int32_t y = 0; y < l.height; ++y) {
    uint8_t* row = a.Row(y);
    for (uint32_t i = 0; i < l.rowLength; ++i) row[i] = uint8_t(i * 3 + y * 5 + (i >> 4));
    std::memcpy(b.Row(y), row, l.rowLength);
  }
  ToneLut lut;
  lut.SetIdentity();
  for (int i = 0; i < 256; ++i) lut.table[kToneGreen][i] = 255 - i;
  for (const ImageRef* r : {&a, &b}) {
    ASSERT_TRUE(ApplyLutToImage(*r, *r, lut));
    ASSERT_EQ(UnsharpMaskImage({150, 10, 2, 16}, *r), 1);
  }
  for (int32_t y = 0; y < l.height; ++y) ASSERT_EQ(std::memcmp(a.Row(y), b.Row(y), l.rowLength), 0) << y;
}

}  // namespace
