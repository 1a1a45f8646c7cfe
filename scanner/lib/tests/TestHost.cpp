#include "TestHost.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "SimHooks.h"

namespace tvx::scanlib::testing {
namespace {

std::mutex g_mutex;
// Live blocks and their sizes.
std::map<void*, uint32_t> g_live;
uint32_t g_failSize = 0;
uint32_t g_largest = 0;
std::vector<uint32_t> g_requests;

// Blocks of this size and more get pages of their own. A released one is
// parked without access (a late use still faults) and handed out again to a
// request of the same size: the scans of a test ask for the same blocks
// again and again, and pages that stay resident spare the fill the first
// touch of every page (a page fault each, costly under Wine).
constexpr uint32_t kPagedFrom = 256u << 10;
constexpr size_t kParkedBytesMost = 256u << 20;
struct Parked {
  void* block;
  uint32_t size;
};
std::deque<Parked> g_parked;
size_t g_parkedBytes = 0;

void* TakePages(uint32_t size) {
  for (auto p = g_parked.begin(); p != g_parked.end(); ++p) {
    if (p->size != size) continue;
    void* block = p->block;
    g_parked.erase(p);
    g_parkedBytes -= size;
    DWORD was;
    if (VirtualProtect(block, size, PAGE_READWRITE, &was)) return block;
    VirtualFree(block, 0, MEM_RELEASE);
    break;
  }
  return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void ParkPages(void* block, uint32_t size) {
  DWORD was;
  if (!VirtualProtect(block, size, PAGE_NOACCESS, &was)) {
    VirtualFree(block, 0, MEM_RELEASE);
    return;
  }
  g_parked.push_back(Parked{block, size});
  g_parkedBytes += size;
  while (g_parkedBytes > kParkedBytesMost) {
    VirtualFree(g_parked.front().block, 0, MEM_RELEASE);
    g_parkedBytes -= g_parked.front().size;
    g_parked.pop_front();
  }
}

int32_t TVX_CDECL Allocate(TVXMemoryRequest* r) {
  std::lock_guard<std::mutex> hold(g_mutex);
  r->hostWord = 0;
  g_requests.push_back(r->size);
  if (g_failSize && r->size == g_failSize) {
    g_failSize = 0;
    r->block = nullptr;
    return -1;
  }
  r->block = r->size >= kPagedFrom ? TakePages(r->size) : std::malloc(r->size ? r->size : 1);
  if (!r->block) return -1;
  // Every byte handed out is garbage, whether the pages are new or parked.
  std::memset(r->block, 0xA5, r->size);
  g_live[r->block] = r->size;
  g_largest = std::max(g_largest, r->size);
  return 0;
}

void TVX_CDECL Release(TVXMemoryRequest* r) {
  std::lock_guard<std::mutex> hold(g_mutex);
  const auto live = g_live.find(r->block);
  if (live == g_live.end()) return;
  if (live->second >= kPagedFrom) ParkPages(live->first, live->second);
  else std::free(live->first);
  g_live.erase(live);
}

// A program at the default image base: a 4 MB strip budget.
void* TVX_CDECL ModuleHandle() { return reinterpret_cast<void*>(uintptr_t(0x400000)); }

void* TVX_CDECL ModuleHandleAt64BitImageBase() {
  return reinterpret_cast<void*>(uintptr_t(sizeof(void*) == 8 ? 0x140000000ull : 0x400000ull));
}

}  // namespace

const TVXHostCallbacks& TestHost::Callbacks() {
  static const TVXHostCallbacks callbacks{Allocate, Release, ModuleHandle};
  return callbacks;
}

const TVXHostCallbacks& TestHost::CallbacksAt64BitImageBase() {
  static const TVXHostCallbacks callbacks{Allocate, Release, ModuleHandleAt64BitImageBase};
  return callbacks;
}

uint32_t TestHost::LargestBlock() {
  std::lock_guard<std::mutex> hold(g_mutex);
  return g_largest;
}

void TestHost::ForgetLargest() {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_largest = 0;
}

size_t TestHost::Live() {
  std::lock_guard<std::mutex> hold(g_mutex);
  return g_live.size();
}

void TestHost::FailNextOfSize(uint32_t size) {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_failSize = size;
}

std::vector<uint32_t> TestHost::Requests() {
  std::lock_guard<std::mutex> hold(g_mutex);
  return g_requests;
}

void TestHost::ForgetRequests() {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_requests.clear();
}

void UseSimulatedDevices(const char* devices) {
  SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  SetEnvironmentVariableA("QS_SIMULATED_DEVICES", devices);
  // The firmware check at the first information query would otherwise look
  // for an image to send.
  SetEnvironmentVariableA("QS_SIMULATED_DOWNLOAD", "0");
  tvx::usbscan::sim::Reset();
}

int ThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) ++count;
  CloseHandle(snapshot);
  return count;
}

unsigned long HandleCount() {
  // Probed value by value: the system's own count is not kept under Wine.
  // A new handle takes the lowest free value, so the handles fill the values
  // from 4 up with few gaps: the probe goes on until a thousand values past
  // the highest handle found, however many the process holds.
  constexpr uintptr_t kPastHighest = 1024 * 4;
  unsigned long count = 0;
  uintptr_t highest = 0;
  for (uintptr_t value = 4; value < highest + kPastHighest; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      ++count;
      highest = value;
    }
  }
  return count;
}

}  // namespace tvx::scanlib::testing
