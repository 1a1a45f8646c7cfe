// The index window on the simulated scanner's strip holder: selection,
// reversing, fitting, the keyboard, and saving the index (the missing
// thumbnails first, the file replaced only by a complete one).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "CMemFile.h"
#include "Dib.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "IndexPage.h"
#include "IndexTestWorld.h"
#include "MainWindowTestSupport.h"
#include "MessagePump.h"
#include "Preferences.h"
#include "QS_Varo88_2_res.h"
#include "QSDlog.h"

namespace {

// Control ids inside the index window. Both buttons hold a check state that the tests read back
// through Checked.
constexpr int kReverse = 2416;
constexpr int kFit = 2417;
// A string-table id and not a control: the save tests turn it into text with LoadedText, so they
// hold no wording of their own.
constexpr int kFileNotCreated = 9096;

// What the index window asked of the main window.
struct RecordingHost : CIndexPageHost {
  void ShowFrameOnVisiblePage(int index) override { shown.push_back(index); }
  void PrescanAndShowFrame(int index) override { prescanned.push_back(index); }
  void ResetVisiblePage() override { ++pageResets; }
  void ResetForNewFilm() override { ++filmResets; }
  // The count goes up before the hook runs. With no hook set the scan is counted but delivers no
  // thumbnails, which is how a scan that leaves frames missing is played.
  void RunIndexScan() override {
    ++indexScans;
    if (onIndexScan) onIndexScan();
  }
  void SendFrameChanged() override { ++frameChanged; }
  // Stays at -1 until a test sets scanFrame, which has to happen before it calls
  // OnIndexScanProgress.
  int IndexScanFrame() override { return scanFrame; }

  std::vector<int> shown, prescanned;
  int pageResets = 0, filmResets = 0, indexScans = 0, frameChanged = 0, scanFrame = -1;
  std::function<void()> onIndexScan;
};

// Serves this thread's messages as the program's loops do (the windows'
// pre-translation first).
void Pump(DWORD milliseconds) {
  ui::ServeMessagesFor(milliseconds, [](MSG& msg) { return AfxPreTranslateMessage(&msg) != FALSE; });
}

// Counts the regular files directly in the folder, without subfolders or what they hold. The save
// tests compare the count before and after a save, so a temporary file left behind shows up as one
// more.
int FilesIn(const std::string& folder) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

// Each test gets its own six-frame world, a host that records what the page asks for, and a real
// index page without an owner window. The page's windows live on the test thread, so posted
// messages are handled only while Pump or a modal dialog runs.
class IndexWindow : public testing::Test {
protected:
  void SetUp() override {
    // Skipping here ends SetUp before the page is made. TearDown still runs, and resetting the
    // empty pointer does nothing.
    if (!world.Ready()) GTEST_SKIP() << world.NotReadyReason();
    // The host is registered before the page exists, so requests made while the page is being
    // built already reach the recorder.
    SetIndexPageHost(&host);
    // The fit state is shared by the whole process and taken up by a newly made page, so it is
    // cleared here and again in TearDown to keep one test from changing the next.
    IndexFitToWindowState = 0;
    page = std::make_unique<CQSIndexPage>();
    ASSERT_TRUE(page->CreateWindowFor(nullptr));
    page->SetWindowPos(nullptr, 40, 40, 700, 260, SWP_NOZORDER | SWP_NOACTIVATE);
    page->ShowWindow(SW_SHOW);
    Pump(50);
  }
  void TearDown() override {
    // The page goes while its host is still registered, so calls made during its destruction find
    // one. Only then is the pointer to the host member withdrawn.
    page.reset();
    SetIndexPageHost(nullptr);
    IndexFitToWindowState = 0;
  }
  HWND Window() const { return page->m_hWnd; }
  HWND Item(int id) const { return GetDlgItem(page->m_hWnd, id); }
  bool Checked(int id) const { return IsDlgButtonChecked(page->m_hWnd, id) == BST_CHECKED; }
  // BM_CLICK has been handled, with the button's notification to its parent, when SendMessageA
  // returns. The short pump then serves whatever that handling posted.
  void Press(int id) {
    SendMessageA(Item(id), BM_CLICK, 0, 0);
    Pump(20);
  }
  // Reads the captions in the gallery's present order, so two calls can be compared to see whether
  // the items moved.
  std::vector<std::string> Captions() {
    std::vector<std::string> captions;
    for (int i = 0; i < page->GetThumbnailCount(); ++i) {
      CString caption;
      page->Gallery().GetItemCaption(i, caption);
      captions.push_back(caption.c_str());
    }
    return captions;
  }
  // Runs the save on this thread while the script answers its dialogs.
  void SaveWith(const std::function<void(HWND fileDialog)>& answer, bool* dialogSeen = nullptr,
                DWORD waitMs = 10000) {
    // Taken before the driver starts: inside the lambda the same call would give the driver's
    // thread, while the file dialog opens on this one.
    const DWORD thread = GetCurrentThreadId();
    Driver driver([&] {
      HWND dialog = ui::WaitForFileDialog(thread, waitMs);
      // Stored before the script runs, and stored as false when the wait runs out, so a caller can
      // tell that no dialog came.
      if (dialogSeen) *dialogSeen = dialog != nullptr;
      if (dialog) answer(dialog);
    });
    // Blocks in the modal file dialog, so the answer has to come from the driver's thread.
    page->SaveIndexAs(9144);
  }

