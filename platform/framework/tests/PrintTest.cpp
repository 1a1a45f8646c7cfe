// Print jobs of a view, on a device of the test's own over a metafile (this
// computer has no printer), and the application's printer selection.
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <dlgs.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Runs a view's print job against a device that records the spooler calls instead of printing,
// then checks the order of steps, the outcome and what the user could see. View and device write
// to one JobLog, so their steps form a single sequence. RunPrintJob and DoModal hold the test
// thread until they end, so a Driver, set up beforehand, meanwhile finds the windows they open and
// answers them. Tests that depend on a real printer, or on having none, skip themselves on the
// other kind of computer.
constexpr char kDocument[] = "Frame 12";

// One step of a job, with what the user saw at that moment.
struct Step {
  std::string name;
  bool mainEnabled;
  bool progressShown;
};

class JobLog {
public:
  // The thread is noted at construction, so the log has to be made on the thread that runs the
  // job; Add looks for the progress dialog among that thread's windows.
  explicit JobLog(HWND main) : m_main(main), m_thread(GetCurrentThreadId()) {}
  void Add(const std::string& name) {
    ui::WindowQuery progress;
    progress.caption = "Printing";
    progress.threadId = m_thread;
    // The state is taken at the moment of the call, since it will have changed by the time the
    // test looks. Without a main window the step counts as not enabled.
    m_steps.push_back({name, m_main && IsWindowEnabled(m_main) != FALSE, ui::FindTopWindow(progress) != nullptr});
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Step& step : m_steps) names.push_back(step.name);
    return names;
  }
  // Gives the first step of that name, which matters for names that occur twice in a job, such as
  // "OnPrepareDC 1".
  const Step& Find(const std::string& name) const {
    for (const Step& step : m_steps) {
      if (step.name == name) return step;
    }
    // Static, so that the returned reference stays good after the function ends. A missing step is
    // a test failure, but the caller can go on reading.
    static const Step none = {"", false, false};
    ADD_FAILURE() << "no step " << name;
    return none;
  }

private:
  HWND m_main;
  DWORD m_thread;
  std::vector<Step> m_steps;
};

// A printer stand-in: every spooler step is recorded; StartDoc can refuse.
class CRecordingDevice : public CPrintDevice {
public:
  // The log is kept by reference and must outlive the device. The device context is the fixture's
  // metafile, so drawing is recorded although no spooler is involved.
  CRecordingDevice(HDC dc, JobLog& log, bool refuseStart = false)
      : CPrintDevice(dc), m_log(log), m_refuseStart(refuseStart) {}
  int StartDoc(const DOCINFOA& info) override {
    // The document name is part of the step, so the expected lists also check that the document's
    // title reaches the spooler.
    m_log.Add(std::string("StartDoc ") + info.lpszDocName);
    // A positive number is a job id to the caller, while SP_ERROR says that no job was started.
    return m_refuseStart ? SP_ERROR : 1;
  }
  int StartPage() override {
    m_log.Add("StartPage");
    return 1;
  }
  int EndPage() override {
    m_log.Add("EndPage");
    return 1;
  }
  int EndDoc() override {
    m_log.Add("EndDoc");
    return 1;
  }
  int AbortDoc() override {
    m_log.Add("AbortDoc");
    return 1;
  }

private:
  JobLog& m_log;
  bool m_refuseStart;
};

