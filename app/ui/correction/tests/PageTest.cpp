// The correction page in the stand-in main window: history through the
// palettes and the page's buttons, several selected frames, notifications,
// black-and-white film, the readout, toggles, rectangles and pictures.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Correction.h"
#include "CorrectionEngine.h"
#include "CorrectionProtocol.h"
#include "Dib.h"
#include "CorrectionResources.h"
#include "CorrectionWorld.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "PaletteSupport.h"
#include "Preferences.h"
#include "UiDriver.h"

namespace {

using Page = CorrectionWorld;

// IsWindowEnabled gives FALSE for a null window, so a control that does not exist reads as
// disabled; only a true answer proves that it is there.
bool Enabled(CWnd& window, UINT id) { return ::IsWindowEnabled(::GetDlgItem(window.m_hWnd, int(id))) != FALSE; }

// Sets the check mark and then sends the command of a user's click. CheckDlgButton sends no
// notification of its own, and the mark has to be in place first for a handler that reads it.
// SendMessage returns only after the handler has run, so callers can look at the result at once.
void Toggle(CQSCorrectPage& page, UINT id, bool on) {
  page.CheckDlgButton(int(id), on ? 1 : 0);
  page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(page.m_hWnd, int(id))));
}

// Sends the button's command straight to its parent, whether or not the button is enabled; tests
// that care about that ask Enabled first.
void Click(CWnd& window, UINT id) {
  window.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(window.m_hWnd, int(id))));
}

// Tells the two phases of a slider move apart: tracking changes the working records of the
// selected frames, and only the finished drag adds to their histories.
TEST_F(Page, DragMakesOneHistoryEntryPerSelectedFrameAndTheFramesFollowIt) {
  Select({1, 3});
  OpenPage();
  Toggle(*page, IDC_PAGE_HUE_SAT, true);
  CHueSatPalette& palette = page->HueSat();
  ASSERT_TRUE(palette.IsWindowVisible());
  // The histories are compared with these counts, so entries that exist before the drag do not
  // matter.
  const int before1 = HistorySize(1), before3 = HistorySize(3);
  Scroll(palette, IDC_HS_HUE, TB_THUMBTRACK, 30);
  ASSERT_TRUE(Settle(palette));
  // Intermediate positions reach the working records, not the history.
  EXPECT_EQ(Working(1).m_hue, 30);
  EXPECT_EQ(Working(3).m_hue, 30);
  EXPECT_EQ(HistorySize(1), before1);
  // Four positions and the end of the drag give one entry per frame; the last position, 90, is the
  // value that stays.
  Drag(palette, IDC_HS_HUE, {40, 55, 70, 90}, 30);
  ASSERT_TRUE(Settle(palette));
  EXPECT_EQ(HistorySize(1), before1 + 1);
  EXPECT_EQ(HistorySize(3), before3 + 1);
  EXPECT_EQ(Working(1).m_hue, 90);
  EXPECT_EQ(Working(3).m_hue, 90);
  // Frame 2 lies between the selected frames 1 and 3, so a change applied to the range instead of
  // the selection would show here.
  EXPECT_EQ(Working(2).m_hue, 0);
  EXPECT_EQ(GetCurrentFrameIndex(), 1);  // the first selected frame is current again
  // Every check-out ran on the user-interface thread.
  EXPECT_GT(host->checkOuts, 0);
  // The check above makes this zero meaningful: check-outs did happen, and none of them on another
  // thread.
  EXPECT_EQ(host->checkOutsOffThread, 0);
  // The preview thread takes the change up.
  EXPECT_TRUE(PumpUntil([&] { return GetCurrentFrameChanged() == 0; }));
}

