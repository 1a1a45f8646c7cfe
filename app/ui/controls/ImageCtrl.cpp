/*
 * Shows a bitmap either fitted to the window or at a scale with scroll bars, and lets the user
 * pan, zoom, and pull, move or resize a crop rectangle kept in image pixels. ImageRect decides
 * where the picture lies, and the conversions between client and image points build on it. The
 * crop outline is drawn by inverting pixels, so drawing it again in the same place removes it;
 * m_frameDrawn tells whether it is on screen. Code that changes the image, scale, scroll position
 * or crop therefore erases the outline first, and repaints or redraws afterwards. The parent
 * follows through notifications.
 */
#include "ImageCtrl.h"

#include <algorithm>
#include <cstdlib>

#include "CDC.h"
#include "Dib.h"
#include "Rotation.h"
#include "Scopes.h"

namespace {

// A whole stretched copy is kept only up to this many pixels; past it (a
// deep zoom into a large preview) the visible part is stretched at each
// paint, which is small then.
constexpr int64_t kCachePixelLimit = 16 * 1024 * 1024;
// Half the side of a grab square or strip on the crop rectangle's edges.
constexpr int kGrab = 5;
// OnTimer steps the phase from 0 to kDashPeriod - 1; a shift by a whole period would look the
// same, so the dashes seem to run on without a jump.
constexpr int kDash = 4;
constexpr int kDashPeriod = 8;

IntRect ImageToIntRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
CRect ToCRect(const IntRect& r) { return CRect(r.left, r.top, r.right, r.bottom); }

}  // namespace

// Stops the dash timer for a block (only when it runs) and sets it again.
class CImageCtrl::DashPause {
public:
  // The pause object exists only if the timer was running on entry, so a block entered without a
  // timer does not start one when it ends.
  explicit DashPause(CImageCtrl* control) {
    if (control->m_dashTimerRunning && control->m_hWnd) {
      m_pause = std::make_unique<CTimerPause>(control, kDashTimer, kDashPeriodMs);
    }
  }

private:
  std::unique_ptr<CTimerPause> m_pause;
};

BEGIN_MESSAGE_MAP(CImageCtrl, CCustomControl)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_SHOWWINDOW()
  ON_WM_TIMER()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CImageCtrl::CImageCtrl(Defaults defaults) {
  // With these settings a press starts no crop, pan or zoom, the vertical direction gets its own
  // factor, and SetImage leaves the repaint to the caller unless paintNow is set.
  if (defaults == kEasyMode) {
    m_tool = kPointer;
    m_allowCreate = 0;
    m_allowResize = 0;
    m_minLayoutExtent = 5;
    m_plainCursor = 1;
    m_minThickness = 1;
    m_separateFactors = 1;
    m_repaintOnlyWhenAsked = 1;
  }
}

CImageCtrl::~CImageCtrl() {
  // The window goes while this class's members are still alive, since messages sent during its
  // destruction can still reach the handlers here.
  if (m_hWnd) DestroyWindow();
}

BOOL CImageCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControlWindow(this, style, rect, parent, id);
}

int CImageCtrl::OnCreate(LPCREATESTRUCTA cs) {
  int result = int(Default());
  // A window created hidden gets its timer in OnShowWindow. The timer is needed without animation
  // too, because OnTimer uses it to notice that the mouse has left.
  if (cs->style & WS_VISIBLE) {
    SetTimer(kDashTimer, kDashPeriodMs);
    m_dashTimerRunning = true;
  }
  return result;
}

// ---- Geometry ----

bool CImageCtrl::HasImage() const { return m_image && m_image->IsValid(); }

CSize CImageCtrl::ImageSize() const {
  if (!HasImage()) return CSize(0, 0);
  SIZE size = m_image->GetSize();
  return CSize(size.cx, size.cy);
}

CSize CImageCtrl::DisplayedSize() const { return ImageRect().Size(); }

// While the window is smaller than m_minLayoutExtent in either direction, the last size OnSize
// accepted stands in for it, so the picture keeps its placement. Before any size was accepted the
// real client area is used.
CRect CImageCtrl::LayoutClientRect() const {
  CRect client;
  GetClientRect(&client);
  if (m_minLayoutExtent > 0 && m_layoutKnown &&
      (client.Width() < m_minLayoutExtent || client.Height() < m_minLayoutExtent)) {
    return m_layoutClient;
  }
  return client;
}

CRect CImageCtrl::GetVisibleImageRect() const {
  const CSize size = ImageSize();
  const CRect placed = ImageRect();
  // A horizontal factor that truncates to 0 counts as nothing visible: 20000 image pixels shown in
  // 1 give 10000 / 20000 = 0.
  if (size.cx <= 0 || placed.Width() <= 0 || int64_t(placed.Width()) * 10000 / size.cx == 0) return CRect();
  CRect shown;
  const CRect client = LayoutClientRect();
  if (!::IntersectRect(&shown, &placed, &client)) return CRect();
  // From here on shown is relative to the picture's own corner, so a plain ratio leads back to
  // image pixels: for an image 1000 wide placed 500 wide, 100 becomes 200.
  shown.OffsetRect(-placed.left, -placed.top);
  auto scaleX = [&](LONG v) { return LONG(int64_t(v) * size.cx / placed.Width()); };
  auto scaleY = [&](LONG v) {
    if (!m_separateFactors || placed.Height() <= 0) return scaleX(v);
    return LONG(int64_t(v) * size.cy / placed.Height());
  };
  CRect r(scaleX(shown.left), scaleY(shown.top), scaleX(shown.right), scaleY(shown.bottom));
  r.left = std::max(r.left, LONG(0));
  r.top = std::max(r.top, LONG(0));
  r.right = std::min(r.right, LONG(size.cx));
  r.bottom = std::min(r.bottom, LONG(size.cy));
  return r;
}

// Gives the picture's place in client pixels. Without zoom mode it is fitted to the layout area;
// in zoom mode it follows from m_scale, in units of 1/10000, and from the scroll positions.
CRect CImageCtrl::ImageRect() const {
  const CSize size = ImageSize();
  if (size.cx <= 0 || size.cy <= 0) return CRect();
  const CRect client = LayoutClientRect();
  if (!m_zoomMode) {
    IntRect corner{0, 0, 0, 0};
    if (m_overlayCorner.cx > 0 && m_overlayCorner.cy > 0)
      corner = ImageToIntRect(CRect(client.left, client.top, client.left + 1 + m_overlayCorner.cx,
                                    client.top + 1 + m_overlayCorner.cy));
    return ToCRect(FitClearOfCorner(ImageToIntRect(client), {0, 0, size.cx, size.cy}, m_minThickness, corner));
  }
  const int64_t dw = int64_t(size.cx) * m_scale / 10000;
  const int64_t dh = int64_t(size.cy) * m_scale / 10000;
  CRect rect;
  // Each direction is either centred or scrolled. 2000 pixels at scale 5000 are 1000 wide: in a
  // client area of 1200 the left edge is 100, in one of 800 it is minus the scroll position, which
  // is therefore counted in displayed pixels.
  rect.left = dw <= client.Width() ? int((client.Width() - dw) / 2) : -GetScrollPos(SB_HORZ);
  rect.top = dh <= client.Height() ? int((client.Height() - dh) / 2) : -GetScrollPos(SB_VERT);
  rect.right = rect.left + int(dw);
  rect.bottom = rect.top + int(dh);
  return rect;
}

