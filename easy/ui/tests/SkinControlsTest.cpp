// The skinned controls in a dialog, dressed by a skin the test writes (one
// colour per part, so the screen tells which part is shown) and driven by
// the real mouse.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CDialog.h"
#include "SkinControls.h"
#include "SkinManager.h"
#include "SkinTestSupport.h"
#include "TestIds.h"
#include "UiDriver.h"

namespace {

// The tests compare exact pixels, so colours that may stand for different parts of one control
// have to differ. Two parts in one colour would let a wrong picture pass unseen.
constexpr COLORREF kOff = RGB(200, 0, 0);
constexpr COLORREF kOn = RGB(0, 160, 0);
constexpr COLORREF kTrackOn = RGB(0, 0, 200);
constexpr COLORREF kTrackOff = RGB(200, 200, 0);
constexpr COLORREF kDisabled = RGB(120, 120, 120);
constexpr COLORREF kDisabledOn = RGB(40, 40, 160);
constexpr COLORREF kBase = RGB(230, 230, 230);
constexpr COLORREF kBar = RGB(20, 120, 200);
constexpr COLORREF kThumb = RGB(10, 10, 10);
constexpr COLORREF kBackground = RGB(250, 240, 220);
// The banner bitmap's edge.
constexpr COLORREF kBannerEdge = RGB(0xE0, 0xB2, 0x5C);

// The name goes without ".bmp", which SetUp adds. Width and height repeat the size that the
// rectangle in the name gives: "L02.80.10.120.40" runs from 80 to 120 and from 10 to 40, so its
// picture is 40 by 30.
struct PartFile {
  const char* name;
  int width, height;
  COLORREF colour;
};

// Every control of the test dialog, placed and dressed.
const PartFile kSkin[] = {
    {"L00.0.0.300.200.BASE.BAS.DEF", 300, 200, kBackground},
    {"L01.10.10.70.40.PUSH.BTN.OFF", 60, 30, kOff},
    {"L01.10.10.70.40.PUSH.BTN.ON_", 60, 30, kOn},
    {"L01.10.10.70.40.PUSH.BTN.OND", 60, 30, kDisabledOn},
    {"L02.80.10.120.40.CHK1.CHK.ON_.G", 40, 30, kOn},
    {"L02.80.10.120.40.CHK1.CHK.OFF.G", 40, 30, kOff},
    {"L02.80.10.120.40.CHK1.CHK.TRK-ON.G", 40, 30, kTrackOn},
    {"L02.80.10.120.40.CHK1.CHK.TRK-OFF.G", 40, 30, kTrackOff},
    {"L02.80.10.120.40.CHK1.CHK.DIS.G", 40, 30, kDisabled},
    {"L02.80.10.120.40.CHK1.CHK.OND.G", 40, 30, kDisabledOn},
    {"L03.130.10.170.40.CHK2.CHK.ON_.G", 40, 30, kOn},
    {"L03.130.10.170.40.CHK2.CHK.OFF.G", 40, 30, kOff},
    {"L04.10.50.50.80.RAD1.RAD.ON_.R", 40, 30, kOn},
    {"L04.10.50.50.80.RAD1.RAD.OFF.R", 40, 30, kOff},
    {"L04.10.50.50.80.RAD1.RAD.DIS.R", 40, 30, kDisabled},
    {"L05.60.50.100.80.RAD2.RAD.ON_.R", 40, 30, kOn},
    {"L05.60.50.100.80.RAD2.RAD.OFF.R", 40, 30, kOff},
    {"L06.110.50.150.80.RAD3.RAD.ON_.R", 40, 30, kOn},
    {"L06.110.50.150.80.RAD3.RAD.OFF.R", 40, 30, kOff},
    {"L07.10.90.210.120.CAPT.CPT.BAS", 200, 30, kBase},
    {"L08.10.130.210.154.SLIDE.SLD.BAS", 200, 24, kBase},
    {"L08.10.130.22.154.SLIDE.SLD.THM", 12, 24, kThumb},
    {"L09.10.160.210.180.BAR.PGS.BAS", 200, 20, kBase},
    {"L09.10.160.210.180.BAR.PGS.BAR", 200, 20, kBar},
    {"L10.220.10.260.40.DECO.BTN.OFF", 40, 30, kOff},
    {"L10.220.10.260.40.DECO.BTN.DIS", 40, 30, kDisabled},
};

// The dialog, recording what its controls tell it.
class CControlsDialog : public CDialog {
public:
  std::vector<std::pair<UINT, UINT>> m_commands;  // (code, id)
  std::vector<std::pair<UINT, int>> m_scrolls;    // (request, position)
  std::vector<UINT> m_notifyCodes;
  std::vector<CPoint> m_presses;

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // A control's notification carries the control's window handle in lParam. Menu and accelerator
    // commands have zero there and are not recorded.
    if (lParam) m_commands.push_back({UINT(HIWORD(wParam)), UINT(LOWORD(wParam))});
    return CDialog::OnCommand(wParam, lParam);
  }
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    // The structure behind each WM_NOTIFY begins with an NMHDR, so the code can be read without
    // knowing which control sent it.
    m_notifyCodes.push_back(reinterpret_cast<const NMHDR*>(lParam)->code);
    return CDialog::OnNotify(wParam, lParam, result);
  }
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message == WM_HSCROLL) {
      // The position travels as a 16-bit word. Going through short restores its sign: -11 arrives
      // as 65525 and is recorded as -11 again.
      m_scrolls.push_back({UINT(LOWORD(wParam)), int(short(HIWORD(wParam)))});
    }
    // This is reached by presses addressed to the dialog itself, in its client coordinates. A
    // press that a child control keeps for itself leaves no entry.
    if (message == WM_LBUTTONDOWN) m_presses.push_back(CPoint(lParam));
    return CDialog::OnWndMsg(message, wParam, lParam, result);
  }
};