// Takes one contrast change of two frames back and forth, with the buttons' enabled states
// following the position in the history.
TEST_F(Page, UndoAndRedoFollowTheHistoryOfEverySelectedFrame) {
  Select({0, 2});
  OpenPage();
  EXPECT_FALSE(Enabled(*page, IDC_PAGE_UNDO));
  EXPECT_FALSE(Enabled(*page, IDC_PAGE_REDO));
  Toggle(*page, IDC_PAGE_BRIGHTNESS, true);
  Drag(page->BrightnessContrast(), IDC_BC_CONTRAST, {10, 25});
  ASSERT_TRUE(Settle(page->BrightnessContrast()));
  // Brings the enabled states up to date before they are read. After the undo and redo clicks the
  // test reads them without this call, so those handlers have to leave them current themselves.
  page->UpdateControlStates();
  EXPECT_TRUE(Enabled(*page, IDC_PAGE_UNDO));
  EXPECT_FALSE(Enabled(*page, IDC_PAGE_REDO));
  Click(*page, IDC_PAGE_UNDO);
  EXPECT_EQ(Working(0).m_contrast, 0);
  EXPECT_EQ(Working(2).m_contrast, 0);
  // The drag made a single entry, so one undo takes both frames back to the start of their
  // histories.
  EXPECT_FALSE(Enabled(*page, IDC_PAGE_UNDO));
  EXPECT_TRUE(Enabled(*page, IDC_PAGE_REDO));
  Click(*page, IDC_PAGE_REDO);
  EXPECT_EQ(Working(0).m_contrast, 25);
  EXPECT_EQ(Working(2).m_contrast, 25);
  // Reset is one more history entry of each frame.
  const int entries = HistorySize(2);
  Click(*page, IDC_PAGE_RESET);
  EXPECT_EQ(Working(2).m_contrast, 0);
  // Reset appends to the history instead of emptying it: the contrast goes from 25 to 0 and the
  // count grows by one.
  EXPECT_EQ(HistorySize(2), entries + 1);
}

TEST_F(Page, SeveralSelectedFramesRefuseAutomaticSettingsAndSnapshots) {
  Select({0, 1});
  OpenPage();
  Toggle(*page, IDC_PAGE_BRIGHTNESS, true);
  // These are copies, so a later change of the working records cannot alter what they are compared
  // with.
  const CCorrection before0 = Working(0), before1 = Working(1);
  {
    // Has to exist before the click: a message box runs its own message loop, and the click's
    // SendMessage does not return until the box is closed.
    MessageBoxAnswerer answerer;
    Click(page->BrightnessContrast(), IDC_AUTO_SETTING);
    // A position of 0 means that the box's text begins with this sentence; more text may follow
    // it.
    EXPECT_EQ(answerer.Text().find("Too many images selected for this function. Select a single thumbnail."), 0u)
        << answerer.Text();
  }
  // Gives a change that arrives late, through a message or a timer, the time to show before the
  // records are compared.
  Pump(250);
  EXPECT_TRUE(Working(0) == before0);
  EXPECT_TRUE(Working(1) == before1);
  EXPECT_FALSE(Enabled(*page, IDC_PAGE_SNAPSHOT));
  EXPECT_FALSE(page->Snapshots().IsWindowEnabled());
  // With one frame the snapshot is allowed, and a new edit clears its selection.
  Select({0});
  page->UpdateControlStates();
  EXPECT_TRUE(Enabled(*page, IDC_PAGE_SNAPSHOT));
  Click(*page, IDC_PAGE_SNAPSHOT);
  ASSERT_EQ(page->Snapshots().GetItemCount(), 1);
  // Selected first, so that the zero after the reset shows a selection being cleared and not one
  // that was never made.
  page->Snapshots().SetItemSelected(0, TRUE);
  Click(*page, IDC_PAGE_RESET);
  EXPECT_EQ(page->Snapshots().GetSelectedCount(), 0);
}

