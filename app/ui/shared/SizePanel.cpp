/*
 * Edits the scan geometry of one film frame: resolutions, sizes, magnification, unit and the two
 * locks. A typed or chosen value goes through Recalculate, which writes the panel's values into
 * the frame, lets the frame work out the dependent ones and shows the result with Reload.
 * m_loading keeps the panel's own writes from looking like typing, m_typingKind spares the field
 * under the caret, and m_lastLoaded tells an edited text from a merely rounded one. The Job
 * methods at the end register the frame's settings under a name and bring Jobs to the selected
 * frames.
 */
#include "SizePanel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CWinApp.h"
#include "Collections.h"
#include "DataExchange.h"
#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FrameworkResource.h"
#include "IndexWindowDisabler.h"
#include "JobDialogs.h"
#include "MainWindowServices.h"
#include "MessagePump.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "FilmSelection.h"
#include "ScanJobStore.h"
#include "ScannerMessages.h"
#include "ScanningStrings.h"
#include "SharedDialogs_res.h"

namespace {

// Two of these ids start a run that BuildScanSummary indexes by adding to them: IDS_SUMMARY_X2
// covers 9756 to 9759 and IDS_SUMMARY_SRGB covers 9760 to 9768. The texts must keep that order.
enum : UINT {
  IDS_JOB_NONE = 9108,
  IDS_SUMMARY_AF = 9750,
  IDS_SUMMARY_MF_DIAL = 9751,
  IDS_SUMMARY_AE = 9752,
  IDS_SUMMARY_8BIT = 9753,
  IDS_SUMMARY_16BIT = 9754,
  IDS_SUMMARY_16BIT_LINEAR = 9755,
  IDS_SUMMARY_X2 = 9756,
  IDS_SUMMARY_SRGB = 9760,
};

constexpr UINT_PTR kInputListTimer = 1;
constexpr UINT_PTR kOutputListTimer = 2;
constexpr UINT kListReloadMs = 10;

// The value fields: control, change kind (field + 1), text limit.
struct FieldControl {
  UINT id;
  int limit;
};
// The rows must stay in the order of the panel's field indices: a row's position also indexes
// m_text and m_lastLoaded, and position + 1 is the change kind given to Recalculate.
constexpr FieldControl kFields[CSizePanel::kFieldCount] = {
    {IDC_SIZE_INPUT_RESOLUTION, 4}, {IDC_SIZE_OUTPUT_RESOLUTION, 4}, {IDC_SIZE_INPUT_WIDTH, 6},
    {IDC_SIZE_INPUT_HEIGHT, 6},     {IDC_SIZE_MAGNIFICATION, 5},      {IDC_SIZE_OUTPUT_WIDTH, 6},
    {IDC_SIZE_OUTPUT_HEIGHT, 6},
};
// The fields that hold a size, and their place in the size cache.
constexpr int kSizeFields[4] = {CSizePanel::kInWidth, CSizePanel::kInHeight, CSizePanel::kOutWidth,
                                CSizePanel::kOutHeight};
// The edits in the order of the panel's edit members.
constexpr int kEditFields[5] = {CSizePanel::kInWidth, CSizePanel::kInHeight, CSizePanel::kMag,
                                CSizePanel::kOutWidth, CSizePanel::kOutHeight};

int FieldOfControl(UINT id) {
  for (int f = 0; f < CSizePanel::kFieldCount; ++f)
    if (kFields[f].id == id) return f;
  // The ranges of the message map take in ids that are no value field, such as the Job name's 2169
  // between 2153 and 2226. The handlers drop those on -1.
  return -1;
}

const char* const kOutputResolutions[] = {"4000", "2400", "1440", "1200", "800", "720", "600", "400", "360",
                                          "350",  "300",  "240",  "200",  "180", "150", "96",  "72",  "36"};

// The input resolutions per resolution class: the list of most formats, and
// that of the medium formats and the universal holder B.
struct ResolutionLists {
  int resolutionClass;
  std::vector<int> first;
  std::vector<int> second;
};
// FillResolutionList takes the first row whose class the model reports, so the row order decides
// for a model that reports several.
const ResolutionLists kResolutionLists[] = {
    {3, {3200, 1600, 1200, 800, 600, 400, 320}, {3200, 1600, 1200, 800, 600, 400, 320}},
    {2, {4800, 2400, 1600, 1200, 800, 600, 480}, {4800, 3200, 2400, 1600, 1200, 800, 600, 400, 320}},
    {4, {2820, 1410, 940, 705, 470, 352, 282}, {1128, 564, 376, 282, 188, 141, 112}},
    {1, {5400, 2700, 1800, 1350, 900, 675, 540}, {5400, 2700, 1800, 1350, 900, 675, 540}},
};

bool UsesSecondList(FilmFormatCode format) {
  static const FilmFormatCode kSecond[] = {kFormatB645, kFormatB660, kFormatB670, kFormatB680,
                                           kFormatB690, MakeFourCharCode("Mcro"), kFormatUniB};
  for (FilmFormatCode code : kSecond)
    if (code == format) return true;
  return false;
}

// The file name of a path without folder and extension.
CString FileTitle(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  // The name is cut at its last dot only: "C:\icc\my.scan.icm" gives "my.scan".
  CString title(name);
  const int dot = title.ReverseFind('.');
  return dot >= 0 ? title.Left(dot) : title;
}

// Reads the leading number and ignores what follows, so "12.5x" gives 12.5. A text that does not
// start with a number, the empty one included, counts as 0.
double ParseSize(const CString& text) {
  const char* s = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(s, &end);
  return end == s ? 0.0 : value;
}

}  // namespace

