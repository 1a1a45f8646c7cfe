/*
 * Shows a scrolling grid of captioned pictures that the user can select, activate, rename and,
 * when enabled, resize. AddItem stores a picture as a BMP stream in memory or in a temporary file,
 * while callback items leave the picture to the owner. Relayout derives columns and rows from the
 * client area and the cell; with them m_position, the top row, ties an item's index to its place
 * on screen for hit testing, scrolling and drawing. Calls that add, delete or rename items from
 * another thread are handed to the control's own thread. User actions reach the parent as
 * notifications, whose form depends on m_valueRecord.
 */
#include "GalleryCtrl.h"

#include <algorithm>
#include <atomic>

#include "CDC.h"
#include "CMemFile.h"
#include "CWinApp.h"
#include "Dib.h"
#include "GridTracker.h"
#include "Rotation.h"
#include "Scopes.h"

namespace {

// The select-all command of the edit menu.
constexpr UINT kSelectAllCommand = 57642;
constexpr UINT kMemoryGrowBytes = 1024;
constexpr float kThumbnailDpi = 96.0f;

IntRect ToIntRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

// ---- CGalleryItem ----

CGalleryItem::CGalleryItem(const CDib* bitmap, const char* caption, bool useTempFile) : m_caption(caption) {
  // Without a bitmap the item gets no stream. AddCallbackItem makes such items, and ReadBitmap
  // answers FALSE for them.
  if (!bitmap) return;
  // OpenTempFile sets m_stream itself when it succeeds; otherwise the picture goes to a memory
  // stream.
  if (!useTempFile || !OpenTempFile()) m_stream = std::make_unique<CMemFile>(kMemoryGrowBytes);
  bool written = false;
  try {
    m_stream->SetLength(0);
    m_stream->SeekToBegin();
    written = bitmap->WriteBmp(*m_stream, kThumbnailDpi) != FALSE;
  } catch (...) {
    // An exception counts as a failed write, so a full disk leads to the memory fallback below.
    written = false;
  }
  if (!written && m_usesTempFile) {
    // The temporary folder is full or gone: the thumbnail lives in memory.
    m_stream.reset();
    ::DeleteFileA(m_tempPath);
    // With the name and the flag cleared, the destructor does not try to delete the file a second
    // time.
    m_tempPath[0] = '\0';
    m_usesTempFile = 0;
    m_stream = std::make_unique<CMemFile>(kMemoryGrowBytes);
    written = bitmap->WriteBmp(*m_stream, kThumbnailDpi) != FALSE;
  }
  SIZE size = bitmap->GetSize();
  m_width = size.cx;
  m_height = size.cy;
}

bool CGalleryItem::OpenTempFile() {
  char folder[MAX_PATH] = "";
  DWORD length = ::GetTempPathA(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) return false;
  // A unique name, made (empty) by the system.
  if (!::GetTempFileNameA(folder, "Gal", 0, m_tempPath)) {
    m_tempPath[0] = '\0';
    return false;
  }
  auto file = std::make_unique<CFile>();
  // The system has already created the file to reserve its name, so modeCreate empties an existing
  // file here. If it cannot be opened, it must be deleted or it would stay in the folder.
  if (!file->Open(m_tempPath, CFile::modeCreate | CFile::modeReadWrite)) {
    ::DeleteFileA(m_tempPath);
    m_tempPath[0] = '\0';
    return false;
  }
  m_stream = std::move(file);
  m_usesTempFile = 1;
  return true;
}

CGalleryItem::~CGalleryItem() {
  if (m_stream) {
    try {
      // An exception leaving a destructor would end the program, so a failing Close is swallowed.
      // The stream goes before the file is deleted, because an open file generally cannot be
      // removed.
      m_stream->Close();
    } catch (...) {
    }
    m_stream.reset();
  }
  if (m_usesTempFile && m_tempPath[0]) ::DeleteFileA(m_tempPath);
}

BOOL CGalleryItem::ReadBitmap(CDib& bitmap) const {
  if (!m_stream) return FALSE;
  // The lock spans the seek and the read: the stream has one position, and a second reader between
  // the two would move it.
  std::lock_guard<std::mutex> hold(m_streamLock);
  try {
    m_stream->SeekToBegin();
    return bitmap.Read(*m_stream);
  } catch (...) {
    return FALSE;
  }
}

// ---- CGalleryCtrl ----

BEGIN_MESSAGE_MAP(CGalleryCtrl, CCustomControl)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_VSCROLL()
  ON_WM_LBUTTONDOWN()
  ON_WM_RBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_SHOWWINDOW()
  ON_WM_MOUSEWHEEL()
  ON_WM_SETCURSOR()
  ON_EN_KILLFOCUS(CGalleryCtrl::kRenameEditId, OnRenameKillFocus)
  ON_COMMAND(kSelectAllCommand, OnSelectAll)
  ON_UPDATE_COMMAND_UI(kSelectAllCommand, OnUpdateSelectAll)
END_MESSAGE_MAP()

namespace {
// Atomic, so one thread may set it while another builds a gallery. The constructor copies the
// value, so a change reaches galleries created afterwards, not existing ones.
std::atomic<int> g_programCellMargin{8};
}  // namespace

void CGalleryCtrl::SetProgramCellMargin(int pixels) { g_programCellMargin = std::max(0, pixels); }
int CGalleryCtrl::ProgramCellMargin() { return g_programCellMargin.load(); }

CGalleryCtrl::CGalleryCtrl(Defaults defaults) : m_backgroundColor(::GetSysColor(COLOR_APPWORKSPACE)) {
  const int margin = g_programCellMargin.load();
  m_margins = CRect(margin, margin, margin, margin);
  if (defaults == kEasyMode) {
    // This mode has its own fixed margins and ignores the program-wide one.
    m_margins = CRect(4, 4, 4, 4);
    m_cellResize = 1;
    m_activateNotify = 1;
    m_wheelTurnsPage = 1;
    m_scrollEndNotify = 1;
    m_valueRecord = 1;
    m_exactShiftRange = 1;
    m_itemCursorId = kItemCursorId;
    m_minThickness = 1;
    m_fitCellOnShow = 0;
  }
}

CGalleryCtrl::~CGalleryCtrl() {
  // The window goes while the items and other members still exist, since its last messages may
  // still use them.
  if (m_hWnd) DestroyWindow();
  m_items.clear();
}

BOOL CGalleryCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControlWindow(this, style, rect, parent, id);
}

