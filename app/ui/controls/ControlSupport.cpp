/*
 * Gives the custom controls their common behaviour: telling the parent, painting through one
 * routine, and bringing state changes to the window's own thread. RunOnOwnThread either runs a
 * change at once or puts it into a locked queue and posts a message, whose handler OnRunQueued
 * empties the queue on the window's thread. The free functions around the class keep no state of
 * their own, apart from the icon cache in LoadKeptIcon.
 */
#include "ControlSupport.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

#include "CDC.h"
#include "CWinApp.h"

namespace {

// The wake-up a worker posts to a control whose state it wants changed.
constexpr UINT kRunQueuedMessage = WM_APP + 0x3A0;

// "MS Gothic" in the system's double-byte code page: the face the controls
// fall back to when the program has no main window to copy from.
const char kFallbackFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";

// Both senders end here. A missing window or parent gives 0, which a caller cannot tell from a
// parent that answered 0. The record can live on the stack because SendMessage returns only after
// the parent has handled it.
LRESULT SendRecord(CWnd* control, UINT code, LPARAM data, bool withData) {
  if (!control || !control->m_hWnd) return 0;
  HWND parent = ::GetParent(control->m_hWnd);
  if (!parent) return 0;
  CtrlNotifyRecord record = {};
  record.hdr.hwndFrom = control->m_hWnd;
  record.hdr.idFrom = UINT_PTR(::GetDlgCtrlID(control->m_hWnd));
  record.hdr.code = code;
  record.data = withData ? data : 0;
  return ::SendMessageA(parent, WM_NOTIFY, reinterpret_cast<WPARAM>(control->m_hWnd),
                        reinterpret_cast<LPARAM>(&record));
}

}  // namespace

HICON LoadKeptIcon(UINT id, int size) {
  using Key = std::tuple<HINSTANCE, UINT, int>;
  static std::mutex lock;
  static auto* kept = new std::map<Key, HICON>;  // outlives every static window object
  const HINSTANCE module = AfxGetResourceHandle();
  // Held during the load as well, so two threads asking for the same icon cannot both load it.
  std::lock_guard<std::mutex> hold(lock);
  // A new key gets a null entry, which the load below fills through this reference. A failed load
  // leaves it null, so the next call tries again.
  HICON& icon = (*kept)[Key{module, id, size}];
  if (icon == nullptr) {
    icon = static_cast<HICON>(::LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, 0));
  }
  return icon;
}

LRESULT SendNotifyToParent(CWnd* control, UINT code, LPARAM data) {
  return SendRecord(control, code, data, true);
}

LRESULT SendHeaderNotifyToParent(CWnd* control, UINT code) { return SendRecord(control, code, 0, false); }

BOOL CreateControlWindow(CWnd* control, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  DWORD exStyle = (style & WS_BORDER) ? WS_EX_CLIENTEDGE : 0;
  return control->CreateEx(exStyle, nullptr, "", style, rect, parent, id);
}

// ---- CCustomControl ----

BEGIN_MESSAGE_MAP(CCustomControl, CWnd)
  ON_MESSAGE(kRunQueuedMessage, OnRunQueued)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_MESSAGE(WM_PRINTCLIENT, OnPrintClient)
END_MESSAGE_MAP()

void CCustomControl::PaintContent(CDC*) {}

void CCustomControl::OnPaint() {
  // Begins and ends the paint, which validates the window. Without that Windows would keep sending
  // WM_PAINT.
  CPaintDC dc(this);
  PaintContent(&dc);
}

// Every pixel is painted by PaintContent: no erasing first, so nothing
// flickers.
BOOL CCustomControl::OnEraseBkgnd(CDC*) { return TRUE; }

