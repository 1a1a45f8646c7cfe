// A program's side of the scanner library for tests: allocation callbacks
// that count the blocks they hand out and fill them with garbage (the
// program's allocator does not clear), and the simulated scanner set up
// through the environment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "TVXTypes.h"

namespace tvx::scanlib::testing {

struct TestHost {
  static const TVXHostCallbacks& Callbacks();
  // The same allocator, with the third callback answering the module handle
  // of a 64-bit program at its default image base (0x140000000), as older
  // programs answered their handle: only where pointers have 64 bits.
  static const TVXHostCallbacks& CallbacksAt64BitImageBase();
  // The largest block handed out since the last ForgetLargest.
  static uint32_t LargestBlock();
  static void ForgetLargest();
  // Blocks handed out and not given back.
  static size_t Live();
  // The next allocation of exactly `size` bytes fails.
  static void FailNextOfSize(uint32_t size);
  // The sizes asked for since the last ForgetRequests, in order (refused
  // ones too).
  static std::vector<uint32_t> Requests();
  static void ForgetRequests();
};

// QS_SIMULATED_SCANNER=1 with these devices, downloads off, and a fresh
// simulator.
void UseSimulatedDevices(const char* devices = "ptz8");

// Threads of this process, and its open handles.
int ThreadCount();
unsigned long HandleCount();

}  // namespace tvx::scanlib::testing
