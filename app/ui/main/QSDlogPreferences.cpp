// The main window around its settings: the Preferences dialog and what a
// changed preference does to the frames and pages, the "Master Setup" menu
// of named user settings, and the commands of a custom wizard run.
#include "QSDlog.h"

#include <cstring>

#include "BatchQueue.h"
#include "CorrectionPageAdapter.h"
#include "CWinApp.h"
#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "IndexWindowDisabler.h"
#include "MasterSetupDlgs.h"
#include "ModelCapabilities.h"
#include "PathUtilities.h"
#include "Preferences.h"
#include "PreferencesDlg.h"
#include "QS_Varo88_2_res.h"
#include "ScanInfoCache.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"
#include "UiBusyScope.h"
#include "WizardSetting.h"

namespace {

constexpr UINT kStringTooManySettings = 9801;
// Checked when saving: with nine stored settings a tenth can be added, with ten the save is
// refused before its dialog opens. The menu itself lists whatever is found.
constexpr int kMaxUserSettings = 10;

// The main window's check boxes and the words they show; the exposure lock
// is not among them: applied settings always start with it off.
struct AppliedCheck {
  UINT id;
  int word;
};
const AppliedCheck kAppliedChecks[] = {
    {IDC_DEFECT_REMOVAL, kPrefDefectRemoval},   {IDC_FADED_COLOUR, kPrefFadedColour},
    {IDC_GRAIN_REDUCTION, kPrefGrainReduction}, {IDC_SHADOW_HIGHLIGHT, kPrefShadowHighlight},
    {IDC_AUTO_ENHANCE, kPrefAutoEnhance},       {IDC_HIDDEN_CHECK_9401, kPrefHiddenCheck9401},
    {IDC_GRAIN_DISSOLVING, kPrefGrainDissolving}, {IDC_DUST_RETOUCHING, kPrefDustRetouching},
};

// Compares the path text byte by byte, so the same file written in another letter case counts as a
// different profile.
bool ProfileDiffers(const CPreferences& a, const CPreferences& b) {
  return std::strcmp(a.Text(kPrefProfilePath), b.Text(kPrefProfilePath)) != 0;
}

// The word changed between the two blocks.
bool Changed(const CPreferences& old, const CPreferences& now, int word) { return old.Word(word) != now.Word(word); }

CString UserSettingFolder(const char* name) { return GetUsersSettingsFolder() + "\\" + name; }

}  // namespace

// ---- Preferences ------------------------------------------------------------------

void CQSDlog::OnPreferencesButton() { RunPreferencesDialog(); }

// Returns true after OK, once the changes have been carried through to frames and pages, and false
// after any other exit.
bool CQSDlog::RunPreferencesDialog() {
  CIndexWindowDisabler disabler;
  CUiBusyScope busy(m_uiIdle, CUiBusyScope::Exit::kRestore);
  CPreferences old;
  // The comparison afterwards needs the values from before the dialog, as the dialog's changes
  // arrive in the global block. Taken after DoModal, the copy would show no difference.
  old.CopyFrom(GetPreferences());
  CPreferencesDlg dialog(this);
  if (dialog.DoModal() != IDOK) return false;
  ApplyChangedPreferences(old);
  CallPage(kTabCrop, &CMainWindowPage::ReloadSizePanelLists);
  return true;
}

