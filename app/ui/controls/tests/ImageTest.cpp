// The preview control driven with mouse and scroll messages in a host
// dialog; pictures rendered into memory.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "CDC.h"
#include "ControlResources.h"
#include "Dib.h"
#include "HostDialog.h"
#include "ImageCtrl.h"
#include "Scopes.h"

namespace {

// Checks the preview's geometry, drawing, crop rectangle, zooming, scrolling and cursors by
// sending it messages and reading back its state, the host's notifications and rendered pixels.
// Tests usually hand over a bitmap first and then choose the zoom mode and tool, since the same
// drag or click acts differently under the crop, pan and zoom tools. Scales are in hundredths of a
// percent, with 10000 as actual size.
constexpr UINT kPreviewId = 2356;

std::unique_ptr<CDib> MakeBitmap(int width, int height, COLORREF fill) {
  auto dib = std::make_unique<CDib>();
  EXPECT_TRUE(dib->Create(SIZE{width, height}, 24, nullptr, nullptr, fill));
  return dib;
}

class Preview : public testing::Test {
protected:
  // A 200 x 150 control: a 200 x 150 bitmap fitted into it maps pixel for
  // pixel.
  void SetUp() override {
    ASSERT_TRUE(m_preview.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 160), &m_host, kPreviewId));
    m_preview.SetBackgroundColor(RGB(0x40, 0x40, 0x40));
  }
  // release() gives the bitmap up to the control, which keeps this very object; the test must not
  // delete it.
  void Give(int width, int height, COLORREF fill = RGB(0x20, 0x80, 0xE0)) {
    m_preview.SetImage(MakeBitmap(width, height, fill).release(), TRUE);
  }
  void Press(int x, int y) { SendMouse(&m_preview, WM_LBUTTONDOWN, x, y, MK_LBUTTON); }
  void Move(int x, int y) { SendMouse(&m_preview, WM_MOUSEMOVE, x, y, MK_LBUTTON); }
  void Release(int x, int y) { SendMouse(&m_preview, WM_LBUTTONUP, x, y); }
  size_t Count(UINT code) const {
    size_t n = 0;
    for (UINT c : m_host.Codes(kPreviewId)) n += c == code;
    return n;
  }

  CHostDialog m_host;
  CImageCtrl m_preview;
};

TEST_F(Preview, WithoutBitmapOnlyBackground) {
  m_host.Clear();
  Rendering picture = RenderClient(&m_preview);
  EXPECT_EQ(RGB(0x40, 0x40, 0x40), picture.At(100, 75));
  EXPECT_EQ(1u, Count(CImageCtrl::kNotifyPaint));
  RenderClient(&m_preview);
  EXPECT_EQ(2u, Count(CImageCtrl::kNotifyPaint));
  // Without an image the crop is refused, and the rotation and the flip below return without a
  // notification.
  EXPECT_FALSE(m_preview.SetCropRect(CRect(0, 0, 10, 10)));
  m_preview.RotateImage(90);
  m_preview.FlipImage(TRUE, FALSE);
  EXPECT_EQ(0u, Count(CImageCtrl::kNotifyRotated) + Count(CImageCtrl::kNotifyFlippedH));
}

TEST_F(Preview, FitModeDrawsTheBitmapCentred) {
  Give(100, 150, RGB(0x20, 0x80, 0xE0));  // half as wide as the control
  Rendering picture = RenderClient(&m_preview);
  // At full height the scale is 1, so 100 columns in 200 leave (200 - 100) / 2 = 50 on each side.
  EXPECT_EQ(CRect(50, 0, 150, 150), m_preview.ImageRect());
  EXPECT_EQ(RGB(0x20, 0x80, 0xE0), picture.At(100, 75));
  EXPECT_EQ(RGB(0x40, 0x40, 0x40), picture.At(20, 75));
  COLORREF colour = 0;
  EXPECT_TRUE(m_preview.GetPixelColor(60, 10, &colour));
  EXPECT_EQ(RGB(0x20, 0x80, 0xE0), colour);
  EXPECT_FALSE(m_preview.GetPixelColor(20, 10, &colour));
  Screenshot(m_host.m_hWnd, "preview_fit");
}

TEST_F(Preview, CropRectangleClampedToTheImage) {
  Give(100, 50);
  // FALSE says the rectangle had to be cut, not that it was refused: -10 becomes 0 and 120 becomes
  // 100, and the cut one is stored.
  EXPECT_FALSE(m_preview.SetCropRect(CRect(-10, 5, 120, 40)));
  EXPECT_EQ(CRect(0, 5, 100, 40), m_preview.m_cropRect);
  EXPECT_TRUE(m_preview.SetCropRect(CRect(0, 5, 100, 40)));
  EXPECT_TRUE(m_preview.SetCropRect(CRect(0, 5, 100, 40), TRUE));
}

