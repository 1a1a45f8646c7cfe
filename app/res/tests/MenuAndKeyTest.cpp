// The program's key table 5000 and its two menus, as the windows load them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A null name yields the module of the running executable, so the lookups below reach the
// resources linked into that executable.
HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

// One accelerator reduced to what the test compares. The expected and the loaded list both hold
// this type, so they can be sorted and compared directly.
struct Key {
  BYTE modifiers;  // FCONTROL, FSHIFT
  WORD key;        // virtual key
  WORD command;
  bool operator<(const Key& o) const {
    // The command comes first, so that a mismatch after sorting is reported beside its command.
    // The key then settles commands with two entries: for 32771 the digit '3' (0x33) sorts before
    // VK_NUMPAD3 (0x63).
    return std::tie(command, key, modifiers) < std::tie(o.command, o.key, o.modifiers);
  }
  bool operator==(const Key& o) const {
    return modifiers == o.modifiers && key == o.key && command == o.command;
  }
};

TEST(Accelerators, TheMainWindowsSeventeenKeys) {
  constexpr BYTE kCtrl = FCONTROL, kCtrlShift = FCONTROL | FSHIFT;
  std::vector<Key> expected = {
      // The tone-curve palette's channels, with the digit row and the numeric pad.
      {kCtrl, '3', 32771}, {kCtrl, VK_NUMPAD3, 32771}, {kCtrl, '2', 32772}, {kCtrl, VK_NUMPAD2, 32772},
      {kCtrl, '1', 32773}, {kCtrl, VK_NUMPAD1, 32773}, {kCtrl, '0', 32774}, {kCtrl, VK_NUMPAD0, 32774},
      {kCtrlShift, 'R', 32777},  // rebuild the frame list
      {0, VK_DELETE, 32782},     // Delete, routed to the visible page
      {kCtrlShift, 'I', 32786},  // "Setting up"
      {kCtrlShift, 'L', 32790},  // optics lock
      {kCtrlShift, 'H', 32794},  {kCtrl, 'A', 32795},  // select all thumbnails
      {kCtrlShift, 'A', 32796},  {kCtrl, 'E', 32807},  // whole image as crop
      {kCtrlShift, 'E', 32808},                        // whole image as measurement
  };
  HACCEL table = ::LoadAcceleratorsW(Instance(), MAKEINTRESOURCEW(5000));
  ASSERT_NE(nullptr, table);
  // With no buffer the call only returns the number of entries; the second call below fills a
  // vector of that size.
  const int count = ::CopyAcceleratorTableW(table, nullptr, 0);
  ASSERT_EQ(17, count);
  std::vector<ACCEL> accels(size_t(count), ACCEL{});
  ASSERT_EQ(count, ::CopyAcceleratorTableW(table, accels.data(), count));
  std::vector<Key> loaded;
  for (const ACCEL& a : accels) {
    // Without FVIRTKEY the key field would be a character code, and comparing it with a virtual
    // key would mean nothing.
    EXPECT_TRUE(a.fVirt & FVIRTKEY) << "command " << a.cmd << " is no virtual key";
    // The mask drops FVIRTKEY, which the expected entries leave out. FALT stays in, so an unwanted
    // Alt shows up as a difference.
    loaded.push_back({BYTE(a.fVirt & (FCONTROL | FSHIFT | FALT)), a.key, a.cmd});
  }
  // Sorting both lists makes the test independent of the order of entries in the resource.
  std::sort(expected.begin(), expected.end());
  std::sort(loaded.begin(), loaded.end());
  EXPECT_TRUE(expected == loaded);
  // The comparison above gives the verdict; this loop names the entries that differ. One wrong
  // entry can shift those after it, so the first message tells the most.
  for (size_t i = 0; i < std::min(expected.size(), loaded.size()); ++i) {
    EXPECT_TRUE(expected[i] == loaded[i]) << "command " << expected[i].command << " key " << expected[i].key;
  }
  ::DestroyAcceleratorTable(table);
}

