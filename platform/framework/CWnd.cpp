/*
 * Ties window handles to objects and carries each window's messages to them. A window gets its
 * object through CreateEx or by subclassing, and window_map records the pair with the procedure to
 * fall back on; Detach and WindowGone undo the tie. WindowProc offers a message to OnWndMsg and
 * gives what is left to DefWindowProc. Messages that controls send to their parent are offered to
 * the control's own object first, then to the parent's handlers. While UpdateData runs, commands
 * from controls are kept from the parent's handlers.
 */
#include "CWnd.h"

#include "CWinApp.h"
#include "DataExchange.h"
#include "Exceptions.h"
#include "WindowMap.h"

namespace {

// The window property that carries a window's object.
const char kObjectProperty[] = "FrameworkWindowObject";

bool OnCurrentThread(HWND window) {
  // A handle whose window no longer exists yields thread id 0, which matches no running thread, so
  // the answer is false.
  return window && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

// The control a reflectable message comes from, or null when the message is
// not one a control sends to its parent.
HWND ReflectionSource(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // For an owner-drawn menu item hwndItem holds a menu handle, which must not be taken for a
      // window.
      return item && item->CtlType != ODT_MENU ? item->hwndItem : nullptr;
    }
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
      // This structure carries no window handle, so the control is looked up by its id among the
      // parent's children.
      return item && item->CtlType != ODT_MENU ? ::GetDlgItem(parent, int(item->CtlID)) : nullptr;
    }
    case WM_COMPAREITEM:
      return lParam ? reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam)->hwndItem : nullptr;
    case WM_DELETEITEM:
      return lParam ? reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->hwndItem : nullptr;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      // A window's own scroll bars send null here, so their messages are not reflected.
      return reinterpret_cast<HWND>(lParam);
    default:
      (void)wParam;
      return nullptr;
  }
}

}  // namespace

// Counts a window's exchange for as long as it runs (UpdateData).
class ExchangeScope {
public:
  // A count rather than a flag, so the end of a nested exchange does not end the outer one. The
  // destructor lowers it even when an exception leaves the exchange.
  explicit ExchangeScope(CWnd* window) : m_window(window) { ++m_window->m_exchangeDepth; }
  ExchangeScope(const ExchangeScope&) = delete;
  ExchangeScope& operator=(const ExchangeScope&) = delete;
  ~ExchangeScope() { --m_window->m_exchangeDepth; }

private:
  CWnd* m_window;
};

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd() {
  if (!m_hWnd) return;
  // Only the thread that created a window can destroy it; from another thread the object just lets
  // go. Derived parts are already gone here, so virtual calls made during the destruction reach
  // this class's own versions.
  if (OnCurrentThread(m_hWnd)) {
    ::DestroyWindow(m_hWnd);
  }
  if (m_hWnd) Detach();
}

CWnd* CWnd::FromHandle(HWND window) {
  CWnd* object = nullptr;
  WNDPROC superProc = nullptr;
  // A record may be found with a null object, which is what Detach leaves behind when it cannot
  // take the procedure out. The result is null then as well.
  if (!window || !window_map::Find(window, object, superProc)) return nullptr;
  return object;
}

BOOL CWnd::AttachSubclassed(HWND window) {
  // An object holds one window at a time, and a window that already has an object is refused.
  if (!window || m_hWnd || FromHandle(window)) return FALSE;
  // The record comes first: once the procedure is in place, the window's
  // next message must find the object and the procedure to fall back to.
  m_superProc = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(window, GWLP_WNDPROC));
  m_hWnd = window;
  window_map::Set(window, this, m_superProc);
  ::SetPropA(window, kObjectProperty, this);
  WNDPROC previous = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameworkWindowProcedure)));
  if (previous && previous != m_superProc) m_superProc = previous;
  return TRUE;
}

BOOL CWnd::SubclassWindow(HWND window) {
  if (!window || m_hWnd || FromHandle(window) || !::IsWindow(window)) return FALSE;
  m_hWnd = window;  // PreSubclassWindow sees the window
  PreSubclassWindow();
  // Taken back at once, because AttachSubclassed refuses an object that already holds a window.
  m_hWnd = nullptr;
  return AttachSubclassed(window);
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent || !parent->m_hWnd) return FALSE;
  return SubclassWindow(::GetDlgItem(parent->m_hWnd, int(id)));
}

