// The wizard window's page flow against a scanner whose holder the test
// scripts: every row of the transitions, the first page shown for the
// holder found at start, and the commands of the final-scan batch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EasyFilmHolderTable.h"
#include "EasyFirstPages.h"
#include "EasyPreferences.h"
#include "EasyScan_res.h"
#include "EasyWizardPages.h"
#include "ScannerDiscovery.h"
#include "WizardTestSupport.h"

namespace {

using namespace easy;

constexpr int kEnded = -2;  // the wizard closed

class SheetFlow : public testing::Test {
protected:
  SheetFlow() {
    UseProgramRegistryKey();
    scanner = OpenScriptedScanner();
  }
  ~SheetFlow() override { DeleteScannersAndUnloadLibrary(); }

  // A wizard made while no holder is loaded (it starts on page 0), with six
  // frames in the 35 mm list.
  std::unique_ptr<CTestSheet> MakeSheet() {
    auto sheet = std::make_unique<CTestSheet>();
    EXPECT_TRUE(sheet->Create(IDD_EASY_SHEET, nullptr));
    RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 6);
    sheet->ShowWindow(SW_SHOWNOACTIVATE);
    return sheet;
  }

  EasyGlobals globals;
  TestHome home;
  FakeScannerLibrary fake;
  RecordingMessageSink boxes;
  CScriptedScanner* scanner = nullptr;
};

struct Row {
  const char* name;
  int page;                 // the page shown before the command
  UINT command;             // 32805 NEXT, 32804 PREV, 32806 QUIT
  int32_t status;           // the holder the scanner reports
  FilmFormatCode format;    // the context's film format
  int32_t adjust;           // the context's adjust flag
  int32_t frames;           // the holder's frame count (6 matches the list)
  BOOL output;              // what the output run answers
  int prompt;               // what the completion prompt answers
  int expected;             // the page shown after it, or kEnded
  int ejects;
  int32_t waitForRemoval;   // the start page's flag afterwards
  UINT box;                 // the message shown, 0 for none
};

constexpr UINT kNext = ID_EASY_NEXT_PAGE, kPrev = ID_EASY_PREV_PAGE, kQuit = ID_EASY_QUIT;
constexpr FilmFormatCode k35 = kFormat35mm, kAps = kFormatAps;

const Row kRows[] = {
    {"start NEXT", 0, kNext, 0, k35, 0, 6, TRUE, IDOK, 1, 0, 0, 0},
    {"start NEXT with APS film", 0, kNext, 4, kAps, 0, 40, TRUE, IDOK, 2, 0, 0, 0},
    {"film type NEXT", 1, kNext, 1, k35, 0, 6, TRUE, IDOK, 2, 0, 0, 0},
    {"index NEXT with adjusting", 2, kNext, 1, k35, 1, 6, TRUE, IDOK, 3, 0, 0, 0},
    {"index NEXT without adjusting", 2, kNext, 1, k35, 0, 6, TRUE, IDOK, 4, 0, 0, 0},
    {"adjust NEXT", 3, kNext, 1, k35, 1, 6, TRUE, IDOK, 4, 0, 0, 0},
    {"output NEXT without holder", 4, kNext, 0, k35, 0, 6, TRUE, IDOK, 0, 0, 0, IDS_EASY_NO_HOLDER},
    {"output NEXT with a changed strip", 4, kNext, 1, k35, 0, 5, TRUE, IDOK, 1, 0, 0, IDS_EASY_HOLDER_CHANGED},
    {"output NEXT with a changed APS film", 4, kNext, 4, k35, 0, 40, TRUE, IDOK, 2, 0, 0, IDS_EASY_HOLDER_CHANGED},
    {"output NEXT with another holder", 4, kNext, 3, k35, 0, 5, TRUE, IDOK, 4, 0, 0, IDS_EASY_HOLDER_CHANGED},
    {"output NEXT, output failed", 4, kNext, 1, k35, 0, 6, FALSE, IDOK, 4, 0, 0, 0},
    {"output NEXT, prompt NEXT", 4, kNext, 1, k35, 0, 6, TRUE, IDOK, 2, 0, 0, 0},
    {"output NEXT, prompt FILM", 4, kNext, 1, k35, 0, 6, TRUE, 2046, 0, 1, 1, 0},
    {"output NEXT, prompt QUIT", 4, kNext, 1, k35, 0, 6, TRUE, 2377, kEnded, 1, 0, 0},
    // The strip stays loaded; the start page offers NEXT for it.
    {"film type PREV with a strip", 1, kPrev, 1, k35, 0, 6, TRUE, IDOK, 0, 0, 0, 0},
    {"film type PREV without holder", 1, kPrev, 0, k35, 0, 6, TRUE, IDOK, 0, 0, 0, 0},
    // Page 0 moves on at once while any holder is loaded.
    {"film type PREV with another holder", 1, kPrev, 3, k35, 0, 6, TRUE, IDOK, 1, 0, 0, 0},
    {"index PREV with an APS cartridge", 2, kPrev, 4, kAps, 0, 40, TRUE, IDOK, 0, 1, 1, 0},
    {"index PREV with APS film taken out", 2, kPrev, 0, kAps, 0, 40, TRUE, IDOK, 0, 0, 1, 0},
    {"index PREV with a strip", 2, kPrev, 1, k35, 0, 6, TRUE, IDOK, 1, 0, 0, 0},
    {"adjust PREV", 3, kPrev, 1, k35, 1, 6, TRUE, IDOK, 2, 0, 0, 0},
    {"output PREV with adjusting", 4, kPrev, 1, k35, 1, 6, TRUE, IDOK, 3, 0, 0, 0},
    {"output PREV without adjusting", 4, kPrev, 1, k35, 0, 6, TRUE, IDOK, 2, 0, 0, 0},
    {"start PREV", 0, kPrev, 0, k35, 0, 6, TRUE, IDOK, 0, 0, 0, 0},
    {"QUIT with a strip", 2, kQuit, 1, k35, 0, 6, TRUE, IDOK, kEnded, 1, 0, 0},
    {"QUIT without holder", 0, kQuit, 0, k35, 0, 6, TRUE, IDOK, kEnded, 0, 0, 0},
};

