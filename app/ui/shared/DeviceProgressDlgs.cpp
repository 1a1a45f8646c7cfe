/*
 * Keeps the program's window alive while the scanner focuses, locks its optics, rewinds film or
 * sets itself up. A dialog starts one worker thread when it is first shown; the worker makes the
 * blocking scanner call, raises m_cancelled where a failure matters and sets m_finished last. The
 * window answers the user by changing flags and values that the worker's side picks up. In a
 * manual focus the library's callback carries the scroll position out and the sharpness back,
 * while the rewind's callback reports nothing but a cancel. A dialog must not lose its members
 * before its worker has ended.
 */
#include "DeviceProgressDlgs.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "CDC.h"
#include "DataExchange.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "ScannerDiscovery.h"
#include "ScannerMessages.h"
#include "SharedDialogs_res.h"

namespace {

// Pixels. The inside starts 3 in from the edges and the bar another 3 in from top and bottom, so a
// control 20 high has a bar 8 high.
constexpr int kMeterInset = 3;
constexpr int kMeterStrip = 3;
// The measure that fills the whole width; larger ones are drawn as this.
constexpr int kMeterFull = 100;

// Scanner types whose focus range is that of the focus dial.
constexpr uint32_t kDialModels[] = {11, 13};
// Half the span: the position runs from -168 to 168 on the dial models and from -200 to 200 on the
// others.
constexpr int kDialRange = 168;
constexpr int kPlainRange = 200;

// The scroll bar's steps by WM_HSCROLL code.
struct ScrollStep {
  UINT code;
  int step;
};
// Relative moves; the ends and the thumb are handled in ScrollTarget.
const ScrollStep kScrollSteps[] = {
    {SB_LINELEFT, -1}, {SB_LINERIGHT, 1}, {SB_PAGELEFT, -4}, {SB_PAGERIGHT, 4}};

// Plain data that the set-up worker reads, so it is to be set before the dialog runs.
CSettingUpProgressDlg::Timing g_setUpTiming;
std::atomic<CRewindProgressDlg*> g_runningRewind{nullptr};

bool IsDialModel(uint32_t type) { return std::find(std::begin(kDialModels), std::end(kDialModels), type) != std::end(kDialModels); }

}  // namespace

// ---- Focus meter --------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFocusMeter, CStatic)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CFocusMeter::SetMeasures(int32_t current, int32_t largest) {
  // Called from the focus worker as well as the window's thread. The two stores are separate, so a
  // paint may catch one new and one old value; the Invalidate that follows puts that right.
  m_current = current;
  m_largest = largest;
  if (m_hWnd) Invalidate(FALSE);  // painted by the window's own thread
}

void CFocusMeter::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  dc.Draw3dRect(&r, RGB(0, 0, 0), RGB(255, 255, 255));
  CRect inside = r;
  inside.DeflateRect(kMeterInset, kMeterInset);
  // Wipes the previous bar. The erase handler does nothing, so without this a falling measure
  // would leave its old black part standing.
  dc.FillSolidRect(&inside, face);
  CRect bar = inside;
  bar.DeflateRect(0, kMeterStrip);
  if (bar.Width() <= 0 || bar.Height() <= 0) return;
  const int w = bar.Width();
  // With a bar 200 wide, a current measure of 30 and a best of 70, black covers 0 to 60, white 60
  // to 140, and the rest keeps the button colour. Clamping keeps a measure outside 0 to 100 from
  // drawing outside the bar.
  const int32_t current = std::clamp<int32_t>(m_current, 0, kMeterFull);
  const int32_t largest = std::clamp<int32_t>(m_largest, 0, kMeterFull);
  const int currentEnd = bar.left + w * current / kMeterFull;
  const int largestEnd = bar.left + w * largest / kMeterFull;
  dc.FillSolidRect(bar.left, bar.top, currentEnd - bar.left, bar.Height(), RGB(0, 0, 0));
  if (current < largest)
    dc.FillSolidRect(currentEnd, bar.top, largestEnd - currentEnd, bar.Height(), RGB(255, 255, 255));
  // The strips above and below keep the best measure in sight.
  dc.FillSolidRect(inside.left, inside.top, largestEnd - inside.left, kMeterStrip, RGB(255, 255, 255));
  dc.FillSolidRect(inside.left, inside.bottom - kMeterStrip, largestEnd - inside.left, kMeterStrip,
                   RGB(255, 255, 255));
}

