// Each dialog template of the program's pages, panels and dialogs: its
// frame (size, caption, font, child or popup) read from the resource, then
// the window made from it, with the controls the windows' code addresses by
// id, their kinds and the texts, hidden and disabled states the layout and
// the code expect. A picture of every window goes to
// <build>/screenshots/app_res/.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiDriver.h"

namespace {

// The first five kinds share the window class "button" and are told apart by their style bits in
// ButtonIs; the others are recognised by class name alone.
enum Kind { kPush, kCheck, kRadio, kGroup, kOwnerDraw, kText, kEdit, kCombo, kList, kSlider, kProgress, kScroll };
// Bits that can be combined: kHidden | kDisabled is 3. kShown is no wildcard: it demands that the
// control be both visible and enabled.
enum : int { kShown = 0, kHidden = 1, kDisabled = 2 };

// One expected control of a dialog. The trailing defaults let a row give just id and kind, which
// still checks that the control is visible and enabled.
struct Control {
  int id;
  Kind kind;
  int state = kShown;
  // Null skips the text check, while an empty string would demand an empty text.
  const char* text = nullptr;  // checked when given
  // Only these bits are looked at; further bits in the real style are accepted, and 0 asks for
  // nothing.
  DWORD style = 0;             // bits that must be set
};

// One row of the table that both the frame test and the window test walk through.
struct Template {
  int id;
  const char* caption;  // nullptr: none
  // A width of 0 skips the check of both width and height.
  int width, height;    // dialog units; 0: the program's own layout
  // Decides which of WS_CHILD and WS_POPUP the template must have, and whether the picture is
  // taken of the host window or of the dialog itself.
  bool child;           // a page, panel or embedded part rather than a popup
  std::vector<Control> controls;
  // Ids that must not exist in the dialog. The default lets rows leave it out; 3041 uses it to
  // state that it has neither OK nor Cancel.
  std::vector<int> absent = {};
};

// The header strip, frame counter and frame buttons every panel carries.
std::vector<Control> WithNavigation(std::vector<Control> controls) {
  controls.push_back({2682, kText});
  controls.push_back({2687, kText});
  controls.push_back({2248, kOwnerDraw});
  controls.push_back({2216, kOwnerDraw});
  return controls;
}

// Expects both buttons visible, enabled and with these exact texts. A dialog that starts with
// another state, such as 3037 with OK disabled, lists the two itself.
std::vector<Control> OkCancel(std::vector<Control> controls) {
  controls.push_back({IDOK, kPush, kShown, "OK"});
  controls.push_back({IDCANCEL, kPush, kShown, "Cancel"});
  return controls;
}

// Adds a run of controls of one kind, both ends included: 2331 to 2342 adds twelve. Each is
// expected visible and enabled, with no check of its text.
std::vector<Control> Numbered(std::vector<Control> controls, int first, int last, Kind kind) {
  for (int id = first; id <= last; ++id) controls.push_back({id, kind});
  return controls;
}

// The table is built at the first call and shared after that. Ids are unique only within one
// template: 2281 is a combo box in 3033 but a text in 3037, so a row has to be checked against its
// own dialog.
const std::vector<Template>& Templates() {
  static const std::vector<Template> templates = {
      {3045, nullptr, 436, 152, true,
       WithNavigation({{2252, kPush},
                       {2253, kPush},
                       {2250, kPush},
                       {2251, kPush},
                       {2001, kCheck},
                       {2009, kCheck},
                       {2196, kCheck},
                       {2012, kPush},
                       {2355, kCheck},
                       {2366, kCheck},
                       {2130, kCheck},
                       {2569, kCheck},
                       {2002, kCheck, kHidden},
                       {2043, kPush, kHidden | kDisabled},
                       {2150, kGroup, kHidden},
                       {2055, kGroup, kHidden},
                       {2680, kText, kHidden}})},
      {3033, nullptr, 0, 0, true,
       Numbered({{2096, kCombo},
                 {2098, kCombo},
                 {2157, kEdit},
                 {2159, kEdit},
                 {2153, kEdit},
                 {2224, kEdit},
                 {2226, kEdit},
                 {2281, kCombo, kShown, nullptr, CBS_DROPDOWNLIST},
                 {2158, kCheck, kShown, nullptr, BS_PUSHLIKE},
                 {2225, kCheck, kShown, nullptr, BS_PUSHLIKE},
                 {2277, kPush},
                 {2298, kPush},
                 {2261, kPush},
                 {2169, kText},
                 {2151, kText},
                 {2657, kText},
                 {2329, kText, kShown, "Input"},
                 {2330, kText, kShown, "Output"}},
                2331, 2342, kText)},
      {2422, nullptr, 416, 272, true,
       WithNavigation({{2594, kPush},
                       {2595, kPush},
                       {2591, kPush},
                       {2596, kPush},
                       {2604, kCheck},
                       {2593, kSlider},
                       {2598, kEdit},
                       {2590, kSlider},
                       {2589, kEdit},
                       {2320, kSlider},
                       {2587, kEdit},
                       {2586, kSlider},
                       {2588, kEdit},
                       {2601, kText, kShown, "R"},
                       {2602, kText, kShown, "G"},
                       {2603, kText, kShown, "B"},
                       {2622, kGroup, kHidden},
                       {2144, kGroup, kHidden},
                       {2145, kGroup, kHidden},
                       {2146, kGroup, kHidden},
                       {2056, kGroup},
                       {2150, kGroup, kHidden},
                       {2597, kPush, kHidden}})},
      {3008, nullptr, 462, 337, true,
       WithNavigation({{2679, kPush},
                       {2128, kPush},
                       {2571, kCheck},
                       {2673, kSlider},
                       {2674, kEdit},
                       {2127, kSlider},
                       {2124, kEdit},
                       {2664, kSlider},
                       {2678, kEdit},
                       {2667, kSlider},
                       {2666, kEdit},
                       {2668, kSlider},
                       {2665, kEdit},
                       {2669, kGroup, kShown, "Digital ZEL"},
                       {2150, kGroup, kHidden}})},
      {2432, nullptr, 416, 254, true,
       WithNavigation({{2560, kRadio, kShown, "Auto"},
                       {2561, kRadio, kShown, "Custom"},
                       {2562, kList, kDisabled},
                       {2563, kList, kDisabled},
                       {2564, kList, kDisabled},
                       {2559, kCheck, kShown, "Showall", BS_ICON},
                       {2565, kText, kDisabled, "Color"},
                       {2566, kText, kDisabled, "Image brightness/contrast"},
                       {2567, kText, kDisabled, "Object/Scene"},
                       {2624, kPush, kHidden | kDisabled},
                       {2150, kGroup, kHidden}})},
      {3013, "Index", 258, 101, false,
       {{2276, kPush},
        {2416, kCheck, kShown, nullptr, BS_PUSHLIKE},
        {2417, kCheck, kShown, nullptr, BS_PUSHLIKE},
        {2152, kText, kHidden},
        {2161, kPush, kHidden, "FlipH"},
        {2162, kPush, kHidden, "FlipV"},
        {2163, kPush, kHidden, "RotateL"},
        {2164, kPush, kHidden, "RotateR"},
        {2275, kPush, kHidden},
        {2176, kPush, kHidden},
        {2177, kPush, kHidden}}},
      {3020, "Preferences", 0, 0, false,
       {{2605, kRadio, kShown, "Auto"},
        {2550, kRadio, kShown, "Manual"},
        {2059, kCheck, kShown, "Auto expose for slides"},
        {2034, kCheck, kShown, "Manual Focus Dial"},
        {2005, kCheck, kShown, "Autofocus at scan"},
        {2670, kCheck, kShown, "Prescan after point AF"},
        {2041, kCheck, kShown, "Index scan at loading"},
        {2257, kCheck, kShown, "Close utility after scanning"},
        {2286, kCombo},
        {2205, kCombo},
        {2584, kText},
        {2611, kText, kShown, "Prescan Size"},
        {2671, kRadio, kShown, "Small"},
        {2672, kRadio, kShown, "Large"},
        {2047, kCheck, kShown, "Color matching on"},
        {2053, kCombo},
        {2083, kText},
        {2361, kCheck, kShown, "Use monitor ICC profile"},
        {2148, kText},
        {2218, kPush, kShown, "Load..."},
        {2247, kPush, kShown, "OK"},
        {2244, kPush, kShown, "Cancel"},
        {2138, kPush, kShown, "Help"},
        {2676, kPush, kShown, "Reset"},
        {2112, kRadio, kHidden},
        {2140, kRadio, kHidden},
        {2094, kCombo, kHidden},
        {2201, kCheck, kHidden, "Rotate all frames 180 degrees."},
        {2011, kCheck, kHidden, "Auto Film Rewind when ejected."},
        {2653, kCheck, kHidden, "Eject/rewind Holder"},
        {2649, kSlider, kHidden},
        {2207, kCombo, kHidden}}},
      {2445, "Master Setup", 0, 0, false, OkCancel({{2662, kEdit}})},
      {2444, "Master Setup", 0, 0, false,
       {{2661, kList, kShown, nullptr, LBS_SORT | LBS_NOTIFY},
        {2663, kPush, kShown, "Delete"},
        {IDCANCEL, kPush, kShown, "Close"},
        {IDOK, kPush, kHidden}}},
      {3032, "Job registry", 0, 0, false, OkCancel({{2278, kCombo}, {2285, kEdit}})},
      {3037, "Job selection", 0, 0, false,
       Numbered({{IDOK, kPush, kDisabled, "OK"},
                 {IDCANCEL, kPush, kShown, "Cancel"},
                 {2178, kCombo},
                 {2284, kList, kShown, nullptr, LBS_NOTIFY},
                 {2323, kRadio, kShown, "Name"},
                 {2322, kRadio, kShown, "Date"},
                 {2099, kText},
                 {2100, kText},
                 {2318, kText},
                 {2316, kText},
                 {2192, kText},
                 {2230, kText},
                 {2229, kText},
                 {2281, kText},
                 {2151, kText}},
                2202, 2203, kText)},
      {9237, "Save Settings", 0, 0, false, OkCancel({{2599, kEdit}})},
      {2426, "Load Settings", 0, 0, false, OkCancel({{2600, kList, kShown, nullptr, LBS_SORT}})},
      {3014, nullptr, 274, 172, true,
       {{1119, kText},
        {2170, kText, kShown, "Compression:"},
        {2187, kRadio, kShown, "Low"},
        {2347, kRadio, kShown, "Medium"},
        {2139, kRadio, kShown, "High"},
        {2034, kCheck, kShown, "Add Serial Number"},
        {2618, kText, kShown, "Number:"},
        {2619, kEdit, kShown, nullptr, ES_NUMBER}}},
      {3030, "Register image-correction Job", 0, 0, false, OkCancel({{2103, kEdit}})},
      {3034, "Select image-correction Job", 0, 0, false,
       {{IDOK, kPush, kDisabled, "OK"},
        {IDCANCEL, kPush, kShown, "Cancel"},
        {2168, kText, kHidden | kDisabled},
        {2221, kText, kHidden | kDisabled}}},
      {3042, "Point value setting", 0, 0, false,
       OkCancel({{2108, kEdit},
                 {2106, kEdit},
                 {2104, kEdit},
                 {2109, kEdit},
                 {2107, kEdit},
                 {2105, kEdit},
                 {2332, kText, kShown, "R:"},
                 {2333, kText, kShown, "G:"},
                 {2334, kText, kShown, "B:"},
                 {2329, kText, kShown, "R:"},
                 {2330, kText, kShown, "G:"},
                 {2331, kText, kShown, "B:"}})},
      {3016, "Manual focus", 0, 0, false,
       OkCancel({{2116, kScroll}, {2117, kText}, {2623, kText, kHidden}, {2677, kCheck, kShown, "Prescan"}})},
      {3021, "Index scan", 0, 0, false, {{2026, kText}, {IDCANCEL, kPush, kDisabled}}},
      {3022, "Prescan", 0, 0, false,
       {{2026, kText},
        {IDCANCEL, kPush, kDisabled},
        {2351, kText},
        {2255, kProgress, kHidden},
        {2650, kText, kHidden},
        {2651, kText},
        {2652, kText}}},
      {3024, "Scan", 0, 0, false,
       {{2026, kText},
        {IDCANCEL, kPush, kDisabled},
        {2351, kText},
        {2255, kProgress, kHidden},
        {2650, kText, kHidden},
        {2651, kText},
        {2652, kText}}},
      {3023, "Rewind", 0, 0, false, {{2026, kText}, {IDCANCEL, kPush, kDisabled}}},
      {3025, "Save index", 0, 0, false,
       {{2026, kText, kShown, "Saving index images..."}, {IDCANCEL, kPush, kHidden | kDisabled}}},
      {3041, nullptr, 0, 0, false, {{2026, kText}}, {IDOK, IDCANCEL}},
  };
  return templates;
}

// ---- The template's frame, read from the resource ----

struct Frame {
  // Stays 0 or empty where the template gives no value, so a missing font fails the comparison in
  // the test instead of passing unnoticed.
  DWORD style = 0;
  int width = 0, height = 0;
  std::wstring caption, font;
  int pointSize = 0;
};

// A menu, class or caption field: nothing, an ordinal or a string.
const WORD* SkipField(const WORD* p, std::wstring* text) {
  // Returns the position after the field. A zero word is an absent field of one word, 0xFFFF
  // announces an ordinal in the next word, and anything else is a string ending in zero: "Scan"
  // takes five words. Only a string adds to `text`.
  if (*p == 0) return p + 1;
  if (*p == 0xFFFF) return p + 2;
  while (*p) {
    if (text) text->push_back(wchar_t(*p));
    ++p;
  }
  return p + 1;
}

// Reads the template's data without creating a window, so the size is in dialog units, as the
// table states it. False when the resource is missing.
bool ReadFrame(int id, Frame* frame) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  HRSRC found = ::FindResourceW(instance, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));
  if (!found) return false;
  // The memory belongs to the loaded module and needs no freeing. The cast expects the plain
  // DLGTEMPLATE layout; an extended template arranges its header differently and would give wrong
  // values here.
  const auto* header = static_cast<const DLGTEMPLATE*>(::LockResource(::LoadResource(instance, found)));
  if (!header) return false;
  frame->style = header->style;
  frame->width = header->cx;
  frame->height = header->cy;
  // The variable fields follow the packed 18-byte header directly. Their order is fixed, and each
  // one's start is known only after the one before it has been walked, so menu and class must be
  // skipped to reach the caption.
  const WORD* p = reinterpret_cast<const WORD*>(header + 1);
  p = SkipField(p, nullptr);  // menu
  p = SkipField(p, nullptr);  // class
  p = SkipField(p, &frame->caption);
  // Point size and font name are present only with this style bit; without it these words would
  // belong to the first control.
  if (frame->style & DS_SETFONT) {
    frame->pointSize = *p++;
    SkipField(p, &frame->font);
  }
  return true;
}

