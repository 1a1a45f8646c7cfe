#include "EasyOutputPage.h"

#include "EasyFilmHolderTable.h"
#include "EasyFolders.h"
#include "EasyScan_res.h"
#include "EasySwitches.h"
#include "FilmFrame.h"
#include "CWinApp.h"
#include "PathUtilities.h"
#include "ScanArea.h"
#include "ScannerMessages.h"
#include "WizardSettings.h"

namespace easy {

namespace {

constexpr char kOutputSkinFolder[] = "Page4";
constexpr int kPrintSizes = 10;
// Where the skin puts the print and save pictures (client pixels, borders
// excluded).
constexpr int kModeLeft = 72, kModeRight = 216;
constexpr int kPrintTop = 180, kPrintBottom = 296;
constexpr int kSaveTop = 348, kSaveBottom = 464;
constexpr UINT kOutputNotClickable[] = {IDC_EASY_ADJUST_STEP, IDC_EASY_FILM_STEP, IDC_EASY_PRINT_MODE,
                                        IDC_EASY_SAVE_MODE};
// Byte kind of the hint's data size: 8-bit samples.
constexpr int kHintDataKind = 8;

}  // namespace

const UINT CEasyOutputPage::kButtonIds[kButtonCount] = {
    IDC_EASY_SIZE_1,  IDC_EASY_SIZE_2,  IDC_EASY_SIZE_3,  IDC_EASY_SIZE_4,    IDC_EASY_SIZE_5,
    IDC_EASY_SIZE_6,  IDC_EASY_SIZE_7,  IDC_EASY_SIZE_8,  IDC_EASY_SIZE_9,    IDC_EASY_SIZE_10,
    IDC_EASY_SIZE_11, IDC_EASY_SIZE_12, IDC_EASY_SIZE_13, IDC_EASY_SIZE_14,   IDC_EASY_SIZE_15,
    IDC_EASY_SIZE_16, IDC_EASY_SIZE_17, IDC_EASY_SIZE_18, IDC_EASY_SIZE_19,   IDC_EASY_SIZE_20,
    IDC_EASY_OUTPUT_NEXT, IDC_EASY_PREV, IDC_EASY_QUIT, IDC_EASY_ADJUST_STEP, IDC_EASY_FILM_STEP,
    IDC_EASY_PRINT_MODE, IDC_EASY_SAVE_MODE};

BEGIN_MESSAGE_MAP(CEasyOutputPage, CEasyPage)
  ON_WM_SHOWWINDOW()
  ON_WM_LBUTTONDOWN()
  ON_BN_CLICKED(IDC_EASY_OUTPUT_NEXT, OnScan)
  ON_BN_CLICKED(IDC_EASY_PREV, OnPrevPressed)
END_MESSAGE_MAP()

CSkinButton& CEasyOutputPage::Button(UINT id) { return ButtonById(m_buttons, kButtonIds, kButtonCount, id); }

BOOL CEasyOutputPage::OnInitDialog() {
  CEasyPage::OnInitDialog();
  // Sizes, NEXT, PREV, QUIT and the adjust marker, the hint, then the film
  // marker and the two mode pictures.
  for (int i = 0; i < kSizeCount + 4; ++i) AddSkinButton(m_buttons[i], kButtonIds[i]);
  AddSkinCaption(m_hint, IDC_EASY_HINT);
  for (int i = kSizeCount + 4; i < kButtonCount; ++i) AddSkinButton(m_buttons[i], kButtonIds[i]);
  for (UINT id : kOutputNotClickable) Button(id).m_clickable = 0;
  ApplySkin(JoinPath(GetSkinRootFolder(), kOutputSkinFolder));
  ClearCursorControls();
  for (int i = 0; i < kSizeCount; ++i) AddCursorControl(kButtonIds[i]);
  for (UINT id : {IDC_EASY_PRINT_MODE, IDC_EASY_SAVE_MODE, IDC_EASY_OUTPUT_NEXT, IDC_EASY_PREV, IDC_EASY_QUIT})
    AddCursorControl(id);
  return TRUE;
}

CString CEasyOutputPage::SizeHintText(int n) {
  if (!m_context) return CString();
  CScanArea area(m_context->m_filmFormat, 1, m_context->m_filmType);
  LoadOutputSizeJob(m_context->m_filmFormat, n, area);
  int32_t first = int32_t(area.Geometry().pixelHeight), second = int32_t(area.Geometry().pixelWidth);
  // A first chosen frame turned by a quarter shows the sizes the other way.
  for (int i = 0; i < CEasyWizardContext::kSelectionCount; ++i) {
    if (!m_context->IsFrameSelected(i)) continue;
    if (i < GetFrameCount(m_context->m_filmFormat) &&
        easy::GetFilmFrame(m_context->m_filmFormat, i)->GetRotation() % 180 != 0)
      std::swap(first, second);
    break;
  }
  CString format, text;
  format.LoadString(IDS_EASY_SIZE_HINT);
  text.Format(format.c_str(), first, second, area.FormatDataSize(kHintDataKind).c_str());
  return text;
}

void CEasyOutputPage::SetSizeHint(int n, UINT id) { m_hintPanel.SetOverride(id, SizeHintText(n).c_str()); }

void CEasyOutputPage::SetPrintMode(BOOL print) {
  m_printMode = print;
  // The active mode's picture is the disabled one.
  Button(IDC_EASY_PRINT_MODE).EnableWindow(!print);
  Button(IDC_EASY_SAVE_MODE).EnableWindow(print);
  for (int i = 0; i < kSizeCount; ++i) Button(kButtonIds[i]).EnableWindow((i < kPrintSizes) == bool(print));
}

void CEasyOutputPage::OnShowWindow(BOOL show, UINT status) {
  CEasyPage::OnShowWindow(show, status);
  if (!show || !m_context) return;
  for (int n = 0; n < kSizeCount; ++n) SetSizeHint(n, kButtonIds[n]);
  Button(IDC_EASY_ADJUST_STEP).EnableWindow(m_context->m_adjust != 0);
  Button(IDC_EASY_FILM_STEP).EnableWindow(m_context->m_filmFormat != kFormatAps);
  // The page opens in the mode of the size stored last, so that a file size
  // chosen before MORE is shown lit again in save mode; no stored size (or a
  // print size) opens in print mode.
  SetPrintMode(m_context->m_outputSize < kPrintSizes);
  m_buttons[0].SetCheckedIndex(m_context->m_outputSize);
}

void CEasyOutputPage::OnLButtonDown(UINT flags, CPoint point) {
  if (point.x > kModeLeft && point.x < kModeRight) {
    if (point.y > kPrintTop && point.y < kPrintBottom) SetPrintMode(TRUE);
    else if (point.y > kSaveTop && point.y < kSaveBottom) SetPrintMode(FALSE);
  }
  CEasyPage::OnLButtonDown(flags, point);
}

void CEasyOutputPage::StoreOutputSize() {
  if (m_context) m_context->m_outputSize = m_buttons[0].GetCheckedIndex();
}

bool CEasyOutputPage::HasLitSize() {
  const int checked = m_buttons[0].GetCheckedIndex();
  if (checked < 0 || checked >= kSizeCount) return false;
  // A size of the other mode stays checked but unlit: it is not what the
  // user sees chosen.
  return (checked < kPrintSizes) == bool(m_printMode);
}

void CEasyOutputPage::OnScan() {
  StoreOutputSize();
  // SCAN would otherwise run with a size the user cannot see chosen (a file
  // size under the print mode, or none at all): the scan is refused until a
  // size of the shown mode is lit.
  if (!HasLitSize()) {
    CString text;
    text.LoadString(IDS_EASY_CHOOSE_OUTPUT_SIZE);
    const char* caption = AfxGetApp() ? AfxGetApp()->m_pszAppName : "";
    GetMessageSink().Show(m_hWnd, text, caption, MB_OK);
    return;
  }
  OnNext();
}

void CEasyOutputPage::OnPrevPressed() {
  StoreOutputSize();
  OnPrev();
}

}  // namespace easy