// Compares the copy with the block now in force and does the follow-up work of each changed word:
// frame geometry first, then pages and boxes, and finally the focus and exposure locks.
void CQSDlog::ApplyChangedPreferences(const CPreferences& old) {
  const CPreferences& now = GetPreferences();
  const FilmFormatCode format = GetCurrentFilmFormat();
  // A turn by 180 degrees undoes itself, so the same loop serves switching the preference on and
  // off. Other formats are left alone.
  if (IsApsFormat(format) && Changed(old, now, kPrefRotateApsFrames)) {
    {
      // Held for the loop over the frames and released before the pages are refreshed.
      FilmHolderLock lock;
      for (int i = 0, n = GetFrameCount(format); i < n; ++i)
        if (CFilmFrame* frame = GetFilmFrame(format, i)) frame->Rotate(180);
    }
    RefreshAllPages();
  }
  if (Changed(old, now, kPrefSmallPrescan)) {
    // The frames' point rectangles are kept in preview pixels.
    ConvertPointRectsForResolution();
    RefreshAllPages();
  }
  CallPage(kTabCrop, &CMainWindowPage::UpdateManualFocusIcon);
  CallPage(kTabExposure, &CMainWindowPage::ReloadIfVisible);
  CallPage(kTabRestoration, &CMainWindowPage::ReloadWithSampleArea);
  UpdateOptionButtons();

  // Without autofocus at scan the prescans made so far stay good.
  if (old.Word(kPrefAutofocusAtScan) == 1 && now.Word(kPrefAutofocusAtScan) == 0)
    for (int i = 0, n = GetThumbnailCount(); i < n; ++i) MarkFramePrescanned(1, i);

  // With colour matching off, a new colour space or profile has no influence on the scan and so
  // clears nothing. The profile path counts just when a profile file is in use as well.
  const bool matching = now.Word(kPrefColourMatching) != 0;
  const bool scanSettingsChanged =
      Changed(old, now, kPrefAutofocusAtScan) || Changed(old, now, kPrefColourMatching) ||
      (matching && (Changed(old, now, kPrefOutputColourSpace) || Changed(old, now, kPrefUseProfileFile) ||
                    (now.Word(kPrefUseProfileFile) != 0 && ProfileDiffers(old, now))));
  // Left out when the scan settings changed too, because ClearAllLocks further down already covers
  // the negative formats.
  if (Changed(old, now, kPrefNegativeExposureManual) && !scanSettingsChanged) ClearLocksOfNegativeFormats();
  // If just the slide preference changed, the positive formats lose their locks; together with a
  // scan setting, every slot does. If both exposure words changed and nothing else, this call and
  // the one above clear negatives and positives separately.
  if (Changed(old, now, kPrefAutoExposureSlides)) {
    if (scanSettingsChanged) ClearAllLocks();
    else ClearLocksOfPositiveFormats();
  } else if (scanSettingsChanged) {
    ClearAllLocks();
  }
}

// ---- Master Setup -------------------------------------------------------------------

void CQSDlog::OnMasterSetupButton() {
  // TrackPopupMenu runs a message loop of its own, so the button can be reached again while the
  // menu is open. The flag turns such a second call away.
  if (m_masterSetupMenuOpen) return;
  CIndexWindowDisabler disabler;
  CUiBusyScope busy(m_uiIdle, CUiBusyScope::Exit::kRestore);
  CMenu menu;
  if (!menu.LoadMenu(IDR_MASTER_SETUP_MENU)) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  CStringArray settings;
  const int count = ListUserSettings(settings);
  // The entries go in after the first fixed one, which stays at position 0. The separator takes
  // position 1, and setting k goes to k + 2, so the first lands at 2. Without settings the
  // separator is left out.
  if (count > 0) popup->InsertMenu(1, MF_BYPOSITION | MF_SEPARATOR);
  for (int k = 0; k < count; ++k) {
    const CString name = GetLastPathComponent(settings[k]);
    UINT flags = MF_BYPOSITION | MF_STRING;
    // Marks the setting last saved or applied. After a reset no entry is ticked, since the window
    // no longer matches one.
    if (m_userSettingsReset == 0 && name == m_lastUserSetting) flags |= MF_CHECKED;
    popup->InsertMenu(UINT(k + 2), flags, kCmdUserSettingFirst + UINT(k), name);
  }
  // Stays all zero if the button does not exist; the menu then opens at the screen's upper left
  // corner.
  RECT button = {};
  if (HWND item = ::GetDlgItem(m_hWnd, IDC_MASTER_SETUP)) ::GetWindowRect(item, &button);
  m_masterSetupMenuOpen = true;
  // TPM_RETURNCMD hands the chosen id back instead of posting a command. Closing the menu without
  // a choice gives 0, which none of the branches below takes.
  const UINT chosen = popup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, button.left, button.bottom, this);
  m_masterSetupMenuOpen = false;
  if (chosen == ID_MASTER_SETUP_RESET) {
    MasterSetupReset();
    m_userSettingsReset = 1;
  } else if (chosen == ID_MASTER_SETUP_SAVE) {
    MasterSetupSave();
    m_userSettingsReset = 0;
  } else if (chosen == ID_MASTER_SETUP_DELETE) {
    MasterSetupDelete();
  } else if (chosen > 0) {
    // The menu text is the folder name put in above, so it leads back to the folder. It is read
    // before DestroyMenu, which also destroys the popup.
    const CString name = popup->GetMenuString(chosen, MF_BYCOMMAND);
    m_lastUserSetting = name;
    MasterSetupApply(UserSettingFolder(name));
    m_userSettingsReset = 0;
  }
  menu.DestroyMenu();
}

