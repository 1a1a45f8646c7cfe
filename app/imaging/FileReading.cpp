/*
 * Loops over CFile::Read in pieces of at most 1 GiB, because a request's size is 32 bits.
 */
#include "FileReading.h"

#include <algorithm>

uint64_t ReadFully(CFile& file, void* buffer, uint64_t count) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  uint64_t got = 0;
  while (got < count) {
    const UINT n = file.Read(bytes + got, UINT(std::min<uint64_t>(count - got, uint64_t(1) << 30)));
    if (n == 0) break;
    got += n;
  }
  return got;
}
