/*
 * Writes one image through an exporter plug-in, or a film's index images into an open file, on a
 * worker thread behind a modal dialog. For an export the worker builds the colour profile block
 * and calls the plug-in host; the plug-in reports back through a callback that stores the
 * progress, posts it to the window and answers with the cancel flag. Failures arrive as
 * exceptions, are shown once and turn into a cancelled dialog. The index save has neither progress
 * nor cancel and hands back just its result.
 */
#include "ExportProgressDlgs.h"

#include <cstring>
#include <vector>

#include "CMemFile.h"
#include "Exceptions.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "ImageData.h"
#include "ModelCapabilities.h"
#include "PathUtilities.h"
#include "ScannerMessages.h"
#include "SharedDialogs_res.h"

namespace {

// Texts of the export dialog.
constexpr UINT kExportStatusFormat = 9228;  // "image %d of %d: %s", when the table has it
constexpr UINT kProcessingData = 9104;
constexpr UINT kMsgUnknownError = 9091;

// The plug-in's progress, handed from the worker to the window: the worker
// stores the newest value and posts one message while none is pending, so
// the plug-in never waits on a busy user-interface thread.
constexpr UINT WM_EXPORT_PROGRESS = WM_APP + 0x41;

// The plug-in's callback has no user value, so it finds its dialog here.
std::atomic<CExportProgressDlg*> g_runningExport{nullptr};
std::atomic<CSaveIndexProgressDlg*> g_runningIndexSave{nullptr};

// The newest progress of the running export and whether a post is pending.
std::atomic<int32_t> g_progressValue{0};
std::atomic<int32_t> g_progressMaximum{0};
std::atomic<int32_t> g_progressPosted{0};

std::atomic<ExportProgressObserver> g_progressObserver{nullptr};

}  // namespace

// The observer is called inside the plug-in's callback, on the thread that makes the call and
// before the cancel flag is read; a cancel it sets therefore counts in the same step. Null turns
// it off.
void SetExportProgressObserver(ExportProgressObserver observer) { g_progressObserver = observer; }

// ---- CExportProgressDlg ----

BEGIN_MESSAGE_MAP(CExportProgressDlg, CProgressDlg)
  ON_WM_SHOWWINDOW()
  ON_MESSAGE(WM_EXPORT_PROGRESS, OnExportProgress)
END_MESSAGE_MAP()

CExportProgressDlg::CExportProgressDlg(CWnd* parent, const char* path, CImageData& image, int32_t number,
                                       int32_t total, int32_t showProgressBar, int32_t option1, int32_t option2,
                                       int32_t unused1, int32_t unused2, int32_t option3, int32_t option4,
                                       int32_t option5)
    : CProgressDlg(IDD_FINAL_SCAN_PROGRESS, parent),
      m_path(path),
      m_image(image),
      m_number(number),
      m_total(total),
      m_showProgressBar(showProgressBar),
      m_option1(option1),
      m_option2(option2),
      m_unused1(unused1),
      m_unused2(unused2),
      m_option3(option3),
      m_option4(option4),
      m_option5(option5) {
  g_runningExport = this;
}

CExportProgressDlg::~CExportProgressDlg() {
  m_worker.reset();  // joined before the members it uses go
  CExportProgressDlg* self = this;
  // Leaves the pointer alone if another export dialog has registered since.
  g_runningExport.compare_exchange_strong(self, nullptr);
  m_host.SetProgressCallback(nullptr, 0);
}

CExportProgressDlg* CExportProgressDlg::Running() { return g_runningExport; }

