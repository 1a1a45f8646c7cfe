/*
 * Runs an export on a worker thread behind a progress window and supplies the batch with its scan
 * and export windows. Showing the window starts the worker, which builds the ICC block and calls
 * the export host; the host reports back through a static callback that finds the window by
 * Running. Cancelling travels the other way, as that callback's return value. Failures arrive as
 * thrown codes and are kept in m_failureCode, from which the batch's result is derived.
 */
#include "EasyExportProgressDlg.h"

#include <vector>

#include "CMemFile.h"
#include "EasyFolders.h"
#include "CWinApp.h"
#include "EasyScan_res.h"
#include "EasyPreferences.h"
#include "EasyScanProgressDlgs.h"
#include "ImageData.h"
#include "ModelCapabilities.h"
#include "OutputProfile.h"
#include "ScannerMessages.h"

namespace easy {

BEGIN_MESSAGE_MAP(CExportProgressDlg, CEasyProgressDlg)
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CExportProgressDlg::CExportProgressDlg(CWnd* parent, const char* path, CImageData& image, int32_t bar,
                                       const int32_t values[5], const ProgressWindowLook* look)
    : CEasyProgressDlg(IDD_EASY_SCAN_PROGRESS, parent, look),
      m_path(path),
      m_image(image),
      m_bar(bar),
      m_values{values[0], values[1], values[2], values[3], values[4]} {}

// The worker uses m_host and the other members, so it is joined before anything is torn down.
CExportProgressDlg::~CExportProgressDlg() {
  JoinWorker();
  m_host.SetProgressCallback(nullptr, 0);
}

BOOL CExportProgressDlg::OnInitDialog() {
  CEasyProgressDlg::OnInitDialog();
  m_host.SetProgressCallback(&ProgressCallback, 0);
  if (GetModelCapabilities().words.exportersInDataFolder == 1) {
    CString home;
    GetHomeFolderForFiles(home);
    m_host.SetSearchPattern(home + "Exporter\\*.gex");
  }
  SetStatusText(IDS_EASY_EXPORT_CAPTION);
  return FALSE;
}

BOOL CExportProgressDlg::DestroyWindow() {
  // The position has to be saved while the window still exists.
  SavePosition();
  return CEasyProgressDlg::DestroyWindow();
}

void CExportProgressDlg::OnShowWindow(BOOL show, UINT status) {
  CEasyProgressDlg::OnShowWindow(show, status);
  if (!show) return;
  RestorePosition();
  StartWorker(&WorkerProc);
}

UINT CExportProgressDlg::WorkerProc(LPVOID param) {
  auto* self = static_cast<CExportProgressDlg*>(param);
  self->RunExport();
  self->m_finished = 1;
  return 0;
}

void CExportProgressDlg::RunExport() {
  UINT failure = 0;
  // Nothing may escape from here, as an exception leaving the thread's procedure would end the
  // program.
  try {
    std::vector<BYTE> icc;
    {
      CMemFile block(1024);
      // A result below 1 leaves icc empty, and the export then gets a null pointer and size 0.
      if (WriteExportIccBlock(block, m_path.c_str(), ColourLibraryOutputProfileCalls(), EasyIccPreferenceWords()) >= 1)
        icc = block.Detach();
    }
    m_host.Export(m_path.c_str(), m_image, m_values[0], m_values[1], icc.empty() ? nullptr : icc.data(),
                  uint32_t(icc.size()), m_values[2], m_values[3], m_values[4]);
  } catch (int32_t code) {
    m_failureCode = code;
    // A code thrown after the user cancelled is recorded but brings up no message.
    if (!m_cancelled) failure = ExportErrorMessageId(code);
    else m_cancelled = 1;
  } catch (...) {
    m_failureCode = kExportErrorOther;
    failure = IDS_EASY_UNKNOWN_ERROR;
  }
  if (failure) {
    ShowProgramMessage(failure, MB_OK, m_hWnd);
    m_cancelled = 1;
  }
}

// The callback carries no user pointer, hence the lookup. A nonzero return asks the export to
// stop; without a running window it returns 0 and the export goes on.
uint32_t __cdecl CExportProgressDlg::ProgressCallback(int32_t position, int32_t range) {
  CExportProgressDlg* self = Running();
  if (!self) return 0;
  if (self->m_bar) {
    // Position 0 hides the bar, and any other position shows it.
    self->ShowBar(position != 0);
    self->SetBarRange(0, range);
    self->SetBarPosition(position);
  }
  self->EnableCancel(TRUE);
  return uint32_t(self->m_cancelled.load());
}

// ---- The batch's windows --------------------------------------------------------

int CEasyBatchProgressDialogs::RunFinalScan(CBatchEntry& entry, CImageData& image) {
  const int32_t values[5] = {-1, -1, 0, 0, GetPreferences().Word(kPrefFreshExposure) ? 1 : 0};
  CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
  CFinalScanProgressDlg dialog(main, entry.m_setting, image, 0, values);
  return dialog.RunModal();
}

int CEasyBatchProgressDialogs::RunExport(const CString& path, CImageData& image) {
  const int32_t values[5] = {0, 0, 0, 0, 1};
  CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
  CExportProgressDlg dialog(main, path.c_str(), image, 1, values);
  const int result = dialog.RunModal();
  // The dialog's result alone does not tell a file error from other failures, so that is passed
  // along separately.
  return ExportDialogResult(result, dialog.FailureCode() == kExportErrorFile);
}

void UseEasyBatchProgressDialogs(bool use) {
  // Static, so the pointer handed to the batch stays valid after this function returns.
  static CEasyBatchProgressDialogs dialogs;
  SetBatchProgressDialogs(use ? &dialogs : nullptr);
}

}  // namespace easy
