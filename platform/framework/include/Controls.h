// Control windows of the system (user32 and comctl32), each a CWnd with
// wrappers of its messages. A control object gets its window by Create, by
// SubclassDlgItem or by DDX_Control on a dialog's control; subclasses add
// behaviour through their message maps, and owner-drawn ones through the
// reflected drawing requests (DrawItem, MeasureItem), which the parent
// offers to the control's object first.
//
// The programs carry no manifest for version 6 of the common controls, so
// the controls keep the classic look that the owner-drawn and skinned
// controls are drawn to match.
#pragma once

#include "CDC.h"
#include "CGdiObject.h"
#include "CString.h"
#include "CWnd.h"

#include <windows.h>
#include <commctrl.h>

class CButton : public CWnd {
public:
  BOOL Create(const char* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // BST_CHECKED, BST_UNCHECKED or BST_INDETERMINATE.
  int GetCheck() const { return int(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, WPARAM(check)); }
  // The check state with BST_PUSHED while pressed and BST_FOCUS while focused.
  UINT GetState() const { return UINT(SendMessage(BM_GETSTATE)); }
  // Shows the button pressed (TRUE) or released.
  void SetState(BOOL pressed) { SendMessage(BM_SETSTATE, WPARAM(pressed)); }
  UINT GetButtonStyle() const { return UINT(GetStyle() & 0xFF); }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
  // The picture of a BS_BITMAP or BS_ICON button; the caller keeps it alive
  // while the button shows it. Each returns the previous picture.
  HBITMAP SetBitmap(HBITMAP bitmap);
  HBITMAP GetBitmap() const;
  HICON SetIcon(HICON icon);
  HICON GetIcon() const;

  // An owner-drawn button (BS_OWNERDRAW) draws itself here; the base draws nothing.
  virtual void DrawItem(LPDRAWITEMSTRUCT item);

protected:
  DECLARE_MESSAGE_MAP()
};

// A button drawn from up to four bitmaps by its state: pressed (down),
// focused, disabled, else up; a state without a bitmap of its own shows the
// up bitmap. The button is made owner-drawn when it is subclassed or created.
class CBitmapButton : public CButton {
public:
  // Bitmap resources of the resource module; ids of 0 leave that state out.
  // FALSE when the up bitmap cannot be loaded.
  BOOL LoadBitmaps(UINT up, UINT down = 0, UINT focus = 0, UINT disabled = 0);
  // Resizes the button to its up bitmap, keeping its top-left corner.
  void SizeToContent();

  void DrawItem(LPDRAWITEMSTRUCT item) override;

  CBitmap m_bitmap;          // up
  CBitmap m_bitmapSel;       // down (pressed)
  CBitmap m_bitmapFocus;     // focused
  CBitmap m_bitmapDisabled;  // disabled

protected:
  void PreSubclassWindow() override;
  BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
};

class CStatic : public CWnd {
public:
  BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);

  // The picture of an SS_BITMAP or SS_ICON static; the caller keeps it
  // alive while the static shows it. Each returns the previous picture.
  HBITMAP SetBitmap(HBITMAP bitmap);
  HBITMAP GetBitmap() const;
  HICON SetIcon(HICON icon);
  HICON GetIcon() const;

  // An owner-drawn static (SS_OWNERDRAW) draws itself here; the base draws nothing.
  virtual void DrawItem(LPDRAWITEMSTRUCT item);

protected:
  DECLARE_MESSAGE_MAP()
};

