#include "LauncherSizePanel.h"

#include "JobDialogs.h"
#include "LauncherFilmFrame.h"
#include "LauncherPreferences.h"
#include "ModelCapabilities.h"
#include "QS_Varo88_2_Launcher_res.h"
#include "ScanJobStore.h"

namespace launcher {

namespace {

enum : UINT {
  IDC_REGISTER_JOB = 2277,
  IDC_CHOOSE_JOB = 2298,
  IDC_RESET_TO_JOB = 2261,
};

// What the second name text becomes once the user changed the Job's
// values: the size no longer is the Job's.
constexpr const char* kChangedJobName = "------";

}  // namespace

// The launcher's own handlers come first, before the main program's,
// which act on the index window's selection.
BEGIN_MESSAGE_MAP(CSizePanel, ::CSizePanel)
  ON_BN_CLICKED(IDC_RESET_TO_JOB, OnResetClicked)
  ON_BN_CLICKED(IDC_REGISTER_JOB, OnRegisterClicked)
  ON_BN_CLICKED(IDC_CHOOSE_JOB, OnChooseClicked)
END_MESSAGE_MAP()

CSizePanel::CSizePanel() {
  // The model's flag that also asks for 1200 dpi previews; model 13's
  // table leaves it clear.
  SetDefaultInputResolution(GetModelCapabilities().words.resolutionClass[1] ? "1200" : "705");
}

void CSizePanel::SetFrame(CFilmFrame* frame) {
  m_launcherFrame = frame;
  ::CSizePanel::SetFrame(frame);
}

::CFilmFrame* CSizePanel::InitialFrame() { return m_launcherFrame; }

CString CSizePanel::JobLabelOf(const ::CFilmFrame& frame) const {
  if (m_launcherFrame && &frame == m_launcherFrame && !m_launcherFrame->GetSecondName().IsEmpty())
    return m_launcherFrame->GetSecondName();
  return frame.GetName();
}

bool CSizePanel::UsesSixteenBits() const {
  const int32_t depth = GetPreferences().Word(kColorDepth);
  return depth == 1 || depth == 2;
}

void CSizePanel::ApplyToFrame() {
  ::CSizePanel::ApplyToFrame();
  if (!m_launcherFrame || !m_hWnd) return;
  for (int field = 0; field < kFieldCount; ++field) {
    if (m_text[field] != m_lastLoaded[field]) {
      m_launcherFrame->SetSecondName(kChangedJobName);
      return;
    }
  }
}

void CSizePanel::ResetToJob() {
  if (!m_launcherFrame) return;
  if (m_ownSizes) {
    // A Job chosen over the frame's own sizes is taken back by the reset:
    // the user gets those sizes again, not the Job he wanted undone.
    CFrameSetting& setting = m_launcherFrame->GetFrameSetting();
    const int32_t number = setting.m_frameNumber;
    setting.CopyFrom(*m_ownSizes);
    setting.m_frameNumber = number;
    m_launcherFrame->SetSecondName(kChangedJobName);
    Reload();
    Notify(kSizeNotifyJobAppliedToSelection);
    return;
  }
  m_launcherFrame->SetOrientation(0, 0, 0);
  // The Job's scan area again (a Job that no longer exists leaves the
  // area set up for the film); the second name text goes.
  m_launcherFrame->RefreshAreaFromScanner();
  Reload();
  Notify(kSizeNotifyJobAppliedToSelection);
}

void CSizePanel::RegisterJob() {
  if (!m_launcherFrame) return;
  UpdateData(TRUE);
  CString category = GetJobCategoryDisplayName(m_jobCategory);
  CString name = LoadProgramText(IDS_SIZE_PANEL_NEW_JOB);
  CJobRegistryDlg dialog(this, category, m_launcherFrame->GetFilmFormat(), name);
  if (dialog.DoModal() != IDOK) return;
  // On OK the category holds the chosen category's folder name.
  m_jobCategory = dialog.CategoryIndex();
  m_jobName = name;
  UpdateData(FALSE);
  ApplyToFrame();
  SaveScanJob(m_launcherFrame->GetFilmFormat(), category.c_str(), name.c_str(),
              m_launcherFrame->GetFrameSetting().m_area, Rotated() ? 1 : 0, LauncherFramePreferenceWords());
  m_launcherFrame->SetNameAndFlag(m_jobCategory, name.c_str());
  m_launcherFrame->SetSecondName(name.c_str());
  Reload();
  Notify(kSizeNotifyRecalculated);
}

void CSizePanel::ChooseJob() {
  if (!m_launcherFrame) return;
  CJobSelectionDlg dialog(this, m_launcherFrame->GetFilmFormat(), m_launcherFrame->GetGlassOption(),
                          m_launcherFrame->GetFilmType(), m_launcherFrame->GetNameFlag(),
                          m_launcherFrame->GetName(), UsesSixteenBits() ? 16 : 0, LauncherFramePreferenceWords());
  if (dialog.DoModal() != IDOK) return;
  UpdateData(TRUE);
  m_jobCategory = dialog.CategoryIndex();
  m_jobName = dialog.JobName();
  m_launcherFrame->SetOrientation(0, 0, 0);
  CFrameSetting& setting = m_launcherFrame->GetFrameSetting();
  setting.m_area.CopyFrom(dialog.JobArea());
  setting.ComputeOutputGeometry();
  m_launcherFrame->SetNameAndFlag(m_jobCategory, m_jobName.c_str());
  m_launcherFrame->SetSecondName(m_jobName.c_str());
  Reload();
  Notify(kSizeNotifyJobApplied);
}

}  // namespace launcher
