// How an image record lays its rows out in its store, and row access to a
// record through its store. The correction engine works on records through
// this, so that it gives the same bytes whichever store holds them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ImageTypes.h"
#include "PixelStorage.h"

struct ImageLayout {
  int32_t type = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;
  int32_t bitsPerSample = 0;
  int32_t bytesPerPixel = 0;  // channels x bits per sample / 8, truncated
  uint32_t rowLength = 0;
  bool bottomUp = true;       // row 0 of the image is the last stored row

  // The layout of a record of this type and size; a row length of 0 when
  // the type is unknown or the size cannot be stored.
  static ImageLayout Make(int32_t type, int32_t width, int32_t height, bool bottomUp, bool packed);

  // Bytes of the whole image, 0 when it does not fit in 32 bits (the
  // stores address 32-bit offsets).
  uint64_t ImageBytes() const;
  int32_t StoredRow(int32_t y) const { return bottomUp ? height - 1 - y : y; }
  size_t RowOffset(int32_t y) const { return size_t(StoredRow(y)) * rowLength; }
  // Bytes of the pixels of one row, without padding.
  size_t PixelBytes() const { return (size_t(width) * channels * bitsPerSample + 7) / 8; }
};

// A record's rows: its layout and its store.
struct ImageRef {
  CPixelStorage* storage = nullptr;
  ImageLayout layout;

  bool IsValid() const;
  // Row y of the image (counted from the top), or null; for a windowed
  // store valid until the next access to the same store.
  uint8_t* Row(int32_t y) const;
  // The same row for reading only.
  const uint8_t* ReadRow(int32_t y) const;
  // Row by its position in the store.
  uint8_t* StoredRow(int32_t row) const;
  // count pixels from (x, y).
  uint8_t* Pixels(int32_t x, int32_t y, int32_t count) const;
  // Same width, height, channels and sample size.
  bool SameGeometry(const ImageRef& other) const;
  // Calls work(row) for every stored row, a band of about a megabyte at a
  // time through one pointer, so that a windowed store moves its window
  // once a band rather than once a row. For work done on each row in place,
  // whose order does not matter. False when a band cannot be reached.
  template <class Work>
  bool ForEachStoredRow(Work&& work) const;
  // Calls work(in, out) with each row of this record and the same row of
  // the destination; in place (the same store) through ForEachStoredRow.
  template <class Work>
  bool ForEachRowInto(const ImageRef& destination, Work&& work) const;
};

template <class Work>
bool ImageRef::ForEachStoredRow(Work&& work) const {
  if (!storage || !layout.rowLength) return false;
  const int32_t band = int32_t(std::max<uint32_t>(1, (uint32_t(1) << 20) / layout.rowLength));
  for (int32_t first = 0; first < layout.height; first += band) {
    const int32_t count = std::min(band, layout.height - first);
    uint8_t* rows = storage->GetPointer(size_t(first) * layout.rowLength, size_t(count) * layout.rowLength);
    if (!rows) return false;
    for (int32_t i = 0; i < count; ++i) work(rows + size_t(i) * layout.rowLength);
  }
  return true;
}

template <class Work>
bool ImageRef::ForEachRowInto(const ImageRef& destination, Work&& work) const {
  if (storage == destination.storage) return ForEachStoredRow([&](uint8_t* row) { work(row, row); });
  for (int32_t y = 0; y < layout.height; ++y) {
    const uint8_t* in = ReadRow(y);
    uint8_t* out = destination.Row(y);
    if (!in || !out) return false;
    work(in, out);
  }
  return true;
}