// A view that prints a rectangle per page directly (no dialog), as the
// easy-mode printing does.
class CTestPrintView : public CView {
public:
  CTestPrintView(JobLog& log, UINT pages) : m_log(log), m_pages(pages) {
    m_document.SetTitle(kDocument);
    // The view points to its own member, so the document lives as long as the view does. Its title
    // is what StartDoc and the progress dialog get to show.
    m_pDocument = &m_document;
  }
  // Runs at the end of every page's drawing.
  std::function<void()> m_afterDrawing;
  int m_copiesAsked = 0;

protected:
  BOOL OnPreparePrinting(CPrintInfo* info) override {
    m_log.Add("OnPreparePrinting");
    // Direct printing skips the system's print dialog, so the job needs no answer from a user
    // before it starts.
    info->m_bDirect = TRUE;
    // Three copies are asked for, yet the one-page test expects a single StartPage: the job does
    // not repeat the page for each copy.
    info->m_pPD->m_pd.nCopies = 3;
    // The result decides whether the job goes on. Without a device or a printer it fails, and the
    // job ends as NotPrepared before OnBeginPrinting.
    return DoPreparePrinting(info);
  }
  void OnBeginPrinting(CDC*, CPrintInfo* info) override {
    m_log.Add("OnBeginPrinting");
    // The page count becomes known only here, after preparation, and sets where the job ends.
    info->SetMaxPage(m_pages);
  }
  void OnPrepareDC(CDC* dc, CPrintInfo* info) override {
    // The info may be null when the view is not printing; 0 then stands for no page.
    m_log.Add("OnPrepareDC " + std::to_string(info ? info->m_nCurPage : 0));
    CView::OnPrepareDC(dc, info);
  }
  void OnPrint(CDC* dc, CPrintInfo* info) override {
    m_log.Add("OnPrint");
    // The base implementation leads to OnDraw, which is why "OnDraw printing" follows "OnPrint" in
    // the expected steps.
    CView::OnPrint(dc, info);
  }
  void OnDraw(CDC* dc) override {
    m_log.Add(dc->IsPrinting() ? "OnDraw printing" : "OnDraw");
    dc->Rectangle(10, 10, 200, 100);
    // Called while the page is still open, so a test can hold the job in the middle of a page.
    if (m_afterDrawing) m_afterDrawing();
  }
  void OnEndPrinting(CDC*, CPrintInfo*) override { m_log.Add("OnEndPrinting"); }

private:
  JobLog& m_log;
  UINT m_pages;
  CDocument m_document;
};

class PrintJob : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_main.Create(IDD_TEST_MAIN));
    m_main.ShowWindow(SW_SHOW);
    m_scope = std::make_unique<MainWindowScope>(&m_main);
    // With no file name the metafile is kept in memory, and with no reference device the measures
    // of the display are used.
    ASSERT_TRUE(m_metafile.CreateEnhanced(nullptr, nullptr, nullptr, kDocument));
    // Made last because it takes the main window's handle, which exists only after Create.
    m_log = std::make_unique<JobLog>(m_main.m_hWnd);
  }
  // Ends the scope while the window it refers to still exists.
  void TearDown() override { m_scope.reset(); }

  CDialog m_main;
  std::unique_ptr<MainWindowScope> m_scope;
  CMetaFileDC m_metafile;
  std::unique_ptr<JobLog> m_log;
};

TEST_F(PrintJob, OnePageJobRunsEveryStepInOrderWithTheMainWindowDisabled) {
  CRecordingDevice device(m_metafile, *m_log);
  CTestPrintView view(*m_log, 1);
  EXPECT_EQ(PrintJobResult::Completed, view.RunPrintJob(&device));
  // OnPrepareDC is expected on both sides of StartPage, so whatever it sets up has to bear being
  // set twice for one page.
  const std::vector<std::string> expected = {
      "OnPreparePrinting", "OnBeginPrinting", "StartDoc Frame 12", "OnPrepareDC 1", "StartPage", "OnPrepareDC 1",
      "OnPrint",           "OnDraw printing", "EndPage",           "EndDoc",        "OnEndPrinting",
  };
  EXPECT_EQ(expected, m_log->Names());
  EXPECT_TRUE(m_log->Find("OnPreparePrinting").mainEnabled);
  // The main window is usable during preparation, disabled from here until the document has ended,
  // and enabled again before OnEndPrinting, so the view's clean-up already finds it usable.
  EXPECT_FALSE(m_log->Find("OnBeginPrinting").mainEnabled);
  EXPECT_FALSE(m_log->Find("OnDraw printing").mainEnabled);
  EXPECT_TRUE(m_log->Find("OnDraw printing").progressShown);
  EXPECT_FALSE(m_log->Find("EndDoc").mainEnabled);
  EXPECT_TRUE(m_log->Find("OnEndPrinting").mainEnabled);
  EXPECT_FALSE(m_log->Find("OnEndPrinting").progressShown);
  EXPECT_TRUE(m_main.IsWindowEnabled());
  // The page was drawn on the device.
  std::unique_ptr<std::remove_pointer_t<HENHMETAFILE>, decltype(&DeleteEnhMetaFile)> recorded(
      m_metafile.CloseEnhanced(), &DeleteEnhMetaFile);
  // Closing the metafile hands over the finished picture, which the caller owns; the smart pointer
  // deletes it even if an ASSERT leaves the test early.
  ENHMETAHEADER header = {};
  ASSERT_TRUE(GetEnhMetaFileHeader(recorded.get(), sizeof header, &header));
  EXPECT_GT(header.nRecords, 2u);  // more than the header and the end
}

