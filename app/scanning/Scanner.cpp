#include "Scanner.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

#include "Exceptions.h"
#include "FilmSelection.h"
#include "FilmGeometry.h"
#include "FrameSetting.h"
#include "ModelCapabilities.h"
#include "MonitorProfileCheck.h"
#include "Preferences.h"
#include "ScannerLibrary.h"
#include "ScannerMessages.h"
#include "ScopeGuards.h"
#include "TextUtilities.h"

namespace {

// Opening failures the user can put right (a door, a holder) and retry.
constexpr int32_t kRetryableOpenCodes[] = {TVX_ERR_DOOR_OPEN, TVX_ERR_APS_DOOR_OPEN,
                                           TVX_ERR_REMOVE_HOLDER, TVX_ERR_CLOSE_FRONT_DOOR,
                                           TVX_ERR_HOLDER};

// The models that set themselves up before they scan.
constexpr uint32_t kSelfSettingUpModels[] = {3, 4, 8, 9, 11, 12, 13};

template <typename T, size_t n>
bool Contains(const T (&list)[n], T value) {
  for (T item : list)
    if (item == value) return true;
  return false;
}

class CWaitForSetUp : public CScannerSetUpHandler {
public:
  void RunSetUp(CScanner& scanner) override { scanner.WaitUntilSetUp(); }
};

CWaitForSetUp g_defaultSetUp;
std::atomic<CScannerSetUpHandler*> g_setUp{&g_defaultSetUp};

// Sits between the library and the program's callback for one action: an
// exception of the callback must not unwind through the library's frames,
// so it is kept here and the action is cancelled instead.
struct GuardedCallback {
  GuardedCallback(TVXActionCallback c, intptr_t u) : callback(c), userValue(u) {}

  TVXActionCallback callback;
  intptr_t userValue;
  std::atomic<bool> failed{false};
  std::exception_ptr error;

  static int32_t TVX_CDECL Call(int32_t abortFlag, void* record, intptr_t self) {
    GuardedCallback& guard = *reinterpret_cast<GuardedCallback*>(self);
    if (guard.failed.load()) return TVX_CANCELLED;
    try {
      return guard.callback(abortFlag, record, guard.userValue);
    } catch (...) {
      // The library may call from more than one thread; the first keeps its
      // exception.
      if (!guard.failed.exchange(true)) guard.error = std::current_exception();
      return TVX_CANCELLED;
    }
  }
};

// The busy flag for the duration of one library call, also when the set-up
// handler throws.
class CBusyScope {
public:
  explicit CBusyScope(std::atomic<bool>& busy) : m_busy(busy) { m_busy = true; }
  ~CBusyScope() { m_busy = false; }
  CBusyScope(const CBusyScope&) = delete;
  CBusyScope& operator=(const CBusyScope&) = delete;

private:
  std::atomic<bool>& m_busy;
};

bool Elapsed(std::chrono::steady_clock::time_point since, DWORD limitMs) {
  return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(limitMs);
}

// The pause between two questions to a busy scanner. The user-interface
// thread waits here too (a tab switch, the timer's holder round, the eject):
// its windows keep painting and other threads' messages to them are served
// meanwhile, so that the program neither looks hung nor holds up a worker
// that reports to a window. Input and posted commands wait for the end of
// the pause: the caller is in the middle of a procedure of its own.
void PauseServingWindows(DWORD milliseconds) {
  using namespace std::chrono;
  const auto end = steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left = ceil<std::chrono::milliseconds>(end - steady_clock::now()).count();
    if (left <= 0) return;
    // A sent message wakes the wait and is served by the peek.
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(left), QS_SENDMESSAGE | QS_PAINT);
    MSG message;
    while (::PeekMessageA(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) ::DispatchMessageA(&message);
  }
}

}  // namespace

void SetScannerSetUpHandler(CScannerSetUpHandler* handler) {
  g_setUp = handler ? handler : &g_defaultSetUp;
}

CScanner::CScanner(int16_t index, const TVXScannerInfo& info)
    : CScanner(index, info, kRetryableOpenCodes, int(sizeof kRetryableOpenCodes / sizeof kRetryableOpenCodes[0])) {}

