/*
 * Runs the index scan, the prescan and the final scan behind modal progress dialogs. A worker
 * thread calls the scanner, and DialogCallback hands the library's records to the running dialog's
 * OnCallback. The callback leaves texts, progress and focus samples in locked members and posts a
 * message, and OnUiUpdate applies them on the user-interface thread. The worker prepares while the
 * window is being made, goes on once the dialog is shown and ends it through FinishWorker.
 * Pictures go to the thumbnail and prescan caches or, in a final scan, through a block queue into
 * the image. A cancel is a flag that the callbacks answer with kCallbackCancel.
 */
#include "ScanProgressDlgs.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "BatchQueue.h"
#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FrameCache.h"
#include "ImageData.h"
#include "ImageTypes.h"
#include "MainWindowServices.h"
#include "Preferences.h"
#include "ScanBlockQueue.h"
#include "ScanParams.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"
#include "ScannerMessages.h"
#include "SharedDialogs_res.h"

namespace {

// Posted to a scan dialog when the library's threads left something to show.
constexpr UINT kMsgUiUpdate = WM_APP + 41;
// Its argument when the worker has finished.
constexpr WPARAM kWorkerFinished = 1;
// The dialog is shown and active: the worker may go on.
constexpr WPARAM kWorkerGo = 2;

constexpr UINT kMsgInsufficientMemory = 9075;

// What a callback returns to the library: go on with the scan, or give it up.
constexpr int32_t kCallbackGoOn = 0;
constexpr int32_t kCallbackCancel = 8;

// Passed to the scanner's GetStatusText with a record, so that the same record can be worded for
// the kind of scan under way.
constexpr int32_t kActionTextFinal = 0x2000;
constexpr int32_t kActionTextPrescan = 0x2001;
constexpr int32_t kActionTextIndex = 0x2002;

// The same id as the base dialog's end timer. SetTimer in InitGraph therefore replaces that timer,
// and one 500 ms tick serves both: the derived OnTimer hands it to OnGraphTimer and then to
// CProgressDlg::OnTimer.
constexpr UINT_PTR kGraphTimer = 1;
constexpr UINT kGraphTimerMs = 500;
// Timer ticks the finished graph stays visible.
constexpr int32_t kGraphLingerTicks = 4;
// The largest focus measure the scanner reports; anything above is noise.
constexpr uint32_t kMaxFocusMeasure = 1000;

// The final scan's queue: a writer started at once, at most five blocks
// waiting.
constexpr int32_t kQueueLimit = 5;
// One round of waiting, for the idle store thread of a prescan and for the final scan's wait on
// its writer. In the latter it bounds how late a cancel is noticed.
constexpr DWORD kWriterRoundMs = 100;

std::atomic<ScanCallbackObserver> g_observer{nullptr};

// The pointer is loaded once, so the one tested is the one called even when another thread
// replaces the observer in between.
void Observe(CProgressDlg& dialog, const TVXStatusRecord& record) {
  if (ScanCallbackObserver observer = g_observer.load()) observer(dialog, record);
}

// Null while there are no main window services; the two senders below then do nothing.
HWND MainWindowHandle() {
  CMainWindowServices* main = GetMainWindowServices();
  return main ? main->MainWindow()->m_hWnd : nullptr;
}

// Returns at once, for commands whose effect the worker need not wait for.
void PostToMainWindow(UINT command) {
  if (HWND main = MainWindowHandle()) ::PostMessageA(main, WM_COMMAND, command, 0);
}

// Returns only when the main window has handled the command. Called from a worker it needs a
// user-interface thread that still takes messages, which the dialog's modal loop does; never call
// it with a lock held that the command's handler may want.
void SendToMainWindow(UINT command) {
  if (HWND main = MainWindowHandle()) ::SendMessageA(main, WM_COMMAND, command, 0);
}

// Automatic exposure applies: slides when word 1 is set, negatives when
// word 2 (manual exposure for negatives) is not.
bool AutoExposureApplies(bool negative) {
  const CPreferences& p = GetPreferences();
  return negative ? p.Word(kPrefNegativeExposureManual) == 0 : p.Word(kPrefAutoExposureSlides) == 1;
}

// Marks the frame exposure- and focus-measured by its setting's flags.
void MarkMeasured(FilmFormatCode format, const CFrameSetting& setting) {
  // Marks are only ever added here: a flag of 0 leaves a mark from an earlier scan as it is.
  if (setting.m_exposureMeasured) MarkFrameExposureLocked(format, setting.m_frameNumber);
  if (setting.m_focusDone) MarkFrameFocusLocked(format, setting.m_frameNumber);
}

}  // namespace

// Null ends the observation; a callback already under way may still call the old observer.
void SetScanCallbackObserver(ScanCallbackObserver observer) { g_observer = observer; }

// The library's callback: the record goes to the running dialog of the
// class (the scans hand no user value).
template <typename Dialog>
int32_t TVX_CDECL DialogCallback(int32_t abortFlag, void* record, intptr_t) {
  // With no dialog of this class running there is no one to take the record, so the scan is told
  // to stop.
  Dialog* self = Dialog::Running();
  if (!self || !record) return kCallbackCancel;
  return self->OnCallback(abortFlag, *static_cast<const TVXStatusRecord*>(record));
}

// ---- CScanProgressDlg --------------------------------------------------------------

BEGIN_MESSAGE_MAP(CScanProgressDlg, CProgressDlg)
  ON_MESSAGE(kMsgUiUpdate, OnUiUpdate)
END_MESSAGE_MAP()

CScanProgressDlg::~CScanProgressDlg() { JoinWorker(); }

// Keeps at most one update message on its way, however fast records come. Three status texts left
// before the dialog takes the message cost one update, which shows the last of them. A failed post
// clears the flag again, or no later change would ever be posted.
void CScanProgressDlg::RequestUiUpdate() {
  if (m_uiPosted.exchange(true)) return;
  if (!m_hWnd || !::PostMessageA(m_hWnd, kMsgUiUpdate, 0, 0)) m_uiPosted = false;
}

// Called on the scan's threads, which must not touch the controls themselves. A text not yet shown
// is simply replaced.
void CScanProgressDlg::PostStatusText(const CString& text) {
  {
    std::lock_guard<std::mutex> hold(m_pendingLock);
    m_pendingStatus = text;
    m_statusPending = true;
  }
  RequestUiUpdate();
}

