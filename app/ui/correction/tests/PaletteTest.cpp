// The palettes' own rules: variation steps and blink, unsharp-mask values,
// selective-colour groups, the tone curve's keys and pickers, and values
// that do not validate.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstring>

#include "Correction.h"
#include "CorrectionProtocol.h"
#include "CorrectionResources.h"
#include "CorrectionWorld.h"
#include "Dib.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "UiDriver.h"

namespace palette_test {
namespace {

using Palette = CorrectionWorld;

void Toggle(CQSCorrectPage& page, UINT id, bool on) {
  page.CheckDlgButton(int(id), on ? 1 : 0);
  page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(page.m_hWnd, int(id))));
}

void Click(CWnd& window, UINT id) {
  window.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(window.m_hWnd, int(id))));
}

void Type(CWnd& window, UINT id, const char* text) {
  ::SetDlgItemTextA(window.m_hWnd, int(id), text);
  window.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), LPARAM(::GetDlgItem(window.m_hWnd, int(id))));
}

TEST_F(Palette, VariationStepsClampBlinkAndCurrentDoesNothing) {
  Select({0, 5});
  OpenPage();
  CheckOutCurrentCorrection().m_balanceRed = 95;
  MarkCurrentCorrectionChanged(kPaletteCodePage, TRUE);
  Toggle(*page, IDC_PAGE_VARIATION, true);
  CVariationPalette& variation = page->Variation();
  ASSERT_EQ(variation.Mode(), 0);
  ASSERT_EQ(variation.Step(), 10);
  const int entries = HistorySize(5);
  variation.ClickCell(4);  // "Red (R)"
  EXPECT_EQ(Working(0).m_balanceRed, 100);
  EXPECT_EQ(Working(5).m_balanceRed, 100);  // the same absolute value in every selected frame
  EXPECT_EQ(HistorySize(5), entries + 1);
  // A second click while the highlight blinks is ignored.
  variation.ClickCell(2);
  EXPECT_EQ(Working(0).m_balanceRed, 100);
  ASSERT_TRUE(PumpUntil([&] { return variation.BlinkCounter() == 0; }));
  const CCorrection before = Working(0);
  variation.ClickCell(3);  // "Current"
  EXPECT_TRUE(Working(0) == before);
  EXPECT_EQ(variation.BlinkCounter(), 0);
  variation.ClickCell(2);  // "Cyan(C)": red - 10
  EXPECT_EQ(Working(0).m_balanceRed, 90);
  // The grid is there (made on the preview thread), at most seven variants
  // in this mode.
  EXPECT_TRUE(PumpUntil([&] { return variation.Variant(0) != nullptr; }));
  EXPECT_EQ(variation.Variant(7), nullptr);
}

TEST_F(Palette, VariationCannotShrinkBelowItsMinimum) {
  OpenPage();
  Toggle(*page, IDC_PAGE_VARIATION, true);
  page->Variation().MoveWindow(10, 10, 100, 100);
  CRect rect;
  page->Variation().GetWindowRect(&rect);
  EXPECT_GE(rect.Width(), 190);
  EXPECT_GE(rect.Height(), 200);
}

TEST_F(Palette, UnsharpRadiusTruncatesAndResetGivesTheDefaults) {
  Select({0, 1});
  OpenPage();
  Toggle(*page, IDC_PAGE_UNSHARP, true);
  CUnsharpMaskPalette& unsharp = page->UnsharpMask();
  Type(unsharp, IDC_US_AMOUNT_EDIT, "150");
  Type(unsharp, IDC_US_RADIUS_EDIT, "0.25");
  // Leaving an edit applies its value to the selected frames, as Enter does.
  Pump(250);
  EXPECT_EQ(Working(0).m_unsharpAmount, 150);
  EXPECT_EQ(Working(0).m_unsharpRadius, 2);
  ::SetFocus(::GetDlgItem(unsharp.m_hWnd, IDC_US_RADIUS_EDIT));
  tvx::uitest::PressKey(::GetDlgItem(unsharp.m_hWnd, IDC_US_RADIUS_EDIT), VK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return Working(1).m_unsharpRadius == 2; }));
  EXPECT_EQ(Working(0).m_unsharpRadius, 2);
  unsharp.SendMessage(WM_COMMAND, kCommandReload, 0);
  EXPECT_EQ(unsharp.GetDlgItemText(IDC_US_RADIUS_EDIT), CString("0.2"));
  Click(unsharp, IDC_RESET);
  ASSERT_TRUE(Settle(unsharp));
  for (int frame : {0, 1}) {
    const CCorrection& c = Working(frame);
    EXPECT_EQ(c.m_unsharpAmount, 0);
    EXPECT_EQ(c.m_unsharpRadius, 10);
    EXPECT_EQ(c.m_unsharpThreshold, 2);
    EXPECT_EQ(c.m_unsharpMinimumLevel, 16);
  }
}