  // Declared first and so destroyed last: the page and the host are gone before the scanner world
  // is taken down.
  IndexTestWorld world{6};
  RecordingHost host;
  std::unique_ptr<CQSIndexPage> page;
};

TEST_F(IndexWindow, SelectFrameTakesFrameZeroForAnIndexOutsideTheList) {
  // Five frames make 4 the last usable index. Asked for 4 the page keeps 4, while 5 (one past the
  // end), 7 and -1 all become 0. The valid 2 follows a fallback, so the selected count of 1 also
  // shows that a new selection replaces the old one.
  RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 5);
  page->ReloadIndex();
  ASSERT_EQ(5, page->GetThumbnailCount());
  struct Case {
    int asked, used;
  };
  for (const Case c : {Case{7, 0}, Case{4, 4}, Case{5, 0}, Case{-1, 0}, Case{2, 2}}) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(c.used, page->SelectFrame(c.asked));
    EXPECT_EQ(1, page->GetSelectedCount());
    EXPECT_TRUE(page->IsFrameSelected(c.used));
    EXPECT_EQ(c.used, GetCurrentFrameIndex());
  }
}

TEST_F(IndexWindow, ReversingTwiceRestoresTheOrderAndTheButtonNeedsThumbnails) {
  const std::vector<std::string> natural = Captions();
  ASSERT_EQ(6u, natural.size());
  ASSERT_TRUE(IsWindowEnabled(Item(kReverse)));
  // Kept as the frame's identity. In a list of six the frame at index 0 moves to 6 - 1 - 0 = 5
  // when reversed, and is looked for there after the first press and at 0 again after the second.
  const int32_t firstNumber = GetFilmFrame(kFormat35mm, 0)->GetFrameNumber();

  Press(kReverse);
  EXPECT_TRUE(Checked(kReverse));
  EXPECT_TRUE(IsFrameListReversed(kFormat35mm));
  const std::vector<std::string> reversed = Captions();
  EXPECT_EQ(std::vector<std::string>(natural.rbegin(), natural.rend()), reversed);
  // The gallery's item i is still the list's frame i.
  EXPECT_EQ(firstNumber, GetFilmFrame(kFormat35mm, 5)->GetFrameNumber());

  Press(kReverse);
  EXPECT_FALSE(Checked(kReverse));
  EXPECT_FALSE(IsFrameListReversed(kFormat35mm));
  EXPECT_EQ(natural, Captions());
  EXPECT_EQ(firstNumber, GetFilmFrame(kFormat35mm, 0)->GetFrameNumber());
  EXPECT_EQ(2u, host.shown.size());  // the visible tab follows each time

  // A frame count of 0 empties the list. The button must go grey once the page has reloaded, since
  // there is nothing to reverse.
  RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 0);
  page->ReloadIndex();
  EXPECT_FALSE(IsWindowEnabled(Item(kReverse)));
}

TEST_F(IndexWindow, RestoringTheNaturalOrderUndoesAReversal) {
  const std::vector<std::string> natural = Captions();
  Press(kReverse);
  // Called directly and not through the button, so the button's check mark has to be brought back
  // in step by the page itself.
  page->RestoreNaturalOrder();
  EXPECT_FALSE(IsFrameListReversed(kFormat35mm));
  EXPECT_FALSE(Checked(kReverse));
  EXPECT_EQ(natural, Captions());
}

