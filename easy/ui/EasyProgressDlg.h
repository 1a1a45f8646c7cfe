// The easy-mode program's progress windows: the main program's progress
// dialog (worker, cancel protocol, 200 ms end timer, open-window list,
// remembered position) dressed by the skin folder "Progress": a borderless
// window with rounded corners, a skinned caption, bar and Cancel button,
// moved by pressing the mouse anywhere on it, and no remaining-time
// estimate. The kinds that scan and export are in EasyScanProgressDlgs.h
// and EasyExportProgressDlg.h; the set-up wait is here.
#pragma once

#include <windows.h>

#include <vector>

#include "CGdiObject.h"
#include "Dib.h"
#include "ProgressDlg.h"
#include "Scanner.h"
#include "SkinControls.h"
#include "SkinSurface.h"

namespace easy {

// How a progress window looks: the easy-mode program's skinned window, or
// the plain dialog of another program that runs the same workers (the
// launcher), with its own template, state text and bar.
struct ProgressWindowLook {
  UINT templateId;
  UINT textId;
  UINT barId;
  bool skinned;
};

class CEasyProgressDlg : public ::CProgressDlg {
public:
  // Corner ellipse of the window's outline.
  static constexpr int kCornerEllipse = 10;

  // A look replaces the template and makes the window plain.
  CEasyProgressDlg(UINT templateId, CWnd* parent, const ProgressWindowLook* look = nullptr);
  ~CEasyProgressDlg() override;

  // The caption's text (any thread: the text reaches the caption through
  // a synchronous send); an unchanged text is not set again.
  void SetStatusText(const char* text) override;
  using ::CProgressDlg::SetStatusText;

  // The skin of the folder applied to the bound controls; 1 when the
  // window took the background's size (and was centred on the display).
  int ApplySkin(const char* folder);

  BOOL OnInitDialog() override;

  // Thread-safe control changes for the workers and callbacks.
  void EnableCancel(BOOL enable);
  BOOL IsCancelEnabled() const;
  void ShowBar(BOOL show);
  void SetBarRange(int32_t low, int32_t high);
  void SetBarPosition(int32_t position);

  CSkinStatic& Caption() { return m_caption; }
  CSkinProgressCtrl& Bar() { return m_bar; }
  CSkinButton& CancelButton() { return m_cancelButton; }
  const CDib& Background() const { return m_surface.Background(); }

protected:
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnShowWindow(BOOL show, UINT status);
  // Waits for the worker (the subclasses' destructors call it while their
  // members still exist).
  void JoinWorker() { m_worker.reset(); }
  // The worker's start (normal priority), once; a worker that cannot be
  // started ends the run as cancelled.
  void StartWorker(AFX_THREADPROC procedure);
  DECLARE_MESSAGE_MAP()

  CSkinProgressCtrl m_bar;
  CSkinStatic m_caption;
  CSkinButton m_cancelButton;
  std::vector<CSkinItem*> m_skinItems;
  CSkinSurface m_surface;
  CRgn m_region;
  CFont m_captionFont;
  UINT m_textId;
  UINT m_barId;
  bool m_skinned;

private:
  // The control is bound and listed when the template has it.
  void AddSkinnedControl(CWnd& control, CSkinItem& item, UINT id);
};

// "Setting up": a caption and nothing else, which neither Enter nor Esc
// ends; its worker asks the scanner until it is ready. It hides the other
// open progress windows (they stay hidden) and may run on a worker thread.
class CSettingUpProgressDlg : public CEasyProgressDlg {
public:
  explicit CSettingUpProgressDlg(CWnd* parent);
  ~CSettingUpProgressDlg() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnCancel() override {}
  void OnOK() override {}

  // Every wait is bounded: a scanner that never reports ready ends the
  // window (as cancelled) after this long; tests shorten it.
  static void SetReadyLimit(DWORD milliseconds);

protected:
  void OnShowWindow(BOOL show, UINT status);
  DECLARE_MESSAGE_MAP()

private:
  static UINT WorkerProc(LPVOID self);
};

// The scanner object's answer to an action that reports the scanner needs
// setting up: the "Setting up" window over the program's main window, on
// the action's thread.
class CEasySetUpHandler : public CScannerSetUpHandler {
public:
  void RunSetUp(CScanner& scanner) override;
};
// Installs the handler for the scanner object (true) or puts back the
// scanner object's own wait (false).
void UseSettingUpWindow(bool use);

}  // namespace easy
