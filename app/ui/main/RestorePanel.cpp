/*
 * Edits the restoration levels of the selected frames and tries grain reduction on a sample area.
 * A level travels from slider or edit box into m_levels, through ApplyLevelToSelection into the
 * frames, and back to the controls through LoadLevels. The sample area belongs to the frame: the
 * image control proposes a rectangle, the frame limits it, and the control shows the answer. A
 * sample scan first prescans, then scans the rectangle, while two scope objects put back the
 * frame's geometry and the colour depth. The page class at the end passes the main window's calls
 * on once the panel exists.
 */
#include "RestorePanel.h"

#include <algorithm>

#include "BatchQueue.h"
#include "ControlResources.h"
#include "CorrectionEngine.h"
#include "CorrectionResources.h"
#include "DataExchange.h"
#include "Dib.h"
#include "EnhanceBridge.h"
#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "ImageData.h"
#include "IndexWindowDisabler.h"
#include "PaletteSupport.h"
#include "Preferences.h"
#include "QS_Varo88_2_res.h"
#include "WindowHelpers.h"

namespace {

// Keeps the fit check between panels: the constructor hands its address to CFramePanel, and OnShow
// writes the current value into it when the panel is hidden.
int32_t g_restoreFit = 0;

// Crop view when zoomed, rotation, flips, enhancement, correction: the
// sample area is picked on the whole (uncropped) preview.
constexpr int kSamplePreviewFlags = kPreviewCropView | kPreviewRotate | kPreviewFlip | kPreviewEnhance |
                                    kPreviewCorrect | 0x10;
// Goes to SetPointRect in place of a hit zone when the rectangle is not being dragged;
// OnSampleAreaTracked passes the control's real hit zone instead.
constexpr int32_t kWholeImageCode = 0x1111;
constexpr int32_t kSampleCropCode = 10;
constexpr int32_t kSampleCursor = IDC_CROP;
// Initial value of m_lastFormat and m_lastType. Until a sample scan records real ones, OnShow
// finds a difference and clears the result view.
constexpr uint32_t kNoFilm = MakeFourCharCode("N/A ");

bool Pref(int word) { return GetPreferences().Word(word) != 0; }

// The frame's scan-area geometry (crop, locks and what follows from them)
// and its sample-scan mode, put back however the sample scan ends.
class SampleScanScope {
public:
  // Copies the geometry before the sample crop overwrites it. The destructor finds the frame again
  // by format and index instead of keeping a pointer, because prescans and dialogs run in between.
  SampleScanScope(FilmFormatCode format, int index) : m_format(format), m_index(index) {
    FilmHolderLock lock;
    CFilmFrame* frame = GetFilmFrame(format, index);
    m_geometry = frame->GetFrameSetting().m_area.Geometry();
    frame->SetSampleScanMode(1);
  }
  ~SampleScanScope() {
    FilmHolderLock lock;
    CFilmFrame* frame = GetFilmFrame(m_format, m_index);
    frame->GetFrameSetting().m_area.Geometry() = m_geometry;
    frame->SetSampleScanMode(0);
  }
  SampleScanScope(const SampleScanScope&) = delete;
  SampleScanScope& operator=(const SampleScanScope&) = delete;

private:
  FilmFormatCode m_format;
  int m_index;
  GeometryRequest m_geometry{};
};

// Preference word 19 at 8 bits with the main window's override mark, for
// the scope.
class DepthOverrideScope {
public:
  // Scopes must not be nested: the main window keeps a single mark, so the end of an inner scope
  // would already bring the depth back for the outer one.
  DepthOverrideScope() { GetFramePanelHost().SetColourDepthOverride(true); }
  ~DepthOverrideScope() { GetFramePanelHost().SetColourDepthOverride(false); }
  DepthOverrideScope(const DepthOverrideScope&) = delete;
  DepthOverrideScope& operator=(const DepthOverrideScope&) = delete;
};

}  // namespace

