// The gallery with the easy-mode wizard's defaults, driven with posted mouse
// messages as the user's clicks, wheel and drags arrive: layout, paging,
// selection and activation, owner drawing, cell resizing, and the time a
// 40-item paint takes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ControlResources.h"
#include "Dib.h"
#include "GalleryCtrl.h"
#include "HostDialog.h"
#include "UiDriver.h"

namespace {

constexpr UINT kEasyGalleryId = 2239;  // the wizard's index page gallery

struct Received {
  UINT code;
  int32_t value;
  bool operator==(const Received& other) const { return code == other.code && value == other.value; }
};
void PrintTo(const Received& r, std::ostream* out) { *out << "{" << r.code << ", " << r.value << "}"; }

// Reads the gallery's records as the wizard's pages do: header, int32
// value, pointer.
class CGalleryHost : public CHostDialog {
public:
  std::vector<Received> m_gallery;
  bool m_pointerAlwaysNull = true;

protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    const auto* record = reinterpret_cast<const GalleryNotifyRecord*>(lParam);
    if (record->hdr.idFrom != kEasyGalleryId) return CHostDialog::OnNotify(wParam, lParam, result);
    EXPECT_EQ(reinterpret_cast<HWND>(wParam), record->hdr.hwndFrom);
    m_gallery.push_back({record->hdr.code, record->value});
    if (record->pointer) m_pointerAlwaysNull = false;
    *result = 0;
    return TRUE;
  }
};

class EasyGallery : public testing::Test {
protected:
  EasyGallery() : m_gallery(CGalleryCtrl::kEasyMode) {}
  void SetUp() override {
    ASSERT_TRUE(m_gallery.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 260, 260), &m_host, kEasyGalleryId));
    // The wizard's page keeps the top row itself, without a scroll bar.
    m_gallery.SetUseScrollBar(FALSE);
    m_thumbnail.Create(SIZE{64, 48}, 24, nullptr, nullptr, RGB(0x30, 0x90, 0x50));
    m_gallery.SetItemCallbacks([this](int, CDib& bitmap) { return bitmap.Create(SIZE{64, 48}, 24, nullptr, nullptr,
                                                                                 RGB(0x30, 0x90, 0x50)); },
                               [](int) { return SIZE{64, 48}; });
  }
  void Fill(int count) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(m_gallery.AddCallbackItem(std::to_string(i + 1).c_str(), FALSE));
    m_gallery.Relayout(TRUE);
  }
  void ClientSize(int width, int height) { m_gallery.MoveWindow(CRect(10, 10, 10 + width, 10 + height), TRUE); }
  // A press and release posted to the gallery's queue and dispatched.
  void PostClick(CPoint p, UINT down, UINT keys) {
    const UINT up = down == WM_LBUTTONDOWN ? WM_LBUTTONUP : WM_RBUTTONUP;
    const UINT button = down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON;
    m_gallery.PostMessage(down, button | keys, MAKELPARAM(p.x, p.y));
    m_gallery.PostMessage(up, keys, MAKELPARAM(p.x, p.y));
    PumpMessages();
  }
  void PostWheel(int notches) {
    m_gallery.PostMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA * notches), MAKELPARAM(100, 100));
    PumpMessages();
  }
  std::vector<int> Selected() const {
    std::vector<int> selected;
    for (int i = 0; i < m_gallery.GetItemCount(); ++i) {
      if (m_gallery.IsItemSelected(i)) selected.push_back(i);
    }
    return selected;
  }

  CGalleryHost m_host;
  CGalleryCtrl m_gallery;
  CDib m_thumbnail;
};

TEST_F(EasyGallery, StartsWithTheWizardsDefaults) {
  EXPECT_EQ(CRect(4, 4, 4, 4), m_gallery.m_margins);
  EXPECT_EQ(1, m_gallery.m_cellResize);
  EXPECT_EQ(CRect(0, 0, 120, 120), m_gallery.m_cell);
  EXPECT_EQ(2, m_gallery.m_captionPosition);
  EXPECT_EQ(1, m_gallery.m_captionOutside);
  EXPECT_EQ(0, m_gallery.m_extendedSelect);
  // Without a bitmap callback nothing can be added.
  CGalleryCtrl bare(CGalleryCtrl::kEasyMode);
  EXPECT_FALSE(bare.AddCallbackItem("1", FALSE));
  EXPECT_EQ(0, bare.GetItemCount());
  // Shown in a client area lower than a cell, the cell keeps its size.
  ClientSize(250, 80);
  m_gallery.ShowWindow(SW_HIDE);
  m_gallery.ShowWindow(SW_SHOW);
  EXPECT_EQ(CRect(0, 0, 120, 120), m_gallery.m_cell);
  // Margins never go negative.
  m_gallery.SetMargins(CRect(-3, 2, 5, -1));
  EXPECT_EQ(CRect(0, 2, 5, 0), m_gallery.m_margins);
}

