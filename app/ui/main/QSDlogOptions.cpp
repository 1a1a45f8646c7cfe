// The main window's option check boxes and their rules, the film-type,
// glass and format-slot lists, the holder procedures (eject, rewind,
// set-up, optics lock) and the frame commands of the crop page.
#include <algorithm>

#include "DeviceProgressDlgs.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "IndexWindowDisabler.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "QS_Varo88_2_res.h"
#include "QSDlog.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"
#include "ScannerMessages.h"
#include "UiBusyScope.h"

namespace {

enum : UINT {
  IDS_OPTICS_MOVED = 9097,       // "The optics have been moved.Turn the scanner off and lock the locking pin."
  IDS_OPTICS_WILL_MOVE = 9161,   // "The optics will be moved to the locked position."
};

// Scanner types whose film is rewound before the holder goes out.
constexpr uint32_t kRewindingModels[] = {3, 4};
// The APS adapter's holder status.
constexpr int32_t kHolderApsCartridge = 4;

// Colour depth (word 19).
constexpr int32_t kDepth8 = 0;
// Depth value 1 has no name here and meets neither constant in the tests below: it turns off auto
// enhance and shadow/highlight, yet leaves faded colour allowed.
constexpr int32_t kDepth16Linear = 2;

// Visibility is kept apart from enabling. These lists decide which boxes can be seen, while
// ComputeOptionButtonRules decides which respond. The shadow/highlight box stands in neither list,
// so its visibility is left as it is.
const UINT kShownOptions[] = {IDC_GRAIN_REDUCTION, IDC_FADED_COLOUR, IDC_DEFECT_REMOVAL, IDC_AUTO_ENHANCE};
const UINT kHiddenOptions[] = {IDC_HIDDEN_CHECK_9401, IDC_DUST_RETOUCHING, IDC_GRAIN_DISSOLVING};

bool IsRewindingModel(uint32_t type) {
  return std::find(std::begin(kRewindingModels), std::end(kRewindingModels), type) != std::end(kRewindingModels);
}

}  // namespace

// Works from its arguments alone. For a colour film at depth 2 with both capabilities at 1, it
// allows defect removal and grain reduction but not auto enhance, faded colour or
// shadow/highlight. At depth 0 the same film gets all five.
OptionButtonRules ComputeOptionButtonRules(FilmTypeCode type, int32_t depth, int32_t restorationCapability,
                                           int32_t defectRemovalCapability) {
  const bool colour = IsColorFilm(type) && type != kFilmColourExtended;
  // Any non-zero restoration capability counts here, while defect removal asks for exactly 1. The
  // two words are therefore not tested alike.
  const bool restoration = colour && restorationCapability != 0;
  OptionButtonRules rules;
  rules.autoEnhance = colour && depth == kDepth8;
  rules.defectRemoval = colour && defectRemovalCapability == 1;
  rules.fadedColour = restoration && depth != kDepth16Linear;
  rules.grainReduction = restoration;
  rules.shadowHighlight = restoration && depth == kDepth8;
  return rules;
}

// Before the tab control has a window the answer is -1. Callers that use the result as a page
// index have to rule that out first.
int CQSDlog::CurrentTab() const { return m_tabs.m_hWnd ? m_tabs.GetCurSel() : -1; }

// ---- Option buttons -------------------------------------------------------------

bool CQSDlog::ExposureLockUsable(const CFilmFrame& frame) {
  CScanner* scanner = GetCurrentScanner();
  // The null test on the scanner has to come before the call through it. The frame belongs to the
  // shared frame lists, so both callers hold a FilmHolderLock while they pass it in.
  return !frame.IsZoomPreview() && scanner && AnyFrameExposureLocked(GetCurrentFilmFormat()) &&
         scanner->IsAutoExposureActive(frame.GetFrameSetting());
}

