#include "FilmSelection.h"

#include <atomic>

#include "PathUtilities.h"
#include "Registry.h"

namespace {

std::atomic<FilmFormatCode> g_format{kFormat35mm};
std::atomic<int32_t> g_glassOption{1};
std::atomic<FilmTypeCode> g_filmType{kFilmColourPositive};

constexpr char kHomePathValue[] = "HomePath";

}  // namespace

void SetCurrentFilmSelection(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  g_format = format;
  g_glassOption = glassOption != 0 ? 1 : 0;
  g_filmType = type;
}

FilmFormatCode GetCurrentFilmFormat() { return g_format; }

int32_t GetCurrentGlassOption() { return g_glassOption; }

FilmTypeCode GetCurrentFilmType() { return g_filmType; }

// The folder HomePath names whether it is there or not, as the libraries
// take it: one that is away would otherwise leave the programs' settings,
// jobs and caches beside the program while the scanner library looks for
// its files in the named folder, and the two never meet again.
BOOL GetHomeFolder(CString& folder) {
  const CString home = ReadProgramRegistryString(0, kHomePathValue);
  if (!home.IsEmpty())
    folder.Format("%s\\", home.c_str());
  else
    folder = GetProgramFolder();
  return TRUE;
}

CString UnreachableDataFolder() {
  const CString home = ReadProgramRegistryString(0, kHomePathValue);
  if (home.IsEmpty()) return CString();
  const DWORD attributes = GetFileAttributesA(home);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return CString();
  return home;
}

BOOL GetHomeFolderForFiles(CString& folder) { return GetHomeFolder(folder); }

void EnsureHomeFolderExists() {
  const CString home = ReadProgramRegistryString(0, kHomePathValue);
  if (home.IsEmpty() || PathEntryExists(home)) return;
  // Every level that is missing: the libraries keep their files in the
  // folder HomePath names and in no other, so a folder left unmade would
  // fail every scan. Levels that cannot be made (a drive or a network
  // share that is away) are passed over; the last one then fails too.
  const char* const text = home.c_str();
  const char* previous = nullptr;  // the previous character (its lead byte)
  for (const char* c = text; *c; previous = c, c = CharNextA(c)) {
    // Not at the drive ("C:\") nor in a network name's start ("\\server").
    if (*c != '\\' || !previous || *previous == ':' || *previous == '\\') continue;
    const CString level = home.Left(int(c - text));
    if (GetFileAttributesA(level) == INVALID_FILE_ATTRIBUTES) CreateDirectoryA(level, nullptr);
  }
  CreateDirectoryA(home, nullptr);
}