// The fixture keeps one dressed dialog per test. SetUp writes the skin, creates and subclasses the
// controls, applies the pictures and then fits the window. The tests press with Press and MouseUp,
// wait for a colour with ShownAs, and read what the dialog recorded. The mouse and the screen are
// the machine's real ones, so a button left down would reach into the next test.
class SkinnedControls : public testing::Test {
protected:
  void SetUp() override {
    for (const PartFile& part : kSkin) {
      ASSERT_TRUE(WritePart(m_folder, CString(part.name) + ".bmp", part.width, part.height, part.colour));
    }
    ASSERT_TRUE(m_dialog.Create(IDD_TEST_CONTROLS, nullptr));
    m_dialog.SetWindowPos(nullptr, 120, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_push.SubclassDlgItem(IDC_TEST_PUSH, &m_dialog);
    m_check1.SubclassDlgItem(IDC_TEST_CHECK_1, &m_dialog);
    m_check2.SubclassDlgItem(IDC_TEST_CHECK_2, &m_dialog);
    m_radio1.SubclassDlgItem(IDC_TEST_RADIO_1, &m_dialog);
    m_radio2.SubclassDlgItem(IDC_TEST_RADIO_2, &m_dialog);
    m_radio3.SubclassDlgItem(IDC_TEST_RADIO_3, &m_dialog);
    m_caption.SubclassDlgItem(IDC_TEST_CAPTION, &m_dialog);
    m_slider.SubclassDlgItem(IDC_TEST_SLIDER, &m_dialog);
    m_progress.SubclassDlgItem(IDC_TEST_PROGRESS, &m_dialog);
    m_decoration.SubclassDlgItem(IDC_TEST_DECORATION, &m_dialog);
    m_push.m_kind = kSkinButton;
    m_check1.m_kind = m_check2.m_kind = kSkinCheckBox;
    m_radio1.m_kind = m_radio2.m_kind = m_radio3.m_kind = kSkinRadio;
    // The loop below finds each control in the skin by GetSkinName, so these two names must be set
    // before it runs.
    m_slider.SetSkinName("SLIDE");
    m_progress.SetSkinName("BAR");
    // The range lies evenly about zero, so position 0 falls on the middle of the channel. The
    // snapping test depends on that.
    m_slider.SetRange(-100, 100);
    m_slider.SetPos(0);
    m_progress.SetRange32(0, 100);
    // The order here becomes the index within a group: the check boxes are 0 and 1, the radio
    // buttons 0, 1 and 2. Reordering the list changes what SetCheckedIndex and GetCheckedIndex
    // mean in the tests.
    m_items = {&m_push,     &m_check1,   &m_check2, &m_radio1,   &m_radio2,
               &m_radio3,   &m_caption,  &m_slider, &m_progress, &m_decoration};
    // The manager is gone when SetUp returns, while the tests go on painting. The controls
    // therefore have to hold their pictures without it.
    CSkinManager manager;
    manager.Load(m_folder.Path());
    for (CSkinItem* item : m_items) {
      const CSkinControl* control = manager.FindControl(item->GetSkinName());
      // The assertion ends SetUp, and with it the test, before a null control could reach Apply.
      ASSERT_NE(nullptr, control) << item->GetSkinName().c_str();
      EXPECT_EQ(1, manager.Apply(item, control)) << item->GetSkinName().c_str();
    }
    manager.GroupItems(m_items);
    const CRect background = manager.GetBackgroundRect(nullptr);
    CRect window, client;
    m_dialog.GetWindowRect(&window);
    m_dialog.GetClientRect(&client);
    // The client area has to match the background picture, so the frame, which is window size less
    // client size, is added on top. For the 300 by 200 picture and a frame taking 16 by 39, the
    // window becomes 316 by 239.
    m_dialog.SetWindowPos(nullptr, 0, 0, background.Width() + window.Width() - client.Width(),
                          background.Height() + window.Height() - client.Height(), SWP_NOMOVE | SWP_NOZORDER);
    ShowInFront(m_dialog.m_hWnd);
  }

  // The button is released first in case a test stopped between press and release. The windows go
  // while the control objects attached to them, members of the fixture, still exist.
  void TearDown() override {
    MouseUp();
    m_dialog.DestroyWindow();
  }

  COLORREF Shown(CWnd& control, int x = 4, int y = 4) { return ScreenPixel(control.m_hWnd, x, y); }
  // The pixel once it shows the expected colour, or as it is after a
  // generous bound: pressing and releasing go through the display server,
  // which a loaded machine serves late.
  COLORREF ShownAs(COLORREF expected, CWnd& control, int x = 4, int y = 4) {
    // Subtracting unsigned tick counts stays right when the counter wraps round to zero. The wait
    // ends as soon as the colour appears, so a match says that it was reached, not that it will
    // stay.
    const DWORD start = ::GetTickCount();
    COLORREF colour = Shown(control, x, y);
    while (colour != expected && ::GetTickCount() - start < 10000) colour = Shown(control, x, y);
    return colour;
  }
  // The button stays down on return, so that a test can look at the pressed state. The caller has
  // to follow with MouseUp.
  void Press(CWnd& control, int x = 5, int y = 5) {
    MouseTo(control.m_hWnd, x, y);
    MouseDown();
  }
  bool Clicked(UINT id) const {
    // The list is not cleared between presses, so the answer covers the whole test so far. Code
    // and id must match in the same entry.
    for (const auto& command : m_dialog.m_commands) {
      if (command.first == BN_CLICKED && command.second == id) return true;
    }
    return false;
  }

  TempFolder m_folder;
  CControlsDialog m_dialog;
  CSkinButton m_push, m_check1, m_check2, m_radio1, m_radio2, m_radio3, m_decoration;
  CSkinStatic m_caption;
  CSkinSliderCtrl m_slider;
  CSkinProgressCtrl m_progress;
  // These are plain pointers to the members above. The list owns nothing.
  std::vector<CSkinItem*> m_items;
};

TEST_F(SkinnedControls, EachControlTakesItsPlace) {
  const struct {
    CWnd* control;
    CRect place;
  } places[] = {{&m_push, {10, 10, 70, 40}},       {&m_check2, {130, 10, 170, 40}},
                {&m_radio3, {110, 50, 150, 80}},   {&m_caption, {10, 90, 210, 120}},
                {&m_slider, {10, 130, 210, 154}},  {&m_progress, {10, 160, 210, 180}}};
  // The expected places are the rectangles from the file names, relative to the dialog's client
  // area, so the screen rectangle is converted before comparing. The slider has two files, but its
  // thumb at 10..22 lies within its base at 10..210 and does not widen the place.
  for (const auto& p : places) {
    CRect rect;
    p.control->GetWindowRect(&rect);
    m_dialog.ScreenToClient(&rect);
    EXPECT_EQ(p.place, rect);
  }
  EXPECT_EQ(kOff, ShownAs(kOff, m_push));
  EXPECT_EQ(kOff, ShownAs(kOff, m_check1));
  EXPECT_EQ(kBase, ShownAs(kBase, m_caption, 150, 25));
  tvx::uitest::Picture shown;
  EXPECT_TRUE(CaptureAsShown(m_dialog.m_hWnd, &shown, "skinned_controls"));
}

TEST_F(SkinnedControls, PushButtonShowsPressedThenReleased) {
  Press(m_push);
  EXPECT_EQ(kOn, ShownAs(kOn, m_push));
  MouseUp();
  EXPECT_EQ(kOff, ShownAs(kOff, m_push));
  EXPECT_TRUE(Clicked(IDC_TEST_PUSH));
}

TEST_F(SkinnedControls, DisabledPushButtonPictures) {
  // Without "DIS" the released picture stands in; a checked button shows
  // "OND" when it has one, else "DIS".
  const struct {
    CSkinButton* button;
    int checked;
    COLORREF shown;
  } cases[] = {{&m_push, 0, kOff}, {&m_push, 1, kDisabledOn}, {&m_decoration, 1, kDisabled},
               {&m_decoration, 0, kDisabled}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button->GetSkinName().c_str());
    c.button->EnableWindow(FALSE);
    // Setting the field directly does not repaint, hence the explicit redraw below. The push
    // button has "OFF" and "OND" but no "DIS", the decoration "OFF" and "DIS" but no "OND", so the
    // four cases go through both fallbacks.
    c.button->m_checked = c.checked;
    c.button->RedrawWindow();
    EXPECT_EQ(c.shown, ShownAs(c.shown, *c.button));
    c.button->EnableWindow(TRUE);
  }
}

