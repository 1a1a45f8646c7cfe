// The small controls driven in a host dialog with the mouse and keyboard
// messages the system sends them; pictures rendered into memory.
#include <gtest/gtest.h>

#include <thread>

#include "ControlResources.h"
#include "HostDialog.h"
#include "SmallControls.h"

namespace {

constexpr UINT kSliderId = 2500;
constexpr UINT kTabId = 2350;
constexpr UINT kHoldId = 2501;

// Types characters into a window the way the keyboard does (WM_CHAR each).
void Type(HWND window, const char* text) {
  // The cast through uint8_t keeps characters above 127 from being sign-extended into a huge
  // WPARAM. The last argument is a repeat count of one. SendMessage returns only after the control
  // has handled the character, so the text can be read at once.
  for (const char* c = text; *c; ++c) ::SendMessageA(window, WM_CHAR, WPARAM(uint8_t(*c)), 1);
}

// The extended style has to follow from WS_BORDER alone: both windows are made by the same call
// and differ otherwise only in place and id.
TEST(ControlSupport, ClientEdgeExactlyWithBorder) {
  CHostDialog host;
  CCustomControl plain, bordered;
  ASSERT_TRUE(CreateControlWindow(&plain, WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &host, 2001));
  ASSERT_TRUE(CreateControlWindow(&bordered, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(60, 0, 110, 50), &host, 2002));
  EXPECT_EQ(0u, plain.GetExStyle() & WS_EX_CLIENTEDGE);
  EXPECT_NE(0u, bordered.GetExStyle() & WS_EX_CLIENTEDGE);
  EXPECT_EQ(2002, bordered.GetDlgCtrlID());
}

// The control is created without WS_VISIBLE, so the notification may not depend on the window
// being shown.
TEST(ControlSupport, NotifyCarriesOwnHandleIdCodeAndData) {
  CHostDialog host;
  CCustomControl control;
  ASSERT_TRUE(CreateControlWindow(&control, WS_CHILD, CRect(0, 0, 10, 10), &host, 2003));
  SendNotifyToParent(&control, 1007, 0x1234);
  ASSERT_EQ(1u, host.m_received.size());
  EXPECT_EQ(control.m_hWnd, host.m_received[0].from);
  EXPECT_EQ(2003u, host.m_received[0].id);
  EXPECT_EQ(1007u, host.m_received[0].code);
  EXPECT_EQ(LPARAM(0x1234), host.m_received[0].data);
  // A window without a parent is told nothing and nothing breaks.
  CCustomControl orphan;
  // A popup created with a null parent has nobody to notify, so the call has to return 0 instead
  // of sending to a null window.
  ASSERT_TRUE(orphan.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 5, 5), nullptr, 0));
  EXPECT_EQ(0, SendNotifyToParent(&orphan, 1001, 0));
}

TEST(ControlSupport, ChangesFromOtherThreadsRunOnTheControlsThread) {
  CHostDialog host;
  CCustomControl control;
  ASSERT_TRUE(CreateControlWindow(&control, WS_CHILD, CRect(0, 0, 10, 10), &host, 2004));
  DWORD ranOn = 0;
  // The join would never return if RunOnOwnThread waited for the work to finish, because this
  // thread handles no messages until PumpMessages. The call therefore has to queue the work and
  // return. The queued lambda refers to ranOn by reference, so ranOn must live until the messages
  // have been pumped.
  std::thread worker([&] { control.RunOnOwnThread([&] { ranOn = ::GetCurrentThreadId(); }); });
  worker.join();
  EXPECT_EQ(0u, ranOn);  // not yet: it waits for the control's thread
  PumpMessages();
  EXPECT_EQ(::GetCurrentThreadId(), ranOn);
}

TEST(ControlSupport, WindowRectangleRestoredOnlyWhenValidAndOnDisplay) {
  CHostDialog host;
  CRect original;
  host.GetWindowRect(&original);
  struct Case {
    RECT rect;
    int32_t valid;
    int expected;
  };
  // Rectangles are given by their corners, not by width and height: the last one is 300 x 200 at
  // (30, 40). Each of the first three breaks one condition, and only the last is to be applied,
  // which is why it comes at the end.
  const Case cases[] = {
      {{10, 20, 310, 220}, 2, 0},           // flag not exactly 1
      {{5000, 5000, 5300, 5200}, 1, 0},     // off the display
      {{40, 40, 40, 300}, 1, 0},            // empty
      {{30, 40, 330, 240}, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, RestoreWindowPlacement(&host, c.rect, c.valid));
  }
  RECT stored;
  int32_t valid = 0;
  // Reading the placement back after the loop shows that the accepted rectangle really moved the
  // window, and that the stored flag is the exact 1 that restoring asks for.
  GetWindowPlacementRect(&host, &stored, &valid);
  EXPECT_EQ(1, valid);
  EXPECT_EQ(CRect(30, 40, 330, 240), CRect(stored));
}

