/*
 * Drives the wizard, a modal sheet that holds its pages as child windows and shows one at a time.
 * NextPage and PrevPage choose m_currentPage and hand over to ShowCurrentPage, which may move it
 * further according to the loaded holder and the film format. The pages share m_context, which is
 * read before the modal loop, written back after it and copied into the preferences. Going on from
 * the output page checks the holder, scans and asks what comes next. A close during a scan is only
 * noted, and the hint timer carries it out later.
 */
#include "EasySheet.h"

#include "CWinApp.h"
#include "EasyBatch.h"
#include "EasyCompleteDlg.h"
#include "EasyFilmHolderTable.h"
#include "EasyFolders.h"
#include "EasyPreferences.h"
#include "EasyScan_res.h"
#include "ProgressDlg.h"
#include "EasyScanner.h"
#include "ModelCapabilities.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"
#include "ScannerMessages.h"
#include "ToneEngine.h"

BEGIN_MESSAGE_MAP(C5521EasySheet, CDialog)
  ON_COMMAND(ID_EASY_UI_DISABLE, OnUiDisable)
  ON_COMMAND(ID_EASY_UI_ENABLE, OnUiEnable)
  ON_COMMAND(ID_EASY_NEXT_PAGE, NextPage)
  ON_COMMAND(ID_EASY_PREV_PAGE, PrevPage)
  ON_COMMAND(ID_EASY_QUIT, QuitWizard)
  ON_WM_TIMER()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

using easy::Is35mmHolder;
using easy::kHolderAps;
using easy::kNoHolder;

// A missing scanner counts as no holder, so the callers need no test of their own.
int32_t HolderStatus() {
  CScanner* scanner = GetCurrentScanner();
  return scanner ? scanner->GetHolderStatus() : kNoHolder;
}

// The preference words the wizard fixes before every scan run: on, off.
constexpr int kWordsOn[] = {1, 3, 13, 19};
constexpr int kWordsOff[] = {4, 5, 9, 10, 11, 16, 18, 21, 88};

}  // namespace

// Returns after the handler has run; before the window exists the command is dropped.
void C5521EasySheet::SendCommand(UINT command) {
  if (m_hWnd) ::SendMessageA(m_hWnd, WM_COMMAND, command, 0);
}

// The batch was given this window in OnInitDialog and must let go of it before it is destroyed.
void C5521EasySheet::OnDestroy() {
  SetBatchMainWindow(nullptr);
  CDialog::OnDestroy();
}

// The progress windows' saved position is forgotten whenever the wizard becomes free, so it
// carries over within one run but not into the next.
void C5521EasySheet::OnUiEnable() {
  ::CProgressDlg::ResetSavedPosition();
  EnableWindow(TRUE);
}

// Makes the page objects only; their windows follow in OnInitDialog. The batch queue made here is
// deleted in the destructor.
C5521EasySheet::C5521EasySheet(CWnd* parent) : CDialog(IDD_EASY_SHEET, parent) {
  for (int page = 0; page < easy::kWizardPageCount; ++page) m_pages[page] = easy::MakeWizardPage(page);
  easy::CreateEasyBatchQueue();
  easy::CreateDefaultFilmFrame();
  BuildSlopeTable();
  SetUpModelCapabilities(TVX_MODEL_CODE_PTZ8, easy::GetPreferences(), easy::EasyFilmTypePositionWords());
}

C5521EasySheet::~C5521EasySheet() {
  DeleteBatchQueue();
  easy::ReleaseFilmHolderTable();
}

// Null for a number outside the wizard. A page can also be returned before its window exists, so
// callers test m_hWnd as well.
CEasyPage* C5521EasySheet::GetPage(int page) const {
  return page >= 0 && page < easy::kWizardPageCount ? m_pages[page].get() : nullptr;
}

