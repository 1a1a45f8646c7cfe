/*
 * Implements the slider's value rules, its mouse dragging and its painting. Range, marker
 * positions and gap are shared state: setters and drags store a raw value first, then run
 * ApplyBlackRule, ApplyWhiteRule or both, which bring the other values into line and request a
 * repaint. A press picks the tracked marker, moves pull it while the slider holds the capture, and
 * the release lets it go; the parent hears of pulls and of the release. ValueToX and XToValue
 * convert between values and client pixels.
 */
#include "SmallControls.h"

#include "CDC.h"
#include "CString.h"
#include "Scopes.h"

namespace {

// The track stops this far inside the client area on each side, so a marker
// at either end is drawn whole.
constexpr int kTrackInset = 6;
// These numbers also index m_icons and travel to the parent as notification data, so SetIcons and
// PaintContent depend on them.
enum Marker { kBlack = 0, kMiddle = 1, kWhite = 2 };

}  // namespace

BEGIN_MESSAGE_MAP(CLevelSlider, CCustomControl)
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CLevelSlider::~CLevelSlider() = default;

BOOL CLevelSlider::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControlWindow(this, style, rect, parent, id);
}

void CLevelSlider::SetValues(int32_t rangeMin, int32_t rangeMax, int32_t black, int32_t white, int32_t middle) {
  if (!OnOwnThread()) {
    RunOnOwnThread([=] { SetValues(rangeMin, rangeMax, black, white, middle); });
    return;
  }
  m_rangeMin = rangeMin;
  m_rangeMax = rangeMax;
  m_blackPos = black;
  m_whitePos = white;
  m_midPos = middle;
  ApplyBlackRule();
  ApplyWhiteRule();
}

void CLevelSlider::SetBlack(int32_t value) {
  m_blackPos = value;
  ApplyBlackRule();
}

void CLevelSlider::SetWhite(int32_t value) {
  m_whitePos = value;
  ApplyWhiteRule();
}

void CLevelSlider::SetMiddle(int32_t value) {
  m_midPos = value;
  // Black's rule lifts the middle to the gap above black, then white's lowers it to the gap below
  // white. With black 0, white 100 and a gap of 2, a middle of 1 becomes 2 and one of 99 becomes
  // 98.
  ApplyBlackRule();
  ApplyWhiteRule();
}

void CLevelSlider::ApplyBlackRule() {
  const int32_t g = m_minGap;
  if (m_rangeMax < m_rangeMin + g) m_rangeMin = m_rangeMax - g;
  if (m_blackPos < m_rangeMin) m_blackPos = m_rangeMin;
  // Black yields to white here: with black 60, white 50 and a gap of 2, black falls back to 48.
  // The middle is tested afterwards because it must follow black's final place.
  if (m_whitePos < m_blackPos + g) m_blackPos = m_whitePos - g;
  if (m_midPos < m_blackPos + g) m_midPos = m_blackPos + g;
  if (m_hWnd) Invalidate(FALSE);
}

void CLevelSlider::ApplyWhiteRule() {
  const int32_t g = m_minGap;
  if (m_rangeMax - g < m_rangeMin) m_rangeMax = m_rangeMin + g;
  if (m_whitePos > m_rangeMax) m_whitePos = m_rangeMax;
  // The mirror case, where white yields to black: with black 60, white 50 and a gap of 2, white
  // becomes 62.
  if (m_whitePos - g < m_blackPos) m_whitePos = m_blackPos + g;
  if (m_whitePos - g < m_midPos) m_midPos = m_whitePos - g;
  if (m_hWnd) Invalidate(FALSE);
}

void CLevelSlider::SetMarkerVisibility(BOOL black, BOOL middle, BOOL white) {
  m_showBlack = black ? 1 : 0;
  m_showMid = middle ? 1 : 0;
  m_showWhite = white ? 1 : 0;
  if (m_hWnd) Invalidate(FALSE);
}

void CLevelSlider::SetIcons(UINT blackId, UINT middleId, UINT whiteId) {
  const UINT ids[3] = {blackId, middleId, whiteId};
  for (int i = 0; i < 3; ++i) m_icons[i] = LoadKeptIcon(ids[i], 0);
  if (m_hWnd) Invalidate(FALSE);
}

CRect CLevelSlider::Track() const {
  CRect client;
  GetClientRect(&client);
  client.DeflateRect(kTrackInset, 0);
  return client;
}

