// The base library's two bindings of the transport library, each its own
// load by file name: one for device commands and device information (the
// command layer), one for start, end, counting and information (the
// exports). The system maps the library once per process, so both reach the
// same transport and the same device list.
#pragma once

#include <windows.h>

#include "ProcAddress.h"
#include "TVXIFLib.h"

namespace tvx::base {

constexpr char kTransportFile[] = "TVXIFLib6813.dll";

struct CommandBinding {
  Module module;
  PFN_TVXScsiExecCommand execCommand = nullptr;
  PFN_TVXScsiGetScannerInfo getScannerInfo = nullptr;
  bool bound() const { return execCommand && getScannerInfo; }
  bool Make();
  void Release();
};

struct ApiBinding {
  Module module;
  PFN_TVXScsiLibInit libInit = nullptr;
  PFN_TVXScsiLibEnd libEnd = nullptr;
  PFN_TVXScsiExecCommand execCommand = nullptr;  // required, never called
  PFN_TVXScsiGetTotalScanner getTotalScanner = nullptr;
  PFN_TVXScsiGetScannerInfo getScannerInfo = nullptr;
  bool bound() const { return libInit && libEnd && execCommand && getTotalScanner && getScannerInfo; }
  bool Make();
  void Release();
};

CommandBinding& Commands();
ApiBinding& Api();

// The transport's information for an index through each binding: -1 and a
// zeroed record when the binding is not made.
int32_t CommandScannerInfo(int32_t index, TVXScannerInfo* info);
int32_t ApiScannerInfo(int32_t index, TVXScannerInfo* info);
int32_t ApiTotalScanner();

}  // namespace tvx::base
