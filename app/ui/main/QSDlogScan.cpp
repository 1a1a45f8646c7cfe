// The main window's scan procedures: index scan, prescans, crop-area
// preview scans and final scans, the marks each leaves on the frames, the
// prescan button's state, and the reset after the film changed.
#include <cstring>

#include "BatchQueue.h"
#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "ImageData.h"
#include "IndexWindowDisabler.h"
#include "Preferences.h"
#include "QS_Varo88_2_res.h"
#include "QSDlog.h"
#include "ScanParams.h"
#include "ScanProgressDlgs.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"
#include "ScannerMessages.h"
#include "UiBusyScope.h"

namespace {

constexpr int32_t kStateUpToDate = 4042;
constexpr int32_t kStateNeeded = 2446;
// The holder error shown when an index scan has no holder to scan.
constexpr int32_t kErrorNoHolder = 5;
// The final-scan option of a crop-area preview entry.
constexpr uint8_t kCropPreviewOption = 128;
constexpr int32_t kCropPreviewScanMode = 2;

// Scanner types whose index scan needs a holder reported inside.
bool NeedsHolderForIndexScan(uint32_t type) { return type == 3 || type == 4; }

// Looks the frame up anew on each call and can give null, so callers test the pointer before using
// it.
CFilmFrame* CurrentFormatFrame(int index) { return GetFilmFrame(GetCurrentFilmFormat(), index); }

}  // namespace

// ---- Flow buttons -----------------------------------------------------------------

template <typename Procedure>
void CQSDlog::RunPressed(CBitmapStatic& button, Procedure procedure) {
  // Only a click that pressed the button runs the procedure; the button
  // stays pressed while it runs.
  if (!button.m_hWnd || button.TogglePressed() == 0) return;
  procedure();
  // The procedure may run modal dialogs, and the button's window can go away meanwhile, so its
  // handle is tested again before the release.
  if (button.m_hWnd) button.TogglePressed();
}

// A hidden index window is shown first and scans only if some thumbnail of the format does not
// exist yet. A click while it is already visible asks for a new scan.
void CQSDlog::OnIndexScanButton() {
  RunPressed(m_indexButton, [this] {
    if (!m_indexWindow) return;
    CWnd* window = m_indexWindow->Window();
    if (window->IsWindowVisible()) {
      RunIndexScan();
      return;
    }
    window->ShowWindow(SW_SHOW);
    if (!AllIndexThumbnailsExist(GetCurrentFilmFormat())) RunIndexScan();
  });
}

void CQSDlog::OnPrescanButton() {
  RunPressed(m_prescanButton, [this] { PrescanSelectedFrames(1); });
}

void CQSDlog::OnFinalScanButton() {
  RunPressed(m_scanButton, [this] { FinalScanSelectedFrames(); });
}

void CQSDlog::OnHolderLoaded() { RunIndexScan(); }

// ---- Index scan ----------------------------------------------------------------

bool CQSDlog::IndexScanNeedsPrescan() {
  const CPreferences& p = GetPreferences();
  // Autofocus at scan demands a prescan for every film type. The three corrections below count for
  // colour film only, so other film gives false even with defect removal on.
  if (p.Word(kPrefAutofocusAtScan) == 1) return true;
  if (!IsColorFilmType(GetCurrentFilmType())) return false;
  return p.Word(kPrefDefectRemoval) == 1 || p.Word(kPrefFadedColour) == 1 || p.Word(kPrefShadowHighlight) == 1;
}

