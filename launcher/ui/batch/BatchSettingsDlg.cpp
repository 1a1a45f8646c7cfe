/*
 * Runs the batch settings dialog, which edits copies: launcher preferences go into plain members
 * and frame 0 of the batch's film into a working frame the dialog owns. Controls reach the members
 * through UpdateData, and StoreToPreferences then writes members and working frame back, on OK but
 * also before the detail settings open and before a Master Setup is saved. Because those steps, a
 * reset and a load change shared state early, a snapshot of preferences and frame 0 is kept for
 * Cancel to put back. The film format slot and film type index decide which film, and so which
 * frame 0, these steps address, so they must be current first.
 */
#include "BatchSettingsDlg.h"

#include <shlobj.h>

#include <algorithm>
#include <string>

#include "CWinApp.h"
#include "CorrectionSettings.h"
#include "DataExchange.h"
#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "JobDialogs.h"
#include "LauncherBatchDialogs.h"
#include "LauncherFilmFrame.h"
#include "LauncherMasterSetupDlgs.h"
#include "LauncherPreferences.h"
#include "LauncherScanner.h"
#include "ModelCapabilities.h"
#include "PathUtilities.h"
#include "QS_Varo88_2_Launcher_res.h"
#include "ScanJobStore.h"
#include "ScannerBase.h"
#include "ScannerDiscovery.h"
#include "SettingStore.h"