TEST_F(SkinnedControls, CheckBoxTurnsOverWhenTheMouseGoesDown) {
  Press(m_check1);
  // The state has already turned to checked, yet the picture is "TRK-OFF": while the button is
  // held, the tracking picture is that of the state being left. The second press, from checked,
  // shows "TRK-ON" in the same way.
  EXPECT_EQ(kTrackOff, ShownAs(kTrackOff, m_check1));
  EXPECT_EQ(1, m_check1.m_checked);
  MouseUp();
  EXPECT_EQ(kOn, ShownAs(kOn, m_check1));
  EXPECT_TRUE(Clicked(IDC_TEST_CHECK_1));
  // A second press within the double-click time would be a double click.
  PumpMessages(::GetDoubleClickTime() + 100);
  Press(m_check1);
  EXPECT_EQ(kTrackOn, ShownAs(kTrackOn, m_check1));
  MouseUp();
  EXPECT_EQ(kOff, ShownAs(kOff, m_check1));
  EXPECT_EQ(0, m_check1.m_checked);
  // Without tracking pictures the new state shows at once.
  Press(m_check2);
  EXPECT_EQ(kOn, ShownAs(kOn, m_check2));
  MouseUp();
  EXPECT_EQ(kOn, ShownAs(kOn, m_check2));
  // Disabled: "OND" checked, "DIS" not.
  m_check1.m_checked = 1;
  m_check1.EnableWindow(FALSE);
  m_check1.RedrawWindow();
  EXPECT_EQ(kDisabledOn, ShownAs(kDisabledOn, m_check1));
  // Checking the second member clears this one. No redraw is asked for here, so the new picture
  // shows that the call repaints the members itself.
  m_check1.SetCheckedIndex(1);  // its group's second member
  EXPECT_EQ(kDisabled, ShownAs(kDisabled, m_check1));
}

