#include "LauncherDlg.h"

#include <cstring>

#include "BatchNaming.h"
#include "BatchQueue.h"
#include "CorrectionJobStore.h"
#include "DeviceProgressDlgs.h"
#include "FrameCache.h"
#include "LauncherBatch.h"
#include "LauncherProgress.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "LauncherFilmFrame.h"
#include "LauncherPreferences.h"
#include "LauncherScanner.h"
#include "CFileDialog.h"
#include "QS_Varo88_2_Launcher_res.h"
#include "ScannerBase.h"
#include "ScannerDiscovery.h"
#include "SaveTarget.h"
#include "ScannerMessages.h"
#include "ToneEngine.h"

namespace {

// The device state of a busy scanner.
constexpr int32_t kDeviceBusy = 8;

// A box of the launcher with the application's title.
int ShowLauncherBox(HWND owner, const CString& text) {
  CString caption;
  caption.LoadString(MainProgramMessageTable().captionId);
  return GetMessageSink().Show(owner, text.c_str(), caption.c_str(), MB_OK);
}

// The seven bitmap buttons: id, up, down, focus, disabled bitmaps and the
// pixel rectangle they are moved to.
struct ButtonPlace {
  int id;
  UINT up, down, focus, disabled;
  int x, y, width, height;
};
constexpr ButtonPlace kButtons[7] = {
    {IDC_LAUNCHER_START_MAIN, IDB_MAIN_UP, IDB_MAIN_DOWN, IDB_MAIN_FOCUS, 0, 328, 23, 289, 67},
    {IDC_LAUNCHER_START_EASY, IDB_EASY_UP, IDB_EASY_DOWN, IDB_EASY_FOCUS, 0, 328, 100, 289, 67},
    {IDC_LAUNCHER_BATCH_SCAN, IDB_BATCH_UP, IDB_BATCH_DOWN, IDB_BATCH_FOCUS, 0, 328, 176, 289, 67},
    {IDC_LAUNCHER_START_OTHER, IDB_OTHER_UP, IDB_OTHER_DOWN, IDB_OTHER_FOCUS, IDB_OTHER_DISABLED, 328, 253, 289, 67},
    {IDC_LAUNCHER_BATCH_SETTINGS, IDB_SETTINGS_UP, IDB_SETTINGS_DOWN, IDB_SETTINGS_FOCUS, 0, 23, 196, 287, 31},
    {IDC_LAUNCHER_BROWSE, IDB_BROWSE_UP, IDB_BROWSE_DOWN, IDB_BROWSE_FOCUS, 0, 23, 273, 68, 29},
    {IDCANCEL, IDB_CLOSE_UP, IDB_CLOSE_DOWN, IDB_CLOSE_FOCUS, 0, 474, 415, 142, 28},
};

// The order in which Enter goes to the first button that reports a state.
constexpr int kEnterOrder[7] = {IDC_LAUNCHER_START_MAIN,     IDC_LAUNCHER_START_EASY, IDC_LAUNCHER_BATCH_SCAN,
                                IDC_LAUNCHER_START_OTHER,    IDC_LAUNCHER_BROWSE,     IDC_LAUNCHER_BATCH_SETTINGS,
                                IDCANCEL};

// The scanner is given a short while to finish what it is doing before its
// library goes. One that stays busy is not waited for longer: the wait runs
// on the window's thread, and the user's close of the launcher would wait
// behind it (the scanner's own wait limit is minutes).
constexpr DWORD kSettleLimitMs = 10000;

void SettleScannerAndUnloadLibrary() {
  if (CScanner* scanner = GetCurrentScanner()) {
    ScannerTiming settle;
    settle.pollLimitMs = kSettleLimitMs;
    scanner->SetTiming(settle);
    scanner->WaitWhileBusy(TRUE);
  }
  DeleteScannersAndUnloadLibrary();
}

}  // namespace

// ---- The set-up wait window ----