TEST(ControlSupport, AcceleratorHolderTranslatesOnlyOnceLoaded) {
  CHostDialog host;
  CAcceleratorHolder holder;
  // The message is built by hand and never queued, so the same key press can be tried before and
  // after the table is loaded. A result of 0 means that it was not translated and would go on to
  // normal dispatch.
  MSG key = {host.m_hWnd, WM_KEYDOWN, VK_F5, 0, 0, {0, 0}};
  EXPECT_EQ(0, holder.Translate(&key));
  ASSERT_NE(nullptr, holder.Load(&host, IDR_TEST_ACCELERATORS));
  EXPECT_NE(0, holder.Translate(&key));
}

TEST(NumericFields, ComboKeepsDigitsAndEditPassesControlCharacters) {
  CHostDialog host;
  CNumericComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, CRect(10, 10, 110, 200), &host, 2010));
  // In this mode the combo box keeps digits only, so both the letter and the minus are dropped
  // from "12a-3".
  combo.m_filterMode = 2;
  // The edit field of a CBS_DROPDOWN combo box is a child window of its own and receives the
  // keyboard's characters. Sending them to the combo box itself would not be the path that typing
  // takes.
  HWND comboEdit = ::GetWindow(combo.m_hWnd, GW_CHILD);
  ASSERT_NE(nullptr, comboEdit);
  Type(comboEdit, "12a-3");
  EXPECT_EQ(CString("123"), combo.GetWindowText());
  // The caret stays where typing left it.
  EXPECT_EQ(3u, LOWORD(combo.GetEditSel()));

  // Mode 1 lets the combo box keep a minus as well, so "-4x5" loses only the letter.
  combo.m_filterMode = 1;
  combo.SetWindowText("");
  Type(comboEdit, "-4x5");
  EXPECT_EQ(CString("-45"), combo.GetWindowText());

  CNumericEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(120, 10, 220, 30), &host, 2011));
  // The same mode number means something else in this class: the edit field keeps the decimal
  // point but refuses the minus, so "1a-2.5" becomes "12.5".
  edit.m_filterMode = 1;
  Type(edit.m_hWnd, "1a-2.5");
  EXPECT_EQ(CString("12.5"), edit.GetWindowText());
  // Backspace also arrives as WM_CHAR, with code 8. A filter that let through only digits and the
  // point would make it impossible to delete.
  Type(edit.m_hWnd, "\b");
  EXPECT_EQ(CString("12."), edit.GetWindowText());
  Screenshot(host.m_hWnd, "numeric_fields");
}

