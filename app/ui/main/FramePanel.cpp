/*
 * Carries the behaviour common to the tab panels: showing a frame's preview, stepping between
 * frames, the pixel readout, the fit flag and the timer. Window messages enter through WindowProc,
 * which handles the shared part and hands layout, frame painting and slider moves to the derived
 * panel's virtuals. Work on the main window goes through the current host, so frame changes run
 * from a button to the host, then to the panel's reload and the navigation update. The readout
 * keeps bare pointers to images it doesn't own, so a panel has to clear it before replacing them.
 */
#include "FramePanel.h"

#include <algorithm>

#include "CDC.h"
#include "CorrectionEngine.h"
#include "Dib.h"
#include "EnhanceBridge.h"
#include "FilmFrame.h"
#include "FrameCache.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "ImageCtrl.h"
#include "PanelHelpers.h"
#include "QS_Varo88_2_res.h"
#include "QSDlog.h"
#include "ScanProgressDlgs.h"
#include "WindowHelpers.h"

namespace {

// The final-scan dialog's mode of a sample scan.
constexpr int32_t kSampleScanMode = 1;

// The main window's services.
class CMainWindowPanelHost : public CFramePanelHost {
public:
  // Without a main window the list stays empty, so callers must cope with no selection.
  std::vector<int> SelectedFrames() override {
    std::vector<int> frames;
    CDWordArray selected;
    if (CQSDlog* main = GetMainWindow()) main->GetSelectedThumbnails(selected);
    for (INT_PTR i = 0; i < selected.GetSize(); ++i) frames.push_back(int(selected[i]));
    return frames;
  }
  int IndexThumbnailCount() override {
    CQSDlog* main = GetMainWindow();
    return main ? main->GetThumbnailCount() : 0;
  }
  void SelectFrameInIndex(int index) override {
    if (CQSDlog* main = GetMainWindow()) main->SelectFrameInIndex(index);
  }
  bool IsScanning() override {
    CQSDlog* main = GetMainWindow();
    return main && main->IsScanInProgress();
  }
  int PrescanCurrentFrame() override {
    CQSDlog* main = GetMainWindow();
    return main ? main->PrescanCurrentFrame(0) : 0;
  }
  int PrescanCropArea() override {
    CQSDlog* main = GetMainWindow();
    return main ? main->RescanZoomView(0, 0, -1, -1) : 0;
  }
  // The leading :: is required: the bare name would find this member and recurse without end.
  int UpdateHolderFrameCounts() override { return ::UpdateHolderFrameCounts(); }
  void ResetForNewFilm() override {
    if (CQSDlog* main = GetMainWindow()) main->ResetForNewFilm();
  }
  void ReportMissingFrame() override {
    if (CQSDlog* main = GetMainWindow()) main->ReportMissingFrame();
  }
  BOOL HoldsSeveralFrames() override { return CurrentFormatHasFrameStrip(); }
  void SetColourDepthOverride(bool on) override {
    if (CQSDlog* main = GetMainWindow()) main->SetColourDepthOverride(on);
  }
  int RunSampleScan(CWnd* owner, CBatchEntry& entry, CImageData& image) override {
    CFinalScanProgressDlg dialog(owner, entry, image, kSampleScanMode, 0, 0, -1, -1);
    return dialog.RunModal();
  }
};

CMainWindowPanelHost g_mainHost;
CFramePanelHost* g_host = nullptr;

}  // namespace

// On failure it returns null before the frame is looked up. On success, geometric holds the
// uncorrected picture and the result is a separate bitmap owned by the caller.
std::unique_ptr<CDib> LoadShownPreview(CDib& geometric) {
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int index = GetCurrentFrameIndex();
  if (!LoadFramePreview(format, index, geometric, kPreviewCropView | kPreviewCrop | kPreviewRotate | kPreviewFlip))
    return nullptr;
  // The two steps the cache's loader would take after the geometric ones,
  // on a copy, in its order.
  uint32_t enhancement = 0;
  // The settings are copied out under the holder lock, so the slow pixel work below runs without
  // holding it and doesn't touch the frame again.
  CCorrection correction;
  uint8_t luminance = 0;
  BOOL colour = TRUE;
  {
    FilmHolderLock lock;
    const CFilmFrame* frame = GetFilmFrame(format, index);
    enhancement = frame->GetEnhancement().m_flags;
    correction = frame->GetCorrection();
    const SIZE size = geometric.GetSize();
    // The unsharp setting is scaled by the longer side of the preview: 600 for a 600 x 400
    // picture. Only the local copy of the correction changes.
    ScaleUnsharpForPreview(correction, *frame, std::max(size.cx, size.cy));
    luminance = frame->GetMeanLuminance();
    colour = IsColorFilm(frame->GetFilmType()) ? TRUE : FALSE;
  }
  const FrameCacheStyle& style = MainFrameCacheStyle();
  // Working on a copy leaves geometric as the "before" values for the readout.
  auto shown = std::make_unique<CDib>(geometric);
  if (style.enhancePreviews()) EnhanceDib(*shown, *shown, enhancement);
  // Sharpening is switched off through the local copy alone; the frame keeps its stored amount.
  if (!style.sharpenPreviews) correction.m_unsharpAmount = 0;
  ApplyCorrectionToDib(colour, *shown, *shown, luminance, correction);
  return shown;
}

