// The display-profile check: ZICCInit, ZICCDeviceClass, ZICCEnd.
#include <mutex>
#include <new>

#include "ProfileFile.h"
#include "TQKNOR.h"

#include "ByteOrder.h"

namespace tqknor {
namespace {

// One instance serves the whole process. The lock guards both other fields, and deviceClass means
// something only while open is true.
struct CheckState {
  std::mutex lock;
  bool open = false;
  uint32_t deviceClass = 0;
};

CheckState& TheCheck() {
  static CheckState state;
  return state;
}

}  // namespace
}  // namespace tqknor

using namespace tqknor;

TQK_API int32_t TVX_CDECL ZICCInit(const char* path) {
  CheckState& s = TheCheck();
  std::lock_guard<std::mutex> guard(s.lock);
  // A caller that stops at an error never calls ZICCEnd: start afresh.
  s.open = false;
  s.deviceClass = 0;
  try {
    std::vector<uint8_t> bytes;
    int32_t status = ReadProfileFile(path, &bytes);
    if (status != 0) return status;
    ProfileHandle profile;
    status = OpenProfile(bytes, &profile);
    if (status != 0) return status;
    // OpenProfile has passed, so at least 132 bytes are present and offset 12 is in range. Only
    // this number outlives the call; the bytes and the LittleCMS handle are released on return.
    s.deviceClass = tvx::LoadBE32(bytes.data() + 12);
    s.open = true;
    return 0;
  } catch (const std::bad_alloc&) {
    // The state was reset before the try block, so running out of memory leaves nothing open.
    return TQK_NO_MEMORY;
  }
}

TQK_API int32_t TVX_CDECL ZICCDeviceClass(uint32_t* signature) {
  CheckState& s = TheCheck();
  std::lock_guard<std::mutex> guard(s.lock);
  // On failure the caller's variable is left untouched.
  if (!signature || !s.open) return TQK_FAILED;
  *signature = s.deviceClass;
  return 0;
}

TQK_API int32_t TVX_CDECL ZICCEnd(void) {
  CheckState& s = TheCheck();
  std::lock_guard<std::mutex> guard(s.lock);
  s.open = false;
  s.deviceClass = 0;
  return 0;
}
