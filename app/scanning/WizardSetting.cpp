/*
 * Holds the settings of one wizard run and answers which film the run is on. The constructors copy
 * the preferences, from the program or from the other setting. The film queries go through
 * CurrentEntry and fall back to the program-wide selection when it returns null.
 */
#include "WizardSetting.h"

#include <algorithm>

#include "FilmSelection.h"
#include "ModelCapabilities.h"
#include "PathUtilities.h"
#include "ScanningStrings.h"

CString GetWizardSetFolder() {
  CString home, folder;
  GetHomeFolder(home);
  folder.LoadString(IDS_WIZARD_FOLDER);
  return home + folder;
}

void CreateWizardSetFolder() {
  const CString folder = GetWizardSetFolder();
  if (!PathEntryExists(folder)) CreateDirectoryA(folder, nullptr);
}

// A negative frame count is raised to 0 first; cast to size_t it would ask for an enormous vector.
CWizardSetting::CWizardSetting()
    : m_frameChoice(size_t(std::max<int32_t>(GetModelCapabilities().words.wizardFrameCount, 0)), 0) {
  m_preferences.CopyFrom(GetPreferences());
}

CWizardSetting::CWizardSetting(const CWizardSetting& other)
    : m_name(other.m_name),
      m_currentEntry(other.m_currentEntry),
      m_frameChoiceOn(other.m_frameChoiceOn),
      m_frameChoice(other.m_frameChoice),
      m_correctionMode(other.m_correctionMode),
      m_correctionJobName(other.m_correctionJobName),
      m_word(other.m_word),
      m_exposure(other.m_exposure),
      m_enhancement(other.m_enhancement) {
  // The unique_ptr entries can't be copied, so the frames are cloned; an entry must not be null
  // here.
  for (const auto& entry : other.m_entries) m_entries.push_back(std::make_unique<CFilmFrame>(*entry));
  m_preferences.CopyFrom(other.m_preferences);
  for (int i = 0; i < 2; ++i) {
    m_words[i] = other.m_words[i];
    m_texts[i] = other.m_texts[i];
  }
  for (int i = 0; i < 4; ++i) m_correctionSwitches[i] = other.m_correctionSwitches[i];
}

CWizardSetting::~CWizardSetting() = default;

const CFilmFrame* CWizardSetting::CurrentEntry() const {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (m_currentEntry < 0 || size_t(m_currentEntry) >= m_entries.size()) return nullptr;
  return m_entries[size_t(m_currentEntry)].get();
}

FilmFormatCode CWizardSetting::GetCurrentFilmFormat() const {
  const CFilmFrame* entry = CurrentEntry();
  // The leading :: picks the global function; without it the member would call itself without end.
  return entry ? entry->GetFilmFormat() : ::GetCurrentFilmFormat();
}

FilmTypeCode CWizardSetting::GetCurrentFilmType() const {
  const CFilmFrame* entry = CurrentEntry();
  return entry ? entry->GetFilmType() : ::GetCurrentFilmType();
}

int32_t CWizardSetting::GetCurrentGlassOption() const {
  const CFilmFrame* entry = CurrentEntry();
  return entry ? entry->GetGlassOption() : ::GetCurrentGlassOption();
}
