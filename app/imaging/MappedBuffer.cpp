/*
 * Keeps pixels in a paging-file section reached through one whole view or a window remapped on
 * demand. Create picks the mode, and GetPointer and GetWholeBlock finish any pending clear before
 * returning an address in whichever view exists. Close parks a large whole-view section in one
 * process-wide slot behind a lock, and a later Create of exactly that size takes it out again.
 * Such a section still holds old pixels, so m_clearPending stays set until EnsureCleared has
 * zeroed it.
 */
#include "MappedBuffer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Sections below this size are made anew each time: their faults cost
// little.
constexpr size_t kKeepFromBytes = size_t(16) << 20;

struct KeptSection {
  UniqueKernelHandle mapping;
  UniqueMappedView view;
  size_t size = 0;
};

// The mutex is never destroyed either, so a store closed during static destruction can still lock
// it.
std::mutex& KeptLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// Never destroyed: the process's end returns the memory.
KeptSection& Kept() {
  static KeptSection* kept = new KeptSection;
  return *kept;
}

}  // namespace

void CMappedBuffer::ReleaseKeptSection() {
  // Declared outside the locked block, so the unmapping happens after the lock is dropped and
  // other stores need not wait for it.
  KeptSection released;
  {
    std::lock_guard<std::mutex> hold(KeptLock());
    std::swap(released, Kept());
  }
}

void CMappedBuffer::EnsureCleared() const {
  if (!m_clearPending.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> hold(m_clearLock);
  // Tested again under the lock: a thread that waited here must not wipe pixels written since the
  // first one cleared. The release store pairs with the acquire load above, so whoever sees false
  // also sees the zeroed bytes.
  if (!m_clearPending.load(std::memory_order_relaxed)) return;
  if (m_whole) std::memset(m_whole.get(), 0, m_size);
  m_clearPending.store(false, std::memory_order_release);
}

CMappedBuffer::CMappedBuffer() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  // MapViewOfFile accepts only offsets that are multiples of the granularity, which multiples of
  // this unit are: 256 x 65,536 = 16,777,216 bytes.
  m_unit = size_t(256) * info.dwAllocationGranularity;
}

CMappedBuffer::~CMappedBuffer() { Close(); }

bool CMappedBuffer::Create(size_t size, bool allowWholeView) {
  Close();
  // The section is addressed with 32-bit offsets, as the plug-ins expect.
  if (size == 0 || size > UINT32_MAX) return false;
  if (allowWholeView && size >= kKeepFromBytes) {
    KeptSection other;
    {
      std::lock_guard<std::mutex> hold(KeptLock());
      KeptSection& kept = Kept();
      if (kept.size == size) {
        m_mapping = std::move(kept.mapping);
        m_whole = std::move(kept.view);
        // Zero marks the slot empty; sizes compared here are at least 16 MB, so an empty slot
        // never matches.
        kept.size = 0;
        m_size = size;
        m_clearPending = true;
        return true;
      }
      // Of another size: its memory goes before a new section is made.
      std::swap(other, kept);
    }
  }
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const bool nt = GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
#pragma GCC diagnostic pop
  MEMORYSTATUS memory{};
  memory.dwLength = sizeof memory;
  GlobalMemoryStatus(&memory);
  m_mapping.reset(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(size), nullptr));
  if (!m_mapping) return false;
  // Set before the trial below, since GetPointer checks its range against m_size.
  m_size = size;
  // The 9x rule compares in 32 bits, as the system reports its memory.
  const uint32_t threeTimesMemory = uint32_t(memory.dwTotalPhys) * 3u;
  if (allowWholeView && (nt || uint32_t(size) < threeTimesMemory))
    m_whole.reset(MapViewOfFile(m_mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  // Without a whole view a first window is mapped as a trial, so a store that cannot be reached at
  // all fails here and not at its first access.
  if (!m_whole && !GetPointer(0, std::min<size_t>(size, 1024))) {
    Close();
    return false;
  }
  return true;
}

void CMappedBuffer::Close() {
  m_window.reset();
  if (m_whole && m_mapping && m_size >= kKeepFromBytes) {
    // Receives the section displaced from the slot and unmaps it once the lock is released.
    KeptSection previous;
    {
      std::lock_guard<std::mutex> hold(KeptLock());
      KeptSection& kept = Kept();
      std::swap(previous, kept);
      kept.mapping = std::move(m_mapping);
      kept.view = std::move(m_whole);
      kept.size = m_size;
    }
  }
  m_whole.reset();
  m_mapping.reset();
  m_clearPending = false;
  m_size = 0;
  m_windowStart = SIZE_MAX;
  m_windowLength = 0;
}

uint8_t* CMappedBuffer::MapWindow(size_t start, size_t length) {
  if (start != m_windowStart || length != m_windowLength) {
    // The old view goes first, so the address space never has to hold both; pointers into it are
    // dead from here on. The reset start keeps a failed mapping from passing as the cached window.
    m_window.reset();
    m_windowStart = SIZE_MAX;
    m_windowLength = 0;
    void* view = MapViewOfFile(m_mapping.get(), FILE_MAP_ALL_ACCESS, 0, DWORD(start), length);
    if (!view) return nullptr;
    m_window.reset(view);
    m_windowStart = start;
    m_windowLength = length;
  }
  return static_cast<uint8_t*>(m_window.get());
}

uint8_t* CMappedBuffer::GetPointer(size_t offset, size_t length) {
  if (!IsOpen() || !RangeInside(offset, length, m_size)) return nullptr;
  EnsureCleared();
  if (m_whole) return static_cast<uint8_t*>(m_whole.get()) + offset;
  // With a 16 MB unit and a 40 MB section, offset 20 MB and length 14 MB give start 16 MB and two
  // units (4 + 14 = 18 MB, rounded up). The span of 32 MB is cut to the 24 MB left, and the result
  // lies 4 MB into the window.
  const size_t start = offset / m_unit * m_unit;
  const size_t units = (offset % m_unit + std::max<size_t>(length, 1) + m_unit - 1) / m_unit;
  const size_t span = std::min(units * m_unit, m_size - start);
  uint8_t* window = MapWindow(start, span);
  return window ? window + (offset - start) : nullptr;
}

uint8_t* CMappedBuffer::GetWholeBlock() {
  if (!IsOpen()) return nullptr;
  EnsureCleared();
  if (m_whole) return static_cast<uint8_t*>(m_whole.get());
  // Replaces the moving window, so earlier window pointers end here, and a later GetPointer
  // needing another span unmaps this block in turn.
  return MapWindow(0, m_size);
}

void CMappedBuffer::TakeOver(CMappedBuffer& other) {
  if (&other == this) return;
  Close();
  m_size = other.m_size;
  m_unit = other.m_unit;
  m_mapping = std::move(other.m_mapping);
  m_whole = std::move(other.m_whole);
  m_window = std::move(other.m_window);
  m_windowStart = other.m_windowStart;
  m_windowLength = other.m_windowLength;
  m_clearPending = other.m_clearPending.load();
  // The handle and views have already moved out, so this parks nothing and only resets the other's
  // fields.
  other.Close();
}
