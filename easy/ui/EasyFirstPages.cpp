/*
 * Takes the user from loading film to a chosen film type. The start page polls the scanner by
 * timer and, when it finds a known holder, writes the film format to the wizard context and sends
 * the command for the next page. The film-type page shows the context's type as a checked button
 * and writes the choice back on NEXT. For APS film the type comes from the scanner on both pages,
 * whatever button is checked.
 */
#include "EasyFirstPages.h"

#include "EasyFolders.h"
#include "EasyScanner.h"
#include "FilmSelection.h"
#include "PathUtilities.h"
#include "ScannerDiscovery.h"
#include "WizardSettings.h"

namespace {

// The film-type buttons in their group order.
constexpr UINT kFilmTypeIds[CEasyFilmTypePage::kFilmTypeButtons] = {
    IDC_EASY_COLOUR_NEGATIVE, IDC_EASY_MONO_NEGATIVE, IDC_EASY_COLOUR_POSITIVE, IDC_EASY_MONO_POSITIVE};
// Entry i is the film type of button i in kFilmTypeIds, so both lists must keep the same order.
constexpr FilmTypeCode kFilmTypeOfPosition[CEasyFilmTypePage::kFilmTypeButtons] = {
    kFilmColourNegative, kFilmMonoNegative, kFilmColourPositive, kFilmMonoPositive};

CString SkinFolder(const char* page) { return JoinPath(easy::GetSkinRootFolder(), page); }

}  // namespace

// ---- Start page ----

BEGIN_MESSAGE_MAP(CEasyStartPage, CEasyPage)
  ON_WM_SHOWWINDOW()
  ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL CEasyStartPage::OnInitDialog() {
  CEasyPage::OnInitDialog();
  AddSkinButton(m_quit, IDC_EASY_QUIT);
  AddSkinButton(m_next, IDC_EASY_NEXT);
  AddSkinCaption(m_hint, IDC_EASY_HINT);
  ApplySkin(SkinFolder("Page0"));
  ClearCursorControls();
  AddCursorControl(IDC_EASY_QUIT);
  AddCursorControl(IDC_EASY_NEXT);
  // NEXT stays hidden because a detected holder moves the wizard on by itself; KeepLoadedHolder
  // brings it back.
  ShowNext(false);
  CString hint;
  hint.LoadString(IDS_EASY_LOAD_FILM_HINT);
  m_hintPanel.SetDefaultText(hint);
  return TRUE;
}

void CEasyStartPage::OnShowWindow(BOOL show, UINT status) {
  CEasyPage::OnShowWindow(show, status);
  if (!show) {
    // Leaving the page (NEXT, or the holder seen) ends the keeping.
    m_keepingHolder = 0;
    ShowNext(false);
  }
  if (show) {
    CString hint;
    hint.LoadString(IDS_EASY_LOAD_FILM_HINT);
    m_hintPanel.SetDefaultText(hint);
    SetTimer(kPollTimer, kPollMs);
  } else {
    m_hintPanel.SetForcedText("");
  }
}