TEST_F(PrintJob, CancelInTheProgressDialogAbortsTheDocument) {
  CRecordingDevice device(m_metafile, *m_log);
  CTestPrintView view(*m_log, 3);
  std::unique_ptr<void, decltype(&CloseHandle)> clicked(CreateEventA(nullptr, TRUE, FALSE, nullptr), &CloseHandle);
  // Holds page 1 open until Cancel was clicked, so the click cannot come too late. The wait serves
  // sent messages because the driver works on windows of this very thread. If the driver gives up
  // early and never sets the event, the wait ends after ten seconds.
  view.m_afterDrawing = [&] { AfxWaitServingSentMessages(clicked.get(), 10000); };
  const DWORD thread = GetCurrentThreadId();
  Driver driver(
      [&] {
        ui::WindowQuery query;
        query.caption = "Printing";
        query.threadId = thread;
        HWND progress = ui::WaitForTopWindow(query);
        ASSERT_NE(nullptr, progress);
        EXPECT_EQ(m_main.m_hWnd, GetWindow(progress, GW_OWNER));
        EXPECT_EQ("Frame 12", ui::WindowText(GetDlgItem(progress, IDC_FRAMEWORK_PRINT_DOCUMENT)));
        EXPECT_EQ("Page 1", ui::WindowText(GetDlgItem(progress, IDC_FRAMEWORK_PRINT_PAGE)));
        Screenshot(progress, "printing_progress");
        EXPECT_TRUE(ui::Click(GetDlgItem(progress, IDCANCEL)));
        // Set after the click and not before, or the page could end before Cancel was pressed.
        SetEvent(clicked.get());
      },
      {m_main.m_hWnd});
  EXPECT_EQ(PrintJobResult::Aborted, view.RunPrintJob(&device));
  const std::vector<std::string> names = m_log->Names();
  // Of three pages only the first is drawn: the cancel takes effect before page 2, and the
  // document is closed by AbortDoc instead of EndDoc.
  EXPECT_EQ(1, std::count(names.begin(), names.end(), "OnDraw printing"));
  EXPECT_EQ(1, std::count(names.begin(), names.end(), "AbortDoc"));
  EXPECT_EQ(0, std::count(names.begin(), names.end(), "EndDoc"));
  EXPECT_EQ("OnEndPrinting", names.back());
  EXPECT_TRUE(m_main.IsWindowEnabled());
}

TEST_F(PrintJob, JobThatCannotStartTellsTheUserAndStillEnablesTheMainWindowAndEndsPrinting) {
  // The last argument makes StartDoc return SP_ERROR.
  CRecordingDevice device(m_metafile, *m_log, true);
  CTestPrintView view(*m_log, 1);
  const DWORD thread = GetCurrentThreadId();
  Driver driver(
      [&] {
        ui::MessageBoxQuery query;
        query.threadId = thread;
        HWND box = ui::WaitForMessageBox(query);
        ASSERT_NE(nullptr, box);
        EXPECT_EQ("Could not start print job.", ui::MessageBoxText(box));
        // Told over the main window, after the progress dialog has gone.
        EXPECT_EQ(m_main.m_hWnd, GetWindow(box, GW_OWNER));
        Screenshot(box, "print_job_not_started");
        EXPECT_TRUE(ui::AnswerMessageBox(box, IDOK));
      },
      {m_main.m_hWnd});
  EXPECT_EQ(PrintJobResult::NotStarted, view.RunPrintJob(&device));
  // After a refused start there is no page and neither EndDoc nor AbortDoc, as no document was
  // opened. OnEndPrinting still runs, to match the OnBeginPrinting that came before.
  const std::vector<std::string> expected = {"OnPreparePrinting", "OnBeginPrinting", "StartDoc Frame 12",
                                             "OnEndPrinting"};
  EXPECT_EQ(expected, m_log->Names());
  EXPECT_TRUE(m_log->Find("OnEndPrinting").mainEnabled);
  EXPECT_FALSE(m_log->Find("OnEndPrinting").progressShown);
  EXPECT_TRUE(m_main.IsWindowEnabled());
}

bool ComputerHasAPrinter() {
  char name[256];
  DWORD size = sizeof name;
  // Asks for the default printer only, so a computer with printers but no default counts as having
  // none.
  return GetDefaultPrinterA(name, &size) != FALSE;
}

