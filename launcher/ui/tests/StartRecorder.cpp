// A program for the launcher's tests that records its own start: it writes
// its command line into "<its own path>.started" and ends. The file appears
// whole: it is written under another name first and then renamed, so a
// test that waits for it never reads it half written.
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
  char path[MAX_PATH + 16] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  const std::string record = std::string(path) + ".started";
  const std::string partial = record + ".partial";
  FILE* file = std::fopen(partial.c_str(), "wb");
  if (!file) return 2;
  const bool written = std::fputs(::GetCommandLineA(), file) >= 0;
  if (std::fclose(file) != 0 || !written) return 3;
  return ::MoveFileExA(partial.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
