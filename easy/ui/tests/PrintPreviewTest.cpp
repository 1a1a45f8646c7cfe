// The print preview window: the paper of the output size and its caption's
// colour, paging, leaving pages out, the copies and what OK hands over.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

#include "EasyPrintOutput.h"
#include "EasyScan_res.h"
#include "PrintPreviewDlg.h"
#include "PrintTestSupport.h"
#include "UiDriver.h"

namespace easy {
namespace {

namespace ui = tvx::uitest;

void Pump(DWORD milliseconds) { ui::ServeMessagesFor(milliseconds); }

// The output size's Job as a test gives it: landscape width and height in
// millimetres at 300 dpi.
class CTestPreviewDlg : public CPrintPreviewDlg {
public:
  CTestPreviewDlg(CEasyPrinterAccess* printer, double width, double height)
      : CPrintPreviewDlg(printer), m_width(width), m_height(height) {}

protected:
  bool ReadOutputSize(double* widthMm, double* heightMm, int32_t* resolution) override {
    *widthMm = m_width;
    *heightMm = m_height;
    *resolution = 300;
    return true;
  }

private:
  double m_width, m_height;
};

class PrintPreview : public testing::Test {
protected:
  // The dialog with `pages` pages of 1200 x 1800 pictures reduced by 4
  // (portrait), shown modeless.
  void Open(int32_t outputSize, int pages, double width = 297, double height = 210) {
    const std::string page = m_folder.File("TMP.bmp");
    ASSERT_TRUE(easytest::WriteRowNumberedBmp(page, 300, 450, 75));
    m_dialog = std::make_unique<CTestPreviewDlg>(&m_access, width, height);
    for (int i = 0; i < pages; ++i) ASSERT_TRUE(m_dialog->LoadPage(i, page.c_str()));
    m_dialog->SetPageCount(pages);
    m_dialog->m_previewScale = 4.0;
    m_dialog->m_outputSize = outputSize;
    m_dialog->m_orientation = 1;
    ASSERT_TRUE(m_dialog->Create(IDD_EASY_PRINT_PREVIEW));
    m_dialog->ShowWindow(SW_SHOW);
    m_dialog->UpdateWindow();
    Pump(100);
  }
  void TearDown() override {
    if (m_dialog && m_dialog->m_hWnd) m_dialog->DestroyWindow();
  }
  HWND Item(int id) const { return ::GetDlgItem(m_dialog->m_hWnd, id); }
  void Command(int id) { m_dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(Item(id))); }
  void Spin(int delta) {
    NMUPDOWN change = {};
    change.hdr.hwndFrom = Item(IDC_EASY_PREVIEW_SPIN);
    change.hdr.idFrom = IDC_EASY_PREVIEW_SPIN;
    change.hdr.code = UDN_DELTAPOS;
    change.iDelta = delta;
    m_dialog->SendMessage(WM_NOTIFY, IDC_EASY_PREVIEW_SPIN, LPARAM(&change));
  }
  int Copies() const { return int(::GetDlgItemInt(m_dialog->m_hWnd, IDC_EASY_PREVIEW_COPIES, nullptr, FALSE)); }
  bool Visible(int id) const { return ::IsWindowVisible(Item(id)) != FALSE; }
  void Screenshot(const char* name) {
    Pump(100);
    EXPECT_TRUE(ui::SaveWindowBitmap(m_dialog->m_hWnd, ui::ScreenshotPath("easy_print", name)));
  }

