/*
 * Shows the film's frames as thumbnails, lets the user pick and turn frames and set the scan
 * switches, and carries those choices into the wizard context. Showing the page loads the context
 * into the controls; if an index scan is due, it also arms a timer whose handler runs the scan in
 * a modal dialog. Progress commands from that scan come back here to redraw single thumbnails. In
 * the other direction StoreChoices reads the gallery and the switches back into the context. Most
 * steps work on the current film format, so the film selection has to be set before the gallery is
 * filled.
 */
#include "EasyIndexPage.h"

#include "EasyFilmHolderTable.h"
#include "EasyFolders.h"
#include "EasyFrameCache.h"
#include "EasyScan_res.h"
#include "EasyScanProgressDlgs.h"
#include "EasySwitches.h"
#include "Scopes.h"
#include "FilmFrame.h"
#include "FilmSelection.h"
#include "PathUtilities.h"
#include "WizardSettings.h"

namespace easy {

namespace {

constexpr UINT_PTR kIndexScanTimer = 1;
// The delay takes the modal scan dialog out of the WM_SHOWWINDOW handling: it starts from a timer
// message, after the page has been painted.
constexpr UINT kIndexScanDelayMs = 300;
constexpr char kIndexSkinFolder[] = "Page2";
constexpr COLORREF kGalleryBackground = RGB(0x94, 0x97, 0x99);
constexpr int kCaptionFontHeight = 16;
// The frame number stands this far inside the caption's corner.
constexpr int kNumberOffset = 5;
// Pixels kept between the number and a picture beside or below it.
constexpr int kNumberClearance = 3;

// Pictures that a press does not change.
constexpr UINT kIndexNotClickable[] = {IDC_EASY_VEX_CAPTION,   IDC_EASY_KAP_CAPTION,    IDC_EASY_PYX_CAPTION,
                                  IDC_EASY_ZEL_CAPTION,   IDC_EASY_AUTO_CORRECTION_CAPTION,
                                  IDC_EASY_STATUS_PICTURE, IDC_EASY_FILM_STEP,     IDC_EASY_ADJUST_STEP};
constexpr UINT kIndexHandCursor[] = {IDC_EASY_AUTO_CORRECTION, IDC_EASY_VEX,          IDC_EASY_KAP,
                                IDC_EASY_PYX,             IDC_EASY_ZEL,          IDC_EASY_ROTATE_RIGHT,
                                IDC_EASY_ROTATE_LEFT,     IDC_EASY_ROTATE_180,   IDC_EASY_ADJUST_SWITCH,
                                IDC_EASY_QUIT,            IDC_EASY_PREV,         IDC_EASY_NEXT};
// OnShowWindow shows these for APS film and hides them for other formats.
constexpr UINT kScrollButtons[] = {IDC_EASY_LINE_UP, IDC_EASY_PAGE_UP, IDC_EASY_PAGE_DOWN, IDC_EASY_LINE_DOWN};

}  // namespace

// Runs parallel to m_buttons: the button at an index is registered under the id at the same index,
// and Button looks it up through this table. A list shorter than kButtonCount still compiles and
// leaves ids of 0 at its end.
const UINT CEasyIndexPage::kButtonIds[kButtonCount] = {
    IDC_EASY_ROTATE_RIGHT, IDC_EASY_ROTATE_LEFT,  IDC_EASY_ROTATE_180,     IDC_EASY_QUIT,
    IDC_EASY_PREV,         IDC_EASY_NEXT,         IDC_EASY_LINE_UP,        IDC_EASY_PAGE_UP,
    IDC_EASY_PAGE_DOWN,    IDC_EASY_LINE_DOWN,    IDC_EASY_ADJUST_SWITCH,  IDC_EASY_ADJUST_STEP,
    IDC_EASY_FILM_STEP,    IDC_EASY_STATUS_PICTURE, IDC_EASY_ZEL,          IDC_EASY_ZEL_CAPTION,
    IDC_EASY_AUTO_CORRECTION, IDC_EASY_AUTO_CORRECTION_CAPTION, IDC_EASY_VEX, IDC_EASY_VEX_CAPTION,
    IDC_EASY_KAP,          IDC_EASY_KAP_CAPTION,  IDC_EASY_PYX,            IDC_EASY_PYX_CAPTION};

// PYX, ZEL and the automatic correction have no entry here. Switch states are picked up when
// StoreChoices next runs: on a gallery notification, a VEX or KAP click, NEXT or PREV.
BEGIN_MESSAGE_MAP(CEasyIndexPage, CEasyPage)
  ON_WM_SHOWWINDOW()
  ON_WM_TIMER()
  ON_NOTIFY(CGalleryCtrl::kNotifySelectionChanged, IDC_EASY_GALLERY, OnGalleryNotify)
  ON_COMMAND(ID_EASY_INDEX_SCAN_PROGRESS, OnIndexScanProgress)
  ON_BN_CLICKED(IDC_EASY_ROTATE_LEFT, OnRotateLeft)
  ON_BN_CLICKED(IDC_EASY_ROTATE_RIGHT, OnRotateRight)
  ON_BN_CLICKED(IDC_EASY_ROTATE_180, OnRotate180)
  ON_BN_CLICKED(IDC_EASY_PAGE_UP, OnPageUp)
  ON_BN_CLICKED(IDC_EASY_LINE_UP, OnLineUp)
  ON_BN_CLICKED(IDC_EASY_LINE_DOWN, OnLineDown)
  ON_BN_CLICKED(IDC_EASY_PAGE_DOWN, OnPageDown)
  ON_BN_CLICKED(IDC_EASY_ADJUST_SWITCH, OnAdjustSwitch)
  ON_BN_CLICKED(IDC_EASY_VEX, OnVexSwitch)
  ON_BN_CLICKED(IDC_EASY_KAP, OnKapSwitch)
  ON_BN_CLICKED(IDC_EASY_NEXT, OnNextPressed)
  ON_BN_CLICKED(IDC_EASY_PREV, OnPrevPressed)
END_MESSAGE_MAP()

CSkinButton& CEasyIndexPage::Button(UINT id) { return ButtonById(m_buttons, kButtonIds, kButtonCount, id); }

BOOL CEasyIndexPage::IsChecked(UINT id) { return Button(id).m_checked != 0; }

void CEasyIndexPage::SetChecked(UINT id, BOOL checked) { SetSwitchChecked(Button(id), checked); }

// Creates the gallery and registers the buttons, gallery and hint before the skin is applied.
BOOL CEasyIndexPage::OnInitDialog() {
  CEasyPage::OnInitDialog();
  CreateGallery();
  for (int i = 0; i < kButtonCount; ++i) AddSkinButton(m_buttons[i], kButtonIds[i]);
  for (UINT id : kColourSwitches) Button(id).ShowWindow(SW_SHOW);
  Button(IDC_EASY_STATUS_PICTURE).ShowWindow(SW_SHOW);
  for (UINT id : kIndexNotClickable) Button(id).m_clickable = 0;
  // UpdateSwitchEnables keeps the status picture enabled as long as this is not 0.
  m_statusFlag = 1;
  AddSkinGallery(m_gallery);
  AddSkinCaption(m_hint, IDC_EASY_HINT);
  m_gallery.SetBackgroundColor(kGalleryBackground);
  // NEXT stays off until OnTimer has dealt with the first index scan.
  EnableDlgItem(IDC_EASY_NEXT, FALSE);
  ApplySkin(JoinPath(GetSkinRootFolder(), kIndexSkinFolder));
  ClearCursorControls();
  for (UINT id : kIndexHandCursor) AddCursorControl(id);
  return TRUE;
}

// The window and cell sizes given here are starting values; OnSkinApplied sets the cell size from
// the skin's frame picture.
void CEasyIndexPage::CreateGallery() {
  m_gallery.Create(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 100, 100), this, IDC_EASY_GALLERY);
  m_gallery.SetExtendedSelect(TRUE);
  m_gallery.SetCellResize(FALSE);
  m_gallery.SetCellRect(CRect(0, 0, 120, 120));
  m_gallery.SetCaptionOutside(FALSE);
  m_gallery.SetCaptionPosition(1);
  m_gallery.SetClearOnEmptyClick(FALSE);
  m_gallery.SetCellRect(CRect(0, 0, 120, 120));
  m_gallery.SetSkinName("GAL_");
  m_gallery.SetExtendedSelect(FALSE);
  m_gallery.SetClearOnEmptyClick(FALSE);
  m_gallery.SetUseScrollBar(FALSE);
  // Both callbacks ask for the film format at the time of the call, so a new film selection
  // redirects them without their being set again.
  m_gallery.SetItemCallbacks(
      [](int index, CDib& bitmap) {
        return easy::LoadIndexThumbnail(GetCurrentFilmFormat(), index, bitmap, FALSE, FALSE);
      },
      [](int index) { return easy::GetFrameImageSize(GetCurrentFilmFormat(), index); });
  // The lambda captures nothing: the page reaches it through the user pointer, the last argument,
  // which must stay valid as long as the gallery can draw.
  m_gallery.SetCellDrawer(
      [](CDC* dc, int, const RECT& cell, const RECT& thumbnail, BOOL selected, const RECT&, const CString&,
         void* user) {
        if (user) static_cast<CEasyIndexPage*>(user)->DrawCellFrame(dc, cell, thumbnail, selected);
      },
      this);
  // Draws the frame number counted from 1 with at least two digits, so index 0 gives "01" and
  // index 11 gives "12". The item's own caption text is ignored.
  m_gallery.SetCaptionDrawer([](CGalleryCtrl*, CDC* dc, int index, const RECT& caption, const RECT&, const CString&,
                                BOOL, CFont* font, CDWordArray&) {
    dc->SetBkMode(TRANSPARENT);
    CGdiHandleSelector selected(dc->m_hDC, font ? HGDIOBJ(font->m_hObject) : nullptr);
    CString text;
    text.Format("%02d", index + 1);
    CRect place(caption);
    place.OffsetRect(kNumberOffset, kNumberOffset);
    dc->DrawText(text, &place, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  });
  m_gallery.SetMargins(CRect(10, 12, 9, 11));
  m_galleryFont.DeleteObject();
  if (m_galleryFont.CreateCopyOf(GetFont(), kCaptionFontHeight, FW_EXTRABOLD)) {
    m_gallery.SetFont(&m_galleryFont);
    // A turned thumbnail is as high as the cell: it keeps the number's
    // corner free instead of running under the number.
    CClientDC dc(&m_gallery);
    // The caption font has to be selected before measuring, or the extent would be that of the
    // DC's default font.
    CGdiHandleSelector font(dc.m_hDC, m_galleryFont.m_hObject);
    SIZE number{0, 0};
    ::GetTextExtentPoint32A(dc.m_hDC, "00", 2, &number);
    // If "00" measures 18 by 16 pixels, the corner kept free is 5 + 18 + 3 = 26 wide and 5 + 16 +
    // 3 = 24 high.
    m_gallery.SetCaptionCorner(CSize(kNumberOffset + number.cx + kNumberClearance,
                                     kNumberOffset + number.cy + kNumberClearance));
  }
}

// Drops the frame pictures of the skin before, then loads the new ones. Without a FRAM control
// both stay empty, and DrawCellFrame draws nothing.
void CEasyIndexPage::OnSkinApplied(CSkinManager& manager) {
  m_selectedFrame.DeleteObject();
  m_normalFrame.DeleteObject();
  if (const CSkinControl* frame = manager.FindControl("FRAM")) {
    CSkinManager::LoadBitmap(frame->GetPartPath("ON_"), m_selectedFrame);
    CSkinManager::LoadBitmap(frame->GetPartPath("OFF"), m_normalFrame);
  }
  const SIZE size = m_selectedFrame.IsValid() ? m_selectedFrame.GetSize() : SIZE{0, 0};
  // The selected frame's picture sets the cell size. The new size is laid out later, by the
  // Relayout in FillGallery.
  m_gallery.SetCellRectNoLayout(CRect(0, 0, size.cx, size.cy));
}

// Fits the whole frame picture to the cell but clips it to the part outside the thumbnail. For a
// 120 by 120 cell with an 80 by 60 picture, 14400 - 4800 = 9600 pixels can be painted.
void CEasyIndexPage::DrawCellFrame(CDC* dc, const RECT& cell, const RECT& thumbnail, BOOL selected) {
  const CDib& frame = selected ? m_selectedFrame : m_normalFrame;
  if (!frame.IsValid()) return;
  // The frame around the thumbnail only: the cell less the picture.
  CRgn around, picture;
  if (!around.CreateRectRgnIndirect(&cell) || !picture.CreateRectRgnIndirect(&thumbnail)) return;
  ::CombineRgn(around, around, picture, RGN_DIFF);
  const SIZE size = frame.GetSize();
  frame.Draw(dc->m_hDC, {0, 0, size.cx, size.cy}, cell, around, TRUE);
}

void CEasyIndexPage::OnShowWindow(BOOL show, UINT status) {
  CEasyPage::OnShowWindow(show, status);
  if (show && m_context) {
    // Comes first because FillGallery, SelectFrame and the thumbnail callbacks all ask for the
    // current film format.
    SetCurrentFilmSelection(m_context->m_filmFormat, 1, m_context->m_filmType);
    UpdateSwitchEnables();
    const bool aps = m_context->m_filmFormat == kFormatAps;
    Button(IDC_EASY_FILM_STEP).EnableWindow(!aps);
    Button(IDC_EASY_ADJUST_STEP).EnableWindow(m_context->m_adjust != 0);
    // The frames' pictures stay until the index scan reads new ones: a scan
    // that fails before its first frame loses none.
    if (m_context->m_indexScanNeeded)
      easy::RebuildFrameListKeepingPictures(m_context->m_filmFormat, 1, m_context->m_filmType);
    for (UINT id : kScrollButtons) Button(id).ShowWindow(aps ? SW_SHOW : SW_HIDE);
    FillGallery(0);
    // FillGallery leaves frame 0 selected as a default; it is cleared so that the choices kept in
    // the context decide what is lit.
    m_gallery.ClearSelection();
    for (int i = 0; i < m_gallery.GetItemCount() && i < CEasyWizardContext::kSelectionCount; ++i)
      if (m_context->IsFrameSelected(i)) m_gallery.SetItemSelected(i, TRUE);
    m_gallery.Invalidate(TRUE);
    m_gallery.UpdateWindow();
    if (m_context->m_indexScanNeeded) {
      // Cleared before the scan runs, so a cancelled or failed scan is not repeated at the next
      // showing. OnPrevPressed sets it again.
      m_context->m_indexScanNeeded = 0;
      SetTimer(kIndexScanTimer, kIndexScanDelayMs);
      // Neither NEXT nor PREV can be pressed while the scan is pending; OnTimer enables both.
      EnableDlgItem(IDC_EASY_NEXT, FALSE);
      EnableDlgItem(IDC_EASY_PREV, FALSE);
    }
  }
  if (m_context) {
    // This part runs when the page is hidden as well as shown. On film that is not colour the
    // colour switches appear unchecked even if the context has them on; the context's values are
    // not changed here.
    const bool colour = IsColorFilm(m_context->m_filmType);
    SetChecked(IDC_EASY_ADJUST_SWITCH, m_context->m_adjust != 0);
    SetChecked(IDC_EASY_VEX, m_context->m_vex && colour);
    SetChecked(IDC_EASY_KAP, m_context->m_kap && colour);
    SetChecked(IDC_EASY_PYX, m_context->m_pyx && colour);
    SetChecked(IDC_EASY_ZEL, m_context->m_zel && colour);
    SetChecked(IDC_EASY_AUTO_CORRECTION, colour && m_context->m_autoCorrection != 0);
  } else {
    EnableDlgItem(IDC_EASY_NEXT, FALSE);
  }
}

// Rebuilds the items from the frame list of the current format and selects the frame at the given
// index.
void CEasyIndexPage::FillGallery(int index) {
  m_gallery.DeleteAllItems();
  const FilmFormatCode format = GetCurrentFilmFormat();
  const int count = easy::GetFrameCount(format);
  for (int i = 0; i < count; ++i) m_gallery.AddCallbackItem(easy::GetFilmFrame(format, i)->FormatFrameNumber(), FALSE);
  // The context keeps the choices of 40 frames: a longer film says so over
  // its gallery.
  m_hintPanel.RemoveOverride(IDC_EASY_GALLERY);
  // A film of 36 frames gets no message, one of 41 does. Removing the override first keeps the
  // message of a longer film from staying over a shorter one.
  if (count > CEasyWizardContext::kSelectionCount) {
    CString hint;
    hint.LoadString(IDS_EASY_FIRST_FORTY_FRAMES);
    m_hintPanel.SetOverride(IDC_EASY_GALLERY, hint.c_str());
  }
  m_gallery.Relayout(TRUE);
  SelectFrame(index);
  UpdateScrollButtons();
}

// An index outside the gallery falls back to the first item: with 24 items, both -1 and 30 select
// item 0. The current frame is then taken from the gallery's own answer, also when the gallery is
// empty.
void CEasyIndexPage::SelectFrame(int index) {
  m_gallery.ClearSelection();
  const int item = index >= 0 && index < m_gallery.GetItemCount() ? index : 0;
  if (m_gallery.GetItemCount() > 0) {
    m_gallery.SetItemSelected(item, TRUE);
    m_gallery.m_shiftAnchor = item;
  }
  easy::SelectCurrentFrame(GetCurrentFilmFormat(), m_gallery.GetFirstSelected());
}

// Enables all four buttons whatever the scroll position.
void CEasyIndexPage::UpdateScrollButtons() {
  for (UINT id : kScrollButtons) EnableDlgItem(int(id), TRUE);
}

void CEasyIndexPage::ScrollGallery(int step) {
  m_gallery.ScrollBy(step);
  UpdateScrollButtons();
}

// Positive steps go up and negative ones down; a page button moves twice as far as a line button.
void CEasyIndexPage::OnPageUp() { ScrollGallery(2); }
void CEasyIndexPage::OnLineUp() { ScrollGallery(1); }
void CEasyIndexPage::OnLineDown() { ScrollGallery(-1); }
void CEasyIndexPage::OnPageDown() { ScrollGallery(-2); }

void CEasyIndexPage::OnTimer(UINT_PTR id) {
  if (id != kIndexScanTimer) {
    CEasyPage::OnTimer(id);
    return;
  }
  // Makes the timer fire once. The modal dialog runs its own message loop, which would otherwise
  // deliver further ticks and start a second scan during the first.
  KillTimer(kIndexScanTimer);
  if (m_context) {
    CIndexScanProgressDlg dialog(this, this, 1, 1);
    // Only a scan that ended whole tells which pictures are of the film
    // before; a cancelled or failed one leaves each frame it did not reach
    // its pictures.
    if (dialog.RunModal() == IDOK) easy::DeletePicturesNotRenewed(GetCurrentFilmFormat(), dialog.RenewedFrames());
    m_gallery.Invalidate(TRUE);
  }
  // Reached however the scan ended, so a cancelled or failed scan does not leave the user stuck on
  // the page.
  EnableDlgItem(IDC_EASY_NEXT, TRUE);
  EnableDlgItem(IDC_EASY_PREV, TRUE);
}

// The command carries no frame number, so the index is read from the dialog class. An index
// without a gallery item is ignored.
void CEasyIndexPage::OnIndexScanProgress() {
  const int index = CIndexScanProgressDlg::GetCurrentFrameIndex();
  if (index < 0 || index >= m_gallery.GetItemCount()) return;
  m_gallery.EnsureVisible(index);
  m_gallery.RedrawItem(index, true);
}

// Keeps the current frame and the context in step with the gallery after each selection change it
// reports.
void CEasyIndexPage::OnGalleryNotify(NMHDR*, LRESULT* result) {
  easy::SelectCurrentFrame(GetCurrentFilmFormat(), m_gallery.GetFirstSelected());
  StoreChoices();
  if (result) *result = 0;
}

void CEasyIndexPage::StoreChoices() {
  UpdateData(TRUE);
  if (!m_context) return;
  // The context has room for the first 40 frames' choices; items past the
  // fortieth cannot be chosen for output.
  const int items = m_gallery.GetItemCount();
  // Runs over all 40 places and not just the items: with 24 items, places 24 to 39 are stored as
  // not chosen, so choices from a longer film do not linger.
  for (int i = 0; i < CEasyWizardContext::kSelectionCount; ++i)
    m_context->SelectFrame(i, i < items && m_gallery.IsItemSelected(i));
  m_context->m_adjust = IsChecked(IDC_EASY_ADJUST_SWITCH) ? 1 : 0;
  StoreScanSwitches(*m_context, [this](UINT id) { return IsChecked(id) != FALSE; });
  // Restoration takes the place of the adjust page's corrections.
  if (m_context->m_kap) {
    m_context->m_brightness = 0;
    m_context->m_contrast = 0;
    m_context->m_saturation = 0;
  }
}

// Reads the context and not the gallery, so the answer is as fresh as the last StoreChoices. With
// frames 3 and 7 chosen it returns 3.
int CEasyIndexPage::GetFirstChosenFrame() const {
  if (!m_context) return -1;
  for (int i = 0; i < CEasyWizardContext::kSelectionCount; ++i)
    if (m_context->IsFrameSelected(i)) return i;
  return -1;
}

void CEasyIndexPage::RotateFirstChosen(int32_t angle) {
  const int first = GetFirstChosenFrame();
  const FilmFormatCode format = GetCurrentFilmFormat();
  // The context's choice can lie past the end of the present film, so it is checked against the
  // frame count before the frame is fetched.
  if (first < 0 || first >= easy::GetFrameCount(format)) return;
  easy::GetFilmFrame(format, first)->Rotate(angle);
  m_gallery.Invalidate(TRUE);
}

// Angles count to the right, so a quarter turn to the left is passed as 270. Just the first chosen
// frame is turned.
void CEasyIndexPage::OnRotateLeft() { RotateFirstChosen(270); }
void CEasyIndexPage::OnRotateRight() { RotateFirstChosen(90); }

// Unlike the quarter turns, this turns every frame of the film, chosen or not.
void CEasyIndexPage::OnRotate180() {
  const FilmFormatCode format = GetCurrentFilmFormat();
  for (int i = 0; i < easy::GetFrameCount(format); ++i) easy::GetFilmFrame(format, i)->Rotate(180);
  m_gallery.Invalidate(TRUE);
}

void CEasyIndexPage::OnAdjustSwitch() {
  const BOOL on = IsChecked(IDC_EASY_ADJUST_SWITCH);
  if (m_context) m_context->m_adjust = on ? 1 : 0;
  Button(IDC_EASY_ADJUST_STEP).EnableWindow(on);
}

void CEasyIndexPage::OnVexSwitch() {
  if (m_context) StoreChoices();
  UpdateSwitchEnables();
}

void CEasyIndexPage::OnKapSwitch() {
  // Must come before the adjust step is cleared: StoreChoices sets m_adjust from the switch, which
  // may still be checked here.
  if (m_context) StoreChoices();
  // Restoration removes the adjust step; switched off, the step can be
  // chosen again but is not.
  if (m_context) m_context->m_adjust = 0;
  // Clearing m_adjust alone would not last, because the next StoreChoices reads it from this
  // switch again.
  SetChecked(IDC_EASY_ADJUST_SWITCH, FALSE);
  Button(IDC_EASY_ADJUST_SWITCH).EnableWindow(!IsChecked(IDC_EASY_KAP));
  if (m_context) m_context->m_adjust = IsChecked(IDC_EASY_ADJUST_SWITCH) ? 1 : 0;
  Button(IDC_EASY_ADJUST_STEP).EnableWindow(IsChecked(IDC_EASY_ADJUST_SWITCH));
}

// Without a context the film counts as not colour, and the colour switches are disabled.
void CEasyIndexPage::UpdateSwitchEnables() {
  const bool colour = m_context && IsColorFilm(m_context->m_filmType);
  for (UINT id : kColourSwitches) Button(id).EnableWindow(colour);
  Button(IDC_EASY_STATUS_PICTURE).EnableWindow(m_statusFlag != 0);
}

void CEasyIndexPage::OnNextPressed() {
  // Stored before the page is left, which also catches switches that have no click handler of
  // their own.
  StoreChoices();
  OnNext();
}

void CEasyIndexPage::OnPrevPressed() {
  if (m_context) {
    // Going back makes the next showing rebuild the frame list and run the index scan again.
    m_context->m_indexScanNeeded = 1;
    m_context->m_newHolder = 1;
  }
  StoreChoices();
  OnPrev();
}

}  // namespace easy