TEST_F(SheetFlow, EveryTransitionGoesWhereTheHolderAndTheChoicesSay) {
  ASSERT_NE(nullptr, scanner);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    scanner->status = 0;
    auto sheet = MakeSheet();
    ASSERT_EQ(0, ShownPage(*sheet));
    sheet->SetCurrentPage(row.page);
    sheet->ShowCurrentPage();
    CEasyWizardContext& context = sheet->GetContext();
    context.m_filmFormat = row.format;
    context.m_adjust = row.adjust;
    context.m_indexScanNeeded = 0;
    context.m_newHolder = 0;
    context.SelectFrame(3, TRUE);
    scanner->status = row.status;
    scanner->frames = row.frames;
    scanner->ejects = 0;
    sheet->outputResult = row.output;
    sheet->promptAnswer = row.prompt;
    boxes.boxes.clear();

    sheet->SendMessage(WM_COMMAND, row.command, 0);

    if (row.expected == kEnded) {
      EXPECT_FALSE(sheet->IsWindowVisible()) << "the wizard ends";
    } else {
      EXPECT_EQ(row.expected, sheet->GetCurrentPage());
      EXPECT_EQ(row.expected, ShownPage(*sheet));
      EXPECT_TRUE(sheet->IsWindowVisible());
    }
    EXPECT_EQ(row.ejects, scanner->ejects);
    EXPECT_EQ(row.waitForRemoval, HooksOf(sheet->GetPage(0))->IsWaitingForRemoval());
    if (row.box) {
      CString text;
      text.LoadString(row.box);
      ASSERT_EQ(1u, boxes.boxes.size());
      EXPECT_EQ(std::string(text.c_str()), boxes.boxes[0].text);
      EXPECT_EQ(sheet->m_hWnd, boxes.boxes[0].owner);
      // The index page, once shown, takes the flag and starts its scan.
      EXPECT_EQ(row.expected == easy::kIndexPage ? 0 : 1, context.m_indexScanNeeded)
          << "a changed holder is index-scanned again";
      EXPECT_EQ(1, context.m_newHolder);
      EXPECT_EQ(0, sheet->outputs);
    } else {
      EXPECT_TRUE(boxes.boxes.empty());
    }
    if (row.page == 4 && row.command == kNext && !row.box) {
      EXPECT_EQ(1, sheet->outputs);
      EXPECT_EQ(row.output ? 1 : 0, sheet->prompts);
    }
    if (row.page == 1 && row.command == kNext) {
      EXPECT_TRUE(context.IsFrameSelected(0));
      EXPECT_FALSE(context.IsFrameSelected(3)) << "leaving the film-type page resets the selection";
    }
    sheet->DestroyWindow();
  }
}

