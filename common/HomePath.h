// The product's data folder as the registry names it: the string value
// "HomePath" under HKEY_LOCAL_MACHINE "SOFTWARE\BRAVEL QUENTAR\QS_Varo88_2".
// Every library that keeps files there reads it the same way.
#pragma once

#include <windows.h>

#include <string>

namespace tvx {

constexpr char kProductKey[] = "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2";

// The value, at most `limit` bytes (`home` has room for limit + 1), or ""
// when the key or the value is missing, empty, unreadable, not a string or
// longer. True when the value is set: a string that is not empty, whether
// it fits or not.
inline bool ReadHomePath(char* home, unsigned long limit) {
  home[0] = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD bytes = limit;
  DWORD type = 0;
  const LONG rc =
      RegQueryValueExA(key, "HomePath", nullptr, &type, reinterpret_cast<BYTE*>(home), &bytes);
  RegCloseKey(key);
  const bool text = type == REG_SZ || type == REG_EXPAND_SZ;
  if (rc != ERROR_SUCCESS || !text) {
    home[0] = 0;
    return rc == ERROR_MORE_DATA && text;
  }
  home[bytes < limit ? bytes : limit] = 0;
  return home[0] != 0;
}

// The folder of the running program file, without a trailing backslash, at
// most `limit` bytes (`folder` has room for limit + 1); "" when its path is
// longer or cannot be had.
inline void ReadProgramFolder(char* folder, unsigned long limit) {
  folder[0] = 0;
  char path[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  path[n] = 0;
  char* slash = nullptr;
  for (char* c = path; *c; c = CharNextA(c))
    if (*c == '\\') slash = c;
  if (!slash) return;
  *slash = 0;
  if (static_cast<unsigned long>(slash - path) > limit) return;
  for (unsigned long i = 0; (folder[i] = path[i]) != 0; ++i) {
  }
}

// The data folder the libraries keep their files in, without a trailing
// backslash: what HomePath names, whether the folder is there or not (the
// programs make it at start; one that is away, such as a network folder
// briefly gone, makes the files there fail to open, as any file that cannot
// be opened, and none goes elsewhere where the other programs of the suite
// would not find it); "" when the name is longer than `limit`, for no file
// can be had there. Only without HomePath, the running program's own
// folder, as the programs take it: a program copied without its registry
// setting keeps everything beside itself, whatever folder it was started
// from. True when HomePath named the folder.
inline bool ReadDataFolder(char* home, unsigned long limit) {
  if (ReadHomePath(home, limit)) return true;
  ReadProgramFolder(home, limit);
  if (!home[0]) home[0] = '.', home[1] = 0;
  return false;
}

// A HomePath value as the suite's ANSI file functions see it in a code page
// (`ansi`, as far as the code page can show it). False when the code page
// cannot hold the name: a character it lacks comes back as its default
// character or as a look-alike, which names another folder. UTF-8 holds
// every name; its conversion takes no flags and no used-default flag
// (Windows refuses the call with either). `convert` is the system's
// conversion; tests hand in one that checks its arguments as Windows does.
using WideToMultiByte = decltype(&WideCharToMultiByte);
inline bool HomePathInCodePage(const wchar_t* value, UINT codePage, std::string* ansi,
                               WideToMultiByte convert = WideCharToMultiByte) {
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL lossy = FALSE;
  BOOL* const usedDefault = utf8 ? nullptr : &lossy;
  const int length = convert(codePage, flags, value, -1, nullptr, 0, nullptr, usedDefault);
  ansi->clear();
  if (length <= 0) return false;
  ansi->assign(size_t(length), '\0');
  lossy = FALSE;
  if (convert(codePage, flags, value, -1, &(*ansi)[0], length, nullptr, usedDefault) != length)
    lossy = TRUE;
  ansi->resize(size_t(length) - 1);
  return !lossy;
}

}  // namespace tvx
