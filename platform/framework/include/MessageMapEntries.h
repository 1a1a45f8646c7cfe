// The entries of a message map (between BEGIN_MESSAGE_MAP and
// END_MESSAGE_MAP). Each names the member it calls; the member has the
// parameters shown beside the macro. Included by CCmdTarget.h.
#pragma once

// ---- Window messages -------------------------------------------------------

#define FRAMEWORK_WINDOW_ENTRY(msg, body) {UINT(msg), 0, 0, 0, FRAMEWORK_HANDLER(body)},

// int OnCreate(LPCREATESTRUCTA)
#define ON_WM_CREATE() \
  FRAMEWORK_WINDOW_ENTRY(WM_CREATE, call.result = self->OnCreate(reinterpret_cast<LPCREATESTRUCTA>(call.lParam)))
// void OnDestroy(), OnNcDestroy(), OnClose(), OnPaint()
#define ON_WM_DESTROY() FRAMEWORK_WINDOW_ENTRY(WM_DESTROY, self->OnDestroy())
#define ON_WM_NCDESTROY() FRAMEWORK_WINDOW_ENTRY(WM_NCDESTROY, self->OnNcDestroy())
#define ON_WM_CLOSE() FRAMEWORK_WINDOW_ENTRY(WM_CLOSE, self->OnClose())
#define ON_WM_PAINT() FRAMEWORK_WINDOW_ENTRY(WM_PAINT, self->OnPaint())
// void OnSize(UINT type, int cx, int cy)
#define ON_WM_SIZE() \
  FRAMEWORK_WINDOW_ENTRY(WM_SIZE, self->OnSize(UINT(call.wParam), int(LOWORD(call.lParam)), int(HIWORD(call.lParam))))
// void OnMove(int x, int y)
#define ON_WM_MOVE() \
  FRAMEWORK_WINDOW_ENTRY(WM_MOVE, self->OnMove(int(short(LOWORD(call.lParam))), int(short(HIWORD(call.lParam)))))
// void OnShowWindow(BOOL show, UINT status)
#define ON_WM_SHOWWINDOW() \
  FRAMEWORK_WINDOW_ENTRY(WM_SHOWWINDOW, self->OnShowWindow(BOOL(call.wParam), UINT(call.lParam)))
// void OnTimer(UINT_PTR id)
#define ON_WM_TIMER() FRAMEWORK_WINDOW_ENTRY(WM_TIMER, self->OnTimer(UINT_PTR(call.wParam)))
// BOOL OnEraseBkgnd(HDC)
#define ON_WM_ERASEBKGND() \
  FRAMEWORK_WINDOW_ENTRY(WM_ERASEBKGND, call.result = self->OnEraseBkgnd(reinterpret_cast<HDC>(call.wParam)))
// void OnSysCommand(UINT id, LPARAM)
#define ON_WM_SYSCOMMAND() \
  FRAMEWORK_WINDOW_ENTRY(WM_SYSCOMMAND, self->OnSysCommand(UINT(call.wParam), call.lParam))
// BOOL OnMouseWheel(UINT keys, short delta, CPoint screenPoint)
#define ON_WM_MOUSEWHEEL()                                                                  \
  FRAMEWORK_WINDOW_ENTRY(WM_MOUSEWHEEL,                                                     \
                         call.result = self->OnMouseWheel(UINT(GET_KEYSTATE_WPARAM(call.wParam)), \
                                                          short(GET_WHEEL_DELTA_WPARAM(call.wParam)), \
                                                          CPoint(call.lParam)))
// void OnEnable(BOOL enabled)
#define ON_WM_ENABLE() FRAMEWORK_WINDOW_ENTRY(WM_ENABLE, self->OnEnable(BOOL(call.wParam)))
// void OnHScroll(UINT code, UINT position, HWND scrollBar), OnVScroll likewise;
// scrollBar is null for the window's own scroll bar.
#define ON_WM_HSCROLL()                                                                     \
  FRAMEWORK_WINDOW_ENTRY(WM_HSCROLL, self->OnHScroll(UINT(LOWORD(call.wParam)), UINT(HIWORD(call.wParam)), \
                                                     reinterpret_cast<HWND>(call.lParam)))
#define ON_WM_VSCROLL()                                                                     \
  FRAMEWORK_WINDOW_ENTRY(WM_VSCROLL, self->OnVScroll(UINT(LOWORD(call.wParam)), UINT(HIWORD(call.wParam)), \
                                                     reinterpret_cast<HWND>(call.lParam)))
