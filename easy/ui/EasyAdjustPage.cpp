/*
 * Shows one film frame as a live preview and turns slider and switch changes into new renderings
 * of it. A cached or freshly prescanned picture lands in m_source, BuildWorkingBitmaps cuts it and
 * derives a plain and an enhanced copy, and a worker thread renders one of them into m_display.
 * The window's handlers write the values to the wizard context and raise m_refresh; the worker
 * polls that flag, renders and posts a message back, on which the picture is shown. The bitmaps
 * and changes of the flag are guarded by m_lock, and StopWorker has to run before the page goes
 * away.
 */
#include "EasyAdjustPage.h"

#include <algorithm>
#include <utility>

#include "Correction.h"
#include "CorrectionEngine.h"
#include "EasyFilmHolderTable.h"
#include "EasyFolders.h"
#include "EasyFrameCache.h"
#include "EasyScan_res.h"
#include "EasyPreferences.h"
#include "EasyScanProgressDlgs.h"
#include "EasySwitches.h"
#include "EasyScanner.h"
#include "EnhanceBridge.h"
#include "FilmFrame.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "PathUtilities.h"
#include "ScannerDiscovery.h"
#include "Scopes.h"
#include "WizardSettings.h"

namespace easy {

namespace {

// Both timers fire once, because OnTimer kills them at their first tick. OnShowWindow starts one
// of the two: the prescan timer without a cached preview, the refresh timer with one.
constexpr UINT_PTR kPrescanTimer = 1;
constexpr UINT kPrescanDelayMs = 300;
constexpr UINT_PTR kFirstRefreshTimer = 2;
constexpr UINT kFirstRefreshDelayMs = 100;
constexpr DWORD kWorkerPollMs = 100;
constexpr char kAdjustSkinFolder[] = "Page3";
constexpr COLORREF kPreviewBackground = RGB(0xDF, 0xE2, 0xE5);
constexpr int kNumberFontHeight = 32;
// The cached preview with the frame's rotation and flips.
constexpr int kPreviewFlags = kPreviewRotate | kPreviewFlip;

constexpr UINT kAdjustNotClickable[] = {IDC_EASY_FILM_STEP,   IDC_EASY_VEX_CAPTION, IDC_EASY_KAP_CAPTION,
                                  IDC_EASY_PYX_CAPTION, IDC_EASY_ZEL_CAPTION, IDC_EASY_AUTO_CORRECTION_CAPTION};
constexpr UINT kAdjustHandCursor[] = {IDC_EASY_AUTO_CORRECTION, IDC_EASY_VEX,      IDC_EASY_KAP,        IDC_EASY_PYX,
                                IDC_EASY_ZEL,             IDC_EASY_BRIGHTNESS, IDC_EASY_CONTRAST, IDC_EASY_SATURATION,
                                IDC_EASY_QUIT,            IDC_EASY_PREV,     IDC_EASY_NEXT};
// Preference words a prescan from this page runs without: autofocus at
// scan, the unread final-scan word, restoration, grain, shadow/highlight,
// words 9 to 11 and defect removal.
constexpr int kPrescanClearedWords[] = {kPrefAutofocusAtScan, kPrefFinalScanUnread, 6, 7, 8, 9, 10, 11,
                                        kPrefDefectRemoval};
// The cleared words that get their saved values back. The first two of the list above are not
// among them: autofocus at scan is set to 1 after the prescan and the final-scan word stays 0.
constexpr int kPrescanRestoredWords[] = {6, 7, 8, 9, 10, 11, kPrefDefectRemoval};

// The worker reads this while another thread may set it, hence atomic; 0 means no pause.
std::atomic<DWORD> g_renderPauseMs{0};

// The saturation slider runs -100..100; the stored saturation -50..100
// (negative positions halved toward zero).
int32_t StoredSaturation(int position) { return position < 0 ? position / 2 : position; }
// Odd negative positions do not survive the round trip: -51 is stored as -25 and comes back as
// -50, and -1 comes back as 0.
int SaturationPosition(int32_t stored) { return stored < 0 ? stored * 2 : stored; }

}  // namespace

// Entry i belongs to m_buttons[i]: OnInitDialog attaches the buttons in this order and Button
// looks them up by it, so list and array must stay in step.
const UINT CEasyAdjustPage::kButtonIds[kButtonCount] = {
    IDC_EASY_QUIT,        IDC_EASY_PREV,        IDC_EASY_NEXT,        IDC_EASY_FILM_STEP,   IDC_EASY_VEX,
    IDC_EASY_VEX_CAPTION, IDC_EASY_KAP,         IDC_EASY_KAP_CAPTION, IDC_EASY_PYX,         IDC_EASY_PYX_CAPTION,
    IDC_EASY_ZEL,         IDC_EASY_ZEL_CAPTION, IDC_EASY_AUTO_CORRECTION, IDC_EASY_AUTO_CORRECTION_CAPTION};

// PYX and ZEL have no click handler here; their states are picked up when another handler calls
// StoreSwitches.
BEGIN_MESSAGE_MAP(CEasyAdjustPage, CEasyPage)
  ON_WM_SHOWWINDOW()
  ON_WM_TIMER()
  ON_WM_HSCROLL()
  ON_WM_DESTROY()
  ON_COMMAND(ID_EASY_UPDATE_IMAGE, OnUpdateImage)
  ON_BN_CLICKED(IDC_EASY_AUTO_CORRECTION, OnAutoCorrection)
  ON_BN_CLICKED(IDC_EASY_KAP, OnKapSwitch)
  ON_BN_CLICKED(IDC_EASY_VEX, OnVexSwitch)
  ON_BN_CLICKED(IDC_EASY_NEXT, OnNextPressed)
  ON_BN_CLICKED(IDC_EASY_PREV, OnPrevPressed)
END_MESSAGE_MAP()

CEasyAdjustPage::~CEasyAdjustPage() { StopWorker(); }

void CEasyAdjustPage::SetRenderPauseForTests(DWORD milliseconds) { g_renderPauseMs = milliseconds; }

CSkinButton& CEasyAdjustPage::Button(UINT id) { return ButtonById(m_buttons, kButtonIds, kButtonCount, id); }

BOOL CEasyAdjustPage::IsChecked(UINT id) { return Button(id).m_checked != 0; }

void CEasyAdjustPage::SetChecked(UINT id, BOOL checked) { SetSwitchChecked(Button(id), checked); }

BOOL CEasyAdjustPage::OnInitDialog() {
  CEasyPage::OnInitDialog();
  m_image.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), this, IDC_EASY_PREVIEW);
  m_image.SetBackgroundColor(kPreviewBackground);
  m_image.SetOverlayCallback(&DrawFrameNumber, this, 0);
  m_image.SetSkinName("PICT");
  m_brightness.SetSkinName("BRIT");
  m_contrast.SetSkinName("CONT");
  m_saturation.SetSkinName("SATU");
  for (int i = 0; i < kButtonCount; ++i) AddSkinButton(m_buttons[i], kButtonIds[i]);
  for (UINT id : kColourSwitches) Button(id).ShowWindow(SW_SHOW);
  for (UINT id : kAdjustNotClickable) Button(id).m_clickable = 0;
  AddSkinImage(m_image);
  AddSkinSlider(m_brightness, IDC_EASY_BRIGHTNESS);
  AddSkinSlider(m_contrast, IDC_EASY_CONTRAST);
  AddSkinSlider(m_saturation, IDC_EASY_SATURATION);
  AddSkinCaption(m_hint, IDC_EASY_HINT);
  ApplySkin(JoinPath(GetSkinRootFolder(), kAdjustSkinFolder));
  m_brightness.SetRange(-100, 100, TRUE);
  m_contrast.SetRange(-50, 50, TRUE);
  m_saturation.SetRange(-100, 100, TRUE);
  for (CSkinSliderCtrl* slider : {&m_brightness, &m_contrast, &m_saturation}) slider->SetPos(0);
  m_numberFont.DeleteObject();
  // FrameNumberSize below measures with this font, so it has to exist by then.
  m_numberFont.CreateCopyOf(GetFont(), kNumberFontHeight, FW_EXTRABOLD);
  // The picture leaves the number's corner free, so that a landscape frame
  // does not cut the number in half.
  m_image.SetOverlayCorner(FrameNumberSize());
  ClearCursorControls();
  for (UINT id : kAdjustHandCursor) AddCursorControl(id);
  return TRUE;
}