TEST(HintPanel, OverridesWindowTextsAndStringTable) {
  CHostDialog host;
  CStatic target;
  ASSERT_TRUE(target.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 250, 400, 290), &host, 3999));  // an id without a string of its own
  CButton named, hinted, low;
  ASSERT_TRUE(named.Create("Prescan", WS_CHILD | WS_VISIBLE, CRect(10, 10, 90, 40), &host, 2142));
  ASSERT_TRUE(hinted.Create("Scan", WS_CHILD | WS_VISIBLE, CRect(100, 10, 180, 40), &host, IDC_TEST_HINTED));
  ASSERT_TRUE(low.Create("OK", WS_CHILD | WS_VISIBLE, CRect(190, 10, 270, 40), &host, 999));
  CHintPanel panel(&target);

  // A second override for the same id replaces the first. Once it is removed the lookup falls back
  // to the string table, which has nothing for this id, so the hint is empty.
  panel.SetOverride(3999, "first");
  panel.SetOverride(3999, "second");
  EXPECT_EQ(CString("second"), panel.HintFor(target.m_hWnd));
  panel.RemoveOverride(3999);
  EXPECT_EQ(CString(""), panel.HintFor(target.m_hWnd));

  EXPECT_EQ(CString("Scans the selected frames."), panel.HintFor(hinted.m_hWnd));
  // The button's caption is "OK", yet its hint is empty: a caption serves as the hint only for ids
  // registered with AddWindowTextId, as the next two lines do for 2142.
  EXPECT_EQ(CString(""), panel.HintFor(low.m_hWnd));
  panel.AddWindowTextId(2142);
  EXPECT_EQ(CString("Prescan"), panel.HintFor(named.m_hWnd));

  // Under the cursor, in a window of the main window.
  CWinApp* app = AfxGetApp();
  app->m_pMainWnd = &host;
  // This is the middle of the "Scan" button in the host's client coordinates. SetCursorPos expects
  // screen coordinates, hence the conversion.
  POINT over = {140, 25};
  host.ClientToScreen(&over);
  ::SetCursorPos(over.x, over.y);
  host.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpMessages(50);
  panel.Update();
  EXPECT_EQ(CString("Scans the selected frames."), panel.LastDrawn());
  ScreenshotAsShown(host.m_hWnd, "hint_panel");
  // This point lies on the "OK" button, which has no hint, so the update must clear the text left
  // from the previous button.
  POINT elsewhere = {230, 25};
  host.ClientToScreen(&elsewhere);
  ::SetCursorPos(elsewhere.x, elsewhere.y);
  panel.Update();
  EXPECT_EQ(CString(""), panel.LastDrawn());
  // The application object outlives this test while host is a local, so the pointer must be
  // cleared before host goes out of scope.
  app->m_pMainWnd = nullptr;
}

// With a gap of 2, black asked to go to 254 stops at 255 - 2 = 253 and pushes the middle to 253 +
// 2 = 255. White asked to go to 1 stops at 0 + 2 = 2 and pushes the middle to 2 - 2 = 0. The
// middle keeps its distance from the marker being moved but may coincide with the other one.
// Values outside the range are clamped and leave the middle at 50.
TEST(LevelSlider, GapRules) {
  struct Case {
    const char* name;
    bool black;  // SetBlack, else SetWhite
    int32_t value;
    int32_t black_, middle, white;
  };
  const Case cases[] = {
      {"black pushed against white", true, 254, 253, 255, 255},
      {"white pushed against black", false, 1, 0, 0, 2},
      {"black below the range", true, -5, 0, 50, 255},
      {"white above the range", false, 300, 0, 50, 255},
  };
  for (const Case& c : cases) {
    // No window is created, so the gap rules have to work on the values alone.
    CLevelSlider slider;
    slider.m_minGap = 2;
    slider.SetValues(0, 255, 0, 255, 50);
    if (c.black) {
      slider.SetBlack(c.value);
    } else {
      slider.SetWhite(c.value);
    }
    EXPECT_EQ(c.black_, slider.m_blackPos) << c.name;
    EXPECT_EQ(c.middle, slider.m_midPos) << c.name;
    EXPECT_EQ(c.white, slider.m_whitePos) << c.name;
  }
}

TEST(LevelSlider, PressesPullMarkersAndReport) {
  CHostDialog host;
  CLevelSlider slider;
  // 268 wide: the track runs from 6 to 262, one pixel a level.
  ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE, CRect(20, 20, 288, 36), &host, kSliderId));
  slider.SetIcons(IDI_LEVEL_BLACK, IDI_LEVEL_MIDDLE, IDI_LEVEL_WHITE);
  slider.SetValues(0, 255, 0, 255, 128);
  EXPECT_EQ(6, slider.ValueToX(0));
  EXPECT_EQ(262, slider.ValueToX(255));

  // On the bare track: the white marker is nearest and jumps there.
  SendMouse(&slider, WM_LBUTTONDOWN, 220, 12, MK_LBUTTON);
  SendMouse(&slider, WM_LBUTTONUP, 220, 12);
  // The expected level comes from XToValue and not from 220 - 6, because the track spans 256
  // pixels for 255 levels and the two can differ slightly.
  EXPECT_EQ(slider.XToValue(220), slider.m_whitePos);
  EXPECT_EQ((std::vector<UINT>{1025, 1026}), host.Codes(kSliderId));
  // The data names the marker: 2 for white and, further down, 0 for black. White is chosen because
  // it stands 42 pixels from the press, while the middle one, near 134, is about 86 away.
  EXPECT_EQ((std::vector<LPARAM>{2, 2}), host.Data(kSliderId));

  // On the black marker itself: it is held and follows the mouse.
  host.Clear();
  SendMouse(&slider, WM_LBUTTONDOWN, 7, 3, MK_LBUTTON);
  SendMouse(&slider, WM_MOUSEMOVE, 56, 3, MK_LBUTTON);
  SendMouse(&slider, WM_LBUTTONUP, 56, 3);
  EXPECT_EQ(slider.XToValue(56), slider.m_blackPos);
  // The move between press and release adds no code of its own: the parent hears only 1025 at the
  // press and 1026 at the release.
  EXPECT_EQ((std::vector<UINT>{1025, 1026}), host.Codes(kSliderId));
  EXPECT_EQ((std::vector<LPARAM>{0, 0}), host.Data(kSliderId));
  Screenshot(host.m_hWnd, "level_slider");

  // The markers are drawn at their values (black on the left of the white one).
  Rendering picture = RenderClient(&slider);
  EXPECT_EQ(RGB(0, 0, 0), picture.At(slider.ValueToX(slider.m_blackPos), 6));
  EXPECT_EQ(RGB(0x80, 0x80, 0x80), picture.At(slider.ValueToX(slider.m_midPos), 6));
  // Level 90 lies between the black marker, now near 50, and the middle one at 128, so the bare
  // background must show there.
  EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), picture.At(slider.ValueToX(90), 6));
}

