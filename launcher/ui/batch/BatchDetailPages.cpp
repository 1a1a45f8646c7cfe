/*
 * Runs the five pages of the batch detail dialog. Each page loads its values on opening from the
 * launcher preferences, the edited frame or both, holds them in members while the user works, and
 * writes them back in Store, which returns FALSE to refuse. The owner sets the frame before it
 * creates a page, because the opening code reads it; without a frame the pages still open. The
 * pages also affect each other through the preferences: opening the restoration page can clear the
 * Clarivet switch, which decides whether the first page's colour depth can be changed.
 */
#include "BatchDetailPages.h"

#include <cstdlib>
#include <initializer_list>

#include "CWinApp.h"
#include "CorrectionJobDialogs.h"
#include "CorrectionSettings.h"
#include "DataExchange.h"
#include "Dib.h"
#include "ExposureSettings.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "LauncherFilmFrame.h"
#include "LauncherPreferences.h"
#include "LauncherStart.h"
#include "PanelHelpers.h"
#include "PathUtilities.h"
#include "PreferencesDlg.h"
#include "QS_Varo88_2_Launcher_res.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"
#include "TextUtilities.h"

namespace launcher {

namespace {

// The lists' items as the template holds them, in the order of the values
// the preferences store.
const char* const kColorDepthItems[] = {"8bit", "16bit", "16bit linear"};
// The position is the stored value, so 3 stands for 8X; moving an item would change the meaning of
// preferences already saved.
const char* const kMultiSampleItems[] = {"OFF", "2X", "4X", "8X", "16X"};
const char* const kColorSpaceItems[] = {"sRGB",          "AppleRGB", "SMPTE-C",        "PAL/SECAM",
                                        "ColorMatchRGB", "AdobeRGB", "Wide Gamut RGB", "NTSC",
                                        "CIE RGB",       "Monitor RGB"};
// File types by their stored value: TIFF, BMP, JPEG.
constexpr UINT kFileTypeTexts[] = {IDS_DETAIL_FILE_TIFF, IDS_DETAIL_FILE_BMP, IDS_DETAIL_FILE_JPEG};
// Both the stored value and the position in kFileTypeTexts. TIFF has to stay first, because
// FillFileTypes offers just the first entry for the 16-bit depths.
constexpr int kFileTypeTiff = 0;
constexpr int kFileTypeJpeg = 2;

// The array's length is deduced, so lists of different sizes need no count. The reset comes first
// so that the positions start at 0 even if the template brought items of its own.
template <size_t N>
void FillCombo(HWND combo, const char* const (&items)[N]) {
  ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (const char* item : items) ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
}

// Returned by value: a caller that takes c_str() straight from the result may use it only within
// the same expression.
CString LoadText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

bool IsOneOf(uint32_t type, std::initializer_list<uint32_t> types) {
  for (uint32_t t : types)
    if (t == type) return true;
  return false;
}

// Scroll codes that move a slider; the end of a scroll changes nothing.
bool MovesSlider(UINT code) { return code != TB_ENDTRACK; }

}  // namespace

// Joins the home folder, the Job folder's text, a backslash, the name and the extension icj.
// Nothing is put between the first two: home "C:\App\", folder "Jobs" and name "Warm" give
// "C:\App\Jobs\Warm.icj".
CString MakeImageCorrectJobPath(const char* name) {
  CString home;
  GetHomeFolderForFiles(home);
  CString path;
  path.Format("%s%s\\%s.%s", home.c_str(), LoadText(IDS_DETAIL_CORRECTION_JOB_FOLDER).c_str(), name, "icj");
  return path;
}

// ---- The pages' base ----------------------------------------------------------

CBatchDetailPage::CBatchDetailPage(UINT templateId) { m_templateId = templateId; }

// The rectangle is in the tab control's client coordinates, since the page is created as its
// child. Creation runs the page's OnInitDialog, so the frame must be set by then.
BOOL CBatchDetailPage::CreatePage(CWnd* tabs, const RECT& rect) {
  if (!Create(m_templateId, tabs)) return FALSE;
  ::SetWindowPos(m_hWnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

// The frame's own film type wins; the scanner's detected type is asked for only when the frame
// says automatic. Without a frame or a scanner the answer stays kFilmAuto, so callers must cope
// with that value.
uint32_t CBatchDetailPage::EffectiveFilmType() const {
  if (!m_frame) return kFilmAuto;
  const FilmTypeCode type = m_frame->GetFilmType();
  if (type != kFilmAuto) return type;
  CScanner* scanner = GetCurrentScanner();
  return scanner ? scanner->GetDetectedFilmType(FALSE) : type;
}

bool CBatchDetailPage::ColorFilm() const { return IsColorFilm(EffectiveFilmType()); }

void CBatchDetailPage::Enable(UINT id, bool enable) {
  // An id the page does not hold is skipped.
  if (HWND control = ::GetDlgItem(m_hWnd, int(id))) ::EnableWindow(control, enable ? TRUE : FALSE);
}

// ---- "Preferences" ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CBatchScanSettingsPage, CBatchDetailPage)
  ON_CBN_SELCHANGE(IDC_COLOR_DEPTH, OnDepthChanged)
  ON_CBN_SELCHANGE(IDC_FILE_TYPE, OnFileTypeChanged)
  ON_BN_CLICKED(IDC_COLOR_MATCHING, OnMatchingClicked)
  ON_BN_CLICKED(IDC_USE_MONITOR_PROFILE, OnMatchingClicked)
  ON_STN_CLICKED(IDC_MONITOR_PROFILE_NAME, OnMatchingClicked)
  ON_BN_CLICKED(IDC_LOAD_MONITOR_PROFILE, OnLoadProfile)
END_MESSAGE_MAP()

CBatchScanSettingsPage::CBatchScanSettingsPage() : CBatchDetailPage(IDD_BATCH_SCAN_SETTINGS_PAGE) {}

// The order matters: the members are loaded first, the lists are filled from them, and only then
// does the base class move the members into the controls, since a list position can be selected
// only once its item exists. UpdateEnabling comes last because it reads the check boxes.
BOOL CBatchScanSettingsPage::OnInitDialog() {
  const CPreferences& p = GetPreferences();
  m_colorMatching = p.Word(kColorMatching);
  m_useMonitorProfile = p.Word(kUseMonitorProfile);
  m_outputColorSpace = p.Word(kOutputColorSpace);
  m_profilePath = p.Text(kMonitorProfilePath);
  m_autoExposeSlides = p.Word(kAutoExposeSlides);
  m_negativeManual = p.Word(kNegativeExposureMode);
  m_multiSample = p.Word(kMultiSample);
  m_colorDepth = p.Word(kColorDepth);
  m_autofocus = p.Word(kAutofocusAtScan);
  m_fileType = p.Word(kFileType);
  m_compression = p.Word(kJpegCompression);
  // Only TIFF holds 16 bits per sample: a stored BMP or JPEG with a 16-bit
  // depth would leave the list without a choice and the type undecided.
  if (m_colorDepth != 0) m_fileType = kFileTypeTiff;

  FillCombo(::GetDlgItem(m_hWnd, IDC_COLOR_DEPTH), kColorDepthItems);
  FillCombo(::GetDlgItem(m_hWnd, IDC_MULTI_SAMPLE), kMultiSampleItems);
  FillCombo(::GetDlgItem(m_hWnd, IDC_OUTPUT_COLOR_SPACE), kColorSpaceItems);
  // Needs m_colorDepth, which decides how many types are offered, and must precede the exchange
  // that selects m_fileType.
  FillFileTypes();
  SetProfilePath(m_profilePath.c_str());
  CDialog::OnInitDialog();
  UpdateEnabling();
  return TRUE;
}

// Used in both directions. A radio member holds the position within the group that starts at the
// named button, so m_negativeManual is 0 for automatic, and a list without a selection comes back
// as -1.
void CBatchScanSettingsPage::DoDataExchange(CDataExchange* dx) {
  DDX_Radio(dx, IDC_NEGATIVE_EXPOSURE_AUTO, m_negativeManual);
  DDX_Check(dx, IDC_AUTO_EXPOSE_SLIDES, m_autoExposeSlides);
  DDX_Check(dx, IDC_AUTOFOCUS_AT_SCAN, m_autofocus);
  DDX_CBIndex(dx, IDC_COLOR_DEPTH, m_colorDepth);
  DDX_CBIndex(dx, IDC_MULTI_SAMPLE, m_multiSample);
  DDX_Check(dx, IDC_COLOR_MATCHING, m_colorMatching);
  DDX_CBIndex(dx, IDC_OUTPUT_COLOR_SPACE, m_outputColorSpace);
  DDX_Check(dx, IDC_USE_MONITOR_PROFILE, m_useMonitorProfile);
  DDX_Text(dx, IDC_MONITOR_PROFILE_NAME, m_profileName);
  DDX_CBIndex(dx, IDC_FILE_TYPE, m_fileType);
  DDX_Radio(dx, IDC_COMPRESSION_LOW, m_compression);
}

void CBatchScanSettingsPage::SetProfilePath(const char* path) {
  // A profile that is no longer there is forgotten.
  const DWORD attributes = path && *path ? ::GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
  // A folder of that name counts as missing too; path and name are then both emptied, so they
  // never disagree.
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    m_profilePath = path;
    SplitPathFolderAndName(path, m_profileName, FALSE);
  } else {
    m_profilePath.Empty();
    m_profileName.Empty();
  }
  if (m_hWnd) SetDlgItemText(IDC_MONITOR_PROFILE_NAME, m_profileName);
}

void CBatchScanSettingsPage::FillFileTypes() {
  HWND list = ::GetDlgItem(m_hWnd, IDC_FILE_TYPE);
  ::SendMessageA(list, CB_RESETCONTENT, 0, 0);
  // Depth 0 is 8 bits and offers all three types, any other depth TIFF alone. TIFF is at position
  // 0 either way, so the selected position can be stored as the type without translation.
  const int count = m_colorDepth == 0 ? 3 : 1;
  for (int i = 0; i < count; ++i)
    ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadText(kFileTypeTexts[i]).c_str()));
}

