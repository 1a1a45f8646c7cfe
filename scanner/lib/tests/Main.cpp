// The test program also plays the child processes of the tests: started
// with "--child=<what>" from a private copy of the binaries it does that
// one thing and reports through its exit code.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ScannerLibraryDll.h"
#include "TestHost.h"

namespace tvx::scanlib::testing {
namespace {

// Starts the library: bit 16 set when the start failed, the low 16 bits
// the milliseconds it took.
unsigned long ChildInit() {
  ScannerLibraryDll lib;
  if (!lib.Load()) return 0xFFFFFFFEul;
  const DWORD start = GetTickCount();
  const int32_t result = lib.libInit();
  const DWORD took = std::min<DWORD>(GetTickCount() - start, 0xFFFF);
  if (result == 0) lib.libEnd();
  return (result == 0 ? 0ul : 0x10000ul) | took;
}

// Opens scanner 0: the result in the low byte; bit 8 the restoration
// library and bit 9 the defect-removal library loaded while open; bit 10
// either still loaded after the scanner was closed; bit 11 program memory
// not given back.
unsigned long ChildOpen() {
  UseSimulatedDevices();
  ScannerLibraryDll lib;
  if (!lib.Load()) return 0xFFFFFFFEul;
  if (lib.libInit() != 0 || lib.totalScanner() != 1) return 0xFFFFFFFDul;
  const int32_t result = lib.newScanner(0, &TestHost::Callbacks());
  const bool morv = GetModuleHandleA("MORVQNT003.dll") != nullptr;
  const bool dvex = GetModuleHandleA("DVEXQNT005.dll") != nullptr;
  lib.deleteScanner(0);
  lib.libEnd();
  const bool left =
      GetModuleHandleA("MORVQNT003.dll") != nullptr || GetModuleHandleA("DVEXQNT005.dll") != nullptr;
  return (unsigned long)(result & 0xFF) | (morv ? 0x100ul : 0) | (dvex ? 0x200ul : 0) |
         (left ? 0x400ul : 0) | (TestHost::Live() ? 0x800ul : 0);
}

}  // namespace
}  // namespace tvx::scanlib::testing

int main(int argc, char** argv) {
  using namespace tvx::scanlib::testing;
  if (argc > 1 && std::strcmp(argv[1], "--child=init") == 0) return int(ChildInit());
  if (argc > 1 && std::strcmp(argv[1], "--child=open") == 0) return int(ChildOpen());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
