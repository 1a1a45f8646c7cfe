// The main window's settings: the "Master Setup" menu of user settings and
// what a changed preference does to the frames, in a main window hosted in
// this process on a data folder of the test's, with plain pages and an
// index window that shows every frame of the current format as selected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "MainWindowTestSupport.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "PreferencesDlg.h"
#include "ProgressDlg.h"
#include "QS_Varo88_2_res.h"
#include "ScannerBase.h"
#include "QSDlog.h"
#include "TestHome.h"
#include "WizardSetting.h"

// Named: the window tests compile in batches.
namespace master_setup_menu_test {

constexpr UINT kMenuReset = 32804;
constexpr UINT kMenuSave = 32805;
constexpr UINT kMenuDelete = 32806;
// How long a script waits for the window's thread to get to a procedure or
// to show what a choice did: a loaded machine may take many seconds.
constexpr DWORD kWaitMs = 30000;

class CAllSelectedIndexWindow : public CPlainIndexWindow {
public:
  int GetThumbnailCount() override { return GetFrameCount(GetCurrentFilmFormat()); }
  bool IsThumbnailSelected(int index) override { return index < GetThumbnailCount(); }
};

std::unique_ptr<CIndexWindow> MakeIndexWindow() { return std::make_unique<CAllSelectedIndexWindow>(); }
std::unique_ptr<CMainWindowPage> MakePlainPage(int) { return std::make_unique<CPlainPage>(0); }

using CTestMainWindow = CRunsOnItsThread<CQSDlog>;

// An item of an open popup menu: its text, id and check mark.
struct MenuItem {
  std::string text;
  UINT id;
  bool checked;
};

std::string AnswerBox(DWORD timeoutMs = ui::kDefaultTimeoutMs) {
  HWND box = ui::WaitForMessageBox({}, timeoutMs);
  if (!box) return "";
  const std::string text = ui::MessageBoxText(box);
  ui::AnswerMessageBox(box, IDOK);
  ui::WaitForWindowGone(box);
  return text;
}

class MasterSetupMenu : public testing::Test {
protected:
  void SetUp() override {
    GetPreferences().SetDefaults();
    SetUpModelCapabilities(13, GetPreferences());
    GetPreferences().Word(kPrefFrameCountsPending) = 0;
    GetPreferences().Word(kPrefStripFrameCount) = 6;
    for (int tab = 0; tab < kTabCount; ++tab) SetMainWindowPageFactory(tab, &MakePlainPage);
    SetIndexWindowFactory(&MakeIndexWindow);
    m_thread = GetCurrentThreadId();
  }
  void TearDown() override {
    for (int tab = 0; tab < kTabCount; ++tab) SetMainWindowPageFactory(tab, nullptr);
    SetIndexWindowFactory(nullptr);
    GetPreferences().SetDefaults();
    SetUpModelCapabilities(13, GetPreferences());
  }

  std::string Users() { return m_home.Path("prefs\\standard\\users"); }
  // The holder's six frames of the current format, all selected.
  static int MakeFrames(HWND main) {
    int frames = 0;
    RunOnWindowThread(main, [&] {
      AdjustFrameListCount(GetCurrentFilmFormat(), GetCurrentGlassOption(), GetCurrentFilmType());
      frames = GetFrameCount(GetCurrentFilmFormat());
    }, kWaitMs);
    return frames;
  }
  // A user setting holding the global block as it is now.
  void SaveSetting(const std::string& name) {
    CStringArray names;
    ListUserSettings(names);
    SaveUserPreferences((Users() + "\\" + name).c_str());
  }

