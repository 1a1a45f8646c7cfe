/*
 * Shows the program's preferences and writes them back to the global block. LoadFromPreferences
 * copies the words into members and the exchange moves those to the controls; on OK the way is
 * reversed, ending in StoreInto. UpdateControlStates reads the controls again after a state change
 * and enables what the chosen options and the scanner type allow. Most edits reach the block only
 * on OK, but Reset changes it at once and the window rectangle is stored on Cancel too.
 */
#include "PreferencesDlg.h"

#include "CFileDialog.h"
#include "CWinApp.h"
#include "ControlSupport.h"
#include "Controls.h"
#include "DataExchange.h"
#include "FilmSelection.h"
#include "IndexWindowDisabler.h"
#include "ModelCapabilities.h"
#include "MonitorProfileCheck.h"
#include "PathUtilities.h"
#include "Preferences.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"
#include "ScannerMessages.h"
#include "SharedDialogs_res.h"
#include "WindowHelpers.h"

namespace {

// String ids of the dialog.
constexpr UINT kStringProfileFilter = 9011;
constexpr UINT kStringProfileMissing = 9119;
constexpr UINT kStringHelpFolder = 9162;
constexpr UINT kStringHelpFile = 9199;

// The lists' items, in the order of the values the words store.
const char* const kColourDepthItems[] = {"8bit", "16bit", "16bit linear"};
// The word holds the position, not the count: "4x" is stored as 2. Items inserted or reordered
// here would change the meaning of stored preferences.
const char* const kSampleCountItems[] = {"OFF", "2x", "4x", "8x", "16x"};
// Positions are stored for these as well, from 0 for sRGB to 9 for Monitor RGB.
const char* const kColourSpaceItems[] = {"sRGB",          "AppleRGB",  "SMPTE-C",        "PAL/SECAM",
                                         "ColorMatchRGB", "AdobeRGB",  "Wide Gamut RGB", "NTSC",
                                         "CIE RGB",       "Monitor RGB"};
const char* const kOffOnItems[] = {"OFF", "ON"};
const char* const kSizeItems[] = {"Small", "Large"};

// The window's rectangle survives between openings for the program's life,
// in the block's words of the Preferences dialog.
constexpr int kPreferencesWindow = kWindowPreferencesDialog;

// N comes from the array itself, so a list and its item count cannot drift apart.
template <size_t N>
void FillCombo(HWND combo, const char* const (&items)[N]) {
  ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (const char* item : items) ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
}

bool IsOneOf(uint32_t type, std::initializer_list<uint32_t> types) {
  for (uint32_t t : types)
    if (t == type) return true;
  return false;
}

// The profile check of the current scanner, or without one the same check
// with the same message; it shows its own error box when the file is no
// monitor profile.
bool CheckProfile(const char* path) {
  if (CScanner* scanner = GetCurrentScanner()) return scanner->CheckIccProfile(path) != FALSE;
  const int32_t result = CheckIccProfileFile(path);
  if (result != 0) ShowScannerError(result);
  return result == 0;
}

}  // namespace

// Asks again after each rejected file, so the result is either a path that passed the check or an
// empty string after Cancel.
CString ChooseMonitorProfile(CWnd* owner) {
  CString filter;
  filter.LoadString(kStringProfileFilter);
  for (;;) {
    CFileDialog dialog(TRUE, "ICM", nullptr, OFN_HIDEREADONLY | OFN_EXPLORER, filter, owner);
    if (dialog.DoModal() != IDOK) return CString();
    const CString path = dialog.GetPathName();
    if (CheckProfile(path)) return path;
  }
}

BEGIN_MESSAGE_MAP(CPreferencesDlg, CDialog)
  ON_BN_CLICKED(kColourMatching, OnStateControlClicked)
  ON_BN_CLICKED(kUseMonitorProfile, OnStateControlClicked)
  ON_BN_CLICKED(kManualFocusDial, OnStateControlClicked)
  ON_BN_CLICKED(kLoadProfile, OnLoadProfile)
  ON_BN_CLICKED(kHelp, OnHelpButton)
  ON_BN_CLICKED(kOk, OnOkButton)
  ON_BN_CLICKED(kCancel, OnCancelButton)
  ON_BN_CLICKED(kReset, OnResetButton)
