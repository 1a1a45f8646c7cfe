/*
 * Shows the current frame before and after correction and keeps the after image current from a
 * background thread. An edit marks the frame changed; the thread notices, corrects the reduced
 * image first and then the full one, and posts each result to the window. The user-interface
 * thread copies it into the after image, and a full result also makes the palettes reload. The
 * page lock guards the before images and the ready slots, which both threads use, while the after
 * images belong to the user-interface thread. PrepareClose has to end the thread before the page's
 * members go.
 */
#include "CorrectionPage.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "ControlSupport.h"
#include "Correction.h"
#include "CorrectionEngine.h"
#include "CorrectionJobStore.h"
#include "CorrectionProtocol.h"
#include "CorrectionResources.h"
#include "DataExchange.h"
#include "Dib.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "PaletteSupport.h"
#include "PanelHelpers.h"
#include "Preferences.h"
#include "Rotation.h"
#include "WindowHelpers.h"

namespace {

// The page made last, or null. Set in the constructor and cleared in the destructor.
CQSCorrectPage* g_page = nullptr;

constexpr UINT_PTR kPageTimer = 1;
constexpr UINT kPageTimerMs = 120;
// The longest wait between two rounds of the preview thread. A change that is marked without a
// wake is still picked up after at most this wait.
constexpr DWORD kPreviewPeriodMs = 200;
// Passed to each palette in turn, so it does not limit the closing as a whole.
constexpr DWORD kThreadStopMs = 1000;
constexpr UINT kCommandDelete = 32782;
constexpr int kPreviewFlagsBefore = 63;
constexpr int kPreviewFlagsAfter = 255;

// The check boxes the flags mirror, in flag order, and the preference word
// each is kept in.
struct LayoutFlag {
  UINT id;
  int word;
};
// The row number is the index into m_flags: row 0 is the box ApplyFitMode reads and row 5 the one
// Layout and PaintFrames read, so rows cannot be moved. The preference words follow an order of
// their own.
constexpr LayoutFlag kLayoutFlags[8] = {
    {IDC_PAGE_ENTIRE, kPrefCorrectionPageLayout},         {IDC_PAGE_TONE_CURVE, kPrefCorrectionPageLayoutWords + 1},
    {IDC_PAGE_HUE_SAT, kPrefCorrectionPageLayoutWords + 2}, {IDC_PAGE_BRIGHTNESS, kPrefCorrectionPageLayoutWords + 4},
    {IDC_PAGE_VARIATION, kPrefCorrectionPageLayoutWords + 6}, {IDC_PAGE_COMPARE, kPrefCorrectionPageLayoutWords + 3},
    {IDC_PAGE_SELECTIVE, kPrefCorrectionPageLayoutWords},     {IDC_PAGE_UNSHARP, kPrefCorrectionPageLayoutWords + 5},
};
// Toggle of each palette, in the page's palette order.
constexpr UINT kToggles[6] = {IDC_PAGE_TONE_CURVE, IDC_PAGE_HUE_SAT, IDC_PAGE_BRIGHTNESS,
                              IDC_PAGE_VARIATION,  IDC_PAGE_SELECTIVE, IDC_PAGE_UNSHARP};
struct ButtonIcon {
  UINT id, icon;
};
constexpr ButtonIcon kIcons[14] = {
    {IDC_PAGE_TONE_CURVE, IDI_CORRECT_TONE_CURVE}, {IDC_PAGE_BRIGHTNESS, IDI_CORRECT_BRIGHTNESS},
    {IDC_PAGE_HUE_SAT, IDI_CORRECT_HUE},           {IDC_PAGE_VARIATION, IDI_CORRECT_VARIATION},
    {IDC_PAGE_SELECTIVE, IDI_CORRECT_SELECTIVE},   {IDC_PAGE_UNSHARP, IDI_CORRECT_UNSHARP},
    {IDC_PAGE_UNDO, IDI_UNDO},                     {IDC_PAGE_REDO, IDI_REDO},
    {IDC_PAGE_RESET, IDI_CORRECT_RESET},                   {IDC_PAGE_SNAPSHOT, IDI_SNAPSHOT},
    {IDC_PAGE_JOB_REGISTER, IDI_JOB_REGISTER},     {IDC_PAGE_JOB_SELECT, IDI_JOB_SELECT},
    {IDC_PAGE_COMPARE, IDI_COMPARE},               {IDC_PAGE_ENTIRE, IDI_ENTIRE_IMAGE},
};

// The point of the mouse message being handled, in the window's client
// coordinates: where a press or a move happened.
POINT MessagePointIn(CWnd* window) {
  // The two halves are signed 16-bit screen coordinates. The cast through short keeps points on a
  // monitor left of or above the main one right: 0xFFF6 becomes -10 and not 65526.
  const DWORD position = ::GetMessagePos();
  POINT point{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
  ::ScreenToClient(window->m_hWnd, &point);
  return point;
}

// Asks for the live cursor, because the timer tick that calls it has no mouse message to take a
// point from.
POINT CursorPointIn(CWnd* window) {
  POINT point{};
  ::GetCursorPos(&point);
  ::ScreenToClient(window->m_hWnd, &point);
  return point;
}

// The record as a bitmap of the current frame shows it: the unsharp radius
// scaled from the saved image's size to the bitmap's.
CCorrection ForPreviewOfCurrentFrame(const CCorrection& record, const CDib& shown) {
  // Works on a copy, so the stored radius keeps its value for the saved image.
  CCorrection scaled(record);
  const SIZE size = shown.GetSize();
  // Held while the frame pointer is in use. Without a frame the record is returned unscaled.
  FilmHolderLock lock;
  // The longer side counts: a bitmap of 600 x 400 is scaled for 600.
  if (const CFilmFrame* frame = GetFilmFrame(GetCurrentFilmFormat(), -1))
    ScaleUnsharpForPreview(scaled, *frame, std::max(size.cx, size.cy));
  return scaled;
}

}  // namespace

CQSCorrectPage* GetCorrectionPage() { return g_page; }

// The order of the palettes here is the one kToggles and the table in NotifyPalettes index by, so
// the three must change together.
CQSCorrectPage::CQSCorrectPage(CCorrectionPageHost& host)
    : CDialog(IDD_CORRECTION_PAGE),
      m_host(host),
      m_palettes{&m_toneCurve, &m_hueSat, &m_brightness, &m_variation, &m_selective, &m_unsharp} {
  g_page = this;
}

CQSCorrectPage::~CQSCorrectPage() {
  // The thread is stopped while the window and all members still exist. Destroying the window then
  // reaches PrepareClose again through WM_DESTROY, where it returns at once.
  PrepareClose();
  if (m_hWnd != nullptr) DestroyWindow();
  // A page made later may have put itself in the pointer, and that one must stay.
  if (g_page == this) g_page = nullptr;
}

BOOL CQSCorrectPage::CreateInRect(CWnd* parent, const RECT& rect) {
  if (!Create(IDD_CORRECTION_PAGE, parent)) return FALSE;
  MoveWindow(rect);
  return TRUE;
}

// UpdateData(TRUE) thus reads all eight boxes into m_flags and UpdateData(FALSE) sets the boxes
// from them. A flag changed in code is lost at the next read unless it is written back first.
void CQSCorrectPage::DoDataExchange(CDataExchange* dx) {
  for (int i = 0; i < 8; ++i) DDX_Check(dx, int(kLayoutFlags[i].id), m_flags[i]);
}

BOOL CQSCorrectPage::OnInitDialog() {
  CDialog::OnInitDialog();
  m_children.Forget();
  ::SetWindowLongPtrA(m_hWnd, GWLP_ID, IDD_CORRECTION_PAGE);
  // The boxes must be set before ApplyFitMode and Layout at the end of this method, as both read
  // them back.
  LoadLayout();
  m_accelerators.Load(CWnd::FromHandle(::GetAncestor(m_hWnd, GA_ROOT)));
  m_readout.SubclassDlgItem(IDC_PAGE_READOUT, this);
  m_counter.SubclassDlgItem(IDC_PAGE_COUNTER, this);
  // The painters redraw from the stored text, so the readout and the counter come back after being
  // covered without a new calculation.
  m_readout.SetPainter([this] { PaintReadout(); });
  m_counter.SetPainter([this] { DrawInfoListBox(&m_counter, m_counterText); });
  // Under the readout: previous, the counter, next.
  PlaceFrameNavigationButtons(this, m_previous, m_next, IDC_PAGE_COUNTER, IDC_PAGE_READOUT);
  PlaceButtons();
  SetIcons();
  for (CImageCtrl* view : {&m_beforeView, &m_afterView}) {
    // The size is a placeholder; the call to Layout at the end gives the views and the gallery
    // their places.
    view->Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this,
                 view == &m_beforeView ? IDC_PAGE_BEFORE_VIEW : IDC_PAGE_AFTER_VIEW);
    view->SetBackgroundColor(::GetSysColor(COLOR_APPWORKSPACE));
    view->EnableHoverNotify(TRUE);
  }
  m_snapshots.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 10, 10), this, IDC_PAGE_GALLERY);
  m_snapshots.EnableRename(TRUE, 31);
  // A long snapshot name is cut at its end, where a name differs least.
  m_snapshots.SetCaptionFormat(DT_END_ELLIPSIS);
  for (CCorrectionPalette* palette : m_palettes) palette->CreatePalette(this);
  // The thread posts to this copy of the handle and need not touch m_hWnd. It has to be set before
  // the thread starts.
  m_threadTarget = m_hWnd;
  // An auto-reset event, not signalled at first. Several wakes during one round merge into a
  // single further round.
  m_wake.reset(::CreateEventA(nullptr, FALSE, FALSE, nullptr));
  // Started once the views, the palettes, the target handle and the wake event exist. The lowest
  // priority lets the user interface run ahead of the corrections.
  m_previewThread = AfxBeginThread(PreviewLoop, this, THREAD_PRIORITY_LOWEST);
  ApplyFitMode();
  CRect client;
  GetClientRect(&client);
  Layout(client.Width(), client.Height());
  return TRUE;
}

