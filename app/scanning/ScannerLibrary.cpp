#include "ScannerLibrary.h"

#include <atomic>
#include <new>

#include "ProcAddress.h"
#include "QS_Varo88_2_res.h"
#include "ScannerMessages.h"

namespace {

constexpr char kLibraryFile[] = "TVXLib6813.dll";

tvx::Module g_module;
ScannerLibraryCalls g_calls{};
std::atomic<int32_t> g_libraryBusy{0};

void* HeapAllocate(size_t bytes) { return ::operator new(bytes); }
void HeapRelease(void* block) { ::operator delete(block); }

std::atomic<void* (*)(size_t)> g_allocate{HeapAllocate};
std::atomic<void (*)(void*)> g_release{HeapRelease};

// The library calls these from its own code: nothing may be thrown back
// into it.
int32_t TVX_CDECL AllocateBlock(TVXMemoryRequest* request) {
  if (!request) return -1;
  try {
    request->block = g_allocate.load()(request->size);
    request->hostWord = 0;
    return 0;
  } catch (...) {
    request->block = nullptr;
    request->hostWord = 0;
    return -1;
  }
}

void TVX_CDECL ReleaseBlock(TVXMemoryRequest* request) {
  if (request && request->block) g_release.load()(request->block);
}

// The bytes the library may use for one strip of rows, the same on every
// target (the program's module handle, once answered here, is 4 MB only at
// the 32-bit default image base).
void* TVX_CDECL StripBudget() { return reinterpret_cast<void*>(uintptr_t(TVX_STRIP_BUDGET_BYTES)); }

const TVXHostCallbacks kHostCallbacks = {AllocateBlock, ReleaseBlock, StripBudget};

template <typename Fn>
bool Bind(const char* name, Fn& slot) {
  slot = tvx::ProcAddress<Fn>(g_module.get(), name);
  return slot != nullptr;
}

}  // namespace

int LoadScannerLibrary() {
  if (!g_module.Load(kLibraryFile)) {
    ShowProgramMessage(IDS_LIBRARY_NOT_FOUND);
    return 0;
  }
  // All eleven, in the binding order, before any is judged.
  bool bound = true;
  bound &= Bind("TVXLibInit", g_calls.libInit);
  bound &= Bind("TVXLibEnd", g_calls.libEnd);
  bound &= Bind("TVXNewScanner", g_calls.newScanner);
  bound &= Bind("TVXDeleteScanner", g_calls.deleteScanner);
  bound &= Bind("TVXGetAvailableScanFunction", g_calls.getAvailableScanFunction);
  bound &= Bind("TVXAction", g_calls.action);
  bound &= Bind("TVXGetTotalScanner", g_calls.getTotalScanner);
  bound &= Bind("TVXGetScannerInfo", g_calls.getScannerInfo);
  bound &= Bind("TVXGetAvailableFilmFormat", g_calls.getAvailableFilmFormat);
  bound &= Bind("TVXGetImageAbility", g_calls.getImageAbility);
  bound &= Bind("TVXGetState", g_calls.getState);
  if (!bound) {
    ShowProgramMessage(IDS_LIBRARY_NOT_INITIALISED);
    return 0;
  }
  if (g_calls.libInit() != 0) {
    g_libraryBusy = 1;
    return 0;
  }
  return 1;
}

int UnloadScannerLibrary() {
  if (g_calls.libEnd) g_calls.libEnd();
  g_calls = ScannerLibraryCalls{};
  g_module.reset();
  return 1;
}

const ScannerLibraryCalls& ScannerLibrary() { return g_calls; }

bool IsScannerLibraryBusy() { return g_libraryBusy != 0; }

void ClearScannerLibraryBusy() { g_libraryBusy = 0; }

const TVXHostCallbacks& ProgramHostCallbacks() { return kHostCallbacks; }

void SetHostAllocationForTesting(void* (*allocate)(size_t), void (*release)(void*)) {
  g_allocate = allocate ? allocate : HeapAllocate;
  g_release = release ? release : HeapRelease;
}