// Works in one direction: a rule that turns false greys the box and clears its tick, but a rule
// that turns true again just enables it. The tick does not come back by itself.
void CQSDlog::ApplyOptionRule(UINT id, bool enabled, bool runHandler) {
  HWND button = m_children.Get(id);
  if (!button) return;
  ::EnableWindow(button, enabled);
  // A box that is already clear needs no handler, so repeated calls with the same rule do nothing
  // beyond setting the enabled state.
  if (enabled || !IsChecked(id)) return;
  ::CheckDlgButton(m_hWnd, int(id), BST_UNCHECKED);
  // CheckDlgButton sends no click notification, so the handler is called by hand. The box must
  // already be clear, because the handler reads it through UpdateData and stores what it finds as
  // the preference.
  if (runHandler) OnOptionButton(id);
}

// Brings the boxes in line with the selection, film type, depth and model. It can do more than
// repaint: a box cleared by a rule runs its handler, which may write preferences and switch the
// tab.
void CQSDlog::UpdateOptionButtons() {
  for (UINT id : kShownOptions) ::ShowWindow(m_children.Get(id), SW_SHOW);
  for (UINT id : kHiddenOptions) ::ShowWindow(m_children.Get(id), SW_HIDE);

  const FilmFormatCode format = GetCurrentFilmFormat();
  CPreferences& p = GetPreferences();
  CDWordArray selected;
  // With no frame selected the exposure lock button and the crop page's lock icon keep their
  // present state. The other rules further down still apply.
  if (GetSelectedThumbnails(selected)) {
    HWND lockButton = m_children.Get(IDC_EXPOSURE_LOCK);
    // Faded colour and the exposure lock exclude each other, so button, preference and tick are
    // all switched off together here.
    if (p.Word(kPrefFadedColour) == 1) {
      ::EnableWindow(lockButton, FALSE);
      SetExposureLockPreference(format, 0);
      ::CheckDlgButton(m_hWnd, IDC_EXPOSURE_LOCK, BST_UNCHECKED);
    } else {
      bool usable = false;
      {
        // The lock covers just the look at the frame and is released before the window calls. The
        // first selected frame decides for the whole selection.
        FilmHolderLock lock;
        usable = ExposureLockUsable(*GetFilmFrame(format, int(selected[0])));
      }
      ::EnableWindow(lockButton, usable);
      ::CheckDlgButton(m_hWnd, IDC_EXPOSURE_LOCK, IsExposureLockSet(format) ? BST_CHECKED : BST_UNCHECKED);
    }
    // The icon marks the frame the lock was taken from. OnExposureLockChanged stores that index,
    // so with reference 3 the icon appears while frame 3 is current and the box is ticked.
    if (CMainWindowPage* crop = Page(kTabCrop))
      crop->ShowLockIcon(IsChecked(IDC_EXPOSURE_LOCK) && p.Word(kPrefExposureLockReference) == GetCurrentFrameIndex());
  }

  // An override depth takes the place of the preference for as long as its flag is set; the
  // preference word itself is not changed.
  const int32_t depth = m_colourDepthOverride ? m_overrideColourDepth : p.Word(kPrefColourDepth);
  const ModelCapabilityWords& model = GetModelCapabilities().words;
  // The rules are worked out once, before any handler runs, so what one handler changes does not
  // alter the rules applied to the next box.
  const OptionButtonRules rules =
      ComputeOptionButtonRules(GetCurrentFilmType(), depth, model.restoration, model.defectRemoval);
  ApplyOptionRule(IDC_AUTO_ENHANCE, rules.autoEnhance, true);
  // Without the model's defect removal the box goes quietly: its word stays
  // for a model that has it.
  ApplyOptionRule(IDC_DEFECT_REMOVAL, rules.defectRemoval, model.defectRemoval == 1);
  // If this clears the box, the handler also looks at the exposure lock again, since the decision
  // above was made while faded colour still counted as on.
  ApplyOptionRule(IDC_FADED_COLOUR, rules.fadedColour, true);
  ApplyOptionRule(IDC_GRAIN_REDUCTION, rules.grainReduction, true);
  ApplyOptionRule(IDC_SHADOW_HIGHLIGHT, rules.shadowHighlight, true);
}

