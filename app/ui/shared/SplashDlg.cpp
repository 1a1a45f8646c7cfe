/*
 * Shows a picture window, centred on the desktop, that stays up for a minimum time. OnInitDialog
 * picks the picture and sizes the window, the first OnShowWindow starts the clock, and RemainingMs
 * is the one place that says how much time is left. Enter and Escape go through CloseWhenDue,
 * which ends the dialog or arms a timer for the rest, while a click ends it at once. The
 * destructor takes the other path: it pumps messages in WaitOutMinimumTime before it destroys a
 * window that still exists.
 */
#include "SplashDlg.h"

#include <cstring>

#include "CDC.h"
#include "CWinApp.h"
#include "JpegGlue.h"
#include "MessagePump.h"
#include "Rotation.h"
#include "Scopes.h"
#include "SharedDialogs_res.h"
#include "WindowHelpers.h"

BEGIN_MESSAGE_MAP(CSplashDlg, CDialog)
  ON_WM_SHOWWINDOW()
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
  ON_WM_LBUTTONDOWN()
  ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {
constexpr UINT_PTR kCloseTimer = 1;
// Drawn where the program has no picture.
constexpr COLORREF kPlainBackground = RGB(224, 228, 236);
constexpr COLORREF kPlainTitle = RGB(24, 48, 112);
}  // namespace

const SplashLayout& MainSplashLayout() {
  // Static because the dialogs keep only a reference to their layout.
  static const SplashLayout layout = {IDD_SPLASH, IDC_SPLASH_PICTURE, IDC_SPLASH_MESSAGE, IDB_SPLASH, false, false};
  return layout;
}

// The layout is stored by reference, so the caller's object must outlive the dialog. A null text
// becomes an empty one, which OnInitDialog and OnPaint take as no message.
CSplashDlg::CSplashDlg(int32_t minimumMs, const char* text, const SplashLayout& layout)
    : CDialog(layout.templateId, nullptr), m_text(text ? text : ""), m_minimumMs(minimumMs), m_layout(layout) {}

CSplashDlg::CSplashDlg(CWnd* parent, int32_t minimumMs, const char* text)
    : CDialog(IDD_SPLASH, parent), m_text(text ? text : ""), m_minimumMs(minimumMs), m_layout(MainSplashLayout()) {}

CSplashDlg::~CSplashDlg() {
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    WaitOutMinimumTime();
    // The wait dispatches messages, and one of them may have destroyed the window, so the handle
    // is tested again.
    if (m_hWnd) DestroyWindow();
  }
}

BOOL CSplashDlg::Create() { return CDialog::Create(m_layout.templateId, nullptr); }

HBITMAP CSplashDlg::GetPictureHandle() const {
  if (m_picture.m_hWnd) {
    if (HBITMAP held = HBITMAP(::SendMessageA(m_picture.m_hWnd, STM_GETIMAGE, IMAGE_BITMAP, 0))) return held;
  }
  if (m_bitmap.m_hObject) return HBITMAP(m_bitmap.m_hObject);
  return HBITMAP(m_decoded.m_hObject);
}

void CSplashDlg::DecodeJpegPicture() {
  HMODULE module = AfxGetResourceHandle();
  CString name;
  // FindResource reads a name of the form "#123" as the integer identifier 123.
  name.Format("#%d", int(m_layout.pictureId));
  HRSRC found = ::FindResourceA(module, name.c_str(), "JPEG");
  const DWORD size = found ? ::SizeofResource(module, found) : 0;
  const void* bytes = size ? ::LockResource(::LoadResource(module, found)) : nullptr;
  if (!bytes) return;
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (!block) return;
  if (void* copy = ::GlobalLock(block)) {
    // The decoder is handed a global memory block, so the read-only resource bytes are copied into
    // one; it is freed below whether decoding succeeds or throws.
    std::memcpy(copy, bytes, size);
    ::GlobalUnlock(block);
    try {
      CClientDC dc(this);
      if (HBITMAP decoded = ReadJpegToDibSection(dc.m_hDC, block)) m_decoded.Attach(decoded);
    } catch (...) {
      // Damaged data leave the window without a picture.
    }
  }
  ::GlobalFree(block);
}

