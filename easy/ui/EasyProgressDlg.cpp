/*
 * Shows progress windows while a worker thread does the work. OnInitDialog binds the controls and
 * applies the skin, or leaves a plain template alone; the setters then reach the controls by
 * window handle, so workers can call them. A worker reports its end through m_cancelled and
 * m_finished, and the destructors wait for it. The set-up window builds on this: showing it starts
 * a worker that polls the scanner until it is ready or the time limit has passed, and
 * CEasySetUpHandler opens it for the scanner object.
 */
#include "EasyProgressDlg.h"

#include <commctrl.h>

#include <atomic>
#include <cstring>

#include "EasyFolders.h"
#include "EasyPage.h"
#include "CWinApp.h"
#include "EasyScan_res.h"
#include "PathUtilities.h"
#include "Rotation.h"
#include "ScannerDiscovery.h"
#include "ScannerMessages.h"
#include "SkinManager.h"

namespace easy {

namespace {

constexpr char kProgressSkinFolder[] = "Progress";
constexpr char kBarSkinName[] = "PROGRESS";

}  // namespace

BEGIN_MESSAGE_MAP(CEasyProgressDlg, ::CProgressDlg)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CEasyProgressDlg::CEasyProgressDlg(UINT templateId, CWnd* parent, const ProgressWindowLook* look)
    : ::CProgressDlg(look ? look->templateId : templateId, parent),
      m_textId(look ? look->textId : IDC_EASY_PROGRESS_TEXT),
      m_barId(look ? look->barId : IDC_EASY_PROGRESS_BAR),
      m_skinned(look ? look->skinned : true) {}

CEasyProgressDlg::~CEasyProgressDlg() { JoinWorker(); }

// The callers pass the same object twice, once as the window and once as the skin item. A control
// the template lacks is left out of the list.
void CEasyProgressDlg::AddSkinnedControl(CWnd& control, CSkinItem& item, UINT id) {
  HWND window = GetDlgItemHandle(int(id));
  if (!window) return;
  // A control that is already attached must not be subclassed again.
  if (!control.m_hWnd) control.SubclassDlgItem(id, this);
  if (auto* button = dynamic_cast<CSkinButton*>(&item)) {
    // Kind 0 means that the style names none, and the button keeps the kind it has.
    if (const int32_t kind = CEasyPage::KindFromButtonStyle(DWORD(::GetWindowLongA(window, GWL_STYLE))))
      button->m_kind = kind;
  }
  // Only the address is kept, so the item must live as long as the list.
  m_skinItems.push_back(&item);
}

BOOL CEasyProgressDlg::OnInitDialog() {
  ::CProgressDlg::OnInitDialog();  // the open list, the 200 ms timer
  if (!m_skinned) return FALSE;  // the template's own controls and frame
  // The bar needs its skin name before ApplySkin matches the listed items with the skin.
  m_bar.SetSkinName(kBarSkinName);
  AddSkinnedControl(m_cancelButton, m_cancelButton, IDCANCEL);
  AddSkinnedControl(m_bar, m_bar, IDC_EASY_PROGRESS_BAR);
  AddSkinnedControl(m_caption, m_caption, IDC_EASY_PROGRESS_TEXT);
  ApplySkin(JoinPath(GetSkinRootFolder(), kProgressSkinFolder));
  CString country;
  country.LoadString(IDS_EASY_COUNTRY_CODE);
  m_captionFont.DeleteObject();
  if (m_caption.m_hWnd && m_captionFont.CreateCopyOf(GetFont(), CEasyPage::HintFontHeight(country), FW_EXTRABOLD))
    m_caption.SetOwnFont(&m_captionFont);
  m_caption.m_checked = 0;
  // Measured only after ApplySkin, which may have resized the window to its background.
  CRect client;
  GetClientRect(&client);
  m_region.DeleteObject();
  // A round-rect region leaves out its right and bottom edge, hence the added 1: a client area 300
  // wide needs 301 to keep its last column.
  if (m_region.CreateRoundRectRgn(0, 0, client.Width() + 1, client.Height() + 1, kCornerEllipse, kCornerEllipse))
    SetWindowRgn(m_region, TRUE);
  return FALSE;
}

// A folder that does not load, or a skin the surface refuses, returns 0 before the window is
// resized.
int CEasyProgressDlg::ApplySkin(const char* folder) {
  CSkinManager manager;
  if (!manager.Load(folder)) return 0;
  if (!m_surface.ApplySkin(manager, m_skinItems, nullptr)) return 0;
  const SIZE size = m_surface.Background().GetSize();
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  // The frame's share is kept: a window of 306 with a client area of 300 and a background of 400
  // becomes 406 wide.
  const int width = window.Width() + size.cx - client.Width();
  const int height = window.Height() + size.cy - client.Height();
  // Fitted into the display (shrunk only when larger) and centred there.
  HDC info = ::CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  // Used only when the display's information context cannot be had.
  IntRect screen{0, 0, 1024, 768};
  if (info) {
    screen = {0, 0, ::GetDeviceCaps(info, HORZRES), ::GetDeviceCaps(info, VERTRES)};
    ::DeleteDC(info);
  }
  const IntRect placed = CenterRectInside(screen, IntRect{0, 0, width, height});
  SetWindowPos(nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  Invalidate(TRUE);
  return 1;
}

void CEasyProgressDlg::SetStatusText(const char* text) {
  if (!m_skinned) {
    HWND line = m_hWnd ? GetDlgItemHandle(int(m_textId)) : nullptr;
    if (!line) return;
    char shown[512] = "";
    ::GetWindowTextA(line, shown, sizeof shown);
    // Sending only a changed text spares the line a needless redraw. The buffer holds 511
    // characters, so a longer text never compares equal and is sent each time.
    if (std::strcmp(shown, text) != 0) ::SendMessageA(line, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    return;
  }
  // Before the caption is bound the text is dropped, not kept for later.
  if (!m_caption.m_hWnd || !::IsWindow(m_caption.m_hWnd)) return;
  // The caption keeps its skin name as window text and shows the text it
  // was last sent; it ignores a text equal to the one it shows.
  ::SendMessageA(m_caption.m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void CEasyProgressDlg::EnableCancel(BOOL enable) {
  // The handle is looked up at each call, and without a window the call does nothing.
  if (HWND button = m_hWnd ? GetDlgItemHandle(IDCANCEL) : nullptr) ::EnableWindow(button, enable);
}

BOOL CEasyProgressDlg::IsCancelEnabled() const {
  HWND button = m_hWnd ? GetDlgItemHandle(IDCANCEL) : nullptr;
  return button && ::IsWindowEnabled(button);
}

void CEasyProgressDlg::ShowBar(BOOL show) {
  if (HWND bar = m_hWnd ? GetDlgItemHandle(int(m_barId)) : nullptr) {
    // SW_SHOWNA shows the bar without activating it, and a bar already in the wanted state is left
    // alone.
    if (bool(::IsWindowVisible(bar)) != bool(show)) ::ShowWindow(bar, show ? SW_SHOWNA : SW_HIDE);
  }
}

void CEasyProgressDlg::SetBarRange(int32_t low, int32_t high) {
  if (HWND bar = m_hWnd ? GetDlgItemHandle(int(m_barId)) : nullptr)
    ::SendMessageA(bar, PBM_SETRANGE32, WPARAM(low), LPARAM(high));
}

void CEasyProgressDlg::SetBarPosition(int32_t position) {
  if (HWND bar = m_hWnd ? GetDlgItemHandle(int(m_barId)) : nullptr)
    ::SendMessageA(bar, PBM_SETPOS, WPARAM(position), 0);
}

void CEasyProgressDlg::StartWorker(AFX_THREADPROC procedure) {
  // The window can be shown more than once; only the first call starts a thread.
  if (m_worker) return;
  m_worker = AfxBeginThread(procedure, this, THREAD_PRIORITY_NORMAL);
  if (!m_worker) {
    // No thread will ever set these, so they are set here, or the window would wait for an end
    // that never comes.
    m_cancelled = 1;
    m_finished = 1;
  }
}

BOOL CEasyProgressDlg::OnEraseBkgnd(CDC* dc) {
  // Paint covers the client area with the background, so erasing it first would only flicker.
  if (m_surface.HasBackground()) return TRUE;
  return CDialog::OnEraseBkgnd(dc);
}

void CEasyProgressDlg::OnPaint() { m_surface.Paint(*this); }

void CEasyProgressDlg::OnLButtonDown(UINT flags, CPoint point) {
  // A plain window moves by its caption.
  if (m_skinned) m_surface.BeginDrag(*this, point);
  CDialog::OnLButtonDown(flags, point);
}

void CEasyProgressDlg::OnLButtonUp(UINT flags, CPoint point) {
  m_surface.EndDrag();
  CDialog::OnLButtonUp(flags, point);
}

void CEasyProgressDlg::OnMouseMove(UINT flags, CPoint point) {
  m_surface.DragTo(m_hWnd, point);
  CDialog::OnMouseMove(flags, point);
}

void CEasyProgressDlg::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  // A drag must not carry on across hiding or showing the window.
  m_surface.CancelDrag();
}

// ---- Setting up --------------------------------------------------------------

namespace {
// Shared by all set-up windows and atomic, because SetReadyLimit may write it while a worker reads
// it. The start value is five minutes.
std::atomic<DWORD> g_readyLimitMs{300000};
constexpr DWORD kReadyPauseMs = 50;
}  // namespace

BEGIN_MESSAGE_MAP(CSettingUpProgressDlg, CEasyProgressDlg)
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CSettingUpProgressDlg::CSettingUpProgressDlg(CWnd* parent)
    : CEasyProgressDlg(IDD_EASY_SETTING_UP, parent) {
  // Done in the constructor, before OnInitDialog enters this window in the open list, so it does
  // not hide itself.
  HideOtherOpenDialogs();
}

// The worker holds a pointer to this class, so it must have ended before this part of the object
// is destroyed; the base destructor would wait too late.
CSettingUpProgressDlg::~CSettingUpProgressDlg() { JoinWorker(); }

void CSettingUpProgressDlg::SetReadyLimit(DWORD milliseconds) { g_readyLimitMs = milliseconds; }

BOOL CSettingUpProgressDlg::OnInitDialog() {
  CEasyProgressDlg::OnInitDialog();
  // Only after the base call, which binds the caption that takes the text.
  SetStatusText(IDS_EASY_SETTING_UP);
  return FALSE;
}

BOOL CSettingUpProgressDlg::PreTranslateMessage(MSG* msg) {
  // The keys are swallowed before the dialog sees them; the empty OnOK and OnCancel stop the same
  // commands when they come another way.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return TRUE;
  return CEasyProgressDlg::PreTranslateMessage(msg);
}

void CSettingUpProgressDlg::OnShowWindow(BOOL show, UINT status) {
  CEasyProgressDlg::OnShowWindow(show, status);
  // Started on showing, when the window and its controls exist. Later showings find the worker
  // already there.
  if (show) StartWorker(&WorkerProc);
}

UINT CSettingUpProgressDlg::WorkerProc(LPVOID param) {
  auto* self = static_cast<CSettingUpProgressDlg*>(param);
  CScanner* scanner = GetCurrentScanner();
  const DWORD start = ::GetTickCount();
  // The scanner is asked again and again until it reports ready; a short
  // pause keeps the device's line free for the set-up itself. Its complaint
  // (an open door, a holder to take out) is shown once, not at every round.
  CShowOnceSink once;
  bool ready = false;
  // Without a scanner the loop is skipped and the run ends as cancelled. Otherwise the scanner is
  // asked at least once, even with a limit of 0.
  while (scanner && !(ready = scanner->CheckReady() != FALSE)) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32
    // ms. The limit is tested only between two questions, so a slow CheckReady can stretch the
    // wait.
    if (::GetTickCount() - start > g_readyLimitMs.load()) break;
    ::Sleep(kReadyPauseMs);
  }
  // Set before m_finished, so that whoever sees the end also sees the right result.
  if (!ready) self->m_cancelled = 1;
  self->m_finished = 1;
  return 0;
}

// Returns only when the window has closed, which holds up the action until then. The argument is
// not used: the worker asks for the current scanner itself.
void CEasySetUpHandler::RunSetUp(CScanner&) {
  CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
  CSettingUpProgressDlg dialog(main);
  dialog.RunModal();
}

void UseSettingUpWindow(bool use) {
  // Static, because the scanner object keeps using the pointer after this function has returned.
  static CEasySetUpHandler handler;
  SetScannerSetUpHandler(use ? &handler : nullptr);
}

}  // namespace easy
