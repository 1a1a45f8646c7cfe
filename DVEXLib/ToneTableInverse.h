// Inverse of a caller's tone table. A tone table maps a 15-bit value to an
// 8-bit value (32,768 bytes); its last four bytes hold a 32-bit big-endian
// offset and the four before them are padding, so its last tone value is
// the byte at kToneTableLastEntry. The inverse maps each 8-bit level back
// to a 15-bit value, less that offset.
#pragma once

#include <cstdint>

constexpr uint32_t kToneTableBytes = 32768;
constexpr uint32_t kToneTableLastEntry = 32759;

// Reads the caller's table and never writes it: the same tables are handed
// to every set-up, and their stored offset must read the same each time.
// inverse receives 256 values in 0 ... 32767; offset the table's offset.
void InvertToneTable(const uint8_t* table, float* inverse, float* offset);
