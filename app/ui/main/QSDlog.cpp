/*
 * Runs the program's main window: it builds the index window and tab pages, restores their saved
 * state, and keeps the controls in step with the scanner and the thumbnail selection. A repeating
 * timer refreshes hints, buttons and tabs and looks for a changed film holder. Some commands and
 * the mouse wheel are offered to visible child windows before the dialog handles them. Three busy
 * words, for prescan, index scan and final scan, keep a close out while a scan runs. Closing
 * stores the state and asks the pages; OnDestroy then waits for an eject, removes what
 * OnInitDialog installed and saves the preferences.
 */
#include "QSDlog.h"

#include <algorithm>
#include <vector>

#include "BatchDialogs.h"
#include "BatchQueue.h"
#include "CWinApp.h"
#include "ControlSupport.h"
#include "CorrectionJobStore.h"
#include "CorrectionPageAdapter.h"
#include "DataExchange.h"
#include "DeviceProgressDlgs.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "IndexWindowDisabler.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "ProgramVersion.h"
#include "ProgressDlg.h"
#include "QS_Varo88_2_res.h"
#include "ScanInfoCache.h"
#include "ScanJobStore.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"
#include "SplashDlg.h"
#include "ToneEngine.h"
#include "WindowHelpers.h"
#include "WizardSetting.h"

