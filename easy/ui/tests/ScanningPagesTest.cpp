// The scanning pages and their progress windows against the real scanner
// library, its base library and the simulated scanner (a six-frame strip of
// colour negatives, unpaced): the index page's index scan, the adjust page
// on the scanned film and the output page, with a picture of each page and
// of the progress windows. Skipped while the scanner library is not built.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "CWinApp.h"
#include "EasyAdjustPage.h"
#include "EasyExportProgressDlg.h"
#include "EasyScanProgressDlgs.h"
#include "ImageData.h"
#include "EasyFilmHolderTable.h"
#include "EasyFolders.h"
#include "EasyIndexPage.h"
#include "EasyOutputPage.h"
#include "EasyScan_res.h"
#include "EasyPreferences.h"
#include "EasyProgressDlg.h"
#include "EasyScanner.h"
#include "EasyScannerBinding.h"
#include "EasyTestSupport.h"
#include "FilmSelection.h"
#include "PagesTestSupport.h"
#include "ScannerDiscovery.h"
#include "SimHooks.h"
#include "UiDriver.h"
#include "WizardSettings.h"

namespace {

namespace ui = tvx::uitest;

// Takes a picture of the first progress window of this process that shows
// up (found by its caption control) while the test's thread runs a modal
// window; gives up after the limit, or once the test has its answer. A
// window that must show and does not fails the test; a short one may end
// before it is seen.
class ProgressWindowPicture {
public:
  enum Need { kMustShow, kMayBeTooShort };
  ProgressWindowPicture(const char* name, DWORD limitMs, Need need) : m_name(name) {
    m_thread = std::thread([this, limitMs, need] {
      ui::WindowQuery query;
      query.controlId = IDC_EASY_PROGRESS_TEXT;
      const DWORD start = ::GetTickCount();
      HWND window = nullptr;
      ui::WaitFor([&] { return (window = ui::FindTopWindow(query)) != nullptr || m_answerWanted; }, limitMs);
      if (!window) {
        if (need == kMustShow) ADD_FAILURE() << "no progress window appeared for the picture " << m_name;
        return;
      }
      ::Sleep(150);  // the first callbacks have shown their text
      // A picture the driver could not take at once is tried again while
      // the window lasts.
      while (!(m_taken = ui::SaveWindowBitmap(window, ui::ScreenshotPath("easy_pages", m_name))) &&
             ::IsWindow(window) && ::GetTickCount() - start < limitMs)
        ::Sleep(100);
    });
  }
  ~ProgressWindowPicture() { Taken(); }
  // Once the modal window has ended: a window not seen by then is not
  // waited for any longer.
  bool Taken() {
    m_answerWanted = true;
    if (m_thread.joinable()) m_thread.join();
    return m_taken;
  }

private:
  std::string m_name;
  std::atomic<bool> m_taken{false};
  std::atomic<bool> m_answerWanted{false};
  std::thread m_thread;
};

class ScanningPages : public testing::Test {
protected:
  void SetUp() override {
    const std::string library = ProgramFolder() + "TVXLib6813.dll";
    if (GetFileAttributesA(library.c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "TVXLib6813.dll is not built";
    SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
    SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
    easy::GetPreferences().Word(easy::kPrefNegativeExposureOff) = 1;
    SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
    sink.defaultAnswer = IDCANCEL;
    scanner = OpenLibraryEasyScanner(sink);
    ASSERT_NE(scanner, nullptr) << (sink.boxes.empty() ? "" : sink.boxes.back().text);
    ASSERT_TRUE(scanner->CheckReady());
    easy::CreateDefaultFilmFrame();
    context.m_filmFormat = kFormat35mm;
    context.m_filmType = kFilmColourNegative;
    context.m_indexScanNeeded = 1;
  }

  void TearDown() override {
    if (!scanner) return;
    easy::ReleaseFilmHolderTable();
    DeleteScannersAndUnloadLibrary();
  }

  // Shows the index page and waits for its index scan to end; the time the
  // scan took.
  double RunIndexScan(easy::CEasyIndexPage& page) {
    const auto start = std::chrono::steady_clock::now();
    page.ShowWindow(SW_SHOW);
    host.FitTo(page);
    host.ShowWindow(SW_SHOW);
    EXPECT_TRUE(PumpUntil([&] { return ::IsWindowEnabled(page.GetDlgItemHandle(IDC_EASY_PREV)) == FALSE; }, 5000));
    EXPECT_TRUE(PumpUntil([&] { return ::IsWindowEnabled(page.GetDlgItemHandle(IDC_EASY_PREV)) != FALSE; }, 240000));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  EasyGlobals globals;
  SkinnedHome home;
  RecordingMessageSink sink;
  easy::CEasyScanner* scanner = nullptr;
  easy::CEasyWizardContext context;
  CPagesHost host;
};

TEST_F(ScanningPages, IndexScanPutsSixThumbnailsInTheCacheAndTheGallery) {
  easy::CEasyIndexPage page;
  ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_INDEX_PAGE, &context));
  ProgressWindowPicture picture("index_scan_progress", 20000, ProgressWindowPicture::kMustShow);
  const double seconds = RunIndexScan(page);
  std::printf("[ figure ] index scan of six frames through the index page: %.1f s\n", seconds);
  EXPECT_TRUE(picture.Taken());
  EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.back().text;
  EXPECT_EQ(0, context.m_indexScanNeeded);
  ASSERT_EQ(6, page.Gallery().GetItemCount());
  for (int frame = 1; frame <= 6; ++frame) {
    char name[64];
    std::snprintf(name, sizeof name, "Prefs\\EasyScan\\Cache\\IDX_S_%02d_135.bmp", frame);
    int width = 0, height = 0;
    ASSERT_TRUE(BitmapFileSize(home.Path(name), &width, &height)) << name;
    // 132 wide; the index page cuts each frame to its own detected area
    // first, so the height is the area's (88 for a whole 3:2 frame).
    EXPECT_EQ(132, width) << name;
    EXPECT_GE(height, 78) << name;
    EXPECT_LE(height, 98) << name;
    CDib shown;
    EXPECT_TRUE(page.Gallery().GetItemBitmap(frame - 1, shown)) << name;
    EXPECT_EQ(132, shown.GetSize().cx) << name;
  }
  EXPECT_TRUE(SaveScreenshot(host.m_hWnd, "index_page"));
}

TEST_F(ScanningPages, AdjustPagePreviewsTheFirstChosenFrameAndOutputPageHintsItsSizes) {
  {
    easy::CEasyIndexPage index;
    ASSERT_TRUE(index.CreatePage(&host, IDD_EASY_INDEX_PAGE, &context));
    RunIndexScan(index);
    index.ShowWindow(SW_HIDE);
    index.DestroyWindow();
  }
  context.ResetSelection();
  context.SelectFrame(0, FALSE);
  context.SelectFrame(2, TRUE);
  context.SelectFrame(4, TRUE);
  // Without the preview the index scan left, the page prescans the frame
  // first.
  easy::DeletePrescanCacheFiles(kFormat35mm, 2);
  easy::CEasyAdjustPage adjust;
  ASSERT_TRUE(adjust.CreatePage(&host, IDD_EASY_ADJUST_PAGE, &context));
  ProgressWindowPicture prescanPicture("prescan_progress", 20000, ProgressWindowPicture::kMayBeTooShort);
  adjust.ShowWindow(SW_SHOW);
  host.FitTo(adjust);
  EXPECT_EQ(2, adjust.GetPreviewFrameIndex());
  ASSERT_TRUE(PumpUntil([&] { return adjust.RenderCount() > 0 && adjust.Image().GetImage() != nullptr; }, 60000));
  prescanPicture.Taken();  // a short prescan may end before its picture
  EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.back().text;
  EXPECT_TRUE(SaveScreenshot(host.m_hWnd, "adjust_page"));
  {
    // The landscape frame leaves the number's corner free: the number (in
    // the page's font, two digits, inside the 1-pixel inset) stands whole
    // on the background.
    CFont font;
    font.CreateCopyOf(adjust.GetFont(), 32, FW_EXTRABOLD);
    CClientDC dc(&adjust.Image());
    HGDIOBJ old = ::SelectObject(dc.m_hDC, font.m_hObject);
    SIZE number = {};
    ::GetTextExtentPoint32A(dc.m_hDC, "03", 2, &number);
    ::SelectObject(dc.m_hDC, old);
    const CRect corner(1, 1, 1 + number.cx, 1 + number.cy);
    const CRect picture = adjust.Image().ImageRect();
    ASSERT_GT(picture.Width(), picture.Height()) << "a landscape frame";
    CRect covered;
    EXPECT_FALSE(::IntersectRect(&covered, &picture, &corner))
        << "picture " << picture.left << "," << picture.top << " covers the number's corner " << corner.right << ","
        << corner.bottom;
  }
  // A slider moved as the skinned slider reports it: the end of the move.
  adjust.Brightness().SetPos(60);
  const int before = adjust.RenderCount();
  adjust.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 60), LPARAM(adjust.Brightness().m_hWnd));
  EXPECT_EQ(60, context.m_brightness);
  ASSERT_TRUE(PumpUntil([&] { return adjust.RenderCount() > before && adjust.Image().GetImage(); }, 30000));
  EXPECT_EQ(60, easy::GetFrameCorrection(kFormat35mm, -1).m_brightness);
  EXPECT_TRUE(SaveScreenshot(host.m_hWnd, "adjust_page_brighter"));
  adjust.StopWorker();
  adjust.ShowWindow(SW_HIDE);

