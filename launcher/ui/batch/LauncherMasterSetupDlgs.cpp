/*
 * Binds the main program's Master Setup dialogs to the launcher's named settings. One constant
 * table supplies the templates, texts, name check, folder lookup, listing and the receiver of the
 * chosen folder; both dialog constructors in the header pass it on.
 */
#include "LauncherMasterSetupDlgs.h"

#include "LauncherPreferences.h"
#include "QS_Varo88_2_Launcher_res.h"
#include "ScannerBase.h"
#include "SettingStore.h"

namespace launcher {

namespace {

bool CheckLauncherSettingName(const char* typed, CString& name) { return CheckSettingName(typed, name) != FALSE; }

}  // namespace

const MasterSetupStore& LauncherMasterSetupStore() {
  // Static, so the returned reference outlives the call.
  static const MasterSetupStore store = {
      IDD_BATCH_MASTER_SETUP_SAVE,
      IDD_BATCH_MASTER_SETUP_DELETE,
      IDS_LAUNCHER_NEW_SETTING,
      IDS_LAUNCHER_INVALID_NAME,
      IDS_LAUNCHER_REPLACE_SETTING,
      IDS_MASTER_SETUP_FILE_IN_THE_WAY,
      CMasterSetupSaveDlg::kNameMaximum,
      true,
      CheckLauncherSettingName,
      launcher::GetUsersSettingsFolder,
      launcher::ListUserSettings,
      &CScannerBase::SetSaveFolder,
  };
  return store;
}

}  // namespace launcher
