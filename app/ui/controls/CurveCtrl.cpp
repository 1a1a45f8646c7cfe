/*
 * Edits four tone curves with the mouse and draws them as a graph. A value passes through the
 * input table, the levels' input mapping, the curve table and the levels' output mapping, and the
 * result is kept in the output tables, which are what gets drawn. An edit changes points, levels
 * or a curve table, then rebuilds the tables that depend on it before the parent is notified,
 * since the parent may read them at once. A press picks what is tracked, moves act on it, and the
 * release clears it. SetLevels and SetCurve may come from another thread and are passed on to the
 * window's own.
 */
#include "CurveCtrl.h"

#include <algorithm>
#include <memory>

#include "CDC.h"
#include "Scopes.h"
#include "ToneEngine.h"

namespace {

using curve::PointX;
using curve::PointY;

// COLORREF holds blue, green, red from the top byte down, so 0x0000C0 is a red. Entries 0 to 3 are
// the channels' normal colours, 4 to 7 the paler ones used when the current channel is
// highlighted.
constexpr COLORREF kDefaultColors[8] = {0x0000C0, 0x00C000, 0xC00000, 0x000000,
                                        0x8080FF, 0x80FF80, 0xFF8080, 0x808080};
// A press this close (in client pixels) to a point takes it.
constexpr int kPickTolerance = 4;

int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

BEGIN_MESSAGE_MAP(CCurveCtrl, CCustomControl)
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CCurveCtrl::CCurveCtrl() {
  // The output tables must agree with straight curves from the start: a new control then counts as
  // unchanged in IsIdentity.
  m_outputTables.SetIdentity();
  m_inputTables.SetIdentity();
  m_curveTables.SetIdentity();
  m_levels.Reset();
  for (auto& points : m_points) points = curve::EndPoints();
  SetDefaultColors();
}

BOOL CCurveCtrl::Create(const RECT& rect, CWnd* parent, UINT id) {
  // Makes the inside of the one-pixel frame a multiple of 8, so the grid's eighths fall on whole
  // pixels: a width of 300 gives 296 + 2 = 298. The height asked for is ignored, as the control is
  // square.
  int side = 8 * ((rect.right - rect.left) / 8) + 2;
  RECT square = {rect.left, rect.top, rect.left + side, rect.top + side};
  return CreateControlWindow(this, WS_CHILD | WS_VISIBLE, square, parent, id);
}

// ---- Tables ----

void CCurveCtrl::RebuildOutput(int c) {
  const LevelsChannel& levels = Levels(c);
  for (int i = 0; i < 256; ++i) {
    // The mapped input is clamped before it is used as an index into the 256 entries of the curve
    // table. Any change to the input table, levels or curve table makes this result stale.
    int32_t input = MapLevelsInput(m_inputTables.table[c][i], levels);
    m_outputTables.table[c][i] = MapLevelsOutput(m_curveTables.table[c][Clamp255(input)], levels);
  }
}

// The curve table comes first because RebuildOutput reads it. This replaces the table by one made
// from the points, so a curve drawn freehand would be lost here.
void CCurveCtrl::RebuildChannel(int c) {
  curve::BuildCurveTable(m_points[c], m_curveTables.table[c]);
  RebuildOutput(c);
}

void CCurveCtrl::RebuildAllOutputs() {
  for (int c = 0; c < 4; ++c) RebuildOutput(c);
}

// False when the table holds a shape the points don't describe, as after a freehand stroke.
bool CCurveCtrl::CurveMatchesPoints(int c) const {
  int32_t fromPoints[256];
  curve::BuildCurveTable(m_points[c], fromPoints);
  return std::equal(fromPoints, fromPoints + 256, m_curveTables.table[c]);
}

void CCurveCtrl::Redraw() {
  // Does nothing before the window exists, so the setters can be used earlier. UpdateWindow paints
  // at once instead of waiting for the queue, which keeps a drag fluent.
  if (m_hWnd) {
    Invalidate(FALSE);
    UpdateWindow();
  }
}

// ---- Operations ----

bool CCurveCtrl::SetMode(int32_t mode) {
  if (mode == m_mode) return false;
  // Points mode rebuilds the table from the points at the next edit. Fitting points to a freehand
  // curve first keeps its shape roughly in place of the two bare ends.
  if (mode == kPoints && !CurveMatchesPoints(m_channel)) RefitPoints();
  m_mode = mode;
  Redraw();
  return true;
}

void CCurveCtrl::SetChannel(int32_t channel) {
  // Anything outside 0 to 3 is ignored, because m_channel indexes the tables and point lists
  // directly.
  if (channel == m_channel || channel < 0 || channel > 3) return;
  m_channel = channel;
  Redraw();
}

void CCurveCtrl::SetLevels(const CorrectionLevels& levels) {
  if (!OnOwnThread()) {
    // The levels are captured by value, since the caller's object may be gone when the queued
    // change runs.
    RunOnOwnThread([this, levels] { SetLevels(levels); });
    return;
  }
  m_levels = levels;
  RebuildAllOutputs();
  Redraw();
}

// Call this on the window's thread: unlike SetLevels and SetCurve it does not switch.
void CCurveCtrl::SetInputTables(const ToneLut& tables) {
  m_inputTables = tables;
  RebuildAllOutputs();
  Redraw();
}

void CCurveCtrl::SetCurve(const CCorrection& correction) {
  if (!OnOwnThread()) {
    // std::function may copy what it holds, and the shared pointer makes that cheap while keeping
    // one copy of the record alive until the change has run.
    auto copy = std::make_shared<CCorrection>(correction);
    RunOnOwnThread([this, copy] { SetCurve(*copy); });
    return;
  }
  for (int c = 0; c < 4; ++c) {
    const CurvePoints& stored = correction.m_curves[c];
    // A negative stored count becomes 0 and one too large the capacity, so the copy stays inside
    // the array.
    int count = std::min(std::max(stored.count, 0), CurvePoints::kMaxPoints);
    // Kept exactly as stored until the user edits them.
    m_points[c].assign(stored.points, stored.points + count);
    RebuildChannel(c);
  }
  // The stored tables replace those just built from the points, since a freehand curve exists only
  // in its table while its points are the two ends.
  m_curveTables = correction.m_toneB;
  RebuildOutput(m_channel);
  Redraw();
}

void CCurveCtrl::GetCurve(CCorrection& correction) const {
  for (int c = 0; c < 4; ++c) {
    CurvePoints& stored = correction.m_curves[c];
    // Points beyond the record's capacity are dropped from the end. The levels are not written as
    // such: their effect is contained in m_toneA, while m_toneB holds the curves before levels.
    int count = std::min(int(m_points[c].size()), CurvePoints::kMaxPoints);
    stored.count = count;
    std::copy(m_points[c].begin(), m_points[c].begin() + count, stored.points);
  }
  correction.m_toneB = m_curveTables;
  correction.m_toneA = m_outputTables;
}

// Judges the final output only, so settings that cancel each other out count as no change.
bool CCurveCtrl::IsIdentity() const {
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i < 256; ++i) {
      if (m_outputTables.table[c][i] != i) return false;
    }
  }
  return true;
}

