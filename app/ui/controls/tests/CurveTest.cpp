// The tone-curve control: its spline and point rules, and the control
// driven with the mouse in a host dialog.
#include <gtest/gtest.h>

#include <cmath>

#include "CurveCtrl.h"
#include "HostDialog.h"

namespace {

using curve::Pack;
using curve::PointX;
using curve::PointY;

// Checks tone-curve editing at two levels: first the free functions that build 256-entry tables
// and edit packed point lists, with no window, then a live control in a host dialog. The fixture
// sends the control mouse messages, and the tests read the result back from its points, levels,
// output tables and pixels. The host gathers notification codes under the control's id, and these
// are compared as whole ordered lists, so an extra or missing notification fails a test.
constexpr UINT kCurveId = 2600;

TEST(CurveMath, SplineThroughThreePointsRisesSmoothly) {
  int32_t table[256];
  // The first stretch climbs 200 over 128 inputs, about 1.56 a step, so the limit of 3 below
  // leaves room for the bend but catches a jump.
  curve::BuildCurveTable({Pack(0, 0), Pack(128, 200), Pack(255, 255)}, table);
  EXPECT_EQ(0, table[0]);
  EXPECT_EQ(200, table[128]);
  EXPECT_EQ(255, table[255]);
  for (int i = 1; i < 256; ++i) {
    EXPECT_GE(table[i], table[i - 1]) << i;
    // Smooth: no step larger than the steepest slope near the start.
    EXPECT_LE(table[i] - table[i - 1], 3) << i;
  }
}

TEST(CurveMath, IdentityAndFlatEnds) {
  int32_t table[256];
  curve::BuildCurveTable(curve::EndPoints(), table);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(i, table[i]);
  // The first point's height left of it, the last's right of it.
  curve::BuildCurveTable({Pack(20, 10), Pack(200, 240)}, table);
  EXPECT_EQ(10, table[0]);
  EXPECT_EQ(10, table[20]);
  EXPECT_EQ(240, table[200]);
  EXPECT_EQ(240, table[255]);
  // Halfway between inputs 20 and 200: 10 + 90 x 230 / 180 = 125.
  EXPECT_EQ(125, table[110]);  // two points: a straight line
}

// A stored block is only checked for its count: any list must draw.
TEST(CurveMath, DamagedListsDrawWithoutFault) {
  struct Case {
    const char* name;
    curve::PointList points;
    int32_t at0, at128, at255;
  };
  const Case cases[] = {
      {"no points: identity", {}, 0, 128, 255},
      {"one point: flat", {Pack(90, 70)}, 70, 70, 70},
      {"the same input twice: the later wins",
       {Pack(0, 0), Pack(128, 100), Pack(128, 150), Pack(255, 255)}, 0, 150, 255},
      {"unsorted", {Pack(255, 255), Pack(128, 60), Pack(0, 0)}, 0, 60, 255},
      {"all at one input", {Pack(40, 10), Pack(40, 200)}, 200, 200, 200},
  };
  for (const Case& c : cases) {
    int32_t table[256];
    curve::BuildCurveTable(c.points, table);
    EXPECT_EQ(c.at0, table[0]) << c.name;
    EXPECT_EQ(c.at128, table[128]) << c.name;
    EXPECT_EQ(c.at255, table[255]) << c.name;
    // The three samples above would miss a spline that overshoots between its points, so every
    // entry is held to 0 to 255.
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(table[i] >= 0 && table[i] <= 255) << c.name << " " << i;
  }
}

TEST(CurveMath, PointRules) {
  curve::PointList points = {Pack(0, 0), Pack(128, 200), Pack(255, 255)};
  // Too close to the white end: refused, the point stays.
  EXPECT_EQ(1, curve::MovePoint(points, 1, 252, 250));
  // The refused move returned index 1 just as an accepted one does, so only the stored point tells
  // them apart.
  EXPECT_EQ(Pack(128, 200), points[1]);
  EXPECT_EQ(1, curve::MovePoint(points, 1, 100, 90));
  EXPECT_EQ(Pack(100, 90), points[1]);
  // Within the tolerance of a point: replaced in place.
  EXPECT_EQ(1, curve::AddPoint(points, 104, 120));
  EXPECT_EQ(3u, points.size());
  // Input 180 lies between the middle point and the white end, so the new point takes index 2 and
  // the white end moves on to index 3.
  EXPECT_EQ(2, curve::AddPoint(points, 180, 200));
  EXPECT_EQ(4u, points.size());
}

TEST(CurveMath, FreehandSegmentIsTheSameBothWays) {
  int32_t forward[256], backward[256];
  // Both tables start as the identity, so the comparison also covers the entries outside 30 to 90,
  // which must come out alike.
  for (int i = 0; i < 256; ++i) forward[i] = backward[i] = i;
  curve::DrawSegment(forward, 30, 200, 90, 17);
  curve::DrawSegment(backward, 90, 17, 30, 200);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(forward[i], backward[i]) << i;
  EXPECT_EQ(200, forward[30]);
  EXPECT_EQ(17, forward[90]);
}

class CurveControl : public testing::Test {
protected:
  void SetUp() override {
    // 258 wide: the graph inside the frame is 256 pixels, so graph x lies at
    // client 1 + x x 256 / 255.
    ASSERT_TRUE(m_curve.Create(CRect(10, 10, 268, 268), &m_host, kCurveId));
    CRect client;
    m_curve.GetClientRect(&client);
    // The tests' pixel positions rest on this size. A fatal failure in SetUp keeps the test body
    // from running.
    ASSERT_EQ(CRect(0, 0, 258, 258), client);
  }
  void Press(CPoint p) { SendMouse(&m_curve, WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON); }
  void Move(CPoint p) { SendMouse(&m_curve, WM_MOUSEMOVE, p.x, p.y, MK_LBUTTON); }
  // No button flag here: in WM_LBUTTONUP Windows already reports the left button as up.
  void Release(CPoint p) { SendMouse(&m_curve, WM_LBUTTONUP, p.x, p.y); }
  void SetMasterPoints(std::initializer_list<uint32_t> points) {
    CCorrection correction;
    correction.m_curves[kToneMaster].count = int32_t(points.size());
    int i = 0;
    for (uint32_t p : points) correction.m_curves[kToneMaster].points[i++] = p;
    // The curve tables come from the record's set B: build them as the
    // control would, then hand the record over.
    curve::BuildCurveTable(curve::PointList(points), correction.m_toneB.table[kToneMaster]);
    // Loading must send no notification, since tests compare the host's codes after this call
    // without clearing them first.
    m_curve.SetCurve(correction);
  }

