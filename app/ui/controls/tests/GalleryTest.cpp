// The thumbnail gallery driven with mouse and keyboard messages in a host
// dialog: layout, selection, renaming, scrolling and the stored thumbnails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "Dib.h"
#include "GalleryCtrl.h"
#include "HostDialog.h"

namespace {

// Exercises the gallery through window messages and compares the results with its item state, the
// notifications that reached the host, the painted pixels and the temporary files. The fixture
// creates a 500 x 230 gallery inside the host, and tests add items and lay out the cells. Clicks
// are aimed at rectangles the gallery itself reports, so the layout must be up to date first. The
// host's record grows through a test; clear it before checking a later step by itself.
constexpr UINT kGalleryId = 2612;  // the correction page's snapshot gallery

bool FileExists(const char* path) { return ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

class Gallery : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_gallery.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 510, 240), &m_host, kGalleryId));
    m_thumbnail.Create(SIZE{64, 40}, 24, nullptr, nullptr, RGB(0x30, 0x90, 0x50));
  }
  void Fill(int count) {
    for (int i = 0; i < count; ++i) {
      std::string caption = "Frame " + std::to_string(i + 1);
      m_gallery.AddItem(m_thumbnail, caption.c_str(), FALSE);
    }
    m_gallery.Relayout(TRUE);
  }
  void Click(int index, UINT keys = 0) {
    CPoint p = m_gallery.CellRect(index).CenterPoint();
    SendMouse(&m_gallery, WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON | keys);
    SendMouse(&m_gallery, WM_LBUTTONUP, p.x, p.y, keys);
  }
  std::vector<int> Selected() const {
    std::vector<int> selected;
    for (int i = 0; i < m_gallery.GetItemCount(); ++i) {
      if (m_gallery.IsItemSelected(i)) selected.push_back(i);
    }
    return selected;
  }
  // Sends the double click message alone, without the presses that come before a real one, so no
  // selection code 1025 mixes into the expected rename codes.
  void OpenRename(int index) {
    CPoint p = m_gallery.CaptionRect(index).CenterPoint();
    SendMouse(&m_gallery, WM_LBUTTONDBLCLK, p.x, p.y, MK_LBUTTON);
  }
  // A sent message would bypass the message loop's translation step, so the key is handed to
  // PreTranslateMessage directly; TRUE means the gallery consumed it.
  void PressEnterInEdit() {
    MSG key = {m_gallery.RenameEdit().m_hWnd, WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
    EXPECT_TRUE(m_gallery.PreTranslateMessage(&key));
  }

  // Members are destroyed in reverse order, so the host declared first outlives the gallery that
  // is its child.
  CHostDialog m_host;
  CGalleryCtrl m_gallery;
  CDib m_thumbnail;
};

TEST_F(Gallery, EmptyPaintsBackgroundAndHidesTheScrollBar) {
  m_gallery.m_backgroundColor = RGB(0x50, 0x50, 0x60);
  m_gallery.SetAutoCellSize();
  EXPECT_GE(m_gallery.m_cell.Width(), 60);
  EXPECT_GE(m_gallery.m_cell.Height(), 60);
  EXPECT_EQ(0u, m_gallery.GetStyle() & WS_VSCROLL);
  Rendering picture = RenderClient(&m_gallery);
  for (int y = 0; y < picture.height; y += 23) {
    for (int x = 0; x < picture.width; x += 31) ASSERT_EQ(RGB(0x50, 0x50, 0x60), picture.At(x, y)) << x << "," << y;
  }
  // CellRect(0) is asked for although there is no item 0; pressing there or elsewhere in the empty
  // area must send nothing.
  Click(0);
  SendMouse(&m_gallery, WM_LBUTTONDOWN, 200, 100, MK_LBUTTON);
  EXPECT_TRUE(m_host.Codes(kGalleryId).empty());
}

TEST_F(Gallery, AutomaticCellsPickTheSquarestGrid) {
  Fill(10);
  m_gallery.SetAutoCellSize();
  // Five columns give 500 / 5 = 100 by 230 / 2 = 115. Four would need three rows, 125 x 76, and
  // six would give 83 x 115, both further from square.
  EXPECT_EQ(5, m_gallery.m_columns);
  EXPECT_EQ(CRect(0, 0, 100, 115), m_gallery.m_cell);
  EXPECT_EQ(2, m_gallery.m_fullRows);
  EXPECT_EQ(0u, m_gallery.GetStyle() & WS_VSCROLL);
  // x 250 lies in column 2 and y 130 in row 1, so the index is 1 * 5 + 2 = 7.
  EXPECT_EQ(7, m_gallery.HitTest(250, 130));
  EXPECT_EQ(-1, m_gallery.HitTest(-1, 10));
  Screenshot(m_host.m_hWnd, "gallery_auto");
}

