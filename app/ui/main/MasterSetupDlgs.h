// The "Master Setup" dialogs: choosing the name under which the program's
// settings are saved (the main window then writes them), and deleting saved
// settings. A setting is a folder of its own under the users folder,
// holding "preference.dat" and a ScanInfo cache file of a film format.
#pragma once

#include <windows.h>

#include "CDialog.h"
#include "CString.h"
#include "Controls.h"

// Why a name cannot name a setting's folder: one of the characters file
// names may not hold, or a name the file system would not keep as typed
// ("", ".", ".." and names ending in a dot or a blank, which resolve to
// another folder or lose their end).
bool IsUsableSettingName(const char* name);

// Deletes a setting's folder: its "preference.dat", the ScanInfo cache file
// of every film format, then the folder itself, which stays when it still
// holds anything else. Errors are silent.
void DeleteUserSettingFolder(const char* folder);

class CMasterSetupSaveDlg : public CDialog {
public:
  enum Control : int { kNameEdit = 2662 };

  CMasterSetupSaveDlg();

  // After OK: the chosen folder (users folder, a backslash and the name),
  // also stored in the current scanner object.
  const CString& ChosenFolder() const { return m_folder; }

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;

private:
  CEdit m_edit;
  CString m_name;
  CString m_folder;
};

class CMasterSetupDeleteDlg : public CDialog {
public:
  enum Control : int { kList = 2661, kDelete = 2663 };

  CMasterSetupDeleteDlg();

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

protected:
  void OnDeleteButton() { DeleteSelected(); }
  DECLARE_MESSAGE_MAP()

private:
  void FillList();
  void DeleteSelected();
  CListBox m_list;
};