CSize CEasyAdjustPage::FrameNumberSize() {
  CClientDC dc(this);
  CGdiHandleSelector font(dc.m_hDC, m_numberFont.m_hObject);
  // Two digits, each as wide as the widest digit.
  CSize widest(0, 0);
  for (char digit = '0'; digit <= '9'; ++digit) {
    SIZE size = {};
    ::GetTextExtentPoint32A(dc.m_hDC, &digit, 1, &size);
    widest.cx = std::max(widest.cx, size.cx);
    widest.cy = std::max(widest.cy, size.cy);
  }
  // With a widest digit of 18 pixels and a tallest of 32 the corner is 36 by 32, enough for any
  // two-digit number.
  return CSize(2 * widest.cx, widest.cy);
}

void CEasyAdjustPage::DrawFrameNumber(CDC* dc, const RECT& inner, CDib*, const RECT&, const RECT&, void* user,
                                      LPARAM) {
  auto* self = static_cast<CEasyAdjustPage*>(user);
  if (!self) return;
  dc->SetBkMode(TRANSPARENT);
  CGdiHandleSelector font(dc->m_hDC, self->m_numberFont.m_hObject);
  CString text;
  text.Format("%02d", self->m_previewIndex + 1);
  CRect place(inner);
  dc->DrawText(text, &place, 0);
}