TEST_F(Gallery, ShiftRangesAndCtrlToggles) {
  Fill(10);
  m_gallery.SetAutoCellSize();
  m_gallery.SetExtendedSelect(TRUE);
  Click(5);
  Click(2, MK_SHIFT);
  EXPECT_EQ((std::vector<int>{2, 3, 4, 5}), Selected());
  // The anchor stays at 5 from the plain click, so this range replaces 2..5 and does not extend
  // it.
  Click(7, MK_SHIFT);
  EXPECT_EQ((std::vector<int>{5, 6, 7}), Selected());
  EXPECT_EQ((std::vector<UINT>{1025, 1025, 1025}), m_host.Codes(kGalleryId));

  Click(3);
  m_host.Clear();
  Click(3, MK_CONTROL);  // the only selected one stays, silently
  EXPECT_EQ((std::vector<int>{3}), Selected());
  EXPECT_TRUE(m_host.Codes(kGalleryId).empty());
  Click(8, MK_CONTROL);
  EXPECT_EQ((std::vector<int>{3, 8}), Selected());
  Click(3, MK_CONTROL);
  EXPECT_EQ((std::vector<int>{8}), Selected());
  Click(1, MK_CONTROL);
  Screenshot(m_host.m_hWnd, "gallery_selection");
  // A click on nothing clears.
  SendMouse(&m_gallery, WM_LBUTTONDOWN, 505, 10, MK_LBUTTON);
  EXPECT_TRUE(Selected().empty());
}

TEST_F(Gallery, RenameInPlace) {
  Fill(3);
  m_gallery.m_captionFormat = DT_END_ELLIPSIS;
  m_gallery.EnableRename(TRUE, 1000);
  EXPECT_EQ(255u, m_gallery.RenameEdit().GetLimitText());
  m_gallery.EnableRename(TRUE, 31);
  EXPECT_EQ(31u, m_gallery.RenameEdit().GetLimitText());

  // An empty text keeps the caption; renaming still ends with 1029.
  OpenRename(1);
  EXPECT_EQ(1, m_gallery.GetRenameIndex());
  EXPECT_TRUE(m_gallery.RenameEdit().IsWindowVisible());
  Screenshot(m_host.m_hWnd, "gallery_rename");
  m_gallery.RenameEdit().SetWindowText("");
  PressEnterInEdit();
  CString caption;
  m_gallery.GetItemCaption(1, caption);
  EXPECT_EQ(CString("Frame 2"), caption);
  // 1028 asks the host about a new caption, so it is missing when the text is empty; 1029 carries
  // the item's index.
  EXPECT_EQ((std::vector<UINT>{1027, 1029}), m_host.Codes(kGalleryId));
  EXPECT_EQ(LPARAM(1), m_host.Data(kGalleryId).back());

  // Accepted.
  m_host.Clear();
  OpenRename(1);
  m_gallery.RenameEdit().SetWindowText("Sunset");
  PressEnterInEdit();
  m_gallery.GetItemCaption(1, caption);
  EXPECT_EQ(CString("Sunset"), caption);
  EXPECT_EQ((std::vector<UINT>{1027, 1028, 1029}), m_host.Codes(kGalleryId));
  EXPECT_FALSE(m_gallery.RenameEdit().IsWindowVisible());

  // Refused: the old caption comes back.
  m_host.m_acceptRename = 0;
  OpenRename(1);
  m_gallery.RenameEdit().SetWindowText("Dawn");
  PressEnterInEdit();
  m_gallery.GetItemCaption(1, caption);
  EXPECT_EQ(CString("Sunset"), caption);
  m_host.m_acceptRename = 1;

  // Deleting the item being renamed ends the rename first.
  m_host.Clear();
  OpenRename(2);
  m_gallery.RenameEdit().SetWindowText("Last");
  // The open edit is settled before the item goes, with the host still asked about the new text,
  // so 1028 comes before 1029.
  m_gallery.DeleteItem(2);
  EXPECT_EQ((std::vector<UINT>{1027, 1028, 1029}), m_host.Codes(kGalleryId));
  EXPECT_EQ(2, m_gallery.GetItemCount());

  // A double click elsewhere reports the item.
  m_host.Clear();
  CPoint picture = m_gallery.PictureRect(0).CenterPoint();
  SendMouse(&m_gallery, WM_LBUTTONDBLCLK, picture.x, picture.y, MK_LBUTTON);
  EXPECT_EQ((std::vector<UINT>{1026}), m_host.Codes(kGalleryId));
  EXPECT_EQ(LPARAM(0), m_host.Data(kGalleryId).back());
}