// The hidden palettes made with the page take neither the keyboard focus
// nor the activation: keys still go to the window the user works in.
TEST_F(Page, TheHiddenPalettesLeaveTheFocusWhereItWas) {
  ::SetActiveWindow(host->m_hWnd);
  ::SetFocus(host->m_hWnd);
  // Without the focus on the host at this point the checks after the page opens would prove
  // nothing, so the test stops here.
  ASSERT_EQ(host->m_hWnd, ::GetFocus());
  OpenPage();
  const HWND focus = ::GetFocus();
  const HWND active = ::GetActiveWindow();
  for (int i = 0; i < 6; ++i) {
    const HWND palette = page->Palettes()[i]->m_hWnd;
    ASSERT_NE(nullptr, palette) << i;
    EXPECT_FALSE(::IsWindowVisible(palette)) << i;
    EXPECT_NE(palette, active) << "palette " << i << " took the activation";
    // The focus can rest on a control inside a palette, so the palette's children are checked as
    // well as the palette itself.
    EXPECT_FALSE(focus == palette || ::IsChild(palette, focus)) << "palette " << i << " took the focus";
  }
  EXPECT_EQ(host->m_hWnd, active);
}

TEST_F(Page, NotifyPalettesSkipsTheChangingPaletteAndNothingAfterClose) {
  OpenPage();
  const int* counts = page->NotifyCounts();
  int before[6];
  // The page's pointer leads to the live counters, so the values have to be copied before a
  // notification changes them.
  std::copy(counts, counts + 6, before);
  CheckOutCurrentCorrection();
  // The identifier names the palette that made the change; the next notification uses it to leave
  // that palette out.
  MarkCurrentCorrectionChanged(IDD_HUE_SAT_PALETTE, FALSE);
  page->NotifyPalettes();
  EXPECT_EQ(counts[1], before[1]);      // hue/saturation made the change
  EXPECT_EQ(counts[0], before[0] + 1);  // the tone curve always hears it
  EXPECT_EQ(counts[2], before[2] + 1);
  EXPECT_EQ(counts[5], before[5] + 1);
  MarkCurrentCorrectionChanged(IDD_UNSHARP_PALETTE, FALSE);
  page->NotifyPalettes();
  // In the second round the skipped palette is the unsharp mask, which stays at its one count,
  // while hue/saturation, left out before, gets its first.
  EXPECT_EQ(counts[5], before[5] + 1);
  EXPECT_EQ(counts[1], before[1] + 1);
  ASSERT_TRUE(page->PrepareClose());
  // Copied again after the close, so that only notifications coming later can make a difference.
  std::copy(counts, counts + 6, before);
  page->NotifyPalettes();
  // Handles messages that are still waiting, so a notification posted instead of sent would be
  // counted too.
  Pump(50);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(counts[i], before[i]) << i;
}

TEST_F(Page, MonochromeFilmHidesTheColourPalettes) {
  OpenPage();
  Toggle(*page, IDC_PAGE_HUE_SAT, true);
  Toggle(*page, IDC_PAGE_SELECTIVE, true);
  // Both checks of visibility below depend on the palettes having been open: hiding is then a
  // change caused by the film type.
  EXPECT_TRUE(page->HueSat().IsWindowVisible());
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmMonoNegative);
  page->UpdateControlStates();
  EXPECT_FALSE(page->HueSat().IsWindowVisible());
  EXPECT_FALSE(page->SelectiveColor().IsWindowVisible());
  EXPECT_FALSE(Enabled(*page, IDC_PAGE_HUE_SAT));
  EXPECT_FALSE(Enabled(*page, IDC_PAGE_SELECTIVE));
  // Brightness and contrast work on monochrome film as well; this also rules out that the page has
  // simply switched everything off.
  EXPECT_TRUE(Enabled(*page, IDC_PAGE_BRIGHTNESS));
}

