// Base of every object of the defect-removal library: objects live on the
// library's own heap (DVEXMalloc and DVEXFree), never on the caller's, and
// a failed allocation yields a null object instead of an exception, which
// must not cross the library boundary.
#pragma once

#include <cstddef>

#include "DVEXLib.h"

class CDVEXObject {
 public:
    CDVEXObject() = default;
    CDVEXObject(const CDVEXObject&) = delete;
    CDVEXObject& operator=(const CDVEXObject&) = delete;
    virtual ~CDVEXObject() = default;

    static void* operator new(std::size_t size) noexcept { return DVEXMalloc(size); }
    static void operator delete(void* block) noexcept { DVEXFree(block); }
};
