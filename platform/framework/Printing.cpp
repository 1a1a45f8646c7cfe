#include "Printing.h"

#include "CDialog.h"
#include "CWinApp.h"
#include "FrameworkResource.h"
#include "MessagePump.h"

#include <winspool.h>

namespace {

// Locks a movable global block for a scope.
template <typename T>
class GlobalLockScope {
public:
  explicit GlobalLockScope(HGLOBAL block)
      : m_block(block), m_data(block ? static_cast<T*>(::GlobalLock(block)) : nullptr) {}
  GlobalLockScope(const GlobalLockScope&) = delete;
  GlobalLockScope& operator=(const GlobalLockScope&) = delete;
  ~GlobalLockScope() {
    if (m_data) ::GlobalUnlock(m_block);
  }
  T* get() const { return m_data; }

private:
  HGLOBAL m_block;
  T* m_data;
};

// One of the three names of a DEVNAMES block (offsets in characters).
CString DeviceNamesPart(HGLOBAL names, WORD DEVNAMES::*offset) {
  GlobalLockScope<DEVNAMES> lock(names);
  if (!lock.get()) return CString();
  return CString(reinterpret_cast<const char*>(lock.get()) + lock.get()->*offset);
}

// The window the user works in on this thread: the main window's last
// active popup when the main window is this thread's, else the active one.
HWND UserWindow() {
  CWnd* main = AfxGetMainWnd();
  if (main && main->m_hWnd && GetWindowThreadProcessId(main->m_hWnd, nullptr) == GetCurrentThreadId()) {
    return ::GetLastActivePopup(main->m_hWnd);
  }
  return ::GetActiveWindow();
}

// Disables the main window for a print job and enables it again, only if
// it was enabled, on every way out.
class MainWindowLock {
public:
  MainWindowLock() {
    CWnd* main = AfxGetMainWnd();
    m_window = main ? main->m_hWnd : nullptr;
    m_wasEnabled = m_window && ::IsWindowEnabled(m_window);
    if (m_wasEnabled) ::EnableWindow(m_window, FALSE);
  }
  MainWindowLock(const MainWindowLock&) = delete;
  MainWindowLock& operator=(const MainWindowLock&) = delete;
  ~MainWindowLock() { Release(); }
  void Release() {
    if (m_wasEnabled && ::IsWindow(m_window)) ::EnableWindow(m_window, TRUE);
    m_wasEnabled = false;
  }

private:
  HWND m_window;
  bool m_wasEnabled;
};

// The printing-progress dialog: the document, the printer, the page; its
// Cancel asks the job to stop.
class CPrintingDialog : public CDialog {
public:
  CPrintingDialog() = default;
  bool Aborted() const { return m_aborted; }
  void ShowPage(UINT page) {
    CString text;
    CString format;
    format.LoadString(IDS_FRAMEWORK_PRINT_PAGE);
    text.Format(format.c_str(), page);
    SetDlgItemText(IDC_FRAMEWORK_PRINT_PAGE, text);
  }

protected:
  void OnCancel() override { m_aborted = true; }

private:
  bool m_aborted = false;
};

// The dialog of the print job that runs on this thread, for the abort procedure.
thread_local CPrintingDialog* t_printing = nullptr;

// Asked by the spooler while it works and by the job after each page: keeps
// the thread answering its windows (so Cancel can be pressed) and tells
// whether to go on.
BOOL CALLBACK PrintAbortProc(HDC, int) {
  MSG msg;
  while (!(t_printing && t_printing->Aborted()) && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(int(msg.wParam));  // for the loops further up
      break;
    }
    if (!AfxPreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
  return !(t_printing && t_printing->Aborted());
}

class PrintingScope {
public:
  explicit PrintingScope(CPrintingDialog* dialog) : m_previous(t_printing) { t_printing = dialog; }
  PrintingScope(const PrintingScope&) = delete;
  PrintingScope& operator=(const PrintingScope&) = delete;
  ~PrintingScope() { t_printing = m_previous; }

private:
  CPrintingDialog* m_previous;
};

class GivenDeviceScope {
public:
  GivenDeviceScope(CPrintDevice*& slot, CPrintDevice* device) : m_slot(slot) { m_slot = device; }
  GivenDeviceScope(const GivenDeviceScope&) = delete;
  GivenDeviceScope& operator=(const GivenDeviceScope&) = delete;
  ~GivenDeviceScope() { m_slot = nullptr; }

private:
  CPrintDevice*& m_slot;
};

}  // namespace

// ---- The print dialog ----

CPrintDialog::CPrintDialog(BOOL printSetupOnly, DWORD flags, CWnd* parent) : m_pd{}, m_parent(parent) {
  m_pd.lStructSize = sizeof m_pd;
  m_pd.Flags = flags | (printSetupOnly ? PD_PRINTSETUP : 0);
  m_pd.nCopies = 1;
  m_pd.nFromPage = 1;
  m_pd.nToPage = 1;
  m_pd.nMinPage = 1;
  m_pd.nMaxPage = 0xFFFF;
}

CPrintDialog::~CPrintDialog() {
  if (m_pd.hDC) ::DeleteDC(m_pd.hDC);
  FreeOwnedBlocks();
}

void CPrintDialog::FreeOwnedBlocks() {
  if (!m_ownsBlocks) return;
  if (m_pd.hDevMode) ::GlobalFree(m_pd.hDevMode);
  if (m_pd.hDevNames) ::GlobalFree(m_pd.hDevNames);
  m_pd.hDevMode = nullptr;
  m_pd.hDevNames = nullptr;
  m_ownsBlocks = false;
}

int CPrintDialog::DoModal() {
  const bool givenBlocks = m_pd.hDevMode || m_pd.hDevNames;
  HWND owner = m_parent && m_parent->m_hWnd ? ::GetAncestor(m_parent->m_hWnd, GA_ROOT) : UserWindow();
  m_pd.hwndOwner = owner;
  if (m_pd.hDC) {
    ::DeleteDC(m_pd.hDC);
    m_pd.hDC = nullptr;
  }
  const BOOL chosen = ::PrintDlgA(&m_pd);
  // Blocks the dialog made are the object's; given ones may have been
  // replaced, and belong to the giver as before.
  if (!givenBlocks) m_ownsBlocks = m_pd.hDevMode || m_pd.hDevNames;
  return chosen ? IDOK : IDCANCEL;
}

BOOL CPrintDialog::GetDefaults() {
  if (m_pd.hDevMode || m_pd.hDevNames) return FALSE;
  const DWORD flags = m_pd.Flags;
  m_pd.Flags = (flags & ~DWORD(PD_RETURNDC | PD_RETURNIC)) | PD_RETURNDEFAULT;
  m_pd.hwndOwner = nullptr;
  const BOOL found = ::PrintDlgA(&m_pd);
  m_pd.Flags = flags;
  m_ownsBlocks = m_pd.hDevMode || m_pd.hDevNames;
  return found && m_pd.hDevNames;
}

HDC CPrintDialog::CreatePrinterDC() {
  if (!m_pd.hDevNames) return nullptr;
  GlobalLockScope<DEVNAMES> names(m_pd.hDevNames);
  GlobalLockScope<DEVMODEA> mode(m_pd.hDevMode);
  if (!names.get()) return nullptr;
  const char* base = reinterpret_cast<const char*>(names.get());
  HDC dc = ::CreateDCA(base + names.get()->wDriverOffset, base + names.get()->wDeviceOffset,
                       base + names.get()->wOutputOffset, mode.get());
  if (dc) {
    if (m_pd.hDC) ::DeleteDC(m_pd.hDC);
    m_pd.hDC = dc;
  }
  return dc;
}

CString CPrintDialog::GetDeviceName() const { return DeviceNamesPart(m_pd.hDevNames, &DEVNAMES::wDeviceOffset); }

CString CPrintDialog::GetDriverName() const { return DeviceNamesPart(m_pd.hDevNames, &DEVNAMES::wDriverOffset); }

CString CPrintDialog::GetPortName() const { return DeviceNamesPart(m_pd.hDevNames, &DEVNAMES::wOutputOffset); }

int CPrintDialog::GetCopies() const {
  if (m_pd.Flags & PD_USEDEVMODECOPIES) {
    GlobalLockScope<DEVMODEA> mode(m_pd.hDevMode);
    if (mode.get() && (mode.get()->dmFields & DM_COPIES)) return mode.get()->dmCopies;
  }
  return m_pd.nCopies;
}

// ---- The application's printer ----

void CWinApp::UpdatePrinterSelection() {
  if (m_hDevNames) {
    // Kept while its printer exists: the user's set-up choice wins.
    const CString device = DeviceNamesPart(m_hDevNames, &DEVNAMES::wDeviceOffset);
    HANDLE printer = nullptr;
    if (::OpenPrinterA(const_cast<char*>(device.c_str()), &printer, nullptr)) {
      ::ClosePrinter(printer);
      return;
    }
  }
  CPrintDialog defaults(FALSE);
  if (defaults.GetDefaults()) {
    SelectPrinter(defaults.m_pd.hDevNames, defaults.m_pd.hDevMode, TRUE);
    defaults.m_ownsBlocks = false;  // the application's now
  } else {
    SelectPrinter(nullptr, nullptr, TRUE);
  }
}

BOOL CWinApp::GetPrinterDeviceDefaults(PRINTDLGA* pd) {
  UpdatePrinterSelection();
  if (!m_hDevNames) return FALSE;
  pd->hDevNames = m_hDevNames;
  pd->hDevMode = m_hDevMode;
  return TRUE;
}

void CWinApp::SelectPrinter(HGLOBAL devNames, HGLOBAL devMode, BOOL freeOld) {
  if (freeOld) {
    if (m_hDevNames && m_hDevNames != devNames) ::GlobalFree(m_hDevNames);
    if (m_hDevMode && m_hDevMode != devMode) ::GlobalFree(m_hDevMode);
  }
  m_hDevNames = devNames;
  m_hDevMode = devMode;
}

BOOL CWinApp::CreatePrinterDC(CCreatedDC& dc) {
  CPrintDialog dialog(FALSE);
  if (!GetPrinterDeviceDefaults(&dialog.m_pd)) return FALSE;
  if (!dialog.CreatePrinterDC()) return FALSE;
  HDC printer = dialog.DetachPrinterDC();
  if (!dc.AttachCreated(printer)) {
    ::DeleteDC(printer);
    return FALSE;
  }
  return TRUE;
}

int CWinApp::DoPrintDialog(CPrintDialog* dialog) {
  UpdatePrinterSelection();
  dialog->FreeOwnedBlocks();
  dialog->m_pd.hDevMode = m_hDevMode;
  dialog->m_pd.hDevNames = m_hDevNames;
  const int result = dialog->DoModal();
  // The dialog may have replaced the blocks it was given (and freed ours).
  SelectPrinter(dialog->m_pd.hDevNames, dialog->m_pd.hDevMode, FALSE);
  dialog->m_ownsBlocks = false;
  return result;
}

void CWinApp::OnFilePrintSetup() {
  PRINTDLGA probe = {};
  if (!GetPrinterDeviceDefaults(&probe)) return;  // no printer: nothing to set up
  CPrintDialog dialog(TRUE);
  DoPrintDialog(&dialog);
}

// ---- Print information ----

CPrintInfo::CPrintInfo() : m_pPD(std::make_unique<CPrintDialog>(FALSE)) {}

UINT CPrintInfo::GetFromPage() const {
  return (m_pPD->m_pd.Flags & PD_PAGENUMS) ? m_pPD->m_pd.nFromPage : GetMinPage();
}

UINT CPrintInfo::GetToPage() const {
  return (m_pPD->m_pd.Flags & PD_PAGENUMS) ? m_pPD->m_pd.nToPage : GetMaxPage();
}

// ---- The view's print job ----

BOOL CView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CView::OnPrepareDC(CDC*, CPrintInfo* info) {
  // Without a known number of pages, the view has one.
  if (info) info->m_bContinuePrinting = info->GetMaxPage() != 0xFFFF || info->m_nCurPage == 1;
}

void CView::OnPrint(CDC* dc, CPrintInfo*) { OnDraw(dc); }

void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

BOOL CView::DoPreparePrinting(CPrintInfo* info) {
  if (m_givenDevice) return TRUE;
  CWinApp* app = AfxGetApp();
  if (!app) return FALSE;
  CPrintDialog& dialog = *info->m_pPD;
  if (info->m_bDirect) {
    if (!app->GetPrinterDeviceDefaults(&dialog.m_pd)) return FALSE;
  } else if (app->DoPrintDialog(&dialog) != IDOK) {
    return FALSE;
  }
  return dialog.m_pd.hDC || dialog.CreatePrinterDC();
}

PrintJobResult CView::RunPrintJob(CPrintDevice* device) {
  GivenDeviceScope given(m_givenDevice, device);
  CPrintInfo info;
  if (!OnPreparePrinting(&info)) return PrintJobResult::NotPrepared;
  std::unique_ptr<CPrintDevice> printer;
  if (!device) {
    if (!info.m_pPD->m_pd.hDC) return PrintJobResult::NotPrepared;
    printer = std::make_unique<CPrintDevice>(info.m_pPD->m_pd.hDC);
    device = printer.get();
  }
  CDC& dc = device->DC();
  dc.m_bPrinting = TRUE;
  const CString title = m_pDocument ? m_pDocument->GetTitle() : CString();
  DOCINFOA document = {sizeof document, title.c_str(), nullptr, nullptr, 0};

  MainWindowLock mainWindow;
  OnBeginPrinting(&dc, &info);

  CPrintingDialog progress;
  CWnd* main = AfxGetMainWnd();
  progress.Create(IDD_FRAMEWORK_PRINTING, main && main->m_hWnd ? main : nullptr);
  progress.SetDlgItemText(IDC_FRAMEWORK_PRINT_DOCUMENT, title);
  progress.SetDlgItemText(IDC_FRAMEWORK_PRINT_PRINTER, info.m_pPD->GetDeviceName());
  progress.ShowWindow(SW_SHOW);
  progress.UpdateWindow();
  PrintingScope printing(&progress);
  device->SetAbortProc(&PrintAbortProc);

  if (device->StartDoc(document) <= 0) {
    progress.DestroyWindow();
    mainWindow.Release();
    OnEndPrinting(&dc, &info);
    AfxMessageBox(IDP_FRAMEWORK_PRINT_FAILED, MB_OK | MB_ICONEXCLAMATION);
    return PrintJobResult::NotStarted;
  }

  bool failed = false;
  for (UINT page = info.GetFromPage(); page <= info.GetToPage() && !failed && !progress.Aborted(); ++page) {
    info.m_nCurPage = page;
    // Asked first whether there is such a page, so no empty page is started.
    OnPrepareDC(&dc, &info);
    if (!info.m_bContinuePrinting) break;
    progress.ShowPage(page);
    info.m_rectDraw.SetRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
    dc.DPtoLP(&info.m_rectDraw);
    if (device->StartPage() <= 0) {
      failed = true;
      break;
    }
    // Starting a page may reset the device context's attributes.
    OnPrepareDC(&dc, &info);
    OnPrint(&dc, &info);
    if (device->EndPage() < 0) failed = true;
    PrintAbortProc(dc, 0);
  }

  const bool aborted = progress.Aborted();
  if (failed || aborted) {
    device->AbortDoc();
  } else if (device->EndDoc() < 0) {
    failed = true;
  }
  progress.DestroyWindow();
  mainWindow.Release();
  OnEndPrinting(&dc, &info);
  if (aborted) return PrintJobResult::Aborted;
  return failed ? PrintJobResult::Failed : PrintJobResult::Completed;
}