void CEasyAdjustPage::OnShowWindow(BOOL show, UINT status) {
  CEasyPage::OnShowWindow(show, status);
  if (!show || !m_context) return;
  const FilmFormatCode format = m_context->m_filmFormat;
  SetCurrentFilmSelection(format, 1, m_context->m_filmType);
  SetChecked(IDC_EASY_VEX, m_context->m_vex != 0);
  SetChecked(IDC_EASY_KAP, m_context->m_kap != 0);
  SetChecked(IDC_EASY_PYX, m_context->m_pyx != 0);
  SetChecked(IDC_EASY_ZEL, m_context->m_zel != 0);
  SetChecked(IDC_EASY_AUTO_CORRECTION, m_context->m_autoCorrection != 0);
  Button(IDC_EASY_FILM_STEP).EnableWindow(format != kFormatAps);
  SetCurrentFilmSelection(format, 1, m_context->m_filmType);
  UpdateSwitchEnables();
  m_brightness.SetPos(m_context->m_brightness);
  m_contrast.SetPos(m_context->m_contrast);
  m_saturation.SetPos(SaturationPosition(m_context->m_saturation));
  m_previewIndex = 0;
  // The lowest selected frame is previewed; with none selected the index stays 0.
  for (int i = 0; i < CEasyWizardContext::kSelectionCount; ++i) {
    if (m_context->IsFrameSelected(i)) {
      m_previewIndex = i;
      break;
    }
  }
  m_image.SetImage(nullptr, FALSE, TRUE);
  int loaded;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    loaded = easy::LoadFramePreview(format, m_previewIndex, m_source, kPreviewFlags);
  }
  if (loaded) {
    SetTimer(kFirstRefreshTimer, kFirstRefreshDelayMs);
  } else {
    // Both ways off the page stay disabled until PrescanFrame enables them again, whatever the
    // prescan's result.
    SetTimer(kPrescanTimer, kPrescanDelayMs);
    EnableDlgItem(IDC_EASY_NEXT, FALSE);
    EnableDlgItem(IDC_EASY_PREV, FALSE);
  }
  // The worker keeps running while the page is hidden, so a later showing reuses it. After
  // StopWorker m_stop is still 1 and must be cleared, or a new worker would end at once.
  if (!m_worker) {
    m_stop = 0;
    m_finished = 0;
    m_worker = AfxBeginThread(&PreviewWorker, this, THREAD_PRIORITY_IDLE);
  }
}