bool CImageCtrl::ClientRectToImage(const RECT& client, RECT* image) const {
  const CSize size = ImageSize();
  const CRect placed = ImageRect();
  if (size.cx <= 0 || placed.Width() <= 0) {
    *image = CRect();
    return false;
  }
  const int64_t fx = int64_t(placed.Width()) * 10000 / size.cx;
  if (fx == 0) {
    *image = CRect();
    return false;
  }
  // The horizontal factor serves both directions, unless each has its own.
  int64_t fy = fx;
  if (m_separateFactors && size.cy > 0 && int64_t(placed.Height()) * 10000 / size.cy > 0) {
    fy = int64_t(placed.Height()) * 10000 / size.cy;
  }
  // For an image 1000 wide placed 500 wide at x = 50, fx is 5000, so client x = 150 becomes 100 *
  // 10000 / 5000 = 200.
  auto convert = [&](int64_t v, int64_t origin, int64_t f) { return (v - origin) * 10000 / f; };
  CRect r(int(convert(client.left, placed.left, fx)), int(convert(client.top, placed.top, fy)),
          int(convert(client.right, placed.left, fx)), int(convert(client.bottom, placed.top, fy)));
  r.left = std::max(LONG(0), std::min(r.left, LONG(size.cx)));
  r.right = std::max(LONG(0), std::min(r.right, LONG(size.cx)));
  r.top = std::max(LONG(0), std::min(r.top, LONG(size.cy)));
  r.bottom = std::max(LONG(0), std::min(r.bottom, LONG(size.cy)));
  *image = r;
  // After the clamping a rectangle wholly beside the picture has become an empty one on its edge,
  // and that still returns true. Callers that need to know whether a point hits the picture have
  // to test ImageRect, as ClientToImage does.
  return r.right >= r.left && r.bottom >= r.top;
}

void CImageCtrl::ImageToClient(int x, int y, POINT* point) const {
  const CSize size = ImageSize();
  const CRect placed = ImageRect();
  if (size.cx <= 0 || size.cy <= 0) {
    *point = {0, 0};
    return;
  }
  const int64_t fx = int64_t(placed.Width()) * 10000 / size.cx;
  const int64_t fy = int64_t(placed.Height()) * 10000 / size.cy;
  // Adding 6666 rounds up from about a third of a pixel and makes up for the truncated factor.
  // With 3000 pixels placed in 1000, fx is 3333 and x = 3000 gives 10005666 / 10000 = 1000, the
  // far edge; without the addition it would be 999.
  point->x = int((fx * x + 6666) / 10000 + placed.left);
  point->y = int((fy * y + 6666) / 10000 + placed.top);
}