// The system's print dialog, owned by the window the user works in, shows
// the framework's choices: no page numbers, no selection, no print to file.
// Without a printer the system says so in a box of its own instead, and the
// dialog ends as cancelled.
TEST_F(PrintJob, SystemDialogIsOwnedByTheUsersWindowAndShowsTheFrameworksChoices) {
  const bool printer = ComputerHasAPrinter();
  CPrintDialog dialog(FALSE);
  const DWORD thread = GetCurrentThreadId();
  Driver driver(
      [&] {
        ui::WindowQuery query;
        query.caption = "Print";
        query.owner = m_main.m_hWnd;
        query.threadId = thread;
        // Without a printer the dialog may be hidden behind the system's message box, so it must
        // be found by its owner even when not visible. The other path waits for it to show before
        // it takes the screenshot.
        query.visibleOnly = false;
        HWND window = ui::WaitForTopWindow(query);
        ASSERT_NE(nullptr, window);
        EXPECT_FALSE(m_main.IsWindowEnabled());
        if (!printer) {
          ui::MessageBoxQuery boxQuery;
          boxQuery.owner = window;
          boxQuery.threadId = thread;
          HWND box = ui::WaitForMessageBox(boxQuery);
          ASSERT_NE(nullptr, box);
          Screenshot(box, "print_dialog_without_printer");
          EXPECT_TRUE(ui::AnswerMessageBox(box, IDOK));
          // Answering the box is enough: the dialog then ends by itself as cancelled, so both
          // paths meet at the same DoModal result.
          return;
        }
        ASSERT_TRUE(ui::WaitFor([&] { return IsWindowVisible(window) != FALSE; }));
        Screenshot(window, "print_dialog");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, rad1)));   // all pages
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, rad2)));  // selection
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, rad3)));  // page numbers
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, chx1)));  // print to file
        EXPECT_TRUE(ui::Click(GetDlgItem(window, IDCANCEL)));
      },
      {m_main.m_hWnd});
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_EQ(m_main.m_hWnd, dialog.m_pd.hwndOwner);
  EXPECT_TRUE(m_main.IsWindowEnabled());
}

TEST_F(PrintJob, WithoutAPrinterTheJobEndsBeforeItBeginsAndNothingIsShown) {
  if (ComputerHasAPrinter()) GTEST_SKIP() << "this computer has a printer";
  PRINTDLGA record = {};
  EXPECT_FALSE(TestApp().GetPrinterDeviceDefaults(&record));
  EXPECT_EQ(nullptr, record.hDevNames);
  CCreatedDC printer;
  EXPECT_FALSE(TestApp().CreatePrinterDC(printer));
  CTestPrintView view(*m_log, 1);
  // No device is passed, so the job has to get one from the printer selection, which fails here.
  EXPECT_EQ(PrintJobResult::NotPrepared, view.RunPrintJob(nullptr));
  EXPECT_EQ(std::vector<std::string>{"OnPreparePrinting"}, m_log->Names());
  EXPECT_TRUE(m_main.IsWindowEnabled());
}

// Runs only where a default printer is installed (a Wine prefix here has
// none unless one is added for the purpose).
TEST_F(PrintJob, WithAPrinterTheSelectionGivesItsDeviceContextAndPageMeasures) {
  if (!ComputerHasAPrinter()) GTEST_SKIP() << "this computer has no printer";
  char name[256];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetDefaultPrinterA(name, &size));
  PRINTDLGA record = {};
  ASSERT_TRUE(TestApp().GetPrinterDeviceDefaults(&record));
  CPrintDialog dialog(FALSE);
  dialog.m_pd.hDevNames = record.hDevNames;
  EXPECT_EQ(CString(name), dialog.GetDeviceName());
  // The handle was only lent to the dialog to read the device name. It is taken back before the
  // dialog is destroyed.
  dialog.m_pd.hDevNames = nullptr;  // the application's

  CCreatedDC printer;
  ASSERT_TRUE(TestApp().CreatePrinterDC(printer));
  EXPECT_EQ(DT_RASPRINTER, printer.GetDeviceCaps(TECHNOLOGY));
  // The page measures agree with the device's own, escape or none.
  const CSize page = printer.GetPhysicalPageSize();
  EXPECT_EQ(printer.GetDeviceCaps(PHYSICALWIDTH), page.cx);
  EXPECT_EQ(printer.GetDeviceCaps(PHYSICALHEIGHT), page.cy);
  POINT offset = {};
  ASSERT_TRUE(printer.GetPrintingOffset(&offset));
  EXPECT_EQ(printer.GetDeviceCaps(PHYSICALOFFSETX), offset.x);
  EXPECT_EQ(printer.GetDeviceCaps(PHYSICALOFFSETY), offset.y);
  SIZE millimetres = {};
  ASSERT_TRUE(printer.DevicePixelsToMillimetres(page, &millimetres));
  EXPECT_GT(millimetres.cx, 100);
  // Holds for paper in portrait format, taller than it is wide.
  EXPECT_GT(millimetres.cy, millimetres.cx);
}

