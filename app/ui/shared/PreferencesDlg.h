// The "Preferences" dialog: the switches of the global preferences block
// that the user sets once (exposure control, focus, scanning, colour depth,
// line sampling, prescan size, colour matching and the monitor profile).
// The block is written back only when the dialog ends with OK; its Reset
// button puts the dialog's words back to their defaults at once.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CDialog.h"
#include "CString.h"
#include "SharedDialogs_res.h"

class CPreferences;

// The monitor profile chosen with the system's Open dialog, which comes
// again after a file the profile check refuses (the check has told the
// user why); empty when the user cancels. The launcher's detail settings
// ask for theirs the same way.
CString ChooseMonitorProfile(CWnd* owner);

class CPreferencesDlg : public CDialog {
public:
  enum Control : int {
    kNegativeAuto = IDC_PREFS_NEGATIVE_AUTO,  // radio group: Auto, Manual (word 2)
    kNegativeManual = IDC_PREFS_NEGATIVE_MANUAL,
    kAutoExposeSlides = IDC_PREFS_AUTO_EXPOSE_SLIDES,
    kManualFocusDial = IDC_PREFS_MANUAL_FOCUS_DIAL,
    kAutofocusAtScan = IDC_PREFS_AUTOFOCUS_AT_SCAN,
    kPrescanAfterPointFocus = IDC_PREFS_PRESCAN_AFTER_POINT_FOCUS,
    kIndexScanAtLoading = IDC_PREFS_INDEX_SCAN_AT_LOADING,
    kCloseAfterScanning = IDC_PREFS_CLOSE_AFTER_SCANNING,
    kColourDepth = IDC_PREFS_COLOUR_DEPTH,
    kSampleCountLabel = IDC_PREFS_SAMPLE_COUNT_LABEL,
    kSampleCount = IDC_PREFS_SAMPLE_COUNT,
    kPrescanSizeLabel = IDC_PREFS_PRESCAN_SIZE_LABEL,
    kPrescanSmall = IDC_PREFS_PRESCAN_SMALL,  // radio group: Small, Large (word 92 inverted)
    kPrescanLarge = IDC_PREFS_PRESCAN_LARGE,
    kColourMatching = IDC_PREFS_COLOUR_MATCHING,
    kColourSpaceLabel = IDC_PREFS_COLOUR_SPACE_LABEL,
    kColourSpace = IDC_PREFS_COLOUR_SPACE,
    kUseMonitorProfile = IDC_PREFS_USE_MONITOR_PROFILE,
    kProfileName = IDC_PREFS_PROFILE_NAME,
    kLoadProfile = IDC_PREFS_LOAD_PROFILE,
    kOk = IDC_PREFS_OK,
    kCancel = IDC_PREFS_CANCEL,
    kHelp = IDC_PREFS_HELP,
    kReset = IDC_PREFS_RESET,
    // Hidden: their words go back as they came.
    kScanPrioritySpeed = IDC_PREFS_SCAN_PRIORITY_SPEED,
    kScanPriorityQuality = IDC_PREFS_SCAN_PRIORITY_QUALITY,
    kDefectRemovalCombo = IDC_PREFS_DEFECT_REMOVAL_COMBO,
    kRotateAps = IDC_PREFS_ROTATE_APS,
    kRewindOnEject = IDC_PREFS_REWIND_ON_EJECT,
    kEjectAtExit = IDC_PREFS_EJECT_AT_EXIT,
    kRetouchingSlider = IDC_PREFS_RETOUCHING_SLIDER,
    kHiddenSizeCombo = IDC_PREFS_HIDDEN_SIZE_COMBO,
  };

  explicit CPreferencesDlg(CWnd* parent);

  // Members from the global block, and back into a block.
  void LoadFromPreferences();
  void StoreInto(CPreferences& block) const;
  void UpdateControlStates();

  // The exchanged values, in the order of the controls.
  int m_negativeExposure = 0;
  int m_autoExposeSlides = 0;
  int m_manualFocusDial = 0;
  int m_autofocusAtScan = 0;
  int m_prescanAfterPointFocus = 0;
  int m_indexScanAtLoading = 0;
  int m_closeAfterScanning = 0;
  int m_colourDepth = 0;
  int m_sampleCount = 0;
  int m_prescanSize = 0;  // 0 Small, 1 Large
  int m_colourMatching = 0;
  int m_outputColourSpace = 0;
  int m_useMonitorProfile = 0;
  CString m_profileName;  // shown in 2148
  CString m_profilePath;
  // The hidden controls' words.
  int32_t m_scanPriority = 0;
  int32_t m_defectRemoval = 0;
  int32_t m_rotateAps = 0;
  int32_t m_rewindOnEject = 0;
  int32_t m_ejectAtExit = 0;
  int32_t m_retouchingLevel = 0;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

protected:
  void OnStateControlClicked() { UpdateControlStates(); }
  void OnLoadProfile();
  void OnHelpButton();
  void OnResetButton();
  void OnOkButton() { OnOK(); }
  void OnCancelButton() { OnCancel(); }
  DECLARE_MESSAGE_MAP()

private:
  void FillLists();
  void RememberRectangle();
  void Enable(int id, bool enable);
};
