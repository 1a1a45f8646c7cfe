// What the imaging benchmarks measure besides time: the memory a stage
// takes beyond what the process held when it started.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>
#endif

namespace bench {

// Memory the process holds in bytes (its working set): the image is in it
// before a stage starts, so what a stage adds is its own.
inline size_t ResidentBytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.WorkingSetSize;
#else
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
#endif
}

// Samples the memory while a stage runs; the highest sample less
// the memory before the stage is what the stage took beyond the image.
class MemoryWatch {
public:
  MemoryWatch() : m_base(ResidentBytes()), m_peak(m_base), m_thread([this] {
    while (!m_stop) {
      m_peak = std::max(m_peak.load(), ResidentBytes());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }) {}
  ~MemoryWatch() { Stop(); }
  MemoryWatch(const MemoryWatch&) = delete;
  MemoryWatch& operator=(const MemoryWatch&) = delete;
  double ExtraMegabytes() {
    Stop();
    m_peak = std::max(m_peak.load(), ResidentBytes());
    return m_peak > m_base ? double(m_peak - m_base) / (1 << 20) : 0.0;
  }

private:
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  size_t m_base;
  std::atomic<size_t> m_peak;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace bench
