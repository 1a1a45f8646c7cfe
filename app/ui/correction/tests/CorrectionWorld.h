// The correction page's test world: the film-data world of the fake
// scanner (six colour-negative frames), a stand-in main window that hosts
// the page, handles "CheckOut" and supplies the selected thumbnails, and
// recorders in place of the Job dialogs and the point-value dialog.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CDialog.h"
#include "CorrectionPage.h"
#include "CorrectionPageHost.h"
#include "FilmDataTestSupport.h"
#include "MainWindowLink.h"

class CRecordingJobDialogs : public CCorrectionJobDialogs {
public:
  BOOL RunRegisterDialog(CString& name) override {
    proposals.push_back(std::string(name));
    name = answer.c_str();
    return ok;
  }
  BOOL RunSelectDialog(const CDib*, FilmTypeCode, CString& name) override {
    ++selections;
    name = answer.c_str();
    return ok;
  }
  std::vector<std::string> proposals;
  int selections = 0;
  std::string answer = "Warm";
  BOOL ok = TRUE;
};

class CRecordingPointValueDialog : public CPointValueDialog {
public:
  BOOL Run(uint32_t& black, uint32_t& white) override {
    ++runs;
    black = newBlack;
    white = newWhite;
    return TRUE;
  }
  int runs = 0;
  uint32_t newBlack = 0x0A0A0A, newWhite = 0xF0F0F0;
};

class CTestMainWindow : public CDialog, public CMainWindowLink, public CCorrectionPageHost {
public:
  CTestMainWindow();
  // CMainWindowLink
  void SendCommand(UINT command) override;
  HWND GetWindow() const override { return m_hWnd; }
  // CCorrectionPageHost
  std::vector<int> GetSelectedThumbnails() override { return selected; }
  int IndexThumbnailCount() override { return thumbnails; }
  void SelectFrameInIndex(int index) override { selectedInIndex.push_back(index); }
  void PrescanCurrentFrame() override { ++prescans; }
  void ResetForNewFilm() override { ++filmResets; }
  void ReportMissingFrame() override { ++missingFrames; }
  BOOL IsScanInProgress() override { return FALSE; }
  int UpdateHolderFrameCounts() override { return 0; }
  int LoadFramePreview(FilmFormatCode format, int index, CDib& dib, int flags) override;
  BOOL CurrentFormatHoldsSeveralFrames() override { return TRUE; }
  CCorrectionJobDialogs& JobDialogs() override { return jobs; }
  CPointValueDialog& PointValueDialog() override { return points; }

  CQSCorrectPage* page = nullptr;
  std::vector<int> selected{0};
  int thumbnails = 6;
  SIZE previewSize{240, 160};
  bool previewsMissing = false;
  // Dark bars across the gradient every 8 columns: edges for the unsharp
  // mask, which leaves a smooth gradient as it is.
  bool previewBars = false;
  int prescans = 0, filmResets = 0, missingFrames = 0;
  int checkOuts = 0;
  int checkOutsOffThread = 0;
  std::vector<int> selectedInIndex;
  CRecordingJobDialogs jobs;
  CRecordingPointValueDialog points;
  DWORD uiThread = 0;

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Runs the thread's messages for a while.
void Pump(DWORD milliseconds = 0);
// Pumps until the condition holds; false after the time-out.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 30000);
// Where a screenshot goes: <build>/screenshots/app_ui_correction/<name>.bmp.
std::string ScreenshotPath(const char* name);
void Screenshot(HWND window, const char* name);
// Answers the next message box of this process from another thread with
// OK, and hands its text back through the future's result.
class MessageBoxAnswerer {
public:
  MessageBoxAnswerer();
  ~MessageBoxAnswerer();
  std::string Text();
  bool Seen();

private:
  HANDLE m_thread = nullptr;
  std::string m_text;
  bool m_seen = false;
  static DWORD WINAPI Run(LPVOID self);
};

class CorrectionWorld : public FilmDataTest {
protected:
  void SetUp() override;
  void TearDown() override;
  // Creates the page in the host, shows it and loads the current frame.
  // Without loadFrame the page shows no preview yet.
  void OpenPage(bool loadFrame = true);
  void ClosePage();
  CCorrection& Working(int index);
  int HistorySize(int index);
  void Select(std::vector<int> frames);
  // A scripted slider action: positions while the thumb moves, then the end.
  void Drag(CWnd& palette, UINT sliderId, const std::vector<int>& positions, DWORD pauseMs = 0);
  void Scroll(CWnd& palette, UINT sliderId, UINT code, int position);
  // Waits until the palette has no waiting change.
  bool Settle(CCorrectionPalette& palette, DWORD timeoutMs = 30000);

  std::unique_ptr<CTestMainWindow> host;
  std::unique_ptr<CQSCorrectPage> page;
};
