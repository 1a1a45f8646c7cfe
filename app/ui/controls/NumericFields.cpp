/*
 * Keeps unwanted characters out of two number fields: the combo box cleans its text after an edit,
 * the edit control refuses characters before they arrive.
 */
#include "SmallControls.h"

// ---- CNumericComboBox ----

BEGIN_MESSAGE_MAP(CNumericComboBox, CComboBox)
  ON_CONTROL_REFLECT(CBN_EDITUPDATE, OnEditUpdate)
END_MESSAGE_MAP()

void CNumericComboBox::OnEditUpdate() {
  if (m_filterMode == 0 || m_filtering) return;
  CString text = GetWindowText();
  CString kept;
  for (int i = 0; i < text.GetLength(); ++i) {
    char c = text[i];
    if ((c >= '0' && c <= '9') || (m_filterMode == 1 && c == '-')) kept += c;
  }
  if (kept == text) return;
  DWORD selection = GetEditSel();
  // Setting the text may report the edit again; the guard keeps it to one pass.
  m_filtering = true;
  SetWindowText(kept);
  // Replacing the text loses the caret position, so the earlier selection is put back.
  SetEditSel(LOWORD(selection), HIWORD(selection));
  m_filtering = false;
}

// ---- CNumericEdit ----

BEGIN_MESSAGE_MAP(CNumericEdit, CEdit)
  ON_WM_CHAR()
END_MESSAGE_MAP()

void CNumericEdit::OnChar(UINT ch, UINT, UINT) {
  // Codes below 32 pass so that Backspace still works.
  if (m_filterMode == 1 && !(ch < 32 || ch == '.' || (ch >= '0' && ch <= '9'))) return;
  Default();
}