// Works from the outside in: film and frame list, preferences, window, film selection, and then
// the frames' own settings, which depend on the selection made just before.
void CQSDlog::MasterSetupReset() {
  if (UpdateHolderFrameCounts()) ResetForNewFilm();
  RebuildCurrentFrameList();
  ResetPreferencesKeepFrameCounts();
  ApplyPreferencesToWindow();
  const int slot = std::clamp(m_formatSlotIndex, 0, 15);
  // ApplyPreferencesToWindow refills this list without choosing an entry, and
  // OnFilmSelectionChanged reads the choice back from it, so the position is set in between.
  m_filmTypeCombo.SetCurSel(m_filmTypePositions[slot]);
  OnFilmSelectionChanged();
  if (m_indexWindow) m_indexWindow->RestoreNaturalOrder();
  ResetFramesToDefaults(GetCurrentFilmFormat(), GetCurrentGlassOption(), GetCurrentFilmType());
  SelectTab(kTabCrop);
  CallPage(kTabCrop, &CMainWindowPage::ShowFirstFrame);
}

void CQSDlog::MasterSetupSave() {
  CStringArray settings;
  if (ListUserSettings(settings) >= kMaxUserSettings) {
    AfxMessageBox(kStringTooManySettings, MB_OK);
    return;
  }
  CMasterSetupSaveDlg dialog;
  if (dialog.DoModal() != IDOK) return;
  // The preference block takes the window's current choices along.
  SaveWindowState();
  CString folder = dialog.ChosenFolder();
  // With a scanner present its own settings path replaces the dialog's folder; the dialog's answer
  // is used when there is none.
  if (CScanner* scanner = GetCurrentScanner()) folder = scanner->GetUserSettingsPath();
  SaveUserPreferences(folder);
  // Kept as a bare name without the path, the same form the menu compares against when it sets its
  // tick.
  m_lastUserSetting = GetLastPathComponent(folder);
  // The current frame's settings and corrections go with the setting.
  SaveScanInfoCacheFile(GetCurrentFilmFormat(), folder, GetCurrentFrameIndex());
}

void CQSDlog::MasterSetupDelete() {
  // Nothing needs updating afterwards: the menu reads the stored settings anew each time it opens.
  CMasterSetupDeleteDlg dialog;
  dialog.DoModal();
}

// Loads a stored setting into the window and then into each selected frame. A change of film or an
// empty selection ends it before any preference is loaded.
void CQSDlog::MasterSetupApply(const char* folder) {
  if (UpdateHolderFrameCounts()) {
    // Another film: only the reset for it.
    ResetForNewFilm();
    return;
  }
  CDWordArray selected;
  if (!GetSelectedThumbnails(selected)) return;
  // Noted before the loop below, which makes one frame after another the current one.
  const int remembered = GetCurrentFrameIndex();
  LoadUserPreferences(folder);
  ApplyPreferencesToWindow();
  const int slot = std::clamp(m_formatSlotIndex, 0, 15);
  m_filmTypeCombo.SetCurSel(m_filmTypePositions[slot]);
  OnFilmSelectionChanged();

  // Read after OnFilmSelectionChanged, because the loaded setting may have moved the window to
  // another format.
  const FilmFormatCode format = GetCurrentFilmFormat();
  for (INT_PTR i = 0; i < selected.GetSize(); ++i) {
    const int index = int(selected[i]);
    // Each frame is made current before the cached scan information is loaded for it. With frames
    // 2 and 5 selected, both receive the same stored settings.
    SelectCurrentFrame(format, index);
    LoadScanInfoCacheFile(format, GetCurrentGlassOption(), GetCurrentFilmType(), folder, index);
  }
  ClearExposureLocks(format);
  // The early return above guarantees at least one entry. The pages are first set to this frame,
  // then the visible page goes back to the frame noted at the start.
  SelectCurrentFrame(format, int(selected[0]));
  CallPages(&CMainWindowPage::ShowFrame, int(selected[0]), 0);
  ShowFrameOnVisiblePage(remembered);
  RelayoutIndexGallery();
}

