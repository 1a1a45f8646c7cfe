// The launcher's Master Setup dialogs on the store of named settings
// (SettingStore.h): the delete dialog lists the settings in name order and
// deletes the selected one at once (button or Delete key); the save-as
// dialog chooses the name a setting is saved under, which the batch
// settings dialog then writes.
#pragma once

#include <windows.h>

#include "CDialog.h"
#include "CString.h"
#include "Controls.h"

namespace launcher {

class CMasterSetupDeleteDlg : public CDialog {
public:
  explicit CMasterSetupDeleteDlg(CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // Empties the list and lists every stored setting; the first is selected.
  void FillList();
  // Deletes the selected setting's preferences and the current format's
  // cache, then its folder when nothing else is left in it; false when
  // nothing is selected.
  bool DeleteSelected();

protected:
  void OnDeleteButton();
  DECLARE_MESSAGE_MAP()

private:
  CListBox m_list;
};

class CMasterSetupSaveDlg : public CDialog {
public:
  static constexpr int kNameMaximum = 28;

  explicit CMasterSetupSaveDlg(CWnd* parent = nullptr);

  // After OK: the setting's folder (users folder, a backslash and the
  // name), also stored as the current scanner's save folder.
  const CString& ChosenFolder() const { return m_folder; }

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Refuses a name the store cannot keep (message 10602) and a name taken
  // by a file that is not a setting; asks before replacing a setting.
  void OnOK() override;

private:
  CEdit m_edit;
  CString m_name;
  CString m_folder;
};

}  // namespace launcher
