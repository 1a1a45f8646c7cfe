// The shared window helpers: the dotted frame rendered into memory,
// children enabled at every depth, controls placed in a row, and programs
// and help files started, with the user told when that fails.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Controls.h"
#include "HostDialog.h"
#include "UiDriver.h"
#include "WindowHelpers.h"

namespace {

namespace ui = tvx::uitest;

// Answers the message box the test thread shows and keeps its text.
class BoxAnswerer {
public:
  BoxAnswerer() : m_thread([this, test = ::GetCurrentThreadId()] {
      ui::MessageBoxQuery query;
      query.threadId = test;
      HWND box = ui::WaitForMessageBox(query, 10000);
      if (box) {
        // The box may be found before its text is in place.
        ui::WaitFor([&] { return !ui::MessageBoxText(box).empty(); }, 3000);
        m_text = ui::MessageBoxText(box);
        ui::AnswerMessageBox(box, IDOK);
      }
    }) {}
  ~BoxAnswerer() {
    if (m_thread.joinable()) m_thread.join();
  }
  std::string Text() {
    if (m_thread.joinable()) m_thread.join();
    return m_text;
  }

private:
  std::string m_text;
  std::thread m_thread;
};

TEST(WindowHelpers, DottedFrameChecksTheHighlightOverTheContent) {
  HDC screen = ::GetDC(nullptr);
  CCreatedDC memory;
  ASSERT_TRUE(memory.CreateCompatibleDC(screen));
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(screen, 16, 16));
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ previous = memory.SelectObject(bitmap.m_hObject);
  memory.FillSolidRect(CRect(0, 0, 16, 16), RGB(255, 255, 255));
  memory.SetTextColor(RGB(1, 2, 3));
  DrawDottedFrame(&memory, CRect(2, 2, 12, 12));
  const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
  for (int y = 2; y < 11; ++y) {
    for (int x = 2; x < 11; ++x) {
      COLORREF here = memory.GetPixel(x, y);
      ASSERT_TRUE(here == highlight || here == RGB(255, 255, 255)) << x << "," << y;
      EXPECT_NE(here, memory.GetPixel(x + 1, y)) << x << "," << y;
      EXPECT_EQ(here, memory.GetPixel(x + 1, y + 1)) << x << "," << y;
    }
  }
  EXPECT_EQ(RGB(255, 255, 255), memory.GetPixel(1, 1));    // outside untouched
  EXPECT_EQ(RGB(255, 255, 255), memory.GetPixel(12, 12));
  EXPECT_EQ(RGB(1, 2, 3), memory.GetTextColor());          // put back
  memory.SelectObject(previous);
}

TEST(WindowHelpers, ChildrenEnabledAtEveryDepthAndPlacedInARow) {
  CHostDialog host;
  CStatic panel, inner;
  CButton first, second;
  ASSERT_TRUE(panel.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 300, 100), &host, 2700));
  ASSERT_TRUE(inner.Create("inner", WS_CHILD | WS_VISIBLE, CRect(5, 5, 50, 20), &panel, 2701));
  ASSERT_TRUE(first.Create("<", WS_CHILD | WS_VISIBLE, CRect(20, 120, 40, 130), &host, 2248));
  ASSERT_TRUE(second.Create(">", WS_CHILD | WS_VISIBLE, CRect(0, 0, 5, 5), &host, 2216));
  EnableAllChildWindows(&host, FALSE);
  EXPECT_FALSE(inner.IsWindowEnabled());
  EXPECT_FALSE(first.IsWindowEnabled());
  EnableAllChildWindows(&host, TRUE);
  EXPECT_TRUE(inner.IsWindowEnabled());

  RECT rect;
  PlaceFrameButton(&host, &rect, 2248);
  EXPECT_EQ(CRect(20, 120, 56, 156), CRect(rect));
  PlaceFrameButtonAfter(&host, &rect, 4, 2216);
  EXPECT_EQ(CRect(60, 120, 96, 156), CRect(rect));
  RECT placed;
  GetChildRectInParent(&host, &second, &placed);
  EXPECT_EQ(CRect(rect), CRect(placed));
  PlaceControlAfter(&host, &rect, 2, 2248, 50);
  EXPECT_EQ(CRect(98, 120, 148, 156), CRect(rect));
}

// A kept child that was destroyed or moved to another parent is looked up
// again, as is an id not found before; another thread gets the system's
// answer.
TEST(WindowHelpers, KeptChildHandlesFollowChildrenMadeAgain) {
  CHostDialog host;
  CChildHandles children(&host);
  EXPECT_EQ(nullptr, children.Get(2300));
  CButton first, second;
  ASSERT_TRUE(first.Create("a", WS_CHILD, CRect(0, 0, 10, 10), &host, 2300));
  EXPECT_EQ(first.m_hWnd, children.Get(2300));
  first.DestroyWindow();
  ASSERT_TRUE(second.Create("b", WS_CHILD, CRect(0, 0, 10, 10), &host, 2300));
  EXPECT_EQ(second.m_hWnd, children.Get(2300));

  CStatic panel;
  ASSERT_TRUE(panel.Create("", WS_CHILD, CRect(20, 20, 60, 60), &host, 2301));
  ::SetParent(second.m_hWnd, panel.m_hWnd);
  EXPECT_EQ(nullptr, children.Get(2300));
  HWND fromThread = nullptr;
  std::thread([&] { fromThread = children.Get(2301); }).join();
  EXPECT_EQ(panel.m_hWnd, fromThread);
}

TEST(WindowHelpers, ProgramsStartOrTheUserIsTold) {
  char system[MAX_PATH] = "";
  ::GetSystemDirectoryA(system, MAX_PATH);
  const std::string hostname = std::string(system) + "\\hostname.exe";
  if (::GetFileAttributesA(hostname.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no hostname.exe";
  BOOL failed = FALSE;
  EXPECT_TRUE(LaunchProgram(hostname.c_str(), nullptr, &failed));
  // A wrong folder: the second try leaves the search to the system.
  EXPECT_TRUE(LaunchProgram("C:\\no such folder\\hostname.exe", nullptr, &failed));
  EXPECT_FALSE(failed);
  {
    BoxAnswerer answer;
    EXPECT_FALSE(LaunchProgram("C:\\no such folder\\no such program.exe", "x", &failed));
    EXPECT_EQ("@@\nC:\\no such folder\\no such program.exe", answer.Text()) << "the box names the program";
  }
  EXPECT_TRUE(failed);
}

TEST(WindowHelpers, HelpFiles) {
  BOOL noViewer = FALSE;
  EXPECT_FALSE(OpenHtmlHelp("", &noViewer));  // nothing shown
  BoxAnswerer answer;
  EXPECT_FALSE(OpenHtmlHelp("C:\\no such folder\\help.htm", &noViewer));
  EXPECT_EQ("@@\nC:\\no such folder\\help.htm", answer.Text()) << "the box names the file looked for";
  EXPECT_FALSE(noViewer);
}

}  // namespace