CFramePanelHost& GetFramePanelHost() { return g_host ? *g_host : g_mainHost; }
void SetFramePanelHost(CFramePanelHost* host) { g_host = host; }

// savedFit is kept as a pointer, read when the dialog starts and written when the state is saved,
// so the variable must outlive the panel.
CFramePanel::CFramePanel(UINT templateId, UINT fitCheckId, int32_t* savedFit)
    : m_templateId(templateId), m_fitCheckId(fitCheckId), m_savedFit(savedFit) {}

// The derived part is already gone here, so virtual calls made during DestroyWindow reach this
// class's versions. A panel that needs its own override to run must destroy its window earlier.
CFramePanel::~CFramePanel() {
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CFramePanel::CreatePanel(CWnd* parent, const RECT& rect) {
  if (!Create(m_templateId, parent)) return FALSE;
  MoveWindow(rect);
  return TRUE;
}

BOOL CFramePanel::OnInitDialog() {
  CDialog::OnInitDialog();
  ::SetWindowLongPtrA(m_hWnd, GWLP_ID, LONG_PTR(m_templateId));
  // Only the member is set, not the check box. SaveFitState reads the box, so a panel has to bring
  // the box in line with m_fit first or the saved flag is overwritten.
  m_fit = *m_savedFit;
  m_accelerators.Load(CWnd::FromHandle(::GetAncestor(m_hWnd, GA_ROOT)));
  m_readout.SubclassDlgItem(kIdReadout, this);
  m_counter.SubclassDlgItem(kIdCounter, this);
  // The painter looks at m_readoutImage on each paint, so a repaint after ShowReadout or
  // ClearReadout picks the right picture by itself.
  m_readout.SetPainter([this] {
    if (m_readoutImage) {
      const CDib* reference = m_readoutReference ? m_readoutReference : m_readoutImage->GetImage();
      ShowPixelValuesUnderCursor(m_readoutImage, &m_readout, reference, ShiftDown() ? TRUE : FALSE);
    } else {
      DrawHeaderStripBitmap(&m_readout);
    }
  });
  m_counter.SetPainter([this] { DrawInfoListBox(&m_counter, m_counterText); });
  PlaceFrameNavigationButtons(this, m_previous, m_next, kIdCounter, kIdReadout);
  return TRUE;
}

// May run twice, from the page and again on WM_DESTROY; the second pass saves the same flag and
// finds the timer stopped. WM_DESTROY reaches a parent before its children are destroyed, so the
// check box can still be read.
bool CFramePanel::PrepareClose() {
  if (m_hWnd == nullptr) return true;
  SaveFitState();
  StopTimer();
  return true;
}

void CFramePanel::SaveFitState() {
  if (m_hWnd == nullptr) return;
  ReadFit();
  *m_savedFit = m_fit;
}

void CFramePanel::AddTooltips() {
  if (m_tips.m_hWnd == nullptr && !m_tips.Create(this)) return;
  // A control's id doubles as the id of its string resource; controls without a positive id or a
  // non-empty string get no tip.
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const int id = ::GetDlgCtrlID(child);
    if (id <= 0) continue;
    CString text;
    if (text.LoadString(UINT(id)) && !text.IsEmpty()) m_tips.AddTool(child, text);
  }
}

