/*
 * Lets the user name a correction Job to be registered, or choose one from a gallery of thumbnails
 * that show each stored Job applied to the current picture. The runner at the end opens either
 * dialog modally over the main window and hands back the name only when it ended with OK. Both
 * dialogs work on the shared Job store: the register dialog only checks names against it, while
 * the selection dialog renames and deletes in it at once, so cancelling does not undo those
 * changes. Each dialog saves its window rectangle before it ends and restores it on the next
 * opening.
 */
#include "CorrectionJobDialogs.h"

#include <algorithm>

#include "CWinApp.h"
#include "Collections.h"
#include "ControlSupport.h"
#include "Correction.h"
#include "CorrectionEngine.h"
#include "CorrectionJobStore.h"
#include "DataExchange.h"
#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "IndexWindowDisabler.h"
#include "JobDialogs.h"
#include "MainWindowServices.h"
#include "PathUtilities.h"
#include "Preferences.h"
#include "Rotation.h"
#include "SharedDialogs_res.h"

namespace {

enum : UINT {
  kTextRenameFailed = 9008,
  kTextRenameExists = 9009,
};

// The place a hidden static marks, in the dialog's client coordinates.
RECT PlaceOf(CWnd* dialog, UINT id) {
  RECT rect{};
  HWND place = ::GetDlgItem(dialog->m_hWnd, int(id));
  // Without the static the result is an empty rectangle at the origin, not an error.
  if (!place) return rect;
  ::GetWindowRect(place, &rect);
  ::MapWindowPoints(nullptr, dialog->m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The dialogs' owner: the main window, or none in a program without one.
CWnd* MainWindowOrNull() {
  CMainWindowServices* main = GetMainWindowServices();
  return main ? main->MainWindow() : nullptr;
}

}  // namespace

// ---- Registering ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CRegisterCorrectionJobDlg, CDialog)
  ON_EN_CHANGE(IDC_REGISTER_CORRECTION_JOB_NAME, OnNameChange)
END_MESSAGE_MAP()

CRegisterCorrectionJobDlg::CRegisterCorrectionJobDlg(CWnd* parent, CString* name)
    : CDialog(IDD, parent), m_name(name ? *name : CString()), m_result(name) {}

void CRegisterCorrectionJobDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDOK, m_okButton);
  DDX_Control(dx, IDC_REGISTER_CORRECTION_JOB_NAME, m_nameEdit);
  DDX_Text(dx, IDC_REGISTER_CORRECTION_JOB_NAME, m_name);
  // The length check belongs to the name exchanged just above and must stay directly behind it.
  DDV_MaxChars(dx, m_name, kMaxNameLength);
}

BOOL CRegisterCorrectionJobDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Sets OK for the starting name: enabled when the caller gave one, disabled when it is empty.
  OnNameChange();
  m_nameEdit.SetFocus();
  // From 0 to -1 selects the whole text, so typing replaces the suggested name.
  m_nameEdit.SendMessage(EM_SETSEL, 0, -1);
  m_nameEdit.SendMessage(EM_SCROLLCARET);
  RestoreRememberedRect(this, kWindowCorrectionJobRegistrationDialog);
  // FALSE tells the dialog manager that the focus has been set here; TRUE would move it to the
  // default control.
  return FALSE;
}

void CRegisterCorrectionJobDlg::OnNameChange() {
  // The handle test covers a change notice that comes before the button is attached in
  // DoDataExchange.
  if (m_okButton.m_hWnd) m_okButton.EnableWindow(m_nameEdit.GetWindowTextLength() > 0);
}

// The checks run from cheap to final: field exchange, characters a file name cannot hold, then the
// question about replacing an existing Job. Each one that fails returns with the dialog still open
// and the caller's string untouched.
void CRegisterCorrectionJobDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (HasInvalidFileNameChar(m_name)) {
    AfxMessageBox(kTextInvalidJobName, MB_OK);
    return;
  }
  if (GetCorrectionJobStore().CorrectionJobExists(m_name) &&
      AfxMessageBox(kTextReplaceExisting, MB_OKCANCEL) == IDCANCEL)
    return;
  // The dialog edits its own copy of the name; this is the one place that writes to the caller's
  // string, so a cancelled dialog leaves it as it was.
  if (m_result) *m_result = m_name;
  RememberRect();
  EndDialog(IDOK);
}

void CRegisterCorrectionJobDlg::OnCancel() {
  RememberRect();
  CDialog::OnCancel();
}