void CCurveCtrl::ResetIfChanged() {
  // An output that is already the identity leaves points, levels and flags as they are and
  // repaints nothing.
  if (IsIdentity()) return;
  m_levels.Reset();
  for (int c = 0; c < 4; ++c) {
    m_points[c] = curve::EndPoints();
    m_handEdited[c] = 0;
  }
  m_outputTables.SetIdentity();
  m_inputTables.SetIdentity();
  m_curveTables.SetIdentity();
  Redraw();
}

void CCurveCtrl::ShowColorMarker(COLORREF color, BOOL show) {
  if (show) {
    const int32_t red = GetRValue(color), green = GetGValue(color), blue = GetBValue(color);
    // The fourth entry is the plain mean: red 200, green 100, blue 50 gives 350 / 3 = 116. The
    // marker is placed on the current channel's output curve, in client pixels worked out once
    // here.
    const int32_t levels[4] = {red, green, blue, (red + green + blue) / 3};
    int32_t level = levels[m_channel];
    m_markerPoint = GraphToClient(level, Clamp255(m_outputTables.table[m_channel][level]));
  } else {
    // A negative x means no marker, which PaintContent tests.
    m_markerPoint = {-1, -1};
  }
  Redraw();
}

void CCurveCtrl::SetChannelVisible(int32_t channel, BOOL visible) {
  if (channel < 0 || channel > 3) return;
  int32_t flag = visible ? 1 : 0;
  if (m_showChannel[channel] == flag) return;
  m_showChannel[channel] = flag;
  Redraw();
}

