// The test program also plays the child processes of the tests: started
// with "--child=<what>" from a private copy of the binaries it does that
// one thing and reports through its exit code.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ScannerLibraryDll.h"
#include "SimHooks.h"
#include "TVXLib.h"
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

long EnvironmentNumber(const char* name, long fallback) {
  char value[16];
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n && n < sizeof value ? std::atol(value) : fallback;
}

// A final scan with defect removal of frame 2 in a strip holder, at the
// level in TVX_CHILD_DEFECT_LEVEL (default 10): the result in the low byte;
// bit 8 the defect-removal library was ended; bit 11 program memory not
// given back; bits 12 to 15 the level the library was set up with (15:
// none); bit 16 the first infrared sample queued to it was 0x8000.
unsigned long ChildDefectScan() {
  UseSimulatedDevices();
  usbscan::sim::SetHolder(0, 2, 6);
  ScannerLibraryDll lib;
  if (!lib.Load()) return 0xFFFFFFFEul;
  if (lib.libInit() != 0 || lib.totalScanner() != 1) return 0xFFFFFFFDul;
  if (lib.newScanner(0, &TestHost::Callbacks()) != 0) return 0xFFFFFFFCul;
  TVXScanParams p;
  std::memset(&p, 0, sizeof p);
  p.filmFormatBit = TVX_FORMAT_35MM;
  p.filmKind = TVX_FILM_COLOUR_NEGATIVE;
  p.frameNumber = 2;
  p.width = 1184;
  p.height = 1760;
  p.resolution = 1200;
  p.bytesPerSample = 1;
  p.sampleCount = 1;
  p.optionFlags = TVX_OPTION_DEFECT_REMOVAL;
  p.defectRemovalLevel = EnvironmentNumber("TVX_CHILD_DEFECT_LEVEL", 10);
  const TVXActionRecord action{TVX_ACTION_FINAL_SCAN, &p, nullptr, 0};
  const int32_t result = lib.action(0, &action);
  const bool ended = GetEnvironmentVariableA("TVX_FIXTURE_DVEX_ENDED", nullptr, 0) != 0;
  const long level = EnvironmentNumber("TVX_FIXTURE_DVEX_LEVEL", 15);
  const bool chart = EnvironmentNumber("TVX_FIXTURE_DVEX_IR", 0) == 0x8000;
  lib.deleteScanner(0);
  lib.libEnd();
  return (unsigned long)(result & 0xFF) | (ended ? 0x100ul : 0) | (TestHost::Live() ? 0x800ul : 0) |
         (unsigned long)(level & 0xF) << 12 | (chart ? 0x10000ul : 0);
}

// A final scan of an area of frame 2 with faded-colour restoration: the
// result in the low byte; bit 11 program memory not given back.
unsigned long ChildRestoredScan() {
  UseSimulatedDevices();
  usbscan::sim::SetHolder(0, 2, 6);
  ScannerLibraryDll lib;
  if (!lib.Load()) return 0xFFFFFFFEul;
  if (lib.libInit() != 0 || lib.totalScanner() != 1) return 0xFFFFFFFDul;
  if (lib.newScanner(0, &TestHost::Callbacks()) != 0) return 0xFFFFFFFCul;
  TVXScanParams p;
  std::memset(&p, 0, sizeof p);
  p.filmFormatBit = TVX_FORMAT_35MM;
  p.filmKind = TVX_FILM_COLOUR_NEGATIVE;
  p.frameNumber = 2;
  p.originX = 300;
  p.originY = 500;
  p.width = 640;
  p.height = 480;
  p.resolution = 2700;
  p.bytesPerSample = 1;
  p.sampleCount = 1;
  p.optionFlags = TVX_OPTION_FADED_COLOUR | TVX_OPTION_TONE_TABLES;
  p.fadedColourAmount = 50;
  const TVXActionRecord action{TVX_ACTION_FINAL_SCAN, &p, nullptr, 0};
  const int32_t result = lib.action(0, &action);
  lib.deleteScanner(0);
  lib.libEnd();
  return (unsigned long)(result & 0xFF) | (TestHost::Live() ? 0x800ul : 0);
}

}  // namespace
}  // namespace tvx::scanlib::testing

int main(int argc, char** argv) {
  using namespace tvx::scanlib::testing;
  if (argc > 1 && std::strcmp(argv[1], "--child=init") == 0) return int(ChildInit());
  if (argc > 1 && std::strcmp(argv[1], "--child=open") == 0) return int(ChildOpen());
  if (argc > 1 && std::strcmp(argv[1], "--child=defect") == 0) return int(ChildDefectScan());
  if (argc > 1 && std::strcmp(argv[1], "--child=restore") == 0) return int(ChildRestoredScan());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