TEST_F(SkinnedControls, CheckBoxesOfOneGroupClearEachOther) {
  // The peers include the control itself, so two check boxes make two entries in each list.
  ASSERT_EQ(2u, m_check1.m_peers.size());
  m_check1.SetCheckedIndex(0);
  EXPECT_EQ(kOn, ShownAs(kOn, m_check1));
  EXPECT_EQ(kOff, ShownAs(kOff, m_check2));
  m_check2.SetCheckedIndex(1);
  EXPECT_EQ(kOff, ShownAs(kOff, m_check1));
  EXPECT_EQ(kOn, ShownAs(kOn, m_check2));
  // The question goes to the member that is clear. The answer is the index of the checked one
  // within the group, whichever member is asked.
  EXPECT_EQ(1, m_check1.GetCheckedIndex());
}

TEST_F(SkinnedControls, PressingARadioButtonChecksItAndClearsItsPeers) {
  m_radio1.SetCheckedIndex(0);
  EXPECT_EQ(kOn, ShownAs(kOn, m_radio1));
  Press(m_radio2);
  MouseUp();
  EXPECT_EQ(kOff, ShownAs(kOff, m_radio1));
  EXPECT_EQ(kOn, ShownAs(kOn, m_radio2));
  EXPECT_EQ(kOff, ShownAs(kOff, m_radio3));
  // The third button was neither pressed nor checked, yet it reports index 1, the place of the
  // second button in the group.
  EXPECT_EQ(1, m_radio3.GetCheckedIndex());
  EXPECT_TRUE(Clicked(IDC_TEST_RADIO_2));
  m_radio1.EnableWindow(FALSE);
  m_radio1.RedrawWindow();
  EXPECT_EQ(kDisabled, ShownAs(kDisabled, m_radio1));
}