void CRegisterCorrectionJobDlg::RememberRect() { RememberWindowRect(this, kWindowCorrectionJobRegistrationDialog); }

// ---- Choosing ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSelectCorrectionJobDlg, CDialog)
  ON_NOTIFY(CGalleryCtrl::kNotifySelectionChanged, kGalleryId, OnGalleryNotify)
  ON_NOTIFY(CGalleryCtrl::kNotifyDoubleClick, kGalleryId, OnGalleryNotify)
  ON_NOTIFY(CGalleryCtrl::kNotifyRenameStarted, kGalleryId, OnGalleryNotify)
  ON_NOTIFY(CGalleryCtrl::kNotifyRenamed, kGalleryId, OnGalleryNotify)
  ON_NOTIFY(CGalleryCtrl::kNotifyRenameEnded, kGalleryId, OnGalleryNotify)
  ON_WM_SHOWWINDOW()
  ON_WM_MOUSEWHEEL()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CSelectCorrectionJobDlg::CSelectCorrectionJobDlg(CWnd* parent, const CDib* before, FilmTypeCode filmType)
    : CDialog(IDD, parent), m_filmType(filmType), m_before(before) {}

CSelectCorrectionJobDlg::~CSelectCorrectionJobDlg() = default;

void CSelectCorrectionJobDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDOK, m_okButton);
  DDX_Control(dx, IDCANCEL, m_cancelButton);
  DDX_Control(dx, IDC_CORRECTION_JOB_PICTURE_PLACE, m_picturePlace);
  DDX_Control(dx, IDC_CORRECTION_JOB_GALLERY_PLACE, m_galleryPlace);
}

BOOL CSelectCorrectionJobDlg::OnInitDialog() {
  CWaitCursor wait;
  CDialog::OnInitDialog();
  if (CMainWindowServices* main = GetMainWindowServices()) main->SetCorrectionJobDialogHints();

  const RECT picturePlace = PlaceOf(this, IDC_CORRECTION_JOB_PICTURE_PLACE);
  m_pictureView.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, picturePlace, this, kPictureId);
  bool havePreview = false;
  if (m_before && m_before->IsValid()) {
    const SIZE size = m_before->GetSize();
    const IntRect fitted = CenterRectInside(
        IntRect{0, 0, picturePlace.right - picturePlace.left, picturePlace.bottom - picturePlace.top},
        IntRect{0, 0, size.cx, size.cy});
    // Only the fitted size counts, because the preview is a bitmap of its own that starts at 0, 0:
    // a fitted rectangle from 30 to 230 across becomes 0 to 200.
    const RECT target{0, 0, fitted.right - fitted.left, fitted.bottom - fitted.top};
    const RECT whole{0, 0, size.cx, size.cy};
    havePreview = m_preview.CopyFromRect(*m_before, target, whole, m_before->GetBitCount(), FALSE) != FALSE;
  }
  if (!havePreview) m_preview.LoadFromResource(IDB_NO_PREVIEW);
  m_pictureView.SetImage(&m_preview, FALSE);

  m_gallery.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, PlaceOf(this, IDC_CORRECTION_JOB_GALLERY_PLACE), this,
                   kGalleryId);
  m_gallery.SetExtendedSelect(FALSE);
  m_gallery.SetCellResize(FALSE);
  m_gallery.EnableRename(TRUE, CRegisterCorrectionJobDlg::kMaxNameLength);
  m_gallery.SetCaptionFormat(DT_END_ELLIPSIS);
  m_gallery.m_captionFormat = DT_END_ELLIPSIS;
  // The preview must be ready by now, as the thumbnails are made from it, and the items must be in
  // before the cells are sized, as their number decides whether a scroll bar appears.
  BuildThumbnails();
  MakeCellsSquare();
  // The first Job is preselected, so OK is disabled at the start only when the gallery is empty.
  if (m_gallery.GetItemCount() > 0) m_gallery.SetItemSelected(0, TRUE);
  UpdateOkButton();
  RestoreRememberedRect(this, kWindowCorrectionJobSelectionDialog);
  return TRUE;
}

