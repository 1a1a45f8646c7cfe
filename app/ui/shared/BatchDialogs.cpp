/*
 * Connects the final-scan batch to the program's dialogs: each request of the batch becomes a
 * modal dialog or message box owned by the window given at installation, and the dialog's result
 * goes back to the batch. The batch reaches the object through the pointer set with
 * SetBatchDialogs, while g_installed owns it. Installing and removing therefore keep an order in
 * which the registered pointer is never left on a freed object.
 */
#include "BatchDialogs.h"

#include <memory>

#include "CWnd.h"
#include "ExportProgressDlgs.h"
#include "JpegOutDialog.h"
#include "ScanProgressDlgs.h"
#include "ScannerMessages.h"

namespace {

// How the batch runs each entry's scan: scan mode 0, no focus point.
constexpr int32_t kBatchScanMode = 0;
constexpr int32_t kNoFocusPoint = -1;

// What the export dialog is given for a batch image: "image 1 of 1", the
// plug-in's progress on the bar, and the plug-in options of a plain save.
struct BatchExportOptions {
  int32_t number, total, showProgressBar;
  int32_t option1, option2, unused1, unused2, option3, option4, option5;
};
// The values are matched to the fields by position: number, total, showProgressBar and option5 are
// 1, the rest 0. Reordering the fields would silently change the export.
constexpr BatchExportOptions kBatchExport = {1, 1, 1, 0, 0, 0, 0, 0, 0, 1};

std::unique_ptr<CMainBatchDialogs> g_installed;

}  // namespace

HWND CMainBatchDialogs::OwnerWindow() const { return m_owner ? m_owner->m_hWnd : nullptr; }

int CMainBatchDialogs::RunFinalScan(CBatchEntry& entry, CImageData& image) {
  CFinalScanProgressDlg dialog(m_owner, entry, image, kBatchScanMode, 0, 0, kNoFocusPoint, kNoFocusPoint);
  return dialog.RunModal();
}

int CMainBatchDialogs::RunExport(const CString& path, CImageData& image) {
  const BatchExportOptions& o = kBatchExport;
  CExportProgressDlg dialog(m_owner, path.c_str(), image, o.number, o.total, o.showProgressBar, o.option1,
                            o.option2, o.unused1, o.unused2, o.option3, o.option4, o.option5);
  const int result = dialog.RunModal();
  // The failure code is read from the dialog object, which outlives its modal run until this
  // function returns.
  return ExportDialogResult(result, dialog.FailureCode() == kExportErrorFile);
}

bool CMainBatchDialogs::RunSaveDialog(const CString& filter, const CString& startName, const CString& extension,
                                      int32_t saveFormat, BatchSaveChoice& choice) {
  return RunJpegOutDialog(m_owner, filter, startName, extension, saveFormat, choice);
}

int CMainBatchDialogs::Ask(const CString& text) {
  CString caption;
  caption.LoadString(MainProgramMessageTable().captionId);
  return GetMessageSink().Show(OwnerWindow(), text.c_str(), caption.c_str(), MB_OKCANCEL);
}

void CMainBatchDialogs::ShowMessage(UINT textId) { ShowProgramMessage(textId, MB_OK, OwnerWindow()); }

CString CMainBatchDialogs::BuildSaveFilter(const char* searchPattern, const char* currentExtension,
                                           int32_t hostType) {
  // A null or empty pattern leaves the one set by an earlier call in force, as m_filterHost lives
  // as long as this object.
  if (searchPattern && *searchPattern) m_filterHost.SetSearchPattern(searchPattern);
  CString filter;
  m_filterHost.BuildFilter(filter, currentExtension, hostType);
  return filter;
}

void InstallMainBatchDialogs(CWnd* owner) {
  auto dialogs = std::make_unique<CMainBatchDialogs>(owner);
  // The new object is registered before the assignment below frees the old one.
  SetBatchDialogs(dialogs.get());
  g_installed = std::move(dialogs);
}

void RemoveMainBatchDialogs() {
  if (!g_installed) return;
  // Dialogs that someone else has registered since then stay in place; only our own pointer is
  // withdrawn, and that before the object is freed.
  if (GetBatchDialogs() == g_installed.get()) SetBatchDialogs(nullptr);
  g_installed.reset();
}

CMainBatchDialogs* GetMainBatchDialogs() { return g_installed.get(); }
