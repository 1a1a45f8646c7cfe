/*
 * Shows the pages of a print job as they are to lie on the printer's paper, and lets the user page
 * through them, leave pages out, and set the copies and the printer. Opening the dialog settles
 * paper and orientation first and then draws the current page into an off-screen bitmap, which
 * painting copies to the window. The printer object holds the settings in force: changes are
 * written to it and read back before captions, copies and preview are refreshed from it. The paper
 * set-up must come before the first drawing, which uses the printer's name and sizes.
 */
#include "PrintPreviewDlg.h"

#include <commctrl.h>

#include "ControlSupport.h"
#include "DataExchange.h"
#include "EasyFolders.h"
#include "EasyPrinter.h"
#include "EasyScan_res.h"
#include "PrintLayout.h"
#include "ScanArea.h"
#include "WindowHelpers.h"

namespace easy {

// ---- Paper caption ----

BEGIN_MESSAGE_MAP(CPreviewCaptionStatic, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CPreviewCaptionStatic::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // For a control of 100 by 20 pixels the fill covers 2,2 to 98,18, and the text rectangle, moved
  // by one pixel further down, is 3,3 to 99,19.
  client.DeflateRect(2, 2);
  ::FillRect(dc.m_hDC, &client, ::GetSysColorBrush(COLOR_BTNFACE));
  // WM_GETFONT gives null for a control that uses the system font; the DC then keeps the font it
  // has, and there is nothing to put back at the end.
  HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  HGDIOBJ oldFont = font ? ::SelectObject(dc.m_hDC, font) : nullptr;
  ::SetBkMode(dc.m_hDC, OPAQUE);
  ::SetBkColor(dc.m_hDC, ::GetSysColor(COLOR_BTNFACE));
  ::SetTextColor(dc.m_hDC, m_colour);
  client.OffsetRect(1, 1);
  ::DrawTextA(dc.m_hDC, m_text.c_str(), m_text.GetLength(), &client, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
  if (oldFont) ::SelectObject(dc.m_hDC, oldFont);
}

// ---- The dialog ----

BEGIN_MESSAGE_MAP(CPrintPreviewDlg, CDialog)
  ON_BN_CLICKED(IDC_EASY_PREVIEW_SETUP, OnPrinterSetup)
  ON_WM_PAINT()
  ON_BN_CLICKED(IDC_EASY_PREVIEW_NEXT, OnNextPage)
  ON_BN_CLICKED(IDC_EASY_PREVIEW_PREV, OnPreviousPage)
  ON_NOTIFY(UDN_DELTAPOS, IDC_EASY_PREVIEW_SPIN, OnSpin)
  ON_EN_KILLFOCUS(IDC_EASY_PREVIEW_COPIES, OnCopiesKillFocus)
  ON_STN_CLICKED(IDC_EASY_PREVIEW_INCLUDE, OnIncludeToggle)
END_MESSAGE_MAP()

CPrintPreviewDlg::CPrintPreviewDlg(CEasyPrinterAccess* printer, CWnd* parent)
    : CDialog(IDD_EASY_PRINT_PREVIEW, parent), m_printer(printer) {}

CPrintPreviewDlg::~CPrintPreviewDlg() = default;

// Gives FALSE for an index outside the page slots as well as for a failed load. It leaves
// m_pageCount alone, so the number of pages shown is set separately.
BOOL CPrintPreviewDlg::LoadPage(int index, const char* path) {
  if (index < 0 || index >= kMaxPages) return FALSE;
  return m_pages[index].LoadFromFile(path, TRUE);
}

void CPrintPreviewDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_EASY_PREVIEW_INCLUDE, m_includeToggle);
  DDX_Control(dx, IDC_EASY_PREVIEW_SPIN, m_spin);
  DDX_Control(dx, IDC_EASY_PREVIEW_PAGE_NUMBER, m_pageNumber);
  DDX_Control(dx, IDC_EASY_PREVIEW_PRINTER, m_printerNameStatic);
  DDX_Control(dx, IDC_EASY_PREVIEW_COPIES, m_copiesEdit);
  DDX_Control(dx, IDC_EASY_PREVIEW_BACKGROUND, m_background);
  DDX_Control(dx, IDC_EASY_PREVIEW_PAGE, m_page);
  DDX_Control(dx, IDC_EASY_PREVIEW_PAPER, m_paperCaption);
  DDX_Control(dx, IDC_EASY_PREVIEW_NOTE, m_note);
  // The exchange runs both ways, so reading the copies also takes the printer's name back from its
  // control.
  DDX_Text(dx, IDC_EASY_PREVIEW_PRINTER, m_printerName);
  // The count passes through a local int and reaches m_copies after the range check. ReadCopies
  // puts the earlier count back when the exchange fails.
  int copies = m_copies;
  DDX_Text(dx, IDC_EASY_PREVIEW_COPIES, copies);
  DDV_MinMaxInt(dx, copies, 1, 99);
  m_copies = copies;
  DDX_Control(dx, IDC_EASY_PREVIEW_SETUP, m_setup);
  DDX_Control(dx, IDOK, m_ok);
  DDX_Control(dx, IDCANCEL, m_cancel);
}