TEST_F(EasyGallery, LayoutFollowsTheClientAndCellSizes) {
  struct Case {
    int width, height, cell, items;
    int columns, fullRows, rows, maxTopRow;
  };
  const Case cases[] = {
      {250, 250, 120, 7, 2, 2, 3, 2},
      {100, 100, 120, 1, 1, 1, 1, 0},
      {360, 240, 120, 40, 3, 2, 2, 12},
      {250, 250, 120, 4, 2, 2, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.items << " items");
    m_gallery.ResetContent();
    ClientSize(c.width, c.height);
    m_gallery.SetCellRect(CRect(0, 0, c.cell, c.cell));
    Fill(c.items);
    EXPECT_EQ(c.columns, m_gallery.m_columns);
    EXPECT_EQ(c.fullRows, m_gallery.m_fullRows);
    EXPECT_EQ(c.rows, m_gallery.m_rows);
    EXPECT_EQ(c.maxTopRow, m_gallery.ScrollLimit());
    EXPECT_EQ(0u, m_gallery.GetStyle() & WS_VSCROLL);
  }
  // An empty cell (a skin without its cell frame) leaves the layout alone.
  m_gallery.SetCellRectNoLayout(CRect());
  ClientSize(500, 500);
  EXPECT_EQ(2, m_gallery.m_columns);
}

TEST_F(EasyGallery, WheelTurnsAPageAndReports) {
  Fill(20);  // 2 columns, 10 rows, 2 full rows: top row 0 to 8
  m_gallery.ScrollToItem(6);
  ASSERT_EQ(3, m_gallery.GetTopRow());
  PostWheel(1);  // away from the user
  EXPECT_EQ(1, m_gallery.GetTopRow());
  EXPECT_EQ((std::vector<Received>{{1033, 0}}), m_host.m_gallery);
  PostWheel(-1);
  EXPECT_EQ(3, m_gallery.GetTopRow());
  m_gallery.ScrollToItem(19);
  EXPECT_EQ(8, m_gallery.GetTopRow());
  m_host.m_gallery.clear();
  PostWheel(-1);  // towards the user at the bottom: no move, still told
  EXPECT_EQ(8, m_gallery.GetTopRow());
  EXPECT_EQ((std::vector<Received>{{1033, 0}}), m_host.m_gallery);

  // The page buttons' steps: 2 a page up, 1 a row up, -1 a row down, -2 (and
  // 0) a page down.
  m_gallery.ScrollBy(2);
  EXPECT_EQ(6, m_gallery.GetTopRow());
  m_gallery.ScrollBy(1);
  EXPECT_EQ(5, m_gallery.GetTopRow());
  m_gallery.ScrollBy(-1);
  EXPECT_EQ(6, m_gallery.GetTopRow());
  m_gallery.ScrollBy(0);
  EXPECT_EQ(8, m_gallery.GetTopRow());
  m_gallery.SendMessage(WM_VSCROLL, SB_TOP);
  EXPECT_EQ(0, m_gallery.GetTopRow());
  m_gallery.SendMessage(WM_VSCROLL, SB_BOTTOM);
  EXPECT_EQ(8, m_gallery.GetTopRow());
  // The end of a scroll moves nothing and is reported.
  m_host.m_gallery.clear();
  m_gallery.SendMessage(WM_VSCROLL, SB_ENDSCROLL);
  EXPECT_EQ(8, m_gallery.GetTopRow());
  EXPECT_EQ((std::vector<Received>{{1033, 0}}), m_host.m_gallery);
  EXPECT_TRUE(m_host.m_pointerAlwaysNull);

  m_gallery.EnsureVisible(2);
  EXPECT_EQ(1, m_gallery.GetTopRow());
  m_gallery.EnsureVisible(13);  // row 6 into the last full row
  EXPECT_EQ(5, m_gallery.GetTopRow());
  m_gallery.EnsureVisible(11);
  EXPECT_EQ(5, m_gallery.GetTopRow());
  // A row's items are hit at their place after scrolling.
  EXPECT_EQ(10, m_gallery.HitTest(10, 10));
  ShootWhenShown(m_host.m_hWnd, "easy_gallery_scrolled");
}