// Returns true only when the dialog ended with IDOK. A cancelled scan still runs through the
// marking of the frames and the restart of the timers, so the code after the dialog must not
// assume that all frames were read.
bool CQSDlog::RunIndexScan() {
  CScanner* scanner = GetCurrentScanner();
  if (scanner && NeedsHolderForIndexScan(scanner->GetScannerType()) && scanner->GetHolderStatus() == 0) {
    ShowScannerError(kErrorNoHolder, 0, MB_OK, m_hWnd);
    return false;
  }
  if (IsScanInProgress()) return false;
  CIndexWindowDisabler disabler;
  CUiBusyScope busy(m_uiIdle, CUiBusyScope::Exit::kIdle);
  m_indexScanBusy = 1;
  StopTimers();
  if (UpdateHolderFrameCounts()) ResetForNewFilm();
  // The frames' pictures stay until the scan reads new ones: a scan that
  // fails before its first frame (no holder, a device fault) loses none.
  RebuildCurrentFrameList(CacheBitmaps::kKept);
  SelectTab(kTabCrop);

  int result;
  int32_t stoppedAt = 0;
  {
    // The inner block destroys the dialog before the frames are marked, so the stop position and
    // the list of renewed frames have to be taken from it here.
    CIndexScanProgressDlg dialog(this, m_indexWindow ? m_indexWindow->Window() : nullptr, 0);
    result = dialog.RunModal();
    stoppedAt = dialog.GetScannedFrameIndex();
    DeletePicturesNotRenewed(GetCurrentFilmFormat(), dialog.RenewedFrames());
  }

  // A scan that did not end has no whole picture of the frame it was at or
  // of the frames after it: those need a prescan whatever the options say.
  const int upToDate = IndexScanNeedsPrescan() ? 0 : 1;
  const int count = GetFrameCount(GetCurrentFilmFormat());
  for (int i = 0; i < count; ++i) {
    // Example: a scan cancelled with stoppedAt 3 treats frames 0 to 2 as whole and gives frames 3
    // onward mark 0. After IDOK each frame gets upToDate, itself 0 when the options demand a
    // prescan.
    const bool whole = result == IDOK || i < stoppedAt;
    MarkFramePrescanned(whole ? upToDate : 0, i);
    SetFramePendingMark(1, i);
  }
  SelectFrameInIndex(0);
  if (scanner) scanner->GetHolderStatus();
  SendCommand(kCmdFrameChanged);
  SendCommand(kCmdReloadPreview);
  m_indexScanBusy = 0;
  StartTimers();
  return result == IDOK;
}

// ---- Prescans ------------------------------------------------------------------

int CQSDlog::PrescanSelectedFrames(int switchToCropTab) {
  if (UpdateHolderFrameCounts()) ResetForNewFilm();
  // The current index counts from zero: with 4 thumbnails index 3 passes, while index 4 is
  // reported as missing.
  if (GetThumbnailCount() < GetCurrentFrameIndex() + 1) {
    ReportMissingFrame();
    return 0;
  }
  CDWordArray selected;
  if (!GetSelectedThumbnails(selected)) return 0;
  int result = 0;
  const FilmFormatCode format = GetCurrentFilmFormat();
  for (int i = 0; i < selected.GetSize(); ++i) {
    const int index = int(selected[i]);
    // PrescanCurrentFrame takes its frame from the current index, so each selected frame is made
    // current first. RecomputeGeometry clears a zoom that an earlier crop-area prescan left.
    SelectCurrentFrame(format, index);
    if (CFilmFrame* frame = CurrentFormatFrame(index)) frame->RecomputeGeometry();
    result = PrescanCurrentFrame(switchToCropTab);
    if (result == 0) break;
  }
  ShowCurrentFrameWithoutPrescan();
  // The first selected frame is current again; the visible page goes there.
  SelectCurrentFrame(format, int(selected[0]));
  ShowFrameOnVisiblePage(int(selected[0]));
  CallPage(kTabCrop, &CMainWindowPage::ResetImageScale);
  return result;
}

int CQSDlog::PrescanCurrentFrame(int switchToCropTab) {
  if (switchToCropTab) SelectTab(kTabCrop);
  const int index = GetCurrentFrameIndex();
  if (index < 0) return 0;
  return PrescanFrame(index, 0, 0, -1, -1);
}

// Passes the point and sets the point-focus flag, where the other two callers of PrescanFrame pass
// -1, -1. FinishPrescan accepts the result only if a prescan after point focus is switched on.
int CQSDlog::PrescanWithPointFocus(int x, int y) {
  const int index = GetCurrentFrameIndex();
  return index < 0 ? 0 : PrescanFrame(index, 1, 0, x, y);
}