  easy::CEasyOutputPage output;
  context.m_outputSize = 12;
  ASSERT_TRUE(output.CreatePage(&host, IDD_EASY_OUTPUT_PAGE, &context));
  output.ShowWindow(SW_SHOW);
  host.FitTo(output);
  const CString hint = output.SizeHintText(12);
  EXPECT_EQ(0, hint.Find("To scan with pixel size of ")) << hint.c_str();
  EXPECT_TRUE(SaveScreenshot(host.m_hWnd, "output_page"));
}

TEST_F(ScanningPages, FinalScanAndExportWindowsWriteTheFrame) {
  {
    easy::CEasyIndexPage index;
    ASSERT_TRUE(index.CreatePage(&host, IDD_EASY_INDEX_PAGE, &context));
    RunIndexScan(index);
  }
  // Frame 1 at a quarter of the full resolution, the frame turned by a
  // quarter: the image's sides are exchanged.
  easy::CFilmFrame* frame = easy::GetFilmFrame(kFormat35mm, 0);
  frame->Rotate(90);
  CFrameSetting& setting = frame->GetFrameSetting();
  GeometryRequest& g = setting.m_area.Geometry();
  g.inputResolution = 1350;
  g.outputResolution = 1350;
  g.pixelWidth = 1332;
  g.pixelHeight = 1980;
  CImageData image;
  const int32_t scanValues[5] = {-1, -1, 0, 0, 0};
  {
    ProgressWindowPicture picture("final_scan_progress", 20000, ProgressWindowPicture::kMustShow);
    easy::CFinalScanProgressDlg dialog(&host, setting, image, 0, scanValues);
    ASSERT_EQ(IDOK, dialog.RunModal()) << (sink.boxes.empty() ? "" : sink.boxes.back().text);
    EXPECT_TRUE(picture.Taken());
  }
  const SIZE scanned = scanner->GetRecordSizePair(setting);
  EXPECT_EQ(scanned.cy, image.GetWidth());
  EXPECT_EQ(scanned.cx, image.GetHeight());

  const std::string path = home.Path("frame01.tif");
  const int32_t exportValues[5] = {0, 0, 0, 0, 1};
  {
    ProgressWindowPicture picture("export_progress", 20000, ProgressWindowPicture::kMayBeTooShort);
    easy::CExportProgressDlg dialog(&host, path.c_str(), image, 1, exportValues);
    EXPECT_EQ(IDOK, dialog.RunModal());
    EXPECT_EQ(0, dialog.FailureCode());
    picture.Taken();
  }
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(path.c_str()));
  EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.back().text;

  // A folder that does not exist: the plug-in cannot write the file, the
  // user is told once, by the code it failed with, and the run ends
  // cancelled without a file.
  const std::string nowhere = home.Path("missing\\frame01.tif");
  int32_t code = 0;
  {
    easy::CExportProgressDlg dialog(&host, nowhere.c_str(), image, 1, exportValues);
    EXPECT_EQ(IDCANCEL, dialog.RunModal());
    code = dialog.FailureCode();
  }
  EXPECT_NE(0, code);
  ASSERT_EQ(1u, sink.boxes.size());
  CString expected;
  expected.LoadString(ExportErrorMessageId(code));
  EXPECT_EQ(std::string(expected.c_str()), sink.boxes[0].text);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(nowhere.c_str()));
}