BOOL CPrintPreviewDlg::OnInitDialog() {
  // The bitmaps before the first exchange, which makes the buttons owner-drawn.
  m_setup.LoadBitmaps(IDB_EASY_PREVIEW_SETUP_UP, IDB_EASY_PREVIEW_SETUP_DOWN);
  // OK gets a picture for the disabled state because the dialog disables it when the printer's
  // settings cannot be read or the user leaves out every page.
  m_ok.LoadBitmaps(IDB_EASY_PREVIEW_OK_UP, IDB_EASY_PREVIEW_OK_DOWN, IDB_EASY_PREVIEW_OK_UP,
                   IDB_EASY_PREVIEW_OK_DISABLED);
  m_cancel.LoadBitmaps(IDB_EASY_PREVIEW_CANCEL_UP, IDB_EASY_PREVIEW_CANCEL_DOWN, IDB_EASY_PREVIEW_CANCEL_UP);
  m_previous.LoadBitmaps(IDB_EASY_PREVIEW_PREV_UP, IDB_EASY_PREVIEW_PREV_DOWN);
  m_next.LoadBitmaps(IDB_EASY_PREVIEW_NEXT_UP, IDB_EASY_PREVIEW_NEXT_DOWN);
  CDialog::OnInitDialog();

  // These places are in pixels, unlike the dialog units of a template, so the buttons keep their
  // distance to one another whatever the dialog font.
  m_cancel.SetWindowPos(nullptr, 31, 458, 142, 33, SWP_NOZORDER | SWP_NOACTIVATE);
  m_setup.SetWindowPos(nullptr, 280, 458, 142, 33, SWP_NOZORDER | SWP_NOACTIVATE);
  m_ok.SetWindowPos(nullptr, 426, 455, 147, 38, SWP_NOZORDER | SWP_NOACTIVATE);

  m_includeToggle.SetBitmaps(this, IDB_EASY_PREVIEW_INCLUDE_OFF, IDB_EASY_PREVIEW_INCLUDE_ON, 0, 0);
  m_includeToggle.SetWindowPos(nullptr, 367, 403, 44, 36, SWP_NOZORDER | SWP_NOACTIVATE);

  // The paging buttons are not part of the data exchange, so they are attached here by hand. This
  // must happen before SetUpPaper, which shows or hides them.
  m_previous.SubclassDlgItem(IDC_EASY_PREVIEW_PREV, this);
  m_next.SubclassDlgItem(IDC_EASY_PREVIEW_NEXT, this);
  m_previous.SizeToContent();
  m_next.SizeToContent();
  // The fixed sizes replace those from SizeToContent. The previous button covers x 404 to 454, the
  // page number starts at 454 and the next button at 502.
  m_previous.SetWindowPos(nullptr, 404, 22, 50, 19, SWP_NOZORDER | SWP_NOACTIVATE);
  m_next.SetWindowPos(nullptr, 502, 22, 50, 19, SWP_NOZORDER | SWP_NOACTIVATE);
  m_pageNumber.SetWindowPos(nullptr, 454, 22, 49, 19, SWP_NOZORDER | SWP_NOACTIVATE);

  m_spin.SetBuddy(m_copiesEdit.m_hWnd);
  // The up arrow moves toward the maximum 1, so it reports a negative change.
  m_spin.SetRange(99, 1);

  // This order matters: creating the surfaces ends with drawing the first page, which needs the
  // printer name and the orientation settled by SetUpPaper.
  SetUpPaper();
  CreateDrawingSurfaces();
  return TRUE;
}

