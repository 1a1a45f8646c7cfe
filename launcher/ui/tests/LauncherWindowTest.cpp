// The launcher window, its set-up window and the holder prompt in this
// process, against the fake scanner library: the window's layout and list,
// the default application on a push-button start, the busy flag over the
// set-up and the batch settings, the destination test of the batch run,
// and the bounded holder prompt.
#include "LauncherDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "CacheFolder.h"
#include "Dib.h"
#include "LauncherFilmFrame.h"
#include "LauncherAppTestSupport.h"
#include "LauncherPreferences.h"
#include "LauncherTestSupport.h"
#include "QS_Varo88_2_Launcher_res.h"
#include "ScannerDiscovery.h"
#include "ScannerLibrary.h"
#include "LauncherScanner.h"

using tvx::fakelib::Call;

namespace {

// The launcher window with the push-button start and the batch settings
// dialog in the test's hands.
class TestLauncherDlg : public CLauncherDlg {
public:
  bool pushButton = false;
  std::function<void()> batchSettings;

protected:
  bool PushButtonStart() const override { return pushButton; }
  void RunBatchSettingsDialog() override {
    if (batchSettings) batchSettings();
  }
};

HWND WaitForLauncher(DWORD timeoutMs = 20000) {
  ui::WindowQuery query;
  query.caption = "QS_Varo88_2_Launcher";
  query.controlId = IDC_LAUNCHER_DEFAULT_APP;
  return ui::WaitForTopWindow(query, timeoutMs);
}

// A set-up window of this process (the template's hidden picture).
HWND FindSetUpWindow() {
  ui::WindowQuery query;
  query.controlId = IDC_LAUNCHER_SETUP_PICTURE;
  return ui::FindTopWindow(query);
}

void Close(HWND window) { CloseLauncherWindow(window); }

class LauncherWindow : public testing::Test {
protected:
  LauncherWindow() { ClearScannerLibraryBusy(); }
  ~LauncherWindow() override { DeleteScannersAndUnloadLibrary(); }

  CPreferences& Prefs() { return launcher::GetPreferences(); }

  TestHome home;
  LauncherGlobals globals;
  FakeScannerLibrary fake;
  RecordingMessageSink sink;
};

TEST_F(LauncherWindow, ButtonsSitOnTheirPixelRectanglesAndTheListOffersFiveApplications) {
  Prefs().Word(launcher::kDefaultApplication) = 2;
  TestLauncherDlg window;
  DialogScript<TestLauncherDlg> driver(window, [&] {
    HWND launcher = WaitForLauncher();
    ASSERT_NE(launcher, nullptr);
    struct Place {
      int id, x, y, width, height;
    } const places[] = {
        {IDC_LAUNCHER_START_MAIN, 328, 23, 289, 67},    {IDC_LAUNCHER_START_EASY, 328, 100, 289, 67},
        {IDC_LAUNCHER_BATCH_SCAN, 328, 176, 289, 67},   {IDC_LAUNCHER_START_OTHER, 328, 253, 289, 67},
        {IDC_LAUNCHER_BATCH_SETTINGS, 23, 196, 287, 31}, {IDC_LAUNCHER_BROWSE, 23, 273, 68, 29},
        {IDCANCEL, 474, 415, 142, 28},                  {IDC_LAUNCHER_OTHER_TITLE, 92, 274, 226, 26},
    };
    for (const Place& p : places) {
      HWND control = ui::FindControl(launcher, p.id);
      RECT rect;
      ::GetWindowRect(control, &rect);
      ::MapWindowPoints(nullptr, launcher, reinterpret_cast<POINT*>(&rect), 2);
      EXPECT_EQ(rect.left, p.x) << p.id;
      EXPECT_EQ(rect.top, p.y) << p.id;
      EXPECT_EQ(rect.right - rect.left, p.width) << p.id;
      EXPECT_EQ(rect.bottom - rect.top, p.height) << p.id;
    }
    // The window is the panel picture's size, whatever the dialog font: no
    // empty band beside or below the picture.
    BITMAP panel = {};
    HBITMAP picture = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDB_LAUNCHER_PANEL));
    ASSERT_NE(picture, nullptr);
    ::GetObjectA(picture, sizeof panel, &panel);
    ::DeleteObject(picture);
    RECT client;
    ::GetClientRect(launcher, &client);
    EXPECT_EQ(client.right, panel.bmWidth);
    EXPECT_EQ(client.bottom, panel.bmHeight);
    HWND combo = ui::FindControl(launcher, IDC_LAUNCHER_DEFAULT_APP);
    const char* const entries[] = {"QS_Varo88_2 Launcher", "QS_Varo88_2 Scan Utility", "Easy Scan Utility",
                                   "Batch Scan Utility", "Other application"};
    LRESULT count = 0;
    ASSERT_TRUE(SendBounded(combo, CB_GETCOUNT, 0, 0, &count));
    ASSERT_EQ(count, 5);
    for (int i = 0; i < 5; ++i) {
      char text[64] = {};
      EXPECT_TRUE(SendBounded(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text), nullptr));
      EXPECT_STREQ(text, entries[i]);
    }
    LRESULT selected = -1;
    EXPECT_TRUE(SendBounded(combo, CB_GETCURSEL, 0, 0, &selected));
    EXPECT_EQ(selected, 2);
    // Without a program path the other-program button is off.
    EXPECT_FALSE(::IsWindowEnabled(ui::FindControl(launcher, IDC_LAUNCHER_START_OTHER)));
    EXPECT_TRUE(ui::SaveWindowBitmap(launcher, LauncherScreenshot("launcher_window")));
    // A list change is stored at once, and the window's values on close.
    ui::ChooseComboItem(combo, 4);
    Close(launcher);
  });
  window.DoModal();
  EXPECT_EQ(Prefs().Word(launcher::kDefaultApplication), 4);
  EXPECT_TRUE(Exists(home.Path("prefs\\batch\\preference.dat")));
}