CRect CImageCtrl::ImageRectToClient(const RECT& image) const {
  POINT topLeft, bottomRight;
  ImageToClient(image.left, image.top, &topLeft);
  ImageToClient(image.right, image.bottom, &bottomRight);
  return CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

// A point beside the picture still yields the nearest image position, with false as the result;
// the crop tracking relies on that when the mouse runs outside. The position can equal the image
// width or height, one past the last pixel. Without an image it is -1, -1.
bool CImageCtrl::ClientToImage(int x, int y, POINT* point) const {
  if (!HasImage()) {
    *point = {-1, -1};
    return false;
  }
  RECT image;
  ClientRectToImage(CRect(x, y, x + 1, y + 1), &image);
  *point = {image.left, image.top};
  return ImageRect().PtInRect(CPoint(x, y));
}

// Works for 24-bit images only, and a negative value from the bitmap means there is no colour to
// report.
bool CImageCtrl::GetPixelColor(int x, int y, COLORREF* color) const {
  POINT p;
  if (!ClientToImage(x, y, &p) || m_image->GetBitCount() != 24) return false;
  int32_t value = m_image->GetPixelColor(p.x, p.y);
  if (value < 0) return false;
  *color = COLORREF(value);
  return true;
}

// ---- Image and view ----

void CImageCtrl::SetImage(CDib* bitmap, BOOL owns, BOOL paintNow) {
  if (!OnOwnThread()) {
    RunOnOwnThread([this, bitmap, owns, paintNow] { SetImage(bitmap, owns, paintNow); });
    return;
  }
  DashPause pause(this);
  // The outline must go while the old image is still set, because its place on screen is computed
  // from that image's size.
  EraseOutline();
  std::unique_ptr<CDib> previous = std::move(m_owned);
  m_image = bitmap;
  if (owns && bitmap != previous.get()) m_owned.reset(bitmap);
  // Handing in the bitmap already owned, again with owns set, takes it back from previous, which
  // would otherwise delete it on return.
  if (owns && bitmap == previous.get()) m_owned = std::move(previous);
  InvalidateCache();
  if (m_hWnd) {
    UpdateScrollBars();
    if (paintNow || !m_repaintOnlyWhenAsked) Invalidate(FALSE);
    if (paintNow) UpdateWindow();
  }
}

void CImageCtrl::SetZoomMode(int32_t mode, BOOL showBars) {
  if (mode == m_zoomMode) return;
  DashPause pause(this);
  EraseOutline();
  m_zoomMode = mode;
  m_showScrollBars = showBars ? 1 : 0;
  InvalidateCache();
  UpdateScrollBars();
  Invalidate(FALSE);
}

void CImageCtrl::SetScale(int32_t scale, BOOL keepCentre) {
  DashPause pause(this);
  EraseOutline();
  CRect client;
  GetClientRect(&client);
  POINT centre = client.CenterPoint();
  POINT anchor;
  // The centre can be kept only if it lies on the picture; with the centre on the background the
  // scroll positions are left to UpdateScrollBars.
  bool keep = keepCentre && m_zoomMode && ClientToImage(centre.x, centre.y, &anchor);
  int oldH = GetScrollPos(SB_HORZ), oldV = GetScrollPos(SB_VERT);
  m_scale = scale;
  InvalidateCache();
  UpdateScrollBars();
  if (keep) {
    POINT moved;
    ImageToClient(anchor.x, anchor.y, &moved);
    // The distance the anchor has drifted on screen is added to the scroll position. In a client
    // area 800 wide scrolled to 600, image x = 1000 is at the centre, 400. Doubling the scale from
    // 10000 moves it to 1400, so the new position is 600 + 1400 - 400 = 1600 and the point is back
    // at 400.
    ScrollTo(SB_HORZ, oldH + moved.x - centre.x);
    ScrollTo(SB_VERT, oldV + moved.y - centre.y);
  }
  Invalidate(FALSE);
}

void CImageCtrl::SetTool(int32_t tool) {
  m_tool = tool;
  if (!m_hWnd) return;
  switch (tool) {
    case kPointer:
    case kPointerPan:
    case kCrop:
      KillTimer(kKeyTimer);
      break;
    case kZoomStep:
    case kZoomDouble:
    case kZoomOutStep:
    case kZoomHalf:
      // The zoom cursor depends on a key as well as on the mouse, so the key is polled: pressing
      // it with the mouse at rest sends no mouse message.
      SetTimer(kKeyTimer, kKeyPeriodMs);
      break;
    default:
      break;
  }
}

void CImageCtrl::SetToolCursors(int32_t tool, int32_t ctrl, int32_t limit) {
  m_toolCursorId = tool;
  m_ctrlCursorId = ctrl;
  m_limitCursorId = limit;
}

void CImageCtrl::SetOverlayCallback(OverlayCallback callback, void* user, LPARAM extra) {
  m_overlay = callback;
  m_overlayUser = user;
  m_overlayExtra = extra;
}

void CImageCtrl::SetFrameAnimated(BOOL animated) {
  if (m_hWnd) KillTimer(kDashTimer);
  // The old outline has to be erased with the phase and style it was drawn with, so both change
  // only after this.
  EraseOutline();
  m_dashPhase = 0;
  m_frameAnimated = animated ? 1 : 0;
  if (m_hWnd) {
    SetTimer(kDashTimer, kDashPeriodMs);
    m_dashTimerRunning = true;
  }
}

// Returns true if the rectangle was taken as given and false if it had to be cut to the image or
// there is no image. With force an unchanged rectangle is set and drawn again.
bool CImageCtrl::SetCropRect(const RECT& rect, BOOL force) {
  if (!force && m_cropRect == rect) return true;
  if (!HasImage()) return false;
  DashPause pause(this);
  EraseOutline();
  const CSize size = ImageSize();
  CRect clamped = rect;
  clamped.left = std::max(clamped.left, LONG(0));
  clamped.top = std::max(clamped.top, LONG(0));
  clamped.right = std::min(clamped.right, LONG(size.cx));
  clamped.bottom = std::min(clamped.bottom, LONG(size.cy));
  m_cropRect = clamped;
  DrawOutlineNow();
  return clamped == rect;
}

void CImageCtrl::SelectAll() {
  const CSize size = ImageSize();
  SetCropRect(CRect(0, 0, size.cx, size.cy), TRUE);
}

void CImageCtrl::FlipImage(BOOL horizontal, BOOL vertical) {
  if (!HasImage()) return;
  DashPause pause(this);
  EraseOutline();
  m_image->Flip(horizontal, vertical);
  InvalidateCache();
  const CSize size = ImageSize();
  if (!m_cropRect.IsRectEmpty()) {
    CRect r = m_cropRect;
    // Mirroring swaps the sides, which NormalizeRect below puts right: in an image 100 wide, 10 to
    // 30 becomes 90 to 70 and then 70 to 90.
    if (horizontal) r = CRect(size.cx - r.left, r.top, size.cx - r.right, r.bottom);
    if (vertical) r = CRect(r.left, size.cy - r.top, r.right, size.cy - r.bottom);
    r.NormalizeRect();
    m_cropRect = r;
    UINT code = horizontal && vertical ? kNotifyFlippedBoth : (horizontal ? kNotifyFlippedH : kNotifyFlippedV);
    if (horizontal || vertical) SendNotifyToParent(this, code, 0);
  }
  if (m_hWnd) Invalidate(FALSE);
}

void CImageCtrl::RotateImage(int32_t degrees) {
  if (!HasImage()) return;
  DashPause pause(this);
  EraseOutline();
  // The size is read before the bitmap is turned, as both the centre and the new crop are computed
  // in the old coordinates.
  const CSize size = ImageSize();
  const IntPoint centre = {size.cx / 2, size.cy / 2};
  // The crop turns with the image: about the centre, then moved by what
  // brings the equally turned image bounds back to 0, 0.
  const IntRect bounds = RotateRect({0, 0, size.cx, size.cy}, centre, degrees);
  IntRect crop = RotateRect(ImageToIntRect(m_cropRect), centre, degrees);
  m_cropRect = CRect(crop.left - bounds.left, crop.top - bounds.top, crop.right - bounds.left,
                     crop.bottom - bounds.top);
  m_image->Rotate(degrees);
  InvalidateCache();
  if (m_hWnd) {
    UpdateScrollBars();
    SendNotifyToParent(this, kNotifyRotated, 0);
    Invalidate(FALSE);
  }
}

// ---- Scroll bars ----

void CImageCtrl::UpdateScrollBars() {
  if (!m_hWnd) return;
  if (!m_zoomMode || !HasImage()) {
    ShowScrollBar(SB_BOTH, FALSE);
    return;
  }
  const CSize size = ImageSize();
  const int dw = int(int64_t(size.cx) * m_scale / 10000);
  const int dh = int(int64_t(size.cy) * m_scale / 10000);
  // Vertical first: its bar narrows the client area the horizontal one
  // is measured against. The client area is read again after a bar shows.
  auto fit = [this](int bar, int displayed) {
    CRect client;
    GetClientRect(&client);
    const bool vertical = bar == SB_VERT;
    if (displayed > (vertical ? client.Height() : client.Width())) {
      ShowScrollBar(bar, m_showScrollBars);
      GetClientRect(&client);
      // The range is set even if the bars are not to be shown, because ImageRect takes the
      // picture's offset from the scroll positions.
      SetScrollRangeAndPage(this, bar, 0, displayed, TRUE, UINT(vertical ? client.Height() : client.Width()));
    } else {
      ShowScrollBar(bar, FALSE);
    }
  };
  fit(SB_VERT, dh);
  fit(SB_HORZ, dw);
}

// Scrolls through the same message as the bars do. The message holds 16 bits, so 70000 would
// arrive as 4464; the full position travels in m_ownScrollPosition, valid only during this
// synchronous send. Callers may pass a position out of range, since Scroll clamps it.
void CImageCtrl::ScrollTo(int bar, int position) {
  m_ownScroll = true;
  m_ownScrollPosition = position;
  SendMessage(bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position & 0xFFFF), 0);
  m_ownScroll = false;
}