TEST_F(Preview, FlipsAndRotationsCarryTheCrop) {
  Give(100, 60);
  m_preview.SetCropRect(CRect(10, 0, 30, 5));
  m_host.Clear();
  m_preview.FlipImage(TRUE, FALSE);
  // Mirrored in a width of 100: left is 100 - 30 = 70 and right is 100 - 10 = 90. The vertical
  // flip does the same with the height, 60 - 5 = 55.
  EXPECT_EQ(CRect(70, 0, 90, 5), m_preview.m_cropRect);
  m_preview.FlipImage(FALSE, TRUE);
  EXPECT_EQ(CRect(70, 55, 90, 60), m_preview.m_cropRect);
  m_preview.FlipImage(TRUE, TRUE);
  EXPECT_EQ(CRect(10, 0, 30, 5), m_preview.m_cropRect);
  EXPECT_EQ((std::vector<UINT>{1011, 1012, 1013}), m_host.Codes(kPreviewId));

  const CRect crop(10, 5, 30, 25);
  m_preview.SetCropRect(crop);
  m_preview.RotateImage(90);
  const int h = 60;
  // A clockwise quarter turn sends (x, y) to (h - y, x). Top and bottom change places to keep left
  // smaller than right: (10, 5, 30, 25) becomes (35, 10, 55, 30).
  EXPECT_EQ(CRect(h - crop.bottom, crop.left, h - crop.top, crop.right), m_preview.m_cropRect);
  EXPECT_EQ(SIZE({60, 100}).cx, m_preview.GetImage()->GetSize().cx);
  m_preview.RotateImage(270);
  EXPECT_EQ(crop, m_preview.m_cropRect);
  EXPECT_EQ(2u, Count(CImageCtrl::kNotifyRotated));
}

TEST_F(Preview, ZoomLimits) {
  Give(200, 150);
  m_preview.SetZoomMode(1, TRUE);
  m_preview.SetTool(CImageCtrl::kZoomStep);
  m_preview.SetToolCursors(IDC_ZOOM, IDC_ZOOM_REVERSED, IDC_ZOOM_LIMIT);
  m_preview.SetScale(100000, FALSE);
  // The argument true asks about zooming out and false about zooming in, which 100000 rules out.
  EXPECT_FALSE(m_preview.ZoomPossible(false));
  EXPECT_TRUE(m_preview.ZoomPossible(true));
  Press(20, 20);
  Release(20, 20);
  EXPECT_EQ(100000, m_preview.m_scale);

  m_preview.SetScale(60000, FALSE);
  m_preview.SetTool(CImageCtrl::kZoomDouble);
  EXPECT_FALSE(m_preview.ZoomPossible(false));  // 120000 > 100000

  m_preview.SetScale(10000, FALSE);
  Press(100, 75);
  Release(100, 75);
  EXPECT_EQ(20000, m_preview.m_scale);
  // The image point under the mouse stays under it.
  POINT under;
  m_preview.ClientToImage(100, 75, &under);
  EXPECT_NEAR(100, under.x, 1);
  EXPECT_NEAR(75, under.y, 1);
  Screenshot(m_host.m_hWnd, "preview_zoomed");
}

