// The enhancement panel: the mode and the three preset lists make the flag
// word of every selected frame, and a frame's word shows again as the
// choice it stands for.
#include <gtest/gtest.h>

#include <string>

#include "EnhancePanel.h"
#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "MainWindowTestSupport.h"
#include "PanelTestWorld.h"

namespace {

// The word is copied out while the lock is still held, as the lock object is destroyed only after
// the return value is made.
uint32_t FrameWord(int index) {
  FilmHolderLock lock;
  return GetFilmFrame(kFormat35mm, index)->GetEnhancement().m_flags;
}

void SetFrameWord(int index, uint32_t word) {
  FilmHolderLock lock;
  GetFilmFrame(kFormat35mm, index)->GetEnhancement().m_flags = word;
}

class EnhancePanelTest : public PanelTest {
protected:
  void SetUp() override {
    PanelTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // All six frames start on the automatic word, so a frame that a test leaves alone can be told
    // from one that was written.
    for (int i = 0; i < 6; ++i) SetFrameWord(i, 0x80000000u);
    WritePreview(0);
    // Frame 1 lies between the two selected frames and is left out, so writing a whole range would
    // show up.
    host.selected = {0, 2};
    Place(panel);
    panel.ReloadPanel(FALSE);
  }
  void ClickMode(UINT id) {
    ::CheckRadioButton(panel.m_hWnd, CEnhancePanel::kIdAuto, CEnhancePanel::kIdCustom, int(id));
    // CheckRadioButton moves the mark without a notification, so the click has to be reported by
    // hand.
    SendControlNotification(panel, int(id), BN_CLICKED);
  }
  // A click on an item: the list selects it, then tells the panel.
  void ClickItem(UINT list, int item) {
    panel.SendDlgItemMessage(int(list), LB_SETCURSEL, WPARAM(item), 0);
    SendControlNotification(panel, int(list), LBN_SELCHANGE);
  }
  int Selected(UINT list) { return int(panel.SendDlgItemMessage(int(list), LB_GETCURSEL, 0, 0)); }
  std::string SelectedText(UINT list) {
    const int index = Selected(list);
    if (index < 0) return "";
    char text[128] = {};
    panel.SendDlgItemMessage(int(list), LB_GETTEXT, WPARAM(index), LPARAM(text));
    return text;
  }