TEST_F(SkinnedControls, ANonClickableButtonHandsThePressToItsParent) {
  m_decoration.m_clickable = 0;
  Press(m_decoration, 6, 7);
  EXPECT_EQ(kOff, ShownAs(kOff, m_decoration));
  MouseUp();
  ASSERT_EQ(1u, m_dialog.m_presses.size());
  // The press at (6, 7) inside the control, whose corner is at (220, 10), must reach the dialog in
  // the dialog's own coordinates: 220 + 6 and 10 + 7.
  EXPECT_EQ(CPoint(226, 17), m_dialog.m_presses[0]);
  EXPECT_FALSE(Clicked(IDC_TEST_DECORATION));
}

TEST_F(SkinnedControls, CaptionShowsItsOwnTextAndKeepsItsName) {
  // The message sets the text that the caption draws. The window text stays "CAPT", because the
  // caption is looked up in the skin by that name and a hint must not change it.
  EXPECT_TRUE(m_caption.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Hint text")));
  EXPECT_EQ(CString("CAPT"), m_caption.GetWindowText());
  EXPECT_EQ(CString("CAPT"), m_caption.GetSkinName());
  EXPECT_EQ(CString("Hint text"), m_caption.GetText());
  m_caption.RedrawWindow();
  EXPECT_EQ(kBase, ShownAs(kBase, m_caption, 1, 1));
  // Banner mode: the banner under a text, the base picture without one.
  m_caption.SetBannerMode(TRUE);
  m_caption.RedrawWindow();
  EXPECT_EQ(kBannerEdge, ShownAs(kBannerEdge, m_caption, 0, 0));
  m_caption.SetWindowText("");
  m_caption.RedrawWindow();
  EXPECT_EQ(kBase, ShownAs(kBase, m_caption, 0, 0));
}

TEST_F(SkinnedControls, ProgressBarFillsToItsPosition) {
  // A bar as wide as the 200-pixel client at 5 of 0..100 ends at 10.
  const struct {
    int position;
    int barAt, baseAt;
  } cases[] = {{5, 8, 12}, {50, 95, 105}, {100, 195, -1}};
  // At 50 the bar ends at 100, so 95 is bar and 105 is base. At 100 it fills the whole width and
  // leaves no base to probe, which -1 marks.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    m_progress.SetPos(c.position);
    m_progress.RedrawWindow();
    EXPECT_EQ(kBar, ShownAs(kBar, m_progress, c.barAt, 10));
    if (c.baseAt >= 0) {
      EXPECT_EQ(kBase, ShownAs(kBase, m_progress, c.baseAt, 10));
    }
  }
  // An empty range paints nothing and divides by nothing.
  m_progress.SetRange32(0, 0);
  m_progress.RedrawWindow();
  PumpMessages(20);
}

TEST_F(SkinnedControls, SliderSnapsToTheMiddleWithinEightPixels) {
  // Client 200 wide, thumb 12: the channel is 12..188, its middle 100.
  EXPECT_EQ(CRect(12, 0, 188, 24), m_slider.GetChannel());
  EXPECT_EQ(CRect(94, 0, 106, 24), m_slider.GetThumbPlace());
  EXPECT_EQ(kThumb, ShownAs(kThumb, m_slider, 100, 12));
  const struct {
    int releaseX;
    int kept;
  } cases[] = {{108, 0}, {109, 10}, {92, 0}, {91, -11}};
  // Beyond the snapping distance the offset in the channel is scaled, cut to a whole number and
  // then added to -100. At 109 that is 97 * 200 / 176 = 110, so 10 is kept; at 91 it is 79 * 200 /
  // 176 = 89, so -11. At 108 and 92, eight pixels from the middle, the result is 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.releaseX);
    m_dialog.m_scrolls.clear();
    // Each case has to start with the thumb back under x = 100, or the press would miss it and no
    // drag would begin.
    m_slider.SetPos(0);
    m_slider.RedrawWindow();
    Press(m_slider, 100, 12);
    EXPECT_TRUE(m_slider.IsTracking());
    MouseTo(m_slider.m_hWnd, c.releaseX, 12);
    MouseUp();
    EXPECT_FALSE(m_slider.IsTracking());
    EXPECT_EQ(c.kept, m_slider.GetPos());
    // One message for the whole drag means that the move itself reports nothing and the release
    // reports once, with the position after snapping.
    ASSERT_EQ(1u, m_dialog.m_scrolls.size());
    EXPECT_EQ(UINT(TB_THUMBPOSITION), m_dialog.m_scrolls[0].first);
    EXPECT_EQ(c.kept, m_dialog.m_scrolls[0].second);
    // The probe follows the thumb's own place and not the release point: after a release at 108
    // the thumb is back in the middle.
    EXPECT_EQ(kThumb, ShownAs(kThumb, m_slider, m_slider.GetThumbPlace().CenterPoint().x, 12));
  }
}