// void OnXxx(UINT keyFlags, CPoint clientPoint)
#define FRAMEWORK_MOUSE_ENTRY(msg, member) \
  FRAMEWORK_WINDOW_ENTRY(msg, self->member(UINT(call.wParam), CPoint(call.lParam)))
#define ON_WM_LBUTTONDOWN() FRAMEWORK_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() FRAMEWORK_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() FRAMEWORK_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() FRAMEWORK_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() FRAMEWORK_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEMOVE() FRAMEWORK_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
// BOOL OnSetCursor(HWND windowUnderCursor, UINT hitTest, UINT mouseMessage)
#define ON_WM_SETCURSOR()                                                                    \
  FRAMEWORK_WINDOW_ENTRY(WM_SETCURSOR, call.result = self->OnSetCursor(reinterpret_cast<HWND>(call.wParam), \
                                                                       UINT(LOWORD(call.lParam)),           \
                                                                       UINT(HIWORD(call.lParam))))
// void OnGetMinMaxInfo(MINMAXINFO*)
#define ON_WM_GETMINMAXINFO() \
  FRAMEWORK_WINDOW_ENTRY(WM_GETMINMAXINFO, self->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(call.lParam)))
// HBRUSH OnCtlColor(HDC, HWND control, UINT kind): kind is CTLCOLOR_MSGBOX (0)
// to CTLCOLOR_STATIC (6); one entry per WM_CTLCOLOR* message.
#define FRAMEWORK_CTLCOLOR_ENTRY(msg)                                                                 \
  FRAMEWORK_WINDOW_ENTRY(msg, call.result = reinterpret_cast<LRESULT>(self->OnCtlColor(            \
                                  reinterpret_cast<HDC>(call.wParam), reinterpret_cast<HWND>(call.lParam), \
                                  call.message - WM_CTLCOLORMSGBOX)))
#define ON_WM_CTLCOLOR()                          \
  FRAMEWORK_CTLCOLOR_ENTRY(WM_CTLCOLORMSGBOX)     \
  FRAMEWORK_CTLCOLOR_ENTRY(WM_CTLCOLOREDIT)       \
  FRAMEWORK_CTLCOLOR_ENTRY(WM_CTLCOLORLISTBOX)    \
  FRAMEWORK_CTLCOLOR_ENTRY(WM_CTLCOLORBTN)        \
  FRAMEWORK_CTLCOLOR_ENTRY(WM_CTLCOLORDLG)        \
  FRAMEWORK_CTLCOLOR_ENTRY(WM_CTLCOLORSCROLLBAR)  \
  FRAMEWORK_CTLCOLOR_ENTRY(WM_CTLCOLORSTATIC)