  easytest::TempFolder m_folder;
  easytest::CFakePrinterAccess m_access;
  std::unique_ptr<CTestPreviewDlg> m_dialog;
};

TEST_F(PrintPreview, PaperCaptionIsBlackOnlyWhenThePrintableAreaSuitsTheOutputSize) {
  struct Case {
    int32_t printableW, printableH;
    COLORREF colour;
    const char* screenshot;
  };
  const Case cases[] = {{200, 287, RGB(0, 0, 0), "print_preview_a4"},
                        {287, 410, RGB(255, 0, 0), "print_preview_a4_larger_paper"},
                        {170, 250, RGB(255, 0, 0), nullptr}};
  for (const Case& c : cases) {
    m_access.m_printable[0] = c.printableW;
    m_access.m_printable[1] = c.printableH;
    m_access.m_calls.clear();
    Open(3, 1);
    EXPECT_EQ(CString("A4"), m_dialog->PaperCaption().GetText());
    EXPECT_EQ(c.colour, m_dialog->PaperCaption().GetTextColour()) << c.printableW << " x " << c.printableH;
    EXPECT_EQ("Test Printer", ui::WindowText(Item(IDC_EASY_PREVIEW_PRINTER)));
    // A4 portrait with the copies goes into the application's printer settings.
    ASSERT_FALSE(m_access.m_calls.empty());
    EXPECT_EQ("settings 9,1,1", m_access.m_calls.front());
    if (c.screenshot) Screenshot(c.screenshot);
    m_dialog->DestroyWindow();
  }
}

TEST_F(PrintPreview, ElevenBySeventeenSendsA4PaperUnderItsOwnName) {
  Open(6, 1, 432, 279);
  EXPECT_EQ(CString("11\"x17\""), m_dialog->PaperCaption().GetText());
  EXPECT_EQ("settings 9,1,1", m_access.m_calls.front());
  EXPECT_EQ(9, m_dialog->GetPaperSize());
}

TEST_F(PrintPreview, PagingHidesTheArrowsAtTheEndsAndLeavingEveryPageOutDisablesOk) {
  Open(3, 3);
  EXPECT_FALSE(Visible(IDC_EASY_PREVIEW_PREV));
  EXPECT_TRUE(Visible(IDC_EASY_PREVIEW_NEXT));
  EXPECT_TRUE(::IsWindowEnabled(Item(IDOK)));
  Screenshot("print_preview_page1");

  for (int page = 0; page < 3; ++page) {
    if (page > 0) Command(IDC_EASY_PREVIEW_NEXT);
    EXPECT_EQ(page, m_dialog->GetCurrentPage());
    m_dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EASY_PREVIEW_INCLUDE, STN_CLICKED),
                          LPARAM(Item(IDC_EASY_PREVIEW_INCLUDE)));
    EXPECT_EQ(0, m_dialog->IsIncluded(page));
    // OK stays while any page is still included.
    EXPECT_EQ(page < 2, ::IsWindowEnabled(Item(IDOK)) != FALSE) << "page " << page;
  }
  EXPECT_TRUE(Visible(IDC_EASY_PREVIEW_PREV));
  EXPECT_FALSE(Visible(IDC_EASY_PREVIEW_NEXT));
  Screenshot("print_preview_page3_all_excluded");
  // A further ">" does not move past the last page.
  Command(IDC_EASY_PREVIEW_NEXT);
  EXPECT_EQ(2, m_dialog->GetCurrentPage());

  // Paging enables OK again on the printer alone; the flags stay with their pages.
  Command(IDC_EASY_PREVIEW_PREV);
  EXPECT_EQ(1, m_dialog->GetCurrentPage());
  EXPECT_TRUE(::IsWindowEnabled(Item(IDOK)));
  EXPECT_EQ(0, m_dialog->IsIncluded(1));
}

TEST_F(PrintPreview, CopiesStayWithinOneToNinetyNineAndABadEntryRestoresThePreviousNumber) {
  Open(3, 1);
  EXPECT_EQ(1, Copies());
  Spin(1);  // down at 1
  EXPECT_EQ(1, Copies());
  Spin(-1);  // up
  Spin(-1);
  EXPECT_EQ(3, Copies());
  ::SetDlgItemInt(m_dialog->m_hWnd, IDC_EASY_PREVIEW_COPIES, 99, FALSE);
  Spin(-1);  // up at 99
  EXPECT_EQ(99, Copies());

  ::SetDlgItemInt(m_dialog->m_hWnd, IDC_EASY_PREVIEW_COPIES, 5, FALSE);
  Spin(0);  // reads 5, then one down
  EXPECT_EQ(4, Copies());
  ::SetFocus(Item(IDC_EASY_PREVIEW_COPIES));
  ::SetDlgItemTextA(m_dialog->m_hWnd, IDC_EASY_PREVIEW_COPIES, "0");
  {
    easytest::MessageBoxAnswerer answer;
    ::SetFocus(Item(IDC_EASY_PREVIEW_SETUP));
    EXPECT_EQ("Please enter an integer between 1 and 99.", answer.Text());
  }
  Pump(50);
  EXPECT_EQ(4, Copies());

  // OK hands over the copies, the paper and the orientation.
  m_dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(Item(IDOK)));
  EXPECT_EQ(4, m_dialog->GetCopies());
  EXPECT_EQ(9, m_dialog->GetPaperSize());
}

