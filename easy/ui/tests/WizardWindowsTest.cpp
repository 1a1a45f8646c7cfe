// The wizard's windows on the screen: the start-up picture, the scanner
// choice, the wizard's first two pages with their skins, the completion
// prompt, Enter and Esc in the wizard, and the settings a closed wizard
// leaves for the next start. Pictures go to <build>/screenshots/easy_app/.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EasyCompleteDlg.h"
#include "EasyFirstPages.h"
#include "EasyScan_res.h"
#include "EasyScanApp.h"
#include "FilmSelection.h"
#include "ScannerDiscovery.h"
#include "SelectScannerDlg.h"
#include "SplashDlg.h"
#include "WizardTestSupport.h"

namespace {

using namespace easy;

// A picture that cannot be saved counts as a failure under its name but does not stop the test, so
// the steps after it still run and close their windows.
void Screenshot(HWND window, const char* name) {
  EXPECT_TRUE(ui::SaveWindowBitmap(window, ui::ScreenshotPath("easy_app", name))) << name;
}

TEST(StartUpWindows, SplashShowsTheProgramsPictureFittedIntoTheScreen) {
  DWORD destroyMs = 0;
  {
    // The 20 s must stay well above the 10 s bound checked at the end. After the 200 ms of pumping
    // below, a destructor that waited out the rest would take about 19.8 s and fail that check.
    auto splash = std::make_unique<CSplashDlg>(20000, "Setting up", EasySplashLayout());
    ASSERT_TRUE(splash->Create());
    splash->ShowWindow(SW_SHOW);
    splash->UpdateWindow();
    EXPECT_FALSE(splash->HasDecodedPicture()) << "the bitmap of the template is shown";
    EXPECT_NE(nullptr, splash->GetPictureHandle());
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(splash->m_hWnd, IDOK))) << "no OK button while it must stay";
    RECT client, window, desktop;
    ::GetClientRect(splash->m_hWnd, &client);
    ::GetWindowRect(splash->m_hWnd, &window);
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    // Size and position are compared only where the desktop has room for the 609 by 340 picture;
    // on a smaller one these checks are skipped.
    if (desktop.right - desktop.left >= 700 && desktop.bottom - desktop.top >= 420) {
      EXPECT_EQ(609, client.right);
      EXPECT_EQ(340, client.bottom);
      // Centred on the desktop.
      EXPECT_NEAR((desktop.right + desktop.left) / 2, (window.right + window.left) / 2, 1);
      // Halving in integers drops half a pixel from an odd sum (1081 / 2 gives 540), so a
      // difference of one pixel is accepted.
      EXPECT_NEAR((desktop.bottom + desktop.top) / 2, (window.bottom + window.top) / 2, 1);
    }
    PumpMessagesFor(200);
    Screenshot(splash->m_hWnd, "splash");
    // A click hides it and the rest of its 20 s are not waited for.
    ::SendMessageA(splash->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    // SendMessage returns once the click has been handled, so the state can be read at once
    // without pumping messages.
    EXPECT_FALSE(splash->IsWindowVisible());
    EXPECT_EQ(1, splash->WasClosedByClick());
    const DWORD start = ::GetTickCount();
    // Only the destruction is timed, since that is where any remaining display time would be
    // waited for.
    splash.reset();
    destroyMs = ::GetTickCount() - start;
  }
  EXPECT_LT(destroyMs, 10000u);
}

