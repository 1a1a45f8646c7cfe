/*
 * Lets the user name a settings folder to save to, or delete stored ones. Both dialogs take their
 * texts, folder, name check and listing from a MasterSetupStore held by reference, so the store
 * must outlive them. Saving writes no settings here: OK only leaves the chosen folder in the
 * dialog and the current scanner.
 */
#include "MasterSetupDlgs.h"

#include "CWinApp.h"
#include "DataExchange.h"
#include "FileFields.h"
#include "FilmCodes.h"
#include "FilmSelection.h"
#include "PathUtilities.h"
#include "Preferences.h"
#include "ScanInfoCache.h"
#include "ScannerBase.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"
#include "SharedDialogs_res.h"

namespace {

// The program keeps a name as it is typed or refuses it.
bool CheckProgramSettingName(const char* typed, CString& name) {
  // Copied even when the name is then refused; only the return value tells whether it may be used.
  name = typed;
  return IsUsableSettingName(typed);
}

}  // namespace

bool IsUsableSettingName(const char* name) {
  const CString text(name);
  if (HasInvalidFileNameChar(text)) return false;
  // The test for an empty name must come before the last character is read below.
  if (text.IsEmpty() || text == "." || text == "..") return false;
  const char last = text[text.GetLength() - 1];
  return last != '.' && last != ' ';
}

const MasterSetupStore& ProgramMasterSetupStore() {
  static const MasterSetupStore store = {
      IDD_MASTER_SETUP_SAVE,
      IDD_MASTER_SETUP_DELETE,
      9800,  // "New"
      9850,  // the characters a file name may not hold
      9102,  // "... same name already exists. Replace?"
      9851,  // a file of the name is in the settings folder
      0,
      false,
      CheckProgramSettingName,
      GetUsersSettingsFolder,
      ListUserSettings,
      &CScannerBase::SetUserSettingsPath,
  };
  return store;
}

// ---- Save as --------------------------------------------------------------------

CMasterSetupSaveDlg::CMasterSetupSaveDlg(CWnd* parent, const MasterSetupStore& store)
    : CDialog(store.saveTemplate, parent), m_store(store) {}

// The proposed name is loaded before the base class runs, whose data exchange puts it into the
// edit. FALSE keeps the focus set here, with the whole name selected for overtyping.
BOOL CMasterSetupSaveDlg::OnInitDialog() {
  m_name.LoadString(m_store.newNameString);
  CDialog::OnInitDialog();
  m_edit.SetFocus();
  m_edit.SetSel(0, -1);
  m_edit.SendMessage(EM_SCROLLCARET);
  return FALSE;
}

void CMasterSetupSaveDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kNameEdit, m_edit);
  DDX_Text(dx, kNameEdit, m_name);
  if (m_store.nameMaximum > 0) DDV_MaxChars(dx, m_name, m_store.nameMaximum);
}

void CMasterSetupSaveDlg::Refuse(UINT message) {
  AfxMessageBox(message, MB_OK);
  GotoDlgCtrl(m_edit.m_hWnd);
}

void CMasterSetupSaveDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  CString name;
  if (!m_store.checkName(m_name, name)) return Refuse(m_store.badNameString);
  const CString folder = JoinPath(m_store.usersFolder(), name);
  // No attributes means that nothing of this name was found, and the name is taken without a
  // question.
  const DWORD attributes = ::GetFileAttributesA(folder);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Only a folder is a setting. A file of that name stands where the
    // setting's folder would have to be made, so the name is refused
    // rather than offered for replacement.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Refuse(m_store.fileInTheWayString);
    // Declining returns to the open dialog, so another name can be typed.
    if (AfxMessageBox(m_store.replaceString, MB_OKCANCEL) != IDOK) return;
  }
  m_folder = folder;
  // Calls the store's member function on the scanner; without a scanner only ChosenFolder carries
  // the result.
  if (CScannerBase* scanner = GetCurrentScanner()) (scanner->*m_store.storeChosenFolder)(folder);
  EndDialog(IDOK);
}

// ---- Delete ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMasterSetupDeleteDlg, CDialog)
  ON_BN_CLICKED(kDelete, OnDeleteButton)
END_MESSAGE_MAP()

CMasterSetupDeleteDlg::CMasterSetupDeleteDlg(CWnd* parent, const MasterSetupStore& store)
    : CDialog(store.deleteTemplate, parent), m_store(store) {}

BOOL CMasterSetupDeleteDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The list must be attached before FillList, which works through m_list.
  m_list.SubclassDlgItem(kList, this);
  FillList();
  return TRUE;
}

void CMasterSetupDeleteDlg::FillList() {
  m_list.ResetContent();
  CStringArray settings;
  m_store.listSettings(settings);
  // The list box sorts the names.
  for (INT_PTR i = 0; i < settings.GetSize(); ++i) m_list.AddString(GetLastPathComponent(settings[i]));
  if (m_store.selectFirstSetting) m_list.SetCurSel(0);
}

bool CMasterSetupDeleteDlg::DeleteSelected() {
  const int selected = m_list.GetCurSel();
  if (selected < 0) return false;
  const CString name = m_list.GetText(selected);
  // An empty name would leave the users folder itself as the path to delete.
  if (name.IsEmpty()) return false;
  DeleteUserSettingFolder(JoinPath(m_store.usersFolder(), name), GetCurrentFilmFormat());
  // Tells that a deletion was asked for, not that it succeeded; the callers' refill shows what is
  // still stored.
  return true;
}

void CMasterSetupDeleteDlg::OnDeleteButton() {
  if (DeleteSelected()) FillList();
}

BOOL CMasterSetupDeleteDlg::PreTranslateMessage(MSG* msg) {
  // Caught before the focused control sees the key, so it works from the buttons too.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE) {
    if (DeleteSelected()) FillList();
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}