// Rows are indexed by the same constants as m_levels and the switch in ApplyLevelToSelection, so
// their order must not change alone. After the two control ids come the range, then the initial
// position and the reset value, which differ for shadows (0 and 50) and threshold (0 and 127).
const CRestorePanel::LevelControls CRestorePanel::kLevels[kLevelCount] = {
    {IDC_RESTORE_KAP_SLIDER, IDC_RESTORE_KAP_EDIT, 0, 5, 2, 2},                  // faded colour
    {IDC_RESTORE_PYX_SLIDER, IDC_RESTORE_PYX_EDIT, 0, 100, 50, 50},              // grain
    {IDC_RESTORE_SHADOWS_SLIDER, IDC_RESTORE_SHADOWS_EDIT, 0, 100, 0, 50},       // shadows
    {IDC_RESTORE_HIGHLIGHTS_SLIDER, IDC_RESTORE_HIGHLIGHTS_EDIT, 0, 100, 0, 0},  // highlights
    {IDC_RESTORE_THRESHOLD_SLIDER, IDC_RESTORE_THRESHOLD_EDIT, 0, 255, 0, 127},  // threshold
};

CRestorePanel::CRestorePanel()
    : CFramePanel(IDD_RESTORE_PANEL, kIdFit, &g_restoreFit), m_lastFormat(kNoFilm), m_lastType(kNoFilm) {}

// The window is destroyed here, while the panel's members still exist; in the base destructor its
// messages would no longer reach this class's overrides.
CRestorePanel::~CRestorePanel() {
  if (m_hWnd != nullptr) DestroyWindow();
}

void CRestorePanel::DoDataExchange(CDataExchange* dx) {
  DDX_Check(dx, kIdFit, m_fit);
  for (int i = 0; i < kLevelCount; ++i) {
    DDX_Text(dx, int(kLevels[i].edit), m_levels[i]);
    DDV_MinMaxInt(dx, m_levels[i], kLevels[i].minimum, kLevels[i].maximum);
  }
}

BOOL CRestorePanel::OnInitDialog() {
  CFramePanel::OnInitDialog();
  RECT rect{};
  PlaceFrameButton(this, &rect, kIdReset);
  PlaceFrameButtonAfter(this, &rect, 4, kIdSampleScan);
  PlaceFrameButtonAfter(this, &rect, 0, kIdFit);
  for (int i = 0; i < kLevelCount; ++i) {
    HWND slider = GetDlgItemHandle(int(kLevels[i].slider));
    ::SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(kLevels[i].minimum, kLevels[i].maximum));
    ::SendMessageA(slider, TBM_SETPOS, TRUE, kLevels[i].initialPosition);
    m_levels[i] = kLevels[i].initialPosition;
  }
  // The 10 by 10 size is a placeholder until Layout moves the control. Both image controls must
  // exist before LoadLevels and ApplyFitState below, which may lay them out and set their zoom.
  m_sampleArea.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, kIdSampleArea);
  m_sampleArea.SetZoomMode(0, TRUE);
  m_sampleArea.SetBackgroundColor(::GetSysColor(COLOR_APPWORKSPACE));
  m_sampleArea.SetTool(CImageCtrl::kCrop);
  m_sampleArea.m_minCropWidth = 1;
  m_sampleArea.m_minCropHeight = 1;
  m_sampleArea.EnableHoverNotify(TRUE);
  m_sampleArea.SetFrameAnimated(FALSE);
  m_result.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, kIdResult);
  m_result.SetZoomMode(1, TRUE);
  m_result.SetBackgroundColor(::GetSysColor(COLOR_APPWORKSPACE));
  m_result.EnableHoverNotify(TRUE);
  m_icons.Set(this, kIdReset, IDI_RESET);
  m_icons.Set(this, kIdFit, IDI_ENTIRE_IMAGE);
  m_sampleIcon = LoadProgramIcon(IDI_SAMPLE_SCAN);
  m_sampleHighlightIcon = LoadProgramIcon(IDI_SAMPLE_SCAN_HIGHLIGHT);
  SetSampleScanHighlight(FALSE);
  LoadLevels();
  UpdateNavigation();
  ApplyFitState();
  AddTooltips();
  return TRUE;
}