TEST_F(Page, WithoutPreviewEverythingButTheFrameButtonsIsOff) {
  // Set before the page opens, so that its first look for a preview already finds none.
  host->previewsMissing = true;
  OpenPage();
  page->LoadCurrentFrame(TRUE);
  // The missing preview leads to exactly one prescan by this point, not to one request after
  // another.
  EXPECT_EQ(host->prescans, 1);
  page->UpdateControlStates();
  for (UINT id : {IDC_PAGE_TONE_CURVE, IDC_PAGE_RESET, IDC_PAGE_UNDO, IDC_PAGE_SNAPSHOT, IDC_PAGE_JOB_SELECT}) {
    EXPECT_FALSE(Enabled(*page, id)) << id;
  }
  EXPECT_TRUE(Enabled(*page, IDC_PAGE_NEXT));
  EXPECT_EQ(page->GetBeforeImage(), nullptr);
}

namespace {

// What an icon holder draws on a button's face, enabled or disabled.
std::vector<uint32_t> DrawnFace(const CButtonIcons& icons, HWND button, UINT id, bool disabled) {
  constexpr int kSide = 40;
  BITMAPINFO info{};
  // The negative height puts the top row first, and 32 bits per pixel need no padding at the row
  // ends, so the picture is one run of 40 x 40 = 1600 values.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), kSide, -kSide, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) {
    // The failure is recorded here because two empty results would compare as equal faces in the
    // caller.
    ADD_FAILURE() << "no picture to draw into";
    return {};
  }
  HDC dc = ::CreateCompatibleDC(nullptr);
  // The previous bitmap is kept to be selected back at the end; a bitmap should not be deleted
  // while a device context holds it.
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.CtlID = id;
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = disabled ? ODS_DISABLED : 0;
  item.hwndItem = button;
  item.hDC = dc;
  item.rcItem = {0, 0, kSide, kSide};
  EXPECT_TRUE(icons.DrawButton(item));
  ::GdiFlush();
  // GDI may hold drawing calls back, so the bits are read only after the flush. They are copied
  // because they go away with the bitmap.
  std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + kSide * kSide);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::DeleteObject(bitmap);
  return pixels;
}

}  // namespace

TEST_F(Page, AButtonGivenAnotherIconDrawsTheNewOneEnabledAndDisabled) {
  OpenPage();
  HWND button = ::GetDlgItem(page->m_hWnd, IDC_PAGE_UNDO);
  ASSERT_NE(button, nullptr);
  CButtonIcons changed, redo, undo;
  changed.Set(page.get(), IDC_PAGE_UNDO, IDI_UNDO);
  // The second icon for the same button has to replace the first. The other two holders get one
  // icon each and serve as the pictures to compare with.
  changed.Set(page.get(), IDC_PAGE_UNDO, IDI_REDO);
  redo.Set(page.get(), IDC_PAGE_UNDO, IDI_REDO);
  undo.Set(page.get(), IDC_PAGE_UNDO, IDI_UNDO);
  // Both states are drawn, since a holder that renewed only one of its pictures would pass with
  // the other.
  for (bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "disabled" : "enabled");
    const std::vector<uint32_t> face = DrawnFace(changed, button, IDC_PAGE_UNDO, disabled);
    EXPECT_TRUE(face == DrawnFace(redo, button, IDC_PAGE_UNDO, disabled)) << "the face shows the icon given last";
    EXPECT_TRUE(face != DrawnFace(undo, button, IDC_PAGE_UNDO, disabled)) << "the two icons must differ for this to show anything";
  }
}

TEST(PageReadout, ShiftShowsPercentages) {
  struct Case {
    COLORREF before, after;
    BOOL percent;
    const char* red;
  };
  // The percentages run against the levels: 0 gives 100 and 255 gives 0, while 10 gives (255 - 10)
  // x 100 / 255 = 96. Without the percent flag the levels appear as they are, 12/78.
  for (const Case& c : {Case{RGB(0, 0, 0), RGB(255, 0, 0), TRUE, "100/0"}, Case{RGB(255, 1, 2), RGB(10, 1, 2), TRUE, "0/96"},
                        Case{RGB(12, 34, 56), RGB(78, 90, 12), FALSE, "12/78"}}) {
    // The function fills three lines; only the first, with the red values, is checked.
    CString lines[3];
    CQSCorrectPage::FormatReadout(c.before, c.after, c.percent, lines);
    EXPECT_STREQ(lines[0], c.red);
  }
}