void CScanProgressDlg::PostCancelEnabled(bool enabled) {
  // The callbacks ask for this with every record; the exchange lets only a change through. The
  // flag holds the state last asked for, which may be ahead of what the button shows.
  if (m_cancelEnabled.exchange(enabled) == enabled) return;
  {
    std::lock_guard<std::mutex> hold(m_pendingLock);
    m_pendingCancel = enabled ? 1 : 0;
  }
  RequestUiUpdate();
}

// Range and position travel together under the lock, so the bar never gets the position of one
// report with the range of another.
void CScanProgressDlg::PostProgress(bool shown, int32_t range, int32_t pos) {
  {
    std::lock_guard<std::mutex> hold(m_pendingLock);
    m_pendingProgress = shown ? 1 : 0;
    m_progressRange = range;
    m_progressPos = pos;
  }
  RequestUiUpdate();
}

void CScanProgressDlg::FinishWorker() {
  // Set before the message is posted, because its handler tests it. Should the post fail, the
  // base's timer finds the flag at its next tick.
  m_finished = 1;
  // The dialog ends at once rather than at the next tick of its timer.
  if (m_hWnd) ::PostMessageA(m_hWnd, kMsgUiUpdate, kWorkerFinished, 0);
}

// Takes three kinds of message, told apart by wParam: the worker may go on, the worker has
// finished, or (0) pending values wait to be shown.
LRESULT CScanProgressDlg::OnUiUpdate(WPARAM wParam, LPARAM) {
  if (wParam == kWorkerGo) {
    ReleaseWorker();
    return 0;
  }
  if (wParam == kWorkerFinished) {
    if (m_finished && m_shownModally) EndDialog(m_cancelled ? IDCANCEL : IDOK);
    return 0;
  }
  // Cleared before the values are copied. A change made after the copy then posts a message of its
  // own; cleared afterwards, the flag could swallow that change.
  m_uiPosted = false;
  CString status;
  bool statusPending;
  int cancel, progress;
  int32_t range, pos;
  {
    // Only the copying is done under the lock. The controls are set after it, so a callback is not
    // held up by the drawing. The -1 put back means that nothing is pending, as 0 and 1 are both
    // real values.
    std::lock_guard<std::mutex> hold(m_pendingLock);
    status = m_pendingStatus;
    statusPending = m_statusPending;
    m_statusPending = false;
    cancel = m_pendingCancel;
    m_pendingCancel = -1;
    progress = m_pendingProgress;
    m_pendingProgress = -1;
    range = m_progressRange;
    pos = m_progressPos;
  }
  if (statusPending) SetStatusText(status.c_str());
  if (cancel >= 0) {
    if (HWND button = ::GetDlgItem(m_hWnd, IDCANCEL)) ::EnableWindow(button, cancel);
  }
  if (progress >= 0) {
    if (HWND bar = ::GetDlgItem(m_hWnd, IDC_PROGRESS_BAR)) {
      // The range goes first, since the bar limits a position to the range it has at that moment.
      if (progress) {
        ::SendMessageA(bar, PBM_SETRANGE32, 0, range);
        ::SendMessageA(bar, PBM_SETPOS, WPARAM(pos), 0);
      }
      ::ShowWindow(bar, progress ? SW_SHOWNA : SW_HIDE);
    }
  }
  // The derived dialog's share of the update; the focus graph expands and redraws itself here.
  ApplyPendingUi();
  return 0;
}

// Starting the thread before the window is made lets PrepareWorker run alongside the dialog's
// creation. StartWorker makes up for it when this attempt gave no thread.
void CScanProgressDlg::BeforeModal() {
  if (!m_worker) m_worker = AfxBeginThread(&PreparedWorkerProc, this, THREAD_PRIORITY_NORMAL);
}

// Prepares at once, then holds the scan back until m_workerGo is set. Both ReleaseWorker and
// JoinWorker set it, so waking alone does not mean that the scan may run: the abandoned flag and
// the procedure decide.
UINT CScanProgressDlg::PreparedWorkerProc(LPVOID param) {
  auto* self = static_cast<CScanProgressDlg*>(param);
  self->PrepareWorker();
  // Until the dialog is shown, or is destroyed without having been: in
  // rounds, so that the wait is bounded by the dialog's own life.
  while (WaitForSingleObject(self->m_workerGo.get(), 100) == WAIT_TIMEOUT) {
  }
  AFX_THREADPROC procedure = self->m_procedure.load();
  if (self->m_workerAbandoned || !procedure) return 0;
  return procedure(self);
}

void CScanProgressDlg::StartWorker(AFX_THREADPROC procedure) {
  // OnShowWindow can come more than once; only the first showing starts a scan.
  if (m_procedure.load()) return;
  // Stored before the event can be set, because the waiting worker reads it as soon as it wakes.
  m_procedure = procedure;
  if (!m_worker) m_worker = AfxBeginThread(&PreparedWorkerProc, this, THREAD_PRIORITY_NORMAL);
  // Without a thread no one would ever call FinishWorker. Both flags are set here so that the
  // base's timer ends the dialog as a cancelled one.
  if (!m_worker) {
    m_cancelled = 1;
    m_finished = 1;
    return;
  }
  // The worker goes on once the showing is over and the dialog is active
  // (the message is taken after it): a box of the worker's before then
  // would belong to the window behind the dialog, which the dialog, shown
  // after it, covers.
  if (!m_hWnd || !::PostMessageA(m_hWnd, kMsgUiUpdate, kWorkerGo, 0)) ReleaseWorker();
}

// The flag tells JoinWorker that the procedure is entitled to run and must be waited for, not
// abandoned.
void CScanProgressDlg::ReleaseWorker() {
  m_workerReleased = true;
  SetEvent(m_workerGo.get());
}

// Each derived destructor calls this first, because the worker uses members of the derived class
// that are gone by the time a base destructor runs. The base's own call then finds no worker left.
void CScanProgressDlg::JoinWorker() {
  // A worker never let go (its dialog went before it was shown) ends without
  // running its procedure.
  if (!m_procedure.load() || !m_workerReleased) m_workerAbandoned = true;
  // Wakes a worker still waiting to be let go. The abandoned flag has to be set before this, as
  // the worker reads it right after waking.
  SetEvent(m_workerGo.get());
  m_worker.reset();
}