// Each step of the colour matching group depends on the one before: colour film, then the matching
// box, then the monitor profile box. With matching unchecked, the profile name and its load button
// stay disabled even if the profile box is checked. The boxes are read from the controls, not the
// members, so this is right between two exchanges as well.
void CBatchScanSettingsPage::UpdateEnabling() {
  const uint32_t type = EffectiveFilmType();
  const bool colour = IsColorFilm(type);
  const bool negative = IsOneOf(type, {kFilmColourNegative, kFilmMonoNegative, kFilmMonoExtended});
  Enable(IDC_NEGATIVE_EXPOSURE_AUTO, negative);
  Enable(IDC_NEGATIVE_EXPOSURE_MANUAL, negative);
  Enable(IDC_NEGATIVE_EXPOSURE_LABEL, negative);
  Enable(IDC_AUTO_EXPOSE_SLIDES, type == kFilmColourPositive);
  // Fixed while the Clarivet switch is 1. This must run again after anything clears the switch, as
  // the value is read only here.
  Enable(IDC_COLOR_DEPTH, GetPreferences().Word(kClarivetSwitch) != 1);
  Enable(IDC_COLOR_MATCHING, colour);
  Enable(IDC_COLOR_MATCHING_GROUP, colour);
  const bool matching = colour && IsDlgButtonChecked(IDC_COLOR_MATCHING) == BST_CHECKED;
  Enable(IDC_OUTPUT_COLOR_SPACE, matching);
  Enable(IDC_OUTPUT_COLOR_SPACE_LABEL, matching);
  Enable(IDC_USE_MONITOR_PROFILE, matching);
  const bool profile = matching && IsDlgButtonChecked(IDC_USE_MONITOR_PROFILE) == BST_CHECKED;
  Enable(IDC_MONITOR_PROFILE_NAME, profile);
  Enable(IDC_LOAD_MONITOR_PROFILE, profile);
  UpdateCompression();
}

