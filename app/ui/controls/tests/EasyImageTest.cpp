// The preview control with the easy-mode wizard's defaults: the whole
// picture fitted, no tools, a layout that survives slivers, the owner's
// overlay on the background, and the notifications of clicks, paints and
// cursor updates, driven with posted mouse messages.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CDC.h"
#include "Dib.h"
#include "HostDialog.h"
#include "ImageCtrl.h"
#include "UiDriver.h"

namespace {

constexpr UINT kPictureId = 2226;  // the wizard's adjust page preview
constexpr COLORREF kBackground = RGB(0xDF, 0xE2, 0xE5);
constexpr COLORREF kPicture = RGB(0x20, 0x80, 0xE0);

std::unique_ptr<CDib> MakePicture(int width, int height, COLORREF fill = kPicture) {
  auto dib = std::make_unique<CDib>();
  EXPECT_TRUE(dib->Create(SIZE{width, height}, 24, nullptr, nullptr, fill));
  return dib;
}

struct OverlayCall {
  CRect inner, visible, displayed;
  CDib* image;
  void* user;
  LPARAM extra;
  size_t paintsBefore;  // paint notifications received when it was called
};

class EasyImage : public testing::Test {
protected:
  EasyImage() : m_picture(CImageCtrl::kEasyMode) {}
  void SetUp() override {
    ASSERT_TRUE(m_picture.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 210), &m_host, kPictureId));
    m_picture.SetBackgroundColor(kBackground);
  }
  void ClientSize(int width, int height) { m_picture.MoveWindow(CRect(10, 10, 10 + width, 10 + height), TRUE); }
  size_t Count(UINT code) const {
    size_t n = 0;
    for (UINT c : m_host.Codes(kPictureId)) n += c == code;
    return n;
  }
  static void Overlay(CDC* dc, const RECT& inner, CDib* image, const RECT& visible, const RECT& displayed,
                      void* user, LPARAM extra) {
    auto* test = static_cast<EasyImage*>(user);
    test->m_overlays.push_back(
        {inner, visible, displayed, image, user, extra, test->Count(CImageCtrl::kNotifyPaint)});
    // Everything the owner may reach: only the background takes it.
    CRect all = inner;
    dc->FillSolidRect(&all, RGB(0xFF, 0x00, 0x00));
  }

  CHostDialog m_host;
  CImageCtrl m_picture;
  std::vector<OverlayCall> m_overlays;
};

TEST_F(EasyImage, ShowsTheWholePictureFittedAndKeepsItThroughSlivers) {
  struct Case {
    int width, height, imageWidth, imageHeight;
    CRect displayed;
  };
  const Case cases[] = {
      {200, 200, 400, 300, CRect(0, 25, 200, 175)},
      {200, 100, 50, 50, CRect(50, 0, 150, 100)},  // enlarged
      {200, 200, 1, 400, CRect(100, 0, 101, 200)},  // never thinner than a pixel, every row shown
      {200, 200, 333, 100, CRect(0, 70, 200, 130)},  // the height rounds apart from the width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.imageWidth << " x " << c.imageHeight << " in " << c.width << " x "
                                    << c.height);
    ClientSize(c.width, c.height);
    m_picture.SetImage(MakePicture(c.imageWidth, c.imageHeight).release(), TRUE);
    EXPECT_EQ(c.displayed, m_picture.ImageRect());
    EXPECT_EQ(CRect(0, 0, c.imageWidth, c.imageHeight), m_picture.GetVisibleImageRect());
    Rendering shown = RenderClient(&m_picture);
    const CPoint middle = c.displayed.CenterPoint();
    EXPECT_EQ(kPicture, shown.At(middle.x, middle.y));
    if (c.displayed.top > 0) {
      EXPECT_EQ(kBackground, shown.At(middle.x, c.displayed.top - 1));
    }
    if (c.displayed.left > 0) {
      EXPECT_EQ(kBackground, shown.At(c.displayed.left - 1, middle.y));
    }
    // A sliver of a window leaves the picture where it was.
    ClientSize(3, c.height);
    EXPECT_EQ(c.displayed, m_picture.ImageRect());
    EXPECT_EQ(CRect(0, 0, c.imageWidth, c.imageHeight), m_picture.GetVisibleImageRect());
    ClientSize(c.width, 4);
    EXPECT_EQ(c.displayed, m_picture.ImageRect());
  }
  // A picture a pixel thin shows its lower half at the bottom.
  ClientSize(200, 200);
  std::unique_ptr<CDib> thin = MakePicture(1, 400);
  for (int row = 0; row < 200; ++row) {  // the stored rows run bottom-up
    uint8_t* pixel = thin->GetBits() + size_t(row) * size_t(thin->GetStride());
    pixel[0] = 0x00, pixel[1] = 0x00, pixel[2] = 0xFF;
  }
  m_picture.SetImage(thin.release(), TRUE);
  Rendering shown = RenderClient(&m_picture);
  EXPECT_EQ(kPicture, shown.At(100, 10));
  EXPECT_EQ(RGB(0xFF, 0x00, 0x00), shown.At(100, 190));

  m_picture.SetImage(MakePicture(400, 300).release(), TRUE);
  ShootWhenShown(m_host.m_hWnd, "easy_picture_fitted");
  // No picture: nothing displayed, nothing visible.
  m_picture.SetImage(nullptr, FALSE);
  EXPECT_TRUE(m_picture.ImageRect().IsRectEmpty());
  EXPECT_TRUE(m_picture.GetVisibleImageRect().IsRectEmpty());
}