TEST_F(SheetFlow, TheStartPageWaitsForTheOldHolderToGoBeforeMovingOn) {
  ASSERT_NE(nullptr, scanner);
  auto sheet = MakeSheet();
  auto* start = static_cast<CEasyStartPage*>(sheet->GetPage(0));
  start->SetWaitForRemoval(1);
  scanner->status = 1;
  start->PollHolder();
  EXPECT_EQ(0, sheet->GetCurrentPage()) << "the old strip is still in";
  EXPECT_EQ(1, start->IsWaitingForRemoval());
  scanner->status = 0;
  start->PollHolder();
  EXPECT_EQ(0, start->IsWaitingForRemoval());
  scanner->status = 1;
  start->PollHolder();
  EXPECT_EQ(1, sheet->GetCurrentPage());
  EXPECT_EQ(kFormat35mm, sheet->GetContext().m_filmFormat);
  sheet->DestroyWindow();
}

TEST_F(SheetFlow, PrevFromTheFilmTypePageAndBackReachesTheIndexPage) {
  ASSERT_NE(nullptr, scanner);
  auto sheet = MakeSheet();
  auto* start = static_cast<CEasyStartPage*>(sheet->GetPage(0));
  const HWND next = ::GetDlgItem(start->m_hWnd, IDC_EASY_NEXT);
  ASSERT_NE(nullptr, next);
  EXPECT_FALSE(::IsWindowVisible(next)) << "no NEXT while the page waits for a holder";
  scanner->status = 1;
  start->PollHolder();
  ASSERT_EQ(1, sheet->GetCurrentPage());
  scanner->ejects = 0;
  ::SendMessageA(::GetDlgItem(sheet->GetPage(1)->m_hWnd, IDC_EASY_PREV), BM_CLICK, 0, 0);
  EXPECT_EQ(0, sheet->GetCurrentPage());
  EXPECT_EQ(0, scanner->ejects) << "the strip stays loaded";
  EXPECT_TRUE(::IsWindowVisible(next)) << "LOAD FILM offers NEXT for the loaded strip";
  // The loaded strip does not move the page on by itself.
  start->PollHolder();
  start->PollHolder();
  EXPECT_EQ(0, sheet->GetCurrentPage());
  ::SendMessageA(next, BM_CLICK, 0, 0);
  ASSERT_EQ(1, sheet->GetCurrentPage());
  EXPECT_EQ(1, ShownPage(*sheet));
  ::SendMessageA(::GetDlgItem(sheet->GetPage(1)->m_hWnd, IDC_EASY_NEXT), BM_CLICK, 0, 0);
  EXPECT_EQ(2, sheet->GetCurrentPage());
  EXPECT_EQ(2, ShownPage(*sheet));

  // Back once more, and the strip taken out there: NEXT goes and the page
  // waits for a holder as ever, moving on when one comes.
  sheet->SetCurrentPage(1);
  sheet->ShowCurrentPage();
  ::SendMessageA(::GetDlgItem(sheet->GetPage(1)->m_hWnd, IDC_EASY_PREV), BM_CLICK, 0, 0);
  ASSERT_EQ(0, sheet->GetCurrentPage());
  scanner->status = 0;
  start->PollHolder();
  EXPECT_FALSE(::IsWindowVisible(next));
  EXPECT_EQ(0, start->IsKeepingLoadedHolder());
  scanner->status = 2;
  start->PollHolder();
  EXPECT_EQ(1, sheet->GetCurrentPage());
  sheet->DestroyWindow();
}