void CImageCtrl::OnHScroll(UINT code, UINT position, HWND) { Scroll(SB_HORZ, code, int(position)); }
void CImageCtrl::OnVScroll(UINT code, UINT position, HWND) { Scroll(SB_VERT, code, int(position)); }

// Does nothing when the picture fits in this direction or the position would not change, so the
// parent is notified of real movement only.
void CImageCtrl::Scroll(int bar, UINT code, int position) {
  if (!m_zoomMode || !HasImage()) return;
  CRect client;
  GetClientRect(&client);
  const CSize displayed = DisplayedSize();
  const bool horizontal = bar == SB_HORZ;
  const int extent = horizontal ? client.Width() : client.Height();
  if ((horizontal ? displayed.cx : displayed.cy) <= extent) return;
  const int line = horizontal ? m_hLineStep : m_vLineStep;
  const int old = GetScrollPos(bar);
  const int limit = GetScrollLimit(bar);
  int wanted;
  switch (code) {
    case SB_LINEUP: wanted = old - line; break;
    case SB_LINEDOWN: wanted = old + line; break;
    case SB_PAGEUP: wanted = old - extent; break;
    case SB_PAGEDOWN: wanted = old + extent; break;
    case SB_TOP: wanted = 0; break;
    case SB_BOTTOM: wanted = limit; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      if (m_ownScroll) {
        wanted = m_ownScrollPosition;
      } else {
        // The message carries 16 bits; a deep zoom scrolls further, so the
        // bar's own 32-bit track position is read while it is dragged.
        SCROLLINFO info = {};
        info.cbSize = sizeof(info);
        GetScrollInfo(bar, &info, SIF_TRACKPOS | SIF_RANGE);
        wanted = info.nMax > 0xFFFF ? info.nTrackPos : position;
      }
      break;
    }
    default:
      return;  // SB_ENDSCROLL among them: the position stays
  }
  wanted = std::max(0, std::min(wanted, limit));
  if (wanted == old) return;
  DashPause pause(this);
  EraseOutline();
  // The content moves against the position: going from 100 to 130 shifts it by -30.
  const int delta = old - wanted;
  if (horizontal) {
    ScrollWindow(delta, 0, nullptr, &client);
  } else {
    ScrollWindow(0, delta);
  }
  // This comes after EraseOutline, since the outline's place depends on the scroll position.
  SetScrollPosition(this, bar, wanted, TRUE);
  // The outline is XOR: the strip is painted without it, then it is drawn
  // whole once.
  m_holdOutline = true;
  UpdateWindow();
  m_holdOutline = false;
  DrawOutlineNow();
  SendNotifyToParent(this, horizontal ? kNotifyHScroll : kNotifyVScroll, 0);
}

void CImageCtrl::OnSize(UINT, int cx, int cy) {
  // A window squeezed to a sliver (a skin still being applied) keeps the
  // picture where it was.
  if (m_minLayoutExtent > 0 && (cx < m_minLayoutExtent || cy < m_minLayoutExtent)) return;
  m_layoutClient = CRect(0, 0, cx, cy);
  m_layoutKnown = true;
  // In zoom mode the displayed size follows from the scale alone, so the stretched copy stays
  // usable after a resize.
  if (!m_zoomMode) InvalidateCache();
  UpdateScrollBars();
}

void CImageCtrl::OnShowWindow(BOOL show, UINT) {
  Default();
  if (show) {
    SetTimer(kDashTimer, kDashPeriodMs);
    m_dashTimerRunning = true;
  } else {
    KillTimer(kDashTimer);
    m_dashTimerRunning = false;
  }
}

// ---- Zoom ----

bool CImageCtrl::ReverseKeyDown() const { return m_reverseKey && (::GetKeyState(m_reverseKey) & 0x80); }
bool CImageCtrl::SquareKeyDown() const { return m_squareKey && (::GetKeyState(m_squareKey) & 0x80); }

// Tells whether the next step stays within m_zoomMin and m_zoomMax; r reverses the tool's
// direction. With m_scale 10000 and a step of 25 percent, step is 2500, so kZoomStep leads to
// 12500, or to 7500 reversed. The sums use 64 bits, so doubling a large scale cannot overflow
// before it is compared. ZoomAt computes the same steps, and the two switches have to stay in
// agreement.
bool CImageCtrl::ZoomPossible(bool r) const {
  const int64_t step = int64_t(m_zoomStepPercent) * 100;
  const int64_t s = m_scale;
  switch (m_tool) {
    case kZoomStep: return r ? s - step >= m_zoomMin : s + step <= m_zoomMax;
    case kZoomDouble: return r ? s / 2 >= m_zoomMin : s * 2 <= m_zoomMax;
    case kZoomOutStep: return r ? s + step <= m_zoomMax : s - step >= m_zoomMin;
    case kZoomHalf: return r ? s * 2 <= m_zoomMax : s / 2 >= m_zoomMin;
    default: return false;
  }
}

void CImageCtrl::ZoomAt(CPoint point) {
  if (!m_zoomMode || !ImageRect().PtInRect(point)) return;
  const bool r = ReverseKeyDown();
  if (!ZoomPossible(r)) return;
  const int32_t step = m_zoomStepPercent * 100;
  int32_t scale = m_scale;
  switch (m_tool) {
    case kZoomStep: scale = r ? scale - step : scale + step; break;
    case kZoomDouble: scale = r ? scale / 2 : scale * 2; break;
    case kZoomOutStep: scale = r ? scale + step : scale - step; break;
    case kZoomHalf: scale = r ? scale * 2 : scale / 2; break;
    default: return;
  }
  POINT anchor;
  ClientToImage(point.x, point.y, &anchor);
  // These are read before UpdateScrollBars sets new ranges, and the drift of the anchor is added
  // to them as in SetScale.
  const int oldH = GetScrollPos(SB_HORZ), oldV = GetScrollPos(SB_VERT);
  DashPause pause(this);
  EraseOutline();
  m_scale = scale;
  InvalidateCache();
  UpdateScrollBars();
  Invalidate(FALSE);
  // The image point under the mouse stays under it.
  POINT moved;
  ImageToClient(anchor.x, anchor.y, &moved);
  ScrollTo(SB_HORZ, oldH + moved.x - point.x);
  ScrollTo(SB_VERT, oldV + moved.y - point.y);
}

// ---- Mouse ----