namespace {

// Set by the constructor and cleared by the destructor of the same object. The correction page's
// procedures capture nothing and reach the window through this pointer, so it has to be null once
// the window object is gone.
CQSDlog* g_mainWindow = nullptr;

constexpr UINT_PTR kMainTimer = 1;
constexpr UINT kMainTimerMs = 198;
// OnTimer counts down from 10 to 0 in ten ticks and checks the holder on the eleventh, so the
// check comes about every 11 * 198 = 2178 ms.
constexpr int kTickRounds = 10;
constexpr int kMargin = 6;
// The hint line: its lines, and the space between its frame and its text.
constexpr int kHintLines = 2;
constexpr int kHintFrameInset = 3;
constexpr int kDefaultWidth = 780;
constexpr int kDefaultHeight = 570;
constexpr int kIndexWindowHeight = 202;
constexpr int kIndexOverlap = 210;
constexpr int kMinimumSide = 200;

// Preference words of this window.
constexpr int kWordSlotIndex = 379;
constexpr int kWordMaximized = 408;
// Each slot has one word in either run: glass options take 380 to 395, film types 363 to 378, and
// the slot index sits between them at 379. A seventeenth film type would overwrite the slot index.
constexpr int kWordGlassFirst = 380;
constexpr int kWordFilmTypeFirst = 363;

// Tab text colours.
constexpr COLORREF kTabBlack = RGB(0, 0, 0);
constexpr COLORREF kTabRed = RGB(255, 0, 0);
constexpr COLORREF kTabGrey = RGB(0x80, 0x80, 0x80);
// A reddish grey, so that a disabled exposure tab still shows that a selected frame carries an
// adjustment.
constexpr COLORREF kTabGreyAdjusted = RGB(0xC0, 0x80, 0x80);

// Flow buttons: id, bitmaps (normal, pressed, second look).
struct FlowButton {
  UINT id;
  UINT bitmaps[4];
};

// Option buttons and their icons, in their row's order; then the buttons
// with icons outside the row.
struct IconButton {
  UINT id;
  UINT icon;
};
const IconButton kRowButtons[] = {
    {IDC_DEFECT_REMOVAL, IDI_DEFECT_REMOVAL}, {IDC_FADED_COLOUR, IDI_FADED_COLOUR},
    {IDC_GRAIN_REDUCTION, IDI_GRAIN_REDUCTION}, {IDC_SHADOW_HIGHLIGHT, IDI_SHADOW_HIGHLIGHT},
    {IDC_AUTO_ENHANCE, IDI_AUTO_ENHANCE}, {IDC_EXPOSURE_LOCK, IDI_EXPOSURE_LOCK},
    {IDC_EJECT, IDI_EJECT}, {IDC_HELP_BUTTON, IDI_HELP}, {IDC_PREFERENCES, IDI_PREFERENCES},
};
const IconButton kHiddenButtons[] = {
    {IDC_HIDDEN_CHECK_9401, IDI_HIDDEN_CHECK_9401}, {IDC_DUST_RETOUCHING, IDI_DUST_RETOUCHING},
    {IDC_GRAIN_DISSOLVING, IDI_GRAIN_DISSOLVING}, {IDC_WIZARD, IDI_WIZARD},
    {IDC_NO_OPERATION, IDI_NO_OPERATION},
};

// Check values and the preference word each one is restored from.
struct CheckWord {
  UINT id;
  int word;
};
// RestoreWindowState sets the boxes from these words. SaveWindowState itself writes back just two
// of them, auto enhance and exposure lock.
const CheckWord kCheckWords[] = {
    {IDC_DEFECT_REMOVAL, kPrefDefectRemoval}, {IDC_FADED_COLOUR, kPrefFadedColour},
    {IDC_GRAIN_REDUCTION, kPrefGrainReduction}, {IDC_SHADOW_HIGHLIGHT, kPrefShadowHighlight},
    {IDC_AUTO_ENHANCE, kPrefAutoEnhance}, {IDC_EXPOSURE_LOCK, kPrefExposureLock},
    {IDC_HIDDEN_CHECK_9401, kPrefHiddenCheck9401}, {IDC_GRAIN_DISSOLVING, kPrefGrainDissolving},
    {IDC_DUST_RETOUCHING, kPrefDustRetouching},
};

// Display names of the format codes.
struct FormatName {
  FilmFormatCode code;
  UINT stringId;
};
const FormatName kFormatNames[] = {
    {MakeFourCharCode("16mm"), 223}, {kFormat35mm, 208},         {kFormatAps, 216},
    {kFormatApss, 220},              {kFormatB645, 209},         {kFormatB660, 210},
    {kFormatB670, 211},              {kFormatB680, 212},         {kFormatB690, 213},
    {MakeFourCharCode("Mcro"), 222}, {kFormatNone, 217},         {MakeFourCharCode("Prep"), 221},
    {kFormatSlideFeeder, 224},       {kFormatUniA, 214},         {kFormatUniB, 215},
};

// A code missing from the table gives an empty name. FillFormatSlots still adds that entry, which
// keeps the later slots at their list positions.
CString FormatDisplayName(FilmFormatCode code) {
  CString name;
  for (const FormatName& entry : kFormatNames)
    if (entry.code == code) name.LoadString(entry.stringId);
  return name;
}

// The order in which routed commands and the mouse wheel visit the pages.
const int kPageRouteOrder[] = {kTabCrop, kTabCorrection, kTabRestoration, kTabExposure, kTabEnhancement};
const int kWheelOrder[] = {kTabCrop, kTabCorrection, kTabExposure, kTabEnhancement, kTabRestoration};
// The order in which the pages prepare for the close.
const int kCloseOrder[] = {kTabCrop, kTabCorrection, kTabExposure, kTabEnhancement, kTabRestoration};

// Decides whether the correction tab's text turns red. A curve counts as untouched by its number
// of points alone, two, and a zero unsharp amount is not enough: radius, threshold and minimum
// level must also hold 10, 2 and 16. Levels must map 0..255 to 0..255 with gamma 100. If the
// defaults of CorrectionSettings change, these numbers have to change with them.
bool IsNeutralCorrection(const CorrectionSettings& c) {
  for (const CurvePoints& curve : c.m_curves)
    if (curve.count != 2) return false;
  if (c.m_balanceRed || c.m_balanceGreen || c.m_balanceBlue || c.m_contrast || c.m_brightness || c.m_hue ||
      c.m_saturation || c.m_lightness || c.m_unsharpAmount)
    return false;
  if (c.m_unsharpRadius != 10 || c.m_unsharpThreshold != 2 || c.m_unsharpMinimumLevel != 16) return false;
  if (!c.AllSelectiveColorZero()) return false;
  for (const LevelsChannel& l : c.m_levels.channel)
    if (l.inputBlack != 0 || l.inputWhite != 255 || l.outputBlack != 0 || l.outputWhite != 255 || l.gamma != 100)
      return false;
  return true;
}

bool IsExposureAdjusted(const CFilmFrame& frame) {
  CExposureAdjust adjust;
  frame.GetExposureAdjust(adjust);
  // Compared exactly with zero, so even the smallest stored adjustment counts.
  return adjust.m_master != 0.0 || adjust.m_red != 0.0 || adjust.m_green != 0.0 || adjust.m_blue != 0.0;
}

// A child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND parent, HWND child) {
  RECT rect = {};
  // A missing control gives an empty rectangle at 0,0, so callers can do arithmetic on the result
  // without testing the handle first.
  if (!child) return rect;
  ::GetWindowRect(child, &rect);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Four consecutive words in the order left, top, right, bottom; WriteRect has to keep the same
// order.
RECT ReadRect(const CPreferences& p, int firstWord) {
  return RECT{p.Word(firstWord), p.Word(firstWord + 1), p.Word(firstWord + 2), p.Word(firstWord + 3)};
}

void WriteRect(CPreferences& p, int firstWord, const RECT& r) {
  p.Word(firstWord) = r.left;
  p.Word(firstWord + 1) = r.top;
  p.Word(firstWord + 2) = r.right;
  p.Word(firstWord + 3) = r.bottom;
}

// Puts the owner's visible owned windows (the palettes, the index window)
// back above it, in their order: the main window made active again (after
// a message box closed, or a click) would otherwise cover them where no
// window manager keeps them there.
void KeepOwnedWindowsAbove(HWND owner) {
  // The windows are collected before one is moved, because SetWindowPos changes the very order
  // that GW_HWNDNEXT walks.
  std::vector<HWND> owned;
  for (HWND window = ::GetWindow(owner, GW_HWNDFIRST); window; window = ::GetWindow(window, GW_HWNDNEXT))
    if (window != owner && ::GetWindow(window, GW_OWNER) == owner && ::IsWindowVisible(window)) owned.push_back(window);
  // The list runs from the top window down, so it is raised from its end. With A above B, B goes
  // to the top first and then A, which leaves A above B as before. SWP_NOACTIVATE keeps the
  // activation with the main window.
  for (auto it = owned.rbegin(); it != owned.rend(); ++it)
    ::SetWindowPos(*it, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace

CQSDlog* GetMainWindow() { return g_mainWindow; }

BEGIN_MESSAGE_MAP(CQSDlog, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_SIZE()
  ON_WM_SHOWWINDOW()
  ON_WM_CLOSE()
  ON_NOTIFY(TCN_SELCHANGE, IDC_TABS, OnTabChanged)
  ON_BN_CLICKED(IDC_NO_OPERATION, OnNoOperation)
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_CBN_SELCHANGE(IDC_FORMAT_SLOT, OnFormatSlotSelChange)
  ON_WM_PAINT()
  ON_BN_CLICKED(IDC_PREFERENCES, OnPreferencesClicked)
  ON_BN_CLICKED(IDC_WIZARD, OnNothing)
  ON_BN_CLICKED(IDC_EJECT, OnEjectClicked)
  ON_CBN_SELCHANGE(IDC_FILM_TYPE, OnFilmTypeSelChange)
  ON_COMMAND(kCmdRebuildFrameList, OnRebuildFrameList)
  ON_WM_MOUSEWHEEL()
  ON_BN_CLICKED(IDC_HELP_BUTTON, OnHelpButton)
  ON_COMMAND(kCmdSettingUp, OnSettingUpCommand)
  ON_COMMAND(kCmdAutoRewind, OnAutoRewindCommand)
  ON_COMMAND(kCmdUiDisable, OnUiDisable)
  ON_COMMAND(kCmdUiEnable, OnUiEnable)
  ON_COMMAND(kCmdReloadIndex, OnReloadIndex)
  ON_COMMAND(kCmdReloadPreview, OnReloadPreview)
  ON_COMMAND(kCmdFrameChanged, OnFrameChanged)
  ON_COMMAND(kCmdCheckOut, OnCheckOut)
  ON_UPDATE_COMMAND_UI(kCmdRebuildFrameList, OnUpdateEnable)
  ON_COMMAND(kCmdCheckFilmColor, OnNothing)
  ON_COMMAND(kCmdStartNavigation, OnNothing)
  ON_UPDATE_COMMAND_UI(kCmdStartNavigation, OnUpdateEnable)
  ON_COMMAND(kCmdEndNavigation, OnNothing)
  ON_UPDATE_COMMAND_UI(kCmdEndNavigation, OnUpdateEnable)
  ON_BN_CLICKED(IDC_DUST_RETOUCHING, OnNothing)
  ON_CONTROL_RANGE(BN_CLICKED, IDC_EXPOSURE_LOCK, IDC_EXPOSURE_LOCK, OnOptionClicked)
  ON_STN_CLICKED(IDC_FLOW_PRESCAN, OnPrescanButtonClicked)
  ON_UPDATE_COMMAND_UI(kCmdAutoRewind, OnUpdateEnable)
  ON_UPDATE_COMMAND_UI(kCmdUiEnable, OnUpdateEnable)
  ON_UPDATE_COMMAND_UI(kCmdUiDisable, OnUpdateEnable)
  ON_UPDATE_COMMAND_UI(kCmdReloadIndex, OnUpdateEnable)
  ON_UPDATE_COMMAND_UI(kCmdReloadPreview, OnUpdateEnable)
  ON_UPDATE_COMMAND_UI(kCmdFrameChanged, OnUpdateEnable)
  ON_UPDATE_COMMAND_UI(kCmdCheckOut, OnUpdateEnable)
  ON_UPDATE_COMMAND_UI(kCmdCheckFilmColor, OnUpdateEnable)
  ON_STN_CLICKED(IDC_FLOW_SCAN, OnScanButtonClicked)
  ON_STN_CLICKED(IDC_FLOW_INDEX, OnIndexButtonClicked)
  ON_CBN_SELCHANGE(IDC_GLASS_OPTION, OnGlassSelChange)
  ON_COMMAND(kCmdOpticsLock, OnOpticsLockCommand)
  ON_COMMAND(kCmdNoAction32794, OnNothing)
  ON_CONTROL_RANGE(BN_CLICKED, IDC_FADED_COLOUR, IDC_FADED_COLOUR, OnOptionClicked)
  ON_CONTROL_RANGE(BN_CLICKED, IDC_GRAIN_REDUCTION, IDC_GRAIN_REDUCTION, OnOptionClicked)
  ON_CONTROL_RANGE(BN_CLICKED, IDC_SHADOW_HIGHLIGHT, IDC_SHADOW_HIGHLIGHT, OnOptionClicked)
  ON_CONTROL_RANGE(BN_CLICKED, IDC_DEFECT_REMOVAL, IDC_DEFECT_REMOVAL, OnOptionClicked)
  ON_CONTROL_RANGE(BN_CLICKED, IDC_AUTO_ENHANCE, IDC_AUTO_ENHANCE, OnOptionClicked)
  ON_CONTROL_RANGE(BN_CLICKED, IDC_HIDDEN_CHECK_9401, IDC_HIDDEN_CHECK_9401, OnOptionClicked)
  ON_BN_CLICKED(IDC_GRAIN_DISSOLVING, OnNothing)
  ON_BN_CLICKED(IDC_MASTER_SETUP, OnMasterSetupClicked)
  ON_COMMAND(kCmdWizStart, OnNothing)
  ON_COMMAND_RANGE(kCmdWizStartFail, kCmdWizStartFail, OnWizardRange)
  ON_COMMAND_RANGE(kCmdWizNextScan, kCmdWizNextScan, OnWizardRange)
  ON_COMMAND(kCmdWizDone, OnNothing)
  ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

CQSDlog::CQSDlog() : CDialog(IDD_MAIN_WINDOW, nullptr) {
  // The per-slot arrays are used with 16 entries throughout, so a model reporting more slots is
  // cut to 16 here. The values set are defaults until RestoreWindowState replaces them with the
  // saved ones.
  const int slots = std::min(GetModelCapabilities().words.formatSlotCount, 16);
  for (int slot = 0; slot < slots; ++slot) {
    m_glassIndex[slot] = 1;
    m_filmTypePositions[slot] = CScannerBase::GetDefaultFilmTypePosition(slot);
  }
  m_accelerators.Load(this, IDR_MAIN_ACCELERATORS);
  g_mainWindow = this;
  SetMainWindowServices(this);
}

CQSDlog::~CQSDlog() {
  // Both pointers are cleared only if they still name this object, so a main window made later
  // keeps its own registration.
  if (g_mainWindow == this) g_mainWindow = nullptr;
  if (GetMainWindowServices() == this) SetMainWindowServices(nullptr);
}

// ---- Start-up ----------------------------------------------------------------

void CQSDlog::InstallCorrectionPageProcedures(bool install) {
  // The correction page asks for a prescan of a frame without a preview,
  // and for the reset when it finds another film; the dialogs it runs are
  // set by their own owners.
  CorrectionPageProcedures procedures = GetCorrectionPageProcedures();
  // The set is read, changed in two places and written back, so procedures that other owners have
  // put in it survive both installing and removing.
  procedures.prescanCurrentFrame = nullptr;
  procedures.resetForNewFilm = nullptr;
  if (install) {
    // The procedure looks the main window up at each call instead of holding a pointer, so a call
    // made after the window is gone does nothing.
    procedures.prescanCurrentFrame = [] {
      if (CQSDlog* main = GetMainWindow()) main->PrescanCurrentFrame(0);
    };
    procedures.resetForNewFilm = [] {
      if (CQSDlog* main = GetMainWindow()) main->ResetForNewFilm();
    };
  }
  SetCorrectionPageProcedures(procedures);
}

BOOL CQSDlog::OnInitDialog() {
  m_children.Forget();
  // A data folder named in the registry but missing (a fresh install, a
  // removed folder) is made first: every data path below builds on it, and
  // without it they would fall back to the program's folder, where the
  // other programs of the suite do not look.
  EnsureHomeFolderExists();
  EnsurePrefsStandardFolder();
  BuildSlopeTable();
  CreateDefaultFilmFrame(this);
  SetBatchMainWindow(this);
  InstallMainBatchDialogs(this);
  UseSettingUpDialog(true);
  GetCorrectionJobStore().CreateCorrectionJobFolder();
  CreateJobFolders();
  CreateWizardSetFolder();

  // The controls are bound before the base class's initialisation, and the tabs and flow buttons
  // have to be bound before PlaceButtons and BuildTabs work on them.
  m_tabs.SubclassDlgItem(IDC_TABS, this);
  m_formatSlotCombo.SubclassDlgItem(IDC_FORMAT_SLOT, this);
  m_filmTypeCombo.SubclassDlgItem(IDC_FILM_TYPE, this);
  m_scanButton.SubclassDlgItem(IDC_FLOW_SCAN, this);
  m_indexButton.SubclassDlgItem(IDC_FLOW_INDEX, this);
  m_prescanButton.SubclassDlgItem(IDC_FLOW_PRESCAN, this);
  CDialog::OnInitDialog();

  CString about;
  about.LoadString(IDS_ABOUT_ITEM);
  // A string that does not load leaves the text empty, and the system menu then stays without the
  // separator and the item.
  if (!about.IsEmpty()) {
    if (HMENU system = GetSystemMenu(FALSE)) {
      ::AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
      ::AppendMenuA(system, MF_STRING, IDM_ABOUT, about.c_str());
    }
  }
  if (HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDI_APPLICATION_ICON) : nullptr) {
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }

  PlaceButtons();
  InstallCorrectionPageProcedures(true);
  BuildTabs();
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_NO_OPERATION), SW_HIDE);
  SetButtonIcons();
  CreateHintPanel();

  m_tickCountdown = kTickRounds;
  SetTimer(kMainTimer, kMainTimerMs);
  m_timersRunning = true;
  // The slot list has to be filled before RestoreWindowState, which selects the saved slot in it
  // and reads the selection back. In an empty list that selection would fail, and -1 would be read
  // as the slot.
  FillFormatSlots();
  RestoreWindowState();
  return TRUE;
}

void CQSDlog::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Check(dx, IDC_GRAIN_REDUCTION, m_grainReduction);
  DDX_Check(dx, IDC_FADED_COLOUR, m_fadedColour);
  DDX_Check(dx, IDC_SHADOW_HIGHLIGHT, m_shadowHighlight);
  DDX_Check(dx, IDC_EXPOSURE_LOCK, m_exposureLock);
  DDX_Check(dx, IDC_DEFECT_REMOVAL, m_defectRemoval);
  DDX_Check(dx, IDC_AUTO_ENHANCE, m_autoEnhance);
  DDX_Check(dx, IDC_HIDDEN_CHECK_9401, m_hidden9401);
  DDX_Check(dx, IDC_DUST_RETOUCHING, m_dustRetouching);
  DDX_Check(dx, IDC_GRAIN_DISSOLVING, m_grainDissolving);
  // Both combo values are list positions, not codes; -1 stands for no selection.
  DDX_CBIndex(dx, IDC_FORMAT_SLOT, m_formatSlotIndex);
  DDX_CBIndex(dx, IDC_FILM_TYPE, m_filmTypePosition);
}

