// Doubles of the stored records: their IEEE 754 bits, least significant byte
// first, through the byte-order field helpers.
#pragma once

#include <cstdint>
#include <cstring>

#include "ByteOrder.h"

namespace tvx::analysis {

inline double LoadLEDouble(const uint8_t* p) {
  const uint64_t bits = uint64_t(LoadLE32(p)) | uint64_t(LoadLE32(p + 4)) << 32;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

inline void StoreLEDouble(uint8_t* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  StoreLE32(p, uint32_t(bits));
  StoreLE32(p + 4, uint32_t(bits >> 32));
}

}  // namespace tvx::analysis