// Loads the output size's Job into a temporary scan area and converts its printed size to
// millimetres. A size of 6 by 4 inches gives 152.4 by 101.6. When the Job cannot be loaded the
// result is false and the three outputs are left untouched, so callers set their own starting
// values.
bool CPrintPreviewDlg::ReadOutputSize(double* widthMm, double* heightMm, int32_t* resolution) {
  CScanArea area(m_filmFormat, 1, m_filmType);
  if (!LoadOutputSizeJob(m_filmFormat, m_outputSize, area)) return false;
  const GeometryRequest& geometry = area.Geometry();
  // The Jobs keep their printed size in their own unit.
  double perUnit = 1.0;
  switch (geometry.unit) {
    case kUnitCentimetre: perUnit = 10.0; break;
    case kUnitInch: perUnit = 25.4; break;
    case kUnitPica: perUnit = 25.4 / 6.0; break;
    case kUnitPoint: perUnit = 25.4 / 72.0; break;
    // Pixels need the output resolution: 1800 pixels at 300 per inch are 1800 * 25.4 / 300 = 152.4
    // mm. A resolution of zero gives a size of zero instead of a division by zero.
    case kUnitPixel: perUnit = geometry.outputResolution ? 25.4 / geometry.outputResolution : 0.0; break;
    default: break;
  }
  *widthMm = geometry.outputSize[0] * perUnit;
  *heightMm = geometry.outputSize[1] * perUnit;
  *resolution = geometry.outputResolution;
  return true;
}

// A page without a valid picture, or an index out of range, keeps the orientation in force, so an
// empty page does not turn the paper.
int16_t CPrintPreviewDlg::PageOrientation(int index) const {
  if (index < 0 || index >= kMaxPages || !m_pages[index].IsValid()) return m_orientation;
  const SIZE size = m_pages[index].GetSize();
  return OrientationOfPicture(size.cx, size.cy);
}

void CPrintPreviewDlg::ApplyPageOrientation() {
  m_orientation = PageOrientation(m_currentPage);
  // Starts from the Job's size on each call, so the swap does not add up over page turns. A Job of
  // 152 by 101 becomes 101 by 152 for a portrait page and is 152 by 101 again for the next
  // landscape one.
  m_outputWidth = m_jobWidth;
  m_outputHeight = m_jobHeight;
  if (m_orientation == DMORIENT_PORTRAIT) std::swap(m_outputWidth, m_outputHeight);
  m_printer->SetPrinterSettings(m_paperSize, m_orientation, m_copies);
}

void CPrintPreviewDlg::SetUpPaper() {
  CString country;
  country.LoadString(IDS_EASY_COUNTRY_CODE);
  const bool japanese = country == "JP";
  double width = 0, height = 0;
  int32_t resolution = 0;
  if (ReadOutputSize(&width, &height, &resolution)) {
    // The fraction is cut off, not rounded: 101.6 mm becomes 101. When the Job cannot be read, the
    // earlier size stays.
    m_jobWidth = int32_t(width);
    m_jobHeight = int32_t(height);
  }
  // The print goes on the output size's own paper when the printer offers
  // it (A3 on a printer with A3), else on the paper the printer is set to:
  // one it lacks would come out on another sheet, cut.
  const PaperChoice paper = PaperForOutputSize(m_outputSize, japanese);
  if (paper.known) {
    m_outputPaper = paper.paperSize;
    m_paperSize = paper.paperSize;
    m_paperName.LoadString(paper.nameId);
  }
  // If the printer cannot be read, the output size's own paper stays chosen.
  if (m_printer->ReadPrinterSettings()) m_paperSize = ChooseJobPaper();
  // Each page is turned to its picture's orientation.
  ApplyPageOrientation();
  // Read a second time because ApplyPageOrientation has just written paper, orientation and
  // copies. The name, the paper caption, the mismatch mark and the copies below come from this
  // reading.
  m_printerReady = m_printer->ReadPrinterSettings() ? 1 : 0;
  m_printerName = m_printer->PrinterName();
  m_paperCaption.SetText(JobPaperName().c_str());
  m_paperCaption.SetHighlight(IsPaperMismatch());
  m_copies = m_printer->Copies();
  // Keeps the count within the 1 to 99 that the edit's range check accepts.
  if (m_copies < 1 || m_copies > 99) m_copies = 1;
  ShowPagingButtons();
  m_includeToggle.SetPressed(m_include[m_currentPage]);
  m_ok.EnableWindow(m_printerReady != 0);
  UpdateData(FALSE);
}

