#include "CFileDialog.h"

#include "CWinApp.h"
#include "Mbcs.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Room for the chosen path: beyond MAX_PATH, which long folder names reach.
constexpr size_t kFileBufferChars = 4096;

// The controls of the system's dialog that the wrapper reaches.
constexpr int kFileNameEdit = 1152;   // edt1: the classic layout's name box
constexpr int kFileNameCombo = 1148;  // cmb13: the name box with a history
constexpr int kFileTypeList = 1136;   // cmb1

// The name box's subclass that holds the file's name to its limit.
constexpr UINT_PTR kNameLimitSubclass = 1;

// Characters of the file's name at the end of a typed text: after its
// last separator, so that a folder typed before the name does not count.
size_t NameLength(const std::wstring& text) {
  const size_t separator = text.find_last_of(L"\\/");
  return separator == std::wstring::npos ? text.size() : text.size() - separator - 1;
}

std::wstring BoxText(HWND box) {
  std::wstring text(size_t(::GetWindowTextLengthW(box)) + 1, L'\0');
  text.resize(size_t(::GetWindowTextW(box, text.data(), int(text.size()))));
  return text;
}

// What the user types or pastes into the name box: when it makes the
// name longer than the limit (`limit`), the box is put back as it was, as
// an edit at its limit refuses a character. A name the dialog itself
// puts there (a file chosen in the list) is not held.
LRESULT CALLBACK HoldNameToLimit(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR limit) {
  switch (message) {
    case WM_CHAR:
    case WM_IME_CHAR:
    case WM_PASTE: {
      const std::wstring before = BoxText(box);
      DWORD start = 0, end = 0;
      ::SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
      const LRESULT result = ::DefSubclassProc(box, message, wParam, lParam);
      const size_t name = NameLength(BoxText(box));
      if (name > size_t(limit) && name > NameLength(before)) {
        ::SetWindowTextW(box, before.c_str());
        ::SendMessageW(box, EM_SETSEL, start, end);
        ::MessageBeep(MB_OK);
      }
      return result;
    }
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(box, &HoldNameToLimit, kNameLimitSubclass);
      break;
    default:
      break;
  }
  return ::DefSubclassProc(box, message, wParam, lParam);
}

}  // namespace

std::string AfxConvertFileFilter(const char* filter) {
  std::string converted = filter ? filter : "";
  for (size_t i = 0; i < converted.size();) {
    const int length = FrameworkCharLength(converted.c_str(), converted.size(), i);
    if (length == 1 && converted[i] == '|') converted[i] = '\0';
    i += size_t(length);
  }
  // The system's list ends with two zero bytes.
  converted.append(2, '\0');
  return converted;
}

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExtension, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : m_ofn{}, m_bOpenFileDialog(openFileDialog), m_file(kFileBufferChars, '\0') {
  m_pParentWnd = parent;
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.Flags = flags;
  if (defaultExtension) {
    m_defaultExtension = defaultExtension;
    m_ofn.lpstrDefExt = m_defaultExtension.c_str();
  }
  if (fileName) strncpy(m_file.data(), fileName, m_file.size() - 1);
  m_ofn.lpstrFile = m_file.data();
  m_ofn.nMaxFile = DWORD(m_file.size());
  if (filter && *filter) {
    m_filter = AfxConvertFileFilter(filter);
    m_ofn.lpstrFilter = m_filter.c_str();
    m_ofn.nFilterIndex = 1;
    // Pairs of description and patterns, up to the empty part at the end.
    const char* part = m_filter.c_str();
    const char* end = part + m_filter.size();
    while (part < end && *part) {
      FilterItem item;
      item.description = part;
      part += strlen(part) + 1;
      if (part < end) {
        item.pattern = part;
        part += strlen(part) + 1;
      }
      m_filterItems.push_back(item);
    }
  }
}

void CFileDialog::SetTemplate(UINT templateId) {
  m_ofn.Flags |= OFN_ENABLETEMPLATE;
  m_ofn.hInstance = AfxGetResourceHandle();
  m_ofn.lpTemplateName = MAKEINTRESOURCEA(templateId);
}

int CFileDialog::DoModal() {
  if (m_hWnd) return -1;
  m_ofn.hwndOwner = ModalOwner();
  // Explorer style with the hook always: the hook hands the child to this
  // object and brings the notifications.
  m_ofn.Flags |= OFN_EXPLORER | OFN_ENABLEHOOK;
  m_ofn.lpfnHook = &CFileDialog::Hook;
  m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
  const BOOL chosen = m_bOpenFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
  m_live = nullptr;
  // The system destroys the child with its own window.
  if (m_hWnd) Detach();
  return chosen ? IDOK : IDCANCEL;
}

UINT_PTR CALLBACK CFileDialog::Hook(HWND child, UINT message, WPARAM, LPARAM lParam) {
  // Every later message of the child reaches the object first through its
  // subclass; the hook only sees what the object leaves to the default.
  if (message != WM_INITDIALOG) return 0;
  const auto* record = reinterpret_cast<const OPENFILENAMEA*>(lParam);
  auto* self = reinterpret_cast<CFileDialog*>(record->lCustData);
  self->m_live = record;
  if (!self->SubclassWindow(child)) return 0;
  return self->OnInitDialog();
}

void CFileDialog::SetResult(LRESULT result) { ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, result); }

