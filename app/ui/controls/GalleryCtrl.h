// The thumbnail gallery: a scrolling grid of pictures with captions, chosen
// by click, Shift range and Ctrl toggle, with captions renamed in place.
// Pictures are supplied on demand by the host (the index window) or kept
// by the control, one item each, as a BMP image in a temporary file or in
// memory (the snapshot galleries).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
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

  // The stored thumbnail read back.
  BOOL ReadBitmap(CDib& bitmap) const;

  std::unique_ptr<CFile> m_stream;  // null for a caption-only item
  int32_t m_selected = 0;
  CString m_caption;  // lines separated by line feeds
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

class CGalleryCtrl : public CCustomControl {
public:
  enum : UINT {
    kNotifySelectionChanged = 1025,
    kNotifyDoubleClick = 1026,   // data: the item under the mouse, -1 none
    kNotifyRenameStarted = 1027,
    kNotifyRenamed = 1028,       // data: pointer to a 32-bit accept flag preset to 1
    kNotifyRenameEnded = 1029,   // data: the item renamed
  };
  static constexpr UINT kRenameEditId = 6000;
  // Names are stored as fixed texts of 255 characters.
  static constexpr int kMaxCaptionLength = 255;

  using BitmapCallback = std::function<int(int index, CDib& bitmap)>;
  using SizeCallback = std::function<SIZE(int index)>;

  CGalleryCtrl();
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
  void AddCallbackItem(const char* caption, BOOL relayout);
  void DeleteItem(int index);
  void ResetContent();
  void DeleteAllItems();
  int GetItemCount() const { return int(m_items.size()); }
  int GetFirstSelected() const;
  BOOL IsItemSelected(int index) const;
  void ReverseOrder();
  void SetCellRect(const RECT& rect);
  void SetCellRectNoLayout(const RECT& rect);
  void SetAutoCellSize();
  void SetItemCallbacks(BitmapCallback bitmap, SizeCallback size);
  void SetExtendedSelect(BOOL on) { m_extendedSelect = on ? 1 : 0; }
  void SetReselectOnClick(BOOL on) { m_reselectOnClick = on ? 1 : 0; }
  void SetClearOnEmptyClick(BOOL on) { m_clearOnEmptyClick = on ? 1 : 0; }
  void SetCaptionPosition(int32_t position) { m_captionPosition = position; }
  void EnableRename(BOOL enable, int limit);
  void SetCaptionOutside(BOOL outside);
  void ScrollByWheel(int delta);
  void EnsureVisible(int index);
  int HitTest(int x, int y) const;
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
  void OnRenameKillFocus();
  void OnSelectAll();
  void OnUpdateSelectAll(CCmdUI* ui);
  DECLARE_MESSAGE_MAP()

private:
  void SelectByMouse(UINT flags, CPoint point);
  void RedrawItem(int index, bool withPicture);
  void ScrollToRow(int row);
  void DrawCell(CDC* dc, int index, bool withPicture);
  void DrawCaption(CDC* dc, int index);

  BitmapCallback m_bitmapCallback;
  SizeCallback m_sizeCallback;
  std::vector<std::unique_ptr<CGalleryItem>> m_items;
  CFont m_font;
  int32_t m_renameIndex = -1;
  bool m_endingRename = false;
  CEdit m_renameEdit;
};
