// What the UI driver adds for whole programs: the drag, the layout check
// and the test loops' message serving.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "MainPages.h"
#include "MainWindowTestSupport.h"

namespace {

// An empty popup that records the mouse messages it gets.
class CMouseRecorder : public CPlaceholderDialog {
public:
  // One mouse message, kept in order of arrival. The flags hold the MK_ bits, by which the drag
  // test tells the driver's moves from the system's own.
  struct Event {
    UINT message;
    UINT flags;
    POINT point;
  };
  std::vector<Event> m_events;

protected:
  // The handlers run on the thread that serves the window's queue, here the test thread, so
  // m_events needs no lock. A posting thread must keep to the window handle and leave the recorder
  // alone.
  void OnLButtonDown(UINT flags, CPoint point) { m_events.push_back({WM_LBUTTONDOWN, flags, {point.x, point.y}}); }
  void OnMouseMove(UINT flags, CPoint point) { m_events.push_back({WM_MOUSEMOVE, flags, {point.x, point.y}}); }
  void OnLButtonUp(UINT flags, CPoint point) { m_events.push_back({WM_LBUTTONUP, flags, {point.x, point.y}}); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMouseRecorder, CPlaceholderDialog)
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

TEST(UiDriver, DragGoesFromPointToPointWithTheButtonHeld) {
  CMouseRecorder window;
  ASSERT_TRUE(window.CreateOnTemplate(0, nullptr, false, "Drag"));
  window.ShowWindow(SW_SHOWNA);
  ASSERT_TRUE(ui::DragInClient(window.m_hWnd, {10, 12}, {50, 32}, 4));
  // Anything of the drag still in the queue reaches the recorder here, before the events are read.
  PumpMessagesFor(100);
  std::vector<CMouseRecorder::Event> drag;
  for (const auto& e : window.m_events)
    if (e.message != WM_MOUSEMOVE || e.flags & MK_LBUTTON) drag.push_back(e);  // the system's own moves have no button
  // One press, four moves and one release make 6. Each step covers a quarter of the way, (50 - 10)
  // / 4 = 10 across and (32 - 12) / 4 = 5 down, so the first move lands on (20, 17).
  ASSERT_EQ(6u, drag.size());
  EXPECT_EQ(UINT(WM_LBUTTONDOWN), drag.front().message);
  EXPECT_EQ(10, drag.front().point.x);
  EXPECT_EQ(12, drag.front().point.y);
  EXPECT_EQ(20, drag[1].point.x);
  EXPECT_EQ(17, drag[1].point.y);
  EXPECT_EQ(UINT(WM_LBUTTONUP), drag.back().message);
  EXPECT_EQ(50, drag.back().point.x);
  EXPECT_EQ(32, drag.back().point.y);
  window.DestroyWindow();
}

// Messages another thread posts while the test thread serves its queue are
// dispatched as they come, except those the filter takes; the wait for a
// condition ends once a message's handler makes it hold, and one whose
// condition never holds ends at its time-out.
TEST(UiDriver, ServingMessagesDispatchesWhatArrivesAndEndsOnTheCondition) {
  CMouseRecorder window;
  ASSERT_TRUE(window.CreateOnTemplate(0, nullptr, false, "Serve"));
  const HWND target = window.m_hWnd;
  auto pressed = [&] {
    return std::any_of(window.m_events.begin(), window.m_events.end(),
                       [](const CMouseRecorder::Event& e) { return e.message == WM_LBUTTONDOWN; });
  };
  // True means the message is taken: it is not dispatched, so the recorder must never see a
  // release.
  auto takeReleases = [](MSG& msg) { return msg.message == WM_LBUTTONUP; };
  // The handle is captured by value, and the short sleep lets the wait normally begin while its
  // condition is still false.
  std::thread poster([target] {
    Sleep(50);
    PostMessageA(target, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 2));
    PostMessageA(target, WM_LBUTTONUP, 0, MAKELPARAM(3, 4));
  });
  const DWORD start = GetTickCount();
  // The time-out is twice the limit checked below, so a wait that ran to its end could not pass
  // for one that ended on the condition.
  const bool seen = ui::ServeMessagesUntil(pressed, 60000, takeReleases);
  const DWORD waited = GetTickCount() - start;
  poster.join();
  EXPECT_TRUE(seen);
  EXPECT_LT(waited, 30000u) << "the wait ends once the condition holds, not at its time-out";
  // The wait may end right after the press, with the release still queued. Serving on with the
  // same filter gives that release its chance to arrive and be taken before the events are
  // counted.
  ui::ServeMessagesFor(100, takeReleases);
  std::vector<UINT> buttons;
  for (const auto& e : window.m_events)
    if (e.message != WM_MOUSEMOVE) buttons.push_back(e.message);
  EXPECT_EQ(std::vector<UINT>{UINT(WM_LBUTTONDOWN)}, buttons) << "the filter took the release";

