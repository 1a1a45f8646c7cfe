// The product's data folder as the registry names it: the string value
// "HomePath" under HKEY_LOCAL_MACHINE "SOFTWARE\BRAVEL QUENTAR\QS_Varo88_2".
// Every library that keeps files there reads it the same way.
#pragma once

#include <windows.h>

#include <string>

namespace tvx {

constexpr char kProductKey[] = "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2";

// The value, at most `limit` bytes (`home` has room for limit + 1), or ""
// when the key or the value is missing, empty, unreadable or not a string.
inline void ReadHomePath(char* home, unsigned long limit) {
  home[0] = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD bytes = limit;
  DWORD type = 0;
  const LONG rc =
      RegQueryValueExA(key, "HomePath", nullptr, &type, reinterpret_cast<BYTE*>(home), &bytes);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    home[0] = 0;
    return;
  }
  home[bytes < limit ? bytes : limit] = 0;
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
// backslash: what HomePath names when an entry of that name exists (the
// programs make the folder at start), else the running program's own
// folder, as the programs take it; a program copied without its registry
// setting keeps everything beside itself, whatever folder it was started
// from. True when HomePath named the folder.
inline bool ReadDataFolder(char* home, unsigned long limit) {
  ReadHomePath(home, limit);
  if (home[0] && GetFileAttributesA(home) != INVALID_FILE_ATTRIBUTES) return true;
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