TEST_F(EasyGallery, ClicksSelectActivateAndReport) {
  Fill(8);  // 2 columns
  enum Where { kItem, kEmpty };
  struct Case {
    const char* name;
    bool extended;
    bool clearOnEmpty;
    std::vector<int> before;
    int anchor;
    Where where;
    int item;
    UINT button;
    UINT keys;
    std::vector<Received> sent;
    std::vector<int> after;
  };
  const Case cases[] = {
      {"left on the only selected", false, true, {2}, 2, kItem, 2, WM_LBUTTONDOWN, 0, {{1031, 2}}, {2}},
      {"right on the only selected", false, true, {2}, 2, kItem, 2, WM_RBUTTONDOWN, 0, {}, {2}},
      {"Ctrl on the only selected", true, true, {2}, 2, kItem, 2, WM_LBUTTONDOWN, MK_CONTROL, {}, {2}},
      {"left on another", false, true, {2}, 2, kItem, 5, WM_LBUTTONDOWN, 0, {{1025, 5}, {1031, 5}}, {5}},
      {"right on another", false, true, {2}, 2, kItem, 5, WM_RBUTTONDOWN, 0, {{1025, 5}}, {5}},
      {"left on one of two", true, true, {2, 4}, 4, kItem, 2, WM_LBUTTONDOWN, 0, {{1031, 2}}, {2, 4}},
      {"Ctrl adds", true, true, {2}, 2, kItem, 5, WM_LBUTTONDOWN, MK_CONTROL, {{1025, 5}}, {2, 5}},
      {"Ctrl removes", true, true, {2, 5}, 5, kItem, 2, WM_LBUTTONDOWN, MK_CONTROL, {{1025, 2}}, {5}},
      {"Shift without anchor", true, true, {}, -1, kItem, 3, WM_LBUTTONDOWN, MK_SHIFT, {{1025, 3}}, {3}},
      {"Shift range", true, true, {1, 6}, 1, kItem, 3, WM_LBUTTONDOWN, MK_SHIFT, {{1025, 3}}, {1, 2, 3}},
      {"Shift backwards", true, true, {5}, 5, kItem, 2, WM_LBUTTONDOWN, MK_SHIFT, {{1025, 2}}, {2, 3, 4, 5}},
      {"Shift off without extended", false, true, {1}, 1, kItem, 4, WM_LBUTTONDOWN, MK_SHIFT,
       {{1025, 4}, {1031, 4}}, {4}},
      {"empty area clears", false, true, {2}, 2, kEmpty, 0, WM_LBUTTONDOWN, 0, {{1025, -1}}, {}},
      {"empty area, clearing off", false, false, {2}, 2, kEmpty, 0, WM_LBUTTONDOWN, 0, {}, {2}},
      {"empty area with Shift", true, true, {2}, 2, kEmpty, 0, WM_LBUTTONDOWN, MK_SHIFT, {}, {2}},
      {"empty area, nothing selected", false, true, {}, -1, kEmpty, 0, WM_LBUTTONDOWN, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_gallery.SetExtendedSelect(c.extended);
    m_gallery.SetClearOnEmptyClick(c.clearOnEmpty);
    m_gallery.SelectAll(FALSE);
    for (int i : c.before) m_gallery.SelectItem(i, TRUE);
    m_gallery.m_shiftAnchor = c.anchor;
    m_host.m_gallery.clear();
    // The middle of the item's cell, away from the resizing corner; the
    // strip right of the two 120-pixel columns holds no item.
    const CPoint p = c.where == kItem ? m_gallery.CellRect(c.item).CenterPoint() : CPoint(245, 60);
    PostClick(p, c.button, c.keys);
    EXPECT_EQ(c.sent, m_host.m_gallery);
    EXPECT_EQ(c.after, Selected());
  }
  EXPECT_TRUE(m_host.m_pointerAlwaysNull);
  // A double click tells the item under the mouse, or -1.
  m_host.m_gallery.clear();
  const CPoint p = m_gallery.CellRect(3).CenterPoint();
  m_gallery.PostMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  m_gallery.PostMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(245, 60));
  PumpMessages();
  EXPECT_EQ((std::vector<Received>{{1026, 3}, {1026, -1}}), m_host.m_gallery);
  m_gallery.SetExtendedSelect(TRUE);
  PostClick(m_gallery.CellRect(1).CenterPoint(), WM_LBUTTONDOWN, 0);
  PostClick(m_gallery.CellRect(4).CenterPoint(), WM_LBUTTONDOWN, MK_CONTROL);
  ShootWhenShown(m_host.m_hWnd, "easy_gallery_selection");
}