void CCurveCtrl::SetColor(int index, COLORREF color) {
  // Shows at the next paint, as nothing is redrawn here.
  if (index >= 0 && index < 8) m_curveColors[index] = color;
}

void CCurveCtrl::SetDefaultColors() { std::copy(kDefaultColors, kDefaultColors + 8, m_curveColors); }

void CCurveCtrl::SetReadouts(CWnd* x, CWnd* y) {
  m_xReadout = x;
  m_yReadout = y;
}

void CCurveCtrl::SetPreviewBitmaps(CDib* before, CDib* after) {
  m_previewBefore = before;
  m_previewAfter = after;
}

// Replaces the current channel's points by the two ends and five samples of its curve table, and
// moves the height of the ends into the output levels.
void CCurveCtrl::RefitPoints() {
  const int c = m_channel;
  const int32_t* out = m_outputTables.table[c];
  const int32_t* table = m_curveTables.table[c];
  // Keeps the two levels in order and at least 2 apart. With output ends of 200 and 100, last
  // stays 100 and first becomes 98. As last is never below 2, first cannot go negative.
  int32_t first = std::min(out[0], 253);
  int32_t last = std::max(out[255], 2);
  if (last - first < 2) first = last - 2;
  const int32_t samples[5] = {42, 84, 127, 168, 210};
  curve::PointList points;
  points.push_back(curve::Pack(0, 0));
  // Sampled from the curve table and not from the output, because RebuildOutput applies the levels
  // afterwards and they would otherwise count twice.
  for (int32_t x : samples) points.push_back(curve::Pack(x, Clamp255(table[x])));
  points.push_back(curve::Pack(255, 255));
  m_points[c] = points;
  // The end heights become the output levels.
  m_levels.channel[c].outputBlack = first;
  m_levels.channel[c].outputWhite = last;
  m_handEdited[c] = 0;
  RebuildChannel(c);
}

// ---- Coordinates ----

CPoint CCurveCtrl::GraphToClient(int32_t x, int32_t y) const {
  CRect client;
  GetClientRect(&client);
  // Leaves out the one-pixel frame. In a client area of 258 the graph spans 1 to 257: x = 0 lands
  // on 1, x = 127 on 128 and x = 255 on 257. Heights count from the bottom, so y = 0 lands on 257.
  client.DeflateRect(1, 1);
  return CPoint(client.left + client.Width() * x / 255, client.bottom - client.Height() * y / 255);
}

bool CCurveCtrl::ClientToGraph(CPoint point, int32_t* x, int32_t* y) const {
  CRect client;
  GetClientRect(&client);
  client.DeflateRect(1, 1);
  // The right and bottom edges count as inside, because GraphToClient puts x = 255 and y = 0
  // exactly there.
  if (point.x < client.left || point.x > client.right || point.y < client.top || point.y > client.bottom) {
    return false;
  }
  // Guards the divisions below when the control is too small to have an inside.
  if (client.Width() <= 0 || client.Height() <= 0) return false;
  *x = (point.x - client.left) * 255 / client.Width();
  *y = (client.bottom - point.y) * 255 / client.Height();
  return true;
}

CPoint CCurveCtrl::PointToClient(uint32_t point) const {
  // Points are stored in the curve's own coordinates, between the two levels mappings. For
  // drawing, the input goes back through the levels and the output forward, which shows the points
  // where the levels put them.
  const LevelsChannel& levels = Levels(m_channel);
  return GraphToClient(Clamp255(UnmapLevelsInput(PointX(point), levels)),
                       Clamp255(MapLevelsOutput(PointY(point), levels)));
}

void CCurveCtrl::GraphToCurve(int32_t gx, int32_t gy, int32_t* cx, int32_t* cy) const {
  // The opposite way to PointToClient: from a place on the graph to the coordinates points are
  // stored in.
  const LevelsChannel& levels = Levels(m_channel);
  *cx = Clamp255(MapLevelsInput(gx, levels));
  *cy = UnmapLevelsOutput(gy, levels);
}

// ---- Mouse ----

void CCurveCtrl::OnLButtonDown(UINT, CPoint point) {
  // Keeps the moves and the release coming here when the pointer leaves the control during a drag.
  SetCapture();
  if (m_mode == kPoints) {
    PressPoints(point);
  } else if (m_mode == kFreehand) {
    int32_t gx, gy;
    if (ClientToGraph(point, &gx, &gy)) {
      int32_t cx, cy;
      GraphToCurve(gx, gy, &cx, &cy);
      // A press only marks where the stroke starts. The table changes with the first move, which
      // draws from this point.
      m_lastFreehandPoint = {cx, cy};
      m_freehandActive = m_channel;
    }
  }
}