void CQSDlog::PlaceButtons() {
  const FlowButton flows[] = {
      {IDC_FLOW_INDEX, {IDB_INDEX_UP, IDB_INDEX_DOWN, 0, 0}},
      {IDC_FLOW_PRESCAN, {IDB_PRESCAN_UP, IDB_PRESCAN_DOWN, IDB_PRESCAN_HIGHLIGHT, IDB_PRESCAN_DOWN}},
      {IDC_FLOW_SCAN, {IDB_SCAN_UP, IDB_SCAN_DOWN, 0, 0}},
  };
  // A missing picture leaves the button at its place in the template.
  const RECT indexPlace = ChildRect(m_hWnd, ::GetDlgItem(m_hWnd, IDC_FLOW_INDEX));
  CBitmapStatic* buttons[] = {&m_indexButton, &m_prescanButton, &m_scanButton};
  for (int i = 0; i < 3; ++i)
    buttons[i]->SetBitmaps(this, flows[i].bitmaps[0], flows[i].bitmaps[1], flows[i].bitmaps[2], flows[i].bitmaps[3]);
  // All three flow buttons take the size of the index button's picture, or of its template
  // rectangle when the picture is missing. Pictures of different sizes would therefore not widen
  // the row for the other two.
  CRect bitmap = m_indexButton.GetBitmapRect();
  const int width = bitmap.Width() > 0 ? bitmap.Width() : indexPlace.right - indexPlace.left;
  const int height = bitmap.Height() > 0 ? bitmap.Height() : indexPlace.bottom - indexPlace.top;
  ::MoveWindow(::GetDlgItem(m_hWnd, IDC_FLOW_INDEX), indexPlace.left, indexPlace.top, width, height, FALSE);
  RECT row;
  PlaceControl(this, &row, IDC_FLOW_INDEX, width, height);
  PlaceControlAfter(this, &row, 0, IDC_FLOW_PRESCAN, width);
  PlaceControlAfter(this, &row, 0, IDC_FLOW_SCAN, width);
  // Only the first option button stands 4 apart from the flow buttons; the gap drops to 0 after
  // it, so the rest of the row is flush. Each call moves the rectangle on to the button just
  // placed, which makes the table's order the order on screen.
  int gap = 4;
  for (const IconButton& button : kRowButtons) {
    PlaceFrameButtonAfter(this, &row, gap, button.id);
    gap = 0;
  }
}

