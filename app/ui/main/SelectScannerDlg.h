// The choice of one scanner when several are attached.
#pragma once

#include <cstdint>

#include "CDialog.h"
#include "Collections.h"
#include "Controls.h"
#include "ScannerDiscovery.h"

class CSelectScannerDlg : public CDialog {
public:
  explicit CSelectScannerDlg(CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  // OK (the button 2451 or Enter): the selected position, IDCANCEL when none.
  void OnOK() override;

  CStringArray m_names;  // filled by the caller before DoModal
  int32_t m_chosen = 0;  // the position chosen, after IDOK

protected:
  void OnChooseButton() { OnOK(); }
  DECLARE_MESSAGE_MAP()

private:
  CListBox m_list;
};

// Start-up's way to ask: the dialog above, run modally.
class CDialogScannerChooser : public CScannerChooser {
public:
  bool Choose(const CStringArray& names, int& chosen) override;
};