// Reads leading digits after blanks and stops at the first other character, so null, an empty text
// and "-5" all give 0. With a maximum of 65535, "70000" gives 65535, where a plain cast to 16 bits
// would wrap to 4464. The 64-bit sum cannot overflow, because it is below the 32-bit maximum
// before each further digit.
uint32_t ParseSaturated(const char* text, uint32_t maximum) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + uint64_t(*text - '0');
    if (value >= maximum) {
      value = maximum;
      // The rest of the digits cannot bring it back down.
      break;
    }
  }
  return uint32_t(value);
}

CString BuildScanSummary(uint32_t filmType) {
  const CPreferences& p = GetPreferences();
  CString line;
  if (p.Word(kPrefAutofocusAtScan) == 1) line += LoadProgramText(IDS_SUMMARY_AF);
  else if (p.Word(kPrefManualFocusDial) == 1) line += LoadProgramText(IDS_SUMMARY_MF_DIAL);
  if (IsColorFilm(filmType)) {
    // The two preferences have opposite senses: slides are exposed automatically when their word
    // is 1, negatives when the manual word is 0. Film that is not colour gets no exposure text at
    // all.
    const bool positive = IsPositiveFilm(filmType);
    if ((positive && p.Word(kPrefAutoExposureSlides) == 1) || (!positive && p.Word(kPrefNegativeExposureManual) == 0))
      line += LoadProgramText(IDS_SUMMARY_AE);
  }
  switch (p.Word(kPrefColourDepth)) {
    case 1: line += LoadProgramText(IDS_SUMMARY_16BIT); break;
    case 2: line += LoadProgramText(IDS_SUMMARY_16BIT_LINEAR); break;
    default: line += LoadProgramText(IDS_SUMMARY_8BIT); break;
  }
  const int32_t samples = p.Word(kPrefSampleCount);
  // The words 1 to 4 pick consecutive texts, so 3 gives 9756 + 2 = 9758. A word outside that range
  // adds nothing.
  if (samples >= 1 && samples <= 4) line += LoadProgramText(IDS_SUMMARY_X2 + UINT(samples - 1));
  if (p.Word(kPrefColourMatching) == 1) {
    const int32_t space = p.Word(kPrefOutputColourSpace);
    // Colour spaces 0 to 8 have a text of their own. Space 9 stands for a profile file and shows
    // the file's title, provided the use of a profile file is switched on.
    if (space >= 0 && space <= 8) {
      line += LoadProgramText(IDS_SUMMARY_SRGB + UINT(space));
    } else if (space == 9 && p.Word(kPrefUseProfileFile) != 0) {
      line += "/";
      line += FileTitle(p.Text(kPrefProfilePath));
    }
  }
  return line;
}

// The lock boxes use ranges of a single id because OnLockClicked takes the control id as its
// argument, which the plain click entries do not pass.
BEGIN_MESSAGE_MAP(CSizePanel, CDialog)
  ON_CONTROL_RANGE(EN_CHANGE, IDC_SIZE_MAGNIFICATION, IDC_SIZE_OUTPUT_HEIGHT, OnFieldChange)
  ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_SIZE_MAGNIFICATION, IDC_SIZE_OUTPUT_HEIGHT, OnFieldKillFocus)
  ON_CONTROL_RANGE(CBN_EDITCHANGE, IDC_SIZE_INPUT_RESOLUTION, IDC_SIZE_OUTPUT_RESOLUTION, OnFieldChange)
  ON_CONTROL_RANGE(CBN_KILLFOCUS, IDC_SIZE_INPUT_RESOLUTION, IDC_SIZE_OUTPUT_RESOLUTION, OnFieldKillFocus)
  ON_CBN_SELCHANGE(IDC_SIZE_INPUT_RESOLUTION, OnInputResolutionChosen)
  ON_CBN_SELCHANGE(IDC_SIZE_OUTPUT_RESOLUTION, OnOutputResolutionChosen)
  ON_CBN_SELCHANGE(IDC_SIZE_UNIT, OnUnitChosen)
  ON_CONTROL_RANGE(BN_CLICKED, IDC_SIZE_INPUT_LOCK, IDC_SIZE_INPUT_LOCK, OnLockClicked)
  ON_CONTROL_RANGE(BN_CLICKED, IDC_SIZE_OUTPUT_LOCK, IDC_SIZE_OUTPUT_LOCK, OnLockClicked)
  ON_BN_CLICKED(IDC_SIZE_REGISTER_JOB, OnRegisterClicked)
  ON_BN_CLICKED(IDC_SIZE_CHOOSE_JOB, OnChooseClicked)
  ON_BN_CLICKED(IDC_SIZE_APPLY_JOB, OnApplyClicked)
  ON_WM_TIMER()
  ON_WM_ENABLE()
END_MESSAGE_MAP()