void CQSDlog::SetButtonIcons() {
  // The icons are loaded once per process (LoadKeptIcon, the system's icon
  // size): a main window made again asks for the same ones.
  const bool haveApp = AfxGetApp() != nullptr;
  auto setIcon = [&](const IconButton& button) {
    HICON icon = haveApp ? LoadKeptIcon(button.icon, ::GetSystemMetrics(SM_CXICON)) : nullptr;
    if (icon) SendDlgItemMessage(int(button.id), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  };
  for (const IconButton& button : kRowButtons) setIcon(button);
  for (const IconButton& button : kHiddenButtons) setIcon(button);
  // The corner picture; without it the corner stays empty.
  HANDLE corner = ::LoadImageA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDB_CORNER), IMAGE_BITMAP, 0, 0, 0);
  if (corner) SendDlgItemMessage(IDC_CORNER, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(corner));
  else ::ShowWindow(::GetDlgItem(m_hWnd, IDC_CORNER), SW_HIDE);
}

void CQSDlog::BuildTabs() {
  m_buildingTabs = 1;
  m_tabs.DeleteAllItems();
  m_indexWindow = MakeIndexWindow();
  // A window that cannot be created is dropped at once. A null m_indexWindow then means that there
  // is none, which is why its users test the pointer first.
  if (m_indexWindow && !m_indexWindow->CreateWindowFor(this)) m_indexWindow.reset();
  if (m_indexWindow) m_indexWindow->Window()->ShowWindow(SW_HIDE);
  for (int tab = 0; tab < kTabCount; ++tab) {
    CString text;
    text.LoadString(GetMainWindowTab(tab).textId);
    // The tab goes in before its page is made, because PageRect subtracts the height of the first
    // tab. Without a tab that height is 0, and the first page would start too high.
    m_tabs.InsertItem(tab, text.c_str());
    m_pages[size_t(tab)] = MakeMainWindowPage(tab);
    // A page that fails leaves a null entry while its tab stays, so tab numbers and page indexes
    // still match. Code that walks m_pages has to expect null entries.
    if (m_pages[size_t(tab)] && !m_pages[size_t(tab)]->CreatePage(&m_tabs, PageRect()))
      m_pages[size_t(tab)].reset();
    if (CMainWindowPage* page = m_pages[size_t(tab)].get()) page->Window()->ShowWindow(tab == 0 ? SW_SHOW : SW_HIDE);
  }
  m_tabs.SetCurSel(0);
  m_buildingTabs = 0;
}

void CQSDlog::CreateHintPanel() {
  // Without the text control there is no panel, and m_hints stays null; the timer, the layout and
  // the dialog hints test for that.
  if (!m_hintText.SubclassDlgItem(IDC_HINT_TEXT, this)) return;
  m_hints = std::make_unique<CHintPanel>(&m_hintText);
  CString versionFormat, program, version, line;
  versionFormat.LoadString(IDS_HINT_VERSION);
  program.LoadString(57344);
  WORD numbers[4] = {};
  GetProgramFileVersion(numbers);
  // The fourth number of the file version is left out: 3, 1, 2, 7 shows as 3.1.2 after the
  // program's name.
  version.Format("%s %d.%d.%d", program.c_str(), numbers[0], numbers[1], numbers[2]);
  CString name, revision;
  if (CScanner* scanner = GetCurrentScanner()) {
    name = scanner->GetScannerName();
    revision = scanner->GetRevisionText();
  }
  if (!versionFormat.IsEmpty()) {
    // The format string comes from the resources and has to take three strings in this order:
    // version, scanner name, revision. Another count or type would make Format misread its
    // arguments. Without a scanner the last two are empty.
    line.Format(versionFormat.c_str(), version.c_str(), name.c_str(), revision.c_str());
    m_hints->SetOverride(IDC_HINT_TEXT, line.c_str());
  }
  m_hints->AddWindowTextId(IDC_SELF_HINTED);
  struct Override {
    UINT id;
    UINT text;
  };
  const Override overrides[] = {
      {IDC_FLOW_INDEX, IDS_HINT_INDEX_SCAN}, {IDC_FLOW_PRESCAN, IDS_HINT_PRESCAN},
      {IDC_FLOW_SCAN, IDS_HINT_FINAL_SCAN},  {IDC_PANEL_HEADER, IDS_HINT_HEADER},
      {12324, IDS_HINT_NEXT_SCREEN},         {12323, IDS_HINT_PREVIOUS_SCREEN},
  };
  for (const Override& o : overrides) {
    CString text;
    text.LoadString(o.text);
    m_hints->SetOverride(o.id, text.c_str());
  }
}

void CQSDlog::FillFormatSlots() {
  const int slots = GetModelCapabilities().words.formatSlotCount;
  // The position in the list serves as the slot number, so each slot gets an entry, in slot order.
  // A combo box that sorts its entries would break that match.
  for (int slot = 0; slot < slots; ++slot)
    m_formatSlotCombo.AddString(FormatDisplayName(CScannerBase::GetSlotFormatCode(slot)).c_str());
}

void CQSDlog::RestoreWindowState() {
  CWaitCursor wait;
  CPreferences& p = GetPreferences();
  // When the saved rectangle cannot be used, the window gets its default size in the middle of the
  // work area. For a work area of 1920 by 1040 at 0,0 that gives left (1920 - 780) / 2 = 570 and
  // top (1040 - 570) / 2 = 235.
  if (!RestoreWindowPlacement(this, ReadRect(p, WindowRectWord(kWindowMain)), p.Word(WindowRectValidWord(kWindowMain)))) {
    RECT work;
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    MoveWindow(work.left + (work.right - work.left - kDefaultWidth) / 2,
               work.top + (work.bottom - work.top - kDefaultHeight) / 2, kDefaultWidth, kDefaultHeight, FALSE);
    ResetZoomOfAllFrames();
  }
  if (p.Word(kWordMaximized) == 1) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ::GetWindowPlacement(m_hWnd, &placement);
    // The rectangle just restored goes in as the normal position, so leaving the maximised state
    // brings the window back to it.
    GetWindowRect(&placement.rcNormalPosition);
    placement.showCmd = SW_MAXIMIZE;
    ::SetWindowPlacement(m_hWnd, &placement);
  }
  if (m_indexWindow) {
    CWnd* index = m_indexWindow->Window();
    if (!RestoreWindowPlacement(index, ReadRect(p, WindowRectWord(kWindowIndex)),
                                p.Word(WindowRectValidWord(kWindowIndex)))) {
      RECT main;
      GetWindowRect(&main);
      const SIZE screen = GetScreenSize();
      // On a screen larger than 1152 by 864 in both directions the index window goes right below
      // the main window; otherwise it covers the main window's lower part. With a bottom edge at
      // 700 it starts at 490 and, being 202 high, ends at 692, still inside.
      const int top = screen.cx > 1152 && screen.cy > 864 ? main.bottom : main.bottom - kIndexOverlap;
      index->MoveWindow(main.left, top, main.right - main.left, kIndexWindowHeight);
    }
    // Shown without being activated, so the main window keeps the activation during start-up.
    index->ShowWindow(SW_SHOWNA);
  }

  int glass[16], filmTypes[16];
  for (int slot = 0; slot < 16; ++slot) {
    // The saved words replace the constructor's defaults in all 16 entries, also for slots the
    // model does not have; the local copies are what the cache loading receives.
    glass[slot] = m_glassIndex[slot] = p.Word(kWordGlassFirst + slot);
    filmTypes[slot] = m_filmTypePositions[slot] = p.Word(kWordFilmTypeFirst + slot);
  }
  // The caches and the slot are set up without state refreshes through the
  // scanner object's slot; they go back on once the slot is selected.
  if (CScanner* scanner = GetCurrentScanner()) scanner->SetStateRefresh(FALSE);
  m_formatSlotIndex = p.Word(kWordSlotIndex);
  // The list shows the saved slot, so that reading the controls back keeps it.
  m_formatSlotCombo.SetCurSel(m_formatSlotIndex);
  if (GetCurrentScanner()) LoadAllScanInfoCaches(glass, filmTypes);

  for (const CheckWord& check : kCheckWords)
    ::CheckDlgButton(m_hWnd, int(check.id), p.Word(check.word) ? BST_CHECKED : BST_UNCHECKED);
  // Takes the boxes just checked, and both combo positions, into the members. The direction
  // matters: UpdateData(FALSE) here would put the old member values over the restored boxes.
  UpdateData(TRUE);
  if (CScanner* scanner = GetCurrentScanner()) {
    scanner->SetSaveExtension(p.Text(kPrefSaveExtension));
    scanner->SetAddNumber(p.Word(kPrefAddFileNumber));
    // Only the low 16 bits are used, so a stored 65537 becomes 1.
    scanner->SetNextFileNumber(p.Word(kPrefNextFileNumber) & 0xFFFF);
    scanner->SetSaveBaseName(p.Text(kPrefSaveBaseName));
    scanner->SetSaveFolder(p.Text(kPrefSaveFolder));
  }
  SelectFrameInIndex(0);
  SelectFormatSlot();
  if (CScanner* scanner = GetCurrentScanner()) scanner->SetStateRefresh(TRUE);
  ShowCurrentFrameOnAllPages();
}

