// The thumbnail gallery: a scrolling grid of pictures with captions, chosen
// by click, Shift range and Ctrl toggle, with captions renamed in place.
// Pictures are supplied on demand by the host (the index window) or kept
// by the control, one item each, as a BMP image in a temporary file or in
// memory (the snapshot galleries).
//
// The easy-mode wizard shows the same control with its own defaults
// (CGalleryCtrl::kEasyMode): the user may resize the cells by their corner,
// the wheel turns a page, a click that makes an item the only selection also
// activates it, and the notifications carry the clicked item in the record
// {NMHDR, int32 value, null pointer}. The owner may take over drawing the
// cell, the thumbnail and the caption through callbacks.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "CFile.h"
#include "CGdiObject.h"
#include "CObject.h"
#include "Collections.h"
#include "ControlSupport.h"
#include "Controls.h"

class CDib;

// One stored thumbnail and its caption.
class CGalleryItem : public CObject {
public:
  // A caption-only item when bitmap is null; otherwise the bitmap goes into
  // a temporary file ("Gal...") when asked and one can be made, else into
  // memory.
  CGalleryItem(const CDib* bitmap, const char* caption, bool useTempFile);
  ~CGalleryItem() override;
  CGalleryItem(const CGalleryItem&) = delete;
  CGalleryItem& operator=(const CGalleryItem&) = delete;

  // The stored thumbnail read back; safe from any thread (the control's
  // painting reads it too, and a read is a seek and a read of one stream).
  BOOL ReadBitmap(CDib& bitmap) const;

  std::unique_ptr<CFile> m_stream;  // null for a caption-only item
  mutable std::mutex m_streamLock;  // held for a read of m_stream
  int32_t m_selected = 0;
  CString m_caption;  // lines separated by line feeds
  CString m_secondText;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_usesTempFile = 0;
  char m_tempPath[MAX_PATH] = "";
  // The thumbnail as last drawn, at its picture size: a stored thumbnail
  // never changes, so it is read and stretched once per size, not at every
  // paint.
  CBitmap m_drawn;
  CSize m_drawnSize;

private:
  bool OpenTempFile();
};

// The easy-mode gallery's notification record: the header, the value, and
// a pointer that is always null.
struct GalleryNotifyRecord {
  NMHDR hdr;
  int32_t value;
  void* pointer;
};
static_assert(offsetof(GalleryNotifyRecord, value) == sizeof(NMHDR), "the value follows the header directly");
#if defined(_WIN64)
static_assert(sizeof(GalleryNotifyRecord) == 40, "x64 layout");
#else
static_assert(sizeof(GalleryNotifyRecord) == 20, "32-bit layout");
#endif

class CGalleryCtrl : public CCustomControl {
public:
  // Which program's defaults the control starts with.
  enum Defaults { kMainProgram, kEasyMode };
  enum : UINT {
    kNotifySelectionChanged = 1025,  // easy mode: the clicked item, -1 when emptied
    kNotifyDoubleClick = 1026,   // data: the item under the mouse, -1 none
    kNotifyRenameStarted = 1027,
    kNotifyRenamed = 1028,       // data: pointer to a 32-bit accept flag preset to 1
    kNotifyRenameEnded = 1029,   // data: the item renamed
    kNotifyActivated = 1031,     // a left click on an item that is or became the selection
    kNotifyScrolled = 1033,      // the wheel turned, or a scroll ended
  };
  static constexpr UINT kRenameEditId = 6000;
  // Names are stored as fixed texts of 255 characters.
  static constexpr int kMaxCaptionLength = 255;
  // The cursor over the easy-mode gallery's items (drawn by the easy-mode
  // program's artwork); the arrow when the program has none.
  static constexpr int32_t kItemCursorId = 2436;
  // The corner square of a cell that starts resizing the cells.
  static constexpr int kResizeCorner = 10;
  static constexpr int kMinResizedCell = 60;

  using BitmapCallback = std::function<int(int index, CDib& bitmap)>;
  using SizeCallback = std::function<SIZE(int index)>;
  // Owner drawing. The cell drawer replaces the cell's frame and background,
  // the thumbnail drawer the picture, the caption drawer the caption.
  using CellDrawer = std::function<void(CDC* dc, int index, const RECT& cell, const RECT& thumbnail,
                                        BOOL selected, const RECT& caption, const CString& text, void* user)>;
  using ThumbnailDrawer = std::function<void(CDC* dc, int index, const RECT& thumbnail)>;
  using CaptionDrawer = std::function<void(CGalleryCtrl* gallery, CDC* dc, int index, const RECT& caption,
                                           const RECT& icon, const CString& text, BOOL selected, CFont* font,
                                           CDWordArray& colors)>;
  using CaptionTextCallback = std::function<void(int index, CString& text)>;
  using CaptionColorsCallback = std::function<void(int index, CDWordArray& colors)>;