TEST_F(LauncherWindow, TheOtherProgramButtonFollowsThePathAndShowsTheTitle) {
  Prefs().SetText(launcher::kOtherAppPath, "C:\\Tools\\Viewer.exe");
  Prefs().SetText(launcher::kOtherAppTitle, "Viewer");
  TestLauncherDlg window;
  DialogScript<TestLauncherDlg> driver(window, [&] {
    HWND launcher = WaitForLauncher();
    ASSERT_NE(launcher, nullptr);
    EXPECT_TRUE(::IsWindowEnabled(ui::FindControl(launcher, IDC_LAUNCHER_START_OTHER)));
    EXPECT_EQ(ui::WindowText(ui::FindControl(launcher, IDC_LAUNCHER_OTHER_TITLE)), "Viewer");
    Close(launcher);
  });
  window.DoModal();
  EXPECT_STREQ(Prefs().Text(launcher::kOtherAppTitle), "Viewer");
}

TEST_F(LauncherWindow, APushButtonStartWithTheLauncherAsDefaultDoesNothingMore) {
  Prefs().Word(launcher::kDefaultApplication) = 0;
  TestLauncherDlg window;
  window.pushButton = true;
  DialogScript<TestLauncherDlg> driver(window, [&] {
    HWND launcher = WaitForLauncher();
    ASSERT_NE(launcher, nullptr);
    ::Sleep(1500);  // several ticks
    EXPECT_EQ(FindSetUpWindow(), nullptr);
    EXPECT_TRUE(::IsWindowVisible(launcher));
    Close(launcher);
  });
  window.DoModal();
  EXPECT_EQ(fake.CountCalls(Call::LibInit), 0);
  EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(LauncherWindow, AForwardedStartIsIgnoredWhileTheBatchSettingsAreOpen) {
  Prefs().Word(launcher::kDefaultApplication) = 3;
  TestLauncherDlg window;
  std::atomic<HWND> launcher{nullptr};
  std::atomic<bool> settingsOpen{false};
  std::atomic<bool> forwarded{false};
  window.batchSettings = [&] {
    settingsOpen = true;
    // The dialog's own modal loop: messages run while it is open.
    ui::ServeMessagesUntil([&] { return forwarded.load(); }, 20000);
    // Let the forwarded command arrive and be handled.
    ui::ServeMessagesFor(800);
  };
  DialogScript<TestLauncherDlg> driver(window, [&] {
    launcher = WaitForLauncher();
    ASSERT_NE(launcher.load(), nullptr);
    ui::Click(ui::FindControl(launcher, IDC_LAUNCHER_BATCH_SETTINGS));
    ASSERT_TRUE(ui::WaitFor([&] { return settingsOpen.load(); }, 30000));
    ::PostMessageA(launcher, WM_COMMAND, ID_LAUNCHER_DEFAULT_APP_START, 0);
    ::Sleep(200);
    forwarded = true;
    ASSERT_TRUE(ui::WaitFor([&] { return !window.IsBusy(); }, 30000));
    Close(launcher);
  });
  window.DoModal();
  // One set-up only: the forwarded batch run never started.
  EXPECT_EQ(fake.CountCalls(Call::LibInit), 1);
  EXPECT_EQ(GetCurrentScanner(), nullptr);
}

// The scanner stays busy after the batch settings: the launcher gives it a
// short while before it lets the library go, and a close of its window is
// not held up for the scanner's minutes-long wait.
TEST_F(LauncherWindow, AScannerThatStaysBusyDoesNotHoldUpTheLaunchersClose) {
  TestLauncherDlg window;
  std::atomic<bool> settingsDone{false};
  window.batchSettings = [&] {
    fake.IdleState().deviceState = 8;  // busy, and it stays so
    settingsDone = true;
  };
  ULONGLONG closedAt = 0;
  DialogScript<TestLauncherDlg> driver(window, [&] {
    HWND launcher = WaitForLauncher();
    ASSERT_NE(launcher, nullptr);
    ui::Click(ui::FindControl(launcher, IDC_LAUNCHER_BATCH_SETTINGS));
    ASSERT_TRUE(ui::WaitFor([&] { return settingsDone.load(); }, 30000));
    closedAt = ::GetTickCount64();
    Close(launcher);
  });
  window.DoModal();
  const ULONGLONG took = ::GetTickCount64() - closedAt;
  fake.IdleState().deviceState = 0;
  // The settle is ten seconds; the fault is the scanner's five minutes.
  EXPECT_LT(took, 30000u) << "the close waited " << took << " ms behind a busy scanner";
  EXPECT_EQ(GetCurrentScanner(), nullptr) << "the library was let go";
}

// BATCH SCAN while another program of the suite holds the scanner (the
// library refuses to start for the launcher): the user is told which
// program has it, and nothing is scanned.
TEST_F(LauncherWindow, BatchScanWhileAnotherProgramHoldsTheScannerNamesThatProgram) {
  struct Row {
    const char* caption;
    const char* text;
  } const rows[] = {
      {"QS_Varo88_2", "The scanner is in use by the QS_Varo88_2 Scan Utility. Close it, then try again."},
      {"QS_Varo88_2_Easy", "The scanner is in use by the Easy Scan Utility. Close it, then try again."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.caption);
    HWND holder = ::CreateWindowExA(0, "STATIC", row.caption, WS_POPUP | WS_CAPTION, 40, 40, 300, 120, nullptr,
                                    nullptr, nullptr, nullptr);
    ASSERT_NE(holder, nullptr);
    fake.State().libInit.otherwise = -1;
    sink.boxes.clear();
    TestLauncherDlg window;
    DialogScript<TestLauncherDlg> driver(window, [&] {
      HWND launcher = WaitForLauncher();
      ASSERT_NE(launcher, nullptr);
      ui::Click(ui::FindControl(launcher, IDC_LAUNCHER_BATCH_SCAN));
      ::Sleep(300);
      ASSERT_TRUE(ui::WaitFor([&] { return !window.IsBusy() && FindSetUpWindow() == nullptr; }, 30000));
      Close(launcher);
    });
    window.DoModal();
    ::DestroyWindow(holder);
    std::vector<std::string> texts;
    for (const auto& box : sink.boxes) texts.push_back(box.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string(row.text)), texts.end())
        << (texts.empty() ? std::string("no message") : texts.front());
    EXPECT_EQ(GetCurrentScanner(), nullptr);
    fake.State().libInit.otherwise = 0;
  }
}