void CBatchScanSettingsPage::UpdateCompression() {
  // Asks the list itself, since m_fileType is not updated while the user chooses. A 16-bit list
  // has no position 2, so the compression choices are then disabled.
  const bool jpeg = ::SendDlgItemMessageA(m_hWnd, IDC_FILE_TYPE, CB_GETCURSEL, 0, 0) == kFileTypeJpeg;
  Enable(IDC_COMPRESSION_LOW, jpeg);
  Enable(IDC_COMPRESSION_MEDIUM, jpeg);
  Enable(IDC_COMPRESSION_HIGH, jpeg);
  Enable(IDC_COMPRESSION_LABEL, jpeg);
}

void CBatchScanSettingsPage::OnDepthChanged() {
  HWND types = ::GetDlgItem(m_hWnd, IDC_FILE_TYPE);
  // The old depth and type have to be read before FillFileTypes empties the list. Going from 8bit
  // with JPEG (position 2) to 16bit selects 0, TIFF; returning to 8bit finds 0 as the previous
  // type, so TIFF stays and JPEG does not come back.
  const int previousDepth = m_colorDepth;
  const int previousType = int(::SendMessageA(types, CB_GETCURSEL, 0, 0));
  m_colorDepth = int(::SendDlgItemMessageA(m_hWnd, IDC_COLOR_DEPTH, CB_GETCURSEL, 0, 0));
  FillFileTypes();
  // From 8 bits to 16 the list holds TIFF alone; back to 8 bits the choice
  // made stays.
  const int selection = previousDepth == 0 && m_colorDepth != 0 ? kFileTypeTiff : previousType;
  ::SendMessageA(types, CB_SETCURSEL, WPARAM(selection), 0);
  // Selecting an item by message sends no change notification, so the compression choices are
  // brought up to date by hand.
  UpdateCompression();
}

void CBatchScanSettingsPage::OnFileTypeChanged() { UpdateCompression(); }

void CBatchScanSettingsPage::OnMatchingClicked() { UpdateEnabling(); }

void CBatchScanSettingsPage::OnLoadProfile() {
  const CString path = ChooseMonitorProfile(this);
  // An empty path leaves the present profile as it is.
  if (!path.IsEmpty()) SetProfilePath(path);
}