CScanner::CScanner(int16_t index, const TVXScannerInfo& info, const int32_t* retryCodes, int retryCodeCount)
    : m_info(info), m_index(index), m_host(ProgramHostCallbacks()) {
  const ScannerLibraryCalls& library = ScannerLibrary();
  const int32_t* const retryEnd = retryCodes + retryCodeCount;
  for (;;) {
    // A scanner switched on just now sets itself up before it answers: the
    // program waits for it rather than refusing to start.
    const auto start = std::chrono::steady_clock::now();
    int32_t result = library.newScanner(m_index, &m_host);
    while (result == TVX_SETTING_UP && !Elapsed(start, m_timing.pollLimitMs)) {
      PauseServingWindows(m_timing.pollPauseMs);
      result = library.newScanner(m_index, &m_host);
    }
    if (result == TVX_SUCCESS) break;
    if (std::find(retryCodes, retryEnd, result) == retryEnd) {
      ShowStartupScannerError(result, MB_OK);
      AfxThrowUserException();
    }
    if (ShowStartupScannerError(result, MB_OKCANCEL) == IDCANCEL) AfxThrowUserException();
  }
  library.getAvailableScanFunction(m_index, &m_scanFunctions);
  RefreshState();
}

CScanner::~CScanner() {
  if (&GetScanGeometryHost() == &m_geometryHost) SetScanGeometryHost(nullptr);
  if (ScannerLibrary().deleteScanner) ScannerLibrary().deleteScanner(m_index);
}

void CScanner::InstallGeometryHost() { SetScanGeometryHost(&m_geometryHost); }

// ---------------------------------------------------------------------------
// Actions
// ---------------------------------------------------------------------------

int32_t CScanner::RunAction(const TVXActionRecord& action) {
  Query(-1);  // the result is not looked at
  // A scanner that answered the last action busy and still reads busy is
  // handed no other: the library would wait two minutes for it on the
  // calling thread (a close, an exit, the page that asked for a preview)
  // and answer busy all the same.
  if (m_answeredBusy) return TVX_BUSY;
  TVXActionRecord guarded = action;
  GuardedCallback guard{action.callback, action.userValue};
  if (action.callback) {
    guarded.callback = &GuardedCallback::Call;
    guarded.userValue = reinterpret_cast<intptr_t>(&guard);
  }
  int32_t result;
  {
    CBusyScope busy(m_busy);
    result = ScannerLibrary().action(m_index, &guarded);
    if (result == TVX_SETUP_NEEDED) g_setUp.load()->RunSetUp(*this);
  }
  m_answeredBusy = result == TVX_BUSY;
  if (guard.error) std::rethrow_exception(guard.error);
  return result;
}

BOOL CScanner::Report(int32_t result) {
  if (result != TVX_SUCCESS) ShowScannerError(result);
  return result == TVX_SUCCESS ? TRUE : FALSE;
}

BOOL CScanner::ReportScan(int32_t result) {
  // A change found before an action starts is taken in its stride by the
  // library; one that ends a scan means the holder went while it was read.
  return Report(result == TVX_FILM_CHANGED ? TVX_ERR_NO_HOLDER : result);
}

int32_t CScanner::WaitUntilSetUp() {
  const TVXActionRecord setUp{TVX_ACTION_INITIALISE, nullptr, nullptr, 0};
  int32_t result = ScannerLibrary().action(m_index, &setUp);
  if (result != TVX_SUCCESS) {
    ShowScannerError(result);
    return result;
  }
  const auto start = std::chrono::steady_clock::now();
  result = Query(-1);
  while ((result == TVX_SETTING_UP || result == TVX_BUSY) && !Elapsed(start, m_timing.pollLimitMs)) {
    PauseServingWindows(m_timing.pollPauseMs);
    result = Query(-1);
  }
  return result;
}

BOOL CScanner::RewindFilm(TVXActionCallback callback) {
  int16_t position = 0;
  return Report(RunAction({TVX_ACTION_MOVE_TO_FRAME, &position, callback, 0}));
}