BOOL CFileDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* notify = reinterpret_cast<OFNOTIFYA*>(lParam);
  if (notify->hdr.hwndFrom != GetFileDialogWindow()) return CDialog::OnNotify(wParam, lParam, result);
  if (notify->lpOFN) m_live = notify->lpOFN;
  *result = 0;
  switch (notify->hdr.code) {
    case CDN_INITDONE:
      OnInitDone();
      break;
    case CDN_TYPECHANGE:
      OnTypeChange();
      break;
    case CDN_FOLDERCHANGE:
      OnFolderChange();
      break;
    case CDN_FILEOK:
      // The child's values are read first; a refused one keeps the dialog
      // open, as does the program's own check.
      *result = !UpdateData(TRUE) || OnFileNameOK();
      break;
    default:
      return CDialog::OnNotify(wParam, lParam, result);
  }
  // The system reads a dialog's answer from its result slot.
  SetResult(*result);
  return TRUE;
}

void CFileDialog::OnTypeChange() {}
BOOL CFileDialog::OnFileNameOK() { return FALSE; }
void CFileDialog::OnInitDone() {}
void CFileDialog::OnFolderChange() {}

HWND CFileDialog::GetFileDialogWindow() const { return m_hWnd ? ::GetParent(m_hWnd) : nullptr; }

int CFileDialog::GetFilterIndex() const {
  HWND dialog = GetFileDialogWindow();
  if (dialog) {
    // The list the user chooses from is the truth while the dialog is open;
    // the record follows it only after the system's notification.
    const LRESULT shown = ::SendDlgItemMessageA(dialog, kFileTypeList, CB_GETCURSEL, 0, 0);
    if (shown != CB_ERR) return int(shown) + 1;
    if (m_live) return int(m_live->nFilterIndex);
  }
  return int(m_ofn.nFilterIndex);
}

CString CFileDialog::GetFilterDescription(int index) const {
  return index >= 1 && index <= GetFilterCount() ? m_filterItems[size_t(index) - 1].description : CString();
}

CString CFileDialog::GetFilterPattern(int index) const {
  return index >= 1 && index <= GetFilterCount() ? m_filterItems[size_t(index) - 1].pattern : CString();
}

CString CFileDialog::DialogText(UINT message) const {
  CString text;
  HWND dialog = GetFileDialogWindow();
  if (!dialog) return text;
  const int needed = int(::SendMessageA(dialog, message, 0, 0));
  if (needed <= 1) return text;
  char* buffer = text.GetBuffer(needed);
  const int copied = int(::SendMessageA(dialog, message, WPARAM(needed), reinterpret_cast<LPARAM>(buffer)));
  text.ReleaseBuffer(copied > 0 ? int(strnlen(buffer, size_t(needed))) : 0);
  return text;
}

CString CFileDialog::GetPathName() const {
  if (GetFileDialogWindow()) return DialogText(CDM_GETFILEPATH);
  return CString(m_file.data());
}

CString CFileDialog::GetFileName() const {
  const CString path = GetPathName();
  const int slash = path.ReverseFind('\\');
  return slash >= 0 ? path.Mid(slash + 1) : path;
}

CString CFileDialog::GetFileExt() const {
  const CString name = GetFileName();
  const int dot = name.ReverseFind('.');
  return dot >= 0 ? name.Mid(dot + 1) : CString();
}

CString CFileDialog::GetFileTitle() const {
  const CString name = GetFileName();
  const int dot = name.ReverseFind('.');
  return dot >= 0 ? name.Left(dot) : name;
}

CString CFileDialog::GetFolderPath() const { return DialogText(CDM_GETFOLDERPATH); }

HWND CFileDialog::GetFileNameBox() const {
  HWND dialog = GetFileDialogWindow();
  if (!dialog) return nullptr;
  // While the system's dialog is being made it is not visible yet: a
  // control's own style tells whether it is shown.
  auto shown = [](HWND control) { return control && (::GetWindowLongPtrA(control, GWL_STYLE) & WS_VISIBLE); };
  HWND edit = ::GetDlgItem(dialog, kFileNameEdit);
  if (shown(edit)) return edit;
  HWND combo = ::GetDlgItem(dialog, kFileNameCombo);
  if (!shown(combo)) return nullptr;
  // An extended combo box (Wine's layout) hands out its edit; a plain one
  // tells it through its information.
  HWND inner = reinterpret_cast<HWND>(::SendMessageA(combo, CBEM_GETEDITCONTROL, 0, 0));
  if (inner) return inner;
  COMBOBOXINFO info = {};
  info.cbSize = sizeof info;
  return ::GetComboBoxInfo(combo, &info) && info.hwndItem ? info.hwndItem : nullptr;
}

BOOL CFileDialog::SetFileNameLimit(int characters) {
  HWND box = GetFileNameBox();
  if (!box || characters <= 0) return FALSE;
  // The box takes a whole path, as long as the record has room for; the
  // limit holds the name at its end.
  ::SendMessageA(box, EM_LIMITTEXT, WPARAM(m_file.size() - 1), 0);
  return ::SetWindowSubclass(box, &HoldNameToLimit, kNameLimitSubclass, DWORD_PTR(characters));
}

void CFileDialog::SetControlText(int id, const char* text) {
  HWND dialog = GetFileDialogWindow();
  if (dialog) ::SendMessageA(dialog, CDM_SETCONTROLTEXT, WPARAM(id), reinterpret_cast<LPARAM>(text));
}

void CFileDialog::HideControl(int id) {
  HWND dialog = GetFileDialogWindow();
  if (dialog) ::SendMessageA(dialog, CDM_HIDECONTROL, WPARAM(id), 0);
}
