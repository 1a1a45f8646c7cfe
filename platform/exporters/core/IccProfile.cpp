/*
 * Finds the bare ICC profile in a host's block, stepping over a leading APP2 header, and compares
 * the profile's colour space with the image's.
 */
#include "IccProfile.h"

#include <cstring>

#include "ByteOrder.h"

namespace tvx::exporters {
namespace {

constexpr char kApp2Marker[] = "ICC_PROFILE";  // with its zero byte: 12 bytes
constexpr size_t kApp2HeaderSize = 14;
constexpr size_t kIccHeaderSize = 128;
constexpr size_t kIccColourSpaceOffset = 16;
constexpr size_t kIccSignatureOffset = 36;

}  // namespace

IccProfileView UnwrapIccBlock(const void* block, size_t size) {
  IccProfileView view;
  if (!block) return view;
  const uint8_t* p = static_cast<const uint8_t*>(block);
  // The comparison covers 12 bytes, the marker's zero byte included; the sequence and count bytes
  // are skipped unchecked.
  if (size >= kApp2HeaderSize && std::memcmp(p, kApp2Marker, sizeof(kApp2Marker)) == 0) {
    p += kApp2HeaderSize;
    size -= kApp2HeaderSize;
  }
  if (size < kIccHeaderSize || std::memcmp(p + kIccSignatureOffset, "acsp", 4) != 0) return view;
  // The profile's own length may be shorter than the block (padding), never
  // longer.
  uint32_t declared = LoadBE32(p);
  if (declared < kIccHeaderSize || declared > size) return view;
  // The view points into the caller's block and must not outlive it.
  view.data = p;
  view.size = declared;
  return view;
}

bool IccMatchesImage(const IccProfileView& profile, bool colourImage) {
  if (profile.empty()) return false;
  const uint8_t* space = profile.data + kIccColourSpaceOffset;
  return std::memcmp(space, colourImage ? "RGB " : "GRAY", 4) == 0;
}

}  // namespace tvx::exporters
