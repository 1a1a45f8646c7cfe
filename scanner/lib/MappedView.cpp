#include "MappedView.h"

namespace tvx::scanlib {

void* MapPlacedView(HANDLE mapping, DWORD access, uint64_t start, SIZE_T bytes) {
  const uintptr_t phase = uintptr_t(start % kViewPlacementAlignment);
  const SIZE_T room = bytes + SIZE_T(phase) + SIZE_T(kViewPlacementAlignment);
  // A free place is found by reserving room for the view and its alignment
  // and giving it back at once. Another thread may take the place in
  // between: then the view is placed again, and at last where the system
  // chooses.
  constexpr int kAttempts = 2;
  for (int attempt = 0; room > bytes && attempt < kAttempts; ++attempt) {
    void* probe = VirtualAlloc(nullptr, room, MEM_RESERVE, PAGE_NOACCESS);
    if (!probe) break;
    const uintptr_t aligned =
        (uintptr_t(probe) + uintptr_t(kViewPlacementAlignment) - 1) & ~uintptr_t(kViewPlacementAlignment - 1);
    VirtualFree(probe, 0, MEM_RELEASE);
    if (void* view = MapViewOfFileEx(mapping, access, DWORD(start >> 32), DWORD(start), bytes,
                                     reinterpret_cast<void*>(aligned + phase)))
      return view;
  }
  return MapViewOfFile(mapping, access, DWORD(start >> 32), DWORD(start), bytes);
}

}  // namespace tvx::scanlib
