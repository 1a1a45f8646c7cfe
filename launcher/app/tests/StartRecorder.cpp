// A program for the launcher's tests that records its own start: it writes
// its command line into "<its own path>.started" and ends.
#include <windows.h>

#include <cstdio>

int main() {
  char path[MAX_PATH + 16] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  std::snprintf(path + length, sizeof path - length, "%s", ".started");
  FILE* file = std::fopen(path, "wb");
  if (!file) return 2;
  std::fputs(::GetCommandLineA(), file);
  std::fclose(file);
  return 0;
}
