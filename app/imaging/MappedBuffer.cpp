#include "MappedBuffer.h"

#include <algorithm>

CMappedBuffer::CMappedBuffer() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  m_unit = size_t(256) * info.dwAllocationGranularity;
}

CMappedBuffer::~CMappedBuffer() { Close(); }

bool CMappedBuffer::Create(size_t size, bool allowWholeView) {
  Close();
  // The section is addressed with 32-bit offsets, as the plug-ins expect.
  if (size == 0 || size > UINT32_MAX) return false;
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
  m_size = size;
  // The 9x rule compares in 32 bits, as the system reports its memory.
  const uint32_t threeTimesMemory = uint32_t(memory.dwTotalPhys) * 3u;
  if (allowWholeView && (nt || uint32_t(size) < threeTimesMemory))
    m_whole.reset(MapViewOfFile(m_mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (!m_whole && !GetPointer(0, std::min<size_t>(size, 1024))) {
    Close();
    return false;
  }
  return true;
}

void CMappedBuffer::Close() {
  m_window.reset();
  m_whole.reset();
  m_mapping.reset();
  m_size = 0;
  m_windowStart = SIZE_MAX;
  m_windowLength = 0;
}

uint8_t* CMappedBuffer::MapWindow(size_t start, size_t length) {
  if (start != m_windowStart || length != m_windowLength) {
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
  if (m_whole) return static_cast<uint8_t*>(m_whole.get()) + offset;
  const size_t start = offset / m_unit * m_unit;
  const size_t units = (offset % m_unit + std::max<size_t>(length, 1) + m_unit - 1) / m_unit;
  const size_t span = std::min(units * m_unit, m_size - start);
  uint8_t* window = MapWindow(start, span);
  return window ? window + (offset - start) : nullptr;
}

uint8_t* CMappedBuffer::GetWholeBlock() {
  if (!IsOpen()) return nullptr;
  if (m_whole) return static_cast<uint8_t*>(m_whole.get());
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
  other.Close();
}