// Also reached from ApplyOptionRule after it has cleared a box, so a handler has to read the box
// afresh and cannot take a user's click for granted. Ids without a case are ignored.
void CQSDlog::OnOptionButton(UINT id) {
  switch (id) {
    case IDC_DEFECT_REMOVAL: OnDefectRemovalChanged(); break;
    case IDC_FADED_COLOUR:
    case IDC_GRAIN_REDUCTION:
    case IDC_SHADOW_HIGHLIGHT: OnRestorationFeatureChanged(id); break;
    case IDC_AUTO_ENHANCE: OnAutoEnhanceChanged(); break;
    case IDC_HIDDEN_CHECK_9401: OnHiddenCheckChanged(); break;
    case IDC_EXPOSURE_LOCK: OnExposureLockChanged(); break;
    default: break;
  }
}

void CQSDlog::OnDefectRemovalChanged() {
  // UpdateData(TRUE) copies the boxes into the members. Until it has run, m_defectRemoval still
  // holds the former state.
  UpdateData(TRUE);
  GetPreferences().Word(kPrefDefectRemoval) = m_defectRemoval;
  ClearPendingMarksWhenNoProcessing();
  if (CurrentTab() == kTabCrop)
    if (CMainWindowPage* crop = Page(kTabCrop)) crop->RefreshPreview(0);
}

// Shared by three boxes. It stores the word of the one that changed, then settles the marks, the
// visible tab, the restoration controls and, for faded colour, the exposure lock.
void CQSDlog::OnRestorationFeatureChanged(UINT id) {
  UpdateData(TRUE);
  struct Feature {
    UINT id;
    int word;
    int32_t check;
  };
  // The table copies the member values, so it has to be built after UpdateData; built earlier, it
  // would store the former ticks.
  const Feature features[] = {{IDC_FADED_COLOUR, kPrefFadedColour, m_fadedColour},
                              {IDC_GRAIN_REDUCTION, kPrefGrainReduction, m_grainReduction},
                              {IDC_SHADOW_HIGHLIGHT, kPrefShadowHighlight, m_shadowHighlight}};
  int32_t check = 0;
  for (const Feature& feature : features) {
    if (feature.id != id) continue;
    check = feature.check;
    GetPreferences().Word(feature.word) = check;
  }
  // Grain reduction needs no infrared processing of its own.
  if (id != IDC_GRAIN_REDUCTION) ClearPendingMarksWhenNoProcessing();

  const int tab = CurrentTab();
  // Leaves the restoration tab when nothing on it is active any more. If grain reduction was the
  // last of the three and is cleared there, all members are 0 and the crop tab comes up.
  const bool allOff = !m_fadedColour && !m_grainReduction && !m_shadowHighlight;
  // Faded colour and shadow/highlight take the exposure control over.
  const bool leavesExposure = id != IDC_GRAIN_REDUCTION && check && tab == kTabExposure;
  if ((allOff && tab == kTabRestoration) || leavesExposure) SelectTab(kTabCrop);
  // The tab is asked for again because SelectTab may just have changed it. The value read above
  // could be out of date.
  if (CurrentTab() == kTabCrop)
    if (CMainWindowPage* crop = Page(kTabCrop)) crop->RefreshPreview(0);
  // These controls are updated even when the restoration tab is not showing, so they match the
  // boxes when it is opened later.
  if (CMainWindowPage* restore = Page(kTabRestoration)) {
    restore->UpdateKapControls();
    restore->UpdatePyxControls();
    restore->UpdateZelControls();
  }
  // From here on just the exposure lock is concerned, and of the three features faded colour is
  // the one that excludes it.
  if (id != IDC_FADED_COLOUR) return;
  bool usable = false;
  // While faded colour is on, usable stays false and the lock button is greyed. Switching it off
  // enables the button again if the frame allows it, but the tick stays cleared either way.
  if (!m_fadedColour) {
    FilmHolderLock lock;
    usable = ExposureLockUsable(*GetFilmFrame(GetCurrentFilmFormat(), -1));
  }
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_EXPOSURE_LOCK), usable);
  ::CheckDlgButton(m_hWnd, IDC_EXPOSURE_LOCK, BST_UNCHECKED);
  // Keeps the member equal to the cleared box; otherwise a later UpdateData(FALSE) would put the
  // old tick back.
  m_exposureLock = 0;
}

