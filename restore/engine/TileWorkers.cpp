/*
 * Reads process variables and settles the thread count of a pass; a setting that is absent, too
 * long, malformed or out of range falls back to the processor count.
 */
#include "TileWorkers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace morv {
namespace {

constexpr int32_t kMostWorkers = 64;

}  // namespace

bool ReadProcessVariable(const char* name, char* text, size_t size) {
#if defined(_WIN32)
  const DWORD length = GetEnvironmentVariableA(name, text, static_cast<DWORD>(size));
  // For a short buffer the call returns the size needed, which is not below size.
  return length > 0 && length < size;
#else
  const char* value = std::getenv(name);
  if (!value || std::strlen(value) >= size) return false;
  std::strcpy(text, value);
  return true;
#endif
}

int32_t RestoreWorkerCount() {
  char text[16];
  if (ReadProcessVariable("TVX_RESTORE_THREADS", text, sizeof text)) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && value >= 1 && value <= kMostWorkers) {
      return static_cast<int32_t>(value);
    }
  }
  const unsigned processors = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0, which the clamp raises to 1.
  return static_cast<int32_t>(std::clamp<unsigned>(processors, 1, kMostWorkers));
}

}  // namespace morv