namespace launcher {

namespace {

// The base name edit's limit.
constexpr int kBaseNameMaximum = 56;
// The category index of the "EasyScan" Jobs the batch chooses from: past
// the end of the launcher's category list.
constexpr int kEasyScanCategory = 11;
// The window is this much taller than the top part when the information
// panel is hidden: the caption and the frame.
constexpr int kCollapsedExtraHeight = 24;

// The icon buttons (the processing boxes and the Job selection button),
// their icons and tooltips.
struct IconButton {
  // The control that gets the icon and, where there is a tip, the tooltip.
  int id;
  UINT icon;
  UINT tip;  // 0: none
};
// Each row names its own tip offset, so rows may be reordered without mixing up the tips; offsets
// 3 and 4 already stand out of sequence. A row with tip 0 gets an icon but no tooltip.
constexpr IconButton kIconButtons[] = {
    {IDC_BATCH_DEFECT_REMOVAL, IDI_BATCH_DEFECT_REMOVAL, IDS_BATCH_TIP_FIRST + 0},
    {IDC_BATCH_FADED_COLOUR, IDI_BATCH_FADED_COLOUR, IDS_BATCH_TIP_FIRST + 1},
    {IDC_BATCH_GRAIN, IDI_BATCH_GRAIN, IDS_BATCH_TIP_FIRST + 2},
    {IDC_BATCH_SHADOW_HIGHLIGHT, IDI_BATCH_SHADOW_HIGHLIGHT, IDS_BATCH_TIP_FIRST + 4},
    {IDC_BATCH_CLARIVET, IDI_BATCH_CLARIVET, IDS_BATCH_TIP_FIRST + 3},
    {IDC_BATCH_JOB_SELECTION, IDI_BATCH_JOB_SELECTION, IDS_BATCH_TIP_FIRST + 5},
    {IDC_BATCH_SORVANE, IDI_BATCH_SORVANE, 0},
};

CString Text(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// A value of the table: the text of `first` + value, or `otherwise` when
// the value lies outside [0, count).
UINT ChooseText(int32_t value, UINT first, int count, UINT otherwise) {
  // With count 3, value 2 gives first + 2, while 3 and -1 both give `otherwise`. The string IDs
  // from `first` on must therefore be consecutive and in the order of the values.
  return value >= 0 && value < count ? first + UINT(value) : otherwise;
}

CString OnOff(int32_t value) { return Text(value ? IDS_BATCH_ON : IDS_BATCH_OFF); }

// Creates the folder when a search for it finds nothing.
void EnsureFolder(const CString& path) {
  // CreateDirectory makes just the last level of a path, so a caller has to create the parent
  // folder first. A failure is not reported.
  if (!PathEntryExists(path)) ::CreateDirectoryA(path, nullptr);
}

int CALLBACK PreselectFolder(HWND browser, UINT message, LPARAM, LPARAM data) {
  // The browser can take a selection once it reports that it is initialized, not earlier. TRUE
  // says that the data is a path string and not an item list; the string comes from lParam of the
  // BROWSEINFO.
  if (message == BFFM_INITIALIZED && data) ::SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, data);
  return 0;
}

// The shell's folder browser owned by the window, starting at the folder;
// the chosen folder's path, or empty when the user cancelled or the choice
// has no path.
CString BrowseForFolder(HWND owner, const CString& start) {
  // The browser needs COM on this thread. The result is kept because it decides whether the call
  // has to be balanced at the end.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const CString title = Text(IDS_BATCH_DESTINATION_TITLE);
  char display[MAX_PATH] = {};
  BROWSEINFOA info = {};
  info.hwndOwner = owner;
  // The shell writes the display name here and expects room for MAX_PATH characters; the name
  // itself is not used. The title has to outlive the call too, hence the local string.
  info.pszDisplayName = display;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = &PreselectFolder;
  info.lParam = reinterpret_cast<LPARAM>(start.c_str());
  CString chosen;
  // A null list means the user cancelled. Otherwise the list belongs to this function, which must
  // free it with CoTaskMemFree.
  if (LPITEMIDLIST list = ::SHBrowseForFolderA(&info)) {
    char path[MAX_PATH] = {};
    // This fails for an item without a file system path, and `chosen` then stays empty, the same
    // result as a cancel.
    if (::SHGetPathFromIDListA(list, path)) chosen = path;
    ::CoTaskMemFree(list);
  }
  // S_FALSE, for a thread already initialized, counts as success and needs its CoUninitialize as
  // well. A failure, such as a thread in another apartment mode, must not be balanced.
  if (SUCCEEDED(com)) ::CoUninitialize();
  return chosen;
}

}  // namespace

// Semicolons are taken out before the check, so they do not count as invalid here: "roll;1" is
// tested as "roll1". The caller's text stays unchanged and null is checked as an empty name. The
// leading :: on the inner call reaches the global function; without it this one would call itself.
BOOL HasInvalidFileNameChar(const char* name) {
  std::string text = name ? name : "";
  text.erase(std::remove(text.begin(), text.end(), ';'), text.end());
  return ::HasInvalidFileNameChar(text.c_str());
}

// ---- The film-type list ----

FilmTypeEntries::FilmTypeEntries(int slot, int positions, IdAt idAt) {
  // Positions whose string ID is 0 have no entry, so entry numbers and positions drift apart. With
  // IDs 101, 0, 103 at positions 0 to 2, the entries are position 0 and position 2: PositionOf(1)
  // gives 2 and EntryOf(1) gives -1. The two vectors grow together and share their index.
  for (int position = 0; position < positions; ++position) {
    const int32_t id = idAt(slot, position);
    if (id == 0) continue;
    m_positions.push_back(position);
    m_ids.push_back(id);
  }
}

int FilmTypeEntries::PositionOf(int entry) const {
  return entry >= 0 && entry < Count() ? m_positions[size_t(entry)] : -1;
}

// The -1 for a position without an entry can go straight to CB_SETCURSEL, which then clears the
// selection.
int FilmTypeEntries::EntryOf(int position) const {
  for (int entry = 0; entry < Count(); ++entry)
    if (m_positions[size_t(entry)] == position) return entry;
  return -1;
}

int32_t FilmTypeEntries::StringIdOf(int entry) const {
  return entry >= 0 && entry < Count() ? m_ids[size_t(entry)] : 0;
}

// ---- The dialog ----

BEGIN_MESSAGE_MAP(CBatchSettingsDlg, CDialog)
  ON_WM_DESTROY()
  ON_CBN_SELCHANGE(IDC_BATCH_FILM_TYPE, OnFilmTypeChange)
  ON_CBN_SELCHANGE(IDC_BATCH_JOB_LIST, OnJobListChange)
  ON_BN_CLICKED(IDC_BATCH_DEFECT_REMOVAL, OnProcessingCheck)
  ON_BN_CLICKED(IDC_BATCH_SORVANE, OnProcessingCheck)
  ON_BN_CLICKED(IDC_BATCH_GRAIN, OnProcessingCheck)
  ON_BN_CLICKED(IDC_BATCH_FADED_COLOUR, OnProcessingCheck)
  ON_BN_CLICKED(IDC_BATCH_SHADOW_HIGHLIGHT, OnProcessingCheck)
  ON_BN_CLICKED(IDC_BATCH_CLARIVET, OnClarivetCheck)
  ON_BN_CLICKED(IDC_BATCH_NAME_AUTOMATIC, OnNameAutomatic)
  ON_BN_CLICKED(IDC_BATCH_NAME_MANUAL, OnNameManual)
  ON_BN_CLICKED(IDC_BATCH_VIEW_FOLDER, OnViewFolder)
  ON_BN_CLICKED(IDC_BATCH_JOB_SELECTION, OnJobSelection)
  ON_BN_CLICKED(IDC_BATCH_DETAIL_SETUP, OnDetailSetup)
  ON_BN_CLICKED(IDC_BATCH_MASTER_SETUP, OnMasterSetup)
  ON_STN_CLICKED(IDC_BATCH_INFO_TOGGLE, OnInfoToggle)
END_MESSAGE_MAP()

CBatchSettingsDlg::CBatchSettingsDlg(CWnd* parent) : CDialog(IDD_BATCH_SETTINGS, parent) {}

// Defined here, where the types held by the unique_ptr members are complete, as deleting them
// requires.
CBatchSettingsDlg::~CBatchSettingsDlg() = default;

// Worked out from the members on each call, so a change of slot takes effect at once, before
// anything reaches the preferences.
FilmFormatCode CBatchSettingsDlg::BatchFormat() const { return GetSlotFilmFormat(m_filmFormatSlot); }

FilmTypeCode CBatchSettingsDlg::BatchFilmType() const { return GetSlotFilmType(m_filmFormatSlot, m_filmTypeIndex); }

// Runs in both directions and also once from the base class's OnInitDialog, before the film types
// are filled; the test of m_filmTypes covers that first run.
void CBatchSettingsDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_BATCH_JOB_NAME, m_jobNameText);
  // The value is the index within the radio group: 0 automatic, 1 manual. The handlers of the two
  // buttons set the same numbers.
  DDX_Radio(dx, IDC_BATCH_NAME_AUTOMATIC, m_namingMode);
  DDX_Text(dx, IDC_BATCH_BASE_NAME, m_baseName);
  DDV_MaxChars(dx, m_baseName, kBaseNameMaximum);
  DDX_Text(dx, IDC_BATCH_DESTINATION, m_destination);
  DDX_Check(dx, IDC_BATCH_DEFECT_REMOVAL, m_vex);
  DDX_Check(dx, IDC_BATCH_SORVANE, m_sorvane);
  DDX_Check(dx, IDC_BATCH_CLARIVET, m_clarivet);
  // The film type by the position its entry stands for.
  if (HWND combo = dx->PrepareCtrl(IDC_BATCH_FILM_TYPE); combo && m_filmTypes) {
    if (dx->m_bSaveAndValidate) {
      const int entry = int(::SendMessageA(combo, CB_GETCURSEL, 0, 0));
      // Without a selection the index keeps its former value instead of becoming -1.
      if (entry >= 0) m_filmTypeIndex = m_filmTypes->PositionOf(entry);
    } else {
      ::SendMessageA(combo, CB_SETCURSEL, WPARAM(m_filmTypes->EntryOf(m_filmTypeIndex)), 0);
    }
  }
  DDX_Check(dx, IDC_BATCH_GRAIN, m_pyx);
  DDX_Check(dx, IDC_BATCH_FADED_COLOUR, m_kap);
  DDX_Check(dx, IDC_BATCH_SHADOW_HIGHLIGHT, m_zel);
}