void CQSCorrectPage::SetIcons() {
  for (const ButtonIcon& icon : kIcons) m_icons.Set(this, icon.id, icon.icon);
}

void CQSCorrectPage::PlaceButtons() {
  RECT rect{};
  // The same rectangle is passed from call to call, so the order of the calls matters for where
  // the buttons end up.
  PlaceFrameButton(this, &rect, IDC_PAGE_TONE_CURVE);
  for (UINT id : {IDC_PAGE_BRIGHTNESS, IDC_PAGE_HUE_SAT, IDC_PAGE_VARIATION, IDC_PAGE_SELECTIVE, IDC_PAGE_UNSHARP}) {
    PlaceFrameButtonAfter(this, &rect, 0, id);
  }
  PlaceFrameButtonAfter(this, &rect, 4, IDC_PAGE_UNDO);
  for (UINT id : {IDC_PAGE_REDO, IDC_PAGE_RESET, IDC_PAGE_COMPARE, IDC_PAGE_ENTIRE}) PlaceFrameButtonAfter(this, &rect, 0, id);
  for (UINT id : {IDC_PAGE_SNAPSHOT, IDC_PAGE_JOB_REGISTER, IDC_PAGE_JOB_SELECT}) PlaceFrameButton(this, &rect, id);
}

// ---- Threads ----------------------------------------------------------------

UINT CQSCorrectPage::PreviewLoop(LPVOID param) {
  // Each round brings the after image up to date, runs the queued job if there is one, and then
  // sleeps until a wake or the end of the period.
  auto* self = static_cast<CQSCorrectPage*>(param);
  while (!self->m_stopFlag.load()) {
    self->RefreshAfterView();
    std::function<void()> job;
    {
      // The job is taken out under the lock but run outside it, so the next one can be queued
      // meanwhile. The swap empties the slot, which makes a job run once.
      std::lock_guard<std::mutex> hold(self->m_jobLock);
      job.swap(self->m_previewJob);
    }
    // The flag is tested again because the refresh may have taken long, and closing waits for this
    // thread.
    if (job && !self->m_stopFlag.load()) job();
    ::WaitForSingleObject(self->m_wake.get(), kPreviewPeriodMs);
  }
  return 0;
}

// Runs on the preview thread. The destination is one of the thread's own bitmaps, so no page lock
// is needed while the pixels are written.
void CQSCorrectPage::CorrectInto(const CCorrection& record, const CDib& source, std::unique_ptr<CDib>& destination) {
  const FilmFormatCode format = GetCurrentFilmFormat();
  const uint8_t pivot = GetFrameAverageLuminance(format, -1);
  // The engine writes into a bitmap of the source's size: reused from the
  // previous round, made only when there is none of that size.
  const SIZE size = source.GetSize();
  // The stride is compared too, because OnPreviewReady later copies the finished bitmap as one
  // block of bytes.
  if (!destination || !destination->IsValid() || destination->GetSize().cx != size.cx ||
      destination->GetSize().cy != size.cy || destination->GetStride() != source.GetStride()) {
    // Copying the source gives the destination the same size and stride; its pixels are then
    // overwritten.
    destination = std::make_unique<CDib>(source);
  }
  // The unsharp radius is scaled to this source, so the reduced and the full image each get a
  // radius that fits their size.
  ApplyCorrectionToDib(IsColorFilm(GetCurrentFilmType()) ? TRUE : FALSE, source, *destination, pivot,
                       ForPreviewOfCurrentFrame(record, source));
}

void CQSCorrectPage::WakePreview() {
  // The event does not exist before OnInitDialog has made it.
  if (m_wake) ::SetEvent(m_wake.get());
}

// Once closing has begun a job is dropped without being run.
void CQSCorrectPage::RunOnPreviewThread(std::function<void()> job) {
  if (m_stopFlag.load()) return;
  // While the page is made the thread is not there yet: done at once.
  if (!m_previewThread) {
    job();
    return;
  }
  {
    std::lock_guard<std::mutex> hold(m_jobLock);
    // There is one slot: a job that has not started yet is replaced by the newer one.
    m_previewJob = std::move(job);
  }
  WakePreview();
}

// Hands a finished bitmap to the user-interface thread, kind 0 for the full image and 1 for the
// reduced one. "current" refers to the page's own pointer, which is why it is compared only under
// the lock.
void CQSCorrectPage::Publish(std::unique_ptr<CDib>& made, std::unique_ptr<CDib>& slot,
                             const std::shared_ptr<CDib>& source, const std::shared_ptr<CDib>& current, WPARAM kind) {
  {
    CSingleLock lock(&m_pageLock, TRUE);
    // The images were replaced meanwhile: the result belongs to none.
    if (source != current || !made || !made->IsValid()) return;
    // The swap gives the thread the previous ready bitmap back, which CorrectInto reuses in the
    // next round if it still fits.
    std::swap(made, slot);
  }
  // At most one message of each kind is under way; a newer result just replaces the one in the
  // slot.
  if (!m_readyPosted[kind].exchange(true)) {
    // If the post fails the mark is taken back, or no later result would be announced.
    if (!::PostMessageA(m_threadTarget.load(), kMsgAfterImageReady, kind, 0)) m_readyPosted[kind] = false;
  }
}