TEST_F(PrintPreview, PaperChosenInThePrinterSetUpIsShownAndHandedToPrinting) {
  Open(3, 1);
  m_access.m_chosenPaper = 5;  // Legal, across
  m_access.m_chosenOrientation = 2;
  m_access.m_chosenForm = "Legal";
  ::SetDlgItemInt(m_dialog->m_hWnd, IDC_EASY_PREVIEW_COPIES, 2, FALSE);
  Command(IDC_EASY_PREVIEW_SETUP);
  // The dialog's own paper and copies went to the printer before the set-up.
  EXPECT_NE(std::find(m_access.m_calls.begin(), m_access.m_calls.end(), "settings 9,1,2"), m_access.m_calls.end());
  EXPECT_EQ(CString("Legal"), m_dialog->PaperCaption().GetText());
  m_dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(Item(IDOK)));
  // The user's paper goes to printing; the page stays turned to its
  // upright picture, so that the picture is printed whole.
  EXPECT_EQ(5, m_dialog->GetPaperSize());
  EXPECT_EQ(1, m_dialog->GetOrientation());
  EXPECT_EQ(2, m_dialog->GetCopies());
}

TEST_F(PrintPreview, ReturnInTheCopiesReadsThemWithoutPressingOk) {
  Open(3, 1);
  ::SetFocus(Item(IDC_EASY_PREVIEW_COPIES));
  ::SetDlgItemTextA(m_dialog->m_hWnd, IDC_EASY_PREVIEW_COPIES, "7");
  MSG msg = {Item(IDC_EASY_PREVIEW_COPIES), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  // Offered as the framework's pump offers a queued key: not taken as the
  // dialog's default button.
  EXPECT_FALSE(static_cast<CWnd*>(m_dialog.get())->PreTranslateMessage(&msg));
  EXPECT_TRUE(m_dialog->IsWindowVisible());
  // The copies were read: one down from 7 is 6.
  Spin(1);
  EXPECT_EQ(6, Copies());
}

TEST_F(PrintPreview, WithoutAPrinterThePageIsWhiteAndOkStaysDisabled) {
  m_access.m_ready = FALSE;
  m_access.m_name = "";
  Open(8, 1);
  EXPECT_FALSE(::IsWindowEnabled(Item(IDOK)));
  EXPECT_EQ(CString("Letter"), m_dialog->PaperCaption().GetText());
  Screenshot("print_preview_no_printer");
}

}  // namespace
}  // namespace easy