int CQSDlog::PrescanAfterManualFocus() {
  const int index = GetCurrentFrameIndex();
  return index < 0 ? 0 : PrescanFrame(index, 0, 1, -1, -1);
}

// The prescan counts as up to date when it ran and nothing is left to
// measure: point focus only when a prescan follows it, and the exposure
// measured unless autofocus at scan will measure again.
int CQSDlog::FinishPrescan(int result, int pointFocus, int index) {
  const CPreferences& p = GetPreferences();
  bool success = false;
  if (result && (pointFocus == 0 || p.Word(kPrefPrescanAfterPointFocus) == 1)) {
    const CFilmFrame* frame = CurrentFormatFrame(index);
    // Reads the old condition mark, so it has to run before MarkFramePrescanned overwrites that
    // mark. Example: a plain prescan with autofocus at scan off, mark 0 and exposure byte 3 ends
    // as not up to date, although the dialog returned IDOK.
    success = (pointFocus == 0 && p.Word(kPrefAutofocusAtScan) == 1) ||
              (frame && (frame->GetConditionMark() != 0 || frame->GetExposureAdjustByte() == 0));
  }
  // Common end of PrescanFrame and RescanZoomView: each sets the busy mark and stops the timers
  // before its dialog, and this undoes both after success and failure alike.
  m_prescanBusy = 0;
  StartTimers();
  MarkFramePrescanned(success ? 1 : 0, index);
  return success ? 1 : 0;
}

int CQSDlog::PrescanFrame(int index, int pointFocus, int afterManualFocus, int x, int y) {
  CPrescanProgressDlg dialog(this, index, x, y, pointFocus, afterManualFocus);
  if (IsScanInProgress()) return 0;
  CIndexWindowDisabler disabler;
  CUiBusyScope busy(m_uiIdle, CUiBusyScope::Exit::kIdle);
  if (afterManualFocus && GetPreferences().Word(kPrefPrescanAfterManualFocus) == 0) {
    m_prescanBusy = 0;
    StartTimers();
    MarkFramePrescanned(0, index);
    return 0;
  }
  m_prescanBusy = 1;
  StopTimers();
  SetFramePendingMark(0, index);
  const int ended = dialog.RunModal();
  return FinishPrescan(ended == IDOK, pointFocus, index);
}

// The mark makes a repeated call do nothing. Example: with the word at 1, the first "on" saves 1
// and writes 0; a second "on" is ignored and so cannot save that 0; "off" puts 1 back.
void CQSDlog::SetColourDepthOverride(bool on) {
  CPreferences& prefs = GetPreferences();
  if (on && !m_colourDepthOverride) {
    m_colourDepthOverride = 1;
    m_overrideColourDepth = prefs.Word(kPrefColourDepth);
    prefs.Word(kPrefColourDepth) = 0;
  } else if (!on && m_colourDepthOverride) {
    prefs.Word(kPrefColourDepth) = m_overrideColourDepth;
    m_colourDepthOverride = 0;
  }
}

