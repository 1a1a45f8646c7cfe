#include "GridTracker.h"

#include <algorithm>

#include "CWnd.h"

namespace {

// Every edge snaps to whole pixels of this grid.
constexpr int kGrid = 1;

int Snap(int value) { return value / kGrid * kGrid; }

}  // namespace

CGridTracker::CGridTracker(const RECT& rect, UINT style) : m_rect(rect), m_style(style) {}

void CGridTracker::GetNormalizedRect(RECT* rect) const {
  CRect r = m_rect;
  r.NormalizeRect();
  *rect = r;
}

CRect CGridTracker::BandTo(POINT start, POINT mouse) const {
  int x = Snap(mouse.x), y = Snap(mouse.y);
  if (!m_bound.IsRectEmpty()) {
    x = std::max(LONG(m_bound.left), std::min(LONG(x), m_bound.right));
    y = std::max(LONG(m_bound.top), std::min(LONG(y), m_bound.bottom));
  }
  // The band keeps the side of the start point the mouse is on, at least the
  // minimum size, unless the bound has no room for that.
  CRect band(start.x, start.y, x, y);
  if (std::abs(band.Width()) < m_minSize.cx) band.right = start.x + (x < start.x ? -m_minSize.cx : m_minSize.cx);
  if (std::abs(band.Height()) < m_minSize.cy) band.bottom = start.y + (y < start.y ? -m_minSize.cy : m_minSize.cy);
  if (!m_bound.IsRectEmpty()) {
    band.right = std::max(m_bound.left, std::min(band.right, m_bound.right));
    band.bottom = std::max(m_bound.top, std::min(band.bottom, m_bound.bottom));
  }
  return band;
}

void CGridTracker::DrawFrame(HWND window, const RECT& rect) const {
  CRect r = rect;
  r.NormalizeRect();
  if (r.IsRectEmpty()) return;
  HDC dc = ::GetDC(window);
  if (!dc) return;
  if (m_style & kDottedLine) {
    // An inverting dotted frame: drawn twice it is gone.
    ::DrawFocusRect(dc, &r);
  } else {
    const int mode = ::SetROP2(dc, R2_NOT);
    HGDIOBJ brush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    HGDIOBJ pen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    ::SelectObject(dc, pen);
    ::SelectObject(dc, brush);
    ::SetROP2(dc, mode);
  }
  ::ReleaseDC(window, dc);
}

bool CGridTracker::TrackRubberBand(CWnd* window, POINT start, POINT press) {
  const HWND hwnd = window ? window->m_hWnd : nullptr;
  if (!hwnd) return false;
  start.x = Snap(start.x);
  start.y = Snap(start.y);
  m_rect = BandTo(start, start);
  ::UpdateWindow(hwnd);
  ::SetCapture(hwnd);
  if (::GetCapture() != hwnd) return false;
  CRect shown = m_rect;
  DrawFrame(hwnd, shown);
  bool taken = false;
  bool moved = false;
  // The loop ends with the button, a cancel, or the capture gone: each is
  // the user's or the system's doing, never a wait on another thread.
  for (;;) {
    MSG message;
    const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
    if (got <= 0) {
      // The thread is asked to end: leave that to the message loop outside.
      if (got == 0) ::PostQuitMessage(int(message.wParam));
      break;
    }
    if (::GetCapture() != hwnd) {
      ::DispatchMessageA(&message);
      break;
    }
    bool done = false;
    switch (message.message) {
      case WM_MOUSEMOVE:
      case WM_LBUTTONUP: {
        const CPoint mouse(message.lParam);
        if (mouse != press) moved = true;
        const CRect band = BandTo(start, mouse);
        if (band != shown) {
          DrawFrame(hwnd, shown);
          shown = band;
          DrawFrame(hwnd, shown);
        }
        m_rect = band;
        if (message.message == WM_LBUTTONUP) {
          // A click that never moved changes nothing.
          taken = moved;
          done = true;
        }
        break;
      }
      case WM_KEYDOWN:
        if (message.wParam == VK_ESCAPE) done = true;
        break;
      case WM_RBUTTONDOWN:
      case WM_CANCELMODE:
        done = true;
        break;
      default:
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
        if (::GetCapture() != hwnd) done = true;
        break;
    }
    if (done) break;
  }
  DrawFrame(hwnd, shown);
  if (::GetCapture() == hwnd) ::ReleaseCapture();
  return taken;
}