void CCurveCtrl::PressPoints(CPoint point) {
  curve::PointList& points = m_points[m_channel];
  // A stored list may be unsorted, hold equal inputs or too few points;
  // the first edit puts it in order.
  if (!curve::IsWellFormed(points)) {
    points = curve::Sanitized(points);
    if (points.size() < 2) points = curve::EndPoints();
  }
  m_trackedRemoved = 0;
  m_trackedIsEnd = false;
  // The ends are tested first and by x alone, so a press anywhere left of the first point or up to
  // 4 pixels right of it takes that end. Nothing has changed yet, so no notification is sent.
  if (point.x <= PointToClient(points.front()).x + kPickTolerance) {
    m_trackedPoint = 0;
    m_trackedIsEnd = true;
    return;
  }
  if (point.x >= PointToClient(points.back()).x - kPickTolerance) {
    m_trackedPoint = int32_t(points.size()) - 1;
    m_trackedIsEnd = true;
    return;
  }
  int32_t gx, gy, cx = 0, cy = 0;
  const bool onGraph = ClientToGraph(point, &gx, &gy);
  if (onGraph) GraphToCurve(gx, gy, &cx, &cy);
  m_trackedPoint = -1;
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    // Only the horizontal distance counts. A point taken on the graph jumps to the pressed place
    // at once, whatever its height was.
    if (std::abs(PointToClient(points[i]).x - point.x) <= kPickTolerance) {
      m_trackedPoint = onGraph ? curve::MovePoint(points, int(i), cx, cy) : int32_t(i);
      break;
    }
  }
  // With no point near, a new one is added and held, so the same drag goes on to move it.
  if (m_trackedPoint < 0 && onGraph) m_trackedPoint = curve::AddPoint(points, cx, cy);
  // The tables must be current before the notification, which the parent handles before the call
  // returns.
  RebuildChannel(m_channel);
  Redraw();
  SendNotifyToParent(this, kNotifyCurveChanged, 0);
}

void CCurveCtrl::MoveEndPoint(CPoint point) {
  int32_t gx, gy;
  if (!ClientToGraph(point, &gx, &gy)) return;
  LevelsChannel& levels = m_levels.channel[m_channel];
  const bool black = m_trackedPoint == 0;
  if (black) {
    // Dragging an end changes the levels, not the stored point. Black stays at least 2 below white
    // on the input side and 1 below on the output side, so with white at 255 black stops at 253
    // and 254. The other branch keeps the same gaps.
    levels.inputBlack = std::min(gx, levels.inputWhite - 2);
    levels.outputBlack = std::min(gy, levels.outputWhite - 1);
  } else {
    levels.inputWhite = std::max(gx, levels.inputBlack + 2);
    levels.outputWhite = std::max(gy, levels.outputBlack + 1);
  }
  RebuildAllOutputs();
  Redraw();
  SendNotifyToParent(this, black ? kNotifyBlackMoved : kNotifyWhiteMoved, 0);
}

void CCurveCtrl::MoveHeldPoint(CPoint point) {
  curve::PointList& points = m_points[m_channel];
  int32_t gx, gy;
  bool changed = false;
  if (ClientToGraph(point, &gx, &gy)) {
    int32_t cx, cy;
    GraphToCurve(gx, gy, &cx, &cy);
    // A point taken out during the drag keeps its index. It goes back in at that index, and only
    // once its new input leaves enough room to the neighbours.
    if (m_trackedRemoved) {
      if (curve::GapAllowed(points, m_trackedPoint, cx)) {
        points.insert(points.begin() + m_trackedPoint, curve::Pack(cx, cy));
        m_trackedRemoved = 0;
        changed = true;
      }
    } else if (curve::PlaceAllowed(points, m_trackedPoint, cx)) {
      uint32_t before = points[size_t(m_trackedPoint)];
      // The point's index may change with the move, so the answer is kept for the next one.
      // Comparing the packed values avoids a rebuild and a notification when nothing moved.
      m_trackedPoint = curve::MovePoint(points, m_trackedPoint, cx, cy);
      changed = points[size_t(m_trackedPoint)] != before;
    } else {
      // Came within the tolerance of a neighbour: taken out.
      points.erase(points.begin() + m_trackedPoint);
      m_trackedRemoved = 1;
      changed = true;
    }
  } else if (!m_trackedRemoved) {
    // Leaving the graph takes the point out once. The flag checked above prevents a second erase,
    // which would hit the neighbour now standing at this index.
    points.erase(points.begin() + m_trackedPoint);
    m_trackedRemoved = 1;
    changed = true;
  }
  if (!changed) return;
  RebuildChannel(m_channel);
  Redraw();
  SendNotifyToParent(this, kNotifyCurveChanged, 0);
}

