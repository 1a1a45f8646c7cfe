#include "WorkBufferAlloc.h"

void* WorkBufferAlloc(uint8_t** cursor, int32_t* remaining, int32_t size, int32_t alignment) {
  if (size < 0) {
    return nullptr;  // would move the cursor backwards over handed-out blocks
  }
  uintptr_t mask = alignment > 0 ? static_cast<uintptr_t>(alignment) - 1u : 0u;
  uint8_t* at = *cursor;
  int32_t left = *remaining;
  while ((reinterpret_cast<uintptr_t>(at) & mask) != 0 && left > 0) {
    ++at;
    --left;
  }
  // A block is handed out only when strictly more bytes remain than asked for.
  if (left > size) {
    *cursor = at + size;
    *remaining = left - size;
    return at;
  }
  return nullptr;
}
