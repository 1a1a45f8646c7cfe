#include "MasterSetupDlgs.h"

#include "BatchSettingsResource.h"
#include "CWinApp.h"
#include "DataExchange.h"
#include "FilmSelection.h"
#include "LauncherPreferences.h"
#include "LauncherResource.h"
#include "PathUtilities.h"
#include "ScannerBase.h"
#include "ScannerDiscovery.h"
#include "SettingStore.h"

namespace launcher {

// ---- Delete ----

BEGIN_MESSAGE_MAP(CMasterSetupDeleteDlg, CDialog)
  ON_BN_CLICKED(IDC_MASTER_SETUP_DELETE, OnDeleteButton)
END_MESSAGE_MAP()

CMasterSetupDeleteDlg::CMasterSetupDeleteDlg(CWnd* parent) : CDialog(IDD_MASTER_SETUP_DELETE, parent) {}

BOOL CMasterSetupDeleteDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(IDC_MASTER_SETUP_LIST, this);
  FillList();
  return TRUE;
}

void CMasterSetupDeleteDlg::FillList() {
  m_list.ResetContent();
  CStringArray paths;
  launcher::ListUserSettings(paths);
  // The list box sorts the names.
  for (INT_PTR i = 0; i < paths.GetSize(); ++i) m_list.AddString(GetLastPathComponent(paths[i]));
  m_list.SetCurSel(0);
}

bool CMasterSetupDeleteDlg::DeleteSelected() {
  const int selected = m_list.GetCurSel();
  if (selected < 0) return false;
  const CString name = m_list.GetText(selected);
  if (name.IsEmpty()) return false;
  DeleteUserSetting(name, GetCurrentFilmFormat());
  return true;
}

void CMasterSetupDeleteDlg::OnDeleteButton() {
  if (DeleteSelected()) FillList();
}

BOOL CMasterSetupDeleteDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE) {
    if (DeleteSelected()) FillList();
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

// ---- Save as ----

CMasterSetupSaveDlg::CMasterSetupSaveDlg(CWnd* parent) : CDialog(IDD_MASTER_SETUP_SAVE, parent) {}

void CMasterSetupSaveDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_MASTER_SETUP_NAME, m_edit);
  DDX_Text(dx, IDC_MASTER_SETUP_NAME, m_name);
  DDV_MaxChars(dx, m_name, kNameMaximum);
}

BOOL CMasterSetupSaveDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CString proposal;
  proposal.LoadString(IDS_LAUNCHER_NEW_SETTING);
  m_edit.SetWindowText(proposal);
  m_edit.SetFocus();
  m_edit.SetSel(0, -1);
  m_edit.SendMessage(EM_SCROLLCARET);
  return FALSE;
}

void CMasterSetupSaveDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // The name as the folder will carry it; ".", ".." and empty names are
  // refused with the characters no name may hold.
  CString name;
  if (!CheckSettingName(m_name, name)) {
    AfxMessageBox(IDS_LAUNCHER_INVALID_NAME, MB_OK);
    GotoDlgCtrl(m_edit.m_hWnd);
    return;
  }
  const CString folder = GetUserSettingFolder(name);
  const DWORD attributes = ::GetFileAttributesA(folder);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Only a folder is a setting. A file of that name stands where the
    // setting's folder would have to be made, so the name is refused
    // rather than offered for replacement.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      AfxMessageBox(IDS_MASTER_SETUP_FILE_IN_THE_WAY, MB_OK);
      GotoDlgCtrl(m_edit.m_hWnd);
      return;
    }
    if (AfxMessageBox(IDS_LAUNCHER_REPLACE_SETTING, MB_OKCANCEL) != IDOK) return;
  }
  m_folder = folder;
  if (CScannerBase* scanner = GetCurrentScanner()) scanner->SetSaveFolder(folder);
  EndDialog(IDOK);
}

}  // namespace launcher
