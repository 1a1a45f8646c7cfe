/*
 * Hands out pointers to single rows of a host image kept in memory, in a file mapping or in a
 * temporary file. Open has to succeed first: it fixes the geometry, picks one store and checks a
 * mapping or file against the bytes the rows span. Row then turns an image row into a byte offset
 * and passes it to the reader for that store. MappedRow and FileRow hold one stretch of the store
 * and replace it when the wanted row lies outside, which ends the life of pointers into the old
 * stretch.
 */
#include "PixelSource.h"

#include <algorithm>

namespace tvx::exporters {
namespace {

// Start of a window of `length` bytes that holds [offset, offset + need):
// forward from the row, or ending at it when rows are read backwards (the
// BMP writer reads a top-down image from its last row up).
uint64_t WindowStart(uint64_t offset, uint64_t need, uint64_t length, bool backwards) {
  if (!backwards) return offset;
  // With offset 900, need 100 and length 400 the window starts at 600 and ends with the row, so
  // the rows before it are already inside. A row ending at 300 would start below zero, hence the
  // 0.
  return offset + need > length ? offset + need - length : 0;
}

}  // namespace

PixelSource::~PixelSource() { Unmap(); }

// The cleared start and length make the next MappedRow miss and map afresh, reading forward.
void PixelSource::Unmap() {
  if (view_) UnmapViewOfFile(view_);
  view_ = nullptr;
  viewStart_ = viewLength_ = 0;
  viewIsWhole_ = false;
}

uint32_t PixelSource::Open(const ExportRequest& r) {
  format_ = FindPixelFormat(r.imageType);
  if (!format_) return kExportUnsupportedType;
  if (r.width <= 0 || r.height <= 0) return kExportBadArguments;
  if (r.channels != format_->channels || r.bitsPerSample != format_->bitsPerSample)
    return kExportBadArguments;
  width_ = uint32_t(r.width);
  height_ = uint32_t(r.height);
  bottomUp_ = r.bottomUp;
  uint64_t minRow = MinimumRowBytes(*format_, width_);
  // A row length of 0 means the records' usual 4-byte padding.
  rowBytes_ = r.rowBytes == 0 ? PaddedRowBytes(*format_, width_) : uint64_t(uint32_t(r.rowBytes));
  // A negative length has become a large positive rowBytes_ through the cast and would pass the
  // second test, so the sign is checked on the request itself.
  if (r.rowBytes < 0 || rowBytes_ < minRow) return kExportBadArguments;
  // Bytes the rows span: the last row need not carry its padding.
  uint64_t needed = rowBytes_ * (height_ - 1) + minRow;
  // Row offsets are added to pointers, so the whole span has to fit the address space of a 32-bit
  // process.
  if (needed > uint64_t(SIZE_MAX)) return kExportBadArguments;

  // The first store present wins: pointer, then mapping, then file. A bare pointer comes with no
  // length, so the host's block must span `needed` bytes.
  if (r.pixels) {
    store_ = Store::kPointer;
    pixels_ = static_cast<const uint8_t*>(r.pixels);
    return kExportOk;
  }
  if (r.mapping) {
    store_ = Store::kMapping;
    handle_ = r.mapping;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    granularity_ = info.dwAllocationGranularity;
    storeSize_ = r.mappingSize;
    if (storeSize_ == 0 && mapWhole_) {
      // No size given: map the whole section and take its size from the view.
      view_ = static_cast<const uint8_t*>(MapViewOfFile(handle_, FILE_MAP_READ, 0, 0, 0));
      if (!view_) return kExportPixelsUnreadable;
      MEMORY_BASIC_INFORMATION mbi;
      if (!VirtualQuery(view_, &mbi, sizeof(mbi))) return kExportPixelsUnreadable;
      storeSize_ = mbi.RegionSize;
      viewIsWhole_ = true;
      viewLength_ = storeSize_;
    }
    if (storeSize_ < needed) return kExportBadArguments;
    // Failure here is not an error: view_ stays null and MappedRow falls back to moving windows.
    if (!view_ && mapWhole_) {
      view_ = static_cast<const uint8_t*>(
          MapViewOfFile(handle_, FILE_MAP_READ, 0, 0, SIZE_T(storeSize_)));
      if (view_) {
        viewIsWhole_ = true;
        viewLength_ = storeSize_;
      }
    }
    return kExportOk;
  }
  if (r.tempFile) {
    store_ = Store::kFile;
    handle_ = r.tempFile;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) return kExportPixelsUnreadable;
    storeSize_ = uint64_t(size.QuadPart);
    if (storeSize_ < needed) return kExportBadArguments;
    return kExportOk;
  }
  return kExportBadArguments;
}