  // Opens the menu with the Master Setup button; its items (null menu: none).
  std::vector<MenuItem> OpenMenu(HWND main, HWND* menuWindow = nullptr) {
    std::vector<MenuItem> items;
    // The procedure of the last choice has ended: the window is idle again.
    // On a loaded machine a save can outlast a wait, and a click on a
    // window that was still busy opens nothing: then it is clicked again.
    HWND popup = nullptr;
    for (int attempt = 0; attempt < 3 && !popup; ++attempt) {
      ui::WaitFor([&] { return GetMainWindow() && GetMainWindow()->IsUiIdle() == 1 && IsWindowEnabled(main); },
                  30000);
      ui::Click(GetDlgItem(main, IDC_MASTER_SETUP));
      popup = ui::WaitForPopupMenu(m_thread);
    }
    if (menuWindow) *menuWindow = popup;
    if (!popup) return items;
    DWORD_PTR result = 0;
    SendMessageTimeoutA(popup, MN_GETHMENU, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    HMENU menu = reinterpret_cast<HMENU>(result);
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
      char text[128] = {};
      GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
      const UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
      items.push_back({text, GetMenuItemID(menu, i), (state & MF_CHECKED) != 0});
    }
    return items;
  }
  // Chooses the item in the open menu; a menu that closed without the
  // choice (under load) is opened again and the choice made again.
  bool Choose(HWND main, UINT command, int* reopened = nullptr) {
    return ui::ChoosePopupMenuItem(m_thread, command, [&] {
      if (reopened) ++*reopened;
      HWND popup = nullptr;
      OpenMenu(main, &popup);
      return popup != nullptr;
    });
  }
  static std::vector<std::string> Checked(const std::vector<MenuItem>& items) {
    std::vector<std::string> names;
    for (const MenuItem& item : items)
      if (item.checked) names.push_back(item.text);
    return names;
  }
  static UINT IdOf(const std::vector<MenuItem>& items, const std::string& text) {
    for (const MenuItem& item : items)
      if (item.text == text) return item.id;
    return 0;
  }