int CQSDlog::RescanZoomView(int pointFocus, int afterManualFocus, int x, int y) {
  if (IsScanInProgress()) return 0;
  const int index = GetCurrentFrameIndex();
  CFilmFrame* frame = CurrentFormatFrame(index);
  if (!frame) return 0;
  // The frame counts as zoomed while the scan runs. If no picture results, RecomputeGeometry
  // further down clears the zoom again.
  frame->SetZoomPreview(1);
  CPreferences& prefs = GetPreferences();
  if (prefs.Word(kPrefPrescanAfterManualFocus) == 0 && afterManualFocus) {
    m_prescanBusy = 0;
    StartTimers();
    MarkFramePrescanned(0, index);
    return 0;
  }
  CIndexWindowDisabler disabler;
  CUiBusyScope busy(m_uiIdle, CUiBusyScope::Exit::kIdle);
  m_prescanBusy = 1;
  StopTimers();
  SetFramePendingMark(0, index);
  // The tone tables are replaced further down, and working on a copy keeps that out of the frame's
  // own setting. The frame takes the new crop only after success, through SetZoomFromCrop.
  CFrameSetting copy = frame->GetFrameSetting();
  CScanner* scanner = GetCurrentScanner();
  if (scanner) scanner->ComputeAreaGeometry(copy);

  // The preview is 8 bits whatever the output depth; the depth comes back
  // on every way out.
  struct DepthOverride {
    CQSDlog& self;
    CPreferences& prefs;
    // Uses the same two members as SetColourDepthOverride but does not test the mark. It must not
    // start while an override is on, or it would save the 0 already written there.
    DepthOverride(CQSDlog& s, CPreferences& p) : self(s), prefs(p) {
      self.m_colourDepthOverride = 1;
      self.m_overrideColourDepth = prefs.Word(kPrefColourDepth);
      prefs.Word(kPrefColourDepth) = 0;
    }
    ~DepthOverride() {
      prefs.Word(kPrefColourDepth) = self.m_overrideColourDepth;
      self.m_colourDepthOverride = 0;
    }
  };
  bool result = false;
  {
    DepthOverride depth(*this, prefs);
    for (int channel = 0; channel < 3; ++channel) {
      uint8_t* table = copy.ToneTable(channel);
      // Identity table: entry 0 holds 0, entry 200 holds 200. Together with the empty correction
      // in the batch entry this keeps the frame's own tone changes out of the preview.
      for (int i = 0; i < CFrameSetting::kToneTableBytes; ++i) table[i] = uint8_t(i);
    }
    const FilmFormatCode format = GetCurrentFilmFormat();
    DeleteCropViewCacheFiles(format, FindFrameIndexByNumber(format, copy.m_frameNumber));
    CBatchEntry entry(copy, CCorrection(), CAutoEnhanceSetting(), prefs, kCropPreviewOption);
    CImageData image;
    int ended;
    {
      CFinalScanProgressDlg dialog(this, entry, image, kCropPreviewScanMode, pointFocus, afterManualFocus, x, y);
      ended = dialog.RunModal();
    }
    // Messages were handled while the modal dialog ran, and the frame list may have changed, so
    // the pointer is fetched again and tested for null.
    frame = CurrentFormatFrame(index);
    if (ended == IDOK && frame) {
      CDib dib;
      HGLOBAL packed = image.CreatePackedDib();
      if (packed && dib.ReadFromGlobal(packed)) {
        // -1 is the failure value. The frame takes over the crop only once the picture is in the
        // cache, which keeps the two in step.
        result = SavePrescanToCache(format, copy.m_frameNumber, dib) != -1;
        if (result) frame->SetZoomFromCrop(copy);
      }
      if (packed) ::GlobalFree(packed);
    }
    if (!result && frame) frame->RecomputeGeometry();
  }
  // The crop page learns of the end after success and failure. The restoration page is told only
  // of a success, since it then drops its sample result and adjusts its rectangle to the new
  // preview.
  CallPage(kTabCrop, &CMainWindowPage::EndCropPrescan);
  if (result) CallPage(kTabRestoration, &CMainWindowPage::AfterCropPrescan);
  SetFramePendingMark(0, index);
  return FinishPrescan(result ? 1 : 0, pointFocus, index);
}

// ---- Final scan ----------------------------------------------------------------

int CQSDlog::FinalScanSelectedFrames() {
  if (IsScanInProgress()) return 0;
  m_finalScanBusy = 1;
  StopTimers();
  m_closePending = 0;
  if (UpdateHolderFrameCounts()) ResetForNewFilm();
  CDWordArray selected;
  // No batch starts on this way out, so the busy mark and the timers changed above are put back
  // here.
  if (!GetSelectedThumbnails(selected)) {
    m_finalScanBusy = 0;
    StartTimers();
    return 0;
  }
  CIndexWindowDisabler disabler;
  CUiBusyScope busy(m_uiIdle, CUiBusyScope::Exit::kIdle);
  ClearBatchQueue();
  for (int i = 0; i < selected.GetSize(); ++i) AddBatchEntryForFrame(int(selected[i]), GetPreferences());
  // The batch's "UIEnable" clears the busy word when the batch ends.
  const int result = ScanAndSaveBatch();
  if (result == 0) StartTimers();
  return result;
}