// ---- Manual focus ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(CManualFocusDlg, CProgressDlg)
  ON_WM_SHOWWINDOW()
  ON_WM_HSCROLL()
  ON_WM_CLOSE()
END_MESSAGE_MAP()

CManualFocusDlg::CManualFocusDlg(CWnd* parent, CFrameSetting& setting, int32_t x, int32_t y)
    : CProgressDlg(IDD_MANUAL_FOCUS, parent), m_x(x), m_y(y), m_setting(setting) {
  // The run works on this copy, so the caller's setting stays as it was unless OnOK writes it
  // back.
  m_copy.CopyFrom(setting);
}

CManualFocusDlg::~CManualFocusDlg() {
  // A run whose dialog went without OK or Cancel must still end: the
  // library measures until the callback says so.
  m_cancelled = 1;
  // After the flag, since the worker leaves the library's focus loop through the callback that
  // reads it.
  m_worker.reset();
}

// A page right from 198 in a range of -200 to 200 gives 202, which is cut to 200. A code that
// matches nothing, such as SB_ENDSCROLL, keeps the current position.
int CManualFocusDlg::ScrollTarget(UINT code, int current, int thumb, int minimum, int maximum) {
  int target = current;
  for (const ScrollStep& s : kScrollSteps)
    if (s.code == code) target = current + s.step;
  if (code == SB_THUMBPOSITION || code == SB_THUMBTRACK) target = thumb;
  if (code == SB_LEFT) target = 0;
  if (code == SB_RIGHT) target = maximum;
  return std::clamp(target, minimum, maximum);
}

void CManualFocusDlg::DoDataExchange(CDataExchange* dx) {
  CProgressDlg::DoDataExchange(dx);
  DDX_Control(dx, IDC_FOCUS_DIAL_TEXT, m_dialText);
  DDX_Control(dx, IDC_FOCUS_METER, m_meter);
  DDX_Control(dx, IDC_FOCUS_SCROLL, m_scroll);
  DDX_Check(dx, IDC_FOCUS_PRESCAN, m_prescanCheck);
}

BOOL CManualFocusDlg::OnInitDialog() {
  CProgressDlg::OnInitDialog();
  const CPreferences& p = GetPreferences();
  int range = kPlainRange;
  bool dial = false;
  if (IsDialModel(GetCurrentScannerType())) {
    range = kDialRange;
    // A dial model still gets the scroll bar unless the preference word is 1; its range is 168
    // either way.
    dial = p.Word(kPrefManualFocusDial) == 1;
  }
  m_scroll.ShowWindow(dial ? SW_HIDE : SW_SHOW);
  m_dialText.ShowWindow(dial ? SW_SHOW : SW_HIDE);
  if (dial) {
    CString text;
    text.LoadString(IDS_FOCUS_DIAL);
    m_dialText.SetWindowText(text.c_str());
  }
  m_scroll.SetScrollRange(-range, range, FALSE);
  // A stored position may lie outside this model's range: 190 becomes 168 on a dial model.
  m_position = std::clamp<int>(m_copy.m_manualFocusPosition, -range, range);
  m_scroll.SetScrollPos(m_position);
  m_largest = m_current = 0;
  m_meter.SetMeasures(0, 0);
  m_prescanCheck = p.Word(kPrefPrescanAfterManualFocus);
  UpdateData(FALSE);
  return FALSE;
}

void CManualFocusDlg::OnShowWindow(BOOL show, UINT status) {
  CProgressDlg::OnShowWindow(show, status);
  // The window can be shown more than once, but a second worker must not start. Waiting for the
  // first showing also means that OnInitDialog has set the position the callback will read.
  if (show && !m_worker) m_worker = AfxBeginThread(&CManualFocusDlg::Worker, this);
}

void CManualFocusDlg::OnHScroll(UINT code, UINT position, HWND scrollBar) {
  if (scrollBar != m_scroll.m_hWnd) return;
  int minimum = 0, maximum = 0;
  m_scroll.GetScrollRange(&minimum, &maximum);
  // The thumb position arrives as an unsigned 16-bit value: -50 comes as 65486, and the cast
  // through int16_t restores the sign.
  m_position = ScrollTarget(code, m_scroll.GetScrollPos(), int(int16_t(position)), minimum, maximum);
  m_scroll.SetScrollPos(m_position);
}