TEST_F(SheetFlow, AnApsCartridgeSkipsTheFilmTypePageWithTheDetectedType) {
  ASSERT_NE(nullptr, scanner);
  auto sheet = MakeSheet();
  auto* start = static_cast<CEasyStartPage*>(sheet->GetPage(0));
  sheet->GetContext().m_filmType = kFilmColourNegative;
  scanner->status = 4;
  scanner->detected = kFilmMonoNegative;
  start->PollHolder();
  EXPECT_EQ(2, sheet->GetCurrentPage());
  EXPECT_EQ(2, ShownPage(*sheet));
  EXPECT_EQ(kFormatAps, sheet->GetContext().m_filmFormat);
  EXPECT_EQ(kFilmMonoNegative, sheet->GetContext().m_filmType);
  sheet->DestroyWindow();
}

TEST_F(SheetFlow, TheFirstPageShownFollowsTheHolderLoadedAtStart) {
  ASSERT_NE(nullptr, scanner);
  struct Case {
    int32_t status;
    int page;
    FilmFormatCode format;
  };
  for (const Case& c : {Case{0, 0, kFormat35mm}, Case{1, 1, kFormat35mm}, Case{2, 1, kFormat35mm},
                        Case{4, 2, kFormatAps}, Case{3, 1, kFormat35mm}}) {
    SCOPED_TRACE("holder status " + std::to_string(c.status));
    scanner->status = c.status;
    scanner->detected = kFilmColourPositive;
    CTestSheet sheet;
    ASSERT_TRUE(sheet.Create(IDD_EASY_SHEET, nullptr));
    EXPECT_EQ(c.page, sheet.GetCurrentPage());
    EXPECT_EQ(c.page, ShownPage(sheet));
    EXPECT_EQ(c.format, sheet.GetContext().m_filmFormat);
    if (c.status == 4) {
      EXPECT_EQ(kFilmColourPositive, sheet.GetContext().m_filmType);
    }
    if (c.page == 1) {
      EXPECT_EQ(0, static_cast<CEasyFilmTypePage*>(sheet.GetPage(1))->CheckedPosition())
          << "the context's 'CNeg' is checked";
    }
    EXPECT_EQ(CString(C5521EasySheet::kCaption), sheet.GetWindowText());
    EXPECT_NE(0, sheet.SendMessage(WM_GETICON, ICON_BIG, 0)) << "the program's icon";
    EXPECT_EQ(DWORD(WS_SYSMENU), DWORD(::GetWindowLongA(sheet.m_hWnd, GWL_STYLE)) & ~DWORD(WS_VISIBLE | WS_CLIPSIBLINGS));
    sheet.DestroyWindow();
  }
}

// The "Setting up" window as the tests see it: it counts its runs and the
// scanner is set up afterwards.
int g_settingUpRuns = 0;
tvx::fakelib::FakeState* g_fakeState = nullptr;
void CountingSettingUp(CWnd*) {
  ++g_settingUpRuns;
  g_fakeState->state.otherwise.result = 0;
}

TEST_F(SheetFlow, AScannerThatNeedsSettingUpGetsItBeforeHoldersAndFinalScans) {
  ASSERT_NE(nullptr, scanner);
  g_settingUpRuns = 0;
  g_fakeState = &fake.State();
  SetSettingUpRunner(&CountingSettingUp);
  auto sheet = MakeSheet();

  // The start page: set-up first, and the holder on a later tick.
  scanner->status = 1;
  fake.State().state.otherwise.result = TVX_SETUP_NEEDED;
  auto* start = static_cast<CEasyStartPage*>(sheet->GetPage(0));
  start->PollHolder();
  EXPECT_EQ(1, g_settingUpRuns);
  EXPECT_EQ(0, sheet->GetCurrentPage());
  start->PollHolder();
  EXPECT_EQ(1, sheet->GetCurrentPage());

  // NEXT on the output page: set-up instead of the output, and the flow
  // goes back to the page of the holder found, as after any failed check.
  sheet->SetCurrentPage(4);
  sheet->ShowCurrentPage();
  fake.State().state.otherwise.result = TVX_SETUP_NEEDED;
  sheet->SendMessage(WM_COMMAND, ID_EASY_NEXT_PAGE, 0);
  EXPECT_EQ(2, g_settingUpRuns);
  EXPECT_EQ(0, sheet->outputs);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(1, sheet->GetCurrentPage());
  SetSettingUpRunner(nullptr);
  sheet->DestroyWindow();
}

