/*
 * Runs the window of frame thumbnails. A gallery holds one item per frame, drawn through callbacks
 * that look the frame up by item index, so the gallery and the frame list must stay in the same
 * order. Selection changes go first to the film format's current frame, then to the buttons, and
 * then to a host, which is the main window unless SetIndexPageHost has set another. Saving first
 * makes sure that a cached thumbnail exists for each frame, then writes a temporary file that
 * takes the target's name only at the end.
 */
#include "IndexPage.h"

#include <algorithm>

#include "CFile.h"
#include "CFileDialog.h"
#include "CWinApp.h"
#include "ControlSupport.h"
#include "DataExchange.h"
#include "Dib.h"
#include "ExportProgressDlgs.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "IndexWindowDisabler.h"
#include "PathUtilities.h"
#include "Preferences.h"
#include "QS_Varo88_2_res.h"
#include "QSDlog.h"
#include "ScannerBase.h"
#include "ScanProgressDlgs.h"
#include "ScannerMessages.h"
#include "WindowHelpers.h"

// PrepareClose writes this and OnInitDialog reads it back; a click on the fit button alone does
// not change it.
int32_t IndexFitToWindowState = 0;

namespace {

// Controls of the window's template.
enum : int {
  kFlipH = IDC_INDEX_FLIP_H,
  kFlipV = IDC_INDEX_FLIP_V,
  kRotateL = IDC_INDEX_ROTATE_L,
  kRotateR = IDC_INDEX_ROTATE_R,
  kFit = IDC_INDEX_FIT,
  kHidden2275 = IDC_INDEX_HIDDEN_2275,
  kReverse = IDC_INDEX_REVERSE,
  kHidden2177 = IDC_INDEX_HIDDEN_2177,
  kHidden2176 = IDC_INDEX_HIDDEN_2176,
  kPlaceHolder = IDC_INDEX_GALLERY_PLACE,
  kSave = IDC_INDEX_SAVE,
  kGallery = 2160,
};

constexpr UINT kIndexFilter = 9144;  // "BMP file (*.BMP)|*.BMP|JPEG file (*.JPG)|*.JPG||"
constexpr UINT kIndexFileNotCreated = 9096;
// Both limits are for the whole window, borders included, because ptMinTrackSize counts them.
constexpr int kMinTrackWidth = 128;
constexpr int kMinTrackHeight = 74;
constexpr int kEdgeGap = 4;
// The cell used while the fit button is off; ApplyFitState puts it back when the button is
// released.
constexpr RECT kDefaultCell = {0, 0, 120, 120};

// Icons of the buttons; the fit button's and 2177's are drawn when the
// artwork has them.
struct ButtonIcon {
  int id;
  UINT icon;
};
constexpr ButtonIcon kButtonIcons[] = {
    {kSave, 4054},    {kReverse, 4049},   {kFit, 4064},       {kFlipH, 4031},      {kFlipV, 4032},
    {kRotateL, 4051}, {kRotateR, 4052},   {kHidden2275, 4053}, {kHidden2176, 4026}, {kHidden2177, 4027},
};

// The buttons that act on the selection (never shown: kept for the state
// the other windows read).
constexpr int kSelectionButtons[] = {kFlipH, kFlipV, kRotateL, kRotateR, kHidden2177};

// The main window's answers; none while there is no main window.
class CMainWindowHost : public CIndexPageHost {
public:
  void ShowFrameOnVisiblePage(int index) override {
    if (CQSDlog* main = GetMainWindow()) main->ShowFrameOnVisiblePage(index);
  }
  void PrescanAndShowFrame(int index) override {
    if (CQSDlog* main = GetMainWindow()) main->PrescanAndShowFrame(index);
  }
  void ResetVisiblePage() override {
    if (CQSDlog* main = GetMainWindow()) main->ResetVisiblePage();
  }
  void ResetForNewFilm() override {
    if (CQSDlog* main = GetMainWindow()) main->ResetForNewFilm();
  }
  // Stands in for a click on the flow button. The message is sent, not posted, so the main window
  // has handled it before this returns; SaveIndexAs checks the thumbnail cache right afterwards.
  void RunIndexScan() override {
    CQSDlog* main = GetMainWindow();
    if (!main || !main->m_hWnd) return;
    HWND button = ::GetDlgItem(main->m_hWnd, IDC_FLOW_INDEX);
    ::SendMessageA(main->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_FLOW_INDEX, STN_CLICKED), LPARAM(button));
  }
  void SendFrameChanged() override {
    CQSDlog* main = GetMainWindow();
    if (main && main->m_hWnd) ::SendMessageA(main->m_hWnd, WM_COMMAND, kCmdFrameChanged, 0);
  }
  int IndexScanFrame() override {
    CIndexScanProgressDlg* running = CIndexScanProgressDlg::Running();
    return running ? running->GetScannedFrameIndex() : -1;
  }
};

