#include "HandleCounts.h"

#include "UiDriver.h"

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The system's table of GDI handles, which the process environment block
// names (as on Windows). Wine reports no counts through GetGuiResources, so
// under Wine the live entries of this table are counted instead: Wine keeps
// one table per process, 24 bytes an entry, an entry in use holding its
// object's address in its first 8 bytes.
constexpr size_t kHandleEntryBytes = 24;
constexpr size_t kHandleEntries = 0x10000;

const uint8_t* GdiHandleTable() {
  // The process environment block, as the system reports it.
  using QueryProcess = LONG(NTAPI*)(HANDLE, PROCESSINFOCLASS, void*, ULONG, ULONG*);
  auto query = reinterpret_cast<QueryProcess>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION basic = {};
  if (!query || query(GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0) {
    return nullptr;
  }
  const auto* peb = reinterpret_cast<const uint8_t*>(basic.PebBaseAddress);
#ifdef _WIN64
  return *reinterpret_cast<const uint8_t* const*>(peb + 0xF8);
#else
  return *reinterpret_cast<const uint8_t* const*>(peb + 0x94);
#endif
}

bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

BOOL CALLBACK CountChild(HWND, LPARAM param) {
  ++*reinterpret_cast<long*>(param);
  return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND window, LPARAM param) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId()) return TRUE;
  long* count = reinterpret_cast<long*>(param);
  ++*count;
  EnumChildWindows(window, &CountChild, param);
  return TRUE;
}

}  // namespace

long CountGdiObjects() {
  if (!RunningUnderWine()) return long(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
  const uint8_t* table = GdiHandleTable();
  if (!table) return 0;
  // The window manager keeps a cache of device contexts for painting
  // windows, which grows with the number of windows painted at once; each
  // cached device context holds a clip region. So plain device contexts
  // are not counted, and one region less for each; every object a program
  // makes (pens, brushes, fonts, bitmaps, palettes, memory and metafile
  // device contexts, regions) is.
  long counted = 0;
  long windowDCs = 0;
  for (size_t i = 0; i < kHandleEntries; ++i) {
    const uint8_t* entry = table + i * kHandleEntryBytes;
    uint64_t object;
    memcpy(&object, entry, sizeof object);
    if (!object) continue;
    uint16_t unique;
    memcpy(&unique, entry + 12, sizeof unique);
    const DWORD type = GetObjectType(reinterpret_cast<HGDIOBJ>(uintptr_t(i) | (uintptr_t(unique) << 16)));
    if (type == OBJ_DC) {
      ++windowDCs;
    } else if (type != 0) {
      ++counted;
    }
  }
  return counted - windowDCs;
}

long CountWindows() {
  long count = 0;
  EnumWindows(&CountTopLevel, reinterpret_cast<LPARAM>(&count));
  return count;
}

void HandleCountCheck::OnTestStart(const testing::TestInfo&) {
  m_gdiBefore = CountGdiObjects();
  m_windowsBefore = CountWindows();
}

void HandleCountCheck::OnTestEnd(const testing::TestInfo& test) {
  if (!m_checking) return;
  // Windows of other threads go away when their thread gets to it: give
  // them a moment before counting.
  long windows = 0;
  tvx::uitest::WaitFor([&] { return (windows = CountWindows()) == m_windowsBefore; }, 2000);
  long gdi = CountGdiObjects();
  EXPECT_EQ(m_gdiBefore, gdi) << test.name() << " changed the number of GDI objects";
  EXPECT_EQ(m_windowsBefore, windows) << test.name() << " changed the number of windows";
}