namespace easy {
namespace {

// The print step: the preview over the run's pages, then one job per page
// the user kept, on a recording printer.
// A print run of the pages of a 35 mm colour negative at output size 8:
// 120 x 180 print bitmaps at 300 dpi (not written when told so) with their
// previews, and a recording printer of a 600 dpi page.
void MakePrintRun(easytest::TempFolder& folder, int pages, bool printsWritten, EasyPrintRequest& request,
                  easytest::CRecordingPrinter& printer) {
  for (int i = 0; i < pages; ++i) {
    const std::string print = folder.File(("PRN_0" + std::to_string(i) + ".bmp").c_str());
    const std::string preview = folder.File(("TMP_0" + std::to_string(i) + ".bmp").c_str());
    if (printsWritten) ASSERT_TRUE(easytest::WriteRowNumberedBmp(print, 120, 180, 300));
    ASSERT_TRUE(easytest::WriteRowNumberedBmp(preview, 60, 90, 150));
    request.printBitmaps.Add(print.c_str());
    request.previewBitmaps.Add(preview.c_str());
  }
  request.previewScale = 2;
  request.outputSize = 8;
  request.imageResolution = 300;
  request.filmFormat = int32_t(kFormat35mm);
  request.filmType = int32_t(kFilmColourNegative);
  printer.m_caps = {{HORZRES, 4800}, {VERTRES, 6600}, {LOGPIXELSX, 600}, {LOGPIXELSY, 600}};
}

TEST(PrintOutput, OkPrintsEveryIncludedPageAsAJobOfItsOwn) {
  easytest::TempFolder folder;
  easytest::CFakePrinterAccess access;
  EasyPrintRequest request;
  easytest::CRecordingPrinter printer;
  MakePrintRun(folder, 3, true, request, printer);

  const DWORD thread = ::GetCurrentThreadId();
  std::thread user([thread] {
    ui::WindowQuery query;
    query.caption = "Print Preview";
    query.threadId = thread;
    HWND dialog = ui::WaitForTopWindow(query);
    ASSERT_NE(nullptr, dialog);
    // Page 2 left out, then OK.
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_EASY_PREVIEW_NEXT, BN_CLICKED),
                   LPARAM(::GetDlgItem(dialog, IDC_EASY_PREVIEW_NEXT)));
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_EASY_PREVIEW_INCLUDE, STN_CLICKED),
                   LPARAM(::GetDlgItem(dialog, IDC_EASY_PREVIEW_INCLUDE)));
    EXPECT_TRUE(ui::Click(::GetDlgItem(dialog, IDOK)));
  });
  const bool printed = RunPrintOutput(nullptr, request, access, &printer);
  user.join();
  EXPECT_TRUE(printed);
  int jobs = 0;
  for (const std::string& step : printer.m_steps) jobs += step == "StartDoc";
  EXPECT_EQ(2, jobs);
  ASSERT_EQ(2u, printer.m_stretches.size());
  // Each at its physical size: 120 x 180 at 300 dpi is 240 x 360 at 600.
  EXPECT_EQ(240, printer.m_stretches[0].destWidth);
  EXPECT_EQ(360, printer.m_stretches[1].destHeight);
}

// A kept page whose picture cannot be loaded: the user is told, and the
// print step reports the failure (no question what comes next follows it).
TEST(PrintOutput, APageThatCannotBePrintedIsAFailedPrint) {
  easytest::TempFolder folder;
  easytest::CFakePrinterAccess access;
  EasyPrintRequest request;
  easytest::CRecordingPrinter printer;
  MakePrintRun(folder, 1, false, request, printer);  // its print bitmap never written
  const DWORD thread = ::GetCurrentThreadId();
  std::string told;
  std::thread user([thread, &told] {
    ui::WindowQuery query;
    query.caption = "Print Preview";
    query.threadId = thread;
    HWND dialog = ui::WaitForTopWindow(query);
    ASSERT_NE(nullptr, dialog);
    EXPECT_TRUE(ui::Click(::GetDlgItem(dialog, IDOK)));
    ASSERT_TRUE(ui::WaitForWindowGone(dialog));
    ui::MessageBoxQuery boxQuery;
    boxQuery.threadId = thread;
    HWND box = ui::WaitForMessageBox(boxQuery);
    ASSERT_NE(nullptr, box);
    told = ui::MessageBoxText(box);
    EXPECT_TRUE(ui::AnswerMessageBox(box, IDOK));
  });
  const bool printed = RunPrintOutput(nullptr, request, access, &printer);
  user.join();
  EXPECT_FALSE(printed);
  EXPECT_EQ("File cannot be opened.", told);
  EXPECT_TRUE(printer.m_steps.empty());
}

TEST(PrintOutput, WithoutADefaultPrinterNothingIsShownButTheMessage) {
  easytest::CFakePrinterAccess access;
  access.m_ready = FALSE;
  EasyPrintRequest request;
  request.printBitmaps.Add("PRN_00.bmp");
  request.previewBitmaps.Add("TMP_00.bmp");
  easytest::MessageBoxAnswerer answer;
  EXPECT_FALSE(RunPrintOutput(nullptr, request, access));
  EXPECT_EQ("Default printer has not been set.", answer.Text());
}

}  // namespace
}  // namespace easy