// Runs on the preview thread. Returns false when there was nothing to do: the page is hidden, it
// has no image, or the frame is unchanged.
bool CQSCorrectPage::RefreshAfterView() {
  std::shared_ptr<CDib> before, beforeDisplay;
  {
    CSingleLock lock(&m_pageLock, TRUE);
    if (!m_visibleForThread.load() || !m_beforeImage) return false;
    // The shared references keep both bitmaps alive even if the page loads another frame while
    // they are being corrected.
    before = m_beforeImage;
    beforeDisplay = m_beforeDisplay;
  }
  CCorrection record;
  {
    // The record is copied and the changed mark cleared under one lock, before the correction. An
    // edit that comes during the correction sets the mark again and gets a round of its own.
    FilmHolderLock holder;
    if (!GetCurrentFrameChanged()) return false;
    record = GetFrameCorrection(GetCurrentFilmFormat(), -1);
    ClearCurrentFrameChanged();
  }
  // The page lock is not held while correcting: the user-interface thread
  // takes it only to hand bitmaps over and to swap the images.
  if (beforeDisplay) {
    CorrectInto(record, *beforeDisplay, m_threadDisplay);
    Publish(m_threadDisplay, m_readyDisplay, beforeDisplay, m_beforeDisplay, 1);
    // A drag goes on: the view follows it on the reduced image, and the
    // full one is corrected once the edits pause.
    FilmHolderLock holder;
    // The mark is set again, so a newer record exists and correcting the full image from this one
    // would be wasted. A later round does it.
    if (GetCurrentFrameChanged()) return true;
  }
  // Closing waits for this thread, so the longer correction is not begun any more.
  if (m_stopFlag.load()) return true;
  CorrectInto(record, *before, m_threadFull);
  Publish(m_threadFull, m_readyFull, before, m_beforeImage, 0);
  return true;
}

void CQSCorrectPage::OnPreviewReady(WPARAM kind) {
  kind = kind != 0 ? 1 : 0;
  // Cleared before the slot is read: a result published after the copy then posts a message of its
  // own and is not missed.
  m_readyPosted[kind] = false;
  if (m_stopFlag.load()) return;
  // Copied, not swapped: the views and the palettes hold the after images.
  CDib* target = kind == 1 ? m_afterDisplay.get() : m_afterImage.get();
  {
    CSingleLock lock(&m_pageLock, TRUE);
    const std::unique_ptr<CDib>& ready = kind == 1 ? m_readyDisplay : m_readyFull;
    if (!ready || target == nullptr) return;
    const SIZE a = ready->GetSize(), b = target->GetSize();
    // The sizes can differ when the frame or the view's size changed after the message was posted.
    // The block copy below needs equal height and stride, so such a result is dropped.
    if (a.cx != b.cx || a.cy != b.cy || ready->GetStride() != target->GetStride()) return;
    std::memcpy(target->GetBits(), ready->GetBits(), size_t(ready->GetStride()) * size_t(a.cy));
  }
  // A result for the image that is not on show is stored but needs no repaint.
  if (GetShownAfterImage() == target) {
    // Shown at its own size the view keeps no reduced copy of it: a repaint
    // is enough, and it waits behind the messages already posted.
    if (target == m_afterDisplay.get() || m_afterView.m_scale >= 10000) {
      m_afterView.Invalidate(FALSE);
    } else {
      m_afterView.SetImage(target, FALSE, FALSE);
    }
  }
  // The palettes reload from the full image only, so a drag in progress
  // updates the view alone; in a message of their own, so that the
  // repaint and the reloads are not one long stretch.
  if (kind == 0 && !m_notifyPosted) m_notifyPosted = ::PostMessageA(m_hWnd, kMsgNotifyPalettes, 0, 0) != FALSE;
}

// The palettes reload at once for the new values, and a second time when the corrected full image
// arrives.
void CQSCorrectPage::UpdateAfterView() {
  // The correction itself runs on the preview thread; the edits that call
  // this marked the frame changed.
  WakePreview();
  NotifyPalettes();
}

void CQSCorrectPage::MakeDisplayImages() {
  // Made whatever the view's mode: the variation palette's grid comes from
  // the reduced after image too.
  std::shared_ptr<CDib> beforeDisplay;
  std::unique_ptr<CDib> afterDisplay;
  if (m_beforeImage && m_afterImage && m_afterView.m_hWnd != nullptr) {
    CRect client;
    m_afterView.GetClientRect(&client);
    const SIZE size = m_beforeImage->GetSize();
    // Say the preview is 1500 x 1000 and the fit comes out at 600 x 400: reduced copies of that
    // size are made. If the fit is not smaller in either direction, none are made and the view
    // works on the full images.
    const IntRect fitted = ScaleRectToFit(IntRect{0, 0, client.Width(), client.Height()}, IntRect{0, 0, size.cx, size.cy});
    const LONG width = fitted.right - fitted.left, height = fitted.bottom - fitted.top;
    // The reduced images are kept when the size still matches. This holds only because ClearImages
    // drops them before another frame is loaded.
    if (m_afterDisplay && m_afterDisplay->GetSize().cx == width && m_afterDisplay->GetSize().cy == height) {
      m_afterView.SetImage(GetShownAfterImage(), FALSE);
      return;
    }
    if (width > 0 && height > 0 && (width < size.cx || height < size.cy)) {
      const RECT target{0, 0, width, height}, whole{0, 0, size.cx, size.cy};
      beforeDisplay = std::make_shared<CDib>();
      afterDisplay = std::make_unique<CDib>();
      // Both copies or neither: the thread corrects from the one, and its result is copied into
      // the other.
      if (!beforeDisplay->CopyFromRect(*m_beforeImage, target, whole, 24, TRUE) ||
          !afterDisplay->CopyFromRect(*m_afterImage, target, whole, 24, TRUE)) {
        beforeDisplay.reset();
        afterDisplay.reset();
      }
    }
  }
  {
    // Replacing the source makes Publish drop a round still running on the old one. The waiting
    // result belongs to the old size and goes too.
    CSingleLock lock(&m_pageLock, TRUE);
    m_beforeDisplay = std::move(beforeDisplay);
    m_readyDisplay.reset();
  }
  m_afterDisplay = std::move(afterDisplay);
  // The line above freed the former reduced image, to which the view may still point, so the view
  // gets its new one at once. The variation palette is handed new pointers below for the same
  // reason.
  if (m_afterView.m_hWnd != nullptr) m_afterView.SetImage(GetShownAfterImage(), FALSE);
  if (m_beforeImage) m_variation.SetSource(m_beforeImage.get(), PaletteAfterImage(), m_pivot);
}

void CQSCorrectPage::NotifyPalettes() {
  if (m_stopFlag.load()) return;
  const int32_t code = GetCurrentFramePaletteCode();
  // Page order: tone curve 0, hue/saturation 1, brightness 2, variation 3,
  // selective colour 4, unsharp mask 5; sent in the order below, skipping
  // the palette that made the change (the tone curve tests that itself).
  struct Target {
    int palette;
    int32_t skipCode;
  };
  static const Target kOrder[6] = {{1, IDD_HUE_SAT_PALETTE}, {2, IDD_BRIGHTNESS_PALETTE}, {0, 0},
                                   {3, 0},                   {5, IDD_UNSHARP_PALETTE},    {4, IDD_SELECTIVE_COLOR_PALETTE}};
  for (const Target& target : kOrder) {
    // A skip code of 0 never skips. With the code IDD_BRIGHTNESS_PALETTE, palette 2 is left out
    // and the others are sent in the order 1, 0, 3, 5, 4.
    if (target.skipCode != 0 && code == target.skipCode) continue;
    CCorrectionPalette* palette = m_palettes[target.palette];
    if (palette->m_hWnd == nullptr) continue;
    ++m_notifyCounts[target.palette];
    palette->SendMessage(WM_COMMAND, kCommandReloadWhenVisible, 0);
  }
}