// Auto enhance and manual corrections do not go together: switching it on resets the corrections
// of the selected frames, and switching it off leaves the enhancement tab, which then has nothing
// to show.
void CQSDlog::OnAutoEnhanceChanged() {
  UpdateData(TRUE);
  GetPreferences().Word(kPrefAutoEnhance) = m_autoEnhance;
  if (m_autoEnhance) {
    if (CMainWindowPage* correction = Page(kTabCorrection)) correction->ResetSelectedFrames();
  } else if (CurrentTab() == kTabEnhancement) {
    SelectTab(kTabCrop);
  }
  const int tab = CurrentTab();
  // The range test drops the -1 that CurrentTab gives without a tab control. The tab was read
  // after SelectTab, so the page refreshed is the one now visible.
  if (CMainWindowPage* page = tab >= 0 && tab < kTabCount ? Page(tab) : nullptr) {
    if (tab == kTabCrop) page->RefreshPreview(0);
    else page->ReloadPanel(0);
  }
}

// This box is normally hidden, but ApplyPreferencesToWindow still sets its tick from the
// preferences, and a change made through this handler drops the locks of every slot.
void CQSDlog::OnHiddenCheckChanged() {
  UpdateData(TRUE);
  GetPreferences().Word(kPrefHiddenCheck9401) = m_hidden9401;
  ClearAllLocks();
}

void CQSDlog::OnExposureLockChanged() {
  UpdateData(TRUE);
  SetExposureLockPreference(GetCurrentFilmFormat(), m_exposureLock);
  // The reference frame is stored when the lock goes on and kept when it goes off.
  // UpdateOptionButtons tests the tick first, so an old index then has no effect on the icon.
  if (m_exposureLock) GetPreferences().Word(kPrefExposureLockReference) = GetCurrentFrameIndex();
}

// Takes back the pending condition marks of the selected frames once defect removal, faded colour
// and shadow/highlight are all off. It reads the buttons themselves, so they must already show the
// new state.
void CQSDlog::ClearPendingMarksWhenNoProcessing() {
  if (IsChecked(IDC_DEFECT_REMOVAL) || IsChecked(IDC_FADED_COLOUR) || IsChecked(IDC_SHADOW_HIGHLIGHT)) return;
  CDWordArray selected;
  GetSelectedThumbnails(selected);
  const FilmFormatCode format = GetCurrentFilmFormat();
  // Held to the end of the method, because the list and its frames are used right through the
  // loop.
  FilmHolderLock lock;
  FilmFrameList* frames = GetFrameList(format);
  if (!frames) return;
  for (int i = 0; i < selected.GetSize(); ++i) {
    const int index = int(selected[i]);
    // The selection comes from the index window and the frames from the current format's list. An
    // index past the end of the list is passed over.
    if (index >= int(frames->size())) continue;
    CFilmFrame& frame = *(*frames)[size_t(index)];
    // Frames without a mark are left untouched. For the others, mark and processing flags are
    // cleared together so that neither outlasts the other.
    if (!frame.GetConditionPending()) continue;
    frame.SetConditionPending(0, index);
    frame.SetConditionProcessingFlags(0, index);
  }
}

// The common follow-up of a lock change. Each page is tested on its own, since Page may give null
// for one and not for another.
void CQSDlog::ReloadPagesAfterLockChange() {
  if (CMainWindowPage* crop = Page(kTabCrop)) crop->RefreshPreview(0);
  if (CMainWindowPage* exposure = Page(kTabExposure)) exposure->ReloadPanel(0);
  if (CMainWindowPage* enhance = Page(kTabEnhancement)) enhance->ReloadPanel(0);
  if (CMainWindowPage* restore = Page(kTabRestoration)) {
    restore->ClearSampleResult();
    restore->OnFilmChanged();
  }
  if (CMainWindowPage* correction = Page(kTabCorrection)) correction->OnCorrectionChanged();
}