// ---- CFocusGraphDlg ------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFocusGraphDlg, CScanProgressDlg)
  ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CFocusGraphDlg::InitGraph() {
  // Needs the window at its full template size: it measures the expanded size first and collapses
  // the dialog only at the end.
  ClearGraph();
  RECT window, area{};
  GetWindowRect(&window);
  m_expandedSize = {window.right - window.left, window.bottom - window.top};
  if (HWND hidden = ::GetDlgItem(m_hWnd, IDC_FOCUS_GRAPH_AREA)) ::GetClientRect(hidden, &area);
  // Collapsed, the dialog loses the height of the hidden area control: a window 300 high with an
  // area of 120 shrinks to 180. Without that control the two sizes are equal.
  m_collapsedSize = {m_expandedSize.cx, m_expandedSize.cy - (area.bottom - area.top)};
  // The two controls only lend their places. Their screen rectangles become client coordinates of
  // the dialog, the ones PaintGraph draws in.
  for (auto [id, rect] : {std::pair<UINT, RECT*>{IDC_FOCUS_GRAPH_BAR, &m_barRect}, {IDC_FOCUS_GRAPH, &m_graphRect}}) {
    if (HWND control = ::GetDlgItem(m_hWnd, int(id))) {
      ::GetWindowRect(control, rect);
      ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(rect), 2);
      // The graph is drawn by the dialog itself.
      ::ShowWindow(control, SW_HIDE);
    }
  }
  Collapse();
  m_countdown = 0;
  SetTimer(kGraphTimer, kGraphTimerMs);
  return TRUE;
}

void CFocusGraphDlg::Collapse() {
  m_expanded = false;
  SetWindowPos(nullptr, 0, 0, m_collapsedSize.cx, m_collapsedSize.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CFocusGraphDlg::Expand() {
  m_expanded = true;
  SetWindowPos(nullptr, 0, 0, m_expandedSize.cx, m_expandedSize.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The lock is needed because UpdateFocusGraph fills the same state on the scan's thread.
void CFocusGraphDlg::ClearGraph() {
  std::lock_guard<std::mutex> hold(m_graphLock);
  m_graph = GraphState{};
}

// Hands out a copy, so that painting does not hold the lock against the callback.
CFocusGraphDlg::GraphState CFocusGraphDlg::GetGraphState() {
  std::lock_guard<std::mutex> hold(m_graphLock);
  return m_graph;
}

// Runs inside the scan callback and changes only the locked state; the window follows through
// RequestUiUpdate. Mode 4 means that focusing is under way, mode 2 that it has ended and the
// result can be marked.
void CFocusGraphDlg::UpdateFocusGraph(const TVXStatusRecord& record) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> hold(m_graphLock);
    GraphState& g = m_graph;
    if (record.state == TVX_STATE_FOCUS) {
      // Asked only on entering the focusing mode, not again with each of its samples.
      if (g.mode != 4) m_expandPending = true;
      g.mode = 4;
      // The measure sits behind the record's data address while focusing.
      uint32_t measure = 0;
      if (record.pixels) std::memcpy(&measure, record.pixels, sizeof measure);
      // A reading above the limit counts as 0 and is not cut to the limit, so noise can never
      // become the maximum: 1000 stays 1000, 1001 becomes 0.
      const double y = measure <= kMaxFocusMeasure ? double(measure) : 0.0;
      const double x = double(record.percent);
      // Samples beyond the arrays' size are dropped; the graph then stays as it is until it is
      // cleared.
      if (g.count < kMaxSamples) {
        g.x[g.count] = x;
        g.y[g.count] = y;
        // Each pass has its own maximum. The second also keeps the position where it occurred,
        // which PaintGraph marks when focusing is done; on equal measures the first position
        // stays.
        if (g.pass == 0) g.firstPassMax = std::max(g.firstPassMax, y);
        else if (y > g.secondPassMax) {
          g.secondPassMax = y;
          g.secondPassMaxX = int32_t(x);
        }
        if (g.pass == 0 && x >= 100) {
          // The first pass ran across the whole range: the second starts.
          g.count = 0;
          g.pass = 1;
        }
        // This counts after the switch to the second pass too, leaving the count at 1. Second-pass
        // samples thus start at index 1, and index 0 keeps a value of the first pass, which the
        // curve leaves out by starting at 1.
        ++g.count;
      }
      changed = true;
    }
    // Ends the graph only if focusing was under way; the last block of a scan that did not focus
    // leaves it alone.
    if (record.lastBlock == 1 && g.mode == 4) {
      g.mode = 2;
      g.done = 1;
      changed = true;
    }
  }
  if (changed) RequestUiUpdate();
}

void CFocusGraphDlg::ApplyPendingUi() {
  bool expand, done;
  {
    std::lock_guard<std::mutex> hold(m_graphLock);
    expand = m_expandPending;
    m_expandPending = false;
    done = m_graph.done != 0 && m_graph.mode == 2;
  }
  if (expand && !m_expanded) Expand();
  // Starts the countdown once and does not restart it on later updates: 4 ticks of 500 ms keep the
  // result visible for about 2 s. ClearGraph then resets the done mark, so the same result does
  // not start it again.
  if (done && m_countdown == 0) m_countdown = kGraphLingerTicks;
  if (m_expanded) {
    RECT both;
    ::UnionRect(&both, &m_barRect, &m_graphRect);
    ::InvalidateRect(m_hWnd, &both, FALSE);
  }
}

void CFocusGraphDlg::OnGraphTimer(UINT_PTR id) {
  if (id != kGraphTimer) return;
  if (m_countdown > 0 && --m_countdown == 0) {
    ClearGraph();
    Collapse();
  }
}

void CFocusGraphDlg::OnPaint() {
  PAINTSTRUCT ps;
  // Done even while collapsed: BeginPaint validates the window, and without it WM_PAINT would keep
  // coming back.
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  if (m_expanded) PaintGraph(dc, GetGraphState());
  ::EndPaint(m_hWnd, &ps);
}

namespace {

void FillRectColour(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &r, brush);
  ::DeleteObject(brush);
}

// Draws a value as a percentage of the bar's width, red from 70 % on. With a width of 200 and a
// value of 85, 170 pixels are filled, green up to 140 and red from there, and the rest is black.
// Measures can reach 1000, so the clamp keeps the filling inside the bar.
void DrawBar(HDC dc, const RECT& bar, double value) {
  const int32_t width = bar.right - bar.left;
  const int32_t filled = std::clamp(int32_t(width * value / 100), 0, width);
  const int32_t redFrom = int32_t(0.7 * width);
  FillRectColour(dc, RECT{bar.left, bar.top, bar.left + filled, bar.bottom}, RGB(0, 200, 0));
  if (redFrom < filled) FillRectColour(dc, RECT{bar.left + redFrom, bar.top, bar.left + filled, bar.bottom}, RGB(200, 0, 0));
  FillRectColour(dc, RECT{bar.left + filled, bar.top, bar.right, bar.bottom}, RGB(0, 0, 0));
  HPEN black = ::CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ old = ::SelectObject(dc, black);
  // Black strokes every 5 pixels cut the filled part into segments.
  for (int32_t x = bar.left + 5; x <= bar.left + filled; x += 5) {
    ::MoveToEx(dc, x, bar.top, nullptr);
    ::LineTo(dc, x, bar.bottom);
  }
  ::SelectObject(dc, old);
  ::DeleteObject(black);
}

}  // namespace

void CFocusGraphDlg::PaintGraph(HDC dc, const GraphState& g) {
  const RECT& r = m_graphRect;
  FillRectColour(dc, m_barRect, RGB(0, 0, 0));
  FillRectColour(dc, r, RGB(0, 0, 0));
  // An eighth of the height, so the grid's cells are square. A height of 160 gives 20, and a width
  // of 300 then gets 15 vertical lines. The minimum of 1 keeps the division in the loop for those
  // lines from dividing by zero.
  const int32_t step = std::max<int32_t>((r.bottom - r.top) / 8, 1);
  HPEN grid = ::CreatePen(PS_DOT, 1, RGB(0, 128, 0));
  HGDIOBJ old = ::SelectObject(dc, grid);
  ::SetBkMode(dc, TRANSPARENT);
  for (int i = 1; i <= 7; ++i) {
    ::MoveToEx(dc, r.left, r.top + i * step, nullptr);
    ::LineTo(dc, r.right, r.top + i * step);
  }
  for (int i = 1; (r.right - r.left) / step >= i; ++i) {
    ::MoveToEx(dc, r.left + i * step, r.top, nullptr);
    ::LineTo(dc, r.left + i * step, r.bottom);
  }
  ::SelectObject(dc, old);
  ::DeleteObject(grid);
  // A curve needs a sample and its successor. Leaving here also keeps the index count - 1 used for
  // the bar from falling below 0.
  if (g.count < 2) return;
  // Each measure is drawn at the position reported with the next sample.
  const double scale = g.pass == 0 ? 1.0 : 1.5;
  HPEN curve = ::CreatePen(PS_SOLID, 1, g.pass == 0 ? RGB(192, 192, 0) : RGB(255, 255, 0));
  old = ::SelectObject(dc, curve);
  // Stops one short of the end because each point takes its position from the next sample: a count
  // of 5 gives points for k = 1, 2 and 3.
  for (int k = 1; k + 1 < g.count; ++k) {
    // The position runs from 0 to 100, so x = 100 lies 15 + 270 = 285 pixels from the left edge.
    // In the second pass a measure of 60 is drawn 5 + 90 = 95 pixels above the bottom.
    const int px = r.left + 15 + int(g.x[k + 1] * 2.7);
    const int py = r.bottom - 5 - int(g.y[k] * scale);
    if (k == 1) ::MoveToEx(dc, px, py, nullptr);
    else ::LineTo(dc, px, py);
  }
  ::SelectObject(dc, old);
  ::DeleteObject(curve);
  // Once focusing has ended, a red line stands at the best position of the second pass and the bar
  // shows that best measure; until then the bar follows the latest sample.
  if (g.done && g.mode == 2) {
    HPEN mark = ::CreatePen(PS_SOLID, 1, RGB(250, 0, 0));
    old = ::SelectObject(dc, mark);
    const int px = r.left + 15 + int(g.secondPassMaxX * 2.7);
    ::MoveToEx(dc, px, r.top + 3, nullptr);
    ::LineTo(dc, px, r.bottom - 3);
    ::SelectObject(dc, old);
    ::DeleteObject(mark);
    DrawBar(dc, m_barRect, g.secondPassMax);
  } else {
    DrawBar(dc, m_barRect, g.y[g.count - 1]);
  }
}

// ---- CIndexScanProgressDlg ---------------------------------------------------------

BEGIN_MESSAGE_MAP(CIndexScanProgressDlg, CScanProgressDlg)
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CIndexScanProgressDlg::CIndexScanProgressDlg(CWnd* parent, CWnd* indexWindow, int32_t thumbnailCrop)
    : CScanProgressDlg(IDD_INDEX_SCAN_PROGRESS, parent), m_indexWindow(indexWindow), m_thumbnailCrop(thumbnailCrop) {}

CIndexScanProgressDlg::~CIndexScanProgressDlg() { JoinWorker(); }

CIndexScanProgressDlg* CIndexScanProgressDlg::Running() { return RunningDialog<CIndexScanProgressDlg>::Get(); }

BOOL CIndexScanProgressDlg::OnInitDialog() {
  CProgressDlg::OnInitDialog();
  m_format = GetCurrentFilmFormat();
  m_frameCount = GetFrameCount(m_format);
  if (CScanner* scanner = GetCurrentScanner()) {
    // Without a scanner or a usable size the preview stays invalid, and OnCallback then skips the
    // picture part of each record.
    const SIZE size = GetPreferences().Word(kPrefScanPriority) ? scanner->GetMaxImageSizeB(m_format)
                                                               : scanner->GetMaxImageSizeC(m_format);
    if (size.cx > 0 && size.cy > 0) m_preview.Create(size, 24, nullptr, nullptr, RGB(0, 0, 0));
  }
  return FALSE;
}

void CIndexScanProgressDlg::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  CScanner* scanner = GetCurrentScanner();
  if (scanner) {
    // The holder status is read once the scanner is no longer busy, and before the worker is
    // started to use the scanner itself.
    scanner->WaitWhileBusy(1);
    m_holderStatus = scanner->GetHolderStatus();
  }
  if (show) StartWorker(&WorkerProc);
}