// If the fit comes out 100 wide and 0 high, a thickness of 1 makes it 100 x 1. A result empty both
// ways stays empty.
IntRect ScaleRectToFitAtLeast(IntRect target, IntRect source, int thickness) {
  IntRect r = ScaleRectToFit(target, source);
  const bool wide = r.right > r.left, high = r.bottom > r.top;
  if (!wide && high) r.right = r.left + thickness;
  if (wide && !high) r.bottom = r.top + thickness;
  return r;
}

IntRect FitClearOfCorner(IntRect area, IntRect source, int thickness, IntRect corner) {
  const IntRect fitted = ScaleRectToFitAtLeast(area, source, thickness);
  if (corner.right <= corner.left || corner.bottom <= corner.top) return fitted;
  const bool covers = fitted.left < corner.right && corner.left < fitted.right && fitted.top < corner.bottom &&
                      corner.top < fitted.bottom;
  if (!covers) return fitted;
  // With an area of 100 x 100 and a 30 x 20 box at its top left, the strip below is 100 x 80 and
  // the one beside it 70 x 100. The clamping keeps both strips inside the area when the box
  // reaches past it.
  IntRect below = area;
  below.top = std::min(std::max(corner.bottom, area.top), area.bottom);
  IntRect beside = area;
  beside.left = std::min(std::max(corner.right, area.left), area.right);
  const IntRect underneath = ScaleRectToFitAtLeast(below, source, thickness);
  const IntRect alongside = ScaleRectToFitAtLeast(beside, source, thickness);
  // The first factor is widened to 64 bits so that a large rectangle cannot overflow. Equal areas
  // go to the place below.
  const auto surface = [](const IntRect& r) { return int64_t(r.right - r.left) * (r.bottom - r.top); };
  return surface(underneath) >= surface(alongside) ? underneath : alongside;
}

LRESULT CCustomControl::OnPrintClient(WPARAM wParam, LPARAM) {
  CDC dc(reinterpret_cast<HDC>(wParam));
  // The device context belongs to the sender of the message, so whatever PaintContent selects or
  // sets is undone afterwards.
  int saved = dc.SaveDC();
  PaintContent(&dc);
  dc.RestoreDC(saved);
  return 0;
}

bool CCustomControl::OnOwnThread() const {
  // Without a window there is no owning thread yet, so changes made before creation run directly.
  return !m_hWnd || GetWindowThreadId() == ::GetCurrentThreadId();
}

void CCustomControl::RunOnOwnThread(std::function<void()> change) {
  if (OnOwnThread()) {
    change();
    return;
  }
  {
    // The change must be in the queue before the message is posted, or the handler could run first
    // and find nothing.
    std::lock_guard<std::mutex> hold(m_queueLock);
    m_queue.push_back(std::move(change));
  }
  PostMessage(kRunQueuedMessage);
}

LRESULT CCustomControl::OnRunQueued(WPARAM, LPARAM) {
  std::vector<std::function<void()>> pending;
  {
    std::lock_guard<std::mutex> hold(m_queueLock);
    // Takes the whole queue under the lock and runs it outside, so other threads can add changes
    // meanwhile. One wake-up may serve several changes, and the later wake-ups then find an empty
    // queue.
    pending.swap(m_queue);
  }
  for (auto& change : pending) change();
  return 0;
}

// ---- Scroll bars ----

void SetScrollRangeAndPage(CWnd* control, int bar, int minimum, int maximum, BOOL redraw, UINT page) {
  SCROLLINFO info = {};
  info.cbSize = sizeof(info);
  // The position is left out of the mask, so the bar keeps it unless it no longer fits the new
  // range, when Windows adjusts it.
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMin = minimum;
  info.nMax = maximum;
  info.nPage = page;
  control->SetScrollInfo(bar, &info, redraw);
}

void SetScrollPosition(CWnd* control, int bar, int position, BOOL redraw) {
  SCROLLINFO info = {};
  info.cbSize = sizeof(info);
  info.fMask = SIF_POS;
  info.nPos = position;
  control->SetScrollInfo(bar, &info, redraw);
}

// ---- Fonts ----