END_MESSAGE_MAP()

CPreferencesDlg::CPreferencesDlg(CWnd* parent) : CDialog(IDD_PREFERENCES, parent) {}

// The lists are filled before the preferences are loaded, because an index can select only an item
// that is already there.
BOOL CPreferencesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  FillLists();
  LoadFromPreferences();
  const CPreferences& p = GetPreferences();
  RestoreWindowPlacement(this, ReadWindowRect(p, kPreferencesWindow), p.Word(WindowRectValidWord(kPreferencesWindow)));
  return FALSE;  // the focus went to OK
}

void CPreferencesDlg::FillLists() {
  FillCombo(::GetDlgItem(m_hWnd, kColourDepth), kColourDepthItems);
  FillCombo(::GetDlgItem(m_hWnd, kSampleCount), kSampleCountItems);
  FillCombo(::GetDlgItem(m_hWnd, kColourSpace), kColourSpaceItems);
  FillCombo(::GetDlgItem(m_hWnd, kDefectRemovalCombo), kOffOnItems);
  FillCombo(::GetDlgItem(m_hWnd, kHiddenSizeCombo), kSizeItems);
}

void CPreferencesDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Radio(dx, kNegativeAuto, m_negativeExposure);
  DDX_Check(dx, kAutoExposeSlides, m_autoExposeSlides);
  DDX_Check(dx, kManualFocusDial, m_manualFocusDial);
  DDX_Check(dx, kAutofocusAtScan, m_autofocusAtScan);
  DDX_Check(dx, kPrescanAfterPointFocus, m_prescanAfterPointFocus);
  DDX_Check(dx, kIndexScanAtLoading, m_indexScanAtLoading);
  DDX_Check(dx, kCloseAfterScanning, m_closeAfterScanning);
  DDX_CBIndex(dx, kColourDepth, m_colourDepth);
  DDX_CBIndex(dx, kSampleCount, m_sampleCount);
  DDX_Radio(dx, kPrescanSmall, m_prescanSize);
  DDX_Check(dx, kColourMatching, m_colourMatching);
  DDX_CBIndex(dx, kColourSpace, m_outputColourSpace);
  DDX_Check(dx, kUseMonitorProfile, m_useMonitorProfile);
  DDX_Text(dx, kProfileName, m_profileName);
  DDV_MaxChars(dx, m_profileName, 255);
  if (!dx->m_bSaveAndValidate) {
    // The hidden controls only show their words; the words go back as they
    // came, so that a value no control can show survives OK.
    int scanPriority = m_scanPriority, defectRemoval = m_defectRemoval, rotate = m_rotateAps,
        rewind = m_rewindOnEject, eject = m_ejectAtExit;
    DDX_Radio(dx, kScanPrioritySpeed, scanPriority);
    DDX_CBIndex(dx, kDefectRemovalCombo, defectRemoval);
    DDX_Check(dx, kRotateAps, rotate);
    DDX_Check(dx, kRewindOnEject, rewind);
    DDX_Check(dx, kEjectAtExit, eject);
  }
}