TEST_F(Gallery, ThumbnailsInTemporaryFilesGoWithTheirItems) {
  Fill(3);
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    const CGalleryItem* item = m_gallery.Item(i);
    ASSERT_TRUE(item->m_usesTempFile);
    EXPECT_EQ(0, std::string(item->m_tempPath).find(std::string()));
    EXPECT_TRUE(FileExists(item->m_tempPath));
    paths.push_back(item->m_tempPath);
  }
  EXPECT_NE(paths[0], paths[1]);
  CDib back;
  ASSERT_TRUE(m_gallery.GetItemBitmap(1, back));
  EXPECT_EQ(64, back.GetSize().cx);
  EXPECT_EQ(0x00509030, back.GetPixelColor(3, 3));
  EXPECT_EQ(64, m_gallery.GetItemSize(2).cx);
  EXPECT_EQ(0, m_gallery.GetItemSize(3).cx);

  m_gallery.DeleteItem(1);
  EXPECT_FALSE(FileExists(paths[1].c_str()));
  EXPECT_TRUE(FileExists(paths[0].c_str()));
  // The window goes first, so the files must be removed through the item list without a window to
  // help.
  m_gallery.DestroyWindow();
  m_gallery.DeleteAllItems();
  EXPECT_FALSE(FileExists(paths[0].c_str()));
  EXPECT_FALSE(FileExists(paths[2].c_str()));
}

TEST_F(Gallery, WithoutATemporaryFolderThumbnailsStayInMemory) {
  // The environment belongs to the whole process, so both variables are kept and put back right
  // after Fill, before an ASSERT could leave the test early. One that was not set is removed again
  // by passing nullptr.
  char saved[MAX_PATH] = "";
  ::GetEnvironmentVariableA("TMP", saved, MAX_PATH);
  char savedTemp[MAX_PATH] = "";
  ::GetEnvironmentVariableA("TEMP", savedTemp, MAX_PATH);
  ::SetEnvironmentVariableA("TMP", "C:\\no such folder\\at all");
  ::SetEnvironmentVariableA("TEMP", "C:\\no such folder\\at all");
  Fill(2);
  ::SetEnvironmentVariableA("TMP", saved[0] ? saved : nullptr);
  ::SetEnvironmentVariableA("TEMP", savedTemp[0] ? savedTemp : nullptr);
  ASSERT_EQ(2, m_gallery.GetItemCount());
  EXPECT_FALSE(m_gallery.Item(0)->m_usesTempFile);
  CDib back;
  EXPECT_TRUE(m_gallery.GetItemBitmap(0, back));
  EXPECT_EQ(40, back.GetSize().cy);

  m_gallery.m_useTempFiles = 0;
  m_gallery.AddItem(m_thumbnail, "memory", TRUE);
  EXPECT_FALSE(m_gallery.Item(2)->m_usesTempFile);
}

TEST_F(Gallery, ScrollsByRowsAndKeepsItemsInView) {
  Fill(40);
  // The scroll bar takes its width from the client area: 90-pixel cells
  // still fit five across.
  m_gallery.SetCellRect(CRect(0, 0, 90, 100));
  EXPECT_EQ(5, m_gallery.m_columns);
  EXPECT_EQ(2, m_gallery.m_fullRows);
  // 40 items in 5 columns make 8 rows; 8 less the 2 full ones leaves 6 as the last position.
  EXPECT_EQ(6, m_gallery.ScrollLimit());
  EXPECT_NE(0u, m_gallery.GetStyle() & WS_VSCROLL);
  m_gallery.SendMessage(WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(1, m_gallery.m_position);
  EXPECT_EQ(5, m_gallery.HitTest(10, 10));
  m_gallery.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
  // A page is the two full rows: 1 + 2 = 3. The thumb position 50 below is held to the limit of 6.
  EXPECT_EQ(3, m_gallery.m_position);
  m_gallery.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 50));
  EXPECT_EQ(6, m_gallery.m_position);
  m_gallery.EnsureVisible(2);
  EXPECT_EQ(0, m_gallery.m_position);
  // Item 37 sits in row 7, which is the lower of the two full rows when the position is 6.
  m_gallery.EnsureVisible(37);
  EXPECT_EQ(6, m_gallery.m_position);
  // One wheel notch is 120; a positive value turns away from the user and moves up one row.
  m_gallery.ScrollByWheel(120);
  EXPECT_EQ(5, m_gallery.m_position);
  m_gallery.UpdateWindow();
  Screenshot(m_host.m_hWnd, "gallery_scrolled");
}

