// The Save dialog of final scans (compression, numbering, start number)
// and the dialogs that write files: the export through the plug-ins and
// the index images.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "BatchQueue.h"
#include "CMemFile.h"
#include "ExportProgressDlgs.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FixtureRecord.h"
#include "ImageData.h"
#include "IndexTestWorld.h"
#include "JpegOutDialog.h"
#include "MainWindowTestSupport.h"
#include "Preferences.h"
#include "ProcAddress.h"
#include "ScannerDiscovery.h"
#include "Scanner.h"

namespace {

using tvx::exporters::FixtureCall;

using Control = CJpegOutDialog::Control;
constexpr int kCompressionLabel = Control::kCompressionLabel, kRadioLow = Control::kRadioLow,
              kRadioMedium = Control::kRadioMedium, kRadioHigh = Control::kRadioHigh,
              kNumbering = Control::kNumbering, kNumberLabel = Control::kNumberLabel,
              kNumberEdit = Control::kNumberEdit;
constexpr int kProgressStatus = 2026;

// Pairs of a description and its patterns, closed by a double bar. The position of a pair is the
// index the tests choose by: 0 is TIFF, 1 is JPEG.
constexpr char kTiffAndJpeg[] =
    "TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF|JPEG (*.JPG;*.JPEG;*.JPE)|*.JPG;*.JPEG;*.JPE||";

bool Checked(HWND control) { return SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// One JPEG pattern is enough, in upper, lower or mixed case; an empty or null pattern counts as
// not JPEG.
TEST(SaveDialogFilter, CompressionIsOfferedForJpegPatternsOnly) {
  struct Case {
    const char* pattern;
    bool jpeg;
  };
  for (const Case c : {Case{"*.TIF;*.TIFF", false}, Case{"*.JPG", true}, Case{"*.jpe", true},
                       Case{"*.Jpeg", true}, Case{"*.BMP", false}, Case{"", false}, Case{nullptr, false}}) {
    EXPECT_EQ(c.jpeg, FilterPatternIsJpeg(c.pattern)) << (c.pattern ? c.pattern : "(null)");
  }
}

// Runs the save dialog on the test thread while a Driver works its windows. Each test starts with
// one queued scan, the state in which the user may choose the numbering freely.
class SaveDialog : public testing::Test {
protected:
  void SetUp() override {
    if (!world.Ready()) GTEST_SKIP() << world.NotReadyReason();
    CreateBatchQueue();
    QueueScans(1);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when the queue may not have been made. The film
    // selection is put back because the numbering test switches to the slide feeder.
    if (GetBatchQueue()) GetBatchQueue()->m_entries.clear();
    SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
  }
  // The dialog's numbering depends on how many scans wait, so default entries are enough.
  static void QueueScans(int count) {
    auto& entries = GetBatchQueue()->m_entries;
    entries.clear();
    for (int i = 0; i < count; ++i) entries.push_back(std::make_unique<CBatchEntry>());
  }
  // Opens the dialog on this thread; the script looks at it (the file
  // dialog and the part of ours) and ends it unless it did.
  int Run(int32_t& quality, const std::function<void(HWND dialog, HWND ours)>& script) {
    // Taken here because the file dialog belongs to the thread that calls DoModal, and the driver
    // needs that thread to find it.
    const DWORD thread = GetCurrentThreadId();
    CJpegOutDialog dialog(&quality, "TIF", world.home.Path("Image").c_str(), OFN_EXPLORER | OFN_HIDEREADONLY,
                          kTiffAndJpeg, nullptr);
    Driver driver([&] {
      HWND files = ui::WaitForFileDialog(thread);
      // A failed ASSERT leaves only the driver's function, not the test.
      ASSERT_NE(nullptr, files);
      // Our controls sit in a child dialog inside the file dialog. GetDlgItem looks at direct
      // children only, so the script gets the parent of one of our radio buttons to search in.
      HWND ours = GetParent(ui::FindControl(files, kRadioLow));
      script(files, ours);
      // Ends a dialog the script left open. The message is posted, so the driver does not wait for
      // a dialog that is closing.
      if (IsWindow(files)) PostMessageA(files, WM_COMMAND, IDCANCEL, 0);
    });
    return dialog.DoModal();
  }

  IndexTestWorld world{6};
};

TEST_F(SaveDialog, TheCompressionShownFollowsTheQualityWord) {
  struct Case {
    int32_t quality;
    int radio;
  };
  // 88 is high, 92 medium and 98 low compression; 100 is none of the three and shows as medium.
  for (const Case c : {Case{100, kRadioMedium}, Case{92, kRadioMedium}, Case{88, kRadioHigh}, Case{98, kRadioLow}}) {
    SCOPED_TRACE(c.quality);
    int32_t quality = c.quality;
    Run(quality, [&](HWND, HWND ours) {
      for (int radio : {kRadioLow, kRadioMedium, kRadioHigh})
        EXPECT_EQ(radio == c.radio, Checked(GetDlgItem(ours, radio))) << radio;
    });
    EXPECT_EQ(c.quality, quality);  // no click, no change
  }
  int32_t quality = 100;
  // Run ends this dialog with Cancel, and still the word goes from 100 to 88: the choice of
  // compression does not depend on OK.
  Run(quality, [](HWND files, HWND ours) {
    ui::ChooseFileDialogType(files, 1);  // JPEG: the compression can be chosen
    // The controls follow the file type with a delay, and a disabled button would take no click.
    ui::WaitFor([&] { return IsWindowEnabled(GetDlgItem(ours, kRadioHigh)) != FALSE; });
    EXPECT_TRUE(ui::Click(GetDlgItem(ours, kRadioHigh)));
    ui::WaitFor([&] { return Checked(GetDlgItem(ours, kRadioHigh)); });
  });
  EXPECT_EQ(88, quality);
}

TEST_F(SaveDialog, TheFileTypeSwitchesTheCompressionControls) {
  int32_t quality = 92;
  Run(quality, [](HWND files, HWND ours) {
    // Gives 1 when the label and the three radios are enabled, 0 when none is and -1 for a
    // mixture, so a half-switched state satisfies neither wait below.
    auto enabled = [&] {
      bool all = true, none = true;
      for (int id : {kCompressionLabel, kRadioLow, kRadioMedium, kRadioHigh}) {
        const bool on = IsWindowEnabled(GetDlgItem(ours, id)) != FALSE;
        all = all && on;
        none = none && !on;
      }
      return all ? 1 : none ? 0 : -1;
    };
    EXPECT_EQ(0, enabled());  // the TIFF item comes first
    ASSERT_TRUE(ui::ChooseFileDialogType(files, 1));
    EXPECT_TRUE(ui::WaitFor([&] { return enabled() == 1; }));
    ASSERT_TRUE(ui::ChooseFileDialogType(files, 0));
    EXPECT_TRUE(ui::WaitFor([&] { return enabled() == 0; }));
  });
}

TEST_F(SaveDialog, NumberingIsForcedForSeveralScansAndTheSlideFeeder) {
  struct Case {
    int queued;
    FilmFormatCode format;
    BOOL remembered;
    bool checked, enabled;
  };
  // The box can be changed only with exactly one scan queued and no slide feeder, and then shows
  // the remembered choice. An empty queue is treated like several scans: ticked and locked.
  const Case cases[] = {
      {1, kFormat35mm, FALSE, false, true},        {1, kFormat35mm, TRUE, true, true},
      {2, kFormat35mm, FALSE, true, false},        {0, kFormat35mm, FALSE, true, false},
      {1, kFormatSlideFeeder, FALSE, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.queued << " queued, remembered " << c.remembered);
    QueueScans(c.queued);
    SetCurrentFilmSelection(c.format, 1, kFilmColourNegative);
    GetCurrentScanner()->SetAddNumber(c.remembered);
    int32_t quality = 92;
    Run(quality, [&](HWND, HWND ours) {
      EXPECT_EQ(c.checked, Checked(GetDlgItem(ours, kNumbering)));
      EXPECT_EQ(c.enabled, IsWindowEnabled(GetDlgItem(ours, kNumbering)) != FALSE);
      // The number and its label follow the tick, not whether the box can be changed: with two
      // scans queued the box is locked but the start number is open.
      EXPECT_EQ(c.checked, IsWindowEnabled(GetDlgItem(ours, kNumberEdit)) != FALSE);
      EXPECT_EQ(c.checked, IsWindowEnabled(GetDlgItem(ours, kNumberLabel)) != FALSE);
    });
  }
}

TEST_F(SaveDialog, TheStartNumberStaysWithinFourDigits) {
  CScanner* scanner = GetCurrentScanner();
  scanner->SetAddNumber(TRUE);
  struct Case {
    int32_t remembered;
    const char* shown;
    int32_t after;
  };
  // 10000 has five digits and starts over at 0, while 9999 is the largest number kept. The
  // scanner's own number is checked afterwards too, although Run cancels the dialog.
  for (const Case c : {Case{10000, "0", 0}, Case{37, "37", 37}, Case{9999, "9999", 9999}}) {
    SCOPED_TRACE(c.remembered);
    scanner->SetNextFileNumber(c.remembered);
    int32_t quality = 92;
    Run(quality, [&](HWND files, HWND ours) {
      HWND edit = GetDlgItem(ours, kNumberEdit);
      EXPECT_EQ(c.shown, ui::WindowText(edit));
      EXPECT_EQ(4, SendMessageA(edit, EM_GETLIMITTEXT, 0, 0));
      // A name typed past 56 characters stops there.
      if (HWND name = ui::FileDialogNameBox(files)) {
        // The limit is tested by typing, since text set by a message is not held to an edit
        // control's limit.
        EXPECT_TRUE(ui::TypeText(name, std::string(60, 'n')));
        EXPECT_EQ(std::string(56, 'n'), ui::WindowText(name));
      }
    });
    EXPECT_EQ(c.after, scanner->GetNextFileNumber());
  }
  // An emptied number falls back to 1 when the edit is left.
  int32_t quality = 92;
  Run(quality, [](HWND, HWND ours) {
    HWND edit = GetDlgItem(ours, kNumberEdit);
    ui::SetText(edit, "");
    // Setting the text leaves the focus where it is, so the notification that triggers the
    // fallback is sent by hand.
    SendMessageA(ours, WM_COMMAND, MAKEWPARAM(kNumberEdit, EN_KILLFOCUS), LPARAM(edit));
    EXPECT_EQ("1", ui::WindowText(edit));
  });
}

TEST_F(SaveDialog, OkGivesThePathExtensionQualityAndNumbering) {
  GetCurrentScanner()->SetNextFileNumber(12);
  GetCurrentScanner()->SetAddNumber(TRUE);
  BatchSaveChoice choice;
  // Without an extension, because the path is expected back that way: the name entered ends in
  // .JPG, and the extension arrives in a field of its own.
  const std::string base = world.home.Path("roll");
  const DWORD thread = GetCurrentThreadId();
  bool shot = false;
  Driver driver([&] {
    HWND files = ui::WaitForFileDialog(thread);
    ASSERT_NE(nullptr, files);
    HWND ours = GetParent(ui::FindControl(files, kRadioLow));
    ui::ChooseFileDialogType(files, 1);
    ui::WaitFor([&] { return IsWindowEnabled(GetDlgItem(ours, kRadioLow)) != FALSE; });
    ui::Click(GetDlgItem(ours, kRadioLow));
    ui::WaitFor([&] { return Checked(GetDlgItem(ours, kRadioLow)); });
    ui::SetFileDialogName(files, base + ".JPG");
    EXPECT_TRUE(ui::SaveWindowBitmap(files, ScreenshotPath("save_dialog")));
    for (const std::string& problem : ui::CheckLayout(ours)) ADD_FAILURE() << problem;
    // Set after the picture and the layout check, so the test fails if the driver gave up before
    // it reached them.
    shot = true;
    ui::ConfirmFileDialog(files);
  });
  // Opened with TIF and 92, so the JPG and the 98 expected below can come only from the choices
  // made in the dialog.
  EXPECT_TRUE(RunJpegOutDialog(nullptr, kTiffAndJpeg, world.home.Path("Image").c_str(), "TIF", 92, choice));
  EXPECT_TRUE(shot);
  EXPECT_EQ(base, std::string(choice.path.c_str()));
  EXPECT_STREQ("JPG", choice.extension.c_str());
  EXPECT_EQ(98, choice.saveFormat);
  EXPECT_EQ(12, choice.startNumber);
  EXPECT_TRUE(choice.addNumber);
}

// ---- Export ----

// A fixture plug-in copied into the data folder's "Exporter" folder, where
// the export dialog looks for plug-ins on this model; loaded here too, so
// that its record is the one the dialog's load writes.
class ExportPlugin {
public:
  // Copy, load and reset go in this order, before any dialog runs. Windows gives one module for
  // repeated loads of the same path, so the reset clears the record the dialog's load will write,
  // and holding the module keeps that record after the dialog lets go of it.
  ExportPlugin(IndexTestWorld& world, const char* name) {
    CreateDirectoryA(world.home.Path("Exporter").c_str(), nullptr);
    const std::string copy = world.home.Path(std::string("Exporter\\") + name);
    EXPECT_TRUE(CopyFileA((ProgramFolder() + "ExporterFixtures\\" + name).c_str(), copy.c_str(), FALSE));
    m_module.Load(copy.c_str());
    EXPECT_NE(nullptr, m_module.get());
    tvx::ProcAddress<tvx::exporters::FixtureResetFn>(m_module.get(), tvx::exporters::kFixtureResetName)();
  }
  // Has to be called before the dialog runs, since it sets what the plug-in answers to the export.
  void SetResult(uint32_t result) {
    tvx::ProcAddress<tvx::exporters::FixtureSetResultFn>(m_module.get(), tvx::exporters::kFixtureSetResultName)(
        result);
  }
  // Returns a copy of the record of the last export and stores the number of exports in calls,
  // which tells a single call from a repeated one.
  FixtureCall Last(int32_t* calls) {
    FixtureCall call{};
    *calls = tvx::ProcAddress<tvx::exporters::FixtureGetLastCallFn>(m_module.get(),
                                                                     tvx::exporters::kFixtureGetLastCallName)(&call);
    return call;
  }

private:
  tvx::Module m_module;
};

// A colour library that hands out a small profile.
std::vector<uint8_t> g_profile;
// Plain function pointers, so the lambdas cannot capture and the profile has to live at namespace
// scope. The second one hands out a pointer into the vector, which must therefore not be resized
// while a dialog uses it.
const OutputProfileCalls kProfileCalls = {
    [](const ColorMatchSetup*) { return int32_t(0); },
    [](uint32_t* size, const void** data, int32_t) {
      *size = uint32_t(g_profile.size());
      *data = g_profile.data();
      return int32_t(0);
    },
    [] { return int32_t(0); },
};

class ExportDialog : public SaveDialog {
protected:
  void SetUp() override {
    SaveDialog::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(image.Create(CImageData::kHeap, {64, 48}, kImageRgb8, TRUE, nullptr, nullptr, 300, 300, 90, FALSE));
    // The corner is shared by progress dialogs and outlives them, so one left by an earlier test
    // is forgotten first.
    CProgressDlg::ResetSavedPosition();
  }
  CImageData image;
};

TEST_F(ExportDialog, AFailedExportShowsItsMessageOnceAndEndsCancelled) {
  ExportPlugin plugin(world, "FixturePlain.gex");
  plugin.SetResult(4);  // the plug-in fails: -10004
  const std::string path = world.home.Path("out.fxp");
  CExportProgressDlg dialog(nullptr, path.c_str(), image, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1);
  // While the message is up the dialog is still open: its picture.
  world.boxes.whileShown = [&] {
    HWND window = dialog.m_hWnd;
    ASSERT_TRUE(window);
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(dialog.CollapsedSize().cy, rect.bottom - rect.top);
    // Makes the height check above mean something: were both sizes equal, an expanded dialog would
    // pass it too.
    EXPECT_LT(dialog.CollapsedSize().cy, dialog.ExpandedSize().cy);
    EXPECT_EQ(LoadedText(9104), ui::WindowText(GetDlgItem(window, kProgressStatus)));
    ScreenshotWithLayoutCheck(window, "export_progress");
  };
  EXPECT_EQ(IDCANCEL, dialog.RunModal());
  // Comparing the whole list checks the text and also that it was shown exactly once.
  EXPECT_EQ(std::vector<std::string>{LoadedText(9030)}, world.boxes.Texts());
  EXPECT_EQ(-10004, dialog.FailureCode());
}

TEST_F(ExportDialog, AnExportWhereNoFileCanBeWrittenSaysSoAndNotThatTheDiskIsFull) {
  ExportPlugin plugin(world, "FixturePlain.gex");
  plugin.SetResult(4);
  // The folder "missing" is never made, so the file cannot be created. The plug-in is set to fail
  // as well, yet the code expected is -10001 and not the -10004 of a plug-in failure.
  const std::string path = world.home.Path("missing\\out.fxp");
  CExportProgressDlg dialog(nullptr, path.c_str(), image, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1);
  EXPECT_EQ(IDCANCEL, dialog.RunModal());
  EXPECT_EQ(std::vector<std::string>{"File could not be created."}, world.boxes.Texts());
  EXPECT_EQ(-10001, dialog.FailureCode());
}

TEST_F(ExportDialog, TheNextExportOpensWhereTheLastOneWasMoved) {
  ExportPlugin plugin(world, "FixturePlain.gex");
  plugin.SetResult(4);
  const std::string path = world.home.Path("out.fxp");
  POINT corners[2] = {};
  for (int run = 0; run < 2; ++run) {
    CExportProgressDlg dialog(nullptr, path.c_str(), image, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1);
    // Set again in each run because it refers to that run's dialog. The first run moves the
    // window, the second only reads where it opened; both exports fail, so the corner is kept
    // without a success.
    world.boxes.whileShown = [&] {
      if (run == 0) SetWindowPos(dialog.m_hWnd, nullptr, 100, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      RECT rect;
      GetWindowRect(dialog.m_hWnd, &rect);
      corners[run] = {rect.left, rect.top};
    };
    EXPECT_EQ(IDCANCEL, dialog.RunModal());
  }
  EXPECT_EQ(100, corners[1].x);
  EXPECT_EQ(120, corners[1].y);
}

TEST_F(ExportDialog, ThePluginGetsTheOptionsTheProfileAndTheDialogsProgress) {
  ExportPlugin plugin(world, "FixtureMap.gex");
  GetPreferences().Word(kPrefColourMatching) = 1;
  g_profile.assign(300, 0);
  // A changing pattern (1, 4, 7 and so on, wrapping at 256), so that an empty or shifted profile
  // does not compare equal.
  for (size_t i = 0; i < g_profile.size(); ++i) g_profile[i] = uint8_t(i * 3 + 1);
  const std::string path = world.home.Path("out.fxm");
  {
    // The block ends the dialog's life before the last check: Running names the dialog from its
    // construction on and is null again once it is destroyed.
    CExportProgressDlg dialog(nullptr, path.c_str(), image, 2, 3, 1, 11, 22, 33, 44, 55, 66, 77);
    EXPECT_EQ(&dialog, CExportProgressDlg::Running());
    dialog.SetOutputProfileCalls(&kProfileCalls);
    EXPECT_EQ(IDOK, dialog.RunModal());
  }
  int32_t calls = 0;
  const FixtureCall call = plugin.Last(&calls);
  EXPECT_EQ(1, calls);
  EXPECT_STREQ(path.c_str(), call.path);
  // Of the seven options given to the dialog, 33 and 44 are not among the five compared here.
  const int32_t expected[5] = {11, 22, 55, 66, 77};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(expected[i], call.options[i]) << i;
  EXPECT_EQ(300u, call.iccSize);
  // The record keeps only the first bytes of the profile, so its full size is checked separately
  // above.
  EXPECT_EQ(0, std::memcmp(call.iccFirstBytes, g_profile.data(), sizeof call.iccFirstBytes));
  EXPECT_EQ(1, call.progressCalled);
  EXPECT_EQ(0u, call.progressAnswer);  // not cancelled
  EXPECT_TRUE(world.boxes.Texts().empty());
  EXPECT_EQ(nullptr, CExportProgressDlg::Running());
}

// ---- Index images ----

TEST_F(SaveDialog, TheIndexSaveWritesEveryImageAndCannotBeEnded) {
  world.StoreThumbnails(0, 6);
  const std::vector<uint8_t> expected = IndexSheetBytes("BMP", 6);
  ASSERT_GT(expected.size(), 1000u);
  CMemFile file;
  CSaveIndexProgressDlg dialog(nullptr, 6, file, "BMP");
  std::atomic<bool> held{false};
  Driver driver([&] {
    // Holding the frames keeps the writer waiting while the dialog is looked at.
    FilmHolderLock lock;
    held = true;
    ui::WindowQuery query;
    query.caption = "Save index";
    HWND window = ui::WaitForTopWindow(query);
    // Giving up here also releases the frames, so the writer can go on and RunModal still returns.
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, IDCANCEL)));
    ui::PressKey(window, VK_ESCAPE);
    // Nothing signals that a key was ignored, so the dialog gets a moment to react to Escape
    // before it is checked to be still there.
    Sleep(300);
    EXPECT_TRUE(IsWindowVisible(window));
    ScreenshotWithLayoutCheck(window, "save_index_progress");
  });
  // Without this wait the writer could take the frames before the driver holds them and finish
  // before anything was looked at.
  ui::WaitFor([&] { return held.load(); });
  EXPECT_EQ(IDOK, dialog.RunModal());
  // One file holds all six images, so the count is 1.
  EXPECT_EQ(1, dialog.Saved());
  // The length is read before Detach takes the buffer from the file. That buffer can be larger
  // than what was written, so it is cut to the length before the comparison.
  const size_t length = size_t(file.GetLength());
  std::vector<uint8_t> written = file.Detach();
  written.resize(length);
  EXPECT_EQ(expected, written);
}

}  // namespace
