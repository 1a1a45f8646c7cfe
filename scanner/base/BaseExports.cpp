// The library's exports at their fixed ordinals: start and end with the
// device lock and the two transport bindings, the scanner table, action
// dispatch and the queries.
#include <cstring>
#include <iterator>
#include <new>

#include "CommandLayer.h"
#include "DeviceCodes.h"
#include "LibraryState.h"
#include "SharedDeviceLock.h"
#include "TVXBaseLib.h"
#include "TransportBinding.h"

namespace tvx::base {

// Never destroyed: objects a program left open must not call back into it
// while this library is being unloaded.
LibraryState& Library() {
  // Built at the first call. The static is only a reference to a heap object, so no destructor is
  // registered to run at unload.
  static LibraryState& state = *new LibraryState;
  return state;
}

// Only the low 16 bits of the index count: 65537 is looked up as 1, and -1 is compared as 65535.
std::unique_ptr<CBaseScanner>* ScannerEntry(int32_t index) {
  const uint16_t i = uint16_t(index);
  return i < kMaxScanners ? &Library().scanners[i] : nullptr;
}

// Null stands both for an index outside the table and for an empty entry, so the exports need a
// single test.
CBaseScanner* ScannerAt(int32_t index) {
  std::unique_ptr<CBaseScanner>* entry = ScannerEntry(index);
  return entry ? entry->get() : nullptr;
}

namespace {

// Compares the low byte alone; higher bits of `who` have no effect.
bool IsScanningProgram(int32_t who) { return uint8_t(who) == TVX_BASE_CALLER_SCANNING_PROGRAM; }

// The state is saved while the object still exists, and its buffers go before the object does. An
// empty entry is left alone, so deleting twice does nothing the second time.
void DestroyScanner(std::unique_ptr<CBaseScanner>& scanner) {
  if (!scanner) return;
  scanner->CheckReady();
  scanner->SaveStateFileForModel();
  scanner->FreeBuffers();
  scanner.reset();
}

// Action codes and the operations they run.
struct ActionRow {
  int32_t code;
  int32_t (*run)(CBaseScanner& scanner, const TVXActionRecord& action);
};

// TVXBaseAction searches this table by code. The lambdas capture nothing, which is what lets them
// convert to the plain function pointer in `run`; a new action needs only a new row.
const ActionRow kActions[] = {
    {TVX_ACTION_INITIALISE, [](CBaseScanner& s, const TVXActionRecord&) { return s.Initialise(); }},
    {TVX_ACTION_RELEASE, [](CBaseScanner& s, const TVXActionRecord&) { return s.Release(); }},
    {TVX_ACTION_EJECT, [](CBaseScanner& s, const TVXActionRecord&) { return s.Eject(); }},
    {TVX_ACTION_MOVE_TO_FRAME,
     [](CBaseScanner& s, const TVXActionRecord& a) { return s.MoveToFrame(&a); }},
    {TVX_ACTION_LOCK_OPTICS, [](CBaseScanner& s, const TVXActionRecord&) { return s.LockOptics(); }},
    {TVX_ACTION_IMAGE_READ,
     [](CBaseScanner& s, const TVXActionRecord& a) {
       // Lets a state query from another thread answer "busy" at once.
       Library().imageReadRunning = true;
       // Held in a local so that the flag is lowered before the result goes back to the caller.
       const int32_t result = s.ImageReadAction(&a);
       Library().imageReadRunning = false;
       return result;
     }},
    {TVX_ACTION_BASE_RESERVED,
     [](CBaseScanner& s, const TVXActionRecord&) { return s.ReservedAction(); }},
};

}  // namespace
}  // namespace tvx::base

using namespace tvx::base;