// The settings are read first because OnInitDialog runs inside CDialog::DoModal and hands
// m_context to the pages. They are written back whatever the result.
int C5521EasySheet::DoModal() {
  easy::ReadWizardSettings(m_context);
  const int result = CDialog::DoModal();
  easy::WriteWizardSettings(m_context);
  return result;
}

BOOL C5521EasySheet::OnInitDialog() {
  CDialog::OnInitDialog();
  m_context.m_modelName = easy::GetScannerModelName();
  easy::BuildJobCategoryLists();
  easy::DeletePrintTempFiles();

  // No caption bar and no border: the pages' skins are the whole window.
  SetWindowText(kCaption);
  ::SetWindowLongA(m_hWnd, GWL_STYLE, WS_SYSMENU);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  if (HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_EASY_PROGRAM) : nullptr) {
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
  }

  SetBatchMainWindow(this);
  for (int page = 0; page < easy::kWizardPageCount; ++page)
    m_pages[page]->CreatePage(this, easy::kWizardPageTemplates[page], &m_context);
  ApplyContextToPreferences();

  // The client area holds every page.
  CRect all(0, 0, 0, 0);
  for (const auto& page : m_pages) {
    // A page whose window could not be created has no rectangle and is left out.
    if (!page->m_hWnd) continue;
    CRect rect;
    page->GetWindowRect(&rect);
    ScreenToClient(&rect);
    ::UnionRect(&all, &all, &rect);
  }
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  // The difference between window and client size is added for the frame: pages reaching to 640 x
  // 480, with a window 6 wider and 6 higher than its client area, need 646 x 486.
  SetWindowPos(nullptr, 0, 0, all.right + window.Width() - client.Width(), all.bottom + window.Height() - client.Height(),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The dialog was centred at its template's size: centred again at the
  // size of its pages.
  CenterWindow();

  // Must come before ShowCurrentPage, which picks the page by m_filmFormat.
  UpdateHolderFormat();
  ShowCurrentPage();
  SetTimer(kHintTimer, kHintMs);
  return TRUE;
}

// Swallowed here because the dialog manager would turn Enter and Escape into IDOK and IDCANCEL,
// which by default end the dialog and so the wizard.
BOOL C5521EasySheet::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

void C5521EasySheet::OnTimer(UINT_PTR id) {
  if (id != kHintTimer) return;
  // The held wizard is free again: the scan the close stopped has ended.
  if (m_quitPending && IsWindowEnabled() && !::CProgressDlg::AnyOpen()) {
    // Cleared first, so that a timer message handled while QuitWizard runs does not start it a
    // second time.
    m_quitPending = false;
    QuitWizard();
    return;
  }
  if (CEasyPage* page = GetPage(m_currentPage); page && page->m_hWnd) page->UpdateHint();
}

// The fixed words are written first and the values from m_context last, so the context wins if
// both name the same word.
void C5521EasySheet::ApplyContextToPreferences() {
  CPreferences& preferences = easy::GetPreferences();
  for (int word : kWordsOn) preferences.Word(word) = 1;
  for (int word : kWordsOff) preferences.Word(word) = 0;
  preferences.Word(easy::kPrefFadedColour) = m_context.m_kap;
  preferences.Word(easy::kPrefGrainReduction) = m_context.m_pyx;
  preferences.Word(easy::kPrefShadowHighlight) = m_context.m_zel;
  preferences.Word(easy::kPrefPostScanCorrection) = int32_t(m_context.m_autoCorrection);
  preferences.Word(easy::kPrefDefectRemoval) = m_context.m_vex;
}

// With no holder, or one that is neither 35 mm nor APS, the film format keeps its earlier value;
// callers that need the holder itself use the returned status.
int32_t C5521EasySheet::UpdateHolderFormat() {
  const int32_t status = HolderStatus();
  if (Is35mmHolder(status)) m_context.m_filmFormat = kFormat35mm;
  if (status == kHolderAps) m_context.m_filmFormat = kFormatAps;
  return status;
}