// Widens byte by byte, which is right for ASCII only, as the captions in the table are.
std::wstring Wide(const char* s) { return std::wstring(s, s + strlen(s)); }

TEST(Templates, FramesHaveTheirSizeCaptionAndFont) {
  for (const Template& t : Templates()) {
    Frame frame;
    // A missing template ends the whole test, since there is nothing to compare; the checks after
    // it report and carry on.
    ASSERT_TRUE(ReadFrame(t.id, &frame)) << "template " << t.id << " is missing";
    EXPECT_EQ(8, frame.pointSize) << t.id;
    EXPECT_EQ(L"MS Sans Serif", frame.font) << t.id;
    EXPECT_EQ(t.caption ? Wide(t.caption) : L"", frame.caption) << t.id;
    // With the next line this demands exactly one of the two styles: a child must not be a popup,
    // and a popup must not be a child.
    EXPECT_EQ(t.child, (frame.style & WS_CHILD) != 0) << t.id;
    EXPECT_EQ(!t.child, (frame.style & WS_POPUP) != 0) << t.id;
    if (t.width) {
      EXPECT_EQ(t.width, frame.width) << t.id;
      EXPECT_EQ(t.height, frame.height) << t.id;
    }
  }
}

// The index window is a sizing popup with a system menu that keeps its
// children out of its painting.
TEST(Templates, TheIndexWindowIsASizingPopup) {
  Frame frame;
  ASSERT_TRUE(ReadFrame(3013, &frame));
  const DWORD expected = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
  // Compares the whole mask, not just for non-zero, because every one of these bits must be set;
  // WS_CAPTION alone consists of two. Other bits may be set as well.
  EXPECT_EQ(expected, frame.style & expected);
}

