// Bump allocation of aligned blocks from a work area that the caller owns.
#pragma once

#include <cstdint>

// cursor: the next free byte of the work area; remaining: free bytes left.
// Skips up to the next multiple of alignment (a power of two; none when 0 or
// less), then hands out size bytes when strictly more than size bytes remain,
// advancing both. Otherwise (or for a negative size) returns null and leaves
// cursor and remaining as they were.
void* WorkBufferAlloc(uint8_t** cursor, int32_t* remaining, int32_t size, int32_t alignment);