void CEasyAdjustPage::OnTimer(UINT_PTR id) {
  if (id == kFirstRefreshTimer) {
    KillTimer(kFirstRefreshTimer);
    BuildWorkingBitmaps();
    RequestRefresh();
  } else if (id == kPrescanTimer) {
    KillTimer(kPrescanTimer);
    PrescanFrame();
  } else {
    CEasyPage::OnTimer(id);
  }
}

// Runs the modal prescan with some preference words temporarily zeroed, then loads the preview it
// left in the cache. The preferences are the shared object, not a copy, so the words have to be
// put back before returning. If the prescan does not end with IDOK, m_source stays as it was and
// RequestRefresh decides whether there is anything to show.
void CEasyAdjustPage::PrescanFrame() {
  CPreferences& preferences = GetPreferences();
  const CPreferences saved = preferences;
  for (int word : kPrescanClearedWords) preferences.Word(word) = 0;
  int result;
  {
    CPrescanProgressDlg dialog(this, m_previewIndex, -1, -1, 0, 0);
    result = dialog.RunModal();
  }
  EnableDlgItem(IDC_EASY_PREV, TRUE);
  EnableDlgItem(IDC_EASY_NEXT, TRUE);
  if (result == IDOK && m_context) {
    int loaded;
    {
      // The lock ends before BuildWorkingBitmaps is called, because that method takes m_lock
      // itself and a std::mutex must not be locked twice by one thread.
      std::lock_guard<std::mutex> hold(m_lock);
      loaded = easy::LoadFramePreview(m_context->m_filmFormat, m_previewIndex, m_source, kPreviewFlags);
    }
    if (loaded) BuildWorkingBitmaps();
  }
  RequestRefresh();
  preferences.Word(kPrefAutofocusAtScan) = 1;
  for (int word : kPrescanRestoredWords) preferences.Word(word) = const_cast<CPreferences&>(saved).Word(word);
}

// Expects a newly loaded m_source and cuts it in place, so a second call without a new load would
// compute the crop on a picture that is already cut.
void CEasyAdjustPage::BuildWorkingBitmaps() {
  std::lock_guard<std::mutex> hold(m_lock);
  // OnUpdateImage gives the control the address of m_display, so the control is cleared before
  // that bitmap is freed.
  m_image.SetImage(nullptr, FALSE, FALSE);
  m_plain.DeleteObject();
  m_enhanced.DeleteObject();
  m_display.DeleteObject();
  if (!m_source.IsValid()) {
    m_image.SetImage(nullptr, FALSE, TRUE);
    return;
  }
  // The preview cut to the frame's own area.
  if (auto* scanner = dynamic_cast<CEasyScanner*>(GetCurrentScanner()); scanner && m_context) {
    const SIZE size = m_source.GetSize();
    const BitmapView view{m_source.GetBits(), size.cx, size.cy, m_source.GetBitCount(), m_source.GetStride()};
    RECT crop{};
    const CFrameSetting& setting = easy::GetFilmFrame(m_context->m_filmFormat, m_previewIndex)->GetFrameSetting();
    // An empty or inverted rectangle is refused, and the whole preview is then used uncut.
    if (scanner->ComputePreviewCropRect(setting, view, &crop, TRUE) && crop.right > crop.left &&
        crop.bottom > crop.top) {
      CDib cut;
      // The same size moved to the origin: a crop of 10, 20, 310, 220 gives 0, 0, 300, 200.
      const RECT whole{0, 0, crop.right - crop.left, crop.bottom - crop.top};
      // The cut goes through a second bitmap since m_source is both origin and destination.
      // m_source is freed only once the cut has succeeded, so a failure leaves the uncut picture;
      // view points into its bits and must not be used after that.
      if (cut.CopyFromRect(m_source, whole, crop, 0, TRUE)) {
        m_source.DeleteObject();
        m_source.CopyFromRect(cut, whole, whole, 0, TRUE);
      }
    }
  }
  const SIZE size = m_source.GetSize();
  const RECT whole{0, 0, size.cx, size.cy};
  m_plain.CopyFromRect(m_source, whole, whole, 0, TRUE);
  m_enhanced.CopyFromRect(m_source, whole, whole, 0, TRUE);
  m_display.CopyFromRect(m_source, whole, whole, 0, TRUE);
  // The expensive step, once per preview: toggling automatic correction
  // only changes which copy is rendered.
  EnhanceDib(m_enhanced, m_enhanced, kAutoCorrectionOn);
  m_refresh = 1;
}