CSizePanel::CSizePanel() {
  m_templateId = IDD;
  m_text[kInWidth] = "1008";
  m_text[kInHeight] = "672";
  m_text[kOutWidth] = "1008";
  m_text[kOutHeight] = "672";
  m_text[kMag] = "235";
  m_text[kOutRes] = "300";
  // Index 1 is resolution class 2, as FillResolutionList reads class n at n - 1. The lists of
  // class 2 hold 1200.
  m_text[kInRes] = GetModelCapabilities().words.resolutionClass[1] ? "1200" : "800";
  m_dataSize = "1.9MB";
  m_jobName = LoadProgramText(IDS_JOB_NONE);
  m_inResCombo.m_filterMode = 2;
  m_outResCombo.m_filterMode = 2;
  for (CNumericEdit& edit : m_edits) edit.m_filterMode = 1;
}

// The two lock icons are loaded without LR_SHARED, so the panel owns them. The icons of the Job
// buttons are shared and must not be destroyed here.
CSizePanel::~CSizePanel() {
  if (m_lockedIcon) ::DestroyIcon(m_lockedIcon);
  if (m_freeIcon) ::DestroyIcon(m_freeIcon);
}

BOOL CSizePanel::CreatePanel(CWnd* parent) {
  if (!Create(IDD, parent)) return FALSE;
  // The crop page finds the panel as its child 3033.
  ::SetWindowLongPtrA(m_hWnd, GWLP_ID, LONG_PTR(IDD));
  return TRUE;
}

