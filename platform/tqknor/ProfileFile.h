// Reading ICC profile files and judging their header, with the status codes
// of TQKNOR.h for each way a file can be unusable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <lcms2.h>

namespace tqknor {

// Files larger than this are not profiles we would read.
constexpr size_t kMaxProfileBytes = 64u << 20;

// Reads the whole file: 17 when it does not exist (or no path is given), 18
// when it exists but cannot be read (locked, a folder, no access), else the
// verdict of CheckProfileBytes.
int32_t ReadProfileFile(const char* path, std::vector<uint8_t>* bytes);

// Header and tag table of a profile: 16 when the bytes are not an ICC profile
// at all, 19 when they are one but short or inconsistent, else 0.
int32_t CheckProfileBytes(const std::vector<uint8_t>& bytes);

struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(static_cast<cmsHPROFILE>(p)); }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

// Opens checked bytes with LittleCMS; a profile it rejects counts as corrupt.
int32_t OpenProfile(const std::vector<uint8_t>& bytes, ProfileHandle* profile);

}  // namespace tqknor