bool CImageCtrl::HitTestCrop(CPoint point, int32_t* zone) const {
  if (m_cropRect.IsRectEmpty()) {
    *zone = 0;
    return true;
  }
  const CRect r = ImageRectToClient(m_cropRect);
  if (!r.PtInRect(point)) return false;
  *zone = kZoneInside;
  // The grab areas straddle the edges, but a point outside the rectangle has already been turned
  // away, so only their inner half counts: with the left edge at 100, x from 100 to 104 grabs it.
  if (!m_allowResize) return true;
  auto square = [](int x, int y) { return CRect(x - kGrab, y - kGrab, x + kGrab, y + kGrab); };
  struct Test {
    CRect area;
    int32_t zone;
  };
  const Test tests[8] = {
      {square(r.right, r.bottom), kZoneBottomRight},
      {CRect(r.left - kGrab, r.top + kGrab, r.left + kGrab, r.bottom - kGrab), kZoneLeft},
      {square(r.left, r.top), kZoneTopLeft},
      {CRect(r.left + kGrab, r.top - kGrab, r.right - kGrab, r.top + kGrab), kZoneTop},
      {square(r.right, r.top), kZoneTopRight},
      {CRect(r.right - kGrab, r.top + kGrab, r.right + kGrab, r.bottom - kGrab), kZoneRight},
      {CRect(r.left + kGrab, r.bottom - kGrab, r.right - kGrab, r.bottom + kGrab), kZoneBottom},
      {square(r.left, r.bottom), kZoneBottomLeft},
  };
  // The first match wins, which matters when the areas overlap on a small rectangle: on one from 0
  // to 8 in both directions, the point 4, 4 grabs the bottom right corner.
  for (const Test& t : tests) {
    if (t.area.PtInRect(point)) {
      *zone = t.zone;
      break;
    }
  }
  return true;
}

void CImageCtrl::OnLButtonDown(UINT, CPoint point) {
  // The state of the press is stored before the parent is notified, so a handler can already ask
  // GetDownImagePoint. The tracking later measures from these values.
  m_downPoint = point;
  POINT image;
  m_downInsideImage = ClientToImage(point.x, point.y, &image) ? 1 : 0;
  m_downImagePoint = image;
  m_lastImagePoint = image;
  m_downCropRect = m_cropRect;
  SendNotifyToParent(this, kNotifyButtonDown, 0);
  switch (m_tool) {
    case kPointerPan:
      if (m_zoomMode && HasImage()) {
        m_panning = 1;
        SetCapture();
        SendNotifyToParent(this, kNotifyPanStart, 0);
      }
      break;
    case kZoomStep:
    case kZoomDouble:
    case kZoomOutStep:
    case kZoomHalf:
      ZoomAt(point);
      break;
    case kCrop: {
      m_hitZone = 0;
      int32_t zone = 0;
      if (!HitTestCrop(point, &zone)) {
        CRect client;
        GetClientRect(&client);
        const CRect placed = ImageRect();
        CRect visible;
        ::IntersectRect(&visible, &placed, &client);
        if (m_allowCreate && visible.PtInRect(point)) {
          m_creating = 1;
          SetCapture();
        }
      } else if (zone == kZoneInside) {
        m_hitZone = zone;
        m_moving = 1;
        SetCapture();
      } else {
        // Zone 0 of an empty crop rectangle comes here too. TrackCrop sees m_hitZone 0 and pulls a
        // new rectangle from the press point instead of moving edges.
        m_hitZone = zone;
        m_resizing = 1;
        SetCapture();
      }
      break;
    }
    default:
      break;
  }
}

bool CImageCtrl::GetDownImagePoint(POINT* point) const {
  *point = m_downImagePoint;
  return m_downInsideImage != 0;
}

void CImageCtrl::OnLButtonDblClk(UINT, CPoint point) {
  SendNotifyToParent(this, kNotifyDoubleClick, 0);
  // Windows sends the second press of a quick pair as a double click, not as another button down,
  // so without this every second fast click would be lost to the zoom tools.
  if (m_tool == kZoomStep || m_tool == kZoomDouble || m_tool == kZoomOutStep || m_tool == kZoomHalf) {
    ZoomAt(point);
  }
}

void CImageCtrl::OnMouseMove(UINT, CPoint point) {
  if (m_hoverNotify) {
    m_hovering = 1;
    SendNotifyToParent(this, kNotifyHover, 0);
  }
  if (m_panning) {
    POINT current;
    ClientToImage(point.x, point.y, &current);
    // The image distance is turned back into displayed pixels: at scale 20000, a mouse 10 pixels
    // to the left is 5 image pixels away, and the view scrolls by 10. m_lastImagePoint stays the
    // point pressed, because the scroll brings it back under the mouse.
    const int64_t dx = int64_t(m_scale) * (m_lastImagePoint.x - current.x) / 10000;
    const int64_t dy = int64_t(m_scale) * (m_lastImagePoint.y - current.y) / 10000;
    ScrollTo(SB_HORZ, GetScrollPos(SB_HORZ) + int(dx));
    ScrollTo(SB_VERT, GetScrollPos(SB_VERT) + int(dy));
    return;
  }
  if (m_moving || m_resizing || m_creating) TrackCrop(point);
}

// Scrolls one line step per call when the mouse is on or past an edge of the client area; no timer
// repeats it. The outline has to be erased already. The crop rectangle is emptied meanwhile, so
// neither Scroll nor the repaint draws an outline, and the caller draws it afterwards.
void CImageCtrl::AutoScroll(CPoint point) {
  const CSize displayed = DisplayedSize();
  CRect client;
  GetClientRect(&client);
  if (!m_zoomMode || (displayed.cx <= client.Width() && displayed.cy <= client.Height())) return;
  const CRect saved = m_cropRect;
  m_cropRect = CRect();
  if (point.x <= client.left) ScrollTo(SB_HORZ, GetScrollPos(SB_HORZ) - m_hLineStep);
  if (point.x >= client.right) ScrollTo(SB_HORZ, GetScrollPos(SB_HORZ) + m_hLineStep);
  if (point.y <= client.top) ScrollTo(SB_VERT, GetScrollPos(SB_VERT) - m_vLineStep);
  if (point.y >= client.bottom) ScrollTo(SB_VERT, GetScrollPos(SB_VERT) + m_vLineStep);
  UpdateWindow();
  m_cropRect = saved;
}