TEST(StartUpWindows, ScannerChoiceKeepsTheLibrarysOrderAndTakesADoubleClick) {
  CSelectScannerDlg dialog(nullptr, EasySelectScannerLayout());
  // The list sorts what is added, not what is inserted at a position.
  dialog.m_names.Add("QS Varo 88 (2)");
  // The names go in against alphabetical order, so a list that sorted them would show "(1)" first
  // and fail the comparison after DoModal.
  dialog.m_names.Add("QS Varo 88 (1)");
  std::vector<std::string> shown;
  int selectedAtStart = -1;
  // DoModal blocks until the dialog closes, so the driver has to exist before the call. It waits
  // for the window itself and hands its findings back through the captured variables.
  Driver driver([&] {
    ui::WindowQuery query;
    query.caption = "Select scanner";
    HWND window = ui::WaitForTopWindow(query);
    if (!window) {
      ADD_FAILURE() << "no scanner choice window";
      return;
    }
    HWND list = ui::FindControl(window, IDC_EASY_SCANNER_LIST);
    const int count = int(::SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      // LB_GETTEXT is given no buffer size, so the array must hold the longest name and its
      // terminator; the names here have 14 characters.
      char text[128] = {};
      ::SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      shown.push_back(text);
    }
    selectedAtStart = int(::SendMessageA(list, LB_GETCURSEL, 0, 0));
    Screenshot(window, "select_scanner");
    // Entry 1 is picked because the dialog starts on entry 0. An m_chosen of 1 then shows that the
    // double-click took the current selection and not the initial one.
    ui::ChooseListItem(list, 1);
    ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_EASY_SCANNER_LIST, LBN_DBLCLK), LPARAM(list));
    // If the double-click has no effect, WM_CLOSE is posted to end the dialog, so that DoModal can
    // return and the failure gets reported.
    if (!ui::WaitForWindowGone(window)) {
      ADD_FAILURE() << "the scanner choice window did not close";
      ::PostMessageA(window, WM_CLOSE, 0, 0);
    }
  });
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ((std::vector<std::string>{"QS Varo 88 (2)", "QS Varo 88 (1)"}), shown);
  EXPECT_EQ(0, selectedAtStart);
  EXPECT_EQ(1, dialog.m_chosen);
}

TEST(StartUpWindows, PrinterSettingsNeedAPrinterSetUp) {
  auto* app = static_cast<CEasyScanApp*>(AfxGetApp());
  // The application object is shared by the tests in this process, so the refusal can be tested
  // only while no printer set-up is left in it.
  ASSERT_EQ(nullptr, app->m_hDevMode);
  EXPECT_FALSE(app->SetPrinterSettings(DMPAPER_A4, DMORIENT_LANDSCAPE, 2));

  // With a set-up, the three values go into it as 16-bit fields.
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
  ASSERT_NE(nullptr, block);
  app->m_hDevMode = block;
  // Three copies are asked for because DMORIENT_LANDSCAPE is 2: a mix-up of the two fields would
  // show. The block starts zeroed, so the values found below were written by this call.
  EXPECT_TRUE(app->SetPrinterSettings(DMPAPER_A4, DMORIENT_LANDSCAPE, 3));
  // The block is movable, so its handle has to be locked to get an address.
  const auto* mode = static_cast<const DEVMODEA*>(::GlobalLock(block));
  EXPECT_EQ(DMPAPER_A4, mode->dmPaperSize);
  EXPECT_EQ(DMORIENT_LANDSCAPE, mode->dmOrientation);
  EXPECT_EQ(3, mode->dmCopies);
  ::GlobalUnlock(block);
  // The application object outlives the test and must not keep the handle of a block that is about
  // to be freed.
  app->m_hDevMode = nullptr;
  ::GlobalFree(block);
}

// ---- The wizard with a scanner ----

class WizardWindows : public testing::Test {
protected:
  // Runs anew for each test, after all the members below are built, so the home folder exists when
  // the skins go into it. A null scanner is not reported here; the tests that use the pointer
  // assert it first.
  WizardWindows() {
    UseProgramRegistryKey();
    InstallSkins(home);
    scanner = OpenScriptedScanner();
  }
  // The body of a destructor runs before the members are destroyed, so the scanners go while the
  // fake library, the settings key and the home folder still exist.
  ~WizardWindows() override { DeleteScannersAndUnloadLibrary(); }

  EasyGlobals globals;
  TestHome home;
  ScopedWizardSettingsKey settingsKey;
  FakeScannerLibrary fake;
  RecordingMessageSink boxes;
  CScriptedScanner* scanner = nullptr;
};

