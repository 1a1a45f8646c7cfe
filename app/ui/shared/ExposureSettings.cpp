/*
 * Keeps exposure corrections under a name as small files of a fixed record size and offers one
 * dialog to save them and one to load them. Saving goes from the dialog's own copy of the values
 * through Encode into a file; loading goes from the file through Decode into m_record, which the
 * caller reads after OK. Both dialogs build the file's place from the name alone with
 * GetExposureSettingPath. A failure at either end is reported in a box and leaves the dialog open,
 * and the caller's name or record changes only once the file work has succeeded.
 */
#include "ExposureSettings.h"

#include "ByteOrder.h"
#include "CFile.h"
#include "DataExchange.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "PathUtilities.h"
#include "ScannerMessages.h"
#include "SharedDialogs_res.h"

namespace {

constexpr UINT kIdsSettingFolder = 9100;
constexpr UINT kIdsInvalidName = 9101;
constexpr UINT kIdsReplace = 9102;
constexpr UINT kIdsCannotCreate = 9096;
constexpr UINT kIdsCannotOpen = 9033;
constexpr UINT kIdsProgramTitle = 57344;

// The refusal of a name lists the characters and ends with a line break.
void ShowInvalidNameMessage(HWND owner) {
  CString text, caption;
  text.LoadString(kIdsInvalidName);
  text += "\n";
  caption.LoadString(kIdsProgramTitle);
  GetMessageSink().Show(owner, text, caption, MB_OK);
}

}  // namespace

// Clears the whole record first, so that the bytes no value covers (0 to 7 and 42 to 47) reach the
// file as zero and not as leftovers of the stack.
void ExposureSettingFile::Encode(const CExposureAdjust& block, uint8_t out[kBytes]) {
  for (size_t i = 0; i < kBytes; ++i) out[i] = 0;
  tvx::StoreLEDouble(out + kRedOffset, block.m_red);
  tvx::StoreLEDouble(out + kGreenOffset, block.m_green);
  tvx::StoreLEDouble(out + kBlueOffset, block.m_blue);
  tvx::StoreLEDouble(out + kMasterOffset, block.m_master);
  out[kFlagOffset] = block.m_flag;
  out[kPreviewAdjustOffset] = block.m_previewAdjust;
}

// Takes the six values from bytes 8 to 41 only. It cannot tell how much of the array was filled,
// so the reader checks the length before calling it.
void ExposureSettingFile::Decode(const uint8_t in[kBytes], CExposureAdjust& block) {
  block.m_red = tvx::LoadLEDouble(in + kRedOffset);
  block.m_green = tvx::LoadLEDouble(in + kGreenOffset);
  block.m_blue = tvx::LoadLEDouble(in + kBlueOffset);
  block.m_master = tvx::LoadLEDouble(in + kMasterOffset);
  block.m_flag = in[kFlagOffset];
  block.m_previewAdjust = in[kPreviewAdjustOffset];
}

CString GetExposureSettingFolder() {
  CString home, folder;
  GetHomeFolder(home);
  folder.LoadString(kIdsSettingFolder);
  return home + folder;
}

CString GetExposureSettingPath(const char* name) {
  CString home, folder, path;
  GetHomeFolder(home);
  folder.LoadString(kIdsSettingFolder);
  path.Format("%s%s\\%s.%s", home.c_str(), folder.c_str(), name, "evs");
  return path;
}

bool WriteExposureSettingFile(const char* path, const CExposureAdjust& block) {
  uint8_t record[ExposureSettingFile::kBytes];
  ExposureSettingFile::Encode(block, record);
  CFile file;
  // A refused open returns before the delete further down, so a file already there under this name
  // is not removed in that case.
  if (!file.Open(path, CFile::modeCreate | CFile::modeWrite)) return false;
  bool written = true;
  try {
    // Field by field: identity, reserved, the four values, the two flag
    // bytes, the reserved tail.
    static constexpr size_t kFields[][2] = {{0, 4}, {4, 4}, {8, 8}, {16, 8}, {24, 8}, {32, 8},
                                            {40, 1}, {41, 1}, {42, 6}};
    // The pieces join without a gap: 8 bytes of head, 4 x 8 of values, 2 flags and 6 of tail make
    // 48. A changed record layout needs this table changed with it.
    for (const auto& field : kFields) file.Write(record + field[0], UINT(field[1]));
    // Close stands inside the try so that an error it throws counts as a failed write too.
    file.Close();
  } catch (...) {
    written = false;
  }
  if (!written) {
    // The file has to be closed before Windows lets it be deleted, so Abort comes ahead of
    // DeleteFileA.
    file.Abort();
    ::DeleteFileA(path);
  }
  return written;
}

