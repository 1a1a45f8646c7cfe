// Opening and closing scanners: the base library's scanner, the context
// from the program's allocator, the preferences block and the processing
// libraries, undone in the opposite order.
#include "ScannerSlots.h"

#include <new>
#include <string>

#include "PrefsFile.h"
#include "ModelTables.h"
#include "TVXBaseLib.h"
#include "TVXLib.h"

namespace tvx::scanlib {
namespace {

// TVXNewScanner fills an entry; ReleaseContext and EmptySlots clear it.
TVXScannerContext* g_slots[kScannerSlots] = {};

// Ends the context's life and gives its memory back to the program.
void ReleaseContext(int slot) {
  TVXScannerContext* context = g_slots[slot];
  g_slots[slot] = nullptr;
  // The callbacks and the memory request live inside the block that is about to go, so both are
  // copied out before the destructor runs.
  const TVXHostCallbacks host = context->host;
  TVXMemoryRequest request = context->request;
  context->~TVXScannerContext();
  if (host.release) host.release(&request);
}

}  // namespace

int SlotOf(int32_t index) {
  // The cast keeps the low 16 bits: 0x00010003 gives slot 3, while -1 becomes 65535 and gives no
  // slot.
  const uint16_t slot = uint16_t(index);
  return slot < kScannerSlots ? int(slot) : -1;
}

TVXScannerContext* ContextOf(int32_t index) {
  const int slot = SlotOf(index);
  return slot < 0 ? nullptr : g_slots[slot];
}

int32_t ModelCodeOf(int32_t index) {
  const TVXScannerContext* context = ContextOf(index);
  return context ? context->modelCode : 0;
}

MorvBinding* RestorationOf(int32_t index) {
  TVXScannerContext* context = ContextOf(index);
  return context ? &context->morv : nullptr;
}

void EmptySlots() {
  // Only the pointers are dropped; no context is destroyed and no memory handed back.
  for (TVXScannerContext*& slot : g_slots) slot = nullptr;
}

int32_t ReadPrefsBlock(int32_t index, ScannerPrefsBlock* block) {
  ReadIniSwitches();
  std::string path;
  if (!PrefsFilePath(ModelCodeOf(index), &path)) return TVX_ERR_FILE_OPEN;
  return LoadPrefsFile(path, block);
}

int32_t WritePrefsBlock(int32_t index, const ScannerPrefsBlock& block) {
  std::string path;
  if (!PrefsFilePath(ModelCodeOf(index), &path)) return TVX_ERR_FILE_OPEN;
  return StorePrefsFile(path, block);
}

}  // namespace tvx::scanlib

using namespace tvx::scanlib;

extern "C" {

int32_t TVX_CDECL TVXNewScanner(int32_t index, const TVXHostCallbacks* host) {
  const int slot = SlotOf(index);
  if (slot < 0 || !host) return TVX_ERR_PARAMETER;
  // Indexes that share their low 16 bits share a slot, so 0x00010003 is refused while 3 is open.
  if (g_slots[slot]) return TVX_ERR_UNKNOWN;

  const int32_t opened = TVXBaseNewScanner(index, host);
  if (opened != 0) {
    TVXBaseDeleteScanner(index);
    return opened;
  }
  TVXMemoryRequest request{nullptr, uint32_t(sizeof(TVXScannerContext)), 0};
  if (!host->allocate || host->allocate(&request) != 0 || !request.block) {
    TVXBaseDeleteScanner(index);
    return TVX_ERR_MEMORY;
  }
  // The program's memory is not cleared: every field starts from its default.
  TVXScannerContext* context = new (request.block) TVXScannerContext{};
  context->host = *host;
  context->request = request;
  // The slot must be filled before ReadPrefsBlock below, which finds the model code, and through
  // it the file's path, by scanner index.
  g_slots[slot] = context;

  TVXScannerInfo info{};
  if (TVXBaseGetScannerInfo(index, &info) != 0) {
    ReleaseContext(slot);
    TVXBaseDeleteScanner(index);
    return TVX_ERR_UNKNOWN;
  }
  context->modelCode = info.modelCode;

  const int32_t prefs = ReadPrefsBlock(index, &context->prefs);
  if (prefs != 0) {
    ReleaseContext(slot);
    TVXBaseDeleteScanner(index);
    return prefs;
  }
  ClearScratchArea(&context->prefs);

  const ProcessingLibraries libraries = ProcessingLibrariesOf(context->modelCode);
  if (!BindDefectRemoval(libraries.defectRemoval, &context->dvex) ||
      !BindRestoration(libraries.restoration, &context->morv)) {
    // A full close, unlike the failures above: it also unbinds whatever was bound and writes the
    // preferences, which by now have been loaded. The earlier exits leave the preferences file
    // unwritten, since the block may hold nothing but defaults.
    TVXDeleteScanner(index);
    return TVX_ERR_UNKNOWN;
  }
  return 0;
}

int32_t TVX_CDECL TVXDeleteScanner(int32_t index) {
  const int slot = SlotOf(index);
  // Closing an empty slot, or closing twice, counts as success and does not reach the base
  // library.
  if (slot < 0 || !g_slots[slot]) return 0;
  TVXScannerContext* context = g_slots[slot];
  // Has to come before ReleaseContext: the file's path depends on the model code, which is looked
  // up through the slot.
  WritePrefsBlock(index, context->prefs);  // a failed write loses only this run's updates
  Unbind(&context->dvex);
  Unbind(&context->morv);
  ReleaseContext(slot);
  return TVXBaseDeleteScanner(index);
}

}  // extern "C"