  explicit CGalleryCtrl(Defaults defaults = kMainProgram);
  // The cell margin (each side) that galleries of the main program's kind
  // start with in this program: 8, or 4 in the launcher build. Set once at
  // start-up, before any gallery is made.
  static void SetProgramCellMargin(int pixels);
  static int ProgramCellMargin();
  ~CGalleryCtrl() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  virtual void Relayout(BOOL invalidate);
  virtual int GetSelectedCount() const;
  virtual UINT GetCaptionFormat() const { return m_captionFormat; }
  virtual BOOL SetItemSelected(int index, BOOL selected);
  virtual void SelectAll(BOOL selected);
  virtual void GetItemCaption(int index, CString& text) const;
  virtual void GetItemTextColors(int index, BOOL selected, CDWordArray& colors) const;
  virtual void SetItemCaption(int index, const char* text);
  virtual int LoadItemBitmap(int index, CDib& bitmap) { return GetItemBitmap(index, bitmap); }
  virtual int GetItemBitmap(int index, CDib& bitmap);
  virtual void MoveSelectedItems(int) {}
  virtual void OnLayoutChanged() {}
  virtual void DrawContents(CDC* dc);
  virtual SIZE GetItemSize(int index);

  void AddItem(const CDib& bitmap, const char* caption, BOOL relayout);
  // FALSE, and nothing added, without a bitmap callback (or when handed to
  // the control's thread).
  BOOL AddCallbackItem(const char* caption, BOOL relayout);
  void DeleteItem(int index);
  // With updateScroll the scroll range follows the emptied list.
  void ResetContent(BOOL updateScroll = TRUE);
  void DeleteAllItems();
  int GetItemCount() const { return int(m_items.size()); }
  int GetFirstSelected() const;
  BOOL IsItemSelected(int index) const;
  void ReverseOrder();
  void SetCellRect(const RECT& rect);
  void SetCellRectNoLayout(const RECT& rect);
  void SetAutoCellSize();
  void SetItemCallbacks(BitmapCallback bitmap, SizeCallback size);
  // The cell drawer's last argument is the user value.
  void SetCellDrawer(CellDrawer drawer, void* user = nullptr);
  void SetThumbnailDrawer(ThumbnailDrawer drawer) { m_thumbnailDrawer = std::move(drawer); }
  void SetCaptionDrawer(CaptionDrawer drawer) { m_captionDrawer = std::move(drawer); }
  void SetCaptionTextCallback(CaptionTextCallback callback) { m_captionTextCallback = std::move(callback); }
  void SetCaptionColorsCallback(CaptionColorsCallback callback) { m_captionColorsCallback = std::move(callback); }
  // The caption font becomes a copy of the font (ignored without a handle).
  void SetFont(CFont* font);
  CFont* GetCaptionFont() { return &m_font; }
  // Negative margins count as 0.
  void SetMargins(const RECT& margins);
  void SetBackgroundColor(COLORREF color) { m_backgroundColor = color; }
  void SetCellResize(BOOL on) { m_cellResize = on ? 1 : 0; }
  // Without the scroll bar the control keeps its top row itself.
  void SetUseScrollBar(BOOL on);
  void GetItemSecondText(int index, CString& text) const;
  // Sets the flag; a selected item becomes the end of the Shift range.
  BOOL SelectItem(int index, BOOL select) { return SetItemSelected(index, select); }
  SIZE GetItemImageSize(int index) { return GetItemSize(index); }
  // Deselects every item, redrawing the visible ones.
  void ClearSelection();
  void SetExtendedSelect(BOOL on) { m_extendedSelect = on ? 1 : 0; }
  void SetReselectOnClick(BOOL on) { m_reselectOnClick = on ? 1 : 0; }
  void SetClearOnEmptyClick(BOOL on) { m_clearOnEmptyClick = on ? 1 : 0; }
  void SetCaptionPosition(int32_t position) { m_captionPosition = position; }
  // The DrawText format of the captions (a long one is cut in its middle
  // unless told otherwise).
  void SetCaptionFormat(UINT format) { m_captionFormat = format; }
  void EnableRename(BOOL enable, int limit);
  void SetCaptionOutside(BOOL outside);
  // A box of this size at the caption rectangle's upper left corner that
  // the picture leaves clear (an owner-drawn label there): a picture that
  // would cover it is fitted below it or beside it, whichever leaves the
  // picture larger. An empty size reserves nothing.
  void SetCaptionCorner(CSize size) { m_captionCorner = size; }
  void ScrollByWheel(int delta);
  // +1 a row up, -1 a row down, other positive steps a page up, anything
  // else (0 too) a page down.
  void ScrollBy(int step);
  void ScrollToItem(int index);
  int GetTopRow() const { return m_position; }
  void EnsureVisible(int index);
  int HitTest(int x, int y) const;
  int HitTest(POINT point) const { return HitTest(point.x, point.y); }
  // Repaints one visible item at once; the picture only when asked.
  void RedrawItem(int index, bool withPicture);
  // Ends an open rename as Enter does.
  void EndRename();
  int GetRenameIndex() const { return m_renameIndex; }
  CEdit& RenameEdit() { return m_renameEdit; }
  const CGalleryItem* Item(int index) const;

