// Reading and writing bitmaps: BMP files, device-bitmap records and packed
// bitmaps in memory. Every header is checked against what follows it
// before anything is made, so a damaged cache file or stream is refused and
// leaves the bitmap empty.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "BitmapHeaders.h"
#include "ByteOrder.h"
#include "Dib.h"
#include "DibInternal.h"
#include "Exceptions.h"
#include "FileReading.h"
#include "GdiGuards.h"
#include "Handles.h"
#include "ImageTypes.h"

namespace {

// Carries a checked header from ReadInfoHeader to CreateSection, with the byte counts the readers
// need to find and copy the table and the pixels.
struct DibLayout {
  BitmapInfo256 info{};
  size_t tableBytes = 0;  // colour table, or the three masks of bit fields
  uint64_t imageBytes = 0;
};

// The 40-byte info header; false for one this program cannot hold or that
// contradicts itself.
bool ReadInfoHeader(const uint8_t* bytes, DibLayout& out) {
  BitmapLayout layout;
  if (!ReadBitmapInfoHeader(bytes, layout)) return false;
  const BitmapInfoFields& f = layout.header;
  BITMAPINFOHEADER& h = out.info.header;
  h.biSize = f.size;
  h.biWidth = f.width;
  h.biHeight = f.height;
  h.biPlanes = f.planes;
  h.biBitCount = f.bitCount;
  h.biCompression = f.compression;
  h.biSizeImage = f.sizeImage;
  h.biXPelsPerMeter = f.xPelsPerMeter;
  h.biYPelsPerMeter = f.yPelsPerMeter;
  h.biClrUsed = f.clrUsed;
  h.biClrImportant = f.clrImportant;
  out.tableBytes = layout.tableBytes;
  out.imageBytes = layout.imageBytes;
  return true;
}

}  // namespace

// The force flag skips only the test of the extension; the header checks in ReadBmpBody still
// apply.
BOOL CDib::LoadFromFile(const char* path, BOOL force) {
  const char* dot = path ? std::strrchr(path, '.') : nullptr;
  // The length of 4 admits exactly three letters after the last dot: "a.BMP" passes, "a.bmp.tmp"
  // does not. The casts keep tolower from getting a negative value for characters above 127.
  const bool bmp = dot && std::strlen(dot) == 4 && std::tolower(uint8_t(dot[1])) == 'b' &&
                   std::tolower(uint8_t(dot[2])) == 'm' && std::tolower(uint8_t(dot[3])) == 'p';
  // Returns before Empty, so a refused name keeps the current bitmap; a failure after this point
  // leaves none.
  if (!path || (!bmp && !force)) return FALSE;
  Empty();
  // Through the checked reader, not the system's loader: a file whose
  // headers promise more pixels than it holds (cut short, a huge width) is
  // refused here instead of being read past its end when it is drawn.
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) return FALSE;
  try {
    return ReadBmpBody(file, 0);
  } catch (const CException&) {
    // The exception may come after the section was made, so the partly filled bitmap is dropped.
    Empty();
    return FALSE;
  }
}

// Reads from the file's current position, which need not be 0. A valid BMP file header decides the
// format; without one the same bytes are tried as a device-bitmap record.
BOOL CDib::Read(CFile& file) {
  Empty();
  try {
    const ULONGLONG start = file.GetPosition();
    uint8_t fileHeader[kBitmapFileHeaderBytes];
    uint64_t pixelsAt = 0;
    // This is only a probe: ReadBmpBody goes back to start and reads the header again. Once the
    // header matches, a damaged body fails and is not retried as a record.
    if (ReadFully(file, fileHeader, sizeof fileHeader) == sizeof fileHeader && ReadBitmapFileHeader(fileHeader, pixelsAt))
      return ReadBmpBody(file, start);
    // The probe has moved the position, and ReadDdb reads its record from the current one.
    file.Seek(LONGLONG(start), CFile::begin);
    return ReadDdb(file, start);
  } catch (const CException&) {
    Empty();
    return FALSE;
  }
}

BOOL CDib::ReadBmpBody(CFile& file, ULONGLONG start) {
  // The file header (its offset of the pixels), then the info header and
  // the table that follow it.
  file.Seek(LONGLONG(start), CFile::begin);
  uint8_t fileHeader[kBitmapFileHeaderBytes];
  uint8_t infoBytes[kBitmapInfoHeaderBytes];
  DibLayout layout;
  uint64_t pixelsAt = 0;
  // The order of these tests matters: ReadInfoHeader sets tableBytes, which the last read uses as
  // its length.
  if (ReadFully(file, fileHeader, sizeof fileHeader) != sizeof fileHeader ||
      !ReadBitmapFileHeader(fileHeader, pixelsAt) ||
      ReadFully(file, infoBytes, sizeof infoBytes) != sizeof infoBytes || !ReadInfoHeader(infoBytes, layout) ||
      ReadFully(file, layout.info.colors, layout.tableBytes) != layout.tableBytes)
    return FALSE;
  // Only the two sizes are filled in for the fit test; the header fields keep their defaults.
  BitmapLayout checked;
  checked.tableBytes = layout.tableBytes;
  checked.imageBytes = layout.imageBytes;
  // The pixel offset counts from start, so the length it is held against must as well. The test
  // runs before any section is made.
  if (!BitmapPixelsFit(pixelsAt, checked, file.GetLength() - start)) return FALSE;
  void* bits = nullptr;
  if (!CreateSection(layout.info.Get(), &bits)) return FALSE;
  // The file may leave a gap between table and pixels, so the offset from the file header decides
  // where to read.
  file.Seek(LONGLONG(start + pixelsAt), CFile::begin);
  if (ReadFully(file, bits, layout.imageBytes) != layout.imageBytes) {
    Empty();
    return FALSE;
  }
  BuildPalette();
  return TRUE;
}

