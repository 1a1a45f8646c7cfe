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
  if (!home[0]) return false;  // a HomePath too long to read
  if (!Fits(folder, folderSize, "%s\\Prefs", home)) return false;
  return !path || Fits(path, pathSize, "%s\\%s_Base.dat", folder, name);
}

}  // namespace

// A data folder whose paths would not fit has no state file: one in another
// folder would be a state the programs of the suite never see again.
bool StateFilePath(const char* name, char* path, size_t size) {
  if (!name || !path || !size) return false;
  char home[kStateHomeLimit + 1];
  ReadDataFolder(home, kStateHomeLimit);
  char folder[kStatePathSize];
  return Build(home, name, folder, sizeof folder, path, size);
}

bool PrefsFolder(char* folder, size_t size, const char* name) {
  if (!name || !folder || !size) return false;
  char home[kStateHomeLimit + 1];
  ReadDataFolder(home, kStateHomeLimit);
  char path[kStatePathSize];
  return Build(home, name, folder, size, path, sizeof path);
}

}  // namespace tvx::base
