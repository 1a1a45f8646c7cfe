// Printing: the system's print dialog, the application's printer selection
// (CWinApp), and the print job of a view.
//
// A print job (CView::OnFilePrint) runs these steps: the print information
// is prepared (OnPreparePrinting, which may print directly on the
// application's printer without a dialog); the main window is disabled;
// OnBeginPrinting; the document is started with the printing-progress
// dialog showing and an abort procedure that keeps the user-interface
// thread answering; for each page: OnPrepareDC is asked whether to print it,
// the page is started, OnPrepareDC prepares it, OnPrint (which calls
// OnDraw) draws it, the page is ended and the abort procedure is asked
// whether to go on; the document is ended, or aborted after an error or the
// user's Cancel; the progress dialog goes, the main window is enabled again
// and OnEndPrinting runs. A job that cannot start tells the user "Could not
// start print job." and still enables the main window and ends printing.
#pragma once

#include "CCmdTarget.h"
#include "CDC.h"
#include "CString.h"
#include "CWnd.h"
#include "Geometry.h"

#include <windows.h>
#include <commdlg.h>

#include <memory>

// The system's print dialog (or, with printSetupOnly, its print set-up
// dialog). The device context it makes (CreatePrinterDC, or the dialog's
// own with PD_RETURNDC) belongs to the object; the device-mode and
// device-names blocks belong to it when it obtained them itself (DoModal
// without blocks given, GetDefaults), and otherwise to whoever put them in
// m_pd (the application's printer selection).
class CPrintDialog : public CObject {
public:
  // The flags of the framework's print jobs: all pages, copies through the
  // device mode, no page numbers, no print-to-file, no selection.
  static constexpr DWORD kDefaultFlags =
      PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_NOSELECTION;

  explicit CPrintDialog(BOOL printSetupOnly, DWORD flags = kDefaultFlags, CWnd* parent = nullptr);
  CPrintDialog(const CPrintDialog&) = delete;
  CPrintDialog& operator=(const CPrintDialog&) = delete;
  ~CPrintDialog() override;

  PRINTDLGA m_pd;

  // IDOK or IDCANCEL. Owned by the parent's top-level window, else the
  // window the user works in on this thread.
  int DoModal();
  // The system's default printer without a dialog; FALSE when there is none.
  BOOL GetDefaults();
  // A device context for the printer and settings in m_pd (deleted with the
  // object: a CDC over it is a view); null when they name no printer.
  HDC CreatePrinterDC();
  HDC GetPrinterDC() const { return m_pd.hDC; }
  // Hands the device context to the caller, who deletes it (CCreatedDC::AttachCreated).
  HDC DetachPrinterDC() {
    HDC dc = m_pd.hDC;
    m_pd.hDC = nullptr;
    return dc;
  }

  CString GetDeviceName() const;
  CString GetDriverName() const;
  CString GetPortName() const;
  int GetCopies() const;

private:
  friend class CWinApp;
  void FreeOwnedBlocks();

  CWnd* m_parent;
  bool m_ownsBlocks = false;
};

// What a print job knows while it runs.
class CPrintInfo {
public:
  CPrintInfo();
  CPrintInfo(const CPrintInfo&) = delete;
  CPrintInfo& operator=(const CPrintInfo&) = delete;

  // The print dialog with the framework's flags and no parent.
  std::unique_ptr<CPrintDialog> m_pPD;
  BOOL m_bDirect = FALSE;  // print without showing the dialog
  BOOL m_bPreview = FALSE;
  BOOL m_bContinuePrinting = TRUE;
  UINT m_nCurPage = 1;
  CRect m_rectDraw;  // the page's printable area in logical units
  LPVOID m_lpUserData = nullptr;

  void SetMinPage(UINT page) { m_pPD->m_pd.nMinPage = WORD(page); }
  // 0xFFFF (the start value) means the number of pages is not known.
  void SetMaxPage(UINT page) { m_pPD->m_pd.nMaxPage = WORD(page); }
  UINT GetMinPage() const { return m_pPD->m_pd.nMinPage; }
  UINT GetMaxPage() const { return m_pPD->m_pd.nMaxPage; }
  // The pages chosen in the dialog, else all pages.
  UINT GetFromPage() const;
  UINT GetToPage() const;
};

class CDocument : public CCmdTarget {
public:
  const CString& GetTitle() const { return m_strTitle; }
  void SetTitle(const char* title) { m_strTitle = title; }

protected:
  CString m_strTitle;
};

// Where a print job goes: a printer's device context and the spooler's steps
// on it. A job is given one of its own for tests (over a memory or metafile
// device context: a computer without printers has no other); otherwise it
// makes one over the printer device context that the preparation made.
class CPrintDevice {
public:
  explicit CPrintDevice(HDC dc) : m_dc(dc) {}
  CPrintDevice(const CPrintDevice&) = delete;
  CPrintDevice& operator=(const CPrintDevice&) = delete;
  virtual ~CPrintDevice() = default;

  CDC& DC() { return m_dc; }
  // The system's results: StartDoc a job id above 0, the others above 0
  // (EndPage, EndDoc: not below 0) on success.
  virtual int StartDoc(const DOCINFOA& info) { return m_dc.StartDoc(&info); }
  virtual int StartPage() { return m_dc.StartPage(); }
  virtual int EndPage() { return m_dc.EndPage(); }
  virtual int EndDoc() { return m_dc.EndDoc(); }
  virtual int AbortDoc() { return m_dc.AbortDoc(); }
  virtual int SetAbortProc(ABORTPROC proc) { return m_dc.SetAbortProc(proc); }

private:
  CDC m_dc;
};

enum class PrintJobResult {
  NotPrepared,  // OnPreparePrinting refused (no printer, dialog cancelled)
  NotStarted,   // the document could not be started; the user was told
  Completed,
  Aborted,      // the user cancelled from the progress dialog
  Failed,       // the printer reported an error
};

// A view of a document; the programs use one only for printing, never shown.
class CView : public CWnd {
public:
  CDocument* GetDocument() const { return m_pDocument; }

  // The whole print job (see above) on the printer the preparation chooses.
  void OnFilePrint() { RunPrintJob(nullptr); }
  // The same on the given device instead (null: the prepared printer's).
  PrintJobResult RunPrintJob(CPrintDevice* device);

protected:
  // Draws the view; for printing on the printer's device context.
  virtual void OnDraw(CDC* dc) = 0;
  // Prepares the print information; the base shows the print dialog
  // (DoPreparePrinting). FALSE ends the job before it begins.
  virtual BOOL OnPreparePrinting(CPrintInfo* info);
  virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
  // Sets up the device context for a page; while printing, the base lets
  // the job go on past page 1 only when the number of pages is known.
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
  // Draws a page; the base calls OnDraw.
  virtual void OnPrint(CDC* dc, CPrintInfo* info);
  virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);

  // The printer for the job: directly the application's printer
  // (m_bDirect), else the one the user chooses in the print dialog; then
  // its device context. FALSE when there is no printer or the user
  // cancelled. A job given a device of its own needs no printer.
  BOOL DoPreparePrinting(CPrintInfo* info);

  CDocument* m_pDocument = nullptr;

private:
  CPrintDevice* m_givenDevice = nullptr;
};