  // Layout results and options the hosts read and set.
  int32_t m_useTempFiles = 1;
  int32_t m_autoCellSize = 0;
  int32_t m_columns = 1;
  int32_t m_rows = 1;
  int32_t m_fullRows = 1;
  int32_t m_captionHeight = 12;
  int32_t m_captionLines = 1;
  int32_t m_shiftEnd = -1;
  int32_t m_shiftAnchor = -1;
  CRect m_margins{8, 8, 8, 8};
  int32_t m_minCell = 60;
  CRect m_cell{0, 0, 120, 120};
  UINT m_captionFormat = DT_PATH_ELLIPSIS;
  COLORREF m_backgroundColor;
  int32_t m_extendedSelect = 0;
  int32_t m_reselectOnClick = 0;
  int32_t m_selectOnClick = 1;
  int32_t m_clearOnEmptyClick = 1;
  int32_t m_renameEnabled = 0;
  int32_t m_captionPosition = 2;
  int32_t m_captionOutside = 1;
  int32_t m_position = 0;  // first row shown
  // Easy-mode options (all off in the main program, whose hosts switch cell
  // resizing off anyway).
  int32_t m_cellResize = 0;        // the cells' bottom-right corner resizes them
  int32_t m_activateNotify = 0;    // left clicks that leave one item selected send 1031
  int32_t m_useScrollBar = 1;      // the top row lives in the scroll bar
  int32_t m_wheelTurnsPage = 0;    // the control takes the wheel itself: a page a notch, then 1033
  int32_t m_scrollEndNotify = 0;   // scroll codes past SB_THUMBTRACK (the end of a scroll) send 1033
  int32_t m_valueRecord = 0;       // GalleryNotifyRecord, and 1025 carries the clicked item
  int32_t m_exactShiftRange = 0;   // a Shift click makes exactly the range the selection and always tells
  int32_t m_itemCursorId = -1;     // cursor over items; -1 the window's own
  int32_t m_minThickness = 0;      // a thumbnail squeezed to no width or height gets this much
  int32_t m_fitCellOnShow = 1;     // showing cuts the cell to a client area lower than it
  CSize m_captionCorner{0, 0};     // kept clear of the picture (SetCaptionCorner)

  CRect CellRect(int index) const;
  CRect CaptionRect(int index) const;
  CRect PictureRect(int index);
  bool IsVisible(int index) const;
  int ScrollLimit() const;

  BOOL PreTranslateMessage(MSG* message) override;

protected:
  void PaintContent(CDC* dc) override;
  int OnCreate(LPCREATESTRUCTA cs);
  void OnSize(UINT type, int cx, int cy);
  void OnVScroll(UINT code, UINT position, HWND scrollBar);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnShowWindow(BOOL show, UINT status);
  BOOL OnMouseWheel(UINT keys, short delta, CPoint point);
  BOOL OnSetCursor(HWND window, UINT hitTest, UINT message);
  void OnRenameKillFocus();
  void OnSelectAll();
  void OnUpdateSelectAll(CCmdUI* ui);
  DECLARE_MESSAGE_MAP()

private:
  void SelectByMouse(UINT flags, CPoint point, bool leftButton);
  // Shift click, the easy-mode way.
  void SelectExactRange(int clicked);
  // Starts resizing the cells when the point is on a cell's corner.
  bool TrackCellResize(CPoint point);
  void ScrollToRow(int row);
  // New top row for a scroll code; false for codes that do not scroll.
  bool RowForScrollCode(UINT code, int position, int* row) const;
  void DrawCell(CDC* dc, int index, bool withPicture);
  void DrawCaption(CDC* dc, int index, const CRect& rect);
  void Notify(UINT code, int32_t value);

  BitmapCallback m_bitmapCallback;
  SizeCallback m_sizeCallback;
  CellDrawer m_cellDrawer;
  void* m_drawerUser = nullptr;
  ThumbnailDrawer m_thumbnailDrawer;
  CaptionDrawer m_captionDrawer;
  CaptionTextCallback m_captionTextCallback;
  CaptionColorsCallback m_captionColorsCallback;
  std::vector<std::unique_ptr<CGalleryItem>> m_items;
  CFont m_font;
  int32_t m_renameIndex = -1;
  bool m_endingRename = false;
  CEdit m_renameEdit;
};