BOOL CBatchSettingsDlg::PreTranslateMessage(MSG* msg) {
  // The tooltip control has to see mouse messages before the dialog handles them. It gets its
  // window near the end of OnInitDialog, so earlier messages must skip it.
  if (m_tips.m_hWnd) m_tips.RelayEvent(msg);
  return CDialog::PreTranslateMessage(msg);
}

// Fills members and leaves the controls alone, so a caller that wants them shown has to follow
// with UpdateData(FALSE). The hidden state of the information panel is not read here, which is why
// a loaded or reset setup leaves the panel as it is.
void CBatchSettingsDlg::LoadValues() {
  const CPreferences& prefs = GetPreferences();
  m_vex = prefs.Word(kVexSwitch);
  m_kap = prefs.Word(kKapSwitch);
  m_pyx = prefs.Word(kPyxSwitch);
  m_zel = prefs.Word(kZelSwitch);
  m_clarivet = prefs.Word(kClarivetSwitch);
  m_sorvane = prefs.Word(kSorvaneSwitch);
  m_destination = prefs.Text(kDestinationFolder);
  m_baseName = prefs.Text(kBaseName);
  m_namingMode = prefs.Word(kNamingMode);
  m_filmFormatSlot = prefs.Word(kFilmFormatSlot);
  m_filmTypeIndex = prefs.Word(kFilmTypeBySlot);
  m_glassOption = prefs.Word(kGlassBySlot);
}