// The last argument is the paper the printer is set to, so its settings must have been read just
// before, as both callers do.
int16_t CPrintPreviewDlg::ChooseJobPaper() {
  return ChoosePrintPaper(m_outputPaper, m_printer->OfferedPapers().codes, int16_t(m_printer->PaperSize()));
}

// Gives an empty name when the printer names no form and the job's paper is not the output size's
// own.
CString CPrintPreviewDlg::JobPaperName() const {
  // The settings were written with the paper before they were read back,
  // so their form name is the printer's name of it.
  const CString form = m_printer->FormName();
  if (!form.IsEmpty()) return form;
  // Without a printer, or one that names no papers: the output size's name
  // of its own paper.
  return m_paperSize == m_outputPaper ? m_paperName : CString();
}

// Compares the printable area with the output size as turned for the current page, so
// ApplyPageOrientation has to run before it.
bool CPrintPreviewDlg::IsPaperMismatch() {
  int32_t width = 0, height = 0;
  m_printer->PrintableSizeMm(&width, &height);
  // The namespace is written out because the plain name would find this member function and not
  // the free one.
  return easy::IsPaperMismatch(width, height, m_outputWidth, m_outputHeight);
}

// Prepares two off-screen bitmaps, for the background and for the page, so that painting is a
// plain copy. The bitmaps are made compatible with the window DCs: a new memory DC holds a
// monochrome bitmap, and one made from it would have no colour.
void CPrintPreviewDlg::CreateDrawingSurfaces() {
  CClientDC backgroundWindow(&m_background);
  m_background.GetClientRect(&m_backgroundRect);
  m_backgroundDC.CreateCompatibleDC(&backgroundWindow);
  m_backgroundBitmap.CreateCompatibleBitmap(&backgroundWindow, m_backgroundRect.Width(), m_backgroundRect.Height());
  m_backgroundDC.SelectObject(&m_backgroundBitmap);
  CDib background;
  if (background.LoadFromResource(IDB_EASY_PREVIEW_BACKGROUND)) {
    const SIZE size = background.GetSize();
    background.Draw(m_backgroundDC.m_hDC, CRect(0, 0, size.cx, size.cy), m_backgroundRect, nullptr, TRUE);
  }

  CClientDC pageWindow(&m_page);
  m_page.GetClientRect(&m_pageRect);
  // The page area is made square so that a sheet has the same room in portrait and landscape.
  m_pageRect.bottom = m_pageRect.top + m_pageRect.Width();
  RECT place = {};
  GetChildRectInParent(this, &m_page, &place);
  // The frame is measured from the width and added to the new height. A window 204 wide with a
  // client width of 200 has a frame of 4 and becomes 204 high.
  const int border = (place.right - place.left) - m_pageRect.Width();
  m_page.SetWindowPos(nullptr, 0, 0, place.right - place.left, m_pageRect.Height() + border,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_pageDC.CreateCompatibleDC(&pageWindow);
  m_pageBitmap.CreateCompatibleBitmap(&pageWindow, m_pageRect.Width(), m_pageRect.Width());
  m_pageDC.SelectObject(&m_pageBitmap);
  DrawPagePreview();
}

// Fills the space between two rectangles with four strips: top and bottom over the full width,
// left and right between them. With outer 0,0,200,200 and inner 20,10,180,190 the top strip is 200
// by 10 and the left one 20 by 180. Where the edges meet, the strip is empty and skipped.
void CPrintPreviewDlg::FillFrame(CDC& dc, const RECT& outer, const RECT& inner, COLORREF colour) {
  HBRUSH brush = ::CreateSolidBrush(colour);
  const RECT strips[4] = {{outer.left, outer.top, outer.right, inner.top},
                          {outer.left, inner.bottom, outer.right, outer.bottom},
                          {outer.left, inner.top, inner.left, inner.bottom},
                          {inner.right, inner.top, outer.right, inner.bottom}};
  for (const RECT& strip : strips) {
    if (strip.right > strip.left && strip.bottom > strip.top) ::FillRect(dc.m_hDC, &strip, brush);
  }
  ::DeleteObject(brush);
}

// Draws the current page into the off-screen bitmap; the caller has to invalidate the window for
// it to appear.
void CPrintPreviewDlg::DrawPagePreview() {
  if (!m_pageDC.m_hDC) return;
  const RECT area = m_pageRect;
  HBRUSH white = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  ::FillRect(m_pageDC.m_hDC, &area, white);
  // Cleared before the early returns, so that a note from the page or printer shown before does
  // not stay up over a blank preview.
  m_pageReduced = false;
  ShowReducedNote();
  if (m_printerName.IsEmpty()) return;
  int32_t ox = 0, oy = 0, pw = 0, ph = 0, aw = 0, ah = 0;
  m_printer->PrintingOffsetMm(&ox, &oy);
  m_printer->PhysicalPageSizeMm(&pw, &ph);
  m_printer->PrintableSizeMm(&aw, &ah);
  CDib& page = m_pages[m_currentPage];
  // A page without a picture still goes through the layout with size zero, so the sheet and its
  // margins are shown empty.
  const SIZE size = page.IsValid() ? page.GetSize() : SIZE{0, 0};
  double unusedW = 0, unusedH = 0;
  int32_t resolution = 0;
  // The Job's resolution is preferred; the image's own stands in when the Job cannot be read or
  // holds none.
  if (!ReadOutputSize(&unusedW, &unusedH, &resolution) || resolution <= 0) resolution = m_imageResolution;
  const PreviewPageLayout layout =
      LayoutPreviewPage(PrintRect{area.left, area.top, area.right, area.bottom}, ox, oy, pw, ph, aw, ah, size.cx,
                        size.cy, m_previewScale, resolution);
  // A printer that tells no sheet size leaves the page white.
  if (!layout.valid) return;
  // A picture larger than the printable area is printed reduced to fit: the
  // preview shows it so and says so.
  m_pageReduced = layout.reduced;
  ShowReducedNote();
  const RECT sheet = {layout.sheet.left, layout.sheet.top, layout.sheet.right, layout.sheet.bottom};
  const RECT printable = {layout.printable.left, layout.printable.top, layout.printable.right,
                          layout.printable.bottom};
  const RECT image = {layout.image.left, layout.image.top, layout.image.right, layout.image.bottom};
  ::FillRect(m_pageDC.m_hDC, &sheet, white);
  ::FillRect(m_pageDC.m_hDC, &printable, white);
  if (page.IsValid() && image.right > image.left && image.bottom > image.top) {
    page.DrawResampled(m_pageDC.m_hDC, CRect(0, 0, size.cx, size.cy), image, nullptr);
  }
  // The frames come after the picture: grey around the sheet, white between sheet and printable
  // area. They cover whatever of the picture reaches into the margins, as the margins stay
  // unprinted.
  FillFrame(m_pageDC, area, sheet, RGB(128, 128, 128));
  FillFrame(m_pageDC, sheet, printable, RGB(255, 255, 255));
}

void CPrintPreviewDlg::ShowReducedNote() {
  // The note may have no window yet; m_pageReduced still keeps the state.
  if (!m_note.m_hWnd) return;
  CString text;
  if (m_pageReduced) text.LoadString(IDS_EASY_PRINT_FITTED);
  m_note.SetWindowText(text.c_str());
  m_note.ShowWindow(m_pageReduced ? SW_SHOW : SW_HIDE);
}

void CPrintPreviewDlg::OnPaint() {
  // Nothing is drawn through this DC, but it must exist: it validates the dialog's update region,
  // without which WM_PAINT would keep coming.
  CPaintDC paint(this);
  {
    CClientDC background(&m_background);
    ::BitBlt(background.m_hDC, 0, 0, m_backgroundRect.Width(), m_backgroundRect.Height(), m_backgroundDC.m_hDC, 0,
             0, SRCCOPY);
    CFont font;
    CreatePanelFont(font);
    // The old font must be back in the DC before the block ends, because the local font is
    // destroyed there.
    HGDIOBJ oldFont = ::SelectObject(background.m_hDC, font.m_hObject);
    ::SetBkMode(background.m_hDC, TRANSPARENT);
    ::SetTextColor(background.m_hDC, RGB(0, 0, 0));
    CString number;
    // The page index counts from zero, so the first of three pages reads 1/3.
    number.Format("%d/%d", m_currentPage + 1, m_pageCount);
    RECT place = {};
    GetChildRectInParent(this, &m_pageNumber, &place);
    ::InflateRect(&place, -2, -2);
    ::OffsetRect(&place, 0, 2);
    ::DrawTextA(background.m_hDC, number.c_str(), number.GetLength(), &place, DT_CENTER | DT_WORDBREAK);
    ::SelectObject(background.m_hDC, oldFont);
  }
  {
    CClientDC page(&m_page);
    ::BitBlt(page.m_hDC, 0, 0, m_pageRect.Width(), m_pageRect.Width(), m_pageDC.m_hDC, 0, 0, SRCCOPY);
  }
  // The copies above may have painted over these controls, so each is asked to draw itself again
  // on top.
  CWnd* over[] = {&m_ok, &m_cancel, &m_setup, &m_copiesEdit, &m_paperCaption, &m_note, &m_printerNameStatic,
                  &m_previous, &m_next, &m_spin, &m_includeToggle};
  for (CWnd* control : over) {
    if (control->m_hWnd) control->InvalidateRect(nullptr, FALSE);
  }
}

// With three pages the first shows the next button, the second both and the last the previous
// button; a single page shows neither.
void CPrintPreviewDlg::ShowPagingButtons() {
  m_next.ShowWindow(m_currentPage < m_pageCount - 1 ? SW_SHOW : SW_HIDE);
  m_previous.ShowWindow(m_currentPage > 0 ? SW_SHOW : SW_HIDE);
}

// Brings the dialog in line with the printer after a page turn or a set-up. It reads the user's
// choices, writes them back with the current page's orientation, then reads again, and the
// captions and the preview follow that second reading.
void CPrintPreviewDlg::Refresh() {
  // The paper the user set up stays; the page keeps its picture's
  // orientation.
  if (m_printer->ReadPrinterSettings()) {
    if (m_printer->PaperSize() > 0) m_paperSize = int16_t(m_printer->PaperSize());
    if (m_printer->Copies() >= 1 && m_printer->Copies() <= 99) m_copies = m_printer->Copies();
  }
  ApplyPageOrientation();
  m_printerReady = m_printer->ReadPrinterSettings() ? 1 : 0;
  m_printerName = m_printer->PrinterName();
  m_ok.EnableWindow(m_printerReady != 0);
  // Drawn after the second reading, because the sheet's size and printable area depend on the
  // orientation just written.
  DrawPagePreview();
  // The paper the job goes out on, also after the set-up changed it.
  m_paperCaption.SetText(JobPaperName().c_str());
  m_paperCaption.SetHighlight(IsPaperMismatch());
  m_copies = m_printer->Copies();
  if (m_copies < 1 || m_copies > 99) m_copies = 1;
  m_paperSize = int16_t(m_printer->PaperSize());
  ShowPagingButtons();
  UpdateData(FALSE);
  Invalidate(TRUE);
}

void CPrintPreviewDlg::OnNextPage() {
  if (m_currentPage >= m_pageCount - 1) return;
  ++m_currentPage;
  // Each page has its own include mark, so the toggle has to follow the page.
  m_includeToggle.SetPressed(m_include[m_currentPage]);
  Refresh();
}

void CPrintPreviewDlg::OnPreviousPage() {
  if (m_currentPage <= 0) return;
  --m_currentPage;
  m_includeToggle.SetPressed(m_include[m_currentPage]);
  Refresh();
}

void CPrintPreviewDlg::OnIncludeToggle() {
  m_includeToggle.TogglePressed();
  m_include[m_currentPage] = m_includeToggle.IsPressed();
  bool any = false;
  // OK needs at least one included page as well as a readable printer.
  for (int i = 0; i < m_pageCount; ++i) any = any || m_include[i] == 1;
  m_ok.EnableWindow(m_printerReady != 0 && any);
}

// Takes the typed count into m_copies. False means the entry was refused or a reading is already
// under way, and the callers that act on the count stop there.
bool CPrintPreviewDlg::ReadCopies() {
  // The prompt of a bad entry takes the focus from the edit: that loss of
  // focus must not ask again.
  if (m_readingCopies) return false;
  m_readingCopies = true;
  const int32_t previous = m_copies;
  const BOOL read = UpdateData(TRUE);
  if (!read) {
    // A refused entry is replaced in the edit by the last good count, so the next reading does not
    // fail on it again.
    m_copies = previous;
    ::SetDlgItemInt(m_hWnd, IDC_EASY_PREVIEW_COPIES, UINT(m_copies), FALSE);
  }
  m_readingCopies = false;
  return read != FALSE;
}

void CPrintPreviewDlg::OnSpin(NMHDR* header, LRESULT* result) {
  const auto* change = reinterpret_cast<const NMUPDOWN*>(header);
  *result = 0;
  if (!ReadCopies()) return;
  // The limits hold the count where it is: at 99 an up click changes nothing, nor does a down
  // click at 1.
  if (change->iDelta < 0) {
    if (m_copies < 99) ++m_copies;
  } else if (m_copies > 1) {
    --m_copies;
  }
  UpdateData(FALSE);
}

// The result can be ignored, since ReadCopies has already restored a refused entry.
void CPrintPreviewDlg::OnCopiesKillFocus() { ReadCopies(); }

BOOL CPrintPreviewDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    ReadCopies();
    // Return never presses OK: the key goes on to its window undialogued.
    return FALSE;
  }
  return CDialog::PreTranslateMessage(msg);
}

