/*
 * Gives the tests a loaded base library whose shared state belongs to this process and to those it
 * hands the path to. The first request for the path copies the DLL into a new folder, and Load
 * then maps that copy and looks up the exports. Clean-up runs the other way: the module must be
 * freed before the static copy is destroyed at exit, because Windows does not delete a DLL file
 * that is still mapped.
 */
#include "BaseLibraryDll.h"

#include <string>

#include "ProcAddress.h"

namespace tvx::base::testing {
namespace {

// The copy in a folder of its own, <bin>\lock-<pid>-<counter>\, removed
// when the process ends. The process id alone is not enough: test programs
// on Wine machines of their own share the build's folder, and each machine
// counts its process ids from the same start.
class PrivateCopy {
 public:
  PrivateCopy() {
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string bin(exe, n);
    bin.erase(bin.find_last_of("\\/") + 1);
    // CreateDirectoryA fails on an existing folder, so success claims the name for this process
    // alone. Each retry reads the counter again, and an empty dir_ after the loop means no folder
    // was made.
    for (int attempt = 0; attempt < 100; ++attempt) {
      LARGE_INTEGER counter;
      QueryPerformanceCounter(&counter);
      dir_ = bin + "lock-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter.QuadPart);
      if (CreateDirectoryA(dir_.c_str(), nullptr)) break;
      dir_.clear();
    }
    if (dir_.empty()) return;
    path_ = dir_ + "\\TVXBaseLib6813.dll";
    if (!CopyFileA((bin + "TVXBaseLib6813.dll").c_str(), path_.c_str(), TRUE)) path_.clear();
  }
  ~PrivateCopy() {
    // The file goes first, since RemoveDirectoryA removes only an empty folder.
    if (!path_.empty()) DeleteFileA(path_.c_str());
    if (!dir_.empty()) RemoveDirectoryA(dir_.c_str());
  }
  const char* path() const { return path_.c_str(); }

 private:
  std::string dir_, path_;
};

}  // namespace

const char* PrivateLibraryPath() {
  // Built on the first call only, so later calls return the same path, valid until static
  // destruction.
  static PrivateCopy copy;
  return copy.path();
}

bool BaseLibraryDll::Load(const char* path) {
  module = LoadLibraryA(path ? path : PrivateLibraryPath());
  if (!module) return false;
  libInit = ProcAddress<PFN_TVXBaseLibInit>(module, "TVXBaseLibInit");
  libEnd = ProcAddress<PFN_TVXBaseLibEnd>(module, "TVXBaseLibEnd");
  newScanner = ProcAddress<PFN_TVXBaseNewScanner>(module, "TVXBaseNewScanner");
  deleteScanner = ProcAddress<PFN_TVXBaseDeleteScanner>(module, "TVXBaseDeleteScanner");
  action = ProcAddress<PFN_TVXBaseAction>(module, "TVXBaseAction");
  filmFormats = ProcAddress<PFN_TVXBaseGetAvailableFilmFormat>(module, "TVXBaseGetAvailableFilmFormat");
  imageAbility = ProcAddress<PFN_TVXBaseGetImageAbility>(module, "TVXBaseGetImageAbility");
  getState = ProcAddress<PFN_TVXBaseGetState>(module, "TVXBaseGetState");
  totalScanner = ProcAddress<PFN_TVXBaseGetTotalScanner>(module, "TVXBaseGetTotalScanner");
  scannerInfo = ProcAddress<PFN_TVXBaseGetScannerInfo>(module, "TVXBaseGetScannerInfo");
  extInfo = ProcAddress<PFN_TVXGetScannerExtInfo>(module, "TVXGetScannerExtInfo");
  initialButton = ProcAddress<PFN_TVXInitialButton>(module, "TVXInitialButton");
  readPushButton = ProcAddress<PFN_TVXReadPushButton>(module, "TVXReadPushButton");
  checkPushButton = ProcAddress<PFN_TVXCheckPushButton>(module, "TVXCheckPushButton");
  resetPushButton = ProcAddress<PFN_TVXResetPushButton>(module, "TVXResetPushButton");
  // On false the module stays loaded and the exports that were found stay set; the destructor
  // still frees it.
  return libInit && libEnd && newScanner && deleteScanner && action && filmFormats &&
         imageAbility && getState && totalScanner && scannerInfo && extInfo && initialButton &&
         readPushButton && checkPushButton && resetPushButton;
}

BaseLibraryDll::~BaseLibraryDll() {
  if (module) FreeLibrary(module);
}

}  // namespace tvx::base::testing
