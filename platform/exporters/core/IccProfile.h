// The ICC profile a host hands over. The main program wraps it for JPEG
// files in the 14-byte APP2 header ("ICC_PROFILE", 0, sequence 1, count 1);
// other formats get the bare profile. Plug-ins accept either.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::exporters {

struct IccProfileView {
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool empty() const { return size == 0; }
};

// The bare profile inside the block, or an empty view when the block holds
// no usable profile (too short for a header, or a header size beyond the
// bytes given).
IccProfileView UnwrapIccBlock(const void* block, size_t size);

// True when the profile's colour space suits the image: 'RGB ' for colour
// (palette images included), 'GRAY' for grey.
bool IccMatchesImage(const IccProfileView& profile, bool colourImage);

}  // namespace tvx::exporters