// The one refusal comes before the first write, so a refused page leaves the preferences
// untouched. It applies only when both matching and the monitor profile are switched on.
BOOL CBatchScanSettingsPage::Store() {
  UpdateData(TRUE);
  if (m_colorMatching && m_useMonitorProfile && m_profilePath.IsEmpty()) {
    AfxMessageBox(LoadText(IDS_DETAIL_PROFILE_MISSING).c_str(), MB_OK);
    return FALSE;
  }
  CPreferences& p = GetPreferences();
  p.Word(kColorMatching) = m_colorMatching;
  p.Word(kUseMonitorProfile) = m_useMonitorProfile;
  p.Word(kOutputColorSpace) = m_outputColorSpace;
  // The full path is stored; the control shows just the name split from it.
  p.SetText(kMonitorProfilePath, m_profilePath.c_str());
  p.Word(kAutoExposeSlides) = m_autoExposeSlides;
  p.Word(kNegativeExposureMode) = m_negativeManual;
  p.Word(kMultiSample) = m_multiSample;
  p.Word(kColorDepth) = m_colorDepth;
  p.Word(kAutofocusAtScan) = m_autofocus;
  // No selection (-1) is stored as TIFF.
  p.Word(kFileType) = m_fileType < 0 ? kFileTypeTiff : m_fileType;
  p.Word(kJpegCompression) = m_compression;
  return TRUE;
}

// ---- "Scan settings" --------------------------------------------------------------

BEGIN_MESSAGE_MAP(CBatchAutoCropPage, CBatchDetailPage)
  ON_BN_CLICKED(IDC_AUTO_CROP, OnAutoCropClicked)
END_MESSAGE_MAP()

CBatchAutoCropPage::CBatchAutoCropPage() : CBatchDetailPage(IDD_BATCH_AUTO_CROP_PAGE) {}

BOOL CBatchAutoCropPage::OnInitDialog() {
  // Mode 0 crops inside and 1 outside; any other mode, or no frame, means off. Off still
  // preselects inside, so that one edge is chosen when the user ticks the box.
  switch (m_frame ? m_frame->GetFrameSetting().m_autoCropMode : 2) {
    case 0: m_autoCrop = 1; m_edge = 0; break;
    case 1: m_autoCrop = 1; m_edge = 1; break;
    default: m_autoCrop = 0; m_edge = 0; break;
  }
  CDialog::OnInitDialog();
  m_panel.SetFrame(m_frame);
  if (m_panel.CreatePanel(this)) {
    // The placeholder control marks where the panel goes. Its rectangle comes in screen
    // coordinates and is mapped to the page's: with the page's client area at (200,150), a corner
    // at (212,180) becomes (12,30).
    RECT rect{};
    ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_SIZE_PANEL_PLACE), &rect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    m_panel.MoveWindow(rect);
    m_panel.ShowWindow(SW_SHOW);
  }
  UpdateEnabling();
  return TRUE;
}

void CBatchAutoCropPage::DoDataExchange(CDataExchange* dx) {
  DDX_Check(dx, IDC_AUTO_CROP, m_autoCrop);
  DDX_Radio(dx, IDC_AUTO_CROP_INSIDE, m_edge);
}

void CBatchAutoCropPage::UpdateEnabling() {
  const bool on = IsDlgButtonChecked(IDC_AUTO_CROP) == BST_CHECKED;
  Enable(IDC_AUTO_CROP_INSIDE, on);
  Enable(IDC_AUTO_CROP_OUTSIDE, on);
}

void CBatchAutoCropPage::OnAutoCropClicked() { UpdateEnabling(); }

BOOL CBatchAutoCropPage::Store() {
  UpdateData(TRUE);
  // The reverse of the switch in OnInitDialog: unticked gives 2, ticked gives 1 for outside and
  // otherwise 0.
  if (m_frame) m_frame->GetFrameSetting().m_autoCropMode = uint8_t(m_autoCrop ? (m_edge == 1 ? 1 : 0) : 2);
  return TRUE;
}

// ---- "Exposure control" -------------------------------------------------------------

namespace {

// Red, green, blue, master: the order the frame keeps them in.
constexpr UINT kExposureSliders[4] = {IDC_EV_RED_SLIDER, IDC_EV_GREEN_SLIDER, IDC_EV_BLUE_SLIDER,
                                      IDC_EV_MASTER_SLIDER};
constexpr UINT kExposureEdits[4] = {IDC_EV_RED_EDIT, IDC_EV_GREEN_EDIT, IDC_EV_BLUE_EDIT, IDC_EV_MASTER_EDIT};
// Only the three colour channels have labels here, since they are disabled together when the film
// is not a colour film; the master stays usable.
constexpr UINT kChannelLabels[3] = {IDC_EV_RED_LABEL, IDC_EV_GREEN_LABEL, IDC_EV_BLUE_LABEL};

}  // namespace

