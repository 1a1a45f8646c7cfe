// The scrambler of the statistics blob: a byte substitution chained on the
// plain bytes, with pair swapping, driven by the C library's rand generator.
// Blobs need to be readable only by this library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morv {

// Builds the tables once per process and resets the chaining state; every
// new session calls it.
void ResetBlobScrambler();

// Both leave buffers of odd length or shorter than 2 bytes unchanged.
void ScrambleBlob(uint8_t* data, size_t length);
void UnscrambleBlob(uint8_t* data, size_t length);

}  // namespace morv