// Sets up a host with three enabled tabs, the first one selected, and drives them with the
// messages a user would cause. The tests compare the selection and text colours afterwards, and
// can also ask the parent directly whether a change would be allowed.
class PageTabs : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_tabs.Create(WS_CHILD | WS_VISIBLE | TCS_OWNERDRAWFIXED, CRect(10, 10, 410, 60), &m_host, kTabId));
    const char* names[3] = {"Crop", "Exposure", "Color"};
    // The item data of each tab carries its text colour, so a tab inserted without kEnabledColor
    // would not start out black.
    for (int i = 0; i < 3; ++i) m_tabs.InsertItem(i, names[i], LPARAM(CPageTabCtrl::kEnabledColor));
    m_tabs.SetCurSel(0);
  }
  // Clicks in the middle of a tab.
  void ClickTab(int index) {
    CRect rect;
    m_tabs.GetItemRect(index, &rect);
    SendMouse(&m_tabs, WM_LBUTTONDOWN, rect.CenterPoint().x, rect.CenterPoint().y, MK_LBUTTON);
    SendMouse(&m_tabs, WM_LBUTTONUP, rect.CenterPoint().x, rect.CenterPoint().y);
  }
  void Key(UINT key) {
    m_tabs.SendMessage(WM_KEYDOWN, key, 1);
    m_tabs.SendMessage(WM_KEYUP, key, 1);
  }
  // What the parent is answered when a change asks its leave.
  LRESULT AskSelChanging() {
    // The header is filled in as the tab control would do it and sent to the parent, so the answer
    // can be checked without a real change. For TCN_SELCHANGING, TRUE refuses the change and FALSE
    // allows it.
    NMHDR header = {m_tabs.m_hWnd, kTabId, UINT(TCN_SELCHANGING)};
    return m_host.SendMessage(WM_NOTIFY, kTabId, reinterpret_cast<LPARAM>(&header));
  }

  // The host is declared before the tabs because members are destroyed in reverse order: the child
  // control goes first, while its parent still exists.
  CHostDialog m_host;
  CPageTabCtrl m_tabs;
};

TEST_F(PageTabs, LockRefusesMouseKeyboardAndSelChanging) {
  m_tabs.SetLocked(1);
  EXPECT_EQ(CPageTabCtrl::kGreyColor, m_tabs.GetTabTextColor(2));
  // Mouse, arrow key and End are tried in turn, since each could move the selection by a path of
  // its own. The lock has to stop them all and leave tab 0 selected.
  ClickTab(1);
  Key(VK_RIGHT);
  Key(VK_END);
  EXPECT_EQ(0, m_tabs.GetCurSel());
  EXPECT_EQ(TRUE, AskSelChanging());
  Screenshot(m_host.m_hWnd, "page_tabs_locked");

  m_tabs.EnableTab(2, FALSE);
  m_tabs.SetLocked(0);
  // Unlocking paints every tab black, the disabled one too.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CPageTabCtrl::kEnabledColor, m_tabs.GetTabTextColor(i)) << i;
  EXPECT_EQ(FALSE, AskSelChanging());
  ClickTab(1);
  EXPECT_EQ(1, m_tabs.GetCurSel());
}