int CGalleryCtrl::OnCreate(LPCREATESTRUCTA) {
  int result = int(Default());
  CreatePanelFont(m_font);
  m_captionHeight = MeasureFontSampleHeight(m_font) + 1;
  // Created without WS_VISIBLE and reused for each rename: OnLButtonDblClk moves it over a caption
  // and shows it, EndRename hides it.
  m_renameEdit.Create(WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_CENTER, CRect(0, 0, 10, 10), this, kRenameEditId);
  m_renameEdit.SetFont(m_font);
  m_renameEdit.LimitText(kMaxCaptionLength);
  return result;
}

const CGalleryItem* CGalleryCtrl::Item(int index) const {
  return index >= 0 && index < GetItemCount() ? m_items[size_t(index)].get() : nullptr;
}

// ---- Items ----

void CGalleryCtrl::AddItem(const CDib& bitmap, const char* caption, BOOL relayout) {
  if (!bitmap.IsValid()) return;
  if (!OnOwnThread()) {
    // The caller's bitmap may be gone by then: the control's thread gets a copy.
    auto copy = std::make_shared<CDib>(bitmap);
    // The caption is copied for the same reason: the caller's pointer may not outlive this call.
    CString text(caption);
    RunOnOwnThread([this, copy, text, relayout] { AddItem(*copy, text, relayout); });
    return;
  }
  m_items.push_back(std::make_unique<CGalleryItem>(&bitmap, caption, m_useTempFiles != 0));
  // A caller adding many items can pass FALSE and lay the grid out once at the end.
  if (relayout) Relayout(TRUE);
}

BOOL CGalleryCtrl::AddCallbackItem(const char* caption, BOOL relayout) {
  if (!OnOwnThread()) {
    CString text(caption);
    RunOnOwnThread([this, text, relayout] { AddCallbackItem(text, relayout); });
    // The work is merely handed over here, so FALSE says nothing about whether the item gets
    // added.
    return FALSE;
  }
  if (!m_bitmapCallback) return FALSE;
  m_items.push_back(std::make_unique<CGalleryItem>(nullptr, caption, false));
  if (relayout) Relayout(TRUE);
  return TRUE;
}

void CGalleryCtrl::DeleteItem(int index) {
  if (!OnOwnThread()) {
    RunOnOwnThread([this, index] { DeleteItem(index); });
    return;
  }
  // Must come before the erase, which shifts later items under m_renameIndex. It also precedes the
  // range check, because the parent is notified in it and may change the list.
  EndRename();
  if (index < 0 || index >= GetItemCount()) return;
  m_items.erase(m_items.begin() + index);
  Relayout(TRUE);
}

void CGalleryCtrl::ResetContent(BOOL updateScroll) {
  if (!OnOwnThread()) {
    RunOnOwnThread([this, updateScroll] { ResetContent(updateScroll); });
    return;
  }
  DeleteAllItems();
  if (m_hWnd) Invalidate(FALSE);
  if (updateScroll) Relayout(FALSE);
}

void CGalleryCtrl::DeleteAllItems() {
  // The rename has to end while its item still exists, or the typed text could not be stored.
  EndRename();
  m_items.clear();
  m_position = 0;
}

int CGalleryCtrl::GetFirstSelected() const {
  for (int i = 0; i < GetItemCount(); ++i) {
    if (m_items[size_t(i)]->m_selected) return i;
  }
  return -1;
}

BOOL CGalleryCtrl::IsItemSelected(int index) const {
  const CGalleryItem* item = Item(index);
  return item && item->m_selected;
}

// TRUE means the flag really changed, which callers use to redraw just those items. Selecting also
// moves m_shiftEnd to this index, while deselecting leaves it, so range code sets m_shiftEnd again
// after its loops.
BOOL CGalleryCtrl::SetItemSelected(int index, BOOL selected) {
  if (index < 0 || index >= GetItemCount()) return FALSE;
  CGalleryItem& item = *m_items[size_t(index)];
  int32_t flag = selected ? 1 : 0;
  if (item.m_selected == flag) return FALSE;
  item.m_selected = flag;
  if (flag) m_shiftEnd = index;
  return TRUE;
}

void CGalleryCtrl::SelectAll(BOOL selected) {
  for (auto& item : m_items) item->m_selected = selected ? 1 : 0;
  if (m_hWnd) Invalidate(FALSE);
}

int CGalleryCtrl::GetSelectedCount() const {
  int count = 0;
  for (const auto& item : m_items) count += item->m_selected ? 1 : 0;
  return count;
}

void CGalleryCtrl::GetItemCaption(int index, CString& text) const {
  const CGalleryItem* item = Item(index);
  text = item ? item->m_caption : CString();
  // The callback gets the stored caption and may replace it for display; the stored text stays as
  // it is.
  if (item && m_captionTextCallback) m_captionTextCallback(index, text);
}

void CGalleryCtrl::GetItemSecondText(int index, CString& text) const {
  const CGalleryItem* item = Item(index);
  text = item ? item->m_secondText : CString();
}

void CGalleryCtrl::SetItemCaption(int index, const char* text) {
  if (!OnOwnThread()) {
    CString copy(text);
    RunOnOwnThread([this, index, copy] { SetItemCaption(index, copy); });
    return;
  }
  if (index < 0 || index >= GetItemCount()) return;
  m_items[size_t(index)]->m_caption = text;
  m_items[size_t(index)]->m_secondText = text;
  RedrawItem(index, true);
}