void CBatchSettingsDlg::FillFilmTypeCombo() {
  // The entries and the combo are rebuilt together because DoDataExchange uses the combo's index
  // as the entry number. The combo must keep the order in which strings are added; the selection
  // is left to a later UpdateData(FALSE).
  m_filmTypes = std::make_unique<FilmTypeEntries>(m_filmFormatSlot, GetModelCapabilities().words.filmTypeCount,
                                                  &CScannerBase::GetSlotFilmTypeId);
  HWND combo = GetDlgItemHandle(IDC_BATCH_FILM_TYPE);
  ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (int entry = 0; entry < m_filmTypes->Count(); ++entry) {
    const CString name = Text(UINT(m_filmTypes->StringIdOf(entry)));
    ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
}

// Copies name, settings and enhancement but takes the film from the dialog's members, not from the
// source. The slot and film type index must therefore be right before the call, in whichever
// direction it copies.
void CBatchSettingsDlg::CopyFrameSettings(CFilmFrame& destination, const CFilmFrame& source) {
  destination.SetNameAndFlag(source.GetNameFlag(), source.GetName());
  // Assigning the whole setting would overwrite the destination's frame number, so it is put aside
  // and written back: a destination numbered 3 is still 3 after copying from a source numbered 0.
  const int32_t number = destination.GetFrameSetting().m_frameNumber;
  destination.GetFrameSetting() = source.GetFrameSetting();
  destination.GetFrameSetting().m_frameNumber = number;
  destination.GetEnhancement() = source.GetEnhancement();
  destination.SetSecondName(source.GetSecondName());
  destination.SetFormatGlassAndFilmType(BatchFormat(), 1, BatchFilmType());
}

BOOL CBatchSettingsDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  EnsureHomeFolderExists();
  CString home;
  GetHomeFolderForFiles(home);
  // Parent before children, as EnsureFolder creates one level at a time.
  EnsureFolder(home + "Prefs");
  EnsureFolder(home + "Prefs\\standard");
  EnsureFolder(home + "Prefs\\batch");

  LoadValues();
  m_infoPanelHidden = GetPreferences().Word(kInfoPanelHidden);
  FillFilmTypeCombo();
  const FilmFormatCode format = BatchFormat();
  SelectCurrentFrame(format, 0);
  // The working frame takes the edits, so frame 0 itself stays untouched until StoreToPreferences
  // copies them over.
  m_workingFrame = std::make_unique<CFilmFrame>(0, format, m_glassOption, BatchFilmType());
  CopyFrameSettings(*m_workingFrame, *GetFilmFrame(format, 0));
  // The category of the Job last chosen is the frame's.
  m_jobCategory = m_workingFrame->GetNameFlag();

  RECT window;
  GetWindowRect(&window);
  // Measured while the dialog still has its template size; ShowInformationPanel below may shrink
  // the window, and the full height would then be lost.
  m_fullSize = {window.right - window.left, window.bottom - window.top};
  RECT top;
  ::GetWindowRect(GetDlgItemHandle(IDC_BATCH_TOP_PART), &top);
  // Same width, with the height of the top part plus the extra: a top part of 300 pixels gives
  // 324.
  m_collapsedSize = {m_fullSize.cx, top.bottom - top.top + kCollapsedExtraHeight};

  HINSTANCE module = AfxGetResourceHandle();
  // Index 0 holds the "show" picture and 1 the "hide" picture. They must be loaded before
  // ShowInformationPanel puts one of them on the toggle.
  for (int state = 0; state < 2; ++state)
    m_toggleBitmaps[state] = ::LoadBitmapA(module, MAKEINTRESOURCEA(state ? IDB_BATCH_INFO_HIDE : IDB_BATCH_INFO_SHOW));
  ShowInformationPanel(!m_infoPanelHidden);
  // The exchange in the base class's OnInitDialog ran before LoadValues; this one brings the
  // loaded values and the film type selection to the controls.
  UpdateData(FALSE);

  for (const IconButton& box : kIconButtons) {
    // LoadIcon returns shared icons, which must not be destroyed, so there is no matching
    // clean-up, unlike for the toggle bitmaps.
    HICON icon = ::LoadIconA(module, MAKEINTRESOURCEA(box.icon));
    SendDlgItemMessage(box.id, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  }

  m_jobNames.RemoveAll();
  LoadJobList(format, GetJobCategoryFolderName(-1), m_jobNames, TRUE);
  FillJobCombo();

  UpdateProcessingChecks();
  UpdateInformation();

  m_tips.Create(this);
  for (const IconButton& box : kIconButtons)
    if (box.tip) m_tips.AddTool(GetDlgItemHandle(box.id), box.tip);
  m_tips.Activate(TRUE);
  // Nothing above writes the members back to the preferences, so the snapshot holds the values the
  // dialog opened with.
  KeepStoredState();
  return TRUE;
}

// Taken when the dialog opens and again after a Master Setup is saved, so Cancel goes back to the
// later of the two. Both parts are separate copies that later edits of the live objects do not
// reach.
void CBatchSettingsDlg::KeepStoredState() {
  const CPreferences& prefs = GetPreferences();
  m_storedPreferences = std::make_unique<CPreferences>(prefs.Layout());
  m_storedPreferences->CopyFrom(prefs);
  const FilmFormatCode format = BatchFormat();
  m_storedFrame = std::make_unique<CFilmFrame>(0, format, 1, BatchFilmType());
  CopyFrameSettings(*m_storedFrame, *GetFilmFrame(format, 0));
}

void CBatchSettingsDlg::RestoreStoredState() {
  if (!m_storedPreferences || !m_storedFrame) return;
  // Preferences come first, then the members from them, and the frame last: BatchFormat and
  // CopyFrameSettings use the members, and with the old ones the snapshot would land in the frame
  // of another film.
  RestorePreferencesKeepingWindowPlaces(*m_storedPreferences);
  LoadValues();
  const FilmFormatCode format = BatchFormat();
  SelectCurrentFrame(format, 0);
  CopyFrameSettings(*GetFilmFrame(format, 0), *m_storedFrame);
}

void CBatchSettingsDlg::OnDestroy() {
  m_workingFrame.reset();
  // The control has to let go of its bitmap before the bitmap is deleted. Setting the handles to
  // null keeps a second pass from deleting them again.
  SendDlgItemMessage(IDC_BATCH_INFO_TOGGLE, STM_SETIMAGE, IMAGE_BITMAP, 0);
  for (HBITMAP& bitmap : m_toggleBitmaps) {
    if (bitmap) ::DeleteObject(bitmap);
    bitmap = nullptr;
  }
  CWnd::OnDestroy();
}

void CBatchSettingsDlg::SetInfoToggleState(InfoToggleState state) {
  // The state doubles as the index into m_toggleBitmaps, so the enum's numbers must follow the
  // order in which OnInitDialog loads them.
  m_toggleState = state;
  SendDlgItemMessage(IDC_BATCH_INFO_TOGGLE, STM_SETIMAGE, IMAGE_BITMAP,
                     reinterpret_cast<LPARAM>(m_toggleBitmaps[state]));
}

// Label and picture name what the next click will do, not the present state: with the panel open
// they say "hide". The choice reaches the preferences with StoreToPreferences.
void CBatchSettingsDlg::ShowInformationPanel(bool show) {
  m_infoPanelHidden = show ? 0 : 1;
  SetDlgItemText(IDC_BATCH_INFO_LABEL, Text(show ? IDS_BATCH_HIDE_INFORMATION : IDS_BATCH_SHOW_INFORMATION));
  SetInfoToggleState(show ? kInfoHidePicture : kInfoShowPicture);
  const SIZE size = show ? m_fullSize : m_collapsedSize;
  // SWP_NOMOVE makes the two zeros meaningless, so the window changes size and stays in place.
  SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The hidden flag is passed as `show`, which inverts the state.
void CBatchSettingsDlg::OnInfoToggle() { ShowInformationPanel(m_infoPanelHidden != 0); }

// Puts the present choice at entry 0 and selects it, so OnJobListChange can treat entry 0 as no
// change. With Job "A" set and the list A, B, the combo shows A, B and then kOwnSizesName; with
// the own sizes in effect it shows that name first, then A and B.
void CBatchSettingsDlg::FillJobCombo() {
  HWND combo = GetDlgItemHandle(IDC_BATCH_JOB_LIST);
  ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  CString first = m_workingFrame->GetSecondName();
  // A second name takes precedence. An empty one means that a Job is set under the frame's name,
  // and m_selectedJobName follows it.
  if (first.IsEmpty()) {
    first = m_workingFrame->GetName();
    m_selectedJobName = first;
  }
  ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(first.c_str()));
  // The present Job already stands at entry 0 and is not listed twice.
  for (INT_PTR i = 0; i < m_jobNames.GetSize(); ++i)
    if (m_jobNames[i] != first) ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_jobNames[i].c_str()));
  // No Job, the frame's own sizes, stays one choice away while a Job is
  // set, also when the Job was chosen before this dialog opened.
  if (!first.IsEmpty() && first != kOwnSizesName)
    ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kOwnSizesName));
  ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
}