// ---- Layout ------------------------------------------------------------------

RECT CQSDlog::PageRect() {
  // The pages are children of the tab control, so the result is in its client coordinates. A
  // client area of 760 by 400 with tabs 20 high gives 6, 26, 754, 394. In a very small window the
  // right and bottom edges are held at left and top, so the size is never negative.
  CRect rect;
  m_tabs.GetClientRect(&rect);
  RECT item = {};
  const int itemHeight = m_tabs.GetItemCount() > 0 && m_tabs.GetItemRect(0, &item) ? item.bottom - item.top : 0;
  rect.left += kMargin;
  rect.right -= kMargin;
  rect.bottom -= kMargin;
  rect.top += itemHeight + kMargin;
  if (rect.right < rect.left) rect.right = rect.left;
  if (rect.bottom < rect.top) rect.bottom = rect.top;
  return rect;
}

void CQSDlog::Layout() {
  // Size messages can arrive while the dialog is being created, before OnInitDialog has bound the
  // tab control.
  if (!m_tabs.m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  RECT group = ChildRect(m_hWnd, ::GetDlgItem(m_hWnd, IDC_BUTTON_GROUP));
  CRect work = client;
  work.DeflateRect(kMargin, kMargin);
  group.right = work.right;
  if (HWND frame = ::GetDlgItem(m_hWnd, IDC_HINT_FRAME)) {
    RECT hint = ChildRect(m_hWnd, frame);
    hint.right = std::max(hint.left, group.right - kMargin);
    // Hints are written in up to two lines (the version hint is two): the
    // frame grows to show both whole in the panel's font, and the button
    // group with it, which moves the tabs down.
    // It takes the room between the button row and the group's lower edge
    // first, so the pages keep their height at the window's usual size.
    if (m_hints) {
      const LONG needed = m_hints->TargetHeightFor(kHintLines) + 2 * kHintFrameInset;
      if (hint.bottom - hint.top < needed) {
        LONG buttonsBottom = 0;
        for (UINT id : {IDC_FLOW_INDEX, IDC_FLOW_PRESCAN, IDC_FLOW_SCAN, IDC_PREFERENCES})
          if (HWND button = ::GetDlgItem(m_hWnd, int(id))) buttonsBottom = std::max(buttonsBottom, ChildRect(m_hWnd, button).bottom);
        // The frame first grows upwards to just below the buttons, then down to the group's edge,
        // and only then pushes the group down. Say 32 is needed, the frame runs from 40 to 60, the
        // buttons end at 34 and the group at 66: the top becomes 37 and the bottom 63, which is 26
        // and still too little. So the bottom becomes 69 and the group's edge 72.
        hint.top = std::min(hint.top, std::max(buttonsBottom + kHintFrameInset, hint.bottom - needed));
        hint.bottom = std::max(hint.bottom, std::min(group.bottom - kHintFrameInset, hint.top + needed));
        if (hint.bottom - hint.top < needed) {
          hint.bottom = hint.top + needed;
          group.bottom = std::max(group.bottom, hint.bottom + kHintFrameInset);
        }
      }
    }
    ::MoveWindow(frame, hint.left, hint.top, hint.right - hint.left, hint.bottom - hint.top, TRUE);
    InflateRect(&hint, -kHintFrameInset, -kHintFrameInset);
    ::MoveWindow(::GetDlgItem(m_hWnd, IDC_HINT_TEXT), hint.left, hint.top, std::max(0L, hint.right - hint.left),
                 std::max(0L, hint.bottom - hint.top), TRUE);
  }
  // The tabs take what is left below the group, so this has to follow the hint calculation, which
  // may have lowered the group's edge.
  work.top = group.bottom + kMargin;
  if (work.bottom < work.top) work.bottom = work.top;
  m_tabs.MoveWindow(work);
  ::MoveWindow(::GetDlgItem(m_hWnd, IDC_BUTTON_GROUP), group.left, group.top, group.right - group.left,
               group.bottom - group.top, TRUE);
  // Read only after the tab control has its new size, since PageRect works from its client area;
  // taken earlier, the pages would get the previous size.
  const RECT page = PageRect();
  for (auto& p : m_pages)
    if (p && p->Window()->m_hWnd) p->Window()->MoveWindow(page);
  if (HWND corner = ::GetDlgItem(m_hWnd, IDC_CORNER)) {
    // The corner picture keeps its own size and is moved to the lower right corner of the client
    // area.
    const RECT r = ChildRect(m_hWnd, corner);
    const int w = r.right - r.left, h = r.bottom - r.top;
    ::MoveWindow(corner, client.right - w, client.bottom - h, w, h, TRUE);
  }
}

void CQSDlog::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  Layout();
}

void CQSDlog::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (show) Layout();
}

void CQSDlog::OnGetMinMaxInfo(MINMAXINFO* info) {
  // The larger of the two values wins, so a minimum already set above 200 is kept.
  info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, kMinimumSide);
  info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, kMinimumSide);
}

void CQSDlog::OnPaint() {
  // Making the paint DC validates the update region even though nothing is drawn; without it
  // Windows would go on sending WM_PAINT.
  CPaintDC dc(this);  // the controls and pages paint themselves
}

// ---- Tabs --------------------------------------------------------------------

void CQSDlog::ShowTabPage(int tab) {
  // The crop page stores its state before the pages are hidden, whichever tab is being left.
  if (CMainWindowPage* crop = Page(kTabCrop)) crop->SaveState();
  for (auto& p : m_pages)
    if (p) p->Window()->ShowWindow(SW_HIDE);
  // With no tab selected (-1), or a page that could not be created, all pages stay hidden.
  if (tab >= 0 && tab < kTabCount && m_pages[size_t(tab)]) m_pages[size_t(tab)]->Window()->ShowWindow(SW_SHOW);
}

void CQSDlog::OnTabChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  RefreshPrescanButtonState();
  if (CScanner* scanner = GetCurrentScanner()) scanner->WaitWhileBusy(1);
  const int tab = m_tabs.GetCurSel();
  ShowTabPage(tab);
  // While this is 0, OnTimer leaves the buttons, combos and tabs alone. A tick handled during the
  // film check or the page's own work would otherwise enable them in the middle of the switch.
  m_uiIdle = 0;
  CheckFilmChangeAfterTabSwitch();
  // The state may be the same on the new tab while its look is not (the
  // exposure and restoration tabs never call for the prescan): shown anew.
  ReapplyPrescanButtonState();
  // Called last, when the page is visible and a film change has been dealt with, so the page does
  // not start its work on frames about to be reset.
  if (tab >= 0 && tab < kTabCount && m_pages[size_t(tab)]) m_pages[size_t(tab)]->OnChosen();
  m_uiIdle = 1;
}