// Colours are appended: the first is the system colour for the selection state, and the callback
// may add or change more. DrawCaption uses them one per caption line.
void CGalleryCtrl::GetItemTextColors(int index, BOOL selected, CDWordArray& colors) const {
  if (!Item(index)) return;
  colors.Add(::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
  if (m_captionColorsCallback) m_captionColorsCallback(index, colors);
}

int CGalleryCtrl::GetItemBitmap(int index, CDib& bitmap) {
  bitmap.DeleteObject();
  // Once set, the callback supplies the picture for each item, even one that has a stored stream.
  if (m_bitmapCallback) return m_bitmapCallback(index, bitmap);
  const CGalleryItem* item = Item(index);
  return item ? item->ReadBitmap(bitmap) : FALSE;
}

SIZE CGalleryCtrl::GetItemSize(int index) {
  if (m_bitmapCallback) {
    if (m_sizeCallback) return m_sizeCallback(index);
    // Without a size callback the whole picture is fetched just to measure it. PictureRect asks
    // for the size on each cell drawn, so a size callback saves a fetch per paint.
    CDib bitmap;
    if (m_bitmapCallback(index, bitmap) && bitmap.IsValid()) return bitmap.GetSize();
    return SIZE{0, 0};
  }
  const CGalleryItem* item = Item(index);
  return item ? SIZE{item->m_width, item->m_height} : SIZE{0, 0};
}

// Selection flags travel with their items, but the two shift indexes are positions and must be
// mirrored: among five items, index 1 becomes 3. Negative values mean unset and stay.
void CGalleryCtrl::ReverseOrder() {
  std::reverse(m_items.begin(), m_items.end());
  const int last = GetItemCount() - 1;
  if (m_shiftEnd >= 0) m_shiftEnd = last - m_shiftEnd;
  if (m_shiftAnchor >= 0) m_shiftAnchor = last - m_shiftAnchor;
  if (m_hWnd) Invalidate(FALSE);
}

void CGalleryCtrl::SetItemCallbacks(BitmapCallback bitmap, SizeCallback size) {
  m_bitmapCallback = std::move(bitmap);
  m_sizeCallback = std::move(size);
}

void CGalleryCtrl::SetCellDrawer(CellDrawer drawer, void* user) {
  m_cellDrawer = std::move(drawer);
  m_drawerUser = user;
}

void CGalleryCtrl::SetFont(CFont* font) {
  LOGFONTA description = {};
  if (!font || !font->m_hObject || !font->GetLogFont(&description)) return;
  // The gallery keeps its own copy, so the caller may delete its font. The copy is made before the
  // old font is deleted, and a failure leaves the old one in use.
  CFont copy;
  if (!copy.CreateFontIndirect(&description)) return;
  m_font.DeleteObject();
  // Detach hands the handle over; otherwise the local object would delete the font when it goes
  // out of scope.
  m_font.Attach(copy.Detach());
  m_captionHeight = MeasureFontSampleHeight(m_font) + 1;
  if (m_renameEdit.m_hWnd) m_renameEdit.SetFont(m_font);
  if (m_hWnd) Invalidate(FALSE);
}

void CGalleryCtrl::SetMargins(const RECT& margins) {
  m_margins = CRect(std::max(LONG(0), margins.left), std::max(LONG(0), margins.top),
                    std::max(LONG(0), margins.right), std::max(LONG(0), margins.bottom));
  if (m_hWnd) Invalidate(FALSE);
}

void CGalleryCtrl::SetUseScrollBar(BOOL on) {
  const int32_t flag = on ? 1 : 0;
  if (flag == m_useScrollBar) return;
  // The top row stays where it is, whoever keeps it.
  m_useScrollBar = flag;
  if (!m_hWnd) return;
  if (!flag) ShowScrollBar(SB_VERT, FALSE);
  Relayout(FALSE);
  // Relayout writes the bar's position just when it had to clamp the row, so a bar switched on now
  // must be given the current row here.
  if (flag) SetScrollPosition(this, SB_VERT, m_position, TRUE);
  Invalidate(FALSE);
}

void CGalleryCtrl::EnableRename(BOOL enable, int limit) {
  m_renameEnabled = enable ? 1 : 0;
  // Never more than a stored name holds.
  int characters = limit > 0 && limit < kMaxCaptionLength ? limit : kMaxCaptionLength;
  if (m_renameEdit.m_hWnd) m_renameEdit.LimitText(characters);
}

void CGalleryCtrl::SetCaptionOutside(BOOL outside) {
  m_captionOutside = outside ? 1 : 0;
  Relayout(TRUE);
}

// ---- Layout ----

void CGalleryCtrl::SetCellRect(const RECT& rect) {
  // Left on, automatic sizing would replace this cell in the Relayout below.
  m_autoCellSize = 0;
  m_cell = rect;
  Relayout(TRUE);
}

// Column and row counts keep their old values until the next Relayout, so a caller that changes
// the size should expect the grid to follow later.
void CGalleryCtrl::SetCellRectNoLayout(const RECT& rect) {
  m_cell = rect;
  if (m_hWnd) Invalidate(FALSE);
}

void CGalleryCtrl::SetAutoCellSize() {
  m_autoCellSize = 1;
  Relayout(TRUE);
}

// Uses whole rows, so the last row can be scrolled fully into view. Ten items in three columns
// need four rows; with two whole rows showing, the top row goes no further than 2.
int CGalleryCtrl::ScrollLimit() const {
  const int count = GetItemCount();
  const int columns = std::max(1, int(m_columns));
  return std::max(0, (count + columns - 1) / columns - m_fullRows);
}

void CGalleryCtrl::Relayout(BOOL invalidate) {
  if (!m_hWnd) return;
  // A gallery without a cell (a skin without its cell frame) keeps the
  // layout it has.
  if (!m_autoCellSize && m_cell.IsRectEmpty()) return;
  CRect client;
  GetClientRect(&client);
  const int count = GetItemCount();
  // Tries each column count and keeps the most nearly square cell. For six items in 600 x 400, two
  // columns give 300 x 133, three give 200 x 200 and win, four give 150 x 200. On a tie the
  // smaller column count stays. Without items the cell keeps its size, subject to m_minCell.
  if (m_autoCellSize) {
    int width = m_cell.Width(), height = m_cell.Height();
    int best = -1;
    for (int i = 1; i <= count; ++i) {
      const int rowsNeeded = (count + i - 1) / i;
      const int w = client.Width() / i;
      const int h = client.Height() / rowsNeeded;
      if (best < 0 || std::abs(w - h) < best) {
        best = std::abs(w - h);
        width = w;
        height = h;
      }
    }
    m_cell = CRect(0, 0, std::max(width, int(m_minCell)), std::max(height, int(m_minCell)));
  }
  // At least 1, because both values are divisors below.
  const int cellW = std::max(1, m_cell.Width()), cellH = std::max(1, m_cell.Height());
  const int columns = std::max(1, client.Width() / cellW);
  // Whole rows serve scrolling, while m_rows also counts a partly visible one and serves drawing
  // and hit testing. A client height of 250 with cells of 100 gives 2 and 3.
  m_fullRows = std::max(1, client.Height() / cellH);
  m_rows = std::max(1, client.Height() / cellH + (client.Height() % cellH ? 1 : 0));
  if (columns != m_columns) {
    m_columns = columns;
    OnLayoutChanged();
  }
  // Computed after m_columns and m_fullRows are set, since ScrollLimit reads both.
  const int surplus = ScrollLimit();
  if (m_useScrollBar) {
    SetScrollRangeAndPage(this, SB_VERT, 0, surplus, TRUE, 1);
    // Showing or hiding the bar changes the client area, so Windows may send WM_SIZE from inside
    // this call and OnSize then enters Relayout again.
    ShowScrollBar(SB_VERT, surplus != 0);
  }
  // Fewer items or a taller window can leave the top row beyond the new limit.
  if (m_position > surplus) {
    m_position = surplus;
    if (m_useScrollBar) SetScrollPosition(this, SB_VERT, m_position, TRUE);
  }
  if (invalidate) Invalidate(FALSE);
}

void CGalleryCtrl::OnSize(UINT, int, int) { Relayout(FALSE); }

void CGalleryCtrl::OnShowWindow(BOOL show, UINT) {
  Default();
  if (!show) {
    EndRename();
    return;
  }
  if (!m_fitCellOnShow) return;
  CRect client;
  GetClientRect(&client);
  // Cuts a cell taller than the window to the window's height: 120 in a client of 90 becomes 90. A
  // zero height is passed over, as it would leave an empty cell.
  if (client.Height() > 0 && client.Height() < m_cell.Height()) m_cell.bottom = m_cell.top + client.Height();
}

// ---- Geometry ----

bool CGalleryCtrl::IsVisible(int index) const {
  const int first = m_position * m_columns;
  return index >= first && index < GetItemCount() && (index - first) / m_columns < m_rows;
}

// With four columns and top row 2, the first index shown is 8, so item 13 lies five further on:
// column 1, row 1. Meant for items at or after the first shown, as smaller indexes give negative
// offsets.
CRect CGalleryCtrl::CellRect(int index) const {
  const int first = m_position * m_columns;
  CRect cell = m_cell;
  cell.OffsetRect(m_cell.Width() * ((index - first) % m_columns), m_cell.Height() * ((index - first) / m_columns));
  return cell;
}

int CGalleryCtrl::HitTest(int x, int y) const {
  // Negative coordinates need their own test: integer division truncates toward zero, so x = -5
  // would land in column 0.
  if (x < 0 || y < 0 || m_cell.Width() <= 0 || m_cell.Height() <= 0) return -1;
  const int column = x / m_cell.Width(), row = y / m_cell.Height();
  // The strip right of the last column belongs to no item. Without this test column 3 of a
  // three-column grid would yield the first item of the next row.
  if (column >= m_columns || row >= m_rows) return -1;
  const int index = column + (row + m_position) * m_columns;
  return index < GetItemCount() ? index : -1;
}

CRect CGalleryCtrl::CaptionRect(int index) const {
  CRect r = CellRect(index);
  r.DeflateRect(2, 2);
  const int height = m_captionHeight * m_captionLines;
  // Position 1 puts the caption at the top of the cell and 2 at the bottom; other values give an
  // empty rectangle.
  if (m_captionPosition == 1) {
    r.bottom = r.top + height;
  } else if (m_captionPosition == 2) {
    r.top = r.bottom - height;
  } else {
    r = CRect();
  }
  return r;
}

// Works inwards: the cell loses its margins and the strip of an outside caption, the picture is
// fitted into what remains, and is fitted again if it meets the caption text or the reserved
// corner. An empty result tells DrawCell to paint no picture.
CRect CGalleryCtrl::PictureRect(int index) {
  CRect area = CellRect(index);
  area.left += m_margins.left;
  area.top += m_margins.top;
  area.right -= m_margins.right;
  area.bottom -= m_margins.bottom;
  if (m_captionOutside) {
    if (m_captionPosition == 1) area.top += m_margins.top + m_captionHeight;
    if (m_captionPosition == 2) area.bottom -= m_margins.bottom + m_captionHeight;
  }
  if (area.bottom < area.top) return CRect();
  const SIZE size = GetItemSize(index);
  const IntRect source = {0, 0, size.cx, size.cy};
  IntRect fitted = ScaleRectToFitAtLeast(ToIntRect(area), source, m_minThickness);
  CRect picture(fitted.left, fitted.top, fitted.right, fitted.bottom);
  if (!m_captionOutside && m_captionPosition != 0 && m_hWnd) {
    // The caption's own text box may cover the picture: shrink it away.
    CClientDC dc(this);
    CGdiObjectSelector font(&dc, &m_font);
    CString caption;
    GetItemCaption(index, caption);
    CRect text = CaptionRect(index);
    // DT_CALCRECT draws nothing and sets the rectangle to the size the text needs, so a short
    // caption costs the picture less room than the whole caption box. The font selected above must
    // be the one used for drawing.
    dc.DrawText(caption, &text, m_captionFormat | DT_NOPREFIX | DT_CALCRECT);
    // Three pixels of overlap on each side are tolerated before the picture has to shrink.
    text.DeflateRect(3, 3);
    CRect overlap;
    if (::IntersectRect(&overlap, &text, &picture)) {
      if (m_captionPosition == 1) {
        // Both sides give up half: an overlap of 40 x 10 takes 20 from left and right and 5 from
        // top and bottom.
        area.DeflateRect(overlap.Width() / 2, overlap.Height() / 2);
      } else {
        area.bottom -= overlap.Height() + 4;
      }
      if (area.bottom < area.top || area.right < area.left) return CRect();
      fitted = ScaleRectToFitAtLeast(ToIntRect(area), source, m_minThickness);
      picture = CRect(fitted.left, fitted.top, fitted.right, fitted.bottom);
    }
  }
  // Done last, against the picture as already shrunk for the text.
  if (m_captionCorner.cx > 0 && m_captionCorner.cy > 0 && m_captionPosition == 1) {
    const CRect caption = CaptionRect(index);
    const CRect corner(caption.left, caption.top, caption.left + m_captionCorner.cx,
                       caption.top + m_captionCorner.cy);
    CRect covered;
    if (::IntersectRect(&covered, &corner, &picture)) {
      fitted = FitClearOfCorner(ToIntRect(area), source, m_minThickness, ToIntRect(corner));
      picture = CRect(fitted.left, fitted.top, fitted.right, fitted.bottom);
    }
  }
  return picture;
}

// ---- Scrolling ----

void CGalleryCtrl::ScrollToRow(int row) {
  // The clamp sits here so that callers may pass a row out of range, as RowForScrollCode does when
  // paging past either end.
  row = std::max(0, std::min(row, ScrollLimit()));
  if (row == m_position) return;
  // Positive when moving to an earlier row: from row 5 to row 3 with cells 80 high, the content
  // shifts down by 160.
  const int dy = (m_position - row) * m_cell.Height();
  const CRect grid(0, 0, m_columns * m_cell.Width(), m_rows * m_cell.Height());
  // Moves the pixels already drawn and invalidates the uncovered strip. The paint for that strip
  // comes later, when m_position already holds the new row.
  ScrollWindow(0, dy, &grid, &grid);
  m_position = row;
  if (m_useScrollBar) SetScrollPosition(this, SB_VERT, row, TRUE);
  // Given a scroll rectangle, ScrollWindow leaves child windows in place, so an open rename box is
  // moved by hand to stay on its caption.
  if (m_renameIndex >= 0) {
    CRect edit;
    m_renameEdit.GetWindowRect(&edit);
    ScreenToClient(&edit);
    edit.OffsetRect(0, dy);
    m_renameEdit.MoveWindow(edit);
  }
}

// Turns a scroll code into a row without limiting it; ScrollToRow does that. For a code that names
// no movement, such as SB_ENDSCROLL, it returns false and leaves the output untouched.
bool CGalleryCtrl::RowForScrollCode(UINT code, int position, int* row) const {
  const int count = GetItemCount();
  int r = m_position;
  switch (code) {
    case SB_LINEUP: --r; break;
    case SB_LINEDOWN: ++r; break;
    case SB_PAGEUP: r -= m_fullRows; break;
    case SB_PAGEDOWN: r += m_fullRows; break;
    case SB_TOP: r = 0; break;
    case SB_BOTTOM: r = count / std::max(1, int(m_columns)) - m_fullRows; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: r = position; break;
    default: return false;
  }
  *row = r;
  return true;
}

void CGalleryCtrl::OnVScroll(UINT code, UINT position, HWND) {
  int row = 0;
  if (RowForScrollCode(code, int(position), &row)) {
    ScrollToRow(row);
  } else if (code > SB_THUMBTRACK && m_scrollEndNotify) {
    // SB_ENDSCROLL and anything past it: the scroll is over.
    Notify(kNotifyScrolled, 0);
  }
}

void CGalleryCtrl::ScrollByWheel(int delta) { ScrollToRow(m_position + (delta > 0 ? -1 : 1)); }

// A step of 1 or -1 moves one row, larger ones a page, with positive steps going up. A wheel notch
// arrives as 120 or -120 and so turns a page.
void CGalleryCtrl::ScrollBy(int step) {
  UINT code = SB_PAGEDOWN;
  if (step == 1) {
    code = SB_LINEUP;
  } else if (step == -1) {
    code = SB_LINEDOWN;
  } else if (step > 0) {
    code = SB_PAGEUP;
  }
  int row = 0;
  if (RowForScrollCode(code, 0, &row)) ScrollToRow(row);
}

// Brings the item's row to the top as far as the scroll limit allows, even if it is already
// visible. EnsureVisible moves no further than needed.
void CGalleryCtrl::ScrollToItem(int index) {
  const int row = index / std::max(1, int(m_columns));
  ScrollToRow(row);
}

BOOL CGalleryCtrl::OnMouseWheel(UINT keys, short delta, CPoint point) {
  if (!m_wheelTurnsPage) return CCustomControl::OnMouseWheel(keys, delta, point);
  // A notch turns a page: away from the user up, towards the user down.
  ScrollBy(delta);
  // Sent even if the grid was already at its end and no row moved.
  Notify(kNotifyScrolled, 0);
  return TRUE;
}

void CGalleryCtrl::EnsureVisible(int index) {
  if (index < 0 || index >= GetItemCount()) return;
  const int row = index / std::max(1, int(m_columns));
  // A row cut off at the bottom does not count as visible.
  if (row >= m_position && row < m_position + m_fullRows) return;
  // A row below the window becomes the last whole one: with three whole rows, row 5 needs top row
  // 5 - 3 + 1 = 3.
  ScrollToRow(row < m_position ? row : row - m_fullRows + 1);
}

// ---- Mouse ----

void CGalleryCtrl::OnLButtonDown(UINT flags, CPoint point) {
  // The pending rename is settled first: the parent is notified and may change the items, and the
  // hit test that follows has to see the result.
  EndRename();
  if (m_cellResize && TrackCellResize(point)) return;
  if (m_selectOnClick) SelectByMouse(flags, point, true);
  SetFocus();
}

void CGalleryCtrl::OnRButtonDown(UINT flags, CPoint point) {
  // A right press selects whatever m_selectOnClick says, but it does not activate the item.
  SelectByMouse(flags, point, false);
  Default();
}

bool CGalleryCtrl::TrackCellResize(CPoint point) {
  const int index = HitTest(point.x, point.y);
  if (index < 0) return false;
  const CRect cell = CellRect(index);
  const CRect corner(cell.right - kResizeCorner, cell.bottom - kResizeCorner, cell.right, cell.bottom);
  if (!corner.PtInRect(point)) return false;
  CRect client;
  GetClientRect(&client);
  CGridTracker tracker(CRect(cell.left, cell.top, cell.left, cell.top), CGridTracker::kDottedLine);
  tracker.SetBoundRect(CRect(cell.left, cell.top, client.right, client.bottom));
  // An outside caption needs its own height on top of the smallest picture cell.
  tracker.SetMinSize(CSize(kMinResizedCell, kMinResizedCell + (m_captionOutside ? int(m_captionHeight) : 0)));
  if (tracker.TrackRubberBand(this, cell.TopLeft(), point)) {
    CRect taken;
    tracker.GetNormalizedRect(&taken);
    // One cell is pulled but the size applies to the whole grid, so just width and height are kept
    // and the cell starts at the origin again.
    m_cell = CRect(0, 0, taken.Width(), taken.Height());
    OnLayoutChanged();
    Relayout(FALSE);
    Invalidate(FALSE);
  }
  // The press belonged to the corner, taken or not.
  return true;
}

// Sends either the short form or a WM_NOTIFY with a record. The record lives on the stack, which
// works because SendMessage returns after the parent has handled it; the parent must not keep the
// pointer. Rename notices bypass this method and have the same form in both modes.
void CGalleryCtrl::Notify(UINT code, int32_t value) {
  if (!m_valueRecord) {
    SendNotifyToParent(this, code, LPARAM(value));
    return;
  }
  CWnd* parent = GetParent();
  if (!parent || !m_hWnd) return;
  GalleryNotifyRecord record = {};
  record.hdr.hwndFrom = m_hWnd;
  record.hdr.idFrom = UINT_PTR(GetDlgCtrlID());
  record.hdr.code = code;
  record.value = value;
  record.pointer = nullptr;
  parent->SendMessage(WM_NOTIFY, reinterpret_cast<WPARAM>(m_hWnd), reinterpret_cast<LPARAM>(&record));
}

void CGalleryCtrl::ClearSelection() {
  // The visible ones are redrawn at once; the others are off screen and
  // need no repaint (a whole repaint asks the owner for every picture).
  for (int i = 0; i < GetItemCount(); ++i) {
    if (!m_items[size_t(i)]->m_selected) continue;
    m_items[size_t(i)]->m_selected = 0;
    if (IsVisible(i)) RedrawItem(i, false);
  }
}

// Leaves exactly the items between anchor and click selected and drops the rest, including items
// added with Ctrl. With the anchor at 2, a click on 6 gives 2 to 6, and a following click on 4
// gives 2 to 4.
void CGalleryCtrl::SelectExactRange(int clicked) {
  const int anchor = m_shiftAnchor >= 0 ? m_shiftAnchor : clicked;
  const int low = std::min(anchor, clicked), high = std::max(anchor, clicked);
  for (int i = 0; i < GetItemCount(); ++i) {
    const bool inside = i >= low && i <= high;
    if (SetItemSelected(i, inside)) RedrawItem(i, false);
  }
  // SetItemSelected has moved m_shiftEnd along with each newly selected item, so the clicked end
  // is written after the loop.
  m_shiftEnd = clicked;
  Notify(kNotifySelectionChanged, clicked);
}

void CGalleryCtrl::SelectByMouse(UINT flags, CPoint point, bool leftButton) {
  const int c = HitTest(point.x, point.y);
  // Both keys are ignored unless m_extendedSelect is on. With both held, Shift wins because it is
  // tested first.
  const bool shift = (flags & MK_SHIFT) && m_extendedSelect;
  const bool ctrl = (flags & MK_CONTROL) && m_extendedSelect;
  if (c < 0) {
    if (GetSelectedCount() > 0 && m_clearOnEmptyClick && !shift && !ctrl) {
      if (m_valueRecord) {
        ClearSelection();
      } else {
        for (int i = 0; i < GetItemCount(); ++i) {
          if (SetItemSelected(i, FALSE)) RedrawItem(i, false);
        }
      }
      // With value records, -1 says that no item was hit, since 0 would name the first item.
      Notify(kNotifySelectionChanged, m_valueRecord ? -1 : 0);
    }
    return;
  }
  const int32_t value = m_valueRecord ? c : 0;
  if (shift && m_exactShiftRange) {
    SelectExactRange(c);
    return;
  }
  if (shift) {
    const int anchor = m_shiftAnchor >= 0 ? m_shiftAnchor : c;
    // Copied before the loops, because SetItemSelected changes m_shiftEnd while they run.
    const int oldEnd = m_shiftEnd >= 0 ? m_shiftEnd : anchor;
    const int newLow = std::min(anchor, c), newHigh = std::max(anchor, c);
    const int oldLow = std::min(anchor, oldEnd), oldHigh = std::max(anchor, oldEnd);
    bool changed = false;
    // Shrinks the old range to the new one: with anchor 3 and old end 7, a click on 5 deselects 6
    // and 7. Items outside the old range keep their state, unlike in SelectExactRange. Indexes
    // past the end of a shortened list do no harm, as SetItemSelected refuses them.
    for (int i = oldLow; i <= oldHigh; ++i) {
      if ((i < newLow || i > newHigh) && SetItemSelected(i, FALSE)) {
        RedrawItem(i, false);
        changed = true;
      }
    }
    for (int i = newLow; i <= newHigh; ++i) {
      if (SetItemSelected(i, TRUE)) {
        RedrawItem(i, false);
        changed = true;
      }
    }
    m_shiftAnchor = anchor;
    m_shiftEnd = c;
    if (changed) Notify(kNotifySelectionChanged, value);
    return;
  }
  if (ctrl) {
    // The last selected item cannot be switched off with Ctrl, so such a click leaves at least one
    // item selected.
    if (IsItemSelected(c) && GetSelectedCount() == 1) return;
    SetItemSelected(c, !IsItemSelected(c));
    RedrawItem(c, false);
    m_shiftEnd = m_shiftAnchor = c;
    Notify(kNotifySelectionChanged, value);
    return;
  }
  const bool activate = leftButton && m_activateNotify;
  if (!m_reselectOnClick && IsItemSelected(c)) {
    // Already chosen: a left click activates it, the selection stays.
    if (activate) Notify(kNotifyActivated, c);
    return;
  }
  if (m_valueRecord) {
    ClearSelection();
  } else {
    for (int i = 0; i < GetItemCount(); ++i) {
      // The clicked item is skipped, so one that is already selected is not drawn unselected
      // first.
      if (i != c && SetItemSelected(i, FALSE)) RedrawItem(i, false);
    }
  }
  SetItemSelected(c, TRUE);
  RedrawItem(c, false);
  m_shiftEnd = m_shiftAnchor = c;
  // Goes out before the activation, so the parent already knows the new selection when the item is
  // activated.
  Notify(kNotifySelectionChanged, value);
  if (activate) Notify(kNotifyActivated, c);
}

void CGalleryCtrl::OnLButtonDblClk(UINT, CPoint point) {
  const int index = HitTest(point.x, point.y);
  if (m_renameEnabled && index >= 0 && IsVisible(index)) {
    CRect caption = CaptionRect(index);
    caption.InflateRect(0, 1);
    if (caption.PtInRect(point)) {
      caption.InflateRect(1, 1);
      m_renameEdit.MoveWindow(caption);
      // The box starts with the stored caption, not with the text a caption callback may show in
      // its place.
      m_renameEdit.SetWindowText(m_items[size_t(index)]->m_caption);
      m_renameEdit.ShowWindow(SW_SHOW);
      // Set before the focus moves: EndRename ignores a negative index, so a focus loss right
      // after could not close the box.
      m_renameIndex = index;
      m_renameEdit.SetFocus();
      m_renameEdit.SetSel(0, -1);
      m_renameEdit.SendMessage(EM_SCROLLCARET);
      SendNotifyToParent(this, kNotifyRenameStarted, 0);
      return;
    }
  }
  // The index is -1 when the double click hit no item.
  Notify(kNotifyDoubleClick, index);
}

BOOL CGalleryCtrl::OnSetCursor(HWND window, UINT hitTest, UINT message) {
  // WM_SETCURSOR also arrives for child windows such as the rename box, which keep their own
  // cursor.
  if (m_itemCursorId < 0 || window != m_hWnd || hitTest != HTCLIENT) {
    return CCustomControl::OnSetCursor(window, hitTest, message);
  }
  // The message carries no coordinates, so the pointer position is asked for.
  POINT screen;
  ::GetCursorPos(&screen);
  CPoint point = screen;
  ScreenToClient(&point);
  if (HitTest(point.x, point.y) < 0) return CCustomControl::OnSetCursor(window, hitTest, message);
  // LoadCursor returns a shared cursor, so loading it on each call leaks nothing and it must not
  // be destroyed. If it cannot be loaded, the arrow is shown.
  HCURSOR cursor = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_itemCursorId));
  ::SetCursor(cursor ? cursor : ::LoadCursorA(nullptr, IDC_ARROW));
  return TRUE;
}