BEGIN_MESSAGE_MAP(CLauncherSetupDlg, CDialog)
  ON_WM_SHOWWINDOW()
  ON_WM_TIMER()
  ON_WM_PAINT()
END_MESSAGE_MAP()

CLauncherSetupDlg::CLauncherSetupDlg(OpenScanners open)
    : CDialog(IDD_LAUNCHER_SETUP), m_open(open ? open : &launcher::OpenScannersOfThisModel) {}

CLauncherSetupDlg::~CLauncherSetupDlg() = default;  // joins the worker

int CLauncherSetupDlg::NoJob() { return 1; }

std::unique_ptr<CWnd> CLauncherSetupDlg::ShowWhileDataFolderPrepares() {
  auto window = std::make_unique<CLauncherSetupDlg>(&CLauncherSetupDlg::NoJob);
  if (!window->Create(IDD_LAUNCHER_SETUP, nullptr)) return nullptr;
  window->ShowWindow(SW_SHOW);
  window->UpdateWindow();
  return window;
}

BOOL CLauncherSetupDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_text.LoadString(IDS_LAUNCHER_SETTING_UP);
  m_paintedText = m_text;
  ::SetDlgItemTextA(m_hWnd, IDC_LAUNCHER_TEXT, m_text.c_str());
  if (m_open != &CLauncherSetupDlg::NoJob) SetTimer(1, 300);
  return TRUE;
}

void CLauncherSetupDlg::OnShowWindow(BOOL show, UINT status) {
  CWnd::OnShowWindow(show, status);
  if (show && !m_worker && m_open != &CLauncherSetupDlg::NoJob)
    m_worker = AfxBeginThread(&CLauncherSetupDlg::Worker, this, THREAD_PRIORITY_NORMAL);
}

UINT CLauncherSetupDlg::Worker(LPVOID param) {
  auto* self = static_cast<CLauncherSetupDlg*>(param);
  if (!self->m_open()) {
    DeleteScannersAndUnloadLibrary();
    ::InterlockedExchange(&self->m_failed, 1);
  }
  ::InterlockedExchange(&self->m_running, 0);
  return 0;
}

void CLauncherSetupDlg::OnTimer(UINT_PTR id) {
  if (id == 1 && ::InterlockedCompareExchange(&m_running, 0, 0) == 0) {
    KillTimer(1);
    EndDialog(int(m_failed));
  }
}

void CLauncherSetupDlg::OnCancel() {
  if (::InterlockedCompareExchange(&m_running, 0, 0) != 0) return;
  CDialog::OnCancel();
}