UINT CIndexScanProgressDlg::WorkerProc(LPVOID param) {
  auto* self = static_cast<CIndexScanProgressDlg*>(param);
  CScanner* scanner = GetCurrentScanner();
  CFrameSetting first;
  bool haveFrame = false;
  {
    // The setting is copied under the holder's lock and the lock released before the scanner is
    // called, so the long calls do not block others who need the frame list.
    FilmHolderLock lock;
    if (CFilmFrame* frame = GetFilmFrame(self->m_format, 0)) {
      first = frame->GetFrameSetting();
      haveFrame = true;
    }
  }
  if (!scanner || !haveFrame || !scanner->SetScanAreaFromFrame(first)) {
    self->m_cancelled = 1;
  } else {
    ResizeFrameListKeepNames(self->m_format, GetCurrentGlassOption(), GetCurrentFilmType(), -1,
                             CacheBitmaps::kKept);
    {
      FilmHolderLock lock;
      self->m_frameCount = GetFrameCount(self->m_format);
    }
    // One mark per frame, 0 until this scan has stored its picture. It is sized after the list has
    // its new length and before the scan starts, because OnCallback checks an index against
    // m_frameCount alone.
    self->m_renewed.assign(size_t(self->m_frameCount), 0);
    // Sent, not posted: the index shows the resized list before the first picture arrives for it.
    SendToMainWindow(kCmdReloadIndex);
    PostToMainWindow(kCmdCheckFilmColor);
    CFrameSetting setting = first;
    {
      FilmHolderLock lock;
      if (CFilmFrame* frame = GetFilmFrame(self->m_format, self->m_frameIndex)) setting = frame->GetFrameSetting();
    }
    if (!scanner->IndexScan(setting, &DialogCallback<CIndexScanProgressDlg>, FALSE)) self->m_cancelled = 1;
  }
  // Reached on failure as well; the dialog would otherwise stay open, waiting for m_finished.
  self->FinishWorker();
  return 0;
}