void CCurveCtrl::OnMouseMove(UINT, CPoint point) {
  // Captures during plain hovering too, so that the move out of the control still arrives and
  // empties the readouts. ReleaseCaptureIfOutside then gives the mouse up.
  SetCapture();
  if (m_mode == kPoints && m_trackedPoint >= 0) {
    if (m_trackedIsEnd) {
      MoveEndPoint(point);
    } else {
      MoveHeldPoint(point);
    }
  } else if (m_mode == kFreehand && m_freehandActive >= 0) {
    int32_t gx, gy;
    if (ClientToGraph(point, &gx, &gy)) {
      int32_t cx, cy;
      GraphToCurve(gx, gy, &cx, &cy);
      // Joins the last place to this one, so a fast movement leaves no gaps in the table.
      curve::DrawSegment(m_curveTables.table[m_channel], m_lastFreehandPoint.x, m_lastFreehandPoint.y, cx, cy);
      m_lastFreehandPoint = {cx, cy};
      m_handEdited[m_channel] = 1;
      // The old points no longer describe the curve and go back to the two ends. Only the output
      // is rebuilt after that: RebuildChannel would overwrite the stroke.
      m_points[m_channel] = curve::EndPoints();
      RebuildOutput(m_channel);
      SendNotifyToParent(this, kNotifyCurveChanged, 0);
      Redraw();
    }
  }
  ShowReadouts(point);
}

void CCurveCtrl::ShowReadouts(CPoint point) {
  CString xText, yText;
  // A removed point is left out, because its index may now name a neighbour or lie past the end of
  // the list.
  const bool holding = m_mode == kPoints && m_trackedPoint >= 0 && !m_trackedRemoved;
  const bool stroking = m_mode == kFreehand && m_freehandActive >= 0;
  const LevelsChannel& levels = Levels(m_channel);
  if (holding) {
    uint32_t held = m_points[m_channel][size_t(m_trackedPoint)];
    xText.Format("%d", UnmapLevelsInput(PointX(held), levels));
    yText.Format("%d", MapLevelsOutput(PointY(held), levels));
  } else if (stroking) {
    xText.Format("%d", UnmapLevelsInput(m_lastFreehandPoint.x, levels));
    yText.Format("%d", MapLevelsOutput(m_lastFreehandPoint.y, levels));
  } else if (m_trackedPoint < 0 && m_freehandActive < 0) {
    int32_t gx, gy;
    if (ClientToGraph(point, &gx, &gy)) {
      xText.Format("%d", gx);
      yText.Format("%d", gy);
    }
    ReleaseCaptureIfOutside(point);
  }
  if (m_xReadout && m_xReadout->m_hWnd) m_xReadout->SetWindowText(xText);
  if (m_yReadout && m_yReadout->m_hWnd) m_yReadout->SetWindowText(yText);
}

void CCurveCtrl::ReleaseCaptureIfOutside(CPoint point) {
  CRect client;
  GetClientRect(&client);
  POINT screen = point;
  ClientToScreen(&screen);
  // A place inside the client area but covered by another window counts as outside too, so the
  // capture does not keep the mouse from that window.
  if ((!client.PtInRect(point) || ::WindowFromPoint(screen) != m_hWnd) && ::GetCapture() == m_hWnd) {
    ::ReleaseCapture();
  }
}

void CCurveCtrl::OnLButtonUp(UINT, CPoint point) {
  if (m_mode == kPoints && m_trackedIsEnd && m_trackedPoint >= 0) {
    int32_t gx, gy;
    // An end let go off the graph sends no release of its own. The general notification at the end
    // is sent in either case.
    if (ClientToGraph(point, &gx, &gy)) {
      SendNotifyToParent(this, m_trackedPoint == 0 ? kNotifyBlackReleased : kNotifyWhiteReleased, 0);
    }
  }
  CRect client;
  GetClientRect(&client);
  // With the pointer still inside, the capture stays, and the hover readouts continue until it
  // leaves.
  if (!client.PtInRect(point) && ::GetCapture() == m_hWnd) ::ReleaseCapture();
  // Cleared before the last notification, so the control is already idle when the parent reacts to
  // it.
  m_trackedPoint = -1;
  m_trackedIsEnd = false;
  m_trackedRemoved = 0;
  m_freehandActive = -1;
  SendNotifyToParent(this, kNotifyReleased, 0);
}