// Also works without a window: the members are then filled and the controls left alone. Reset uses
// it to show the new defaults.
void CPreferencesDlg::LoadFromPreferences() {
  const CPreferences& p = GetPreferences();
  m_negativeExposure = p.Word(kPrefNegativeExposureManual);
  m_autoExposeSlides = p.Word(kPrefAutoExposureSlides);
  m_manualFocusDial = p.Word(kPrefManualFocusDial);
  m_autofocusAtScan = p.Word(kPrefAutofocusAtScan);
  m_prescanAfterPointFocus = p.Word(kPrefPrescanAfterPointFocus);
  m_indexScanAtLoading = p.Word(kPrefIndexScanAtLoad);
  m_closeAfterScanning = p.Word(kPrefCloseAfterScanning);
  m_colourDepth = p.Word(kPrefColourDepth);
  m_sampleCount = p.Word(kPrefSampleCount);
  // The word is a flag for small, while the radio index counts from the small button: word 1 gives
  // index 0, word 0 gives index 1.
  m_prescanSize = p.Word(kPrefSmallPrescan) ? 0 : 1;
  m_colourMatching = p.Word(kPrefColourMatching);
  m_outputColourSpace = p.Word(kPrefOutputColourSpace);
  m_useMonitorProfile = p.Word(kPrefUseProfileFile);
  m_scanPriority = p.Word(kPrefScanPriority);
  m_defectRemoval = p.Word(kPrefDefectRemoval);
  m_rotateAps = p.Word(kPrefRotateApsFrames);
  m_rewindOnEject = p.Word(kPrefRewindOnEject);
  m_ejectAtExit = p.Word(kPrefEjectAtExit);
  m_retouchingLevel = p.Word(kPrefRetouchingLevel);
  m_profilePath = p.Text(kPrefProfilePath);
  // A path that cannot be split leaves the name empty, which OnOK refuses while the profile is in
  // use.
  if (!SplitPathFolderAndName(m_profilePath, m_profileName, FALSE)) m_profileName.Empty();
  if (m_hWnd) {
    HWND slider = ::GetDlgItem(m_hWnd, kRetouchingSlider);
    ::SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 2));
    ::SendMessageA(slider, TBM_SETPOS, TRUE, 1);
    // Has to come before UpdateControlStates, which starts by reading the controls back; in the
    // other order their old contents would overwrite the values just loaded.
    UpdateData(FALSE);
    UpdateControlStates();
  }
}

// Expects members freshly read from the controls, as OnOK does with UpdateData.
void CPreferencesDlg::StoreInto(CPreferences& p) const {
  // A list or radio group that shows none of its items (a stored value no
  // item stands for) leaves its word as it was.
  auto storeIndex = [&p](int word, int index) {
    // A stored colour depth of 7 matches none of the three items, so the list reads back as -1 and
    // the word stays 7.
    if (index >= 0) p.Word(word) = index;
  };
  storeIndex(kPrefNegativeExposureManual, m_negativeExposure);
  p.Word(kPrefAutoExposureSlides) = m_autoExposeSlides;
  p.Word(kPrefManualFocusDial) = m_manualFocusDial;
  p.Word(kPrefAutofocusAtScan) = m_autofocusAtScan;
  p.Word(kPrefPrescanAfterPointFocus) = m_prescanAfterPointFocus;
  p.Word(kPrefIndexScanAtLoad) = m_indexScanAtLoading;
  p.Word(kPrefCloseAfterScanning) = m_closeAfterScanning;
  storeIndex(kPrefColourDepth, m_colourDepth);
  storeIndex(kPrefSampleCount, m_sampleCount);
  // Turns the radio index back into the flag, index 0 to 1 and index 1 to 0; with no button set
  // the word is kept.
  if (m_prescanSize >= 0) p.Word(kPrefSmallPrescan) = m_prescanSize == 0 ? 1 : 0;
  p.Word(kPrefColourMatching) = m_colourMatching;
  storeIndex(kPrefOutputColourSpace, m_outputColourSpace);
  p.Word(kPrefUseProfileFile) = m_useMonitorProfile;
  p.Word(kPrefScanPriority) = m_scanPriority;
  p.Word(kPrefDefectRemoval) = m_defectRemoval;
  p.Word(kPrefRotateApsFrames) = m_rotateAps;
  p.Word(kPrefRewindOnEject) = m_rewindOnEject;
  p.Word(kPrefEjectAtExit) = m_ejectAtExit;
  p.Word(kPrefRetouchingLevel) = m_retouchingLevel;
  p.SetText(kPrefProfilePath, m_profilePath);
}

void CPreferencesDlg::Enable(int id, bool enable) { ::EnableWindow(::GetDlgItem(m_hWnd, id), enable ? TRUE : FALSE); }