void CSplashDlg::FitIntoDesktop(const CRect& picture) {
  // The picture is a client area; the frame is grown by the borders its styles need, so that the
  // picture isn't cut off.
  CRect frame = picture;
  ::AdjustWindowRectEx(&frame, DWORD(::GetWindowLongA(m_hWnd, GWL_STYLE)), FALSE,
                       DWORD(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)));
  RECT desktop;
  ::GetWindowRect(::GetDesktopWindow(), &desktop);
  const IntRect fitted = CenterRectInside({desktop.left, desktop.top, desktop.right, desktop.bottom},
                                          {frame.left, frame.top, frame.right, frame.bottom});
  MoveWindow(fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top, FALSE);
}

BOOL CSplashDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_picture.SubclassDlgItem(m_layout.pictureId, this);
  m_ok.SubclassDlgItem(IDOK, this);
  HWND message = ::GetDlgItem(m_hWnd, m_layout.messageId);
  if (!m_text.IsEmpty() && message) ::SetWindowTextA(message, m_text);

  // Asked before anything is loaded: a picture the template already put in the control wins over
  // the bitmap, and the bitmap over the JPEG.
  const bool held = ::SendMessageA(m_picture.m_hWnd, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0;
  if (!held && m_layout.bitmapId) m_bitmap.LoadBitmap(m_layout.bitmapId);
  if (!held && !m_bitmap.m_hObject && m_layout.jpegFallback) DecodeJpegPicture();
  if (m_layout.fitIntoDesktop) {
    // The picture control's place when it holds the picture, else the
    // picture's own size at the origin.
    CRect picture(0, 0, 0, 0);
    if (held) {
      GetChildRectInParent(this, &m_picture, &picture);
    } else if (HBITMAP shown = GetPictureHandle()) {
      BITMAP info = {};
      ::GetObjectA(shown, sizeof info, &info);
      picture = CRect(0, 0, info.bmWidth, info.bmHeight);
    }
    FitIntoDesktop(picture);
    // With a minimum time there is no button to press, but Enter and Escape still reach OnOK and
    // OnCancel.
    if (m_minimumMs > 0) m_ok.ShowWindow(SW_HIDE);
    return TRUE;
  }

  // The client area is the picture: the bitmap's size, or the picture
  // control's place in the template while the program has no picture.
  CRect picture(0, 0, 406, 209);
  ::MapDialogRect(m_hWnd, &picture);
  if (m_bitmap.m_hObject) {
    const CSize size = m_bitmap.GetBitmapSize();
    picture = CRect(0, 0, size.cx, size.cy);
  }
  m_picture.MoveWindow(picture, FALSE);
  CRect frame = picture;
  ::AdjustWindowRectEx(&frame, DWORD(::GetWindowLongA(m_hWnd, GWL_STYLE)), FALSE,
                       DWORD(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)));
  RECT desktop;
  ::GetWindowRect(::GetDesktopWindow(), &desktop);
  const int width = frame.Width(), height = frame.Height();
  // Half of the spare space goes on each side: a frame 800 wide on a desktop 1920 wide starts 560
  // from its left edge.
  MoveWindow(desktop.left + (desktop.right - desktop.left - width) / 2,
             desktop.top + (desktop.bottom - desktop.top - height) / 2, width, height, FALSE);
  if (m_minimumMs > 0) m_ok.ShowWindow(SW_HIDE);
  return TRUE;
}

void CSplashDlg::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  // Only the first showing sets the tick; hiding and showing the window again doesn't restart the
  // minimum time.
  if (show && !m_shown) {
    m_shown = true;
    m_shownTick = ::GetTickCount();
  }
}

void CSplashDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // A visible picture control paints itself; the dialog draws the picture only while that control
  // is hidden.
  if (!m_picture.IsWindowVisible()) {
    if (HBITMAP shown = GetPictureHandle()) {
      CCreatedDC memory;
      memory.CreateCompatibleDC(&dc);
      // Declared after the memory DC, so it is destroyed before it.
      CGdiHandleSelector keep(memory.m_hDC, shown);
      dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    } else {
      dc.FillSolidRect(client, kPlainBackground);
      dc.SetBkMode(TRANSPARENT);
      dc.SetTextColor(kPlainTitle);
      CString title;
      title.LoadString(IDS_PRODUCT_NAME);
      if (title.IsEmpty()) title = AfxGetApp() ? AfxGetApp()->m_pszAppName : "";
      CRect band = client;
      band.bottom = client.Height() / 2;
      dc.DrawText(title, &band, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
    }
  }
  HWND message = ::GetDlgItem(m_hWnd, m_layout.messageId);
  if (!m_text.IsEmpty() && message) {
    CRect place;
    ::GetWindowRect(message, &place);
    ScreenToClient(&place);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    // A fresh paint DC starts with the system font, so the dialog's own font is selected for the
    // message.
    CGdiHandleSelector font(dc.m_hDC, HGDIOBJ(SendMessage(WM_GETFONT)));
    dc.DrawText(m_text, &place, DT_RIGHT);
  }
}

HBRUSH CSplashDlg::OnCtlColor(CDC* dc, HWND control, UINT kind) {
  HBRUSH brush = CDialog::OnCtlColor(dc, control, kind);
  dc->SetTextColor(m_layout.controlText);
  return brush;
}

void CSplashDlg::OnLButtonDown(UINT, CPoint) {
  // The flag makes RemainingMs return 0, which also ends a wait running in WaitOutMinimumTime.
  m_closedByClick = 1;
  EndDialog(IDOK);
}

void CSplashDlg::OnTimer(UINT_PTR id) {
  if (id != kCloseTimer) return;
  // A window timer repeats until it is killed.
  KillTimer(kCloseTimer);
  EndDialog(IDOK);
}

void CSplashDlg::OnOK() { CloseWhenDue(); }
void CSplashDlg::OnCancel() { CloseWhenDue(); }

DWORD CSplashDlg::RemainingMs() const {
  // A window that was never shown has no start tick, so nothing is waited for.
  if (m_minimumMs <= 0 || !m_shown || m_closedByClick) return 0;
  // Unsigned subtraction stays right when the tick count wraps: shown at 0xFFFFFF00 and asked at
  // 0x00000100 gives 0x200, or 512 ms. With a minimum of 2000 that leaves 1488.
  const DWORD elapsed = ::GetTickCount() - m_shownTick;
  return elapsed < DWORD(m_minimumMs) ? DWORD(m_minimumMs) - elapsed : 0;
}

// Pressing Enter again before the time is over sets the same timer anew with the shorter
// remainder, so the closing moment doesn't move.
void CSplashDlg::CloseWhenDue() {
  const DWORD remaining = RemainingMs();
  if (remaining == 0) {
    EndDialog(IDOK);
    return;
  }
  // The window stays up and painting until the time is over.
  SetTimer(kCloseTimer, remaining, nullptr);
}

void CSplashDlg::WaitOutMinimumTime() {
  // Any message ends the wait early, so the remainder is worked out afresh on each round; the
  // handle is tested because a dispatched message may destroy the window.
  for (DWORD remaining = RemainingMs(); remaining > 0 && m_hWnd; remaining = RemainingMs()) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, remaining, QS_ALLINPUT);
    MSG msg;
    // The queue is emptied before waiting again, since the wait wakes only for input that arrived
    // after the last look at the queue.
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(int(msg.wParam));
        // The quit message was taken off the queue, so it is posted again for the outer message
        // loop, and the rest of the minimum time is given up.
        return;
      }
      if (!AfxPreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
      }
    }
  }
}