namespace {
// The slots whose film type (an "Auto" slot: the detected type) is the one
// asked for.
template <typename Visit>
void ForSlotsOfFilmType(const int32_t* positions, FilmTypeCode wanted, Visit visit) {
  CScanner* scanner = GetCurrentScanner();
  // The per-slot arrays hold 16 entries, hence the cap. A model count of 20 visits slots 0 to 15,
  // and a count of 0 visits none.
  const int slots = std::min(GetModelCapabilities().words.formatSlotCount, 16);
  for (int slot = 0; slot < slots; ++slot) {
    FilmTypeCode type = GetSlotFilmType(slot, positions[slot]);
    // An Auto slot is judged by the type the scanner detected. Without a scanner it stays Auto and
    // so matches neither the positive nor the negative colour type asked for below.
    if (type == kFilmAuto && scanner) type = scanner->GetDetectedFilmType(FALSE);
    if (type == wanted) visit(GetSlotFilmFormat(slot));
  }
}
}  // namespace

// The locks go first and the pages reload afterwards, so the pages read the state without them.
void CQSDlog::ClearLocksOfPositiveFormats() {
  ForSlotsOfFilmType(m_filmTypePositions, kFilmColourPositive, &ClearFocusAndExposureLocks);
  ReloadPagesAfterLockChange();
}

void CQSDlog::ClearLocksOfNegativeFormats() {
  ForSlotsOfFilmType(m_filmTypePositions, kFilmColourNegative, &ClearFocusAndExposureLocks);
  ReloadPagesAfterLockChange();
}

// Takes every slot of the model whatever its film type, unlike the two methods above. The sample
// result is cleared once more at the end, after the locks are gone.
void CQSDlog::ClearAllLocks() {
  ReloadPagesAfterLockChange();
  const int slots = std::min(GetModelCapabilities().words.formatSlotCount, 16);
  for (int slot = 0; slot < slots; ++slot) ClearFocusAndExposureLocks(GetSlotFilmFormat(slot));
  if (CMainWindowPage* restore = Page(kTabRestoration)) restore->ClearSampleResult();
}

// ---- Film selection -------------------------------------------------------------

void CQSDlog::FillFilmTypeList() {
  m_filmTypeCombo.ResetContent();
  const int count = GetModelCapabilities().words.filmTypeCount;
  for (int position = 0; position < count; ++position) {
    // A position whose id is 0 gets no entry. Other methods use the combo's index directly as
    // film-type position, which holds as long as such positions come after the filled ones.
    const int32_t id = CScannerBase::GetSlotFilmTypeId(m_formatSlotIndex, position);
    if (id == 0) continue;
    CString text;
    text.LoadString(UINT(id));
    m_filmTypeCombo.AddString(text.c_str());
  }
}

void CQSDlog::ApplySlotSelection(int slot) {
  // The selection takes the glass option as yes or no: index 0 is no, any other index is yes. The
  // slot selection below gets the index itself.
  SetCurrentFilmSelection(GetSlotFilmFormat(slot), m_glassIndex[slot] != 0,
                          GetSlotFilmType(slot, m_filmTypePositions[slot]));
  ApplyFormatSlotSelection(slot, m_glassIndex[slot], m_filmTypePositions[slot]);
}

