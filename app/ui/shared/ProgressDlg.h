// The base of every dialog that runs one long operation on a worker thread
// while the user-interface thread shows it modally: the status line, the
// cancel protocol, the end of the dialog when the worker is finished, the
// remaining-time estimate, the list of open progress dialogs (kept under a
// lock: dialogs open and close on several threads) and the position the
// next one opens at.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "CDialog.h"
#include "CString.h"
#include "CWinThread.h"
#include "Collections.h"

// The estimate's text for a remaining time: (string id, number) with
// 9160 "About %d seconds." up to 50 s (rounded up to 5, 10, 15, 20, 25,
// 30, 40 or 50) and 9116 "About %d minute(s)." above.
struct RemainingTimeText {
  UINT stringId;
  int32_t value;
};
RemainingTimeText RemainingTimeTextFor(int64_t remainingMs);

// Milliseconds still to go after `done` of `total` items took `elapsedMs`,
// computed in 64 bits and clamped to the largest int32; done must be above 0.
int64_t EstimateRemainingMs(uint32_t elapsedMs, uint32_t total, uint32_t done);

class CProgressDlg : public CDialog {
public:
  CProgressDlg(UINT templateId, CWnd* parent);
  ~CProgressDlg() override;

  // Shown modally: IDOK when the worker finished, IDCANCEL when cancelled.
  int RunModal();
  int DoModal() override { return RunModal(); }

  virtual void SetStatusText(const char* text);
  virtual void SetStatusText(UINT stringId);

  void SavePosition();
  void RestorePosition();
  static void ResetSavedPosition();

  // The progress dialogs constructed and not yet destroyed, on every
  // thread (a set-up dialog may run on another dialog's worker).
  static int OpenDialogCount();
  static bool AnyOpen() { return OpenDialogCount() > 0; }
  // Sets the cancel flag of every open progress dialog (a close of the
  // program's window while they run): each worker stops at its next
  // callback and each dialog ends as a cancelled one.
  static void CancelOpen();
  // Hides the windows of every other open progress dialog (the set-up
  // dialog's constructor); they stay hidden. A dialog of another thread is
  // waited for at most 2 s, and never under the list's lock.
  void HideOtherOpenDialogs();

  BOOL OnInitDialog() override;
  // Shows 9121, disables Cancel and sets the cancel flag; the worker stops
  // and the timer then ends the dialog. The short pause that lets the
  // worker see the flag serves sent messages and paints meanwhile.
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // Set by the worker (or its callbacks); polled by the timer.
  std::atomic<int32_t> m_cancelled{0};
  std::atomic<int32_t> m_finished{0};
  // Filled by subclasses that count items; the estimate runs while total > 0.
  std::atomic<uint16_t> m_itemTotal{0};
  std::atomic<uint16_t> m_itemsDone{0};

protected:
  // Just before the dialog is made and shown modally.
  virtual void BeforeModal() {}
  // The dialog's window in the open list (null once it is destroyed).
  void NoteWindow(HWND window);
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  // Puts the visible windows the dialog owns back in front of it when it
  // stands in front of one of them: a box its worker shows belongs to it,
  // and where no window manager keeps it there, the dialog made active again
  // (with the main window) covers it.
  void KeepOwnedWindowsInFront();
  void UpdateEstimate();
  DECLARE_MESSAGE_MAP()

  std::unique_ptr<CWinThread> m_worker;  // started by the subclass
  int32_t m_shownModally = 0;
  DWORD m_startTick = 0;
  int32_t m_lastShownMs = INT32_MAX;
  int32_t m_estimateTimerStarted = 0;
};