// ---- Renaming ----

void CGalleryCtrl::EndRename() {
  // With no rename open this returns at once, so callers need not check first.
  if (m_renameIndex < 0 || m_endingRename) return;
  // The parent's answer may move the focus and end renaming again.
  m_endingRename = true;
  const int index = m_renameIndex;
  CString text = m_renameEdit.GetWindowText();
  if (!text.IsEmpty() && index < GetItemCount()) {
    // Kept by value, because the item takes the new name before the parent is asked and may have
    // to get the old one back. An empty text changes nothing.
    const CString previous = m_items[size_t(index)]->m_caption;
    SetItemCaption(index, text);
    int32_t accept = 1;
    // The parent can refuse the name by writing 0 through the pointer, which is valid during this
    // call. It may also remove items meanwhile, hence the second range check below.
    SendNotifyToParent(this, kNotifyRenamed, reinterpret_cast<LPARAM>(&accept));
    if (!accept && index < GetItemCount()) SetItemCaption(index, previous);
  }
  m_renameIndex = -1;
  // Hiding the focused box can cause a kill-focus notice, which leads back here and stops at the
  // guard above.
  m_renameEdit.ShowWindow(SW_HIDE);
  SendNotifyToParent(this, kNotifyRenameEnded, index);
  m_endingRename = false;
}