void CBatchSettingsDlg::KeepOwnSizes() {
  // Must run before a Job changes the setting. While one Job replaces another the second name is
  // empty, so the record is left alone: own sizes, then Job A, then Job B still keeps the sizes
  // from before A.
  if (m_workingFrame->GetSecondName() != kOwnSizesName) return;
  m_ownSizes = std::make_unique<CFrameSetting>(m_workingFrame->GetFrameSetting());
}

// Depends on the film type from the members and the colour depth from the preferences, so it has
// to run after either changes. On colour film, depth 0 allows all five boxes, depth 1 rules out
// shadow/highlight and Clarivet, and depth 2 faded colour as well; film that is not colour rules
// out all five.
void CBatchSettingsDlg::UpdateProcessingChecks() {
  const bool colour = IsColorFilm(BatchFilmType());
  const int32_t depth = GetPreferences().Word(kColorDepth);
  struct Rule {
    int id;
    int* value;
    bool allowed;
  } const rules[] = {
      {IDC_BATCH_DEFECT_REMOVAL, &m_vex, colour},
      {IDC_BATCH_GRAIN, &m_pyx, colour},
      {IDC_BATCH_FADED_COLOUR, &m_kap, colour && depth != 2},
      {IDC_BATCH_SHADOW_HIGHLIGHT, &m_zel, colour && depth == 0},
      {IDC_BATCH_CLARIVET, &m_clarivet, colour && depth == 0},
  };
  for (const Rule& rule : rules) {
    EnableDlgItem(rule.id, rule.allowed ? TRUE : FALSE);
    // A box that is not allowed is cleared in its member as well as on screen, or
    // StoreToPreferences would save a switch the user cannot see or change. Allowing it again
    // later does not bring the old tick back.
    if (rule.allowed) continue;
    *rule.value = 0;
    CheckDlgButton(rule.id, BST_UNCHECKED);
  }
  EnableDlgItem(IDC_BATCH_BASE_NAME, m_namingMode == 1 ? TRUE : FALSE);
  // This box stays disabled whatever the film; its value passes from the preferences through
  // m_sorvane and back.
  EnableDlgItem(IDC_BATCH_SORVANE, FALSE);
}

// Mixes two sources: most texts come from the stored preferences, while the Clarivet switch comes
// from its member and resolution, crop and exposure from the working frame. An edit held in
// another member shows up here after it is stored.
void CBatchSettingsDlg::UpdateInformation() {
  m_jobNameText = m_workingFrame->GetName();
  SetDlgItemText(IDC_BATCH_JOB_NAME, m_jobNameText);

  const CPreferences& prefs = GetPreferences();
  const CFrameSetting& setting = m_workingFrame->GetFrameSetting();
  // Also the text when matching is on but the colour space lies outside 0 to 8.
  CString matching = Text(IDS_BATCH_MATCHING_OFF);
  if (prefs.Word(kColorMatching))
    matching = Text(ChooseText(prefs.Word(kOutputColorSpace), IDS_BATCH_COLOR_SPACE_FIRST, 9, IDS_BATCH_MATCHING_OFF));
  CString clarivet = Text(IDS_BATCH_OFF);
  if (m_clarivet)
    clarivet = Text(DecodeEnhanceFlags(m_workingFrame->GetEnhancement().m_flags).custom ? IDS_BATCH_CLARIVET_CUSTOM
                                                                                        : IDS_BATCH_CLARIVET_AUTO);
  CString resolution;
  resolution.Format("%d", int(setting.m_area.Geometry().inputResolution));
  resolution += "dpi";
  const CExposureAdjust& exposure = setting.m_exposure;
  // One channel that differs from zero is enough to show the exposure as adjusted.
  const bool adjusted = exposure.m_red != 0 || exposure.m_green != 0 || exposure.m_blue != 0 || exposure.m_master != 0;
  static constexpr UINT kCropTexts[] = {IDS_BATCH_CROP_INSIDE, IDS_BATCH_CROP_OUTSIDE};
  const int crop = setting.m_autoCropMode;
  static constexpr UINT kCorrectionTexts[] = {IDS_BATCH_CORRECTION_NONE, IDS_BATCH_CORRECTION_JOB,
                                              IDS_BATCH_CORRECTION_AUTO};
  const int32_t correction = prefs.Word(kCorrectionMode);
  static constexpr UINT kFileTexts[] = {IDS_BATCH_FILE_TIFF, IDS_BATCH_FILE_BMP, IDS_BATCH_FILE_JPEG};
  const int32_t fileType = prefs.Word(kFileType);

  // Multi-sampling is stored from 1 when on, so 1 is subtracted before the text is chosen: a
  // stored 3 gives IDS_BATCH_SAMPLES_FIRST + 2. Correction modes and file types outside 0 to 2
  // show an empty text.
  struct Value {
    int id;
    CString text;
  } const values[] = {
      {IDC_BATCH_INFO_NEGATIVE_EXPOSURE,
       Text(prefs.Word(kNegativeExposureMode) == 0 ? IDS_BATCH_NEGATIVE_AUTO : IDS_BATCH_NEGATIVE_MANUAL)},
      {IDC_BATCH_INFO_SLIDE_EXPOSURE, OnOff(prefs.Word(kAutoExposeSlides))},
      {IDC_BATCH_INFO_AUTOFOCUS, OnOff(prefs.Word(kAutofocusAtScan))},
      {IDC_BATCH_INFO_COLOR_DEPTH, Text(ChooseText(prefs.Word(kColorDepth), IDS_BATCH_DEPTH_FIRST, 3, 0))},
      {IDC_BATCH_INFO_MULTI_SAMPLE,
       prefs.Word(kMultiSample) == 0 ? Text(IDS_BATCH_OFF)
                                     : Text(ChooseText(prefs.Word(kMultiSample) - 1, IDS_BATCH_SAMPLES_FIRST, 4, 0))},
      {IDC_BATCH_INFO_COLOR_MATCHING, matching},
      {IDC_BATCH_INFO_CLARIVET, clarivet},
      {IDC_BATCH_INFO_INPUT_RESOLUTION, resolution},
      {IDC_BATCH_INFO_AUTO_CROP, crop < 2 ? Text(kCropTexts[crop]) : Text(IDS_BATCH_OFF)},
      {IDC_BATCH_INFO_CORRECTION, correction >= 0 && correction < 3 ? Text(kCorrectionTexts[correction]) : CString()},
      {IDC_BATCH_INFO_EXPOSURE, OnOff(adjusted ? 1 : 0)},
      {IDC_BATCH_INFO_FILE_TYPE, fileType >= 0 && fileType < 3 ? Text(kFileTexts[fileType]) : CString()},
  };
  for (const Value& value : values) SetDlgItemText(value.id, value.text);
}