BOOL CDib::ReadDdb(CFile& file, ULONGLONG start) {
  uint8_t record[kDeviceBitmapRecordBytes];
  if (ReadFully(file, record, sizeof record) != sizeof record) return FALSE;
  DeviceBitmapLayout d;
  // The record is checked against the bytes left from start, itself included, before its size is
  // used to allocate the buffer.
  if (!ReadDeviceBitmapRecord(record, file.GetLength() - start, d)) return FALSE;
  std::vector<uint8_t> data(static_cast<size_t>(d.bytes));
  if (ReadFully(file, data.data(), d.bytes) != d.bytes) return FALSE;
  return CreateDdb(d.width, d.height, int32_t(d.planes), int32_t(d.bits), data.data());
}

// A packed bitmap has no file header and so no pixel offset: the pixels follow the table directly.
// With a 1024-byte table they start at 40 + 1024 = 1064.
BOOL CDib::ReadPackedDib(const uint8_t* bytes, size_t size) {
  Empty();
  DibLayout layout;
  if (!bytes || size < kBitmapInfoHeaderBytes || !ReadInfoHeader(bytes, layout)) return FALSE;
  // The sizes are unsigned, so the first test must pass before the second subtracts tableBytes;
  // otherwise the difference would wrap to a huge number. Adding the sizes up instead could
  // overflow.
  if (layout.tableBytes > size - kBitmapInfoHeaderBytes ||
      layout.imageBytes > size - kBitmapInfoHeaderBytes - layout.tableBytes)
    return FALSE;
  std::memcpy(layout.info.colors, bytes + kBitmapInfoHeaderBytes, layout.tableBytes);
  void* bits = nullptr;
  if (!CreateSection(layout.info.Get(), &bits)) return FALSE;
  std::memcpy(bits, bytes + kBitmapInfoHeaderBytes + layout.tableBytes, size_t(layout.imageBytes));
  BuildPalette();
  return TRUE;
}

BOOL CDib::ReadFromGlobal(HGLOBAL block) {
  Empty();
  // GlobalSize may report more than was asked for, so the size serves as an upper limit, not as
  // the exact length.
  const SIZE_T size = block ? GlobalSize(block) : 0;
  if (size == 0) return FALSE;
  // The lock has to last until ReadPackedDib returns; the pixels are copied into the section, so
  // the block is not needed afterwards.
  CGlobalLock lock(block);
  return lock.Bytes() ? ReadPackedDib(lock.Bytes(), size) : FALSE;
}

// A DIB section is written as a BMP file, any other bitmap as a device-bitmap record followed by
// its rows. Read tells the two apart again.
BOOL CDib::WriteBmp(CFile& file, float dotsPerInch) const {
  try {
    DIBSECTION section;
    if (GetSection(section)) {
      const BITMAPINFOHEADER& h = section.dsBmih;
      const int32_t colors = ColorCount();
      const bool bitFields = h.biCompression == BI_BITFIELDS;
      const uint32_t tableBytes = bitFields ? 12 : 4 * uint32_t(colors);
      // A top-down section has a negative height: the size needs its magnitude, while the header
      // below stores the signed value so that the row order is kept.
      const uint64_t imageBytes = DibImageSize(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, h.biBitCount);
      std::vector<uint8_t> head;
      tvx::ByteWriter w(head);
      // Little-endian order puts the bytes "BM" at the start of the file.
      w.LE16(0x4D42);
      w.LE32(uint32_t(imageBytes + tableBytes + 54));
      w.LE16(0);
      w.LE16(0);
      // Offset of the pixels: 14 bytes of file header, 40 of info header, then the table. With 256
      // colours that is 54 + 1024 = 1078.
      w.LE32(tableBytes + 54);
      w.LE32(40);
      w.LE32(uint32_t(h.biWidth));
      w.LE32(uint32_t(h.biHeight));
      w.LE16(1);
      w.LE16(h.biBitCount);
      w.LE32(h.biCompression);
      w.LE32(uint32_t(imageBytes));
      // The caller's resolution is written for both axes in place of the section's own.
      const int32_t ppm = PixelsPerMetre(dotsPerInch);
      w.LE32(uint32_t(ppm));
      w.LE32(uint32_t(ppm));
      w.LE32(h.biClrUsed);
      w.LE32(h.biClrImportant);
      if (bitFields) {
        for (const DWORD mask : section.dsBitfields) w.LE32(mask);
      } else if (colors) {
        RGBQUAD table[256] = {};
        // GetDIBColorTable reads from the section selected into the device context, hence the
        // temporary one.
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
      // Pending GDI drawing must reach the section before its memory is written out directly.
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
    // The row length that went into the record also sizes the buffer, so both agree when the file
    // is read back.
    std::vector<uint8_t> data(size_t(bm.bmWidthBytes) * size_t(bm.bmHeight));
    GetBitmapBits(DWORD(data.size()), data.data());
    file.Write(record.data(), UINT(record.size()));
    file.Write(data.data(), UINT(data.size()));
    return TRUE;
  } catch (const CFileException&) {
    // Bytes written before the failure stay in the file; exceptions of other types go on to the
    // caller.
    return FALSE;
  }
}