// A batch run against the fake library: past the destination test the
// frames are scanned with the library's scripted answers.
void RunBatchToDestination(TestLauncherDlg& window) {
  DialogScript<TestLauncherDlg> driver(window, [&] {
    HWND launcher = WaitForLauncher();
    ASSERT_NE(launcher, nullptr);
    ::PostMessageA(launcher, WM_COMMAND, ID_LAUNCHER_DEFAULT_APP_START, 0);
    ::Sleep(300);
    ASSERT_TRUE(ui::WaitFor([&] { return !window.IsBusy() && FindSetUpWindow() == nullptr; }, 30000));
    Close(launcher);
  });
  window.DoModal();
}

TEST_F(LauncherWindow, AMissingDestinationIsReportedAndADriveRootIsAccepted) {
  Prefs().Word(launcher::kDefaultApplication) = 3;
  struct Case {
    std::string folder;
    bool reported;
  } const cases[] = {{home.Path("missing"), true}, {"C:\\", false}, {home.Folder() + "\\", false}};
  for (const Case& c : cases) {
    sink.boxes.clear();
    const int actionsBefore = fake.CountCalls(Call::Action);
    Prefs().SetText(launcher::kDestinationFolder, c.folder.c_str());
    TestLauncherDlg window;
    RunBatchToDestination(window);
    const int actions = fake.CountCalls(Call::Action) - actionsBefore;
    if (c.reported) {
      ASSERT_EQ(sink.boxes.size(), 1u) << c.folder;
      EXPECT_EQ(sink.boxes[0].text, "Selected folder does not exist.");
      EXPECT_EQ(sink.boxes[0].caption, "QS_Varo88_2Launcher");
      // Nothing is scanned, nor the holder ejected.
      EXPECT_EQ(actions, 0) << c.folder;
    } else {
      for (const auto& box : sink.boxes) EXPECT_NE(box.text, "Selected folder does not exist.") << c.folder;
    }
    // The scanners are released after every run.
    EXPECT_EQ(GetCurrentScanner(), nullptr);
  }
}