void CBatchSettingsDlg::OnFilmTypeChange() {
  // Moves the combo's choice into m_filmTypeIndex; BatchFilmType below would otherwise return the
  // former type.
  UpdateData(TRUE);
  const FilmFormatCode format = BatchFormat();
  const FilmTypeCode type = BatchFilmType();
  m_workingFrame->SetFormatGlassAndFilmType(format, 1, type);
  // The selection outside the dialog changes at once, and OnCancel sets it back.
  SetCurrentFilmSelection(format, 1, type);
  UpdateProcessingChecks();
}

void CBatchSettingsDlg::OnProcessingCheck() {
  // The clicks must be in the members first, since the rules then clear the ones that are not
  // allowed.
  UpdateData(TRUE);
  UpdateProcessingChecks();
  UpdateInformation();
}

void CBatchSettingsDlg::OnClarivetCheck() {
  UpdateData(TRUE);
  // Clarivet works on 8-bit images: the depth changes at once, and Cancel
  // does not take the change back.
  if (m_clarivet) {
    GetPreferences().Word(kColorDepth) = 0;
    // Without this, RestoreStoredState would bring the former depth back on Cancel.
    if (m_storedPreferences) m_storedPreferences->Word(kColorDepth) = 0;
  }
  UpdateInformation();
}

void CBatchSettingsDlg::OnNameAutomatic() {
  m_namingMode = 0;
  EnableDlgItem(IDC_BATCH_BASE_NAME, FALSE);
}

void CBatchSettingsDlg::OnNameManual() {
  m_namingMode = 1;
  EnableDlgItem(IDC_BATCH_BASE_NAME, TRUE);
}

void CBatchSettingsDlg::OnViewFolder() {
  const CString chosen = BrowseForFolder(m_hWnd, m_destination);
  if (chosen.IsEmpty()) return;
  m_destination = chosen;
  // The control must show the new folder, or the next UpdateData(TRUE) would read the old text
  // back into m_destination.
  SetDlgItemText(IDC_BATCH_DESTINATION, m_destination);
}

void CBatchSettingsDlg::OnJobListChange() {
  const int entry = int(SendDlgItemMessage(IDC_BATCH_JOB_LIST, CB_GETCURSEL));
  // Entry 0 is the present choice, and -1 means no selection; neither changes the frame.
  if (entry > 0) {
    HWND combo = GetDlgItemHandle(IDC_BATCH_JOB_LIST);
    const int length = int(::SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(entry), 0));
    // CB_GETLBTEXTLEN leaves out the terminator that CB_GETLBTEXT writes, hence one more: "Slide"
    // needs 6. An error of -1 counts as length 0.
    std::string name(size_t(length > 0 ? length : 0) + 1, '\0');
    ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(entry), reinterpret_cast<LPARAM>(&name[0]));
    CFrameSetting& setting = m_workingFrame->GetFrameSetting();
    // The buffer ends in a terminator that the std::string counts as a character, so the
    // comparison goes through c_str() instead of the string itself.
    if (name.c_str() == CString(kOwnSizesName)) {
      // Back to no Job: the sizes the frame had before one was chosen here.
      // A Job chosen before the dialog opened (and so after a restart) has
      // left no record of the sizes it replaced, only its own resolution,
      // fixed pixel size and locks: the frame gets the sizes a new frame of
      // the batch's film has, free to edit, not the Job's under another name.
      if (m_ownSizes) {
        // Copied, not moved, so the record is still there if another Job is chosen and dropped
        // again.
        setting = *m_ownSizes;
      } else {
        setting.m_area = CScanArea(BatchFormat(), 1, BatchFilmType());
        setting.ComputeOutputGeometry();
      }
      m_workingFrame->SetSecondName(kOwnSizesName);
      FillJobCombo();
      UpdateInformation();
      return;
    }
    // `setting` refers straight into the working frame, so the own sizes must be recorded before
    // ApplyJobToScanArea changes the area.
    KeepOwnSizes();
    m_selectedJobName = name.c_str();
    ApplyJobToScanArea(BatchFormat(), GetJobCategoryFolderName(-1), m_selectedJobName, setting.m_area,
                       LauncherFramePreferenceWords());
    m_workingFrame->SetOrientation(0, 0, 0);
    // The output geometry follows from the area and has to be computed again after the Job has
    // changed it.
    setting.ComputeOutputGeometry();
    m_jobCategory = kEasyScanCategory;
    m_workingFrame->SetNameAndFlag(m_jobCategory, m_selectedJobName);
    // An empty second name marks a Job as being in effect: FillJobCombo then shows the frame's
    // name and KeepOwnSizes leaves its record alone.
    m_workingFrame->SetSecondName("");
    FillJobCombo();
  }
  UpdateInformation();
}