void CLauncherSetupDlg::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  HWND picture = GetDlgItemHandle(IDC_LAUNCHER_SETUP_PICTURE);
  if (picture && !::IsWindowVisible(picture)) {
    auto bitmap = reinterpret_cast<HBITMAP>(::SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
    if (bitmap) {
      BITMAP info = {};
      ::GetObjectA(bitmap, sizeof info, &info);
      HDC memory = ::CreateCompatibleDC(dc);
      HGDIOBJ old = ::SelectObject(memory, bitmap);
      ::BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
      ::SelectObject(memory, old);
      ::DeleteDC(memory);
    }
  }
  HWND text = GetDlgItemHandle(IDC_LAUNCHER_TEXT);
  if (!m_paintedText.IsEmpty() && text) {
    RECT rect;
    ::GetWindowRect(text, &rect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::DrawTextA(dc, m_paintedText.c_str(), -1, &rect, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
    if (oldFont) ::SelectObject(dc, oldFont);
  }
  ::EndPaint(m_hWnd, &paint);
}

// ---- The holder prompt ----

BEGIN_MESSAGE_MAP(CBatchHolderPromptDlg, CDialog)
  ON_WM_TIMER()
  ON_BN_CLICKED(IDC_HOLDER_PROMPT_CANCEL, OnCancelButton)
END_MESSAGE_MAP()

CBatchHolderPromptDlg::CBatchHolderPromptDlg(CScannerBase* scanner)
    : CDialog(IDD_BATCH_HOLDER_PROMPT), m_scanner(scanner) {}

int32_t CBatchHolderPromptDlg::IdleHolderStatus() {
  if (!m_scanner) return 0;
  // The scanner's own wait: a scanner that asks to be set up is set up
  // behind the setting-up window first; while it is busy this thread keeps
  // painting and answering; the wait ends at the scanner's bound.
  if (m_scanner->WaitWhileBusy(TRUE) == kDeviceBusy) return -1;
  return m_scanner->GetHolderStatus();
}

BOOL CBatchHolderPromptDlg::OnInitDialog() {
  const int32_t status = IdleHolderStatus();
  if (status == -1) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  if (status == 1 || status == 2) {
    EndDialog(IDOK);
    return TRUE;
  }
  CDialog::OnInitDialog();
  SetTimer(1, 1000);
  m_text.LoadString(IDS_LAUNCHER_SET_HOLDER);
  UpdateData(FALSE);
  return TRUE;
}

void CBatchHolderPromptDlg::DoDataExchange(CDataExchange* dx) { DDX_Text(dx, IDC_LAUNCHER_TEXT, m_text); }

void CBatchHolderPromptDlg::OnTimer(UINT_PTR id) {
  if (id != 1) return;
  // The setting-up window's own message loop would run this again in the
  // middle of the wait: the timer rests while the scanner is asked.
  KillTimer(1);
  const int32_t status = IdleHolderStatus();
  if (status == 0) {
    SetTimer(1, 1000);
    return;
  }
  EndDialog(status == -1 ? IDCANCEL : IDOK);
}

void CBatchHolderPromptDlg::OnCancelButton() { EndDialog(IDCANCEL); }

// ---- The launcher window ----

// Sets the busy flag for its life, putting back what was there.
class CLauncherDlg::BusyScope {
public:
  explicit BusyScope(CLauncherDlg& window) : m_window(window), m_was(window.m_busy) { window.m_busy = 1; }
  ~BusyScope() { m_window.m_busy = m_was; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

private:
  CLauncherDlg& m_window;
  int m_was;
};

BEGIN_MESSAGE_MAP(CLauncherDlg, CDialog)
  ON_WM_DESTROY()
  ON_BN_CLICKED(IDC_LAUNCHER_BATCH_SETTINGS, OnBatchSettings)
  ON_BN_CLICKED(IDC_LAUNCHER_BROWSE, OnBrowse)
  ON_BN_CLICKED(IDC_LAUNCHER_START_MAIN, OnStartMain)
  ON_BN_CLICKED(IDC_LAUNCHER_START_EASY, OnStartEasy)
  ON_BN_CLICKED(IDC_LAUNCHER_BATCH_SCAN, OnBatchScanButton)
  ON_BN_CLICKED(IDC_LAUNCHER_START_OTHER, OnStartOther)
  ON_WM_TIMER()
  ON_WM_SHOWWINDOW()
  ON_WM_ERASEBKGND()
  ON_CBN_SELCHANGE(IDC_LAUNCHER_DEFAULT_APP, OnDefaultAppChange)
  ON_COMMAND(ID_LAUNCHER_DEFAULT_APP_START, OnDefaultAppStart)
END_MESSAGE_MAP()

CLauncherDlg::CLauncherDlg(CWnd* parent) : CDialog(IDD_LAUNCHER, parent) {}

CLauncherDlg::~CLauncherDlg() = default;

void CLauncherDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, IDC_LAUNCHER_OTHER_TITLE, m_otherTitle);
  DDX_CBIndex(dx, IDC_LAUNCHER_DEFAULT_APP, m_defaultApplication);
}

BOOL CLauncherDlg::OnInitDialog() {
  for (int i = 0; i < 7; ++i) {
    const ButtonPlace& place = kButtons[i];
    m_buttons[i].SubclassDlgItem(place.id, this);
    m_buttons[i].LoadBitmaps(place.up, place.down, place.focus, place.disabled);
    m_buttons[i].SizeToContent();
    m_buttons[i].MoveWindow(place.x, place.y, place.width, place.height);
  }
  CDialog::OnInitDialog();

  m_palettes.Create(this);
  // A scanner that asks to be set up while the window is open is set up
  // behind the "Setting up" window, its wait on a worker thread.
  UseSettingUpDialog(true);

  HICON icon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_LAUNCHER));
  SetIcon(icon, TRUE);
  SetIcon(icon, FALSE);
  UpdateOtherButton();

  ::MoveWindow(GetDlgItemHandle(IDC_LAUNCHER_OTHER_TITLE), 92, 274, 226, 26, TRUE);
  HWND combo = GetDlgItemHandle(IDC_LAUNCHER_DEFAULT_APP);
  ::MoveWindow(combo, 336, 370, 291, 20 + 120, TRUE);
  ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < 5; ++i) {
    CString entry;
    entry.LoadString(IDS_LAUNCHER_DEFAULT_APP_FIRST + i);
    ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }

  const CPreferences& preferences = launcher::GetPreferences();
  m_defaultApplication = preferences.Word(launcher::kDefaultApplication);
  m_otherTitle = preferences.Text(launcher::kOtherAppTitle);
  m_otherPath = preferences.Text(launcher::kOtherAppPath);

  UpdateOtherButton();
  FitToPanel();
  SetTimer(1, kTimerPeriodMs);
  UpdateData(FALSE);
  return TRUE;
}