void CIndexScanProgressDlg::SendToIndexWindow() {
  if (m_indexWindow && m_indexWindow->m_hWnd) ::SendMessageA(m_indexWindow->m_hWnd, WM_COMMAND, kCmdIndexScanProgress, 0);
}

int32_t CIndexScanProgressDlg::OnCallback(int32_t abortFlag, const TVXStatusRecord& record) {
  // A cancel set between two records is answered here, before anything of the new record is shown
  // or stored.
  if (abortFlag || m_cancelled) return kCallbackCancel;
  Observe(*this, record);
  PostCancelEnabled(true);
  if (CScanner* scanner = GetCurrentScanner()) PostStatusText(scanner->GetStatusText(record, kActionTextIndex));
  // The count is the 1-based number of the frame in the holder; a count
  // outside the format's list names no frame of ours.
  const int32_t index = record.currentCount - 1;
  // A count of 1 is index 0; a count of 0 would give -1 and is turned away, like one beyond the
  // list.
  const bool frameKnown = index >= 0 && index < m_frameCount;
  if (record.hasData && record.reserved16 == 0 && m_preview.IsValid() && frameKnown) {
    m_frameIndex = index;
    CScanBlockLayout layout;
    MakeDeliveredBlockLayout(record, m_preview.GetSize(), layout);
    if (!CopyBlockToDib(layout, static_cast<const uint8_t*>(record.pixels), m_preview)) {
      ShowProgramMessage(kMsgInsufficientMemory);
    } else if (record.lastBlock) {
      // The frame's picture is whole: its thumbnail and its prescan, in
      // place of every picture of the frame kept from before.
      DeleteFrameCachePictures(m_format, index);
      m_renewed[size_t(index)] = 1;
      StoreIndexThumbnail(m_format, index, m_preview, m_thumbnailCrop);
      SendToIndexWindow();
      int32_t number = -1;
      {
        // The lock covers only the lookup of the number, not the saving that follows.
        FilmHolderLock lock;
        if (CFilmFrame* frame = GetFilmFrame(m_format, index)) number = frame->GetFrameNumber();
      }
      // A prescan that cannot be saved cancels the whole index scan; the code below then takes
      // back this frame's thumbnail.
      if (SavePrescanToCache(m_format, number, m_preview) == -1) m_cancelled = 1;
      FilmHolderLock lock;
      if (CFilmFrame* frame = GetFilmFrame(m_format, index)) {
        // A reference into the frame list, so the marks stay with the frame. The lock is therefore
        // held until the marks are set.
        CFrameSetting& setting = frame->GetFrameSetting();
        if (GetPreferences().Word(kPrefAutofocusAtScan) == 1) setting.m_focusDone = 1;
        CScanner* scanner = GetCurrentScanner();
        if (scanner && AutoExposureApplies(scanner->IsNegativeFilm(setting) != FALSE)) setting.m_exposureMeasured = 1;
      }
    }
  }
  // The one bitmap serves all frames; blackened after a last block, it carries nothing of this
  // frame into the next.
  if (record.lastBlock && m_preview.IsValid()) m_preview.Fill(0);
  // The flag is tested again because the user, or the failed save above, may have set it while
  // this record was handled.
  if (!m_cancelled) return kCallbackGoOn;
  if (m_cancelEnabled) {
    // The frame under way has no whole picture from this scan: one it
    // stored goes (its old one went before), one from before stays until
    // the main window knows whether the scan read any frame anew.
    if (frameKnown && m_renewed[size_t(index)]) {
      DeleteIndexThumbnailByNumber(m_format, index);
      m_renewed[size_t(index)] = 0;
    }
    SendToIndexWindow();
    PostCancelEnabled(false);
  }
  CString cancelled;
  cancelled.LoadString(IDS_CANCELLED);
  PostStatusText(cancelled);
  return kCallbackCancel;
}

// ---- CPrescanProgressDlg -----------------------------------------------------------

BEGIN_MESSAGE_MAP(CPrescanProgressDlg, CFocusGraphDlg)
  ON_WM_SHOWWINDOW()
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CPrescanProgressDlg::CPrescanProgressDlg(CWnd* parent, int32_t frameIndex, int32_t x, int32_t y, int32_t pointFocus,
                                         int32_t afterManualFocus)
    : CFocusGraphDlg(IDD_PRESCAN_PROGRESS, parent),
      m_frameIndex(frameIndex),
      m_x(x),
      m_y(y),
      m_pointFocus(pointFocus),
      m_afterManualFocus(afterManualFocus),
      m_storeWake(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

CPrescanProgressDlg::~CPrescanProgressDlg() {
  // The worker goes first, since it is the one that creates the store thread. FinishStores then
  // ends that thread when the worker was abandoned before its scan; after a scan there is nothing
  // left for it to do.
  JoinWorker();
  FinishStores();
}

CPrescanProgressDlg* CPrescanProgressDlg::Running() { return RunningDialog<CPrescanProgressDlg>::Get(); }

BOOL CPrescanProgressDlg::OnInitDialog() {
  CProgressDlg::OnInitDialog();
  m_format = GetCurrentFilmFormat();
  InitGraph();
  return FALSE;
}

// The preview bitmap (24 bits, the model's prescan size of the format) and
// the store thread, made by the worker while the dialog is made.
void CPrescanProgressDlg::PrepareWorker() {
  // Asks for the film format itself instead of using m_format, which OnInitDialog may not have set
  // yet on the other thread.
  if (CScanner* scanner = GetCurrentScanner()) {
    const SIZE size = scanner->GetMaxImageSizeB(GetCurrentFilmFormat());
    std::lock_guard<std::mutex> hold(m_previewLock);
    if (size.cx > 0 && size.cy > 0) m_preview.Create(size, 24, nullptr, nullptr, RGB(0, 0, 0));
  }
  // Started after the preview exists, because RunStores begins by making its own bitmap to the
  // preview's measure.
  m_storeThread = AfxBeginThread(&StoreProc, this, THREAD_PRIORITY_NORMAL);
}

void CPrescanProgressDlg::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (show) StartWorker(&WorkerProc);
}