TEST_F(Page, APaletteClosedByItsOwnWindowClearsItsToggle) {
  OpenPage();
  // The toggle is cleared by a timer tick and not by the close itself, so the timer has to run
  // before the palette is closed.
  page->StartTimer();
  Toggle(*page, IDC_PAGE_UNSHARP, true);
  ASSERT_TRUE(page->UnsharpMask().IsWindowVisible());
  page->UnsharpMask().SendMessage(WM_CLOSE);
  // The toggle follows at the page's next timer tick.
  EXPECT_TRUE(PumpUntil([&] { return page->IsDlgButtonChecked(IDC_PAGE_UNSHARP) == 0; }));
}

TEST_F(Page, PaletteRectanglesSurviveARestart) {
  OpenPage();
  Toggle(*page, IDC_PAGE_BRIGHTNESS, true);
  page->BrightnessContrast().MoveWindow(123, 77, 330, 420);
  CRect moved;
  // Read back instead of taken from the numbers above, since a window may adjust the rectangle it
  // is given.
  page->BrightnessContrast().GetWindowRect(&moved);
  ClosePage();
  // The close has to store the rectangle and mark it as valid, and this mark is checked before the
  // page opens again.
  EXPECT_EQ(GetPreferences().Word(WindowRectValidWord(kWindowBrightnessContrastPalette)), 1);
  OpenPage();
  CRect restored;
  page->BrightnessContrast().GetWindowRect(&restored);
  // The toggle is not touched after the reopening, so opening the page alone has to bring the
  // rectangle back.
  EXPECT_EQ(restored, moved);
}

TEST_F(Page, JobsAreRegisteredAndAppliedToEverySelectedFrame) {
  OpenPage();
  CheckOutCurrentCorrection().m_brightness = 33;
  MarkCurrentCorrectionChanged(kPaletteCodePage, TRUE);
  // Set before the click, because registering asks for the name while the click is being handled.
  host->jobs.answer = "Bright";
  Click(*page, IDC_PAGE_JOB_REGISTER);
  ASSERT_EQ(host->jobs.proposals.size(), 1u);
  // This is the name offered to the user; the job itself is registered under the answer.
  EXPECT_EQ(host->jobs.proposals[0], "New correction");
  Select({2, 4});
  Click(*page, IDC_PAGE_JOB_SELECT);
  EXPECT_EQ(Working(2).m_brightness, 33);
  EXPECT_EQ(Working(4).m_brightness, 33);
  SelectCurrentFrame(kFormat35mm, 4);
  // The count takes no frame, so frame 4 is made current first. Nothing but the job was applied to
  // that frame, so the snapshot comes from it.
  EXPECT_EQ(GetSnapshotCount(), 1);
}