// The range below goes by id value, not by the arrays' order: an edit's focus change arrives only
// if its id lies between the two named.
BEGIN_MESSAGE_MAP(CBatchExposurePage, CBatchDetailPage)
  ON_WM_HSCROLL()
  ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_EV_GREEN_EDIT, IDC_EV_MASTER_EDIT, OnEditKillFocus)
  ON_BN_CLICKED(IDC_EV_RESET, OnReset)
  ON_BN_CLICKED(IDC_EV_LOAD, OnLoad)
END_MESSAGE_MAP()

CBatchExposurePage::CBatchExposurePage() : CBatchDetailPage(IDD_BATCH_EXPOSURE_PAGE) {}

BOOL CBatchExposurePage::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_frame) {
    CExposureAdjust record;
    m_frame->GetExposureAdjust(record);
    m_values[0] = record.m_red;
    m_values[1] = record.m_green;
    m_values[2] = record.m_blue;
    m_values[3] = record.m_master;
  }
  for (int i = 0; i < 4; ++i) {
    m_sliders[i].SubclassDlgItem(kExposureSliders[i], this);
    // A slider step is a tenth, so -20 to 20 covers -2.0 to 2.0 and a tick stands at every 0.5.
    m_sliders[i].SetRange(-20, 20, FALSE);
    m_sliders[i].SetPos(0);
    m_sliders[i].SetTicFreq(5);
  }
  const bool colour = ColorFilm();
  for (int i = 0; i < 3; ++i) {
    Enable(kExposureSliders[i], colour);
    Enable(kExposureEdits[i], colour);
    Enable(kChannelLabels[i], colour);
  }
  ShowValues();
  return TRUE;
}

// Brings the edits and sliders in line with m_values. While m_showing is set, OnEditKillFocus does
// not read the edits back, so half-updated texts cannot overwrite the values.
void CBatchExposurePage::ShowValues() {
  m_showing = 1;
  // The cast to int cuts off the fraction, so half a step is added away from zero first: 0.3
  // becomes 3.5 and then 3, -0.3 becomes -3.5 and then -3. Without it a product just below 3 would
  // land on 2.
  for (int i = 0; i < 4; ++i) {
    CString text;
    FormatOneDecimal(m_values[i], text);
    SetDlgItemText(int(kExposureEdits[i]), text);
    m_sliders[i].SetPos(int(m_values[i] * 10.0 + (m_values[i] < 0 ? -0.5 : 0.5)));
  }
  m_showing = 0;
}

void CBatchExposurePage::OnHScroll(UINT code, UINT, HWND scrollBar) {
  // A null handle means the window's own scroll bar, not one of the sliders.
  if (!MovesSlider(code) || !scrollBar) return;
  for (int i = 0; i < 4; ++i) {
    if (m_sliders[i].m_hWnd != scrollBar) continue;
    m_values[i] = m_sliders[i].GetPos() * 0.1;
    ShowValues();
    return;
  }
}

void CBatchExposurePage::OnEditKillFocus(UINT) {
  if (m_showing) return;
  // All four edits are read, whichever lost the focus. Text that does not start with a number
  // counts as 0, and ShowValues then puts the accepted values back into the edits.
  for (int i = 0; i < 4; ++i) m_values[i] = ClampExposureValue(std::atof(GetDlgItemText(int(kExposureEdits[i])).c_str()));
  ShowValues();
}

// Changes the page's values only; the frame follows in Store.
void CBatchExposurePage::OnReset() {
  for (double& value : m_values) value = 0.0;
  ShowValues();
}

void CBatchExposurePage::OnLoad() {
  CLoadSettingsDlg dialog(this);
  if (dialog.DoModal() != IDOK) return;
  const CExposureAdjust& record = dialog.Record();
  m_values[0] = record.m_red;
  m_values[1] = record.m_green;
  m_values[2] = record.m_blue;
  m_values[3] = record.m_master;
  ShowValues();
}

BOOL CBatchExposurePage::Store() {
  if (!m_frame) return TRUE;
  CExposureAdjust record;
  // The frame's record is read first and just four values are replaced, so anything else it holds
  // is kept.
  m_frame->GetExposureAdjust(record);
  record.m_red = m_values[0];
  record.m_green = m_values[1];
  record.m_blue = m_values[2];
  record.m_master = m_values[3];
  m_frame->SetExposureAdjust(record);
  return TRUE;
}

// ---- "Auto Processing" ---------------------------------------------------------------

