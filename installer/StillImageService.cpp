/*
 * Builds the launcher's command line from the data folder and passes registrations on to an object
 * created by sti.dll. Create has to succeed before a launch application is registered or
 * unregistered; until then both calls return E_POINTER.
 */
#include "StillImageService.h"

#include <sti.h>

#include <vector>

#include "DataFolder.h"
#include "Handles.h"

namespace inst {
namespace {

constexpr char kLauncherFileName[] = "QS_Varo88_2Launcher.exe";
// The command line is handed to the service in a buffer of this many UTF-16
// characters, the terminating NUL included.
constexpr int kCommandLineChars = 256;
// The interface revision the launcher registration was written against.
constexpr DWORD kStillImageVersion = STI_VERSION_REAL;

using StiCreateInstanceWFn = HRESULT(WINAPI*)(HINSTANCE, DWORD, IStillImageW**, LPUNKNOWN);

}  // namespace

const wchar_t kLauncherAppName[] = L"QS Varo88 2 Launcher";

bool BuildLauncherCommandLine(const std::string& dataFolder, std::wstring& commandLine) {
  std::string path;
  if (!JoinPath(path, {dataFolder.c_str(), "\\", kLauncherFileName})) return false;
  wchar_t wide[kCommandLineChars] = {};
  const int chars = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, kCommandLineChars);
  if (chars <= 0) return false;
  // With a length of -1 the conversion counts the terminating NUL, which the string must not
  // contain.
  std::wstring result(wide, size_t(chars - 1));
  if (result.find_first_of(L" \t") != std::wstring::npos) {
    result = L"\"" + result + L"\"";
    // The quotes add two characters, so a path of 253 still fits with its NUL, while one of 254
    // becomes 256 and is refused.
    if (result.size() >= size_t(kCommandLineChars)) return false;
  }
  commandLine = std::move(result);
  return true;
}

StillImageService::~StillImageService() {
  // The destructor body runs before the members are destroyed, so the object is released while its
  // code is still loaded.
  if (service_) service_->Release();
}

HRESULT StillImageService::Create() {
  // A repeated call keeps the existing object, which would otherwise be overwritten without a
  // Release.
  if (service_) return S_OK;
  if (!library_.get()) library_.reset(LoadLibraryW(L"sti.dll"));
  if (!library_.get()) return HRESULT_FROM_WIN32(GetLastError());
  const auto create =
      ProcAddress<StiCreateInstanceWFn>(library_.get(), "StiCreateInstanceW");
  if (!create) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  IStillImageW* service = nullptr;
  const HRESULT result = create(GetModuleHandleW(nullptr), kStillImageVersion, &service, nullptr);
  if (FAILED(result)) return result;
  // Guards against a success code that comes without an object.
  if (!service) return E_POINTER;
  service_ = service;
  return result;
}

HRESULT StillImageService::RegisterLaunchApplication(const wchar_t* appName,
                                                     const wchar_t* commandLine) {
  if (!service_) return E_POINTER;
  // The interface takes writable strings but does not change them.
  std::vector<wchar_t> name(appName, appName + wcslen(appName) + 1);
  // The + 1 copies the terminating NUL too.
  std::vector<wchar_t> command(commandLine, commandLine + wcslen(commandLine) + 1);
  return service_->RegisterLaunchApplication(name.data(), command.data());
}

HRESULT StillImageService::UnregisterLaunchApplication(const wchar_t* appName) {
  if (!service_) return E_POINTER;
  std::vector<wchar_t> name(appName, appName + wcslen(appName) + 1);
  return service_->UnregisterLaunchApplication(name.data());
}

}  // namespace inst
