// The program's side of the scanner library for its benchmarks: a clock,
// allocation callbacks of a program at the default image base (a 4 MB strip
// budget), and the simulated scanner with a strip holder at full speed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>

#include "SimHooks.h"
#include "TVXLib.h"

namespace tvx::scanlib::bench {

inline double Now() {
  static LARGE_INTEGER frequency{};
  if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) / double(frequency.QuadPart);
}

inline int32_t TVX_CDECL Allocate(TVXMemoryRequest* r) {
  r->hostWord = 0;
  r->block = std::malloc(r->size ? r->size : 1);
  return r->block ? 0 : -1;
}
inline void TVX_CDECL Release(TVXMemoryRequest* r) { std::free(r->block); }
inline void* TVX_CDECL ModuleHandle() { return reinterpret_cast<void*>(uintptr_t(0x400000)); }

inline const TVXHostCallbacks& HostCallbacks() {
  static const TVXHostCallbacks host{Allocate, Release, ModuleHandle};
  return host;
}

// The simulated scanner, the 35 mm strip holder, data phases unpaced.
inline void UseBenchScanner() {
  SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  SetEnvironmentVariableA("QS_SIMULATED_DEVICES", "ptz8");
  SetEnvironmentVariableA("QS_SIMULATED_DOWNLOAD", "0");
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  SetEnvironmentVariableA("QS_SIMULATED_USB_PACE", "0");
  SetEnvironmentVariableA("QS_SIMULATED_PACING_MS", "0");
  tvx::usbscan::sim::Reset();
}

}  // namespace tvx::scanlib::bench