HWND CWnd::Detach() {
  HWND window = m_hWnd;
  if (!window) return nullptr;
  WNDPROC current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(window, GWLP_WNDPROC));
  // The old procedure goes back only while ours is the outermost. Otherwise this would cut a later
  // subclass out of the chain.
  if (current == &FrameworkWindowProcedure) {
    ::SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_superProc));
    window_map::Erase(window);
  } else {
    // Someone subclassed the window after us and will call our procedure:
    // keep passing its messages on to the procedure before ours.
    window_map::Set(window, nullptr, m_superProc);
  }
  ::RemovePropA(window, kObjectProperty);
  m_hWnd = nullptr;
  m_superProc = nullptr;
  return window;
}

void CWnd::WindowGone() {
  HWND window = m_hWnd;
  if (window) {
    ::RemovePropA(window, kObjectProperty);
    window_map::Erase(window);
  }
  m_hWnd = nullptr;
  m_superProc = nullptr;
  // The application is told after the handle is cleared but while the object still exists, since
  // it compares the pointer with its main window.
  CWinApp* app = AfxGetApp();
  if (app) app->WindowDestroyed(this);
  // Must stay last: an override may delete the object here, so no member can be touched
  // afterwards.
  PostNcDestroy();
}

// Called before the window exists. An override may change the values in cs, or return FALSE to
// stop the creation.
BOOL CWnd::PreCreateWindow(CREATESTRUCTA& cs) {
  if (!cs.lpszClass) cs.lpszClass = AfxFrameworkWindowClass();
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  if (m_hWnd) return FALSE;
  EnsureCommonControls();
  // The arguments travel through cs, and CreateWindowExA reads them back from it, so changes made
  // by PreCreateWindow take effect.
  CREATESTRUCTA cs = {};
  cs.dwExStyle = LONG(exStyle);
  cs.lpszClass = className;
  cs.lpszName = windowName;
  cs.style = LONG(style);
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.hwndParent = parent;
  cs.hMenu = idOrMenu;
  cs.lpCreateParams = param;
  cs.hInstance = AfxGetInstanceHandle();
  if (!PreCreateWindow(cs)) return FALSE;
  HWND window;
  {
    // The window's first messages arrive inside CreateWindowExA, before it returns a handle, so
    // this is set up ahead of the call. The block ends its life straight after.
    WindowCreation creation(this);
    window = ::CreateWindowExA(DWORD(cs.dwExStyle), cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y,
                               cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  }
  // A window refused in WM_NCCREATE or WM_CREATE is gone again, and with it
  // the object's record.
  return window && m_hWnd == window;
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id, LPVOID param) {
  // Corners become a size: from (10, 20) to (110, 70) gives 100 by 50. For a child window the menu
  // argument carries the control id.
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::Create(const char* className, const char* windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id) {
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

void CWnd::PreSubclassWindow() {}

void CWnd::PostNcDestroy() {}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The stored value may be a special handle instead of a plain address when ANSI and Unicode
  // procedures are mixed, so it must go through CallWindowProcA.
  if (m_superProc) return ::CallWindowProcA(m_superProc, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *result = 0;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // Kept in a local, so a notification nobody handles leaves the caller's result unchanged.
    LRESULT notifyResult = 0;
    if (!header || !OnNotify(wParam, lParam, &notifyResult)) return FALSE;
    *result = notifyResult;
    return TRUE;
  }
  // The application's wait cursor stays up over its windows.
  if (message == WM_SETCURSOR) {
    CWinApp* app = AfxGetApp();
    if (app && app->IsWaitCursorShown() && GetCurrentThreadId() == app->GetThreadId()) {
      ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
      *result = TRUE;
      return TRUE;
    }
  }
  HWND control = ReflectionSource(m_hWnd, message, wParam, lParam);
  // The second test keeps a window from reflecting a message to itself.
  if (control && control != m_hWnd) {
    CWnd* child = FromHandle(control);
    // The control's object is called only on the thread that owns the control. If it declines, the
    // parent's own message map gets its turn below.
    if (child && OnCurrentThread(control) && child->OnChildNotify(message, wParam, lParam, result)) {
      return TRUE;
    }
    // Scroll bars of controls notify like any control: not while an exchange runs.
    if ((message == WM_HSCROLL || message == WM_VSCROLL) && IsExchangingData()) {
      *result = 0;
      return TRUE;
    }
  }
  const MessageMapEntry* entry = FindMessageEntry(message, 0, 0);
  if (!entry) return FALSE;
  MessageCall call = {message, wParam, lParam, 0, 0, nullptr};
  // A handler may be found and still decline. The message then takes the default path, just as if
  // there were no entry.
  if (!entry->handler(this, call)) return FALSE;
  *result = call.result;
  return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  HWND control = reinterpret_cast<HWND>(lParam);
  int code = HIWORD(wParam);
  if (!control) {
    // A menu item, an accelerator, or a command sent without a control: the
    // update handlers decide first whether it is enabled at all.
    CCmdUI state;
    state.m_nID = id;
    CommandDelivery delivery(this);
    // Update handlers answer by changing state. If none exists, the state's starting value
    // decides.
    OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
    // TRUE counts as handled, so a disabled command does not reach the default procedure either.
    if (!state.m_bEnabled) return TRUE;  // dropped
    return OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
  }
  if (control != m_hWnd) {
    CWnd* child = FromHandle(control);
    // The control's answer is dropped, because OnWndMsg returns zero for every handled command.
    LRESULT ignored = 0;
    if (child && OnCurrentThread(control) && child->OnChildNotify(WM_COMMAND, wParam, lParam, &ignored)) {
      return TRUE;
    }
  }
  // Putting text into an edit control makes it send a change notification. Handlers run at that
  // moment would see members and controls only partly exchanged. The control's own object has
  // already had its chance above.
  if (IsExchangingData()) return TRUE;  // not dispatched while the exchange runs
  CommandDelivery delivery(this);
  return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  HWND control = header->hwndFrom;
  if (control && control != m_hWnd) {
    CWnd* child = FromHandle(control);
    if (child && OnCurrentThread(control) && child->OnChildNotify(WM_NOTIFY, 0, lParam, result)) {
      return TRUE;
    }
  }
  // The handler receives both the notification header and the place for its answer, so result is
  // written through this structure.
  AFX_NOTIFY notify = {result, header};
  return OnCmdMsg(UINT(header->idFrom), NotifyCommandCode(header->code), &notify, nullptr);
}

// Runs on the control's object for a message sent to its parent. Adding kReflectedMessage to the
// number keeps such entries apart from those for messages sent to the control itself.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  UINT code = 0;
  AFX_NOTIFY notify = {result, nullptr};
  void* extra = nullptr;
  if (message == WM_COMMAND) {
    code = HIWORD(wParam);
  } else if (message == WM_NOTIFY) {
    notify.pNMHDR = reinterpret_cast<NMHDR*>(lParam);
    // Notification codes are mostly negative numbers held in 32 bits. Only the low half is
    // compared: -2, stored as 0xFFFFFFFE, becomes 0xFFFE.
    code = WORD(notify.pNMHDR->code);
    extra = &notify;
  }
  const MessageMapEntry* entry = FindMessageEntry(kReflectedMessage + message, code, 0);
  if (!entry) return FALSE;
  MessageCall call = {kReflectedMessage + message, wParam, lParam, 0, 0, extra};
  if (!entry->handler(this, call)) return FALSE;
  // A notification handler has already been given result through notify, so copying call.result
  // would overwrite its answer.
  if (message != WM_NOTIFY) *result = call.result;
  return TRUE;
}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  if (!m_hWnd) return FALSE;
  ExchangeScope scope(this);
  CDataExchange exchange(this, saveAndValidate);
  try {
    DoDataExchange(&exchange);
  } catch (const CUserException&) {
    return FALSE;
  }
  return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

CString AfxGetWindowText(HWND window) {
  CString text;
  if (!window) return text;
  // The reported length can be larger than the real one, so the buffer is cut to the number of
  // characters actually copied.
  int length = ::GetWindowTextLengthA(window);
  char* buffer = text.GetBuffer(length);
  int copied = length > 0 ? ::GetWindowTextA(window, buffer, length + 1) : 0;
  text.ReleaseBuffer(copied);
  return text;
}

void CWnd::GetWindowText(CString& text) const { text = AfxGetWindowText(m_hWnd); }

CString CWnd::GetWindowText() const { return AfxGetWindowText(m_hWnd); }

CString CWnd::GetDlgItemText(int id) const { return AfxGetWindowText(GetDlgItemHandle(id)); }

// The rectangle is passed as two points. With a count of 2 the system treats them as a rectangle
// and keeps left and right in order for mirrored windows.
void CWnd::ClientToScreen(RECT* rect) const {
  ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(rect), 2);
}

