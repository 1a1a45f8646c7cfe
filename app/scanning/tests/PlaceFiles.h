// Places a folder's files into another folder, as hard links or as copies:
// the test homes' trees (TestHome) and the data folders the scripted
// session makes from the installed suite share it.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

namespace tvx_files {

inline bool SameFile(const WIN32_FILE_ATTRIBUTE_DATA& a, const WIN32_FILE_ATTRIBUTE_DATA& b) {
  return a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
         CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0;
}

// Every file of `from` and its folders comes to the same place under `to`
// (folders made as needed): a file `to` lacks, or holds in another size or
// from another time, becomes a hard link to the original (a copy where no
// link can be made, and always with `copy`, or inside a folder named
// `copiedFolder`); one already the same is left alone, and so are files of
// `to`'s own. A file already there is removed first, never written
// through: it may be a link to an original that others share. False when
// `from` cannot be read or a file could not be placed (the first named in
// `failed`); the rest is placed all the same.
inline bool PlaceFiles(const std::string& from, const std::string& to, bool copy, std::string* failed,
                       const char* copiedFolder = nullptr) {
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
      const bool copied = copy || (copiedFolder && _stricmp(name.c_str(), copiedFolder) == 0);
      placed = PlaceFiles(source, target, copied, failed, copiedFolder) && placed;
      continue;
    }
    WIN32_FILE_ATTRIBUTE_DATA have, want;
    if (GetFileAttributesExA(target.c_str(), GetFileExInfoStandard, &have) &&
        GetFileAttributesExA(source.c_str(), GetFileExInfoStandard, &want) && SameFile(have, want))
      continue;
    DeleteFileA(target.c_str());
    if (!copy && CreateHardLinkA(target.c_str(), source.c_str(), nullptr)) continue;
    if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) {
      if (failed->empty()) *failed = target;
      placed = false;
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return placed;
}

}  // namespace tvx_files
