/*
 * Lets the user choose a name for a settings folder and remove such folders again. The save dialog
 * checks the name, asks before reusing an existing folder and passes the path on through its own
 * member and the current scanner; it writes nothing to disk itself. The delete dialog fills its
 * list from the folders found and reads them again after a deletion. Both join the users folder, a
 * backslash and the name into the path they act on.
 */
#include "MasterSetupDlgs.h"

#include "CWinApp.h"
#include "DataExchange.h"
#include "FileFields.h"
#include "FilmCodes.h"
#include "PathUtilities.h"
#include "Preferences.h"
#include "ProgramResources.h"
#include "ScanInfoCache.h"
#include "ScannerBase.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"

namespace {

constexpr UINT kStringNewName = 9800;
constexpr UINT kStringBadName = 9850;
constexpr UINT kStringReplace = 9102;

// Every film format the program keeps a ScanInfo cache of; a setting's
// folder holds the cache of the format that was current when it was saved.
const FilmFormatCode kCachedFormats[] = {
    MakeFourCharCode("16mm"), kFormat35mm, kFormatAps,  kFormatApss,  kFormatB645,
    kFormatB660,              kFormatB670, kFormatB680, kFormatB690,  MakeFourCharCode("Mcro"),
    MakeFourCharCode("Prep"), kFormatSlideFeeder, kFormatUniA, kFormatUniB,
};

}  // namespace

bool IsUsableSettingName(const char* name) {
  const CString text(name);
  if (HasInvalidFileNameChar(text)) return false;
  // The empty test has to come before the last character is read: with length 0 the index below
  // would be -1.
  if (text.IsEmpty() || text == "." || text == "..") return false;
  const char last = text[text.GetLength() - 1];
  return last != '.' && last != ' ';
}

void DeleteUserSettingFolder(const char* folder) {
  ::DeleteFileA(PreferenceFileIn(folder));
  for (FilmFormatCode format : kCachedFormats)
    if (*GetFilmFormatShortName(format)) ::DeleteFileA(JoinPath(folder, BuildScanInfoCacheName(format)));
  ::RemoveDirectoryA(folder);
}

// ---- Save as --------------------------------------------------------------------

CMasterSetupSaveDlg::CMasterSetupSaveDlg() : CDialog(IDD_MASTER_SETUP_SAVE, nullptr) {}

BOOL CMasterSetupSaveDlg::OnInitDialog() {
  m_name.LoadString(kStringNewName);
  CDialog::OnInitDialog();
  m_edit.SetFocus();
  m_edit.SetSel(0, -1);
  m_edit.SendMessage(EM_SCROLLCARET);
  // FALSE keeps the focus and selection set here; TRUE would let the dialog manager focus its
  // default control.
  return FALSE;
}

void CMasterSetupSaveDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kNameEdit, m_edit);
  DDX_Text(dx, kNameEdit, m_name);
}

void CMasterSetupSaveDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (!IsUsableSettingName(m_name)) {
    AfxMessageBox(kStringBadName, MB_OK);
    GotoDlgCtrl(m_edit.m_hWnd);
    return;
  }
  const CString folder = GetUsersSettingsFolder() + "\\" + m_name;
  if (PathEntryExists(folder) && AfxMessageBox(kStringReplace, MB_OKCANCEL) != IDOK) return;
  m_folder = folder;
  // Without a scanner the choice survives in m_folder alone.
  if (CScannerBase* scanner = GetCurrentScanner()) scanner->SetUserSettingsPath(folder);
  EndDialog(IDOK);
}

// ---- Delete ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMasterSetupDeleteDlg, CDialog)
  ON_BN_CLICKED(kDelete, OnDeleteButton)
END_MESSAGE_MAP()

CMasterSetupDeleteDlg::CMasterSetupDeleteDlg() : CDialog(IDD_MASTER_SETUP_DELETE, nullptr) {}

BOOL CMasterSetupDeleteDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(kList, this);
  FillList();
  return TRUE;
}

void CMasterSetupDeleteDlg::FillList() {
  m_list.ResetContent();
  CStringArray names;
  ListUserSettings(names);
  for (INT_PTR i = 0; i < names.GetSize(); ++i) m_list.AddString(GetLastPathComponent(names[i]));
}

void CMasterSetupDeleteDlg::DeleteSelected() {
  const int selected = m_list.GetCurSel();
  if (selected < 0) return;
  const CString name = m_list.GetText(selected);
  // An empty name would turn the path into the users folder itself, and the deletion would then
  // act there.
  if (name.IsEmpty()) return;
  DeleteUserSettingFolder(GetUsersSettingsFolder() + "\\" + name);
  FillList();
}

BOOL CMasterSetupDeleteDlg::PreTranslateMessage(MSG* msg) {
  // Caught before dispatch, so Delete works whichever control of the dialog has the focus.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE) {
    DeleteSelected();
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}