BOOL CExportProgressDlg::OnInitDialog() {
  CProgressDlg::OnInitDialog();
  // An earlier export may have ended with its message still undelivered. A flag left at 1 would
  // keep this run from posting any progress.
  g_progressPosted = 0;
  m_host.SetProgressCallback(&ProgressCallback, 0);
  if (GetModelCapabilities().words.exportersInDataFolder == 1) {
    CString folder;
    GetHomeFolderForFiles(folder);
    // The name is joined on directly, so the folder has to end in a backslash.
    m_host.SetSearchPattern(folder + "Exporter\\*.gex");
  }

  CString format;
  format.LoadString(kExportStatusFormat);
  if (format.IsEmpty()) {
    SetStatusText(kProcessingData);
  } else {
    // Shows the file name without its folder: C:\Scans\roll.tif as number 2 of 5 gives "image 2 of
    // 5: roll.tif" with the format noted above. A path without a backslash is shown whole.
    const char* slash = std::strrchr(m_path.c_str(), '\\');
    CString line;
    line.Format(format.c_str(), m_number, m_total, slash ? slash + 1 : m_path.c_str());
    SetStatusText(line.c_str());
  }

  // Shown without the focus-graph area at the bottom of the template.
  RECT window, area;
  GetWindowRect(&window);
  // Both sizes are kept. A window 400 high with a graph area of 150 collapses to 250 and stays at
  // full size if the template has no such area.
  m_expandedSize = {window.right - window.left, window.bottom - window.top};
  m_collapsedSize = m_expandedSize;
  if (HWND graph = ::GetDlgItem(m_hWnd, IDC_FOCUS_GRAPH_AREA)) {
    ::GetWindowRect(graph, &area);
    m_collapsedSize.cy -= area.bottom - area.top;
    // The graph's controls go with the area.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      RECT rect;
      ::GetWindowRect(child, &rect);
      // Both rectangles are in screen coordinates. The area itself passes the test too, so it is
      // hidden with its controls.
      if (rect.top >= area.top) ::ShowWindow(child, SW_HIDE);
    }
    SetWindowPos(nullptr, 0, 0, m_collapsedSize.cx, m_collapsedSize.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return FALSE;
}

BOOL CExportProgressDlg::DestroyWindow() {
  // Before the base call, while there is still a window whose position can be read.
  SavePosition();
  return CProgressDlg::DestroyWindow();
}

void CExportProgressDlg::OnShowWindow(BOOL show, UINT status) {
  CWnd::OnShowWindow(show, status);
  // Later showings must neither start a second export nor move the window back.
  if (!show || m_worker) return;
  RestorePosition();
  m_worker = AfxBeginThread(&Work, this, THREAD_PRIORITY_NORMAL, 0, 0);
}

UINT CExportProgressDlg::Work(LPVOID param) {
  auto* dialog = static_cast<CExportProgressDlg*>(param);
  dialog->RunExport();
  dialog->m_finished = 1;
  return 0;
}

// Turns whatever is thrown into a failure code and a message, as no exception may leave the thread
// function.
void CExportProgressDlg::RunExport() {
  try {
    std::vector<BYTE> icc;
    {
      CMemFile block;
      const uint32_t written = m_profileCalls ? WriteExportIccBlock(block, m_path.c_str(), *m_profileCalls)
                                              : WriteExportIccBlock(block, m_path.c_str());
      // An empty block means no profile: the vector stays empty and the host gets a null pointer
      // with size 0.
      if (written >= 1) icc = block.Detach();
    }
    m_host.Export(m_path.c_str(), m_image, m_option1, m_option2, icc.empty() ? nullptr : icc.data(),
                  uint32_t(icc.size()), m_option3, m_option4, m_option5);
  } catch (int32_t code) {
    m_failureCode = code;
    // After a cancel the exporter's error code is the expected end, so it is recorded without a
    // message.
    if (!m_cancelled) ReportFailure(ExportErrorMessageId(code));
  } catch (...) {
    m_failureCode = kExportErrorOther;
    ReportFailure(kMsgUnknownError);
  }
}

void CExportProgressDlg::ReportFailure(UINT messageId) {
  // The exchange lets one message through per dialog. The flag below follows once the user has
  // closed it, so the dialog ends as cancelled and not as a success.
  if (m_failureShown.exchange(1) == 0) ShowProgramMessage(messageId, MB_OK, m_hWnd);
  m_cancelled = 1;
}

// A nonzero answer asks the plug-in to stop, which is how the Cancel button reaches it.
uint32_t __cdecl CExportProgressDlg::ProgressCallback(int32_t value, int32_t maximum) {
  CExportProgressDlg* dialog = g_runningExport;
  if (!dialog) return 0;
  g_progressValue = value;
  g_progressMaximum = maximum;
  // The values are stored first, so the window finds them when the message arrives. If 50 steps
  // come before the window gets to it, they cost one message, and the bar jumps to the newest
  // value.
  if (g_progressPosted.exchange(1) == 0 && dialog->m_hWnd) ::PostMessageA(dialog->m_hWnd, WM_EXPORT_PROGRESS, 0, 0);
  if (ExportProgressObserver observer = g_progressObserver) observer(*dialog, value, maximum);
  return uint32_t(dialog->m_cancelled.load());
}

LRESULT CExportProgressDlg::OnExportProgress(WPARAM, LPARAM) {
  // Cleared before the values are read. A step that comes in between then posts again; cleared
  // afterwards, the last step could go unseen.
  g_progressPosted = 0;
  if (!m_showProgressBar) return 0;
  const int32_t value = g_progressValue, maximum = g_progressMaximum;
  if (HWND bar = ::GetDlgItem(m_hWnd, IDC_PROGRESS_BAR)) {
    ::ShowWindow(bar, value != 0 ? SW_SHOWNA : SW_HIDE);
    ::SendMessageA(bar, PBM_SETRANGE32, 0, maximum);
    ::SendMessageA(bar, PBM_SETPOS, WPARAM(value), 0);
  }
  // Left alone once a cancel is under way, so that the button is not enabled again.
  if (HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL); cancel && !m_cancelled) ::EnableWindow(cancel, TRUE);
  return 0;
}

