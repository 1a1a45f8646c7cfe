// The raw-data store: one file per frame,
// "<home>\Prefs\Simulation\Simu<frame>.raw", that keeps the frame's scan
// (an index scan's thumbnail) as 16-bit samples so that an unchanged frame
// can be delivered again without scanning. Rows of channels × width
// samples, top row first; the file grows as strips are written.
//
// Only the bytes of one transfer are mapped, from an offset rounded down to
// the system's allocation granularity: a late strip of a 16-bit whole
// frame lies some 250 MB into its file, and mapping everything before it
// would fail in a 32-bit process (and be slow everywhere).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tvx::scanlib {

// The store's file of a frame; false when the folders cannot be made.
bool RawStorePath(int16_t frame, std::string* path);

// A view of bytes [offset, offset + length) of a frame's store file.
class RawStoreView {
 public:
  RawStoreView() = default;
  ~RawStoreView();
  RawStoreView(const RawStoreView&) = delete;
  RawStoreView& operator=(const RawStoreView&) = delete;
  // The transfer's first byte; null when nothing is mapped.
  uint8_t* data() const { return data_; }

 private:
  friend RawStoreView* MapRawStore(int16_t frame, uint64_t offset, size_t length, bool write,
                                   RawStoreView* view);
  void* base_ = nullptr;
  uint8_t* data_ = nullptr;
};

// Maps the bytes of one transfer. Writing opens or creates the file and
// extends it to offset + length; reading maps only what the file holds.
// The view on success, else null.
RawStoreView* MapRawStore(int16_t frame, uint64_t offset, size_t length, bool write,
                          RawStoreView* view);

// 0, or -1 when the store cannot be mapped (reading: or is shorter).
int32_t WriteRawStore(const void* source, size_t length, uint64_t offset, int16_t frame);
int32_t ReadRawStore(void* destination, size_t length, uint64_t offset, int16_t frame);

// Whether the frame's store file is a file that holds at least `length`
// bytes and can be read.
bool RawStoreHolds(int16_t frame, uint64_t length);

}  // namespace tvx::scanlib