// Carries the preference block into slot data, lists, boxes, scanner and pages. Scanner state
// refresh is off meanwhile and comes back on in the last line, so an early return added in between
// would leave it off.
void CQSDlog::ApplyPreferencesToWindow() {
  CWaitCursor wait;
  if (m_indexWindow && m_indexWindow->Window()->m_hWnd) m_indexWindow->Window()->ShowWindow(SW_SHOWNA);
  if (CScanner* scanner = GetCurrentScanner()) scanner->SetStateRefresh(FALSE);
  CPreferences& p = GetPreferences();
  const int slots = std::clamp(GetModelCapabilities().words.formatSlotCount, 1, 16);
  // The stored slot may come from a model with more slots. With 4 slots here, a stored 6 becomes
  // 3.
  m_formatSlotIndex = std::clamp(p.Word(kPrefMainWindowWord), 0, slots - 1);
  // Fills all 16 entries whatever the model offers, so the arrays hold defined values beyond its
  // slot count as well.
  for (int slot = 0; slot < 16; ++slot) {
    m_glassIndex[slot] = p.Word(kPrefMainWindowSlotWord + slot);
    m_filmTypePositions[slot] = p.Word(kPrefFilmTypePosition + slot);
  }
  // The lists show the slot, its glass option and film types.
  m_formatSlotCombo.SetCurSel(m_formatSlotIndex);
  FillFilmTypeList();
  SendDlgItemMessage(IDC_GLASS_OPTION, CB_SETCURSEL, WPARAM(m_glassIndex[m_formatSlotIndex]));

  for (const AppliedCheck& check : kAppliedChecks)
    ::CheckDlgButton(m_hWnd, int(check.id), p.Word(check.word) ? BST_CHECKED : BST_UNCHECKED);
  // Cleared in the block and not just in the window, so a setting saved with the lock on does not
  // bring it back.
  p.Word(kPrefExposureLock) = 0;
  ::CheckDlgButton(m_hWnd, IDC_EXPOSURE_LOCK, BST_UNCHECKED);
  // CheckDlgButton changes the windows but not the members, so they are read back here, before
  // UpdateOptionButtons can run handlers that rely on them.
  UpdateData(TRUE);

  if (CScanner* scanner = GetCurrentScanner()) {
    scanner->SetSaveExtension(p.Text(kPrefSaveExtension));
    scanner->SetAddNumber(p.Word(kPrefAddFileNumber));
    // Keeps the lower 16 bits: 65535 passes unchanged, and 65536 becomes 0.
    scanner->SetNextFileNumber(p.Word(kPrefNextFileNumber) & 0xFFFF);
    scanner->SetSaveBaseName(p.Text(kPrefSaveBaseName));
    scanner->SetSaveFolder(p.Text(kPrefSaveFolder));
  }
  // A stored tick that this film, depth or model does not allow is taken away again here.
  UpdateOptionButtons();
  for (int tab : {kTabCrop, kTabExposure, kTabRestoration, kTabEnhancement})
    CallPage(tab, &CMainWindowPage::RestoreAndApplyFitState);
  if (CCorrectionPageCalls* correction = CorrectionPageCalls(Page(kTabCorrection))) correction->RestoreLayout();
  if (CScanner* scanner = GetCurrentScanner()) scanner->SetStateRefresh(TRUE);
}

// ---- Custom wizard ------------------------------------------------------------------

CWizardSetting& CQSDlog::WizardSetting() {
  // Created on first use, so callers can rely on the reference. It stays valid for as long as the
  // member is not replaced.
  if (!m_wizardSetting) m_wizardSetting = std::make_unique<CWizardSetting>();
  return *m_wizardSetting;
}

void CQSDlog::OnWizardCommand(UINT id) {
  if (id == kCmdWizStartFail) {
    m_wizardStartFailed = 1;
    return;
  }
  // Once the stop flag is set, further requests for a next scan are dropped without searching for
  // a frame or posting the end.
  if (id != kCmdWizNextScan || m_wizardStop) return;
  const CWizardSetting& setting = WizardSetting();
  const int count = GetFrameCount(setting.GetCurrentFilmFormat());
  // The search starts behind the cursor. With the cursor at 1, frame choice on and choices 0, 0,
  // 0, 1, frame 2 is passed over and frame 3 is scanned.
  for (int i = m_wizardCursor + 1; i < count; ++i) {
    // Stored before the step runs, because RunWizardStep takes its frame from this member.
    m_wizardCursor = i;
    // The choice list may be shorter than the frame list; a frame beyond its end counts as not
    // chosen.
    const bool chosen = size_t(i) < setting.m_frameChoice.size() && setting.m_frameChoice[size_t(i)] != 0;
    if (setting.m_frameChoiceOn == 0 || chosen) {
      if (!RunWizardStep()) m_wizardStop = 1;
      // One command handles one frame. The next has to be asked for with another command, which
      // goes on from the stored cursor.
      return;
    }
  }
  // Reached when no frame is left to scan, including a frame count of 0. The end is posted, not
  // called, so this handler returns first.
  PostMessage(WM_COMMAND, kCmdWizDone, 0);
}