// A fitted view shows the after image reduced to its own size, corrected
// from the reduced before image; the full after image follows it, and the
// readout over the reduced image reads the full images at the same place.
TEST_F(Page, FittedViewFollowsOnTheReducedImageAndTheFullImageFollows) {
  host->previewSize = SIZE{600, 900};
  OpenPage();
  Toggle(*page, IDC_PAGE_ENTIRE, true);
  CDib* full = page->GetAfterImage();
  CDib* shown = page->GetShownAfterImage();
  ASSERT_NE(full, nullptr);
  // The test needs a view with a reduced image of its own; with one image for both purposes the
  // later comparisons would say nothing.
  ASSERT_NE(shown, full);
  const CRect placed = page->AfterView().ImageRect();
  // The reduced image has exactly the size at which it is placed, so the view does not have to
  // scale it again.
  EXPECT_EQ(shown->GetSize().cx, placed.Width());
  EXPECT_EQ(shown->GetSize().cy, placed.Height());

  const int32_t shownBefore = shown->GetPixelColor(5, 5);
  Toggle(*page, IDC_PAGE_HUE_SAT, true);
  Drag(page->HueSat(), IDC_HS_HUE, {60, 120}, 20);
  ASSERT_TRUE(Settle(page->HueSat()));
  const CCorrection record = GetFrameCorrection(GetCurrentFilmFormat(), -1);
  // Starts as a copy of the before image to get its size and format; the correction then fills it,
  // computed here independently of the page's preview thread.
  CDib expected(*page->GetBeforeImage());
  ApplyCorrectionToDib(TRUE, *page->GetBeforeImage(), expected,
                       GetFrameAverageLuminance(GetCurrentFilmFormat(), -1), record);
  const size_t bytes = size_t(expected.GetStride()) * size_t(expected.GetSize().cy);
  // The full image is worked out after the reduced one, so the comparison is repeated while
  // messages are handled, until every byte agrees or the time runs out.
  EXPECT_TRUE(PumpUntil([&] { return std::memcmp(full->GetBits(), expected.GetBits(), bytes) == 0; }))
      << "the full after image is the before image with the frame's correction";
  EXPECT_NE(shown->GetPixelColor(5, 5), shownBefore) << "the view shows the change";

  // The readout at three quarters of the shown image's width and height.
  const POINT client{placed.left + placed.Width() * 3 / 4, placed.top + placed.Height() * 3 / 4};
  page->UpdateColorReadout(&page->AfterView(), client);
  int before = -1, after = -1;
  ASSERT_EQ(2, std::sscanf(page->ReadoutLines()[0].c_str(), "%d/%d", &before, &after));
  // The same place in the full image: 600 x 3 / 4 = 450 and 900 x 3 / 4 = 675.
  const int x = 600 * 3 / 4, y = 900 * 3 / 4;
  // The low byte is red, matching the readout's first line. The margin of 2 allows for rounding
  // when a place in the reduced image is taken back to a full pixel.
  EXPECT_NEAR(before, int(page->GetBeforeImage()->GetPixelColor(x, y) & 0xFF), 2);
  EXPECT_NEAR(after, int(full->GetPixelColor(x, y) & 0xFF), 2);
}

// At 100 % in the compare view, scrolling one view scrolls the other to the
// same place.
TEST_F(Page, ScrollingOneViewScrollsTheOther) {
  host->previewSize = SIZE{1200, 1600};
  OpenPage();
  // A fitted view has nothing to scroll, so the fitting is switched off before the positions are
  // set.
  Toggle(*page, IDC_PAGE_ENTIRE, false);
  Toggle(*page, IDC_PAGE_COMPARE, true);
  ASSERT_TRUE(page->BeforeView().IsWindowVisible());
  // With SB_THUMBPOSITION the wanted position travels in the high word, here 120 across and 200
  // down in the next line.
  page->AfterView().SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 120), 0);
  page->AfterView().SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 200), 0);
  // Two views that both stayed at 0 would pass the comparisons below. The exact position is left
  // open because the scroll range may limit it.
  EXPECT_GT(page->AfterView().GetScrollPos(SB_HORZ), 0);
  EXPECT_EQ(page->BeforeView().GetScrollPos(SB_HORZ), page->AfterView().GetScrollPos(SB_HORZ));
  EXPECT_EQ(page->BeforeView().GetScrollPos(SB_VERT), page->AfterView().GetScrollPos(SB_VERT));
  // The other direction: now the before view moves by one line and the after view has to follow.
  page->BeforeView().SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
  EXPECT_EQ(page->AfterView().GetScrollPos(SB_VERT), page->BeforeView().GetScrollPos(SB_VERT));
}

