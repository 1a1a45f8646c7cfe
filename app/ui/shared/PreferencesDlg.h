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

class CPreferences;

// The monitor profile chosen with the system's Open dialog, which comes
// again after a file the profile check refuses (the check has told the
// user why); empty when the user cancels. The launcher's detail settings
// ask for theirs the same way.
CString ChooseMonitorProfile(CWnd* owner);

class CPreferencesDlg : public CDialog {
public:
  enum Control : int {
    kNegativeAuto = 2605,  // radio group: Auto, Manual (word 2)
    kNegativeManual = 2550,
    kAutoExposeSlides = 2059,
    kManualFocusDial = 2034,
    kAutofocusAtScan = 2005,
    kPrescanAfterPointFocus = 2670,
    kIndexScanAtLoading = 2041,
    kCloseAfterScanning = 2257,
    kColourDepth = 2286,
    kSampleCountLabel = 2584,
    kSampleCount = 2205,
    kPrescanSizeLabel = 2611,
    kPrescanSmall = 2671,  // radio group: Small, Large (word 92 inverted)
    kPrescanLarge = 2672,
    kColourMatching = 2047,
    kColourSpaceLabel = 2083,
    kColourSpace = 2053,
    kUseMonitorProfile = 2361,
    kProfileName = 2148,
    kLoadProfile = 2218,
    kOk = 2247,
    kCancel = 2244,
    kHelp = 2138,
    kReset = 2676,
    // Hidden: their words go back as they came.
    kScanPrioritySpeed = 2112,
    kScanPriorityQuality = 2140,
    kDefectRemovalCombo = 2094,
    kRotateAps = 2201,
    kRewindOnEject = 2011,
    kEjectAtExit = 2653,
    kRetouchingSlider = 2649,
    kHiddenSizeCombo = 2207,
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