// Values typed into a palette's fields and left with the keyboard's Tab or
// a click elsewhere reach every selected frame, each as one history entry;
// "150, Tab, 5, Enter" keeps both values.
TEST_F(Palette, TypedValuesLeftWithTabOrAClickElsewhereAreApplied) {
  Select({0, 1});
  OpenPage();
  Toggle(*page, IDC_PAGE_UNSHARP, true);
  Toggle(*page, IDC_PAGE_BRIGHTNESS, true);
  Toggle(*page, IDC_PAGE_HUE_SAT, true);
  CUnsharpMaskPalette& unsharp = page->UnsharpMask();
  const int historyBefore = HistorySize(0);
  HWND amount = ::GetDlgItem(unsharp.m_hWnd, IDC_US_AMOUNT_EDIT);
  HWND radius = ::GetDlgItem(unsharp.m_hWnd, IDC_US_RADIUS_EDIT);
  auto typeInto = [&](HWND edit, const char* text) {
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
    tvx::uitest::TypeText(edit, text);
    Pump(200);  // the keys reach the field before the next step
  };
  typeInto(amount, "150");
  tvx::uitest::PressKey(amount, VK_TAB);
  Pump(200);
  typeInto(radius, "5");
  tvx::uitest::PressKey(radius, VK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return Working(1).m_unsharpRadius == 50; }));
  ASSERT_TRUE(Settle(unsharp));
  for (int frame : {0, 1}) {
    EXPECT_EQ(Working(frame).m_unsharpAmount, 150) << frame;
    EXPECT_EQ(Working(frame).m_unsharpRadius, 50) << frame;
  }
  EXPECT_EQ(HistorySize(0), historyBefore + 2);

  // A click on another palette's field takes the focus from the field.
  CBrightnessContrastPalette& brightness = page->BrightnessContrast();
  CHueSatPalette& hue = page->HueSat();
  HWND brightnessEdit = ::GetDlgItem(brightness.m_hWnd, IDC_BC_BRIGHTNESS_EDIT);
  typeInto(::GetDlgItem(hue.m_hWnd, IDC_HS_HUE_EDIT), "30");
  tvx::uitest::ClickAt(brightnessEdit, 2, 2);
  ASSERT_TRUE(PumpUntil([&] { return Working(1).m_hue == 30; }));
  typeInto(brightnessEdit, "40");
  tvx::uitest::ClickAt(::GetDlgItem(hue.m_hWnd, IDC_HS_SAT_EDIT), 2, 2);
  ASSERT_TRUE(PumpUntil([&] { return Working(1).m_brightness == 40; }));
  EXPECT_EQ(Working(0).m_brightness, 40);
  EXPECT_EQ(Working(0).m_hue, 30);
  Screenshot(unsharp.m_hWnd, "unsharp_values_left_with_tab");
}

// 150 % at radius 5 typed into the unsharp mask's palette sharpens the after
// view: the bars' edges get their halo (lighter beside a dark bar).
TEST_F(Palette, TheUnsharpMaskTypedIntoItsPaletteSharpensTheAfterView) {
  host->previewBars = true;
  OpenPage();
  Toggle(*page, IDC_PAGE_UNSHARP, true);
  CUnsharpMaskPalette& unsharp = page->UnsharpMask();
  CDib* after = page->GetAfterImage();
  ASSERT_NE(after, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return after->GetPixelColor(10, 80) >= 0; }));
  const CDib plain(*after);
  const size_t bytes = size_t(plain.GetStride()) * size_t(plain.GetSize().cy);
  HWND amount = ::GetDlgItem(unsharp.m_hWnd, IDC_US_AMOUNT_EDIT);
  HWND radius = ::GetDlgItem(unsharp.m_hWnd, IDC_US_RADIUS_EDIT);
  ::SetFocus(amount);
  ASSERT_TRUE(tvx::uitest::TypeText(amount, "150"));
  tvx::uitest::PressKey(amount, VK_TAB);
  Pump(100);
  ::SetFocus(radius);
  ASSERT_TRUE(tvx::uitest::TypeText(radius, "5"));
  tvx::uitest::PressKey(radius, VK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return Working(0).m_unsharpAmount == 150 && Working(0).m_unsharpRadius == 50; }));
  ASSERT_TRUE(PumpUntil([&] { return std::memcmp(after->GetBits(), plain.GetBits(), bytes) != 0; }))
      << "the after view is unchanged";
  ASSERT_TRUE(Settle(unsharp));
  Pump(300);
  size_t changed = 0;
  for (size_t i = 0; i < bytes; ++i) changed += after->GetBits()[i] != plain.GetBits()[i] ? 1 : 0;
  EXPECT_GT(changed, bytes / 10);
  // Column 3 is the first light one after a dark bar: the halo lightens it.
  const auto green = [](int32_t colour) { return (colour >> 8) & 0xFF; };
  EXPECT_GT(green(after->GetPixelColor(3, 80)), green(plain.GetPixelColor(3, 80)) + 8);
}