bool CQSCorrectPage::PrepareClose() {
  // The first call does the work; later ones from the destructor or WM_DESTROY return here.
  // Setting the flag first ends the loop, refuses new jobs and silences OnPreviewReady and
  // NotifyPalettes.
  if (m_stopFlag.exchange(true)) return true;
  const DWORD start = ::GetTickCount();
  if (m_hWnd != nullptr) {
    // Reads the check boxes, so it is done while the window still exists.
    SaveLayout();
    KillTimer(kPageTimer);
    m_timerRunning = false;
  }
  bool ended = true;
  if (m_previewThread) {
    if (m_wake) ::SetEvent(m_wake.get());
    // The thread uses the page lock, the wake event and the job slot: it
    // ends here, before any of them can go, however long its last round
    // takes. What it sends to this thread's windows meanwhile is served.
    const HANDLE thread = m_previewThread->GetHandle();
    // The wait ends when the thread has finished. The value one higher means that another thread's
    // sent message is waiting; without serving it, both threads could wait for each other for
    // good.
    while (::MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
      // PeekMessage delivers waiting sent messages as a side effect, and PM_NOREMOVE leaves the
      // posted ones in the queue.
      MSG message;
      ::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    }
    m_previewThread.reset();
  }
  for (CCorrectionPalette* palette : {static_cast<CCorrectionPalette*>(&m_toneCurve),
                                      static_cast<CCorrectionPalette*>(&m_hueSat),
                                      static_cast<CCorrectionPalette*>(&m_brightness),
                                      static_cast<CCorrectionPalette*>(&m_selective),
                                      static_cast<CCorrectionPalette*>(&m_unsharp)}) {
    // The call stands on the right of &=, so each palette in the list is stopped even after one
    // has failed. The result is true only if all of them ended.
    ended &= palette->StopRefreshThread(kThreadStopMs);
  }
  m_lastCloseMs = ::GetTickCount() - start;
  return ended;
}

// ---- Frames -------------------------------------------------------------------

int CQSCorrectPage::ForEachSelectedFrame(const std::function<void()>& edit) {
  // Runs the edit with each selected frame made current in turn, or once on the current frame if
  // none is selected. Returns the number of runs.
  const std::vector<int> selected = m_host.GetSelectedThumbnails();
  // Held over the whole series, so the preview thread cannot read the current frame while the
  // selection is moving through the list.
  FilmHolderLock lock;
  if (selected.empty()) {
    edit();
    return 1;
  }
  const FilmFormatCode format = GetCurrentFilmFormat();
  for (int index : selected) {
    SelectCurrentFrame(format, index);
    edit();
  }
  // The first selected frame ends up current, whichever was current before: with 3, 5 and 8
  // selected it is 3.
  SelectCurrentFrame(format, selected.front());
  return int(selected.size());
}

int CQSCorrectPage::SelectedCount() { return int(m_host.GetSelectedThumbnails().size()); }

// True means refused, and the user has already been told; the caller just leaves.
bool CQSCorrectPage::RefuseForSeveralFrames() {
  if (SelectedCount() <= 1) return false;
  ShowTooManySelected(this);
  return true;
}

void CQSCorrectPage::ShowCurrentFrame(BOOL prescanIfMissing) {
  // A non-zero result means the host starts over for a new film, so nothing is loaded for the old
  // one here.
  if (m_host.UpdateHolderFrameCounts() != 0) {
    m_host.ResetForNewFilm();
    return;
  }
  LoadCurrentFrame(prescanIfMissing);
}

void CQSCorrectPage::LoadCurrentFrame(BOOL prescanIfMissing) {
  UpdateFrameNavigation();
  LoadPreviews(prescanIfMissing);
  // Comes after the previews, because the snapshot thumbnails are made from the before image.
  ReloadSnapshots();
  m_beforeView.Invalidate(FALSE);
  m_afterView.Invalidate(FALSE);
}

void CQSCorrectPage::LoadPreviews(BOOL prescanIfMissing) {
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int index = GetCurrentFrameIndex();
  auto before = std::make_unique<CDib>();
  auto after = std::make_unique<CDib>();
  // The same preview is loaded twice with different flags, once for each view.
  int loaded = m_host.LoadFramePreview(format, index, *before, kPreviewFlagsBefore);
  // A missing preview is scanned and asked for once more; if it is still missing the page stays
  // without images.
  if (!loaded && prescanIfMissing) {
    m_host.PrescanCurrentFrame();
    loaded = m_host.LoadFramePreview(format, index, *before, kPreviewFlagsBefore);
  }
  if (loaded) loaded = m_host.LoadFramePreview(format, index, *after, kPreviewFlagsAfter);
  // The page lock keeps the preview thread from taking the old images up
  // meanwhile; a round it already runs holds its own reference and its
  // result is dropped (its source is no longer the page's).
  ClearImages();
  if (!loaded || !before->IsValid() || !after->IsValid()) return;
  {
    CSingleLock lock(&m_pageLock, TRUE);
    // Turned into a shared pointer here, so the preview thread can hold its own reference.
    m_beforeImage = std::move(before);
  }
  m_afterImage = std::move(after);
  m_beforeView.SetImage(m_beforeImage.get(), FALSE);
  m_pivot = GetFrameAverageLuminance(format, index);
  // Has to come before the loop below, because the after image for the variation palette can be
  // the reduced one made here.
  MakeDisplayImages();
  CDib* b = m_beforeImage.get();
  CDib* a = m_afterImage.get();
  for (CCorrectionPalette* palette : m_palettes) {
    palette->SetSource(b, palette == &m_variation ? PaletteAfterImage() : a, m_pivot);
  }
}

void CQSCorrectPage::ClearImages() {
  // The palettes and views hold plain pointers to these bitmaps, so the pointers are withdrawn
  // before the bitmaps are freed.
  for (CCorrectionPalette* palette : m_palettes) palette->SetSource(nullptr, nullptr, 0);
  if (m_beforeView.m_hWnd != nullptr) m_beforeView.SetImage(nullptr, FALSE);
  if (m_afterView.m_hWnd != nullptr) m_afterView.SetImage(nullptr, FALSE);
  {
    CSingleLock lock(&m_pageLock, TRUE);
    m_beforeImage.reset();
    m_beforeDisplay.reset();
    m_readyFull.reset();
    m_readyDisplay.reset();
  }
  // Outside the lock, since the preview thread does not use the after images.
  m_afterImage.reset();
  m_afterDisplay.reset();
}

void CQSCorrectPage::GoToFrame(int index, BOOL prescanIfMissing) {
  (void)index;
  // The index is not used: the frame to show is already the current one, and the current frame is
  // what gets loaded.
  const std::vector<int> selected = m_host.GetSelectedThumbnails();
  if (selected.size() > 1) {
    FilmHolderLock lock;
    const FilmFormatCode format = GetCurrentFilmFormat();
    const int previous = GetCurrentFrameIndex();
    const int count = m_host.IndexThumbnailCount();
    // With several frames selected this runs through all thumbnails, not just the selected ones.
    // Each loses its history and then gets one check-out and commit as the new starting point; the
    // current frame is put back afterwards.
    for (int i = 0; i < count; ++i) {
      SelectCurrentFrame(format, i);
      ClearCurrentCorrectionHistory();
      CheckOutCurrentCorrection();
      CommitCurrentCorrection();
    }
    SelectCurrentFrame(format, previous);
  }
  if (IsWindowVisible()) ApplyPaletteToggles();
  ShowCurrentFrame(prescanIfMissing);
  // Repeated because ShowCurrentFrame can return early for a new film, before the buttons and the
  // counter are updated.
  UpdateFrameNavigation();
}

void CQSCorrectPage::SelectFrame(int index, BOOL prescanIfMissing) {
  // If the frame cannot be selected the page stays as it is.
  if (SelectFrameForShow(m_host, index)) GoToFrame(index, prescanIfMissing);
}

void CQSCorrectPage::StepFrame(int delta) {
  const int target = StepCurrentFrame(m_host, delta);
  // Negative when there is no frame to step to.
  if (target < 0) return;
  GoToFrame(target, TRUE);
  m_host.SelectFrameInIndex(target);
}

