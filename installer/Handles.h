// Small owners of the Windows handles this library opens.
#pragma once

#include <windows.h>

namespace inst {

class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  HKEY* Receive() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

class Module {
 public:
  explicit Module(HMODULE module = nullptr) : module_(module) {}
  ~Module() {
    if (module_) FreeLibrary(module_);
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  HMODULE get() const { return module_; }
  void reset(HMODULE module) {
    if (module_) FreeLibrary(module_);
    module_ = module;
  }

 private:
  HMODULE module_;
};

// A directory listing opened by FindFirstFileA.
class FindHandle {
 public:
  explicit FindHandle(HANDLE find) : find_(find) {}
  ~FindHandle() {
    if (valid()) FindClose(find_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  bool valid() const { return find_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return find_; }

 private:
  HANDLE find_;
};

// An entry point looked up by name, typed as the caller declares it.
template <typename Fn>
Fn FindProc(HMODULE module, const char* name) {
  // Through the generic function type, which GCC lets any function pointer
  // become without a warning.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace inst