// void OnDrawItem(int id, LPDRAWITEMSTRUCT), OnMeasureItem(int id, LPMEASUREITEMSTRUCT)
#define ON_WM_DRAWITEM() \
  FRAMEWORK_WINDOW_ENTRY(WM_DRAWITEM, self->OnDrawItem(int(call.wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(call.lParam)))
#define ON_WM_MEASUREITEM()                         \
  FRAMEWORK_WINDOW_ENTRY(WM_MEASUREITEM,            \
                         self->OnMeasureItem(int(call.wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(call.lParam)))
// void OnContextMenu(HWND window, CPoint screenPoint)
#define ON_WM_CONTEXTMENU() \
  FRAMEWORK_WINDOW_ENTRY(WM_CONTEXTMENU, self->OnContextMenu(reinterpret_cast<HWND>(call.wParam), CPoint(call.lParam)))
// void OnChar(UINT ch, UINT repeat, UINT flags), OnKeyDown and OnKeyUp likewise
#define FRAMEWORK_KEY_ENTRY(msg, member)                                                        \
  FRAMEWORK_WINDOW_ENTRY(msg, self->member(UINT(call.wParam), UINT(LOWORD(call.lParam)),     \
                                           UINT(HIWORD(call.lParam))))
#define ON_WM_CHAR() FRAMEWORK_KEY_ENTRY(WM_CHAR, OnChar)
#define ON_WM_KEYDOWN() FRAMEWORK_KEY_ENTRY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() FRAMEWORK_KEY_ENTRY(WM_KEYUP, OnKeyUp)
// void OnSetFocus(HWND previous), OnKillFocus(HWND next)
#define ON_WM_SETFOCUS() FRAMEWORK_WINDOW_ENTRY(WM_SETFOCUS, self->OnSetFocus(reinterpret_cast<HWND>(call.wParam)))
#define ON_WM_KILLFOCUS() FRAMEWORK_WINDOW_ENTRY(WM_KILLFOCUS, self->OnKillFocus(reinterpret_cast<HWND>(call.wParam)))
// void OnActivate(UINT state, HWND other, BOOL minimized)
#define ON_WM_ACTIVATE()                                                                      \
  FRAMEWORK_WINDOW_ENTRY(WM_ACTIVATE, self->OnActivate(UINT(LOWORD(call.wParam)),              \
                                                       reinterpret_cast<HWND>(call.lParam),     \
                                                       BOOL(HIWORD(call.wParam))))
// void OnCaptureChanged(HWND newCapture)
#define ON_WM_CAPTURECHANGED() \
  FRAMEWORK_WINDOW_ENTRY(WM_CAPTURECHANGED, self->OnCaptureChanged(reinterpret_cast<HWND>(call.lParam)))
// UINT OnGetDlgCode()
#define ON_WM_GETDLGCODE() FRAMEWORK_WINDOW_ENTRY(WM_GETDLGCODE, call.result = self->OnGetDlgCode())
// LRESULT member(WPARAM, LPARAM), for any message
#define ON_MESSAGE(msg, member) FRAMEWORK_WINDOW_ENTRY(msg, call.result = self->member(call.wParam, call.lParam))

// ---- Commands and control notifications sent to the parent ---------------

// void member()
#define ON_COMMAND(id, member) {WM_COMMAND, UINT(CN_COMMAND), UINT(id), UINT(id), FRAMEWORK_HANDLER(self->member())},
// void member(UINT id)
#define ON_COMMAND_RANGE(first, last, member) \
  {WM_COMMAND, UINT(CN_COMMAND), UINT(first), UINT(last), FRAMEWORK_HANDLER(self->member(call.id))},
// void member(CCmdUI*)
#define ON_UPDATE_COMMAND_UI(id, member)                               \
  {WM_COMMAND, UINT(CN_UPDATE_COMMAND_UI), UINT(id), UINT(id),        \
   FRAMEWORK_HANDLER(self->member(static_cast<CCmdUI*>(call.extra)))},
#define ON_UPDATE_COMMAND_UI_RANGE(first, last, member)                \
  {WM_COMMAND, UINT(CN_UPDATE_COMMAND_UI), UINT(first), UINT(last),   \
   FRAMEWORK_HANDLER(self->member(static_cast<CCmdUI*>(call.extra)))},
// void member(): the notification `code` of control `id`
#define ON_CONTROL(code, id, member) \
  {WM_COMMAND, UINT(WORD(code)), UINT(id), UINT(id), FRAMEWORK_HANDLER(self->member())},
// void member(UINT id)
#define ON_CONTROL_RANGE(code, first, last, member) \
  {WM_COMMAND, UINT(WORD(code)), UINT(first), UINT(last), FRAMEWORK_HANDLER(self->member(call.id))},

#define ON_BN_CLICKED(id, member) ON_CONTROL(BN_CLICKED, id, member)
#define ON_BN_DOUBLECLICKED(id, member) ON_CONTROL(BN_DOUBLECLICKED, id, member)
#define ON_EN_CHANGE(id, member) ON_CONTROL(EN_CHANGE, id, member)
#define ON_EN_UPDATE(id, member) ON_CONTROL(EN_UPDATE, id, member)
#define ON_EN_SETFOCUS(id, member) ON_CONTROL(EN_SETFOCUS, id, member)
#define ON_EN_KILLFOCUS(id, member) ON_CONTROL(EN_KILLFOCUS, id, member)
#define ON_CBN_SELCHANGE(id, member) ON_CONTROL(CBN_SELCHANGE, id, member)
#define ON_CBN_SELENDOK(id, member) ON_CONTROL(CBN_SELENDOK, id, member)
#define ON_CBN_EDITCHANGE(id, member) ON_CONTROL(CBN_EDITCHANGE, id, member)
#define ON_CBN_EDITUPDATE(id, member) ON_CONTROL(CBN_EDITUPDATE, id, member)
#define ON_CBN_SETFOCUS(id, member) ON_CONTROL(CBN_SETFOCUS, id, member)
#define ON_CBN_KILLFOCUS(id, member) ON_CONTROL(CBN_KILLFOCUS, id, member)
#define ON_CBN_DROPDOWN(id, member) ON_CONTROL(CBN_DROPDOWN, id, member)
#define ON_CBN_CLOSEUP(id, member) ON_CONTROL(CBN_CLOSEUP, id, member)
#define ON_LBN_SELCHANGE(id, member) ON_CONTROL(LBN_SELCHANGE, id, member)
#define ON_LBN_DBLCLK(id, member) ON_CONTROL(LBN_DBLCLK, id, member)
#define ON_STN_CLICKED(id, member) ON_CONTROL(STN_CLICKED, id, member)

// void member(NMHDR*, LRESULT* result): WM_NOTIFY `code` from control `id`
#define ON_NOTIFY(code, id, member)                                   \
  {WM_NOTIFY, UINT(WORD(code)), UINT(id), UINT(id), FRAMEWORK_HANDLER({ \
     AFX_NOTIFY* notify_ = static_cast<AFX_NOTIFY*>(call.extra);      \
     self->member(notify_->pNMHDR, notify_->pResult);                 \
   })},
// void member(UINT id, NMHDR*, LRESULT* result)
#define ON_NOTIFY_RANGE(code, first, last, member)                          \
  {WM_NOTIFY, UINT(WORD(code)), UINT(first), UINT(last), FRAMEWORK_HANDLER({ \
     AFX_NOTIFY* notify_ = static_cast<AFX_NOTIFY*>(call.extra);            \
     self->member(call.id, notify_->pNMHDR, notify_->pResult);              \
   })},

// ---- Reflected forms, in the control's own map ------------------------------
// A parent offers these to the control's object first; when the control
// takes one, the parent's map never sees it.

// void member(): WM_COMMAND notification `code` of this control
#define ON_CONTROL_REFLECT(code, member) \
  {kReflectedMessage + WM_COMMAND, UINT(WORD(code)), 0, 0, FRAMEWORK_HANDLER(self->member())},
// void member(NMHDR*, LRESULT* result): WM_NOTIFY `code` of this control
#define ON_NOTIFY_REFLECT(code, member)                                         \
  {kReflectedMessage + WM_NOTIFY, UINT(WORD(code)), 0, 0, FRAMEWORK_HANDLER({  \
     AFX_NOTIFY* notify_ = static_cast<AFX_NOTIFY*>(call.extra);               \
     self->member(notify_->pNMHDR, notify_->pResult);                          \
   })},
// HBRUSH CtlColor(HDC, UINT kind): a null brush leaves the message to the parent
#define FRAMEWORK_CTLCOLOR_REFLECT_ENTRY(msg)                                                 \
  {kReflectedMessage + msg, 0, 0, 0, FRAMEWORK_HANDLER_IF(call.result = reinterpret_cast<LRESULT>( \
                                          self->CtlColor(reinterpret_cast<HDC>(call.wParam),      \
                                                         call.message - kReflectedMessage -       \
                                                             WM_CTLCOLORMSGBOX)))},
#define ON_WM_CTLCOLOR_REFLECT()                          \
  FRAMEWORK_CTLCOLOR_REFLECT_ENTRY(WM_CTLCOLORMSGBOX)     \
  FRAMEWORK_CTLCOLOR_REFLECT_ENTRY(WM_CTLCOLOREDIT)       \
  FRAMEWORK_CTLCOLOR_REFLECT_ENTRY(WM_CTLCOLORLISTBOX)    \
  FRAMEWORK_CTLCOLOR_REFLECT_ENTRY(WM_CTLCOLORBTN)        \
  FRAMEWORK_CTLCOLOR_REFLECT_ENTRY(WM_CTLCOLORDLG)        \
  FRAMEWORK_CTLCOLOR_REFLECT_ENTRY(WM_CTLCOLORSCROLLBAR)  \
  FRAMEWORK_CTLCOLOR_REFLECT_ENTRY(WM_CTLCOLORSTATIC)
// void DrawItem(LPDRAWITEMSTRUCT), void MeasureItem(LPMEASUREITEMSTRUCT)
#define ON_WM_DRAWITEM_REFLECT()                                     \
  {kReflectedMessage + WM_DRAWITEM, 0, 0, 0,                         \
   FRAMEWORK_HANDLER(self->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(call.lParam)))},
#define ON_WM_MEASUREITEM_REFLECT()                                  \
  {kReflectedMessage + WM_MEASUREITEM, 0, 0, 0,                      \
   FRAMEWORK_HANDLER(self->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(call.lParam)))},
// void HScroll(UINT code, UINT position), VScroll likewise
#define ON_WM_HSCROLL_REFLECT()                                                           \
  {kReflectedMessage + WM_HSCROLL, 0, 0, 0,                                               \
   FRAMEWORK_HANDLER(self->HScroll(UINT(LOWORD(call.wParam)), UINT(HIWORD(call.wParam))))},
#define ON_WM_VSCROLL_REFLECT()                                                           \
  {kReflectedMessage + WM_VSCROLL, 0, 0, 0,                                               \
   FRAMEWORK_HANDLER(self->VScroll(UINT(LOWORD(call.wParam)), UINT(HIWORD(call.wParam))))},