// Makes the rectangle square. In zone 0, a new rectangle not yet normalized, the longer side is
// cut to the shorter one in the direction of the mouse: 10, 10 to 50, 30 ends at 30, 30. When a
// side is dragged, its distance from the opposite side is set to the other dimension.
void CImageCtrl::ApplySquareRule(CRect& r, int32_t zone, POINT down, POINT current) const {
  const int w = std::abs(r.Width()), h = std::abs(r.Height());
  if (zone == 0) {
    if (h >= w) {
      r.bottom = r.top + (current.y >= down.y ? w : -w);
    } else {
      r.right = r.left + (current.x >= down.x ? h : -h);
    }
    return;
  }
  switch (zone) {
    case kZoneLeft: r.left = r.right - h; return;
    case kZoneRight: r.right = r.left + h; return;
    case kZoneTop: r.top = r.bottom - w; return;
    case kZoneBottom: r.bottom = r.top + w; return;
    default: break;
  }
  if (!(zone & 0x10000)) return;  // the inside zone stays
  // At a corner the longer side is cut, and only edges named in the zone move, so the opposite
  // corner stays put. The bits 0x1000, 0x100, 0x10 and 0x1 stand for left, top, right and bottom,
  // as in TrackCrop.
  if (w > h) {
    if (zone & 0x1000) r.left = r.right - h;
    if (zone & 0x10) r.right = r.left + h;
  } else {
    if (zone & 0x100) r.top = r.bottom - w;
    if (zone & 0x1) r.bottom = r.top + w;
  }
}

void CImageCtrl::TrackCrop(CPoint point) {
  POINT current;
  ClientToImage(point.x, point.y, &current);
  // When zoomed in, many mouse moves stay on one image pixel and would only make the outline
  // flicker.
  if (CPoint(current) == m_lastImagePoint) return;
  DashPause pause(this);
  EraseOutline();
  const CSize size = ImageSize();
  if (m_moving) {
    AutoScroll(point);
    // Each move starts from the rectangle at the press, so being pushed back at an edge does not
    // add up. In an image 100 wide, 10 to 60 dragged by 70 is 80 to 130 and is pushed back to 50
    // to 100.
    CRect r = m_downCropRect;
    r.OffsetRect(current.x - m_downImagePoint.x, current.y - m_downImagePoint.y);
    // Pushed back inside without changing its size.
    if (r.left < 0) r.OffsetRect(-r.left, 0);
    if (r.right > size.cx) r.OffsetRect(size.cx - r.right, 0);
    if (r.top < 0) r.OffsetRect(0, -r.top);
    if (r.bottom > size.cy) r.OffsetRect(0, size.cy - r.bottom);
    if (r != m_cropRect) {
      m_cropRect = r;
      m_lastImagePoint = current;
    }
    // The parameter points at the live member, not at a copy, and it is sent before the outline is
    // drawn.
    SendNotifyToParent(this, kNotifyCropChanging, reinterpret_cast<LPARAM>(&m_cropRect));
    DrawOutlineNow();
    return;
  }
  const CRect before = m_cropRect;
  CRect r;
  if (m_resizing && m_hitZone != 0) {
    r = m_downCropRect;
    // The dragged edge stops at the minimum distance from the opposite one: with right at 100 and
    // a minimum of 20, left goes no further than 80. The edges cannot cross.
    if (m_hitZone & 0x1000) r.left = std::min(LONG(current.x), r.right - m_minCropWidth);
    if (m_hitZone & 0x100) r.top = std::min(LONG(current.y), r.bottom - m_minCropHeight);
    if (m_hitZone & 0x10) r.right = std::max(LONG(current.x), r.left + m_minCropWidth);
    if (m_hitZone & 0x1) r.bottom = std::max(LONG(current.y), r.top + m_minCropHeight);
    if (SquareKeyDown()) ApplySquareRule(r, m_hitZone, m_downImagePoint, current);
    r.NormalizeRect();
  } else {
    r = CRect(m_downImagePoint.x, m_downImagePoint.y, current.x, current.y);
    if (SquareKeyDown()) ApplySquareRule(r, 0, m_downImagePoint, current);
    r.NormalizeRect();
    // A new rectangle that is too small grows away from the press point, towards the mouse. With a
    // minimum of 10 and a press at 50, a mouse at 53 gives 50 to 60 and one at 47 gives 40 to 50.
    if (r.Width() < m_minCropWidth) {
      if (current.x > m_downImagePoint.x) {
        r.right = r.left + m_minCropWidth;
      } else {
        r.left = r.right - m_minCropWidth;
      }
    }
    if (r.Height() < m_minCropHeight) {
      if (current.y > m_downImagePoint.y) {
        r.bottom = r.top + m_minCropHeight;
      } else {
        r.top = r.bottom - m_minCropHeight;
      }
    }
  }
  // Cut to the image, not shifted.
  if (HasImage()) {
    // The cut comes after the minimum size and wins over it: in an image 100 wide, 98 to 108 ends
    // as 98 to 100.
    r.left = std::max(r.left, LONG(0));
    r.top = std::max(r.top, LONG(0));
    r.right = std::min(r.right, LONG(size.cx));
    r.bottom = std::min(r.bottom, LONG(size.cy));
    m_cropRect = r;
  } else {
    m_cropRect = CRect();
  }
  AutoScroll(point);
  if (m_cropRect != before) SendNotifyToParent(this, kNotifyCropChanging, reinterpret_cast<LPARAM>(&m_cropRect));
  // A handler of the notification may have drawn the outline already, by calling SetCropRect for
  // instance; drawing it once more would remove it.
  if (!m_frameDrawn) DrawOutlineNow();
  if (m_creating) m_lastImagePoint = current;
}

void CImageCtrl::EndTracking() {
  if (!(m_moving || m_resizing || m_creating)) return;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  if (m_creating) {
    EraseOutline();
    DrawOutlineNow();
  }
  // Cleared before the parent is told, so a handler finds no drag in progress.
  m_moving = m_resizing = m_creating = 0;
  SendNotifyToParent(this, kNotifyCropDone, reinterpret_cast<LPARAM>(&m_cropRect));
}

void CImageCtrl::OnLButtonUp(UINT, CPoint) {
  if (m_moving || m_resizing || m_creating) {
    EndTracking();
  } else if (m_panning) {
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    m_panning = 0;
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    SendNotifyToParent(this, kNotifyPanEnd, 0);
  } else {
    Default();
  }
}

// ---- Cursor ----

void CImageCtrl::SetCursorId(int32_t id, UINT code) {
  // An id of -1 means no cursor is set: the current one stays and the parent hears nothing.
  if (id == -1) return;
  HCURSOR cursor = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
  if (cursor) ::SetCursor(cursor);
  SendNotifyToParent(this, code, 0);
}

// The notification follows the change, so a cursor the parent sets in its handler is the one that
// remains.
void CImageCtrl::SetSystemCursor(LPCSTR id, UINT code) {
  ::SetCursor(::LoadCursorA(nullptr, id));
  SendNotifyToParent(this, code, 0);
}