void CPrintPreviewDlg::OnPrinterSetup() {
  if (!ReadCopies()) return;
  // Written first so that the set-up starts from the job's current paper, orientation and copies.
  m_printer->SetPrinterSettings(m_paperSize, m_orientation, m_copies);
  const CString printerBefore = m_printerName;
  // SendMessage returns after the command has been handled, so the reading below sees what the
  // user chose.
  if (CWnd* top = GetTopLevelParent()) top->SendMessage(WM_COMMAND, ID_EASY_FILE_PRINT_SETUP);
  // Another printer chosen: its paper is chosen as at the opening (the set-up
  // keeps the earlier printer's paper where it can). On the same printer the
  // paper the user set up stays.
  if (m_printer->ReadPrinterSettings() && m_printer->PrinterName() != printerBefore) {
    m_paperSize = ChooseJobPaper();
    m_printer->SetPrinterSettings(m_paperSize, m_printer->Orientation(), m_printer->Copies());
  }
  Refresh();
}

void CPrintPreviewDlg::OnOK() {
  if (!ReadCopies()) return;
  // If the printer can no longer be read, the dialog stays open.
  if (!m_printer->ReadPrinterSettings()) return;
  m_paperSize = int16_t(m_printer->PaperSize());
  // Each page keeps its picture's orientation (PageOrientation); the first
  // page's is the dialog's.
  m_orientation = PageOrientation(0);
  // The copies the user chose here go to the printer.
  CDialog::OnOK();
}

}  // namespace easy
