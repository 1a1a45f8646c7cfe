// Reading and writing bitmaps: BMP files, device-bitmap records and packed
// bitmaps in memory. Every header is checked against what follows it
// before anything is made, so a damaged cache file or stream is refused and
// leaves the bitmap empty.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "Dib.h"
#include "DibInternal.h"
#include "Exceptions.h"
#include "FileReading.h"
#include "GdiGuards.h"
#include "Handles.h"
#include "ImageTypes.h"

namespace {

// No bitmap of this program comes near it; a header asking for more is
// damaged.
constexpr uint64_t kLargestImage = uint64_t(1) << 30;

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
constexpr size_t kBitmapRecordBytes = 24;  // BITMAP as 32-bit programs store it


struct DibLayout {
  BitmapInfo256 info{};
  size_t tableBytes = 0;  // colour table, or the three masks of bit fields
  uint64_t imageBytes = 0;
};

bool SupportedDepth(uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The 40-byte info header; false for one this program cannot hold or that
// contradicts itself.
bool ReadInfoHeader(const uint8_t* bytes, DibLayout& out) {
  tvx::ByteReader r(bytes, kInfoHeaderBytes);
  BITMAPINFOHEADER& h = out.info.header;
  h.biSize = r.LE32();
  h.biWidth = r.LE32s();
  h.biHeight = r.LE32s();
  h.biPlanes = r.LE16();
  h.biBitCount = r.LE16();
  h.biCompression = r.LE32();
  h.biSizeImage = r.LE32();
  h.biXPelsPerMeter = r.LE32s();
  h.biYPelsPerMeter = r.LE32s();
  h.biClrUsed = r.LE32();
  h.biClrImportant = r.LE32();
  if (!r.ok() || h.biSize != kInfoHeaderBytes || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biHeight == INT32_MIN || h.biPlanes != 1 || !SupportedDepth(h.biBitCount))
    return false;
  const bool bitFields = h.biCompression == BI_BITFIELDS;
  if (h.biCompression != BI_RGB && !(bitFields && (h.biBitCount == 16 || h.biBitCount == 32))) return false;
  // A palette bitmap cannot use more colours than its indices reach; a
  // deeper one keeps a table only of at most 256 entries.
  if (h.biBitCount <= 8 && h.biClrUsed > (1u << h.biBitCount)) return false;
  if (h.biClrUsed > 256) h.biClrUsed = 0;
  const uint32_t colors = h.biClrUsed ? h.biClrUsed : h.biBitCount <= 8 ? 1u << h.biBitCount : 0;
  out.tableBytes = bitFields ? 12 : 4 * size_t(colors);
  out.imageBytes = DibImageSize(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, h.biBitCount);
  if (out.imageBytes == 0 || out.imageBytes > kLargestImage) return false;
  h.biSizeImage = DWORD(out.imageBytes);
  return true;
}

}  // namespace

BOOL CDib::Read(CFile& file) {
  Empty();
  try {
    const ULONGLONG start = file.GetPosition();
    uint8_t fileHeader[kFileHeaderBytes];
    if (ReadFully(file, fileHeader, sizeof fileHeader) == sizeof fileHeader && tvx::LoadLE16(fileHeader) == 0x4D42)
      return ReadBmpBody(file, start);
    file.Seek(LONGLONG(start), CFile::begin);
    return ReadDdb(file, start);
  } catch (const CException&) {
    Empty();
    return FALSE;
  }
}

BOOL CDib::ReadBmpBody(CFile& file, ULONGLONG start) {
  // The file header's offset of the pixels, then the info header and the
  // table that follow it.
  file.Seek(LONGLONG(start) + 10, CFile::begin);
  uint8_t offsetField[4];
  uint8_t infoBytes[kInfoHeaderBytes];
  DibLayout layout;
  if (ReadFully(file, offsetField, 4) != 4 || ReadFully(file, infoBytes, sizeof infoBytes) != sizeof infoBytes ||
      !ReadInfoHeader(infoBytes, layout) ||
      ReadFully(file, layout.info.colors, layout.tableBytes) != layout.tableBytes)
    return FALSE;
  const uint64_t pixelsAt = tvx::LoadLE32(offsetField);
  const uint64_t length = file.GetLength() - start;
  if (pixelsAt < kFileHeaderBytes + kInfoHeaderBytes + layout.tableBytes || pixelsAt > length ||
      layout.imageBytes > length - pixelsAt)
    return FALSE;
  void* bits = nullptr;
  if (!CreateSection(layout.info.Get(), &bits)) return FALSE;
  file.Seek(LONGLONG(start + pixelsAt), CFile::begin);
  if (ReadFully(file, bits, layout.imageBytes) != layout.imageBytes) {
    Empty();
    return FALSE;
  }
  BuildPalette();
  return TRUE;
}

BOOL CDib::ReadDdb(CFile& file, ULONGLONG start) {
  uint8_t record[kBitmapRecordBytes];
  if (ReadFully(file, record, sizeof record) != sizeof record) return FALSE;
  tvx::ByteReader r(record, sizeof record);
  r.LE32();  // type
  const int32_t width = r.LE32s(), height = r.LE32s(), widthBytes = r.LE32s();
  const uint32_t planes = r.LE16(), bits = r.LE16();
  if (width <= 0 || height <= 0 || widthBytes <= 0 || planes != 1 || !SupportedDepth(bits)) return FALSE;
  // Device bitmaps keep rows in whole 16-bit words; anything else is not a
  // record this program wrote.
  if (uint64_t(widthBytes) != (uint64_t(width) * bits + 15) / 16 * 2) return FALSE;
  const uint64_t bytes = uint64_t(widthBytes) * uint64_t(height);
  const uint64_t length = file.GetLength() - start;
  if (bytes > kLargestImage || bytes > length - kBitmapRecordBytes) return FALSE;
  std::vector<uint8_t> data(static_cast<size_t>(bytes));
  if (ReadFully(file, data.data(), bytes) != bytes) return FALSE;
  return CreateDdb(width, height, int32_t(planes), int32_t(bits), data.data());
}

BOOL CDib::ReadPackedDib(const uint8_t* bytes, size_t size) {
  Empty();
  DibLayout layout;
  if (!bytes || size < kInfoHeaderBytes || !ReadInfoHeader(bytes, layout)) return FALSE;
  if (layout.tableBytes > size - kInfoHeaderBytes ||
      layout.imageBytes > size - kInfoHeaderBytes - layout.tableBytes)
    return FALSE;
  std::memcpy(layout.info.colors, bytes + kInfoHeaderBytes, layout.tableBytes);
  void* bits = nullptr;
  if (!CreateSection(layout.info.Get(), &bits)) return FALSE;
  std::memcpy(bits, bytes + kInfoHeaderBytes + layout.tableBytes, size_t(layout.imageBytes));
  BuildPalette();
  return TRUE;
}

BOOL CDib::ReadFromGlobal(HGLOBAL block) {
  Empty();
  const SIZE_T size = block ? GlobalSize(block) : 0;
  if (size == 0) return FALSE;
  CGlobalLock lock(block);
  return lock.Bytes() ? ReadPackedDib(lock.Bytes(), size) : FALSE;
}

BOOL CDib::WriteBmp(CFile& file, float dotsPerInch) const {
  try {
    DIBSECTION section;
    if (GetSection(section)) {
      const BITMAPINFOHEADER& h = section.dsBmih;
      const int32_t colors = ColorCount();
      const bool bitFields = h.biCompression == BI_BITFIELDS;
      const uint32_t tableBytes = bitFields ? 12 : 4 * uint32_t(colors);
      const uint64_t imageBytes = DibImageSize(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, h.biBitCount);
      std::vector<uint8_t> head;
      tvx::ByteWriter w(head);
      w.LE16(0x4D42);
      w.LE32(uint32_t(imageBytes + tableBytes + 54));
      w.LE16(0);
      w.LE16(0);
      w.LE32(tableBytes + 54);
      w.LE32(40);
      w.LE32(uint32_t(h.biWidth));
      w.LE32(uint32_t(h.biHeight));
      w.LE16(1);
      w.LE16(h.biBitCount);
      w.LE32(h.biCompression);
      w.LE32(uint32_t(imageBytes));
      const int32_t ppm = PixelsPerMetre(dotsPerInch);
      w.LE32(uint32_t(ppm));
      w.LE32(uint32_t(ppm));
      w.LE32(h.biClrUsed);
      w.LE32(h.biClrImportant);
      if (bitFields) {
        for (const DWORD mask : section.dsBitfields) w.LE32(mask);
      } else if (colors) {
        RGBQUAD table[256] = {};
        CMemoryDC dc;
        SelectObject(dc, m_hObject);
        GetDIBColorTable(dc, 0, UINT(colors), table);
        for (int32_t i = 0; i < colors; ++i) {
          w.U8(table[i].rgbBlue);
          w.U8(table[i].rgbGreen);
          w.U8(table[i].rgbRed);
          w.U8(0);
        }
      }
      GdiFlush();
      file.Write(head.data(), UINT(head.size()));
      file.Write(section.dsBm.bmBits, UINT(imageBytes));
      return TRUE;
    }
    BITMAP bm{};
    if (!GetBitmap(&bm)) return FALSE;
    std::vector<uint8_t> record;
    tvx::ByteWriter w(record);
    w.LE32(uint32_t(bm.bmType));
    w.LE32(uint32_t(bm.bmWidth));
    w.LE32(uint32_t(bm.bmHeight));
    w.LE32(uint32_t(bm.bmWidthBytes));
    w.LE16(bm.bmPlanes);
    w.LE16(bm.bmBitsPixel);
    w.LE32(0);  // the pointer field of the record: meaningless on disk
    std::vector<uint8_t> data(size_t(bm.bmWidthBytes) * size_t(bm.bmHeight));
    GetBitmapBits(GetSafeHandle(), LONG(data.size()), data.data());
    file.Write(record.data(), UINT(record.size()));
    file.Write(data.data(), UINT(data.size()));
    return TRUE;
  } catch (const CFileException&) {
    return FALSE;
  }
}