  TestHome m_home;
  DWORD m_thread = 0;
};

TEST_F(MasterSetupMenu, TenSettingsRefuseSaveWith9801AndOpenNoDialog) {
  for (int k = 0; k < 10; ++k) SaveSetting("Setting " + std::to_string(k));
  CTestMainWindow dialog;
  std::vector<MenuItem> items;
  std::string box;
  HWND saveDialog = nullptr;
  Driver driver([&] {
    HWND main = WaitForMainWindowIdle(20000);
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    HWND popup = nullptr;
    items = OpenMenu(main, &popup);
    if (popup) {
      EXPECT_TRUE(ui::SaveWindowBitmap(popup, ScreenshotPath("master_setup_menu_ten")));
    }
    EXPECT_TRUE(Choose(main, kMenuSave)) << "\"Save...\" chosen";
    box = AnswerBox();
    ui::WindowQuery query;
    query.caption = "Master Setup";
    saveDialog = ui::WaitForTopWindow(query, 700);
    if (saveDialog) PostMessageA(saveDialog, WM_COMMAND, IDCANCEL, 0);
  });
  dialog.DoModal();
  // "Reset", a separator, the ten settings, a separator, "Save...", "Delete...".
  ASSERT_EQ(15u, items.size());
  EXPECT_EQ("Reset", items[0].text);
  EXPECT_EQ(kCmdUserSettingFirst, items[2].id);
  EXPECT_EQ(kCmdUserSettingFirst + 9, items[11].id);
  EXPECT_EQ("Save...", items[13].text);
  EXPECT_EQ("Master setup limited to ten custom settings.", box);
  EXPECT_EQ(nullptr, saveDialog);
}

// The applied setting carries the check mark until "Reset"; applying it
// turns the exposure lock off whatever the setting held.
TEST_F(MasterSetupMenu, AppliedSettingIsCheckedUntilReset) {
  CPreferences& p = GetPreferences();
  SaveSetting("Alpha");
  p.Word(kPrefExposureLock) = 1;
  p.Word(kPrefGrainReduction) = 1;
  SaveSetting("Studio");
  p.Word(kPrefExposureLock) = 0;
  p.Word(kPrefGrainReduction) = 0;
  CTestMainWindow dialog;
  std::vector<std::string> beforeApply, afterApply, afterReset;
  int32_t lockWord = -1;
  bool lockChecked = true, grainChecked = false;
  std::string lastName;
  Driver driver([&] {
    HWND main = WaitForMainWindowIdle(20000);
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    ASSERT_EQ(6, MakeFrames(main));
    std::vector<MenuItem> items = OpenMenu(main);
    beforeApply = Checked(items);
    ASSERT_NE(0u, IdOf(items, "Studio"));
    EXPECT_TRUE(Choose(main, IdOf(items, "Studio"))) << "\"Studio\" chosen";
    ui::WaitFor([&] { return dialog.UserSettingsReset() == 0 && IsDlgButtonChecked(main, IDC_GRAIN_REDUCTION); },
                kWaitMs);
    RunOnWindowThread(main, [&] {
      lastName = std::string(dialog.LastUserSettingName());
      lockWord = GetPreferences().Word(kPrefExposureLock);
    }, kWaitMs);
    lockChecked = IsDlgButtonChecked(main, IDC_EXPOSURE_LOCK) == BST_CHECKED;
    grainChecked = IsDlgButtonChecked(main, IDC_GRAIN_REDUCTION) == BST_CHECKED;
    HWND popup = nullptr;
    items = OpenMenu(main, &popup);
    afterApply = Checked(items);
    if (popup) {
      EXPECT_TRUE(ui::SaveWindowBitmap(popup, ScreenshotPath("master_setup_menu_studio")));
    }
    EXPECT_TRUE(Choose(main, kMenuReset)) << "\"Reset\" chosen";
    ui::WaitFor([&] { return dialog.UserSettingsReset() == 1; }, kWaitMs);
    afterReset = Checked(OpenMenu(main));
    ui::DismissPopupMenu(m_thread);
  });
  dialog.DoModal();
  EXPECT_TRUE(beforeApply.empty());
  EXPECT_EQ("Studio", lastName);
  EXPECT_EQ(std::vector<std::string>{"Studio"}, afterApply);
  EXPECT_TRUE(afterReset.empty());
  EXPECT_EQ(0, lockWord);
  EXPECT_FALSE(lockChecked);
  EXPECT_TRUE(grainChecked);
}

// "Save..." writes the preference file and the current format's ScanInfo
// cache into the new setting's folder; Cancel writes nothing.
TEST_F(MasterSetupMenu, SaveWritesTheSettingWithTheCurrentFormatsCache) {
  CTestMainWindow dialog;
  std::vector<std::string> checkedAfter;
  bool cancelledWroteNothing = false;
  Driver driver([&] {
    HWND main = WaitForMainWindowIdle(20000);
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    ui::WindowQuery query;
    query.caption = "Master Setup";
    query.controlId = 2662;
    for (bool ok : {false, true}) {
      OpenMenu(main);
      ASSERT_TRUE(Choose(main, kMenuSave)) << "\"Save...\" chosen";
      HWND save = ui::WaitForTopWindow(query, 30000);
      ASSERT_NE(nullptr, save) << "no \"Master Setup\" save dialog";
      ui::SetText(GetDlgItem(save, 2662), "Studio");
      ui::Click(GetDlgItem(save, ok ? IDOK : IDCANCEL));
      ui::WaitForWindowGone(save);
      if (!ok) {
        Sleep(200);
        cancelledWroteNothing = GetFileAttributesA((Users() + "\\Studio").c_str()) == INVALID_FILE_ATTRIBUTES;
      }
    }
    ui::WaitFor([&] { return GetFileAttributesA((Users() + "\\Studio\\ScanInfo135.cache").c_str()) !=
                             INVALID_FILE_ATTRIBUTES; },
                30000);
    checkedAfter = Checked(OpenMenu(main));
    ui::DismissPopupMenu(m_thread);
  });
  dialog.DoModal();
  EXPECT_TRUE(cancelledWroteNothing);
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((Users() + "\\Studio\\preference.dat").c_str()));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((Users() + "\\Studio\\ScanInfo135.cache").c_str()));
  EXPECT_EQ(std::vector<std::string>{"Studio"}, checkedAfter);
}