void CPrescanProgressDlg::OnTimer(UINT_PTR id) {
  OnGraphTimer(id);
  CProgressDlg::OnTimer(id);
}

void CPrescanProgressDlg::OnDestroy() {
  if (m_cancelled && m_lastFrameNumber > 0) SendToMainWindow(kCmdReloadPreview);
  CProgressDlg::OnDestroy();
  KillTimer(kGraphTimer);
}

UINT CPrescanProgressDlg::WorkerProc(LPVOID param) {
  auto* self = static_cast<CPrescanProgressDlg*>(param);
  CScanner* scanner = GetCurrentScanner();
  // Copies the frame's setting under the lock and reports whether the frame exists, so the worker
  // never keeps a pointer into the list.
  auto frameSetting = [&](CFrameSetting& out) {
    FilmHolderLock lock;
    CFilmFrame* frame = GetFilmFrame(self->m_format, self->m_frameIndex);
    if (frame) out = frame->GetFrameSetting();
    return frame != nullptr;
  };
  CFrameSetting setting;
  if (!scanner || !frameSetting(setting)) {
    self->m_cancelled = 1;
  } else if (!scanner->RefreshStateAndReturn()) {
    self->m_cancelled = 1;
  } else if (!frameSetting(setting)) {
    // The frame was there before the scanner's state was refreshed and is gone after it, which is
    // why it is looked up twice.
    ShowProgramMessage(IDS_NO_SUCH_FRAME);
    self->m_cancelled = 1;
  } else {
    // Has to be set before the scan starts: the store thread files the preview in the cache under
    // this number.
    self->m_frameNumber = setting.m_frameNumber;
    PostToMainWindow(kCmdCheckFilmColor);
    ScanFocusRequest focus;
    focus.x = self->m_x;
    focus.y = self->m_y;
    focus.focusPoint = self->m_pointFocus ? TRUE : FALSE;
    focus.region = self->m_afterManualFocus ? TRUE : FALSE;
    const bool ok = scanner->Prescan(setting, focus, &DialogCallback<CPrescanProgressDlg>);
    // The last store (or the discard of a cancel) is done before the
    // dialog ends: the page shows what the cache holds.
    self->FinishStores();
    if (ok && !self->m_cancelled) {
      // The scan may have measured the exposure or focused: the frame keeps it.
      {
        FilmHolderLock lock;
        if (CFilmFrame* frame = GetFilmFrame(self->m_format, self->m_frameIndex)) {
          // Only the two flags are copied back, so anything else changed in the frame's setting
          // during the scan is kept.
          frame->GetFrameSetting().m_exposureMeasured = setting.m_exposureMeasured;
          frame->GetFrameSetting().m_focusDone = setting.m_focusDone;
        }
      }
      MarkMeasured(self->m_format, setting);
    } else {
      // A scan that failed by itself ends the dialog with IDCANCEL, just like one the user
      // stopped.
      self->m_cancelled = 1;
    }
  }
  self->FinishWorker();
  return 0;
}

UINT CPrescanProgressDlg::StoreProc(LPVOID param) {
  static_cast<CPrescanProgressDlg*>(param)->RunStores();
  return 0;
}

// A single slot holds the request, and the stronger one wins: a plain store after kStoreNow
// changes nothing, a kStoreNow replaces a plain store, and a discard is not replaced until the
// store thread has taken it.
void CPrescanProgressDlg::RequestStore(StoreRequest request) {
  {
    std::lock_guard<std::mutex> hold(m_storeLock);
    // A discard stands; a store asked at once stays at once.
    if (m_storeRequest == StoreRequest::kDiscard) return;
    if (request == StoreRequest::kStore && m_storeRequest == StoreRequest::kStoreNow) return;
    m_storeRequest = request;
  }
  // The event resets itself and stays set until someone waits, so a request made while the thread
  // is busy storing is not missed.
  SetEvent(m_storeWake.get());
}

void CPrescanProgressDlg::RunStores() {
  // The store's bitmap is made while the scanner prepares: a new bitmap of
  // the preview's size takes a page fault every 4 KB, which the first
  // (often the only) store would otherwise wait for.
  {
    std::lock_guard<std::mutex> hold(m_previewLock);
    PrepareStoredBitmap();
  }
  // Put one interval back, so that the first store does not have to wait.
  DWORD lastStore = ::GetTickCount() - kReloadIntervalMs;
  for (;;) {
    StoreRequest request;
    bool stop;
    {
      std::lock_guard<std::mutex> hold(m_storeLock);
      request = m_storeRequest;
      stop = m_storeStop;
    }
    // While blocks come the preview is stored at most once an interval;
    // the last block's store and a discard go at once.
    const DWORD since = ::GetTickCount() - lastStore;
    // When the dialog is finishing, a store still pending is not delayed any more.
    if (request == StoreRequest::kStore && !stop && since < kReloadIntervalMs) {
      WaitForSingleObject(m_storeWake.get(), kReloadIntervalMs - since);
      continue;
    }
    // The thread ends only with an empty slot, so a request made before the stop is still carried
    // out.
    if (request == StoreRequest::kNone) {
      if (stop) return;
      WaitForSingleObject(m_storeWake.get(), kWriterRoundMs);
      continue;
    }
    {
      // The slot may have changed since it was read. A newer store is covered by this one: its
      // block was copied into the preview before it was asked for, and the preview is copied only
      // after the slot is emptied. A discard that came meanwhile stays in the slot for the next
      // round.
      std::lock_guard<std::mutex> hold(m_storeLock);
      if (m_storeRequest != StoreRequest::kDiscard) m_storeRequest = StoreRequest::kNone;
      else if (request != StoreRequest::kDiscard) continue;  // a discard came meanwhile
      else m_storeRequest = StoreRequest::kNone;
    }
    // After a discard no store is made any more; one would bring the deleted cache entry back.
    if (m_discarded) continue;
    if (request == StoreRequest::kDiscard) {
      DiscardPreview();
      continue;
    }
    const bool stored = StorePreviewAndReload();
    // The interval counts from the end of a store: the thread is then
    // mostly free when the last block comes, and its store goes at once.
    lastStore = ::GetTickCount();
    if (!stored) {
      // The cache refused the preview (the store showed why): the scan is
      // cancelled and the partial entry goes.
      m_cancelled = 1;
      DiscardPreview();
    }
  }
}