// Does not close the dialog. It stores the result and leaves m_okPressed for the callback, which
// tells the library at its next round that the focus is done; the worker then finishes.
void CManualFocusDlg::OnOK() {
  // A second press while the library is still in its round changes nothing.
  if (m_okPressed.exchange(1)) return;
  m_copy.m_manualFocusPosition = int16_t(m_position.load());
  m_setting.CopyFrom(m_copy);
  m_setting.m_focusDone = 1;
  // Fetches the check box into m_prescanCheck before that is stored as the preference.
  UpdateData(TRUE);
  GetPreferences().Word(kPrefPrescanAfterManualFocus) = m_prescanCheck;
  EnableDlgItem(IDOK, FALSE);
}

// Raises the flag without destroying the window, which the worker's callback still uses.
void CManualFocusDlg::OnClose() { m_cancelled = 1; }

UINT CManualFocusDlg::Worker(LPVOID param) {
  auto* self = static_cast<CManualFocusDlg*>(param);
  CScanner* scanner = GetCurrentScanner();
  BOOL focused = FALSE;
  if (scanner) {
    focused = scanner->ManualFocus(self->m_copy, self->m_x, self->m_y, &CManualFocusDlg::Callback,
                                   reinterpret_cast<intptr_t>(self));
    scanner->WaitWhileBusy(1);
  }
  // No scanner counts as a failed focus too. Set before m_finished, so that the outcome is in
  // place when the dialog is ended.
  if (!focused) self->m_cancelled = 1;
  self->m_finished = 1;
  return 0;
}

// Runs on the worker thread. The record goes both ways: it brings the measured sharpness and takes
// back the next lens position. Returning 0 goes on, or ends the run normally if done is set;
// TVX_CANCELLED breaks it off.
int32_t TVX_CDECL CManualFocusDlg::Callback(int32_t abortFlag, void* record, intptr_t param) {
  auto* self = reinterpret_cast<CManualFocusDlg*>(param);
  if (abortFlag) return TVX_CANCELLED;
  auto* focus = static_cast<TVXFocusRecord*>(record);
  if (!focus) return 0;
  // The first round ignores both flags, so the library receives the starting position even if OK
  // or Cancel came early. Later on, a cancel wins over an OK.
  if (!self->m_firstRound) {
    if (self->m_cancelled) return TVX_CANCELLED;
    if (self->m_okPressed) {
      focus->done = 1;
      return 0;
    }
  }
  self->m_firstRound = 0;
  focus->position = int16_t(self->m_position.load());
  focus->done = 0;
  self->m_current = focus->sharpness;
  // Rises but does not fall during a run: measures of 40, 75 and 60 leave 75, drawn as black up to
  // 60 and white from there to 75.
  self->m_largest = std::max<int32_t>(self->m_largest, focus->sharpness);
  self->m_meter.SetMeasures(self->m_current, self->m_largest);
  return 0;
}

// ---- Text-only dialogs ----------------------------------------------------------

BEGIN_MESSAGE_MAP(CMessageProgressDlg, CProgressDlg)
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CMessageProgressDlg::CMessageProgressDlg(CWnd* parent, UINT textId)
    : CProgressDlg(IDD_MESSAGE_PROGRESS, parent) {
  m_text.LoadString(textId);
}

CMessageProgressDlg::~CMessageProgressDlg() { m_worker.reset(); }

void CMessageProgressDlg::DoDataExchange(CDataExchange* dx) {
  CProgressDlg::DoDataExchange(dx);
  DDX_Text(dx, IDC_PROGRESS_STATUS, m_text);
}

BOOL CMessageProgressDlg::PreTranslateMessage(MSG* msg) {
  // Enter and Escape go to the control without the dialog's processing.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return FALSE;
  return CProgressDlg::PreTranslateMessage(msg);
}

void CMessageProgressDlg::OnShowWindow(BOOL show, UINT status) {
  CProgressDlg::OnShowWindow(show, status);
  if (show && !m_worker) m_worker = AfxBeginThread(&CMessageProgressDlg::Worker, this);
}

// Work reports failure through m_cancelled, so m_finished may be set only after it returns.
UINT CMessageProgressDlg::Worker(LPVOID param) {
  auto* self = static_cast<CMessageProgressDlg*>(param);
  self->Work();
  self->m_finished = 1;
  return 0;
}

COpticsLockProgressDlg::COpticsLockProgressDlg(CWnd* parent) : CMessageProgressDlg(parent, IDS_MOVING_OPTICS) {}