bool CQSDlog::RunWizardStep() {
  // Works on its own copy, so a change to the wizard setting while prescan or batch is running
  // does not reach this step.
  const CWizardSetting setting(WizardSetting());
  const FilmFormatCode format = setting.GetCurrentFilmFormat();
  const int cursor = m_wizardCursor;
  // A cursor outside the frames is no failure: the step does nothing and reports success.
  if (cursor < 0 || cursor >= GetFrameCount(format)) return true;
  CScanner* scanner = GetCurrentScanner();
  const bool severalFrames = scanner && scanner->FormatHasFrameStrip(format);
  const bool chosen = size_t(cursor) < setting.m_frameChoice.size() && setting.m_frameChoice[size_t(cursor)] != 0;
  // The choice of frames applies to formats with a strip. For others, or without a scanner, the
  // frame goes ahead regardless.
  if (severalFrames && setting.m_frameChoiceOn && !chosen) return true;

  // Prescan and corrections below work on the selection, so the cursor's frame has to be selected
  // first.
  SelectFrameInIndex(cursor);
  CCorrectionPageCalls* correction = CorrectionPageCalls(Page(kTabCorrection));
  const bool colourFilm = IsColorFilm(setting.GetCurrentFilmType());
  const int32_t* switches = setting.m_correctionSwitches;
  // The third switch counts for colour film alone. If it is the one switch set and the film is not
  // colour, nothing automatic remains to be done.
  const bool anyAutomatic = switches[0] || switches[1] || (switches[2] && colourFilm) || switches[3];
  const int32_t mode = setting.m_correctionMode;
  // Called up to twice, before and after the automatic crop. It does nothing without a correction
  // page or in reset mode.
  auto applyCorrection = [&]() {
    if (!correction) return;
    if (mode == CWizardSetting::kApplyCorrectionJob) {
      correction->ApplyCorrectionJob(setting.m_correctionJobName, FALSE);
    } else if (mode == CWizardSetting::kAutomaticCorrections) {
      // The calls do not follow the order of the switches: brightness and contrast come before
      // levels, and sharpening comes last, on the result of the others.
      if (switches[1]) correction->AutoBrightnessContrast();
      if (switches[0]) correction->AutoLevels();
      if (switches[2] && colourFilm) correction->AutoHueSaturation();
      if (switches[3]) correction->AutoUnsharpMask();
    }
  };

  const bool autoCrop = setting.m_words[0] != 0;
  // True when a prescan would serve no purpose: no crop is wanted and there is either no job name
  // or no effective switch. The frame then goes straight to the batch.
  const bool skipToScan = !autoCrop && ((mode == CWizardSetting::kApplyCorrectionJob && setting.m_correctionJobName.IsEmpty()) ||
                                        (mode == CWizardSetting::kAutomaticCorrections && !anyAutomatic));
  // Reset mode without a crop needs no prescan either; its reset is done further down. With auto
  // crop on, skipToScan is false and the preparation runs in all modes.
  const bool prepare = !(mode == CWizardSetting::kResetCorrections && !autoCrop) && !skipToScan;
  if (prepare) {
    SelectTab(kTabCrop);
    if (!PrescanSelectedFrames(0)) {
      PostMessage(WM_COMMAND, kCmdWizNextScan, 0);
      return false;
    }
    CallPage(kTabCorrection, &CMainWindowPage::ShowCurrentFrame, 0);
    if (mode == CWizardSetting::kResetCorrections) CallPage(kTabCorrection, &CMainWindowPage::ResetSelectedFrames);
    else applyCorrection();
    CallPage(kTabCrop, &CMainWindowPage::ReloadPreview, 0);
    if (autoCrop) {
      // The word is turned round for the call: 0 passes TRUE, anything else FALSE.
      CallPage(kTabCrop, &CMainWindowPage::RunAutoCrop, BOOL(setting.m_words[1] == 0));
      // The corrections are applied again because the crop has changed the area since the first
      // pass.
      applyCorrection();
    }
  }
  // In reset mode this is the one reset when there is no crop, and a second one after an automatic
  // crop.
  if (!skipToScan && mode == CWizardSetting::kResetCorrections)
    CallPage(kTabCorrection, &CMainWindowPage::ResetSelectedFrames);

  // The queue is emptied first so that the batch holds this one frame and nothing left over from
  // before.
  ClearBatchQueue();
  AddBatchEntryForFrame(cursor, GetPreferences());
  // The batch result becomes the result of the step: 0 gives false, which makes the caller set the
  // stop flag.
  return RunBatchWithUiDisabled(setting.m_texts[0], setting.m_texts[1], setting.m_word, 1) != 0;
}
