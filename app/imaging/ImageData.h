// One scanned image of any size: its pixel type, geometry, resolution, an
// optional colour table and the pixels, held on the heap, in a mapped
// section of the paging file or in a temporary file. A final scan writes
// its rows into one, the correction engine and the unsharp mask work on it
// row by row (through Ref()), and the export host hands it to a plug-in.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ImageResampler.h"
#include "ImageRows.h"
#include "LargeBuffer.h"
#include "MappedBuffer.h"
#include "PixelStorage.h"

class CImageData {
public:
  enum StorageMode : int32_t { kHeap = 0, kMapped = 1, kTemporaryFile = 2 };

  // Heap mode, type 0, no pixels, 96 dpi, bottom-up, quality 100.
  CImageData();
  CImageData(const CImageData&) = delete;
  CImageData& operator=(const CImageData&) = delete;
  virtual ~CImageData();

  // Frees what the record held, takes the arguments and allocates; pixels
  // (in storage order) and palette are copied when given. TRUE on success;
  // on failure FALSE with a row length of 0, so the record is invalid.
  BOOL Create(int32_t mode, SIZE size, int32_t type, BOOL bottomUp, const void* pixels, const RGBQUAD* palette,
              float xResolution, float yResolution, int32_t quality, BOOL packed);
  // Makes the store of the current mode and the colour table.
  BOOL Allocate(const void* pixels, const RGBQUAD* palette);
  // Releases store and colour table (a temporary file is deleted) and
  // clears the geometry; mode, type, bottom-up and packed flags stay.
  void Free();
  BOOL IsValid() const;

  // Row y counted from the top; for the windowed stores valid until the
  // next access to the record.
  uint8_t* GetRowAddress(int32_t y);
  // The same row for reading only: a temporary file need not rewrite it.
  const uint8_t* ReadRow(int32_t y) { return Ref().ReadRow(y); }
  uint8_t* GetPixelAddress(int32_t x, int32_t y, int32_t count);
  // Copies bytes to (x, y) onwards in storage order; FALSE without a store
  // or when the bytes would run past the image.
  BOOL WritePixels(int32_t x, int32_t y, const void* source, size_t bytes);
  // The whole pixel block: the heap block, or the mapped section as one
  // view; null for the temporary file (or when no such view can be made).
  uint8_t* GetBits();
  // All pixels into a record of the same width, height, channels and
  // sample size; TRUE at once for the record itself.
  BOOL CopyPixelsTo(CImageData& other);
  // This record as a copy of a rectangle of the source (clipped to it): the
  // source's store kind, type and row order, 96 dpi, no colour table.
  BOOL CreateFromRect(CImageData& source, const RECT& rect);
  // Frees this record and takes the other's store and colour table as they
  // are; the other keeps its geometry but owns nothing any more.
  void TakeOver(CImageData& other);
  // 24 bits per pixel: TRUE at once when the record has that depth; types
  // 8, 10 and 18 become 16 (red first), 13 and 14 become 11. FALSE for an
  // invalid record, another depth or another type.
  BOOL ConvertToBitCount(int32_t bitsPerPixel);
  // This whole image scaled into the destination, already created at its
  // size with this type: mode 0 bilinear, 1 bicubic, any other nothing.
  // Throws CMemoryException when either record is not one block or the
  // resampler fails.
  void Resample(CImageData& destination, int32_t mode);
  // Copies min(count, entries of the type) colour-table entries.
  BOOL GetPalette(RGBQUAD* destination, int32_t count) const;
  void GetResolution(float& x, float& y) const {
    x = m_xResolution;
    y = m_yResolution;
  }
  size_t GetImageSize() const { return size_t(m_layout.rowLength) * size_t(std::max(m_layout.height, 0)); }
  int32_t GetPaletteCount() const { return GetImageTypeInfo(m_layout.type).paletteEntries; }
  // A bottom-up packed bitmap (info header, colour table, rows) in one
  // moveable global block for the caller; null when it cannot be made.
  HGLOBAL CreatePackedDib();

  // The record's rows for the correction engine; an empty store when
  // there is none.
  ImageRef Ref();
  const ImageLayout& Layout() const { return m_layout; }
  int32_t GetStorageMode() const { return m_mode; }
  int32_t GetType() const { return m_layout.type; }
  int32_t GetWidth() const { return m_layout.width; }
  int32_t GetHeight() const { return m_layout.height; }
  int32_t GetChannels() const { return m_layout.channels; }
  int32_t GetBitsPerSample() const { return m_layout.bitsPerSample; }
  int32_t GetBytesPerPixel() const { return m_layout.bytesPerPixel; }
  uint32_t GetRowLength() const { return m_layout.rowLength; }
  BOOL IsBottomUp() const { return m_layout.bottomUp; }
  BOOL IsPacked() const { return m_packed; }
  int32_t GetQuality() const { return m_quality; }
  void SetQuality(int32_t quality) { m_quality = quality; }
  CMappedBuffer& MappedStore() { return m_mapped; }
  CLargeBuffer& FileStore() { return m_large; }

  // The 40-byte info header and colour table of the record as a bitmap of
  // rows `stride` bytes long.
  void WriteDibHeader(uint8_t* p, uint32_t stride) const;

private:
  CPixelStorage* Storage();
  bool HasStore() const;

  int32_t m_mode = kHeap;
  CLargeBuffer m_large;
  CMappedBuffer m_mapped;
  std::unique_ptr<CHeapBuffer> m_heap;
  std::unique_ptr<RGBQUAD[]> m_palette;
  ImageLayout m_layout;
  float m_xResolution = 96.0f;
  float m_yResolution = 96.0f;
  int32_t m_quality = 100;
  BOOL m_packed = FALSE;
  CImageResampler m_resampler;
};

// The record as a BMP file (bottom-up, 1 to 24 bits) at the file's current
// position: file header, info header, colour table, rows from the bottom
// of the picture up. TRUE when every byte was written; FALSE on a file
// error (a full disk) or an invalid record.
BOOL WriteImageBmp(CImageData& record, CFile& file);
