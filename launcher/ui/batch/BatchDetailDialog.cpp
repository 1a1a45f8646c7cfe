#include "BatchDetailDialog.h"

#include "JobDialogs.h"
#include "LauncherBatchDialogs.h"
#include "LauncherFilmFrame.h"
#include "LauncherPreferences.h"
#include "MessageMapEntries.h"
#include "QS_Varo88_2_Launcher_res.h"

namespace launcher {

namespace {

// The pages sit inside the tab control's client area, below the tabs and
// this far in from every side.
constexpr int kPageInset = 6;

}  // namespace

void CopyDetailFrameValues(CFilmFrame& destination, const CFilmFrame& source) {
  destination.SetNameAndFlag(source.GetNameFlag(), source.GetName().c_str());
  const int32_t number = destination.GetFrameSetting().m_frameNumber;
  destination.GetFrameSetting().CopyFrom(source.GetFrameSetting());
  destination.GetFrameSetting().m_frameNumber = number;
  destination.GetEnhancement() = source.GetEnhancement();
  destination.SetSecondName(source.GetSecondName().c_str());
}

namespace {

RECT ReadPlacement(int which, int32_t* valid) {
  *valid = IsWindowPlacementValid(GetPreferences(), which);
  return GetWindowPlacement(GetPreferences(), which);
}

void WritePlacement(int which, const RECT& rect, int32_t valid) {
  CPreferences& block = GetPreferences();
  SetWindowPlacement(block, which, rect);
  block.Word(WindowPlacementValidWord(which)) = valid;
}

const RememberedRectStore kLauncherPlacements = {ReadPlacement, WritePlacement};

// The launcher's slots are numbered as the main program's windows.
static_assert(int(kSlotJobRegistryDialog) == int(kWindowJobRegistryDialog), "Job registry slot");
static_assert(int(kSlotCorrectionJobSelectionDialog) == int(kWindowCorrectionJobSelectionDialog), "correction Job slot");
static_assert(int(kSlotJobSelectionDialog) == int(kWindowJobSelectionDialog), "Job selection slot");

}  // namespace

void UseLauncherWindowPlacements() { SetRememberedRectStore(&kLauncherPlacements); }

int RunBatchDetailDialog(CWnd* parent, CFilmFrame* workingFrame, const CFrameSetting* ownSizes) {
  UseLauncherWindowPlacements();
  CBatchDetailDlg dialog(parent);
  dialog.SetFrame(workingFrame);
  dialog.SetOwnSizes(ownSizes);
  return dialog.DoModal();
}

BEGIN_MESSAGE_MAP(CBatchDetailDlg, CDialog)
  ON_NOTIFY(TCN_SELCHANGE, IDC_DETAIL_TABS, OnTabChanged)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CBatchDetailDlg::CBatchDetailDlg(CWnd* parent) : CDialog(IDD, parent) {}

CBatchDetailDlg::~CBatchDetailDlg() = default;

CBatchDetailPage& CBatchDetailDlg::Page(int tab) {
  switch (tab) {
    case kTabPreferences: return m_scanSettings;
    case kTabScanSettings: return m_autoCrop;
    case kTabExposure: return m_exposure;
    case kTabProcessing: return m_restoration;
    default: return m_correction;
  }
}

BOOL CBatchDetailDlg::OnInitDialog() {
  UseLauncherWindowPlacements();
  m_tabs.SubclassWindow(::GetDlgItem(m_hWnd, IDC_DETAIL_TABS));
  CDialog::OnInitDialog();

  // The edited copy: frame 0 of the working frame's film, with the values
  // the pages edit.
  if (m_callerFrame) {
    m_editedFrame = std::make_unique<CFilmFrame>(0, m_callerFrame->GetFilmFormat(), m_callerFrame->GetGlassOption(),
                                                 m_callerFrame->GetFilmType());
    CopyDetailFrameValues(*m_editedFrame, *m_callerFrame);
  }
  for (int tab = 0; tab < kTabCount; ++tab) Page(tab).SetFrame(m_editedFrame.get());
  m_autoCrop.SizePanel().SetOwnSizes(m_ownSizes);

  m_tabs.DeleteAllItems();
  RECT area{};
  m_tabs.GetClientRect(&area);
  RECT item{};
  CString title;
  title.LoadString(IDS_DETAIL_TAB_FIRST);
  m_tabs.InsertItem(0, title.c_str());
  m_tabs.GetItemRect(0, &item);
  area.top += item.bottom - item.top;
  ::InflateRect(&area, -kPageInset, -kPageInset);
  for (int tab = 0; tab < kTabCount; ++tab) {
    if (tab > 0) {
      title.LoadString(IDS_DETAIL_TAB_FIRST + UINT(tab));
      m_tabs.InsertItem(tab, title.c_str());
    }
    Page(tab).CreatePage(&m_tabs, area);
  }
  // The restoration page may have switched Clarivet off on opening, which
  // frees the colour depth the first page has shown fixed.
  m_scanSettings.UpdateEnabling();
  // Tabbing and mnemonics reach the pages' controls through the tab control.
  m_tabs.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
  ShowTab(kTabPreferences);
  return TRUE;
}

void CBatchDetailDlg::ShowTab(int tab) {
  if (m_tabs.GetCurSel() != tab) m_tabs.SetCurSel(tab);
  for (int other = 0; other < kTabCount; ++other)
    if (other != tab && Page(other).m_hWnd) Page(other).ShowWindow(SW_HIDE);
  if (Page(tab).m_hWnd) Page(tab).ShowWindow(SW_SHOW);
}

void CBatchDetailDlg::OnTabChanged(NMHDR*, LRESULT* result) {
  const int tab = m_tabs.GetCurSel();
  if (tab >= 0 && tab < kTabCount) ShowTab(tab);
  *result = 0;
}

void CBatchDetailDlg::OnOK() {
  if (!m_scanSettings.Store()) {
    ShowTab(kTabPreferences);
    return;
  }
  m_autoCrop.Store();
  m_exposure.Store();
  m_restoration.Store();
  // What the first four pages stored stays stored when the last refuses.
  if (!m_correction.Store()) {
    ShowTab(kTabCorrection);
    return;
  }
  if (m_callerFrame && m_editedFrame) CopyDetailFrameValues(*m_callerFrame, *m_editedFrame);
  EndDialog(IDOK);
}

void CBatchDetailDlg::OnDestroy() {
  // The pages read the edited frame only while they answer the user.
  for (int tab = 0; tab < kTabCount; ++tab) Page(tab).SetFrame(nullptr);
  m_autoCrop.SizePanel().SetFrame(nullptr);
  m_autoCrop.SizePanel().SetOwnSizes(nullptr);
  m_editedFrame.reset();
  CDialog::OnDestroy();
}

}  // namespace launcher
