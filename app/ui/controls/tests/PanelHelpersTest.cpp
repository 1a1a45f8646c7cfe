// The panels' box helpers: pixel values in levels and percentages, the
// preset lists in their stored order and enabling, and the boxes drawn.
#include <gtest/gtest.h>

#include "Controls.h"
#include "HostDialog.h"
#include "PanelHelpers.h"

namespace {

// The two 128 cases fix the rounding: (255 - 128) * 100 / 255 is 49.8, and 49 is expected, so the
// fraction is dropped. The scale runs backwards, with level 0 as 100 percent and level 255 as 0.
TEST(PanelHelpers, PixelValueLines) {
  EXPECT_EQ(100, LevelToPercent(0));
  EXPECT_EQ(49, LevelToPercent(128));
  EXPECT_EQ(0, LevelToPercent(255));
  CString lines[3];
  // Each line pairs one channel of both colours, first colour before the slash, in the order red,
  // green, blue. The third argument switches from raw levels to percentages.
  FormatPixelValueLines(RGB(10, 20, 30), RGB(40, 50, 60), FALSE, lines);
  EXPECT_EQ(CString("10/40"), lines[0]);
  EXPECT_EQ(CString("20/50"), lines[1]);
  EXPECT_EQ(CString("30/60"), lines[2]);
  FormatPixelValueLines(RGB(0, 128, 255), RGB(255, 0, 128), TRUE, lines);
  EXPECT_EQ(CString("100/0"), lines[0]);
  EXPECT_EQ(CString("49/100"), lines[1]);
  EXPECT_EQ(CString("0/49"), lines[2]);
}

TEST(PanelHelpers, PresetListsInStoredOrderAndEnabling) {
  CHostDialog host;
  CListBox color, contrast, scene;
  CButton a, b, c;
  // There is no LBS_SORT here. A sorting list box would rearrange the strings by itself, and the
  // index checks below would no longer show the order in which they were added.
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_NOTIFY;
  ASSERT_TRUE(color.Create(style, CRect(10, 10, 200, 60), &host, 2800));
  ASSERT_TRUE(contrast.Create(style, CRect(10, 70, 200, 140), &host, 2801));
  ASSERT_TRUE(scene.Create(style, CRect(210, 10, 500, 140), &host, 2802));
  ASSERT_TRUE(a.Create("A", WS_CHILD | WS_VISIBLE, CRect(10, 150, 60, 170), &host, 2803));
  ASSERT_TRUE(b.Create("B", WS_CHILD | WS_VISIBLE, CRect(70, 150, 120, 170), &host, 2804));
  ASSERT_TRUE(c.Create("C", WS_CHILD | WS_VISIBLE, CRect(130, 150, 180, 170), &host, 2805));
  FillEnhancePresetLists(&color, &contrast, &scene);
  ASSERT_EQ(2, color.GetCount());
  ASSERT_EQ(4, contrast.GetCount());
  ASSERT_EQ(6, scene.GetCount());
  EXPECT_EQ(CString("Slight color cast"), color.GetText(0));
  EXPECT_EQ(CString("Overexposed"), contrast.GetText(2));
  EXPECT_EQ(CString("Person (Suntanned or dark complexion)"), scene.GetText(2));
  EXPECT_EQ(CString("Sea/sky"), scene.GetText(5));

  CWnd* const others[3] = {&a, &b, &c};
  CListBox* const lists[3] = {&color, &contrast, &scene};
  // A selection is made first so that the disabling call has something to clear. LB_ERR from
  // GetCurSel means that no entry is selected any more.
  scene.SetCurSel(3);
  EnableEnhancePresetControls(TRUE, FALSE, others, lists);
  EXPECT_EQ(LB_ERR, scene.GetCurSel());
  EXPECT_FALSE(a.IsWindowEnabled());
  EXPECT_FALSE(color.IsWindowEnabled());
  EnableEnhancePresetControls(TRUE, TRUE, others, lists);
  EXPECT_TRUE(c.IsWindowEnabled());
  EXPECT_TRUE(scene.IsWindowEnabled());
  Screenshot(host.m_hWnd, "preset_lists");
}

TEST(PanelHelpers, BoxesDrawTheirPicturesAndText) {
  CHostDialog host;
  CStatic info, values;
  ASSERT_TRUE(info.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 310, 90), &host, 2810));
  ASSERT_TRUE(values.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 100, 310, 130), &host, 2811));
  // Everything still waiting to be painted is painted now. The pixels below are read straight
  // after the two draw calls with no messages handled in between, and a late WM_PAINT of the
  // statics could cover what was drawn.
  host.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpMessages(50);
  DrawInfoListBox(&info, "Choose the area the grain reduction is tried on.");
  DrawPixelValueList(FALSE, &values, "10/40", "20/50", "30/60");
  HDC dc = ::GetDC(values.m_hWnd);
  // The header picture's colour (0x3A4A5C as 0x00RRGGBB) away from the text.
  EXPECT_EQ(RGB(0x3A, 0x4A, 0x5C), ::GetPixel(dc, 1, 20));
  ::ReleaseDC(values.m_hWnd, dc);
  dc = ::GetDC(info.m_hWnd);
  // The point is in client coordinates, near the lower left corner of the 300 x 80 box, where the
  // background is expected and not the text.
  EXPECT_EQ(RGB(0xF4, 0xF0, 0xE4), ::GetPixel(dc, 3, 70));
  ::ReleaseDC(info.m_hWnd, dc);
  ScreenshotAsShown(host.m_hWnd, "panel_boxes");
}

}  // namespace