void CGalleryCtrl::OnRenameKillFocus() { EndRename(); }

BOOL CGalleryCtrl::PreTranslateMessage(MSG* message) {
  // Enter is taken before normal dispatch, so a surrounding dialog does not treat it as a press of
  // its default button.
  if (message->message == WM_KEYDOWN && message->wParam == VK_RETURN && m_renameEdit.m_hWnd &&
      message->hwnd == m_renameEdit.m_hWnd && m_renameEdit.IsWindowVisible()) {
    EndRename();
    return TRUE;
  }
  return CCustomControl::PreTranslateMessage(message);
}

void CGalleryCtrl::OnSelectAll() {
  SelectAll(TRUE);
  Relayout(TRUE);
}

void CGalleryCtrl::OnUpdateSelectAll(CCmdUI* ui) { ui->Enable(GetItemCount() > 0); }

// ---- Painting ----

void CGalleryCtrl::RedrawItem(int index, bool withPicture) {
  // Paints straight to the window without waiting for WM_PAINT, so items off screen are left out.
  // Without withPicture the frame, background and caption are renewed and the picture is not
  // fetched.
  if (!m_hWnd || !IsVisible(index)) return;
  CClientDC dc(this);
  CGdiObjectSelector font(&dc, &m_font);
  if (m_cellDrawer) {
    // The raised frame first, whatever the owner draws over it.
    const CRect cell = CellRect(index);
    dc.Draw3dRect(&cell, RGB(255, 255, 255), RGB(0, 0, 0));
  }
  DrawCell(&dc, index, withPicture);
}