// A batch that ends before its first picture (its scans refused or
// cancelled, its set-up window closed) leaves the film in the scanner: the
// next BATCH SCAN goes on with it.
TEST_F(LauncherWindow, ABatchGivenUpBeforeItsFirstPictureLeavesTheFilmIn) {
  Prefs().Word(launcher::kDefaultApplication) = 3;
  Prefs().SetText(launcher::kDestinationFolder, (home.Folder() + "\\").c_str());
  fake.State().action.otherwise = TVX_CANCELLED;
  TestLauncherDlg window;
  RunBatchToDestination(window);
  int ejects = 0, scans = 0;
  for (const auto* call : fake.Calls(Call::Action)) {
    ejects += call->argument == TVX_ACTION_EJECT;
    scans += call->argument == TVX_ACTION_FINAL_SCAN || call->argument == TVX_ACTION_PRESCAN;
  }
  EXPECT_GT(scans, 0) << "the batch tried its first frame";
  EXPECT_EQ(ejects, 0);
  EXPECT_EQ(GetCurrentScanner(), nullptr);
  fake.State().action.otherwise = 0;
}

TEST_F(LauncherWindow, AFolderThatTakesNoFileIsToldBeforeTheFilmMoves) {
  Prefs().Word(launcher::kDefaultApplication) = 3;
  // A folder that exists but takes no file, whoever asks: the system's
  // process folder, through the drive that shows the whole file system.
  const std::string readOnly = "Z:\\proc";
  const DWORD attributes = ::GetFileAttributesA(readOnly.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    GTEST_SKIP() << "no read-only folder at " << readOnly;
  Prefs().SetText(launcher::kDestinationFolder, readOnly.c_str());
  const int actionsBefore = fake.CountCalls(Call::Action);
  TestLauncherDlg window;
  RunBatchToDestination(window);
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text, readOnly + "\nFile could not be created.");
  EXPECT_EQ(sink.boxes[0].caption, "QS_Varo88_2Launcher");
  // Nothing scanned, nor the holder ejected; the scanners released.
  EXPECT_EQ(fake.CountCalls(Call::Action), actionsBefore);
  EXPECT_EQ(GetCurrentScanner(), nullptr);
}