void CSelectCorrectionJobDlg::BuildThumbnails() {
  CCorrectionJobStore& store = GetCorrectionJobStore();
  CStringArray names;
  store.ListCorrectionJobs(names);
  if (!m_preview.IsValid()) return;
  const BOOL colour = IsColorFilm(m_filmType) ? TRUE : FALSE;
  // Measured once on the uncorrected preview, so all the thumbnails are corrected around the same
  // luminance.
  const int32_t pivot = AverageLuminance(m_preview);
  const SIZE size = m_preview.GetSize();
  for (INT_PTR i = 0; i < names.GetSize(); ++i) {
    CCorrection record;
    // A Job that cannot be read is not offered.
    if (!store.LoadCorrectionJob(names[i], record)) continue;
    // The Job's unsharp halo takes the share of the thumbnail it takes of
    // the current frame's saved image, as in the page's after view.
    {
      // The inner block holds the lock just as long as the frame pointer is in use and releases it
      // before the correction is computed. Without a current frame the record keeps its unsharp
      // values unscaled.
      FilmHolderLock lock;
      if (const CFilmFrame* frame = GetFilmFrame(GetCurrentFilmFormat(), -1))
        ScaleUnsharpForPreview(record, *frame, std::max(size.cx, size.cy));
    }
    // Each Job gets a fresh copy to write into, so one Job's correction does not carry over into
    // the next thumbnail.
    CDib thumbnail(m_preview);
    ApplyCorrectionToDib(colour, m_preview, thumbnail, pivot, record);
    m_gallery.AddItem(thumbnail, names[i], TRUE);
  }
}

void CSelectCorrectionJobDlg::MakeCellsSquare() {
  // Showing the dialog also leads here, so the gallery may not have been created yet.
  if (!m_gallery.m_hWnd) return;
  m_gallery.Relayout(TRUE);
  // Square cells as wide as the client area. The layout with the new cells
  // may show the scroll bar, which narrows the client area: the cells then
  // follow once more, so none runs under the bar.
  for (int round = 0; round < 2; ++round) {
    RECT client{};
    m_gallery.GetClientRect(&client);
    const int side = client.right - client.left;
    // For example, a client area 200 wide first gets cells of 200; if a scroll bar of 17 then
    // appears, the second round measures 183 and sets that. If no bar appears, the width still
    // matches and the loop ends early.
    if (round > 0 && m_gallery.CellRect(0).Width() == side) break;
    m_gallery.SetCellRectNoLayout(RECT{0, 0, side, side});
    m_gallery.Relayout(TRUE);
  }
}

void CSelectCorrectionJobDlg::UpdateOkButton() {
  if (m_okButton.m_hWnd) m_okButton.EnableWindow(m_gallery.GetFirstSelected() >= 0);
}

void CSelectCorrectionJobDlg::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (show) MakeCellsSquare();
}

// Wheel messages that reach the dialog scroll the gallery, so it needs no focus of its own; TRUE
// marks them as handled.
BOOL CSelectCorrectionJobDlg::OnMouseWheel(UINT, short delta, CPoint) {
  m_gallery.ScrollByWheel(delta);
  return TRUE;
}

// A rename comes as three notices: the start notes the old name, the middle one checks the new
// name, changes the store and answers the gallery, and the end shows any message. m_oldName and
// m_pendingMessage carry the state between them.
void CSelectCorrectionJobDlg::OnGalleryNotify(NMHDR* header, LRESULT* result) {
  *result = 0;
  const auto* record = reinterpret_cast<const CtrlNotifyRecord*>(header);
  const int selected = m_gallery.GetFirstSelected();
  switch (header->code) {
    case CGalleryCtrl::kNotifySelectionChanged:
      UpdateOkButton();
      break;
    case CGalleryCtrl::kNotifyDoubleClick:
      if (selected >= 0) OnOK();
      break;
    case CGalleryCtrl::kNotifyRenameStarted:
      // A message or name left from an earlier rename must not leak into this one.
      m_pendingMessage.Empty();
      m_oldName.Empty();
      if (selected >= 0) m_gallery.GetItemCaption(selected, m_oldName);
      break;
    case CGalleryCtrl::kNotifyRenamed: {
      // The notice carries the address of the gallery's answer. It is set to 0 first, so every
      // early exit below refuses the new caption and only a rename that the store has carried out
      // sets 1.
      auto* accept = reinterpret_cast<int32_t*>(record->data);
      *accept = 0;
      if (selected < 0) break;
      CString newName;
      m_gallery.GetItemCaption(selected, newName);
      // An unchanged name needs no work in the store and no message; without this test it would be
      // reported as already existing.
      if (newName == m_oldName) break;
      CCorrectionJobStore& store = GetCorrectionJobStore();
      if (HasInvalidFileNameChar(newName)) {
        // Only noted here: a message box runs its own message loop, so it waits for the notice
        // that the rename has ended.
        m_pendingMessage = LoadProgramText(kTextInvalidJobName);
      } else if (store.CorrectionJobExists(newName)) {
        m_pendingMessage = LoadProgramText(kTextRenameExists);
      } else if (store.RenameCorrectionJob(m_oldName, newName)) {
        ShowClose();
        *accept = 1;
      } else {
        m_pendingMessage = LoadProgramText(kTextRenameFailed);
      }
      break;
    }
    case CGalleryCtrl::kNotifyRenameEnded:
      if (!m_pendingMessage.IsEmpty()) {
        // Copied and cleared before the box opens, so a notice that arrives while the box is up
        // does not show the same message again.
        const CString message = m_pendingMessage;
        m_pendingMessage.Empty();
        AfxMessageBox(message, MB_OK);
      }
      break;
    default:
      break;
  }
}

