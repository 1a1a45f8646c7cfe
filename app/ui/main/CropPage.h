// The crop and prescan page, tab 0 of the main window: the prescan of the
// current frame in an image control with its crop frame, the tool row
// (rotate, flip, automatic-exposure area, point and manual focus, automatic
// crop, crop-area prescan, zoom, scroll, fit, APS guides), the frame
// navigation, and the size and resolution panel in its left column.
//
// Everything the page changes goes into the current frame and, for crops,
// locks, measurement rectangles and the exposure area, into every other
// frame selected in the index window. The page never scans itself: it asks
// the main window, whose progress dialogs run the prescans. All of it runs
// on the user-interface thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "CDialog.h"
#include "Controls.h"
#include "ControlSupport.h"
#include "CString.h"
#include "FilmCodes.h"
#include "ImageCtrl.h"
#include "MainPages.h"
#include "PaletteSupport.h"
#include "QS_Varo88_2_res.h"
#include "SizePanel.h"

class CDib;
class CFilmFrame;

class CQSTrimPage : public CDialog, public CMainWindowPage {
public:
  // Control ids of template 3045.
  enum : UINT {
    kRotateLeft = IDC_CROP_ROTATE_LEFT,
    kRotateRight = IDC_CROP_ROTATE_RIGHT,
    kFlipLeftRight = IDC_CROP_FLIP_LEFT_RIGHT,
    kFlipTopBottom = IDC_CROP_FLIP_TOP_BOTTOM,
    kExposureArea = IDC_CROP_EXPOSURE_AREA,
    kPointFocus = IDC_CROP_POINT_FOCUS,
    kManualFocus = IDC_CROP_MANUAL_FOCUS,
    kAutoCrop = IDC_CROP_AUTO_CROP,
    kCropPrescan = IDC_CROP_PRESCAN,
    kZoomTool = IDC_CROP_ZOOM,
    kScrollTool = IDC_CROP_SCROLL,
    kFit = IDC_CROP_FIT,
    kExposureLock = IDC_CROP_EXPOSURE_LOCK,
    kApsGuide = IDC_CROP_APS_GUIDE,
    kImageFrame = IDC_PANEL_IMAGE_TOP,
    kToolRow = IDC_CROP_TOOL_ROW,
    kLockIcon = IDC_CROP_LOCK_MARK,
    kHeaderStrip = IDC_PANEL_HEADER,
    kCounter = IDC_PANEL_COUNTER,
    kPrevious = IDC_PANEL_PREVIOUS,
    kNext = IDC_PANEL_NEXT,
    kImage = 2356,
    kSizePanelId = IDD_SIZE_PANEL,
  };
  static constexpr UINT_PTR kTimer = 1;
  static constexpr UINT kTimerPeriodMs = 150;
  // The measurement rectangle is never smaller than this (preview pixels at
  // full resolution).
  static constexpr int32_t kMeasureMinimum = 32;

  CQSTrimPage();
  ~CQSTrimPage() override;

  using CDialog::Create;
  // Creates the page from its template and moves it to the rectangle.
  BOOL Create(CWnd* parent, const RECT& rect);

  // ---- CMainWindowPage ----
  bool CreatePage(CWnd* tabControl, const RECT& rect) override { return Create(tabControl, rect) != FALSE; }
  CWnd* Window() override { return this; }
  bool HandleCommand(UINT id) override;
  // The wheel does nothing on this page.
  bool HandleMouseWheel(UINT, short, POINT) override { return false; }
  void OnChosen() override { RequestRefresh(); }
  void SaveState() override;
  bool PrepareClose() override;
  void StartTimer() override;
  void StopTimer() override;
  void ShowFrame(int index, int prescanIfMissing) override;
  void GoToFrame(int index, int prescanIfMissing) override;
  void ResetView() override { ReloadPreview(0); }
  void Refresh() override { RefreshPreview(0); }
  void RefreshPreview(int prescanIfMissing) override;
  void ReloadPreview(int prescanIfMissing) override;
  void ResetImageScale() override;
  void LoadSizePanelFromFrame() override;
  void EndCropPrescan() override;
  void ShowLockIcon(BOOL show) override;
  void ReloadSizePanel() override;
  void ReloadSizePanelLists() override;
  void ClearExposureAreaOfAllFrames() override;
  void OnFilmFormatChanged() override;

  // ---- Further operations of the main window ----
  void RequestRefresh() { m_refreshPending = 1; }
  CRect GetImageCropRect() const { return m_image.m_cropRect; }
  void ShowFirstFrame() override;
  void LoadSizePanelFromFrame(FilmFormatCode format, int index);
  void ReloadResolutionList();
  void UpdateManualFocusIcon() override;
  void RestoreFitState();
  void RestoreAndApplyFitState() override;
  void ClearColorReadout() override { RestoreHeaderStrip(); }
  // The header strip's own picture, the pixel readout gone.
  void RestoreHeaderStrip();
  void RunAutoCrop(BOOL outsideEdge) override { ApplyAutoCropMode(outsideEdge ? 0 : 1); }

  // ---- The page's own steps ----
  void ApplyFitState();
  void UpdateControlStates();
  void TrackShiftKey();
  void UpdateFrameNavigation();
  void ApplyCropToFrames(int code, const RECT& rect);
  void PropagateCropToSelection();
  void ApplyMeasureRectToFrames(const RECT& rect);
  void ApplyAreaRect(const RECT& image);
  void SyncLocksAndCropPermissions();
  void ResetViewAfterSizeChange(BOOL resetOrientation);
  void LoadGeometricPreview(BOOL prescanIfMissing);
  void AutoCrop();
  void NextApsGuide();
  void SelectWholeImage();
  void SelectWholeMeasureArea();
  void StepFrame(int delta);