// The main window's frame commands (turns, flips, the orientation reset)
// change the frames the gallery has selected, which it reads through these
// (the commands themselves: MainWindowOptions.FrameCommandsChangeTheSelectedFramesOnly).
TEST_F(IndexWindow, TheGallerysSelectionIsWhatTheMainWindowsFrameCommandsChange) {
  // SelectFrame leaves frame 1 as the sole selection and SetItemSelected adds frame 3 to it, which
  // gives the expected count of 2.
  page->SelectFrame(1);
  page->Gallery().SetItemSelected(3, TRUE);
  // The queries go through the base class, so they take the route open to a caller that knows no
  // more than the CIndexWindow interface.
  CIndexWindow& window = *page;
  EXPECT_EQ(6, window.GetThumbnailCount());
  EXPECT_EQ(2, window.GetSelectedCount());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(i == 1 || i == 3, window.IsThumbnailSelected(i)) << i;
}

TEST_F(IndexWindow, SelectingInTheGalleryMovesTheCurrentFrameAndTheVisibleTab) {
  CGalleryCtrl& gallery = page->Gallery();
  const CRect third = gallery.CellRect(2);
  ui::ClickAt(gallery.m_hWnd, third.CenterPoint().x, third.CenterPoint().y);
  Pump(50);
  EXPECT_EQ(2, GetCurrentFrameIndex());
  ASSERT_FALSE(host.shown.empty());
  EXPECT_EQ(2, host.shown.back());

  // Sent as a finished double click, so the result does not hang on the system's double-click time
  // or on the click made before.
  SendMessageA(gallery.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(third.CenterPoint().x, third.CenterPoint().y));
  Pump(20);
  EXPECT_EQ(std::vector<int>{2}, host.prescanned);
  // A double click beside every item prescans nothing.
  const CRect client = [&] {
    CRect r;
    gallery.GetClientRect(&r);
    return r;
  }();
  // Three pixels inside the lower right corner of the client area, where no item lies. The count
  // of prescans must therefore stay at the 1 from the double click above.
  SendMessageA(gallery.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(client.right - 3, client.bottom - 3));
  Pump(20);
  EXPECT_EQ(1u, host.prescanned.size());
}

TEST_F(IndexWindow, SelectAllSelectsEveryFrameAfterTellingTheMainWindow) {
  // Frame 3 is made current first so that the move to frame 0 by the command can be seen. The one
  // frame-changed call expected below belongs to the command, as SelectFrame must add none.
  page->SelectFrame(3);
  EXPECT_TRUE(page->HandleCommand(kCmdSelectAll));
  EXPECT_EQ(6, page->GetSelectedCount());
  EXPECT_EQ(0, GetCurrentFrameIndex());
  EXPECT_EQ(1, host.frameChanged);
}