void CRestorePanel::SetSampleScanHighlight(BOOL on) {
  if (m_hWnd == nullptr) return;
  ::SendDlgItemMessageA(m_hWnd, kIdSampleScan, BM_SETIMAGE, IMAGE_ICON,
                        LPARAM(on ? m_sampleHighlightIcon : m_sampleIcon));
}

void CRestorePanel::ApplyFitState() {
  if (m_hWnd == nullptr || m_sampleArea.m_hWnd == nullptr) return;
  CheckDlgButton(kIdFit, m_fit ? BST_CHECKED : BST_UNCHECKED);
  // Mode 0 fits the image, mode 1 does not. Example with the check off: under grain reduction the
  // sample area stays at 0 and the result gets 1; without it the sample area itself gets 1.
  const int32_t followed = m_fit ? 0 : 1;
  auto zoom = [](CImageCtrl& control, int32_t mode) {
    if (control.m_zoomMode != mode) control.SetZoomMode(mode, TRUE);
  };
  if (Pref(kPrefGrainReduction)) {
    zoom(m_sampleArea, 0);
    zoom(m_result, followed);
  } else {
    zoom(m_sampleArea, followed);
  }
}

void CRestorePanel::Layout(int cx, int cy) {
  if (m_sampleArea.m_hWnd == nullptr) return;
  const CRect group = DlgItemRect(this, kIdZelGroup);
  const CRect top = DlgItemRect(this, kIdImageTop);
  const int left = group.right + 4;
  const int right = std::max(left, cx - 4);
  const int bottom = std::max(int(top.top), cy);
  if (Pref(kPrefGrainReduction)) {
    // Example: left 200 and right 800 give half 300, so the views span 200 to 500 and 500 to 800.
    // The inset makes that 201 to 499 and 501 to 799, leaving room for the frames drawn by
    // PaintFrames.
    const int half = (right - left) / 2;
    m_sampleRect = CRect(left, top.top, left + half, bottom);
    m_resultRect = CRect(left + half, top.top, right, bottom);
    for (CRect* r : {&m_sampleRect, &m_resultRect}) {
      r->left += 1;
      r->right -= 1;
      r->bottom -= 1;
    }
  } else {
    m_sampleRect = CRect(left + 1, top.top, right - 1, bottom - 1);
    m_resultRect = CRect();
  }
  // In a very narrow window the inset turns the width negative: left 200 and right 200 become 201
  // and 199. The right edge is then moved to 201 for a width of zero.
  if (m_sampleRect.right < m_sampleRect.left) m_sampleRect.right = m_sampleRect.left;
  m_sampleArea.MoveWindow(m_sampleRect);
  m_result.MoveWindow(m_resultRect);
  m_result.ShowWindow(m_resultRect.IsRectEmpty() ? SW_HIDE : SW_SHOW);
  PlaceFitCheck(cx);
  Invalidate(TRUE);
}

void CRestorePanel::PaintFrames(CDC* dc) {
  if (!m_sampleRect.IsRectEmpty()) DrawImageFrame(dc, m_sampleRect);
  if (!m_resultRect.IsRectEmpty()) DrawImageFrame(dc, m_resultRect);
}