void CQSDlog::SelectTab(int tab) {
  // Setting the selection by message sends no TCN_SELCHANGE, so OnTabChanged does not run and the
  // page has to be shown from here.
  m_tabs.SetCurSel(tab);
  ReapplyPrescanButtonState();
  // A tab chosen by the program (start-up, a film-format or option change)
  // only resets for a changed film. Reporting a missing frame or prescanning
  // the selection belongs to the user's own switch (OnTabChanged): at the
  // first start the frame counts always read as changed and no index exists
  // yet, so a report here would greet every new user with an error box.
  if (!IsScanInProgress() && UpdateHolderFrameCounts()) ResetForNewFilm();
  ShowTabPage(m_tabs.GetCurSel());
}

void CQSDlog::UpdateTabStates() {
  bool adjusted = false, corrected = false;
  if (m_indexWindow) {
    // Held until the end of this block, so the frame list and its frames are read under the same
    // lock.
    FilmHolderLock lock;
    if (FilmFrameList* frames = GetFrameList(GetCurrentFilmFormat())) {
      for (int i = 0, n = int(frames->size()); i < n; ++i) {
        // Thumbnail i stands for frame i of the current format's list. Only selected frames count,
        // so the tab colours change with the selection as well as with the settings.
        if (!m_indexWindow->IsThumbnailSelected(i)) continue;
        const CFilmFrame& frame = *(*frames)[size_t(i)];
        adjusted = adjusted || IsExposureAdjusted(frame);
        corrected = corrected || !IsNeutralCorrection(frame.GetCorrection());
      }
    }
  }
  // Faded colour and shadow/highlight each switch the exposure tab off, while any one of three
  // options switches the restoration tab on. The enhancement tab follows its single check box.
  const bool restorationOn = IsChecked(IDC_FADED_COLOUR) || IsChecked(IDC_SHADOW_HIGHLIGHT);
  if (restorationOn) m_tabs.EnableTabWithColor(kTabExposure, FALSE, adjusted ? kTabGreyAdjusted : kTabGrey);
  else m_tabs.EnableTabWithColor(kTabExposure, TRUE, adjusted ? kTabRed : kTabBlack);
  m_tabs.SetTabTextColor(kTabCorrection, corrected ? kTabRed : kTabBlack);
  if (IsChecked(IDC_AUTO_ENHANCE)) m_tabs.EnableTabWithColor(kTabEnhancement, TRUE, kTabBlack);
  else m_tabs.EnableTabWithColor(kTabEnhancement, FALSE, kTabGrey);
  m_tabs.EnableTab(kTabRestoration,
                   IsChecked(IDC_GRAIN_REDUCTION) || IsChecked(IDC_FADED_COLOUR) || IsChecked(IDC_SHADOW_HIGHLIGHT));
}

bool CQSDlog::IsChecked(UINT id) const {
  HWND button = m_children.Get(id);
  return button && ::SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// ---- Timer ---------------------------------------------------------------------

void CQSDlog::StartTimers() {
  // Setting a timer with an id already in use restarts it and adds no second one, so repeated
  // calls do not double the ticks. Only the chosen tab's page gets its timer back, whereas
  // StopTimers stops those of all pages.
  SetTimer(kMainTimer, kMainTimerMs);
  m_timersRunning = true;
  const int tab = m_tabs.m_hWnd ? m_tabs.GetCurSel() : -1;
  if (tab >= 0 && tab < kTabCount && m_pages[size_t(tab)]) m_pages[size_t(tab)]->StartTimer();
}

void CQSDlog::StopTimers() {
  KillTimer(kMainTimer);
  m_timersRunning = false;
  for (auto& p : m_pages)
    if (p) p->StopTimer();
}

void CQSDlog::OnTimer(UINT_PTR id) {
  if (id != kMainTimer) return;
  // A wait of 0 only asks whether the eject worker has finished, so the window stays responsive;
  // the end of an eject is noticed at the next tick and handled here in the window's thread.
  if (m_ejecting && m_ejectWorker && m_ejectWorker->Join(0) == WAIT_OBJECT_0) EndEject();
  if (m_hints) m_hints->Update();
  UpdateOptionButtons();
  // Nothing is enabled while a tab switch is under way or the window is hidden. The index scan
  // also needs a format with a frame strip, and prescan and scan need at least one selected
  // thumbnail.
  if (m_uiIdle == 1 && IsWindowVisible()) {
    ::EnableWindow(m_children.Get(IDC_NO_OPERATION), TRUE);
    CScanner* scanner = GetCurrentScanner();
    m_indexButton.EnableWindow(scanner && scanner->CurrentFormatHasFrameStrip());
    const bool selected = m_indexWindow && m_indexWindow->GetSelectedCount() > 0;
    m_prescanButton.EnableWindow(selected);
    m_scanButton.EnableWindow(selected);
    m_filmTypeCombo.EnableWindow(TRUE);
    m_formatSlotCombo.EnableWindow(TRUE);
    m_tabs.SetLocked(0);
    for (UINT button : {IDC_EJECT, IDC_PREFERENCES, IDC_HELP_BUTTON}) ::EnableWindow(m_children.Get(button), TRUE);
    if (GetModelCapabilities().words.wizardAvailable == 1) ::EnableWindow(m_children.Get(IDC_WIZARD), TRUE);
    UpdateTabStates();
  }
  if (m_tickCountdown > 0) {
    --m_tickCountdown;
  } else if (m_holderCheckEnabled == 1 && !m_ejecting) {
    m_tickCountdown = kTickRounds;
    if (CScanner* scanner = GetCurrentScanner()) {
      const BOOL changed = scanner->IsHolderChanged();
      // A changed holder starts the loading step only if the preference asks for it and the holder
      // status is not 0. The index window is brought back first if it was hidden.
      if (changed && GetPreferences().Word(kPrefIndexScanAtLoad) == 1 && scanner->GetHolderStatus() != 0) {
        if (m_indexWindow && !m_indexWindow->Window()->IsWindowVisible())
          m_indexWindow->Window()->ShowWindow(SW_SHOW);
        OnHolderLoaded();
      }
    }
  }
  RefreshPrescanButtonState();
}

// ---- Commands ------------------------------------------------------------------

bool CQSDlog::RouteToVisiblePage(UINT id) {
  for (int tab : kPageRouteOrder) {
    CMainWindowPage* page = Page(tab);
    // Hidden pages are passed over, and a visible page that does not handle the command lets the
    // search go on.
    if (page && page->Window()->IsWindowVisible() && page->HandleCommand(id)) return true;
  }
  return false;
}

BOOL CQSDlog::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  // A call with handlerInfo only asks who would handle the command, and other codes are state
  // updates; neither may carry the command out, so both go straight to the base class.
  if (code == CN_COMMAND && !handlerInfo) {
    const bool indexVisible = m_indexWindow && m_indexWindow->Window()->IsWindowVisible();
    // With the index window visible the rebuild ends here whatever it answers. Otherwise the
    // message map leads to OnRebuildFrameList, which acts only while the crop page is visible.
    // Select all also tries the index window first, but goes on to the pages if it declines.
    if (id == kCmdRebuildFrameList && indexVisible) {
      m_indexWindow->HandleCommand(id);
      return TRUE;
    }
    if (id == kCmdSelectAll && indexVisible && m_indexWindow->HandleCommand(id)) return TRUE;
    if ((id == kCmdSelectAll || id == kCmdDelete || id == kCmdCropCommand || id == kCmdCropCommand2) &&
        RouteToVisiblePage(id))
      return TRUE;
  }
  return CDialog::OnCmdMsg(id, code, extra, handlerInfo);
}

void CQSDlog::OnUpdateEnable(CCmdUI* ui) { ui->Enable(TRUE); }

