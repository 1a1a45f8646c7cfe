// The square graph in which the user shapes the tone curve of each channel
// (red, green, blue, master): control points with a natural cubic spline
// through them, or freehand strokes. The curve's end points are the
// channel's levels, so pulling them edits the levels. The control keeps
// three table sets per channel (input, curve, output) and hands the curve
// to a correction record.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ControlSupport.h"
#include "Correction.h"
#include "CurveMath.h"

class CDib;

class CCurveCtrl : public CCustomControl {
public:
  enum Mode { kDisplayOnly = 0, kPoints = 1, kFreehand = 2 };
  enum : UINT {
    kNotifyReleased = 1025,      // left button released, every mode
    kNotifyCurveChanged = 1026,  // a point added, moved or removed, or a stroke drawn
    kNotifyBlackMoved = 1027,
    kNotifyBlackReleased = 1028,
    kNotifyWhiteMoved = 1029,
    kNotifyWhiteReleased = 1030,
  };
  static constexpr UINT kFreehandCursor = 2231;  // IDC_CURVE_PENCIL

  CCurveCtrl();

  // A square child: the width cut to 8 x floor(width / 8) + 2, the height
  // the same.
  BOOL Create(const RECT& rect, CWnd* parent, UINT id);

  // False when unchanged. Switching to points fits seven points to a curve
  // drawn freehand.
  bool SetMode(int32_t mode);
  int32_t GetMode() const { return m_mode; }
  void SetChannel(int32_t channel);
  int32_t GetChannel() const { return m_channel; }
  void SetLevels(const CorrectionLevels& levels);
  const CorrectionLevels& GetLevels() const { return m_levels; }
  void SetInputTables(const ToneLut& tables);
  void SetCurve(const CCorrection& correction);
  void GetCurve(CCorrection& correction) const;
  bool IsIdentity() const;
  void ResetIfChanged();
  void ShowColorMarker(COLORREF color, BOOL show);
  void SetChannelVisible(int32_t channel, BOOL visible);
  void SetColor(int index, COLORREF color);
  void SetDefaultColors();
  void SetReadouts(CWnd* x, CWnd* y);
  void SetPreviewBitmaps(CDib* before, CDib* after);
  // Fits seven points to the edited channel's table and moves the end
  // heights into its output levels.
  void RefitPoints();

  const curve::PointList& Points(int channel) const { return m_points[channel]; }
  const ToneLut& OutputTables() const { return m_outputTables; }
  const ToneLut& CurveTables() const { return m_curveTables; }

  // Graph coordinates (0..255 each way) and client points.
  CPoint GraphToClient(int32_t x, int32_t y) const;
  bool ClientToGraph(CPoint client, int32_t* x, int32_t* y) const;
  // Where a control point of the edited channel is shown.
  CPoint PointToClient(uint32_t point) const;

  int32_t m_composeMasterForDisplay = 0;
  int32_t m_highlightCurrent = 1;
  CDib* m_previewBefore = nullptr;
  CDib* m_previewAfter = nullptr;

protected:
  void PaintContent(CDC* dc) override;
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  BOOL OnSetCursor(HWND window, UINT hitTest, UINT message);
  DECLARE_MESSAGE_MAP()

private:
  const LevelsChannel& Levels(int channel) const { return m_levels.channel[channel]; }
  // The curve from the points, then the output table.
  void RebuildChannel(int channel);
  void RebuildOutput(int channel);
  void RebuildAllOutputs();
  // The curve the points give, for comparison with the table.
  bool CurveMatchesPoints(int channel) const;
  // The curve-space point under a graph point.
  void GraphToCurve(int32_t gx, int32_t gy, int32_t* cx, int32_t* cy) const;
  void Redraw();
  void ShowReadouts(CPoint client);
  void ReleaseCaptureIfOutside(CPoint client);
  void PressPoints(CPoint point);
  void MoveHeldPoint(CPoint point);
  void MoveEndPoint(CPoint point);
  void DrawCurves(CDC* dc);

  int32_t m_mode = kPoints;
  int32_t m_handEdited[4] = {};
  int32_t m_channel = kToneMaster;
  curve::PointList m_points[4];
  ToneLut m_outputTables;
  ToneLut m_inputTables;
  ToneLut m_curveTables;
  CorrectionLevels m_levels;
  int32_t m_showChannel[4] = {1, 1, 1, 1};
  COLORREF m_curveColors[8];
  CWnd* m_xReadout = nullptr;
  CWnd* m_yReadout = nullptr;
  int32_t m_trackedPoint = -1;   // index; 0 black end, last white end
  bool m_trackedIsEnd = false;
  int32_t m_trackedRemoved = 0;  // the held inner point is out of the list
  uint32_t m_removedPoint = 0;
  int32_t m_freehandActive = -1;
  POINT m_lastFreehandPoint = {0, 0};
  POINT m_markerPoint = {-1, -1};
};