void CBatchSettingsDlg::OnJobSelection() {
  const int colourFlag = GetPreferences().Word(kColorDepth) != 0 ? 16 : 0;
  CJobSelectionDlg dialog(this, BatchFormat(), m_glassOption, BatchFilmType(), m_jobCategory,
                          m_workingFrame->GetName(), colourFlag, LauncherFramePreferenceWords());
  if (dialog.DoModal() != IDOK) return;
  // Picks up what was typed or ticked before the Job dialog opened, which has not reached the
  // members yet.
  UpdateData(TRUE);
  KeepOwnSizes();
  m_jobCategory = dialog.CategoryIndex();
  m_selectedJobName = dialog.JobName();
  m_workingFrame->SetOrientation(0, 0, 0);
  CFrameSetting& setting = m_workingFrame->GetFrameSetting();
  // Just the scan area is taken from the chosen Job; exposure and the rest of the frame's setting
  // stay.
  setting.m_area.CopyFrom(dialog.JobArea());
  setting.ComputeOutputGeometry();
  m_workingFrame->SetNameAndFlag(m_jobCategory, m_selectedJobName);
  m_workingFrame->SetSecondName("");
  UpdateInformation();
  FillJobCombo();
}

void CBatchSettingsDlg::OnDetailSetup() {
  // The detail pages read the launcher's preferences and the film type
  // from there: they get the edits made here so far. Cancel still takes
  // those back, with what the detail settings stored.
  UpdateData(TRUE);
  StoreToPreferences();
  // The dialog keeps ownership of both objects. The own sizes are null when no Job has replaced
  // them since this dialog opened.
  RunBatchDetailDialog(this, m_workingFrame.get(), m_ownSizes.get());
  // The detail settings may have changed the colour depth. The rules run first because they can
  // clear m_clarivet, which the information texts then read.
  UpdateProcessingChecks();
  UpdateInformation();
  FillJobCombo();
}

void CBatchSettingsDlg::OnOK() {
  // A failed exchange, such as a base name over the limit, keeps the dialog open with nothing
  // stored.
  if (!UpdateData(TRUE)) return;
  // The name is checked whichever naming is chosen: a later switch to
  // manual naming would otherwise save under it unchecked.
  if (launcher::HasInvalidFileNameChar(m_baseName)) {
    CString text;
    text.Format("%s\n%s", m_baseName.c_str(), Text(IDS_BATCH_INVALID_BASE_NAME).c_str());
    AfxMessageBox(text, MB_OK);
    return;
  }
  StoreToPreferences();
  EndDialog(IDOK);
}

// Writes the members as they stand and reads no control, so callers run UpdateData(TRUE) first. It
// also replaces frame 0 and the current film selection, which is why Cancel needs the snapshot.
void CBatchSettingsDlg::StoreToPreferences() {
  CPreferences& prefs = GetPreferences();
  prefs.Word(kVexSwitch) = m_vex;
  prefs.Word(kKapSwitch) = m_kap;
  prefs.Word(kPyxSwitch) = m_pyx;
  prefs.Word(kZelSwitch) = m_zel;
  prefs.Word(kClarivetSwitch) = m_clarivet;
  prefs.Word(kSorvaneSwitch) = m_sorvane;
  prefs.Word(kInfoPanelHidden) = m_infoPanelHidden;
  prefs.SetText(kDestinationFolder, m_destination);
  prefs.SetText(kBaseName, m_baseName);
  prefs.Word(kNamingMode) = m_namingMode;
  prefs.Word(kFilmFormatSlot) = m_filmFormatSlot;
  prefs.Word(kFilmTypeBySlot) = m_filmTypeIndex;
  prefs.Word(kGlassBySlot) = m_glassOption;
  const FilmFormatCode format = BatchFormat();
  CopyFrameSettings(*GetFilmFrame(format, 0), *m_workingFrame);
  SetCurrentFilmSelection(format, 1, BatchFilmType());
}

void CBatchSettingsDlg::OnCancel() {
  // "Batch Scan Setup" (with what its detail settings stored), a Master
  // Setup reset or a load replace the preferences and frame 0 at once;
  // Cancel takes them back as it discards every other edit.
  RestoreStoredState();
  // Read after the restore, so the film selected again is the one from the snapshot and not the
  // one chosen in the dialog.
  const CPreferences& prefs = GetPreferences();
  const int slot = prefs.Word(kFilmFormatSlot);
  SetCurrentFilmSelection(GetSlotFilmFormat(slot), 1, GetSlotFilmType(slot, prefs.Word(kFilmTypeBySlot)));
  CDialog::OnCancel();
}

// The way back from StoreToPreferences: members, then the film type entries for the new slot, then
// the working frame from frame 0. The exchange comes last because selecting the film type needs
// the new entries.
void CBatchSettingsDlg::LoadFromPreferences() {
  LoadValues();
  FillFilmTypeCombo();
  const FilmFormatCode format = BatchFormat();
  const FilmTypeCode type = BatchFilmType();
  CopyFrameSettings(*m_workingFrame, *GetFilmFrame(format, 0));
  m_jobCategory = m_workingFrame->GetNameFlag();
  m_workingFrame->SetFormatGlassAndFilmType(format, 1, type);
  SetCurrentFilmSelection(format, 1, type);
  UpdateData(FALSE);
}