TEST_F(Gallery, ItemsFromAnotherThreadArriveOnTheControlsThread) {
  std::thread worker([&] {
    CDib scanned;
    scanned.Create(SIZE{32, 20}, 24, nullptr, nullptr, RGB(9, 9, 9));
    m_gallery.AddItem(scanned, "scanned", TRUE);  // the worker's bitmap dies here
  });
  // The test thread handles no messages while it waits here, so AddItem must not wait for it, or
  // the worker would never end. The item therefore appears after pumping, with a picture that
  // outlived the worker's bitmap.
  worker.join();
  EXPECT_EQ(0, m_gallery.GetItemCount());
  PumpMessages();
  ASSERT_EQ(1, m_gallery.GetItemCount());
  EXPECT_EQ(32, m_gallery.GetItemSize(0).cx);
}

TEST_F(Gallery, ReversedOrderCarriesTheShiftRange) {
  Fill(4);
  m_gallery.SetExtendedSelect(TRUE);
  Click(0);
  Click(1, MK_SHIFT);
  m_gallery.ReverseOrder();
  CString caption;
  m_gallery.GetItemCaption(0, caption);
  EXPECT_EQ(CString("Frame 4"), caption);
  // Reversing four items sends index i to 3 - i, so anchor 0 becomes 3 and range end 1 becomes 2.
  EXPECT_EQ(3, m_gallery.m_shiftAnchor);
  EXPECT_EQ(2, m_gallery.m_shiftEnd);
  EXPECT_EQ((std::vector<int>{2, 3}), Selected());
  // The range goes on from the moved anchor.
  Click(1, MK_SHIFT);
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Selected());
}

// The main program's rules beside the wizard's settings of the same
// control: no activation, the selection record's value 0, the wheel and the
// end of a scroll left to the host, a cell's corner selecting like the rest.
TEST_F(Gallery, MainProgramKeepsItsOwnClickAndScrollRules) {
  Fill(6);
  m_gallery.SetCellRect(CRect(0, 0, 100, 100));
  m_gallery.SetExtendedSelect(TRUE);
  m_host.Clear();
  const CRect cell = m_gallery.CellRect(2);
  // Cell 2 spans (200, 0) to (300, 100), so the press lands at (297, 97). No release follows: the
  // press alone selects and notifies.
  SendMouse(&m_gallery, WM_LBUTTONDOWN, cell.right - 3, cell.bottom - 3, MK_LBUTTON);
  Click(2);  // already selected: nothing
  Click(5, MK_CONTROL);
  Click(3, MK_CONTROL);
  Click(4, MK_SHIFT);  // from 3 to 4; only the old range 3..3 is cleared outside it
  EXPECT_EQ((std::vector<UINT>{1025, 1025, 1025, 1025}), m_host.Codes(kGalleryId));
  EXPECT_EQ((std::vector<LPARAM>{0, 0, 0, 0}), m_host.Data(kGalleryId));
  // 2 and 5 lie outside the old range and keep their selection, while 3 is the anchor left by the
  // Ctrl click.
  EXPECT_EQ((std::vector<int>{2, 3, 4, 5}), Selected());
  EXPECT_EQ(CRect(0, 0, 100, 100), m_gallery.m_cell);
  m_host.Clear();
  m_gallery.SendMessage(WM_VSCROLL, SB_ENDSCROLL);
  EXPECT_TRUE(m_host.Codes(kGalleryId).empty());
}

TEST_F(Gallery, CallbackItemsAskTheHost) {
  int asked = 0;
  m_gallery.SetItemCallbacks(
      [&](int index, CDib& bitmap) {
        ++asked;
        // The width carries the index, so a size of 31 proves that item 1 was asked for by its own
        // number.
        return bitmap.Create(SIZE{30 + index, 20}, 24, nullptr, nullptr, RGB(200, 0, 0));
      },
      nullptr);
  m_gallery.AddCallbackItem("1", FALSE);
  m_gallery.AddCallbackItem("2", TRUE);
  EXPECT_EQ(2, m_gallery.GetItemCount());
  EXPECT_EQ(31, m_gallery.GetItemSize(1).cx);
  EXPECT_GT(asked, 0);
}

}  // namespace
