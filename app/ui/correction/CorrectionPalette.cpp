#include "CorrectionPalette.h"

#include <windows.h>

#include <commctrl.h>

#include "ControlSupport.h"
#include "Correction.h"
#include "CorrectionPage.h"
#include "CorrectionProtocol.h"
#include "CorrectionResources.h"
#include "DataExchange.h"

CCorrectionPalette::CCorrectionPalette(UINT code, int window, bool withThread, CPaletteEnvironment& environment)
    : CDialog(code), m_environment(environment), m_code(int32_t(code)), m_window(window), m_withThread(withThread) {}

CCorrectionPalette::~CCorrectionPalette() {
  if (m_thread) StopRefreshThread(5000);
}

namespace {

// A dialog made hidden still takes the keyboard focus for its first
// control, and with it the activation: keys would reach a slider of a
// palette nobody sees. The window the user works in keeps both.
BOOL CreateKeepingFocus(CDialog& palette, UINT code, CWnd* owner) {
  const HWND focus = ::GetFocus();
  const HWND active = ::GetActiveWindow();
  const BOOL made = palette.Create(code, owner);
  if (focus != nullptr && ::IsWindow(focus)) {
    ::SetFocus(focus);
  } else if (active != nullptr && ::IsWindow(active)) {
    ::SetActiveWindow(active);
  }
  return made;
}

}  // namespace

BOOL CCorrectionPalette::CreatePalette(CQSCorrectPage* page) {
  m_page = page;
  return CreateKeepingFocus(*this, UINT(m_code), page);
}

BOOL CCorrectionPalette::CreateHidden(CWnd* owner) {
  m_page = nullptr;
  return CreateKeepingFocus(*this, UINT(m_code), owner);
}

BOOL CCorrectionPalette::OnInitDialog() {
  CDialog::OnInitDialog();
  RECT rect{};
  int32_t valid = 0;
  m_environment.ReadPlacement(m_window, &rect, &valid);
  RestoreWindowPlacement(this, rect, valid);
  m_accelerators.Load(this);
  if (m_withThread) {
    m_threadTarget = m_hWnd;
    m_wake.reset(::CreateEventA(nullptr, FALSE, FALSE, nullptr));
    m_thread = AfxBeginThread(RefreshLoop, this, THREAD_PRIORITY_BELOW_NORMAL);
  }
  return TRUE;
}

UINT CCorrectionPalette::RefreshLoop(LPVOID param) {
  auto* self = static_cast<CCorrectionPalette*>(param);
  while (!self->m_stop.load()) {
    if (self->m_pendingChange.load() && self->m_hasSource.load() && !self->m_applyPosted.exchange(true)) {
      if (!::PostMessageA(self->m_threadTarget.load(), kMsgApplyPending, 0, 0)) self->m_applyPosted = false;
    }
    ::WaitForSingleObject(self->m_wake.get(), 100);
  }
  return 0;
}

bool CCorrectionPalette::StopRefreshThread(DWORD timeoutMs) {
  if (!m_thread) return true;
  m_stop = true;
  if (m_wake) ::SetEvent(m_wake.get());
  const DWORD start = ::GetTickCount();
  const DWORD result = m_thread->Join(timeoutMs);
  m_lastStopMs = ::GetTickCount() - start;
  if (result != WAIT_OBJECT_0) return false;
  m_thread.reset();
  return true;
}

void CCorrectionPalette::SetSource(CDib* before, CDib* after, uint8_t pivot) {
  m_source = before;
  m_after = after;
  m_pivot = pivot;
  m_hasSource = before != nullptr;
}

void CCorrectionPalette::SetPending(int32_t changedControl, bool commit) {
  m_changedControl = changedControl;
  if (commit) m_commitPending = 1;
  m_pendingChange = 1;
}

void CCorrectionPalette::ClearPending() {
  m_pendingChange = 0;
  m_commitPending = 0;
  m_changedControl = 0;
}

void CCorrectionPalette::ApplyPending() {
  if (!m_pendingChange.load() || m_source == nullptr) return;
  const int32_t changed = m_changedControl;
  const BOOL commit = m_commitPending.load() ? TRUE : FALSE;
  const auto apply = [&] {
    CCorrection& record = m_environment.CheckOutCurrent();
    WriteChange(record, changed);
    m_environment.MarkCurrentChanged(m_code, commit);
  };
  // A page's palette changes every frame selected in the index window, a
  // page-less one the current frame.
  if (m_page != nullptr) {
    m_page->ForEachSelectedFrame(apply);
  } else {
    apply();
  }
  ClearPending();
}

void CCorrectionPalette::ResetValues(const std::function<void()>& setDefaults) {
  setDefaults();
  UpdateData(FALSE);
  ValuesEdited();
  ValuesMoved();
  SetPending(IDC_RESET, true);
}