void CRestorePanel::LoadLevels() {
  if (m_hWnd == nullptr) return;
  {
    FilmHolderLock lock;
    const CFilmFrame* frame = GetCurrentFilmFrame();
    m_levels[kKap] = frame->GetKapLevel();
    m_levels[kPyx] = frame->GetPyxLevel();
    m_levels[kShadow] = frame->GetZelShadow();
    m_levels[kHighlight] = frame->GetZelHighlight();
    m_levels[kThreshold] = frame->GetZelThreshold();
  }
  for (int i = 0; i < kLevelCount; ++i)
    ::SendDlgItemMessageA(m_hWnd, int(kLevels[i].slider), TBM_SETPOS, TRUE, LPARAM(m_levels[i]));
  for (int i = 0; i < kLevelCount; ++i) {
    CString text;
    text.Format("%d", m_levels[i]);
    SetDlgItemText(int(kLevels[i].edit), text);
  }
  const BOOL kap = Pref(kPrefFadedColour) ? TRUE : FALSE;
  EnableDlgItem(int(kLevels[kKap].slider), kap);
  EnableDlgItem(int(kLevels[kKap].edit), kap);
  const BOOL pyx = Pref(kPrefGrainReduction) ? TRUE : FALSE;
  EnableDlgItem(int(kLevels[kPyx].slider), pyx);
  EnableDlgItem(int(kLevels[kPyx].edit), pyx);
  // The image area depends on grain reduction: laid out again when it was
  // switched.
  if (pyx != m_laidOutForGrain) {
    // The new state is stored before the layout, so a further LoadLevels finds no difference and
    // does not lay out again.
    m_laidOutForGrain = pyx;
    ApplyFitState();
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
  }
  const BOOL zel = Pref(kPrefShadowHighlight) ? TRUE : FALSE;
  for (int i : {kShadow, kHighlight, kThreshold}) {
    EnableDlgItem(int(kLevels[i].slider), zel);
    EnableDlgItem(int(kLevels[i].edit), zel);
  }
}

// Takes the value from m_levels, so callers store it there first. It is written to each selected
// frame, not just the current one; the default case is the threshold.
void CRestorePanel::ApplyLevelToSelection(int level) {
  const std::vector<int> selected = Selected();
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int32_t value = m_levels[level];
  FilmHolderLock lock;
  for (int index : selected) {
    CFilmFrame* frame = GetFilmFrame(format, index);
    switch (level) {
      case kKap:
        frame->SetKapLevel(value);
        break;
      case kPyx:
        frame->SetPyxLevel(value);
        break;
      case kShadow:
        frame->SetZelShadow(value);
        break;
      case kHighlight:
        frame->SetZelHighlight(value);
        break;
      default:
        frame->SetZelThreshold(value);
        break;
    }
  }
}

void CRestorePanel::OnSlider(HWND slider) {
  for (int i = 0; i < kLevelCount; ++i) {
    if (GetDlgItemHandle(int(kLevels[i].slider)) != slider) continue;
    m_levels[i] = int32_t(::SendMessageA(slider, TBM_GETPOS, 0, 0));
    ApplyLevelToSelection(i);
    CString text;
    text.Format("%d", m_levels[i]);
    SetDlgItemText(int(kLevels[i].edit), text);
    return;
  }
}

void CRestorePanel::CommitEdits() {
  // Leaving an edit box calls this through OnCommand, and focus can move again while UpdateData
  // reports a bad value. The flag stops that second call from running inside the first.
  if (m_committing || m_hWnd == nullptr) return;
  m_committing = true;
  // Only levels that differ from this copy are written. With several frames selected, writing all
  // five would replace the other frames' own values with those of the current frame.
  int32_t before[kLevelCount];
  std::copy(std::begin(m_levels), std::end(m_levels), before);
  if (!UpdateData(TRUE)) {
    // Refused: each level is what its slider shows.
    for (int i = 0; i < kLevelCount; ++i)
      m_levels[i] = int32_t(::SendDlgItemMessageA(m_hWnd, int(kLevels[i].slider), TBM_GETPOS, 0, 0));
  }
  for (int i = 0; i < kLevelCount; ++i)
    if (m_levels[i] != before[i]) ApplyLevelToSelection(i);
  LoadLevels();
  m_committing = false;
}

