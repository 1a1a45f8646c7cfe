/*
 * Runs the main window's tab for cropping, turning, zooming and focusing the current film frame.
 * An edit in the image control arrives as a notification, is stored in the CFilmFrame, and the
 * rectangle the frame then holds goes back to the control and the size panel; crops, measurement
 * rectangles and locks are also passed to the other selected frames. Two previews are kept in
 * step: a geometric one, kept by the page for reading pixel values, and a corrected one, handed to
 * the control. A timer polls the Shift key and refreshes the buttons, and m_measureMode decides
 * whether the control's rectangle means the crop or the measurement area. Nothing is laid out
 * until OnInitDialog has set m_initialised.
 */
#include "CropPage.h"

#include <algorithm>
#include <cstring>

#include "CDC.h"
#include "Collections.h"
#include "ControlResources.h"
#include "DeviceProgressDlgs.h"
#include "DataExchange.h"
#include "Dib.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "IndexWindowDisabler.h"
#include "PanelHelpers.h"
#include "Preferences.h"
#include "QSDlog.h"
#include "Rotation.h"
#include "ScanGeometryHost.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"
#include "WindowHelpers.h"

namespace {

// Pictures and cursors of the page.
constexpr UINT kPointFocusCursor = IDC_POINT_FOCUS, kManualFocusCursor = IDC_MANUAL_FOCUS;
// The manual focus button switches between these two icons, so it is left out of kToolIcons and
// served by UpdateManualFocusIcon.
constexpr UINT kManualFocusIcon = 4030, kFocusDialIcon = 2476;
constexpr UINT kHintPointFocus = 9807, kHintManualFocus = 9808, kTooManySelected = 9802;

// Preview flags: the cached preview (its crop view while zoomed) turned
// and mirrored as the frame says, and for the shown image also enhanced
// and corrected.
constexpr int kGeometricFlags = 0x0D;
// Contains every bit of kGeometricFlags, so both previews have the same geometry and a point under
// the cursor can be looked up in the geometric one.
constexpr int kDisplayFlags = 0x7D;

// The icon of each tool in the row.
struct ToolIcon {
  UINT id;
  UINT icon;
};
constexpr ToolIcon kToolIcons[] = {
    {CQSTrimPage::kRotateLeft, 4051},   {CQSTrimPage::kRotateRight, 4052}, {CQSTrimPage::kFlipLeftRight, 4031},
    {CQSTrimPage::kFlipTopBottom, 4032}, {CQSTrimPage::kExposureArea, 4000}, {CQSTrimPage::kPointFocus, 4002},
    {CQSTrimPage::kAutoCrop, 4005},     {CQSTrimPage::kCropPrescan, 4072}, {CQSTrimPage::kZoomTool, 4029},
    {CQSTrimPage::kScrollTool, 4019},   {CQSTrimPage::kFit, 4064},         {CQSTrimPage::kExposureLock, 4001},
    {CQSTrimPage::kApsGuide, 4008},
};

// The edit code of each zone of the crop frame a press can grab.
struct ZoneCode {
  int32_t zone;
  int code;
};
// A zone that is not listed here is treated by EditCodeForZone as the inside, code 10.
constexpr ZoneCode kZoneCodes[] = {
    {CImageCtrl::kZoneInside, 10},      {CImageCtrl::kZoneLeft, 12},     {CImageCtrl::kZoneTop, 13},
    {CImageCtrl::kZoneRight, 14},       {CImageCtrl::kZoneBottom, 15},   {CImageCtrl::kZoneTopLeft, 16},
    {CImageCtrl::kZoneTopRight, 17},    {CImageCtrl::kZoneBottomLeft, 18}, {CImageCtrl::kZoneBottomRight, 19},
};

// The APS guides C, H and P in half-resolution preview pixels.
constexpr SIZE kApsGuides[] = {{351, 245}, {431, 245}, {431, 128}};

// The fit state outlives the page: a page made again starts with it.
int32_t g_fitFlag = 1;

// The result is in the parent's client coordinates, ready for MoveWindow; a missing child gives
// the rectangle 0, 0, 0, 0.
CRect ChildRectOf(CWnd* parent, UINT id) {
  RECT rect{};
  if (HWND child = parent->GetDlgItemHandle(int(id))) {
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, parent->m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
  }
  return CRect(rect);
}

void MoveChildTo(CWnd* parent, UINT id, const RECT& rect) {
  if (HWND child = parent->GetDlgItemHandle(int(id)))
    ::MoveWindow(child, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

// The comparison ignores case, and a null window simply does not match, so callers may pass the
// result of GetParent unchecked.
bool ClassIs(HWND window, const char* name) {
  char text[32] = {};
  return window && ::GetClassNameA(window, text, int(sizeof text)) > 0 && ::lstrcmpiA(text, name) == 0;
}

// The frames selected in the index window.
CDWordArray SelectedFrames() {
  CDWordArray selected;
  // Without a main window the list stays empty, and changes then reach the current frame alone.
  if (CQSDlog* main = GetMainWindow()) main->GetSelectedThumbnails(selected);
  return selected;
}

// Runs the change on every selected frame of the current format other
// than the current one, under the holder table's lock.
template <typename Change>
void ForOtherSelectedFrames(Change change) {
  const CDWordArray selected = SelectedFrames();
  // PropagateCropToSelection already holds this lock when it calls here, so the lock has to allow
  // nesting on one thread.
  FilmHolderLock lock;
  FilmFrameList* frames = GetFrameList(GetCurrentFilmFormat());
  CFilmFrame* current = GetCurrentFilmFrame();
  if (!frames) return;
  for (INT_PTR i = 0; i < selected.GetSize(); ++i) {
    const size_t index = selected[i];
    // The selection comes from the index window and the frames from the holder table; an index
    // past the end of the table is skipped.
    if (index >= frames->size()) continue;
    CFilmFrame& frame = *(*frames)[index];
    // The current frame is left out because callers have changed it themselves or use it as the
    // source of the values.
    if (&frame != current) change(frame);
  }
}

// The frame's orientation, given to another frame for a while.
struct Orientation {
  // Used in three steps: Of saves a frame's own orientation, ApplyTo lends it the current frame's
  // so that a rectangle means the same on both, and a second ApplyTo puts its own back.
  int32_t rotation = 0, flipH = 0, flipV = 0;
  static Orientation Of(const CFilmFrame& frame) {
    Orientation o;
    frame.GetOrientation(o.rotation, o.flipH, o.flipV);
    return o;
  }
  void ApplyTo(CFilmFrame& frame) const { frame.SetOrientation(rotation, flipH, flipV); }
};

}  // namespace

// Crop-changing and crop-done share one handler, so the frames and the size panel follow a drag
// while it is still going on.
BEGIN_MESSAGE_MAP(CQSTrimPage, CDialog)
  ON_WM_SIZE()
  ON_WM_SHOWWINDOW()
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_BN_CLICKED(kRotateLeft, OnRotateLeft)
  ON_BN_CLICKED(kRotateRight, OnRotateRight)
  ON_BN_CLICKED(kFlipTopBottom, OnFlipTopBottom)
  ON_BN_CLICKED(kFlipLeftRight, OnFlipLeftRight)
  ON_BN_CLICKED(kZoomTool, OnZoomTool)
  ON_BN_CLICKED(kScrollTool, OnScrollTool)
  ON_BN_CLICKED(kFit, OnFitClicked)
  ON_BN_CLICKED(kAutoCrop, OnAutoCropClicked)
  ON_BN_CLICKED(kApsGuide, OnApsGuideClicked)
  ON_BN_CLICKED(kExposureLock, OnExposureLockClicked)
  ON_BN_CLICKED(kExposureArea, OnExposureAreaClicked)
  ON_BN_CLICKED(kPointFocus, OnPointFocusTool)
  ON_BN_CLICKED(kManualFocus, OnManualFocusTool)
  ON_BN_CLICKED(kCropPrescan, OnCropPrescanClicked)
  ON_BN_CLICKED(kNext, OnNextClicked)
  ON_BN_CLICKED(kPrevious, OnPreviousClicked)
  ON_COMMAND(kCmdCropCommand, OnWholeImage)
  ON_UPDATE_COMMAND_UI(kCmdCropCommand, OnUpdateWhileVisible)
  ON_COMMAND(kCmdCropCommand2, OnWholeMeasureArea)
  ON_UPDATE_COMMAND_UI(kCmdCropCommand2, OnUpdateWholeMeasureArea)
  ON_COMMAND(kCmdDelete, OnDeleteKey)
  ON_UPDATE_COMMAND_UI(kCmdDelete, OnUpdateEnable)
  ON_NOTIFY(CImageCtrl::kNotifyButtonDown, kImage, OnImageButtonDown)
  ON_NOTIFY(CImageCtrl::kNotifyCropChanging, kImage, OnImageCropChanged)
  ON_NOTIFY(CImageCtrl::kNotifyCropDone, kImage, OnImageCropChanged)
  ON_NOTIFY(CImageCtrl::kNotifyHover, kImage, OnImageHover)
  ON_NOTIFY(CImageCtrl::kNotifyLeave, kImage, OnImageLeave)
  ON_NOTIFY(CImageCtrl::kNotifyCursorArrow, kImage, OnImagePlainCursor)
  ON_NOTIFY(CImageCtrl::kNotifyCursorTool, kImage, OnImagePlainCursor)
  ON_NOTIFY(CImageCtrl::kNotifyCursorReverse, kImage, OnImagePlainCursor)
  ON_NOTIFY(CImageCtrl::kNotifyCursorLimit, kImage, OnImagePlainCursor)
  ON_NOTIFY(CImageCtrl::kNotifyCursorCreate, kImage, OnImageCreateCursor)
  ON_NOTIFY(CImageCtrl::kNotifyCursorSize, kImage, OnImageResizeCursor)
  ON_NOTIFY(CImageCtrl::kNotifyCursorMove, kImage, OnImageMoveCursor)
  ON_NOTIFY(kSizeNotifyJobAppliedToSelection, kSizePanelId, OnSizePanelFramesReset)
  ON_NOTIFY(kSizeNotifyLockChanged, kSizePanelId, OnSizePanelLocksChanged)
  ON_NOTIFY(kSizeNotifyJobApplied, kSizePanelId, OnSizePanelJobApplied)
  ON_NOTIFY(kSizeNotifyRecalculated, kSizePanelId, OnSizePanelRecalculated)
END_MESSAGE_MAP()

CQSTrimPage::CQSTrimPage() : CDialog(IDD_CROP_PAGE, nullptr) {}

CQSTrimPage::~CQSTrimPage() {
  // Destroyed here, while the object is still a CQSTrimPage, so that OnDestroy can still stop the
  // timer and save the fit flag.
  if (m_hWnd) DestroyWindow();
}

BOOL CQSTrimPage::Create(CWnd* parent, const RECT& rect) {
  if (!CDialog::Create(IDD_CROP_PAGE, parent)) return FALSE;
  // OnInitDialog has run by now at the template's size; the WM_SIZE from this move lays the
  // controls out again for the real one.
  MoveWindow(rect);
  return TRUE;
}

void CQSTrimPage::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  int fit = m_fit;
  DDX_Check(dx, kFit, fit);
  m_fit = fit;
}

// ---- Making the page ---------------------------------------------------------

BOOL CQSTrimPage::OnInitDialog() {
  CDialog::OnInitDialog();
  ::SetWindowLongPtrA(m_hWnd, GWLP_ID, IDD_CROP_PAGE);
  // This sets only m_fit and the check box. The image control does not exist yet, so ApplyFitState
  // has to follow once it has been created.
  RestoreFitState();
  m_accelerators.Load(CWnd::FromHandle(::GetAncestor(m_hWnd, GA_ROOT)));
  if (m_sizePanel.CreatePanel(this)) m_sizePanel.ShowWindow(SW_SHOW);

  m_counter.SubclassDlgItem(kCounter, this);
  // The painter captures this; m_counter is a member, so it does not outlive the page it calls.
  m_counter.SetPainter([this] { PaintCounter(); });
  PlaceFrameNavigationButtons(this, m_previous, m_next, kCounter, kHeaderStrip);
  PlaceToolRow();

  // These insets must match the ones in LayoutControls. A frame of (100,50)-(500,450) gives an
  // image of (101,57)-(499,449), which leaves the one-pixel ring where OnPaint draws the border.
  CRect imageRect = ChildRectOf(this, kImageFrame);
  imageRect.top += 6;
  imageRect.DeflateRect(1, 1);
  m_image.Create(WS_CHILD | WS_VISIBLE, imageRect, this, kImage);
  m_image.SetBackgroundColor(::GetSysColor(COLOR_APPWORKSPACE));
  m_image.EnableHoverNotify(TRUE);
  m_image.SetFrameAnimated(TRUE);
  m_image.m_squareKey = 0;
  ReturnToCropTool();
  // One pixel is the smallest crop; TrackShiftKey raises the limit in measure mode and sets it
  // back to 1 afterwards.
  m_image.m_minCropWidth = m_image.m_minCropHeight = 1;

  SetIcons();
  ShowDlgItem(kApsGuide, IsApsFormat(GetCurrentFilmFormat()) ? SW_SHOW : SW_HIDE);
  UpdateFrameNavigation();
  ApplyFitState();
  // Zero means that no guide has been used yet, so the first press of the button gives guide 1.
  m_apsGuide = 0;
  // Must be set before LayoutControls, which returns at once without it. Until here it also holds
  // off WM_SIZE layouts and the size panel load in UpdateManualFocusIcon.
  m_initialised = true;
  LayoutControls();
  return TRUE;
}

void CQSTrimPage::SetIcons() {
  for (const ToolIcon& icon : kToolIcons) m_icons.Set(this, icon.id, icon.icon);
  UpdateManualFocusIcon();
}

void CQSTrimPage::UpdateManualFocusIcon() {
  const UINT icon = GetPreferences().Word(kPrefManualFocusDial) != 0 ? kFocusDialIcon : kManualFocusIcon;
  // m_manualFocusIcon remembers the icon in place, so repeated calls do not set the same one
  // again.
  if (m_hWnd && icon != m_manualFocusIcon) {
    m_icons.Set(this, kManualFocus, icon);
    m_manualFocusIcon = icon;
  }
  // The panel is reloaded even when the icon stays the same, but not during OnInitDialog, where
  // SetIcons calls this early.
  if (m_initialised) LoadSizePanelFromFrame(GetCurrentFilmFormat(), GetCurrentFrameIndex());
}

void CQSTrimPage::PlaceToolRow() {
  RECT rect{};
  // rect carries the position from one call to the next, so the order of the calls is the order of
  // the buttons in the row.
  PlaceFrameButton(this, &rect, kRotateLeft);
  for (UINT id : {kRotateRight, kFlipLeftRight, kFlipTopBottom, kExposureArea, kPointFocus, kManualFocus, kAutoCrop})
    PlaceFrameButtonAfter(this, &rect, 0, id);
  PlaceFrameButtonAfter(this, &rect, 4, kCropPrescan);
  for (UINT id : {kZoomTool, kScrollTool, kFit}) PlaceFrameButtonAfter(this, &rect, 0, id);
}

void CQSTrimPage::LayoutControls() {
  // WM_SIZE can arrive while the dialog is still being built, before the panel and the tool row
  // can be measured.
  if (!m_initialised || !m_sizePanel.m_hWnd || !GetDlgItemHandle(kToolRow)) return;
  CRect client;
  GetClientRect(&client);
  const CRect toolRow = ChildRectOf(this, kToolRow);
  CRect panelRect;
  m_sizePanel.GetWindowRect(&panelRect);
  ScreenToClient(&panelRect);
  // The panel keeps its width and takes the height from 5 pixels below the tool row to the bottom
  // edge; the image frame gets all the room to its right.
  const CRect placedPanel(panelRect.left, toolRow.bottom + 5, panelRect.left + panelRect.Width(), client.bottom);
  m_sizePanel.MoveWindow(placedPanel);
  m_sizePanel.ResizeSummaryLine(placedPanel.Height());

  const CRect frame(placedPanel.right + 5, toolRow.bottom - 1, client.right, client.bottom);
  MoveChildTo(this, kImageFrame, frame);
  CRect imageRect = frame;
  imageRect.top += 6;
  imageRect.DeflateRect(1, 1);
  if (m_image.m_hWnd) m_image.MoveWindow(imageRect);

  const CRect fit = ChildRectOf(this, kFit);
  const CRect strip = ChildRectOf(this, kHeaderStrip);
  const int width = fit.Width();
  // Fit, scroll and zoom sit at the right edge, but the leftmost stays 6 pixels clear of the
  // header strip. With width 24 and the strip ending at 500, a client width of 800 gives x = 774
  // and zoom at 726; a width of 560 gives x = 554 and zoom at 506.
  const int x = std::max<int>(client.right - 2 - width, strip.right + 6 + 2 * width);
  MoveChildTo(this, kFit, CRect(x, fit.top, x + width, fit.bottom));
  MoveChildTo(this, kScrollTool, CRect(x - width, fit.top, x, fit.bottom));
  MoveChildTo(this, kZoomTool, CRect(x - 2 * width, fit.top, x - width, fit.bottom));
  Invalidate();
}

void CQSTrimPage::OnSize(UINT type, int cx, int cy) {
  Default();
  (void)type, (void)cx, (void)cy;
  LayoutControls();
}

// ---- Showing and the timer -----------------------------------------------------

void CQSTrimPage::OnShowWindow(BOOL show, UINT) {
  // A hidden page needs no polling; the timer comes back the next time the page is shown.
  if (!show) {
    StopTimer();
    return;
  }
  UpdateFrameNavigation();
  // Passing 0 means that merely opening the tab never starts a prescan.
  ReloadPreview(0);
  LoadSizePanelFromFrame(GetCurrentFilmFormat(), GetCurrentFrameIndex());
  CQSDlog* main = GetMainWindow();
  // While a scan is running the page is shown without its timer, and StartTimer is the way to set
  // it going later.
  if (!main || !main->IsScanInProgress()) {
    SetTimer(kTimer, kTimerPeriodMs, nullptr);
    m_timerRunning = true;
  }
}

void CQSTrimPage::StartTimer() {
  // On a hidden page this does nothing, since OnShowWindow starts the timer when the page appears.
  if (!m_hWnd || !IsWindowVisible()) return;
  SetTimer(kTimer, kTimerPeriodMs, nullptr);
  m_timerRunning = true;
}

void CQSTrimPage::StopTimer() {
  if (m_hWnd && m_timerRunning) KillTimer(kTimer);
  m_timerRunning = false;
}

void CQSTrimPage::OnTimer(UINT_PTR id) {
  if (id == kTimer) {
    if (m_refreshPending) {
      // Cleared before the refresh, so that a timer message handled while the refresh is still
      // running does not start a second one.
      m_refreshPending = 0;
      RefreshPreview(1);
    }
    // The buttons are recomputed on each tick instead of after each change, so frame, scanner or
    // preference changes made elsewhere show up without a notification.
    UpdateControlStates();
    TrackShiftKey();
  }
  Default();
}

void CQSTrimPage::OnDestroy() {
  StopTimer();
  // OnFitClicked keeps m_fit equal to the check box, so it can be saved without reading the button
  // while the window is going down.
  g_fitFlag = m_fit;
  Default();
}

void CQSTrimPage::SaveState() {
  // UpdateData brings the check box into m_fit through DoDataExchange; without a window the last
  // known value is saved.
  if (m_hWnd) UpdateData(TRUE);
  g_fitFlag = m_fit;
}

// The page never refuses to close; it only saves its state and stops polling first.
bool CQSTrimPage::PrepareClose() {
  SaveState();
  StopTimer();
  return true;
}

void CQSTrimPage::OnPaint() {
  // Constructed before the early return, because this is what validates the update region;
  // otherwise Windows would go on sending WM_PAINT.
  CPaintDC dc(this);
  if (!m_image.m_hWnd) return;
  CRect frame;
  m_image.GetWindowRect(&frame);
  ScreenToClient(&frame);
  // One pixel outside the control is the ring that the layout leaves free around the image.
  frame.InflateRect(1, 1);
  CPen black, white;
  black.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  white.CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  // Black runs up the left side and along the top, white down the right side and along the bottom,
  // which makes the picture look sunken. The old pen is selected back before the two CPen objects
  // are destroyed.
  HGDIOBJ old = ::SelectObject(dc.m_hDC, black.m_hObject);
  ::MoveToEx(dc.m_hDC, frame.left, frame.bottom - 1, nullptr);
  ::LineTo(dc.m_hDC, frame.left, frame.top);
  ::LineTo(dc.m_hDC, frame.right - 1, frame.top);
  ::SelectObject(dc.m_hDC, white.m_hObject);
  ::LineTo(dc.m_hDC, frame.right - 1, frame.bottom - 1);
  ::LineTo(dc.m_hDC, frame.left, frame.bottom - 1);
  ::SelectObject(dc.m_hDC, old);
  PaintCounter();
}

// Called by the control's own painter, by OnPaint and by UpdateFrameNavigation, which builds the
// text drawn here.
void CQSTrimPage::PaintCounter() {
  if (m_counter.m_hWnd) DrawInfoListBox(&m_counter, m_counterText);
}

BOOL CQSTrimPage::PreTranslateMessage(MSG* message) {
  // The accelerators come first, so a key they take reaches neither the Enter and Escape test nor
  // the dialog's own key handling.
  if (m_accelerators.Translate(message)) return TRUE;
  // Enter and Escape never reach the dialog's own OK and Cancel.
  if (message->message == WM_KEYDOWN && (message->wParam == VK_RETURN || message->wParam == VK_ESCAPE)) return FALSE;
  return CDialog::PreTranslateMessage(message);
}

// ---- Control states ------------------------------------------------------------

bool CQSTrimPage::HasPreview() const { return m_geometric && m_geometric->IsValid(); }

// This is about the frame's zoomed prescan, not the magnification of the image control, which the
// zoom tool changes on its own.
bool CQSTrimPage::IsZoomed() const {
  const CFilmFrame* frame = CurrentFrame();
  return frame && frame->IsZoomPreview() != 0;
}

bool CQSTrimPage::IsChecked(UINT id) const {
  // A missing button reads as not checked, because SendMessage to a null window returns 0.
  return ::SendMessageA(GetDlgItemHandle(int(id)), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CQSTrimPage::SetChecked(UINT id, bool checked) {
  ::SendMessageA(GetDlgItemHandle(int(id)), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CQSTrimPage::EnableControl(UINT id, bool enable) {
  if (HWND control = GetDlgItemHandle(int(id))) {
    // The timer calls this over and over, so a control already in the wanted state is left alone.
    if ((::IsWindowEnabled(control) != FALSE) != enable) ::EnableWindow(control, enable ? TRUE : FALSE);
  }
}

int32_t CQSTrimPage::HalfResolutionPreference() const { return GetPreferences().Word(kPrefSmallPrescan); }

// Index -1 asks for the current frame of the format; callers must be ready for null.
CFilmFrame* CQSTrimPage::CurrentFrame() const { return GetFilmFrame(GetCurrentFilmFormat(), -1); }

// The high bit says whether the key is down now; the other bits are masked off. The result is 0x80
// or 0, so it can be compared directly with m_measureMode.
int32_t CQSTrimPage::ReadShiftState() const { return (::GetAsyncKeyState(VK_SHIFT) & 0x8000) ? 0x80 : 0; }

// Derives every state afresh from the preview, the preferences, the scanner and the frame, so it
// can be called at any time and in any order.
void CQSTrimPage::UpdateControlStates() {
  const bool preview = HasPreview();
  const bool zoomed = IsZoomed();
  const CPreferences& prefs = GetPreferences();
  const FilmFormatCode format = GetCurrentFilmFormat();
  for (UINT id : {kFlipLeftRight, kFlipTopBottom, kRotateLeft, kRotateRight, kFit, kManualFocus})
    EnableControl(id, preview);
  // Fit scales the picture to the window, so the zoom and scroll tools are available only without
  // it.
  const bool fit = IsChecked(kFit);
  EnableControl(kZoomTool, preview && !fit);
  EnableControl(kScrollTool, preview && !fit);
  EnableControl(kApsGuide, preview && !zoomed);
  // With the dial preference set, point focus is taken away and its check removed, so that a press
  // in the image cannot start it.
  if (prefs.Word(kPrefManualFocusDial) != 0) {
    EnableControl(kPointFocus, false);
    SetChecked(kPointFocus, false);
  } else {
    EnableControl(kPointFocus, preview);
  }
  // With zoom previews enabled, automatic crop is limited to the full-frame view; without them
  // crop prescan is never offered.
  if (GetScanGeometryHost().IsZoomPreviewEnabled()) {
    EnableControl(kCropPrescan, preview);
    EnableControl(kAutoCrop, preview && !zoomed);
  } else {
    EnableControl(kAutoCrop, preview);
    EnableControl(kCropPrescan, false);
  }

  CFilmFrame* frame = CurrentFrame();
  CScanner* scanner = GetCurrentScanner();
  const bool autoExposure = frame && scanner && scanner->IsAutoExposureActive(frame->GetFrameSetting());
  // The faded colour preference rules out both exposure tools, so the frame's flag and the
  // format's lock are cleared as well as the buttons; leaving them set would keep them in force
  // behind disabled controls.
  if (prefs.Word(kPrefFadedColour) != 0) {
    EnableControl(kExposureArea, false);
    SetChecked(kExposureArea, false);
    if (frame) frame->GetFrameSetting().m_exposureAreaCheck = 0;
    EnableControl(kExposureLock, false);
    SetChecked(kExposureLock, false);
    SetExposureLockPreference(format, 0);
  } else {
    EnableControl(kExposureArea, autoExposure && !zoomed);
    // Has to come before the next line, which takes the check mark from this flag: once automatic
    // exposure is off, the button goes off too.
    if (!autoExposure && frame) frame->GetFrameSetting().m_exposureAreaCheck = 0;
    SetChecked(kExposureArea, frame && frame->GetFrameSetting().m_exposureAreaCheck != 0);
    // The lock is offered only when some frame of the format already has a locked exposure to
    // refer to.
    EnableControl(kExposureLock, !zoomed && autoExposure && AnyFrameExposureLocked(format) != 0);
    SetChecked(kExposureLock, IsExposureLockSet(format) != 0);
  }
  EnableControl(kPrevious, true);
  EnableControl(kNext, true);
  // The icon appears only on the reference frame, whose index OnExposureLockClicked stored when
  // the lock was switched on.
  if (IsChecked(kExposureLock))
    ShowLockIcon(GetCurrentFrameIndex() == prefs.Word(kPrefExposureLockReference) ? TRUE : FALSE);
}

void CQSTrimPage::ShowLockIcon(BOOL show) {
  if (HWND icon = m_hWnd ? GetDlgItemHandle(kLockIcon) : nullptr) ::ShowWindow(icon, show ? SW_SHOW : SW_HIDE);
}

void CQSTrimPage::TrackShiftKey() {
  const int32_t state = ReadShiftState();
  // Called on every tick; only a change of the key switches the mode.
  if (state == m_measureMode) return;
  // A drag in progress is ended first, because the rectangle is about to change its meaning and
  // the rest of the drag would go to the wrong one.
  m_image.EndTracking();
  m_measureMode = state;
  if (CWnd* strip = GetDlgItem(kHeaderStrip))
    ShowPixelValuesUnderCursor(&m_image, strip, m_geometric.get(), m_measureMode != 0);
  CFilmFrame* frame = CurrentFrame();
  if (!frame) return;
  // A zoomed preview goes on showing the crop even with Shift down, which is why
  // OnImageCropChanged and SelectWholeMeasureArea test the zoom as well.
  if (state == 0 || IsZoomed()) {
    m_image.SetFrameAnimated(TRUE);
    m_image.SetCropRect(frame->GetCropRect());
    m_image.m_minCropWidth = m_image.m_minCropHeight = 1;
    // Brings back the create and resize permissions that measure mode has overridden.
    SyncLocksAndCropPermissions();
  } else {
    m_image.SetFrameAnimated(FALSE);
    m_image.SetCropRect(frame->GetMeasureRect());
    const bool halve = HalfResolutionPreference() != 0;
    // The minimum is given in full-resolution preview pixels, so it is halved when previews are
    // made at half resolution.
    m_image.m_minCropWidth = halve ? HalveForHighResModel(kMeasureMinimum) : kMeasureMinimum;
    m_image.m_minCropHeight = halve ? HalveForHighResModel(kMeasureMinimum) : kMeasureMinimum;
    // The size locks bind the crop only; a measurement rectangle may be drawn and resized whatever
    // they say.
    m_image.m_allowCreate = 1;
    m_image.m_allowResize = 1;
  }
}

// ---- Crops, measurement rectangles and locks -----------------------------------

int CQSTrimPage::EditCodeForZone(int32_t zone) {
  for (const ZoneCode& entry : kZoneCodes)
    if (entry.zone == zone) return entry.code;
  // Without a grabbed edge or corner the rectangle counts as placed as a whole, the code
  // SelectWholeImage also passes.
  return 10;
}

void CQSTrimPage::OnImageCropChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  // A copy, because the apply functions set the control's rectangle again while still holding a
  // reference to the one they were given.
  const CRect rect = m_image.m_cropRect;
  // The same test as in TrackShiftKey, so the rectangle is stored as what the control is showing.
  if (m_measureMode && !IsZoomed()) {
    ApplyMeasureRectToFrames(HasPreview() ? RECT(rect) : RECT{0, 0, 0, 0});
    return;
  }
  if (!HasPreview()) {
    ApplyCropToFrames(10, RECT{0, 0, 0, 0});
    return;
  }
  ApplyCropToFrames(EditCodeForZone(m_image.m_hitZone), rect);
}

// The frame has the last word: it takes the rectangle with the code of the grabbed edge, and the
// control is then given whatever crop the frame holds. The lock covers only the change to the
// frame, not the calls into the control and the panel.
void CQSTrimPage::ApplyCropToFrames(int code, const RECT& rect) {
  CFilmFrame* frame = CurrentFrame();
  if (!frame) return;
  {
    FilmHolderLock lock;
    frame->ApplyCropRectFromPreview(code, rect);
  }
  m_image.SetCropRect(frame->GetCropRect());
  if (m_sizePanel.m_hWnd) m_sizePanel.SetFrame(frame);
  PropagateCropToSelection();
}

// Turns a crop inside the zoom window into one on the full-frame preview. Offset 100, 50 and crop
// (20,10)-(60,40) at 600, brought to 300, give x = 50 + 10, y = 25 + 5, width 20 and height 15, so
// (60,30)-(80,45).
RECT CQSTrimPage::ZoomedCropToFullFrame(const RECT& crop, int32_t offsetX, int32_t offsetY, int32_t resolution,
                                        int32_t zoomedResolution) {
  // A frame without a scan area yet has no resolution to scale by.
  if (zoomedResolution == 0) return crop;
  // The products are formed in 64 bits, since a coordinate times a resolution can exceed 32 bits
  // before the division brings it down.
  const int64_t r = resolution, rc = zoomedResolution;
  const int64_t x = int64_t(offsetX) * r / rc + int64_t(crop.left) * r / rc;
  const int64_t y = int64_t(offsetY) * r / rc + int64_t(crop.top) * r / rc;
  // Width and height are scaled by themselves, not as a difference of scaled edges, so the size
  // does not vary with the rounding of the position.
  const int64_t width = r * (crop.right - crop.left) / rc;
  const int64_t height = r * (crop.bottom - crop.top) / rc;
  return RECT{LONG(x), LONG(y), LONG(x + width), LONG(y + height)};
}

void CQSTrimPage::PropagateCropToSelection() {
  CQSDlog* main = GetMainWindow();
  if (!main || !main->HasSeveralSelected()) return;
  FilmHolderLock lock;
  const CFilmFrame* current = CurrentFrame();
  if (!current) return;
  const CFrameSetting& source = current->GetFrameSetting();
  const Orientation currentOrientation = Orientation::Of(*current);
  const bool zoomed = current->IsZoomPreview() != 0;
  // The resolution of the current frame's zoomed preview, the divisor when its crop is scaled to
  // the other frames.
  const int32_t zoomedResolution = source.m_area.Geometry().previewResolution;
  ForOtherSelectedFrames([&](CFilmFrame& frame) {
    // The zoomed crop cannot be scaled without the current frame's
    // resolution: that frame keeps its own crop.
    if (zoomed && zoomedResolution == 0) return;
    const Orientation own = Orientation::Of(frame);
    // The copied area is in the current frame's orientation, so the other frame borrows it until
    // its output geometry has been computed.
    currentOrientation.ApplyTo(frame);
    CFrameSetting& setting = frame.GetFrameSetting();
    setting.RecomputeGeometry();
    // Replaces the crop too, so the rectangle read back below is the current frame's and in zoom
    // coordinates.
    setting.m_area.CopyFrom(source.m_area);
    if (zoomed) {
      // The zoom window's words are in the scan origin's order, the crop's
      // in the crop rectangle's, which is the exchanged one.
      const RECT crop = ZoomedCropToFullFrame(setting.m_area.GetCropRect(), source.m_zoomY, source.m_zoomX,
                                              setting.m_area.Geometry().previewResolution, zoomedResolution);
      setting.m_area.SetCropRect(crop);
    }
    setting.ComputeOutputGeometry();
    // Must stay the last step: the geometry above is computed under the borrowed orientation.
    own.ApplyTo(frame);
  });
}

void CQSTrimPage::ApplyMeasureRectToFrames(const RECT& rect) {
  CFilmFrame* frame = CurrentFrame();
  if (!frame) return;
  {
    FilmHolderLock lock;
    frame->SetMeasureRect(rect);
  }
  // Shows the rectangle as the frame stored it, which need not be exactly the one passed in.
  m_image.SetCropRect(frame->GetMeasureRect());
  if (m_sizePanel.m_hWnd) m_sizePanel.SetFrame(frame);
  const Orientation currentOrientation = Orientation::Of(*frame);
  ForOtherSelectedFrames([&](CFilmFrame& other) {
    const Orientation own = Orientation::Of(other);
    // The rectangle is relative to the picture as the current frame shows it, so each frame takes
    // it in that orientation and then gets its own back.
    currentOrientation.ApplyTo(other);
    other.SetMeasureRect(rect);
    own.ApplyTo(other);
  });
}

// Takes image coordinates rather than a preview rectangle, and changes the current frame alone;
// unlike ApplyCropToFrames it does not pass the crop on to the selection.
void CQSTrimPage::ApplyAreaRect(const RECT& image) {
  CFilmFrame* frame = CurrentFrame();
  if (!frame) return;
  {
    FilmHolderLock lock;
    frame->SetAreaRect(image);
  }
  m_image.SetCropRect(frame->GetCropRect());
  if (m_sizePanel.m_hWnd) m_sizePanel.SetFrame(frame);
}

// The current frame's locks win over those of the other selected frames. Either lock stops a new
// crop from being drawn, but only the input lock stops resizing: input 0 and output 1 give create
// 0 and resize 1.
void CQSTrimPage::SyncLocksAndCropPermissions() {
  const CFilmFrame* frame = CurrentFrame();
  if (!frame) return;
  const GeometryRequest& locks = frame->GetFrameSetting().m_area.Geometry();
  ForOtherSelectedFrames([&](CFilmFrame& other) {
    GeometryRequest& g = other.GetFrameSetting().m_area.Geometry();
    g.inputLock = locks.inputLock;
    g.outputLock = locks.outputLock;
  });
  m_image.m_allowCreate = locks.inputLock == 0 && locks.outputLock == 0 ? 1 : 0;
  m_image.m_allowResize = locks.inputLock == 0 ? 1 : 0;
}

void CQSTrimPage::SelectWholeImage() {
  CFilmFrame* frame = CurrentFrame();
  if (!frame) return;
  GeometryRequest& g = frame->GetFrameSetting().m_area.Geometry();
  // A locked size would contradict a crop of the whole image, so both locks go first; the sync at
  // the end passes that on to the selection and frees the control.
  g.inputLock = 0;
  g.outputLock = 0;
  m_image.SelectAll();
  ApplyCropToFrames(10, m_image.m_cropRect);
  SyncLocksAndCropPermissions();
}

void CQSTrimPage::SelectWholeMeasureArea() {
  if (IsZoomed()) return;
  m_image.SelectAll();
  ApplyMeasureRectToFrames(m_image.m_cropRect);
  // Outside measure mode the control goes on showing the crop.
  if (!m_measureMode)
    if (const CFilmFrame* frame = CurrentFrame()) m_image.SetCropRect(frame->GetCropRect());
}

// True means that the command belongs to this page, even if it did nothing because the page is
// hidden; false lets the caller look elsewhere.
bool CQSTrimPage::HandleCommand(UINT id) {
  if (!m_hWnd) return false;
  switch (id) {
    case kCmdCropCommand:
      if (IsWindowVisible()) SelectWholeImage();
      return true;
    case kCmdCropCommand2:
      if (IsWindowVisible() && !IsZoomed()) SelectWholeMeasureArea();
      return true;
    case kCmdDelete:
      OnDeleteKey();
      return true;
    default:
      return false;
  }
}

void CQSTrimPage::OnUpdateWhileVisible(CCmdUI* ui) { ui->Enable(IsWindowVisible()); }

void CQSTrimPage::OnUpdateWholeMeasureArea(CCmdUI* ui) { ui->Enable(IsWindowVisible() && !IsZoomed()); }

void CQSTrimPage::OnDeleteKey() {
  HWND focus = ::GetFocus();
  if (!focus) return;
  // The Delete command is turned back into a key press for the focused text field, including one
  // inside a combo box; with the focus anywhere else it does nothing.
  if (ClassIs(focus, "Edit") || ClassIs(::GetParent(focus), "ComboBox"))
    ::SendMessageA(focus, WM_KEYDOWN, VK_DELETE, 0);
}

// ---- Tools -----------------------------------------------------------------------

void CQSTrimPage::ReturnToCropTool() {
  // Cropping has no button of its own: it is the tool in force when none of the others is checked.
  // Only the control changes here, so callers must clear the check marks themselves.
  m_image.SetTool(CImageCtrl::kCrop);
  m_image.SetToolCursors(IDC_CROP, -1, -1);
}

void CQSTrimPage::ChooseTool(UINT id) {
  // The button already has its new state here, so an unchecked one means that the user has just
  // switched the tool off.
  if (!IsChecked(id)) {
    ReturnToCropTool();
    return;
  }
  // The four tools exclude each other, and as they are check buttons the others have to be cleared
  // by hand.
  for (UINT other : {kZoomTool, kScrollTool, kManualFocus, kPointFocus})
    if (other != id) SetChecked(other, false);
  switch (id) {
    case kScrollTool:
      m_image.SetTool(CImageCtrl::kPointerPan);
      m_image.SetToolCursors(IDC_PAN, -1, -1);
      break;
    case kZoomTool:
      m_image.SetTool(CImageCtrl::kZoomDouble);
      // The range runs from one to eight times the scale of 10000 that the page resets the image
      // to.
      m_image.m_zoomMin = 10000;
      m_image.m_zoomMax = 80000;
      m_image.SetToolCursors(IDC_ZOOM, IDC_ZOOM_REVERSED, IDC_ZOOM_LIMIT);
      break;
    // Both focus tools use the plain pointer, so a press draws no crop and reaches the page
    // through OnImageButtonDown.
    case kPointFocus:
      m_image.SetTool(CImageCtrl::kPointer);
      m_image.SetToolCursors(kPointFocusCursor, -1, -1);
      break;
    case kManualFocus:
      m_image.SetTool(CImageCtrl::kPointer);
      m_image.SetToolCursors(kManualFocusCursor, -1, -1);
      break;
    default:
      break;
  }
}

void CQSTrimPage::ApplyFitState() {
  if (!IsChecked(kFit)) {
    m_image.SetZoomMode(1, TRUE);
    return;
  }
  // Tested before the check marks are cleared below, otherwise the control would keep a tool that
  // no longer has a button down. The focus tools may stay on.
  if (IsChecked(kScrollTool) || IsChecked(kZoomTool)) ReturnToCropTool();
  SetChecked(kScrollTool, false);
  SetChecked(kZoomTool, false);
  m_image.SetZoomMode(0, TRUE);
}

void CQSTrimPage::OnFitClicked() {
  ApplyFitState();
  m_fit = IsChecked(kFit) ? 1 : 0;
}

// Needs the window only for the check mark; the image control follows when ApplyFitState is
// called.
void CQSTrimPage::RestoreFitState() {
  m_fit = g_fitFlag;
  if (m_hWnd) SetChecked(kFit, m_fit != 0);
}

void CQSTrimPage::RestoreAndApplyFitState() {
  RestoreFitState();
  ApplyFitState();
}

void CQSTrimPage::RotateOrFlip(UINT id) {
  // The main window turns the selected frames themselves; the switch below turns only the picture
  // already on display, which saves loading the corrected preview again.
  if (CQSDlog* main = GetMainWindow()) {
    switch (id) {
      case kRotateLeft: main->RotateSelected270(); break;
      case kRotateRight: main->RotateSelected90(); break;
      case kFlipLeftRight: main->FlipSelectedHorizontal(); break;
      case kFlipTopBottom: main->FlipSelectedVertical(); break;
      default: break;
    }
  }
  switch (id) {
    // Angles are clockwise, so a turn to the left is 270 degrees.
    case kRotateLeft: m_image.RotateImage(270); break;
    case kRotateRight: m_image.RotateImage(90); break;
    case kFlipLeftRight: m_image.FlipImage(TRUE, FALSE); break;
    case kFlipTopBottom: m_image.FlipImage(FALSE, TRUE); break;
    default: break;
  }
  // A quarter turn exchanges width and height, so the panel has to be filled again; a flip leaves
  // the sizes alone.
  if (id == kRotateLeft || id == kRotateRight) LoadSizePanelFromFrame(GetCurrentFilmFormat(), GetCurrentFrameIndex());
  // The cached geometric preview still has the old orientation and would give pixel values from
  // the wrong places.
  LoadGeometricPreview(FALSE);
}

// ---- Focus tools and the pointer ------------------------------------------------------

void CQSTrimPage::OnImageButtonDown(NMHDR*, LRESULT* result) {
  *result = 0;
  // With the other tools a press is not the page's concern; crop drags come as notifications of
  // their own.
  if (!IsChecked(kPointFocus) && !IsChecked(kManualFocus)) return;
  POINT preview{};
  // A press outside the picture leaves the tool on and starts nothing.
  if (!m_image.GetDownImagePoint(&preview)) return;
  RunFocusTool(preview);
}

void CQSTrimPage::RunFocusTool(POINT preview) {
  // Lives to the end of the function, so it spans the prescan and the modal dialog as well.
  CIndexWindowDisabler disabler;
  CFilmFrame* frame = CurrentFrame();
  CQSDlog* main = GetMainWindow();
  if (!frame || !main) return;
  // The press is in preview pixels, while both the focus prescan and the dialog are given image
  // coordinates.
  const POINT point = frame->PreviewToImagePoint(preview.x, preview.y);
  // When the zoomed view is showing, that view is scanned again instead of the whole frame.
  const bool zoomedPrescan = GetScanGeometryHost().IsZoomPreviewEnabled() && IsZoomed();
  if (IsChecked(kPointFocus)) {
    if (zoomedPrescan)
      main->RescanZoomWithPointFocus(point.x, point.y);
    else
      main->PrescanWithPointFocus(point.x, point.y);
  } else {
    // Paired with ClearDialogButtonHints below, which runs after Cancel too.
    main->SetManualFocusHints();
    CManualFocusDlg dialog(this, frame->GetFrameSetting(), point.x, point.y);
    if (dialog.RunModal() == IDOK) {
      if (zoomedPrescan)
        main->RescanZoomAfterManualFocus();
      else
        main->PrescanAfterManualFocus();
    }
    main->ClearDialogButtonHints();
  }
  // A focus tool serves for one press: the buttons are released and cropping returns even when the
  // dialog was cancelled.
  SetChecked(kPointFocus, false);
  SetChecked(kManualFocus, false);
  ReturnToCropTool();
}

void CQSTrimPage::OnImageHover(NMHDR*, LRESULT* result) {
  *result = 0;
  // The values come from the geometric preview, so they are those from before enhancement and
  // correction.
  if (CWnd* strip = GetDlgItem(kHeaderStrip))
    ShowPixelValuesUnderCursor(&m_image, strip, m_geometric.get(), m_measureMode != 0);
  if (IsChecked(kPointFocus))
    SetImageHint(kHintPointFocus, result);
  else if (IsChecked(kManualFocus))
    SetImageHint(kHintManualFocus, result);
}

void CQSTrimPage::RestoreHeaderStrip() {
  if (!m_hWnd) return;
  if (CWnd* strip = GetDlgItem(kHeaderStrip)) DrawHeaderStripBitmap(strip);
}

void CQSTrimPage::OnImageLeave(NMHDR*, LRESULT* result) {
  *result = 0;
  RestoreHeaderStrip();
  // Removes the hint that hovering put into the control's window text.
  if (IsChecked(kPointFocus) || IsChecked(kManualFocus)) m_image.SetWindowText("");
}

void CQSTrimPage::OnImagePlainCursor(NMHDR*, LRESULT* result) {
  *result = 0;
  m_image.SetWindowText("");
}

// The hint is carried as the image control's own window text; an empty text, set by the leave and
// cursor handlers, means no hint.
void CQSTrimPage::SetImageHint(UINT id, LRESULT* result) {
  *result = 0;
  CString text;
  text.LoadString(id);
  m_image.SetWindowText(text);
}

// ---- Automatic crop and the APS guides ------------------------------------------------

void CQSTrimPage::AutoCrop() {
  CQSDlog* main = GetMainWindow();
  // Detection works on one preview, so a multiple selection is refused with a message instead of
  // being cropped to one frame's result.
  if (main && main->HasSeveralSelected()) {
    AfxMessageBox(kTooManySelected, MB_OK);
    return;
  }
  CFilmFrame* frame = CurrentFrame();
  if (!frame) return;
  uint8_t& mode = frame->GetFrameSetting().m_autoCropMode;
  // Each press applies the stored mode and stores the next one, 0, 1, 2 and back to 0. A stored
  // value above 2 counts as 0, so 5 applies mode 0 and stores 1.
  const int applied = mode <= 2 ? mode : 0;
  ApplyAutoCropMode(applied);
  mode = uint8_t((applied + 1) % 3);
}

void CQSTrimPage::ApplyAutoCropMode(int mode) {
  if (!HasPreview()) return;
  CFilmFrame* frame = CurrentFrame();
  if (!frame) return;
  CFrameSetting& setting = frame->GetFrameSetting();
  GeometryRequest& g = setting.m_area.Geometry();
  if (g.inputLock || g.outputLock) {
    // Only the input lock goes: a locked output size survives the crop.
    g.inputLock = 0;
    if (m_sizePanel.m_hWnd) m_sizePanel.SetFrame(frame);
    SyncLocksAndCropPermissions();
  }
  CDib prescan;
  // Flags 0 leave out the turning, mirroring and correction bits, so the area found is in the
  // coordinates of the plain prescan.
  if (!LoadFramePreview(GetCurrentFilmFormat(), GetCurrentFrameIndex(), prescan, 0)) return;
  RECT area{0, 0, prescan.GetSize().cx, prescan.GetSize().cy};
  // Mode 2 skips the detection and takes the whole prescan as the area.
  if (mode != 2) {
    CScanner* scanner = GetCurrentScanner();
    if (!scanner) return;
    const CFrameSetting copy = setting;
    // The view only points at the bits of prescan, which therefore has to stay alive until the
    // detection returns.
    const BitmapView view{prescan.GetBits(), prescan.GetSize().cx, prescan.GetSize().cy, prescan.GetBitCount(),
                          prescan.GetStride()};
    if (!scanner->DetectCropArea(copy, view, &area, mode)) return;
  }
  // The flag and its rectangle must be set before ApplyAreaRect and the flag cleared right after,
  // so that centring applies to this one crop and not to later edits.
  setting.m_centring = 1;
  setting.m_centringRect = area;
  ApplyAreaRect(area);
  setting.m_centring = 0;
}

// The table is in half-resolution pixels and is doubled for full previews: guide 2 is 431 x 245 at
// half and 862 x 490 at full resolution. A number outside 1 to 3 gives an empty size.
SIZE CQSTrimPage::ApsGuideSize(int32_t guide, BOOL halfResolution) {
  if (guide < 1 || guide > 3) return SIZE{0, 0};
  const SIZE half = kApsGuides[guide - 1];
  return halfResolution ? half : SIZE{half.cx * 2, half.cy * 2};
}

void CQSTrimPage::NextApsGuide() {
  // Starting from 0 the presses give 1, 2, 3 and then 1 again.
  m_apsGuide = m_apsGuide >= 1 && m_apsGuide <= 2 ? m_apsGuide + 1 : 1;
  CFilmFrame* frame = CurrentFrame();
  CScanner* scanner = GetCurrentScanner();
  if (!frame || !scanner) return;
  const BOOL half = HalfResolutionPreference() != 0 ? TRUE : FALSE;
  const SIZE guide = ApsGuideSize(m_apsGuide, half);
  GeometryRequest& g = frame->GetFrameSetting().m_area.Geometry();
  // A guide prescribes its own size, so a locked input or output size has to give way.
  g.inputLock = 0;
  g.outputLock = 0;
  SyncLocksAndCropPermissions();
  // Asked for in the same resolution as the guide, otherwise the centred rectangle would be off by
  // a factor of two.
  const SIZE full = scanner->GetMaxImageSizeScaled(GetCurrentFilmFormat(), half);
  const IntRect placed = CenterRectInside(IntRect{0, 0, full.cx, full.cy}, IntRect{0, 0, guide.cx, guide.cy});
  ApplyAreaRect(RECT{placed.left, placed.top, placed.right, placed.bottom});
}

// ---- Exposure area and lock, crop-area prescan ----------------------------------------

void CQSTrimPage::OnExposureAreaClicked() {
  const int32_t checked = IsChecked(kExposureArea) ? 1 : 0;
  // The flag in the frame is what counts: the next timer tick sets the button from it.
  if (CFilmFrame* frame = CurrentFrame()) frame->GetFrameSetting().m_exposureAreaCheck = checked;
  ForOtherSelectedFrames([&](CFilmFrame& frame) { frame.GetFrameSetting().m_exposureAreaCheck = checked; });
}

void CQSTrimPage::OnExposureLockClicked() {
  const int checked = IsChecked(kExposureLock) ? 1 : 0;
  SetExposureLockPreference(GetCurrentFilmFormat(), checked);
  // The reference changes only when the lock is switched on; switching it off keeps the old index.
  if (checked) GetPreferences().Word(kPrefExposureLockReference) = GetCurrentFrameIndex();
}

// Works without a window too. Clearing the button alone would not last, because the next tick sets
// it again from the current frame's flag.
void CQSTrimPage::ClearExposureAreaOfAllFrames() {
  if (m_hWnd) SetChecked(kExposureArea, false);
  FilmHolderLock lock;
  if (FilmFrameList* frames = GetFrameList(GetCurrentFilmFormat()))
    for (auto& frame : *frames) frame->GetFrameSetting().m_exposureAreaCheck = 0;
}

void CQSTrimPage::OnCropPrescanClicked() {
  if (CQSDlog* main = GetMainWindow()) main->RescanZoomView(0, 0, -1, -1);
}

void CQSTrimPage::EndCropPrescan() {
  if (!m_hWnd) return;
  // The magnification goes back to normal before the new preview is loaded, so a zoom chosen for
  // the cropped view is not carried over to the next picture.
  m_image.SetScale(10000, FALSE);
  RefreshPreview(0);
  SetChecked(kCropPrescan, false);
}

// ---- Frames --------------------------------------------------------------------------

void CQSTrimPage::StepFrame(int delta) {
  CQSDlog* main = GetMainWindow();
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int index = GetCurrentFrameIndex();
  if (main) main->SelectFrameInIndex(index);
  const int target = index + delta;
  // A changed frame count means that the film is not the one shown, so the main window is reset
  // first and the target is checked against the new thumbnails.
  if (UpdateHolderFrameCounts()) {
    if (main) {
      main->ResetForNewFilm();
      if (target < 0 || target >= main->GetThumbnailCount()) {
        main->ReportMissingFrame();
        return;
      }
    }
  }
  // Stepping past either end does nothing; the count is read again here because it may just have
  // changed.
  if (target < 0 || target >= GetFrameCount(format)) return;
  // Selected before it is shown, because loading the preview asks for the current frame index.
  SelectCurrentFrame(format, target);
  ShowFrame(target, 1);
  if (main) main->SelectFrameInIndex(target);
}

void CQSTrimPage::UpdateFrameNavigation() {
  if (!m_hWnd) return;
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int count = GetFrameCount(format);
  const int index = GetCurrentFrameIndex();
  const bool reversed = IsFrameListReversed(format) != 0;
  // In a reversed list both the count and the button roles turn round. Index 0 of 6 is position 5
  // there: the counter reads 6/6, the previous button is hidden and the next button is shown.
  const int position = reversed ? count - index - 1 : index;
  // Without a frame strip both buttons stay hidden, whatever the count.
  const bool several = CurrentFormatHasFrameStrip() != 0;
  const UINT towardsStart = reversed ? kNext : kPrevious;
  const UINT towardsEnd = reversed ? kPrevious : kNext;
  ShowDlgItem(int(towardsStart), several && position > 0 ? SW_SHOW : SW_HIDE);
  ShowDlgItem(int(towardsEnd), several && position < count - 1 ? SW_SHOW : SW_HIDE);
  m_counterText.Format("%d/%d", reversed ? count - index : index + 1, count);
  PaintCounter();
}

void CQSTrimPage::ShowFrame(int index, int prescanIfMissing) {
  if (!m_hWnd) return;
  // A hidden page loads no picture; OnShowWindow does that when the tab is opened.
  if (IsWindowVisible()) RefreshPreview(prescanIfMissing);
  UpdateFrameNavigation();
  LoadSizePanelFromFrame(GetCurrentFilmFormat(), index);
}

void CQSTrimPage::GoToFrame(int index, int prescanIfMissing) {
  if (!m_hWnd) return;
  CQSDlog* main = GetMainWindow();
  if (UpdateHolderFrameCounts() && main) {
    main->ResetForNewFilm();
    // The index is checked only after the film has changed; otherwise the caller has to pass one
    // that exists.
    if (index < 0 || index >= main->GetThumbnailCount()) {
      main->ReportMissingFrame();
      return;
    }
  }
  SelectCurrentFrame(GetCurrentFilmFormat(), index);
  ShowFrame(index, prescanIfMissing);
}

void CQSTrimPage::ShowFirstFrame() {
  SelectCurrentFrame(GetCurrentFilmFormat(), 0);
  ShowFrame(0, 0);
  if (CQSDlog* main = GetMainWindow()) main->SelectFrameInIndex(0);
}

// ---- The size panel ---------------------------------------------------------------------

void CQSTrimPage::LoadSizePanelFromFrame(FilmFormatCode format, int index) {
  if (m_sizePanel.m_hWnd) m_sizePanel.SetFrame(GetFilmFrame(format, index));
}

void CQSTrimPage::LoadSizePanelFromFrame() { LoadSizePanelFromFrame(GetCurrentFilmFormat(), -1); }

void CQSTrimPage::ReloadSizePanel() {
  LoadSizePanelFromFrame(GetCurrentFilmFormat(), -1);
  if (m_hWnd && IsWindowVisible()) RefreshPreview(0);
}

void CQSTrimPage::ReloadResolutionList() {
  if (m_sizePanel.m_hWnd) m_sizePanel.ReloadResolutionList();
}

void CQSTrimPage::ReloadSizePanelLists() {
  LoadSizePanelFromFrame(GetCurrentFilmFormat(), -1);
  ReloadResolutionList();
  if (m_hWnd && IsWindowVisible()) RefreshPreview(0);
}

// The new format must already be current when this is called, since everything here reads it from
// GetCurrentFilmFormat.
void CQSTrimPage::OnFilmFormatChanged() {
  if (!m_hWnd) return;
  LoadSizePanelFromFrame(GetCurrentFilmFormat(), -1);
  ReloadResolutionList();
  ShowDlgItem(kApsGuide, IsApsFormat(GetCurrentFilmFormat()) ? SW_SHOW : SW_HIDE);
  UpdateFrameNavigation();
  if (IsWindowVisible()) RefreshPreview(0);
}

void CQSTrimPage::OnSizePanelFramesReset(NMHDR*, LRESULT* result) {
  *result = 0;
  ResetViewAfterSizeChange(TRUE);
}

void CQSTrimPage::OnSizePanelJobApplied(NMHDR*, LRESULT* result) {
  *result = 0;
  ResetViewAfterSizeChange(FALSE);
}

void CQSTrimPage::OnSizePanelLocksChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  SyncLocksAndCropPermissions();
}

void CQSTrimPage::OnSizePanelRecalculated(NMHDR*, LRESULT* result) {
  *result = 0;
  // In measure mode the control shows the measurement rectangle, which a recalculated crop must
  // not replace.
  if (m_measureMode) return;
  if (const CFilmFrame* frame = CurrentFrame()) m_image.SetCropRect(frame->GetCropRect());
  PropagateCropToSelection();
}

void CQSTrimPage::ResetViewAfterSizeChange(BOOL resetOrientation) {
  m_image.SetScale(10000, FALSE);
  CFilmFrame* frame = CurrentFrame();
  if (!m_measureMode && frame) m_image.SetCropRect(frame->GetCropRect());
  if (resetOrientation) {
    // Read before the lock is taken; the loop includes the current frame if it is selected.
    const CDWordArray selected = SelectedFrames();
    {
      FilmHolderLock lock;
      FilmFrameList* frames = GetFrameList(GetCurrentFilmFormat());
      for (INT_PTR i = 0; frames && i < selected.GetSize(); ++i) {
        if (selected[i] >= frames->size()) continue;
        CFilmFrame& each = *(*frames)[size_t(selected[i])];
        // The orientation goes back first, because the geometry and the area computed next are to
        // match the unturned frame.
        each.SetOrientation(0, 0, 0);
        each.RecomputeGeometry();
        each.RefreshAreaFromScanner();
      }
    }
    // Called after the lock has been released, to lay out the thumbnails again for the changed
    // orientations.
    if (CQSDlog* main = GetMainWindow()) main->RelayoutIndexGallery();
  }
  ReloadPreview(0);
}

// ---- Previews ------------------------------------------------------------------------------

void CQSTrimPage::ResetImageScale() {
  if (m_image.m_hWnd) m_image.SetScale(10000, FALSE);
}

void CQSTrimPage::RefreshPreview(int prescanIfMissing) {
  if (!m_hWnd) return;
  // After a change of film the main window's reset takes over and nothing is loaded here.
  // ReloadPreview leaves out this check.
  if (UpdateHolderFrameCounts()) {
    if (CQSDlog* main = GetMainWindow()) main->ResetForNewFilm();
    return;
  }
  ReloadPreview(prescanIfMissing);
}

void CQSTrimPage::LoadGeometricPreview(BOOL prescanIfMissing) {
  // Dropped first, so that a failed load leaves no old picture behind and HasPreview turns false.
  m_geometric.reset();
  const FilmFormatCode format = GetCurrentFilmFormat();
  auto load = [&] {
    auto dib = std::make_unique<CDib>();
    if (LoadFramePreview(format, GetCurrentFrameIndex(), *dib, kGeometricFlags) && dib->IsValid())
      m_geometric = std::move(dib);
    return m_geometric != nullptr;
  };
  // A prescan is made at most once: if the second load fails as well, the page stays without a
  // preview.
  if (load() || !prescanIfMissing) return;
  if (CQSDlog* main = GetMainWindow()) {
    main->PrescanCurrentFrame(0);
    load();
  }
}

void CQSTrimPage::ReloadPreview(int prescanIfMissing) {
  if (!m_hWnd) return;
  LoadGeometricPreview(prescanIfMissing);
  UpdateFrameNavigation();
  auto shown = std::make_unique<CDib>();
  // The corrected preview is loaded only if the geometric one is there, so a picture is never
  // shown without pixel values behind it.
  const bool loaded = m_geometric &&
                      LoadFramePreview(GetCurrentFilmFormat(), GetCurrentFrameIndex(), *shown, kDisplayFlags) &&
                      shown->IsValid();
  if (loaded) {
    // Releasing the pointer hands the bitmap over to the image control; the page keeps only the
    // geometric preview.
    m_image.SetImage(shown.release(), TRUE);
    // In measure mode the rectangle on display is left as it is; the crop returns when Shift is
    // released.
    if (!m_measureMode)
      if (const CFilmFrame* frame = CurrentFrame()) m_image.SetCropRect(frame->GetCropRect(), TRUE);
    SyncLocksAndCropPermissions();
  } else {
    m_image.SetImage(nullptr, FALSE);
    // Emptied directly, so that no crop of the previous picture remains while there is no image.
    m_image.m_cropRect = CRect(0, 0, 0, 0);
  }
  Invalidate();
}

// The tab number is not needed, as this factory makes one kind of page.
std::unique_ptr<CMainWindowPage> MakeCropPage(int) { return std::make_unique<CQSTrimPage>(); }
