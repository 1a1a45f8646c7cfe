// Start and end of the library with its machine-wide semaphore, and the
// queries that pass through to the base library: counting, describing, film
// formats, image ability and the scan functions of an opened scanner.
#include <windows.h>

#include "ModelTables.h"
#include "ScannerSlots.h"
#include "TQKNOR.h"
#include "TVXBaseLib.h"
#include "TVXLib.h"
#include "Win32Handle.h"

namespace tvx::scanlib {
namespace {

// One process at a time holds the library: the scanner cannot serve two.
constexpr char kLibrarySemaphore[] = "TVXLib6813 Dynamic Link Library 1.0.0";
constexpr DWORD kLibraryWaitMs = 200;

// The held semaphore; none while the library is not started.
Win32Handle& LibraryHold() {
  static Win32Handle hold;
  return hold;
}

void GiveUp(Win32Handle& hold) {
  ReleaseSemaphore(hold.get(), 1, nullptr);
  hold.reset();
}

}  // namespace
}  // namespace tvx::scanlib

using namespace tvx::scanlib;

extern "C" {

int32_t TVX_CDECL TVXLibInit(void) {
  Win32Handle& hold = LibraryHold();
  // A second start in a process that holds the library fails like one in
  // another process, and must not give up the first hold.
  if (hold.valid()) return -1;
  hold.reset(CreateSemaphoreA(nullptr, 1, 1, kLibrarySemaphore));
  if (!hold.valid()) return -1;
  if (WaitForSingleObject(hold.get(), kLibraryWaitMs) != WAIT_OBJECT_0) {
    hold.reset();
    return -1;
  }
  if (TVXBaseLibInit(TVX_BASE_CALLER_SCANNING_PROGRAM) != 0) {
    GiveUp(hold);
    return -1;
  }
  EmptySlots();
  if (TQKVersion() < 0) {
    // The base library started: it lets the device go again.
    TVXBaseLibEnd();
    GiveUp(hold);
    return -1;
  }
  return 0;
}

void TVX_CDECL TVXLibEnd(void) {
  Win32Handle& hold = LibraryHold();
  if (!hold.valid()) return;
  TVXBaseLibEnd();
  GiveUp(hold);
}

int32_t TVX_CDECL TVXGetTotalScanner(void) { return TVXBaseGetTotalScanner(); }

int32_t TVX_CDECL TVXGetScannerInfo(int32_t index, TVXScannerInfo* info) {
  return TVXBaseGetScannerInfo(index, info);
}

int32_t TVX_CDECL TVXGetAvailableFilmFormat(int32_t index, int32_t* formats) {
  return TVXBaseGetAvailableFilmFormat(index, formats);
}

int32_t TVX_CDECL TVXGetImageAbility(int32_t index, int32_t filmFormatBit,
                                     TVXImageAbility* ability) {
  BaseImageAbility base{};
  if (!ability || TVXBaseGetImageAbility(index, filmFormatBit, &base) != 0) return -1;
  // The full area, and the prescan area twice (the programs take the third
  // for index scans; the library sizes those itself). Padding is not
  // written.
  const TVXAbilityTriple* from[3] = {&base.full, &base.prescan, &base.prescan};
  for (int i = 0; i < 3; ++i) {
    ability->triple[i].pixelsPerLine = from[i]->pixelsPerLine;
    ability->triple[i].lines = from[i]->lines;
    ability->triple[i].resolution = from[i]->resolution;
  }
  return 0;
}

int32_t TVX_CDECL TVXGetAvailableScanFunction(int32_t index, int32_t* functions) {
  if (!ContextOf(index) || !functions) return -1;
  TVXScannerInfo info{};
  TVXBaseGetScannerInfo(SlotOf(index), &info);
  ScanFunctionMask(info.modelCode, functions);
  return 0;
}

}  // extern "C"