// An edit box that still has the focus has not sent EN_KILLFOCUS, so its text would be lost when
// the panel is hidden or closed.
void CRestorePanel::CommitFocusedEdit() {
  const HWND focus = ::GetFocus();
  for (const LevelControls& level : kLevels) {
    if (focus != nullptr && GetDlgItemHandle(int(level.edit)) == focus) {
      CommitEdits();
      return;
    }
  }
}

// Resets all five levels on each selected frame, including those whose controls are disabled by
// the preferences.
void CRestorePanel::ResetLevels() {
  for (int i = 0; i < kLevelCount; ++i) m_levels[i] = kLevels[i].resetValue;
  for (int i = 0; i < kLevelCount; ++i) ApplyLevelToSelection(i);
  LoadLevels();
}

void CRestorePanel::ShowPointRect() {
  RECT preview{};
  {
    FilmHolderLock lock;
    CFilmFrame* frame = GetCurrentFilmFrame();
    // The frame gets its own rectangle back so that it applies its present limits to it; the
    // preview is then read from the limited one.
    frame->SetPointRect(frame->GetPointRect(), kWholeImageCode);
    preview = frame->GetPointRect();
  }
  m_sampleArea.SetCropRect(preview, TRUE);
}

void CRestorePanel::ReloadPanel(BOOL prescanIfMissing) {
  if (m_hWnd == nullptr) return;
  ClearReadout();
  // Step 1: the point rectangle of the frame.
  {
    FilmHolderLock lock;
    CFilmFrame* frame = GetCurrentFilmFrame();
    const RECT full = frame->GetFullImageRect();
    // Three cases: the first load resets the rectangle, an unchanged full image keeps the user's
    // rectangle within its limits, and a full image of another size or position resets it, since
    // the old coordinates no longer fit.
    if (!m_pointRectInitialised) {
      m_pointRectInitialised = 1;
      frame->ResetPointRect();
      m_fullImageRect = full;
    } else if (::EqualRect(&full, &m_fullImageRect)) {
      frame->SetPointRect(frame->GetPointRect(), kWholeImageCode);
    } else {
      frame->ResetPointRect();
      m_fullImageRect = full;
    }
  }
  // Step 2: the preview.
  auto bitmap = std::make_unique<CDib>();
  int loaded = LoadFramePreview(GetCurrentFilmFormat(), GetCurrentFrameIndex(), *bitmap, kSamplePreviewFlags);
  if (!loaded && prescanIfMissing) {
    // The prescan has to match the frame's view: a zoomed frame needs the crop area scanned,
    // others the whole frame. The preview is then loaded a second time, which may fail again.
    if (GetCurrentFilmFrame()->IsZoomPreview()) {
      GetFramePanelHost().PrescanCropArea();
    } else {
      GetFramePanelHost().PrescanCurrentFrame();
    }
    loaded = LoadFramePreview(GetCurrentFilmFormat(), GetCurrentFrameIndex(), *bitmap, kSamplePreviewFlags);
  }
  // Step 3.
  if (loaded) {
    // release() gives the bitmap to the control, so it must not be used through this pointer
    // afterwards.
    m_sampleArea.SetImage(bitmap.release(), TRUE);
    if (Pref(kPrefGrainReduction)) {
      ShowPointRect();
    } else {
      m_sampleArea.SetCropRect(CRect(), TRUE);
    }
  } else {
    m_sampleArea.SetImage(nullptr, FALSE);
    m_result.SetImage(nullptr, FALSE);
    m_sampleArea.SetCropRect(CRect(), TRUE);
  }
  // Step 4.
  m_sampleArea.Invalidate(FALSE);
  LoadLevels();
  UpdateNavigation();
}

// The sample result belongs to the frame shown before, so it is dropped before the new one
// appears.
void CRestorePanel::ShowFrame(int index, BOOL prescanIfMissing) {
  ClearSampleResult();
  CFramePanel::ShowFrame(index, prescanIfMissing);
}