TEST_F(Preview, ScrollingOnlyInZoomMode) {
  Give(400, 300);
  m_host.Clear();
  m_preview.SendMessage(WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(0u, Count(CImageCtrl::kNotifyVScroll));
  EXPECT_EQ(0u, m_preview.GetStyle() & (WS_VSCROLL | WS_HSCROLL));

  m_preview.SetZoomMode(1, TRUE);
  EXPECT_NE(0u, m_preview.GetStyle() & WS_VSCROLL);
  m_preview.SendMessage(WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(8, m_preview.GetScrollPos(SB_VERT));
  EXPECT_EQ(1u, Count(CImageCtrl::kNotifyVScroll));
  m_preview.SendMessage(WM_HSCROLL, SB_BOTTOM);
  EXPECT_EQ(m_preview.GetScrollLimit(SB_HORZ), m_preview.GetScrollPos(SB_HORZ));
  // Scrolling moves the image's origin left of the client area, so its left edge is the negated
  // position.
  EXPECT_EQ(-m_preview.GetScrollPos(SB_HORZ), m_preview.ImageRect().left);
  m_preview.SendMessage(WM_VSCROLL, SB_ENDSCROLL);
  EXPECT_EQ(8, m_preview.GetScrollPos(SB_VERT));
  EXPECT_EQ(1u, Count(CImageCtrl::kNotifyHScroll));
}

// At 100 % the shown part is copied from the bitmap at the scroll offset:
// the edge between two halves lands where the scroll puts it.
TEST_F(Preview, ActualSizeShowsTheScrolledPart) {
  std::unique_ptr<CDib> bitmap = MakeBitmap(400, 300, RGB(0x20, 0x80, 0xE0));
  {
    // GDI allows a bitmap in one device context at a time, so the drawing has a scope of its own;
    // the selector and then the device context are destroyed before the control gets the bitmap.
    CCreatedDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    CBitmapSelector select(&memory, *bitmap);
    memory.FillSolidRect(CRect(200, 0, 400, 300), RGB(0xF0, 0x10, 0x30));
    ::GdiFlush();
  }
  m_preview.SetImage(bitmap.release(), TRUE);
  m_preview.SetZoomMode(1, TRUE);
  m_preview.SetScale(10000, FALSE);
  m_preview.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 150), 0);
  ASSERT_EQ(150, m_preview.GetScrollPos(SB_HORZ));
  Rendering picture = RenderClient(&m_preview);
  // The edge at image column 200 appears at 200 - 150 = 50, so client column 49 is the last of the
  // left half.
  EXPECT_EQ(RGB(0x20, 0x80, 0xE0), picture.At(49, 20));
  EXPECT_EQ(RGB(0xF0, 0x10, 0x30), picture.At(50, 20));
  EXPECT_EQ(RGB(0xF0, 0x10, 0x30), picture.At(150, 100));
}

TEST_F(Preview, PanningDragsTheImageUnderTheMouse) {
  Give(400, 300);
  m_preview.SetZoomMode(1, TRUE);
  m_preview.SetTool(CImageCtrl::kPointerPan);
  POINT before;
  // Remembers which image point is grabbed; after a move by (-40, -20) the same point must be
  // under the mouse.
  m_preview.ClientToImage(100, 60, &before);
  Press(100, 60);
  Move(60, 40);
  POINT after;
  m_preview.ClientToImage(60, 40, &after);
  EXPECT_EQ(before.x, after.x);  // the grabbed pixel follows the mouse
  EXPECT_EQ(before.y, after.y);
  Release(60, 40);
  EXPECT_EQ(1u, Count(CImageCtrl::kNotifyPanStart));
  EXPECT_EQ(1u, Count(CImageCtrl::kNotifyPanEnd));
  EXPECT_EQ(0, m_preview.m_panning);
  EXPECT_NE(m_preview.m_hWnd, ::GetCapture());
}

TEST_F(Preview, CropCreatedMovedAndResizedWithTheMouse) {
  Give(200, 150);
  m_preview.SetTool(CImageCtrl::kCrop);
  m_preview.m_minCropWidth = 5;
  m_preview.m_minCropHeight = 5;
  m_preview.m_squareKey = 0;
  // An empty crop rectangle: a press starts a rubber band.
  Press(20, 30);
  Move(60, 70);
  Release(60, 70);
  EXPECT_EQ(CRect(20, 30, 60, 70), m_preview.m_cropRect);
  EXPECT_EQ(1u, Count(CImageCtrl::kNotifyButtonDown));
  EXPECT_EQ(1u, Count(CImageCtrl::kNotifyCropChanging));
  EXPECT_EQ(1u, Count(CImageCtrl::kNotifyCropDone));

  // The left edge pulled past the right one stops at right - minimum.
  int32_t zone = 0;
  ASSERT_TRUE(m_preview.HitTestCrop(CPoint(20, 50), &zone));
  EXPECT_EQ(CImageCtrl::kZoneLeft, zone);
  Press(20, 50);
  Move(120, 50);
  Release(120, 50);
  // The pull to 120 would cross the right edge at 60, so left stops at 60 - 5 = 55.
  EXPECT_EQ(CRect(55, 30, 60, 70), m_preview.m_cropRect);

  // Moved against the border it keeps its size.
  m_preview.SetCropRect(CRect(20, 20, 60, 60));
  Press(40, 40);
  Move(-30, 40);
  Release(-30, 40);
  // The pull of -70 would put left at -50; it stops at 0 and right follows to 40, still 40 wide.
  EXPECT_EQ(CRect(0, 20, 40, 60), m_preview.m_cropRect);
  // Resized against it, it is cut.
  Press(39, 59);  // bottom-right corner
  Move(260, 190);
  Release(260, 190);
  // Here the dragged corner alone moves: 260 and 190 are cut to the image's 200 and 150, while
  // left and top stay.
  EXPECT_EQ(CRect(0, 20, 200, 150), m_preview.m_cropRect);

  // Outside with creating off: only the press is reported.
  m_preview.SetCropRect(CRect(100, 100, 120, 120));
  m_preview.m_allowCreate = 0;
  m_host.Clear();
  Press(20, 20);
  Move(40, 40);
  Release(40, 40);
  EXPECT_EQ((std::vector<UINT>{1001}), m_host.Codes(kPreviewId));
  Screenshot(m_host.m_hWnd, "preview_crop");
}

