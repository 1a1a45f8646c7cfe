/*
 * Wraps system controls in classes whose methods mostly become one message to the control's
 * window, so texts, selections and ranges are read from the control on request. Child controls are
 * created through one shared helper, while the tooltip is created as a popup with an owner. The
 * message maps take up the reflected draw and measure notifications. The handlers for them are
 * empty here except in CBitmapButton, which paints itself from up to four loaded bitmaps. A
 * tooltip tool is identified by a record that must be built the same way for adding, changing and
 * removing it.
 */
#include "Controls.h"

#include "CWinApp.h"
#include "WindowMap.h"

namespace {

// Creates a control of a system class as a child window of the parent.
BOOL CreateControl(CWnd& control, const char* className, const char* text, DWORD style, const RECT& rect,
                   CWnd* parent, UINT id) {
  // Must come before CreateEx: the trackbar, up-down, progress and tab classes belong to the
  // common controls library, and a window cannot be created from a class that is not registered
  // yet.
  EnsureCommonControls();
  // WS_CHILD is added here, so callers pass only the remaining styles; a control meant to show at
  // once still needs WS_VISIBLE from them.
  return control.CreateEx(0, className, text, style | WS_CHILD, rect, parent, id);
}

// A list item's text through its length and text messages.
CString ItemText(const CWnd& control, UINT lengthMessage, UINT textMessage, int index) {
  CString text;
  // The length excludes the terminating zero. An invalid index answers -1, so the test below
  // returns an empty text for it as well as for an empty item.
  const int length = int(control.SendMessage(lengthMessage, WPARAM(index)));
  if (length <= 0) return text;
  char* buffer = text.GetBuffer(length);
  // The message also writes a terminating zero, for which GetBuffer has to leave room beyond the
  // length.
  const int copied = int(control.SendMessage(textMessage, WPARAM(index), reinterpret_cast<LPARAM>(buffer)));
  // The count actually copied sets the final length, because the length message may report more
  // than the text needs. An error answer of -1 becomes length 0.
  text.ReleaseBuffer(copied > 0 ? copied : 0);
  return text;
}

}  // namespace

// ---- Buttons ----

BEGIN_MESSAGE_MAP(CButton, CWnd)
  ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

BOOL CButton::Create(const char* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, "BUTTON", caption, style, rect, parent, id);
}

// Returns the image the button showed before, or null. The button does not delete bitmaps, so both
// the old and the new handle remain the caller's to release.
HBITMAP CButton::SetBitmap(HBITMAP bitmap) {
  return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}

HBITMAP CButton::GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(BM_GETIMAGE, IMAGE_BITMAP)); }

HICON CButton::SetIcon(HICON icon) {
  return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)));
}

HICON CButton::GetIcon() const { return reinterpret_cast<HICON>(SendMessage(BM_GETIMAGE, IMAGE_ICON)); }

// The system paints nothing for an owner-drawn button, so one that keeps this empty body stays
// blank.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// Drops the earlier bitmaps first, so it can be called again to change the set. If the up bitmap
// fails to load, the other three stay empty as well and DrawItem paints nothing. An id of 0 means
// there is no bitmap for that state.
BOOL CBitmapButton::LoadBitmaps(UINT up, UINT down, UINT focus, UINT disabled) {
  m_bitmap.DeleteObject();
  m_bitmapSel.DeleteObject();
  m_bitmapFocus.DeleteObject();
  m_bitmapDisabled.DeleteObject();
  if (!m_bitmap.LoadBitmap(up)) return FALSE;
  // A missing optional bitmap leaves its state to the up bitmap.
  if (down) m_bitmapSel.LoadBitmap(down);
  if (focus) m_bitmapFocus.LoadBitmap(focus);
  if (disabled) m_bitmapDisabled.LoadBitmap(disabled);
  return TRUE;
}

// Takes the size of the up bitmap alone, so it has an effect only after LoadBitmaps and once the
// window exists. The other bitmaps are expected to have the same size.
void CBitmapButton::SizeToContent() {
  const CSize size = m_bitmap.GetBitmapSize();
  if (size.cx > 0 && m_hWnd) {
    SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// Covers a button that already exists, such as one from a dialog template, while PreCreateWindow
// covers one created by this class. Both must lead to owner drawing, or DrawItem is not called.
void CBitmapButton::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

BOOL CBitmapButton::PreCreateWindow(CREATESTRUCTA& cs) {
  // The button type is a number in the low four bits, not a set of flags, so the old type is
  // cleared first. Adding BS_OWNERDRAW (11) to BS_3STATE (5) would give 15, a different type.
  cs.style = (cs.style & ~LONG(BS_TYPEMASK)) | BS_OWNERDRAW;
  return CButton::PreCreateWindow(cs);
}

// Pressed wins over focused, and focused over disabled, but a state counts only if its bitmap is
// loaded. A pressed button with focus and no down bitmap therefore shows the focus bitmap, and the
// up bitmap is the last resort.
void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT item) {
  const CBitmap* bitmap = &m_bitmap;
  if ((item->itemState & ODS_SELECTED) && m_bitmapSel.m_hObject) {
    bitmap = &m_bitmapSel;
  } else if ((item->itemState & ODS_FOCUS) && m_bitmapFocus.m_hObject) {
    bitmap = &m_bitmapFocus;
  } else if ((item->itemState & ODS_DISABLED) && m_bitmapDisabled.m_hObject) {
    bitmap = &m_bitmapDisabled;
  }
  if (!bitmap->m_hObject) return;
  CDC dc(item->hDC);
  CCreatedDC memory;
  if (!memory.CreateCompatibleDC(&dc)) return;
  // BitBlt reads from a device context, so the bitmap is selected into a memory one. The previous
  // object is put back afterwards, since a bitmap still selected there could not be deleted.
  const HGDIOBJ previous = ::SelectObject(memory, *bitmap);
  const CRect& rect = static_cast<const CRect&>(item->rcItem);
  // Copies without stretching: a bitmap larger than the item is cut at the right and bottom, and a
  // smaller one does not fill the rectangle.
  dc.BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), &memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, previous);
}