int32_t CScanner::EjectHolder() {
  const auto start = std::chrono::steady_clock::now();
  const bool busyBefore = m_answeredBusy;
  int32_t result = RunAction({TVX_ACTION_EJECT, nullptr, nullptr, 0});
  while (result == TVX_BUSY && !busyBefore && !Elapsed(start, m_timing.ejectRetryLimitMs)) {
    PauseServingWindows(m_timing.ejectRetryPauseMs);
    result = RunAction({TVX_ACTION_EJECT, nullptr, nullptr, 0});
  }
  Report(result);
  return result;
}

BOOL CScanner::MoveOpticsToLockPosition() {
  RefreshState();
  const int32_t result = RunAction({TVX_ACTION_LOCK_OPTICS, nullptr, nullptr, 0});
  RefreshState();
  return Report(result);
}

BOOL CScanner::CheckReady() {
  if (!Contains(kSelfSettingUpModels, GetScannerType())) return TRUE;
  const int32_t result = WaitUntilSetUp();
  return result == TVX_ERR_REMOVE_HOLDER || result == TVX_ERR_CLOSE_FRONT_DOOR ? FALSE : TRUE;
}

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

int32_t CScanner::Query(int32_t selector) {
  TVXStateRecord record = GetStateRecord();
  if (selector >= 0) record.holderState = selector;
  const int32_t result = ScannerLibrary().getState(m_index, &record);
  // A query that met a running action was not answered.
  if (result != TVX_BUSY) {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_state = record;
  }
  // Only an answer that tells the scanner's state ends the busy spell: a
  // failure that tells none (a status that could not be read) does not.
  if ((result == TVX_SUCCESS || result == TVX_FILM_CHANGED) && record.deviceState != TVX_STATE_BUSY)
    m_answeredBusy = false;
  return result;
}

TVXStateRecord CScanner::GetStateRecord() const {
  std::lock_guard<std::mutex> lock(m_stateLock);
  return m_state;
}

int32_t CScanner::RefreshState() {
  if (m_refreshThroughSlot)
    RefreshStateQuiet();
  else
    Query(TVX_STATE_SELECTOR_PLAIN);
  return 1;
}

BOOL CScanner::RefreshStateQuiet() {
  Query(TVX_STATE_SELECTOR_PLAIN);
  return TRUE;
}

BOOL CScanner::RefreshStateAndReturn() {
  RefreshState();
  return TRUE;
}

int32_t CScanner::GetState() {
  Query(TVX_STATE_SELECTOR_PLAIN);
  return GetStateRecord().deviceState;
}

int32_t CScanner::QueryState() { return Query(-1); }

int32_t CScanner::GetHolderFrameCount() {
  RefreshState();
  return GetStateRecord().frameCount;
}

int32_t CScanner::GetHolderStatus() {
  if (!m_busy) {
    WaitWhileBusy(TRUE);
    Query(TVX_STATE_SELECTOR_PLAIN);
  }
  const int32_t holder = GetStateRecord().holderState;
  return holder >= 1 && holder <= 5 ? holder : 0;
}

int32_t CScanner::WaitWhileBusy(BOOL wait) {
  if (m_busy) return GetStateRecord().deviceState;
  if (!wait) {
    Query(TVX_STATE_SELECTOR_PLAIN);
    return GetStateRecord().deviceState;
  }
  const auto start = std::chrono::steady_clock::now();
  int32_t result = Query(TVX_STATE_SELECTOR_PLAIN);
  if (result == TVX_SETUP_NEEDED && m_setUpBeforeWaiting) {
    g_setUp.load()->RunSetUp(*this);
    result = Query(TVX_STATE_SELECTOR_PLAIN);
  }
  while ((GetStateRecord().deviceState == TVX_STATE_BUSY || result == TVX_BUSY) && !m_answeredBusy &&
         !Elapsed(start, m_timing.pollLimitMs)) {
    PauseServingWindows(m_timing.pollPauseMs);
    result = Query(TVX_STATE_SELECTOR_PLAIN);
  }
  return GetStateRecord().deviceState;
}

BOOL CScanner::IsHolderChanged() {
  if (m_busy) return FALSE;
  return Query(TVX_STATE_SELECTOR_REPORT_CHANGE) == TVX_FILM_CHANGED ? TRUE : FALSE;
}