TEST_F(WizardWindows, FirstPagesWearTheirSkinsAndFollowTheHolder) {
  ASSERT_NE(nullptr, scanner);
  // Status 0 stands for no film: the wizard then opens on page 0. With status 1 it opens on page
  // 1, as the test of Enter and Esc expects.
  scanner->status = 0;
  CTestSheet sheet;
  ASSERT_TRUE(sheet.Create(IDD_EASY_SHEET, nullptr));
  sheet.GetContext().m_filmType = kFilmMonoNegative;
  sheet.SetWindowPos(nullptr, 120, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  sheet.ShowWindow(SW_SHOW);
  ::SetCursorPos(2, 2);  // away from the wizard: the page's own hint
  // 700 ms leaves room for two of the 300 ms hint refreshes, at 300 and 600 ms.
  PumpMessagesFor(700);
  EXPECT_EQ(0, ShownPage(sheet));
  CString loadHint;
  loadHint.LoadString(IDS_EASY_LOAD_FILM_HINT);
  EXPECT_EQ(loadHint, sheet.GetPage(0)->GetHintCaption().GetText()) << "the 300 ms hint refresh runs";
  CRect client, page;
  sheet.GetClientRect(&client);
  sheet.GetPage(0)->GetClientRect(&page);
  EXPECT_EQ(page.Size(), client.Size()) << "the wizard is as large as its skinned pages";
  EXPECT_TRUE(sheet.GetPage(0)->GetBackground().IsValid()) << "the Page0 skin is applied";
  Screenshot(sheet.m_hWnd, "wizard_page0");

  // A strip goes in: the start page's 500 ms polling moves on by itself.
  scanner->status = 1;
  // The ten seconds are only an upper limit; the loop ends as soon as the page changes. The
  // unsigned difference of tick counts stays right when the counter wraps round.
  const DWORD start = ::GetTickCount();
  while (sheet.GetCurrentPage() == 0 && ::GetTickCount() - start < 10000) PumpMessagesFor(50);
  EXPECT_EQ(1, ShownPage(sheet));
  auto* filmPage = static_cast<CEasyFilmTypePage*>(sheet.GetPage(1));
  EXPECT_EQ(1, filmPage->CheckedPosition()) << "the context's film type 'MNeg' is checked";
  EXPECT_EQ(kFilmMonoNegative, GetCurrentFilmType());
  PumpMessagesFor(400);
  Screenshot(sheet.m_hWnd, "wizard_page1");

  // NEXT stores the checked film type; with none checked it is 'CPos'.
  filmPage->CheckPosition(0);
  ::SendMessageA(filmPage->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_EASY_NEXT, BN_CLICKED),
                 LPARAM(::GetDlgItem(filmPage->m_hWnd, IDC_EASY_NEXT)));
  // The context held kFilmMonoNegative before, so the change shows that the newly checked position
  // 0 was stored.
  EXPECT_EQ(kFilmColourNegative, sheet.GetContext().m_filmType);
  EXPECT_EQ(2, sheet.GetCurrentPage());
  // The two mappings are not inverse for every type. kFilmColourExtended has no position and gives
  // -1, and -1 leads back to kFilmColourPositive.
  EXPECT_EQ(-1, CEasyFilmTypePage::PositionOfFilmType(kFilmColourExtended));
  EXPECT_EQ(kFilmColourPositive, CEasyFilmTypePage::FilmTypeOfPosition(-1));
  sheet.DestroyWindow();
}

TEST_F(WizardWindows, CompletionPromptAnswersNextFilmOrQuitAndIgnoresEsc) {
  struct Case {
    const char* name;
    std::function<void(HWND)> act;
    int expected;
  };
  // The results of QUIT and FILM are written as numbers. QUIT's 2377 is the same result that the
  // second-start test below expects as IDC_EASY_QUIT, so renumbering that control breaks this
  // table.
  const std::vector<Case> cases = {
      {"QUIT", [](HWND w) { ui::Click(ui::FindControl(w, IDC_EASY_QUIT)); }, 2377},
      {"FILM", [](HWND w) { ui::Click(ui::FindControl(w, IDC_EASY_COMPLETE_FILM)); }, 2046},
      {"NEXT", [](HWND w) { ui::Click(ui::FindControl(w, IDOK)); }, IDOK},
      {"Enter", [](HWND w) { ui::PressKey(ui::FocusOf(w), VK_RETURN); }, IDOK},
  };
  // The picture and the drag are done for the first case only, and `moved` is checked only there;
  // the other cases would find it false.
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEasyCompleteDlg prompt(nullptr);
    // These start false, so a driver that finds no prompt also fails the expectations after
    // DoModal.
    bool stayedAfterEsc = false;
    bool rounded = false;
    bool moved = false;
    Driver driver([&] {
      ui::WindowQuery query;
      query.controlId = IDC_EASY_COMPLETE_FILM;
      HWND window = ui::WaitForTopWindow(query);
      if (!window) {
        ADD_FAILURE() << "no completion prompt";
        return;
      }
      // GetWindowRgn copies into a region that must already exist, and answers ERROR when the
      // window has none set. Only that answer matters, so the copy is deleted at once.
      HRGN region = ::CreateRectRgn(0, 0, 0, 0);
      rounded = ::GetWindowRgn(window, region) != ERROR;
      ::DeleteObject(region);
      if (first) {
        Screenshot(window, "completion_prompt");
        // Pressing and moving on the background moves the prompt.
        RECT before, after;
        ::GetWindowRect(window, &before);
        // The drag goes 30 to the right and 20 down, so both left and top have to grow.
        ui::DragInClient(window, {150, 20}, {180, 40});
        ui::WaitFor([&] {
          ::GetWindowRect(window, &after);
          return after.left != before.left;
        }, 3000);
        // The driver's posted moves keep their first client positions while
        // the window follows them, so only the direction is certain.
        moved = after.left > before.left && after.top > before.top;
      }
      // Each case tries Esc before its own action. The pause gives a prompt that wrongly reacts to
      // Esc time to disappear before it is looked at.
      ui::PressKey(ui::FocusOf(window), VK_ESCAPE);
      Sleep(300);
      stayedAfterEsc = ::IsWindow(window) && ::IsWindowVisible(window);
      c.act(window);
      if (!ui::WaitForWindowGone(window)) {
        ADD_FAILURE() << "the prompt did not close";
        ::PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
      }
    });
    EXPECT_EQ(c.expected, prompt.DoModal());
    EXPECT_TRUE(stayedAfterEsc) << "Esc leaves the prompt open";
    EXPECT_TRUE(rounded) << "the prompt has its rounded region";
    if (first) {
      EXPECT_TRUE(moved) << "the prompt moves with the mouse on its background";
    }
    first = false;
  }
}

