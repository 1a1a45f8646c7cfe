// The progress dialogs of the device's own operations: the manual focus
// (the user moves the lens with a scroll bar while the scanner measures the
// sharpness), the optics moved to their transport lock, the film rewound,
// and the wait while the scanner sets itself up. Each runs its operation on
// a worker thread started when the dialog is shown; the base ends the
// dialog once the worker has finished.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "Controls.h"
#include "FrameSetting.h"
#include "ProgressDlg.h"
#include "Scanner.h"
#include "SharedDialogs_res.h"
#include "TVXLib.h"

// Their texts.
enum DeviceDialogText : UINT {
  IDS_SETTING_UP_TEXT = 9086,   // "Setting up"
  IDS_MOVING_OPTICS = 9120,     // "Moving optics to locked position."
  IDS_REWINDING = 9137,         // "Rewinding the film..."
  IDS_FOCUS_DIAL = 9256,        // "Focus with the scanner's manual focus dial."
};

// The sharpness meter of the manual focus: the current measure in black,
// the best seen so far in white up to its place, and white strips along
// the top and bottom edges up to the best.
class CFocusMeter : public CStatic {
public:
  void SetMeasures(int32_t current, int32_t largest);

protected:
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  DECLARE_MESSAGE_MAP()

private:
  std::atomic<int32_t> m_current{0};
  std::atomic<int32_t> m_largest{0};
};

class CManualFocusDlg : public CProgressDlg {
public:
  // The setting is the crop page's frame's; x and y the point the focus
  // is measured at (the preview's coordinates).
  CManualFocusDlg(CWnd* parent, CFrameSetting& setting, int32_t x, int32_t y);
  ~CManualFocusDlg() override;

  // The scroll bar's new position for a WM_HSCROLL code: lines by 1,
  // pages by 4, "left" 0, "right" the maximum; kept inside the range.
  static int ScrollTarget(UINT code, int current, int thumb, int minimum, int maximum);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Takes the focus: the setting gets the copy back, marked focused, and
  // word 96 the "Prescan" choice. The library ends the run at its next
  // round; then the dialog ends with IDOK.
  void OnOK() override;

  int32_t m_prescanCheck = 0;

protected:
  void OnShowWindow(BOOL show, UINT status);
  void OnHScroll(UINT code, UINT position, HWND scrollBar);
  void OnClose();
  DECLARE_MESSAGE_MAP()

private:
  static UINT Worker(LPVOID self);
  static int32_t TVX_CDECL Callback(int32_t abortFlag, void* record, intptr_t self);

  CStatic m_dialText;
  CFocusMeter m_meter;
  CScrollBar m_scroll;
  int32_t m_x;
  int32_t m_y;
  CFrameSetting& m_setting;
  CFrameSetting m_copy;
  std::atomic<int32_t> m_largest{0};
  std::atomic<int32_t> m_current{0};
  std::atomic<int32_t> m_okPressed{0};
  int32_t m_firstRound = 1;  // worker thread only
  // The scroll position, kept here for the worker's callback.
  std::atomic<int32_t> m_position{0};
};

// "Moving optics to locked position." and "Setting up": a text and no
// button; the keyboard cannot end them.
class CMessageProgressDlg : public CProgressDlg {
public:
  CMessageProgressDlg(CWnd* parent, UINT textId);
  ~CMessageProgressDlg() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override {}
  void OnCancel() override {}

protected:
  void OnShowWindow(BOOL show, UINT status);
  virtual void Work() = 0;
  DECLARE_MESSAGE_MAP()

  CString m_text;

private:
  static UINT Worker(LPVOID self);
};

class COpticsLockProgressDlg : public CMessageProgressDlg {
public:
  explicit COpticsLockProgressDlg(CWnd* parent);

protected:
  void Work() override;
};

// Waits until the scanner has set itself up. A scanner that cannot (its
// door open, a holder inside) is asked again every second, its complaint
// shown once, until it can, or it is gone, or two minutes have passed; the
// last two end the dialog with IDCANCEL.
class CSettingUpProgressDlg : public CMessageProgressDlg {
public:
  // Hides the other open progress dialogs; they stay hidden.
  explicit CSettingUpProgressDlg(CWnd* parent);

  struct Timing {
    DWORD pauseMs = 1000;
    DWORD limitMs = 120000;
  };
  static void SetTiming(const Timing& timing);

protected:
  void Work() override;
};

class CRewindProgressDlg : public CProgressDlg {
public:
  CRewindProgressDlg(CWnd* parent, const CFrameSetting& setting);
  ~CRewindProgressDlg() override;
  void DoDataExchange(CDataExchange* dx) override;

protected:
  void OnShowWindow(BOOL show, UINT status);
  DECLARE_MESSAGE_MAP()

private:
  static UINT Worker(LPVOID self);
  // The rewind hands the library no user value; the callback finds the
  // running dialog through a program-wide pointer.
  static int32_t TVX_CDECL Callback(int32_t abortFlag, void* record, intptr_t unused);

  CButton m_cancel;
  CFrameSetting m_setting;
};

// The scanner object's answer to an action that needs the scanner set up:
// the "Setting up" dialog, over the main window, on the action's thread.
class CSettingUpDialogHandler : public CScannerSetUpHandler {
public:
  void RunSetUp(CScanner& scanner) override;
};
// Puts the dialog in place for the scanner object (true), or the scanner
// object's own wait back (false); the main window does while it exists.
void UseSettingUpDialog(bool use);