TEST_F(LauncherWindow, AScannerThatAsksToBeSetUpIsSetUpBehindTheSettingUpWindow) {
  TestLauncherDlg window;
  std::atomic<bool> scripted{false};
  // The scanner asks to be set up when the batch settings have closed;
  // the set-up then takes a few state queries.
  window.batchSettings = [&] {
    TVXStateRecord idle{};
    fake.ScriptStates({{TVX_SETUP_NEEDED, idle}, {TVX_SETTING_UP, idle}, {TVX_SETTING_UP, idle}});
    scripted = true;
  };
  std::string text;
  DialogScript<TestLauncherDlg> driver(window, [&] {
    HWND launcher = WaitForLauncher();
    ASSERT_NE(launcher, nullptr);
    ui::Click(ui::FindControl(launcher, IDC_LAUNCHER_BATCH_SETTINGS));
    ASSERT_TRUE(ui::WaitFor([&] { return scripted.load(); }, 30000));
    // The text-only progress window over the launcher window.
    HWND setUp = nullptr;
    ASSERT_TRUE(ui::WaitFor(
        [&] {
          ui::WindowQuery query;
          query.className = "#32770";
          query.controlId = IDC_LAUNCHER_TEXT;
          setUp = ui::FindTopWindow(query);
          return setUp && ::IsWindowVisible(ui::FindControl(setUp, IDC_LAUNCHER_TEXT));
        },
        20000));
    text = ui::WindowText(ui::FindControl(setUp, IDC_LAUNCHER_TEXT));
    EXPECT_TRUE(ui::SaveWindowBitmap(setUp, LauncherScreenshot("setting_up_window")));
    EXPECT_TRUE(ui::WaitForWindowGone(setUp, 30000));
    ASSERT_TRUE(ui::WaitFor([&] { return !window.IsBusy(); }, 30000));
    Close(launcher);
  });
  window.DoModal();
  EXPECT_EQ(text, "Setting up");
  // The set-up was asked of the scanner (the library's initialise action).
  bool initialised = false;
  for (const auto* call : fake.Calls(Call::Action)) initialised = initialised || call->argument == TVX_ACTION_INITIALISE;
  EXPECT_TRUE(initialised);
  EXPECT_EQ(GetCurrentScanner(), nullptr);
}

// The batch's automatic crop of one frame, as the batch run calls it.
class CropProbe : public TestLauncherDlg {
public:
  using CLauncherDlg::AutoCropFrame;
};

TEST_F(LauncherWindow, TheAutomaticCropCentresALockedOutputSizeOnTheFrameItFound) {
  ASSERT_EQ(launcher::OpenScannersOfThisModel(), 1);
  launcher::CreateDefaultFilmFrame();
  launcher::RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, -1);
  launcher::CFilmFrame* frame = launcher::GetFilmFrame(kFormat35mm, 0);
  frame->RecomputeGeometry();
  CScanArea& area = frame->GetFrameSetting().m_area;
  const RECT whole = area.GetCropRect();
  // A square output size locked (its pixel counts), chosen in the frame's
  // top-left corner.
  const LONG side = (whole.bottom - whole.top) / 3;
  frame->SetAreaRect(RECT{whole.left, whole.top, whole.left + side, whole.top + side});
  area.Geometry().outputLock = 1;
  // The frame's prescan in the cache, the size of its preview.
  const SIZE extent = {LONG(area.Geometry().previewExtent[0]), LONG(area.Geometry().previewExtent[1])};
  CDib prescan;
  ASSERT_TRUE(prescan.Create(extent, 24, nullptr, nullptr, RGB(90, 120, 150)));
  for (bool small : {false, true}) {
    CFile file;
    ASSERT_TRUE(file.Open(GetCacheBitmapName(FrameCacheBitmap::Prescan, kFormat35mm, 1, small),
                          CFile::modeCreate | CFile::modeWrite));
    ASSERT_TRUE(prescan.WriteBmp(file, 300.0f));
  }
  // What the scanner finds in that preview.
  RECT found{};
  {
    const CFrameSetting copy = frame->GetFrameSetting();
    CDib loaded;
    ASSERT_TRUE(launcher::LoadFramePreview(kFormat35mm, 0, loaded, 0));
    const BitmapView view{loaded.GetBits(), loaded.GetSize().cx, loaded.GetSize().cy, loaded.GetBitCount(),
                          loaded.GetStride()};
    ASSERT_TRUE(GetCurrentScanner()->DetectCropArea(copy, view, &found, TRUE));
  }
  ASSERT_GT(found.right - found.left, found.bottom - found.top + 16);

  CropProbe window;
  window.AutoCropFrame(kFormat35mm, 0, 0);
  const RECT crop = area.GetCropRect();
  launcher::ReleaseFilmHolderTable();
  // The crop keeps the locked shape, as large as the found frame allows,
  // centred on it: not grown from the found frame's top-left corner.
  std::printf("found %ld,%ld-%ld,%ld; cropped to %ld,%ld-%ld,%ld\n", found.left, found.top, found.right,
              found.bottom, crop.left, crop.top, crop.right, crop.bottom);
  EXPECT_NEAR(crop.right - crop.left, crop.bottom - crop.top, 1);
  EXPECT_NEAR(crop.left + crop.right, found.left + found.right, 2);
  EXPECT_NEAR(crop.top + crop.bottom, found.top + found.bottom, 2);
}

