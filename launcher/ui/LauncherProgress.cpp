/*
 * Adapts the easy-mode progress windows to the launcher's frames, preview cache and templates.
 * Each dialog class hands its base one of two window looks, and the scan windows also get the
 * shared frame adapter, whose methods forward to the launcher's free functions. The batch queue
 * reaches the final scan and the export through the object that UseLauncherBatchProgressDialogs
 * installs, so that call has to come before the run. Both run modally and give the window's result
 * back to the queue.
 */
#include "LauncherProgress.h"

#include "LauncherFilmFrame.h"
#include "LauncherPreferences.h"
#include "QS_Varo88_2_Launcher_res.h"

namespace launcher {

namespace {

// The main program's state text of its export dialog.
constexpr UINT kIdsProcessingData = 9104;

constexpr easy::ProgressWindowLook kPrescanLook = {IDD_LAUNCHER_PRESCAN_PROGRESS, IDC_LAUNCHER_TEXT,
                                                   IDC_PROGRESS_BAR, false};
constexpr easy::ProgressWindowLook kScanLook = {IDD_LAUNCHER_FINAL_SCAN_PROGRESS, IDC_LAUNCHER_TEXT,
                                                IDC_PROGRESS_BAR, false};

}  // namespace

int CLauncherScanWindowFrames::FrameCount(FilmFormatCode format) { return launcher::GetFrameCount(format); }

::CFilmFrame* CLauncherScanWindowFrames::Frame(FilmFormatCode format, int index) {
  // Null for an index outside the table: with 3 frames, 0 to 2 give a frame while -1 and 3 give
  // null.
  return index >= 0 && index < GetFrameCount(format) ? GetFilmFrame(format, index) : nullptr;
}

int CLauncherScanWindowFrames::FindIndexByNumber(FilmFormatCode format, int32_t frameNumber) {
  return FindFrameIndexByNumber(format, frameNumber);
}

void CLauncherScanWindowFrames::SelectFrame(FilmFormatCode format, int index) { SelectCurrentFrame(format, index); }

int CLauncherScanWindowFrames::SavePrescan(FilmFormatCode format, int32_t frameNumber, const CDib& prescan) {
  return launcher::SavePrescanToCache(format, frameNumber, prescan);
}

void CLauncherScanWindowFrames::DeletePrescan(FilmFormatCode format, int32_t frameNumber) {
  launcher::DeletePrescanCacheByNumber(format, frameNumber);
}

void CLauncherScanWindowFrames::MarkMeasured(FilmFormatCode format, const CFrameSetting& setting) {
  MarkFrameMeasured(format, setting);
}

CLauncherScanWindowFrames& LauncherScanWindowFrames() {
  // Built on the first call and kept until the program ends, so the pointer the dialogs receive
  // stays valid.
  static CLauncherScanWindowFrames frames;
  return frames;
}

const easy::ProgressWindowLook& PrescanWindowLook() { return kPrescanLook; }
const easy::ProgressWindowLook& ScanWindowLook() { return kScanLook; }

CLauncherPrescanDlg::CLauncherPrescanDlg(int32_t frameIndex)
    : easy::CPrescanProgressDlg(nullptr, frameIndex, -1, -1, 0, 0, &kPrescanLook, &LauncherScanWindowFrames()) {}

namespace {
constexpr int32_t kExportValues[5] = {0, 0, 0, 0, 1};
}  // namespace

CLauncherExportDlg::CLauncherExportDlg(const char* path, CImageData& image)
    : easy::CExportProgressDlg(nullptr, path, image, 1, kExportValues, &kScanLook) {}

BOOL CLauncherExportDlg::OnInitDialog() {
  easy::CExportProgressDlg::OnInitDialog();
  SetStatusText(kIdsProcessingData);
  // FALSE keeps Windows from setting the focus to the default control.
  return FALSE;
}

int CLauncherBatchProgressDialogs::RunFinalScan(CBatchEntry& entry, CImageData& image) {
  // The dialog gets a pointer to this local array, which lives until RunModal has returned.
  const int32_t values[5] = {-1, -1, 0, 0, 0};
  easy::CFinalScanProgressDlg dialog(nullptr, entry.m_setting, image, 0, values, &kScanLook,
                                     &LauncherScanWindowFrames());
  return dialog.RunModal();
}

int CLauncherBatchProgressDialogs::RunExport(const CString& path, CImageData& image) {
  CLauncherExportDlg dialog(path.c_str(), image);
  return dialog.RunModal();
}

void UseLauncherBatchProgressDialogs(bool use) {
  // Static because the queue keeps using the pointer after this function has returned.
  static CLauncherBatchProgressDialogs dialogs;
  SetBatchProgressDialogs(use ? &dialogs : nullptr);
}

}  // namespace launcher