// The controls sit on the panel picture's pixels; the template's size in
// dialog units matches the picture only with the font it was drawn for, so
// the client area is made the picture's size (and centred again) wherever
// the system's dialog font is wider or narrower.
void CLauncherDlg::FitToPanel() {
  BITMAP info = {};
  if (!PanelBitmap(&info)) return;
  RECT frame = {0, 0, info.bmWidth, info.bmHeight};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)));
  RECT now;
  ::GetWindowRect(m_hWnd, &now);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  ::SetWindowPos(m_hWnd, nullptr, now.left + ((now.right - now.left) - width) / 2,
                 now.top + ((now.bottom - now.top) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The panel picture the hidden static at the origin holds, and its size;
// null when there is none.
HBITMAP CLauncherDlg::PanelBitmap(BITMAP* info) {
  HWND panel = GetDlgItemHandle(IDC_LAUNCHER_PANEL);
  auto bitmap = panel ? reinterpret_cast<HBITMAP>(::SendMessageA(panel, STM_GETIMAGE, IMAGE_BITMAP, 0)) : nullptr;
  return bitmap && ::GetObjectA(bitmap, sizeof *info, info) ? bitmap : nullptr;
}

// The panel picture of the hidden static at the origin; the rest of a
// client area larger than the picture in the picture's bottom colour.
BOOL CLauncherDlg::OnEraseBkgnd(CDC* dc) {
  HDC target = dc->GetSafeHdc();
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  BITMAP info = {};
  const HBITMAP bitmap = PanelBitmap(&info);
  if (!bitmap) return FALSE;
  HDC memory = ::CreateCompatibleDC(target);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(target, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  const COLORREF edge = ::GetPixel(memory, 0, info.bmHeight - 1);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  HBRUSH brush = ::CreateSolidBrush(edge);
  RECT right = {info.bmWidth, 0, client.right, client.bottom};
  RECT below = {0, info.bmHeight, info.bmWidth, client.bottom};
  if (right.left < right.right) ::FillRect(target, &right, brush);
  if (below.top < below.bottom) ::FillRect(target, &below, brush);
  ::DeleteObject(brush);
  return TRUE;
}

void CLauncherDlg::UpdateOtherButton() { EnableDlgItem(IDC_LAUNCHER_START_OTHER, m_otherPath.IsEmpty() ? FALSE : TRUE); }

void CLauncherDlg::OnCancel() {
  if (m_busy) {
    m_closePending = 1;
    ::CProgressDlg::CancelOpen();
    return;
  }
  CDialog::OnCancel();
}

void CLauncherDlg::OnTimer(UINT_PTR id) {
  if (m_closePending && !m_busy) {
    m_closePending = 0;
    CDialog::OnCancel();
    return;
  }
  if (m_firstTick) {
    m_firstTick = 0;
    if (PushButtonStart()) OnDefaultAppStart();
  }
  if (id == 1) UpdateOtherButton();
}

void CLauncherDlg::OnDefaultAppStart() {
  if (m_busy) return;
  switch (m_defaultApplication) {
    case 1:
      StartProgram(launcher::LaunchedProgram::Main);
      break;
    case 2:
      StartProgram(launcher::LaunchedProgram::Easy);
      break;
    case 3:
      OnBatchScanButton();
      break;
    case 4:
      StartProgram(launcher::LaunchedProgram::Other);
      break;
    default:
      break;
  }
}

void CLauncherDlg::StoreDefaultApplication() {
  UpdateData(TRUE);
  launcher::GetPreferences().Word(launcher::kDefaultApplication) = m_defaultApplication;
}

CString CLauncherDlg::ProgramDisplayName(launcher::LaunchedProgram program) const {
  CString name;
  switch (program) {
    case launcher::LaunchedProgram::Main:
      name.LoadString(IDS_LAUNCHER_MAIN_NAME);
      break;
    case launcher::LaunchedProgram::Easy:
      name.LoadString(IDS_LAUNCHER_EASY_NAME);
      break;
    case launcher::LaunchedProgram::Other:
      name = m_otherTitle;
      break;
  }
  return name;
}

void CLauncherDlg::StartProgram(launcher::LaunchedProgram program) {
  StoreDefaultApplication();
  if (launcher::StartProgramProcess(launcher::ProgramCommandLine(program, m_otherPath.c_str()))) return;
  const CString name = ProgramDisplayName(program);
  if (name.IsEmpty()) return;
  CString format;
  format.LoadString(IDS_LAUNCHER_NOT_FOUND);
  CString text;
  text.Format(format.c_str(), name.c_str());
  BusyScope busy(*this);
  ShowLauncherBox(m_hWnd, text);
}

void CLauncherDlg::OnStartMain() { StartProgram(launcher::LaunchedProgram::Main); }
void CLauncherDlg::OnStartEasy() { StartProgram(launcher::LaunchedProgram::Easy); }
void CLauncherDlg::OnStartOther() { StartProgram(launcher::LaunchedProgram::Other); }

void CLauncherDlg::OnBatchScanButton() {
  if (m_busy) return;
  StoreDefaultApplication();
  RunBatchScan();
}

void CLauncherDlg::OnBrowse() {
  CString filter;
  filter.LoadString(IDS_LAUNCHER_EXE_FILTER);
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_EXPLORER | OFN_HIDEREADONLY, filter.c_str(), this);
  if (dialog.DoModal() != IDOK) return;
  m_otherPath = dialog.GetPathName();
  m_otherTitle = dialog.GetFileTitle();
  UpdateData(FALSE);
}

void CLauncherDlg::OnDefaultAppChange() { StoreDefaultApplication(); }

void CLauncherDlg::OnBatchSettings() {
  if (m_busy) return;
  BusyScope busy(*this);
  if (!RunScannerSetUp()) return;
  RunBatchSettingsDialog();
  SettleScannerAndUnloadLibrary();
}

BOOL CLauncherDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    for (int id : kEnterOrder) {
      HWND button = GetDlgItemHandle(id);
      if (!button || ::SendMessageA(button, BM_GETSTATE, 0, 0) == 0) continue;
      switch (id) {
        case IDC_LAUNCHER_START_MAIN: OnStartMain(); break;
        case IDC_LAUNCHER_START_EASY: OnStartEasy(); break;
        case IDC_LAUNCHER_BATCH_SCAN: OnBatchScanButton(); break;
        case IDC_LAUNCHER_START_OTHER: OnStartOther(); break;
        case IDC_LAUNCHER_BROWSE: OnBrowse(); break;
        case IDC_LAUNCHER_BATCH_SETTINGS: OnBatchSettings(); break;
        default: CDialog::OnOK(); break;
      }
      return TRUE;
    }
  }
  return CDialog::PreTranslateMessage(msg);
}