TEST_F(Preview, SquareRuleWithTheSquareKey) {
  Give(200, 150);
  m_preview.SetTool(CImageCtrl::kCrop);
  m_preview.m_squareKey = VK_SHIFT;
  BYTE keys[256];
  ::GetKeyboardState(keys);
  // The high bit marks a key as held in this thread's keyboard state. Sent messages are handled at
  // once on the same thread, so the preview sees the key during the drag; clearing it afterwards
  // keeps it from later tests.
  keys[VK_SHIFT] = 0x80;
  ::SetKeyboardState(keys);
  Press(20, 20);
  Move(80, 40);
  Release(80, 40);
  keys[VK_SHIFT] = 0;
  ::SetKeyboardState(keys);
  // The smaller side wins: 20 x 20.
  EXPECT_EQ(CRect(20, 20, 40, 40), m_preview.m_cropRect);
}

// The cursor follows the tool and what lies under the mouse, and the parent
// hears which one it is.
TEST_F(Preview, CursorZonesAreReported) {
  Give(200, 150);
  auto cursorAt = [&](int x, int y) {
    POINT screen = {x, y};
    // WM_SETCURSOR carries no position, so the real cursor is moved, in screen coordinates. The
    // last code is returned, or 0 if none came.
    m_preview.ClientToScreen(&screen);
    ::SetCursorPos(screen.x, screen.y);
    m_host.Clear();
    m_preview.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_preview.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    std::vector<UINT> codes = m_host.Codes(kPreviewId);
    return codes.empty() ? 0u : codes.back();
  };
  m_preview.SetToolCursors(IDC_CROP, -1, -1);
  m_preview.SetTool(CImageCtrl::kCrop);
  EXPECT_EQ(1020u, cursorAt(100, 75));  // an empty crop rectangle: every point a hit
  m_preview.SetCropRect(CRect(50, 40, 150, 110));
  EXPECT_EQ(1021u, cursorAt(100, 75));  // inside: move
  EXPECT_EQ(1020u, cursorAt(50, 75));   // on the left edge: size
  EXPECT_EQ(1019u, cursorAt(10, 10));   // outside, creating allowed
  // With the crop covering the whole image there is no room to move it, so the inside no longer
  // reports 1021.
  m_preview.SelectAll();
  EXPECT_EQ(1020u, cursorAt(100, 75));  // the whole image: arrow

  m_preview.SetZoomMode(1, TRUE);
  m_preview.SetToolCursors(IDC_ZOOM, IDC_ZOOM_REVERSED, IDC_ZOOM_LIMIT);
  m_preview.SetTool(CImageCtrl::kZoomStep);
  m_preview.SetScale(10000, FALSE);
  // At 10000 a click can still zoom in, at 100000 it cannot, and the code changes from 1016 to
  // 1018.
  EXPECT_EQ(1016u, cursorAt(100, 75));
  m_preview.SetScale(100000, FALSE);
  EXPECT_EQ(1018u, cursorAt(5, 5));
  m_preview.SetTool(CImageCtrl::kPointer);
  m_preview.SetToolCursors(-1, -1, -1);
  EXPECT_EQ(1015u, cursorAt(5, 5));
}

TEST_F(Preview, ImageHandedOverFromAnotherThread) {
  std::unique_ptr<CDib> dib = MakeBitmap(50, 50, RGB(1, 2, 3));
  CDib* raw = dib.release();
  std::thread worker([&] { m_preview.SetImage(raw, TRUE); });
  // No messages are handled during the join, so the control has to queue the handover; the image
  // stays null until the queue runs.
  worker.join();
  EXPECT_EQ(nullptr, m_preview.GetImage());
  PumpMessages();
  EXPECT_EQ(raw, m_preview.GetImage());
}

}  // namespace