BOOL CScanner::SetScanAreaFromFrame(const CFrameSetting& frame) {
  // A working copy takes the current film selection; the scan area is built
  // afresh for each scan from that selection, so what lasts of this
  // operation is the fresh state record, and the caller's frame stays as it
  // is.
  try {
    CFrameSetting working(frame);
    working.m_area.SetFormatAndFilmType(GetCurrentFilmFormat(), GetCurrentGlassOption(), GetEffectiveFilmType());
    RefreshState();
    return TRUE;
  } catch (const CException&) {
    return FALSE;
  }
}

BOOL CScanner::SetScanMode(int32_t mode) {
  m_scanMode = mode;
  RefreshState();
  return TRUE;
}

FilmTypeCode CScanner::GetDetectedFilmType(BOOL refresh) {
  if (refresh) RefreshState();
  return FilmTypeOfKind(GetStateRecord().holderKind);
}

CString CScanner::GetStatusText(const TVXStatusRecord& record, int32_t actionCode) {
  if (actionCode == TVX_ACTION_PRESCAN) actionCode = m_prescanTextAction.load();
  return FormatScannerStatusText(record, actionCode, GetCurrentFilmFormat());
}

// ---------------------------------------------------------------------------
// Description and capabilities
// ---------------------------------------------------------------------------

CString CScanner::GetScannerName() { return FixedFieldText(m_info.displayName, sizeof m_info.displayName); }

int32_t CScanner::GetTargetId() { return m_info.targetId & 0xF; }

CString CScanner::GetRevisionText() { return FixedFieldText(m_info.revision, sizeof m_info.revision); }

uint32_t CScanner::GetScannerType() { return uint32_t(m_info.modelCode); }

int32_t CScanner::GetBitsPerChannel() {
  const int32_t depth = GetScanOptions().colourDepth;
  return depth == 1 || depth == 2 ? 16 : 8;
}

ScanOptions CScanner::GetScanOptions() { return MainScanOptions(GetPreferences()); }

uint16_t CScanner::PreviewInputResolution(FilmFormatCode format) { return PreviewBaseResolution(format); }

bool CScanner::IsHalfSizePreview() { return GetPreferences().Word(kPrefSmallPrescan) != 0; }

int32_t CScanner::HalveForModel(int32_t value) { return HalveForHighResType(GetScannerType(), value); }

int32_t CScanner::DoubleForModel(int32_t value) { return DoubleForHighResType(GetScannerType(), value); }

BOOL CScanner::CheckIccProfile(const char* path) { return Report(CheckIccProfileFile(path)); }

BOOL CScanner::FormatHasFrameStrip(FilmFormatCode format) {
  if (format == kFormatAps) return TRUE;
  return format == kFormat35mm && GetModelCapabilities().words.stripHolderMultiFrame == 1;
}

BOOL CScanner::CurrentFormatHasFrameStrip() { return FormatHasFrameStrip(GetCurrentFilmFormat()); }

BOOL CScanner::CurrentFormatHasFrameList() {
  return CurrentFormatHasFrameStrip() || GetCurrentFilmFormat() == kFormatSlideFeeder;
}

// ---------------------------------------------------------------------------
// Scan-area host
// ---------------------------------------------------------------------------

uint32_t CScanner::CGeometryHost::GetScannerType() { return m_scanner.GetScannerType(); }

void CScanner::CGeometryHost::GetPreviewGeometry(FilmFormatCode format, CScanArea& area) {
  m_scanner.GetPreviewGeometry(format, area);
}

int16_t CScanner::CGeometryHost::ComputeFrameGeometry(CFrameSetting& frame) {
  return m_scanner.ComputeFrameGeometry(frame);
}

void CScanner::CGeometryHost::ComputeOutputGeometry(CFrameSetting& frame) {
  m_scanner.ComputeOutputGeometry(frame);
}

void CScanner::CGeometryHost::ComputePreviewGeometry(CFrameSetting& frame) {
  m_scanner.ComputePreviewGeometry(frame);
}

FilmTypeCode CScanner::CGeometryHost::GetDetectedFilmType() { return m_scanner.GetDetectedFilmType(FALSE); }

bool CScanner::CGeometryHost::IsZoomPreviewEnabled() {
  return GetModelCapabilities().words.zoomPreview == 1;
}
