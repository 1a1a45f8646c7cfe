// The installed suite's own files (<build>\suite, which every build
// refreshes) and their placement into a data folder, as hard links or as
// copies: the test homes (TestHome) and the data folders the scripted
// session makes from the suite share them. The suite's folder is a data
// folder too (the README's session and the interactive runs use it), so
// what the programs wrote there is not the suite's and never placed.
#pragma once

#include <windows.h>

#include <string>

namespace tvx_files {

inline bool SameFile(const WIN32_FILE_ATTRIBUTE_DATA& a, const WIN32_FILE_ATTRIBUTE_DATA& b) {
  return a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
         CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0;
}

// One file: when the target is not the same size and time as the source,
// it is removed (never written through: it may be a link to an original
// that others share) and made a hard link to the source, or a copy where no
// link can be made and always with `copy`. False (the target named in
// `failed` unless a failure is named there already) when neither works.
inline bool PlaceFile(const std::string& source, const std::string& target, bool copy, std::string* failed) {
  WIN32_FILE_ATTRIBUTE_DATA have, want;
  if (GetFileAttributesExA(target.c_str(), GetFileExInfoStandard, &have) &&
      GetFileAttributesExA(source.c_str(), GetFileExInfoStandard, &want) && SameFile(have, want))
    return true;
  DeleteFileA(target.c_str());
  if (!copy && CreateHardLinkA(target.c_str(), source.c_str(), nullptr)) return true;
  if (CopyFileA(source.c_str(), target.c_str(), FALSE)) return true;
  if (failed->empty()) *failed = target;
  return false;
}

// Every file of `from` and its folders comes to the same place under `to`
// (folders made as needed) by PlaceFile; files of `to`'s own are left
// alone. False when `from` cannot be read or a file could not be placed
// (the first named in `failed`); the rest is placed all the same.
inline bool PlaceFiles(const std::string& from, const std::string& to, bool copy, std::string* failed) {
  CreateDirectoryA(to.c_str(), nullptr);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((from + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (failed->empty()) *failed = from;
    return false;
  }
  bool placed = true;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    const std::string source = from + "\\" + name, target = to + "\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      placed = PlaceFiles(source, target, copy, failed) && placed;
      continue;
    }
    placed = PlaceFile(source, target, copy, failed) && placed;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return placed;
}

// The suite's layout, as its install rules make it: the programs and
// libraries at the top; trees that the programs only read; the output-size
// Jobs, which a user may change; the settings folders, made empty.
constexpr const char* kSuiteTopFiles[] = {"*.exe", "*.dll"};
constexpr const char* kSuiteReadOnlyTrees[] = {"EasyScan", "Exporter", "Profile"};
constexpr const char* kSuiteCopiedTrees[] = {"Job\\EasyScan"};
constexpr const char* kSuiteFolders[] = {"prefs", "prefs\\standard", "Job"};

// The suite's programs and libraries (kSuiteTopFiles) into the folder, as
// PlaceFile places them.
inline bool PlaceSuiteTopFiles(const std::string& suite, const std::string& folder, std::string* failed) {
  bool placed = true;
  for (const char* pattern : kSuiteTopFiles) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((suite + "\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      placed = PlaceFile(suite + "\\" + found.cFileName, folder + "\\" + found.cFileName, false, failed) && placed;
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  return placed;
}

// Makes a data folder the installed suite, or brings it up to the suite
// again: its programs and libraries and its read-only trees as links, the
// Jobs as copies, the settings folders made. Nothing else of the suite's
// folder comes along, and the data folder's own files (preferences, caches,
// Master Setup folders, saved Jobs) stay as they are. False when a file
// could not be placed (named in `failed`).
inline bool PlaceSuite(const std::string& suite, const std::string& folder, std::string* failed) {
  CreateDirectoryA(folder.c_str(), nullptr);
  bool placed = PlaceSuiteTopFiles(suite, folder, failed);
  for (const char* tree : kSuiteReadOnlyTrees)
    placed = PlaceFiles(suite + "\\" + tree, folder + "\\" + tree, false, failed) && placed;
  for (const char* sub : kSuiteFolders) CreateDirectoryA((folder + "\\" + sub).c_str(), nullptr);
  for (const char* tree : kSuiteCopiedTrees)
    placed = PlaceFiles(suite + "\\" + tree, folder + "\\" + tree, true, failed) && placed;
  return placed;
}

}  // namespace tvx_files
