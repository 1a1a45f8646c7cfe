// Views of file mappings placed so that the system can map a large page-cache
// block of the file with one page fault: the view's address agrees with its
// file offset modulo 2 MB.
//
// A view is otherwise mapped page by page on first touch. A whole-frame work
// file (some 250 MB) written through its moving view took some sixty
// thousand page faults that way, each costly on a virtual machine; placed
// alike, the same bytes take a few thousand. The view holds the same bytes
// either way: where no such place is free, the system places it.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tvx::scanlib {

// Blocks of the file the system may keep in memory as one, and so the
// alignment a view's address takes against its file offset.
constexpr uint64_t kViewPlacementAlignment = 2ull << 20;

// MapViewOfFile of `bytes` from file offset `start` (a multiple of the
// allocation granularity), at an address congruent to `start` modulo
// kViewPlacementAlignment when one is free. Released with UnmapViewOfFile;
// null when the view cannot be made.
void* MapPlacedView(HANDLE mapping, DWORD access, uint64_t start, SIZE_T bytes);

}  // namespace tvx::scanlib