// Another palette's change reloads every other palette once the after view
// has it; a field being typed into meanwhile keeps what was typed, and
// leaving it applies that value.
TEST_F(Palette, AFieldBeingTypedIntoKeepsItsTextWhenAnotherPalettesChangeReloadsIt) {
  Select({0, 1});
  OpenPage();
  Toggle(*page, IDC_PAGE_HUE_SAT, true);
  Toggle(*page, IDC_PAGE_BRIGHTNESS, true);
  CHueSatPalette& hue = page->HueSat();
  CBrightnessContrastPalette& brightness = page->BrightnessContrast();
  HWND hueEdit = ::GetDlgItem(hue.m_hWnd, IDC_HS_HUE_EDIT);
  ::SetFocus(hueEdit);
  ASSERT_TRUE(tvx::uitest::TypeText(hueEdit, "30"));
  const int hueReloads = page->NotifyCounts()[1];
  // The brightness slider moved by its own arrow key, the focus staying in
  // the hue field.
  HWND slider = ::GetDlgItem(brightness.m_hWnd, IDC_BC_BRIGHTNESS);
  ::SendMessageA(slider, WM_KEYDOWN, VK_RIGHT, 1);
  ::SendMessageA(slider, WM_KEYUP, VK_RIGHT, LPARAM(0xC0000001));
  ASSERT_TRUE(PumpUntil([&] { return Working(1).m_brightness == 1 && page->NotifyCounts()[1] > hueReloads; }));
  Pump(200);
  EXPECT_EQ(hue.GetDlgItemText(IDC_HS_HUE_EDIT), CString("30"));
  ASSERT_EQ(tvx::uitest::FocusOf(hue.m_hWnd), hueEdit);
  tvx::uitest::PressKey(hueEdit, VK_TAB);
  ASSERT_TRUE(PumpUntil([&] { return Working(1).m_hue == 30; }));
  EXPECT_EQ(Working(0).m_hue, 30);
  EXPECT_EQ(Working(0).m_brightness, 1);
}

TEST_F(Palette, SelectiveColourGroupsAndResetOfAllGroups) {
  Select({2, 3});
  OpenPage();
  Toggle(*page, IDC_PAGE_SELECTIVE, true);
  CSelectiveColorPalette& selective = page->SelectiveColor();
  tvx::uitest::ChooseComboItem(::GetDlgItem(selective.m_hWnd, IDC_SC_GROUP), 4);  // magenta
  Pump(50);
  Drag(selective, IDC_SC_YELLOW, {-20, -40});
  ASSERT_TRUE(Settle(selective));
  EXPECT_EQ(Working(2).m_selective[kGroupMagenta].yellow, -40);
  EXPECT_EQ(Working(3).m_selective[kGroupMagenta].yellow, -40);
  EXPECT_EQ(Working(3).m_selective[kGroupRed].yellow, 0);
  // Another group of each frame, then reset clears all six.
  for (int frame : {2, 3}) Working(frame).m_selective[kGroupCyan].black = 15;
  Click(selective, IDC_RESET);
  ASSERT_TRUE(Settle(selective));
  for (int frame : {2, 3}) EXPECT_TRUE(Working(frame).AllSelectiveColorZero()) << frame;
}

