// A custom wizard run over the frames of a holder: which frames, which
// settings, which correction, how to save. The main window owns one with
// its defaults; nothing fills or stores one beyond them yet.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "CString.h"
#include "Correction.h"
#include "FilmFrame.h"
#include "FrameSetting.h"
#include "Preferences.h"

// The data folder's "Prefs\Standard\WizardSet", created when missing.
CString GetWizardSetFolder();
void CreateWizardSetFolder();

class CWizardSetting {
public:
  enum CorrectionMode : int32_t { kResetCorrections = 0, kApplyCorrectionJob = 1, kAutomaticCorrections = 2 };

  // The defaults, with a copy of the program's current preferences.
  CWizardSetting();
  // Every field; the entries as new frames of their own.
  CWizardSetting(const CWizardSetting& other);
  CWizardSetting& operator=(const CWizardSetting&) = delete;
  virtual ~CWizardSetting();

  // The entry at the current index; outside the list (an empty list
  // included) the current film selection answers.
  FilmFormatCode GetCurrentFilmFormat() const;
  FilmTypeCode GetCurrentFilmType() const;
  int32_t GetCurrentGlassOption() const;

  CString m_name;
  int32_t m_currentEntry = 0;
  int32_t m_frameChoiceOn = 0;
  std::vector<int32_t> m_frameChoice;  // one per frame position of the model
  std::vector<std::unique_ptr<CFilmFrame>> m_entries;
  CPreferences m_preferences;
  int32_t m_words[2] = {0, 0};
  int32_t m_correctionMode = kResetCorrections;
  CString m_correctionJobName;
  int32_t m_correctionSwitches[4] = {1, 1, 1, 0};
  CString m_texts[2];
  int32_t m_word = 100;
  CExposureAdjust m_exposure;
  CAutoEnhanceSetting m_enhancement;

private:
  const CFilmFrame* CurrentEntry() const;
};