  // Declared before the control, so it is built first and destroyed last; the control is its child
  // window.
  CHostDialog m_host;
  CCurveCtrl m_curve;
};

TEST_F(CurveControl, NewAndResetControlsAreIdentity) {
  EXPECT_TRUE(m_curve.IsIdentity());
  SetMasterPoints({Pack(0, 0), Pack(128, 200), Pack(255, 255)});
  EXPECT_FALSE(m_curve.IsIdentity());
  EXPECT_EQ(200, m_curve.OutputTables().table[kToneMaster][128]);
  m_curve.ResetIfChanged();
  EXPECT_TRUE(m_curve.IsIdentity());
  // The reset drops the middle point too, leaving just the two ends.
  EXPECT_EQ(2u, m_curve.Points(kToneMaster).size());
}

TEST_F(CurveControl, PressNearAPointMovesItAndElsewhereAddsOne) {
  SetMasterPoints({Pack(0, 0), Pack(128, 200), Pack(255, 255)});
  CPoint middle = m_curve.PointToClient(Pack(128, 200));
  // Only 3 pixels beside the point but some 50 levels below it: the press counts as near by its
  // input alone.
  CPoint press(middle.x + 3, m_curve.GraphToClient(0, 150).y);
  int32_t gx, gy;
  // The expected point is read back from the pixel, so rounding between graph and client
  // coordinates cannot upset the comparison.
  ASSERT_TRUE(m_curve.ClientToGraph(press, &gx, &gy));
  Press(press);
  Release(press);
  ASSERT_EQ(3u, m_curve.Points(kToneMaster).size());
  EXPECT_EQ(Pack(gx, gy), m_curve.Points(kToneMaster)[1]);
  EXPECT_EQ((std::vector<UINT>{1026, 1025}), m_host.Codes(kCurveId));

  CPoint elsewhere = m_curve.GraphToClient(200, 220);
  Press(elsewhere);
  Release(elsewhere);
  EXPECT_EQ(4u, m_curve.Points(kToneMaster).size());
  Screenshot(m_host.m_hWnd, "curve_points");
}

TEST_F(CurveControl, PointDraggedOffTheGraphGoesOnceAndComesBack) {
  SetMasterPoints({Pack(0, 0), Pack(128, 200), Pack(255, 255)});
  CPoint middle = m_curve.PointToClient(Pack(128, 200));
  Press(middle);
  // Drops what the press sent, so the lists below hold the drag's codes alone.
  m_host.Clear();
  Move(CPoint(middle.x, -20));
  // The point is already gone: a second move outside must neither remove another point nor send
  // another code.
  Move(CPoint(middle.x, -40));
  EXPECT_EQ(2u, m_curve.Points(kToneMaster).size());
  EXPECT_EQ((std::vector<UINT>{1026}), m_host.Codes(kCurveId));
  // The drag is still on, so coming back inside restores the point and sends a second 1026.
  Move(middle);
  EXPECT_EQ(3u, m_curve.Points(kToneMaster).size());
  Release(middle);
  EXPECT_EQ(3u, m_curve.Points(kToneMaster).size());
  EXPECT_EQ((std::vector<UINT>{1026, 1026, 1025}), m_host.Codes(kCurveId));
}

TEST_F(CurveControl, EndPointsEditTheLevels) {
  CPoint black = m_curve.PointToClient(Pack(0, 0));
  CPoint target = m_curve.GraphToClient(255, 30);  // past input white - 2
  int32_t gx, gy;
  ASSERT_TRUE(m_curve.ClientToGraph(target, &gx, &gy));
  Press(black);
  Move(target);
  Release(target);
  const LevelsChannel& levels = m_curve.GetLevels().channel[kToneMaster];
  // The black input stops 2 below the white one: 255 - 2 = 253, although the mouse went to 255.
  EXPECT_EQ(253, levels.inputBlack);
  EXPECT_EQ(gy, levels.outputBlack);
  // Dragging an end point is told by 1027 and 1028, not by the 1026 of a middle point.
  EXPECT_EQ((std::vector<UINT>{1027, 1028, 1025}), m_host.Codes(kCurveId));
  // Input 0 lies below the black input of 253, so it comes out at the output black.
  EXPECT_EQ(gy, m_curve.OutputTables().table[kToneMaster][0]);
}

TEST_F(CurveControl, FreehandThenPointsGivesSevenPoints) {
  m_curve.SetMode(CCurveCtrl::kFreehand);
  Press(m_curve.GraphToClient(0, 40));
  Move(m_curve.GraphToClient(128, 90));
  Move(m_curve.GraphToClient(255, 230));
  Release(m_curve.GraphToClient(255, 230));
  EXPECT_EQ((std::vector<UINT>{1026, 1026, 1025}), m_host.Codes(kCurveId));
  Screenshot(m_host.m_hWnd, "curve_freehand");

  EXPECT_TRUE(m_curve.SetMode(CCurveCtrl::kPoints));
  const curve::PointList& points = m_curve.Points(kToneMaster);
  ASSERT_EQ(7u, points.size());
  // The stroke ran from 40 to 230, yet the list spans 0 to 255: the stroke's end heights have
  // moved into the output levels checked below.
  EXPECT_EQ(Pack(0, 0), points.front());
  EXPECT_EQ(Pack(255, 255), points.back());
  const LevelsChannel& levels = m_curve.GetLevels().channel[kToneMaster];
  EXPECT_NEAR(40, levels.outputBlack, 1);
  EXPECT_NEAR(230, levels.outputWhite, 1);
  // Points mode is already on, so the second call reports no change.
  EXPECT_FALSE(m_curve.SetMode(CCurveCtrl::kPoints));
}

TEST_F(CurveControl, DisplayOnlyIgnoresPresses) {
  m_curve.SetMode(CCurveCtrl::kDisplayOnly);
  CPoint p = m_curve.GraphToClient(100, 200);
  Press(p);
  Move(m_curve.GraphToClient(150, 20));
  Release(p);
  EXPECT_TRUE(m_curve.IsIdentity());
  // The release still sends 1025, so a host can get that code with no edit behind it.
  EXPECT_EQ((std::vector<UINT>{1025}), m_host.Codes(kCurveId));
}

TEST_F(CurveControl, DamagedStoredBlockDrawsAndUnguardedLevelsAreSafe) {
  CCorrection correction;
  CurvePoints& master = correction.m_curves[kToneMaster];
  // The list is out of order and has inputs 50 and 200 twice each; red gets no points and green a
  // single one.
  master.count = 4;
  master.points[0] = Pack(200, 100);
  master.points[1] = Pack(50, 30);
  master.points[2] = Pack(50, 60);
  master.points[3] = Pack(200, 120);
  correction.m_curves[kToneRed].count = 0;
  correction.m_curves[kToneGreen].count = 1;
  correction.m_curves[kToneGreen].points[0] = Pack(10, 10);
  m_curve.SetCurve(correction);
  // The stored points stay as they were.
  EXPECT_EQ(4u, m_curve.Points(kToneMaster).size());
  CorrectionLevels levels;
  levels.Reset();
  levels.channel[kToneMaster] = {40, 40, 90, 90, 0};  // equal ends, gamma 0
  m_curve.SetLevels(levels);
  Rendering picture = RenderClient(&m_curve);
  EXPECT_EQ(RGB(0, 0, 0), picture.At(0, 0));
  // Scaling by the input range would divide by 40 - 40 = 0; instead the whole table is flat at 90,
  // the level both outputs share.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(90, m_curve.OutputTables().table[kToneMaster][i]) << i;
  // An edit puts the list in order first.
  levels.Reset();
  m_curve.SetLevels(levels);
  // Input 120 is well away from the stored 50 and 200.
  CPoint p = m_curve.GraphToClient(120, 120);
  Press(p);
  Release(p);
  EXPECT_TRUE(curve::IsWellFormed(m_curve.Points(kToneMaster)));
}

TEST_F(CurveControl, ColourMarkerSitsOnTheEditedChannelsCurve) {
  SetMasterPoints({Pack(0, 0), Pack(128, 200), Pack(255, 255)});
  m_curve.ShowColorMarker(RGB(90, 120, 150), TRUE);  // master: (90 + 120 + 150) / 3 = 120
  Rendering picture = RenderClient(&m_curve);
  const CPoint at = m_curve.GraphToClient(120, m_curve.OutputTables().table[kToneMaster][120]);
  // The ellipse's outline passes 5 pixels left of its centre.
  EXPECT_EQ(RGB(0, 0, 0), picture.At(at.x - 5, at.y));
  m_curve.SetChannel(kToneRed);
  m_curve.ShowColorMarker(RGB(90, 120, 150), TRUE);
  Rendering red = RenderClient(&m_curve);
  // Only the master curve was loaded, so red is still the identity and the colour's red part of 90
  // sits at height 90.
  const CPoint redAt = m_curve.GraphToClient(90, 90);
  EXPECT_EQ(RGB(0, 0, 0), red.At(redAt.x - 5, redAt.y));
  Screenshot(m_host.m_hWnd, "curve_marker");
}

TEST_F(CurveControl, GetCurveWritesPointsAndBothTableSets) {
  SetMasterPoints({Pack(0, 0), Pack(100, 160), Pack(255, 255)});
  CorrectionLevels levels;
  levels.Reset();
  levels.channel[kToneMaster].outputBlack = 20;
  m_curve.SetLevels(levels);
  CCorrection out;
  m_curve.GetCurve(out);
  EXPECT_EQ(3, out.m_curves[kToneMaster].count);
  // Set B holds the curve without the levels: input 100 gives its point's 160 despite the raised
  // output black.
  EXPECT_EQ(160, out.m_toneB.table[kToneMaster][100]);
  EXPECT_EQ(m_curve.OutputTables().table[kToneMaster][100], out.m_toneA.table[kToneMaster][100]);
  // Set A includes the levels, so input 0 gives 20 where the curve alone gives 0.
  EXPECT_EQ(20, out.m_toneA.table[kToneMaster][0]);
}

}  // namespace
