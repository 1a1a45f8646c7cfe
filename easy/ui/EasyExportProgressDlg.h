// The easy-mode export window: one image record written through the export
// plug-ins of the data folder on its worker, with the output ICC block; the
// plug-in's progress moves the bar and enables Cancel, which asks the
// plug-in to stop. A failure is shown once and ends the run as cancelled.
// Also the batch's progress dialogs (final scan and export) for the wizard.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "BatchQueue.h"
#include "CString.h"
#include "EasyProgressDlg.h"
#include "ExporterHost.h"
#include "ScanProgressDlgs.h"

class CImageData;

namespace easy {

class CExportProgressDlg : public CEasyProgressDlg {
public:
  // values: the export's options 1 and 2, then 3 to 5, in the order the
  // export host takes them.
  CExportProgressDlg(CWnd* parent, const char* path, CImageData& image, int32_t bar, const int32_t values[5],
                     const ProgressWindowLook* look = nullptr);
  ~CExportProgressDlg() override;

  static CExportProgressDlg* Running() { return RunningDialog<CExportProgressDlg>::Get(); }
  CExporterHost& Host() { return m_host; }
  // The code the export threw (0: none).
  int32_t FailureCode() const { return m_failureCode; }

  BOOL OnInitDialog() override;
  BOOL DestroyWindow() override;

  // The plug-in's progress (the export's thread).
  static uint32_t __cdecl ProgressCallback(int32_t position, int32_t range);

protected:
  void OnShowWindow(BOOL show, UINT status);
  DECLARE_MESSAGE_MAP()

private:
  static UINT WorkerProc(LPVOID self);
  void RunExport();

  CString m_path;
  CImageData& m_image;
  CExporterHost m_host;
  int32_t m_bar;
  int32_t m_values[5];
  std::atomic<int32_t> m_failureCode{0};
  RunningDialog<CExportProgressDlg> m_running{this};
};

// The wizard's batch runs its final scans and exports through these
// windows, over the program's main window.
class CEasyBatchProgressDialogs : public CBatchProgressDialogs {
public:
  int RunFinalScan(CBatchEntry& entry, CImageData& image) override;
  int RunExport(const CString& path, CImageData& image) override;
};
// Installs them for the batch (true) or removes them (false).
void UseEasyBatchProgressDialogs(bool use);

}  // namespace easy