const uint8_t* PixelSource::Row(uint32_t y) {
  if (!format_ || y >= height_) return nullptr;
  // With 5 rows stored bottom-up, image row 0 is storage row 4.
  uint64_t storageRow = bottomUp_ ? height_ - 1 - y : y;
  uint64_t offset = storageRow * rowBytes_;
  switch (store_) {
    case Store::kPointer:
      return pixels_ + offset;
    case Store::kMapping:
      return MappedRow(offset);
    case Store::kFile:
      return FileRow(offset);
  }
  return nullptr;
}

const uint8_t* PixelSource::MappedRow(uint64_t offset) {
  uint64_t need = MinimumRowBytes(*format_, width_);
  if (view_ && offset >= viewStart_ && offset + need <= viewStart_ + viewLength_)
    return view_ + (offset - viewStart_);
  // Has to be worked out before Unmap, which clears both values it depends on.
  bool backwards = view_ && offset < viewStart_;
  Unmap();
  // The extra granularity leaves room for the bytes the start moves back when it is rounded below.
  uint64_t length = std::max(windowBytes_, need + granularity_);
  uint64_t start = WindowStart(offset, need, length, backwards);
  // MapViewOfFile accepts only offsets that are multiples of the allocation granularity: with
  // 65536, offset 9000000 becomes 8978432.
  start -= start % granularity_;
  // Rounding the start down must not lose the row's end.
  length = std::min(std::max(length, offset + need - start), storeSize_ - start);
  view_ = static_cast<const uint8_t*>(MapViewOfFile(
      handle_, FILE_MAP_READ, DWORD(start >> 32), DWORD(start), SIZE_T(length)));
  if (!view_) return nullptr;
  viewStart_ = start;
  viewLength_ = length;
  if (offset + need > start + length) return nullptr;
  return view_ + (offset - start);
}

const uint8_t* PixelSource::FileRow(uint64_t offset) {
  uint64_t need = MinimumRowBytes(*format_, width_);
  if (bandLength_ && offset >= bandStart_ && offset + need <= bandStart_ + bandLength_)
    return band_.data() + (offset - bandStart_);
  bool backwards = bandLength_ && offset < bandStart_;
  uint64_t length = std::max(windowBytes_, need);
  uint64_t start = WindowStart(offset, need, length, backwards);
  length = std::min(length, storeSize_ - start);
  // The band counts as empty until the read is complete, so a failed read cannot leave half-filled
  // bytes that a later call would take for a hit.
  bandLength_ = 0;
  band_.resize(size_t(length));
  uint64_t done = 0;
  while (done < length) {
    // The position travels with each read, so the place where the host left the file pointer does
    // not matter.
    OVERLAPPED at{};
    at.Offset = DWORD(start + done);
    at.OffsetHigh = DWORD((start + done) >> 32);
    DWORD chunk = DWORD(std::min<uint64_t>(length - done, 1u << 30));
    DWORD got = 0;
    // A short read just goes round again; zero bytes means the file ended early, and without that
    // test the loop would not finish.
    if (!ReadFile(handle_, band_.data() + done, chunk, &got, &at) || got == 0) return nullptr;
    done += got;
  }
  bandStart_ = start;
  bandLength_ = length;
  return band_.data() + (offset - start);
}

}  // namespace tvx::exporters