bool ReadExposureSettingFile(const char* path, CExposureAdjust& block) {
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return false;
  uint8_t record[ExposureSettingFile::kBytes] = {};
  UINT read = 0;
  try {
    // One Read may bring less than was asked, so the loop goes on until the record is full or a
    // read brings nothing. A file of 40 bytes gives 40, then 0, and is refused below because 40 is
    // less than 48; bytes beyond the first 48 are not read.
    while (read < ExposureSettingFile::kBytes) {
      const UINT got = file.Read(record + read, UINT(ExposureSettingFile::kBytes) - read);
      if (got == 0) break;
      read += got;
    }
  } catch (...) {
    return false;
  }
  if (read < ExposureSettingFile::kBytes) return false;
  ExposureSettingFile::Decode(record, block);
  return true;
}

void ListExposureSettings(CStringArray& names) {
  // The extension has to stay the one GetExposureSettingPath appends, or saved settings would not
  // appear in the list.
  ListFilesWithExtension(GetExposureSettingFolder(), "evs", names, FALSE);
}

// ---- Save Settings -----------------------------------------------------------

CSaveSettingsDlg::CSaveSettingsDlg(CWnd* owner, CString& name, const CExposureAdjust& block)
    : CDialog(IDD_SAVE_EXPOSURE_SETTINGS, owner), m_callerName(name), m_name(name) {
  m_block.m_red = block.m_red;
  m_block.m_green = block.m_green;
  m_block.m_blue = block.m_blue;
  m_block.m_master = block.m_master;
  m_block.m_flag = block.m_flag;
  m_block.m_previewAdjust = block.m_previewAdjust;
}

void CSaveSettingsDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kIdName, m_name);
  DDV_MaxChars(dx, m_name, ExposureSettingFile::kNameMaximum);
}

BOOL CSaveSettingsDlg::OnInitDialog() {
  ::SendDlgItemMessageA(m_hWnd, kIdName, EM_LIMITTEXT, ExposureSettingFile::kNameMaximum, 0);
  // The base call puts m_name into the field through DoDataExchange, so the selection and the
  // length test below already see the starting name.
  CDialog::OnInitDialog();
  HWND edit = GetDlgItemHandle(kIdName);
  ::SetFocus(edit);
  ::SendMessageA(edit, EM_SETSEL, 0, -1);
  ::SendMessageA(edit, EM_SCROLLCARET, 0, 0);
  EnableDlgItem(IDOK, ::GetWindowTextLengthA(edit) > 0);
  return FALSE;  // the focus is set
}

BOOL CSaveSettingsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kIdName && HIWORD(wParam) == EN_CHANGE) {
    EnableDlgItem(IDOK, ::GetWindowTextLengthA(GetDlgItemHandle(kIdName)) > 0);
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

// Each refusal returns without EndDialog, so the user can correct the name and try again.
void CSaveSettingsDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (m_name.IsEmpty()) return;
  const CString folder = GetExposureSettingFolder();
  // CreateDirectoryA makes only the last folder of the path. Its result is not looked at here,
  // since a missing folder shows itself when the file cannot be opened for writing.
  if (!PathEntryExists(folder)) ::CreateDirectoryA(folder, nullptr);
  if (HasInvalidFileNameChar(m_name)) {
    ShowInvalidNameMessage(m_hWnd);
    return;
  }
  const CString path = GetExposureSettingPath(m_name);
  // The question is asked only when the file exists, and Cancel goes back to the dialog with the
  // old file untouched.
  if (PathEntryExists(path) && ShowProgramMessage(kIdsReplace, MB_OKCANCEL, m_hWnd) == IDCANCEL) return;
  // A file that could not be written is not there afterwards, and the
  // dialog stays for another name or folder.
  if (!WriteExposureSettingFile(path, m_block)) {
    ShowProgramMessage(kIdsCannotCreate, MB_OK | MB_ICONEXCLAMATION, m_hWnd);
    return;
  }
  m_callerName = m_name;
  EndDialog(IDOK);
}