void CLauncherDlg::OnDestroy() {
  UpdateData(TRUE);
  CPreferences& preferences = launcher::GetPreferences();
  preferences.Word(launcher::kDefaultApplication) = m_defaultApplication;
  preferences.SetText(launcher::kOtherAppTitle, m_otherTitle.c_str());
  preferences.SetText(launcher::kOtherAppPath, m_otherPath.c_str());
  // The palettes store their places and the tone curve's width into the
  // preferences saved below.
  m_palettes.Destroy();
  UseSettingUpDialog(false);
  CWnd::OnDestroy();
  launcher::SavePreferences();
  if (!m_firstSetUp) launcher::ReleaseFilmHolderTable();
}

bool CLauncherDlg::RunScannerSetUp() {
  BusyScope busy(*this);
  CLauncherSetupDlg setUp;
  if (setUp.DoModal() != 0) {
    // The scanner opens for one program at a time: a batch action while the
    // main or easy-mode program holds it would otherwise end without a
    // word. The user is told which program has it, and that one is fronted.
    launcher::LaunchedProgram holder;
    if (launcher::FindSuiteProgramWindow(&holder)) {
      CString format;
      format.LoadString(IDS_LAUNCHER_SCANNER_IN_USE);
      CString text;
      text.Format(format.c_str(), ProgramDisplayName(holder).c_str());
      ShowLauncherBox(m_hWnd, text);
    }
    launcher::BringSuiteProgramToFront();
    return false;
  }
  if (m_firstSetUp) {
    launcher::SetUpModelCapabilities();
    launcher::CreateLauncherBatchQueue();
    launcher::UseLauncherBatchProgressDialogs(true);
    BuildSlopeTable();
    launcher::CreateDefaultFilmFrame();
    launcher::CreateJobFolders();
    InitBatchState();
    m_firstSetUp = 0;
  }
  return true;
}

