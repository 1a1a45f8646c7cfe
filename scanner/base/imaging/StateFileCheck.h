// The check of the base library's state file ("<model>_Base.dat").
//
// The file is the exposure store byte for byte (226,818 bytes) and the
// film-changed byte. Random bytes of that length would be taken as
// saturation times and give pictures of the wrong exposure, so the file now
// ends with a check: the tag "QSck" and the CRC-32 of everything before it,
// least significant byte first. A reader that knows only the first 226,819
// bytes reads the file as before; this reader refuses a file whose check
// does not match.
//
// A file without the check (written before it existed) is taken when it
// holds only what this library ever writes: the film-changed byte 0 or 1,
// and zeros in the store everywhere but the two saturation-time records at
// its start and the maximum exposure time at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvx::base {

constexpr size_t kStateBytes = 226819;       // the store and the film-changed byte
constexpr size_t kStateCheckBytes = 8;       // tag and CRC-32
constexpr size_t kCheckedStateBytes = kStateBytes + kStateCheckBytes;

// CRC-32 (the polynomial of zip and PNG) of the bytes.
uint32_t StateCrc32(const uint8_t* bytes, size_t size);

// The whole file for a store of kStateBytes - 1 bytes and the flag.
std::vector<uint8_t> EncodeStateFile(const uint8_t* store, uint8_t filmChanged);

// Whether the bytes read from a state file (all of them, or the first
// kCheckedStateBytes of a longer one) may be taken: its first
// kStateBytes - 1 bytes as the store, the next one as the film-changed
// flag.
bool StateFileAcceptable(const uint8_t* bytes, size_t size);

}  // namespace tvx::base