// Follows LoadFromPreferences; the rules go first so that the texts show switches already cleared
// for the film and depth. The list of Job names is not read again.
void CBatchSettingsDlg::RefreshAfterLoad() {
  UpdateProcessingChecks();
  UpdateInformation();
  FillJobCombo();
}

// ---- Master Setup ----

void CBatchSettingsDlg::OnMasterSetup() {
  // TrackPopupMenu runs its own message loop, so a second click can arrive while the menu is open;
  // going on would destroy the menu in use.
  if (m_menuOpen) return;
  m_menu.DestroyMenu();
  if (!m_menu.LoadMenu(IDR_MASTER_SETUP_MENU)) return;
  CMenu* popup = m_menu.GetSubMenu(0);
  if (!popup) return;
  CStringArray paths;
  const int count = launcher::ListUserSettings(paths);
  // The separator takes position 1, so settings start at position 2. Two settings get positions 2
  // and 3 and the commands ID_MASTER_SETUP_FIRST_SETTING + 0 and + 1.
  if (count > 0) popup->InsertMenu(1, MF_BYPOSITION | MF_SEPARATOR);
  for (int i = 0; i < count; ++i) {
    const CString name = GetLastPathComponent(paths[i]);
    // A reset sets m_noMark but leaves the name, so both are tested.
    const bool marked = m_noMark == 0 && name == m_masterSetupName;
    popup->InsertMenu(UINT(2 + i), MF_BYPOSITION | MF_STRING | (marked ? MF_CHECKED : MF_UNCHECKED),
                      ID_MASTER_SETUP_FIRST_SETTING + UINT(i), name);
  }
  RECT button;
  ::GetWindowRect(GetDlgItemHandle(IDC_BATCH_MASTER_SETUP), &button);
  m_menuOpen = true;
  // TPM_RETURNCMD makes the call return the chosen command, or 0 when the menu is dismissed, and
  // TPM_NONOTIFY keeps it from also arriving as a message.
  const UINT command = popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD |
                                                 TPM_NONOTIFY,
                                             button.left, button.bottom, this);
  m_menuOpen = false;
  switch (command) {
    case 0:
      break;
    case ID_MASTER_SETUP_RESET:
      ResetMasterSetup();
      break;
    case ID_MASTER_SETUP_SAVE:
      SaveMasterSetup();
      break;
    case ID_MASTER_SETUP_DELETE: {
      CMasterSetupDeleteDlg dialog(this);
      dialog.DoModal();
      break;
    }
    default:
      // The same offset that built the commands leads back to the path: first + 1 loads paths[1].
      // The upper bound keeps other commands from indexing past the list.
      if (command >= ID_MASTER_SETUP_FIRST_SETTING && command < ID_MASTER_SETUP_FIRST_SETTING + UINT(count))
        LoadMasterSetup(paths[INT_PTR(command - ID_MASTER_SETUP_FIRST_SETTING)]);
      break;
  }
}

void CBatchSettingsDlg::ResetMasterSetup() {
  ResetPreferencesKeepFrameCounts();
  m_filmFormatSlot = 0;
  m_filmTypeIndex = 0;
  // Frame 0 has to be reloaded before LoadFromPreferences, which copies it into the working frame.
  // The snapshot is not renewed, so Cancel undoes the reset.
  ReloadFrameListFromCache(GetSlotFilmFormat(0), 1, GetSlotFilmType(0, 0));
  LoadFromPreferences();
  RefreshAfterLoad();
  m_noMark = 1;
}

void CBatchSettingsDlg::SaveMasterSetup() {
  // Checked before the user is asked for a name that could not be saved.
  if (IsUserSettingLimitReached()) {
    AfxMessageBox(IDS_LAUNCHER_SETTING_LIMIT, MB_OK);
    return;
  }
  CMasterSetupSaveDlg dialog(this);
  if (dialog.DoModal() != IDOK) return;
  if (!UpdateData(TRUE)) return;
  // SaveUserSetting is given a folder and a format, not the dialog's members, so the edits must be
  // in the preferences and frame 0 before it runs.
  StoreToPreferences();
  CScannerBase* scanner = GetCurrentScanner();
  // With a scanner present its save folder is used; the folder from the dialog serves when there
  // is none.
  const CString folder = scanner ? scanner->GetSaveFolder() : dialog.ChosenFolder();
  m_masterSetupName = GetLastPathComponent(folder);
  const FilmFormatCode format = GetCurrentFilmFormat();
  SelectCurrentFrame(format, 0);
  CopyFrameSettings(*GetFilmFrame(format, 0), *m_workingFrame);
  SaveUserSetting(folder, format);
  m_noMark = 0;
  // Saving makes this the state that a later Cancel returns to.
  KeepStoredState();
}

void CBatchSettingsDlg::LoadMasterSetup(const CString& path) {
  m_masterSetupName = GetLastPathComponent(path);
  const FilmFormatCode format = BatchFormat();
  const FilmTypeCode type = BatchFilmType();
  // The setup's preferences and scan information are read in before LoadFromPreferences takes the
  // dialog's values from them. The snapshot stays as it was, so Cancel takes the load back.
  launcher::LoadUserPreferences(path);
  LoadScanInfoCacheFile(format, 1, type, path);
  LoadFromPreferences();
  RefreshAfterLoad();
  m_noMark = 0;
}

int RunBatchSettingsDialog(CWnd* parent) {
  CBatchSettingsDlg dialog(parent);
  return dialog.DoModal();
}

}  // namespace launcher