TEST_F(EasyGallery, AClickRepaintsOnlyTheCellsItChanges) {
  int asked = 0;
  m_gallery.SetItemCallbacks(
      [&](int, CDib& bitmap) {
        ++asked;
        return bitmap.Create(SIZE{64, 48}, 24, nullptr, nullptr, RGB(0x30, 0x90, 0x50));
      },
      [](int) { return SIZE{64, 48}; });
  Fill(12);
  m_gallery.SelectItem(1, TRUE);
  m_gallery.SelectItem(11, TRUE);  // off screen
  m_gallery.UpdateWindow();
  asked = 0;
  PostClick(m_gallery.CellRect(2).CenterPoint(), WM_LBUTTONDOWN, 0);
  m_gallery.UpdateWindow();
  EXPECT_EQ((std::vector<int>{2}), Selected());
  EXPECT_EQ(0, asked) << "the two changed cells are redrawn without their pictures, nothing else is";
}

TEST_F(EasyGallery, ThumbnailFitsThePictureArea) {
  SIZE image = {400, 100};
  m_gallery.SetItemCallbacks(
      [&](int, CDib& bitmap) { return bitmap.Create(image, 24, nullptr, nullptr, RGB(0xC0, 0x40, 0x40)); },
      [&](int) { return image; });
  m_gallery.SetCaptionPosition(0);
  m_gallery.SetCellRect(CRect(0, 0, 108, 108));  // a 100 x 100 picture area inside 4-pixel margins
  Fill(1);
  const CRect thumbnail = m_gallery.PictureRect(0);
  EXPECT_EQ(100, thumbnail.Width());
  EXPECT_EQ(25, thumbnail.Height());
  EXPECT_EQ(4, thumbnail.left);
  EXPECT_NEAR(4 + 37.5, thumbnail.top, 1);  // centred vertically
  // Enlarged to fit, keeping the shape; a caption strip below is kept free.
  image = {20, 40};
  m_gallery.SetCaptionPosition(2);
  const CRect tall = m_gallery.PictureRect(0);
  const int area = 108 - 4 - 4 - 4 - m_gallery.m_captionHeight;
  EXPECT_EQ(area, tall.Height());
  EXPECT_EQ(area / 2, tall.Width());
  EXPECT_EQ(4, tall.top);
  // A callback that delivers nothing leaves no picture.
  m_gallery.SetItemCallbacks([](int, CDib&) { return 0; }, nullptr);
  EXPECT_TRUE(m_gallery.PictureRect(0).IsRectEmpty());
}