// Ctrl+Shift+R puts the visible page's view back, keeps the frames and
// tells the main window that the frame changed; Delete goes to the edit
// that has the focus as its own key.
TEST_F(IndexWindow, ResetAndDeleteCommandsReachThePageAndTheFocusedEdit) {
  SendMessageA(Window(), WM_COMMAND, kCmdRebuildFrameList, 0);
  EXPECT_EQ(1, host.pageResets);
  EXPECT_EQ(1, host.frameChanged);
  EXPECT_EQ(6, GetFrameCount(kFormat35mm));

  // The edit is a window of its own outside the index page, made on this thread because SetFocus
  // works only for windows of the calling thread's input queue.
  HWND edit = CreateWindowExA(0, "EDIT", "123", WS_POPUP | WS_VISIBLE, 40, 320, 120, 24, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(nullptr, edit);
  SetFocus(edit);
  // Puts the caret before the first character with nothing selected, so a Delete key takes away
  // the 1 and "123" becomes "23".
  SendMessageA(edit, EM_SETSEL, 0, 0);
  SendMessageA(Window(), WM_COMMAND, kCmdDelete, 0);
  EXPECT_EQ("23", ui::WindowText(edit));
  DestroyWindow(edit);
}

TEST_F(IndexWindow, EnterEscapeAndCloseNeverEndTheWindow) {
  HWND gallery = page->Gallery().m_hWnd;
  for (HWND target : {gallery, Window()}) {
    for (UINT key : {VK_RETURN, VK_ESCAPE}) {
      // Posted and not sent, so the keys pass through the pre-translation in Pump, where a dialog
      // would turn Enter and Escape into its OK and Cancel commands.
      PostMessageA(target, WM_KEYDOWN, key, 0);
      PostMessageA(target, WM_KEYUP, key, 0);
      Pump(30);
      EXPECT_TRUE(IsWindow(Window()));
      EXPECT_TRUE(IsWindowVisible(Window())) << key;
    }
  }
  // Closing hides the window but keeps it alive. This comes last because the key checks above need
  // it visible.
  SendMessageA(Window(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(Window()));
  EXPECT_FALSE(IsWindowVisible(Window()));
}

TEST_F(IndexWindow, TheFitStateSurvivesTheWindowBeingMadeAgain) {
  for (const bool fit : {true, false}) {
    SCOPED_TRACE(fit);
    // Pressed when the state differs. The first round starts unfitted and presses to turn fitting
    // on; the second starts with the fitted page made by the first and presses to turn it off.
    if (Checked(kFit) != fit) Press(kFit);
    EXPECT_EQ(fit ? 1 : 0, page->Gallery().m_autoCellSize);
    EXPECT_TRUE(page->PrepareClose());
    // The new object is built before the assignment destroys the old one, but its window is made
    // in the next step, when the old page is gone.
    page = std::make_unique<CQSIndexPage>();
    ASSERT_TRUE(page->CreateWindowFor(nullptr));
    EXPECT_EQ(fit, Checked(kFit));
    EXPECT_EQ(fit ? 1 : 0, page->Gallery().m_autoCellSize);
    if (!fit) {
      // Without fitting the cells have their fixed width of 120, which shows that the earlier
      // fitted size was not carried over.
      EXPECT_EQ(120, page->Gallery().m_cell.Width());
    }
  }
}

TEST_F(IndexWindow, TheWindowKeepsItsMinimumTrackingSize) {
  // Zeroed, so the sizes checked below have to be filled in by the window's own handling of the
  // message.
  MINMAXINFO info{};
  SendMessageA(Window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(128, info.ptMinTrackSize.x);
  EXPECT_EQ(74, info.ptMinTrackSize.y);
}

TEST_F(IndexWindow, SavingWithAMissingThumbnailRunsTheIndexScanFirst) {
  world.StoreThumbnails(0, 5);  // frame 5 has none
  // Plays a scan that succeeds: it supplies the one thumbnail that was missing, so the save can go
  // on to its file dialog.
  host.onIndexScan = [&] { world.StoreThumbnails(5, 1); };
  const std::string target = world.home.Path("sheet.bmp");
  SaveWith([&](HWND dialog) {
    EXPECT_EQ(1, host.indexScans);  // before the dialog opened
    ui::SetFileDialogName(dialog, target);
    ui::ConfirmFileDialog(dialog);
  });
  EXPECT_EQ(1, host.indexScans);
  const Bytes expected = IndexSheetBytes("BMP", 6);
  // Guards the comparison below: two empty results would be equal as well.
  ASSERT_GT(expected.size(), 1000u);
  EXPECT_EQ(expected, ReadFileBytes(target));
  EXPECT_TRUE(world.boxes.Texts().empty());
}

TEST_F(IndexWindow, ThumbnailsStillMissingAfterTheIndexScanSaveNothing) {
  world.StoreThumbnails(0, 3);
  // Starts as true, so the false expected below must have been written by the driver.
  bool dialogSeen = true;
  // No hook is set, so frames 3 to 5 are still missing after the scan. The wait is cut to 1500 ms
  // because it is expected to run out, and the script cancels a dialog that opens all the same, so
  // that the save cannot block the test.
  SaveWith([](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); }, &dialogSeen, 1500);
  EXPECT_EQ(1, host.indexScans);
  EXPECT_FALSE(dialogSeen);
}

TEST_F(IndexWindow, SavingOverALongerFileLeavesNoneOfItsBytes) {
  world.StoreThumbnails(0, 6);
  const std::string target = world.home.Path("old.JPG");
  const std::vector<uint8_t> expected = IndexSheetBytes("JPG", 6);
  ASSERT_GT(expected.size(), 1000u);
  // Three times the length of the new file and filled with one byte value: overwriting without
  // shortening the file would leave two thirds of it behind and fail the comparison.
  WriteFileBytes(target, Bytes(expected.size() * 3, 0xAB));
  // Counted after the old file is written, so the target is in both counts and a difference means
  // an extra or a lost file.
  const int filesBefore = FilesIn(world.home.Folder());
  SaveWith([&](HWND dialog) {
    ui::ChooseFileDialogType(dialog, 1);  // "JPEG file (*.JPG)"
    ui::SetFileDialogName(dialog, target);
    ui::ConfirmFileDialog(dialog);
    // The system asks before replacing it.
    ui::MessageBoxQuery query;
    if (HWND box = ui::WaitForMessageBox(query, 5000)) ui::AnswerMessageBox(box, IDYES);
  });
  EXPECT_EQ(expected, ReadFileBytes(target));
  EXPECT_EQ(filesBefore, FilesIn(world.home.Folder()));  // no temporary file is left
}

TEST_F(IndexWindow, AFailedSaveShowsItsMessageAndLeavesTheOldFile) {
  world.StoreThumbnails(0, 6);
  const std::string target = world.home.Path("kept.bmp");
  const Bytes old(5000, 0x5A);
  WriteFileBytes(target, old);
  const int filesBefore = FilesIn(world.home.Folder());
  // Nothing to write: the writer reports a failure.
  EXPECT_FALSE(page->WriteIndexFile(target.c_str(), 0));
  EXPECT_EQ(old, ReadFileBytes(target));
  EXPECT_EQ(filesBefore, FilesIn(world.home.Folder()));
  // A folder that does not exist: the file cannot be made.
  const std::string nowhere = world.home.Path("missing\\sheet.bmp");
  EXPECT_FALSE(page->WriteIndexFile(nowhere.c_str(), 6));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(nowhere.c_str()));
  // Two failed saves, one box each, both with the same text: a second box for either failure would
  // break this too.
  EXPECT_EQ(std::vector<std::string>(2, LoadedText(kFileNotCreated)), world.boxes.Texts());
}

TEST_F(IndexWindow, ScreenshotAfterAnIndexScan) {
  world.StoreThumbnails(0, 6);
  for (int i = 0; i < 6; ++i) {
    CDib thumbnail;
    EXPECT_EQ(1, LoadIndexThumbnail(kFormat35mm, i, thumbnail, TRUE)) << i;
  }
  // SWP_NOMOVE makes the two zeros count for nothing; the window stays in place and grows from 260
  // to 340 in height.
  page->SetWindowPos(nullptr, 0, 0, 700, 340, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  page->ReloadIndex();
  host.scanFrame = 5;
  page->OnIndexScanProgress();  // the last frame scrolled into view and drawn
  Pump(100);
  ScreenshotWithLayoutCheck(Window(), "index_window");
}

}  // namespace

namespace {

// The index window as the main window makes and drives it.
class IndexWindowOfTheMainWindow : public testing::Test {
protected:
  void SetUp() override {
    if (!world.Ready()) GTEST_SKIP() << world.NotReadyReason();
    // Lets the main window make the real index page, while the hidden tabs get plain pages.
    // TearDown takes both settings back, also after a skip, because they outlast the test.
    SetIndexWindowFactory(&MakeQSIndexPage);
    UsePlainPagesOnHiddenTabs();
  }
  void TearDown() override {
    SetIndexWindowFactory(nullptr);
    UseRealPages();
  }

  IndexTestWorld world{6};
};

TEST_F(IndexWindowOfTheMainWindow, SelectAllGoesToTheVisibleIndexWindowAndItsPlaceIsKept) {
  // Marks the stored place as not valid, so the 1 read after the dialog has ended must have been
  // written during this run.
  GetPreferences().Word(WindowRectValidWord(kWindowIndex)) = 0;
  CQSDlog dialog;
  RECT shown{};
  Driver driver([&] {
    HWND main = FindMainWindow();
    ASSERT_NE(nullptr, main);
    ui::WindowQuery indexQuery;
    indexQuery.caption = "Index";
    HWND index = ui::WaitForTopWindow(indexQuery);
    EXPECT_NE(nullptr, index);
    if (index) {
      // GW_OWNER gives the owner of a popup and not a parent, so a child window would not pass.
      EXPECT_EQ(main, GetWindow(index, GW_OWNER));  // a popup owned by the main window
      GetWindowRect(index, &shown);
      // The cast holds because the factory set in SetUp makes a CQSIndexPage.
      auto* page = static_cast<CQSIndexPage*>(GetMainWindow()->IndexWindow());
      EXPECT_EQ(GetFrameCount(kFormat35mm), page->GetThumbnailCount());
      EXPECT_EQ(1, page->GetSelectedCount());
      // Sent to the main window and not to the index window: the test is about the command being
      // handed on. The selection grows from the one frame to the whole list.
      SendMessageA(main, WM_COMMAND, kCmdSelectAll, 0);
      EXPECT_EQ(page->GetThumbnailCount(), page->GetSelectedCount());
    }
    // Posted, so the driver does not wait for the closing. It ends DoModal below, after which the
    // stored place is compared with the rectangle noted while the window was open.
    PostMessageA(main, WM_CLOSE, 0, 0);
  });
  dialog.DoModal();
  EXPECT_EQ(1, GetPreferences().Word(WindowRectValidWord(kWindowIndex)));
  const RECT kept = ReadWindowRect(GetPreferences(), kWindowIndex);
  EXPECT_EQ(shown.left, kept.left);
  EXPECT_EQ(shown.bottom, kept.bottom);
}

}  // namespace
