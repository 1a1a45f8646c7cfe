// The batch detail settings ("Detail settings", template 131): five pages
// on a tab control, editing a copy of the batch settings' working frame
// and the launcher preferences the batch settings do not show. OK stores
// the pages in order; the first and the last page can refuse, and the
// dialog then shows that page and stays open. Only a successful OK copies
// the edited frame back to the working frame.
#pragma once

#include <windows.h>

#include <memory>

#include "BatchDetailPages.h"
#include "CDialog.h"
#include "Controls.h"

namespace launcher {

class CFilmFrame;

class CBatchDetailDlg : public CDialog {
public:
  enum { IDD = 131 };
  enum Tab { kTabPreferences, kTabScanSettings, kTabExposure, kTabProcessing, kTabCorrection, kTabCount };

  explicit CBatchDetailDlg(CWnd* parent);
  ~CBatchDetailDlg() override;

  // The batch settings' working frame (not owned), set before DoModal.
  void SetFrame(CFilmFrame* frame) { m_callerFrame = frame; }
  // The frame's sizes from before a Job replaced them (not owned; null
  // when none): the size panel's reset goes back to them.
  void SetOwnSizes(const CFrameSetting* own) { m_ownSizes = own; }

  CTabCtrl& Tabs() { return m_tabs; }
  CBatchDetailPage& Page(int tab);
  CBatchAutoCropPage& AutoCropPage() { return m_autoCrop; }
  CFilmFrame* EditedFrame() const { return m_editedFrame.get(); }

  BOOL OnInitDialog() override;
  void OnOK() override;

protected:
  void OnTabChanged(NMHDR* header, LRESULT* result);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

private:
  void ShowTab(int tab);

  CTabCtrl m_tabs;
  CBatchScanSettingsPage m_scanSettings;
  CBatchAutoCropPage m_autoCrop;
  CBatchExposurePage m_exposure;
  CBatchRestorationPage m_restoration;
  CBatchCorrectionPage m_correction;
  std::unique_ptr<CFilmFrame> m_editedFrame;
  CFilmFrame* m_callerFrame = nullptr;
  const CFrameSetting* m_ownSizes = nullptr;
};

// What the detail settings carry between the working frame and the edited
// one: the scan Job's category and name, the frame setting's values (the
// frame keeps its number), the automatic-enhancement choice and the second
// name text.
void CopyDetailFrameValues(CFilmFrame& destination, const CFilmFrame& source);

// The main program's Job dialogs, which the launcher carries, keep their
// rectangles in the launcher's preferences (its window-placement slots of
// the same numbers), so that they are saved with them. Done once at start
// and again by the detail dialog; idempotent.
void UseLauncherWindowPlacements();

}  // namespace launcher