void CQSDlog::OnRebuildFrameList() {
  CMainWindowPage* crop = Page(kTabCrop);
  if (crop && crop->Window()->IsWindowVisible()) RebuildCurrentFrameList();
}

void CQSDlog::SendCommand(UINT command) {
  // Sent, not posted: the handler has finished when this returns. A zero lParam and a zero high
  // word make it look like a menu command, which is the form the ON_COMMAND entries match.
  if (m_hWnd) ::SendMessageA(m_hWnd, WM_COMMAND, command, 0);
}

void CQSDlog::OnCheckOut() {
  if (CMainWindowPage* page = Page(kTabCorrection)) page->OnCheckOut();
}

void CQSDlog::OnReloadIndex() {
  if (m_indexWindow) m_indexWindow->ReloadIndex();
}

void CQSDlog::OnReloadPreview() { CallPage(kTabCrop, &CMainWindowPage::RefreshPreview, 0); }

void CQSDlog::OnFrameChanged() {
  const int current = GetCurrentFrameIndex();
  if (m_indexWindow) m_indexWindow->SelectFrame(current);
  CallPages(&CMainWindowPage::ShowFrame, current, 0);
}

void CQSDlog::OnNoOperation() {
  if (CScanner* scanner = GetCurrentScanner()) scanner->NoOperation();
}

void CQSDlog::OnHelpButton() {
  CString home, folder, file, path;
  GetHomeFolderForFiles(home);
  folder.LoadString(IDS_HELP_FOLDER);
  file.LoadString(IDS_HELP_FILE);
  // There is no separator between the home folder and the help folder, so the home folder has to
  // come with its trailing backslash.
  path.Format("%s%s\\%s", home.c_str(), folder.c_str(), file.c_str());
  BOOL noViewer = FALSE;
  OpenHtmlHelp(path.c_str(), &noViewer);
}

void CQSDlog::OnSysCommand(UINT id, LPARAM lParam) {
  // Windows uses the low four bits of a system command for itself, so 0x10 to 0x1F all mean the
  // same menu item.
  if (id >= 16 && id <= 31) {
    CIndexWindowDisabler disabler;
    CSplashDlg about(this, 25000, nullptr);
    about.DoModal();
    return;
  }
  CDialog::OnSysCommand(id, lParam);
}

BOOL CQSDlog::OnMouseWheel(UINT keys, short delta, CPoint point) {
  // The index window is asked first while visible, wherever the pointer is. If it declines, one
  // page gets the turn, and if that declines too, the base class does.
  if (m_indexWindow && m_indexWindow->Window()->IsWindowVisible() &&
      m_indexWindow->HandleMouseWheel(keys, delta, point))
    return TRUE;
  for (int tab : kWheelOrder) {
    CMainWindowPage* page = Page(tab);
    if (page && page->Window()->IsWindowVisible()) {
      if (page->HandleMouseWheel(keys, delta, point)) return TRUE;
      break;  // the first visible page has it
    }
  }
  return CDialog::OnMouseWheel(keys, delta, point);
}

BOOL CQSDlog::PreTranslateMessage(MSG* msg) {
  // Carries out the close that OnUiEnable asked for, one step per message and only once the batch
  // queue is empty. Models that rewind first get the rewind command a single time; later messages
  // wait for m_rewindDone before WM_CLOSE is posted. Clearing m_closePending keeps WM_CLOSE from
  // being posted again.
  if (m_closePending && !HasBatchEntry()) {
    if (GetModelCapabilities().words.rewindBeforeClose != 1) {
      PostMessage(WM_CLOSE);
      m_closePending = 0;
    } else if (!m_rewindPosted) {
      m_rewindPosted = 1;
      PostMessage(WM_COMMAND, kCmdAutoRewind, 0);
    } else if (m_rewindDone) {
      PostMessage(WM_CLOSE);
      m_closePending = 0;
    }
  }
  if (m_accelerators.Translate(msg)) return TRUE;
  // Enter and Escape would otherwise reach the dialog's default handling and press OK or Cancel,
  // which ends the dialog. Accelerators are translated before this, so they can still use both
  // keys.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

LRESULT CQSDlog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_POWERBROADCAST) {
    // Standby is refused while a progress dialog is open. The explanation waits for the notice
    // that the request failed, and m_suspendRefused limits it to refusals made here, since another
    // program may have refused instead.
    if (wParam == PBT_APMQUERYSUSPEND && CProgressDlg::AnyOpen()) {
      m_suspendRefused = 1;
      return BROADCAST_QUERY_DENY;
    }
    if (wParam == PBT_APMQUERYSUSPENDFAILED && m_suspendRefused) {
      m_suspendRefused = 0;
      CIndexWindowDisabler disabler;
      AfxMessageBox(IDS_STANDBY_REFUSED, MB_OK);
    }
  }
  const LRESULT result = CDialog::WindowProc(message, wParam, lParam);
  // Comes after the default handling of the activation. The low word alone holds the activation
  // state; the high word tells whether the window is minimised.
  if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) KeepOwnedWindowsAbove(m_hWnd);
  return result;
}

// ---- The batch's user-interface lock -------------------------------------------

void CQSDlog::OnUiDisable() {
  if (m_indexWindow) m_indexWindow->Window()->EnableWindow(FALSE);
  for (int tab : {kTabCrop, kTabCorrection, kTabExposure, kTabEnhancement, kTabRestoration})
    if (CMainWindowPage* page = Page(tab)) page->EnableForBatch(FALSE);
  EnableWindow(FALSE);
}

void CQSDlog::OnUiEnable() {
  // The next batch's dialogs open centred again, not where the user last
  // dragged one.
  CProgressDlg::ResetSavedPosition();
  // With a running wizard the next scan is posted and the index window and pages stay disabled
  // between scans; only the main window itself is enabled again.
  if (GetModelCapabilities().words.wizardAvailable == 1 && m_wizardRunning) {
    PostMessage(WM_COMMAND, kCmdWizNextScan, 0);
  } else {
    if (m_indexWindow) m_indexWindow->Window()->EnableWindow(TRUE);
    for (int tab : {kTabCrop, kTabExposure, kTabEnhancement, kTabRestoration, kTabCorrection})
      if (CMainWindowPage* page = Page(tab)) page->EnableForBatch(TRUE);
  }
  EnableWindow(TRUE);
  // The automatic close is only marked here and carried out in PreTranslateMessage. A cancelled
  // batch or a running wizard leaves the program open.
  if (!m_wizardRunning && !WasLastBatchCancelled() && GetPreferences().Word(kPrefCloseAfterScanning) == 1)
    m_closePending = 1;
  // Cleared before the posted close can arrive: OnClose turns a close away as long as this word is
  // 1.
  m_finalScanBusy = 0;
  StartTimers();
}

// ---- Operations ----------------------------------------------------------------

int CQSDlog::SelectFrameInIndex(int index) { return m_indexWindow ? m_indexWindow->SelectFrame(index) : 0; }

bool CQSDlog::IsScanInProgress() const {
  // An eject counts as busy here, unlike in OnClose, so SelectTab does not compare frame counts or
  // reset for a new film while the holder is moving.
  return m_prescanBusy == 1 || m_indexScanBusy == 1 || m_finalScanBusy == 1 || m_ejecting;
}

void CQSDlog::SetBusyWords(int32_t prescan, int32_t index, int32_t final) {
  m_prescanBusy = prescan;
  m_indexScanBusy = index;
  m_finalScanBusy = final;
}

void CQSDlog::ReportMissingFrame() {
  if (CMainWindowPage* crop = Page(kTabCrop)) crop->Window()->ShowWindow(SW_SHOW);
  if (m_indexWindow) m_indexWindow->Window()->ShowWindow(SW_SHOW);
  for (int tab : {kTabExposure, kTabRestoration, kTabEnhancement, kTabCorrection})
    if (CMainWindowPage* page = Page(tab)) page->Window()->ShowWindow(SW_HIDE);
  CIndexWindowDisabler disabler;
  AfxMessageBox(IDS_NO_SUCH_FRAME, MB_OK);
}