// The program started a second time while the first copy's wizard shows
// its "What next?" prompt: the second copy ends, and the prompt, not the
// wizard it disables, comes to the front, above the wizard. This process is
// the first copy: it holds the program's single-instance semaphore and
// shows the wizard and its prompt; the second is the program itself.
TEST_F(WizardWindows, ASecondStartBringsTheOpenPromptForwardAboveTheWizard) {
  ASSERT_NE(nullptr, scanner);
  scanner->status = 1;
  // One holder at most. Lock(0) takes the only count without waiting and fails if a running copy
  // of the program already has it, which stops the test here.
  CSemaphore instance(1, 1, CEasyScanApp::kSemaphoreName);
  ASSERT_TRUE(instance.Lock(0)) << "this process is the first copy";
  CTestSheet sheet;
  ASSERT_TRUE(sheet.Create(IDD_EASY_SHEET, nullptr));
  sheet.ShowWindow(SW_SHOW);
  PumpMessagesFor(300);
  // FindWindowA returns the first top-level window with this title, so another wizard left open on
  // the desktop would be caught here.
  ASSERT_EQ(sheet.m_hWnd, ::FindWindowA(nullptr, "QS_Varo88_2_Easy"));
  // Stays -2 if the program could not be started, which differs from the 0 expected below.
  long secondExit = -2;
  bool promptInFront = false, promptAboveWizard = false;
  {
  Driver driver([&] {
    ui::WindowQuery query;
    query.controlId = IDC_EASY_COMPLETE_FILM;
    const HWND prompt = ui::WaitForTopWindow(query);
    if (!prompt) {
      ADD_FAILURE() << "no completion prompt";
      return;
    }
    ::SetForegroundWindow(::GetDesktopWindow());
    {
      // The desktop window was asked to the foreground just before, so that a prompt found in
      // front afterwards got there through the second start.
      ui::StartedProgram second(ProgramFolder() + "QS_Varo88_2Easy.exe");
      if (second.Started()) secondExit = second.WaitForExit(30000);
    }
    promptInFront = ui::WaitFor([&] { return ::GetForegroundWindow() == prompt; }, 5000);
    ::Sleep(300);
    // Top-level windows from the top down: the prompt comes before the
    // wizard.
    for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
      if (w == prompt) promptAboveWizard = true;
      // The walk ends at the wizard. A prompt lying below it is never reached, and the flag stays
      // false.
      if (w == sheet.m_hWnd) break;
    }
    Screenshot(prompt, "completion_prompt_after_second_start");
    ui::Click(ui::FindControl(prompt, IDC_EASY_QUIT));
    if (!ui::WaitForWindowGone(prompt)) ::PostMessageA(prompt, WM_COMMAND, IDCANCEL, 0);
  });
  // The sheet is passed as parent here, unlike in the test above, because the order of owner and
  // owned window is what is being checked.
  CEasyCompleteDlg prompt(&sheet);
  EXPECT_EQ(IDC_EASY_QUIT, prompt.DoModal());
  }
  EXPECT_EQ(0, secondExit) << "the second copy ends by itself";
  EXPECT_TRUE(promptInFront) << "the prompt is the foreground window";
  EXPECT_TRUE(promptAboveWizard) << "the prompt stays above the wizard that owns it";
  sheet.DestroyWindow();
  instance.Unlock();
}

