#include "StateFile.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "HomePath.h"

namespace tvx::base {
namespace {

constexpr DWORD kStateHomeLimit = 256;

// Formats into `out`; false when the result would not fit whole.
template <typename... Args>
bool Fits(char* out, size_t size, const char* format, Args... args) {
  const int n = std::snprintf(out, size, format, args...);
  return n >= 0 && size_t(n) < size;
}

bool Build(const char* home, const char* name, char* folder, size_t folderSize, char* path,
           size_t pathSize) {
  if (!Fits(folder, folderSize, "%s\\Prefs", home)) return false;
  return !path || Fits(path, pathSize, "%s\\%s_Base.dat", folder, name);
}

}  // namespace

bool StateFilePath(const char* name, char* path, size_t size) {
  if (!name || !path || !size) return false;
  char home[kStateHomeLimit + 1];
  ReadDataFolder(home, kStateHomeLimit);
  char folder[kStatePathSize];
  // A home folder whose path would not fit counts as no home folder.
  if (Build(home, name, folder, sizeof folder, path, size)) return true;
  ReadProgramFolder(home, kStateHomeLimit);
  return Build(home[0] ? home : ".", name, folder, sizeof folder, path, size);
}

bool PrefsFolder(char* folder, size_t size, const char* name) {
  if (!name || !folder || !size) return false;
  char home[kStateHomeLimit + 1];
  ReadDataFolder(home, kStateHomeLimit);
  char path[kStatePathSize];
  if (Build(home, name, folder, size, path, sizeof path)) return true;
  ReadProgramFolder(home, kStateHomeLimit);
  return Build(home[0] ? home : ".", name, folder, size, path, sizeof path);
}

}  // namespace tvx::base
