// Binding a library and its exports by name: one owner of a loaded module
// and one typed export lookup, shared by every library and test that loads
// another deliverable at run time.
#pragma once

#include <windows.h>

namespace tvx {

// GetProcAddress returns a FARPROC; going through void* says that the caller
// knows the export's real type (a plain cast from FARPROC draws
// -Wcast-function-type).
template <typename Fn>
Fn ProcAddress(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Owns one load of a library; frees it on reset and at the end of its life.
class Module {
 public:
  explicit Module(HMODULE module = nullptr) : module_(module) {}
  ~Module() { reset(); }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  HMODULE get() const { return module_; }
  void reset(HMODULE module = nullptr) {
    if (module_) FreeLibrary(module_);
    module_ = module;
  }
  // Loads a library by file name in place of the one held; true on success.
  bool Load(const char* file) {
    reset(LoadLibraryA(file));
    return module_ != nullptr;
  }

 private:
  HMODULE module_;
};

}  // namespace tvx
