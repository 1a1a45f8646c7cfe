// The launcher window: four large buttons that start the main program, the
// easy-mode program, a batch scan or the user's program; the batch settings
// and browse buttons; the list of the default application that a
// push-button start runs. It also owns the scanner set-up in front of every
// batch action and the batch run itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "CDC.h"
#include "CDialog.h"
#include "DataExchange.h"
#include "CString.h"
#include "CWinThread.h"
#include "Controls.h"
#include "Dib.h"
#include "FilmCodes.h"
#include "LauncherBatchDialogs.h"
#include "LauncherStart.h"
#include "LauncherPalettes.h"

class CScannerBase;

// The scanner set-up wait window: a picture and "Setting up" while a
// worker opens every attached scanner of this model. Result 0 on success,
// 1 when it failed, the cancel result after Esc once the worker is done.
class CLauncherSetupDlg : public CDialog {
public:
  // The worker's job; the launcher's opens the scanners.
  using OpenScanners = int (*)();
  explicit CLauncherSetupDlg(OpenScanners open = nullptr);
  ~CLauncherSetupDlg() override;

  // The window alone, shown modeless without a worker, while the start
  // gives a new data folder its installed files; null when it cannot be
  // made.
  static std::unique_ptr<CWnd> ShowWhileDataFolderPrepares();

  BOOL OnInitDialog() override;
  void OnCancel() override;

protected:
  void OnShowWindow(BOOL show, UINT status);
  void OnTimer(UINT_PTR id);
  void OnPaint();
  DECLARE_MESSAGE_MAP()

private:
  static UINT Worker(LPVOID self);
  // The job of the window shown alone: none.
  static int NoJob();

  OpenScanners m_open;
  volatile LONG m_running = 1;
  volatile LONG m_failed = 0;
  std::unique_ptr<CWinThread> m_worker;
  CString m_paintedText;
  CString m_text;
};

// The batch's holder prompt: ends with OK at once when a holder is in, else
// asks the user to set one, looking again every second. Each look first
// waits for the scanner with the scanner's own bounded wait (a scanner that
// needs setting up is set up behind the setting-up window); a scanner still
// busy at the bound ends the prompt with cancel.
class CBatchHolderPromptDlg : public CDialog {
public:
  explicit CBatchHolderPromptDlg(CScannerBase* scanner);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

protected:
  void OnTimer(UINT_PTR id);
  void OnCancelButton();
  DECLARE_MESSAGE_MAP()

private:
  // The holder status once the scanner is idle; -1 when it stayed busy.
  int32_t IdleHolderStatus();

  CScannerBase* m_scanner;
  CString m_text;
};

class CLauncherDlg : public CDialog {
public:
  static constexpr UINT kTimerPeriodMs = 198;

  explicit CLauncherDlg(CWnd* parent = nullptr);
  ~CLauncherDlg() override;

  // Opens the attached scanners behind the wait window; true on success.
  // The first success also sets up what the batch actions need.
  bool RunScannerSetUp();
  // One batch scan of the holder's film with the stored settings.
  void RunBatchScan();
  // 1 while a scanner set-up, the batch settings or a batch run (or a box
  // of this window) is under way: a forwarded DefaultAppStart is ignored.
  int IsBusy() const { return m_busy; }

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;

protected:
  // The batch settings dialog, run while the scanners are open.
  virtual void RunBatchSettingsDialog() { launcher::RunBatchSettingsDialog(nullptr); }
  // Whether this start came from the scanner's button.
  virtual bool PushButtonStart() const { return launcher::IsPushButtonStart(); }

  // CLOSE, Esc, the close box and the task bar's Close. One that comes
  // while a set-up, the batch settings or a batch holds the window stops a
  // running scan as its Cancel does and closes the window once the batch
  // has ended as any batch ends (the holder out when frames were saved,
  // the scanner let go).
  void OnCancel() override;
  void OnDestroy();
  void OnTimer(UINT_PTR id);
  BOOL OnEraseBkgnd(CDC* dc);
  HBITMAP PanelBitmap(BITMAP* info);
  void FitToPanel();
  void OnStartMain();
  void OnStartEasy();
  void OnBatchScanButton();
  void OnStartOther();
  void OnBatchSettings();
  void OnBrowse();
  void OnDefaultAppChange();
  void OnDefaultAppStart();
  DECLARE_MESSAGE_MAP()

  // The batch run's steps.
  // Every frame of the holder gets the template frame's Job and scan values.
  void SpreadTemplateFrame(FilmFormatCode format);
  // The frame's correction reset, prescanned, cropped and corrected as the
  // settings ask; false stops the batch.
  bool ProcessBatchFrame(FilmFormatCode format, int index);
  bool PrescanBatchFrame(FilmFormatCode format, int index);
  // The preview before and after the frame's correction as the sources of
  // the correction palettes; both released when either cannot be loaded.
  void PrepareCorrectionImages(FilmFormatCode format, int index);
  void ReleaseCorrectionImages();
  void AutoCropFrame(FilmFormatCode format, int mode, int index);
  void ApplyCorrectionJob(const char* name, FilmFormatCode format, int index);
  // The palettes' automatic settings of correction mode 2, in order, into
  // the current frame (hue and saturation for colour film only).
  virtual void RunAutomaticCorrections(bool colourFilm);
  // Final scan and save of the frame; false when it failed or was cancelled.
  bool SaveBatchFrame(int index);
  // The holder out after a batch that saved a picture; after one stopped
  // early, not when the scanner is lost or busy.
  void EjectAfterBatch(bool stoppedEarly);

  // The three correction palettes, hidden, and the correction images of
  // the frame being processed.
  launcher::CHiddenPalettes m_palettes;

private:
  class BusyScope;
  void StartProgram(launcher::LaunchedProgram program);
  // The name a program is shown under in the launcher's messages (the
  // other program's title).
  CString ProgramDisplayName(launcher::LaunchedProgram program) const;
  void StoreDefaultApplication();
  void UpdateOtherButton();
  void InitBatchState();

  CString m_otherPath;
  CBitmapButton m_buttons[7];
  int m_busy = 0;
  // A close came while the window was busy: the timer closes it when free.
  int m_closePending = 0;
  int m_firstTick = 1;
  int m_firstSetUp = 1;
  int m_defaultApplication = -1;
  CString m_otherTitle;
  // The batch state.
  int32_t m_filmFormatSlot = 0;
  int32_t m_filmTypeIndex = 0;
  int32_t m_glassOption = 0;
};
