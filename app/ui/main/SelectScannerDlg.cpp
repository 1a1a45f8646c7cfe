/*
 * Asks the user which scanner to use and returns its position in the list of names. The chooser
 * copies the names into the dialog before DoModal, because OnInitDialog fills the list box from
 * them. It reads the position back only after IDOK, so a cancelled choice leaves the caller's
 * value untouched.
 */
#include "SelectScannerDlg.h"

#include "IndexWindowDisabler.h"
#include "MainWindowResource.h"

BEGIN_MESSAGE_MAP(CSelectScannerDlg, CDialog)
  ON_BN_CLICKED(IDC_SCANNER_OK, OnChooseButton)
END_MESSAGE_MAP()

CSelectScannerDlg::CSelectScannerDlg(CWnd* parent) : CDialog(IDD_SELECT_SCANNER, parent) {}

BOOL CSelectScannerDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(IDC_SCANNER_LIST, this);
  // Inserting at an explicit position keeps the list unsorted, so a row number is also the index
  // in m_names.
  for (int i = 0; i < m_names.GetSize(); ++i)
    m_list.SendMessage(LB_INSERTSTRING, WPARAM(i), reinterpret_cast<LPARAM>(m_names[i].c_str()));
  m_list.SendMessage(LB_SETCURSEL, 0);
  return TRUE;
}

void CSelectScannerDlg::OnOK() {
  const LRESULT selection = m_list.SendMessage(LB_GETCURSEL);
  if (selection == LB_ERR) {
    EndDialog(IDCANCEL);
    return;
  }
  m_chosen = int32_t(selection);
  EndDialog(IDOK);
}

bool CDialogScannerChooser::Choose(const CStringArray& names, int& chosen) {
  CIndexWindowDisabler disabler;
  CSelectScannerDlg dialog;
  for (int i = 0; i < names.GetSize(); ++i) dialog.m_names.Add(names[i]);
  if (dialog.DoModal() != IDOK) return false;
  chosen = dialog.m_chosen;
  return true;
}
