// Reads the rows of an image handed to a plug-in, wherever the host keeps the
// pixels: one block in memory, a file mapping, or a temporary file. Rows are
// asked for in image order (row 0 at the top); the source turns that into the
// storage row the bottom-up flag names.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "ExportRequest.h"
#include "PixelFormat.h"

namespace tvx::exporters {

class PixelSource {
 public:
  // How much of a mapping or temporary file is held at once when the whole
  // store cannot be: large enough that rows are fetched in few calls, small
  // enough for a 32-bit process with a fragmented address space.
  static constexpr uint64_t kWindowBytes = 8u << 20;

  PixelSource() = default;
  // For tests of the windowed reading: a window of `windowBytes`, and a
  // mapping never mapped whole.
  PixelSource(uint64_t windowBytes, bool mapWhole)
      : windowBytes_(windowBytes), mapWhole_(mapWhole) {}
  PixelSource(const PixelSource&) = delete;
  PixelSource& operator=(const PixelSource&) = delete;
  ~PixelSource();

  // Checks the request's geometry against its format and its pixel store.
  // kExportOk, kExportBadArguments, kExportUnsupportedType or
  // kExportPixelsUnreadable.
  uint32_t Open(const ExportRequest& request);

  // Row y of the image, top row 0; null when the store cannot be read. The
  // pointer is valid until the next call.
  const uint8_t* Row(uint32_t y);

  const PixelFormat& format() const { return *format_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

 private:
  enum class Store { kPointer, kMapping, kFile };

  const uint8_t* MappedRow(uint64_t offset);
  const uint8_t* FileRow(uint64_t offset);
  void Unmap();

  uint64_t windowBytes_ = kWindowBytes;
  bool mapWhole_ = true;
  const PixelFormat* format_ = nullptr;
  Store store_ = Store::kPointer;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint64_t rowBytes_ = 0;
  bool bottomUp_ = false;
  const uint8_t* pixels_ = nullptr;

  HANDLE handle_ = nullptr;  // the host's; never closed here
  // Mapping: the whole view when it could be mapped, else a moving window.
  const uint8_t* view_ = nullptr;
  uint64_t viewStart_ = 0;
  uint64_t viewLength_ = 0;
  bool viewIsWhole_ = false;
  uint32_t granularity_ = 65536;

  // Temporary file: a band of rows read at once.
  std::vector<uint8_t> band_;
  uint64_t bandStart_ = 0;
  uint64_t bandLength_ = 0;
  uint64_t storeSize_ = 0;
};

}  // namespace tvx::exporters