// Before a preview is loaded every toggle is disabled; the system would
// draw such an icon button as a blank face, the page draws its icon washed
// out.
TEST_F(Page, DisabledTogglesShowTheirIconsBeforeAPreviewIsLoaded) {
  OpenPage(false);
  Screenshot(host->m_hWnd, "page_before_preview");
  for (UINT id : {IDC_PAGE_TONE_CURVE, IDC_PAGE_BRIGHTNESS, IDC_PAGE_HUE_SAT, IDC_PAGE_VARIATION,
                  IDC_PAGE_SELECTIVE, IDC_PAGE_UNSHARP, IDC_PAGE_COMPARE, IDC_PAGE_ENTIRE}) {
    HWND toggle = ::GetDlgItem(page->m_hWnd, int(id));
    ASSERT_NE(toggle, nullptr) << id;
    EXPECT_FALSE(::IsWindowEnabled(toggle)) << id;
    tvx::uitest::Picture picture;
    ASSERT_TRUE(tvx::uitest::CaptureWindow(toggle, &picture)) << id;
    // Inside the frame: more than the face colour alone.
    const uint32_t face = picture.At(picture.width / 2, 3);
    int other = 0;
    for (int y = 4; y < picture.height - 4; ++y) {
      // Counts the pixels that differ from the colour sampled near the top edge. Four pixels on
      // each side are left out so that the button's border does not count as an icon.
      for (int x = 4; x < picture.width - 4; ++x) other += picture.At(x, y) != face ? 1 : 0;
    }
    EXPECT_GT(other, 20) << "toggle " << id << " drawn blank";
  }
}