struct Item {
  UINT id;  // 0: a separator
  std::string text;
};

std::string MenuText(HMENU menu, UINT position) {
  // Starts empty, so an item without text gives an empty string; a text longer than 127 characters
  // would be cut.
  char text[128] = "";
  ::GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
  return text;
}

// The popup under the menu bar's only item, with that item's text.
void CheckPopup(UINT menuId, const std::string& title, const std::vector<Item>& items) {
  HMENU bar = ::LoadMenuW(Instance(), MAKEINTRESOURCEW(menuId));
  ASSERT_NE(nullptr, bar) << "menu " << menuId;
  ASSERT_EQ(1, ::GetMenuItemCount(bar)) << "menu " << menuId;
  EXPECT_EQ(title, MenuText(bar, 0));
  // The popup belongs to the bar, so destroying the bar at the end frees both.
  HMENU popup = ::GetSubMenu(bar, 0);
  ASSERT_NE(nullptr, popup);
  // Must hold before the loop, which matches items by position; a reordered menu therefore fails
  // too.
  ASSERT_EQ(int(items.size()), ::GetMenuItemCount(popup)) << "menu " << menuId;
  for (UINT i = 0; i < items.size(); ++i) {
    MENUITEMINFOA info{};
    // The size has to be set before the call, and the mask selects which members it fills.
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID;
    ASSERT_TRUE(::GetMenuItemInfoA(popup, i, TRUE, &info));
    if (items[i].id == 0) {
      EXPECT_TRUE(info.fType & MFT_SEPARATOR) << "item " << i << " of menu " << menuId;
      continue;
    }
    EXPECT_EQ(items[i].id, info.wID) << "item " << i << " of menu " << menuId;
    EXPECT_EQ(items[i].text, MenuText(popup, i)) << "item " << i << " of menu " << menuId;
  }
  ::DestroyMenu(bar);
}

TEST(Menus, MasterSetupOffersResetSaveAndDelete) {
  CheckPopup(2442, "Select Setting", {{32804, "Reset"}, {0, ""}, {32805, "Save..."}, {32806, "Delete..."}});
}

TEST(Menus, TheHiddenMenuNamesTheInternalCommands) {
  CheckPopup(5001, "Dummy",
             {{32768, "AutoRewind"},      {32769, "BlackPicker"},    {32788, "GrayPicker"},
              {32799, "WhitePicker"},     {32775, "CheckFilmColor"}, {32776, "CheckOut"},
              {32783, "UIDisable"},       {32784, "UIEnable"},       {32785, "EndNavigation"},
              {32797, "StartNavigation"}, {32787, "Frame Changed"},  {32789, "IndexScanProgress"},
              {32791, "RedrawImage"},     {32792, "ReloadIndex"},    {32793, "ReloadPreview"},
              {32798, "CheckBtnState"},   {32800, "WizNextScan"},    {32801, "WizDone"},
              {32802, "WizStart"},        {32803, "WizStartFail"}});
}

TEST(Version, TheProgramIsVersionOneZeroZeroZero) {
  wchar_t path[MAX_PATH] = L"";
  ASSERT_NE(0u, ::GetModuleFileNameW(nullptr, path, MAX_PATH));
  DWORD handle = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path, &handle);
  ASSERT_NE(0u, size);
  std::vector<BYTE> data(size);
  ASSERT_TRUE(::GetFileVersionInfoW(path, 0, size, data.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root block is the fixed version record. The pointer leads into `data`, which must outlive
  // its use.
  ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // The high word is the major number and the low word the minor: MAKELONG(0, 1) is 0x00010000,
  // version 1.0.
  EXPECT_EQ(MAKELONG(0, 1), LONG(fixed->dwFileVersionMS));
  EXPECT_EQ(0u, fixed->dwFileVersionLS);
  EXPECT_EQ(MAKELONG(0, 1), LONG(fixed->dwProductVersionMS));
  EXPECT_EQ(0u, fixed->dwProductVersionLS);
}

}  // namespace
