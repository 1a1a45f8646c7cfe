// A window of the system, with its object.
//
// A window gets an object by being created through CreateEx (or a dialog's
// Create and DoModal) or by SubclassWindow: from then on every message of
// the window reaches the object's virtual WindowProc, which looks the
// message up in the object's message map and otherwise passes it on to the
// window's previous procedure. The object is recorded in a window property
// of the window and in a process-wide table read under a lock, so
// CWnd::FromHandle finds it from any thread. A window without an object has
// none: FromHandle then answers null, and no stand-in objects are made.
//
// Messages from a control to its parent (command notifications, WM_NOTIFY,
// owner drawing, control colours, scroll bars) are first offered to the
// control's own object in their reflected form (entries ON_*_REFLECT); only
// when the control does not take them do they reach the parent's map.
#pragma once

#include "CCmdTarget.h"
#include "CDC.h"
#include "CString.h"
#include "Geometry.h"

#include <windows.h>

class CDataExchange;

class CWnd : public CCmdTarget {
public:
  CWnd() = default;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
  // Destroys a window of this thread that still has this object; a window
  // of another thread is detached instead (it cannot be destroyed from here).
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }

  // The object of a window, from any thread; null when the window has none.
  static CWnd* FromHandle(HWND window);
  static CWnd* FromHandlePermanent(HWND window) { return FromHandle(window); }

  // ---- Creation and association ----

  // Creates a window; className null means the framework's window class
  // (double clicks, arrow cursor, no background brush). The object receives
  // every message of the new window, WM_NCCREATE and WM_CREATE included.
  virtual BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                        int x, int y, int width, int height, HWND parent, HMENU idOrMenu,
                        LPVOID param = nullptr);
  BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                const RECT& rect, CWnd* parent, UINT id, LPVOID param = nullptr);
  // A child window (style should hold WS_CHILD) with the given control id.
  virtual BOOL Create(const char* className, const char* windowName, DWORD style, const RECT& rect,
                      CWnd* parent, UINT id);
  // Called before the window is made; may change the creation structure.
  virtual BOOL PreCreateWindow(CREATESTRUCTA& cs);
  virtual BOOL DestroyWindow();

  // Takes over an existing window: its messages reach this object first, then
  // its previous window procedure. FALSE when the window already has an
  // object or this object already has a window.
  BOOL SubclassWindow(HWND window);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  // Gives the window back: its previous procedure is put back (when nothing
  // subclassed it after us) and the object forgets it.
  HWND Detach();

  // ---- Messages ----

  // Offered each queued message of the pumping thread before it is
  // dispatched; TRUE means handled (not dispatched). The base does nothing.
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The previous window procedure (or the system's default).
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Default processing of the message being handled now.
  LRESULT Default();

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
  }

  // ---- Data exchange ----

  // Moves the values of DoDataExchange into the controls (FALSE) or reads and
  // validates them (TRUE). On a refused value the user has been told, the
  // focus is back on that control, the values read before it stay read, and
  // the result is FALSE. While it runs, control notifications to this window
  // (commands from controls and scroll messages) are not dispatched, so a
  // handler that validates on EN_KILLFOCUS cannot run again while the prompt
  // moves the focus.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* dx);
  // True while this window's exchange (and its prompt) runs.
  BOOL IsExchangingData() const { return m_exchangeDepth > 0; }

  // ---- Thin wrappers ----

  void SetWindowText(const char* text) { ::SetWindowTextA(m_hWnd, text); }
  void GetWindowText(CString& text) const;
  CString GetWindowText() const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  void MoveWindow(const RECT& rect, BOOL repaint = TRUE) {
    MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
  }
  BOOL SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    return ::SetWindowPos(m_hWnd, insertAfter, x, y, width, height, flags);
  }
  void GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
  void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
  void ClientToScreen(POINT* point) const { ::ClientToScreen(m_hWnd, point); }
  void ClientToScreen(RECT* rect) const;
  void ScreenToClient(POINT* point) const { ::ScreenToClient(m_hWnd, point); }
  void ScreenToClient(RECT* rect) const;
  BOOL GetWindowPlacement(WINDOWPLACEMENT* placement) const;
  BOOL SetWindowPlacement(const WINDOWPLACEMENT* placement) {
    return ::SetWindowPlacement(m_hWnd, placement);
  }
  // Centres the window on the given window, else on its owner or parent,
  // else on the screen's work area; it is kept inside the work area.
  void CenterWindow(CWnd* alternateOwner = nullptr);

  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  void ValidateRect(const RECT* rect) { ::ValidateRect(m_hWnd, rect); }
  BOOL GetUpdateRect(RECT* rect, BOOL erase = FALSE) { return ::GetUpdateRect(m_hWnd, rect, erase); }
  BOOL RedrawWindow(const RECT* rect = nullptr, HRGN region = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, rect, region, flags);
  }

  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr) {
    return ::SetTimer(m_hWnd, id, elapseMs, proc);
  }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

  void SetFont(HFONT font, BOOL redraw = TRUE) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
  }
  HFONT GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
  HICON SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                                               reinterpret_cast<LPARAM>(icon)));
  }
  HICON GetIcon(BOOL big) const {
    return reinterpret_cast<HICON>(SendMessage(WM_GETICON, big ? ICON_BIG : ICON_SMALL));
  }

  BOOL GetScrollInfo(int bar, SCROLLINFO* info, UINT mask = SIF_ALL) const;
  int SetScrollInfo(int bar, SCROLLINFO* info, BOOL redraw = TRUE) {
    return ::SetScrollInfo(m_hWnd, bar, info, redraw);
  }
  int GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
  int SetScrollPos(int bar, int position, BOOL redraw = TRUE) {
    return ::SetScrollPos(m_hWnd, bar, position, redraw);
  }
  void GetScrollRange(int bar, int* minPos, int* maxPos) const {
    ::GetScrollRange(m_hWnd, bar, minPos, maxPos);
  }
  void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE) {
    ::SetScrollRange(m_hWnd, bar, minPos, maxPos, redraw);
  }
  // The largest scroll position: the range's maximum less the page. A view
  // that sets the range to 0..its content's extent and the page to its own
  // extent then scrolls exactly until the content's end is in view.
  int GetScrollLimit(int bar) const;
  void ShowScrollBar(int bar, BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, bar, show); }
  // Moves the client area's pixels and invalidates what is uncovered.
  void ScrollWindow(int dx, int dy, const RECT* scrolled = nullptr, const RECT* clip = nullptr) {
    ::ScrollWindow(m_hWnd, dx, dy, scrolled, clip);
  }

  // The window's shape. The system owns a region it is given: this form
  // hands it a copy, so the caller's region object stays its own.
  BOOL SetWindowRgn(const CRgn& region, BOOL redraw);
  // No shape: the whole window rectangle.
  BOOL ClearWindowRgn(BOOL redraw) { return ::SetWindowRgn(m_hWnd, nullptr, redraw); }

  // The caret of a window that has the focus.
  BOOL CreateSolidCaret(int width, int height) { return ::CreateCaret(m_hWnd, nullptr, width, height); }
  BOOL ShowCaret() { return ::ShowCaret(m_hWnd); }
  BOOL HideCaret() { return ::HideCaret(m_hWnd); }
  static BOOL SetCaretPos(POINT point) { return ::SetCaretPos(point.x, point.y); }
  static CPoint GetCaretPos();

  DWORD GetStyle() const { return DWORD(::GetWindowLongPtrA(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return DWORD(::GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE)); }
  // TRUE when the style changed; swpFlags (SWP_FRAMECHANGED, ...) then
  // apply the change to the window.
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0) {
    return ChangeStyleWord(GWL_STYLE, remove, add, swpFlags);
  }
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0) {
    return ChangeStyleWord(GWL_EXSTYLE, remove, add, swpFlags);
  }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

  // Windows around this one, as objects: null when that window has none.
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd* GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
  CWnd* GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }
  // The control's object, or null when the control is missing or has no
  // object; the handle form for controls without one.
  CWnd* GetDlgItem(int id) const { return FromHandle(GetDlgItemHandle(id)); }
  HWND GetDlgItemHandle(int id) const { return ::GetDlgItem(m_hWnd, id); }

  // Controls addressed by id.
  void SetDlgItemText(int id, const char* text) { ::SetDlgItemTextA(m_hWnd, id, text); }
  CString GetDlgItemText(int id) const;
  // A control already in the state asked is left alone: disabling a
  // disabled window still sends it WM_CANCELMODE, whose handling asks the
  // window server for the thread's capture (a round trip under Wine), and
  // pages set their controls' states on every timer tick.
  void EnableDlgItem(int id, BOOL enable = TRUE) { EnableIfChanged(GetDlgItemHandle(id), enable); }
  static void EnableIfChanged(HWND window, BOOL enable) {
    if (window != nullptr && (::IsWindowEnabled(window) != FALSE) != (enable != FALSE)) ::EnableWindow(window, enable);
  }
  void ShowDlgItem(int id, int command) { ::ShowWindow(GetDlgItemHandle(id), command); }
  void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  void CheckRadioButton(int first, int last, int checked) {
    ::CheckRadioButton(m_hWnd, first, last, checked);
  }
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendDlgItemMessageA(m_hWnd, id, message, wParam, lParam);
  }

  HWND SetFocus() { return ::SetFocus(m_hWnd); }
  static HWND GetFocus() { return ::GetFocus(); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  HWND SetCapture() { return ::SetCapture(m_hWnd); }
  HMENU GetSystemMenu(BOOL revert) const { return ::GetSystemMenu(m_hWnd, revert); }
  DWORD GetWindowThreadId() const { return ::GetWindowThreadProcessId(m_hWnd, nullptr); }

protected:
  // Message dispatch: commands and notifications go through OnCommand and
  // OnNotify; the reflectable messages are first offered to the control;
  // everything else is looked up in the map. FALSE sends the message on to
  // DefWindowProc.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // A WM_COMMAND. Without a control handle (menu, accelerator, or sent with
  // lParam 0) the command is first put to the update handlers and dropped
  // when they disable it; from a control it is offered to the control's
  // object, then routed through OnCmdMsg.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // A message from this control to its parent, offered back to the control:
  // the reflected entries of its map. TRUE when taken.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Before the subclass procedure is put in place (SubclassWindow).
  virtual void PreSubclassWindow();
  // After the window's last message (WM_NCDESTROY); the object no longer has
  // a window. An object that owns itself may delete itself here.
  virtual void PostNcDestroy();

  // Handlers of the window messages that map entries name; each does the
  // default processing of the message.
  int OnCreate(LPCREATESTRUCTA cs);
  void OnDestroy();
  void OnNcDestroy();
  void OnClose();
  void OnPaint();
  void OnSize(UINT type, int cx, int cy);
  void OnMove(int x, int y);
  void OnShowWindow(BOOL show, UINT status);
  void OnTimer(UINT_PTR id);
  BOOL OnEraseBkgnd(CDC* dc);
  void OnSysCommand(UINT id, LPARAM lParam);
  BOOL OnMouseWheel(UINT keys, short delta, CPoint point);
  void OnEnable(BOOL enabled);
  void OnHScroll(UINT code, UINT position, HWND scrollBar);
  void OnVScroll(UINT code, UINT position, HWND scrollBar);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnRButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  BOOL OnSetCursor(HWND window, UINT hitTest, UINT message);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  HBRUSH OnCtlColor(CDC* dc, HWND control, UINT kind);
  void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  void OnMeasureItem(int id, LPMEASUREITEMSTRUCT item);
  void OnContextMenu(HWND window, CPoint point);
  void OnChar(UINT ch, UINT repeat, UINT flags);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnKeyUp(UINT key, UINT repeat, UINT flags);
  void OnSetFocus(HWND previous);
  void OnKillFocus(HWND next);
  void OnActivate(UINT state, HWND other, BOOL minimized);
  void OnCaptureChanged(HWND newCapture);
  UINT OnGetDlgCode();

  DECLARE_MESSAGE_MAP()

private:
  friend LRESULT CALLBACK FrameworkWindowProcedure(HWND, UINT, WPARAM, LPARAM);
  friend class WindowCreation;
  friend class ExchangeScope;
  // Records the window as this object's, with the procedure its messages
  // fall back to, and puts the framework's procedure in place.
  BOOL AttachSubclassed(HWND window);
  // After WM_NCDESTROY: forgets the window and calls PostNcDestroy.
  void WindowGone();

  BOOL ChangeStyleWord(int index, DWORD remove, DWORD add, UINT swpFlags);

  WNDPROC m_superProc = nullptr;
  int m_exchangeDepth = 0;
};

// The framework's window class name (registered on first use).
const char* AfxFrameworkWindowClass();

// The text of any window (empty for a null window).
CString AfxGetWindowText(HWND window);
