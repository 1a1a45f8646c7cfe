/*
 * Asks the user to pick one of several attached scanners. Choose copies the names into the dialog
 * before DoModal, OnInitDialog fills the list box from them, and OnOK stores the selected
 * position, which Choose hands back only after IDOK.
 */
#include "SelectScannerDlg.h"

#include "IndexWindowDisabler.h"
#include "SharedDialogs_res.h"

const SelectScannerLayout& MainSelectScannerLayout() {
  static const SelectScannerLayout layout = {IDD_SELECT_SCANNER, IDC_SCANNER_LIST, IDC_SCANNER_OK, false};
  return layout;
}

CSelectScannerDlg::CSelectScannerDlg(CWnd* parent, const SelectScannerLayout& layout)
    : CDialog(layout.templateId, parent), m_layout(layout) {}

// The control ids come from the layout at run time, so the clicks are matched here. A nonzero
// lParam marks a control's notification, which keeps menu and accelerator commands out.
BOOL CSelectScannerDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (lParam && ((id == m_layout.okId && code == BN_CLICKED) ||
                 (m_layout.doubleClickIsOk && id == m_layout.listId && code == LBN_DBLCLK))) {
    OnOK();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

BOOL CSelectScannerDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(m_layout.listId, this);
  for (int i = 0; i < m_names.GetSize(); ++i)
    m_list.SendMessage(LB_INSERTSTRING, WPARAM(i), reinterpret_cast<LPARAM>(m_names[i].c_str()));
  m_list.SendMessage(LB_SETCURSEL, 0);
  return TRUE;
}

void CSelectScannerDlg::OnOK() {
  const LRESULT selection = m_list.SendMessage(LB_GETCURSEL);
  // LB_ERR means nothing is selected, as in an empty list.
  if (selection == LB_ERR) {
    EndDialog(IDCANCEL);
    return;
  }
  m_chosen = int32_t(selection);
  EndDialog(IDOK);
}

bool CDialogScannerChooser::Choose(const CStringArray& names, int& chosen) {
  CIndexWindowDisabler disabler;
  CSelectScannerDlg dialog(nullptr, m_layout);
  for (int i = 0; i < names.GetSize(); ++i) dialog.m_names.Add(names[i]);
  if (dialog.DoModal() != IDOK) return false;
  chosen = dialog.m_chosen;
  return true;
}