extern "C" {

// A scanning program keeps the device lock from a successful start until TVXBaseLibEnd, while any
// other caller holds it only during this call. Each failing path must therefore undo both the lock
// and `isScanningProgram`, or a later end would release a lock that is no longer held.
int32_t TVX_CDECL TVXBaseLibInit(int32_t who) {
  LibraryState& lib = Library();
  SharedDeviceLock& lock = DeviceLock();
  const bool program = IsScanningProgram(who);
  if (program) {
    ProgramAcquire(lock);
    lib.isScanningProgram = 1;
  } else {
    PollerAcquire(lock);
  }

  // Marks each entry as not yet asked for, so the next TVXBaseGetScannerInfo for it may run the
  // firmware check.
  std::memset(lib.firstInfoPending, 1, sizeof lib.firstInfoPending);
  // Objects left from a start without an end are deleted rather than lost.
  for (std::unique_ptr<CBaseScanner>& scanner : lib.scanners) DestroyScanner(scanner);

  // When the first Make fails the second is not tried, yet both bindings are released, so Release
  // also runs on a binding that was never made.
  if (!Commands().Make() || !Api().Make()) {
    Commands().Release();
    Api().Release();
    if (program) {
      ProgramRelease(lock);
      lib.isScanningProgram = 0;
    } else {
      PollerRelease(lock);
    }
    return -1;
  }

  const int32_t result = Api().libInit();
  if (program) {
    if (result == -1) {
      ProgramRelease(lock);
      lib.isScanningProgram = 0;
    }
  } else {
    PollerRelease(lock);
  }
  return result;
}

// The order matters: the button read needs the command binding, `libEnd` needs the other binding,
// and the lock goes last so that the poller stays out until both are released.
int32_t TVX_CDECL TVXBaseLibEnd(void) {
  LibraryState& lib = Library();
  if (lib.isScanningProgram && lib.buttonDevice != kNoButtonDevice && Commands().bound()) {
    // A press made while the program held the device is not left for the
    // poller to act on later.
    uint8_t scratch[TVX_BUTTON_REPORT_SIZE];
    ReadButton(lib.buttonDevice, scratch);
  }
  Commands().Release();
  if (Api().bound()) Api().libEnd();
  Api().Release();
  if (lib.isScanningProgram) {
    lib.isScanningProgram = 0;
    ProgramRelease(DeviceLock());
  }
  return 0;
}

// An object whose buffers or Open fail stays in its entry, so another try at the same index gets
// TVX_ERR_UNKNOWN until TVXBaseDeleteScanner has run.
int32_t TVX_CDECL TVXBaseNewScanner(int32_t index, const TVXHostCallbacks* host) {
  TVXScannerInfo info;
  ApiScannerInfo(index, &info);
  if (info.modelCode != 11 && info.modelCode != TVX_MODEL_CODE_PTZ8) return TVX_ERR_NO_SCANNER;
  std::unique_ptr<CBaseScanner>* entry = ScannerEntry(index);
  if (!entry || !host) return TVX_ERR_PARAMETER;
  // An index opened twice would lose the first object.
  if (*entry) return TVX_ERR_UNKNOWN;
  // A failed allocation gives null here, reported below as TVX_ERR_MEMORY, instead of a
  // `bad_alloc` leaving a C function.
  entry->reset(new (std::nothrow) CFilmScanDevice(index, *host));
  CBaseScanner* scanner = entry->get();
  if (!scanner) return TVX_ERR_MEMORY;
  // TVXBaseLibEnd reads the button of this device before it lets go of the lock.
  if (info.modelCode == TVX_MODEL_CODE_PTZ8) Library().buttonDevice = uint16_t(index);
  if (scanner->AllocateBuffers() != 0) return TVX_ERR_MEMORY;
  scanner->LoadStateFileForModel();
  return scanner->Open();
}

int32_t TVX_CDECL TVXBaseDeleteScanner(int32_t index) {
  if (std::unique_ptr<CBaseScanner>* entry = ScannerEntry(index)) DestroyScanner(*entry);
  return 0;
}

int32_t TVX_CDECL TVXBaseAction(int32_t index, const TVXActionRecord* action) {
  CBaseScanner* scanner = ScannerAt(index);
  if (!scanner || !action) return TVX_ERR_PARAMETER;
  for (const ActionRow& row : kActions)
    if (row.code == action->code) return row.run(*scanner, *action);
  return TVX_ERR_PARAMETER;
}

int32_t TVX_CDECL TVXBaseGetAvailableFilmFormat(int32_t index, int32_t* formats) {
  CBaseScanner* scanner = ScannerAt(index);
  if (!scanner || !formats) return -1;
  // A negative answer becomes -1 and leaves `*formats` untouched.
  const int32_t available = scanner->GetAvailableFilmFormats();
  if (available < 0) return -1;
  *formats = available;
  return 0;
}

int32_t TVX_CDECL TVXBaseGetImageAbility(int32_t index, int32_t formatBit,
                                         BaseImageAbility* ability) {
  CBaseScanner* scanner = ScannerAt(index);
  if (!scanner || !ability) return -1;
  return scanner->GetImageAbility(formatBit, ability);
}

int32_t TVX_CDECL TVXBaseGetState(int32_t index, TVXStateRecord* state) {
  CBaseScanner* scanner = ScannerAt(index);
  if (!scanner || !state) return TVX_ERR_PARAMETER;
  // Tested before the scanner object is asked, so a running image read is not disturbed. A bad
  // index or null record is still reported first.
  if (Library().imageReadRunning) return TVX_BUSY;
  return scanner->GetState(state);
}

int32_t TVX_CDECL TVXBaseGetTotalScanner(void) { return ApiTotalScanner(); }

int32_t TVX_CDECL TVXBaseGetScannerInfo(int32_t index, TVXScannerInfo* info) {
  if (!info) return -1;
  const int32_t result = ApiScannerInfo(index, info);
  const uint16_t i = uint16_t(index);
  LibraryState& lib = Library();
  // The range test must come before the array read. The check runs once per index after each
  // start, and only for this model.
  if (info->modelCode == TVX_MODEL_CODE_PTZ8 && i < kMaxScanners && lib.firstInfoPending[i]) {
    RunFirmwareCheck(index);
    ApiTotalScanner();
    // After a download the record carries the revision now running.
    ApiScannerInfo(index, info);
    lib.firstInfoPending[i] = 0;
  }
  // This is the result of the first query; the refresh after a firmware check changes the record
  // but not the return value.
  return result;
}

int32_t TVX_CDECL TVXGetScannerExtInfo(int32_t index, ScannerExtInfo* ext) {
  CBaseScanner* scanner = ScannerAt(index);
  if (!scanner || !ext) return -1;
  return scanner->GetExtInfo(ext);
}

}  // extern "C"