// RenderOnce clears the flag under the same lock, at its end, so a request made during a rendering
// waits for it and is not wiped out. Several requests before the worker's next poll merge into one
// rendering.
void CEasyAdjustPage::RequestRefresh() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_image.SetImage(nullptr, FALSE, FALSE);
  if (m_source.IsValid()) m_refresh = 1;
  else m_image.SetImage(nullptr, FALSE, TRUE);
}

// Sees a stop only between renderings or after a sleep, so ending takes at most one rendering or
// one poll interval.
UINT CEasyAdjustPage::PreviewWorker(LPVOID param) {
  auto* self = static_cast<CEasyAdjustPage*>(param);
  while (!self->m_stop) {
    if (!self->m_refresh) {
      ::Sleep(kWorkerPollMs);
      continue;
    }
    self->RenderOnce();
  }
  self->m_finished = 1;
  return 0;
}

void CEasyAdjustPage::RenderOnce() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_context && m_plain.IsValid() && m_display.IsValid()) {
    m_rendering = 1;
    const FilmFormatCode format = m_context->m_filmFormat;
    CCorrection& correction = easy::GetFrameCorrection(format, -1);
    CAutoEnhanceSetting& enhancement = easy::GetFrameAutoEnhanceRecord(format, -1);
    const int32_t pivot = easy::GetFrameAverageLuminance(format, -1);
    correction.m_contrast = m_context->m_contrast;
    correction.m_brightness = m_context->m_brightness;
    correction.m_saturation = m_context->m_saturation;
    enhancement.m_flags = m_context->m_autoCorrection;
    // This program's preview has no sharpening step.
    CCorrection rendered = correction;
    // Only the copy is changed; the frame's stored correction keeps its unsharp amount.
    rendered.m_unsharpAmount = 0;
    const CDib& source = m_context->m_autoCorrection ? m_enhanced : m_plain;
    // Each rendering starts from an uncorrected source and overwrites m_display, so successive
    // slider moves do not add up.
    ApplyCorrectionToDib(IsColorFilm(m_context->m_filmType), source, m_display, pivot, rendered);
    if (const DWORD pause = g_renderPauseMs.load()) ::Sleep(pause);
    // Must be posted, not sent: OnUpdateImage takes m_lock, which this thread still holds, so
    // waiting for the handler here would deadlock.
    if (m_hWnd) ::PostMessageA(m_hWnd, WM_COMMAND, ID_EASY_UPDATE_IMAGE, 0);
    ++m_renders;
    m_rendering = 0;
  }
  // Cleared even when there was nothing to render, or the worker would spin without sleeping.
  m_refresh = 0;
}

// The posted message can arrive after the bitmaps were freed or replaced, hence the check for a
// valid m_display.
void CEasyAdjustPage::OnUpdateImage() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_display.IsValid()) return;
  m_image.SetImage(&m_display, FALSE, TRUE);
  m_image.Invalidate(FALSE);
}