int CQSDlog::GetThumbnailCount() { return m_indexWindow ? m_indexWindow->GetThumbnailCount() : 0; }

bool CQSDlog::IsThumbnailSelected(int index) { return m_indexWindow && m_indexWindow->IsThumbnailSelected(index); }

BOOL CQSDlog::GetSelectedThumbnails(CDWordArray& selected) {
  // The caller's array is emptied first, so FALSE comes with an empty array. The indexes are added
  // in ascending order.
  selected.RemoveAll();
  for (int i = 0, n = GetThumbnailCount(); i < n; ++i)
    if (IsThumbnailSelected(i)) selected.Add(DWORD(i));
  return selected.GetSize() > 0;
}

bool CQSDlog::HasSeveralSelected() { return m_indexWindow && m_indexWindow->GetSelectedCount() > 1; }

void CQSDlog::EnableIndexWindow(BOOL enable) {
  if (m_indexWindow && m_indexWindow->Window()->m_hWnd) m_indexWindow->Window()->EnableWindow(enable);
  // Also holds back the holder check in OnTimer, so no newly loaded holder is picked up while the
  // index window is disabled through this method.
  m_holderCheckEnabled = enable ? 1 : 0;
}

BOOL CQSDlog::IsIndexWindowEnabled() const {
  return m_indexWindow && m_indexWindow->Window()->m_hWnd && m_indexWindow->Window()->IsWindowEnabled();
}

namespace {
void SetButtonHints(CHintPanel* hints, UINT okText, UINT cancelText) {
  if (!hints) return;
  CString ok, cancel;
  ok.LoadString(okText);
  cancel.LoadString(cancelText);
  // The hints are attached to the ids IDOK and IDCANCEL and not to one dialog, so they have to be
  // set for the dialog about to open and taken away again with ClearDialogButtonHints.
  hints->SetOverride(IDOK, ok.c_str());
  hints->SetOverride(IDCANCEL, cancel.c_str());
}
}  // namespace

void CQSDlog::SetJobDialogHints() { SetButtonHints(m_hints.get(), IDS_JOB_OK_HINT, IDS_JOB_CANCEL_HINT); }
void CQSDlog::SetCorrectionJobDialogHints() {
  SetButtonHints(m_hints.get(), IDS_CORRECTION_JOB_OK_HINT, IDS_CORRECTION_JOB_CANCEL_HINT);
}
void CQSDlog::SetManualFocusHints() { SetButtonHints(m_hints.get(), IDS_FOCUS_OK_HINT, IDS_FOCUS_CANCEL_HINT); }
void CQSDlog::ClearDialogButtonHints() {
  if (!m_hints) return;
  m_hints->RemoveOverride(IDOK);
  m_hints->RemoveOverride(IDCANCEL);
}

void CQSDlog::ClearColorReadouts() {
  const int tab = CurrentTab();
  if (tab >= 0 && tab < kTabCount)
    if (CMainWindowPage* page = Page(tab)) page->ClearColorReadout();
}

// ---- Closing -------------------------------------------------------------------

void CQSDlog::SaveWindowState() {
  CPreferences& p = GetPreferences();
  const bool maximized = IsZoomed(), minimized = IsIconic();
  RECT rect;
  int32_t valid = 1;
  // A maximised or minimised window would report the rectangle of that state, so its normal
  // position is stored instead. A minimised window is saved as not maximised and opens at its
  // normal size next time.
  if (!maximized && !minimized) {
    GetWindowPlacementRect(this, &rect, &valid);
  } else {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ::GetWindowPlacement(m_hWnd, &placement);
    rect = placement.rcNormalPosition;
  }
  WriteRect(p, WindowRectWord(kWindowMain), rect);
  p.Word(WindowRectValidWord(kWindowMain)) = valid;
  p.Word(kWordMaximized) = maximized ? 1 : 0;
  if (m_indexWindow && m_indexWindow->Window()->m_hWnd) {
    RECT indexRect;
    int32_t indexValid = 1;
    GetWindowPlacementRect(m_indexWindow->Window(), &indexRect, &indexValid);
    WriteRect(p, WindowRectWord(kWindowIndex), indexRect);
    p.Word(WindowRectValidWord(kWindowIndex)) = indexValid;
  }
  // The members may lag behind the controls, so they are read again before the words below are
  // taken from them.
  UpdateData(TRUE);
  p.Word(kWordSlotIndex) = m_formatSlotIndex;
  p.Word(kPrefAutoEnhance) = m_autoEnhance;
  p.Word(kPrefExposureLock) = m_exposureLock;
  // The counterpart of the loop in RestoreWindowState: the same first words and the same 16
  // entries.
  for (int slot = 0; slot < 16; ++slot) {
    p.Word(kWordFilmTypeFirst + slot) = m_filmTypePositions[slot];
    p.Word(kWordGlassFirst + slot) = m_glassIndex[slot];
  }
  if (CScanner* scanner = GetCurrentScanner()) {
    p.SetText(kPrefSaveExtension, scanner->GetSaveExtension().c_str());
    p.Word(kPrefAddFileNumber) = scanner->GetAddNumber();
    p.Word(kPrefNextFileNumber) = scanner->GetNextFileNumber();
    p.SetText(kPrefSaveBaseName, scanner->GetSaveBaseName().c_str());
    p.SetText(kPrefSaveFolder, scanner->GetSaveFolder().c_str());
  }
  // The pages put their own state into place here too. SavePreferences follows later, in
  // OnDestroy.
  for (auto& page : m_pages)
    if (page) page->SaveState();
}

void CQSDlog::OnClose() {
  // A close that reaches the window while a scan runs (the task bar's Close
  // and Task Manager's End Task come although the progress dialog disables
  // the window) is refused, as the disabled window refuses a click: the
  // window and its pages stay as they are, and the program does not end
  // by itself once the scan is over. An eject, which leaves the window
  // enabled, does not refuse it: the close waits for the holder to be out.
  const bool scanning = m_prescanBusy == 1 || m_indexScanBusy == 1 || m_finalScanBusy == 1;
  if (scanning || CProgressDlg::AnyOpen()) return;
  // The timer stops before anything is saved or asked, so no tick can start a holder check or
  // enable controls during the close.
  KillTimer(kMainTimer);
  m_timersRunning = false;
  SaveWindowState();
  bool agreed = !m_indexWindow || m_indexWindow->PrepareClose();
  for (int tab : kCloseOrder)
    if (CMainWindowPage* page = Page(tab)) agreed = page->PrepareClose() && agreed;
  if (agreed) EndDialog(IDCANCEL);
}

void CQSDlog::OnDestroy() {
  CDialog::OnDestroy();
  m_hints.reset();
  if (GetPreferences().Word(kPrefEjectAtExit) == 1) {
    if (CScanner* scanner = GetCurrentScanner()) {
      // A scanner that stays busy (a fault left it answering busy to every
      // command) takes no eject: the program ends without a busy box.
      const bool busy = scanner->WaitWhileBusy(TRUE) == TVX_STATE_BUSY;
      const int32_t status = scanner->GetHolderStatus();
      // An eject is started only for holder status 1, 2 or 4 and with the scanner not busy; any
      // other status leaves the holder where it is.
      if (!busy && (status == 4 || status == 1 || status == 2)) EjectHolderAtExit();
    }
  }
  if (m_ejectWorker) m_ejectWorker->Join();  // the scanner object outlives no eject
  // From here on the steps undo the registrations made in OnInitDialog, so the batch code and the
  // correction page no longer call into a window that is going away.
  SetBatchMainWindow(nullptr);
  RemoveMainBatchDialogs();
  UseSettingUpDialog(false);
  InstallCorrectionPageProcedures(false);
  ReleaseFilmHolderTable();
  // Comes last and takes along what SaveWindowState put into the preferences during the close.
  SavePreferences();
}
