#include "DataFolderStart.h"

#include <string>
#include <vector>

#include "FilmSelection.h"
#include "HomePath.h"
#include "PathUtilities.h"
#include "ReplaceFile.h"

const InstalledFile kScanningFiles[] = {
    {"Profile", "QNTV88_2N.icc"}, {"Profile", "QNTV88_2P.icc"}, {"Exporter", "TIFF.gex"},
    {"Exporter", "JPEG.gex"},     {"Exporter", "BMP.gex"},
};
const int kScanningFileCount = int(sizeof kScanningFiles / sizeof kScanningFiles[0]);

namespace {

// The folders of installed files a data folder of its own takes from beside
// the program: read by the programs and the scanner library, written by none.
const char* const kInstalledFolders[] = {"Profile", "Exporter", "Job\\EasyScan"};
const char kSkinFolder[] = "EasyScan";

bool IsFolder(const CString& path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const CString& path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Every level of `relative` under `root` (which ends with a backslash).
void MakeLevels(const CString& root, const CString& relative) {
  for (int at = relative.Find('\\');; at = relative.Find('\\', at + 1)) {
    const CString level = root + (at < 0 ? relative : relative.Left(at));
    if (!IsFolder(level)) CreateDirectoryA(level, nullptr);
    if (at < 0) break;
  }
}

bool IsCopyLeftBeside(const CString& name) {
  const int suffix = int(sizeof tvx::kCopyingSuffix) - 1;
  return name.GetLength() > suffix && name.Right(suffix).CompareNoCase(tvx::kCopyingSuffix) == 0;
}

// The files of `from` (and its sub-folders) that `to` lacks; an existing
// entry of either kind is left as it is. A copy left beside its final name
// by a start stopped midway is no installed file: it is neither copied on
// nor taken for the file, which is copied again over it.
void CopyMissing(const CString& from, const CString& to, int depth, const std::atomic<bool>* stop,
                 InstalledFileCopy copy) {
  if (depth > 4) return;  // the skins are two levels deep; nothing installed goes further
  if (!IsFolder(to)) CreateDirectoryA(to, nullptr);
  CFileSearch search(JoinPath(from, "*"));
  WIN32_FIND_DATAA entry;
  while (search.Next(entry)) {
    if (stop && *stop) return;
    const CString name(entry.cFileName);
    if (name == "." || name == ".." || IsCopyLeftBeside(name)) continue;
    const CString source = JoinPath(from, name), target = JoinPath(to, name);
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      CopyMissing(source, target, depth + 1, stop, copy);
    else if (GetFileAttributesA(target) == INVALID_FILE_ATTRIBUTES)
      copy(source, target, stop);
  }
}

// Compared without case and without a trailing backslash.
bool SameFolder(CString a, CString b) {
  while (!a.IsEmpty() && a.ReverseFind('\\') == a.GetLength() - 1) a = a.Left(a.GetLength() - 1);
  while (!b.IsEmpty() && b.ReverseFind('\\') == b.GetLength() - 1) b = b.Left(b.GetLength() - 1);
  return lstrcmpiA(a, b) == 0;
}

}  // namespace

bool HomePathNameUsable(CString* shown) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, tvx::kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return true;
  DWORD type = 0, bytes = 0;
  std::vector<wchar_t> value;
  LONG rc = RegQueryValueExW(key, L"HomePath", nullptr, &type, nullptr, &bytes);
  if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && bytes > 0) {
    value.assign(bytes / sizeof(wchar_t) + 1, L'\0');
    rc = RegQueryValueExW(key, L"HomePath", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes);
  }
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || value.empty() || value[0] == L'\0') return true;
  std::string ansi;
  const bool usable = tvx::HomePathInCodePage(value.data(), GetACP(), &ansi);
  if (shown) *shown = CString(ansi.c_str());
  return usable;
}

void PrepareDataFolder(bool skins, const std::atomic<bool>* stop, InstalledFileCopy copy) {
  if (!copy) copy = [](const char* source, const char* target, const std::atomic<bool>* halt) {
    return tvx::CopyFileWhole(source, target, halt);
  };
  EnsureHomeFolderExists();
  CString home;
  GetHomeFolder(home);
  const CString program = GetProgramFolder();
  // A folder that could not be made (a drive that is away) gets nothing:
  // the start tells it (DataFolderReachableAtStart).
  if (program.IsEmpty() || SameFolder(home, program) || !IsFolder(home)) return;
  auto take = [&](const char* folder) {
    if (!IsFolder(program + folder)) return;
    MakeLevels(home, folder);
    CopyMissing(program + folder, home + folder, 0, stop, copy);
  };
  for (const char* folder : kInstalledFolders) take(folder);
  if (skins) take(kSkinFolder);
}

int ListMissingInstalledFiles(const InstalledFile* files, int count, CStringArray& missing, CStringArray& folders) {
  CString home;
  GetHomeFolder(home);
  int found = 0;
  for (int i = 0; i < count; ++i) {
    const CString folder = home + files[i].folder;
    if (IsFile(JoinPath(folder, files[i].name))) continue;
    missing.Add(files[i].name);
    folders.Add(folder);
    ++found;
  }
  return found;
}