void CGalleryCtrl::DrawCaption(CDC* dc, int index, const CRect& rect) {
  const CGalleryItem& item = *m_items[size_t(index)];
  CDWordArray colors;
  GetItemTextColors(index, item.m_selected, colors);
  // Guarantees an entry to index below, even if the callback emptied the list.
  if (colors.GetSize() == 0) colors.Add(::GetSysColor(COLOR_BTNTEXT));
  CString caption;
  GetItemCaption(index, caption);
  CGdiObjectSelector font(dc, &m_font);
  if (m_captionDrawer) {
    m_captionDrawer(this, dc, index, rect, CRect(), caption, item.m_selected, &m_font, colors);
    return;
  }
  dc->SetBkMode(TRANSPARENT);
  CRect box = rect;
  if (m_captionPosition == 1) {
    dc->SetTextColor(colors[0]);
    dc->DrawText(caption, &box, m_captionFormat | DT_NOPREFIX | DT_VCENTER);
  } else if (m_captionPosition == 2) {
    LOGFONTA description = {};
    m_font.GetLogFont(&description);
    // lfHeight is negative when it gives the character height, so its absolute value is used, plus
    // a pixel between lines.
    const int lineHeight = std::abs(int(description.lfHeight)) + 1;
    CRect line(box.left, box.top, box.right, box.top + lineHeight);
    int start = 0, number = 0;
    // The comparison includes the length itself, so an empty caption still makes one pass. "A\nB"
    // is split at 1, continues at 2 and ends when start reaches 4.
    while (start <= caption.GetLength()) {
      int end = caption.Find('\n', start);
      if (end < 0) end = caption.GetLength();
      CString text = caption.Mid(start, end - start);
      // Lines beyond the last colour reuse it: with two colours, a third line takes the second.
      dc->SetTextColor(colors[std::min(number, colors.GetSize() - 1)]);
      dc->DrawText(text, &line, m_captionFormat | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_CENTER);
      line.OffsetRect(0, lineHeight);
      ++number;
      start = end + 1;
    }
  }
}