// Gives a control's rectangle in its parent's client coordinates, so the comparisons do not depend
// on where the window stands on the screen. The rectangle is converted as two points, its upper
// left and lower right corners.
RECT ChildRectOf(CWnd& parent, UINT id) {
  RECT r{};
  ::GetWindowRect(::GetDlgItem(parent.m_hWnd, int(id)), &r);
  ::MapWindowPoints(nullptr, parent.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The frame buttons sit one pixel under the readout at its two ends with
// the counter between them, show their pressed pictures while pressed, and
// a long snapshot name is cut at its end, keeping its start readable.
TEST_F(Page, FrameButtonsSitUnderTheReadoutAndLookPressed) {
  OpenPage();
  const RECT readout = ChildRectOf(*page, IDC_PAGE_READOUT);
  const RECT previous = ChildRectOf(*page, IDC_PAGE_PREVIOUS), next = ChildRectOf(*page, IDC_PAGE_NEXT);
  const RECT counter = ChildRectOf(*page, IDC_PAGE_COUNTER);
  // A rectangle's bottom and right lie just outside it, so the 1 added here leaves one free pixel
  // row. The 1 added and taken away around the counter likewise leaves one free column on each
  // side.
  EXPECT_EQ(readout.bottom + 1, previous.top);
  EXPECT_EQ(readout.bottom + 1, next.top);
  EXPECT_EQ(readout.left, previous.left);
  EXPECT_EQ(readout.right, next.right);
  EXPECT_EQ(previous.right + 1, counter.left);
  EXPECT_EQ(next.left - 1, counter.right);
  EXPECT_EQ(previous.bottom - previous.top, counter.bottom - counter.top);
  // Nothing of the page's other controls lies under them.
  const RECT gallery = ChildRectOf(*page, IDC_PAGE_GALLERY);
  RECT overlap{};
  EXPECT_FALSE(::IntersectRect(&overlap, &next, &gallery));

  ::ShowWindow(::GetDlgItem(page->m_hWnd, IDC_PAGE_PREVIOUS), SW_SHOW);
  HWND button = ::GetDlgItem(page->m_hWnd, IDC_PAGE_PREVIOUS);
  ::EnableWindow(button, TRUE);
  tvx::uitest::Picture up, pressed;
  ::UpdateWindow(button);
  // The update before it forces any pending painting, so the picture shows the button's present
  // state.
  ASSERT_TRUE(tvx::uitest::CaptureWindow(button, &up));
  ::SendMessageA(button, BM_SETSTATE, TRUE, 0);
  ::UpdateWindow(button);
  // BM_SETSTATE only changes how the button looks; no click is sent, so the page does not step to
  // another frame between the two pictures.
  ASSERT_TRUE(tvx::uitest::CaptureWindow(button, &pressed));
  ::SendMessageA(button, BM_SETSTATE, FALSE, 0);
  EXPECT_NE(up.pixels, pressed.pixels) << "the pressed bitmap shows";

  Click(*page, IDC_PAGE_SNAPSHOT);
  ASSERT_EQ(1, page->Snapshots().GetItemCount());
  page->Snapshots().SetItemCaption(0, "A warm evening light for the harbour pictures");
  // Both ellipsis flags are masked out, so the check holds only if the one for the end is set and
  // the one for paths is not.
  EXPECT_EQ(UINT(DT_END_ELLIPSIS), page->Snapshots().GetCaptionFormat() & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS));
  Screenshot(host->m_hWnd, "page_frame_buttons_and_long_snapshot_name");
}

// A preview round that takes longer than the close's patience still ends
// before the page lets its members go: the close waits for it.
TEST_F(Page, CloseWaitsForTheLastPreviewRound) {
  OpenPage();
  // Written on the preview thread and read on this one, hence atomic. The work refers to these
  // locals, so it has to be over before the test returns.
  std::atomic<bool> started{false}, finished{false};
  page->RunOnPreviewThread([&] {
    started = true;
    Sleep(2500);
    finished = true;
  });
  // The close must meet a round that is already running, not one still waiting for its turn.
  ASSERT_TRUE(PumpUntil([&] { return started.load(); }, 10000));
  page->PrepareClose();
  // Read directly after the close, with no waiting in between, so only the close itself can have
  // waited out the 2.5 seconds.
  EXPECT_TRUE(finished) << "the close returned while the preview thread still ran";
}

TEST_F(Page, Screenshots) {
  OpenPage();
  page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PAGE_COMPARE, BN_CLICKED), 0);
  page->CheckDlgButton(IDC_PAGE_COMPARE, 1);
  Click(*page, IDC_PAGE_COMPARE);
  // Puts an entry into the gallery, so that the picture of the page shows one.
  Click(*page, IDC_PAGE_SNAPSHOT);
  Screenshot(host->m_hWnd, "page");
  // The order has to match the page's own palette array, since the loop uses one index for both; a
  // mismatch would stop at the visibility check or save a picture under the wrong name.
  const struct {
    UINT toggle;
    const char* name;
  } palettes[] = {{IDC_PAGE_TONE_CURVE, "tone_curve"}, {IDC_PAGE_HUE_SAT, "hue_saturation"},
                  {IDC_PAGE_BRIGHTNESS, "brightness_contrast"}, {IDC_PAGE_VARIATION, "variation"},
                  {IDC_PAGE_SELECTIVE, "selective_colour"}, {IDC_PAGE_UNSHARP, "unsharp_mask"}};
  for (int i = 0; i < 6; ++i) {
    Toggle(*page, palettes[i].toggle, true);
    CCorrectionPalette* palette = page->Palettes()[i];
    ASSERT_TRUE(palette->IsWindowVisible()) << palettes[i].name;
    // The variants come from the preview thread.
    if (palettes[i].toggle == IDC_PAGE_VARIATION) PumpUntil([&] { return page->Variation().Variant(0) != nullptr; });
    Screenshot(palette->m_hWnd, palettes[i].name);
    // Closed again before the next one opens, so that each picture is taken with one palette
    // showing.
    Toggle(*page, palettes[i].toggle, false);
  }
}

}  // namespace