TEST_F(PageTabs, KeysStopAtTheEndAndAtDisabledTabs) {
  m_tabs.EnableTab(1, FALSE);
  EXPECT_EQ(CPageTabCtrl::kGreyColor, m_tabs.GetTabTextColor(1));
  m_tabs.SetFocus();
  // The key does not skip the disabled tab to reach tab 2, which is enabled. Only the direct click
  // further down gets there.
  Key(VK_RIGHT);  // the neighbour is disabled
  EXPECT_EQ(0, m_tabs.GetCurSel());
  ClickTab(1);  // so is a click on it
  EXPECT_EQ(0, m_tabs.GetCurSel());
  ClickTab(2);
  EXPECT_EQ(2, m_tabs.GetCurSel());
  Key(VK_RIGHT);  // no tab past the last
  EXPECT_EQ(2, m_tabs.GetCurSel());
  Key(VK_LEFT);  // the left neighbour is disabled
  EXPECT_EQ(2, m_tabs.GetCurSel());
  m_tabs.EnableTab(1, TRUE);
  Key(VK_LEFT);
  EXPECT_EQ(1, m_tabs.GetCurSel());
  Screenshot(m_host.m_hWnd, "page_tabs");
}

TEST(HoldButton, ReportsHoldingLeavingAndComingBack) {
  CHostDialog host;
  CHoldButton button;
  ASSERT_TRUE(button.Create("Before", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 110, 40), &host, kHoldId));
  SendMouse(&button, WM_LBUTTONDOWN, 50, 15, MK_LBUTTON);
  // The button is 100 pixels wide, so x = 150 is outside it. Leaving with the mouse button held
  // reports 1026, just as a release does, and coming back reports 1025 again, so the parent can
  // treat the two codes as on and off.
  SendMouse(&button, WM_MOUSEMOVE, 150, 15, MK_LBUTTON);
  SendMouse(&button, WM_MOUSEMOVE, 160, 15, MK_LBUTTON);  // still outside: nothing new
  SendMouse(&button, WM_MOUSEMOVE, 50, 15, MK_LBUTTON);
  EXPECT_EQ((std::vector<UINT>{1025, 1026, 1025}), host.Codes(kHoldId));
  SendMouse(&button, WM_LBUTTONUP, 50, 15);
  EXPECT_EQ((std::vector<UINT>{1025, 1026, 1025, 1026}), host.Codes(kHoldId));
  // The normal click follows.
  ASSERT_FALSE(host.m_commands.empty());
  EXPECT_EQ(std::make_pair(UINT(BN_CLICKED), kHoldId), host.m_commands.back());
}

TEST(Histogram, BarsFromCountsAndScale) {
  CHostDialog host;
  CHistogramCtrl histogram;
  // A drawing area of 255 x 100 inside the one-pixel frame.
  ASSERT_TRUE(histogram.Create(CRect(10, 10, 267, 112), &host, 2520));
  histogram.SetColor(RGB(0, 0, 255));
  uint32_t counts[256] = {};
  // The array is handed over once, and the loop below changes it without another call, so the
  // control reads the caller's memory when it paints. The array has to stay alive and unchanged in
  // place for as long as the control may draw.
  histogram.SetCounts(counts);
  struct Case {
    const char* name;
    int32_t fixedScale;
    uint32_t count;   // at level 100
    int barRows;      // rows in the bar's colour at level 100
  };
  // A bar covers h + 1 rows, so an empty level still shows one. With scale 50 and count 100, h is
  // 100 / 50 = 2 and three rows are coloured. With scale 1 and count 100000, h is capped at 100,
  // and the extra row falls on the frame, leaving 100 to count.
  const Case cases[] = {
      {"empty: one line along the bottom", 0, 0, 1},
      {"fixed scale 50, count 100: h = 2", 1, 100, 3},
      {"fixed scale is capped at the height (the top row is the frame's)", 1, 100000, 100},
  };
  // The leading 1 skips the frame's left pixel. Level 100 spread over an area 255 pixels wide then
  // lands in column 101.
  const int column = 1 + 100 * 255 / 255;
  for (const Case& c : cases) {
    counts[100] = c.count;
    histogram.SetFixedScale(c.fixedScale);
    Rendering picture = RenderClient(&histogram);
    int rows = 0;
    for (int y = 1; y <= 100; ++y) rows += picture.At(column, y) == RGB(0, 0, 255);
    EXPECT_EQ(c.barRows, rows) << c.name;
    EXPECT_EQ(RGB(0, 0, 255), picture.At(column, 100)) << c.name;  // bottom row of the area
    EXPECT_EQ(RGB(0, 0, 0), picture.At(0, 0)) << c.name;           // the frame
  }
  counts[100] = 0;
  // The button face colour selects the disabled look: the frame turns to the grey text colour, and
  // the bottom line of the bars merges into the background.
  histogram.SetColor(::GetSysColor(COLOR_BTNFACE));
  Rendering disabled = RenderClient(&histogram);
  EXPECT_EQ(::GetSysColor(COLOR_GRAYTEXT), disabled.At(0, 0));
  EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), disabled.At(column, 100));
  histogram.SetColor(RGB(0, 0, 255));
  histogram.SetFixedScale(0);
  // Gives the picture a varied shape: 20 to 79 everywhere, with 80 more for levels 101 to 139.
  // Level 120, for example, gets 20 + 0 + 80 = 100.
  for (int b = 0; b < 256; ++b) counts[b] = uint32_t(20 + (b * 7) % 60 + (b > 100 && b < 140 ? 80 : 0));
  // The control cannot notice writes to the caller's array, so a repaint has to be requested here.
  histogram.Invalidate();
  Screenshot(host.m_hWnd, "histogram");
}