// Not owned here: whoever sets a host must keep it alive until another, or null, is set.
CIndexPageHost* g_indexPageHost = nullptr;

// A file beside the target, in its folder, that the target does not yet
// name; empty when none can be made there.
CString MakeSiblingTempFile(const char* path) {
  CString folder(path);
  const int slash = folder.ReverseFind('\\');
  folder = slash >= 0 ? folder.Left(slash + 1) : CString(".\\");
  char temp[MAX_PATH] = "";
  // With 0 as its number, GetTempFileName also creates the empty file, which reserves the name.
  // The caller therefore has to move or delete it.
  if (!::GetTempFileNameA(folder.c_str(), "Idx", 0, temp)) return CString();
  return CString(temp);
}

}  // namespace

CIndexPageHost& MainWindowIndexHost() {
  // Built on the first call, so it does not depend on the order in which static objects are set
  // up.
  static CMainWindowHost host;
  return host;
}
void SetIndexPageHost(CIndexPageHost* host) { g_indexPageHost = host; }
CIndexPageHost& GetIndexPageHost() { return g_indexPageHost ? *g_indexPageHost : MainWindowIndexHost(); }

std::unique_ptr<CIndexWindow> MakeQSIndexPage() { return std::make_unique<CQSIndexPage>(); }

BEGIN_MESSAGE_MAP(CQSIndexPage, CDialog)
  ON_WM_SIZE()
  ON_WM_SHOWWINDOW()
  ON_WM_PAINT()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_GETMINMAXINFO()
  ON_NOTIFY(CGalleryCtrl::kNotifySelectionChanged, kGallery, OnGallerySelectionChanged)
  ON_NOTIFY(CGalleryCtrl::kNotifyDoubleClick, kGallery, OnGalleryDoubleClick)
  ON_BN_CLICKED(kSave, OnSaveButton)
  ON_BN_CLICKED(kReverse, OnReverseButton)
  ON_BN_CLICKED(kFit, OnFitButton)
  ON_BN_CLICKED(kFlipH, OnNothing)
  ON_BN_CLICKED(kFlipV, OnNothing)
  ON_BN_CLICKED(kRotateL, OnNothing)
  ON_BN_CLICKED(kRotateR, OnNothing)
  ON_COMMAND(kCmdSelectAll, OnSelectAllCommand)
  ON_COMMAND(kCmdRebuildFrameList, OnRebuildFrameListCommand)
  ON_COMMAND(kCmdDelete, OnDeleteKey)
  ON_COMMAND(kCmdIndexScanProgress, OnIndexScanProgressCommand)
  ON_UPDATE_COMMAND_UI(kCmdSelectAll, OnUpdateWhileVisible)
  ON_UPDATE_COMMAND_UI(kCmdRebuildFrameList, OnUpdateWhileVisible)
  ON_UPDATE_COMMAND_UI(kCmdDelete, OnUpdateEnable)
  ON_UPDATE_COMMAND_UI(kCmdIndexScanProgress, OnUpdateEnable)
END_MESSAGE_MAP()

CQSIndexPage::CQSIndexPage() : CDialog(IDD_INDEX_WINDOW, nullptr) {}

// The window has to go while this object is still a CQSIndexPage. Once the base destructor runs,
// virtual calls no longer reach this class, and OnDestroy would not store the window's position.
CQSIndexPage::~CQSIndexPage() {
  if (m_hWnd) DestroyWindow();
}

