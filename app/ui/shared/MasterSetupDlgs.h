// The "Master Setup" dialogs: choosing the name under which a program's
// settings are saved (the caller then writes them), and deleting saved
// settings. A setting is a folder of its own under the users folder,
// holding "preference.dat" and a ScanInfo cache file of a film format.
//
// The main program and the launcher run the same two dialogs on stores of
// their own, with templates and texts of their own: a MasterSetupStore
// names what differs, and each program hands its dialogs its own.
#pragma once

#include <windows.h>

#include "CDialog.h"
#include "CString.h"
#include "Collections.h"
#include "Controls.h"
#include "SharedDialogs_res.h"

class CScannerBase;

// Why a name cannot name a setting's folder: one of the characters file
// names may not hold, or a name the file system would not keep as typed
// ("", ".", ".." and names ending in a dot or a blank, which resolve to
// another folder or lose their end).
bool IsUsableSettingName(const char* name);

// A program's store of named settings and what its dialogs show of it.
struct MasterSetupStore {
  UINT saveTemplate;
  UINT deleteTemplate;
  UINT newNameString;       // the name the save-as dialog proposes
  UINT badNameString;       // a name the store cannot keep
  UINT replaceString;       // a setting of that name exists: replace it?
  UINT fileInTheWayString;  // a file, not a setting, has the name
  int nameMaximum;          // characters the name may have; 0: any number
  bool selectFirstSetting;  // the delete list selects its first name after each fill

  // The name as the setting's folder will carry it; false when the store
  // cannot keep it.
  bool (*checkName)(const char* typed, CString& name);
  CString (*usersFolder)();
  // Appends every setting (its folder or its name) and returns how many.
  int (*listSettings)(CStringArray& settings);
  // Where the chosen folder is left in the current scanner object.
  void (CScannerBase::*storeChosenFolder)(const char* folder);
};

// The main program's: "prefs\standard\users" of the data folder.
const MasterSetupStore& ProgramMasterSetupStore();

class CMasterSetupSaveDlg : public CDialog {
public:
  enum Control : int { kNameEdit = IDC_MASTER_SETUP_NAME };

  explicit CMasterSetupSaveDlg(CWnd* parent = nullptr,
                               const MasterSetupStore& store = ProgramMasterSetupStore());

  // After OK: the chosen folder (users folder, a backslash and the name),
  // also stored in the current scanner object.
  const CString& ChosenFolder() const { return m_folder; }

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Refuses a name the store cannot keep and a name taken by a file that
  // is not a setting (it stays untouched); asks before replacing a setting.
  void OnOK() override;

private:
  // Shows the message and puts the focus back on the name.
  void Refuse(UINT message);

  const MasterSetupStore& m_store;
  CEdit m_edit;
  CString m_name;
  CString m_folder;
};

class CMasterSetupDeleteDlg : public CDialog {
public:
  enum Control : int { kList = IDC_MASTER_SETUP_LIST, kDelete = IDC_MASTER_SETUP_DELETE };

  explicit CMasterSetupDeleteDlg(CWnd* parent = nullptr,
                                 const MasterSetupStore& store = ProgramMasterSetupStore());

  BOOL OnInitDialog() override;
  // The Delete key anywhere in the dialog deletes the selected setting at
  // once and is consumed.
  BOOL PreTranslateMessage(MSG* msg) override;

  // Empties the list and lists every stored setting by name.
  void FillList();
  // Deletes the selected setting with the current film format's cache
  // (DeleteUserSettingFolder); false when nothing (or an empty name) is
  // selected.
  bool DeleteSelected();

protected:
  void OnDeleteButton();
  DECLARE_MESSAGE_MAP()

private:
  const MasterSetupStore& m_store;
  CListBox m_list;
};