// The index page's notices of frames the index scan stored: the scan is
// cancelled, as the Cancel button cancels it, at the notice of the frame
// given, while that frame's call is still under way.
struct CancelAtFrame {
  static inline WNDPROC pageProc = nullptr;
  static inline int notices = 0;
  static inline int cancelAt = 0;
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = ::CallWindowProcA(pageProc, window, message, wParam, lParam);
    if (message == WM_COMMAND && LOWORD(wParam) == ID_EASY_INDEX_SCAN_PROGRESS && ++notices == cancelAt)
      if (easy::CIndexScanProgressDlg* dialog = easy::CIndexScanProgressDlg::Running()) {
        HWND cancel = ::GetDlgItem(dialog->m_hWnd, IDCANCEL);
        ::SendMessageA(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(cancel));
      }
    return result;
  }
};

// The film indexed before is indexed again as monochrome film and the scan
// cancelled once two frames have their new pictures: the frames it did not
// reach keep their thumbnails and previews byte for byte (the page shows
// the pictures the film has), the two read have new ones.
TEST_F(ScanningPages, ACancelledIndexScanKeepsThePicturesOfTheFramesItDidNotReach) {
  easy::CEasyIndexPage page;
  ASSERT_TRUE(page.CreatePage(&host, IDD_EASY_INDEX_PAGE, &context));
  RunIndexScan(page);
  auto cacheFile = [&](const char* kind, int frame) {
    char name[64];
    std::snprintf(name, sizeof name, "Prefs\\EasyScan\\Cache\\%s_%02d_135.bmp", kind, frame);
    return ReadFileBytes(home.Path(name));
  };
  Bytes before[7][2];
  for (int frame = 1; frame <= 6; ++frame) {
    before[frame][0] = cacheFile("IDX_S", frame);
    before[frame][1] = cacheFile("PRE_S", frame);
    ASSERT_FALSE(before[frame][0].empty() || before[frame][1].empty()) << frame;
  }

  page.ShowWindow(SW_HIDE);
  context.m_filmType = kFilmMonoNegative;
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmMonoNegative);
  context.m_indexScanNeeded = 1;
  CancelAtFrame::notices = 0;
  CancelAtFrame::cancelAt = 2;
  CancelAtFrame::pageProc =
      reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(page.m_hWnd, GWLP_WNDPROC, LONG_PTR(&CancelAtFrame::Proc)));
  page.ShowWindow(SW_SHOW);
  const HWND prev = page.GetDlgItemHandle(IDC_EASY_PREV);
  EXPECT_TRUE(PumpUntil([&] { return ::IsWindowEnabled(prev) == FALSE; }, 5000));
  EXPECT_TRUE(PumpUntil([&] { return ::IsWindowEnabled(prev) != FALSE; }, 240000));
  ::SetWindowLongPtrA(page.m_hWnd, GWLP_WNDPROC, LONG_PTR(CancelAtFrame::pageProc));
  EXPECT_TRUE(SaveScreenshot(host.m_hWnd, "index_page_after_a_cancel"));

  EXPECT_EQ(2, CancelAtFrame::notices);
  for (int frame = 1; frame <= 6; ++frame) {
    const bool read = frame <= 2;
    EXPECT_EQ(read, cacheFile("IDX_S", frame) != before[frame][0]) << "the thumbnail of frame " << frame;
    EXPECT_EQ(read, cacheFile("PRE_S", frame) != before[frame][1]) << "the preview of frame " << frame;
    EXPECT_FALSE(cacheFile("IDX_S", frame).empty()) << frame;
  }
  EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.back().text;
}

