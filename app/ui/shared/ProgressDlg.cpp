#include "ProgressDlg.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "MessagePump.h"
#include "SharedDialogs_res.h"

BEGIN_MESSAGE_MAP(CProgressDlg, CDialog)
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

constexpr UINT_PTR kEndTimer = 1;
constexpr UINT kEndPeriodMs = 200;
constexpr UINT_PTR kEstimateTimer = 2;
constexpr UINT kEstimatePeriodMs = 2000;
// The estimate waits this long after the first counted tick.
constexpr DWORD kEstimateDelayMs = 20000;
// Time for the worker to see the cancel flag.
constexpr DWORD kCancelPauseMs = 600;
constexpr int32_t kNoPosition = -99999;
// How long a set-up dialog waits for the others to hide.
constexpr DWORD kHideWaitMs = 2000;

// The open progress dialogs, newest first, each with its window while it
// has one. Dialogs open and close on several threads (a set-up dialog runs
// on the worker of another), so the list has a lock; nothing waits on
// another thread while holding it.
struct OpenDialog {
  CProgressDlg* dialog;
  HWND window;
};
std::mutex g_openLock;
std::vector<OpenDialog>& OpenList() {
  static std::vector<OpenDialog> list;
  return list;
}
POINT g_savedPosition = {kNoPosition, kNoPosition};

// Waits, serving sent messages and painting this thread's windows.
void PauseServingMessages(DWORD ms) {
  const DWORD start = ::GetTickCount();
  for (DWORD elapsed = 0; elapsed < ms; elapsed = ::GetTickCount() - start) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_SENDMESSAGE | QS_PAINT);
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) ::DispatchMessageA(&msg);
    ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace

RemainingTimeText RemainingTimeTextFor(int64_t remainingMs) {
  static const int32_t kSteps[] = {5, 10, 15, 20, 25, 30, 40, 50};
  const int64_t seconds = std::max<int64_t>(remainingMs, 0) / 1000;
  if (seconds <= 50) {
    for (int32_t step : kSteps)
      if (step >= seconds) return {IDS_REMAINING_SECONDS, step};
  }
  return {IDS_REMAINING_MINUTES, int32_t(std::min<int64_t>((seconds + 59) / 60, INT32_MAX))};
}

int64_t EstimateRemainingMs(uint32_t elapsedMs, uint32_t total, uint32_t done) {
  if (done == 0) return INT32_MAX;
  const int64_t left = total > done ? int64_t(total - done) : 0;
  return std::min<int64_t>(int64_t(elapsedMs) * left / int64_t(done), INT32_MAX);
}

CProgressDlg::CProgressDlg(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
  std::lock_guard<std::mutex> hold(g_openLock);
  OpenList().insert(OpenList().begin(), OpenDialog{this, nullptr});
}

CProgressDlg::~CProgressDlg() {
  std::lock_guard<std::mutex> hold(g_openLock);
  auto& list = OpenList();
  const auto found =
      std::find_if(list.begin(), list.end(), [this](const OpenDialog& entry) { return entry.dialog == this; });
  if (found != list.end()) list.erase(found);
}

int CProgressDlg::OpenDialogCount() {
  std::lock_guard<std::mutex> hold(g_openLock);
  return int(OpenList().size());
}

void CProgressDlg::CancelOpen() {
  std::lock_guard<std::mutex> hold(g_openLock);
  for (const OpenDialog& entry : OpenList()) entry.dialog->m_cancelled = 1;
}

void CProgressDlg::HideOtherOpenDialogs() {
  std::vector<HWND> others;
  {
    std::lock_guard<std::mutex> hold(g_openLock);
    for (const OpenDialog& entry : OpenList())
      if (entry.dialog != this && entry.window) others.push_back(entry.window);
  }
  // A window of this thread hides at once; one of another thread when that
  // thread next takes its messages, which is waited for a while only: its
  // thread may itself be waiting for this one.
  const DWORD thread = ::GetCurrentThreadId();
  for (HWND window : others) {
    if (::GetWindowThreadProcessId(window, nullptr) == thread) ::ShowWindow(window, SW_HIDE);
    else ::ShowWindowAsync(window, SW_HIDE);
  }
  const DWORD start = ::GetTickCount();
  for (HWND window : others)
    while (::IsWindow(window) && ::IsWindowVisible(window) && ::GetTickCount() - start < kHideWaitMs) ::Sleep(10);
}

void CProgressDlg::NoteWindow(HWND window) {
  std::lock_guard<std::mutex> hold(g_openLock);
  for (OpenDialog& entry : OpenList())
    if (entry.dialog == this) entry.window = window;
}

int CProgressDlg::RunModal() {
  m_shownModally = 1;
  BeforeModal();
  return CDialog::DoModal();
}

void CProgressDlg::SetStatusText(const char* text) {
  HWND status = ::GetDlgItem(m_hWnd, IDC_PROGRESS_STATUS);
  if (!status) return;
  char current[512] = "";
  ::GetWindowTextA(status, current, sizeof current);
  if (std::strcmp(current, text) == 0) return;
  CString cancelled;
  cancelled.LoadString(IDS_CANCELLED);
  if (!cancelled.IsEmpty() && cancelled == current) return;  // the cancel message stays
  ::SetWindowTextA(status, text);
}

