/*
 * Keeps a frame's samples in a file of its own and moves them through short-lived memory mappings.
 * WriteRawStore and ReadRawStore each ask MapRawStore for a view of exactly the bytes to move,
 * copy them, and let the view's destructor unmap. RawStoreHolds checks the file's length without
 * mapping it.
 */
#include "RawStore.h"

#include <cstdio>
#include <cstring>

#include "MappedView.h"
#include "PrefsFile.h"
#include "Win32Handle.h"

namespace tvx::scanlib {
namespace {

uint64_t AllocationGranularity() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwAllocationGranularity ? info.dwAllocationGranularity : 65536;
}

}  // namespace

bool RawStorePath(int16_t frame, std::string* path) {
  std::string folder;
  if (!PrefsFolder(&folder)) return false;
  folder += "\\Simulation";
  if (!MakeFolder(folder)) return false;
  char name[32];
  // At least two digits: frame 7 gives Simu07.raw, frame 123 gives Simu123.raw.
  std::snprintf(name, sizeof name, "\\Simu%02d.raw", int(frame));
  *path = folder + name;
  return true;
}

RawStoreView::~RawStoreView() {
  if (base_) UnmapViewOfFile(base_);
}

RawStoreView* MapRawStore(int16_t frame, uint64_t offset, size_t length, bool write,
                          RawStoreView* view) {
  std::string path;
  if (!length || !RawStorePath(frame, &path)) return nullptr;
  // Share mode 0: the open fails while another handle to the file is open, and the caller gets
  // null.
  Win32Handle file(CreateFileA(path.c_str(), write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                               0, nullptr, write ? OPEN_ALWAYS : OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return nullptr;
  const uint64_t end = offset + length;
  if (!write) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size) || uint64_t(size.QuadPart) < end) return nullptr;
  }
  // A mapping as long as the transfer's end extends the file when writing.
  Win32Handle mapping(CreateFileMappingA(file.get(), nullptr, write ? PAGE_READWRITE : PAGE_READONLY,
                                         DWORD(end >> 32), DWORD(end), nullptr));
  if (!mapping.valid()) return nullptr;
  // With a granularity of 65536, offset 100000 gives start 65536, and data_ lies 34464 bytes into
  // the view. base_ keeps the view's real start, which UnmapViewOfFile needs.
  const uint64_t start = offset - offset % AllocationGranularity();
  void* base = MapPlacedView(mapping.get(), write ? FILE_MAP_WRITE : FILE_MAP_READ, start, SIZE_T(end - start));
  if (!base) return nullptr;
  // The view stays usable after the file and mapping handles go out of scope, since Windows keeps
  // the mapping alive until its last view is unmapped.
  view->base_ = base;
  view->data_ = static_cast<uint8_t*>(base) + (offset - start);
  return view;
}

int32_t WriteRawStore(const void* source, size_t length, uint64_t offset, int16_t frame) {
  RawStoreView view;
  if (!MapRawStore(frame, offset, length, true, &view)) return -1;
  std::memcpy(view.data(), source, length);
  return 0;
}

int32_t ReadRawStore(void* destination, size_t length, uint64_t offset, int16_t frame) {
  RawStoreView view;
  if (!MapRawStore(frame, offset, length, false, &view)) return -1;
  std::memcpy(destination, view.data(), length);
  return 0;
}

bool RawStoreHolds(int16_t frame, uint64_t length) {
  std::string path;
  if (!RawStorePath(frame, &path)) return false;
  // Shared for reading, so other readers do not make this check fail.
  Win32Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size;
  return file.valid() && GetFileSizeEx(file.get(), &size) && uint64_t(size.QuadPart) >= length;
}

}  // namespace tvx::scanlib
