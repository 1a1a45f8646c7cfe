/*
 * Runs the dialog that takes a category and name for registering a scan job and the dialog that
 * chooses a stored job. The first stores nothing itself: it checks the name and hands both strings
 * back through the caller's references. In the second, a new category refills the list, and
 * ShowDetails then applies the selected job to m_area and formats the detail texts from it. The
 * sort order lives in a process-wide variable and so carries over to the next dialog. Window
 * positions go to the preferences, or to a replacement store when one is set.
 */
#include "JobDialogs.h"

#include "CWinApp.h"
#include "Collections.h"
#include "ControlSupport.h"
#include "DataExchange.h"
#include "MainWindowServices.h"
#include "PathUtilities.h"
#include "Preferences.h"
#include "ScanJobStore.h"

namespace {

// The detail texts of the selection dialog in the order of its members.
constexpr UINT kDetailIds[11] = {IDC_JOB_INPUT_RESOLUTION, IDC_JOB_OUTPUT_RESOLUTION, IDC_JOB_INPUT_WIDTH,
                                  IDC_JOB_INPUT_HEIGHT,     IDC_JOB_MAGNIFICATION,     IDC_JOB_OUTPUT_WIDTH,
                                  IDC_JOB_OUTPUT_HEIGHT,    IDC_JOB_UNIT,              IDC_JOB_IMAGE_SIZE,
                                  IDC_JOB_DATE,             IDC_JOB_TIME};
// These values index m_details and must keep the order of kDetailIds: kUnit is 7, and
// kDetailIds[7] is IDC_JOB_UNIT.
enum Detail { kInRes, kOutRes, kInW, kInH, kMag, kOutW, kOutH, kUnit, kImageSize, kDate, kTime };

// Process-wide: the order of the selection list (0 name, 1 date).
int g_jobListOrder = 0;

}  // namespace

CString LoadProgramText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// The index counts from 0, while the geometry's unit counts from 1, so callers subtract 1 first.
// Outside 0 to 5 the result is null and must be tested.
const char* SizeUnitName(int index) {
  static const char* const kUnitNames[] = {"pixel", "mm", "cm", "inch", "pica", "point"};
  return index >= 0 && index < 6 ? kUnitNames[index] : nullptr;
}

namespace {
// Not owned: the store must stay valid as long as it is set. Null means that the preferences are
// used.
const RememberedRectStore* g_rectStore = nullptr;
}  // namespace

void SetRememberedRectStore(const RememberedRectStore* store) { g_rectStore = store; }

void RestoreRememberedRect(CWnd* window, int which) {
  if (g_rectStore) {
    int32_t valid = 0;
    const RECT rect = g_rectStore->read(which, &valid);
    RestoreWindowPlacement(window, rect, valid);
    return;
  }
  const CPreferences& p = GetPreferences();
  RestoreWindowPlacement(window, ReadWindowRect(p, which), p.Word(WindowRectValidWord(which)));
}

// Needs the window to exist still, so the dialogs call it from OnOK and OnCancel and not after
// they have closed.
void RememberWindowRect(CWnd* window, int which) {
  RECT rect{};
  int32_t valid = 0;
  GetWindowPlacementRect(window, &rect, &valid);
  if (g_rectStore) g_rectStore->write(which, rect, valid);
  else WriteWindowRect(GetPreferences(), which, rect, valid);
}

// ---- Registering -------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CJobRegistryDlg, CDialog)
  ON_EN_CHANGE(IDC_JOB_REGISTRY_NAME, OnNameChange)
END_MESSAGE_MAP()

CJobRegistryDlg::CJobRegistryDlg(CWnd* parent, CString& category, FilmFormatCode format, CString& name)
    : CDialog(IDD, parent), m_callerCategory(category), m_callerName(name), m_format(format), m_name(name) {}

BOOL CJobRegistryDlg::OnInitDialog() {
  CStringArray names;
  GetJobCategoryDisplayNames(names);
  m_category = -1;
  for (INT_PTR i = 0; i < names.GetSize(); ++i) {
    SendDlgItemMessage(IDC_JOB_REGISTRY_CATEGORY, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i].c_str()));
    // The first entry equal to the caller's category wins; when none matches, the first category
    // is taken below.
    if (m_category < 0 && names[i] == m_callerCategory) m_category = int(i);
  }
  if (m_category < 0) m_category = 0;
  // The base call selects the entry m_category in the combo box, so the entries have to be added
  // and the index settled before it.
  CDialog::OnInitDialog();
  OnNameChange();
  HWND edit = GetDlgItemHandle(IDC_JOB_REGISTRY_NAME);
  ::SetFocus(edit);
  ::SendMessageA(edit, EM_SETSEL, 0, -1);
  ::SendMessageA(edit, EM_SCROLLCARET, 0, 0);
  RestoreRememberedRect(this, kWindowJobRegistryDialog);
  return FALSE;
}

void CJobRegistryDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_CBIndex(dx, IDC_JOB_REGISTRY_CATEGORY, m_category);
  DDX_Text(dx, IDC_JOB_REGISTRY_NAME, m_name);
  DDV_MaxChars(dx, m_name, kMaxNameLength);
}

