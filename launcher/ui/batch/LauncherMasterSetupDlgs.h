// The launcher's Master Setup dialogs: the main program's two dialogs on
// the launcher's store of named settings (SettingStore.h), with the
// launcher's templates and texts. The delete dialog lists the settings in
// name order with the first selected; the save-as dialog takes names of at
// most 28 characters, dropping the trailing blanks and full stops a folder
// name loses, and leaves the chosen folder as the current scanner's save
// folder, where the batch settings dialog reads it to write the setting.
#pragma once

#include "MasterSetupDlgs.h"

namespace launcher {

// <home>prefs\batch\users.
const MasterSetupStore& LauncherMasterSetupStore();

class CMasterSetupDeleteDlg : public ::CMasterSetupDeleteDlg {
public:
  explicit CMasterSetupDeleteDlg(CWnd* parent = nullptr) : ::CMasterSetupDeleteDlg(parent, LauncherMasterSetupStore()) {}
};

class CMasterSetupSaveDlg : public ::CMasterSetupSaveDlg {
public:
  static constexpr int kNameMaximum = 28;

  explicit CMasterSetupSaveDlg(CWnd* parent = nullptr) : ::CMasterSetupSaveDlg(parent, LauncherMasterSetupStore()) {}
};

}  // namespace launcher
