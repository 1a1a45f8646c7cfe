// The easy-mode program's main window: a modal dialog that owns the wizard
// context and the five pages, shows one page at a time and moves between
// them as the user and the loaded holder ask. NEXT on the last page checks
// the holder, runs the output and asks what to do next.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "CDialog.h"
#include "CString.h"
#include "Collections.h"
#include "EasyPage.h"
#include "EasyPrintOutput.h"
#include "EasyWizardPages.h"
#include "MainWindowLink.h"
#include "WizardSettings.h"

class C5521EasySheet : public CDialog, public CMainWindowLink {
public:
  static constexpr UINT_PTR kHintTimer = 1;
  static constexpr UINT kHintMs = 300;
  // The caption the suite's programs look for.
  static constexpr const char* kCaption = "QS_Varo88_2_Easy";

  // Makes the context and the pages, the final-scan queue, the default film
  // frame, the correction engine's slope table and the model's capability
  // tables.
  explicit C5521EasySheet(CWnd* parent = nullptr);
  // Deletes the final-scan queue and releases the film-frame table, which
  // saves every format's frame cache.
  ~C5521EasySheet() override;

  // The stored settings into the context, the dialog, the context back into
  // the stored settings (whatever the result).
  int DoModal() override;
  BOOL OnInitDialog() override;
  // Enter and Esc are swallowed: they never press a button or close the wizard.
  BOOL PreTranslateMessage(MSG* msg) override;

  // The preference words a scan run reads, from the context.
  void ApplyContextToPreferences();
  // The holder the scanner sees into the context's film format; the status.
  int32_t UpdateHolderFormat();
  void ShowCurrentPage();
  void NextPage();
  void PrevPage();
  // Stops the adjust page's preview, ejects a loaded holder, ends with IDOK.
  void QuitWizard();
  void EjectLoadedHolder();
  // Before the final scans: the scanner set up, a holder loaded, and the
  // holder's frame count the one the frame list has.
  BOOL VerifyHolder();

  // The output run: final scans, saving and printing. TRUE when at least
  // one frame was scanned.
  virtual BOOL RunFinalScansAndOutput();
  // The output run's steps.
  // The output size's Job into frame i, with the context's brightness,
  // contrast and saturation; FALSE (after "File cannot be opened.") when
  // the Job is missing.
  BOOL ApplyOutputSizeToFrame(int index);
  // One name per frame of the format, base + "0001" ... skipping existing.
  void BuildNumberedOutputNames(const CString& base, const CString& fileType);
  enum FrameResult : int { kFrameStop = 0, kFrameScanned = 1, kFrameSkipped = 2 };
  int ScanOneFrame(int index, int done, const CString& fileType, int frameCount, BOOL saveMode);
  // The frame's prescan from the cache, else a prescan of it alone; FALSE
  // when that prescan did not end with OK.
  virtual BOOL EnsureFramePreview(int index);
  void PrepareFrameFromPreview(int index);
  // The frame final-scanned through the queue and saved under the current
  // save path; FALSE when the scan or save failed or was cancelled.
  virtual BOOL RunFrameFinalScan(int index, const CString& fileType, BOOL saveMode);
  // The save dialog once more for a scanned image that found no place to
  // be written (in and out: base name and file type; the quality); the
  // frames still to come follow it to the new place. False when cancelled.
  bool ChooseAnotherSavePlace(bool sixteenBits, CString& base, CString& fileType, int32_t& quality);
  // The folder, base name and quality of a chosen save path kept for the
  // next run's save dialog.
  void RememberSavePlace(const CString& path, int32_t quality);
  // The print preview and printing of the run's print bitmaps; false when
  // printing failed.
  bool PrintOutput();
  // The save dialog (in and out: path without extension, file type,
  // quality, scan-all flag); false when cancelled.
  virtual bool RunSaveDialog(CString& name, CString& fileType, int32_t& quality, int32_t& scanAll);
  // Hands the pages to printing; false when printing failed (a cancelled
  // preview is no failure).
  virtual bool RunPrint(const easy::EasyPrintRequest& request);
  // Whether the system has a default printer to print the run's pages on.
  virtual bool HasDefaultPrinter();
  // The completion prompt, modal; 1 NEXT, 2046 FILM, 2377 QUIT.
  virtual int RunCompletionPrompt();

  int32_t GetCurrentPage() const { return m_currentPage; }
  void SetCurrentPage(int32_t page) { m_currentPage = page; }
  easy::CEasyWizardContext& GetContext() { return m_context; }
  CEasyPage* GetPage(int page) const;

  // The final-scan batch's "UIDisable" and "UIEnable", sent to this window
  // while it is there.
  void SendCommand(UINT command) override;
  HWND GetWindow() const override { return m_hWnd; }

protected:
  void DoDataExchange(CDataExchange*) override {}
  void OnTimer(UINT_PTR id);
  // A close (the task bar's Close, Alt+F4) quits as QUIT does; one that
  // comes while a scan or batch holds the wizard (its progress window, a
  // box or prompt in front) stops the scan as its Cancel does and quits
  // once the wizard is free again.
  void OnClose();
  void OnDestroy();
  void OnUiDisable() { EnableWindow(FALSE); }
  // The batch's end: the next progress window is centred again.
  void OnUiEnable();
  DECLARE_MESSAGE_MAP()

  easy::CEasyWizardContext m_context;
  int32_t m_currentPage = 0;
  // A close came while the wizard was held: the timer quits when it is free.
  bool m_quitPending = false;
  std::unique_ptr<CEasyPage> m_pages[easy::kWizardPageCount];

  // The output run's state.
  CString m_savePath;
  int32_t m_jpegQuality = 0;
  int32_t m_scanAll = 0;
  CStringArray m_outputNames;
  CStringArray m_previewBitmaps;
  CStringArray m_printBitmaps;
  double m_previewScale = 1.0;
  int32_t m_previewExisted = 0;
  // Frames scanned in print mode beyond the six pages a print run holds.
  int32_t m_printPagesDropped = 0;
  SIZE m_firstPrintSize{0, 0};

  // A message box with OK, owned by the wizard.
  void ShowMessage(UINT textId);

private:
  easy::CWizardPageHooks* Hooks(int page) const { return easy::HooksOf(GetPage(page)); }
};