// ---- CSaveIndexProgressDlg ----

BEGIN_MESSAGE_MAP(CSaveIndexProgressDlg, CProgressDlg)
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CSaveIndexProgressDlg::CSaveIndexProgressDlg(CWnd* parent, int frameCount, CFile& file, const char* extension)
    : CProgressDlg(IDD_SAVE_INDEX_PROGRESS, parent),
      m_frameCount(frameCount),
      m_file(file),
      m_extension(extension) {
  g_runningIndexSave = this;
}

CSaveIndexProgressDlg* CSaveIndexProgressDlg::Running() { return g_runningIndexSave; }

BOOL CSaveIndexProgressDlg::OnInitDialog() {
  CProgressDlg::OnInitDialog();
  // SaveIndexImages is given no callback or flag through which it could be told to stop.
  if (HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL)) {
    ::ShowWindow(cancel, SW_HIDE);
    ::EnableWindow(cancel, FALSE);
  }
  return FALSE;
}

// TRUE marks the key as handled, so it reaches neither the dialog's default processing nor a
// control.
BOOL CSaveIndexProgressDlg::PreTranslateMessage(MSG* msg) {
  // Nothing stops the writer half-way: Escape and Enter do nothing.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) return TRUE;
  return CProgressDlg::PreTranslateMessage(msg);
}

void CSaveIndexProgressDlg::OnShowWindow(BOOL show, UINT status) {
  CWnd::OnShowWindow(show, status);
  if (!show || m_worker) return;
  m_worker = AfxBeginThread(&Work, this, THREAD_PRIORITY_NORMAL, 0, 0);
}

UINT CSaveIndexProgressDlg::Work(LPVOID param) {
  auto* dialog = static_cast<CSaveIndexProgressDlg*>(param);
  int saved = 0;
  try {
    saved = SaveIndexImages(GetCurrentFilmFormat(), GetCurrentFilmType(), dialog->m_frameCount, dialog->m_file,
                            dialog->m_extension.c_str());
  } catch (...) {
    saved = 0;  // a file error of the writer is a failed save
  }
  // Stored before m_finished, so the result is in place when the dialog ends; 0 stands for a
  // failed save.
  dialog->m_saved = saved;
  dialog->m_finished = 1;
  return 0;
}
