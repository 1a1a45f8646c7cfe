/*
 * Hands out 32-byte aligned blocks cut from larger heap blocks, and builds two- and three-level
 * pointer arrays on top of them. Align stores the distance back to the heap start in the byte
 * before each block, and LumoFree reads it, so these blocks must never go to std::free directly.
 * The array builders check their size products before allocating anything, and their free
 * functions find the data through element 0 of each level.
 */
#include "LumoAlloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kAlignment = 32;

// Multiplies sizes, false when the product does not fit.
bool Product(size_t a, size_t b, size_t* out) {
  // Dividing the limit by a tests for overflow without performing it.
  if (a != 0 && b > std::numeric_limits<size_t>::max() / a) return false;
  *out = a * b;
  return true;
}

void* Align(void* raw) {
  if (raw == nullptr) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  // Strictly above the heap block's start, so there is always a byte for the
  // distance.
  const uintptr_t aligned = (start + kAlignment) & ~(uintptr_t(kAlignment) - 1);
  auto* block = reinterpret_cast<uint8_t*>(aligned);
  // The distance is 1 to 32 and so fits a byte: a heap start of 4096 gives 4128 and stores 32.
  block[-1] = static_cast<uint8_t>(aligned - start);
  return block;
}

}  // namespace

void* LumoMalloc(size_t size) {
  // Leaves room for the padding; otherwise size + kAlignment could wrap to a tiny allocation.
  if (size > std::numeric_limits<size_t>::max() - kAlignment) return nullptr;
  return Align(std::malloc(size + kAlignment));
}

void* LumoCalloc(size_t count, size_t size) {
  size_t bytes;
  if (!Product(count, size, &bytes) || bytes > std::numeric_limits<size_t>::max() - kAlignment) {
    return nullptr;
  }
  return Align(std::calloc(bytes + kAlignment, 1));
}

void LumoFree(void* block) {
  if (block == nullptr) return;
  auto* b = static_cast<uint8_t*>(block);
  std::free(b - b[-1]);
}

// The pointer arrays always have room for element 0, which is how the free
// functions find the blocks below them, even for zero rows or planes.
static inline size_t AtLeastOne(size_t n) { return n == 0 ? 1 : n; }

void** LumoAlloc2D(size_t rows, size_t rowBytes) {
  size_t pointerBytes, dataBytes;
  if (!Product(AtLeastOne(rows), sizeof(void*), &pointerBytes) ||
      !Product(rows, rowBytes, &dataBytes)) {
    return nullptr;
  }
  auto** array = static_cast<void**>(LumoMalloc(pointerBytes));
  if (array == nullptr) return nullptr;
  auto* data = static_cast<uint8_t*>(LumoMalloc(dataBytes));
  if (data == nullptr) {
    LumoFree(array);
    return nullptr;
  }
  array[0] = data;
  for (size_t i = 1; i < rows; ++i) array[i] = data + i * rowBytes;
  return array;
}

void LumoFree2D(void** array) {
  if (array == nullptr) return;
  // Element 0 must still hold the pointer set by LumoAlloc2D; reordering the row pointers would
  // free the wrong address. It is read before the array itself is released.
  LumoFree(array[0]);
  LumoFree(array);
}

void*** LumoAlloc3D(size_t planes, size_t rows, size_t rowBytes) {
  size_t planeBytes, pointerCount, pointerBytes, dataBytes, rowStride;
  if (!Product(AtLeastOne(planes), sizeof(void**), &planeBytes) ||
      !Product(planes, rows, &pointerCount) ||
      !Product(AtLeastOne(pointerCount), sizeof(void*), &pointerBytes) ||
      !Product(pointerCount, rowBytes, &dataBytes) || !Product(planes, rowBytes, &rowStride)) {
    return nullptr;
  }
  auto*** array = static_cast<void***>(LumoMalloc(planeBytes));
  auto** rowPointers = static_cast<void**>(LumoMalloc(pointerBytes));
  auto* data = static_cast<uint8_t*>(LumoMalloc(dataBytes));
  // LumoFree ignores null, so one branch cleans up whichever allocations succeeded.
  if (array == nullptr || rowPointers == nullptr || data == nullptr) {
    LumoFree(data);
    LumoFree(rowPointers);
    LumoFree(array);
    return nullptr;
  }
  array[0] = rowPointers;
  rowPointers[0] = data;
  for (size_t i = 0; i < planes; ++i) {
    array[i] = rowPointers + i * rows;
    for (size_t j = 0; j < rows; ++j) {
      // With 2 planes and rows of 16 bytes, rowStride is 32, so row 2 of plane 1 starts at byte
      // 80.
      array[i][j] = data + j * rowStride + i * rowBytes;
    }
  }
  return array;
}

void LumoFree3D(void*** array) {
  if (array == nullptr) return;
  // Innermost level first, since each address is read from the level above.
  LumoFree(array[0][0]);
  LumoFree(array[0]);
  LumoFree(array);
}