  const DWORD before = GetTickCount();
  // Only the lower bound is checked, as a busy machine may take longer than the 200 ms.
  EXPECT_FALSE(ui::ServeMessagesUntil([] { return false; }, 200));
  EXPECT_GE(GetTickCount() - before, 200u);
  window.DestroyWindow();
}

TEST(UiDriver, LayoutCheckNamesOverlapsAndControlsOutsideTheirParent) {
  CPlaceholderDialog window;
  ASSERT_TRUE(window.CreateOnTemplate(0, nullptr, false, "Layout"));
  window.SetWindowPos(nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  window.ShowWindow(SW_SHOWNA);
  RECT client;
  window.GetClientRect(&client);
  // Places a control directly in the window, in client coordinates. For a child window the menu
  // argument carries the control's id, which is the number the reported problems name.
  auto add = [&](const char* kind, DWORD style, int id, int x, int y, int w, int h) {
    return CreateWindowExA(0, kind, "x", WS_CHILD | WS_VISIBLE | style, x, y, w, h, window.m_hWnd,
                           reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
  };
  add("Button", BS_GROUPBOX, 10, 5, 5, 200, 100);  // around the buttons: allowed
  add("Button", BS_PUSHBUTTON, 11, 20, 20, 60, 20);
  add("Button", BS_PUSHBUTTON, 12, 90, 20, 60, 20);
  // Button 11 spans 20 to 80 across and button 12 spans 90 to 150, both inside the group box, so
  // there is nothing to report.
  EXPECT_TRUE(ui::CheckLayout(window.m_hWnd).empty());

  // Spans 70 to 130 across and 30 to 50 down, so it cuts into both button 11 (to 80) and button 12
  // (from 90): two overlaps.
  HWND overlapping = add("Button", BS_PUSHBUTTON, 13, 70, 30, 60, 20);
  // Starts 20 pixels before the client area's right edge and is 60 wide, so 40 pixels stick out.
  // It is clear of the other buttons and adds one problem, the third.
  HWND outside = add("Button", BS_PUSHBUTTON, 14, client.right - 20, 40, 60, 20);
  const std::vector<std::string> problems = ui::CheckLayout(window.m_hWnd);
  ASSERT_EQ(3u, problems.size());
  EXPECT_NE(std::string::npos, problems[0].find("Button 14")) << problems[0];
  EXPECT_NE(std::string::npos, problems[0].find("outside")) << problems[0];
  EXPECT_NE(std::string::npos, problems[1].find("overlaps")) << problems[1];
  // Both overlaps involve button 13 and go; what remains is button 14 outside its parent, which
  // the allowance does not cover.
  EXPECT_TRUE(ui::CheckLayout(window.m_hWnd, {13, 14}).size() == 1u) << "allowed ids are left out of the overlap test";
  ShowWindow(overlapping, SW_HIDE);
  ShowWindow(outside, SW_HIDE);
  EXPECT_TRUE(ui::CheckLayout(window.m_hWnd).empty()) << "hidden controls do not count";
  window.DestroyWindow();
}

TEST(UiDriver, OnePictureIsSavedAndCheckedForTheLayout) {
  CPlaceholderDialog window;
  ASSERT_TRUE(window.CreateOnTemplate(0, nullptr, false, "Layout"));
  window.SetWindowPos(nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  window.ShowWindow(SW_SHOWNA);
  // The left edge is 40 * 11 - 420 = 20 for the first button and 60 for the second; at 60 wide
  // they share the strip from 60 to 80.
  for (int id : {11, 12})
    CreateWindowExA(0, "Button", "x", WS_CHILD | WS_VISIBLE, 40 * id - 420, 20, 60, 20, window.m_hWnd,
                    reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
  const std::string path = ScreenshotPath("ui_driver_layout");
  // A picture left by an earlier run must not pass for the one written here.
  DeleteFileA(path.c_str());
  bool saved = false;
  const std::vector<std::string> problems = ui::SaveWindowBitmapAndCheckLayout(window.m_hWnd, path, &saved);
  ASSERT_TRUE(saved);
  ASSERT_EQ(1u, problems.size());
  EXPECT_NE(std::string::npos, problems[0].find("overlaps")) << problems[0];
  // Allowing one button of the overlapping pair is enough to drop the problem.
  EXPECT_EQ(std::vector<std::string>{}, ui::SaveWindowBitmapAndCheckLayout(window.m_hWnd, path, &saved, {11}));

  // The file holds the picture the check looked at: the window's size, bottom row first.
  ui::Picture picture;
  ASSERT_TRUE(ui::CaptureWindow(window.m_hWnd, &picture));
  WIN32_FILE_ATTRIBUTE_DATA file = {};
  ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &file));
  // Three bytes a pixel, with each row padded to a multiple of four: a width of 300 gives 900
  // bytes, 301 would give 903 and be padded to 904.
  const uint32_t row = (uint32_t(picture.width) * 3 + 3) & ~3u;
  // 54 bytes are the bitmap's file header (14) and info header (40); a picture of 300 by 200 makes
  // 54 + 900 * 200 = 180054 bytes.
  EXPECT_EQ(54u + row * uint32_t(picture.height), file.nFileSizeLow);

  // Without a picture the check says so, beside what the controls show.
  const std::vector<std::string> unseen = ui::CheckLayoutOnPicture(window.m_hWnd, ui::Picture{}, {11});
  // The overlap is allowed here as well, so the missing picture is the one problem left.
  ASSERT_EQ(1u, unseen.size());
  EXPECT_NE(std::string::npos, unseen[0].find("no picture")) << unseen[0];
  window.DestroyWindow();
}

}  // namespace