  CEnhancePanel panel;
};

TEST_F(EnhancePanelTest, ModeAndPresetsMakeTheFlagWordOfEverySelectedFrame) {
  ClickMode(CEnhancePanel::kIdCustom);
  EXPECT_EQ(0u, FrameWord(0)) << "Custom with nothing chosen";
  EXPECT_EQ(0u, FrameWord(2));
  EXPECT_EQ(0x80000000u, FrameWord(1)) << "a frame not selected";
  EXPECT_TRUE(::IsWindowEnabled(panel.GetDlgItemHandle(CEnhancePanel::kIdScene)));

  ClickItem(CEnhancePanel::kIdColour, 1);      // Strong color cast
  ClickItem(CEnhancePanel::kIdBrightness, 3);  // Low contrast
  ClickItem(CEnhancePanel::kIdScene, 5);       // Sea/sky
  // Each list adds its own bit: 0x2 for the colour, 0x40 for the brightness and 0x1000 for the
  // scene make 0x1042.
  EXPECT_EQ(0x1042u, FrameWord(0));
  EXPECT_EQ(0x1042u, FrameWord(2));
  EXPECT_EQ("Sea/sky", SelectedText(CEnhancePanel::kIdScene));

  ClickMode(CEnhancePanel::kIdAuto);
  EXPECT_EQ(0x80000000u, FrameWord(0));
  EXPECT_EQ(0x80000000u, FrameWord(2));
  for (UINT list : {CEnhancePanel::kIdColour, CEnhancePanel::kIdBrightness, CEnhancePanel::kIdScene}) {
    EXPECT_EQ(-1, Selected(list)) << list;
    EXPECT_FALSE(::IsWindowEnabled(panel.GetDlgItemHandle(int(list)))) << list;
  }
  // Custom again shows the frame's word (now automatic) as nothing chosen.
  ClickMode(CEnhancePanel::kIdCustom);
  // Going through automatic has dropped the presets, so the word is 0 and not the earlier 0x1042.
  EXPECT_EQ(0u, FrameWord(0));
}

TEST_F(EnhancePanelTest, ClickingTheChosenItemAgainTakesItBack) {
  ClickMode(CEnhancePanel::kIdCustom);
  ClickItem(CEnhancePanel::kIdBrightness, 0);  // Backlit
  ClickItem(CEnhancePanel::kIdScene, 3);       // Night scene
  EXPECT_EQ(0x408u, FrameWord(0));
  // Selecting the selected item again changes nothing in the list box, so the panel must know the
  // earlier choice to see a repeat: 0x408 loses 0x8 and the scene's 0x400 stays.
  ClickItem(CEnhancePanel::kIdBrightness, 0);
  EXPECT_EQ(0x400u, FrameWord(0));
  EXPECT_EQ(0x400u, FrameWord(2));
  EXPECT_EQ(-1, Selected(CEnhancePanel::kIdBrightness));
  // Another item of the list replaces the choice.
  ClickItem(CEnhancePanel::kIdBrightness, 1);
  // The bit of item 1 has to go when that of item 2 comes in: 0x400 with 0x20 is 0x420, and a
  // leftover bit would make the word larger.
  ClickItem(CEnhancePanel::kIdBrightness, 2);
  EXPECT_EQ(0x420u, FrameWord(0));
}

TEST_F(EnhancePanelTest, AFramesWordShowsAsTheChoiceItStandsFor) {
  struct Case {
    uint32_t word;
    int mode;
    const char* colour;
    const char* brightness;
    const char* scene;
  };
  // A word may hold more bits of one group than the list can show: 0x6 holds 0x2 and 0x4 and shows
  // as the strong cast, 0x18 holds 0x8 and 0x10 and shows as Backlit.
  for (const Case c : {Case{0x6, 1, "Strong color cast", "", ""}, Case{0x0, 1, "", "", ""},
                       Case{0x80000000u, 0, "", "", ""}, Case{0x1 | 0x40 | 0x100, 1, "Slight color cast", "Low contrast",
                                                              "Person (fair complexion)"},
                       Case{0x18, 1, "", "Backlit", ""}}) {
    SCOPED_TRACE(c.word);
    SetFrameWord(0, c.word);
    // SetFrameWord goes past the panel, so the frame must be shown again before the controls are
    // read.
    panel.ShowFrame(0, FALSE);
    EXPECT_EQ(c.mode, panel.Mode());
    EXPECT_EQ(c.mode == 1 ? BST_CHECKED : BST_UNCHECKED, panel.IsDlgButtonChecked(CEnhancePanel::kIdCustom));
    EXPECT_EQ(c.colour, SelectedText(CEnhancePanel::kIdColour));
    EXPECT_EQ(c.brightness, SelectedText(CEnhancePanel::kIdBrightness));
    EXPECT_EQ(c.scene, SelectedText(CEnhancePanel::kIdScene));
  }
}

TEST_F(EnhancePanelTest, WithoutAPreviewTheChoiceIsStillStoredAndShown) {
  // SetUp wrote a preview for frame 0 alone; both the current frame and the selection move to
  // frame 1, which has none.
  SelectCurrentFrame(kFormat35mm, 1);
  host.selected = {1};
  panel.ShowFrame(1, FALSE);
  EXPECT_EQ(nullptr, panel.Image().GetImage());
  ClickMode(CEnhancePanel::kIdCustom);
  ClickItem(CEnhancePanel::kIdColour, 0);
  EXPECT_EQ(0x1u, FrameWord(1));
  EXPECT_EQ("Slight color cast", SelectedText(CEnhancePanel::kIdColour));
  EXPECT_EQ(0, host.prescans);
}

TEST_F(EnhancePanelTest, ScreenshotOnAPrescannedFrame) {
  ClickMode(CEnhancePanel::kIdCustom);
  ClickItem(CEnhancePanel::kIdColour, 1);
  ClickItem(CEnhancePanel::kIdScene, 4);
  ASSERT_NE(nullptr, panel.Image().GetImage());
  PumpMessagesFor(200);
  ScreenshotWithLayoutCheck(panel.m_hWnd, "enhancement_panel_on_a_prescanned_frame");
}

}  // namespace