namespace {

// Ties a slider to its edit, its upper limit and the preference word it is stored in. The lower
// limit is 0 for all of them.
struct LevelControl {
  UINT slider;
  UINT edit;
  int maximum;
  int word;
};
// KAP, PYX, ZEL shadows, highlights and threshold.
constexpr LevelControl kLevels[5] = {
    {IDC_KAP_SLIDER, IDC_KAP_EDIT, 5, kKapLevel},
    {IDC_PYX_SLIDER, IDC_PYX_EDIT, 100, kPyxLevel},
    {IDC_ZEL_SHADOWS_SLIDER, IDC_ZEL_SHADOWS_EDIT, 100, kZelShadows},
    {IDC_ZEL_HIGHLIGHTS_SLIDER, IDC_ZEL_HIGHLIGHTS_EDIT, 100, kZelHighlights},
    {IDC_ZEL_THRESHOLD_SLIDER, IDC_ZEL_THRESHOLD_EDIT, 255, kZelThreshold},
};
// Colour, brightness, scene: m_lists, m_labels and m_choices use the same order, as do the
// arguments of EncodeEnhanceFlags.
constexpr UINT kPresetLists[3] = {IDC_CLARIVET_COLOR, IDC_CLARIVET_BRIGHTNESS, IDC_CLARIVET_SCENE};
constexpr UINT kPresetLabels[3] = {IDC_CLARIVET_COLOR_LABEL, IDC_CLARIVET_BRIGHTNESS_LABEL,
                                   IDC_CLARIVET_SCENE_LABEL};

}  // namespace

BEGIN_MESSAGE_MAP(CBatchRestorationPage, CBatchDetailPage)
  ON_WM_HSCROLL()
  ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_ZEL_SHADOWS_EDIT, IDC_KAP_EDIT, OnEditKillFocus)
  ON_BN_CLICKED(IDC_CLARIVET_AUTO, OnModeClicked)
  ON_BN_CLICKED(IDC_CLARIVET_CUSTOM, OnModeClicked)
  ON_CONTROL_RANGE(LBN_SELCHANGE, IDC_CLARIVET_COLOR, IDC_CLARIVET_SCENE, OnListChanged)
END_MESSAGE_MAP()

CBatchRestorationPage::CBatchRestorationPage() : CBatchDetailPage(IDD_BATCH_RESTORATION_PAGE) {}

BOOL CBatchRestorationPage::OnInitDialog() {
  CPreferences& p = GetPreferences();
  if (m_frame) {
    const EnhanceChoices choices = DecodeEnhanceFlags(m_frame->GetEnhancement().m_flags);
    m_custom = choices.custom;
    m_choices[0] = choices.color;
    m_choices[1] = choices.brightnessContrast;
    m_choices[2] = choices.scene;
    // Clarivet works on colour films scanned with 8 bits per sample; the
    // switch goes off at once, also when the dialog is then cancelled.
    if (!ColorFilm() || p.Word(kColorDepth) != 0) p.Word(kClarivetSwitch) = 0;
  }
  // The levels come from the preferences and not from the frame, so they are loaded even when
  // there is none.
  for (int i = 0; i < 5; ++i) m_levels[i] = p.Word(kLevels[i].word);
  for (int i = 0; i < 3; ++i) {
    m_lists[i].SubclassDlgItem(kPresetLists[i], this);
    m_labels[i].SubclassDlgItem(kPresetLabels[i], this);
  }
  // The lists need their items before the exchange below can select m_choices in them.
  FillEnhancePresetLists(&m_lists[0], &m_lists[1], &m_lists[2]);
  for (int i = 0; i < 5; ++i) {
    m_sliders[i].SubclassDlgItem(kLevels[i].slider, this);
    m_sliders[i].SetRange(0, kLevels[i].maximum, FALSE);
    // About ten ticks over each range.
    m_sliders[i].SetTicFreq(kLevels[i].maximum >= 10 ? kLevels[i].maximum / 10 : 1);
  }
  m_showing = 1;
  CDialog::OnInitDialog();
  m_showing = 0;
  ShowLevels();
  UpdateLists();
  return TRUE;
}

// Each range check directly follows the exchange of its own edit, so that a failure is tied to
// that edit. When saving, a value out of range, such as 7 for KAP with its maximum of 5, prompts
// the user and makes UpdateData return FALSE.
void CBatchRestorationPage::DoDataExchange(CDataExchange* dx) {
  for (int i = 0; i < 5; ++i) {
    DDX_Text(dx, int(kLevels[i].edit), m_levels[i]);
    DDV_MinMaxInt(dx, m_levels[i], 0, kLevels[i].maximum);
  }
  DDX_Radio(dx, IDC_CLARIVET_AUTO, m_custom);
  for (int i = 0; i < 3; ++i) DDX_LBIndex(dx, int(kPresetLists[i]), m_choices[i]);
}

void CBatchRestorationPage::ShowLevels() {
  m_showing = 1;
  for (int i = 0; i < 5; ++i) {
    m_sliders[i].SetPos(m_levels[i]);
    CString text;
    text.Format("%d", m_levels[i]);
    SetDlgItemText(int(kLevels[i].edit), text);
  }
  m_showing = 0;
}

