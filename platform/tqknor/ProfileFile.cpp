/*
 * Turns a path into bytes in memory, and those bytes into a LittleCMS handle, with a status code
 * for each way this can fail. Reading ends in CheckProfileBytes, which bounds the header and tag
 * table before LittleCMS sees them. OpenProfile runs the same check again, so it does not depend
 * on how the caller got the bytes. Nothing is kept between calls.
 */
#include "ProfileFile.h"

#include <windows.h>

#include "ByteOrder.h"

namespace tqknor {
namespace {

constexpr size_t kHeaderBytes = 128;
constexpr uint32_t kMagic = 0x61637370;  // 'acsp'

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

// Errors that mean the file is not there, as opposed to not readable.
constexpr DWORD kMissingErrors[] = {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME,
                                    ERROR_BAD_NETPATH,    ERROR_BAD_PATHNAME,   ERROR_INVALID_DRIVE};

bool IsMissing(DWORD error) {
  for (DWORD e : kMissingErrors)
    if (e == error) return true;
  return false;
}

}  // namespace

int32_t ReadProfileFile(const char* path, std::vector<uint8_t>* bytes) {
  bytes->clear();
  if (!path || !*path) return 17;
  HANDLE raw = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return IsMissing(GetLastError()) ? 17 : 18;
  FileHandle file(raw);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(raw, &size)) return 18;
  // An oversized file is refused before any memory is allocated. The cap also keeps the remaining
  // count within a DWORD for ReadFile below.
  if (uint64_t(size.QuadPart) > kMaxProfileBytes) return 16;
  bytes->resize(size_t(size.QuadPart));
  size_t done = 0;
  while (done < bytes->size()) {
    DWORD got = 0;
    if (!ReadFile(raw, bytes->data() + done, DWORD(bytes->size() - done), &got, nullptr)) {
      bytes->clear();
      return 18;
    }
    if (got == 0) break;  // the file shrank while we read it
    done += got;
  }
  bytes->resize(done);
  return CheckProfileBytes(*bytes);
}

int32_t CheckProfileBytes(const std::vector<uint8_t>& bytes) {
  // Where the magic number can be read, its absence says "not a profile";
  // a file too short to hold it is taken as a cut-off profile.
  if (bytes.size() >= 40 && tvx::LoadBE32(bytes.data() + 36) != kMagic) return 16;
  if (bytes.size() < kHeaderBytes + 4) return 19;
  const uint32_t declared = tvx::LoadBE32(bytes.data());
  if (declared < kHeaderBytes + 4 || declared > bytes.size()) return 19;
  const uint32_t tagCount = tvx::LoadBE32(bytes.data() + kHeaderBytes);
  // A tag entry takes 12 bytes. Dividing the room, instead of multiplying the count, cannot
  // overflow: with 156 declared bytes, 24 remain after header and count, so at most 2 tags pass.
  if (tagCount > (declared - kHeaderBytes - 4) / 12) return 19;
  for (uint32_t i = 0; i < tagCount; ++i) {
    const uint8_t* entry = bytes.data() + kHeaderBytes + 4 + 12 * i;
    const uint32_t offset = tvx::LoadBE32(entry + 4);
    const uint32_t size = tvx::LoadBE32(entry + 8);
    // Testing the offset first keeps the subtraction from wrapping. A plain sum could wrap:
    // 0xFFFFFFF0 + 0x20 gives 0x10, which would pass.
    if (offset > declared || size > declared - offset) return 19;
  }
  return 0;
}

int32_t OpenProfile(const std::vector<uint8_t>& bytes, ProfileHandle* profile) {
  const int32_t verdict = CheckProfileBytes(bytes);
  if (verdict != 0) return verdict;
  profile->reset(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
  return *profile ? 0 : 19;
}

}  // namespace tqknor