  // What the page shows, for the main window and the tests.
  CImageCtrl& Image() { return m_image; }
  const CDib* GeometricPreview() const { return m_geometric.get(); }
  int32_t MeasureMode() const { return m_measureMode; }
  int32_t ApsGuideIndex() const { return m_apsGuide; }
  const CString& CounterText() const { return m_counterText; }
  CSizePanel& SizePanel() { return m_sizePanel; }
  int32_t FitFlag() const { return m_fit; }

  // The edit code of a crop change for the zone the press hit (0: a new
  // crop).
  static int EditCodeForZone(int32_t zone);
  // The APS guide of an index (1 C, 2 H, 3 P) in preview pixels at full
  // resolution; empty for any other index.
  static SIZE ApsGuideSize(int32_t guide, BOOL halfResolution);
  // A crop relative to a zoomed frame's zoom window (whose offsets along
  // the crop's x and y are given) in the full-frame coordinates of a frame
  // whose preview resolution is `resolution`; the crop as it is when the
  // zoomed frame's resolution word is 0.
  static RECT ZoomedCropToFullFrame(const RECT& crop, int32_t offsetX, int32_t offsetY, int32_t resolution,
                                    int32_t zoomedResolution);

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* message) override;
  // A page never ends from the keyboard.
  void OnOK() override {}
  void OnCancel() override {}
  // The state of the Shift key: 0x80 while held, else 0.
  virtual int32_t ReadShiftState() const;

  void OnSize(UINT type, int cx, int cy);
  void OnShowWindow(BOOL show, UINT status);
  void OnPaint();
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  void OnRotateLeft() { RotateOrFlip(kRotateLeft); }
  void OnRotateRight() { RotateOrFlip(kRotateRight); }
  void OnFlipTopBottom() { RotateOrFlip(kFlipTopBottom); }
  void OnFlipLeftRight() { RotateOrFlip(kFlipLeftRight); }
  void OnZoomTool() { ChooseTool(kZoomTool); }
  void OnScrollTool() { ChooseTool(kScrollTool); }
  void OnPointFocusTool() { ChooseTool(kPointFocus); }
  void OnManualFocusTool() { ChooseTool(kManualFocus); }
  void OnFitClicked();
  void OnAutoCropClicked() { AutoCrop(); }
  void OnApsGuideClicked() { NextApsGuide(); }
  void OnExposureLockClicked();
  void OnExposureAreaClicked();
  void OnCropPrescanClicked();
  void OnNextClicked() { StepFrame(+1); }
  void OnPreviousClicked() { StepFrame(-1); }
  void OnWholeImage() { SelectWholeImage(); }
  void OnWholeMeasureArea() { SelectWholeMeasureArea(); }
  void OnDeleteKey();
  void OnUpdateWhileVisible(CCmdUI* ui);
  void OnUpdateWholeMeasureArea(CCmdUI* ui);
  void OnUpdateEnable(CCmdUI* ui) { ui->Enable(TRUE); }
  void OnImageButtonDown(NMHDR*, LRESULT* result);
  void OnImageCropChanged(NMHDR*, LRESULT* result);
  void OnImageHover(NMHDR*, LRESULT* result);
  void OnImageLeave(NMHDR*, LRESULT* result);
  void OnImagePlainCursor(NMHDR*, LRESULT* result);
  void OnImageCreateCursor(NMHDR*, LRESULT* result) { SetImageHint(2215, result); }
  void OnImageResizeCursor(NMHDR*, LRESULT* result) { SetImageHint(2265, result); }
  void OnImageMoveCursor(NMHDR*, LRESULT* result) { SetImageHint(2204, result); }
  void OnSizePanelFramesReset(NMHDR*, LRESULT* result);
  void OnSizePanelLocksChanged(NMHDR*, LRESULT* result);
  void OnSizePanelJobApplied(NMHDR*, LRESULT* result);
  void OnSizePanelRecalculated(NMHDR*, LRESULT* result);
  DECLARE_MESSAGE_MAP()

private:
  void LayoutControls();
  void PlaceToolRow();
  void SetIcons();
  void RotateOrFlip(UINT id);
  // One of the four exclusive tools switched on or off by its box.
  void ChooseTool(UINT id);
  void ReturnToCropTool();
  void SetImageHint(UINT id, LRESULT* result);
  void RunFocusTool(POINT preview);
  // Auto crop in the frame's present mode.
  void ApplyAutoCropMode(int mode);
  void PaintCounter();
  bool HasPreview() const;
  bool IsZoomed() const;
  bool IsChecked(UINT id) const;
  void SetChecked(UINT id, bool checked);
  void EnableControl(UINT id, bool enable);
  int32_t HalfResolutionPreference() const;
  // The current frame of the current format (null when there is none).
  CFilmFrame* CurrentFrame() const;

  CImageCtrl m_image;
  CSizePanel m_sizePanel;
  std::unique_ptr<CDib> m_geometric;
  CBitmapButton m_previous, m_next;
  CDrawnStatic m_counter;
  CButtonIcons m_icons;
  CAcceleratorHolder m_accelerators;
  CString m_counterText;
  int32_t m_fit = 1;
  int32_t m_measureMode = 0;
  int32_t m_refreshPending = 0;
  int32_t m_apsGuide = 0;
  UINT m_manualFocusIcon = 0;
  bool m_timerRunning = false;
  bool m_initialised = false;
};

// The crop tab's page factory (registered by the program).
std::unique_ptr<CMainWindowPage> MakeCropPage(int tab);