// Call with m_previewLock held. An existing bitmap of the same size and depth is kept, so later
// stores only copy; false means that there is no preview to copy or no bitmap could be made.
bool CPrescanProgressDlg::PrepareStoredBitmap() {
  if (!m_preview.IsDibSection()) return false;
  const SIZE size = m_preview.GetSize();
  if (m_stored.IsDibSection() && m_stored.GetSize().cx == size.cx && m_stored.GetSize().cy == size.cy &&
      m_stored.GetBitCount() == m_preview.GetBitCount())
    return true;
  m_stored.DeleteObject();
  return m_stored.Create(size, m_preview.GetBitCount(), nullptr, nullptr, RGB(0, 0, 0)) != FALSE;
}

bool CPrescanProgressDlg::StorePreviewAndReload() {
  {
    // The copy is made under the lock, the slower saving outside it, so the callback can go on
    // adding blocks to m_preview while the cache is written.
    std::lock_guard<std::mutex> hold(m_previewLock);
    if (!PrepareStoredBitmap()) return false;
    std::memcpy(m_stored.GetBits(), m_preview.GetBits(),
                size_t(m_preview.GetStride()) * size_t(m_preview.GetSize().cy));
  }
  if (SavePrescanToCache(m_format, m_frameNumber, m_stored) == -1) return false;
  SendToMainWindow(kCmdReloadPreview);
  return true;
}

// Called on the store thread only, so a deletion cannot cross a store still being written.
void CPrescanProgressDlg::DiscardPreview() {
  m_discarded = true;
  DeletePrescanCacheByNumber(m_format, m_frameNumber);
  SendToMainWindow(kCmdReloadPreview);
}

void CPrescanProgressDlg::FinishStores() {
  // Called by the worker at the end of a scan and again by the destructor, where the thread is
  // usually gone.
  if (!m_storeThread) return;
  {
    std::lock_guard<std::mutex> hold(m_storeLock);
    m_storeStop = true;
  }
  SetEvent(m_storeWake.get());
  // The store thread sends the reload to the user-interface thread, which
  // runs the dialog's modal loop meanwhile (or has the dialog ended): the
  // wait is bounded by a store and a reload.
  m_storeThread.reset();
}

int32_t CPrescanProgressDlg::OnCallback(int32_t abortFlag, const TVXStatusRecord& record) {
  if (abortFlag || m_cancelled) return kCallbackCancel;
  Observe(*this, record);
  PostCancelEnabled(true);
  if (CScanner* scanner = GetCurrentScanner()) PostStatusText(scanner->GetStatusText(record, kActionTextPrescan));
  UpdateFocusGraph(record);
  m_lastFrameNumber = record.currentCount;
  // Records of the focusing state are left out because their data address leads to the focus
  // measure, not to picture lines.
  if (record.hasData && record.reserved16 == 0 && record.state != TVX_STATE_FOCUS && m_preview.IsValid()) {
    CScanBlockLayout layout;
    MakeDeliveredBlockLayout(record, m_preview.GetSize(), layout);
    bool copied;
    {
      std::lock_guard<std::mutex> hold(m_previewLock);
      copied = CopyBlockToDib(layout, static_cast<const uint8_t*>(record.pixels), m_preview) != FALSE;
    }
    // Asked after the block is in the preview and the lock is free; RunStores relies on this order
    // when it empties the slot.
    if (copied) RequestStore(record.lastBlock ? StoreRequest::kStoreNow : StoreRequest::kStore);
  }
  if (!m_cancelled) return kCallbackGoOn;
  if (m_cancelEnabled) {
    // Takes the partial preview out of the cache, through the store thread so that it comes after
    // any store under way.
    RequestStore(StoreRequest::kDiscard);
    PostCancelEnabled(false);
  }
  CString cancelled;
  cancelled.LoadString(IDS_CANCELLED);
  PostStatusText(cancelled);
  return kCallbackCancel;
}

// ---- CFinalScanProgressDlg ---------------------------------------------------------

BEGIN_MESSAGE_MAP(CFinalScanProgressDlg, CFocusGraphDlg)
  ON_WM_SHOWWINDOW()
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CFinalScanProgressDlg::CFinalScanProgressDlg(CWnd* parent, CBatchEntry& entry, CImageData& image, int32_t scanMode,
                                             int32_t pointFocus, int32_t afterManualFocus, int32_t x, int32_t y)
    : CFocusGraphDlg(IDD_FINAL_SCAN_PROGRESS, parent),
      m_entry(entry),
      m_image(image),
      m_scanMode(scanMode),
      m_pointFocus(pointFocus),
      m_afterManualFocus(afterManualFocus),
      m_x(x),
      m_y(y) {}

CFinalScanProgressDlg::~CFinalScanProgressDlg() {
  // The worker goes before the queue, because the callbacks running under it push blocks into the
  // queue.
  JoinWorker();
  m_queue.reset();
}

CFinalScanProgressDlg* CFinalScanProgressDlg::Running() { return RunningDialog<CFinalScanProgressDlg>::Get(); }

BOOL CFinalScanProgressDlg::OnInitDialog() {
  CProgressDlg::OnInitDialog();
  CScanner* scanner = GetCurrentScanner();
  const FilmFormatCode format = GetCurrentFilmFormat();
  // In scan mode 2 the frame's orientation is not looked up, and rotation and flips keep the
  // values they started with.
  if (m_scanMode != 2) {
    FilmHolderLock lock;
    const int index = FindFrameIndexByNumber(format, m_entry.m_setting.m_frameNumber);
    if (CFilmFrame* frame = GetFilmFrame(format, index)) frame->GetOrientation(m_rotation, m_flipH, m_flipV);
  }
  if (scanner) {
    m_scannedSize = scanner->GetRecordSizePair(m_entry.m_setting);
    m_outputSize = m_scannedSize;
    // A quarter turn swaps the sides: 3000 by 2000 as scanned becomes an image of 2000 by 3000.
    // Both sizes are kept, since blocks arrive in the scanned orientation.
    if (m_rotation == 90 || m_rotation == 270) std::swap(m_outputSize.cx, m_outputSize.cy);
    const bool sixteen = scanner->GetBitsPerChannel() == 16;
    const bool colour = scanner->IsColorFilm(m_entry.m_setting) != FALSE;
    m_imageType = colour ? (sixteen ? kImageRgb16 : kImageRgb8) : (sixteen ? 10 : 14);
    m_resolution = float(m_entry.m_setting.m_area.Geometry().outputResolution);
  }
  InitGraph();
  return FALSE;
}