BOOL CSelectCorrectionJobDlg::PreTranslateMessage(MSG* msg) {
  // Caught before the message goes to the focused control, so Delete works wherever the focus is
  // in the dialog.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE) {
    // While a caption is open for renaming the key edits the caption.
    if (m_gallery.GetRenameIndex() >= 0) return CDialog::PreTranslateMessage(msg);
    DeleteSelectedJob();
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

void CSelectCorrectionJobDlg::DeleteSelectedJob() {
  const int selected = m_gallery.GetFirstSelected();
  if (selected < 0) return;
  CString name;
  m_gallery.GetItemCaption(selected, name);
  // The store goes first: if the Job cannot be deleted there, its thumbnail stays and the gallery
  // still matches the store.
  if (!GetCorrectionJobStore().DeleteCorrectionJob(name)) return;
  m_gallery.DeleteItem(selected);
  // With one item fewer the scroll bar may vanish, which widens the client area, so the cells are
  // measured again.
  MakeCellsSquare();
  ShowClose();
  UpdateOkButton();
  // The focus goes to a button that stays usable, since OK may just have been disabled for lack of
  // a selection.
  GotoDlgCtrl(m_cancelButton.m_hWnd);
}

// Called after a rename or deletion has reached the store: from then on leaving the dialog takes
// nothing back, so the button reads as closing.
void CSelectCorrectionJobDlg::ShowClose() { m_cancelButton.SetWindowText(LoadProgramText(kTextClose).c_str()); }

void CSelectCorrectionJobDlg::OnOK() {
  m_chosenName.Empty();
  const int selected = m_gallery.GetFirstSelected();
  // The caption is copied now because the runner reads the name after the modal loop, when the
  // gallery's window is gone. With nothing selected the name stays empty.
  if (selected >= 0) m_gallery.GetItemCaption(selected, m_chosenName);
  RememberRect();
  EndDialog(IDOK);
}

void CSelectCorrectionJobDlg::OnCancel() {
  RememberRect();
  CDialog::OnCancel();
}

void CSelectCorrectionJobDlg::OnDestroy() {
  // Takes back the hints set in OnInitDialog, whichever way the dialog was closed.
  if (CMainWindowServices* main = GetMainWindowServices()) main->ClearDialogButtonHints();
  CDialog::OnDestroy();
}

void CSelectCorrectionJobDlg::RememberRect() { RememberWindowRect(this, kWindowCorrectionJobSelectionDialog); }

// ---- The page's runner ------------------------------------------------------------------

BOOL CCorrectionJobDialogRunner::RunRegisterDialog(CString& name) {
  // Declared before the dialog, so it is destroyed after it and covers the dialog's whole life;
  // the same order holds in RunSelectDialog.
  CIndexWindowDisabler indexDisabled;
  CRegisterCorrectionJobDlg dialog(MainWindowOrNull(), &name);
  return dialog.DoModal() == IDOK ? TRUE : FALSE;
}

BOOL CCorrectionJobDialogRunner::RunSelectDialog(const CDib* before, FilmTypeCode filmType, CString& name) {
  CIndexWindowDisabler indexDisabled;
  CSelectCorrectionJobDlg dialog(MainWindowOrNull(), before, filmType);
  // On any other result the caller's name is left unchanged.
  if (dialog.DoModal() != IDOK) return FALSE;
  name = dialog.ChosenName();
  return TRUE;
}