TEST(Histogram, ReadoutShowsTheLevelUnderTheMouse) {
  CHostDialog host;
  CHistogramCtrl histogram;
  ASSERT_TRUE(histogram.Create(CRect(10, 10, 267, 112), &host, 2521));
  CStatic label;
  ASSERT_TRUE(label.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 120, 80, 140), &host, 2522));
  histogram.SetValueLabel(&label);
  struct Case {
    int x;
    const char* text;
  };
  // Inside the frame: 1 .. 255 (the area is 255 pixels wide).
  const Case cases[] = {{1, "0"}, {2, "2"}, {128, "128"}, {255, "255"}, {0, ""}, {300, ""}};
  for (const Case& c : cases) {
    SendMouse(&histogram, WM_MOUSEMOVE, c.x, 50);
    EXPECT_EQ(CString(c.text), label.GetWindowText()) << c.x;
  }
  EXPECT_NE(histogram.m_hWnd, ::GetCapture());  // let go once outside
}

TEST(BitmapStatic, LooksByStateAndToggle) {
  CHostDialog host;
  CBitmapStatic picture;
  ASSERT_TRUE(picture.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 100, 100), &host, 2530));
  picture.SetBitmaps(&host, IDB_TEST_NORMAL, IDB_TEST_PRESSED, IDB_TEST_LOOK2, IDB_TEST_LOOK2_PRESSED);
  CRect size;
  picture.GetClientRect(&size);
  // The control was created 90 x 90, so this shows that SetBitmaps shrinks it to the size of the
  // picture.
  EXPECT_EQ(CRect(0, 0, 24, 12), size);
  // Toggling from 2 gives 1, where a plain logical not would give 0. From there it alternates as
  // usual.
  picture.SetPressed(2);
  EXPECT_EQ(1, picture.TogglePressed());
  EXPECT_EQ(0, picture.TogglePressed());
  struct Case {
    int32_t look, pressed;
    COLORREF colour;  // bitmap colours are 0x00RRGGBB in the file
  };
  // The four rows follow the order of the ids given to SetBitmaps: each look has its normal
  // picture first, then its pressed one.
  const Case cases[] = {{0, 0, RGB(0xFF, 0, 0)}, {0, 1, RGB(0, 0xFF, 0)},
                        {1, 0, RGB(0, 0, 0xFF)}, {1, 1, RGB(0xFF, 0xFF, 0)}};
  for (const Case& c : cases) {
    picture.SetHighlight(c.look);
    picture.SetPressed(c.pressed);
    // Paints at once, so that GetPixel reads the new picture and not the one from the previous
    // case.
    picture.UpdateWindow();
    HDC dc = ::GetDC(picture.m_hWnd);
    EXPECT_EQ(c.colour, ::GetPixel(dc, 5, 5)) << c.look << c.pressed;
    ::ReleaseDC(picture.m_hWnd, dc);
  }
}

}  // namespace