class CEdit : public CWnd {
public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // The most characters the user may type (0: the system's maximum).
  void LimitText(int characters = 0) { SendMessage(EM_LIMITTEXT, WPARAM(characters)); }
  void SetLimitText(UINT characters) { SendMessage(EM_LIMITTEXT, characters); }
  UINT GetLimitText() const { return UINT(SendMessage(EM_GETLIMITTEXT)); }
  // The selection; an empty one (start == end) is where the caret stands.
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  void GetSel(int& start, int& end) const;
  void ReplaceSel(const char* text, BOOL canUndo = FALSE) {
    SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
  }
  // The caret's character position.
  int GetCaretIndex() const;
  void SetCaretIndex(int index) { SetSel(index, index); }
  // The client point of a character, and the character nearest a point.
  CPoint PosFromChar(UINT index) const;
  int CharFromPos(CPoint point) const;
  BOOL SetReadOnly(BOOL readOnly = TRUE) { return BOOL(SendMessage(EM_SETREADONLY, readOnly)); }
  int GetLineCount() const { return int(SendMessage(EM_GETLINECOUNT)); }
  BOOL GetModify() const { return BOOL(SendMessage(EM_GETMODIFY)); }
  void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, modified); }
  void Clear() { SendMessage(WM_CLEAR); }
  void Copy() { SendMessage(WM_COPY); }
  void Cut() { SendMessage(WM_CUT); }
  void Paste() { SendMessage(WM_PASTE); }
  BOOL Undo() { return BOOL(SendMessage(EM_UNDO)); }
};

