/*
 * Loads the transport library and resolves its exports into two sets of function pointers, each
 * either complete or wholly null. Make has to succeed on a binding before its pointers may be
 * called. The free functions at the end check bound() first and answer with a fallback value
 * otherwise.
 */
#include "TransportBinding.h"

#include <cstring>

#include "ProcAddress.h"

namespace tvx::base {

bool CommandBinding::Make() {
  // Clearing first means that a failed Load cannot leave pointers from an earlier Make behind.
  Release();
  if (!module.Load(kTransportFile)) return false;
  execCommand = ProcAddress<PFN_TVXScsiExecCommand>(module.get(), "TVXScsiExecCommand");
  getScannerInfo = ProcAddress<PFN_TVXScsiGetScannerInfo>(module.get(), "TVXScsiGetScannerInfo");
  // One missing export undoes the whole binding: Release nulls the pointers that were found, so
  // the return below gives false.
  if (!bound()) Release();
  return bound();
}

void CommandBinding::Release() {
  execCommand = nullptr;
  getScannerInfo = nullptr;
  module.reset();
}

bool ApiBinding::Make() {
  Release();
  if (!module.Load(kTransportFile)) return false;
  HMODULE m = module.get();
  libInit = ProcAddress<PFN_TVXScsiLibInit>(m, "TVXScsiLibInit");
  libEnd = ProcAddress<PFN_TVXScsiLibEnd>(m, "TVXScsiLibEnd");
  execCommand = ProcAddress<PFN_TVXScsiExecCommand>(m, "TVXScsiExecCommand");
  getTotalScanner = ProcAddress<PFN_TVXScsiGetTotalScanner>(m, "TVXScsiGetTotalScanner");
  getScannerInfo = ProcAddress<PFN_TVXScsiGetScannerInfo>(m, "TVXScsiGetScannerInfo");
  if (!bound()) Release();
  return bound();
}

void ApiBinding::Release() {
  // Pointers go null before the module is let go, so bound() cannot stay true for unloaded code.
  libInit = nullptr;
  libEnd = nullptr;
  execCommand = nullptr;
  getTotalScanner = nullptr;
  getScannerInfo = nullptr;
  module.reset();
}

// Never destroyed: a library must not be freed from inside the unloading of
// this one, so a process that ends without TVXBaseLibEnd leaves the
// transport to the system.
CommandBinding& Commands() {
  static CommandBinding& binding = *new CommandBinding;
  return binding;
}

ApiBinding& Api() {
  static ApiBinding& binding = *new ApiBinding;
  return binding;
}

namespace {
int32_t NoInfo(TVXScannerInfo* info) {
  // Zeroing gives a caller that ignores the -1 a defined record.
  if (info) std::memset(info, 0, sizeof *info);
  return -1;
}
}  // namespace

int32_t CommandScannerInfo(int32_t index, TVXScannerInfo* info) {
  return Commands().bound() ? Commands().getScannerInfo(index, info) : NoInfo(info);
}

int32_t ApiScannerInfo(int32_t index, TVXScannerInfo* info) {
  return Api().bound() ? Api().getScannerInfo(index, info) : NoInfo(info);
}

int32_t ApiTotalScanner() { return Api().bound() ? Api().getTotalScanner() : 0; }

}  // namespace tvx::base