// Moves the whole window to another slot: lists first, then the global selection, then the pages,
// and the option boxes last, because each stage reads what the one before it has set.
void CQSDlog::SelectFormatSlot() {
  UpdateData(TRUE);
  // The lower bound of 1 keeps the next clamp valid: with a count of 0 its upper limit would be
  // -1, below its lower limit, which std::clamp does not allow. So 0 gives index 0, and 20 gives
  // at most 15.
  const int slots = std::clamp(GetModelCapabilities().words.formatSlotCount, 1, 16);
  m_formatSlotIndex = std::clamp(m_formatSlotIndex, 0, slots - 1);
  m_formatSlotCombo.SetCurSel(m_formatSlotIndex);
  // Film types differ by slot, so the list is filled before an entry is selected. Filling empties
  // the combo and with it the old selection.
  FillFilmTypeList();
  const int slot = m_formatSlotIndex;
  SendDlgItemMessage(IDC_GLASS_OPTION, CB_SETCURSEL, WPARAM(m_glassIndex[slot]));
  m_filmTypeCombo.SetCurSel(m_filmTypePositions[slot]);
  m_filmTypePosition = m_filmTypePositions[slot];
  ApplySlotSelection(slot);
  if (m_indexWindow) m_indexWindow->ReloadIndex();
  if (CMainWindowPage* crop = Page(kTabCrop)) crop->OnFilmFormatChanged();
  if (CMainWindowPage* correction = Page(kTabCorrection)) correction->ReloadAll();
  if (CMainWindowPage* exposure = Page(kTabExposure)) exposure->OnFilmFormatChanged();
  if (CMainWindowPage* enhance = Page(kTabEnhancement)) enhance->OnFilmFormatChanged();
  if (CMainWindowPage* restore = Page(kTabRestoration)) restore->OnFilmChanged();
  // The crop tab is brought up after the pages have learned of the new format, and its preview is
  // drawn last.
  SelectTab(kTabCrop);
  if (CMainWindowPage* crop = Page(kTabCrop)) crop->RefreshPreview(0);
  UpdateOptionButtons();
}

// Reads film type and glass option back from the two lists, so callers that change them from code
// must set the lists first. Both list handlers and the Master Setup commands come through here.
void CQSDlog::OnFilmSelectionChanged() {
  const int slot = std::clamp(m_formatSlotIndex, 0, 15);
  const int position = m_filmTypeCombo.GetCurSel();
  // With nothing selected the combo returns -1. The slot then keeps its stored position; the glass
  // option is handled the same way.
  if (position >= 0) m_filmTypePositions[slot] = m_filmTypePosition = position;
  const LRESULT glass = SendDlgItemMessage(IDC_GLASS_OPTION, CB_GETCURSEL);
  if (glass != CB_ERR) m_glassIndex[slot] = int32_t(glass);
  const FilmFormatCode format = GetSlotFilmFormat(slot);
  ApplySlotSelection(slot);
  if (m_indexWindow) m_indexWindow->UpdateButtons();
  if (CMainWindowPage* crop = Page(kTabCrop)) crop->ReloadSizePanelLists();
  if (CMainWindowPage* exposure = Page(kTabExposure)) exposure->ReloadIfVisible();
  if (CMainWindowPage* restore = Page(kTabRestoration)) restore->OnFilmChanged();
  if (CMainWindowPage* enhance = Page(kTabEnhancement)) enhance->OnFilmFormatChanged();
  if (CMainWindowPage* correction = Page(kTabCorrection)) correction->OnCorrectionChanged();
  // An exposure lock belongs to the film it was taken with, so it falls when film type or glass
  // changes. Box and member follow to keep all three in step.
  ClearExposureLocks(format);
  ::CheckDlgButton(m_hWnd, IDC_EXPOSURE_LOCK, BST_UNCHECKED);
  m_exposureLock = 0;
  if (CMainWindowPage* crop = Page(kTabCrop)) crop->ClearExposureAreaOfAllFrames();
  UpdateOptionButtons();
}

void CQSDlog::OnFormatSlotChanged() {
  // Picking the slot that is already active does no work. Otherwise SelectFormatSlot takes the new
  // index over through UpdateData. The focus leaves the list either way.
  if (m_formatSlotCombo.GetCurSel() != m_formatSlotIndex) SelectFormatSlot();
  m_prescanButton.SetFocus();
}

void CQSDlog::OnFilmTypeChanged() {
  OnFilmSelectionChanged();
  m_prescanButton.SetFocus();
}