TEST_F(EasyGallery, OwnerDrawsCellsThumbnailsAndCaptions) {
  struct Cell {
    int index;
    CRect cell, thumbnail, caption;
    BOOL selected;
    CString text;
    void* user;
  };
  std::vector<Cell> cells;
  std::vector<CRect> thumbnails;
  std::vector<std::pair<CRect, size_t>> captions;  // icon rectangle, colour count
  CString seenText;
  COLORREF firstColour = 0;
  int user = 0;
  m_gallery.SetCellDrawer(
      [&](CDC* dc, int index, const RECT& cell, const RECT& thumbnail, BOOL selected, const RECT& caption,
          const CString& text, void* value) {
        cells.push_back({index, cell, thumbnail, caption, selected, text, value});
        CRect inside = cell;
        dc->FillSolidRect(&inside, RGB(0x10, 0x20, 0xF0));
      },
      &user);
  m_gallery.SetThumbnailDrawer([&](CDC* dc, int, const RECT& thumbnail) {
    thumbnails.push_back(thumbnail);
    CRect r = thumbnail;
    dc->FillSolidRect(&r, RGB(0xF0, 0xE0, 0x10));
  });
  m_gallery.SetCaptionColorsCallback([](int, CDWordArray& colors) { colors.Add(RGB(1, 2, 3)); });
  m_gallery.SetCaptionTextCallback([](int index, CString& text) { text.Format("No. %d", index + 1); });
  m_gallery.SetCaptionDrawer([&](CGalleryCtrl* gallery, CDC*, int, const RECT&, const RECT& icon,
                                 const CString& text, BOOL, CFont* font, CDWordArray& colors) {
    EXPECT_EQ(&m_gallery, gallery);
    EXPECT_EQ(m_gallery.GetCaptionFont(), font);
    captions.push_back({CRect(icon), size_t(colors.GetSize())});
    seenText = text;
    firstColour = colors[0];
  });
  Fill(3);
  m_gallery.SelectItem(1, TRUE);
  Rendering picture = RenderClient(&m_gallery);
  ASSERT_EQ(3u, cells.size());
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(m_gallery.CellRect(c.index), c.cell);
    EXPECT_EQ(m_gallery.PictureRect(c.index), c.thumbnail);
    EXPECT_EQ(m_gallery.CaptionRect(c.index), c.caption);
    EXPECT_EQ(c.index == 1, c.selected != FALSE);
    EXPECT_EQ(&user, c.user);
    EXPECT_EQ(CString(std::string("No. " + std::to_string(c.index + 1)).c_str()), c.text);
  }
  ASSERT_EQ(3u, thumbnails.size());
  EXPECT_EQ(m_gallery.PictureRect(2), thumbnails[2]);
  ASSERT_EQ(3u, captions.size());
  EXPECT_TRUE(captions[0].first.IsRectEmpty());
  EXPECT_EQ(2u, captions[0].second);  // the system's text colour, then the owner's
  EXPECT_EQ(CString("No. 3"), seenText);
  EXPECT_EQ(::GetSysColor(COLOR_BTNTEXT), firstColour);
  // What the owner drew, and the background beyond the items.
  const CPoint inThumbnail = m_gallery.PictureRect(0).CenterPoint();
  EXPECT_EQ(RGB(0xF0, 0xE0, 0x10), picture.At(inThumbnail.x, inThumbnail.y));
  EXPECT_EQ(RGB(0x10, 0x20, 0xF0), picture.At(m_gallery.CellRect(0).left + 2, m_gallery.CellRect(0).top + 2));
  EXPECT_EQ(m_gallery.m_backgroundColor, picture.At(245, 245));
  ShootWhenShown(m_host.m_hWnd, "easy_gallery_owner_drawn");

  // Redrawing one item frames it first and asks the owner again.
  cells.clear();
  m_gallery.RedrawItem(1, false);
  ASSERT_EQ(1u, cells.size());
  EXPECT_TRUE(cells[0].selected);
  m_gallery.RedrawItem(7, true);  // no such item: nothing
  EXPECT_EQ(1u, cells.size());
}

