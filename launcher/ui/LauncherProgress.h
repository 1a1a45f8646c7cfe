// The launcher's progress windows of the batch run: the easy-mode program's
// prescan, final-scan and export windows (their workers and callbacks) as
// plain dialogs on the launcher's templates 3022 and 3024, captioned
// "QS_Varo88_2_Launcher" and centred on the screen, working on the
// launcher's frame table and preview cache.
#pragma once

#include <windows.h>

#include <cstdint>

#include "BatchQueue.h"
#include "EasyExportProgressDlg.h"
#include "EasyScanProgressDlgs.h"

namespace launcher {

// The launcher's frames as the scan windows reach them.
class CLauncherScanWindowFrames : public easy::CScanWindowFrames {
public:
  int FrameCount(FilmFormatCode format) override;
  ::CFilmFrame* Frame(FilmFormatCode format, int index) override;
  int FindIndexByNumber(FilmFormatCode format, int32_t frameNumber) override;
  void SelectFrame(FilmFormatCode format, int index) override;
  int SavePrescan(FilmFormatCode format, int32_t frameNumber, const CDib& prescan) override;
  void DeletePrescan(FilmFormatCode format, int32_t frameNumber) override;
  void MarkMeasured(FilmFormatCode format, const CFrameSetting& setting) override;
};
CLauncherScanWindowFrames& LauncherScanWindowFrames();

// Template 3022 (prescan) and 3024 (final scan and export): state text
// 2026, progress bar 2255.
const easy::ProgressWindowLook& PrescanWindowLook();
const easy::ProgressWindowLook& ScanWindowLook();

// The prescan of one frame of the current format into its preview, with
// the default values -1, -1, 0, 0 and no parent.
class CLauncherPrescanDlg : public easy::CPrescanProgressDlg {
public:
  explicit CLauncherPrescanDlg(int32_t frameIndex);
};

// The export with the main program's state text "Processing data...".
class CLauncherExportDlg : public easy::CExportProgressDlg {
public:
  CLauncherExportDlg(const char* path, CImageData& image);
  BOOL OnInitDialog() override;
};

// The batch queue's final scans and exports in the launcher's windows.
class CLauncherBatchProgressDialogs : public CBatchProgressDialogs {
public:
  int RunFinalScan(CBatchEntry& entry, CImageData& image) override;
  int RunExport(const CString& path, CImageData& image) override;
};
// Installs them for the batch queue (true) or removes them (false).
void UseLauncherBatchProgressDialogs(bool use);

}  // namespace launcher