// ---- Marks and the prescan button ----------------------------------------------

void CQSDlog::MarkFramePrescanned(int upToDate, int index) {
  {
    // The lock covers only the frame's data and is released before buttons and pages are updated.
    // The button then shows the state of the frame marked last, whether or not it is selected.
    FilmHolderLock lock;
    if (CFilmFrame* frame = CurrentFormatFrame(index)) {
      frame->RecordScanConditions();
      frame->SetConditionMark(upToDate);
    }
  }
  if (upToDate) SetPrescanCurrent();
  else SetPrescanNeeded();
}

void CQSDlog::SetFramePendingMark(int value, int index) {
  FilmHolderLock lock;
  if (CFilmFrame* frame = CurrentFormatFrame(index)) frame->SetConditionPending(value, index);
}

void CQSDlog::SetPrescanCurrent() {
  m_prescanButtonState = kStateUpToDate;
  if (m_hints) {
    CString hint;
    hint.LoadString(IDS_HINT_PRESCAN);
    m_hints->SetOverride(IDC_FLOW_PRESCAN, hint.c_str());
  }
  if (m_prescanButton.m_hWnd) m_prescanButton.SetHighlight(0);
  CallPage(kTabExposure, &CMainWindowPage::SetApplyHighlight, 0);
  CallPage(kTabRestoration, &CMainWindowPage::SetSampleScanHighlight, 0);
}

void CQSDlog::SetPrescanNeeded() {
  m_prescanButtonState = kStateNeeded;
  // Without a tab control the crop tab is assumed. On the exposure and restoration tabs the
  // prescan button stays plain, and the highlights set on those pages at the end ask for a scan
  // instead.
  const int tab = m_tabs.m_hWnd ? m_tabs.GetCurSel() : kTabCrop;
  // The exposure and restoration tabs make their own sample scans.
  const bool prescanTab = tab != kTabExposure && tab != kTabRestoration;
  if (m_hints) {
    CString hint;
    hint.LoadString(prescanTab ? IDS_HINT_PRESCAN_NEEDED : IDS_HINT_PRESCAN);
    m_hints->SetOverride(IDC_FLOW_PRESCAN, hint.c_str());
  }
  if (m_prescanButton.m_hWnd) m_prescanButton.SetHighlight(prescanTab ? 1 : 0);
  CallPage(kTabExposure, &CMainWindowPage::SetApplyHighlight, 1);
  CallPage(kTabRestoration, &CMainWindowPage::SetSampleScanHighlight, 1);
}

// Hint and highlight depend on the selected tab, so an unchanged state has to be applied again
// after a tab switch. A state other than kStateNeeded counts as up to date.
void CQSDlog::ReapplyPrescanButtonState() {
  if (m_prescanButtonState == kStateNeeded) SetPrescanNeeded();
  else SetPrescanCurrent();
}

void CQSDlog::UpdatePrescanButtonState() {
  if (IsScanInProgress() || !m_tabs.m_hWnd) return;
  const int tab = m_tabs.GetCurSel();
  bool needed = false;
  {
    FilmHolderLock lock;
    const int count = GetThumbnailCount();
    // Stops at the first selected frame that needs a rescan for this tab. With nothing selected,
    // needed stays false and the button becomes current.
    for (int i = 0; i < count && !needed; ++i) {
      if (!IsThumbnailSelected(i)) continue;
      if (const CFilmFrame* frame = CurrentFormatFrame(i)) needed = frame->NeedsRescan(tab) != 0;
    }
  }
  if (needed && m_prescanButtonState != kStateNeeded) SetPrescanNeeded();
  else if (!needed && m_prescanButtonState != kStateUpToDate) SetPrescanCurrent();
}

// ---- Film changes and page refreshes -----------------------------------------------