CString CFramePanel::TooltipOf(UINT id) const {
  HWND found = nullptr;
  // The loop doesn't stop at the first match: hidden controls are passed over, and among visible
  // ones sharing the id the last in Z order wins.
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (::GetDlgCtrlID(child) == int(id) && ::IsWindowVisible(child)) found = child;
  }
  if (found == nullptr || m_tips.m_hWnd == nullptr) return CString();
  return m_tips.GetText(found);
}

void CFramePanel::StartTimer() {
  if (m_hWnd == nullptr) return;
  // Calling this again is harmless: SetTimer with the same window and id replaces the running
  // timer.
  SetTimer(kTimer, kTimerPeriodMs, nullptr);
  m_timerRunning = true;
}

void CFramePanel::StopTimer() {
  if (m_hWnd != nullptr && m_timerRunning) KillTimer(kTimer);
  m_timerRunning = false;
}

void CFramePanel::RestoreAndApplyFitState() {
  m_fit = *m_savedFit;
  ApplyFitState();
}

void CFramePanel::ReadFit() {
  if (m_hWnd != nullptr) m_fit = IsDlgButtonChecked(int(m_fitCheckId)) ? 1 : 0;
}

// The index is unused because the navigation update reads the current frame, so the caller must
// have made the frame current beforehand.
void CFramePanel::ShowFrame(int /*index*/, BOOL prescanIfMissing) {
  ReloadPanel(prescanIfMissing);
  UpdateNavigation();
}

void CFramePanel::GoToFrame(int index, BOOL prescanIfMissing) {
  if (SelectFrameForShow(GetFramePanelHost(), index)) ShowFrame(index, prescanIfMissing);
}

void CFramePanel::StepFrame(int delta) {
  CFramePanelHost& host = GetFramePanelHost();
  const int target = StepCurrentFrame(host, delta);
  // A negative target means no step was made, so neither the panel nor the index window is
  // touched.
  if (target < 0) return;
  ShowFrame(target, TRUE);
  host.SelectFrameInIndex(target);
}

void CFramePanel::OnFilmFormatChanged() {
  UpdateNavigation();
  ReloadIfVisible();
}

void CFramePanel::UpdateNavigation() {
  if (m_hWnd == nullptr) return;
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int count = GetFrameCount(format);
  const int index = GetCurrentFrameIndex();
  const bool reversed = IsFrameListReversed(format) != 0;
  // A reversed list counts from its far end. With 6 frames and index 0 the position is 5 and the
  // counter reads 6/6; the next button, which raises the index, then leads towards the start and
  // stays visible, while the previous button is hidden.
  const int position = reversed ? count - index - 1 : index;
  const bool several = GetFramePanelHost().HoldsSeveralFrames() != 0;
  const UINT towardsStart = reversed ? kIdNext : kIdPrevious;
  const UINT towardsEnd = reversed ? kIdPrevious : kIdNext;
  ShowDlgItem(int(towardsStart), several && position > 0 ? SW_SHOW : SW_HIDE);
  ShowDlgItem(int(towardsEnd), several && position < count - 1 ? SW_SHOW : SW_HIDE);
  m_counterText.Format("%d/%d", reversed ? count - index : index + 1, count);
  PaintCounter();
}

void CFramePanel::PaintCounter() {
  if (m_counter.m_hWnd != nullptr) DrawInfoListBox(&m_counter, m_counterText);
}

// Any notification from the preview counts as handled with result 0, even when its code is neither
// hover nor leave.
bool CFramePanel::HandleReadoutNotify(const NMHDR* header, CImageCtrl& image, const CDib* reference,
                                      LRESULT* result) {
  if (header->hwndFrom != image.m_hWnd) return false;
  if (header->code == CImageCtrl::kNotifyHover) {
    ShowReadout(&image, reference);
  } else if (header->code == CImageCtrl::kNotifyLeave) {
    ClearReadout();
  }
  *result = 0;
  return true;
}

void CFramePanel::ShowReadout(CImageCtrl* image, const CDib* reference) {
  m_readoutImage = image;
  m_readoutReference = reference;
  if (m_readout.m_hWnd != nullptr)
    ShowPixelValuesUnderCursor(image, &m_readout, reference ? reference : image->GetImage(),
                               ShiftDown() ? TRUE : FALSE);
}

void CFramePanel::ClearReadout() {
  // The pointers are cleared before drawing, and even without a readout window, so no later
  // repaint or timer tick uses an old image.
  m_readoutImage = nullptr;
  m_readoutReference = nullptr;
  if (m_readout.m_hWnd != nullptr) DrawHeaderStripBitmap(&m_readout);
}

