// An image store in an anonymous section of the paging file: mapped whole
// where the address space allows, else through one moving window of 256
// allocation-granularity units (16 MB with the usual granularity), so that
// scans of several hundred megabytes fit on machines with less memory.
//
// The last large whole-view section let go of is kept, mapped, for the
// next store of the same size (the next frame of a batch): its pages are
// then present, where a new section takes a page fault on the first touch
// of every page (tens of microseconds each on some systems, seconds for a
// full-resolution scan). A kept section is cleared before its first use.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "Handles.h"
#include "PixelStorage.h"

class CMappedBuffer : public CPixelStorage {
public:
  CMappedBuffer();
  ~CMappedBuffer() override;

  // True when the mapping is open. A size of 0 makes nothing. The whole
  // section is mapped at once on the NT platform, or when the size is below
  // three times the physical memory; otherwise (or when that view cannot be
  // made, or allowWholeView is false) it is reached through windows.
  bool Create(size_t size, bool allowWholeView = true);
  void Close();
  bool IsOpen() const { return m_mapping != nullptr; }

  uint8_t* GetPointer(size_t offset, size_t length) override;
  size_t GetSize() const override { return IsOpen() ? m_size : 0; }
  // The whole section as one block: the whole view, or for a windowed store
  // a view of the whole section asked of the system (null when refused).
  uint8_t* GetWholeBlock();
  bool IsWholeView() const { return m_whole != nullptr; }
  // Handed to export plug-ins, which map the section themselves.
  HANDLE GetHandle() const {
    EnsureCleared();
    return m_mapping.get();
  }
  // A section taken over from the kept one is cleared here, or at the
  // first access to it; the thread that fills the store can do it ahead.
  void EnsureCleared() const;
  // Lets the kept section go (its memory returns to the system).
  static void ReleaseKeptSection();
  // Closes this mapping and takes the other's handle, size and views
  // unchanged; the other is left closed.
  void TakeOver(CMappedBuffer& other);
  // The window unit: 256 x the allocation granularity.
  size_t WindowUnit() const { return m_unit; }
  size_t WindowStart() const { return m_windowStart; }
  size_t WindowLength() const { return m_windowLength; }

private:
  uint8_t* MapWindow(size_t start, size_t length);

  size_t m_size = 0;
  size_t m_unit = 0;
  UniqueKernelHandle m_mapping;
  UniqueMappedView m_whole;
  UniqueMappedView m_window;
  size_t m_windowStart = SIZE_MAX;
  size_t m_windowLength = 0;
  // Any thread may reach the store first; the others wait for the clear.
  mutable std::atomic<bool> m_clearPending{false};
  mutable std::mutex m_clearLock;
};