// ---- Load Settings -----------------------------------------------------------

CLoadSettingsDlg::CLoadSettingsDlg(CWnd* owner) : CDialog(IDD_LOAD_EXPOSURE_SETTINGS, owner) {}

BOOL CLoadSettingsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  FillList();
  // FillList has put the focus on Cancel when there is nothing to choose; FALSE keeps it there,
  // while TRUE lets Windows set the default focus.
  return ::GetFocus() == GetDlgItemHandle(IDCANCEL) ? FALSE : TRUE;
}

// Runs at the start and again after a deletion, so it sets the selection, the OK button and the
// focus anew from what the folder holds now.
void CLoadSettingsDlg::FillList() {
  HWND list = GetDlgItemHandle(kIdList);
  ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
  ListExposureSettings(m_names);
  for (INT_PTR i = 0; i < m_names.GetSize(); ++i)
    ::SendMessageA(list, LB_ADDSTRING, 0, LPARAM(m_names[i].c_str()));
  const bool any = ::SendMessageA(list, LB_GETCOUNT, 0, 0) > 0;
  if (any) ::SendMessageA(list, LB_SETCURSEL, 0, 0);
  EnableDlgItem(IDOK, any);
  if (!any) ::SetFocus(GetDlgItemHandle(IDCANCEL));
}

void CLoadSettingsDlg::OnOK() {
  HWND list = GetDlgItemHandle(kIdList);
  const LRESULT selected = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR) return;
  char name[MAX_PATH] = {};
  // LB_GETTEXT knows no buffer size, so the length is tested first. It does not count the closing
  // zero: 259 characters just fit the 260 bytes, 260 are refused.
  if (::SendMessageA(list, LB_GETTEXTLEN, WPARAM(selected), 0) >= LRESULT(sizeof name)) return;
  ::SendMessageA(list, LB_GETTEXT, WPARAM(selected), LPARAM(name));
  // Only a whole setting is applied; anything else is reported and the
  // frames keep their values.
  CExposureAdjust record;
  if (!ReadExposureSettingFile(GetExposureSettingPath(name), record)) {
    ShowProgramMessage(kIdsCannotOpen, MB_OK | MB_ICONEXCLAMATION, m_hWnd);
    return;
  }
  m_record.m_red = record.m_red;
  m_record.m_green = record.m_green;
  m_record.m_blue = record.m_blue;
  m_record.m_master = record.m_master;
  m_record.m_flag = record.m_flag;
  m_record.m_previewAdjust = record.m_previewAdjust;
  EndDialog(IDOK);
}

void CLoadSettingsDlg::DeleteSelected() {
  HWND list = GetDlgItemHandle(kIdList);
  const LRESULT selected = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR) return;
  char name[MAX_PATH] = {};
  if (::SendMessageA(list, LB_GETTEXTLEN, WPARAM(selected), 0) >= LRESULT(sizeof name)) return;
  ::SendMessageA(list, LB_GETTEXT, WPARAM(selected), LPARAM(name));
  // The list is read again only when the file is really gone; a failed deletion leaves the entry
  // and the selection as they were.
  if (::DeleteFileA(GetExposureSettingPath(name))) FillList();
}

BOOL CLoadSettingsDlg::PreTranslateMessage(MSG* msg) {
  // Catches the key before the focused control gets it, so Delete works from the list and the
  // buttons alike, but only for windows of this dialog.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE &&
      (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
    DeleteSelected();
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

BOOL CLoadSettingsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kIdList && HIWORD(wParam) == LBN_DBLCLK) {
    OnOK();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}
