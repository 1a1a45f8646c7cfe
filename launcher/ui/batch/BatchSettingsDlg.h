// The launcher's batch settings dialog: film type and scan Job of the batch,
// the five processing switches (enabled by film type and colour depth), the
// destination folder and file naming, an information panel that sums up
// the detail settings, the detail settings themselves ("Batch Scan Setup")
// and the Master Setup menu of named settings. It edits a working copy of
// frame 0 of the batch format and its own copies of the preference values;
// both go back to the launcher's preferences and to frame 0 by OK,
// "Batch Scan Setup" (for the detail settings to read) and a Master Setup
// save. Cancel puts back what was stored when the dialog opened or at the
// last Master Setup save: only OK and a save keep the edits.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "CDialog.h"
#include "CMenu.h"
#include "CString.h"
#include "Collections.h"
#include "Controls.h"
#include "FilmCodes.h"
#include "FrameSetting.h"
#include "Preferences.h"

namespace launcher {

class CFilmFrame;

// The launcher's rule for saved image names: the characters backslash,
// slash, colon, comma, asterisk, question mark, double quote, less-than,
// greater-than and vertical bar are refused; unlike a setting's or a Job's
// name, a base name may hold a semicolon.
BOOL HasInvalidFileNameChar(const char* name);

// The film-type combo box of a format slot: one entry per position of the
// slot's film-type list that has a name (a string id), in position order.
// Positions without a name are skipped, so an entry's index and its
// position can differ; the list maps between them.
class FilmTypeEntries {
public:
  using IdAt = int32_t (*)(int slot, int position);
  // positions: how many positions of the slot's list are looked at.
  FilmTypeEntries(int slot, int positions, IdAt idAt);

  int Count() const { return int(m_positions.size()); }
  int PositionOf(int entry) const;   // -1 outside the list
  int EntryOf(int position) const;   // -1 when the position is not listed
  int32_t StringIdOf(int entry) const;

private:
  std::vector<int> m_positions;
  std::vector<int32_t> m_ids;
};

class CBatchSettingsDlg : public CDialog {
public:
  // The information panel's ">" static: its two states.
  enum InfoToggleState { kInfoShowPicture = 0, kInfoHidePicture = 1 };

  explicit CBatchSettingsDlg(CWnd* parent = nullptr);
  ~CBatchSettingsDlg() override;

  // The launcher's preferences into the members, frame 0 of the batch
  // format into the working frame.
  void LoadFromPreferences();
  // The members into the preferences, the working frame into frame 0.
  void StoreToPreferences();
  void UpdateInformation();
  // Enables the processing boxes that suit the film type and colour depth;
  // the others are cleared.
  void UpdateProcessingChecks();
  // Job category, name, frame setting, enhancement choice and second name
  // of the source; then the slot's format, glass option 1 and the film type
  // of the dialog's film-type position.
  void CopyFrameSettings(CFilmFrame& destination, const CFilmFrame& source);

  CFilmFrame* WorkingFrame() const { return m_workingFrame.get(); }

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override;
  // The film-type list makes its choice the current film selection at once;
  // leaving without storing puts back the stored type, the one the frames
  // keep, so that the next batch scans the film as stored.
  void OnCancel() override;

protected:
  void OnDestroy();
  void OnFilmTypeChange();
  void OnProcessingCheck();
  void OnClarivetCheck();
  void OnNameAutomatic();
  void OnNameManual();
  void OnViewFolder();
  void OnJobListChange();
  void OnJobSelection();
  void OnDetailSetup();
  void OnInfoToggle();
  void OnMasterSetup();
  DECLARE_MESSAGE_MAP()

private:
  // The preference values the dialog shows, without the panel state.
  void LoadValues();
  void FillFilmTypeCombo();
  void FillJobCombo();
  void RefreshAfterLoad();
  void ShowInformationPanel(bool show);
  void SetInfoToggleState(InfoToggleState state);
  FilmFormatCode BatchFormat() const;
  FilmTypeCode BatchFilmType() const;
  void ResetMasterSetup();
  void SaveMasterSetup();
  void LoadMasterSetup(const CString& path);

  CString m_selectedJobName;
  CStringArray m_jobNames;
  CToolTipCtrl m_tips;
  CMenu m_menu;
  // The Master Setup menu is open: a click on its button that its menu loop
  // serves (one sent to the button rather than made with the mouse) must
  // not destroy the menu under the loop and open another.
  bool m_menuOpen = false;
  CString m_masterSetupName;
  int m_noMark = 0;
  // What Cancel goes back to: the preferences and frame 0 as they were at
  // opening or at the last Master Setup save. "Batch Scan Setup", the
  // detail settings it opens, a Master Setup reset and a load change them
  // at once; Cancel takes that back (but not where a window was moved, nor
  // the 8-bit depth that checking Clarivet sets).
  void KeepStoredState();
  void KeepOwnSizes();
  // The Job list's entry of the frame's own sizes, as the size panel marks them.
  static constexpr const char* kOwnSizesName = "------";
  void RestoreStoredState();
  std::unique_ptr<CPreferences> m_storedPreferences;
  std::unique_ptr<CFilmFrame> m_storedFrame;
  // The frame's own sizes, set in the detail pages without a Job ("------"
  // in the Job list): kept when a Job replaces them, so that the list can
  // set the Job back to none. While none are kept (the Job was chosen before
  // the dialog opened), "------" gives the frame a new frame's sizes.
  std::unique_ptr<CFrameSetting> m_ownSizes;
  std::unique_ptr<CFilmFrame> m_workingFrame;
  int m_jobCategory = 11;
  int m_filmFormatSlot = 0;
  int m_glassOption = 1;
  int m_infoPanelHidden = 1;
  SIZE m_fullSize{};
  SIZE m_collapsedSize{};
  InfoToggleState m_toggleState = kInfoShowPicture;
  HBITMAP m_toggleBitmaps[2] = {};
  std::unique_ptr<FilmTypeEntries> m_filmTypes;

  // Exchanged values.
  CString m_jobNameText;
  int m_namingMode = -1;
  CString m_baseName;
  CString m_destination;
  int m_vex = 0;
  int m_sorvane = 0;
  int m_clarivet = 0;
  int m_filmTypeIndex = -1;
  int m_pyx = 0;
  int m_kap = 0;
  int m_zel = 0;
};

}  // namespace launcher
