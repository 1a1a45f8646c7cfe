#include "SettingsNotice.h"

#include <windows.h>

#include <mutex>
#include <set>
#include <string>

#include "ScannerMessages.h"
#include "ScanningStrings.h"

namespace {

// True the first time the file is told of in this run: a file that could
// not be read at the start and then could not be stored either (a folder
// in its place) is one problem, told once.
bool FirstTime(const char* path) {
  static std::mutex lock;
  static std::set<std::string> told;
  std::lock_guard<std::mutex> hold(lock);
  return told.insert(path ? path : "").second;
}

void Tell(UINT textId, const char* path) {
  if (FirstTime(path)) ShowProgramMessage(textId, path, nullptr, MB_OK | MB_ICONWARNING);
}

}  // namespace

void TellSettingsNotStored(const char* path) { Tell(IDS_SETTINGS_NOT_STORED, path); }

void TellSettingsReset(const char* path) { Tell(IDS_SETTINGS_RESET, path); }
