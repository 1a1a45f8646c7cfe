// Owns one kernel handle (a file, a semaphore, a thread); none is null or
// INVALID_HANDLE_VALUE.
#pragma once

#include <windows.h>

namespace tvx::scanlib {

class Win32Handle {
 public:
  explicit Win32Handle(HANDLE h = nullptr) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Win32Handle() { Close(); }
  Win32Handle(const Win32Handle&) = delete;
  Win32Handle& operator=(const Win32Handle&) = delete;

  bool valid() const { return h_ != nullptr; }
  HANDLE get() const { return h_; }
  void reset(HANDLE h = nullptr) {
    Close();
    h_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
  }
  // False when the system refused to close it.
  bool Close() {
    if (!h_) return true;
    const bool closed = CloseHandle(h_) != 0;
    h_ = nullptr;
    return closed;
  }

 private:
  HANDLE h_;
};

}  // namespace tvx::scanlib