void CQSDlog::ResetForNewFilm() {
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int current = GetCurrentFrameIndex();
  if (m_indexWindow) m_indexWindow->RestoreNaturalOrder();
  // The caches are emptied before the list gets its new count and the index window reloads, so no
  // picture of the old film is shown for a new frame.
  DeleteIndexCacheFiles(format, -1);
  DeletePrescanCacheFiles(format, -1);
  DeleteCropViewCacheFiles(format, -1);
  AdjustFrameListCount(format, GetCurrentGlassOption(), GetCurrentFilmType());
  if (m_indexWindow) {
    m_indexWindow->ReloadIndex();
    m_indexWindow->SelectFrame(current);
  }
  CallPage(kTabCrop, &CMainWindowPage::LoadSizePanelFromFrame);
  if (m_buildingTabs) return;
  CallPage(kTabCrop, &CMainWindowPage::ReloadPreview, 0);
  CallPages(&CMainWindowPage::ReloadPanel, 0);
  CallPage(kTabCorrection, &CMainWindowPage::LoadCurrentFrame, 0);
}

void CQSDlog::RebuildCurrentFrameList(CacheBitmaps bitmaps) {
  ResizeFrameListKeepNames(GetCurrentFilmFormat(), GetCurrentGlassOption(), GetCurrentFilmType(), -1, bitmaps);
  ShowCurrentFrameOnAllPages();
  CallPage(kTabCrop, &CMainWindowPage::ResetImageScale);
}

// The zeros keep pages from starting a prescan when a picture is missing, as in
// CRestorePanel::ReloadPanel. PrescanSelectedFrames calls this even after a failed scan, where a
// reload must not start the next one.
void CQSDlog::ShowCurrentFrameWithoutPrescan() {
  CallPage(kTabCrop, &CMainWindowPage::RefreshPreview, 0);
  CallPages(&CMainWindowPage::ReloadPanel, 0);
  CallPage(kTabCorrection, &CMainWindowPage::ShowCurrentFrame, 0);
}

void CQSDlog::ShowCurrentFrameOnAllPages() {
  CallPage(kTabCorrection, &CMainWindowPage::UpdateAfterView);
  if (m_indexWindow) m_indexWindow->ReloadIndex();
  ShowCurrentFrameWithoutPrescan();
}

void CQSDlog::RefreshAllPages() {
  if (m_indexWindow && m_indexWindow->Window()->m_hWnd) m_indexWindow->Window()->Invalidate();
  CallPages(&CMainWindowPage::Refresh);
  CallPages(&CMainWindowPage::Reload);
}

// Prescans the whole selection, not just index, without switching tabs. The page goes to index
// even if the prescan failed.
void CQSDlog::PrescanAndShowFrame(int index) {
  PrescanSelectedFrames(0);
  CallPage(CurrentTab(), &CMainWindowPage::GoToFrame, index, 1);
}

void CQSDlog::ShowFrameOnVisiblePage(int index) { CallPage(CurrentTab(), &CMainWindowPage::GoToFrame, index, 0); }

void CQSDlog::ResetVisiblePage() { CallPage(CurrentTab(), &CMainWindowPage::ResetView); }

void CQSDlog::ResetZoomOfAllFrames() {
  const int count = GetFrameCount(GetCurrentFilmFormat());
  for (int i = 0; i < count; ++i) {
    CFilmFrame* frame = CurrentFormatFrame(i);
    if (!frame) continue;
    // MarkFramePrescanned records the scan conditions, so it runs once with the zoom on and again
    // after RecomputeGeometry has cleared it; each time the frame is marked as up to date.
    frame->SetZoomPreview(1);
    MarkFramePrescanned(1, i);
    frame->RecomputeGeometry();  // clears the zoom
    MarkFramePrescanned(1, i);
  }
}

void CQSDlog::CheckFilmChangeAfterTabSwitch() {
  // The scan test comes first, so the holder counts are left alone while a scan runs.
  if (IsScanInProgress() || !UpdateHolderFrameCounts()) return;
  ResetForNewFilm();
  if (GetThumbnailCount() < GetCurrentFrameIndex() + 1) ReportMissingFrame();
  else PrescanSelectedFrames(0);
}