TEST_F(LauncherWindow, TheSetUpWindowShowsItsPictureAndText) {
  static std::atomic<bool> release{false};
  release = false;
  CLauncherSetupDlg setUp([]() -> int {
    ui::WaitFor([] { return release.load(); }, 30000);
    return 1;
  });
  DialogScript<CLauncherSetupDlg> driver(setUp, [&] {
    HWND window = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (window = FindSetUpWindow()) != nullptr; }, 20000));
    ::Sleep(300);
    EXPECT_TRUE(ui::SaveWindowBitmap(window, LauncherScreenshot("setup_window")));
    // Esc does nothing while the worker runs.
    ui::PressKey(window, VK_ESCAPE);
    ::Sleep(400);
    EXPECT_TRUE(::IsWindowVisible(window));
    release = true;
  });
  EXPECT_EQ(setUp.DoModal(), 0);
}

TEST_F(LauncherWindow, TheHolderPromptAsksUntilAHolderIsInAndGivesUpOnABusyScanner) {
  ASSERT_EQ(launcher::OpenScannersOfThisModel(), 1);
  {
    fake.IdleState().holderState = 0;
    CBatchHolderPromptDlg prompt(GetCurrentScanner());
    DialogScript<CBatchHolderPromptDlg> driver(prompt, [&] {
      ui::WindowQuery query;
      query.caption = "QS_Varo88_2_Launcher";
      query.controlId = IDC_HOLDER_PROMPT_CANCEL;
      HWND window = ui::WaitForTopWindow(query, 20000);
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(ui::WindowText(ui::FindControl(window, IDC_LAUNCHER_TEXT)), "Please set holder properly.");
      EXPECT_TRUE(ui::SaveWindowBitmap(window, LauncherScreenshot("holder_prompt")));
      fake.IdleState().holderState = 4;
    });
    EXPECT_EQ(prompt.DoModal(), IDOK);
  }
  {
    // A scanner that stays busy: the prompt ends with cancel at the bound of
    // the scanner's wait.
    ScannerTiming timing = FastTiming();
    timing.pollLimitMs = 1500;
    GetCurrentScanner()->SetTiming(timing);
    fake.IdleState().deviceState = 8;
    CBatchHolderPromptDlg prompt(GetCurrentScanner());
    EXPECT_EQ(prompt.DoModal(), IDCANCEL);
    fake.IdleState().deviceState = 0;
  }
}

// The setting-up window among the visible windows of the launcher's thread:
// the text-only progress window (neither the open-scanners window with its
// picture nor the holder prompt with its button).
HWND FindSettingUpWindow(DWORD thread) {
  for (HWND window : ui::VisibleTopWindowsOf(thread)) {
    HWND text = ui::FindControl(window, IDC_LAUNCHER_TEXT);
    if (text && !ui::FindControl(window, IDC_LAUNCHER_SETUP_PICTURE) &&
        !ui::FindControl(window, IDC_HOLDER_PROMPT_CANCEL) && ui::WindowText(text) == "Setting up")
      return window;
  }
  return nullptr;
}