// ---- Statics ----

BEGIN_MESSAGE_MAP(CStatic, CWnd)
  ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

BOOL CStatic::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, "STATIC", text, style, rect, parent, id);
}

HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
  return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}

HBITMAP CStatic::GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }

// STM_SETICON takes the icon in the first parameter, unlike STM_SETIMAGE, and answers with the
// previous icon.
HICON CStatic::SetIcon(HICON icon) {
  return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon)));
}

HICON CStatic::GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }

void CStatic::DrawItem(LPDRAWITEMSTRUCT) {}

// ---- Edits ----

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, "EDIT", "", style, rect, parent, id);
}

// A range from 0 to -1 selects the whole text. EM_SETSEL does not scroll by itself, so the caret
// is brought into view by a second message unless noScroll is set.
void CEdit::SetSel(int start, int end, BOOL noScroll) {
  SendMessage(EM_SETSEL, WPARAM(start), LPARAM(end));
  if (!noScroll) SendMessage(EM_SCROLLCARET);
}

// The positions come back through pointers because the message's return value has only 16 bits for
// each of them.
void CEdit::GetSel(int& start, int& end) const {
  DWORD first = 0, last = 0;
  SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&first), reinterpret_cast<LPARAM>(&last));
  start = int(first);
  end = int(last);
}

int CEdit::GetCaretIndex() const {
  // The caret stands at the end where the selection was extended to;
  // the edit keeps no other record of it than the selection's end.
  int start = 0, end = 0;
  GetSel(start, end);
  return end;
}

CPoint CEdit::PosFromChar(UINT index) const {
  // Both coordinates are signed 16-bit values, since a character scrolled out of view lies at a
  // negative position. A word of 0xFFF6 must become -10, not 65526.
  LRESULT packed = SendMessage(EM_POSFROMCHAR, index);
  return CPoint(short(LOWORD(packed)), short(HIWORD(packed)));
}

int CEdit::CharFromPos(CPoint point) const {
  // The low word is the character index; the high word holds the line index and is dropped.
  return int(LOWORD(SendMessage(EM_CHARFROMPOS, 0, MAKELPARAM(point.x, point.y))));
}

// ---- Combo boxes and list boxes ----

BEGIN_MESSAGE_MAP(CComboBox, CWnd)
  ON_WM_DRAWITEM_REFLECT()
  ON_WM_MEASUREITEM_REFLECT()
END_MESSAGE_MAP()

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, "COMBOBOX", "", style, rect, parent, id);
}

void CComboBox::GetLBText(int index, CString& text) const { text = GetLBText(index); }

CString CComboBox::GetLBText(int index) const { return ItemText(*this, CB_GETLBTEXTLEN, CB_GETLBTEXT, index); }

void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

BEGIN_MESSAGE_MAP(CListBox, CWnd)
  ON_WM_DRAWITEM_REFLECT()
  ON_WM_MEASUREITEM_REFLECT()
END_MESSAGE_MAP()

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, "LISTBOX", "", style, rect, parent, id);
}

void CListBox::GetText(int index, CString& text) const { text = GetText(index); }

CString CListBox::GetText(int index) const { return ItemText(*this, LB_GETTEXTLEN, LB_GETTEXT, index); }

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

// ---- Scroll bars, sliders, spins, progress bars ----

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, "SCROLLBAR", "", style, rect, parent, id);
}

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, TRACKBAR_CLASSA, "", style, rect, parent, id);
}

// Two messages carry full-width limits, where the combined TBM_SETRANGE packs both into 16 bits
// each. The first one does not redraw, so the slider is not painted with a half-changed range.
void CSliderCtrl::SetRange(int minPos, int maxPos, BOOL redraw) {
  SendMessage(TBM_SETRANGEMIN, FALSE, minPos);
  SendMessage(TBM_SETRANGEMAX, redraw, maxPos);
}

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, UPDOWN_CLASSA, "", style, rect, parent, id);
}

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, PROGRESS_CLASSA, "", style, rect, parent, id);
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  PBRANGE range = {};
  // FALSE only selects which limit the message returns, and that is ignored here; both limits
  // arrive in the record.
  SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  lower = range.iLow;
  upper = range.iHigh;
}