void CQSDlog::OnGlassOptionChanged() {
  OnFilmSelectionChanged();
  m_prescanButton.SetFocus();
}

// ---- Holder -----------------------------------------------------------------------

void CQSDlog::OnEjectButton() {
  CScanner* scanner = GetCurrentScanner();
  // The rewind needs a model from the list, the preference set to 1 and the APS cartridge status.
  // Its dialog is modal, so the rewind step is over before the eject begins.
  if (scanner && IsRewindingModel(scanner->GetScannerType()) && GetPreferences().Word(kPrefRewindOnEject) == 1 &&
      scanner->GetHolderStatus() == kHolderApsCartridge)
    RunRewind();
  EjectHolder();
  ::CheckDlgButton(m_hWnd, IDC_EJECT, BST_UNCHECKED);
}

void CQSDlog::EjectHolder() {
  // The scanner object shows its own failure. The window stays responsive
  // meanwhile but busy: the device procedures, the tabs and the timer's
  // holder round wait until the holder is out (the timer sees the worker
  // end and frees the window again), so that no scan queues behind the
  // eject and nothing else asks the scanner while it moves.
  CScanner* scanner = GetCurrentScanner();
  // A second call during an eject does nothing, so one worker at most is under way.
  if (!scanner || m_ejecting) return;
  m_ejecting = true;
  m_uiIdle = 0;
  for (CWnd* control : {static_cast<CWnd*>(&m_indexButton), static_cast<CWnd*>(&m_prescanButton),
                        static_cast<CWnd*>(&m_scanButton), static_cast<CWnd*>(&m_filmTypeCombo),
                        static_cast<CWnd*>(&m_formatSlotCombo)})
    if (control->m_hWnd) control->EnableWindow(FALSE);
  for (UINT id : {IDC_EJECT, IDC_PREFERENCES, IDC_HELP_BUTTON, IDC_WIZARD})
    if (HWND control = m_children.Get(id)) ::EnableWindow(control, FALSE);
  if (m_tabs.m_hWnd) m_tabs.SetLocked(1);
  // The worker gets the bare scanner pointer, so the scanner object has to live until EndEject has
  // joined the thread.
  m_ejectWorker = AfxBeginThread(
      [](LPVOID param) -> UINT {
        static_cast<CScanner*>(param)->EjectHolder();
        return 0;
      },
      scanner);
  if (!m_ejectWorker) {
    scanner->EjectHolder();  // no thread to be had: here, then
    EndEject();
  }
}

// Join waits for the worker, so this blocks if the eject is still running. Without an eject it
// returns at once. The controls greyed and the tabs locked by EjectHolder are not touched here.
void CQSDlog::EndEject() {
  if (!m_ejecting) return;
  if (m_ejectWorker) m_ejectWorker->Join();
  m_ejectWorker.reset();
  m_ejecting = false;
  m_uiIdle = 1;
}

void CQSDlog::EjectHolderAtExit() {
  // If an eject is already under way this call returns at once, and EndEject below waits for that
  // earlier one instead.
  EjectHolder();
  // The program ends after this: the holder is out first.
  EndEject();
}

void CQSDlog::RunRewind() {
  // The dialog works on a copy of the current frame's setting, so the holder lock need not be held
  // while it runs. Without a current frame the setting stays as constructed.
  CFrameSetting setting;
  {
    FilmHolderLock lock;
    if (CFilmFrame* frame = GetCurrentFilmFrame()) setting.CopyFrom(frame->GetFrameSetting());
  }
  {
    // The inner block ends the disabling and the busy state as soon as the dialog closes, before
    // the pages are reloaded.
    CIndexWindowDisabler disabler;
    CUiBusyScope busy(m_uiIdle, CUiBusyScope::Exit::kIdle);
    CRewindProgressDlg dialog(this, setting);
    dialog.RunModal();
  }
  // Prescans, crops and corrections belong to the film just rewound. They are dropped before the
  // pages reload, or the pages would show them again.
  DeleteApsPrescanAndCropCaches();
  ResetApsCorrections();
  if (CMainWindowPage* crop = Page(kTabCrop)) crop->ReloadSizePanel();
  for (int tab : {kTabExposure, kTabRestoration, kTabEnhancement})
    if (CMainWindowPage* page = Page(tab)) page->ReloadIfVisible();
  if (CMainWindowPage* correction = Page(kTabCorrection)) correction->OnFrameListChanged();
}

