/*
 * Runs the index scan, the prescan and the final scan, each behind a modal progress window. A
 * window prepares its bitmap or image in OnInitDialog and starts a worker when it is shown; the
 * worker calls the scanner with a static callback that finds the window again through Running().
 * The callback turns status records into text, bar position and copied pixels, and its answer
 * tells the scanner to go on or to stop. Worker, callback and window share m_cancelled and
 * m_finished, and a worker sets m_finished as its last step, also after a failure. The main window
 * is told of new pictures by command messages.
 */
#include "EasyScanProgressDlgs.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "EasyFilmHolderTable.h"
#include "EasyFrameCache.h"
#include "CWinApp.h"
#include "EasyScan_res.h"
#include "EasyPreferences.h"
#include "EasyScanner.h"
#include "FilmSelection.h"
#include "FrameSetting.h"
#include "ImageData.h"
#include "ImageTypes.h"
#include "ScanParams.h"
#include "ScannerDiscovery.h"
#include "ScannerMessages.h"

namespace easy {

namespace {

// The two answers a callback gives the scanner. kCancel is also the answer when no window of the
// kind is running or the record is null, so a late call touches no window.
constexpr int32_t kGoOn = 0;
constexpr int32_t kCancel = 8;

// Sent by the index scan's worker to its window: the frame list is resized
// on the user-interface thread, which alone reads the list while a scan
// runs (the gallery's painting).
constexpr UINT kMsgResizeFrames = WM_APP + 61;

// Null without an application object or a main window; the senders also test m_hWnd, since the
// window object can exist without a window.
CWnd* MainWindow() { return AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr; }

// An easy-mode scanner is asked through its own type, another one through CScanner; without a
// scanner the text is empty, not an error.
CString StatusText(const TVXStatusRecord& record, int32_t action) {
  if (auto* scanner = dynamic_cast<CEasyScanner*>(GetCurrentScanner())) return scanner->GetStatusText(record, action);
  if (CScanner* scanner = GetCurrentScanner()) return scanner->GetStatusText(record, action);
  return CString();
}

// All four conditions must hold before a callback reads record.pixels. A record delivered while
// focusing fails even if it has a pixel pointer, so its data does not land in a thumbnail, a
// preview or the final image.
bool CarriesData(const TVXStatusRecord& record) {
  return record.hasData && record.reserved16 == 0 && record.pixels && record.state != TVX_STATE_FOCUS;
}

// Automatic exposure applies to slides when word 1 is set and to negatives
// when word 2 is clear.
bool AutoExposureApplies(FilmTypeCode type) {
  // The two words have opposite senses: with both at 0 the answer is false for a slide and true
  // for a negative.
  const CPreferences& p = GetPreferences();
  return IsPositiveFilm(type) ? p.Word(kPrefAutoExposurePositives) != 0 : p.Word(kPrefNegativeExposureOff) == 0;
}


// Guards the factory below. The final scan window calls the factory with this lock held, so a
// factory must not call SetQueueFactory: a std::mutex cannot be locked twice by one thread.
std::mutex g_factoryLock;
CFinalScanProgressDlg::QueueFactory& Factory() {
  // Built at the first call, so it does not depend on the order in which static objects are set
  // up. An empty function means the plain queue.
  static CFinalScanProgressDlg::QueueFactory factory;
  return factory;
}

}  // namespace

// ---- The easy-mode program's frames ---------------------------------------------

int CScanWindowFrames::FrameCount(FilmFormatCode format) { return easy::GetFrameCount(format); }

::CFilmFrame* CScanWindowFrames::Frame(FilmFormatCode format, int index) {
  // A negative index or one past the list gives null, so the final scan window can pass a lookup's
  // result straight in and test only the pointer.
  if (index < 0 || index >= easy::GetFrameCount(format)) return nullptr;
  return easy::GetFilmFrame(format, index);
}

int CScanWindowFrames::FindIndexByNumber(FilmFormatCode format, int32_t frameNumber) {
  return easy::FindFrameIndexByNumber(format, frameNumber);
}

void CScanWindowFrames::SelectFrame(FilmFormatCode format, int index) { easy::SelectCurrentFrame(format, index); }

int CScanWindowFrames::SavePrescan(FilmFormatCode format, int32_t frameNumber, const CDib& prescan) {
  return easy::SavePrescanToCache(format, frameNumber, prescan);
}

void CScanWindowFrames::DeletePrescan(FilmFormatCode format, int32_t frameNumber) {
  easy::DeletePrescanCacheByNumber(format, frameNumber);
}

// Marks are only added: a flag of 0 in the setting leaves the frame's mark as it was, so a scan
// that measured nothing takes no earlier mark away. The frame is found by the number in the
// setting, not by a list index.
void CScanWindowFrames::MarkMeasured(FilmFormatCode format, const CFrameSetting& setting) {
  if (setting.m_exposureMeasured) easy::MarkFrameExposureLocked(format, setting.m_frameNumber);
  if (setting.m_focusDone) easy::MarkFrameFocusLocked(format, setting.m_frameNumber);
}

CScanWindowFrames& CScanWindowFrames::EasyFrames() {
  // One shared object serves all windows that were given no table of their own; it has no fields,
  // so sharing it between threads needs no lock here.
  static CScanWindowFrames frames;
  return frames;
}

// Returns only when the main window has handled the command. A worker or callback that calls it
// must hold no lock the handler could need, or both threads would wait for each other.
void SendToMainWindow(UINT command) {
  if (CWnd* main = MainWindow(); main && main->m_hWnd) ::SendMessageA(main->m_hWnd, WM_COMMAND, command, 0);
}

// Returns at once; the command is handled later, while the calling worker already goes on with its
// scan.
void PostToMainWindow(UINT command) {
  if (CWnd* main = MainWindow(); main && main->m_hWnd) ::PostMessageA(main->m_hWnd, WM_COMMAND, command, 0);
}

// ---- Index scan ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(CIndexScanProgressDlg, CEasyProgressDlg)
  ON_WM_SHOWWINDOW()
  ON_MESSAGE(kMsgResizeFrames, OnResizeFrames)
END_MESSAGE_MAP()

CIndexScanProgressDlg::CIndexScanProgressDlg(CWnd* parent, CWnd* notifyWindow, int32_t crop, int32_t bar)
    : CEasyProgressDlg(IDD_EASY_INDEX_PROGRESS, parent), m_notifyWindow(notifyWindow), m_crop(crop), m_bar(bar) {}

// The join must stand in this destructor: the base class's destructor runs only after members the
// worker and callback use, such as m_thumbnail, have been destroyed.
CIndexScanProgressDlg::~CIndexScanProgressDlg() { JoinWorker(); }

int32_t CIndexScanProgressDlg::GetCurrentFrameIndex() {
  CIndexScanProgressDlg* running = Running();
  return running ? running->m_frameIndex.load() : 0;
}

// Sizes m_renewed and the thumbnail bitmap before a worker exists. Without a scanner, or with an
// empty size, m_thumbnail stays invalid; the callback then still shows its text but copies no
// pixels.
BOOL CIndexScanProgressDlg::OnInitDialog() {
  CEasyProgressDlg::OnInitDialog();
  m_format = GetCurrentFilmFormat();
  m_frameCount = easy::GetFrameCount(m_format);
  m_renewed.assign(size_t(m_frameCount.load()), 0);
  if (CScanner* scanner = GetCurrentScanner()) {
    const SIZE size = scanner->GetMaxImageSizeC(m_format);
    if (size.cx > 0 && size.cy > 0) m_thumbnail.Create(size, 24, nullptr, nullptr, RGB(0, 0, 0));
  }
  // FALSE tells the dialog manager not to set the keyboard focus itself.
  return FALSE;
}

void CIndexScanProgressDlg::OnShowWindow(BOOL show, UINT status) {
  CEasyProgressDlg::OnShowWindow(show, status);
  if (!show) return;
  if (CScanner* scanner = GetCurrentScanner()) {
    // The holder is asked only after the wait, and both come before StartWorker, so that
    // m_sizePair has its final value when the worker hands it to IndexScan.
    scanner->WaitWhileBusy(TRUE);
    m_holderStatus = scanner->GetHolderStatus();
  }
  // Status 4 gives 1; other values give 0, as does the initial 0 that stays when there is no
  // scanner.
  m_sizePair = m_holderStatus == 4 ? 1 : 0;
  StartWorker(&WorkerProc);
}

// Runs while the worker waits in SendMessage, so the count and the marks are replaced before a
// block arrives. If the list shrinks from 40 to 25 frames, m_renewed gets 25 entries and a record
// with count 26 (index 25) is refused by the callback.
LRESULT CIndexScanProgressDlg::OnResizeFrames(WPARAM, LPARAM) {
  easy::ResizeFrameListKeepNames(m_format, GetCurrentGlassOption(), GetCurrentFilmType(), -1, CacheBitmaps::kKept);
  m_frameCount = easy::GetFrameCount(m_format);
  m_renewed.assign(size_t(m_frameCount.load()), 0);
  return 0;
}

// Sets the scan area from frame 0, has the window's thread resize the list, then scans. A refused
// area or a failed scan ends as a cancel, so the window needs only one test for both.
UINT CIndexScanProgressDlg::WorkerProc(LPVOID param) {
  auto* self = static_cast<CIndexScanProgressDlg*>(param);
  CScanner* scanner = GetCurrentScanner();
  CFrameSetting first = easy::GetFilmFrame(self->m_format, 0)->GetFrameSetting();
  if (!scanner || !scanner->SetScanAreaFromFrame(first)) {
    self->m_cancelled = 1;
  } else {
    ::SendMessageA(self->m_hWnd, kMsgResizeFrames, 0, 0);
    // The reload is sent, so the index page has taken in the resized list before the first
    // thumbnail comes; the colour check is only posted and does not hold up the scan.
    SendToMainWindow(ID_EASY_RELOAD_INDEX);
    PostToMainWindow(ID_EASY_CHECK_FILM_COLOR);
    // Fetched after the resize, so that the reference belongs to the frame list as it now stands.
    // m_frameIndex is still 0 here, as no callback has run yet.
    CFrameSetting& setting = easy::GetFilmFrame(self->m_format, self->m_frameIndex)->GetFrameSetting();
    if (!scanner->IndexScan(setting, &Callback, self->m_sizePair)) self->m_cancelled = 1;
  }
  self->m_finished = 1;
  return 0;
}

// Static because the scanner takes a plain function; the user value is ignored and the window
// comes from Running().
int32_t TVX_CDECL CIndexScanProgressDlg::Callback(int32_t abortFlag, void* record, intptr_t) {
  CIndexScanProgressDlg* self = Running();
  if (!self || !record) return kCancel;
  return self->OnCallback(abortFlag, *static_cast<const TVXStatusRecord*>(record));
}

// A synchronous send: the notified window has dealt with the stored thumbnail before the callback
// touches the bitmaps again.
void CIndexScanProgressDlg::Notify() {
  if (m_notifyWindow && m_notifyWindow->m_hWnd)
    ::SendMessageA(m_notifyWindow->m_hWnd, WM_COMMAND, ID_EASY_INDEX_SCAN_PROGRESS, 0);
}

// Handles one record: early cancel, text, pixels, clean-up, bar. A cancel already set on entry is
// answered at once, so the clean-up further down is for a cancel raised while this call runs, by
// the user or by a failed store.
int32_t CIndexScanProgressDlg::OnCallback(int32_t abortFlag, const TVXStatusRecord& record) {
  if (abortFlag || m_cancelled) return kCancel;
  if (m_bar && record.currentCount == 1) {
    ShowBar(TRUE);
    SetBarRange(0, 100);
  }
  EnableCancel(TRUE);
  SetStatusText(StatusText(record, TVX_ACTION_INDEX_SCAN).c_str());
  // The record's count is the 1-based frame of the holder; a count outside
  // the frame list names no frame of ours and its block is not used.
  const int32_t index = record.currentCount - 1;
  const bool frameKnown = index >= 0 && index < m_frameCount.load();
  bool frameDone = false;
  if (CarriesData(record) && m_thumbnail.IsValid() && frameKnown) {
    // The frame bitmap is made once, from the first record of this kind, with the sides exchanged:
    // 300 lines of 200 pixels give a bitmap 300 wide and 200 high.
    if (record.thumbnailKind && m_frameBitmapPending) {
      m_frameBitmap.Create(SIZE{record.lineCount, record.pixelsPerLine}, 24, nullptr, nullptr, RGB(0, 0, 0));
      // Cleared even if the bitmap could not be made, so it is tried once; the choice of target
      // below then falls back to m_thumbnail.
      m_frameBitmapPending = 0;
    }
    // The frame bitmap counts as whole after a single block, while m_thumbnail gathers blocks
    // until lastBlock; the condition after the copy tells the two apart by the target's address.
    CDib& target = record.thumbnailKind && m_frameBitmap.IsValid() ? m_frameBitmap : m_thumbnail;
    m_frameIndex = index;
    CScanBlockLayout layout;
    MakeDeliveredBlockLayout(record, target.GetSize(), layout);
    // The frame's picture is stored once it is whole: its index thumbnail,
    // then, for the index image, its prescan.
    if (CEasyScanner::CopyBlockToBitmap(layout, static_cast<const uint8_t*>(record.pixels), target) &&
        (record.lastBlock || &target == &m_frameBitmap)) {
      // The frame's pictures from before go only now that its new one is
      // here.
      if (!m_renewed[size_t(index)]) {
        easy::DeleteFrameCachePictures(m_format, index);
        // The mark keeps a second picture of the same frame from deleting the first one, which
        // this scan has just stored.
        m_renewed[size_t(index)] = 1;
      }
      easy::StoreIndexThumbnail(m_format, index, target, m_crop);
      frameDone = true;
      Notify();
      // The list is addressed by index and the preview cache by number: a record with count 3
      // stores its thumbnail at index 2 and its prescan under number 3. A prescan that cannot be
      // stored cancels the scan.
      if (&target == &m_thumbnail && easy::SavePrescanToCache(m_format, record.currentCount, m_thumbnail) == -1)
        m_cancelled = 1;
      // The marks follow the preferences, not the record: a frame stored with autofocus switched
      // on counts as focused from here on.
      CFrameSetting& setting = easy::GetFilmFrame(m_format, index)->GetFrameSetting();
      if (GetPreferences().Word(kPrefAutofocusAtScan)) setting.m_focusDone = 1;
      if (AutoExposureApplies(setting.m_area.GetFilmType())) setting.m_exposureMeasured = 1;
    }
  }
  // Blackened after the last block, also when the frame was unknown, so that no rest of this
  // picture shows in the next frame's.
  if (record.lastBlock && m_thumbnail.IsValid()) m_thumbnail.Fill(0);
  if (m_cancelled) {
    // The enabled Cancel button doubles as the sign that the clean-up has not run yet:
    // EnableCancel(TRUE) above sets it and EnableCancel(FALSE) below takes it away.
    if (IsCancelEnabled()) {
      // Only the frame under way goes, and only a picture this scan stored
      // of it (its old one went before): one completed in this call stays
      // with the frames before it, and one from before stays until the
      // index page knows whether the scan read any frame anew.
      if (frameKnown && !frameDone && m_renewed[size_t(index)]) {
        easy::DeleteIndexThumbnailByNumber(m_format, index);
        // The mark goes with the picture, so RenewedFrames() does not report a frame whose new
        // picture was dropped.
        m_renewed[size_t(index)] = 0;
      }
      Notify();
      EnableCancel(FALSE);
    }
    SetStatusText(IDS_EASY_CANCELLED);
  }
  // Percent 1 becomes position 0 and 100 becomes 99; a percent of 0 stays 0 instead of going
  // negative.
  if (m_bar) SetBarPosition(record.percent ? record.percent - 1 : 0);
  return m_cancelled ? kCancel : kGoOn;
}

// ---- Prescan ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPrescanProgressDlg, CEasyProgressDlg)
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CPrescanProgressDlg::CPrescanProgressDlg(CWnd* parent, int32_t frameIndex, int32_t x, int32_t y, int32_t pointFocus,
                                         int32_t region, const ProgressWindowLook* look, CScanWindowFrames* frames)
    : CEasyProgressDlg(IDD_EASY_PRESCAN_PROGRESS, parent, look),
      m_table(frames ? *frames : CScanWindowFrames::EasyFrames()),
      m_frameIndex(frameIndex),
      m_values{x, y, pointFocus, region} {}

// The index of -1 is what makes OnShowWindow choose the list worker. The list is copied, so the
// caller's vector need not outlive the call.
CPrescanProgressDlg::CPrescanProgressDlg(CWnd* parent, const std::vector<int32_t>& frames)
    : CEasyProgressDlg(IDD_EASY_PRESCAN_PROGRESS, parent),
      m_table(CScanWindowFrames::EasyFrames()),
      m_frameIndex(-1),
      m_values{-1, -1, 0, 0},
      m_frames(frames) {}

CPrescanProgressDlg::~CPrescanProgressDlg() { JoinWorker(); }

BOOL CPrescanProgressDlg::OnInitDialog() {
  CEasyProgressDlg::OnInitDialog();
  m_format = GetCurrentFilmFormat();
  if (CScanner* scanner = GetCurrentScanner()) {
    const SIZE size = scanner->GetMaxImageSizeB(m_format);
    if (size.cx > 0 && size.cy > 0) m_preview.Create(size, 24, nullptr, nullptr, RGB(0, 0, 0));
  }
  return FALSE;
}

void CPrescanProgressDlg::OnShowWindow(BOOL show, UINT status) {
  CEasyProgressDlg::OnShowWindow(show, status);
  // The list worker runs only for a negative index with a list that is not empty. A negative index
  // with an empty list goes to the one-frame worker, which then takes frame 0.
  if (show) StartWorker(m_frameIndex >= 0 || m_frames.empty() ? &OneFrameWorker : &ListWorker);
}

// The result tells the list loop whether a cancel ends it. In a list, an index outside the table
// is skipped with false and without a cancel; for a single frame the same index cancels the run.
bool CPrescanProgressDlg::PrescanFrame(int32_t index, bool list) {
  CScanner* scanner = GetCurrentScanner();
  // Asks the table anew at each call, because the frame count may differ once the scanner's state
  // has been refreshed; the second test below catches a frame that went in between.
  const auto exists = [&] { return index >= 0 && index < m_table.FrameCount(m_format); };
  if (!scanner || !exists()) {
    if (!list) m_cancelled = 1;
    return false;
  }
  if (!scanner->RefreshStateAndReturn()) {
    m_cancelled = 1;
    return false;
  }
  PostToMainWindow(ID_EASY_CHECK_FILM_COLOR);
  if (!exists()) {
    ShowProgramMessage(IDS_EASY_NO_SUCH_FRAME);
    m_cancelled = 1;
    return true;
  }
  CFrameSetting& setting = m_table.Frame(m_format, index)->GetFrameSetting();
  // Must be set before Prescan: the callback stores and deletes the preview under this number.
  m_frameNumber = setting.m_frameNumber;
  ScanFocusRequest focus;
  focus.x = m_values[0];
  focus.y = m_values[1];
  focus.focusPoint = m_values[2] ? TRUE : FALSE;
  focus.region = m_values[3] ? TRUE : FALSE;
  if (scanner->Prescan(setting, focus, &Callback)) {
    m_table.MarkMeasured(m_format, setting);
    if (list) {
      // The frame is made current before the two sends, so the main window's handlers already find
      // it selected. A single frame's prescan leaves the selection alone.
      m_table.SelectFrame(m_format, index);
      SendToMainWindow(ID_EASY_FRAME_CHANGED);
      SendToMainWindow(ID_EASY_RELOAD_PREVIEW);
    }
  } else {
    m_cancelled = 1;
  }
  return true;
}

UINT CPrescanProgressDlg::OneFrameWorker(LPVOID param) {
  auto* self = static_cast<CPrescanProgressDlg*>(param);
  self->PrescanFrame(self->m_frameIndex >= 0 ? self->m_frameIndex : 0, false);
  self->m_finished = 1;
  return 0;
}

UINT CPrescanProgressDlg::ListWorker(LPVOID param) {
  auto* self = static_cast<CPrescanProgressDlg*>(param);
  for (int32_t index : self->m_frames) {
    // A failed state refresh cancels, and the next prescan's first callback
    // then answers the cancel: the loop goes on to the cancel test.
    const bool reached = self->PrescanFrame(index, true);
    if (reached && self->m_cancelled) break;
  }
  self->m_finished = 1;
  return 0;
}

int32_t TVX_CDECL CPrescanProgressDlg::Callback(int32_t abortFlag, void* record, intptr_t) {
  CPrescanProgressDlg* self = Running();
  if (!self || !record) return kCancel;
  return self->OnCallback(abortFlag, *static_cast<const TVXStatusRecord*>(record));
}

// Gathers blocks in m_preview and stores them at the last one. A failed store sets m_cancelled,
// and the same call then goes through the cancel clean-up below instead of answering kGoOn.
int32_t CPrescanProgressDlg::OnCallback(int32_t abortFlag, const TVXStatusRecord& record) {
  if (abortFlag || m_cancelled) return kCancel;
  EnableCancel(TRUE);
  SetStatusText(StatusText(record, TVX_ACTION_PRESCAN).c_str());
  if (CarriesData(record) && m_preview.IsValid()) {
    CScanBlockLayout layout;
    MakeDeliveredBlockLayout(record, m_preview.GetSize(), layout);
    // The preview is stored and shown once it is whole.
    if (CEasyScanner::CopyBlockToBitmap(layout, static_cast<const uint8_t*>(record.pixels), m_preview) &&
        record.lastBlock) {
      if (m_table.SavePrescan(m_format, m_frameNumber, m_preview) == -1) m_cancelled = 1;
      else SendToMainWindow(ID_EASY_RELOAD_PREVIEW);
    }
  }
  if (!m_cancelled) return kGoOn;
  // Runs once per cancel, as EnableCancel(FALSE) ends the condition. The reload follows the
  // deletion, so the main window does not go on showing the dropped preview.
  if (IsCancelEnabled()) {
    m_table.DeletePrescan(m_format, m_frameNumber);
    SendToMainWindow(ID_EASY_RELOAD_PREVIEW);
    EnableCancel(FALSE);
  }
  SetStatusText(IDS_EASY_CANCELLED);
  return kCancel;
}

// ---- Final scan ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFinalScanProgressDlg, CEasyProgressDlg)
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CFinalScanProgressDlg::CFinalScanProgressDlg(CWnd* parent, CFrameSetting& setting, CImageData& image,
                                             int32_t scanMode, const int32_t values[5],
                                             const ProgressWindowLook* look, CScanWindowFrames* frames)
    : CEasyProgressDlg(IDD_EASY_SCAN_PROGRESS, parent, look),
      m_table(frames ? *frames : CScanWindowFrames::EasyFrames()),
      m_setting(setting),
      m_image(image),
      m_scanMode(scanMode),
      m_values{values[0], values[1], values[2], values[3], values[4]} {}

// The worker ends first, because it and its callback use m_queue. The queue goes next, while the
// caller's image it was given still exists.
CFinalScanProgressDlg::~CFinalScanProgressDlg() {
  JoinWorker();
  m_queue.reset();
}

void CFinalScanProgressDlg::SetQueueFactory(QueueFactory factory) {
  std::lock_guard<std::mutex> hold(g_factoryLock);
  Factory() = std::move(factory);
}

// Needs m_imageSize worked out beforehand and refuses an empty one. The first storage that can be
// created is kept; false comes only after both have failed.
bool CFinalScanProgressDlg::CreateImage() {
  if (m_imageSize.cx <= 0 || m_imageSize.cy <= 0) return false;
  const float dpi = float(m_setting.m_area.Geometry().outputResolution);
  for (int32_t storage : {int32_t(CImageData::kMapped), int32_t(CImageData::kTemporaryFile)}) {
    if (m_image.Create(storage, m_imageSize, m_imageType, FALSE, nullptr, nullptr, dpi, dpi, 100, FALSE)) return true;
  }
  return false;
}

BOOL CFinalScanProgressDlg::OnInitDialog() {
  CEasyProgressDlg::OnInitDialog();
  const FilmFormatCode format = GetCurrentFilmFormat();
  // In scan mode 2 rotation and flips stay 0, so the blocks go into the image just as they are
  // delivered.
  if (m_scanMode != 2) {
    const int index = m_table.FindIndexByNumber(format, m_setting.m_frameNumber);
    if (::CFilmFrame* frame = m_table.Frame(format, index)) frame->GetOrientation(m_rotation, m_flipH, m_flipV);
  }
  CScanner* scanner = GetCurrentScanner();
  if (scanner) {
    m_scannedSize = scanner->GetRecordSizePair(m_setting);
    m_imageSize = m_scannedSize;
    // Only quarter turns exchange the sides: 3000 x 2000 becomes 2000 x 3000 at 90 or 270 degrees
    // and stays as it is at 0 or 180. m_scannedSize keeps the unturned size, which the callback
    // needs to place the delivered blocks.
    if (m_rotation % 180 != 0) std::swap(m_imageSize.cx, m_imageSize.cy);
    const bool sixteen = scanner->GetBitsPerChannel() == 16;
    m_imageType = IsColorFilmType(m_setting.m_area.GetFilmType()) ? (sixteen ? kImageRgb16 : kImageRgb8)
                                                               : (sixteen ? 10 : 14);
  }
  // Ends before the queue is made; WorkerProc takes a missing queue as a cancel.
  if (!scanner || !CreateImage()) {
    ShowProgramMessage(IDS_EASY_INSUFFICIENT_MEMORY);
    EndDialog(IDCANCEL);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> hold(g_factoryLock);
    m_queue = Factory() ? Factory()(&m_image) : std::make_unique<CScanBlockQueue>(&m_image, TRUE, kQueueLimit);
  }
  return FALSE;
}

void CFinalScanProgressDlg::OnShowWindow(BOOL show, UINT status) {
  CEasyProgressDlg::OnShowWindow(show, status);
  if (!show) return;
  RestorePosition();
  StartWorker(&WorkerProc);
}

// The position is read while the window still exists. The next final scan window takes it up in
// OnShowWindow, so the windows of a batch stay where the user moved them.
BOOL CFinalScanProgressDlg::DestroyWindow() {
  SavePosition();
  return CEasyProgressDlg::DestroyWindow();
}

UINT CFinalScanProgressDlg::WorkerProc(LPVOID param) {
  auto* self = static_cast<CFinalScanProgressDlg*>(param);
  CScanner* scanner = GetCurrentScanner();
  if (!scanner || !self->m_queue || !scanner->SetScanMode(self->m_scanMode)) {
    self->m_cancelled = 1;
    self->m_finished = 1;
    return 0;
  }
  PostToMainWindow(ID_EASY_CHECK_FILM_COLOR);
  ScanFocusRequest focus;
  focus.x = self->m_values[0];
  focus.y = self->m_values[1];
  focus.pointOption = self->m_values[3];
  focus.freshExposure = self->m_values[4] ? TRUE : FALSE;
  if (!scanner->FinalScan(self->m_setting, focus, &Callback)) {
    // A failed scan may leave blocks in the queue; the writer is stopped and waited for before
    // m_finished is set, so it no longer works on the image by then.
    self->m_cancelled = 1;
    self->m_queue->StopAndWait();
  }
  // Also done after a failed or cancelled scan: MarkMeasured goes by the setting's own flags, so a
  // measurement completed before the stop is kept.
  self->m_table.MarkMeasured(GetCurrentFilmFormat(), self->m_setting);
  self->m_finished = 1;
  return 0;
}

int32_t TVX_CDECL CFinalScanProgressDlg::Callback(int32_t abortFlag, void* record, intptr_t) {
  CFinalScanProgressDlg* self = Running();
  if (!self || !record) return kCancel;
  return self->OnCallback(abortFlag, *static_cast<const TVXStatusRecord*>(record));
}

void CFinalScanProgressDlg::ShowMemoryMessageOnce() {
  // The exchange lets exactly one caller see 0, so the message appears once per window even if the
  // failure is noticed on several threads.
  if (!m_memoryMessageShown.exchange(1)) ShowProgramMessage(IDS_EASY_INSUFFICIENT_MEMORY);
}

// m_cancelled is set first, so that a callback entering on another thread is turned away while
// this one waits for the queue.
int32_t CFinalScanProgressDlg::CancelRun() {
  m_cancelled = 1;
  if (IsCancelEnabled()) EnableCancel(FALSE);
  SetStatusText(IDS_EASY_CANCELLED);
  if (m_queue) m_queue->StopAndWait();
  return kCancel;
}

int32_t CFinalScanProgressDlg::OnCallback(int32_t abortFlag, const TVXStatusRecord& record) {
  if (abortFlag || m_cancelled) return kCancel;
  // While focusing, or with no percentage yet, the bar is hidden rather than left at an old
  // position.
  const bool showBar = record.percent != 0 && record.state != TVX_STATE_FOCUS;
  if (showBar) {
    SetBarRange(0, 100);
    SetBarPosition(record.percent - 1);
  }
  ShowBar(showBar);
  EnableCancel(TRUE);
  SetStatusText(StatusText(record, TVX_ACTION_FINAL_SCAN).c_str());
  if (CarriesData(record) && m_queue) {
    CScanBlockLayout layout;
    MakeDeliveredBlockLayout(record, m_scannedSize, layout);
    // The layout is made in the scanned size, flipped, then rotated. The order matters: with a
    // quarter turn, flipping afterwards would mirror the picture along its other axis.
    layout.Flip(m_flipH, m_flipV);
    layout.Rotate(m_rotation);
    // Size of the whole block: 2000 pixels x 2 bytes x 3 channels x 16 lines are 192000 bytes.
    const uint32_t bytes =
        uint32_t(record.pixelsPerLine) * record.bytesPerSample * record.channels * uint32_t(record.lineCount);
    m_queue->Push(layout, static_cast<const uint8_t*>(record.pixels), bytes, TRUE);
  }
  if (record.lastBlock && record.state == TVX_STATE_SCANNING && m_queue) {
    // The last callback does not return until the writer has ended, because a success answered
    // earlier could still be followed by a failed write.
    m_queue->SetNoMoreInput();
    for (;;) {
      const DWORD result = m_queue->WaitForThread(100);
      // A failed wait also leaves the loop, which would otherwise run for ever. With a 100 ms wait
      // and a 100 ms sleep, a cancel is noticed after roughly 200 ms.
      if (result == 0 || result == WAIT_FAILED) break;
      if (m_cancelled) return kCancel;
      ::Sleep(100);
    }
    // The writer has ended: a block it could not copy means the image is
    // not whole, and the scan must not be reported as done.
    if (ScanWriteErrorFlag() == 0) return kGoOn;
    ShowMemoryMessageOnce();
    return CancelRun();
  }
  // Looked at with every record that gets this far, so a block that could not be written stops the
  // scan at the next record and not only at its end.
  const bool writeFailed = ScanWriteErrorFlag() != 0;
  if (writeFailed) ShowMemoryMessageOnce();
  if (m_cancelled || writeFailed) return CancelRun();
  return kGoOn;
}

}  // namespace easy