void CPreferencesDlg::UpdateControlStates() {
  // Brings the clicked state into the members that the decisions below use.
  UpdateData(TRUE);
  const bool matching = m_colourMatching != 0;
  // The profile controls need both options. With matching off they are disabled even if the
  // profile box is still checked, and that check is kept for later.
  const bool profile = matching && m_useMonitorProfile != 0;
  Enable(kColourSpace, matching);
  Enable(kColourSpaceLabel, matching);
  Enable(kUseMonitorProfile, matching);
  Enable(kProfileName, profile);
  Enable(kLoadProfile, profile);

  const uint32_t type = GetModelCapabilities().scannerType;
  Enable(kSampleCountLabel, type != 7);
  Enable(kSampleCount, type != 7);
  // The size choice depends on the scanner type alone; types 11 and 13 also get the focus dial
  // below.
  const bool sizeChoice = IsOneOf(type, {8, 11, 12, 13});
  Enable(kPrescanSizeLabel, sizeChoice);
  Enable(kHiddenSizeCombo, sizeChoice);

  const bool dial = IsOneOf(type, {11, 13});
  Enable(kManualFocusDial, dial);
  // The stored dial flag counts only on types that offer the dial; on others autofocus at scan
  // stays available even if the flag is set.
  if (dial && m_manualFocusDial) {
    // Focusing by the dial takes the autofocus at scan away.
    m_autofocusAtScan = 0;
    ::CheckDlgButton(m_hWnd, kAutofocusAtScan, BST_UNCHECKED);
    Enable(kAutofocusAtScan, false);
  } else {
    // Makes the box usable again but does not restore its check, which was cleared when the dial
    // was chosen.
    Enable(kAutofocusAtScan, true);
  }
  // Moves the focus off a control that may just have been disabled, where the keyboard would be
  // stuck. OnInitDialog relies on this when it returns FALSE.
  GotoDlgCtrl(::GetDlgItem(m_hWnd, kOk));
}

// Changes only the dialog's own path and name; the global block gets the path on OK.
void CPreferencesDlg::OnLoadProfile() {
  // Lives until the function returns, so it covers the file dialog and every way out.
  CIndexWindowDisabler disabler;
  const CString path = ChooseMonitorProfile(this);
  if (path.IsEmpty()) return;
  m_profilePath = path;
  if (!SplitPathFolderAndName(m_profilePath, m_profileName, FALSE)) m_profileName.Empty();
  // The control must show the new name, since the next UpdateData reads m_profileName back from
  // it.
  SetDlgItemText(kProfileName, m_profileName);
}

void CPreferencesDlg::OnHelpButton() {
  CString home, folder, file, path;
  GetHomeFolderForFiles(home);
  folder.LoadString(kStringHelpFolder);
  file.LoadString(kStringHelpFile);
  // Home and folder are joined without a separator, so one has to be there already; only the file
  // name gets a backslash.
  path.Format("%s%s\\%s", home.c_str(), folder.c_str(), file.c_str());
  BOOL noViewer = FALSE;
  OpenHtmlHelp(path, &noViewer);
}

void CPreferencesDlg::OnResetButton() {
  // At once in the global block: Cancel afterwards keeps the defaults.
  ResetPreferencesDialogDefaults(GetPreferences());
  // Refreshes members and controls together; otherwise a following OK would write the old values
  // over the defaults.
  LoadFromPreferences();
}

// Called on OK and on Cancel, so the window reopens where it was left whichever way it closed.
void CPreferencesDlg::RememberRectangle() {
  RECT rect;
  int32_t valid = 1;
  GetWindowPlacementRect(this, &rect, &valid);
  WriteWindowRect(GetPreferences(), kPreferencesWindow, rect, valid);
}

void CPreferencesDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // A missing profile matters only while matching and the monitor profile are both on. The dialog
  // then stays open with nothing stored.
  if (m_colourMatching && m_useMonitorProfile && m_profileName.IsEmpty()) {
    AfxMessageBox(kStringProfileMissing, MB_OK);
    return;
  }
  StoreInto(GetPreferences());
  RememberRectangle();
  EndDialog(IDOK);
}

// Stores the rectangle but drops the members, so edits since the last load are lost.
void CPreferencesDlg::OnCancel() {
  RememberRectangle();
  EndDialog(IDCANCEL);
}