BOOL CCurveCtrl::OnSetCursor(HWND window, UINT hitTest, UINT message) {
  if (m_mode == kPoints) {
    ::SetCursor(::LoadCursor(nullptr, IDC_CROSS));
    // TRUE ends the handling here, so the base class cannot set another cursor. If the freehand
    // cursor fails to load, the base class decides.
    return TRUE;
  }
  if (m_mode == kFreehand) {
    HCURSOR cursor = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kFreehandCursor));
    if (cursor) {
      ::SetCursor(cursor);
      return TRUE;
    }
  }
  return CWnd::OnSetCursor(window, hitTest, message);
}

// ---- Painting ----

void CCurveCtrl::DrawCurves(CDC* dc) {
  // The master is composed into a copy, so the stored output tables stay as GetCurve hands them
  // out.
  ToneLut shown = m_outputTables;
  if (m_composeMasterForDisplay) shown.ComposeMaster(false);
  POINT line[256];
  auto draw = [&](int c, COLORREF color) {
    for (int i = 0; i < 256; ++i) line[i] = GraphToClient(i, Clamp255(shown.table[c][i]));
    CPen pen(PS_SOLID, 1, color);
    CPenSelector select(dc, &pen);
    dc->Polyline(line, 256);
  };
  if (m_highlightCurrent) {
    for (int c = 0; c < 4; ++c) {
      if (m_showChannel[c]) draw(c, m_curveColors[4 + c]);
    }
    // Drawn last and in its normal colour, so the current channel lies over the pale ones where
    // curves cross.
    if (m_showChannel[m_channel]) draw(m_channel, m_curveColors[m_channel]);
  } else {
    for (int c = 0; c < 4; ++c) {
      if (m_showChannel[c]) draw(c, m_curveColors[c]);
    }
  }
}

void CCurveCtrl::PaintContent(CDC* paint) {
  CRect client;
  GetClientRect(&client);
  // The drawing below goes to this off-screen context and not straight to the window.
  COffscreenDC offscreen(paint, client);
  CDC* dc = offscreen.GetDC();
  CBrush black(RGB(0, 0, 0));
  CRect inner = client;
  inner.DeflateRect(1, 1);
  dc->FillSolidRect(&inner, ::GetSysColor(COLOR_BTNFACE));
  dc->FrameRect(&client, &black);
  {
    CPen grey(PS_DOT, 1, RGB(0x80, 0x80, 0x80));
    CPen dark(PS_DOT, 1, RGB(0, 0, 0));
    dc->SetBkMode(TRANSPARENT);
    for (int k = 1; k < 8; ++k) {
      // Odd eighths are grey and even ones black, which makes the quarters stand out. In an inside
      // of 256 pixels the lines are 32 apart.
      CPenSelector select(dc, k % 2 ? &grey : &dark);
      int x = inner.left + inner.Width() * k / 8;
      int y = inner.top + inner.Height() * k / 8;
      dc->MoveTo(x, inner.top);
      dc->LineTo(x, inner.bottom);
      dc->MoveTo(inner.left, y);
      dc->LineTo(inner.right, y);
    }
  }
  DrawCurves(dc);
  if (m_mode == kPoints && m_showChannel[m_channel]) {
    for (uint32_t p : m_points[m_channel]) {
      CPoint at = PointToClient(p);
      // Starting 2 pixels before the point, a square of 5 is centred on it.
      dc->FillSolidRect(at.x - 2, at.y - 2, 5, 5, m_curveColors[m_channel]);
    }
  }
  if (m_markerPoint.x >= 0) {
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CPenSelector select(dc, &pen);
    // Without the hollow brush the ellipse would be filled and hide the curve under the marker.
    CGdiHandleSelector hollow(dc->m_hDC, ::GetStockObject(HOLLOW_BRUSH));
    dc->Ellipse(m_markerPoint.x - 5, m_markerPoint.y - 5, m_markerPoint.x + 5, m_markerPoint.y + 5);
  }
}