bool CQSIndexPage::CreateWindowFor(CWnd* owner) {
  if (!Create(IDD_INDEX_WINDOW, owner)) return false;
  // OnInitDialog has already run inside Create, so the hidden window is filled and can answer
  // questions about the selection.
  ShowWindow(SW_HIDE);
  return true;
}

void CQSIndexPage::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kFlipH, m_flipH);
  DDX_Control(dx, kFlipV, m_flipV);
  DDX_Control(dx, kRotateL, m_rotateL);
  DDX_Control(dx, kRotateR, m_rotateR);
  DDX_Control(dx, kFit, m_fit);
  DDX_Control(dx, kHidden2275, m_hidden2275);
  DDX_Control(dx, kReverse, m_reverse);
  DDX_Control(dx, kHidden2177, m_hidden2177);
  DDX_Control(dx, kHidden2176, m_hidden2176);
  DDX_Control(dx, kPlaceHolder, m_placeHolder);
  DDX_Control(dx, kSave, m_save);
}

BOOL CQSIndexPage::OnInitDialog() {
  // Comes first because it binds the control members through DoDataExchange; m_fit and
  // m_placeHolder are used below.
  CDialog::OnInitDialog();
  // Shortcut keys pressed here are the main window's commands.
  CQSDlog* main = GetMainWindow();
  m_accelerators.Load(main && main->m_hWnd ? static_cast<CWnd*>(main) : this);
  m_fit.SetCheck(IndexFitToWindowState ? BST_CHECKED : BST_UNCHECKED);
  PlaceToolButtons();
  SetButtonIcons();

  CRect place;
  m_placeHolder.GetWindowRect(&place);
  ScreenToClient(&place);
  // The gallery sits one pixel inside the placeholder, the same inset that LayoutControls applies
  // on each resize.
  place.DeflateRect(1, 1);
  m_gallery.Create(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, place, this, kGallery);
  m_gallery.ModifyStyle(0, WS_CLIPCHILDREN);
  m_gallery.SetExtendedSelect(TRUE);
  m_gallery.SetReselectOnClick(TRUE);
  m_gallery.SetCellRectNoLayout(kDefaultCell);
  // Both callbacks ask for the current film format when they are called, not now, so they need not
  // be set again when the format changes. They must be in place before ReloadIndex adds its
  // callback items.
  m_gallery.SetItemCallbacks(
      [](int index, CDib& bitmap) { return LoadIndexThumbnail(GetCurrentFilmFormat(), index, bitmap, 0); },
      [](int index) { return GetFrameImageSize(GetCurrentFilmFormat(), index); });
  m_gallery.SetCaptionOutside(FALSE);
  m_gallery.SetCaptionPosition(1);
  m_gallery.SetClearOnEmptyClick(FALSE);

  LayoutControls();
  UpdateButtons();
  // Also selects frame 0 and makes it current, if the film format has frames.
  ReloadIndex();
  ApplyFitState();
  return TRUE;
}

void CQSIndexPage::PlaceToolButtons() {
  // Not initialized here: the call for the save button fills it, so that button has to be placed
  // before the others, which are lined up from it. LayoutControls later moves reverse and fit to
  // the right.
  RECT row;
  PlaceFrameButton(this, &row, kSave);
  for (int id : {kHidden2275, kHidden2176, kReverse, kFit}) PlaceFrameButtonAfter(this, &row, 0, id);
}