void CLauncherDlg::InitBatchState() {
  UpdateData(TRUE);
  const CPreferences& preferences = launcher::GetPreferences();
  m_filmFormatSlot = preferences.Word(launcher::kFilmFormatSlot);
  int32_t types[launcher::kSlotCount];
  int32_t glass[launcher::kSlotCount];
  for (int i = 0; i < launcher::kSlotCount; ++i) {
    types[i] = preferences.Word(launcher::kFilmTypeBySlot + i);
    glass[i] = preferences.Word(launcher::kGlassBySlot + i);
  }
  m_filmTypeIndex = types[0];
  m_glassOption = glass[0];
  launcher::LoadAllScanInfoCaches(glass, types);
  const FilmFormatCode format = GetSlotFilmFormat(m_filmFormatSlot);
  const FilmTypeCode type = GetSlotFilmType(m_filmFormatSlot, m_filmTypeIndex);
  launcher::GetFilmFrame(format, 0)->SetFormatGlassAndFilmType(format, 1, type);
  SetCurrentFilmSelection(format, 1, type);
  launcher::SelectCurrentFrame(format, 0);
}

void CLauncherDlg::RunBatchScan() {
  BusyScope busy(*this);
  if (!RunScannerSetUp()) return;
  const FilmFormatCode format = GetSlotFilmFormat(m_filmFormatSlot);
  CBatchHolderPromptDlg prompt(GetCurrentScanner());
  if (prompt.DoModal() != IDCANCEL) {
    const char* destination = launcher::GetPreferences().Text(launcher::kDestinationFolder);
    if (!launcher::DestinationExists(destination)) {
      CString text;
      text.LoadString(IDS_LAUNCHER_FOLDER_MISSING);
      ShowLauncherBox(m_hWnd, text);
    } else if (!CanCreateFileIn(destination)) {
      // A folder that takes no file (write-protected, or a file of that
      // name) is told before the film moves, not as a full disk after the
      // first frame's scan.
      CString cause;
      cause.LoadString(kCannotWriteFileTextId);
      CString text;
      text.Format("%s\n%s", destination, cause.c_str());
      ShowLauncherBox(m_hWnd, text);
    } else {
      SpreadTemplateFrame(format);
      const int count = launcher::GetFrameCount(format);
      int saved = 0;
      // A close stops the batch after the frame it came in.
      for (int i = 0; i < count && !m_closePending; ++i) {
        launcher::SelectCurrentFrame(format, i);
        if (!ProcessBatchFrame(format, i)) break;
        if (!SaveBatchFrame(i)) break;
        ++saved;
      }
      // A batch given up before its first picture (its set-up or first scan
      // closed or cancelled) leaves the film in: the next BATCH SCAN goes on
      // with it instead of asking for a holder that nothing was scanned from.
      if (saved > 0) EjectAfterBatch(saved < count);
    }
  }
  ReleaseCorrectionImages();
  launcher::SelectCurrentFrame(format, 0);
  SettleScannerAndUnloadLibrary();
}

