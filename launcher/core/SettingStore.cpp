/*
 * Turns a setting's name into its folder and saves there in two steps, the preferences first and
 * the film format's scan-info cache second, so a failed first write leaves the cache untouched.
 */
#include "SettingStore.h"

#include <string>

#include "LauncherFilmFrame.h"
#include "LauncherPreferences.h"
#include "PathUtilities.h"
#include "ScanInfoCache.h"

namespace launcher {

BOOL CheckSettingName(const char* typed, CString& name) {
  std::string text = typed ? typed : "";
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  // "Slides. ." is stored as "Slides"; the name is set even when the check below refuses it.
  name = text.c_str();
  return !name.IsEmpty() && !HasInvalidFileNameChar(name) ? TRUE : FALSE;
}

CString GetUserSettingFolder(const char* name) { return JoinPath(GetUsersSettingsFolder(), name); }

BOOL IsUserSettingLimitReached() {
  CStringArray paths;
  return launcher::ListUserSettings(paths) >= kMaxUserSettings ? TRUE : FALSE;
}

BOOL SaveUserSetting(const char* folder, FilmFormatCode format) {
  if (!SaveUserPreferences(folder)) return FALSE;
  SaveScanInfoCacheFile(format, folder);
  return TRUE;
}

}  // namespace launcher