void CQSIndexPage::SetButtonIcons() {
  // Without an application object the buttons simply keep their template look.
  if (!AfxGetApp()) return;
  // Loaded once per process, as the main window's buttons are.
  for (const ButtonIcon& button : kButtonIcons) {
    // An icon that cannot be loaded is skipped and its button stays as it is.
    if (HICON icon = LoadKeptIcon(button.icon, ::GetSystemMetrics(SM_CXICON)))
      SendDlgItemMessage(button.id, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  }
}

void CQSIndexPage::LayoutControls() {
  // WM_SIZE can arrive while the dialog is still being created, before the controls are bound.
  if (!m_placeHolder.m_hWnd) return;
  CRect client, place;
  GetClientRect(&client);
  m_placeHolder.GetWindowRect(&place);
  ScreenToClient(&place);
  place.left = client.left;
  place.right = client.right;
  // In a window shorter than the button row the placeholder gets height 0 rather than a negative
  // one.
  place.bottom = std::max<LONG>(client.bottom, place.top);
  m_placeHolder.MoveWindow(place, FALSE);
  if (m_gallery.m_hWnd) {
    CRect inside = place;
    inside.DeflateRect(1, 1);
    m_gallery.MoveWindow(inside, TRUE);
  }
  // The fit and reverse buttons at the right edge, unless that would run
  // them into the save button.
  CRect save, fit, reverse;
  m_save.GetWindowRect(&save);
  ScreenToClient(&save);
  m_fit.GetWindowRect(&fit);
  ScreenToClient(&fit);
  m_reverse.GetWindowRect(&reverse);
  ScreenToClient(&reverse);
  const int fitWidth = fit.Width(), reverseWidth = reverse.Width();
  // With a client width of 400 and both buttons 24 wide, fit starts at 400 - 4 - 24 = 372 and
  // reverse at 348. With a width of 100 and the save button ending at 60, they would start at 72
  // and 48; as 48 is less than 60, reverse moves to 60 and fit to 84.
  int fitLeft = client.right - kEdgeGap - fitWidth;
  int reverseLeft = fitLeft - reverseWidth;
  if (reverseLeft < save.right) {
    reverseLeft = save.right;
    fitLeft = reverseLeft + reverseWidth;
  }
  m_reverse.SetWindowPos(nullptr, reverseLeft, reverse.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_fit.SetWindowPos(nullptr, fitLeft, fit.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The edge that OnPaint draws follows the placeholder, so the old one has to be erased.
  Invalidate(TRUE);
}

void CQSIndexPage::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // A minimized window has no useful client area, and a layout would squeeze the gallery to
  // nothing.
  if (type != SIZE_MINIMIZED) LayoutControls();
}

void CQSIndexPage::OnGetMinMaxInfo(MINMAXINFO* info) {
  info->ptMinTrackSize.x = kMinTrackWidth;
  info->ptMinTrackSize.y = kMinTrackHeight;
}

void CQSIndexPage::OnPaint() {
  // Built before the early return on purpose: its constructor and destructor validate the painted
  // area, and without that Windows would keep sending WM_PAINT.
  CPaintDC dc(this);
  if (!m_placeHolder.m_hWnd) return;
  CRect frame;
  m_placeHolder.GetWindowRect(&frame);
  ScreenToClient(&frame);
  frame.InflateRect(1, 1);
  dc.Draw3dRect(&frame, RGB(0, 0, 0), RGB(255, 255, 255));
}

void CQSIndexPage::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (!show) {
    // The current frame follows the selection even when the window is being hidden; with nothing
    // selected it stays as it was.
    MakeFirstSelectedCurrent();
    return;
  }
  LayoutControls();
  RelayoutGallery();
}

// Closing only hides the window. The gallery and its selection live on, and the main window can
// still ask which frames are selected.
void CQSIndexPage::OnClose() { ShowWindow(SW_HIDE); }

// The position is read and stored before the base handler, while the window still exists.
void CQSIndexPage::OnDestroy() {
  RECT rect;
  int32_t valid = 1;
  GetWindowPlacementRect(this, &rect, &valid);
  WriteWindowRect(GetPreferences(), kWindowIndex, rect, valid);
  CDialog::OnDestroy();
}

BOOL CQSIndexPage::PreTranslateMessage(MSG* msg) {
  if (m_accelerators.Translate(msg)) return TRUE;
  // Enter and Escape are the gallery's and the edits' own, never the
  // dialog's: the window does not close from the keyboard.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    ::TranslateMessage(msg);
    ::DispatchMessageA(msg);
    // The message was already dispatched above; TRUE keeps the message loop from dispatching it a
    // second time.
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

void CQSIndexPage::OnUpdateWhileVisible(CCmdUI* ui) { ui->Enable(IsWindowVisible()); }
// Enabled even while the window is hidden, because the handlers decide for themselves: OnDeleteKey
// by the focus, OnIndexScanProgress by the scanned frame.
void CQSIndexPage::OnUpdateEnable(CCmdUI* ui) { ui->Enable(TRUE); }

// ---- The main window's view ----

bool CQSIndexPage::HandleCommand(UINT id) {
  // True means that the command belongs to this window, even if its handler found nothing to do.
  // Delete is not taken here and reaches OnDeleteKey only through the message map.
  if (!m_hWnd) return false;
  switch (id) {
    case kCmdSelectAll: OnSelectAllCommand(); return true;
    case kCmdRebuildFrameList: OnRebuildFrameListCommand(); return true;
    case kCmdIndexScanProgress: OnIndexScanProgress(); return true;
    default: return false;
  }
}

bool CQSIndexPage::HandleMouseWheel(UINT, short delta, POINT) {
  if (!m_gallery.m_hWnd) return false;
  m_gallery.ScrollByWheel(delta);
  return true;
}

// Counts gallery items, not the frame list, so a changed list shows up here only after
// ReloadIndex.
int CQSIndexPage::GetThumbnailCount() { return m_gallery.GetItemCount(); }
int CQSIndexPage::GetSelectedCount() { return m_gallery.GetSelectedCount(); }
int CQSIndexPage::GetFirstSelected() { return m_gallery.GetFirstSelected(); }
bool CQSIndexPage::IsFrameSelected(int index) { return m_gallery.IsItemSelected(index) != FALSE; }

bool CQSIndexPage::PrepareClose() {
  // Has to run while the window exists, since IsFitChecked answers false without one.
  IndexFitToWindowState = IsFitChecked() ? 1 : 0;
  return true;
}

bool CQSIndexPage::IsFitChecked() const {
  return m_hWnd && ::IsDlgButtonChecked(m_hWnd, kFit) == BST_CHECKED;
}

void CQSIndexPage::ReloadIndex() {
  m_gallery.ResetContent();
  {
    // Held only while the list is read and released before the layout and the selection. Without a
    // frame list the gallery just stays empty.
    FilmHolderLock lock;
    if (FilmFrameList* frames = GetFrameList(GetCurrentFilmFormat())) {
      // Items are added in list order, so item i stands for frame i; the callbacks and
      // SelectCurrentFrame depend on that.
      for (const auto& frame : *frames) m_gallery.AddCallbackItem(frame->FormatFrameNumber().c_str(), FALSE);
    }
  }
  // One layout for the whole list: laid out after each frame, the scroll
  // bar's range changed, and was drawn, once per frame.
  m_gallery.Relayout(TRUE);
  SelectFrame(0);
}

int CQSIndexPage::SelectFrame(int index) {
  m_gallery.SelectAll(FALSE);
  const int count = m_gallery.GetItemCount();
  // With 36 frames, index 40 selects frame 0 and returns 0. An empty gallery also returns 0, so
  // the result alone does not prove that a frame was selected.
  if (index < 0 || index >= count) index = 0;
  if (count > 0) {
    m_gallery.SetItemSelected(index, TRUE);
    // The next Shift selection then starts at this frame, not at the one clicked before.
    m_gallery.m_shiftAnchor = index;
    m_gallery.m_shiftEnd = index;
  }
  MakeFirstSelectedCurrent();
  UpdateButtons();
  if (m_gallery.m_hWnd) m_gallery.Invalidate(FALSE);
  return index;
}

void CQSIndexPage::MakeFirstSelectedCurrent() {
  const int first = m_gallery.GetFirstSelected();
  // The lowest selected index becomes the current frame; an empty selection leaves the current
  // frame alone.
  if (first >= 0) SelectCurrentFrame(GetCurrentFilmFormat(), first);
}

// Sets each state afresh from the gallery and the frame list, so it can be called at any time
// after a change. The reverse button's check mark comes from the frame list, not from the last
// click.
void CQSIndexPage::UpdateButtons() {
  if (!m_hWnd) return;
  const BOOL any = m_gallery.GetItemCount() > 0;
  const BOOL selected = m_gallery.GetSelectedCount() > 0;
  ::EnableWindow(::GetDlgItem(m_hWnd, kReverse), any);
  ::EnableWindow(::GetDlgItem(m_hWnd, kHidden2275), any);
  for (int id : kSelectionButtons) ::EnableWindow(::GetDlgItem(m_hWnd, id), selected);
  ::CheckDlgButton(m_hWnd, kReverse, IsFrameListReversed(GetCurrentFilmFormat()) ? BST_CHECKED : BST_UNCHECKED);
}

void CQSIndexPage::RelayoutGallery() {
  if (!m_gallery.m_hWnd) return;
  m_gallery.Relayout(TRUE);
  m_gallery.Invalidate(TRUE);
}

void CQSIndexPage::RestoreNaturalOrder() {
  const FilmFormatCode current = GetCurrentFilmFormat();
  // Each film format has its own reversed state, so the formats not on display are put back too.
  // The loop stops at the first slot without a format.
  for (int slot = 0; slot < kFormatSlotCount; ++slot) {
    const FilmFormatCode format = GetSlotFilmFormat(slot);
    if (format == kFormatNone) break;
    if (!IsFrameListReversed(format)) continue;
    ReverseFrameList(format);
    if (m_hWnd) ::CheckDlgButton(m_hWnd, kReverse, BST_UNCHECKED);
    // The gallery shows the current format only, so it is turned round just for that one.
    if (format == current) {
      m_gallery.ReverseOrder();
      RelayoutGallery();
    }
  }
}

void CQSIndexPage::OnIndexScanProgress() {
  const int index = GetIndexPageHost().IndexScanFrame();
  // No scan gives -1, and a scan may name a frame for which the gallery has no item yet.
  if (index < 0 || index >= m_gallery.GetItemCount() || !m_gallery.m_hWnd) return;
  m_gallery.EnsureVisible(index);
  CRect cell = m_gallery.CellRect(index);
  // Only the one cell is repainted, and UpdateWindow does it at once instead of leaving it to a
  // later WM_PAINT.
  m_gallery.InvalidateRect(&cell, FALSE);
  m_gallery.UpdateWindow();
}

void CQSIndexPage::ApplyFitState() {
  if (IsFitChecked()) {
    m_gallery.SetAutoCellSize();
  } else {
    // Automatic sizing goes off before the fixed 120 by 120 cell is set.
    m_gallery.m_autoCellSize = 0;
    m_gallery.SetCellRect(kDefaultCell);
  }
}

// ---- Notifications and commands ----

void CQSIndexPage::OnGallerySelectionChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  // The current frame is set before the host is called, so that the page it shows already finds
  // the new one. An emptied selection leaves the visible page where it is.
  MakeFirstSelectedCurrent();
  UpdateButtons();
  const int first = m_gallery.GetFirstSelected();
  if (first >= 0) GetIndexPageHost().ShowFrameOnVisiblePage(first);
}

void CQSIndexPage::OnGalleryDoubleClick(NMHDR* header, LRESULT* result) {
  *result = 0;
  // The gallery's notification starts with the NMHDR and carries the item in data. A negative
  // value names no item, so nothing is prescanned.
  const auto* record = reinterpret_cast<const CtrlNotifyRecord*>(header);
  if (record->data < 0) return;
  MakeFirstSelectedCurrent();
  UpdateButtons();
  const int first = m_gallery.GetFirstSelected();
  if (first >= 0) GetIndexPageHost().PrescanAndShowFrame(first);
}

void CQSIndexPage::OnSaveButton() { SaveIndexAs(kIndexFilter); }

void CQSIndexPage::OnReverseButton() {
  // The frame list and the gallery are reversed together. The callbacks find frames by item index,
  // so reversing only one would pair captions with the thumbnails of other frames.
  ReverseFrameList(GetCurrentFilmFormat());
  m_gallery.ReverseOrder();
  RelayoutGallery();
  UpdateButtons();
  const int first = m_gallery.GetFirstSelected();
  if (first >= 0) GetIndexPageHost().ShowFrameOnVisiblePage(first);
}

void CQSIndexPage::OnFitButton() { ApplyFitState(); }

void CQSIndexPage::OnSelectAllCommand() {
  // SelectFrame does this as well, but only if the gallery has an item to select.
  SelectCurrentFrame(GetCurrentFilmFormat(), 0);
  SelectFrame(0);
  GetIndexPageHost().SendFrameChanged();
  // Comes last because SelectFrame clears the selection down to one frame. The host has by then
  // been told of the change with frame 0 as the current one.
  m_gallery.SelectAll(TRUE);
  UpdateButtons();
}

void CQSIndexPage::OnRebuildFrameListCommand() {
  CIndexPageHost& host = GetIndexPageHost();
  // The page is reset while the old frame list is still in place; the host hears of the change
  // only after the list has been resized.
  host.ResetVisiblePage();
  ResizeFrameListKeepNames(GetCurrentFilmFormat(), GetCurrentGlassOption(), GetCurrentFilmType(), -1);
  host.SendFrameChanged();
}

void CQSIndexPage::OnDeleteKey() {
  // An edit (a combo box's edit part is one too) takes Delete as its key.
  HWND focus = ::GetFocus();
  // A class name too long for the buffer is cut off at 15 characters, which can never equal
  // "Edit". Sending the key straight to the edit bypasses PreTranslateMessage, so it is not turned
  // into the command again.
  char name[16] = "";
  if (focus && ::GetClassNameA(focus, name, sizeof name) && lstrcmpiA(name, "Edit") == 0)
    ::SendMessageA(focus, WM_KEYDOWN, VK_DELETE, 0);
}

// ---- Saving ----

void CQSIndexPage::SaveIndexAs(UINT filterId) {
  // Lasts until the function returns by whichever path, so the index window stays disabled through
  // the scan, the file dialog and the writing.
  CIndexWindowDisabler disabler;
  const FilmFormatCode format = GetCurrentFilmFormat();
  CIndexPageHost& host = GetIndexPageHost();
  // The first frame without a cached thumbnail starts one scan, and the loop ends there. The
  // holder is checked before that scan, so a changed film starts over with its own frames.
  for (int i = 0, n = GetHolderFrameCount(format); i < n; ++i) {
    if (IndexThumbnailCacheExists(format, i)) continue;
    if (UpdateHolderFrameCounts()) host.ResetForNewFilm();
    host.RunIndexScan();
    break;
  }
  // Counted again, since the holder check may have changed the number of frames. If a thumbnail is
  // still missing, for example after a cancelled scan, the save ends without asking for a file
  // name.
  const int count = GetHolderFrameCount(format);
  if (count <= 0) return;
  for (int i = 0; i < count; ++i)
    if (!IndexThumbnailCacheExists(format, i)) return;

  CString filter;
  filter.LoadString(filterId);
  CFileDialog dialog(FALSE, "IDX", "Index", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER, filter.c_str(),
                     this);
  if (dialog.DoModal() != IDOK) return;
  // Repaints what the file dialog covered before the writing starts.
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  WriteIndexFile(dialog.GetPathName().c_str(), count);
}

BOOL CQSIndexPage::WriteIndexFile(const char* path, int frameCount) {
  const CString temp = MakeSiblingTempFile(path);
  CFile file;
  // The temporary file already exists, so modeCreate empties it. If it cannot be opened it is
  // deleted before the message is shown.
  if (temp.IsEmpty() || !file.Open(temp.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive)) {
    if (!temp.IsEmpty()) ::DeleteFileA(temp.c_str());
    ShowProgramMessage(kIndexFileNotCreated, MB_OK, m_hWnd);
    return FALSE;
  }
  CString extension;
  SplitFileNameExtension(path, extension, FALSE);
  int32_t saved = 0;
  {
    // The dialog works on the open file by reference, so the block ends its life before the file
    // is closed; only its result is carried out.
    CSaveIndexProgressDlg progress(this, frameCount, file, extension.c_str());
    progress.RunModal();
    saved = progress.Saved();
  }
  try {
    file.Close();
  } catch (...) {
    saved = 0;  // the last bytes did not reach the disk
  }
  // The file has to be closed by now, because it was opened for exclusive use. Until this move an
  // existing target is untouched, and a failed move leads to the same clean-up as a failed write.
  if (saved && ::MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return TRUE;
  ::DeleteFileA(temp.c_str());
  ShowProgramMessage(kIndexFileNotCreated, MB_OK, m_hWnd);
  return FALSE;
}