void COpticsLockProgressDlg::Work() {
  // The scanner object shows its own errors; a move that failed ends the
  // dialog with IDCANCEL, so that nobody is told to turn off a scanner whose
  // optics are not locked.
  CScanner* scanner = GetCurrentScanner();
  if (!scanner || !scanner->MoveOpticsToLockPosition()) m_cancelled = 1;
}

CSettingUpProgressDlg::CSettingUpProgressDlg(CWnd* parent) : CMessageProgressDlg(parent, IDS_SETTING_UP_TEXT) {
  HideOtherOpenDialogs();
}

void CSettingUpProgressDlg::SetTiming(const Timing& timing) { g_setUpTiming = timing; }

// Without a scanner there is nothing to wait for, and the dialog ends uncancelled.
void CSettingUpProgressDlg::Work() {
  CScanner* scanner = GetCurrentScanner();
  if (!scanner) return;
  const Timing timing = g_setUpTiming;
  // A steady clock, so that a change of the system time neither shortens nor stretches the wait.
  const auto start = std::chrono::steady_clock::now();
  const auto limit = std::chrono::milliseconds(timing.limitMs);
  // The scanner answers at once while its door is open or a holder is in
  // it; the wait asks again at a walking pace and gives up in the end.
  CShowOnceSink once;
  // Asks before looking at the limit, so even a limit of 0 gives one try. The default timing
  // allows about 121 tries, at 0, 1 and so on up to 120 seconds.
  for (;;) {
    if (scanner->CheckReady()) {
      // CheckReady can also end the wait because the scanner is gone; the state tells that from
      // success.
      if (scanner->QueryState() == TVX_ERR_NO_SCANNER) m_cancelled = 1;
      return;
    }
    if (std::chrono::steady_clock::now() - start >= limit) {
      m_cancelled = 1;
      return;
    }
    ::Sleep(timing.pauseMs);
  }
}

// ---- Rewind ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CRewindProgressDlg, CProgressDlg)
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CRewindProgressDlg::CRewindProgressDlg(CWnd* parent, const CFrameSetting& setting)
    : CProgressDlg(IDD_REWIND_PROGRESS, parent) {
  m_setting.CopyFrom(setting);
  // Registered before the worker can start, so the callback finds its dialog from the first call.
  g_runningRewind = this;
}

CRewindProgressDlg::~CRewindProgressDlg() {
  // The order matters: the flag asks the rewind to stop, the worker is waited for, and the pointer
  // goes last because the callback needs it to see the flag.
  m_cancelled = 1;
  m_worker.reset();
  CRewindProgressDlg* self = this;
  // Clears the pointer only if it is still this dialog's; a later dialog's registration stays.
  g_runningRewind.compare_exchange_strong(self, nullptr);
}

void CRewindProgressDlg::DoDataExchange(CDataExchange* dx) {
  CProgressDlg::DoDataExchange(dx);
  DDX_Control(dx, IDCANCEL, m_cancel);
}

void CRewindProgressDlg::OnShowWindow(BOOL show, UINT status) {
  CProgressDlg::OnShowWindow(show, status);
  SetStatusText(IDS_REWINDING);
  if (show && !m_worker) m_worker = AfxBeginThread(&CRewindProgressDlg::Worker, this);
}

UINT CRewindProgressDlg::Worker(LPVOID param) {
  auto* self = static_cast<CRewindProgressDlg*>(param);
  if (CScanner* scanner = GetCurrentScanner()) scanner->RewindFilm(&CRewindProgressDlg::Callback);
  self->m_finished = 1;
  return 0;
}

int32_t TVX_CDECL CRewindProgressDlg::Callback(int32_t, void*, intptr_t) {
  // Without a registered dialog the rewind simply goes on.
  const CRewindProgressDlg* dialog = g_runningRewind;
  return dialog && dialog->m_cancelled ? TVX_CANCELLED : 0;
}

// ---- The scanner object's set-up ------------------------------------------------

void CSettingUpDialogHandler::RunSetUp(CScanner&) {
  // The outcome is not passed back; the call returns once the dialog has ended.
  CSettingUpProgressDlg dialog(AfxGetMainWnd());
  dialog.RunModal();
}

void UseSettingUpDialog(bool use) {
  // Static, so the pointer given to the scanner object stays valid after this function returns.
  static CSettingUpDialogHandler handler;
  SetScannerSetUpHandler(use ? &handler : nullptr);
}