// The tests build on each other within one call: with an APS holder loaded and the format set to
// APS, the start page becomes the film type page and that becomes the index page. Their order must
// stay.
void C5521EasySheet::ShowCurrentPage() {
  if (m_currentPage == easy::kStartPage) {
    if (easy::CWizardPageHooks* index = Hooks(easy::kIndexPage)) index->SetStatusFlag(1);
    easy::CWizardPageHooks* start = Hooks(easy::kStartPage);
    // While the start page waits for a removal, or keeps a holder the user stepped back from, a
    // loaded holder must not push the wizard forward again.
    const bool waiting = start && (start->IsWaitingForRemoval() || start->IsKeepingLoadedHolder());
    if (!waiting && HolderStatus() != kNoHolder) m_currentPage = easy::kFilmTypePage;
  }
  if (m_currentPage == easy::kFilmTypePage && m_context.m_filmFormat == kFormatAps) m_currentPage = easy::kIndexPage;
  if (m_context.m_filmFormat == kFormatAps) {
    // APS skips the film type page, so the type the user would have chosen there comes from the
    // scanner.
    if (CScanner* scanner = GetCurrentScanner()) m_context.m_filmType = scanner->GetDetectedFilmType(FALSE);
  }
  // The new page first, so that the wizard never shows none.
  if (CEasyPage* shown = GetPage(m_currentPage); shown && shown->m_hWnd) shown->ShowWindow(SW_SHOW);
  for (int page = 0; page < easy::kWizardPageCount; ++page) {
    if (page != m_currentPage && m_pages[page]->m_hWnd) m_pages[page]->ShowWindow(SW_HIDE);
  }
}

// Cases that break go on to ShowCurrentPage; those that return leave the shown page alone or have
// already ended the wizard.
void C5521EasySheet::NextPage() {
  switch (m_currentPage) {
    case easy::kStartPage:
      m_currentPage = easy::kFilmTypePage;
      break;
    case easy::kFilmTypePage:
      m_context.ResetSelection();
      m_currentPage = easy::kIndexPage;
      break;
    case easy::kIndexPage:
      m_currentPage = m_context.m_adjust ? easy::kAdjustPage : easy::kOutputPage;
      break;
    case easy::kAdjustPage:
      m_currentPage = easy::kOutputPage;
      break;
    case easy::kOutputPage: {
      if (!VerifyHolder()) {
        const int32_t status = UpdateHolderFormat();
        // Set after each failed check, even when the same holder is still in place: the index page
        // must not rely on the thumbnails it has. A holder that is neither 35 mm nor APS leaves
        // the output page showing.
        m_context.m_indexScanNeeded = 1;
        m_context.m_newHolder = 1;
        if (status == kNoHolder) m_currentPage = easy::kStartPage;
        else if (Is35mmHolder(status)) m_currentPage = easy::kFilmTypePage;
        else if (status == kHolderAps) m_currentPage = easy::kIndexPage;
        break;
      }
      if (!RunFinalScansAndOutput()) return;  // the output page stays
      if (m_quitPending) return;              // closed meanwhile: no question what comes next
      switch (RunCompletionPrompt()) {
        case CEasyCompleteDlg::kNext:
          m_currentPage = easy::kIndexPage;
          break;
        case CEasyCompleteDlg::kFilm:
          // Set before the ejection: otherwise ShowCurrentPage could still find the holder loaded
          // and jump from the start page to the film type page.
          if (easy::CWizardPageHooks* start = Hooks(easy::kStartPage)) start->SetWaitForRemoval(1);
          EjectLoadedHolder();
          m_currentPage = easy::kStartPage;
          break;
        case CEasyCompleteDlg::kQuit:
          QuitWizard();
          return;
        default:
          break;
      }
      break;
    }
    default:
      return;
  }
  ShowCurrentPage();
}