void CEasyStartPage::ShowNext(bool show) {
  // Does nothing while the button has no window yet.
  if (m_next.m_hWnd) m_next.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CEasyStartPage::KeepLoadedHolder() {
  m_keepingHolder = 1;
  ShowNext(true);
}

void CEasyStartPage::OnTimer(UINT_PTR id) {
  if (id == kPollTimer && m_context) PollHolder();
}

// One poll step, with the checks in order of precedence: waiting for removal, keeping a loaded
// holder, setting up the scanner, and then looking for a new holder.
void CEasyStartPage::PollHolder() {
  CScanner* scanner = GetCurrentScanner();
  if (!m_context || !scanner) return;
  // A holder still in place must not count as a new one, so its status has to reach 0 first. Even
  // the tick that sees the removal returns, and detection starts with the next.
  if (m_waitForRemoval) {
    m_context->m_indexScanNeeded = 1;
    m_context->m_newHolder = 1;
    if (scanner->GetHolderStatus() == 0) m_waitForRemoval = 0;
    return;
  }
  if (m_keepingHolder) {
    // The user came back here with the film still loaded: NEXT goes on with
    // it; once it is taken out the page waits for a holder as ever.
    if (scanner->GetHolderStatus() != 0) return;
    m_keepingHolder = 0;
    ShowNext(false);
  }
  auto* easyScanner = dynamic_cast<easy::CEasyScanner*>(scanner);
  if (easyScanner && easyScanner->IsSetUpNeeded()) {
    // The timer is off while the setup runs, so no tick can enter PollHolder a second time.
    KillTimer(kPollTimer);
    easy::RunSettingUp(GetParent());
    SetTimer(kPollTimer, kPollMs);
    return;
  }
  switch (scanner->GetHolderStatus()) {
    case easy::kHolderStrip:
    case easy::kHolderMount:
      // Stopped before the command is sent, so that one holder moves the wizard on once.
      KillTimer(kPollTimer);
      // Strip and mount both count as 35mm, and the film type is left to the next page.
      m_context->m_filmFormat = kFormat35mm;
      SendToWizard(ID_EASY_NEXT_PAGE);
      break;
    case easy::kHolderAps:
      KillTimer(kPollTimer);
      m_context->m_filmFormat = kFormatAps;
      m_context->m_filmType = scanner->GetDetectedFilmType(FALSE);
      SendToWizard(ID_EASY_NEXT_PAGE);
      break;
    default:
      break;  // no holder, or one of another kind: keep waiting
  }
}

// ---- Film-type page ----

BEGIN_MESSAGE_MAP(CEasyFilmTypePage, CEasyPage)
  ON_WM_SHOWWINDOW()
  ON_BN_CLICKED(IDC_EASY_NEXT, OnFilmNext)
END_MESSAGE_MAP()

BOOL CEasyFilmTypePage::OnInitDialog() {
  CEasyPage::OnInitDialog();
  AddSkinButton(m_quit, IDC_EASY_QUIT);
  AddSkinButton(m_prev, IDC_EASY_PREV);
  AddSkinButton(m_next, IDC_EASY_NEXT);
  for (int i = 0; i < kFilmTypeButtons; ++i) AddSkinButton(m_types[i], kFilmTypeIds[i]);
  AddSkinCaption(m_hint, IDC_EASY_HINT);
  ApplySkin(SkinFolder("Page1"));
  ClearCursorControls();
  for (UINT id : {UINT(IDC_EASY_QUIT), UINT(IDC_EASY_PREV), UINT(IDC_EASY_NEXT)}) AddCursorControl(id);
  for (UINT id : kFilmTypeIds) AddCursorControl(id);
  return TRUE;
}

// Positions outside the list, including the -1 CheckedPosition gives when nothing is checked, fall
// back to colour positive.
FilmTypeCode CEasyFilmTypePage::FilmTypeOfPosition(int position) {
  if (position < 0 || position >= kFilmTypeButtons) return kFilmColourPositive;
  return kFilmTypeOfPosition[position];
}

int CEasyFilmTypePage::PositionOfFilmType(FilmTypeCode type) {
  for (int i = 0; i < kFilmTypeButtons; ++i)
    if (kFilmTypeOfPosition[i] == type) return i;
  // CheckPosition ignores -1, so an unlisted type leaves the buttons as they are.
  return -1;
}

int CEasyFilmTypePage::CheckedPosition() const {
  // A skin links the four into one group; without a skin each keeps its own state.
  if (!m_types[0].m_peers.empty()) return m_types[0].GetCheckedIndex();
  for (int i = 0; i < kFilmTypeButtons; ++i)
    if (m_types[i].m_checked) return i;
  return -1;
}

void CEasyFilmTypePage::CheckPosition(int position) {
  if (position < 0 || position >= kFilmTypeButtons) return;
  if (!m_types[0].m_peers.empty()) {
    m_types[0].SetCheckedIndex(position);
    return;
  }
  // Without a group the other buttons are cleared by hand: position 2 leaves the states 0, 0, 1,
  // 0.
  for (int i = 0; i < kFilmTypeButtons; ++i) {
    m_types[i].m_checked = i == position ? 1 : 0;
    m_types[i].Redraw();
  }
}

void CEasyFilmTypePage::OnShowWindow(BOOL show, UINT status) {
  CEasyPage::OnShowWindow(show, status);
  if (!show || !m_context) return;
  CheckPosition(PositionOfFilmType(m_context->m_filmType));
  SetCurrentFilmSelection(m_context->m_filmFormat, 1, m_context->m_filmType);
}

// Position 1, for example, stores mono negative. Context and film selection are both updated
// before the page changes, so the next page finds the new type.
void CEasyFilmTypePage::OnFilmNext() {
  if (m_context) {
    FilmTypeCode type = FilmTypeOfPosition(CheckedPosition());
    if (m_context->m_filmFormat == kFormatAps) {
      if (CScanner* scanner = GetCurrentScanner()) type = scanner->GetDetectedFilmType(FALSE);
    }
    m_context->m_filmType = type;
    SetCurrentFilmSelection(m_context->m_filmFormat, 1, type);
  }
  SendToWizard(ID_EASY_NEXT_PAGE);
}