TEST_F(Palette, AValueThatDoesNotValidateKeepsThePaletteOpen) {
  OpenPage();
  Toggle(*page, IDC_PAGE_HUE_SAT, true);
  CHueSatPalette& hue = page->HueSat();
  ::SetDlgItemTextA(hue.m_hWnd, IDC_HS_HUE_EDIT, "500");
  {
    MessageBoxAnswerer answerer;
    hue.SendMessage(WM_CLOSE);
    EXPECT_TRUE(answerer.Seen());
  }
  EXPECT_TRUE(hue.IsWindowVisible());
  EXPECT_EQ(hue.GetDlgItemText(IDC_HS_HUE_EDIT), CString("0"));  // the previous value is back
  EXPECT_EQ(Working(0).m_hue, 0);
  hue.SendMessage(WM_CLOSE);
  EXPECT_FALSE(hue.IsWindowVisible());
}

TEST_F(Palette, ToneCurveWidensAgainAfterARestartWithItsNarrowRectangle) {
  const auto width = [](CWnd& window) {
    CRect rect;
    window.GetWindowRect(&rect);
    return rect.Width();
  };
  const auto expand = [](CToneCurvePalette& curve, bool on) {
    curve.CheckDlgButton(IDC_TC_EXPAND, on ? 1 : 0);
    Click(curve, IDC_TC_EXPAND);
  };
  OpenPage();
  Toggle(*page, IDC_PAGE_TONE_CURVE, true);
  expand(page->ToneCurve(), false);
  const int narrow = width(page->ToneCurve());
  expand(page->ToneCurve(), true);
  const int wide = width(page->ToneCurve());
  ASSERT_GT(wide, narrow);
  // Closed narrowed, it remembers the narrow rectangle; opened again it
  // still widens to all four panels.
  expand(page->ToneCurve(), false);
  ClosePage();
  OpenPage();
  Toggle(*page, IDC_PAGE_TONE_CURVE, true);
  EXPECT_EQ(width(page->ToneCurve()), narrow);
  expand(page->ToneCurve(), true);
  EXPECT_EQ(width(page->ToneCurve()), wide);
}

TEST_F(Palette, ToneCurveKeysAndPickers) {
  OpenPage();
  Toggle(*page, IDC_PAGE_TONE_CURVE, true);
  CToneCurvePalette& curve = page->ToneCurve();
  curve.SendMessage(WM_COMMAND, 32773, 0);  // Ctrl+1
  EXPECT_EQ(curve.ChannelIndex(), 1);
  // The keys come through the program's key table: Ctrl+2 on the keypad
  // in the channel list selects green.
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  ::SetKeyboardState(keys);
  ::PostMessageA(curve.GetDlgItemHandle(IDC_TC_CHANNEL), WM_KEYDOWN, VK_NUMPAD2, 0);
  Pump(50);
  keys[VK_CONTROL] = 0;
  ::SetKeyboardState(keys);
  EXPECT_EQ(curve.ChannelIndex(), 2);
  Toggle(*page, IDC_PAGE_TONE_CURVE, false);
  curve.SendMessage(WM_COMMAND, 32774, 0);  // Ctrl+0 while hidden: nothing
  EXPECT_EQ(curve.ChannelIndex(), 2);
  Toggle(*page, IDC_PAGE_TONE_CURVE, true);
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmMonoNegative);
  curve.UpdateForFilmType();
  EXPECT_EQ(curve.ChannelIndex(), 0);
  curve.SendMessage(WM_COMMAND, 32773, 0);
  EXPECT_EQ(curve.ChannelIndex(), 0);  // red only on colour film
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
  curve.UpdateForFilmType();
  // The black picker on the current frame, and its refusal for two frames.
  curve.ApplyPicker(kPickerBlack, RGB(20, 30, 40), TRUE);
  ASSERT_TRUE(Settle(curve));
  EXPECT_EQ(Working(0).m_levels.channel[kToneRed].inputBlack, 20);
  EXPECT_EQ(Working(0).m_levels.channel[kToneBlue].inputBlack, 40);
  Select({0, 1});
  {
    MessageBoxAnswerer answerer;
    curve.ApplyPicker(kPickerWhite, RGB(200, 200, 200), TRUE);
    EXPECT_TRUE(answerer.Seen());
  }
  EXPECT_EQ(Working(0).m_levels.channel[kToneRed].inputWhite, 255);
  // The point values come from the dialog behind its interface.
  Select({0});
  Click(curve, IDC_TC_POINT_VALUES);
  EXPECT_EQ(host->points.runs, 1);
  EXPECT_EQ(curve.BlackTarget(), 0x0A0A0Au);
}

}  // namespace
}  // namespace palette_test
