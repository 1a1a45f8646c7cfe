/*
 * Brings shared state (preferences, film selection, prescan cache, panel host) to a known start
 * for each test and opens a popup with an 820 x 560 client area. A test then places its panel
 * there, writing preview pictures first if it needs them. TearDown destroys the popup before it
 * unhooks the host.
 */
#include "PanelTestWorld.h"

#include "Dib.h"
#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "MainWindowTestSupport.h"
#include "Preferences.h"

void RecordingPanelHost::SetColourDepthOverride(bool on) {
  CPreferences& prefs = GetPreferences();
  // Only the first switch-on saves the depth. A second one would otherwise save the 0 written here
  // and lose the real value.
  if (on && !overrideMark) {
    overrideMark = true;
    savedDepth = prefs.Word(kPrefColourDepth);
    prefs.Word(kPrefColourDepth) = 0;
  } else if (!on && overrideMark) {
    prefs.Word(kPrefColourDepth) = savedDepth;
    overrideMark = false;
  }
}

void PanelTest::SetUp() {
  if (!world.Ready()) GTEST_SKIP() << world.NotReadyReason();
  CPreferences& prefs = GetPreferences();
  for (int word : {kPrefFadedColour, kPrefGrainReduction, kPrefShadowHighlight, kPrefAutoEnhance})
    prefs.Word(word) = 0;
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
  SelectCurrentFrame(kFormat35mm, 0);
  DeletePrescanCacheFiles(kFormat35mm, -1);
  SetFramePanelHost(&host);
  ASSERT_TRUE(window.CreateOnTemplate(65000, nullptr, false, "Panel"));
  // The call grows this client rectangle to the outer one, so left and top may turn negative;
  // width and height are therefore taken as differences.
  RECT frame{0, 0, 820, 560};
  ::AdjustWindowRectEx(&frame, DWORD(::GetWindowLongA(window.m_hWnd, GWL_STYLE)), FALSE,
                       DWORD(::GetWindowLongA(window.m_hWnd, GWL_EXSTYLE)));
  window.SetWindowPos(nullptr, 20, 20, frame.right - frame.left, frame.bottom - frame.top, SWP_NOZORDER);
  window.ShowWindow(SW_SHOW);
}

void PanelTest::TearDown() {
  // TearDown also runs after a skipped SetUp, when no window was made.
  if (window.m_hWnd != nullptr) window.DestroyWindow();
  SetFramePanelHost(nullptr);
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
}

void PanelTest::Place(CFramePanel& panel) {
  ASSERT_TRUE(panel.CreatePanel(&window, CRect(0, 0, 820, 560)));
  panel.ShowWindow(SW_SHOW);
  PumpMessagesFor(50);
}

SIZE PanelTest::PreviewSize(int index) {
  FilmHolderLock lock;
  const GeometryRequest& g = GetFilmFrame(kFormat35mm, index)->GetFrameSetting().m_area.Geometry();
  return SIZE{LONG(g.previewExtent[0]), LONG(g.previewExtent[1])};
}

void PanelTest::WritePreview(int index, COLORREF colour) {
  SIZE size = PreviewSize(index);
  if (size.cx <= 0 || size.cy <= 0) size = SIZE{300, 200};
  CDib picture;
  ASSERT_TRUE(picture.Create(size, 24, nullptr, nullptr, RGB(255, 255, 255)));
  for (int y = 0; y < size.cy; ++y) {
    uint8_t* row = picture.GetBits() + size_t(y) * size_t(picture.GetStride());
    for (int x = 0; x < size.cx; ++x) {
      // Colour 0 selects the ramp, so RGB(0, 0, 0) cannot give a black picture.
      if (colour != 0) {
        row[x * 3] = GetBValue(colour);
        row[x * 3 + 1] = GetGValue(colour);
        row[x * 3 + 2] = GetRValue(colour);
      } else {
        row[x * 3] = uint8_t(x * 255 / size.cx);
        row[x * 3 + 1] = uint8_t(y * 255 / size.cy);
        row[x * 3 + 2] = uint8_t(128 + index * 20);
      }
    }
  }
  int32_t number = 0;
  {
    // The lock covers only the reading of the number and is released before the save.
    FilmHolderLock lock;
    number = GetFilmFrame(kFormat35mm, index)->GetFrameNumber();
  }
  ASSERT_EQ(index, SavePrescanToCache(kFormat35mm, number, picture));
}

void SendControlNotification(CWnd& parent, int id, WORD code) {
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), LPARAM(parent.GetDlgItemHandle(id)));
}