void CGalleryCtrl::DrawCell(CDC* dc, int index, bool withPicture) {
  const CGalleryItem& item = *m_items[size_t(index)];
  const CRect cell = CellRect(index);
  const CRect picture = PictureRect(index);
  const CRect caption = CaptionRect(index);
  if (m_cellDrawer) {
    CString text;
    GetItemCaption(index, text);
    m_cellDrawer(dc, index, cell, picture, item.m_selected, caption, text, m_drawerUser);
  } else {
    dc->Draw3dRect(&cell, RGB(255, 255, 255), RGB(0, 0, 0));
    CRect inside = cell;
    inside.DeflateRect(1, 1);
    int saved = dc->SaveDC();
    if (!picture.IsRectEmpty()) {
      // The picture and its one-pixel frame are cut out of the fill. A redraw without the picture
      // therefore leaves it standing, and a full one does not flicker.
      CRect hole = picture;
      hole.InflateRect(1, 1);
      dc->ExcludeClipRect(hole);
    }
    dc->FillSolidRect(&inside, ::GetSysColor(item.m_selected ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    // Lifts the cut-out again, or the caption and the picture could not be drawn there.
    dc->RestoreDC(saved);
  }
  DrawCaption(dc, index, caption);
  if (!withPicture || picture.IsRectEmpty()) return;
  CRect frame = picture;
  frame.InflateRect(1, 1);
  dc->Draw3dRect(&frame, RGB(0, 0, 0), RGB(255, 255, 255));
  if (m_thumbnailDrawer) {
    m_thumbnailDrawer(dc, index, picture);
    return;
  }
  CGalleryItem& stored = *m_items[size_t(index)];
  if (!m_bitmapCallback && stored.m_stream) {
    // The scaled picture is cached per item, so the stream is read again just when the target size
    // changes.
    if (!stored.m_drawn.m_hObject || stored.m_drawnSize != picture.Size()) {
      stored.m_drawn.DeleteObject();
      CDib bitmap;
      CCreatedDC memory;
      if (!GetItemBitmap(index, bitmap) || !bitmap.IsValid() || !memory.CreateCompatibleDC(dc) ||
          !stored.m_drawn.CreateCompatibleBitmap(dc, picture.Width(), picture.Height())) {
        // Dropping the bitmap makes the next paint try again instead of showing an unfinished one.
        stored.m_drawn.DeleteObject();
        return;
      }
      // A bitmap can be selected into one device context at a time; the end of this block releases
      // it before it is selected again below.
      CBitmapSelector select(&memory, stored.m_drawn);
      bitmap.DrawAt(memory.m_hDC, CRect(0, 0, picture.Width(), picture.Height()), nullptr, FALSE);
      stored.m_drawnSize = picture.Size();
    }
    CCreatedDC memory;
    if (!memory.CreateCompatibleDC(dc)) return;
    CBitmapSelector select(&memory, stored.m_drawn);
    dc->BitBlt(picture.left, picture.top, picture.Width(), picture.Height(), &memory, 0, 0, SRCCOPY);
    return;
  }
  // Callback pictures are not cached here: the owner is asked on each paint.
  CDib bitmap;
  if (GetItemBitmap(index, bitmap) && bitmap.IsValid()) bitmap.DrawAt(dc->m_hDC, picture, nullptr, FALSE);
}

void CGalleryCtrl::DrawContents(CDC* dc) {
  CGdiObjectSelector captionFont(dc, &m_font);
  CRect client;
  GetClientRect(&client);
  CRect box;
  dc->GetClipBox(&box);
  const int first = m_position * m_columns;
  for (int row = 0; row < m_rows; ++row) {
    for (int column = 0; column < m_columns; ++column) {
      const int index = first + row * m_columns + column;
      CRect cell = m_cell;
      cell.OffsetRect(column * m_cell.Width(), row * m_cell.Height());
      CRect touched;
      // Skipping cells outside the clip box keeps a scroll cheap, as just the uncovered rows fetch
      // and draw their pictures.
      if (!::IntersectRect(&touched, &cell, &box)) continue;
      if (index < GetItemCount()) {
        DrawCell(dc, index, true);
      } else {
        dc->FillSolidRect(&cell, m_backgroundColor);
      }
    }
  }
  // Everything outside the grid.
  const CRect grid(0, 0, m_columns * m_cell.Width(), m_rows * m_cell.Height());
  // The whole client area is filled with the grid cut out, which covers the strips to the right
  // and below in one step. Restoring the context removes the cut-out again.
  int saved = dc->SaveDC();
  dc->ExcludeClipRect(grid);
  dc->FillSolidRect(&client, m_backgroundColor);
  dc->RestoreDC(saved);
}

void CGalleryCtrl::PaintContent(CDC* dc) {
  CRect box;
  // An empty clip box would give the off-screen bitmap no size, so the whole client area is used
  // instead.
  if (dc->GetClipBox(&box) == NULLREGION || box.IsRectEmpty()) GetClientRect(&box);
  // Through an off-screen bitmap: a scrolled gallery never shows half-drawn
  // cells.
  COffscreenDC offscreen(dc, box);
  DrawContents(offscreen.GetDC());
}
