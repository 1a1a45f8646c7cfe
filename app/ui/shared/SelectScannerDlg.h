// The choice of one scanner when several are attached.
#pragma once

#include <cstdint>

#include "CDialog.h"
#include "Collections.h"
#include "Controls.h"
#include "ScannerDiscovery.h"

// The template and controls of a program's scanner choice.
struct SelectScannerLayout {
  UINT templateId;
  UINT listId;
  UINT okId;
  bool doubleClickIsOk;  // a double click in the list runs OK
};

// The main program's.
const SelectScannerLayout& MainSelectScannerLayout();

class CSelectScannerDlg : public CDialog {
public:
  explicit CSelectScannerDlg(CWnd* parent = nullptr, const SelectScannerLayout& layout = MainSelectScannerLayout());

  BOOL OnInitDialog() override;
  // OK (the layout's OK button or Enter): the selected position, IDCANCEL
  // when none.
  void OnOK() override;

  CStringArray m_names;  // filled by the caller before DoModal
  int32_t m_chosen = 0;  // the position chosen, after IDOK

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
  CListBox m_list;
  const SelectScannerLayout& m_layout;
};

// Start-up's way to ask: the dialog above, run modally.
class CDialogScannerChooser : public CScannerChooser {
public:
  explicit CDialogScannerChooser(const SelectScannerLayout& layout = MainSelectScannerLayout()) : m_layout(layout) {}
  bool Choose(const CStringArray& names, int& chosen) override;

private:
  const SelectScannerLayout& m_layout;
};