// On the worker: making a store of a full-resolution image takes seconds on
// some systems, and the window answers meanwhile.
bool CFinalScanProgressDlg::CreateImage() {
  if (m_outputSize.cx <= 0 || m_outputSize.cy <= 0) return false;
  // The mapped store is tried first and the temporary file only when that fails. The queue is made
  // with the image, so the other methods test m_queue before using it.
  for (int32_t storage : {int32_t(CImageData::kMapped), int32_t(CImageData::kTemporaryFile)}) {
    if (m_image.Create(storage, m_outputSize, m_imageType, FALSE, nullptr, nullptr, m_resolution, m_resolution, 100,
                       FALSE)) {
      m_queue = std::make_unique<CScanBlockQueue>(&m_image, TRUE, kQueueLimit);
      return true;
    }
  }
  return false;
}

void CFinalScanProgressDlg::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (!show) return;
  RestorePosition();
  StartWorker(&WorkerProc);
}

void CFinalScanProgressDlg::OnTimer(UINT_PTR id) {
  OnGraphTimer(id);
  CProgressDlg::OnTimer(id);
}

BOOL CFinalScanProgressDlg::DestroyWindow() {
  SavePosition();
  return CFocusGraphDlg::DestroyWindow();
}

void CFinalScanProgressDlg::OnDestroy() {
  CProgressDlg::OnDestroy();
  KillTimer(kGraphTimer);
  // A window destroyed along with its owner does not come through DestroyWindow, so the position
  // is saved here too; the window still exists at this point.
  SavePosition();
}

void CFinalScanProgressDlg::MarkFrameMeasured() { MarkMeasured(GetCurrentFilmFormat(), m_entry.m_setting); }

UINT CFinalScanProgressDlg::WorkerProc(LPVOID param) {
  auto* self = static_cast<CFinalScanProgressDlg*>(param);
  CScanner* scanner = GetCurrentScanner();
  if (!self->CreateImage()) {
    // Neither store could hold the image: nothing is scanned.
    ShowProgramMessage(kMsgInsufficientMemory);
    self->m_cancelled = 1;
    self->FinishWorker();
    return 0;
  }
  if (!scanner || !scanner->SetScanMode(self->m_scanMode)) {
    self->m_cancelled = 1;
  } else {
    PostToMainWindow(kCmdCheckFilmColor);
    ScanFocusRequest focus;
    focus.x = self->m_x;
    focus.y = self->m_y;
    focus.focusPoint = self->m_pointFocus ? TRUE : FALSE;
    focus.region = self->m_afterManualFocus ? TRUE : FALSE;
    if (!scanner->FinalScan(self->m_entry.m_setting, focus, &DialogCallback<CFinalScanProgressDlg>)) {
      self->m_cancelled = 1;
      // Waits for the writer as well, so that after a failed scan nothing is still writing into
      // the caller's image.
      if (self->m_queue) self->m_queue->StopAndWait();
    }
  }
  // Runs after a failed or cancelled scan too: what the scanner had measured by then is marked all
  // the same.
  self->MarkFrameMeasured();
  self->FinishWorker();
  return 0;
}

int32_t CFinalScanProgressDlg::OnCallback(int32_t abortFlag, const TVXStatusRecord& record) {
  if (abortFlag || m_cancelled) return kCallbackCancel;
  Observe(*this, record);
  // While focusing, the percentage is the position in the focus range that the graph uses, so the
  // bar stays hidden.
  const bool showBar = record.percent != 0 && record.state != TVX_STATE_FOCUS;
  PostProgress(showBar, 100, record.percent);
  PostCancelEnabled(true);
  if (CScanner* scanner = GetCurrentScanner()) PostStatusText(scanner->GetStatusText(record, kActionTextFinal));
  UpdateFocusGraph(record);
  if (record.hasData && record.reserved16 == 0 && record.state != TVX_STATE_FOCUS && m_queue) {
    CScanBlockLayout layout;
    MakeDeliveredBlockLayout(record, m_scannedSize, layout);
    // The block's place is first worked out in the scanned size and then turned to fit the output
    // image. Flip comes before rotate, and the two cannot be swapped: with a quarter turn the
    // result would be a different picture.
    layout.Flip(m_flipH, m_flipV);
    layout.Rotate(m_rotation);
    // The size of the delivered block: 16 lines of 4000 pixels with 3 channels of 2 bytes make
    // 384000 bytes.
    const uint32_t bytes =
        uint32_t(record.lineCount) * record.bytesPerSample * record.channels * uint32_t(record.pixelsPerLine);
    m_queue->Push(layout, static_cast<const uint8_t*>(record.pixels), bytes, TRUE);
  }
  const bool lastOfScan = record.lastBlock && record.state == TVX_STATE_SCANNING;
  if (!lastOfScan) {
    // Blocks are written on another thread, so a failed write shows only here, with a later
    // record. It is then treated as a cancel, and the exchange keeps the message from appearing
    // twice.
    const bool copyFailed = ScanWriteErrorFlag() != 0;
    if (!m_cancelled && !copyFailed) return kCallbackGoOn;
    if (copyFailed && !m_memoryMessageShown.exchange(1)) ShowProgramMessage(kMsgInsufficientMemory);
    m_cancelled = 1;
    if (m_cancelEnabled) PostCancelEnabled(false);
    CString cancelled;
    cancelled.LoadString(IDS_CANCELLED);
    PostStatusText(cancelled);
    if (m_queue) m_queue->StopAndWait();
    return kCallbackCancel;
  }
  return WaitForWriter();
}

// Turns the progress bar over to the writing of the blocks still queued and keeps the scan from
// ending before they are written or the user cancels.
int32_t CFinalScanProgressDlg::WaitForWriter() {
  if (!m_queue) return kCallbackGoOn;
  m_queue->SetNoMoreInput();
  // Taken once as the bar's full length: with 4 blocks queued and 1 left, the bar stands at 3 of
  // 4. With none queued the range is still 1, so it is never empty.
  const int32_t queued = m_queue->GetCount();
  PostProgress(true, std::max(queued, 1), 0);
  // The library's thread waits here until the image is complete, so the
  // scan ends only with every block written.
  for (;;) {
    const DWORD result = m_queue->WaitForThread(kWriterRoundMs);
    if (result != WAIT_TIMEOUT) return kCallbackGoOn;
    PostProgress(true, std::max(queued, 1), queued - m_queue->GetCount());
    if (m_cancelled) return kCallbackCancel;
  }
}
