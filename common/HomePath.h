// The product's data folder as the registry names it: the string value
// "HomePath" under HKEY_LOCAL_MACHINE "SOFTWARE\BRAVEL QUENTAR\QS_Varo88_2".
// Every library that keeps files there reads it the same way.
#pragma once

#include <windows.h>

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

}  // namespace tvx