// A hidden page refreshes its palettes but loads no images.
void CQSCorrectPage::OnCorrectionChanged() {
  UpdateControlStates();
  m_toneCurve.Refresh();
  m_brightness.Refresh();
  m_hueSat.Refresh();
  m_variation.Refresh();
  if (IsWindowVisible()) ShowCurrentFrame(FALSE);
}

void CQSCorrectPage::OnFrameListChanged() {
  UpdateControlStates();
  if (IsWindowVisible()) ShowCurrentFrame(FALSE);
}

void CQSCorrectPage::ReloadAll() {
  if (IsWindowVisible()) ShowCurrentFrame(FALSE);
  NotifyPalettes();
  UpdateControlStates();
  UpdateFrameNavigation();
  m_toneCurve.Refresh();
  m_brightness.Refresh();
  m_variation.Refresh();
}

// ---- Edits ------------------------------------------------------------------------

void CQSCorrectPage::Undo() {
  // Each frame steps back in its own history. One with nothing to undo is not marked, so it causes
  // no new correction.
  ForEachSelectedFrame([] {
    if (UndoCurrentCorrection()) MarkCurrentCorrectionChanged(kPaletteCodePage, FALSE);
  });
  // Only a wake: the palettes reload once the corrected full image has arrived.
  WakePreview();
  UpdateControlStates();
}

void CQSCorrectPage::Redo() {
  ForEachSelectedFrame([] {
    if (RedoCurrentCorrection()) MarkCurrentCorrectionChanged(kPaletteCodePage, FALSE);
  });
  WakePreview();
  UpdateControlStates();
}

void CQSCorrectPage::ResetSelectedFrames() {
  // Each frame's record is checked out before it is changed and marked afterwards, the mark being
  // what the preview thread looks for.
  ForEachSelectedFrame([] {
    CheckOutCurrentCorrection().Reset();
    MarkCurrentCorrectionChanged(kPaletteCodePage, TRUE);
  });
  UpdateAfterView();
  UpdateControlStates();
}

void CQSCorrectPage::ApplyCorrectionJob(const char* name, BOOL addSnapshot) {
  if (name == nullptr || *name == '\0') return;
  CCorrection job;
  // An empty name or a job that cannot be loaded leaves all frames unchanged.
  if (!GetCorrectionJobStore().LoadCorrectionJob(name, job)) return;
  // A job stored from a colour film can be applied to one without colour; its colour parts are
  // dropped first.
  if (!IsColorFilm(GetCurrentFilmType())) job.ResetColorParts();
  bool first = true;
  ForEachSelectedFrame([&] {
    // The cast limits the assignment to the settings part of the record; the members CCorrection
    // adds to it stay.
    static_cast<CorrectionSettings&>(CheckOutCurrentCorrection()) = job;
    if (addSnapshot) {
      AddSnapshot(std::make_unique<CCorrection>(job), name);
      // The snapshot is added for each frame but the thumbnail only once. Three selected frames
      // give three snapshots and one picture in the gallery.
      if (first) AddSnapshotThumbnail(job, name);
    }
    first = false;
    MarkCurrentCorrectionChanged(kPaletteCodePage, FALSE);
  });
  UpdateAfterView();
  UpdateControlStates();
}

void CQSCorrectPage::StoreSnapshot() {
  // A copy of the current record, so later edits do not change the snapshot.
  const CCorrection current = GetFrameCorrection(GetCurrentFilmFormat(), -1);
  CString caption;
  caption.Format("%d", NextSnapshotNumber());
  AddSnapshot(std::make_unique<CCorrection>(current), caption);
  AddSnapshotThumbnail(current, caption);
}

void CQSCorrectPage::AddSnapshotThumbnail(const CCorrection& correction, const char* caption) {
  if (!m_beforeImage) return;
  const SIZE size = m_beforeImage->GetSize();
  const IntRect fitted = CenterRectInside(IntRect{0, 0, 120, 120}, IntRect{0, 0, size.cx, size.cy});
  const RECT target{0, 0, fitted.right - fitted.left, fitted.bottom - fitted.top};
  CDib thumbnail;
  // The image is reduced first and corrected afterwards, so the correction runs over a small
  // thumbnail and not over the full preview.
  if (!thumbnail.CopyFromRect(*m_beforeImage, target, RECT{0, 0, size.cx, size.cy}, 24, TRUE)) return;
  const uint8_t pivot = GetFrameAverageLuminance(GetCurrentFilmFormat(), -1);
  // Copied to get a destination of the same size and layout; the correction overwrites it.
  CDib corrected(thumbnail);
  ApplyCorrectionToDib(IsColorFilm(GetCurrentFilmType()) ? TRUE : FALSE, thumbnail, corrected, pivot,
                       ForPreviewOfCurrentFrame(correction, thumbnail));
  m_snapshots.AddItem(corrected, caption, TRUE);
  CRect client;
  m_snapshots.GetClientRect(&client);
  m_snapshots.SetCellRectNoLayout(CRect(0, 0, client.Width(), client.Width()));
}

void CQSCorrectPage::ReloadSnapshots() {
  // The gallery is built anew in snapshot order, because choosing, renaming and deleting use an
  // item's position as the snapshot's index.
  m_snapshots.ResetContent();
  if (!m_beforeImage) return;
  for (int i = 0; i < GetSnapshotCount(); ++i) {
    CString caption;
    if (const CCorrection* snapshot = GetSnapshot(i, caption)) AddSnapshotThumbnail(*snapshot, caption);
  }
}

void CQSCorrectPage::ChooseSnapshot(int index) {
  CString caption;
  const CCorrection* snapshot = GetSnapshot(index, caption);
  if (snapshot == nullptr) return;
  // Copied before the record is touched, so the steps below do not depend on the pointer staying
  // good.
  const CCorrection chosen = *snapshot;
  // The commits before and after set the snapshot apart as one step from the edits around it.
  CommitCurrentCorrection();
  static_cast<CorrectionSettings&>(CheckOutCurrentCorrection()) = chosen;
  CommitCurrentCorrection();
  MarkCurrentCorrectionChanged(kPaletteCodePage, FALSE);
  // The thread is not woken here; it finds the changed mark at the latest when its waiting period
  // ends.
  NotifyPalettes();
  m_snapshots.SetItemSelected(index, TRUE);
  UpdateControlStates();
}

void CQSCorrectPage::DeselectSnapshots() {
  if (m_snapshots.m_hWnd != nullptr) m_snapshots.SelectAll(FALSE);
}

void CQSCorrectPage::AutoLevels() { m_toneCurve.AutoLevels(TRUE); }
void CQSCorrectPage::AutoBrightnessContrast() { m_brightness.AutoSetting(); }
void CQSCorrectPage::AutoHueSaturation() { m_hueSat.AutoSetting(); }

void CQSCorrectPage::EnablePalettes(BOOL enable) {
  for (CCorrectionPalette* palette : {static_cast<CCorrectionPalette*>(&m_toneCurve),
                                      static_cast<CCorrectionPalette*>(&m_hueSat),
                                      static_cast<CCorrectionPalette*>(&m_brightness),
                                      static_cast<CCorrectionPalette*>(&m_variation)}) {
    if (palette->m_hWnd != nullptr) palette->EnableWindow(enable);
  }
}

// While it runs, the tick loads a frame after a tab change, keeps the buttons up to date and
// watches the Shift key.
void CQSCorrectPage::StartTimer() {
  SetTimer(kPageTimer, kPageTimerMs);
  m_timerRunning = true;
}

void CQSCorrectPage::StopTimer() {
  if (m_hWnd != nullptr) KillTimer(kPageTimer);
  m_timerRunning = false;
}

// ---- Readout, pickers and states --------------------------------------------------------

void CQSCorrectPage::FormatReadout(COLORREF before, COLORREF after, BOOL percent, CString lines[3]) {
  FormatPixelValueLines(before, after, percent, lines);
}