void CProgressDlg::SetStatusText(UINT stringId) {
  CString text;
  text.LoadString(stringId);
  SetStatusText(text.c_str());
}

void CProgressDlg::SavePosition() {
  if (!m_hWnd || !::IsWindow(m_hWnd)) return;
  RECT rect;
  GetWindowRect(&rect);
  g_savedPosition = {rect.left, rect.top};
}

void CProgressDlg::RestorePosition() {
  if (g_savedPosition.x == kNoPosition || g_savedPosition.y == kNoPosition || !m_hWnd) return;
  SetWindowPos(nullptr, g_savedPosition.x, g_savedPosition.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CProgressDlg::ResetSavedPosition() { g_savedPosition = {kNoPosition, kNoPosition}; }

BOOL CProgressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  NoteWindow(m_hWnd);
  // Centred on the parent (the framework centres a popup on its owner).
  HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  RECT outer, own;
  ::GetWindowRect(owner ? owner : ::GetDesktopWindow(), &outer);
  GetWindowRect(&own);
  const int width = own.right - own.left, height = own.bottom - own.top;
  SetWindowPos(nullptr, outer.left + (outer.right - outer.left - width) / 2,
               outer.top + (outer.bottom - outer.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetTimer(kEndTimer, kEndPeriodMs);
  return FALSE;
}

void CProgressDlg::OnCancel() {
  SetStatusText(IDS_CANCELLED);
  if (HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL)) ::EnableWindow(cancel, FALSE);
  m_cancelled = 1;
  PauseServingMessages(kCancelPauseMs);
}

BOOL CProgressDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    const HWND focus = ::GetFocus();
    if (focus && focus == ::GetDlgItem(m_hWnd, IDCANCEL)) OnCancel();
    else if (focus && focus == ::GetDlgItem(m_hWnd, IDOK)) OnOK();
    return FALSE;
  }
  return CDialog::PreTranslateMessage(msg);
}

void CProgressDlg::KeepOwnedWindowsInFront() {
  if (!m_hWnd || !::IsWindowVisible(m_hWnd)) return;
  // Front to back; one behind the dialog has the dialog before it.
  std::vector<HWND> owned;
  bool behind = false, dialogSeen = false;
  for (HWND window = ::GetWindow(m_hWnd, GW_HWNDFIRST); window; window = ::GetWindow(window, GW_HWNDNEXT)) {
    if (window == m_hWnd) dialogSeen = true;
    if (::GetWindow(window, GW_OWNER) != m_hWnd || !::IsWindowVisible(window)) continue;
    owned.push_back(window);
    behind = behind || dialogSeen;
  }
  if (!behind) return;
  // Back to front, so that they keep their order; a window of another
  // thread (the worker's box) is moved without waiting for that thread.
  const DWORD thread = ::GetCurrentThreadId();
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    const UINT async = ::GetWindowThreadProcessId(*it, nullptr) == thread ? 0 : SWP_ASYNCWINDOWPOS;
    ::SetWindowPos(*it, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | async);
  }
}

void CProgressDlg::OnTimer(UINT_PTR id) {
  if (id == kEndTimer) {
    if (m_finished && m_shownModally) {
      EndDialog(m_cancelled ? IDCANCEL : IDOK);
      return;
    }
    KeepOwnedWindowsInFront();
    if (m_itemTotal > 0) {
      if (m_startTick == 0) m_startTick = ::GetTickCount();
      if (!m_estimateTimerStarted && ::GetTickCount() - m_startTick > kEstimateDelayMs) {
        m_estimateTimerStarted = 1;
        SetTimer(kEstimateTimer, kEstimatePeriodMs);
      }
    }
  } else if (id == kEstimateTimer) {
    if (m_itemTotal > 0) UpdateEstimate();
  }
}

void CProgressDlg::UpdateEstimate() {
  HWND text = ::GetDlgItem(m_hWnd, IDC_PROGRESS_REMAINING);
  const uint32_t total = m_itemTotal, done = m_itemsDone;
  if (!text || total == 0 || done == 0) return;
  const int64_t remaining = EstimateRemainingMs(::GetTickCount() - m_startTick, total, done);
  if (remaining >= m_lastShownMs) return;  // the estimate never grows
  m_lastShownMs = int32_t(remaining);
  const RemainingTimeText shown = RemainingTimeTextFor(remaining);
  CString format, line;
  format.LoadString(shown.stringId);
  line.Format(format.c_str(), shown.value);
  ::SetWindowTextA(text, line.c_str());
}

void CProgressDlg::OnDestroy() {
  // A window that goes before its worker has finished (its owner went with
  // the main window) leaves no one to press Cancel: the operation is
  // cancelled as Cancel cancels it, so the worker stops at its next callback
  // and the dialog's caller, waiting for it, comes back within seconds.
  if (!m_finished) m_cancelled = 1;
  NoteWindow(nullptr);
  CDialog::OnDestroy();
  KillTimer(kEndTimer);
  KillTimer(kEstimateTimer);
}