TEST_F(EasyGallery, CornerDragResizesTheCells) {
  ClientSize(360, 240);
  Fill(6);
  ASSERT_EQ(3, m_gallery.m_columns);
  const HWND window = m_gallery.m_hWnd;
  // From inside the first cell's corner square to a point down right.
  ASSERT_TRUE(tvx::uitest::DragInClient(window, POINT{115, 116}, POINT{179, 99}));
  PumpMessages();
  EXPECT_EQ(CRect(0, 0, 179, 99), m_gallery.m_cell);
  EXPECT_EQ(2, m_gallery.m_columns);
  EXPECT_EQ(2, m_gallery.m_fullRows);
  EXPECT_TRUE(m_host.m_gallery.empty()) << "the press belongs to the resize";
  EXPECT_TRUE(Selected().empty());
  ShootWhenShown(m_host.m_hWnd, "easy_gallery_resized");

  // Too small a band stops at the minimum: 60 wide, 60 plus the caption
  // line high while captions lie outside the picture.
  ASSERT_TRUE(tvx::uitest::DragInClient(window, POINT{175, 95}, POINT{20, 10}));
  PumpMessages();
  EXPECT_EQ(CRect(0, 0, 60, 60 + m_gallery.m_captionHeight), m_gallery.m_cell);
  // Bounded by the client area's bottom-right corner.
  const CRect corner = m_gallery.CellRect(0);
  ASSERT_TRUE(tvx::uitest::DragInClient(window, POINT{corner.right - 3, corner.bottom - 3}, POINT{900, 900}));
  PumpMessages();
  EXPECT_EQ(CRect(0, 0, 360, 240), m_gallery.m_cell);

  // Escape leaves the cells as they were; the press is still taken.
  m_gallery.SetCellRect(CRect(0, 0, 120, 120));
  m_gallery.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(118, 118));
  m_gallery.PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 200));
  m_gallery.PostMessage(WM_KEYDOWN, VK_ESCAPE, 1);
  PumpMessages();
  EXPECT_EQ(CRect(0, 0, 120, 120), m_gallery.m_cell);
  EXPECT_TRUE(Selected().empty());

  // A click on the corner without a move changes nothing either.
  PostClick(CPoint(115, 115), WM_LBUTTONDOWN, 0);
  EXPECT_EQ(CRect(0, 0, 120, 120), m_gallery.m_cell);
  EXPECT_TRUE(Selected().empty());

  // Elsewhere in the cell, or with resizing off, the press selects.
  PostClick(CPoint(100, 100), WM_LBUTTONDOWN, 0);
  EXPECT_EQ((std::vector<int>{0}), Selected());
  m_gallery.SetCellResize(FALSE);
  PostClick(CPoint(238, 118), WM_LBUTTONDOWN, 0);
  EXPECT_EQ((std::vector<int>{1}), Selected());
  EXPECT_EQ(CRect(0, 0, 120, 120), m_gallery.m_cell);
}

TEST_F(EasyGallery, ItemCursorOverItemsOnly) {
  Fill(1);
  // The test program has no cursor 2436: the arrow stands in for it.
  const HCURSOR arrow = ::LoadCursorA(nullptr, IDC_ARROW);
  const HCURSOR own = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_CROP));
  ASSERT_NE(nullptr, own);
  auto cursorAt = [&](int x, int y) {
    POINT screen = {x, y};
    m_gallery.ClientToScreen(&screen);
    ::SetCursorPos(screen.x, screen.y);
    ::SetCursor(nullptr);
    m_gallery.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_gallery.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return ::GetCursor();
  };
  EXPECT_EQ(arrow, cursorAt(60, 60));
  m_gallery.m_itemCursorId = IDC_CROP;
  EXPECT_EQ(own, cursorAt(60, 60));
  EXPECT_NE(own, cursorAt(200, 200));
}

TEST_F(EasyGallery, PaintFigureOfFortyItems) {
  // All forty in view: 8 columns of 76 x 100 cells, 5 rows.
  ClientSize(620, 500);
  m_gallery.SetCellRect(CRect(0, 0, 76, 100));
  Fill(40);
  m_gallery.SelectItem(3, TRUE);
  ASSERT_EQ(40, m_gallery.m_columns * m_gallery.m_rows);
  auto paintMs = [&] {
    m_gallery.UpdateWindow();
    constexpr int kRounds = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      m_gallery.Invalidate(FALSE);
      m_gallery.UpdateWindow();
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRounds;
  };
  // The owner makes each picture when asked (the callback creates a new
  // bitmap every time), then hands over pictures it keeps ready.
  const double made = paintMs();
  ShootWhenShown(m_host.m_hWnd, "easy_gallery_forty");
  m_gallery.SetThumbnailDrawer(
      [this](CDC* dc, int, const RECT& r) { m_thumbnail.DrawAt(dc->m_hDC, r, nullptr, FALSE); });
  const double ready = paintMs();
  std::printf("easy gallery paint, 40 items: %.2f ms with pictures made on demand, %.2f ms with pictures ready\n",
              made, ready);
  RecordProperty("paint_ms_pictures_made", std::to_string(made));
  RecordProperty("paint_ms_pictures_ready", std::to_string(ready));
}

}  // namespace

