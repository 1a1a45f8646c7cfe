#include "LogMessage.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const char* const kLevelNames[] = {"OK", "INFO", "WARN", "ERROR", "?????"};
constexpr int kUnknownLevel = 4;

// Set when the previous message left its line open (no final newline), so the
// next one continues that line without a prefix. Shared by every caller.
std::atomic<bool> continuation{false};

std::atomic<uint8_t> verbosity{1};
std::atomic<int32_t> coreError{0};

}  // namespace

namespace morv {

void StoreVerbosity(uint8_t value) { verbosity = value; }
uint8_t StoredVerbosity() { return verbosity; }

void RaiseCoreError() { coreError = 1; }
int32_t CoreErrorFlagForTests() { return coreError; }
void ClearCoreErrorFlagForTests() { coreError = 0; }

}  // namespace morv

void LogMessage(int32_t level, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0) {
    buffer[0] = '\0';
  }
  const char* name = kLevelNames[(level >= 0 && level < kUnknownLevel) ? level : kUnknownLevel];

  const char* text = buffer;
  // Each leading newline becomes a bare prefixed line.
  while (*text == '\n') {
    std::printf("%-8s:\n", name);
    continuation = false;
    ++text;
  }
  if (*text != '\0') {
    size_t end = std::strlen(text);
    size_t trailing = 0;
    while (end > 0 && text[end - 1] == '\n') {
      --end;
      ++trailing;
    }
    if (continuation) {
      std::printf("%.*s", static_cast<int>(end), text);
    } else {
      std::printf("%-8s: %.*s", name, static_cast<int>(end), text);
    }
    if (trailing > 0) {
      std::printf("\n");
      for (size_t i = 1; i < trailing; ++i) {
        std::printf("%-8s:\n", name);
      }
    }
    continuation = (trailing == 0);
  }
  std::fflush(stdout);
}