bool CRestorePanel::PrepareClose() {
  CommitFocusedEdit();
  return CFramePanel::PrepareClose();
}

void CRestorePanel::OnFilmChanged() {
  if (GetCurrentFilmType() != m_lastType) ClearSampleResult();
  ReloadIfVisible();
}

void CRestorePanel::ReloadWithSampleArea() {
  if (m_hWnd == nullptr || !IsWindowVisible()) return;
  ReloadPanel(FALSE);
  if (m_sampleArea.GetImage() != nullptr && Pref(kPrefGrainReduction)) ShowPointRect();
}

// The readout goes first because it may refer to the image about to be removed. The window test
// allows calls before the control was created.
void CRestorePanel::ClearSampleResult() {
  if (m_readoutImage == &m_result) ClearReadout();
  if (m_result.m_hWnd != nullptr) m_result.SetImage(nullptr, FALSE);
}

void CRestorePanel::AfterCropPrescan() {
  ClearSampleResult();
  FilmHolderLock lock;
  CFilmFrame* frame = GetCurrentFilmFrame();
  frame->SetPointRect(frame->GetPointRect(), kWholeImageCode);
}

// Runs on each crop notification during a drag. The frame limits the proposed rectangle with the
// help of the hit zone, and the limited one is written straight back into the control.
void CRestorePanel::OnSampleAreaTracked() {
  RECT constrained{};
  {
    FilmHolderLock lock;
    CFilmFrame* frame = GetCurrentFilmFrame();
    frame->SetPointRect(m_sampleArea.m_cropRect, m_sampleArea.m_hitZone);
    constrained = frame->GetPointRect();
  }
  // The tracking never shows more than the frame allows.
  m_sampleArea.m_cropRect = constrained;
}

void CRestorePanel::SelectWholeImage() {
  if (m_sampleArea.GetImage() == nullptr) return;
  m_sampleArea.SelectAll();
  RECT constrained{};
  {
    FilmHolderLock lock;
    CFilmFrame* frame = GetCurrentFilmFrame();
    frame->SetPointRect(m_sampleArea.m_cropRect, kWholeImageCode);
    constrained = frame->GetPointRect();
  }
  m_sampleArea.SetCropRect(constrained, TRUE);
}

void CRestorePanel::RunSampleScan() {
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int index = GetCurrentFrameIndex();
  {
    // The inner block puts geometry and scan mode back before ReloadPanel reads the frame;
    // otherwise the panel would work with the crop of the sample.
    SampleScanScope scope(format, index);
    ScanSample();
  }
  ReloadPanel(FALSE);
}