void CBatchRestorationPage::UpdateLists() {
  CWnd* const others[3] = {&m_labels[0], &m_labels[1], &m_labels[2]};
  CListBox* const lists[3] = {&m_lists[0], &m_lists[1], &m_lists[2]};
  // Only 1 is custom; any other value is treated as automatic.
  const BOOL custom = m_custom == 1 ? TRUE : FALSE;
  EnableEnhancePresetControls(custom, custom, others, lists);
  // Automatic mode has no presets. The picks are dropped, so a later Store encodes -1 for all
  // three and a return to custom mode does not restore them.
  if (!custom) m_choices[0] = m_choices[1] = m_choices[2] = -1;
}

void CBatchRestorationPage::OnHScroll(UINT code, UINT, HWND scrollBar) {
  if (!MovesSlider(code) || !scrollBar) return;
  for (int i = 0; i < 5; ++i) {
    if (m_sliders[i].m_hWnd != scrollBar) continue;
    // The position is the level itself, without the exposure page's scaling by ten.
    m_levels[i] = m_sliders[i].GetPos();
    ShowLevels();
    return;
  }
}

void CBatchRestorationPage::OnEditKillFocus(UINT id) {
  if (m_showing) return;
  int level = -1;
  for (int i = 0; i < 5; ++i)
    if (kLevels[i].edit == id) level = i;
  // An edit that is not in kLevels is ignored, even if its id falls within the message map's
  // range.
  if (level < 0) return;
  // Reads and checks the whole page, not just this edit. On success the sliders follow the typed
  // numbers; on failure the slider still holds the last accepted level, so a KAP slider at 3 turns
  // a refused 7 back into 3.
  if (UpdateData(TRUE)) {
    ShowLevels();
    return;
  }
  // The range prompt has been shown: the value goes back to its slider's.
  m_levels[level] = m_sliders[level].GetPos();
  ShowLevels();
}

void CBatchRestorationPage::OnModeClicked() {
  m_custom = IsDlgButtonChecked(IDC_CLARIVET_CUSTOM) == BST_CHECKED ? 1 : 0;
  UpdateLists();
}

void CBatchRestorationPage::OnListChanged(UINT id) {
  for (int i = 0; i < 3; ++i) {
    if (kPresetLists[i] != id) continue;
    // m_choices still holds the earlier pick. With item 2 chosen, a click on item 4 stores 4, and
    // a second click on 4 finds both equal and stores -1.
    const int now = m_lists[i].GetCurSel();
    // Clicking the chosen item again takes the choice back.
    if (now == m_choices[i]) {
      // Clearing the selection by message sends no new change notification, so this handler is not
      // entered again.
      m_lists[i].SetCurSel(-1);
      m_choices[i] = -1;
    } else {
      m_choices[i] = now;
    }
  }
}

BOOL CBatchRestorationPage::Store() {
  // The levels as the sliders hold them: an edit whose value was refused
  // has been put back to its slider's.
  for (int i = 0; i < 5; ++i) m_levels[i] = m_sliders[i].GetPos();
  if (m_frame)
    m_frame->GetEnhancement().m_flags = EncodeEnhanceFlags(m_custom, m_choices[0], m_choices[1], m_choices[2]);
  // The levels reach the preferences at once, whereas the flags above go into the edited frame,
  // which the dialog copies back only after every page has stored.
  CPreferences& p = GetPreferences();
  for (int i = 0; i < 5; ++i) p.Word(kLevels[i].word) = m_levels[i];
  return TRUE;
}

// ---- "Image correction" ---------------------------------------------------------------

namespace {

// The mode each radio stands for; the template's ids are not in mode order.
struct ModeRadio {
  UINT id;
  int mode;
};
constexpr ModeRadio kModeRadios[3] = {
    {IDC_CORRECTION_NONE, 0}, {IDC_CORRECTION_JOB, 1}, {IDC_CORRECTION_AUTO, 2}};

}  // namespace

BEGIN_MESSAGE_MAP(CBatchCorrectionPage, CBatchDetailPage)
  ON_BN_CLICKED(IDC_CORRECTION_NONE, OnModeClicked)
  ON_BN_CLICKED(IDC_CORRECTION_JOB, OnModeClicked)
  ON_BN_CLICKED(IDC_CORRECTION_AUTO, OnModeClicked)
  ON_BN_CLICKED(IDC_CORRECTION_LOAD_JOB, OnLoadJob)
END_MESSAGE_MAP()

CBatchCorrectionPage::CBatchCorrectionPage() : CBatchDetailPage(IDD_BATCH_CORRECTION_PAGE) {}