// "Delete..." from the window's own menu: the delete dialog takes a
// setting's preference file and the current format's cache (35 mm here);
// a setting saved under APS keeps its cache and folder and stays in the
// menu.
TEST_F(MasterSetupMenu, DeleteTakesTheCurrentFormatsSettingAndKeepsOneOfAnotherFormat) {
  SaveSetting("Strip");
  SaveSetting("Cartridge");
  WriteFileBytes(Users() + "\\Strip\\ScanInfo135.cache", Bytes{1, 2, 3});
  WriteFileBytes(Users() + "\\Cartridge\\ScanInfoAPS.cache", Bytes{1, 2, 3});
  CTestMainWindow dialog;
  std::vector<std::string> listed, menuAfter;
  Driver driver([&] {
    HWND main = WaitForMainWindowIdle(20000);
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    OpenMenu(main);
    ASSERT_TRUE(Choose(main, kMenuDelete)) << "\"Delete...\" chosen";
    ui::WindowQuery query;
    query.caption = "Master Setup";
    query.controlId = 2661;
    HWND remove = ui::WaitForTopWindow(query, 30000);
    ASSERT_NE(nullptr, remove) << "no \"Master Setup\" delete dialog";
    HWND list = GetDlgItem(remove, 2661);
    for (const char* name : {"Cartridge", "Strip"}) {
      ui::ChooseListItem(list, int(SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name))));
      ui::Click(GetDlgItem(remove, 2663));
      Sleep(300);
    }
    ui::WaitFor([&] { return GetFileAttributesA((Users() + "\\Strip").c_str()) == INVALID_FILE_ATTRIBUTES; },
                kWaitMs);
    const int count = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char text[260] = {};
      SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      listed.push_back(text);
    }
    ui::Click(GetDlgItem(remove, IDCANCEL));
    ui::WaitForWindowGone(remove);
    for (const MenuItem& item : OpenMenu(main))
      if (item.id >= kCmdUserSettingFirst && item.id < kCmdUserSettingFirst + 10) menuAfter.push_back(item.text);
    ui::DismissPopupMenu(m_thread);
  });
  dialog.DoModal();
  EXPECT_EQ(std::vector<std::string>{"Cartridge"}, listed);
  EXPECT_EQ(std::vector<std::string>{"Cartridge"}, menuAfter);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((Users() + "\\Strip").c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((Users() + "\\Cartridge\\preference.dat").c_str()));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((Users() + "\\Cartridge\\ScanInfoAPS.cache").c_str()));
}

// Ends the thread's next popup menu at its first arrow key, as a menu that
// loses the activation while the keys are on their way ends: a filter hook
// on the menu's loop drops the key and cancels the menu.
volatile LONG g_cancelAtArrow = 0;