// Reads the mouse position itself instead of taking it from a message, because the timers call
// this as well.
void CImageCtrl::UpdateCursor() {
  POINT screen;
  ::GetCursorPos(&screen);
  CPoint point = screen;
  ScreenToClient(&point);
  CRect client;
  GetClientRect(&client);
  if (!client.PtInRect(point)) {
    SetSystemCursor(IDC_ARROW, kNotifyCursorArrow);
    return;
  }
  const CRect placed = ImageRect();
  CRect visible;
  ::IntersectRect(&visible, &placed, &client);
  const bool overImage = visible.PtInRect(point);
  switch (m_tool) {
    case kPointer:
    case kPointerPan:
      if (overImage && m_toolCursorId != -1) {
        SetCursorId(m_toolCursorId, kNotifyCursorTool);
      } else {
        SetSystemCursor(IDC_ARROW, kNotifyCursorArrow);
      }
      break;
    case kCrop: {
      int32_t zone = 0;
      if (HitTestCrop(point, &zone)) {
        static const struct {
          int32_t zone;
          LPCSTR cursor;
        } kZoneCursors[] = {{kZoneLeft, IDC_SIZEWE},       {kZoneRight, IDC_SIZEWE},
                            {kZoneTop, IDC_SIZENS},        {kZoneBottom, IDC_SIZENS},
                            {kZoneTopLeft, IDC_SIZENWSE},  {kZoneBottomRight, IDC_SIZENWSE},
                            {kZoneTopRight, IDC_SIZENESW}, {kZoneBottomLeft, IDC_SIZENESW}};
        const CSize size = ImageSize();
        if (zone == kZoneInside) {
          // A crop covering the whole image has no room to move, so the arrow is shown instead of
          // the move cursor.
          if (m_cropRect == CRect(0, 0, size.cx, size.cy)) {
            SetSystemCursor(IDC_ARROW, kNotifyCursorSize);
          } else {
            SetSystemCursor(IDC_SIZEALL, kNotifyCursorMove);
          }
          break;
        }
        LPCSTR cursor = IDC_ARROW;  // zone 0 of an empty crop rectangle
        for (const auto& entry : kZoneCursors) {
          if (entry.zone == zone) cursor = entry.cursor;
        }
        SetSystemCursor(cursor, kNotifyCursorSize);
      } else if (overImage && m_allowCreate && m_toolCursorId != -1) {
        SetCursorId(m_toolCursorId, kNotifyCursorCreate);
      } else {
        SetSystemCursor(IDC_ARROW, kNotifyCursorArrow);
      }
      break;
    }
    case kZoomStep:
    case kZoomDouble:
    case kZoomOutStep:
    case kZoomHalf: {
      if (!overImage) {
        SetSystemCursor(IDC_ARROW, kNotifyCursorArrow);
        break;
      }
      const bool reversed = ReverseKeyDown();
      // The same test decides in ZoomAt, so the limit cursor appears exactly where a click would
      // not zoom.
      if (!ZoomPossible(reversed)) {
        SetCursorId(m_limitCursorId, kNotifyCursorLimit);
      } else if (reversed) {
        SetCursorId(m_ctrlCursorId, kNotifyCursorReverse);
      } else {
        SetCursorId(m_toolCursorId, kNotifyCursorTool);
      }
      break;
    }
    default:
      break;
  }
}

BOOL CImageCtrl::OnSetCursor(HWND window, UINT hitTest, UINT message) {
  if (m_plainCursor) {
    if (!IsWindowVisible() || window != m_hWnd) return CWnd::OnSetCursor(window, hitTest, message);
    ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
    if (hitTest == HTCLIENT) SendNotifyToParent(this, kNotifyCursorTool, 0);
    return TRUE;
  }
  if (window != m_hWnd || hitTest != HTCLIENT) return CWnd::OnSetCursor(window, hitTest, message);
  // Tools numbered above kZoomHalf keep the default cursor, so a tool's place in the numbering
  // matters here.
  if (m_tool > kZoomHalf) return CWnd::OnSetCursor(window, hitTest, message);
  UpdateCursor();
  return TRUE;
}

// ---- Timers ----

void CImageCtrl::OnTimer(UINT_PTR id) {
  if (id == kDashTimer) {
    if (!m_cropRect.IsRectEmpty() && m_frameAnimated && HasImage() && IsWindowVisible()) {
      CClientDC dc(this);
      // The old dashes are removed at the old phase before the phase moves on; the other way round
      // both sets would stay on screen.
      if (m_frameDrawn) DrawOutline(&dc, m_dashPhase);
      m_dashPhase = (m_dashPhase + 1) % kDashPeriod;
      DrawOutline(&dc, m_dashPhase);
      m_frameDrawn = 1;
    }
    if (m_hovering) {
      POINT screen;
      ::GetCursorPos(&screen);
      CPoint point = screen;
      ScreenToClient(&point);
      CRect client;
      GetClientRect(&client);
      // Leaving is found by polling: a mouse over another window sends no moves here.
      // WindowFromPoint also catches a window lying on top of this one.
      if (::WindowFromPoint(screen) != m_hWnd || !client.PtInRect(point)) {
        m_hovering = 0;
        SendNotifyToParent(this, kNotifyLeave, 0);
      }
      UpdateCursor();
    }
  } else if (id == kKeyTimer) {
    int32_t state = ReverseKeyDown() ? 1 : 0;
    if (state != m_lastReverseKeyState) {
      m_lastReverseKeyState = state;
      UpdateCursor();
    }
  } else {
    Default();
  }
}

// ---- Painting ----