// The holder prompt among them: its text and its Cancel button.
HWND FindHolderPrompt(DWORD thread, HWND launcher) {
  for (HWND window : ui::VisibleTopWindowsOf(thread))
    if (window != launcher && ui::FindControl(window, IDC_LAUNCHER_TEXT) &&
        ui::FindControl(window, IDC_HOLDER_PROMPT_CANCEL))
      return window;
  return nullptr;
}

// True when the window's thread answers every sent message within half a
// second for the given time.
bool AnswersThroughout(HWND window, DWORD milliseconds) {
  const ULONGLONG end = ::GetTickCount64() + milliseconds;
  while (::GetTickCount64() < end) {
    LRESULT result = 0;
    if (!SendBounded(window, WM_NULL, 0, 0, &result, 500)) return false;
    ::Sleep(150);
  }
  return true;
}

TEST_F(LauncherWindow, TheHolderPromptSetsUpAScannerThatAsksAndKeepsAnsweringWhileTheScannerIsBusy) {
  Prefs().SetText(launcher::kDestinationFolder, home.Folder().c_str());
  // No holder in: the prompt asks for one and looks again every second.
  tvx::fakelib::StateAnswer& answer = fake.State().state.otherwise;
  answer.record.holderState = 0;
  TestLauncherDlg window;
  std::string promptText;
  bool answeredSettingUp = false, answeredBusy = false;
  DialogScript<TestLauncherDlg> driver(window, [&] {
    HWND launcher = WaitForLauncher();
    ASSERT_NE(launcher, nullptr);
    const DWORD thread = ::GetWindowThreadProcessId(launcher, nullptr);
    ui::Click(ui::FindControl(launcher, IDC_LAUNCHER_BATCH_SCAN));
    HWND prompt = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (prompt = FindHolderPrompt(thread, launcher)) != nullptr; }, 30000));
    promptText = ui::WindowText(ui::FindControl(prompt, IDC_LAUNCHER_TEXT));
    // Between two of the prompt's looks the scanner starts asking to be set
    // up; its set-up then goes on until the test ends it.
    const int queries = fake.CountCalls(Call::GetState);
    ASSERT_TRUE(ui::WaitFor([&] { return fake.CountCalls(Call::GetState) > queries; }, 5000));
    ::Sleep(300);
    answer.result = TVX_SETTING_UP;
    fake.ScriptStates({{TVX_SETUP_NEEDED, answer.record}});
    HWND settingUp = nullptr;
    ASSERT_TRUE(ui::WaitFor([&] { return (settingUp = FindSettingUpWindow(thread)) != nullptr; }, 10000));
    ::Sleep(500);
    EXPECT_TRUE(ui::SaveWindowBitmap(settingUp, LauncherScreenshot("setting_up_at_the_holder_prompt")));
    answeredSettingUp = AnswersThroughout(launcher, 1000);
    // Set up, then busy for a while before the prompt gets its answer.
    answer.record.deviceState = TVX_STATE_BUSY;
    answer.result = TVX_SUCCESS;
    EXPECT_TRUE(ui::WaitForWindowGone(settingUp, 10000));
    answeredBusy = AnswersThroughout(prompt, 2500);
    answer.record.deviceState = 0;
    ::Sleep(1500);
    EXPECT_TRUE(::IsWindowVisible(prompt));
    ui::Click(ui::FindControl(prompt, IDC_HOLDER_PROMPT_CANCEL));
    ASSERT_TRUE(ui::WaitFor([&] { return !window.IsBusy(); }, 30000));
    Close(launcher);
  });
  window.DoModal();
  EXPECT_EQ(promptText, "Please set holder properly.");
  EXPECT_TRUE(answeredSettingUp);
  EXPECT_TRUE(answeredBusy);
  // The set-up was asked of the scanner; nothing was scanned.
  int initialised = 0, others = 0;
  for (const auto* call : fake.Calls(Call::Action)) {
    if (call->argument == TVX_ACTION_INITIALISE)
      ++initialised;
    else
      ++others;
  }
  EXPECT_EQ(initialised, 1);
  EXPECT_EQ(others, 0);
  EXPECT_EQ(GetCurrentScanner(), nullptr);
}

}  // namespace