TEST(PrintSetup, CommandFromAParentlessDialogShowsNothingWithoutAPrinter) {
  if (ComputerHasAPrinter()) GTEST_SKIP() << "this computer has a printer";
  // With a main window the set-up could be owned by that window, and the case of a dialog without
  // a parent would not be tested.
  ASSERT_EQ(nullptr, TestApp().m_pMainWnd);
  TestApp().m_printSetupCount = 0;
  // The application object is shared by the tests, so the flag is switched off again after
  // DoModal.
  TestApp().m_runPrintSetup = true;
  CDialog dialog(IDD_TEST_PLAIN);
  const DWORD thread = GetCurrentThreadId();
  Driver driver("Framework Plain Dialog", [&](HWND window) {
    PostMessageA(window, WM_COMMAND, ID_FILE_PRINT_SETUP, 0);
    // The set-up ran to its end without a window of its own.
    EXPECT_TRUE(ui::WaitFor([] { return TestApp().m_printSetupCount.load() == 1; }));
    // The dialog itself is the only visible window of the thread, which shows that no set-up
    // dialog or message box was left open.
    EXPECT_EQ(std::vector<HWND>{window}, ui::VisibleTopWindowsOf(thread));
    EXPECT_TRUE(ui::Click(GetDlgItem(window, IDCANCEL)));
  });
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  TestApp().m_runPrintSetup = false;
  EXPECT_EQ(1, TestApp().m_printSetupCount.load());
}

TEST(PrintSetup, CommandFromAParentlessDialogShowsTheSystemsSetUpOverIt) {
  if (!ComputerHasAPrinter()) GTEST_SKIP() << "this computer has no printer";
  ASSERT_EQ(nullptr, TestApp().m_pMainWnd);
  TestApp().m_printSetupCount = 0;
  TestApp().m_runPrintSetup = true;
  CDialog dialog(IDD_TEST_PLAIN);
  const DWORD thread = GetCurrentThreadId();
  Driver driver("Framework Plain Dialog", [&](HWND window) {
    // Posted, not sent: the command opens a modal dialog, and a sent message would hold the driver
    // until that dialog closed, with nobody left to close it.
    PostMessageA(window, WM_COMMAND, ID_FILE_PRINT_SETUP, 0);
    ui::WindowQuery query;
    query.owner = window;
    // The class name that Windows gives to its dialogs. With the owner it identifies the set-up
    // without relying on its caption.
    query.className = "#32770";
    query.threadId = thread;
    HWND setUp = ui::WaitForTopWindow(query);
    ASSERT_NE(nullptr, setUp);
    Screenshot(setUp, "print_setup_dialog");
    EXPECT_FALSE(IsWindowEnabled(window));
    EXPECT_TRUE(ui::Click(GetDlgItem(setUp, IDCANCEL)));
    // The count shows that the set-up has returned; only then is the plain dialog expected to be
    // enabled and ready for its own Cancel.
    EXPECT_TRUE(ui::WaitFor([] { return TestApp().m_printSetupCount.load() == 1; }));
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_TRUE(ui::Click(GetDlgItem(window, IDCANCEL)));
  });
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  TestApp().m_runPrintSetup = false;
  // The application's printer is still the one the set-up started from.
  PRINTDLGA record = {};
  ASSERT_TRUE(TestApp().GetPrinterDeviceDefaults(&record));
  CPrintDialog names(FALSE);
  names.m_pd.hDevNames = record.hDevNames;
  char name[256];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetDefaultPrinterA(name, &size));
  // Cancelling must leave the selection as it was, and that is still the computer's default
  // printer.
  EXPECT_EQ(CString(name), names.GetDeviceName());
  names.m_pd.hDevNames = nullptr;  // the application's
}

TEST(PrintInfo, DialogHasTheFrameworksFlagsNoParentAndAnUnknownPageCount) {
  CPrintInfo info;
  EXPECT_EQ(DWORD(PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_NOSELECTION),
            info.m_pPD->m_pd.Flags);
  EXPECT_EQ(nullptr, info.m_pPD->m_pd.hwndOwner);
  EXPECT_EQ(1u, info.GetFromPage());
  // The largest value of a 16-bit page number stands for an unknown end, until SetMaxPage puts a
  // real page there.
  EXPECT_EQ(0xFFFFu, info.GetToPage());
  info.SetMaxPage(1);
  EXPECT_EQ(1u, info.GetToPage());
  EXPECT_FALSE(info.m_bDirect);
  // No device names were set, so the answer has to be an empty string.
  EXPECT_EQ(CString(), info.m_pPD->GetDeviceName());
}

}  // namespace