LRESULT CALLBACK CancelMenuAtArrow(int code, WPARAM wParam, LPARAM lParam) {
  const MSG* message = reinterpret_cast<const MSG*>(lParam);
  if (code == MSGF_MENU && message->message == WM_KEYDOWN && message->wParam == VK_DOWN &&
      InterlockedExchange(&g_cancelAtArrow, 0)) {
    PostMessageA(message->hwnd, WM_CANCELMODE, 0, 0);
    return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class MenuCanceller {
public:
  explicit MenuCanceller(DWORD thread) : m_hook(SetWindowsHookExA(WH_MSGFILTER, &CancelMenuAtArrow, nullptr, thread)) {}
  MenuCanceller(const MenuCanceller&) = delete;
  MenuCanceller& operator=(const MenuCanceller&) = delete;
  ~MenuCanceller() {
    if (m_hook) UnhookWindowsHookEx(m_hook);
    InterlockedExchange(&g_cancelAtArrow, 0);
  }
  bool Installed() const { return m_hook != nullptr; }
  void CancelNextMenu() { InterlockedExchange(&g_cancelAtArrow, 1); }

private:
  HHOOK m_hook;
};

// A menu that closed before the choice reached it has not made it: the
// choice says so rather than leaving the caller to wait for its dialog,
// and the form that opens the menu again makes it in the next menu, which
// the button opens as before.
TEST_F(MasterSetupMenu, AMenuClosedBeforeTheChoiceIsToldApartAndOpenedAgain) {
  CTestMainWindow dialog;
  bool chosenInClosedMenu = true, chosenAfterReopening = false;
  int reopened = 0;
  HWND save = nullptr;
  Driver driver([&] {
    HWND main = WaitForMainWindowIdle(20000);
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    MenuCanceller canceller(m_thread);
    ASSERT_TRUE(canceller.Installed());
    canceller.CancelNextMenu();
    OpenMenu(main);
    chosenInClosedMenu = ui::ChoosePopupMenuItem(m_thread, kMenuSave);
    canceller.CancelNextMenu();
    OpenMenu(main);
    chosenAfterReopening = Choose(main, kMenuSave, &reopened);
    ui::WindowQuery query;
    query.caption = "Master Setup";
    query.controlId = 2662;
    save = ui::WaitForTopWindow(query, 30000);
    if (save) {
      ui::Click(GetDlgItem(save, IDCANCEL));
      ui::WaitForWindowGone(save);
    }
  });
  dialog.DoModal();
  EXPECT_FALSE(chosenInClosedMenu);
  EXPECT_TRUE(chosenAfterReopening);
  EXPECT_EQ(1, reopened);
  EXPECT_NE(nullptr, save) << "the save dialog of the choice made in the reopened menu";
}

// A saved setting takes the current frame's settings along; applying it
// gives them to every selected frame.
TEST_F(MasterSetupMenu, ApplyingASettingGivesItsFrameSettingsToEverySelectedFrame) {
  CTestMainWindow dialog;
  std::vector<int32_t> levels;
  Driver driver([&] {
    HWND main = WaitForMainWindowIdle(20000);
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    ASSERT_EQ(6, MakeFrames(main));
    auto setLevels = [&](int32_t first, int32_t others) {
      RunOnWindowThread(main, [&] {
        const FilmFormatCode format = GetCurrentFilmFormat();
        for (int i = 0; i < 6; ++i) GetFilmFrame(format, i)->SetKapLevel(i == 0 ? first : others);
        SelectCurrentFrame(format, 0);
      }, kWaitMs);
    };
    setLevels(7, 3);
    OpenMenu(main);
    ASSERT_TRUE(Choose(main, kMenuSave)) << "\"Save...\" chosen";
    ui::WindowQuery query;
    query.caption = "Master Setup";
    query.controlId = 2662;
    HWND save = ui::WaitForTopWindow(query, 30000);
    ASSERT_NE(nullptr, save) << "no \"Master Setup\" save dialog";
    ui::SetText(GetDlgItem(save, 2662), "Studio");
    ui::Click(GetDlgItem(save, IDOK));
    ui::WaitForWindowGone(save);
    // The save serves sent messages while it writes, so the levels are
    // changed only once the cache file is there and has stopped growing.
    const std::string cache = Users() + "\\Studio\\ScanInfo135.cache";
    auto cacheSize = [&]() -> long long {
      WIN32_FILE_ATTRIBUTE_DATA data;
      if (!GetFileAttributesExA(cache.c_str(), GetFileExInfoStandard, &data)) return -1;
      return (long long)data.nFileSizeLow;
    };
    long long last = -2;
    ui::WaitFor([&] {
      const long long now = cacheSize();
      const bool stable = now > 0 && now == last;
      last = now;
      if (!stable) Sleep(300);
      return stable;
    }, kWaitMs);
    Sleep(500);
    setLevels(3, 3);
    HWND popup = nullptr;
    std::vector<MenuItem> items = OpenMenu(main, &popup);
    ASSERT_NE(0u, IdOf(items, "Studio"));
    ASSERT_TRUE(Choose(main, IdOf(items, "Studio"))) << "\"Studio\" chosen";
    // The menu's own loop would run the reading below before the choice.
    ui::WaitFor([&] { return !IsWindowVisible(popup); }, kWaitMs);
    // The procedure behind the choice serves sent messages while it
    // reloads the pages, so a reading can come in its middle: read until
    // the setting's levels arrive, or the time is up.
    ui::WaitFor([&] {
      levels.clear();
      RunOnWindowThread(main, [&] {
        const FilmFormatCode format = GetCurrentFilmFormat();
        for (int i = 0; i < 6; ++i) levels.push_back(GetFilmFrame(format, i)->GetKapLevel());
      }, kWaitMs);
      return levels == std::vector<int32_t>(6, 7);
    }, kWaitMs);
  });
  dialog.DoModal();
  EXPECT_EQ(std::vector<int32_t>(6, 7), levels);
}

// Counts a visible popup menu window (a window procedure's calling
// convention, which a lambda does not have on 32-bit Windows).
BOOL CALLBACK CountOpenPopupMenu(HWND window, LPARAM counter) {
  if (ui::ClassName(window) == "#32768" && IsWindowVisible(window)) ++*reinterpret_cast<int*>(counter);
  return TRUE;
}

// The visible popup menu windows of a thread.
int OpenPopupMenus(DWORD thread) {
  int count = 0;
  EnumThreadWindows(thread, CountOpenPopupMenu, reinterpret_cast<LPARAM>(&count));
  return count;
}

// Closes the thread's open popup menus, and one that a click still on its
// way opens late.
void CloseMenus(DWORD thread) {
  for (int round = 0; round < 5; ++round) {
    if (!ui::WaitForPopupMenu(thread, round == 0 ? 0 : 2000)) return;
    ui::DismissPopupMenu(thread, 20000);
  }
}

// A click on the Master Setup button that reaches the window while its menu
// is open (sent to the button, as the test driver and other programs send
// clicks, so the menu's loop serves it) opens no second menu inside the
// first, and the choice made in the first counts.
TEST_F(MasterSetupMenu, AClickServedWhileTheMenuIsOpenLeavesThatMenuAndItsChoiceCounts) {
  CPreferences& p = GetPreferences();
  p.Word(kPrefGrainReduction) = 1;
  SaveSetting("Studio");
  p.Word(kPrefGrainReduction) = 0;
  CTestMainWindow dialog;
  bool served = false, chosen = false, applied = false;
  int menusAfterClick = -1;
  HWND first = nullptr, openAfterClick = nullptr, openAfterChoice = nullptr;
  std::string lastName;
  Driver driver([&] {
    HWND main = WaitForMainWindowIdle(20000);
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    ASSERT_EQ(6, MakeFrames(main));
    const std::vector<MenuItem> items = OpenMenu(main, &first);
    const UINT studio = IdOf(items, "Studio");
    if (first && studio) {
      ui::Click(GetDlgItem(main, IDC_MASTER_SETUP));
      // Served in order after the click: once the hidden box shows the
      // mark, the click has been served too.
      HWND marker = GetDlgItem(main, IDC_HIDDEN_CHECK_9401);
      PostMessageA(marker, BM_SETCHECK, BST_CHECKED, 0);
      served = ui::WaitFor([&] { return IsDlgButtonChecked(main, IDC_HIDDEN_CHECK_9401) == BST_CHECKED; }, 30000);
      // A second menu would show at once from the served click.
      ui::WaitFor([&] { return OpenPopupMenus(m_thread) > 1; }, 1000);
      menusAfterClick = OpenPopupMenus(m_thread);
      openAfterClick = ui::WaitForPopupMenu(m_thread, 0);
      chosen = ui::ChoosePopupMenuItem(m_thread, studio, 30000);
      applied = ui::WaitFor([&] { return dialog.UserSettingsReset() == 0 &&
                                         IsDlgButtonChecked(main, IDC_GRAIN_REDUCTION) == BST_CHECKED; },
                            30000);
      openAfterChoice = ui::WaitForPopupMenu(m_thread, 1000);
      RunOnWindowThread(main, [&] { lastName = std::string(dialog.LastUserSettingName()); }, 30000);
    }
    CloseMenus(m_thread);
  });
  dialog.DoModal();
  ASSERT_NE(nullptr, first);
  EXPECT_TRUE(served);
  EXPECT_EQ(1, menusAfterClick);
  EXPECT_EQ(first, openAfterClick);
  EXPECT_TRUE(chosen);
  EXPECT_TRUE(applied);
  EXPECT_EQ(nullptr, openAfterChoice);
  EXPECT_EQ("Studio", lastName);
}

// Autofocus at scan off: every thumbnail's prescan counts as up to date and
// the focus and exposure locks go. The output colour space alone, with
// colour matching off, is no scan setting: nothing is cleared.
TEST_F(MasterSetupMenu, PreferencesChangesMarkPrescansAndClearLocksAsTheyAffectScans) {
  struct Case {
    const char* name;
    int32_t matching;
    int click;  // the control changed in the dialog
    int32_t expectedMark;
    uint8_t expectedLock;
  };
  const Case cases[] = {
      {"autofocus off", 1, CPreferencesDlg::kAutofocusAtScan, 1, 0},
      {"colour space with matching off", 0, CPreferencesDlg::kColourSpace, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetPreferences().SetDefaults();
    SetUpModelCapabilities(13, GetPreferences());
    GetPreferences().Word(kPrefFrameCountsPending) = 0;
    GetPreferences().Word(kPrefStripFrameCount) = 6;
    GetPreferences().Word(kPrefColourMatching) = c.matching;
    CTestMainWindow dialog;
    int frames = 0;
    std::vector<int32_t> marks;
    std::vector<uint8_t> locks;
    Driver driver([&] {
      HWND main = WaitForMainWindowIdle(20000);
      ASSERT_NE(nullptr, main);
      const CloseAtEnd closer{main};
      frames = MakeFrames(main);
      RunOnWindowThread(main, [&] {
        const FilmFormatCode format = GetCurrentFilmFormat();
        for (int i = 0; i < frames; ++i) {
          CFilmFrame* frame = GetFilmFrame(format, i);
          frame->SetConditionMark(0);
          frame->GetFrameSetting().m_focusDone = 1;
          frame->GetFrameSetting().m_exposureMeasured = 1;
        }
      }, kWaitMs);
      ui::Click(GetDlgItem(main, IDC_PREFERENCES));
      ui::WindowQuery query;
      query.caption = "Preferences";
      HWND preferences = ui::WaitForTopWindow(query);
      ASSERT_NE(nullptr, preferences);
      if (c.click == CPreferencesDlg::kColourSpace) ui::ChooseComboItem(GetDlgItem(preferences, c.click), 5);
      else ui::Click(GetDlgItem(preferences, c.click));
      Sleep(200);
      ui::Click(GetDlgItem(preferences, CPreferencesDlg::kOk));
      ui::WaitForWindowGone(preferences);
      RunOnWindowThread(main, [&] {
        const FilmFormatCode format = GetCurrentFilmFormat();
        for (int i = 0; i < frames; ++i) {
          CFilmFrame* frame = GetFilmFrame(format, i);
          marks.push_back(frame->GetConditionMark());
          locks.push_back(frame->GetFrameSetting().m_focusDone);
          locks.push_back(frame->GetFrameSetting().m_exposureMeasured);
        }
      }, kWaitMs);
    });
    dialog.DoModal();
    ASSERT_GT(frames, 1);
    EXPECT_EQ(std::vector<int32_t>(size_t(frames), c.expectedMark), marks);
    EXPECT_EQ(std::vector<uint8_t>(size_t(frames) * 2, c.expectedLock), locks);
  }
}

// "Rotate all frames 180 degrees." turns every frame of an APS format half
// round when it changes, and leaves other formats alone.
TEST_F(MasterSetupMenu, ApsRotationChangeTurnsEveryFrameOfTheFormat) {
  // A model with an APS holder.
  GetPreferences().SetDefaults();
  SetUpModelCapabilities(12, GetPreferences());
  GetPreferences().Word(kPrefFrameCountsPending) = 0;
  int apsSlot = -1;
  for (int slot = 0; slot < kFormatSlotCount; ++slot)
    if (CScannerBase::GetSlotFormatCode(slot) == kFormatAps) apsSlot = slot;
  ASSERT_GE(apsSlot, 0);
  GetPreferences().Word(kPrefMainWindowWord) = apsSlot;
  GetPreferences().Word(kPrefApsFrameCount) = 40;
  CTestMainWindow dialog;
  std::vector<int32_t> rotations;
  FilmFormatCode format = 0;
  Driver driver([&] {
    HWND main = WaitForMainWindowIdle(20000);
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    ASSERT_EQ(40, MakeFrames(main));
    RunOnWindowThread(main, [&] {
      format = GetCurrentFilmFormat();
      CPreferences old;
      old.CopyFrom(GetPreferences());
      GetPreferences().Word(kPrefRotateApsFrames) = 1;
      dialog.ApplyChangedPreferences(old);
      for (int i = 0; i < GetFrameCount(format); ++i) rotations.push_back(GetFilmFrame(format, i)->GetRotation());
    }, kWaitMs);
  });
  dialog.DoModal();
  EXPECT_EQ(kFormatAps, format);
  EXPECT_EQ(std::vector<int32_t>(40, 180), rotations);
}

// "WizStartFail" marks the run as failed to start; "WizNextScan" walks the
// frames from the cursor and scans none that the setting's frame choice
// leaves out.
TEST_F(MasterSetupMenu, WizardCommandsMoveTheCursorPastFramesNotChosen) {
  CTestMainWindow dialog;
  int32_t failed = 0, cursor = -2;
  bool progress = false;
  Driver driver([&] {
    HWND main = WaitForMainWindowIdle(20000);
    ASSERT_NE(nullptr, main);
    const CloseAtEnd closer{main};
    ASSERT_EQ(6, MakeFrames(main));
    RunOnWindowThread(main, [&] { dialog.WizardSetting().m_frameChoiceOn = 1; }, kWaitMs);
    SendMessageA(main, WM_COMMAND, kCmdWizStartFail, 0);
    SendMessageA(main, WM_COMMAND, kCmdWizNextScan, 0);
    Sleep(300);
    progress = CProgressDlg::AnyOpen();
    RunOnWindowThread(main, [&] {
      failed = dialog.WizardStartFailed();
      cursor = dialog.WizardCursor();
    }, kWaitMs);
  });
  dialog.DoModal();
  EXPECT_EQ(1, failed);
  EXPECT_EQ(5, cursor) << "past the last frame";
  EXPECT_FALSE(progress) << "no frame was scanned";
}

}  // namespace master_setup_menu_test