// Item lists shared by combo boxes and list boxes: the same operations
// under the two controls' messages.
class CComboBox : public CWnd {
public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // Index of the new item, or CB_ERR / CB_ERRSPACE.
  int AddString(const char* text) { return int(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  int InsertString(int index, const char* text) {
    return int(SendMessage(CB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(text)));
  }
  int DeleteString(UINT index) { return int(SendMessage(CB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return int(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return int(SendMessage(CB_GETCURSEL)); }
  int SetCurSel(int index) { return int(SendMessage(CB_SETCURSEL, WPARAM(index))); }
  // The item's text; empty for an index outside the list.
  void GetLBText(int index, CString& text) const;
  CString GetLBText(int index) const;
  int GetLBTextLen(int index) const { return int(SendMessage(CB_GETLBTEXTLEN, WPARAM(index))); }
  // Searches after the item startAfter (-1: from the top): an item that
  // begins with the text, or (Exact) equals it, letter case aside.
  int FindString(int startAfter, const char* text) const {
    return int(SendMessage(CB_FINDSTRING, WPARAM(startAfter), reinterpret_cast<LPARAM>(text)));
  }
  int FindStringExact(int startAfter, const char* text) const {
    return int(SendMessage(CB_FINDSTRINGEXACT, WPARAM(startAfter), reinterpret_cast<LPARAM>(text)));
  }
  int SelectString(int startAfter, const char* text) {
    return int(SendMessage(CB_SELECTSTRING, WPARAM(startAfter), reinterpret_cast<LPARAM>(text)));
  }
  DWORD_PTR GetItemData(int index) const { return DWORD_PTR(SendMessage(CB_GETITEMDATA, WPARAM(index))); }
  int SetItemData(int index, DWORD_PTR data) { return int(SendMessage(CB_SETITEMDATA, WPARAM(index), LPARAM(data))); }
  // The edit part's selection (start in the low word, end in the high word).
  DWORD GetEditSel() const { return DWORD(SendMessage(CB_GETEDITSEL)); }
  BOOL SetEditSel(int start, int end) { return BOOL(SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(start, end))); }
  BOOL LimitText(int characters) { return BOOL(SendMessage(CB_LIMITTEXT, WPARAM(characters))); }
  BOOL GetDroppedState() const { return BOOL(SendMessage(CB_GETDROPPEDSTATE)); }
  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
  int SetDroppedWidth(UINT width) { return int(SendMessage(CB_SETDROPPEDWIDTH, width)); }
  int SetItemHeight(int index, UINT height) { return int(SendMessage(CB_SETITEMHEIGHT, WPARAM(index), height)); }

  // Owner-drawn combo boxes draw and measure their items here; the base
  // draws nothing and keeps the system's measure.
  virtual void DrawItem(LPDRAWITEMSTRUCT item);
  virtual void MeasureItem(LPMEASUREITEMSTRUCT item);

protected:
  DECLARE_MESSAGE_MAP()
};

class CListBox : public CWnd {
public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int AddString(const char* text) { return int(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  int InsertString(int index, const char* text) {
    return int(SendMessage(LB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(text)));
  }
  int DeleteString(UINT index) { return int(SendMessage(LB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  int GetCount() const { return int(SendMessage(LB_GETCOUNT)); }
  // The selection of a single-selection list (LB_ERR when none).
  int GetCurSel() const { return int(SendMessage(LB_GETCURSEL)); }
  int SetCurSel(int index) { return int(SendMessage(LB_SETCURSEL, WPARAM(index))); }
  // The selection of a multiple-selection list.
  int GetSel(int index) const { return int(SendMessage(LB_GETSEL, WPARAM(index))); }
  int SetSel(int index, BOOL select = TRUE) { return int(SendMessage(LB_SETSEL, select, LPARAM(index))); }
  int GetSelCount() const { return int(SendMessage(LB_GETSELCOUNT)); }
  void GetText(int index, CString& text) const;
  CString GetText(int index) const;
  int GetTextLen(int index) const { return int(SendMessage(LB_GETTEXTLEN, WPARAM(index))); }
  int FindString(int startAfter, const char* text) const {
    return int(SendMessage(LB_FINDSTRING, WPARAM(startAfter), reinterpret_cast<LPARAM>(text)));
  }
  int FindStringExact(int startAfter, const char* text) const {
    return int(SendMessage(LB_FINDSTRINGEXACT, WPARAM(startAfter), reinterpret_cast<LPARAM>(text)));
  }
  int SelectString(int startAfter, const char* text) {
    return int(SendMessage(LB_SELECTSTRING, WPARAM(startAfter), reinterpret_cast<LPARAM>(text)));
  }
  DWORD_PTR GetItemData(int index) const { return DWORD_PTR(SendMessage(LB_GETITEMDATA, WPARAM(index))); }
  int SetItemData(int index, DWORD_PTR data) { return int(SendMessage(LB_SETITEMDATA, WPARAM(index), LPARAM(data))); }
  int GetTopIndex() const { return int(SendMessage(LB_GETTOPINDEX)); }
  int SetTopIndex(int index) { return int(SendMessage(LB_SETTOPINDEX, WPARAM(index))); }
  int GetItemRect(int index, RECT* rect) const {
    return int(SendMessage(LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(rect)));
  }
  int SetItemHeight(int index, UINT height) { return int(SendMessage(LB_SETITEMHEIGHT, WPARAM(index), height)); }

  virtual void DrawItem(LPDRAWITEMSTRUCT item);
  virtual void MeasureItem(LPMEASUREITEMSTRUCT item);

protected:
  DECLARE_MESSAGE_MAP()
};

class CScrollBar : public CWnd {
public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
  int SetScrollPos(int position, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, position, redraw); }
  void GetScrollRange(int* minPos, int* maxPos) const { ::GetScrollRange(m_hWnd, SB_CTL, minPos, maxPos); }
  void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE) {
    ::SetScrollRange(m_hWnd, SB_CTL, minPos, maxPos, redraw);
  }
  BOOL GetScrollInfo(SCROLLINFO* info, UINT mask = SIF_ALL) const { return CWnd::GetScrollInfo(SB_CTL, info, mask); }
  int SetScrollInfo(SCROLLINFO* info, BOOL redraw = TRUE) { return CWnd::SetScrollInfo(SB_CTL, info, redraw); }
  // The largest position (see CWnd::GetScrollLimit).
  int GetScrollLimit() const { return CWnd::GetScrollLimit(SB_CTL); }
  BOOL EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH) { return ::EnableScrollBar(m_hWnd, SB_CTL, arrows); }
};

// A trackbar.
class CSliderCtrl : public CWnd {
public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int GetRangeMin() const { return int(SendMessage(TBM_GETRANGEMIN)); }
  int GetRangeMax() const { return int(SendMessage(TBM_GETRANGEMAX)); }
  void GetRange(int& minPos, int& maxPos) const {
    minPos = GetRangeMin();
    maxPos = GetRangeMax();
  }
  void SetRange(int minPos, int maxPos, BOOL redraw = FALSE);
  void SetRangeMin(int minPos, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMIN, redraw, minPos); }
  void SetRangeMax(int maxPos, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMAX, redraw, maxPos); }
  int GetPos() const { return int(SendMessage(TBM_GETPOS)); }
  void SetPos(int position) { SendMessage(TBM_SETPOS, TRUE, position); }
  // Ticks (TBS_AUTOTICKS: every frequency-th position; otherwise each set one).
  void SetTicFreq(int frequency) { SendMessage(TBM_SETTICFREQ, WPARAM(frequency)); }
  BOOL SetTic(int position) { return BOOL(SendMessage(TBM_SETTIC, 0, position)); }
  void ClearTics(BOOL redraw = FALSE) { SendMessage(TBM_CLEARTICS, redraw); }
  // The tick marks including the two ends.
  UINT GetNumTics() const { return UINT(SendMessage(TBM_GETNUMTICS)); }
  int GetTic(int index) const { return int(SendMessage(TBM_GETTIC, WPARAM(index))); }
  int GetTicPos(int index) const { return int(SendMessage(TBM_GETTICPOS, WPARAM(index))); }
  int GetLineSize() const { return int(SendMessage(TBM_GETLINESIZE)); }
  int SetLineSize(int size) { return int(SendMessage(TBM_SETLINESIZE, 0, size)); }
  int GetPageSize() const { return int(SendMessage(TBM_GETPAGESIZE)); }
  int SetPageSize(int size) { return int(SendMessage(TBM_SETPAGESIZE, 0, size)); }
  void GetThumbRect(RECT* rect) const { SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(rect)); }
  void GetChannelRect(RECT* rect) const { SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(rect)); }
};

// An up-down control.
class CSpinButtonCtrl : public CWnd {
public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // The up arrow moves towards upper, which may be below lower (then the
  // up arrow counts down).
  void SetRange(short lower, short upper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(upper, lower)); }
  void SetRange32(int lower, int upper) { SendMessage(UDM_SETRANGE32, WPARAM(lower), LPARAM(upper)); }
  void GetRange32(int& lower, int& upper) const {
    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
  }
  int GetPos32(BOOL* error = nullptr) const {
    return int(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error)));
  }
  int SetPos32(int position) { return int(SendMessage(UDM_SETPOS32, 0, position)); }
  HWND SetBuddy(HWND buddy) { return reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy))); }
  HWND GetBuddy() const { return reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY)); }
  int SetBase(int base) { return int(SendMessage(UDM_SETBASE, WPARAM(base))); }
  BOOL SetAccel(int count, const UDACCEL* accel) {
    return BOOL(SendMessage(UDM_SETACCEL, WPARAM(count), reinterpret_cast<LPARAM>(accel)));
  }
};

