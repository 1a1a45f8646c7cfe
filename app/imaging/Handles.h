// Owners of the system handles the image classes hold: kernel handles,
// mapped views, global memory blocks, device contexts.
#pragma once

#include <windows.h>

#include <memory>

struct KernelHandleCloser {
  void operator()(HANDLE h) const {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using UniqueKernelHandle = std::unique_ptr<void, KernelHandleCloser>;

struct MappedViewUnmapper {
  void operator()(void* view) const {
    if (view) UnmapViewOfFile(view);
  }
};
using UniqueMappedView = std::unique_ptr<void, MappedViewUnmapper>;

struct GlobalBlockFreer {
  void operator()(void* block) const {
    if (block) GlobalFree(static_cast<HGLOBAL>(block));
  }
};
// A global memory block until it is handed to its caller (release()).
using UniqueGlobalBlock = std::unique_ptr<void, GlobalBlockFreer>;

// A global block locked for the scope.
class CGlobalLock {
public:
  explicit CGlobalLock(HGLOBAL block) : m_block(block), m_bytes(block ? GlobalLock(block) : nullptr) {}
  CGlobalLock(const CGlobalLock&) = delete;
  CGlobalLock& operator=(const CGlobalLock&) = delete;
  ~CGlobalLock() {
    if (m_bytes) GlobalUnlock(m_block);
  }
  BYTE* Bytes() const { return static_cast<BYTE*>(m_bytes); }

private:
  HGLOBAL m_block;
  void* m_bytes;
};