// ---- The windows made from the templates ----

INT_PTR CALLBACK QuietDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

std::string ScreenshotPath(int id) { return tvx::uitest::ScreenshotPath("app_res", "template_" + std::to_string(id)); }

// Handles the thread's messages for about 100 ms, so that the controls can finish painting before
// the picture is taken.
void Pump() {
  MSG msg;
  const DWORD until = ::GetTickCount() + 100;
  // The signed difference stays right when the tick count wraps: with `until` at 0x32 and the
  // clock at 0xFFFFFFCE it gives 100.
  while (int(until - ::GetTickCount()) > 0) {
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(5);
  }
}

std::string Lower(std::string s) {
  // The cast matters because tolower is undefined for negative values other than EOF, which a
  // plain char can hold.
  for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

// The names are in lower case because the test lowers the real class name before comparing.
const char* ClassOf(Kind kind) {
  switch (kind) {
    case kPush:
    case kCheck:
    case kRadio:
    case kGroup:
    case kOwnerDraw:
      return "button";
    case kText:
      return "static";
    case kEdit:
      return "edit";
    case kCombo:
      return "combobox";
    case kList:
      return "listbox";
    case kSlider:
      return "msctls_trackbar32";
    case kProgress:
      return "msctls_progress32";
    case kScroll:
      return "scrollbar";
  }
  // Reached only by a value outside the enum; the empty name then matches no window class.
  return "";
}

bool ButtonIs(Kind kind, DWORD style) {
  // The button type is a number in the low bits, not a set of flags, so it is masked out and
  // compared as a whole. BS_PUSHLIKE lies outside the mask: a check box that looks like a push
  // button still counts as kCheck, and its look is checked through Control::style.
  const DWORD type = style & BS_TYPEMASK;
  switch (kind) {
    case kPush:
      // A dialog's default button has its own type, so both types count as a push button. Check
      // boxes and radio buttons likewise pass with or without automatic toggling.
      return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
    case kCheck:
      return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
    case kRadio:
      return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    case kGroup:
      return type == BS_GROUPBOX;
    case kOwnerDraw:
      return type == BS_OWNERDRAW;
    default:
      return true;
  }
}

// Gives the test a visible host window, the parent of the child templates and the owner of the
// popups.
class TemplateWindows : public testing::Test {
 protected:
  void SetUp() override {
    // The slider and progress classes have to be registered before a dialog is made, because
    // creating a dialog normally fails when the class of one of its controls is unknown.
    INITCOMMONCONTROLSEX init{sizeof init, ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    ASSERT_TRUE(::InitCommonControlsEx(&init));
    host_ = ::CreateWindowExW(0, L"STATIC", L"Template host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 900,
                              700, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, host_);
  }
  void TearDown() override {
    // Runs even when SetUp failed, hence the check. Destroying the host also takes down any dialog
    // that a failed assertion left behind.
    if (host_) ::DestroyWindow(host_);
  }
  HWND host_ = nullptr;
};

TEST_F(TemplateWindows, EachCreatesWithItsControls) {
  for (const Template& t : Templates()) {
    // Adds the template's id to every failure reported in this round of the loop, so the messages
    // below need to name only the control.
    SCOPED_TRACE("template " + std::to_string(t.id));
    // QuietDialog changes nothing, so the controls are examined in the state the template gives
    // them.
    HWND dialog = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(t.id), host_, QuietDialog, 0);
    ASSERT_NE(nullptr, dialog);
    for (const Control& c : t.controls) {
      HWND control = ::GetDlgItem(dialog, c.id);
      if (!control) {
        // Records the failure and moves on, so one run lists all missing controls; the checks
        // below need a valid window.
        ADD_FAILURE() << "control " << c.id << " is missing";
        continue;
      }
      const DWORD style = DWORD(::GetWindowLongW(control, GWL_STYLE));
      // The class is compared first; for the button kinds the style then has to settle which kind
      // it is.
      EXPECT_EQ(ClassOf(c.kind), Lower(tvx::uitest::ClassName(control))) << "control " << c.id;
      if (std::string(ClassOf(c.kind)) == "button") {
        EXPECT_TRUE(ButtonIs(c.kind, style)) << "control " << c.id;
      }
      // Tests the control's own style bit. IsWindowVisible would also depend on the parents and
      // report a control as hidden while its dialog is not shown yet.
      EXPECT_EQ((c.state & kHidden) == 0, (style & WS_VISIBLE) != 0) << "control " << c.id << " visibility";
      EXPECT_EQ((c.state & kDisabled) != 0, (style & WS_DISABLED) != 0) << "control " << c.id << " enabling";
      if (c.text) {
        EXPECT_EQ(c.text, tvx::uitest::WindowText(control)) << "control " << c.id;
      }
      EXPECT_EQ(c.style, style & c.style) << "control " << c.id << " style";
    }
    for (int id : t.absent) EXPECT_EQ(nullptr, ::GetDlgItem(dialog, id)) << "control " << id;
    // A picture of it: a child is shown in the host, a popup on its own.
    RECT rect;
    ::GetWindowRect(dialog, &rect);
    // Shrinks or grows the host to the child's outer size, so that the picture is not mostly empty
    // host. The size is the difference of the screen coordinates.
    if (t.child) ::SetWindowPos(host_, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_NOZORDER);
    ::ShowWindow(dialog, SW_SHOWNA);
    ::UpdateWindow(dialog);
    // Has to come after showing the window and before saving, or the picture could miss controls
    // that have not painted yet.
    Pump();
    EXPECT_TRUE(tvx::uitest::SaveWindowBitmap(t.child ? host_ : dialog, ScreenshotPath(t.id)));
    ::DestroyWindow(dialog);
  }
}

}  // namespace