CString MainWindowFontFace() {
  CWnd* main = AfxGetMainWnd();
  HFONT font = main && main->m_hWnd ? main->GetFont() : nullptr;
  LOGFONTA description = {};
  if (font && ::GetObjectA(font, sizeof(description), &description) && description.lfFaceName[0]) {
    return CString(description.lfFaceName);
  }
  return CString(kFallbackFace);
}

// CreatePointFont counts in tenths of a point.
BOOL CreatePanelFont(CFont& font) { return font.CreatePointFont(90, MainWindowFontFace()); }

int MeasureFontSampleHeight(const CFont& font) {
  CWnd* main = AfxGetMainWnd();
  HWND window = main && main->m_hWnd ? main->m_hWnd : nullptr;
  HDC dc = ::GetDC(window);
  // The previous object is kept because the font has to be selected out again before the context
  // is released.
  HGDIOBJ previous = ::SelectObject(dc, font.m_hObject ? font.m_hObject : ::GetStockObject(DEFAULT_GUI_FONT));
  RECT box = {0, 0, 0, 0};
  ::DrawTextA(dc, "123", 3, &box, DT_CALCRECT | DT_NOPREFIX);
  ::SelectObject(dc, previous);
  ::ReleaseDC(window, dc);
  return box.bottom - box.top;
}

// ---- Window rectangles ----

bool IsRectOnDisplay(RECT* rect) {
  HDC display = ::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  RECT screen = {0, 0, ::GetDeviceCaps(display, HORZRES), ::GetDeviceCaps(display, VERTRES)};
  ::DeleteDC(display);
  if (::IsRectEmpty(rect)) return false;
  RECT overlap;
  // From here the caller's rectangle is overwritten even when the answer is false, with the empty
  // rectangle IntersectRect leaves. One that was empty from the start has returned untouched.
  bool overlaps = ::IntersectRect(&overlap, rect, &screen) != FALSE;
  *rect = overlap;
  return overlaps;
}

void GetWindowPlacementRect(CWnd* window, RECT* rect, int32_t* valid) {
  window->GetWindowRect(rect);
  *valid = 1;
}

int RestoreWindowPlacement(CWnd* window, const RECT& rect, int32_t valid) {
  if (valid != 1) return 0;
  // The test shrinks its argument to the visible part, so it gets a copy. The window goes back to
  // the full rectangle, even if that reaches partly off the screen.
  RECT copy = rect;
  if (!IsRectOnDisplay(&copy)) return 0;
  window->MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  return 1;
}

// ---- Accelerators ----

HACCEL CAcceleratorHolder::Load(CWnd* owner, UINT tableId) {
  m_owner = owner;
  m_table = ::LoadAcceleratorsA(AfxGetResourceHandle(), MAKEINTRESOURCEA(tableId));
  return m_table;
}

bool IsEditWindow(HWND window) {
  char name[16] = "";
  ::GetClassNameA(window, name, sizeof name);
  // Ignores case. A longer class name is cut to 15 characters and still cannot equal "Edit".
  return ::lstrcmpiA(name, "Edit") == 0;
}

namespace {

// Delete and Ctrl+A edit the text being typed: in an edit they are the
// edit's, never the program's Delete command or "select all frames".
bool IsEditsOwnKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || !IsEditWindow(message.hwnd)) return false;
  // The high bit says the key is down, as of the message being handled. Ctrl+Delete is not the
  // edit's and goes on to the table.
  const bool control = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
  if (message.wParam == VK_DELETE) return !control;
  return message.wParam == 'A' && control;
}

}  // namespace

int CAcceleratorHolder::Translate(MSG* message) {
  if (!m_owner || !m_owner->m_hWnd || !m_table) return 0;
  if (IsEditsOwnKey(*message)) return 0;
  // A non-zero result means the key has become a command, and the caller must not dispatch the
  // message again.
  return ::TranslateAcceleratorA(m_owner->m_hWnd, m_table, message);
}