BOOL CBatchCorrectionPage::OnInitDialog() {
  const CPreferences& p = GetPreferences();
  m_mode = p.Word(kCorrectionMode);
  m_toneCurves = p.Word(kAutoToneCurves);
  m_brightnessContrast = p.Word(kAutoBrightnessContrast);
  m_hueSaturation = p.Word(kAutoHueSaturation);
  CDialog::OnInitDialog();
  // A shared icon belongs to the system and must not be destroyed by the page.
  const HANDLE icon = ::LoadImageA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDI_LOAD_CORRECTION_JOB), IMAGE_ICON, 0,
                                   0, LR_DEFAULTSIZE | LR_SHARED);
  if (icon) SendDlgItemMessage(IDC_CORRECTION_LOAD_JOB, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  ShowJobName(p.Text(kCorrectionJobName));
  UpdateEnabling();
  return TRUE;
}

void CBatchCorrectionPage::DoDataExchange(CDataExchange* dx) {
  // Done by hand because a radio exchange would yield the button's position instead of its mode.
  // If no button is checked, m_mode keeps its value.
  if (dx->m_bSaveAndValidate) {
    for (const ModeRadio& radio : kModeRadios)
      if (IsDlgButtonChecked(int(radio.id)) == BST_CHECKED) m_mode = radio.mode;
  } else {
    for (const ModeRadio& radio : kModeRadios)
      CheckDlgButton(int(radio.id), radio.mode == m_mode ? BST_CHECKED : BST_UNCHECKED);
  }
  DDX_Check(dx, IDC_AUTO_TONE_CURVES, m_toneCurves);
  DDX_Check(dx, IDC_AUTO_BRIGHTNESS_CONTRAST, m_brightnessContrast);
  DDX_Check(dx, IDC_AUTO_HUE_SATURATION, m_hueSaturation);
}

void CBatchCorrectionPage::ShowJobName(const CString& name) {
  // m_jobName takes the placeholder text too, so without a chosen Job that text is what Store
  // builds its file path from.
  m_jobName = name.IsEmpty() ? LoadText(IDS_DETAIL_NOT_SPECIFIED) : name;
  SetDlgItemText(IDC_CORRECTION_JOB_NAME, m_jobName);
}

// Goes by m_mode, not by the buttons, so the member must be current. Hue and saturation
// additionally need a colour film.
void CBatchCorrectionPage::UpdateEnabling() {
  Enable(IDC_CORRECTION_LOAD_JOB, m_mode == 1);
  Enable(IDC_CORRECTION_JOB_NAME, m_mode == 1);
  Enable(IDC_AUTO_TONE_CURVES, m_mode == 2);
  Enable(IDC_AUTO_BRIGHTNESS_CONTRAST, m_mode == 2);
  Enable(IDC_AUTO_HUE_SATURATION, m_mode == 2 && ColorFilm());
}

void CBatchCorrectionPage::OnModeClicked() {
  // Has to come first, as it brings the clicked mode into m_mode.
  UpdateData(TRUE);
  UpdateEnabling();
}

void CBatchCorrectionPage::OnLoadJob() {
  if (!m_frame) return;
  // The edited frame is a copy of the batch's template, frame 0 of the
  // batch format (a copy keeps the number 0, the list's frames count from
  // 1): that frame's cached preview as the launcher loads its previews,
  // with every step but the correction applied.
  CDib preview;
  const bool havePreview = launcher::LoadFramePreview(m_frame->GetFilmFormat(), 0, preview, 0x3F) != 0;
  // Without a cached preview the dialog still opens, with a null image. The preview is declared
  // before the dialog and therefore outlives it.
  CSelectCorrectionJobDlg dialog(this, havePreview ? &preview : nullptr, m_frame->GetFilmType());
  if (dialog.DoModal() != IDOK) return;
  ShowJobName(dialog.ChosenName());
}

BOOL CBatchCorrectionPage::Store() {
  UpdateData(TRUE);
  // Only mode 1 needs the Job's file. As on the first page, the refusal comes before any
  // preference is written.
  if (m_mode == 1 && !FolderHasFile(MakeImageCorrectJobPath(m_jobName.c_str()).c_str())) {
    AfxMessageBox(LoadText(IDS_DETAIL_NO_CORRECTION_JOB).c_str(), MB_OK);
    return FALSE;
  }
  CPreferences& p = GetPreferences();
  p.Word(kCorrectionMode) = m_mode;
  p.Word(kAutoToneCurves) = m_toneCurves;
  p.Word(kAutoBrightnessContrast) = m_brightnessContrast;
  p.Word(kAutoHueSaturation) = m_hueSaturation;
  // Stored in every mode, so the name is still there when the user later returns to mode 1.
  p.SetText(kCorrectionJobName, m_jobName.c_str());
  return TRUE;
}

}  // namespace launcher
