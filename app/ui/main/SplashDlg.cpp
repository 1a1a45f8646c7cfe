/*
 * Shows the splash window for at least a minimum time, counted from when it first appears. Closing
 * by OK or Cancel goes through CloseWhenDue, which sets a timer for whatever time is left, while
 * the destructor waits out the same time in a message loop so that the window keeps painting. Both
 * rely on RemainingMs, and a mouse click cuts the wait short for both. With no bitmap resource,
 * the window paints a plain background and the product name instead.
 */
#include "SplashDlg.h"

#include "CDC.h"
#include "CWinApp.h"
#include "MainWindowResource.h"
#include "MessagePump.h"
#include "Scopes.h"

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

CSplashDlg::CSplashDlg(int32_t minimumMs, const char* text)
    : CDialog(IDD_SPLASH, nullptr), m_text(text ? text : ""), m_minimumMs(minimumMs) {}

CSplashDlg::CSplashDlg(CWnd* parent, int32_t minimumMs, const char* text)
    : CDialog(IDD_SPLASH, parent), m_text(text ? text : ""), m_minimumMs(minimumMs) {}

CSplashDlg::~CSplashDlg() {
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    WaitOutMinimumTime();
    // The handle is tested again because messages served during the wait may have destroyed the
    // window.
    if (m_hWnd) DestroyWindow();
  }
}

BOOL CSplashDlg::Create() { return CDialog::Create(IDD_SPLASH, nullptr); }

BOOL CSplashDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_picture.SubclassDlgItem(IDC_SPLASH_PICTURE, this);
  m_ok.SubclassDlgItem(IDOK, this);
  HWND message = ::GetDlgItem(m_hWnd, IDC_SPLASH_MESSAGE);
  if (!m_text.IsEmpty() && message) ::SetWindowTextA(message, m_text);

  // The client area is the picture: the bitmap's size, or the picture
  // control's place in the template while the program has no picture.
  m_bitmap.LoadBitmap(IDB_SPLASH);
  // These are dialog units, which MapDialogRect turns into pixels for the dialog's font. A loaded
  // bitmap replaces the result with its own pixel size.
  CRect picture(0, 0, 406, 209);
  ::MapDialogRect(m_hWnd, &picture);
  if (m_bitmap.m_hObject) {
    const CSize size = m_bitmap.GetBitmapSize();
    picture = CRect(0, 0, size.cx, size.cy);
  }
  m_picture.MoveWindow(picture, FALSE);
  // The picture is to fill the client area, so the window is made larger by its borders and then
  // centred: on a desktop 1920 wide, a window 500 wide starts at 710.
  CRect frame = picture;
  ::AdjustWindowRectEx(&frame, DWORD(::GetWindowLongA(m_hWnd, GWL_STYLE)), FALSE,
                       DWORD(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)));
  RECT desktop;
  ::GetWindowRect(::GetDesktopWindow(), &desktop);
  const int width = frame.Width(), height = frame.Height();
  MoveWindow(desktop.left + (desktop.right - desktop.left - width) / 2,
             desktop.top + (desktop.bottom - desktop.top - height) / 2, width, height, FALSE);
  if (m_minimumMs > 0) m_ok.ShowWindow(SW_HIDE);
  return TRUE;
}

void CSplashDlg::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  // Only the first showing starts the clock; hiding and showing the window again does not prolong
  // the minimum time.
  if (show && !m_shown) {
    m_shown = true;
    m_shownTick = ::GetTickCount();
  }
}

void CSplashDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (!m_picture.IsWindowVisible()) {
    if (m_bitmap.m_hObject) {
      CCreatedDC memory;
      memory.CreateCompatibleDC(&dc);
      // Declared after the memory DC, so it is destroyed first, while that DC still exists.
      CGdiObjectSelector keep(&memory, &m_bitmap);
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
  HWND message = ::GetDlgItem(m_hWnd, IDC_SPLASH_MESSAGE);
  if (!m_text.IsEmpty() && message) {
    CRect place;
    ::GetWindowRect(message, &place);
    // The control's rectangle comes in screen coordinates, but the paint DC draws in client
    // coordinates.
    ScreenToClient(&place);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    CGdiHandleSelector font(dc.m_hDC, HGDIOBJ(SendMessage(WM_GETFONT)));
    dc.DrawText(m_text, &place, DT_RIGHT);
  }
}

HBRUSH CSplashDlg::OnCtlColor(CDC* dc, HWND control, UINT kind) {
  HBRUSH brush = CDialog::OnCtlColor(dc, control, kind);
  dc->SetTextColor(RGB(255, 255, 255));
  return brush;
}

void CSplashDlg::OnLButtonDown(UINT, CPoint) {
  // The flag makes RemainingMs return 0, so the destructor does not hold up a splash the user has
  // dismissed.
  m_closedByClick = 1;
  EndDialog(IDOK);
}

void CSplashDlg::OnTimer(UINT_PTR id) {
  if (id != kCloseTimer) return;
  KillTimer(kCloseTimer);
  EndDialog(IDOK);
}

void CSplashDlg::OnOK() { CloseWhenDue(); }
void CSplashDlg::OnCancel() { CloseWhenDue(); }

DWORD CSplashDlg::RemainingMs() const {
  if (m_minimumMs <= 0 || !m_shown || m_closedByClick) return 0;
  // Unsigned subtraction stays right when the tick count wraps to 0. With a minimum of 2500 and
  // 900 ms elapsed, 1600 remain.
  const DWORD elapsed = ::GetTickCount() - m_shownTick;
  return elapsed < DWORD(m_minimumMs) ? DWORD(m_minimumMs) - elapsed : 0;
}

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
  // The time left is worked out again after each batch of messages, since the wait also ends early
  // on input. A click handled in the loop brings it to 0 and ends the wait.
  for (DWORD remaining = RemainingMs(); remaining > 0 && m_hWnd; remaining = RemainingMs()) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, remaining, QS_ALLINPUT);
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The quit message is posted again for the outer message loop, which would otherwise never
      // see it, and the wait is given up.
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(int(msg.wParam));
        return;
      }
      if (!AfxPreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
      }
    }
  }
}
