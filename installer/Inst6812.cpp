// The three entry points of the installation support library. Each call
// reads the data folder from the registry afresh; the library keeps no state.

#include "Inst6812.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "DataFolder.h"
#include "FolderAccess.h"
#include "Handles.h"
#include "StillImageService.h"

using namespace inst;

namespace {
constexpr int32_t kAccessDone = 0;
constexpr int32_t kAccessFailed = 1;
}  // namespace

extern "C" int32_t INST6812_API RegisterLauncher(void) {
  std::string dataFolder;
  // The suite's installer counts on 0 here: with no data folder there is
  // nothing to register, and that is not an installation error.
  if (!ReadDataFolder(dataFolder)) return S_OK;
  std::wstring commandLine;
  if (!BuildLauncherCommandLine(dataFolder, commandLine))
    return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  StillImageService service;
  const HRESULT created = service.Create();
  if (FAILED(created)) return created;
  return service.RegisterLaunchApplication(kLauncherAppName, commandLine.c_str());
}

extern "C" int32_t INST6812_API UnregisterLauncher(void) {
  StillImageService service;
  const HRESULT created = service.Create();
  if (FAILED(created)) return created;
  return service.UnregisterLaunchApplication(kLauncherAppName);
}

extern "C" int32_t INST6812_API AllowEveryoneAccess(void) {
  WorldSid everyone;
  std::string dataFolder;
  std::string prefs;
  if (!ReadDataFolder(dataFolder) || !JoinPath(prefs, {dataFolder.c_str(), "\\Prefs"}))
    return kAccessFailed;
  if (!GrantFolderAccess(prefs.c_str(), everyone.get(), GENERIC_ALL)) return kAccessFailed;

  // Every Job category is a sub-folder of "Job"; the Job folder itself and
  // loose files keep their access lists.
  std::string job;
  std::string pattern;
  if (!ReadDataFolder(dataFolder) || !JoinPath(job, {dataFolder.c_str(), "\\Job"}) ||
      !JoinPath(pattern, {job.c_str(), "\\*.*"}))
    return kAccessFailed;
  WIN32_FIND_DATAA entry = {};
  FindHandle listing(FindFirstFileA(pattern.c_str(), &entry));
  if (!listing.valid()) return kAccessFailed;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (strcmp(entry.cFileName, ".") == 0 || strcmp(entry.cFileName, "..") == 0) continue;
    std::string category;
    if (!JoinPath(category, {job.c_str(), "\\", entry.cFileName})) return kAccessFailed;
    if (!GrantFolderAccess(category.c_str(), everyone.get(), GENERIC_ALL)) return kAccessFailed;
  } while (FindNextFileA(listing.get(), &entry));
  return kAccessDone;
}
