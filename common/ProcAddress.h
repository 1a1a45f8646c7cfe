// Binding an export by name. GetProcAddress returns a FARPROC; going through
// void* says that the caller knows the export's real type (a plain cast from
// FARPROC draws -Wcast-function-type).
#pragma once

#include <windows.h>

namespace tvx {

template <typename Fn>
Fn ProcAddress(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace tvx