// The order matters: the controls are attached before they are filled, and the icons and the frame
// are in place before Reload, which writes the fields and sets the lock pictures.
BOOL CSizePanel::OnInitDialog() {
  CDialog::OnInitDialog();
  m_inResCombo.SubclassWindow(::GetDlgItem(m_hWnd, IDC_SIZE_INPUT_RESOLUTION));
  m_outResCombo.SubclassWindow(::GetDlgItem(m_hWnd, IDC_SIZE_OUTPUT_RESOLUTION));
  for (int i = 0; i < 5; ++i) {
    const FieldControl& field = kFields[kEditFields[i]];
    m_edits[i].SubclassWindow(::GetDlgItem(m_hWnd, int(field.id)));
    // The size edits take their limit from SizeEditLimit, magnification takes its 5 characters
    // from the table. A limit of 0 or less leaves the edit's own limit alone.
    const bool sizeField = kEditFields[i] != kMag;
    const int limit = sizeField ? SizeEditLimit() : field.limit;
    if (limit > 0) m_edits[i].SendMessage(EM_LIMITTEXT, WPARAM(limit), 0);
  }
  m_unitCombo.SubclassWindow(::GetDlgItem(m_hWnd, IDC_SIZE_UNIT));
  m_inputLockBox.SubclassWindow(::GetDlgItem(m_hWnd, IDC_SIZE_INPUT_LOCK));
  m_outputLockBox.SubclassWindow(::GetDlgItem(m_hWnd, IDC_SIZE_OUTPUT_LOCK));
  for (const char* entry : kOutputResolutions) m_outResCombo.AddString(entry);

  // The pictures of the Job buttons and the two looks of the lock boxes.
  const HINSTANCE module = AfxGetInstanceHandle();
  auto loadIcon = [module](UINT id) {
    return static_cast<HICON>(::LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  };
  m_lockedIcon = loadIcon(IDI_ASPECT_LOCKED);
  m_freeIcon = loadIcon(IDI_ASPECT_FREE);
  const struct {
    UINT button, icon;
  } kJobButtons[] = {
      {IDC_SIZE_REGISTER_JOB, IDI_SAVE_SETTING}, {IDC_SIZE_CHOOSE_JOB, IDI_LOAD_SETTING}, {IDC_SIZE_APPLY_JOB, IDI_RESET}};
  for (const auto& b : kJobButtons) {
    // A shared module icon: the buttons keep it for their life.
    const HANDLE icon =
        ::LoadImageA(module, MAKEINTRESOURCEA(b.icon), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
    if (icon) SendDlgItemMessage(int(b.button), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  }
  LoadAccelerators();

  FillResolutionList();
  m_frame = InitialFrame();
  Reload(kSizeChangeNone);
  return TRUE;
}

CFilmFrame* CSizePanel::InitialFrame() { return GetFilmFrame(GetCurrentFilmFormat(), -1); }

void CSizePanel::LoadAccelerators() {
  CMainWindowServices* main = GetMainWindowServices();
  m_accelerators.Load(main ? main->MainWindow() : this);
}

CString CSizePanel::JobLabelOf(const CFilmFrame& frame) const { return frame.GetName(); }

// Loading and saving are not mirror images. Loading also writes the Job name, data size and
// summary, which are for display, while saving reads back only the values and the locks.
void CSizePanel::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  if (!dx->m_bSaveAndValidate) {
    for (int f = 0; f < kFieldCount; ++f) {
      // The field being typed keeps what the user typed.
      if (f + 1 == m_typingKind) continue;
      if (f == kInRes || f == kOutRes) {
        DDX_CBStringExact(dx, int(kFields[f].id), m_text[f]);
        DDV_MaxChars(dx, m_text[f], 4);
      } else {
        DDX_Text(dx, int(kFields[f].id), m_text[f]);
      }
      // Recorded only for a field really written. The field being typed keeps its older entry, and
      // CommitField later recognises the typed text as changed by that difference.
      m_lastLoaded[f] = m_text[f];
    }
    DDX_Text(dx, IDC_SIZE_JOB_NAME, m_jobName);
    DDX_Text(dx, IDC_SIZE_DATA_SIZE, m_dataSize);
    if (Child(IDC_SIZE_SUMMARY)) DDX_Text(dx, IDC_SIZE_SUMMARY, m_summary);
    DDX_Check(dx, IDC_SIZE_INPUT_LOCK, m_inputLock);
    DDX_Check(dx, IDC_SIZE_OUTPUT_LOCK, m_outputLock);
    return;
  }
  DDX_CBStringExact(dx, IDC_SIZE_INPUT_RESOLUTION, m_text[kInRes]);
  DDV_MaxChars(dx, m_text[kInRes], 4);
  DDX_CBStringExact(dx, IDC_SIZE_OUTPUT_RESOLUTION, m_text[kOutRes]);
  DDV_MaxChars(dx, m_text[kOutRes], 4);
  DDX_Text(dx, IDC_SIZE_MAGNIFICATION, m_text[kMag]);
  DDV_MaxChars(dx, m_text[kMag], 5);
  // Magnification is read twice: the text is what BuildFrameSetting parses later, the integer
  // serves only the range check.
  int magnification = 0;
  DDX_Text(dx, IDC_SIZE_MAGNIFICATION, magnification);
  DDV_MinMaxInt(dx, magnification, 0, INT_MAX);
  for (int f : kSizeFields) DDX_Text(dx, int(kFields[f].id), m_text[f]);
  DDX_Check(dx, IDC_SIZE_INPUT_LOCK, m_inputLock);
  DDX_Check(dx, IDC_SIZE_OUTPUT_LOCK, m_outputLock);
}

BOOL CSizePanel::PreTranslateMessage(MSG* msg) {
  // Delete edits the field being typed in: the program's keys (where it
  // is the main window's Delete command) and the windows above the panel
  // never see it.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE && IsOwnTextField(msg->hwnd)) {
    ::TranslateMessage(msg);
    ::DispatchMessageA(msg);
    return TRUE;
  }
  // The accelerators come after the Delete check above and before Enter and Escape, so a key the
  // table translates never reaches the code below.
  if (m_accelerators.Translate(msg)) return TRUE;
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    // Enter confirms the field being typed, as leaving it does, so that the
    // panel shows one consistent set of values.
    if (msg->wParam == VK_RETURN) {
      const int field = FieldOfWindow(msg->hwnd);
      if (field >= 0) CommitField(kFields[field].id);
    }
    // The results 1 and 2 are the values of IDOK and IDCANCEL. Enter and Escape are consumed
    // whether or not a modal run is on, so the base class does not see them.
    if (m_modalRun) {
      m_modalResult = msg->wParam == VK_RETURN ? 1 : 2;
      m_modalRun = 0;
    }
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

// A panel that already has a window runs modally in place: messages are pumped until
// PreTranslateMessage clears m_modalRun on Enter or Escape. If the window is destroyed or the pump
// stops first, the result stays 0.
int CSizePanel::DoModal() {
  if (!m_hWnd) return CDialog::DoModal();
  m_modalRun = 1;
  m_modalResult = 0;
  while (m_modalRun && ::IsWindow(m_hWnd)) {
    if (!AfxPumpMessage()) break;
  }
  m_modalRun = 0;
  return m_modalResult;
}

// ---- Loading ------------------------------------------------------------------

bool CSizePanel::Rotated() const {
  if (!m_frame) return false;
  const int32_t rotation = m_frame->GetRotation();
  // Only a quarter turn exchanges width and height; at 0 and 180 degrees they stay as stored.
  return rotation == 90 || rotation == 270;
}

// A nonzero override forces 16 bits; at 0 the scanner's own depth decides.
bool CSizePanel::UsesSixteenBits() const { return m_depthOverride != 0 || GetScannerBitsPerChannel() == 16; }

// The panel keeps the pointer without owning the frame. Null is allowed: Reload then empties the
// values and the controls are disabled.
void CSizePanel::SetFrame(CFilmFrame* frame) {
  m_frame = frame;
  Reload(kSizeChangeNone);
}

void CSizePanel::ReloadResolutionList() {
  FillResolutionList();
  Reload(kSizeChangeNone);
}

// Copies the frame's state into the members and then into the controls. typingKind names the field
// to leave untouched, as its index + 1. Before the window exists only the members are filled.
void CSizePanel::Reload(int typingKind) {
  if (m_frame) {
    m_jobName = JobLabelOf(*m_frame);
    m_jobCategory = m_frame->GetNameFlag();
    const CScanArea& area = m_frame->GetFrameSetting().m_area;
    const GeometryRequest& g = area.Geometry();
    m_inputLock = g.inputLock ? 1 : 0;
    m_outputLock = g.outputLock ? 1 : 0;
    // The geometry counts units from 1, the panel from 0 with 0 for pixels and -1 for no frame.
    // BuildFrameSetting adds the 1 back.
    m_unit = int32_t(g.unit) - 1;
    m_text[kInRes].Format("%d", int(g.inputResolution));
    m_text[kOutRes].Format("%d", int(g.outputResolution));
    m_text[kMag].Format("%d", int(g.magnification));
    // Width and height follow the preview as the user sees it.
    const bool swap = Rotated();
    // With a stored input size of 36 by 24 and a rotation of 90, swap is true and m_size[0]
    // becomes 24 and m_size[1] 36. BuildFrameSetting undoes this with the same test, so the two
    // must change together.
    m_size[0] = g.inputSize[swap ? 1 : 0];
    m_size[1] = g.inputSize[swap ? 0 : 1];
    m_size[2] = g.outputSize[swap ? 1 : 0];
    m_size[3] = g.outputSize[swap ? 0 : 1];
    // Pixels are shown whole, the other units with two decimals: 35.996 appears as "36.00" while
    // m_size keeps 35.996.
    const char* format = m_unit == 0 ? "%.0lf" : "%.2lf";
    for (int i = 0; i < 4; ++i) m_text[kSizeFields[i]].Format(format, m_size[i]);
    m_dataSize = area.FormatDataSize(UsesSixteenBits() ? 16 : 0);
  } else {
    m_unit = -1;
    for (CString& text : m_text) text.Empty();
    m_dataSize.Empty();
  }
  if (!m_hWnd) return;
  // Must come before UpdateData, which writes m_summary to its control.
  UpdateSummaryLine();
  // Setting an edit's text raises its change notification at once. Without this flag OnFieldChange
  // would take the panel's own writes for typing and recalculate again from inside the reload.
  m_loading = 1;
  m_typingKind = typingKind;
  UpdateData(FALSE);
  m_typingKind = 0;
  m_loading = 0;
  UpdateEnabledStates();
  UpdateLockIcons();
}

void CSizePanel::FillResolutionList() {
  const ModelCapabilityWords& words = GetModelCapabilities().words;
  const FilmFormatCode format = GetCurrentFilmFormat();
  for (const ResolutionLists& lists : kResolutionLists) {
    if (words.resolutionClass[lists.resolutionClass - 1] != 1) continue;
    // Clearing a combo box clears its edit part too, so the callers follow with Reload, which puts
    // the resolution text back.
    m_inResCombo.ResetContent();
    for (int value : UsesSecondList(format) ? lists.second : lists.first) {
      CString entry;
      entry.Format("%d", value);
      m_inResCombo.AddString(entry.c_str());
    }
    return;
  }
  // A model of no known class keeps the list it had.
}

void CSizePanel::FillUnitList() {
  // Pixels are offered while they are the current unit or while both locks are open.
  const bool withPixel = m_unit == 0 || (!m_inputLock && !m_outputLock);
  // Refilled only when "pixel" comes or goes: every keystroke reloads.
  if (m_unitCombo.GetCount() != (withPixel ? 6 : 5)) {
    m_unitCombo.ResetContent();
    for (int i = withPixel ? 0 : 1; i < 6; ++i) m_unitCombo.AddString(SizeUnitName(i));
  }
  // Without the pixel entry the list starts at unit 1, so unit 2 sits at index 2 of six entries
  // but at index 1 of five. OnUnitChosen reverses this from the entry count.
  const int selection = m_unit < 0 ? -1 : (withPixel ? m_unit : m_unit - 1);
  if (m_unitCombo.GetCurSel() != selection) m_unitCombo.SetCurSel(selection);
}

void CSizePanel::UpdateSummaryLine() {
  // A panel without the summary line (the launcher's) builds none.
  const bool shown = m_frame && Child(IDC_SIZE_SUMMARY);
  m_summary = shown ? BuildScanSummary(m_frame->GetFilmType()) : CString();
}

void CSizePanel::UpdateEnabledStates() {
  // The panel's own enabled state counts as well, which is why OnEnable calls this method whenever
  // that state changes.
  const bool on = m_frame != nullptr && IsWindowEnabled();
  auto enable = [this](UINT id, bool state) {
    HWND child = Child(id);
    // Only a real change of state is passed on, since this runs at every reload and EnableWindow
    // repaints the control. An id the panel does not carry is skipped.
    if (child && (::IsWindowEnabled(child) != FALSE) != state) ::EnableWindow(child, state ? TRUE : FALSE);
  };
  FillUnitList();
  const bool pixel = m_unit == 0;
  enable(IDC_SIZE_SUMMARY, on);
  for (UINT id = IDC_SIZE_FIRST_LABEL; id <= IDC_SIZE_LAST_LABEL; ++id) enable(id, on);
  enable(IDC_SIZE_INPUT_RESOLUTION, on);
  enable(IDC_SIZE_APPLY_JOB, on);
  enable(IDC_SIZE_CHOOSE_JOB, on);
  enable(IDC_SIZE_REGISTER_JOB, on);
  enable(IDC_SIZE_OUTPUT_LOCK, on);
  enable(IDC_SIZE_JOB_NAME, on);
  enable(IDC_SIZE_DATA_SIZE, on);
  enable(IDC_SIZE_UNIT, on && !(pixel && m_outputLock));
  // In pixels the input resolution, the output lock and the unlocked output sizes stay usable, and
  // the fields from here to magnification are off. In the other units a lock turns off its own
  // width and height, and magnification goes off once both locks are set.
  enable(IDC_SIZE_OUTPUT_RESOLUTION, on && !pixel);
  enable(IDC_SIZE_INPUT_LOCK, on && !pixel);
  enable(IDC_SIZE_INPUT_WIDTH, on && !pixel && !m_inputLock);
  enable(IDC_SIZE_INPUT_HEIGHT, on && !pixel && !m_inputLock);
  enable(IDC_SIZE_MAGNIFICATION, on && !pixel && !(m_inputLock && m_outputLock));
  enable(IDC_SIZE_OUTPUT_WIDTH, on && !m_outputLock);
  enable(IDC_SIZE_OUTPUT_HEIGHT, on && !m_outputLock);
}

void CSizePanel::UpdateLockIcons() {
  auto show = [](CButton& box, HICON icon) {
    // An icon already shown is not set again, which saves a redraw at every reload.
    if (reinterpret_cast<HICON>(box.SendMessage(BM_GETIMAGE, IMAGE_ICON, 0)) != icon)
      box.SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  };
  show(m_inputLockBox, m_inputLock ? m_lockedIcon : m_freeIcon);
  show(m_outputLockBox, m_outputLock ? m_lockedIcon : m_freeIcon);
}

void CSizePanel::ResizeSummaryLine(int bottom) {
  HWND line = Child(IDC_SIZE_SUMMARY);
  if (!line) return;
  RECT rect;
  ::GetWindowRect(line, &rect);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
  // The line keeps its top left corner and width; its lower edge goes 50 pixels above bottom. With
  // its top at 300 and a bottom of 400 it ends at 350 and is 50 high. When no height would be left
  // it stays as it is.
  const int newBottom = bottom - 50;
  if (newBottom <= rect.top) return;
  ::SetWindowPos(line, nullptr, 0, 0, rect.right - rect.left, newBottom - rect.top, SWP_NOMOVE | SWP_NOZORDER);
}

void CSizePanel::OnEnable(BOOL) {
  if (m_hWnd) UpdateEnabledStates();
}

// ---- Recalculating ---------------------------------------------------------------

void CSizePanel::BuildFrameSetting(CFrameSetting& setting) {
  GeometryRequest& g = setting.m_area.Geometry();
  // The sizes go back into the stored, unrotated order, the inverse of what Reload does. Only
  // geometry fields are written, so the rest of the setting passes through unchanged.
  const bool swap = Rotated();
  g.axisSwap = swap ? 1 : 0;
  g.mode = 0;
  g.inputLock = uint8_t(m_inputLock ? 1 : 0);
  g.outputLock = uint8_t(m_outputLock ? 1 : 0);
  g.unit = uint16_t(m_unit + 1);
  // Saturated: the geometry rules hold a too large value at its limit.
  g.inputResolution = uint16_t(ParseSaturated(m_text[kInRes].c_str(), 0xFFFF));
  g.outputResolution = uint16_t(ParseSaturated(m_text[kOutRes].c_str(), 0xFFFF));
  g.magnification = uint16_t(ParseSaturated(m_text[kMag].c_str(), 0xFFFF));
  g.inputSize[swap ? 1 : 0] = m_size[0];
  g.inputSize[swap ? 0 : 1] = m_size[1];
  g.outputSize[swap ? 1 : 0] = m_size[2];
  g.outputSize[swap ? 0 : 1] = m_size[3];
}

// Reads the controls into the members and hands the frame a changed copy of its setting. No
// dependent value is worked out here; the callers that need it call SetGeometryMode afterwards.
// Without a window the members are used as they stand.
void CSizePanel::ApplyToFrame() {
  if (!m_frame) return;
  if (m_hWnd) {
    // A refused value has shown its prompt; what was read stays.
    UpdateData(TRUE);
    for (int i = 0; i < 4; ++i) {
      const int f = kSizeFields[i];
      // An unchanged text keeps the full-precision value it was loaded from.
      if (m_text[f] != m_lastLoaded[f]) m_size[i] = ParseSize(m_text[f]);
    }
  }
  CFrameSetting setting(m_frame->GetFrameSetting());
  BuildFrameSetting(setting);
  m_frame->SetScanGeometry(setting);
}

// kind tells the geometry which value the user changed. With commit the fields are reloaded
// whatever the result, the changed one included. Without it that field is spared, and a negative
// result leaves the whole panel as it was.
void CSizePanel::Recalculate(int kind, BOOL commit) {
  if (!m_frame) return;
  // Taken before ApplyToFrame, because the steps below can change the crop and its old place is
  // needed afterwards.
  const RECT oldCrop = m_frame->GetCropRect();
  ApplyToFrame();
  const int result = m_frame->GetFrameSetting().SetGeometryMode(kind, Rotated() ? 1 : 0);
  // While the user types, the field keeps what is typed even when the
  // geometry holds the value at a limit (the other fields show the held
  // result): replacing the text under the caret turns the next keystroke
  // into another number. Leaving the field or Enter commits and shows the
  // held value.
  if (commit) Reload(kSizeChangeNone);
  else if (result >= 0) Reload(kind);

  const RECT newCrop = m_frame->GetCropRect();
  if (std::memcmp(&oldCrop, &newCrop, sizeof oldCrop) != 0) {
    // The crop keeps its centre where it was, inside the preview.
    RECT moved = newCrop;
    // Half the change in width, which recentres a crop that kept its left edge. From 100 to 300
    // shrinking to 100 to 200 gives (300 + 100 - 200 - 100) / 2 = 50, so the crop moves to 150 to
    // 250 and its centre stays at 200.
    const LONG dx = (oldCrop.right + newCrop.left - newCrop.right - oldCrop.left) / 2;
    const LONG dy = (oldCrop.bottom + newCrop.top - newCrop.bottom - oldCrop.top) / 2;
    ::OffsetRect(&moved, dx, dy);
    const GeometryRequest& g = m_frame->GetFrameSetting().m_area.Geometry();
    // The preview extent is stored unrotated, so a quarter turn exchanges its two sides.
    const LONG width = Rotated() ? g.previewExtent[1] : g.previewExtent[0];
    const LONG height = Rotated() ? g.previewExtent[0] : g.previewExtent[1];
    // The crop is shifted, never resized. The right and bottom edges are handled last, so they win
    // when the crop is larger than the preview.
    if (moved.left < 0) ::OffsetRect(&moved, -moved.left, 0);
    if (moved.top < 0) ::OffsetRect(&moved, 0, -moved.top);
    if (moved.right > width) ::OffsetRect(&moved, width - moved.right, 0);
    if (moved.bottom > height) ::OffsetRect(&moved, 0, height - moved.bottom);
    if (std::memcmp(&moved, &newCrop, sizeof moved) != 0) m_frame->ApplyCropRectFromPreview(10, moved);
  }
  Notify(kSizeNotifyRecalculated);
}

void CSizePanel::Notify(UINT code) { SendNotifyToParent(this, code, reinterpret_cast<LPARAM>(this)); }

HWND CSizePanel::Child(UINT id) {
  // Looked up once: finding a child by its id asks the window server for
  // the list of children, and every keystroke reloads the panel.
  if (m_children.empty()) {
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
      m_children[UINT(::GetDlgCtrlID(child))] = child;
  }
  const auto found = m_children.find(id);
  return found == m_children.end() ? nullptr : found->second;
}

bool CSizePanel::IsOwnTextField(HWND window) const {
  if (!window) return false;
  char className[16] = "";
  ::GetClassNameA(window, className, sizeof className);
  if (lstrcmpiA(className, "Edit") != 0) return false;
  // An edit of the panel, or the edit part of one of its resolution lists.
  HWND parent = ::GetParent(window);
  return parent == m_hWnd || (parent && ::GetParent(parent) == m_hWnd);
}

CString CSizePanel::ControlText(UINT id) const { return GetDlgItemText(int(id)); }

// ---- Typing and choosing ------------------------------------------------------------

void CSizePanel::OnFieldChange(UINT id) {
  // Change notifications caused by the panel's own writes are dropped here.
  if (m_loading || !m_frame) return;
  const int field = FieldOfControl(id);
  if (field < 0) return;
  Recalculate(field + 1, FALSE);
}

void CSizePanel::OnFieldKillFocus(UINT id) { CommitField(id); }

// Runs when a field loses the focus and when Enter is pressed in it.
void CSizePanel::CommitField(UINT id) {
  if (m_loading || !m_frame) return;
  const int field = FieldOfControl(id);
  if (field < 0) return;
  // Must be read before Recalculate replaces the field's text. The comparison at the end allows
  // 0.005 because sizes show two decimals: a typed 1.234 shown as 1.23 stays silent, a typed 0
  // shown as 1 beeps.
  const CString typed = ControlText(id);
  // An unchanged text causes no recalculation and no notification, so merely tabbing through the
  // fields leaves the geometry alone.
  if (typed == m_lastLoaded[field]) {
    Reload(kSizeChangeNone);
    return;
  }
  Recalculate(field + 1, TRUE);
  // A value the geometry held at a limit (an output width of 0, a
  // resolution above the largest) is not taken silently.
  if (std::fabs(ParseSize(typed) - ParseSize(ControlText(id))) > 0.005) GetMessageSink().Beep(MB_ICONEXCLAMATION);
}

int CSizePanel::FieldOfWindow(HWND window) const {
  // Climbs to the panel's direct child, because the focus in a resolution list is on the edit
  // inside the combo box and only the combo box carries the field's id. A window outside the
  // panel, or null, gives -1.
  for (HWND w = window; w && w != m_hWnd; w = ::GetParent(w)) {
    if (::GetParent(w) != m_hWnd) continue;
    return FieldOfControl(UINT(::GetDlgCtrlID(w)));
  }
  return -1;
}

void CSizePanel::OnInputResolutionChosen() {
  if (!m_frame) return;
  const int index = m_inResCombo.GetCurSel();
  if (index < 0) return;
  m_inResCombo.GetLBText(index, m_text[kInRes]);
  // When the selection message arrives the edit part does not yet hold the chosen entry, while
  // ApplyToFrame reads the value from there. The text is therefore set by hand, with its change
  // notification suppressed.
  m_loading = 1;
  m_inResCombo.SetWindowText(m_text[kInRes].c_str());
  m_loading = 0;
  Recalculate(kSizeChangeInputResolution, TRUE);
  // Reloads once more shortly afterwards, when the list has finished with the choice and may have
  // put its own entry over the value shown.
  SetTimer(kInputListTimer, kListReloadMs, nullptr);
}

void CSizePanel::OnOutputResolutionChosen() {
  if (!m_frame) return;
  const int index = m_outResCombo.GetCurSel();
  if (index < 0) return;
  // The same steps as for the input resolution, with a timer of its own.
  m_outResCombo.GetLBText(index, m_text[kOutRes]);
  m_loading = 1;
  m_outResCombo.SetWindowText(m_text[kOutRes].c_str());
  m_loading = 0;
  Recalculate(kSizeChangeOutputResolution, TRUE);
  SetTimer(kOutputListTimer, kListReloadMs, nullptr);
}

void CSizePanel::OnTimer(UINT_PTR id) {
  if (id != kInputListTimer && id != kOutputListTimer) return;
  // Stopped at once, so each choice from a list leads to one late reload rather than a repeating
  // one.
  KillTimer(id);
  Reload(kSizeChangeNone);
}

void CSizePanel::OnUnitChosen() {
  if (!m_frame) return;
  const int selection = m_unitCombo.GetCurSel();
  if (selection < 0) return;
  // Five entries mean that pixels are missing, so index 0 is unit 1.
  const int newUnit = selection + (m_unitCombo.GetCount() < 6 ? 1 : 0);
  // Reads what was typed while m_unit is still the old unit, as BuildFrameSetting writes the unit
  // along with the sizes. Only then is the new unit set and the geometry recalculated for it.
  ApplyToFrame();
  m_unit = newUnit;
  CFrameSetting setting(m_frame->GetFrameSetting());
  BuildFrameSetting(setting);
  m_frame->SetScanGeometry(setting);
  m_frame->GetFrameSetting().SetGeometryMode(kSizeChangeUnit, Rotated() ? 1 : 0);
  Reload(kSizeChangeNone);
  Notify(kSizeNotifyRecalculated);
}

void CSizePanel::OnLockClicked(UINT) {
  if (!m_frame) return;
  // Also brings the clicked box's new state into m_inputLock and m_outputLock, which the two
  // updates below depend on.
  ApplyToFrame();
  // The locks are taken as the geometry of the unchanged values: nothing to
  // recompute, only the fields' states follow.
  UpdateEnabledStates();
  UpdateLockIcons();
  Notify(kSizeNotifyRecalculated);
  Notify(kSizeNotifyLockChanged);
}

// ---- Jobs ------------------------------------------------------------------------------

std::vector<int> CSizePanel::SelectedFrames() {
  // A copy of the selection, so that the loops that notify the parent between frames keep to the
  // list they started with. It is empty without the main window's services.
  std::vector<int> frames;
  CDWordArray selected;
  if (CMainWindowServices* main = GetMainWindowServices()) main->GetSelectedThumbnails(selected);
  for (INT_PTR i = 0; i < selected.GetSize(); ++i) frames.push_back(int(selected[i]));
  return frames;
}

void CSizePanel::ResetForNewFilm() {
  if (CMainWindowServices* main = GetMainWindowServices()) main->ResetForNewFilm();
}

void CSizePanel::RegisterJob() {
  if (!m_frame) return;
  CIndexWindowDisabler indexDisabled;
  UpdateData(TRUE);
  // A frame without a Job carries the "none" text as its name; the dialog then starts from the
  // default name instead.
  CString name = m_jobName == LoadProgramText(IDS_JOB_NONE) ? LoadProgramText(IDS_JOB_DEFAULT_NAME) : m_jobName;
  CString category = GetJobCategoryDisplayName(m_jobCategory);
  CJobRegistryDlg dialog(this, category, m_frame->GetFilmFormat(), name);
  if (dialog.DoModal() != IDOK) return;
  m_jobCategory = dialog.CategoryIndex();
  m_jobName = name;
  // The area saved next is taken from the frame, not from the controls, so the frame must have the
  // panel's values first.
  ApplyToFrame();
  SaveScanJob(m_frame->GetFilmFormat(), category.c_str(), name.c_str(), m_frame->GetFrameSetting().m_area,
              Rotated() ? 1 : 0);
  m_frame->SetNameAndFlag(m_jobCategory, name.c_str());
  Reload(kSizeChangeNone);
  Notify(kSizeNotifyRecalculated);
}

BOOL CSizePanel::ChooseJob() {
  if (!m_frame) return FALSE;
  CIndexWindowDisabler indexDisabled;
  const FilmFormatCode format = m_frame->GetFilmFormat();
  CJobSelectionDlg dialog(this, format, m_frame->GetGlassOption(), m_frame->GetFilmType(), m_jobCategory, m_jobName,
                          UsesSixteenBits() ? 16 : 0);
  if (dialog.DoModal() != IDOK) return FALSE;
  // True here abandons the choice: the film is reset and FALSE returned before any frame or the
  // panel's own Job name is touched.
  if (UpdateHolderFrameCounts()) {
    ResetForNewFilm();
    return FALSE;
  }
  m_jobCategory = dialog.CategoryIndex();
  m_jobName = dialog.JobName();
  const CScanArea& jobArea = dialog.JobArea();
  RecomputeAllFrameGeometry();
  for (int index : SelectedFrames()) {
    CFilmFrame* frame = GetFilmFrame(format, index);
    // The Job's area must be in place before ComputeOutputGeometry, which works on the frame's
    // setting. With nothing selected the loop does not run and the method still returns TRUE.
    frame->GetFrameSetting().m_area.CopyFrom(jobArea);
    frame->GetFrameSetting().ComputeOutputGeometry();
    frame->SetNameAndFlag(m_jobCategory, m_jobName.c_str());
    Reload(kSizeChangeNone);
    Notify(kSizeNotifyJobApplied);
  }
  return TRUE;
}

void CSizePanel::ApplyJobToSelection() {
  if (!m_frame) return;
  const int32_t category = m_frame->GetNameFlag();
  // Copied rather than read through m_frame in the loop, because m_frame may itself be among the
  // selected frames being changed.
  const CString name = m_frame->GetName();
  const FilmFormatCode format = m_frame->GetFilmFormat();
  for (int index : SelectedFrames()) {
    CFilmFrame* frame = GetFilmFrame(format, index);
    // The frames receive only the name and category of the current one. Their orientation is set
    // to zero and their area comes from RefreshAreaFromScanner, not from m_frame.
    frame->SetOrientation(0, 0, 0);
    frame->SetNameAndFlag(category, name.c_str());
    frame->RefreshAreaFromScanner();
    Reload(kSizeChangeNone);
    Notify(kSizeNotifyJobAppliedToSelection);
  }
}