void CJobRegistryDlg::OnNameChange() {
  HWND name = GetDlgItemHandle(IDC_JOB_REGISTRY_NAME);
  EnableDlgItem(IDOK, name && ::GetWindowTextLengthA(name) > 0);
}

// The position is remembered even when the name is then refused. A refusal or a declined
// replacement returns with the dialog open and the caller's strings unchanged.
void CJobRegistryDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  RememberRect();
  if (HasInvalidFileNameChar(m_name)) {
    AfxMessageBox(kTextInvalidJobName, MB_OK);
    return;
  }
  const CString folder = GetJobCategoryFolderName(m_category);
  if (FindJobByName(m_format, folder, m_name) && AfxMessageBox(kTextReplaceExisting, MB_OKCANCEL) == IDCANCEL)
    return;
  // The category goes back as its folder name, which need not be the text shown in the combo box.
  m_callerCategory = folder;
  m_callerName = m_name;
  EndDialog(IDOK);
}

void CJobRegistryDlg::OnCancel() {
  RememberRect();
  CDialog::OnCancel();
}

void CJobRegistryDlg::RememberRect() { RememberWindowRect(this, kWindowJobRegistryDialog); }

// ---- Choosing ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CJobSelectionDlg, CDialog)
  ON_CBN_SELCHANGE(IDC_JOB_SELECTION_CATEGORY, OnCategoryChanged)
  ON_LBN_SELCHANGE(IDC_JOB_SELECTION_LIST, OnJobSelected)
  ON_LBN_DBLCLK(IDC_JOB_SELECTION_LIST, OnJobDoubleClicked)
  ON_BN_CLICKED(IDC_JOB_ORDER_NAME, OnOrderClicked)
  ON_BN_CLICKED(IDC_JOB_ORDER_DATE, OnOrderClicked)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CJobSelectionDlg::CJobSelectionDlg(CWnd* parent, FilmFormatCode format, int32_t glassOption, FilmTypeCode filmType,
                                   int category, const CString& jobName, int colourFlag,
                                   const FramePreferenceWords& program)
    : CDialog(IDD, parent),
      m_format(format),
      m_colourFlag(colourFlag),
      m_program(&program),
      m_area(format, glassOption, filmType),
      m_category(category),
      m_preselectCategory(category),
      m_jobName(jobName) {}

int CJobSelectionDlg::RememberedOrder() { return g_jobListOrder; }
void CJobSelectionDlg::SetRememberedOrder(int order) { g_jobListOrder = order; }

BOOL CJobSelectionDlg::OnInitDialog() {
  if (CMainWindowServices* main = GetMainWindowServices()) main->SetJobDialogHints();
  m_list.SubclassWindow(GetDlgItemHandle(IDC_JOB_SELECTION_LIST));
  CStringArray names;
  GetJobCategoryDisplayNames(names);
  for (INT_PTR i = 0; i < names.GetSize(); ++i)
    SendDlgItemMessage(IDC_JOB_SELECTION_CATEGORY, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i].c_str()));
  // Has to come before the base call: DoDataExchange runs there and writes m_order back to
  // g_jobListOrder, which would otherwise lose the remembered order.
  m_order = g_jobListOrder;
  CDialog::OnInitDialog();
  // The order is set before the list is filled, because FillJobList adds the names just as
  // LoadJobList returns them.
  ApplyOrder();
  FillJobList();
  ShowDetails();
  RestoreRememberedRect(this, kWindowJobSelectionDialog);
  return TRUE;
}

void CJobSelectionDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_CBIndex(dx, IDC_JOB_SELECTION_CATEGORY, m_category);
  DDX_LBIndex(dx, IDC_JOB_SELECTION_LIST, m_listIndex);
  DDX_Radio(dx, IDC_JOB_ORDER_NAME, m_order);
  // With neither button checked DDX_Radio gives -1; the test keeps such a value out of the order
  // shared by later dialogs.
  if (m_order == 1 || m_order == 0) g_jobListOrder = m_order;
  if (!dx->m_bSaveAndValidate)
    for (int i = 0; i < 11; ++i) DDX_Text(dx, int(kDetailIds[i]), m_details[i]);
}

CString CJobSelectionDlg::CategoryFolder() const { return GetJobCategoryFolderName(m_category); }

void CJobSelectionDlg::ApplyOrder() {
  if (m_order == 1) SetJobListOrderByDate();
  else SetJobListOrderByName();
}

// Selects a job only in the category that m_jobName belongs to; in another category the list stays
// without a selection, and ShowDetails then disables OK.
void CJobSelectionDlg::FillJobList() {
  m_list.ResetContent();
  m_listIndex = -1;
  if (m_category < 0) return;
  CStringArray names;
  LoadJobList(m_format, CategoryFolder(), names, TRUE);
  for (INT_PTR i = 0; i < names.GetSize(); ++i) m_list.AddString(names[i]);
  if (m_category == m_preselectCategory) {
    m_listIndex = m_list.FindStringExact(-1, m_jobName);
    // FindStringExact ignores letter case; the Job is the one of exactly that name.
    if (m_listIndex >= 0 && m_list.GetText(m_listIndex) != m_jobName) m_listIndex = -1;
    m_list.SetCurSel(m_listIndex);
  }
}