void C5521EasySheet::PrevPage() {
  switch (m_currentPage) {
    case easy::kFilmTypePage:
      // The strip or mount stays loaded: an ejected holder would have to be
      // pushed in again by hand before the wizard could go on. The start
      // page offers NEXT for it instead.
      if (Is35mmHolder(HolderStatus())) {
        if (easy::CWizardPageHooks* start = Hooks(easy::kStartPage)) start->KeepLoadedHolder();
      }
      m_currentPage = easy::kStartPage;
      break;
    case easy::kIndexPage:
      // APS has no film type page to go back to, so the way back leads to the start page and the
      // holder is ejected.
      if (HolderStatus() == kHolderAps || m_context.m_filmFormat == kFormatAps) {
        if (easy::CWizardPageHooks* start = Hooks(easy::kStartPage)) start->SetWaitForRemoval(1);
        EjectLoadedHolder();
        m_currentPage = easy::kStartPage;
      } else {
        m_currentPage = easy::kFilmTypePage;
      }
      break;
    case easy::kAdjustPage:
      m_currentPage = easy::kIndexPage;
      break;
    case easy::kOutputPage:
      // Mirrors NextPage: the adjust page is passed on the way back only if m_adjust sends the
      // user through it on the way forward.
      m_currentPage = m_context.m_adjust ? easy::kAdjustPage : easy::kIndexPage;
      break;
    default:
      return;
  }
  ShowCurrentPage();
}

// Ending the dialog now would take the window away from under a running scan. The close is noted,
// the open progress windows are told to cancel, and OnTimer quits once the wizard is enabled and
// none is open.
void C5521EasySheet::OnClose() {
  if (!IsWindowEnabled() || ::CProgressDlg::AnyOpen()) {
    m_quitPending = true;
    ::CProgressDlg::CancelOpen();
    return;
  }
  QuitWizard();
}

void C5521EasySheet::QuitWizard() {
  // The preview worker is stopped before the holder goes and the dialog ends, so that it does not
  // run on into either.
  if (easy::CWizardPageHooks* adjust = Hooks(easy::kAdjustPage)) adjust->StopPreviewWorker();
  EjectLoadedHolder();
  EndDialog(IDOK);
}

void C5521EasySheet::EjectLoadedHolder() {
  CScanner* scanner = GetCurrentScanner();
  if (scanner && scanner->GetHolderStatus() != kNoHolder) scanner->EjectHolder();
}

// Tests from the most basic condition to the most specific and stops at the first that fails.
// Apart from a missing scanner, each failure shows the user something before FALSE is returned.
BOOL C5521EasySheet::VerifyHolder() {
  CScanner* scanner = GetCurrentScanner();
  if (!scanner) return FALSE;
  auto* easyScanner = dynamic_cast<easy::CEasyScanner*>(scanner);
  if (easyScanner && easyScanner->IsSetUpNeeded()) {
    // FALSE follows even when the set-up went well, so NextPage reads the holder again and chooses
    // the page afresh instead of scanning.
    easy::RunSettingUp(this);
    return FALSE;
  }
  if (scanner->GetHolderStatus() == kNoHolder) {
    ShowMessage(IDS_EASY_NO_HOLDER);
    return FALSE;
  }
  // The frame list was built for the holder at index time: a list of 6 frames and a holder now
  // reporting 4 means that the selected frames may no longer exist.
  if (scanner->GetHolderFrameCount() != easy::GetFrameCount(m_context.m_filmFormat)) {
    ShowMessage(IDS_EASY_HOLDER_CHANGED);
    return FALSE;
  }
  return TRUE;
}

void C5521EasySheet::ShowMessage(UINT textId) {
  CString text;
  text.LoadString(textId);
  const char* caption = AfxGetApp() ? AfxGetApp()->m_pszAppName : "";
  GetMessageSink().Show(m_hWnd, text, caption, MB_OK);
}

int C5521EasySheet::RunCompletionPrompt() {
  CEasyCompleteDlg prompt(this);
  return prompt.DoModal();
}