void CRestorePanel::ScanSample() {
  CFramePanelHost& host = GetFramePanelHost();
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int index = GetCurrentFrameIndex();
  bool zoomed = false;
  {
    FilmHolderLock lock;
    CFilmFrame* frame = GetFilmFrame(format, index);
    if (m_pointRectInitialised) {
      frame->SetPointRect(frame->GetPointRect(), kWholeImageCode);
    } else {
      frame->ResetPointRect();
    }
    zoomed = frame->IsZoomPreview() != 0;
  }
  // The sample is picked on a fresh preview, so the prescan comes first and only a return of 1
  // goes on. Any other value leaves the views as they are.
  const int prescanned = zoomed ? host.PrescanCropArea() : host.PrescanCurrentFrame();
  if (prescanned != 1) return;
  auto bitmap = std::make_unique<CDib>();
  if (!LoadFramePreview(format, index, *bitmap, kSamplePreviewFlags)) {
    m_sampleArea.SetImage(nullptr, FALSE);
    m_result.SetImage(nullptr, FALSE);
    return;
  }
  m_sampleArea.SetImage(bitmap.release(), TRUE);
  // Without grain reduction the renewed preview is all this button delivers; no second scan
  // follows.
  if (!Pref(kPrefGrainReduction) || m_sampleArea.GetImage() == nullptr) return;
  ShowPointRect();

  CIndexWindowDisabler disabler;
  // OnShow compares these three with the current film and frame to decide whether the result view
  // may stay. They are set before the scan, so a cancelled one counts too.
  m_lastFormat = format;
  m_lastType = GetCurrentFilmType();
  m_lastIndex = index;
  CRect crop = m_sampleArea.m_cropRect;
  // No rectangle means the whole preview: an image of 600 by 400 gives a crop from 0, 0 to 600,
  // 400.
  if (crop.IsRectEmpty()) {
    const SIZE size = m_sampleArea.GetImage()->GetSize();
    crop = CRect(0, 0, size.cx, size.cy);
  }
  // Starts only after the prescan above. A crop-area prescan through CQSDlog::RescanZoomView uses
  // the same saved depth and must not run inside this scope.
  DepthOverrideScope depth;
  CBatchEntry entry;
  uint8_t luminance = 128;
  CCorrection correction;
  uint32_t enhancement = 0;
  {
    FilmHolderLock lock;
    CFilmFrame* frame = GetFilmFrame(format, index);
    GeometryRequest& geometry = frame->GetFrameSetting().m_area.Geometry();
    // Both locks are released before the sample crop is applied. This changes the frame's real
    // geometry, which SampleScanScope restores when RunSampleScan leaves its block.
    geometry.inputLock = 0;
    geometry.outputLock = 0;
    frame->ApplyCropRectFromPreview(kSampleCropCode, crop);
    // The entry is built under the lock, after the crop was applied, so it carries the sample's
    // geometry. Its correction is empty because the frame's correction is applied to the scanned
    // picture further down.
    entry = CBatchEntry(frame->GetFrameSetting(), CCorrection(), CAutoEnhanceSetting(), GetPreferences(), 0);
    luminance = frame->GetMeanLuminance();
    correction = frame->GetCorrection();
    enhancement = frame->GetEnhancement().m_flags;
  }
  CImageData image;
  // A cancelled scan leaves the previous result on view.
  if (host.RunSampleScan(this, entry, image) != IDOK) return;
  auto result = std::make_unique<CDib>();
  HGLOBAL packed = image.CreatePackedDib();
  const BOOL read = packed != nullptr && result->ReadFromGlobal(packed);
  if (packed != nullptr) ::GlobalFree(packed);
  if (!read) return;
  if (Pref(kPrefAutoEnhance)) EnhanceDib(*result, *result, entry.m_enhancement.m_flags);
  (void)enhancement;
  ApplyCorrectionToDib(TRUE, *result, *result, luminance, correction);
  if (m_readoutImage == &m_result) ClearReadout();
  m_result.SetImage(result.release(), TRUE);
}

void CRestorePanel::OnTimerTick() {
  if (m_refreshPending) {
    // Cleared before the reload, because ReloadPanel may run a prescan with its own message loop,
    // and a tick arriving then would start the same reload again.
    m_refreshPending = 0;
    ReloadPanel(TRUE);
  }
  // The tool follows the preference, which may change while the panel is open. It is set only when
  // it differs, so a normal tick does not disturb a drag.
  if (Pref(kPrefGrainReduction)) {
    if (m_sampleArea.m_tool != CImageCtrl::kCrop) {
      m_sampleArea.SetTool(CImageCtrl::kCrop);
      m_sampleArea.SetToolCursors(kSampleCursor, -1, -1);
      if (m_sampleArea.GetImage() != nullptr) ShowPointRect();
    }
  } else if (m_sampleArea.m_tool != CImageCtrl::kPointer) {
    m_sampleArea.SetTool(CImageCtrl::kPointer);
    m_sampleArea.SetToolCursors(-1, -1, -1);
    m_sampleArea.SetCropRect(CRect(), TRUE);
  }
  CFramePanel::OnTimerTick();
}