// ---- The batch run's steps ----

void CLauncherDlg::SpreadTemplateFrame(FilmFormatCode format) {
  // The template is taken before the list is made to the holder's count,
  // which may make its frames afresh.
  const launcher::CFilmFrame* source = launcher::GetFilmFrame(format, 0);
  const int32_t glass = source->GetGlassOption();
  const FilmTypeCode type = source->GetFilmType();
  const CString jobName = source->GetName();
  const int32_t category = source->GetNameFlag();
  const CFrameSetting setting = source->GetFrameSetting();
  // The Clarivet choice ("Auto" or a "Custom" preset) is the template's
  // too: every frame is enhanced as the batch settings chose.
  const CAutoEnhanceSetting enhancement = source->GetEnhancement();
  launcher::AdjustFrameListCount(format, glass, type);
  launcher::SelectCurrentFrame(format, 0);
  const int count = launcher::GetFrameCount(format);
  for (int i = 0; i < count; ++i) {
    launcher::CFilmFrame* frame = launcher::GetFilmFrame(format, i);
    // The batch settings give the template the film type chosen; the
    // other frames may still hold the type of an earlier batch (their
    // ScanInfo records), and a frame's type decides the form of its file
    // (one grey channel for monochrome film, three for colour).
    frame->SetFormatGlassAndFilmType(format, glass, type);
    frame->GetEnhancement() = enhancement;
    frame->SetNameAndFlag(category, jobName.c_str());
    frame->SetScanGeometry(setting);
    frame->GetFrameSetting().m_autoCropMode = setting.m_autoCropMode;
    frame->RecomputeGeometry();
  }
}

bool CLauncherDlg::ProcessBatchFrame(FilmFormatCode format, int index) {
  const CPreferences& preferences = launcher::GetPreferences();
  launcher::CFilmFrame* frame = launcher::GetFilmFrame(format, index);
  const CString jobName = preferences.Text(launcher::kCorrectionJobName);
  const bool colour = IsColorFilm(launcher::GetFilmFrame(format, 0)->GetFilmType());
  frame->GetCorrection().Reset();

  const int cropMode = frame->GetFrameSetting().m_autoCropMode;
  const int32_t correctionMode = preferences.Word(launcher::kCorrectionMode);
  const bool prescanNeeded = launcher::BatchFrameNeedsPrescan(preferences, cropMode, colour);
  if (!prescanNeeded) return true;  // final-scanned with its settings as they are
  if (!PrescanBatchFrame(format, index)) return false;
  PrepareCorrectionImages(format, index);
  if (cropMode != 2) AutoCropFrame(format, cropMode, index);
  if (correctionMode == 1) {
    ApplyCorrectionJob(jobName.c_str(), format, index);
  } else if (correctionMode == 2) {
    RunAutomaticCorrections(colour);
  }
  return true;
}