// The window asks the scanner until it is ready: here its front door is
// open, which the scanner object reports as not ready, until the test has
// the window's picture and closes the door. (A scanner still setting itself
// up is no such case: the library cannot wait for it without a callback
// and answers at once, so the scanner object reports it ready.)
TEST_F(ScanningPages, SettingUpWindowWaitsUntilTheScannerIsReady) {
  namespace sim = tvx::usbscan::sim;
  sim::SetDoorOpen(0, 1);
  std::atomic<bool> doorClosed{false};
  bool taken = false;
  std::thread driver([&] {
    ui::WindowQuery query;
    query.controlId = IDC_EASY_PROGRESS_TEXT;
    const HWND window = ui::WaitForTopWindow(query, 60000);
    const DWORD start = ::GetTickCount();
    while (window && !(taken = ui::SaveWindowBitmap(window, ui::ScreenshotPath("easy_pages", "setting_up"))) &&
           ::GetTickCount() - start < 30000)
      ::Sleep(100);
    // Closed on every way out, so that the window ends.
    doorClosed = true;
    sim::SetDoorOpen(0, 0);
  });
  easy::CSettingUpProgressDlg dialog(&host);
  const int result = dialog.RunModal();
  const bool endedAfterTheDoorClosed = doorClosed;
  driver.join();
  EXPECT_EQ(IDOK, result);
  EXPECT_TRUE(endedAfterTheDoorClosed) << "the window ended while the scanner was not ready";
  EXPECT_TRUE(taken);
  // The open door's complaint, once however often the window asked.
  ASSERT_EQ(1u, sink.boxes.size());
  EXPECT_EQ(0u, sink.boxes[0].text.rfind("Error = 4", 0)) << sink.boxes[0].text;
  EXPECT_TRUE(GetCurrentScanner()->CheckReady());
}

}  // namespace