void CCorrectionPalette::SliderScrolled(WPARAM wParam, LPARAM lParam,
                                        const std::function<void(UINT id, int position)>& store) {
  const UINT id = UINT(::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
  const UINT code = LOWORD(wParam);
  if (code != TB_ENDTRACK) {
    store(id, GetSliderPos(this, id));
    SetPending(int32_t(id), false);
    ValuesMoved();
    UpdateData(FALSE);
  }
  if (code == TB_THUMBPOSITION || code == TB_ENDTRACK) SetPending(m_changedControl, true);
}

bool CCorrectionPalette::ValidateControls() {
  // The refusal's prompt takes the focus; the edit's focus loss must not
  // start a second exchange under it.
  if (IsExchangingData()) return false;
  const std::vector<double> saved = SaveValues();
  if (!UpdateData(TRUE)) {
    RestoreValues(saved);
    UpdateData(FALSE);
    return false;
  }
  return true;
}

void CCorrectionPalette::OnEditLeft() {
  if (IsExchangingData()) return;
  const std::vector<double> saved = SaveValues();
  if (!ValidateControls()) return;
  const int32_t changed = FirstChanged(saved);
  if (changed) m_changedControl = changed;
  ValuesEdited();
  if (!changed) return;
  // A value typed and left with Tab or a click elsewhere is applied as Enter
  // applies it, as the tone curve's level fields and the variation step do:
  // else the field and its slider show a value no frame has, and the next
  // Enter wrote only the first of several typed values. It is written at
  // once, before another field can become the one waiting to be written.
  ValuesMoved();
  SetPending(changed, true);
  ApplyPending();
  if (m_page != nullptr) m_page->WakePreview();
}

void CCorrectionPalette::OnEnter() {
  if (IsExchangingData()) return;
  const std::vector<double> saved = SaveValues();
  if (!ValidateControls()) return;
  if (const int32_t changed = FirstChanged(saved)) m_changedControl = changed;
  ValuesEdited();
  SetPending(m_changedControl, true);
}

BOOL CCorrectionPalette::PreTranslateMessage(MSG* message) {
  const bool mine = message->hwnd == m_hWnd || ::IsChild(m_hWnd, message->hwnd);
  // The program's keys first; an edit keeps its own unmodified keys (the
  // table's Delete).
  if (mine && !(IsEditWindow(message->hwnd) && (::GetKeyState(VK_CONTROL) & 0x8000) == 0) &&
      m_accelerators.Translate(message)) {
    return TRUE;
  }
  if (message->message == WM_KEYDOWN && (message->wParam == VK_RETURN || message->wParam == VK_ESCAPE) &&
      (message->hwnd == m_hWnd || ::IsChild(m_hWnd, message->hwnd))) {
    if (message->wParam == VK_RETURN) OnEnter();
    return TRUE;
  }
  return CDialog::PreTranslateMessage(message);
}

void CCorrectionPalette::ReloadKeepingTyping(const std::function<void()>& reload) {
  // A reload comes whenever another palette's change reaches the after
  // view, which may be while the user types here: the field being typed
  // into (focused, changed since the palette last set it) keeps its text,
  // selection and changed mark, so that leaving it or Enter still applies
  // what was typed. Its slider follows the value then.
  const HWND focus = ::GetFocus();
  const bool typing = focus != nullptr && ::IsChild(m_hWnd, focus) && IsEditWindow(focus) &&
                      ::SendMessageA(focus, EM_GETMODIFY, 0, 0) != 0;
  if (!typing) {
    reload();
    return;
  }
  const CString typed = AfxGetWindowText(focus);
  DWORD start = 0, end = 0;
  ::SendMessageA(focus, EM_GETSEL, WPARAM(&start), LPARAM(&end));
  reload();
  if (!::IsWindow(focus)) return;
  if (AfxGetWindowText(focus) != typed) ::SetWindowTextA(focus, typed);
  ::SendMessageA(focus, EM_SETSEL, start, end);
  ::SendMessageA(focus, EM_SETMODIFY, TRUE, 0);
}

BOOL CCorrectionPalette::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (lParam == 0 && HIWORD(wParam) == 0) {
    if (LOWORD(wParam) == kCommandReloadWhenVisible) {
      if (IsWindowVisible()) ReloadKeepingTyping([this] { Reload(); });
      return TRUE;
    }
    if (LOWORD(wParam) == kCommandReload) {
      ReloadKeepingTyping([this] { Reload(); });
      return TRUE;
    }
  }
  if (HIWORD(wParam) == EN_KILLFOCUS) {
    OnEditLeft();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

LRESULT CCorrectionPalette::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kMsgApplyPending:
      m_applyPosted = false;
      ApplyPending();
      // The after view follows the change without waiting for the preview
      // thread's next tick.
      if (m_page != nullptr) m_page->WakePreview();
      return 0;
    case WM_CLOSE:
      if (IsExchangingData()) return 0;
      OnClosing();
      if (ValidateControls()) ShowWindow(SW_HIDE);
      return 0;
    case WM_SHOWWINDOW:
      OnShown(BOOL(wParam));
      break;
    case WM_DESTROY: {
      StopRefreshThread();
      RECT rect{};
      int32_t valid = 0;
      GetWindowPlacementRect(this, &rect, &valid);
      m_environment.WritePlacement(m_window, rect, valid);
      break;
    }
    default:
      break;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

void SetUpSlider(CWnd* dialog, UINT id, int minimum, int maximum, int tick, int position) {
  HWND slider = ::GetDlgItem(dialog->m_hWnd, int(id));
  if (slider == nullptr) return;
  ::SendMessageA(slider, TBM_SETRANGE, FALSE, MAKELPARAM(minimum, maximum));
  ::SendMessageA(slider, TBM_SETTICFREQ, WPARAM(tick), 0);
  ::SendMessageA(slider, TBM_SETPOS, TRUE, position);
}

void SetSliderPos(CWnd* dialog, UINT id, int position) {
  ::SendDlgItemMessageA(dialog->m_hWnd, int(id), TBM_SETPOS, TRUE, position);
}

int GetSliderPos(CWnd* dialog, UINT id) {
  return int(::SendDlgItemMessageA(dialog->m_hWnd, int(id), TBM_GETPOS, 0, 0));
}