TEST_F(SkinnedControls, SliderClickedBesideTheThumbMovesWithoutTellingItsParent) {
  Press(m_slider, 160, 12);
  MouseUp();
  EXPECT_FALSE(m_slider.IsTracking());
  // The press falls outside the thumb at 94..106, so the slider jumps there: 148 * 200 / 176 =
  // 168, less 100, gives 68.
  EXPECT_EQ(68, m_slider.GetPos());
  EXPECT_TRUE(m_dialog.m_scrolls.empty());
  // A standard trackbar sends NM_CUSTOMDRAW while it paints. The codes have been collected since
  // the dialog was created, so this also covers the painting during SetUp.
  for (UINT code : m_dialog.m_notifyCodes) EXPECT_NE(UINT(NM_CUSTOMDRAW), code);
}

TEST_F(SkinnedControls, SliderWithAnEmptyRangeStaysAtTheChannelsLeft) {
  m_slider.SetRange(5, 5);
  m_slider.RedrawWindow();
  EXPECT_EQ(12, m_slider.GetThumbPlace().left);
  // With both ends at 5 there is no span to scale by, and any point has to give the one position
  // there is.
  EXPECT_EQ(5, m_slider.PositionAt(150));
  Press(m_slider, 150, 12);
  MouseUp();
  EXPECT_EQ(5, m_slider.GetPos());
}

TEST_F(SkinnedControls, MissingPartsLeaveTheControlWorkingButUnpainted) {
  CDib base;
  ASSERT_TRUE(base.Create({200, 20}, 24, nullptr, nullptr, kBase));
  // A slider without a thumb picture has no thumb to drag: a press anywhere
  // moves it there.
  CSkinSliderCtrl bare;
  ASSERT_TRUE(bare.Create(WS_CHILD | WS_VISIBLE, CRect(10, 184, 210, 198), &m_dialog, 4200));
  bare.SetRange(0, 100);
  bare.SetPart("BAS", base);
  bare.RedrawWindow();
  EXPECT_TRUE(bare.GetThumbPlace().IsRectEmpty());
  Press(bare, 100, 7);
  MouseUp();
  EXPECT_FALSE(bare.IsTracking());
  // The press is in the middle of the 200-pixel control, hence half of 0..100.
  EXPECT_EQ(50, bare.GetPos());
  EXPECT_TRUE(m_dialog.m_scrolls.empty());
  // A progress bar without its bar picture paints nothing at all.
  m_dialog.m_scrolls.clear();
  CSkinProgressCtrl noBar;
  ASSERT_TRUE(noBar.Create(WS_CHILD | WS_VISIBLE, CRect(220, 50, 290, 70), &m_dialog, 4201));
  noBar.SetRange32(0, 100);
  noBar.SetPos(50);
  noBar.SetPart("BAS", base);
  noBar.RedrawWindow();
  // These colours must not appear, so the pixel is read once instead of waited for. At half of a
  // 70-pixel bar, x = 5 would lie well inside the filled stretch if anything were painted.
  EXPECT_NE(kBase, Shown(noBar, 5, 5));
  EXPECT_NE(kBar, Shown(noBar, 5, 5));
}

TEST_F(SkinnedControls, SelfPaintingControlsEraseNothing) {
  CClientDC dc(&m_dialog);
  for (CWnd* control : std::vector<CWnd*>{&m_push, &m_caption, &m_progress, &m_slider}) {
    // Zero tells Windows that the background was not erased. These controls cover their area in
    // their own painting, and erasing first would make them flicker. A real device context goes
    // along because a default handler would fill through it.
    EXPECT_EQ(0, control->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC)));
  }
}

}  // namespace