int CLevelSlider::ValueToX(int32_t value) const {
  CRect track = Track();
  int32_t span = m_rangeMax - m_rangeMin;
  // An empty range would divide by zero below, so its values map to the left end.
  if (span == 0) return track.left;
  return track.left + int(int64_t(track.Width()) * (value - m_rangeMin) / span);
}

int32_t CLevelSlider::XToValue(int x) const {
  CRect track = Track();
  // The two end tests clamp a drag beyond the track. They also catch a track with no width, so the
  // division below never meets a zero.
  if (x <= track.left) return m_rangeMin;
  if (x >= track.right) return m_rangeMax;
  return m_rangeMin + int32_t(int64_t(x - track.left) * (m_rangeMax - m_rangeMin) / track.Width());
}

CRect CLevelSlider::MarkerRect(int32_t value) const {
  int x = ValueToX(value);
  // x - 6 .. x + 7 and 0 .. 7, both ends included.
  return CRect(x - 6, 0, x + 8, 8);
}

void CLevelSlider::OnLButtonDown(UINT, CPoint point) {
  struct Candidate {
    int marker;
    int32_t show;
    int32_t value;
  };
  // The order in which markers are tested: white sits on top.
  const Candidate order[3] = {{kWhite, m_showWhite, m_whitePos},
                              {kBlack, m_showBlack, m_blackPos},
                              {kMiddle, m_showMid, m_midPos}};
  m_trackedMarker = -1;
  for (const Candidate& c : order) {
    if (c.show && MarkerRect(c.value).PtInRect(point)) {
      m_trackedMarker = c.marker;
      break;
    }
  }
  // The capture keeps moves and the release coming here even when the mouse leaves the control.
  SetCapture();
  // A press on a marker only takes hold of it; its value stays until the mouse moves.
  if (m_trackedMarker >= 0) return;
  // On the bare track the nearest marker jumps to the press; white wins
  // ties, the others only when strictly nearer.
  int best = -1;
  int bestDistance = 0;
  for (const Candidate& c : order) {
    if (!c.show) continue;
    int distance = std::abs(ValueToX(c.value) - point.x);
    if (best < 0 || distance < bestDistance) {
      best = c.marker;
      bestDistance = distance;
    }
  }
  m_trackedMarker = best;
  if (m_trackedMarker >= 0) PullMarker(point.x);
}

void CLevelSlider::PullMarker(int x) {
  int32_t value = XToValue(x);
  switch (m_trackedMarker) {
    case kBlack:
      m_blackPos = value;
      ApplyBlackRule();
      break;
    case kMiddle:
      m_midPos = value;
      ApplyBlackRule();
      ApplyWhiteRule();
      break;
    case kWhite:
      m_whitePos = value;
      ApplyWhiteRule();
      break;
    default:
      return;
  }
  // Paints the invalidated slider now, so the marker is seen in its new place before the parent
  // starts its own work.
  UpdateWindow();
  SendNotifyToParent(this, kNotifyMarkerPulled, m_trackedMarker);
}

void CLevelSlider::OnMouseMove(UINT, CPoint point) {
  if (m_trackedMarker >= 0 && ::GetCapture() == m_hWnd) PullMarker(point.x);
}

void CLevelSlider::OnLButtonUp(UINT, CPoint) {
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  // The marker is copied and cleared first, so the parent finds no marker tracked while it handles
  // the release.
  int32_t marker = m_trackedMarker;
  m_trackedMarker = -1;
  if (marker >= 0) SendNotifyToParent(this, kNotifyMarkerReleased, marker);
}

void CLevelSlider::PaintContent(CDC* paint) {
  CRect client;
  GetClientRect(&client);
  paint->FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
  CRect strip = MarkerRect(m_rangeMin);
  CRect last = MarkerRect(m_rangeMax);
  strip.right = last.right;
  strip.bottom = client.bottom;
  COffscreenDC offscreen(paint, strip);
  CDC* dc = offscreen.GetDC();
  dc->FillSolidRect(&strip, ::GetSysColor(COLOR_BTNFACE));
  // Middle first, white last: white is drawn on top.
  const int32_t shows[3] = {m_showMid, m_showBlack, m_showWhite};
  const int32_t values[3] = {m_midPos, m_blackPos, m_whitePos};
  const int icons[3] = {kMiddle, kBlack, kWhite};
  for (int i = 0; i < 3; ++i) {
    if (!shows[i] || !m_icons[icons[i]]) continue;
    dc->DrawIconEx(ValueToX(values[i]) - 6, 0, m_icons[icons[i]], 0, 0, DI_NORMAL);
  }
}
