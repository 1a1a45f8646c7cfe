// The library's heap: the standard allocator of the library's own runtime,
// so that blocks the library allocates are freed by the library too.
#include <cstdlib>

#include "DVEXLib.h"

extern "C" {

void* TVX_CDECL DVEXMalloc(size_t size) { return std::malloc(size); }

void* TVX_CDECL DVEXFree(void* block) {
    if (block) std::free(block);
    return nullptr;
}

void* TVX_CDECL DVEXRealloc(void* block, size_t size) { return std::realloc(block, size); }

}  // extern "C"