CRect CFramePanel::ImageAreaTop(UINT boxId) const {
  return DlgItemRect(const_cast<CFramePanel*>(this), boxId);
}

void CFramePanel::PlaceFitCheck(int cx) {
  HWND check = GetDlgItemHandle(int(m_fitCheckId));
  if (check == nullptr) return;
  const CRect rect = DlgItemRect(this, m_fitCheckId);
  const CRect strip = DlgItemRect(this, kIdReadout);
  // Right-aligned with a 2-pixel margin but never over the strip: at cx 400 and width 60 the left
  // edge is 338, or 350 if the strip ends there.
  const int left = std::max(int(strip.right), cx - 2 - rect.Width());
  ::SetWindowPos(check, nullptr, left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CFramePanel::DrawImageFrame(CDC* dc, const RECT& rect) {
  CRect frame(rect);
  // The rectangle 10,10-110,60 grows to 9,9-111,61, so the lines run along x 9 and 110, y 9 and
  // 60. LineTo omits its end pixel, which leaves the top-right corner white and the bottom-left
  // one black.
  frame.InflateRect(1, 1);
  HDC hdc = dc->GetSafeHdc();
  HGDIOBJ old = ::SelectObject(hdc, ::GetStockObject(BLACK_PEN));
  ::MoveToEx(hdc, frame.left, frame.bottom - 1, nullptr);
  ::LineTo(hdc, frame.left, frame.top);
  ::LineTo(hdc, frame.right - 1, frame.top);
  ::SelectObject(hdc, ::GetStockObject(WHITE_PEN));
  ::LineTo(hdc, frame.right - 1, frame.bottom - 1);
  ::LineTo(hdc, frame.left, frame.bottom - 1);
  ::SelectObject(hdc, old);
}

void CFramePanel::OnTimerTick() {
  const int32_t shift = ShiftDown() ? 0x80 : 0;
  // Shift changes which values the readout shows, but pressing it moves no cursor; polling
  // repaints the strip only when the key's state changes.
  if (shift != m_shiftState) {
    m_shiftState = shift;
    if (m_readoutImage) m_readout.Invalidate(FALSE);
  }
}

void CFramePanel::OnShow(BOOL show) {
  if (!show) {
    // Hiding the page commits a half-typed value, which would otherwise stay only in the edit.
    CommitFocusedEdit();
    StopTimer();
  }
}

BOOL CFramePanel::PreTranslateMessage(MSG* msg) {
  if (m_tips.m_hWnd != nullptr) m_tips.RelayEvent(msg);
  if (m_accelerators.Translate(msg)) return TRUE;
  // Returning FALSE here skips the dialog's own Enter and Escape handling, while the key still
  // goes on to the focused control. Accelerators were tried first and take precedence.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    if (msg->wParam == VK_RETURN) CommitFocusedEdit();
    return FALSE;
  }
  return CDialog::PreTranslateMessage(msg);
}

BOOL CFramePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kIdPrevious:
      StepFrame(-1);
      return TRUE;
    case kIdNext:
      StepFrame(1);
      return TRUE;
    default:
      return CDialog::OnCommand(wParam, lParam);
  }
}

LRESULT CFramePanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      Layout(LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_DRAWITEM:
      if (m_icons.DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
      break;
    case WM_PAINT: {
      // The default painting must come first, since it validates the window and draws the
      // background; the frames and counter are then drawn on top through a separate client DC.
      const LRESULT done = CDialog::WindowProc(message, wParam, lParam);
      CClientDC dc(this);
      PaintFrames(&dc);
      PaintCounter();
      return done;
    }
    case WM_SHOWWINDOW:
      OnShow(BOOL(wParam));
      break;
    case WM_TIMER:
      if (wParam == kTimer) {
        OnTimerTick();
        return 0;
      }
      break;
    case WM_DESTROY:
      PrepareClose();
      break;
    case WM_HSCROLL:
      // A zero lParam means the window's own scroll bar rather than a slider, and goes to the
      // default handling.
      if (lParam != 0) {
        if (LOWORD(wParam) != SB_ENDSCROLL) OnSlider(reinterpret_cast<HWND>(lParam));
        return 0;
      }
      break;
    case WM_MOUSEWHEEL:
      // The wheel moves neither a slider nor a list of a panel.
      return 0;
    default:
      break;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