bool CQSCorrectPage::ViewPointToImage(CImageCtrl* view, POINT client, POINT* image) const {
  if (!m_beforeImage || !view->ClientToImage(client.x, client.y, image)) return false;
  // The after view may show the reduced image: its point scales to the
  // full preview's.
  if (view == &m_afterView && m_afterDisplay && GetShownAfterImage() == m_afterDisplay.get()) {
    const SIZE full = m_beforeImage->GetSize(), shown = m_afterDisplay->GetSize();
    // Guards the divisions below.
    if (shown.cx <= 0 || shown.cy <= 0) return false;
    // With a full width of 1500 and a shown width of 600, x = 300 becomes 750. The product is
    // formed in 64 bits so that it cannot overflow, and the division drops the fraction.
    image->x = LONG(int64_t(image->x) * full.cx / shown.cx);
    image->y = LONG(int64_t(image->y) * full.cy / shown.cy);
  }
  return true;
}

void CQSCorrectPage::UpdateColorReadout(CImageCtrl* view, POINT client) {
  if (view == nullptr) return;
  POINT image{};
  // Emptied first: if the point lies outside the image the first line stays empty, which the test
  // below takes as nothing to show.
  for (CString& line : m_readoutLines) line.Empty();
  if (m_beforeImage && m_afterImage && ViewPointToImage(view, client, &image)) {
    const int32_t b = m_beforeImage->GetPixelColor(image.x, image.y);
    const int32_t a = m_afterImage->GetPixelColor(image.x, image.y);
    // A negative value stands for no colour at that point, so it must not be turned into a
    // COLORREF.
    if (b >= 0 && a >= 0) FormatReadout(COLORREF(b), COLORREF(a), m_shiftDown, m_readoutLines);
    if (a >= 0 && m_toneCurve.Curve().m_hWnd != nullptr) m_toneCurve.Curve().ShowColorMarker(COLORREF(a), TRUE);
  }
  if (m_readoutLines[0].IsEmpty()) {
    ClearColorReadout();
    return;
  }
  PaintReadout();
}

// Also the readout's painter, so it draws from the stored lines alone. An empty first line gives
// the bare header strip.
void CQSCorrectPage::PaintReadout() {
  if (m_readout.m_hWnd == nullptr) return;
  if (m_readoutLines[0].IsEmpty()) {
    DrawHeaderStripBitmap(&m_readout);
  } else {
    DrawPixelValueList(m_shiftDown, &m_readout, m_readoutLines[0], m_readoutLines[1], m_readoutLines[2]);
  }
}

void CQSCorrectPage::ClearColorReadout() {
  for (CString& line : m_readoutLines) line.Empty();
  PaintReadout();
  if (m_toneCurve.Curve().m_hWnd != nullptr) m_toneCurve.Curve().ShowColorMarker(0, FALSE);
}

void CQSCorrectPage::SetPickerMode(int32_t command, int32_t paletteCode) {
  m_pickerCommand = command;
  m_pickerPalette = paletteCode;
  int32_t cursor = -1;
  if (command == kPickerBlack) cursor = IDC_TC_BLACK;
  if (command == kPickerGrey) cursor = IDC_TC_GREY;
  if (command == kPickerWhite) cursor = IDC_TC_WHITE;
  // A command that is none of the three pickers ends the picking: the command becomes -1, which
  // OnPickerPress tests, and the views are passed -1 as their cursor.
  if (cursor < 0) m_pickerCommand = -1;
  for (CImageCtrl* view : {&m_beforeView, &m_afterView}) {
    if (view->m_hWnd != nullptr) view->SetToolCursors(cursor, -1, -1);
  }
}

void CQSCorrectPage::OnPickerPress(CImageCtrl* view) {
  if (m_pickerCommand < 0 || !m_beforeImage) return;
  // The press's own point (the message being handled), not where the
  // cursor went since.
  const POINT client = MessagePointIn(view);
  POINT image{};
  if (!ViewPointToImage(view, client, &image)) return;
  // Read from the before image even when the press was in the after view, so a second pick starts
  // from the uncorrected colour and not from the result of the first.
  const int32_t colour = m_beforeImage->GetPixelColor(image.x, image.y);
  if (colour < 0) return;
  if (m_pickerPalette == IDD_TONE_CURVE_PALETTE) m_toneCurve.ApplyPicker(m_pickerCommand, COLORREF(colour), TRUE);
  UpdateColorReadout(view, client);
}

void CQSCorrectPage::ApplyPaletteToggles() {
  UpdateData(TRUE);
  for (int i = 0; i < 6; ++i) {
    CCorrectionPalette* palette = m_palettes[i];
    if (palette->m_hWnd == nullptr) continue;
    // A box can be checked and yet disabled, as with the colour palettes on a film without colour;
    // its palette stays hidden then.
    if (IsDlgButtonChecked(int(kToggles[i])) && ::IsWindowEnabled(GetDlgItemHandle(int(kToggles[i])))) {
      // Shown without being activated, so the keyboard focus stays where it is.
      palette->ShowWindow(SW_SHOWNA);
      // Brings in the values that changed while the palette was hidden.
      palette->SendMessage(WM_COMMAND, kCommandReload, 0);
    } else {
      palette->ShowWindow(SW_HIDE);
    }
  }
}