class CProgressCtrl : public CWnd {
public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  void SetRange(short lower, short upper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }
  void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, WPARAM(lower), LPARAM(upper)); }
  void GetRange(int& lower, int& upper) const;
  int GetPos() const { return int(SendMessage(PBM_GETPOS)); }
  // Each returns the previous position.
  int SetPos(int position) { return int(SendMessage(PBM_SETPOS, WPARAM(position))); }
  int OffsetPos(int offset) { return int(SendMessage(PBM_DELTAPOS, WPARAM(offset))); }
  int SetStep(int step) { return int(SendMessage(PBM_SETSTEP, WPARAM(step))); }
  int StepIt() { return int(SendMessage(PBM_STEPIT)); }
};

class CTabCtrl : public CWnd {
public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // Index of the new tab, or -1.
  int InsertItem(int index, const char* text);
  // With its own value (kept in the tab item's lParam).
  int InsertItem(int index, const char* text, LPARAM data);
  int InsertItem(int index, TCITEMA* item) {
    return int(SendMessage(TCM_INSERTITEMA, WPARAM(index), reinterpret_cast<LPARAM>(item)));
  }
  BOOL GetItem(int index, TCITEMA* item) const {
    return BOOL(SendMessage(TCM_GETITEMA, WPARAM(index), reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItem(int index, TCITEMA* item) {
    return BOOL(SendMessage(TCM_SETITEMA, WPARAM(index), reinterpret_cast<LPARAM>(item)));
  }
  CString GetItemText(int index) const;
  LPARAM GetItemData(int index) const;
  BOOL SetItemData(int index, LPARAM data);
  BOOL DeleteItem(int index) { return BOOL(SendMessage(TCM_DELETEITEM, WPARAM(index))); }
  BOOL DeleteAllItems() { return BOOL(SendMessage(TCM_DELETEALLITEMS)); }
  int GetItemCount() const { return int(SendMessage(TCM_GETITEMCOUNT)); }
  int GetCurSel() const { return int(SendMessage(TCM_GETCURSEL)); }
  // Selects without notifying the parent; returns the previous selection.
  int SetCurSel(int index) { return int(SendMessage(TCM_SETCURSEL, WPARAM(index))); }
  int GetCurFocus() const { return int(SendMessage(TCM_GETCURFOCUS)); }
  void SetCurFocus(int index) { SendMessage(TCM_SETCURFOCUS, WPARAM(index)); }
  BOOL GetItemRect(int index, RECT* rect) const {
    return BOOL(SendMessage(TCM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(rect)));
  }
  // The display area for a window rectangle (larger FALSE), or the window
  // rectangle for a display area (TRUE).
  void AdjustRect(BOOL larger, RECT* rect) { SendMessage(TCM_ADJUSTRECT, larger, reinterpret_cast<LPARAM>(rect)); }
  int HitTest(TCHITTESTINFO* info) const { return int(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
  CSize SetItemSize(CSize size);
  void SetPadding(CSize size) { SendMessage(TCM_SETPADDING, 0, MAKELPARAM(size.cx, size.cy)); }
  int SetMinTabWidth(int width) { return int(SendMessage(TCM_SETMINTABWIDTH, 0, width)); }

  // An owner-drawn tab control (TCS_OWNERDRAWFIXED) draws each tab here.
  virtual void DrawItem(LPDRAWITEMSTRUCT item);

protected:
  DECLARE_MESSAGE_MAP()
};

// A tooltip control for the tools (controls or rectangles) of one window.
// The window passes its mouse messages on with RelayEvent, typically from
// its PreTranslateMessage.
class CToolTipCtrl : public CWnd {
public:
  // A popup owned by the parent; TTS_ALWAYSTIP is added, so tips show
  // whether or not the parent is active.
  BOOL Create(CWnd* parent, DWORD style = 0);

  // A control of the parent as a tool, with its text or a string-table id.
  BOOL AddTool(HWND tool, const char* text);
  BOOL AddTool(HWND tool, UINT textId);
  // A rectangle of the parent as a tool, with its own id.
  BOOL AddTool(const RECT& rect, UINT_PTR toolId, const char* text);
  void DelTool(HWND tool);
  void UpdateTipText(const char* text, HWND tool);
  int GetToolCount() const { return int(SendMessage(TTM_GETTOOLCOUNT)); }
  CString GetText(HWND tool) const;
  void Activate(BOOL active) { SendMessage(TTM_ACTIVATE, active); }
  void SetDelayTime(DWORD which, int milliseconds) { SendMessage(TTM_SETDELAYTIME, which, milliseconds); }
  int SetMaxTipWidth(int width) { return int(SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
  void Pop() { SendMessage(TTM_POP); }
  // Hands a message of the parent or its controls to the control (mouse
  // messages start and end tips; others are ignored).
  void RelayEvent(MSG* msg);

private:
  // A tool record of the size every version of the control accepts.
  TTTOOLINFOA ToolInfo(HWND tool) const;
};