void CRestorePanel::OnShow(BOOL show) {
  if (show) {
    UpdateNavigation();
    m_sampleArea.SetImage(nullptr, FALSE);
    if (!GetFramePanelHost().IsScanning()) StartTimer();
    LoadLevels();
    // A result stays only while format, film type and frame are those of the last sample scan;
    // switching tabs and back therefore keeps it.
    if (GetCurrentFilmFormat() != m_lastFormat || GetCurrentFilmType() != m_lastType ||
        GetCurrentFrameIndex() != m_lastIndex)
      ClearSampleResult();
  } else {
    CommitFocusedEdit();
    ReadFit();
    g_restoreFit = m_fit;
    StopTimer();
  }
}

BOOL CRestorePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Only the five level boxes are handled here; a lost focus of another control falls through to
  // the switch and from there to the base class.
  if (HIWORD(wParam) == EN_KILLFOCUS) {
    for (const LevelControls& level : kLevels) {
      if (level.edit == id) {
        CommitEdits();
        return TRUE;
      }
    }
  }
  switch (id) {
    case kIdReset:
      ResetLevels();
      return TRUE;
    case kIdSampleScan:
      RunSampleScan();
      return TRUE;
    case kCmdWholeImage:
      SelectWholeImage();
      return TRUE;
    case kIdFit:
      ReadFit();
      ApplyFitState();
      return TRUE;
    default:
      return CFramePanel::OnCommand(wParam, lParam);
  }
}

BOOL CRestorePanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
  CImageCtrl* control = header->hwndFrom == m_sampleArea.m_hWnd ? &m_sampleArea
                        : header->hwndFrom == m_result.m_hWnd   ? &m_result
                                                                : nullptr;
  // Only the two image controls are handled here. Crop messages count for the sample area alone,
  // and only with grain reduction on, as no rectangle is shown otherwise.
  if (control == nullptr) return CFramePanel::OnNotify(wParam, lParam, result);
  switch (header->code) {
    case CImageCtrl::kNotifyCropChanging:
    case CImageCtrl::kNotifyCropDone:
      if (control == &m_sampleArea && Pref(kPrefGrainReduction)) OnSampleAreaTracked();
      break;
    case CImageCtrl::kNotifyHover:
      ShowReadout(control, nullptr);
      break;
    case CImageCtrl::kNotifyLeave:
      ClearReadout();
      break;
    default:
      break;
  }
  *result = 0;
  return TRUE;
}

// ---- The main window's page --------------------------------------------------

namespace {

// The main window may call a page whose panel was not created yet, so each call tests Created()
// first and is dropped if there is none. HandleCommand then returns false, leaving the command
// unhandled.
class CRestorePage : public CPanelPage<CRestorePanel> {
public:
  bool HandleCommand(UINT id) override {
    if (id != CRestorePanel::kCmdWholeImage || !Created()) return false;
    m_panel.SelectWholeImage();
    return true;
  }
  void AfterCropPrescan() override {
    if (Created()) m_panel.AfterCropPrescan();
  }
  void OnFilmChanged() override {
    if (Created()) m_panel.OnFilmChanged();
  }
  void UpdateKapControls() override {
    if (Created()) m_panel.UpdateKapControls();
  }
  void UpdatePyxControls() override {
    if (Created()) m_panel.UpdatePyxControls();
  }
  void UpdateZelControls() override {
    if (Created()) m_panel.UpdateZelControls();
  }
  void ClearSampleResult() override {
    if (Created()) m_panel.ClearSampleResult();
  }
  void SetSampleScanHighlight(int on) override {
    if (Created()) m_panel.SetSampleScanHighlight(on);
  }
  void ReloadWithSampleArea() override {
    if (Created()) m_panel.ReloadWithSampleArea();
  }
};

}  // namespace

std::unique_ptr<CMainWindowPage> MakeRestorePanelPage(int) { return std::make_unique<CRestorePage>(); }