TEST_F(WizardWindows, EnterAndEscDoNothingAndTheSettingsComeBackAtTheNextStart) {
  ASSERT_NE(nullptr, scanner);
  scanner->status = 1;
  {
    // The sheet lives in its own block, so the first wizard is gone before the registry is read
    // and the second one is made.
    CTestSheet sheet;
    int pageAfterKeys = -1;
    bool openAfterKeys = false;
    Driver driver([&] {
      ui::WindowQuery query;
      query.caption = C5521EasySheet::kCaption;
      HWND window = ui::WaitForTopWindow(query);
      if (!window) {
        ADD_FAILURE() << "no wizard window";
        return;
      }
      // The context belongs to the wizard, so the driver changes it on the window's own thread.
      // Each value set here is looked up in the registry once the wizard has closed.
      RunOnWindowThread(window, [&] {
        CEasyWizardContext& c = sheet.GetContext();
        c.m_filmType = kFilmMonoNegative;
        c.m_rotate = 1;
        c.ResetSelection();
        c.SelectFrame(5, TRUE);
        c.m_outputSize = 7;
        c.m_adjust = 1;
        c.m_autoCorrection = 0x80000000u;
        c.m_vex = 1;
        c.m_kap = 0;
        c.m_pyx = 1;
        c.m_zel = 1;
        c.m_jpegQuality = 75;
        c.m_saveBaseName = "Holiday";
        c.m_saveFolder = "C:\\Pictures";
      }, 10000);
      for (UINT key : {UINT(VK_RETURN), UINT(VK_ESCAPE)}) {
        // Keys go to the control that has the focus, as from a keyboard, or to the wizard itself
        // if none has it.
        HWND focus = ui::FocusOf(window);
        ui::PressKey(focus ? focus : window, key);
      }
      Sleep(500);
      openAfterKeys = ::IsWindow(window) && ::IsWindowVisible(window);
      RunOnWindowThread(window, [&] { pageAfterKeys = sheet.GetCurrentPage(); }, 10000);
      ::PostMessageA(window, WM_COMMAND, ID_EASY_QUIT, 0);
      if (!ui::WaitForWindowGone(window)) {
        ADD_FAILURE() << "the wizard did not quit";
        ::PostMessageA(window, WM_CLOSE, 0, 0);
      }
    });
    EXPECT_EQ(IDOK, sheet.DoModal());
    EXPECT_TRUE(openAfterKeys) << "Enter and Esc do not close the wizard";
    EXPECT_EQ(1, pageAfterKeys) << "Enter does not press NEXT";
  }

  // The seventeen values of the closed wizard.
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, ScopedWizardSettingsKey::Path(), 0, KEY_READ, &key));
  const auto dword = [&](const char* name) {
    // The preset 0xDEADBEEF matches none of the expected numbers, so a value that cannot be read
    // also fails its comparison.
    DWORD value = 0xDEADBEEF, size = sizeof value, type = 0;
    EXPECT_EQ(ERROR_SUCCESS, ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size))
        << name;
    EXPECT_EQ(DWORD(REG_DWORD), type) << name;
    return value;
  };
  EXPECT_EQ(0x33356D6Du, dword("AEColorPosi"));
  // The film type is stored as four ASCII letters, the first in the highest byte: 4D 4E 65 67 is
  // 'MNeg', the kFilmMonoNegative set above.
  EXPECT_EQ(0x4D4E6567u, dword("FilmColor"));
  EXPECT_EQ(1u, dword("Rotate180"));
  // Several registry names differ from the members they hold: Job is m_outputSize, Enhance is
  // m_adjust and Brelnik is m_autoCorrection.
  EXPECT_EQ(7u, dword("Job"));
  EXPECT_EQ(1u, dword("Enhance"));
  EXPECT_EQ(0x80000000u, dword("Brelnik"));
  EXPECT_EQ(1u, dword("VEX"));
  EXPECT_EQ(0u, dword("KAP"));
  EXPECT_EQ(1u, dword("PYX"));
  EXPECT_EQ(1u, dword("ZEL"));
  for (const char* spare : {"DIFF", "DR", "GR"}) EXPECT_EQ(0u, dword(spare));
  EXPECT_EQ(75u, dword("QUALITY"));
  // The buffer is larger than the 160 bytes expected, so a somewhat longer value would show up in
  // `size`.
  BYTE selection[200] = {};
  DWORD size = sizeof selection, type = 0;
  ASSERT_EQ(ERROR_SUCCESS, ::RegQueryValueExA(key, "Selection", nullptr, &type, selection, &size));
  EXPECT_EQ(DWORD(REG_BINARY), type);
  EXPECT_EQ(160u, size);
  EXPECT_EQ(1, selection[0]);
  // Each frame takes four bytes, low byte first, so frame 5 starts at byte 20 and the 160 bytes
  // hold 40 frames. Entry 0 is expected to be set too, although only frame 5 was selected after
  // the reset.
  EXPECT_EQ(1, selection[5 * 4]);
  EXPECT_EQ(0, selection[1 * 4]);
  char text[300] = {};
  size = sizeof text;
  ASSERT_EQ(ERROR_SUCCESS, ::RegQueryValueExA(key, "NAME", nullptr, &type, reinterpret_cast<BYTE*>(text), &size));
  EXPECT_STREQ("Holiday", text);
  // The previous read left the length of "Holiday" in `size`, 8 bytes with its terminator. Without
  // this reset the path, which needs 12, would be refused as too long.
  size = sizeof text;
  ASSERT_EQ(ERROR_SUCCESS, ::RegQueryValueExA(key, "PATH", nullptr, &type, reinterpret_cast<BYTE*>(text), &size));
  EXPECT_STREQ("C:\\Pictures", text);
  DWORD values = 0;
  ::RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
  // Fourteen numbers, the selection and two strings make 17. A value added to the stored settings
  // has to be counted here as well.
  EXPECT_EQ(17u, values);
  ::RegCloseKey(key);

  // The next start, with the strip loaded again (QUIT ejected it), shows
  // them again.
  scanner->status = 1;
  CTestSheet again;
  // Takes copies of the second wizard's settings while it is open, so they can be compared after
  // it has closed. A further setting needs a line in the driver and a comparison below.
  CEasyWizardContext seen;
  int checked = -1;
  Driver driver([&] {
    ui::WindowQuery query;
    query.caption = C5521EasySheet::kCaption;
    HWND window = ui::WaitForTopWindow(query);
    if (!window) {
      ADD_FAILURE() << "no wizard window";
      return;
    }
    RunOnWindowThread(window, [&] {
      const CEasyWizardContext& c = again.GetContext();
      seen.m_filmType = c.m_filmType;
      seen.m_outputSize = c.m_outputSize;
      seen.m_adjust = c.m_adjust;
      seen.m_vex = c.m_vex;
      seen.m_pyx = c.m_pyx;
      seen.m_zel = c.m_zel;
      seen.m_autoCorrection = c.m_autoCorrection;
      seen.m_jpegQuality = c.m_jpegQuality;
      seen.m_saveBaseName = c.m_saveBaseName;
      seen.SelectFrame(5, c.IsFrameSelected(5));
      // The page is asked as well as the context, to show that the stored type also reached the
      // buttons: kFilmMonoNegative is position 1.
      checked = static_cast<CEasyFilmTypePage*>(again.GetPage(1))->CheckedPosition();
    }, 10000);
    ::PostMessageA(window, WM_COMMAND, ID_EASY_QUIT, 0);
    if (!ui::WaitForWindowGone(window)) {
      ADD_FAILURE() << "the wizard did not quit";
      ::PostMessageA(window, WM_CLOSE, 0, 0);
    }
  });
  EXPECT_EQ(IDOK, again.DoModal());
  EXPECT_EQ(kFilmMonoNegative, seen.m_filmType);
  EXPECT_EQ(1, checked) << "the film-type page shows the stored film type";
  EXPECT_EQ(7, seen.m_outputSize);
  EXPECT_EQ(1, seen.m_adjust);
  EXPECT_EQ(1, seen.m_vex);
  EXPECT_EQ(1, seen.m_pyx);
  EXPECT_EQ(1, seen.m_zel);
  EXPECT_EQ(0x80000000u, seen.m_autoCorrection);
  EXPECT_EQ(75, seen.m_jpegQuality);
  EXPECT_EQ(CString("Holiday"), seen.m_saveBaseName);
  EXPECT_TRUE(seen.IsFrameSelected(5));
}

}  // namespace