void CJobSelectionDlg::ShowDetails() {
  // Read from the list itself, as the UpdateData at the end sets the selection from m_listIndex
  // and would undo the user's choice with an old value.
  m_listIndex = m_list.GetCurSel();
  if (m_listIndex < 0) {
    for (int i = 0; i < 11; ++i)
      if (i != kUnit) m_details[i].Empty();
    EnableDlgItem(IDOK, FALSE);
  } else {
    // Remembers the job with its category, so a look into another category loses nothing: a job
    // chosen in category 2 is selected again when the user goes to 3 and back to 2.
    m_preselectCategory = m_category;
    m_jobName = m_list.GetText(m_listIndex);
    ApplyJobToScanArea(m_format, CategoryFolder(), m_jobName, m_area, *m_program);
    GetJobFileTime(m_format, CategoryFolder(), m_jobName, m_details[kDate], m_details[kTime]);
    const GeometryRequest& g = m_area.Geometry();
    m_details[kInRes].Format("%d", int(g.inputResolution));
    m_details[kOutRes].Format("%d", int(g.outputResolution));
    m_details[kMag].Format("%d", int(g.magnification));
    // Unit 1 is the pixel and gets no decimals: 1200 is shown as "1200", while 25.4 in unit 2 (mm)
    // becomes "25.40".
    const char* format = g.unit == 1 ? "%3.0f" : "%3.2f";
    m_details[kInW].Format(format, g.inputSize[0]);
    m_details[kInH].Format(format, g.inputSize[1]);
    m_details[kOutW].Format(format, g.outputSize[0]);
    m_details[kOutH].Format(format, g.outputSize[1]);
    m_details[kImageSize] = m_area.FormatDataSize(m_colourFlag);
    // A unit without a name leaves the former text in place, as does an empty selection above.
    if (const char* unit = SizeUnitName(int(g.unit) - 1)) m_details[kUnit] = unit;
    EnableDlgItem(IDOK, TRUE);
  }
  UpdateData(FALSE);
}

void CJobSelectionDlg::OnCategoryChanged() {
  // Fetches the new m_category first; FillJobList and ShowDetails both work from the member.
  UpdateData(TRUE);
  FillJobList();
  ShowDetails();
}

void CJobSelectionDlg::OnJobSelected() {
  UpdateData(TRUE);
  ShowDetails();
}

void CJobSelectionDlg::OnOrderClicked() {
  const int selected = m_list.GetCurSel();
  // The job is kept by name because its index changes with the order: the fifth by name may be the
  // first by date. The details need no refresh, since the same job is selected again.
  const CString remembered = selected >= 0 ? m_list.GetText(selected) : CString();
  UpdateData(TRUE);
  ApplyOrder();
  FillJobList();
  int index = -1;
  for (int i = 0, n = m_list.GetCount(); i < n && index < 0; ++i)
    if (m_list.GetText(i) == remembered) index = i;
  // Replaces whatever FillJobList has selected; without a match the index is -1 and clears the
  // selection.
  m_list.SetCurSel(index);
  m_listIndex = index;
}

BOOL CJobSelectionDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE) {
    DeleteSelectedJob();
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

void CJobSelectionDlg::DeleteSelectedJob() {
  const int selected = m_list.GetCurSel();
  if (selected < 0 || m_category < 0) return;
  const CString name = m_list.GetText(selected);
  if (name.IsEmpty()) return;
  if (!DeleteScanJob(m_format, CategoryFolder(), name)) return;
  FillJobList();
  // FillJobList may have selected an entry again, so the selection is cleared before ShowDetails
  // empties the texts and disables OK.
  m_list.SetCurSel(-1);
  ShowDetails();
  // The deletion stays done however the dialog ends, and from here on the Cancel button carries
  // the text kTextClose.
  SetDlgItemText(IDCANCEL, LoadProgramText(kTextClose));
}

void CJobSelectionDlg::OnOK() {
  UpdateData(TRUE);
  // The list may be empty or without a selection. Otherwise m_category, m_jobName and m_area
  // already describe the job, set by the last ShowDetails.
  if (m_list.GetCurSel() < 0) return;
  RememberRect();
  EndDialog(IDOK);
}

void CJobSelectionDlg::OnCancel() {
  RememberRect();
  CDialog::OnCancel();
}

void CJobSelectionDlg::OnDestroy() {
  // Counterpart of SetJobDialogHints in OnInitDialog; placed here it runs whether the dialog ended
  // with OK or Cancel.
  if (CMainWindowServices* main = GetMainWindowServices()) main->ClearDialogButtonHints();
  CDialog::OnDestroy();
}

void CJobSelectionDlg::RememberRect() { RememberWindowRect(this, kWindowJobSelectionDialog); }
