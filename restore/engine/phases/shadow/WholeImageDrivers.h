// Whole-image forms of the shadow/highlight method: each works on three
// complete colour planes (w x h, level units, changed in place) with a
// caller-owned work area. Nothing in the engine's phases calls them; they
// serve hosts that hold whole images.
//
// Each returns 0 or the first error. The named drivers clear the last-error
// record at entry; an error of a function they call is printed to standard
// output as "\n ERROR: <message> in <function>" before it is returned; their
// own checks (-1 short work area, -2 empty mask range, -3 SB outside 0 .. 1)
// are returned without printing.
#pragma once

#include <cstdint>

#include "UlwTypes.h"

namespace morv {
namespace shadow {

// Work needed by each driver, in bytes, for w x h planes and table size n.
int64_t DoNewUlwWorkBytes(int32_t width, int32_t height);
int64_t DoNewUlw2WorkBytes(int32_t width, int32_t height, uint32_t tableSize);
int64_t DoDSCUlwWorkBytes(int32_t width, int32_t height);
int64_t DoDSCUlw2WorkBytes(int32_t width, int32_t height, uint32_t tableSize);
int64_t DoNewUlw_noDSWorkBytes(int32_t width, int32_t height, uint32_t tableSize);
int64_t PerChannelMaskDriverWorkBytes(int32_t width, int32_t height);

// Half-size mask from monoScanner, limited division by the adjusted mask.
// The threshold base is given as a fraction of M and multiplied by M here.
int32_t DoNewUlw(float* red, float* green, float* blue, int32_t width, int32_t height,
                 UlwParams& params, void* work, int32_t workBytes);
// Film highlight adjustment, two pyramids, stretch and adjusted mask (the
// phase 14 method on whole planes); default mask value monoLumaRms.
int32_t DoNewUlw2(float* red, float* green, float* blue, int32_t width, int32_t height,
                  UlwParams& params, void* work, int32_t workBytes);
// Camera sources: one pyramid and the adjusted mask.
int32_t DoDSCUlw(float* red, float* green, float* blue, int32_t width, int32_t height,
                 UlwParams& params, void* work, int32_t workBytes);
// Camera sources with the histogram tone curve (DH gamma > 0) and the mask
// (SB > 0), the phase 15 method on whole planes.
int32_t DoDSCUlw2(float* red, float* green, float* blue, int32_t width, int32_t height,
                  UlwParams& params, void* work, int32_t workBytes);
// Full-size mask, no halving; default mask value monoRedOrGreenBlue.
int32_t DoNewUlw_noDS(float* red, float* green, float* blue, int32_t width, int32_t height,
                      UlwParams& params, void* work, int32_t workBytes);
// One half-size mask per channel; leaves each channel, divided by its
// adjusted mask, halved in the first three half-size planes of work.
int32_t perChannelMaskDriver(float* red, float* green, float* blue, int32_t width,
                             int32_t height, UlwParams& params, void* work, int32_t workBytes);

}  // namespace shadow
}  // namespace morv