void CQSCorrectPage::UpdateControlStates() {
  EnablePageItem(IDC_PAGE_PREVIOUS, TRUE);
  EnablePageItem(IDC_PAGE_NEXT, TRUE);
  const BOOL image = m_beforeImage && m_beforeImage->IsValid() ? TRUE : FALSE;
  const BOOL colour = IsColorFilm(GetCurrentFilmType()) ? TRUE : FALSE;
  if (!image) {
    for (CCorrectionPalette* palette : m_palettes) {
      if (palette->m_hWnd != nullptr) palette->ShowWindow(SW_HIDE);
    }
  } else if (!colour) {
    if (m_hueSat.m_hWnd != nullptr) m_hueSat.ShowWindow(SW_HIDE);
    if (m_selective.m_hWnd != nullptr) m_selective.ShowWindow(SW_HIDE);
  }
  // The toggles follow what is really on screen, so a palette closed in another way loses its
  // check mark. On a hidden page the palettes are hidden too, and doing this would clear all the
  // boxes.
  if (IsWindowVisible()) {
    for (int i = 0; i < 6; ++i) {
      HWND toggle = m_palettes[i]->m_hWnd != nullptr ? m_children.Get(kToggles[i]) : nullptr;
      if (toggle) ::SendMessageA(toggle, BM_SETCHECK, m_palettes[i]->IsWindowVisible() ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
  const int selected = SelectedCount();
  for (UINT id : {IDC_PAGE_TONE_CURVE, IDC_PAGE_BRIGHTNESS, IDC_PAGE_VARIATION, IDC_PAGE_RESET, IDC_PAGE_COMPARE,
                  IDC_PAGE_JOB_SELECT, IDC_PAGE_JOB_REGISTER, IDC_PAGE_ENTIRE}) {
    EnablePageItem(id, image);
  }
  EnablePageItem(IDC_PAGE_HUE_SAT, image && colour);
  EnablePageItem(IDC_PAGE_UNSHARP, image && m_host.HasUnsharpMask());
  EnablePageItem(IDC_PAGE_SELECTIVE, m_host.HasSelectiveColor() && image && colour);
  EnablePageItem(IDC_PAGE_UNDO, image && CanUndoCurrentCorrection());
  EnablePageItem(IDC_PAGE_REDO, image && CanRedoCurrentCorrection());
  // A snapshot is taken from one frame, so it is not offered while several are selected.
  EnablePageItem(IDC_PAGE_SNAPSHOT, image && selected <= 1);
  m_toneCurve.UpdateForFilmType();
  m_brightness.UpdateForFilmType();
  if (m_snapshots.m_hWnd != nullptr) m_snapshots.EnableWindow(selected <= 1);
}

void CQSCorrectPage::UpdateFrameNavigation() {
  UpdatePrevNextButtons();
  UpdateFrameCounter();
}

void CQSCorrectPage::UpdatePrevNextButtons() {
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int count = GetFrameCount(format);
  const int index = GetCurrentFrameIndex();
  const bool reversed = IsFrameListReversed(format) != 0;
  // For a reversed list both the position and the button roles turn round. With six frames and
  // index 0 the position is 5: next is shown and previous hidden, just as at index 0 of a list
  // that is not reversed.
  const int position = reversed ? count - index - 1 : index;
  const bool several = m_host.CurrentFormatHoldsSeveralFrames() != 0;
  const UINT towardsStart = reversed ? IDC_PAGE_NEXT : IDC_PAGE_PREVIOUS;
  const UINT towardsEnd = reversed ? IDC_PAGE_PREVIOUS : IDC_PAGE_NEXT;
  ShowDlgItem(int(towardsStart), several && position > 0 ? SW_SHOW : SW_HIDE);
  ShowDlgItem(int(towardsEnd), several && position < count - 1 ? SW_SHOW : SW_HIDE);
}

void CQSCorrectPage::UpdateFrameCounter() {
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int count = GetFrameCount(format);
  const int index = GetCurrentFrameIndex();
  // Counted from 1. Index 1 of six frames reads 2/6, or 5/6 when the list is reversed.
  const int position = IsFrameListReversed(format) ? count - index : index + 1;
  m_counterText.Format("%d/%d", position, count);
  if (m_counter.m_hWnd != nullptr) DrawInfoListBox(&m_counter, m_counterText);
}

void CQSCorrectPage::ApplyFitMode() {
  // Reads the box as it stands now, since a click changes the control and not m_flags.
  UpdateData(TRUE);
  const int32_t mode = m_flags[0] ? 0 : 1;
  m_beforeView.SetZoomMode(mode, TRUE);
  m_afterView.SetZoomMode(mode, TRUE);
  if (m_beforeImage) MakeDisplayImages();
}

void CQSCorrectPage::LoadLayout() {
  const CPreferences& prefs = GetPreferences();
  for (int i = 0; i < 8; ++i) m_flags[i] = prefs.Word(kLayoutFlags[i].word) ? 1 : 0;
  UpdateData(FALSE);
}

void CQSCorrectPage::RestoreLayout() {
  // The other boxes are read first, so writing all of them back below changes only the first.
  UpdateData(TRUE);
  m_flags[0] = GetPreferences().Word(kPrefCorrectionPageLayout) ? 1 : 0;
  m_toneCurve.SetTargets();
  UpdateData(FALSE);
  ApplyFitMode();
}

void CQSCorrectPage::SaveLayout() {
  UpdateData(TRUE);
  CPreferences& prefs = GetPreferences();
  for (int i = 0; i < 8; ++i) prefs.Word(kLayoutFlags[i].word) = m_flags[i];
  m_toneCurve.StoreTargets();
}

// ---- Window -------------------------------------------------------------------------------

void CQSCorrectPage::Layout(int cx, int cy) {
  // Size messages can arrive before OnInitDialog has made the views.
  if (m_afterView.m_hWnd == nullptr) return;
  const CRect readout = DlgItemRect(this, IDC_PAGE_READOUT);
  const CRect entire = DlgItemRect(this, IDC_PAGE_ENTIRE);
  const int width = entire.Width(), height = entire.Height();
  // At the right edge, but never over the readout. With cx = 800 and a width of 24 the button
  // stands at 774 and the compare button at 750. In a narrow window the compare button stops 6
  // pixels right of the readout.
  const int entireLeft = std::max<LONG>(cx - 2 - width, readout.right + 6 + width);
  ::MoveWindow(GetDlgItemHandle(IDC_PAGE_ENTIRE), entireLeft, entire.top, width, height, TRUE);
  ::MoveWindow(GetDlgItemHandle(IDC_PAGE_COMPARE), entireLeft - width, entire.top, width, height, TRUE);
  m_snapshots.MoveWindow(55, 55, 132, std::max(0, cy - 55));
  UpdateData(TRUE);
  const bool compare = m_flags[5] != 0;
  // The maxima keep the area from turning inside out in a window smaller than its own margins.
  const CRect area(190, 53, std::max(190, cx), std::max(53, cy));
  CRect beforeFrame, afterFrame;
  if (compare) {
    // Two equal halves with a gap between them: a width of 604 gives 300 each and a gap of 4, a
    // width of 605 the same halves and a gap of 5.
    const int half = (area.Width() - 4) / 2;
    beforeFrame = CRect(area.left, area.top, area.left + half, area.bottom);
    afterFrame = CRect(area.right - half, area.top, area.right, area.bottom);
  } else {
    beforeFrame = CRect(area.left, area.top, area.left, area.bottom);
    afterFrame = area;
  }
  ::MoveWindow(GetDlgItemHandle(IDC_PAGE_BEFORE_FRAME), beforeFrame.left, beforeFrame.top, beforeFrame.Width(),
               beforeFrame.Height(), TRUE);
  ::MoveWindow(GetDlgItemHandle(IDC_PAGE_AFTER_FRAME), afterFrame.left, afterFrame.top, afterFrame.Width(),
               afterFrame.Height(), TRUE);
  ShowDlgItem(IDC_PAGE_BEFORE_FRAME, compare ? SW_SHOW : SW_HIDE);
  auto inside = [](const CRect& frame) {
    // Leaves room for the frame lines around the view. A frame without width gives a view without
    // width, not a negative one.
    return CRect(frame.left + 1, frame.top + 4, std::max(frame.left + 1, frame.right - 1),
                 std::max(frame.top + 4, frame.bottom - 1));
  };
  m_beforeView.MoveWindow(inside(beforeFrame));
  m_beforeView.ShowWindow(compare ? SW_SHOW : SW_HIDE);
  m_afterView.MoveWindow(inside(afterFrame));
  // The reduced images are made for the after view's size, which has just changed.
  if (m_beforeImage) MakeDisplayImages();
  Invalidate();
}

void CQSCorrectPage::PaintFrames() {
  HDC dc = ::GetDC(m_hWnd);
  auto frame = [dc](CWnd& view) {
    RECT rect;
    ::GetWindowRect(view.m_hWnd, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(view.m_hWnd), reinterpret_cast<POINT*>(&rect), 2);
    ::InflateRect(&rect, 1, 1);
    // Stock pens, which need no deleting; the former pen is put back before the device context is
    // released.
    HPEN black = static_cast<HPEN>(::GetStockObject(BLACK_PEN)), white = static_cast<HPEN>(::GetStockObject(WHITE_PEN));
    HGDIOBJ old = ::SelectObject(dc, black);
    ::MoveToEx(dc, rect.left, rect.bottom - 1, nullptr);
    ::LineTo(dc, rect.left, rect.top);
    ::LineTo(dc, rect.right - 1, rect.top);
    ::SelectObject(dc, white);
    ::LineTo(dc, rect.right - 1, rect.bottom - 1);
    ::LineTo(dc, rect.left, rect.bottom - 1);
    ::SelectObject(dc, old);
  };
  frame(m_afterView);
  if (m_flags[5]) frame(m_beforeView);
  ::ReleaseDC(m_hWnd, dc);
}

void CQSCorrectPage::OnShow(BOOL show) {
  // From here on the preview thread does work for the page, or stops starting new rounds.
  m_visibleForThread = show != FALSE;
  if (show) {
    UpdateControlStates();
    // WM_SHOWWINDOW comes before the window is visible, so UpdateControlStates has left the boxes
    // as saved and this call can open the palettes by them.
    ApplyPaletteToggles();
    // The views stay blank until the frame is loaded, which the timer tick does after a tab
    // change.
    m_beforeView.SetImage(nullptr, FALSE);
    m_afterView.SetImage(nullptr, FALSE);
    UpdateFrameNavigation();
    if (!m_host.IsScanInProgress()) StartTimer();
  } else {
    // Saved before the palettes are hidden, while the boxes tell which were open.
    SaveLayout();
    for (CCorrectionPalette* palette : m_palettes) {
      if (palette->m_hWnd != nullptr) palette->ShowWindow(SW_HIDE);
    }
    KillTimer(kPageTimer);
    m_timerRunning = false;
  }
}

void CQSCorrectPage::OnTimerTick() {
  if (m_tabChanged) {
    // Cleared before the loading, so that a tick arriving during it does not start a second one.
    m_tabChanged = 0;
    ShowCurrentFrame(TRUE);
  }
  UpdateControlStates();
  HWND top = ::GetAncestor(m_hWnd, GA_ROOT);
  // A disabled top window means a modal dialog is open; Shift belongs to that dialog then.
  if (top == nullptr || ::IsWindowEnabled(top)) {
    const int32_t shift = (::GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0;
    if (shift != m_shiftDown) {
      m_shiftDown = shift;
      // The readout changes between its two forms as soon as Shift is pressed or released, without
      // waiting for the mouse to move.
      if (m_hoveredView != nullptr) UpdateColorReadout(m_hoveredView, CursorPointIn(m_hoveredView));
    }
  }
}

void CQSCorrectPage::ScrollOtherView(CImageCtrl* from) {
  CImageCtrl* other = from == &m_beforeView ? &m_afterView : &m_beforeView;
  // The positions are taken over unscaled, as both views show the same frame in the same zoom
  // mode.
  SetScrollPosition(other, SB_HORZ, from->GetScrollPos(SB_HORZ), TRUE);
  SetScrollPosition(other, SB_VERT, from->GetScrollPos(SB_VERT), TRUE);
  other->Invalidate(FALSE);
}

BOOL CQSCorrectPage::PreTranslateMessage(MSG* message) {
  if (m_accelerators.Translate(message)) return TRUE;
  // Kept from the dialog handling, which would take Return and Escape for OK and Cancel.
  if (message->message == WM_KEYDOWN && (message->wParam == VK_RETURN || message->wParam == VK_ESCAPE)) return FALSE;
  return CDialog::PreTranslateMessage(message);
}

BOOL CQSCorrectPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // lParam is 0 for a menu or an accelerator, so a control's command cannot delete a snapshot.
  if (id == kCommandDelete && lParam == 0) {
    const int index = m_snapshots.GetFirstSelected();
    if (index >= 0) {
      // Item and snapshot are deleted with the same index, which keeps the gallery and the stored
      // list in step.
      m_snapshots.DeleteItem(index);
      DeleteSnapshot(index);
      CRect client;
      m_snapshots.GetClientRect(&client);
      m_snapshots.SetCellRectNoLayout(CRect(0, 0, client.Width(), client.Width()));
    }
    return TRUE;
  }
  if (HIWORD(wParam) != BN_CLICKED || lParam == 0) return CDialog::OnCommand(wParam, lParam);
  switch (id) {
    case IDC_PAGE_ENTIRE:
      ApplyFitMode();
      return TRUE;
    case IDC_PAGE_COMPARE: {
      CRect client;
      GetClientRect(&client);
      // Layout reads the compare box itself, so running it again is all a click needs.
      Layout(client.Width(), client.Height());
      return TRUE;
    }
    case IDC_PAGE_TONE_CURVE:
    case IDC_PAGE_BRIGHTNESS:
    case IDC_PAGE_HUE_SAT:
    case IDC_PAGE_VARIATION:
    case IDC_PAGE_SELECTIVE:
    case IDC_PAGE_UNSHARP:
      ApplyPaletteToggles();
      return TRUE;
    case IDC_PAGE_UNDO:
      Undo();
      return TRUE;
    case IDC_PAGE_REDO:
      Redo();
      return TRUE;
    case IDC_PAGE_RESET:
      ResetSelectedFrames();
      return TRUE;
    case IDC_PAGE_SNAPSHOT:
      StoreSnapshot();
      return TRUE;
    case IDC_PAGE_JOB_REGISTER: {
      CString name;
      name.LoadString(IDS_NEW_CORRECTION);
      if (m_host.JobDialogs().RunRegisterDialog(name)) {
        GetCorrectionJobStore().SaveCorrectionJob(name, GetFrameCorrection(GetCurrentFilmFormat(), -1));
      }
      return TRUE;
    }
    case IDC_PAGE_JOB_SELECT: {
      CString name;
      if (m_host.JobDialogs().RunSelectDialog(m_beforeImage.get(), GetCurrentFilmType(), name)) {
        // The job is also kept as a snapshot, so it can be chosen again from the gallery.
        ApplyCorrectionJob(name, TRUE);
      }
      return TRUE;
    }
    case IDC_PAGE_PREVIOUS:
      StepFrame(-1);
      return TRUE;
    case IDC_PAGE_NEXT:
      StepFrame(1);
      return TRUE;
    default:
      return CDialog::OnCommand(wParam, lParam);
  }
}

BOOL CQSCorrectPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header->idFrom == IDC_PAGE_BEFORE_VIEW || header->idFrom == IDC_PAGE_AFTER_VIEW) {
    CImageCtrl* view = header->idFrom == IDC_PAGE_BEFORE_VIEW ? &m_beforeView : &m_afterView;
    switch (header->code) {
      case CImageCtrl::kNotifyButtonDown:
        OnPickerPress(view);
        break;
      case CImageCtrl::kNotifyHScroll:
      case CImageCtrl::kNotifyVScroll:
        ScrollOtherView(view);
        break;
      case CImageCtrl::kNotifyHover:
        // Remembered so that the timer tick can renew the readout for this view when Shift
        // changes.
        m_hoveredView = view;
        UpdateColorReadout(view, MessagePointIn(view));
        break;
      case CImageCtrl::kNotifyLeave:
        ClearColorReadout();
        break;
      default:
        break;
    }
    *result = 0;
    return TRUE;
  }
  if (header->idFrom == IDC_PAGE_GALLERY) {
    if (header->code == 1025 || header->code == 1026) {
      const int index = m_snapshots.GetFirstSelected();
      if (index >= 0) ChooseSnapshot(index);
    } else if (header->code == 1029) {
      // The gallery holds the new name at this point; it is copied to the snapshot so that
      // ReloadSnapshots shows it again.
      const int index = m_snapshots.GetFirstSelected();
      if (index >= 0) {
        CString caption;
        m_snapshots.GetItemCaption(index, caption);
        SetSnapshotCaption(index, caption);
      }
    }
    *result = 0;
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, result);
}

LRESULT CQSCorrectPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kMsgAfterImageReady:
      OnPreviewReady(wParam);
      return 0;
    case kMsgNotifyPalettes:
      // Cleared before the reloads, so a full image that becomes ready during them can post the
      // next message.
      m_notifyPosted = false;
      NotifyPalettes();
      return 0;
    case WM_SIZE:
      Layout(LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_DRAWITEM:
      if (m_icons.DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
      break;
    case WM_PAINT: {
      const LRESULT done = CDialog::WindowProc(message, wParam, lParam);
      // Drawn after the base class has painted, or its painting would cover the lines.
      PaintFrames();
      return done;
    }
    case WM_SHOWWINDOW:
      OnShow(BOOL(wParam));
      break;
    case WM_TIMER:
      if (wParam == kPageTimer) {
        OnTimerTick();
        return 0;
      }
      break;
    case WM_DESTROY:
      // The thread ends first, then the palettes go, then the images they pointed to. Only after
      // that does the base class handle the message.
      PrepareClose();
      for (CCorrectionPalette* palette : m_palettes) {
        if (palette->m_hWnd != nullptr) palette->DestroyWindow();
      }
      ClearImages();
      break;
    default:
      break;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