TEST_F(SheetFlow, TheBatchDisablesAndEnablesTheWizard) {
  ASSERT_NE(nullptr, scanner);
  auto sheet = MakeSheet();
  sheet->SendMessage(WM_COMMAND, ID_EASY_UI_DISABLE, 0);
  EXPECT_FALSE(sheet->IsWindowEnabled());
  sheet->SendMessage(WM_COMMAND, ID_EASY_UI_ENABLE, 0);
  EXPECT_TRUE(sheet->IsWindowEnabled());
  sheet->DestroyWindow();
}

TEST_F(SheetFlow, TheWizardComesUpInTheMiddleOfTheScreen) {
  ASSERT_NE(nullptr, scanner);
  auto sheet = MakeSheet();
  CRect window;
  sheet->GetWindowRect(&window);
  MONITORINFO monitor = {sizeof monitor, {}, {}, 0};
  ASSERT_TRUE(::GetMonitorInfoA(::MonitorFromWindow(sheet->m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor));
  const CRect area = monitor.rcWork;
  EXPECT_GT(window.Width(), 400) << "the size of its pages";
  EXPECT_NEAR((area.left + area.right) / 2, (window.left + window.right) / 2, 1);
  EXPECT_NEAR((area.top + area.bottom) / 2, (window.top + window.bottom) / 2, 1);
  sheet->DestroyWindow();
}

TEST_F(SheetFlow, TheContextSwitchesReachThePreferenceWords) {
  ASSERT_NE(nullptr, scanner);
  auto sheet = MakeSheet();
  CEasyWizardContext& context = sheet->GetContext();
  context.m_kap = 1;
  context.m_pyx = 0;
  context.m_zel = 1;
  context.m_vex = 1;
  context.m_autoCorrection = 0x80000000u;
  CPreferences& words = easy::GetPreferences();
  for (int word : {4, 5, 9, 10, 11, 16, 18, 21, 88}) words.Word(word) = 7;
  sheet->ApplyContextToPreferences();
  for (int word : {1, 3, 13, 19}) EXPECT_EQ(1, words.Word(word)) << "word " << word;
  for (int word : {4, 5, 9, 10, 11, 16, 18, 21, 88}) EXPECT_EQ(0, words.Word(word)) << "word " << word;
  EXPECT_EQ(1, words.Word(6));
  EXPECT_EQ(0, words.Word(7));
  EXPECT_EQ(1, words.Word(8));
  EXPECT_EQ(int32_t(0x80000000u), words.Word(12));
  EXPECT_EQ(1, words.Word(17));
  sheet->DestroyWindow();
}

// While the scanner reports itself busy (a scan of another program, or one
// still finishing), the start page's holder check reads the state once and
// answers: the wizard on the user-interface thread never waits for it.
TEST(WizardWithABusyScanner, TheStartPagesHolderCheckAnswersAtOnce) {
  EasyGlobals globals;
  TestHome home;
  FakeScannerLibrary fake;
  RecordingMessageSink boxes;
  UseProgramRegistryKey();
  ASSERT_NE(nullptr, OpenEasyScanner());
  struct Close {
    ~Close() { DeleteScannersAndUnloadLibrary(); }
  } close;
  fake.IdleState().holderState = 0;
  CTestSheet sheet;
  ASSERT_TRUE(sheet.Create(IDD_EASY_SHEET, nullptr));
  ASSERT_EQ(kStartPage, sheet.GetCurrentPage());
  fake.IdleState().deviceState = TVX_STATE_BUSY;
  const int statesBefore = fake.CountCalls(tvx::fakelib::Call::GetState);
  const DWORD start = GetTickCount();
  sheet.GetPage(kStartPage)->SendMessage(WM_TIMER, CEasyStartPage::kPollTimer, 0);
  const DWORD elapsed = GetTickCount() - start;
  EXPECT_LT(elapsed, 500u);
  // The set-up question and the holder state: one read each.
  EXPECT_EQ(2, fake.CountCalls(tvx::fakelib::Call::GetState) - statesBefore);
  EXPECT_EQ(kStartPage, sheet.GetCurrentPage());
  // A strip put in while it is still busy moves the wizard on.
  fake.IdleState().holderState = 2;
  sheet.GetPage(kStartPage)->SendMessage(WM_TIMER, CEasyStartPage::kPollTimer, 0);
  EXPECT_EQ(kFilmTypePage, sheet.GetCurrentPage());
  sheet.DestroyWindow();
}

}  // namespace