bool CLauncherDlg::PrescanBatchFrame(FilmFormatCode format, int index) {
  launcher::GetFilmFrame(format, index)->RecomputeGeometry();
  launcher::CLauncherPrescanDlg prescan(index);
  return prescan.RunModal() == IDOK;
}

void CLauncherDlg::ReleaseCorrectionImages() { m_palettes.ReleaseCorrectionImages(); }

void CLauncherDlg::PrepareCorrectionImages(FilmFormatCode format, int index) {
  // "Before" has everything of the preview but the correction record,
  // "after" everything: the frame's prescan as this batch cached it.
  m_palettes.PrepareCorrectionImages(
      [format, index](CDib& bitmap, int flags) { return launcher::LoadFramePreview(format, index, bitmap, flags); });
}

void CLauncherDlg::AutoCropFrame(FilmFormatCode format, int mode, int index) {
  launcher::CFilmFrame* frame = launcher::GetFilmFrame(format, index);
  GeometryRequest& geometry = frame->GetFrameSetting().m_area.Geometry();
  if (geometry.inputLock || geometry.outputLock) geometry.inputLock = 0;
  CDib preview;
  if (!launcher::LoadFramePreview(format, index, preview, 0) || !preview.IsValid()) return;
  CScanner* scanner = GetCurrentScanner();
  if (!scanner) return;
  const CFrameSetting copy = frame->GetFrameSetting();
  const SIZE size = preview.GetSize();
  const BitmapView view{preview.GetBits(), size.cx, size.cy, preview.GetBitCount(), preview.GetStride()};
  RECT crop;
  // The inside edge (mode 0) keeps the format's automatic frame margins
  // inside the film's border, the outside edge (mode 1) does not.
  if (!scanner->DetectCropArea(copy, view, &crop, mode == 0 ? TRUE : FALSE)) return;
  // While the marker is set the geometry centres a locked output size on
  // the found rectangle, instead of growing it from its top-left corner
  // into the film's border.
  CFrameSetting& setting = frame->GetFrameSetting();
  setting.m_centringRect = crop;
  setting.m_centring = 1;
  frame->SetAreaRect(crop);
  setting.m_centring = 0;
}

void CLauncherDlg::ApplyCorrectionJob(const char* name, FilmFormatCode format, int index) {
  if (!name || !*name) return;
  CCorrectionJobStore store;
  CCorrection job;
  if (!store.LoadCorrectionJob(name, job)) return;  // the reset correction stays, without a message
  if (!IsColorFilm(launcher::GetFilmFrame(format, 0)->GetFilmType())) job.ResetColorParts();
  launcher::GetFilmFrame(format, index)->GetCorrection() = job;
}

void CLauncherDlg::RunAutomaticCorrections(bool) {
  // The palettes leave hue and saturation alone on monochrome film.
  m_palettes.RunAutomaticCorrections(launcher::AutoCorrections::FromPreferences());
}

bool CLauncherDlg::SaveBatchFrame(int index) {
  const CPreferences& preferences = launcher::GetPreferences();
  const int quality = launcher::JpegQualityForCompression(preferences.Word(launcher::kJpegCompression));
  const CString path = launcher::BuildBatchFileName();
  const char* extension = launcher::ExtensionForFileType(preferences.Word(launcher::kFileType));
  ClearBatchQueue();
  if (!AddBatchEntryForFrame(index, preferences)) return false;
  return launcher::RunBatchWithUiDisabled(path.c_str(), extension, quality);
}

void CLauncherDlg::EjectAfterBatch(bool stoppedEarly) {
  CScanner* scanner = GetCurrentScanner();
  if (!scanner) return;
  // A scanner lost, or busy for ever, that stopped the batch has had its
  // box: an eject would only meet it again and tell it a second time.
  if (stoppedEarly) {
    const int32_t answer = scanner->QueryState();
    if (answer == TVX_ERR_NO_SCANNER || answer == TVX_BUSY ||
        scanner->GetStateRecord().deviceState == TVX_STATE_BUSY)
      return;
  }
  scanner->EjectHolder();
}