void CQSDlog::OnAutoRewind() {
  // Runs once per flag: m_rewindDone is set at the end even if no rewind was needed. Unlike the
  // eject button, this path does not check the scanner model.
  if (m_rewindDone) return;
  CScanner* scanner = GetCurrentScanner();
  if (scanner) scanner->SetStateRefresh(FALSE);
  if (scanner && GetPreferences().Word(kPrefRewindOnEject) == 1 && scanner->GetHolderStatus() == kHolderApsCartridge)
    RunRewind();
  m_rewindDone = 1;
}

void CQSDlog::RunSettingUp() {
  CIndexWindowDisabler disabler;
    CUiBusyScope busy(m_uiIdle, CUiBusyScope::Exit::kIdle);
  CSettingUpProgressDlg dialog(this);
  dialog.RunModal();
}

void CQSDlog::RunOpticsLock() {
  // Declared outside the block so that the close request is made after busy state and window
  // disabling have ended. Cancelling the question returns before the lock dialog is created.
  int result = IDCANCEL;
  {
    CIndexWindowDisabler disabler;
    CUiBusyScope busy(m_uiIdle, CUiBusyScope::Exit::kIdle);
    if (ShowProgramMessage(IDS_OPTICS_WILL_MOVE, MB_OKCANCEL, m_hWnd) == IDCANCEL) return;
    COpticsLockProgressDlg dialog(this);
    result = dialog.RunModal();
    if (result == IDOK) ShowProgramMessage(IDS_OPTICS_MOVED, MB_OK, m_hWnd);
  }
  // With the optics locked the program closes.
  if (result == IDOK) m_closePending = 1;
}

// ---- Frame commands ---------------------------------------------------------------

template <typename Change>
void CQSDlog::ChangeSelectedFrames(Change change) {
  // Common path of the rotate, flip and reset commands. The change runs under the holder lock and
  // must not count on being called, since an empty selection, no frame list or an index past its
  // end skips it.
  CDWordArray selected;
  GetSelectedThumbnails(selected);
  {
    FilmHolderLock lock;
    FilmFrameList* frames = GetFrameList(GetCurrentFilmFormat());
    for (int i = 0; frames && i < selected.GetSize(); ++i)
      if (selected[i] < frames->size()) change(*(*frames)[size_t(selected[i])]);
  }
  // Done after the lock has been released, and once for the whole selection instead of once per
  // frame.
  RelayoutIndexGallery();
}

void CQSDlog::RotateSelected270() {
  // The angle is added to the frame's present orientation: 270 after a turn by 90 brings it back
  // to where it was.
  ChangeSelectedFrames([](CFilmFrame& frame) { frame.Rotate(270); });
}

void CQSDlog::RotateSelected90() {
  ChangeSelectedFrames([](CFilmFrame& frame) { frame.Rotate(90); });
}

void CQSDlog::FlipSelectedHorizontal() {
  ChangeSelectedFrames([](CFilmFrame& frame) { frame.ToggleFlip(1, 0); });
}

void CQSDlog::FlipSelectedVertical() {
  ChangeSelectedFrames([](CFilmFrame& frame) { frame.ToggleFlip(0, 1); });
}

void CQSDlog::ResetSelectedOrientation() {
  ChangeSelectedFrames([](CFilmFrame& frame) {
    // The zeroed orientation comes first, since the geometry is worked out from it, and the scan
    // area is refreshed last.
    frame.SetOrientation(0, 0, 0);
    frame.RecomputeGeometry();
    frame.RefreshAreaFromScanner();
  });
}

void CQSDlog::RelayoutIndexGallery() {
  if (m_indexWindow) m_indexWindow->RelayoutGallery();
}
