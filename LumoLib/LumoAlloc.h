// Aligned allocation for kernel arrays: every block starts on a 32-byte
// boundary, which meets every kernel's alignment check.
#pragma once

#include <cstddef>

// A block of at least size bytes, or null. The distance to the heap block's
// start (1 to 32) is kept in the byte just before the returned address.
void* LumoMalloc(size_t size);
// As LumoMalloc for count x size bytes, zero-filled; null also when the
// product overflows.
void* LumoCalloc(size_t count, size_t size);
// Releases a block of LumoMalloc or LumoCalloc; null does nothing.
void LumoFree(void* block);

// rows pointers to rows of rowBytes, all in one data block; null (with
// nothing left allocated) when an allocation fails. Free with LumoFree2D.
void** LumoAlloc2D(size_t rows, size_t rowBytes);
void LumoFree2D(void** array);

// planes x rows row pointers over one data block in which the rows of all
// planes are interleaved: row j of plane i starts at (j x planes + i) x
// rowBytes. Null (nothing left allocated) when an allocation fails. Free with
// LumoFree3D.
void*** LumoAlloc3D(size_t planes, size_t rows, size_t rowBytes);
void LumoFree3D(void*** array);
