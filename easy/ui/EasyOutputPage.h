// The wizard's output page (page 4): prints at one of ten paper sizes or
// files at one of ten pixel sizes. The mode pictures choose which ten sizes
// can be chosen (a press on the print or save area, by its position); the
// chosen size goes into the wizard context, and its NEXT starts the final
// scans. Each size's hint gives the pixels and the data size of its Job.
#pragma once

#include <windows.h>

#include "EasyPage.h"

namespace easy {

class CEasyOutputPage : public CEasyPage {
public:
  static constexpr int kSizeCount = 20;
  static constexpr int kButtonCount = 27;
  // Registration order: the twenty sizes (output sizes 0 to 19), then
  // NEXT, PREV, QUIT, the adjust step marker; the hint; the film step
  // marker and the print and save mode pictures.
  static const UINT kButtonIds[kButtonCount];

  BOOL OnInitDialog() override;

  // The size button's hint from the Job of output size n.
  void SetSizeHint(int n, UINT id);
  void SetPrintMode(BOOL print);
  BOOL IsPrintMode() const { return m_printMode; }
  CSkinButton& Button(UINT id);
  // True when a size of the shown mode is checked (lit).
  bool HasLitSize();
  // The hint text of output size n for the context now.
  CString SizeHintText(int n);

protected:
  void OnShowWindow(BOOL show, UINT status);
  void OnScan();
  void OnPrevPressed();
  void OnLButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

private:
  void StoreOutputSize();

  CSkinButton m_buttons[kButtonCount];
  BOOL m_printMode = TRUE;
};

}  // namespace easy