TEST_F(EasyImage, ClicksPaintsAndCursorAreReportedWithoutAPicture) {
  const HWND window = m_picture.m_hWnd;
  m_picture.UpdateWindow();
  PumpMessages();
  m_host.Clear();
  ASSERT_TRUE(tvx::uitest::ClickAt(window, 50, 60));
  m_picture.PostMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(50, 60));
  PumpMessages();
  EXPECT_EQ((std::vector<UINT>{1001, 1002}), m_host.Codes(kPictureId));
  EXPECT_EQ((std::vector<LPARAM>{0, 0}), m_host.Data(kPictureId));

  // The 300 ms timer's ticks change nothing.
  m_host.Clear();
  m_picture.PostMessage(WM_TIMER, CImageCtrl::kDashTimer, 0);
  PumpMessages();
  CRect pending;
  EXPECT_FALSE(::GetUpdateRect(window, &pending, FALSE));
  EXPECT_TRUE(m_host.Codes(kPictureId).empty());

  // Only the background is painted, and each paint is told first.
  m_host.Clear();
  Rendering shown = RenderClient(&m_picture);
  EXPECT_EQ(kBackground, shown.At(100, 100));
  EXPECT_EQ((std::vector<UINT>{1005}), m_host.Codes(kPictureId));

  // The arrow over the client area, told each time; the border sets it
  // without a word; a hidden control leaves the cursor to the system.
  m_host.Clear();
  const HCURSOR arrow = ::LoadCursorA(nullptr, IDC_ARROW);
  ::SetCursor(nullptr);
  EXPECT_TRUE(m_picture.SendMessage(WM_SETCURSOR, WPARAM(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  EXPECT_EQ(arrow, ::GetCursor());
  m_picture.SendMessage(WM_SETCURSOR, WPARAM(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ((std::vector<UINT>{1016, 1016}), m_host.Codes(kPictureId));
  ::SetCursor(nullptr);
  EXPECT_TRUE(m_picture.SendMessage(WM_SETCURSOR, WPARAM(window), MAKELPARAM(HTBORDER, WM_MOUSEMOVE)));
  EXPECT_EQ(arrow, ::GetCursor());
  m_picture.ShowWindow(SW_HIDE);
  m_picture.SendMessage(WM_SETCURSOR, WPARAM(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ((std::vector<UINT>{1016, 1016}), m_host.Codes(kPictureId));
}

TEST_F(EasyImage, MouseToolsStayOff) {
  m_picture.SetImage(MakePicture(400, 300).release(), TRUE);
  m_host.Clear();
  // A drag over the picture makes no crop frame and moves nothing.
  ASSERT_TRUE(tvx::uitest::DragInClient(m_picture.m_hWnd, POINT{30, 40}, POINT{150, 150}));
  m_picture.PostMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  PumpMessages();
  EXPECT_TRUE(m_picture.m_cropRect.IsRectEmpty());
  EXPECT_EQ((std::vector<UINT>{1001}), m_host.Codes(kPictureId));
  EXPECT_EQ(CRect(0, 25, 200, 175), m_picture.ImageRect());
  EXPECT_EQ(0u, m_picture.GetStyle() & (WS_VSCROLL | WS_HSCROLL));
}

TEST_F(EasyImage, OverlayDrawsOnTheBackgroundOnly) {
  m_picture.SetOverlayCallback(&EasyImage::Overlay, this, 77);
  m_picture.SetImage(MakePicture(400, 300).release(), TRUE);
  m_overlays.clear();
  m_host.Clear();
  Rendering shown = RenderClient(&m_picture);
  ASSERT_EQ(1u, m_overlays.size());
  const OverlayCall& call = m_overlays[0];
  EXPECT_EQ(CRect(1, 1, 199, 199), call.inner);
  EXPECT_EQ(CRect(0, 0, 400, 300), call.visible);
  EXPECT_EQ(CRect(0, 25, 200, 175), call.displayed);
  EXPECT_EQ(m_picture.GetImage(), call.image);
  EXPECT_EQ(77, call.extra);
  EXPECT_EQ(1u, call.paintsBefore);  // after the paint was told
  EXPECT_EQ(kPicture, shown.At(100, 100));
  EXPECT_EQ(kPicture, shown.At(100, 25));
  EXPECT_EQ(RGB(0xFF, 0x00, 0x00), shown.At(100, 10));
  EXPECT_EQ(RGB(0xFF, 0x00, 0x00), shown.At(100, 190));
  EXPECT_EQ(kBackground, shown.At(0, 0));  // the rim outside the owner's rectangle
  ShootWhenShown(m_host.m_hWnd, "easy_picture_overlay");

  // Without a picture the owner still draws, on the whole background.
  m_picture.SetImage(nullptr, FALSE);
  m_overlays.clear();
  shown = RenderClient(&m_picture);
  ASSERT_EQ(1u, m_overlays.size());
  EXPECT_EQ(nullptr, m_overlays[0].image);
  EXPECT_TRUE(m_overlays[0].displayed.IsRectEmpty());
  EXPECT_EQ(RGB(0xFF, 0x00, 0x00), shown.At(100, 100));
}

TEST_F(EasyImage, ANewPictureShowsWholeInTheFirstPaint) {
  m_picture.SetOverlayCallback(&EasyImage::Overlay, this, 0);
  m_picture.SetImage(MakePicture(400, 300).release(), TRUE);
  m_overlays.clear();
  // Another size, repainted at once: the paint inside the call already
  // places the new picture.
  m_picture.SetImage(MakePicture(100, 400, RGB(0x10, 0xA0, 0x10)).release(), TRUE, TRUE);
  ASSERT_FALSE(m_overlays.empty());
  EXPECT_EQ(CRect(75, 0, 125, 200), m_overlays.front().displayed);
  EXPECT_EQ(CRect(0, 0, 100, 400), m_overlays.front().visible);

  // Cleared without a repaint: nothing is invalidated, so the old picture
  // stays on screen until the next one is handed over.
  m_picture.UpdateWindow();
  m_picture.SetImage(nullptr, FALSE, FALSE);
  CRect pending;
  EXPECT_FALSE(::GetUpdateRect(m_picture.m_hWnd, &pending, FALSE));
  m_overlays.clear();
  m_picture.SetImage(MakePicture(400, 300).release(), TRUE, TRUE);
  ASSERT_EQ(1u, m_overlays.size());
  EXPECT_EQ(CRect(0, 25, 200, 175), m_overlays[0].displayed);
}

}  // namespace