// ---- Tabs ----

BEGIN_MESSAGE_MAP(CTabCtrl, CWnd)
  ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(*this, WC_TABCONTROLA, "", style, rect, parent, id);
}

int CTabCtrl::InsertItem(int index, const char* text) {
  TCITEMA item = {};
  // The control reads only the fields named in the mask. The cast is needed because the same
  // record also serves for reading texts; inserting does not write to it.
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char*>(text);
  return InsertItem(index, &item);
}

int CTabCtrl::InsertItem(int index, const char* text, LPARAM data) {
  TCITEMA item = {};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = const_cast<char*>(text);
  item.lParam = data;
  return InsertItem(index, &item);
}

CString CTabCtrl::GetItemText(int index) const {
  // Holds 255 characters and the terminating zero, so a longer label comes back cut.
  char buffer[256] = "";
  TCITEMA item = {};
  item.mask = TCIF_TEXT;
  item.pszText = buffer;
  item.cchTextMax = sizeof buffer;
  if (!GetItem(index, &item)) return CString();
  // The control may answer with a pointer to its own copy.
  return CString(item.pszText);
}

// Returns 0 for an invalid index too, which a caller cannot tell from a stored 0.
LPARAM CTabCtrl::GetItemData(int index) const {
  TCITEMA item = {};
  item.mask = TCIF_PARAM;
  return GetItem(index, &item) ? item.lParam : 0;
}

BOOL CTabCtrl::SetItemData(int index, LPARAM data) {
  TCITEMA item = {};
  item.mask = TCIF_PARAM;
  item.lParam = data;
  return SetItem(index, &item);
}

CSize CTabCtrl::SetItemSize(CSize size) {
  LRESULT previous = SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(size.cx, size.cy));
  return CSize(LOWORD(previous), HIWORD(previous));
}

void CTabCtrl::DrawItem(LPDRAWITEMSTRUCT) {}

// ---- Tooltips ----

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  EnsureCommonControls();
  // A tooltip must reach beyond its parent's area, so it is a popup and does not use
  // CreateControl, which would add WS_CHILD. The parent becomes its owner, which ToolInfo asks for
  // later.
  return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | style, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent ? parent->m_hWnd : nullptr, nullptr);
}

TTTOOLINFOA CToolTipCtrl::ToolInfo(HWND tool) const {
  // The record grew with later versions of the control; the size of the
  // second version is accepted by all of them.
  TTTOOLINFOA info = {};
  info.cbSize = TTTOOLINFOA_V2_SIZE;
  // The control finds a tool by this window together with uId. A window tool is filed under its
  // parent, and a null tool under the tooltip's owner.
  info.hwnd = tool ? ::GetParent(tool) : ::GetWindow(m_hWnd, GW_OWNER);
  info.uFlags = TTF_IDISHWND;
  info.uId = reinterpret_cast<UINT_PTR>(tool);
  return info;
}

BOOL CToolTipCtrl::AddTool(HWND tool, const char* text) {
  // A null window would make ToolInfo describe the owner instead of a tool.
  if (!tool) return FALSE;
  TTTOOLINFOA info = ToolInfo(tool);
  info.lpszText = const_cast<char*>(text ? text : "");
  return BOOL(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
}

BOOL CToolTipCtrl::AddTool(HWND tool, UINT textId) {
  CString text;
  text.LoadString(textId);
  return AddTool(tool, text.c_str());
}

BOOL CToolTipCtrl::AddTool(const RECT& rect, UINT_PTR toolId, const char* text) {
  TTTOOLINFOA info = ToolInfo(nullptr);
  // Clears TTF_IDISHWND, because uId is a plain number here and must not be taken for a window
  // handle. The rectangle is in client coordinates of the owner.
  info.uFlags = 0;
  info.uId = toolId;
  info.rect = rect;
  info.lpszText = const_cast<char*>(text ? text : "");
  return BOOL(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::DelTool(HWND tool) {
  TTTOOLINFOA info = ToolInfo(tool);
  SendMessage(TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::UpdateTipText(const char* text, HWND tool) {
  TTTOOLINFOA info = ToolInfo(tool);
  info.lpszText = const_cast<char*>(text ? text : "");
  SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
}

CString CToolTipCtrl::GetText(HWND tool) const {
  // The control copies at most 80 characters for this message.
  char buffer[80 + 1] = "";
  // An unknown tool leaves the buffer as it was, so the result is an empty text.
  TTTOOLINFOA info = ToolInfo(tool);
  info.lpszText = buffer;
  SendMessage(TTM_GETTEXTA, 0, reinterpret_cast<LPARAM>(&info));
  return CString(buffer);
}

// Tools are added without TTF_SUBCLASS, so the control learns of mouse movement only from messages
// passed in here before they are dispatched. Calls made before Create are ignored.
void CToolTipCtrl::RelayEvent(MSG* msg) {
  if (m_hWnd && msg) SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
}