void CWnd::ScreenToClient(RECT* rect) const {
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(rect), 2);
}

BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* placement) const {
  // The system rejects the call unless the structure's size is filled in first; GetScrollInfo has
  // the same need.
  placement->length = sizeof(WINDOWPLACEMENT);
  return ::GetWindowPlacement(m_hWnd, placement);
}

BOOL CWnd::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) const {
  info->cbSize = sizeof(SCROLLINFO);
  info->fMask = mask;
  return ::GetScrollInfo(m_hWnd, bar, info);
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  HWND reference = alternateOwner ? alternateOwner->m_hWnd : nullptr;
  if (!reference) {
    // Without a given window, a child is centred on its parent and a top-level window on its
    // owner.
    reference = (GetStyle() & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
  }
  // A hidden or minimized window gives no useful place to centre on, so the whole area is used
  // instead.
  if (reference && (!::IsWindowVisible(reference) || ::IsIconic(reference))) reference = nullptr;

  MONITORINFO monitor = {sizeof monitor, {}, {}, 0};
  ::GetMonitorInfoA(::MonitorFromWindow(reference ? reference : m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor);
  CRect area = monitor.rcWork;
  CRect center = area;
  // A child is positioned in its parent's client coordinates, so area and center are converted to
  // them. Other windows stay in screen coordinates, within the monitor's work area.
  if (GetStyle() & WS_CHILD) {
    HWND parent = ::GetParent(m_hWnd);
    ::GetClientRect(parent, &area);
    center = area;
    if (reference && reference != parent) {
      ::GetWindowRect(reference, &center);
      ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&center), 2);
    }
  } else if (reference) {
    ::GetWindowRect(reference, &center);
  }
  CRect window;
  GetWindowRect(&window);
  // With center from 100 to 500 and a window 200 wide, left is 300 - 100 = 200.
  int left = (center.left + center.right) / 2 - window.Width() / 2;
  int top = (center.top + center.bottom) / 2 - window.Height() / 2;
  // Kept inside the area where it can be seen.
  if (left + window.Width() > area.right) left = area.right - window.Width();
  // Tested after the right edge, so the left edge wins when the window is too wide. In an area
  // from 0 to 800, a width of 1000 first gives -200 and then 0.
  if (left < area.left) left = area.left;
  if (top + window.Height() > area.bottom) top = area.bottom - window.Height();
  if (top < area.top) top = area.top;
  SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::ChangeStyleWord(int index, DWORD remove, DWORD add, UINT swpFlags) {
  DWORD style = DWORD(::GetWindowLongPtrA(m_hWnd, index));
  // Bits are removed before others are added, so a bit named in both ends up set: style 6 with
  // remove 2 and add 3 gives 7.
  DWORD changed = (style & ~remove) | add;
  if (changed == style) return FALSE;
  ::SetWindowLongPtrA(m_hWnd, index, LONG_PTR(changed));
  // Changed frame styles show only after the system recalculates the frame, which callers request
  // through swpFlags. Position, size and order stay as they are.
  if (swpFlags) SetWindowPos(nullptr, 0, 0, 0, 0, swpFlags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

// ---- Default message handlers ----

int CWnd::OnCreate(LPCREATESTRUCTA) { return int(Default()); }
// The base handlers ignore their arguments and call Default() without them, so an override that
// passes changed values down here does not alter what Default() is given.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
BOOL CWnd::OnEraseBkgnd(HDC) { return BOOL(Default()); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return BOOL(Default()); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnHScroll(UINT, UINT, HWND) { Default(); }
void CWnd::OnVScroll(UINT, UINT, HWND) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
BOOL CWnd::OnSetCursor(HWND, UINT, UINT) { return BOOL(Default()); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
// The brush comes back as the message's plain result, so it is cast back to a handle.
HBRUSH CWnd::OnCtlColor(HDC, HWND, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
void CWnd::OnContextMenu(HWND, CPoint) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnSetFocus(HWND) { Default(); }
void CWnd::OnKillFocus(HWND) { Default(); }
void CWnd::OnActivate(UINT, HWND, BOOL) { Default(); }
void CWnd::OnCaptureChanged(HWND) { Default(); }
UINT CWnd::OnGetDlgCode() { return UINT(Default()); }