void CImageCtrl::DrawOutline(CDC* dc, int32_t phase) {
  const CRect r = ImageRectToClient(m_cropRect);
  int saved = dc->SaveDC();
  // With a black pen this mode inverts what is on screen, so the outline shows on light and dark
  // pictures alike. Removing it takes the same rectangle, scale, scroll position, style and phase.
  dc->SetROP2(R2_NOTXORPEN);
  CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
  CPenSelector select(dc, &pen);
  if (!m_frameAnimated) {
    // LineTo leaves out its end point, so each corner is inverted just once; twice would leave a
    // hole there.
    dc->MoveTo(r.left, r.top);
    dc->LineTo(r.right - 1, r.top);
    dc->LineTo(r.right - 1, r.bottom - 1);
    dc->LineTo(r.left, r.bottom - 1);
    dc->LineTo(r.left, r.top);
  } else {
    // Dashes of 4 with gaps of 4, the first starting phase pixels in; the
    // edge's end point is not drawn, as with LineTo.
    auto edge = [&](int x0, int y0, int x1, int y1) {
      const bool horizontal = y0 == y1;
      const int length = horizontal ? x1 - x0 : y1 - y0;
      // With phase 3 and length 20 the dashes cover 3 to 7, 11 to 15 and 19 to 20, the last one
      // cut at the edge's end.
      for (int start = phase; start < length; start += kDashPeriod) {
        const int end = std::min(start + kDash, length);
        if (horizontal) {
          dc->MoveTo(x0 + start, y0);
          dc->LineTo(x0 + end, y0);
        } else {
          dc->MoveTo(x0, y0 + start);
          dc->LineTo(x0, y0 + end);
        }
      }
    };
    edge(r.left, r.top, r.right, r.top);
    // For a crop one pixel high on screen the bottom edge lies on the top edge, and drawing both
    // would cancel them out.
    if (r.bottom - 1 != r.top) edge(r.left, r.bottom - 1, r.right, r.bottom - 1);
    edge(r.left, r.top, r.left, r.bottom);
    if (r.right - 1 != r.left) edge(r.right - 1, r.top, r.right - 1, r.bottom - 1);
  }
  dc->RestoreDC(saved);
}

// Draws without looking at m_frameDrawn, so the caller has to make sure that no outline is on
// screen.
void CImageCtrl::DrawOutlineNow() {
  if (!m_hWnd || !IsWindowVisible() || m_cropRect.IsRectEmpty() || !HasImage()) return;
  CClientDC dc(this);
  DrawOutline(&dc, m_dashPhase);
  m_frameDrawn = 1;
}

// Has to run before anything the outline's place or look depends on is changed, otherwise it
// inverts other pixels and leaves both traces. A second call in a row does nothing.
void CImageCtrl::EraseOutline() {
  if (!m_frameDrawn || !m_hWnd) return;
  CClientDC dc(this);
  DrawOutline(&dc, m_dashPhase);
  m_frameDrawn = 0;
}

// Returns false if no stretched copy is kept or it cannot be made, and PaintContent then draws
// from the bitmap itself.
bool CImageCtrl::EnsureCache(CDC* dc, CSize displayed) {
  // Only a reduced view is kept: stretching a whole bitmap down costs what
  // the bitmap holds, while an enlarged view draws just the few source
  // pixels it shows, faster than a copy of the enlarged whole could be made.
  const CSize size = ImageSize();
  if (displayed.cx >= size.cx || displayed.cy >= size.cy) return false;
  if (int64_t(displayed.cx) * displayed.cy > kCachePixelLimit || displayed.cx <= 0 || displayed.cy <= 0) {
    return false;
  }
  // The copy is recognized by its size alone, so each change of the image's pixels has to call
  // InvalidateCache, as flipping and rotating do.
  if (m_cacheValid && m_cacheSize == displayed && m_cache.m_hObject) return true;
  m_cache.DeleteObject();
  if (!m_cache.CreateCompatibleBitmap(dc, displayed.cx, displayed.cy)) return false;
  CCreatedDC memory;
  if (!memory.CreateCompatibleDC(dc)) return false;
  CBitmapSelector select(&memory, m_cache);
  m_image->Draw(memory.m_hDC, CRect(0, 0, size.cx, size.cy), CRect(0, 0, displayed.cx, displayed.cy), nullptr,
                FALSE);
  m_cacheSize = displayed;
  m_cacheValid = true;
  return true;
}

void CImageCtrl::PaintContent(CDC* dc) {
  SendNotifyToParent(this, kNotifyPaint, 0);
  CRect client;
  GetClientRect(&client);
  int saved = dc->SaveDC();
  if (HasImage()) {
    const CRect placed = ImageRect();
    // Only the part to be painted is drawn: a repaint of a strip (a scroll,
    // an outline) converts no more of the bitmap than the strip shows.
    CRect clip;
    if (dc->GetClipBox(&clip) == ERROR) clip = client;
    CRect visible;
    if (::IntersectRect(&visible, &placed, &client) && ::IntersectRect(&visible, &visible, &clip)) {
      // The area grows by at least one image pixel on screen, 4 client pixels at scale 40000, so
      // that rounding to image pixels and back leaves no uncovered seam at the clip's edge.
      const int grow = std::max(1, m_scale / 10000);
      visible.InflateRect(grow, grow);
      RECT source;
      if (ClientRectToImage(visible, &source)) {
        // Converted back from whole image pixels, so that source and destination cover the same
        // part of the picture.
        CRect destination = ImageRectToClient(source);
        if (EnsureCache(dc, placed.Size())) {
          CCreatedDC memory;
          memory.CreateCompatibleDC(dc);
          CBitmapSelector select(&memory, m_cache);
          dc->BitBlt(destination.left, destination.top, destination.Width(), destination.Height(), &memory,
                     destination.left - placed.left, destination.top - placed.top, SRCCOPY);
        } else if (destination.Width() == source.right - source.left &&
                   destination.Height() == source.bottom - source.top && m_image->GetPalette() == nullptr &&
                   !m_image->DrawsDithered(dc->GetDeviceCaps(BITSPIXEL) * dc->GetDeviceCaps(PLANES), FALSE)) {
          // At its own size the part shown is copied straight from the
          // bitmap, no stretching machinery in between.
          CCreatedDC memory;
          memory.CreateCompatibleDC(dc);
          CBitmapSelector select(&memory, *m_image);
          dc->BitBlt(destination.left, destination.top, destination.Width(), destination.Height(), &memory,
                     source.left, source.top, SRCCOPY);
        } else {
          m_image->Draw(dc->m_hDC, source, destination, nullptr, FALSE);
        }
        // The background fill below then skips the picture, which avoids the flicker of painting
        // it over.
        dc->ExcludeClipRect(destination);
      }
    }
  }
  dc->FillSolidRect(&client, m_backgroundColor);
  if (m_overlay) {
    // The picture is still left out of the clip region: the owner's drawing
    // lands on the background around it.
    CRect inner = client;
    inner.DeflateRect(1, 1);
    CRect displayed;
    const CRect placed = ImageRect();
    ::IntersectRect(&displayed, &placed, &client);
    m_overlay(dc, inner, m_image, GetVisibleImageRect(), displayed, m_overlayUser, m_overlayExtra);
  }
  // This also lifts the exclusion of the picture, without which the outline below would be clipped
  // away.
  dc->RestoreDC(saved);
  m_frameDrawn = 0;
  if (!m_holdOutline && IsWindowVisible() && !m_cropRect.IsRectEmpty() && HasImage()) {
    DrawOutline(dc, m_dashPhase);
    m_frameDrawn = 1;
  }
}