void CEasyAdjustPage::OnHScroll(UINT code, UINT position, HWND scrollBar) {
  // Trackbar codes 0 to 7 pass. TB_ENDTRACK, which is 8, only reports that the movement is over,
  // so it starts no further rendering.
  if (code <= TB_ENDTRACK - 1 && m_context) {
    if (scrollBar == m_brightness.m_hWnd) m_context->m_brightness = m_brightness.GetPos();
    else if (scrollBar == m_contrast.m_hWnd) m_context->m_contrast = m_contrast.GetPos();
    else if (scrollBar == m_saturation.m_hWnd) m_context->m_saturation = StoredSaturation(m_saturation.GetPos());
    if (scrollBar == m_brightness.m_hWnd || scrollBar == m_contrast.m_hWnd || scrollBar == m_saturation.m_hWnd)
      RequestRefresh();
  }
  CEasyPage::OnHScroll(code, position, scrollBar);
}

void CEasyAdjustPage::StoreSwitches() {
  if (m_context) StoreScanSwitches(*m_context, [this](UINT id) { return IsChecked(id) != FALSE; });
}

void CEasyAdjustPage::StoreSliderValues() {
  if (!m_context) return;
  StoreSwitches();
  m_context->m_brightness = m_brightness.GetPos();
  m_context->m_contrast = m_contrast.GetPos();
  m_context->m_saturation = StoredSaturation(m_saturation.GetPos());
}

// The switch is read from the button, not from the context. While KAP is checked the sliders are
// set to 0 and hidden; unchecking it shows them again at 0, as the earlier positions are not kept.
// Saturation is shown for colour film only.
void CEasyAdjustPage::UpdateSwitchEnables() {
  const bool colour = m_context && IsColorFilm(m_context->m_filmType);
  for (UINT id : kColourSwitches) Button(id).EnableWindow(colour);
  if (IsChecked(IDC_EASY_KAP)) {
    for (CSkinSliderCtrl* slider : {&m_brightness, &m_contrast, &m_saturation}) {
      slider->SetPos(0);
      slider->ShowWindow(SW_HIDE);
    }
  } else {
    m_brightness.ShowWindow(SW_SHOW);
    m_contrast.ShowWindow(SW_SHOW);
    m_saturation.ShowWindow(colour ? SW_SHOW : SW_HIDE);
  }
}

// The store has to come first, since RenderOnce picks the plain or the enhanced copy by the
// context's value.
void CEasyAdjustPage::OnAutoCorrection() {
  StoreSliderValues();
  RequestRefresh();
}

void CEasyAdjustPage::OnKapSwitch() {
  StoreSliderValues();
  UpdateSwitchEnables();
  // The sliders that restoration zeroed reach the context too.
  StoreSliderValues();
  RequestRefresh();
}

// No refresh is requested, because RenderOnce does not read this switch.
void CEasyAdjustPage::OnVexSwitch() {
  if (m_context) StoreSliderValues();
  UpdateSwitchEnables();
}

void CEasyAdjustPage::OnNextPressed() {
  if (m_context) StoreSliderValues();
  OnNext();
}

// Only the switches are stored here; slider moves have already reached the context through
// OnHScroll.
void CEasyAdjustPage::OnPrevPressed() {
  StoreSwitches();
  OnPrev();
}

// May be called repeatedly: the wizard, OnDestroy and the destructor all do, and a later call
// finds no worker and empty bitmaps. The lock is taken only after the join, because a worker about
// to render needs it, and joining while holding it would never end.
void CEasyAdjustPage::StopWorker() {
  if (m_worker) {
    m_stop = 1;
    // Joining waits out the rendering under way; the worker only posts to
    // this window, so nothing on this thread is waited for.
    m_worker.reset();
  }
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_image.m_hWnd) m_image.SetImage(nullptr, FALSE, FALSE);
  m_source.DeleteObject();
  m_plain.DeleteObject();
  m_enhanced.DeleteObject();
  m_display.DeleteObject();
}

void CEasyAdjustPage::OnDestroy() {
  // The worker ends while the window still exists, before the base class handles its destruction.
  StopWorker();
  CEasyPage::OnDestroy();
}

}  // namespace easy
