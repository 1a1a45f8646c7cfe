// The Save flow of final scans from the main window, against the simulated
// scanner's six-frame strip: the Scan button, the Save dialog answered as
// a user answers it, the final-scan and export progress dialogs, and the
// file the TIFF plug-in wrote, compared with the film the simulator scanned.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "BatchDialogs.h"
#include "BatchQueue.h"
#include "ExportProgressDlgs.h"
#include "FilmFrame.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "IndexPage.h"
#include "IndexTestWorld.h"
#include "JpegOutDialog.h"
#include "MainPages.h"
#include "MainWindowTestSupport.h"
#include "Preferences.h"
#include "QS_Varo88_2_res.h"
#include "QSDlog.h"
#include "ScanBlockQueue.h"
#include "ScanProgressDlgs.h"
#include "ScannerDiscovery.h"
#include "Scanner.h"
#include "SimCommands.h"
#include "SimHooks.h"
#include "SyntheticFilm.h"
#include "TestHome.h"

// Named: the window tests compile in batches.
namespace final_scan_save_test {

namespace sim = tvx::usbscan::sim;
namespace film = tvx::film;

constexpr DWORD kBatchTimeoutMs = 180000;

// What the progress callbacks of the final scan and of the export saw, and
// where a test steps in.
struct Watch {
  std::atomic<int> scanCallbacks{0};
  // Cancels the final scan at this callback (1-based; -1 the one with the
  // scan's last block; 0 never).
  std::atomic<int> cancelScanAt{0};
  std::atomic<int> exportCalls{0};
  // Cancels the export at its plug-in's first progress call.
  std::atomic<bool> cancelExport{false};
  std::atomic<int> cancelledAt{0};
  // At this callback (1-based; 0 never) the device is made to report, at
  // its next command, that the holder was changed: pulled mid-scan.
  std::atomic<int> holderPulledAt{0};
  // The simulator's window of the scan, taken at its last block.
  sim::DeviceState window{};
  std::atomic<bool> haveWindow{false};
  // The first progress call of the export waits here while the test takes
  // its picture.
  std::atomic<bool> pauseExport{false};
  HANDLE paused = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE resume = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::atomic<HWND> exportDialog{nullptr};
  // Where the final-scan dialog stood at the scan's last callback.
  std::atomic<int> scanDialogLeft{0}, scanDialogTop{0};

  ~Watch() {
    CloseHandle(paused);
    CloseHandle(resume);
  }
};
Watch* g_watch = nullptr;

void ObserveScan(CProgressDlg& dialog, const TVXStatusRecord& record) {
  if (!g_watch || !dynamic_cast<CFinalScanProgressDlg*>(&dialog)) return;
  const int n = ++g_watch->scanCallbacks;
  RECT where{};
  if (::GetWindowRect(dialog.m_hWnd, &where)) {
    g_watch->scanDialogLeft = where.left;
    g_watch->scanDialogTop = where.top;
  }
  const bool lastBlock = record.lastBlock && record.state == TVX_STATE_SCANNING;
  if (lastBlock) {
    g_watch->window = sim::Snapshot(0);
    g_watch->haveWindow = true;
  }
  if (n == g_watch->holderPulledAt) sim::InjectSense(3, 0x80, 5);
  const int at = g_watch->cancelScanAt;
  if (n == at || (at == -1 && lastBlock)) {
    dialog.m_cancelled = 1;
    g_watch->cancelledAt = n;
  }
}

void ObserveExport(CExportProgressDlg& dialog, int32_t, int32_t) {
  if (!g_watch) return;
  if (++g_watch->exportCalls != 1) return;
  if (g_watch->cancelExport) {
    dialog.m_cancelled = 1;
    g_watch->cancelledAt = 1;
  }
  if (g_watch->pauseExport) {
    g_watch->exportDialog = dialog.m_hWnd;
    SetEvent(g_watch->paused);
    WaitForSingleObject(g_watch->resume, 60000);
  }
}

// ---- The picture ----

struct Picture {
  int width = 0, height = 0, bits = 0;
  // Red, green, blue per pixel, rows from the top: 8- or 16-bit values as
  // the file holds them (a final scan's picture is large).
  std::vector<uint16_t> samples;
  size_t Index(int x, int y, int c) const { return (size_t(y) * width + x) * 3 + c; }
  double At(int x, int y, int c) const { return samples[Index(x, y, c)]; }
};

Picture ReadTiff(const std::string& path) {
  Picture p;
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return p;
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, channels = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &channels);
  if (channels != 3 || (bits != 8 && bits != 16)) {
    TIFFClose(tif);
    return p;
  }
  p.width = int(width);
  p.height = int(height);
  p.bits = bits;
  p.samples.resize(size_t(width) * height * 3);
  std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, row.data(), y, 0) != 1) {
      p = Picture{};
      break;
    }
    for (size_t i = 0; i < size_t(width) * 3; ++i)
      p.samples[size_t(y) * width * 3 + i] = bits == 8 ? row[i] : reinterpret_cast<const uint16_t*>(row.data())[i];
  }
  TIFFClose(tif);
  return p;
}

// The film under the scan's window without dust, grain or sensor: the
// transmittance of the frame the holder stood at, rows from the window's
// first.
Picture CleanPicture(const sim::DeviceState& device) {
  const film::SyntheticFilm& strip = sim::HolderFilm(0);
  film::WindowSpec spec = sim::ImageWindow(device, strip);
  spec.channels = 3;
  film::FilmWindow window(strip, spec);
  film::RowOptions options;
  options.defects = false;
  options.sensor = false;
  const uint32_t yRes = std::max<uint32_t>(1, device.windowYRes);
  const uint32_t firstRow = uint32_t(uint64_t(device.windowY5400) * yRes / 5400);
  Picture p;
  p.width = int(window.width());
  p.height = int(device.windowHeight);
  p.bits = 16;
  p.samples.resize(size_t(p.width) * p.height * 3);
  std::vector<uint16_t> row(size_t(p.width) * 3);
  for (int y = 0; y < p.height; ++y) {
    window.Rows(sim::ImageFrame(device), firstRow + uint32_t(y), firstRow + uint32_t(y) + 1, options, row.data());
    std::copy(row.begin(), row.end(), p.samples.begin() + ptrdiff_t(size_t(y) * p.width * 3));
  }
  return p;
}

// Means of a grid of blocks, each covering the same share of the picture
// whatever its size, row after row.
std::vector<double> BlockMeans(const Picture& p, int c, int columns, int rows) {
  std::vector<double> means;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) {
      const int x0 = p.width * i / columns, x1 = p.width * (i + 1) / columns;
      const int y0 = p.height * j / rows, y1 = p.height * (j + 1) / rows;
      double sum = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += p.At(x, y, c);
      means.push_back(sum / std::max(1, (x1 - x0) * (y1 - y0)));
    }
  }
  return means;
}

// The picture turned by a quarter, clockwise or counterclockwise.
Picture Turned(const Picture& p, bool clockwise) {
  Picture t;
  t.width = p.height;
  t.height = p.width;
  t.bits = p.bits;
  t.samples.resize(p.samples.size());
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const int tx = clockwise ? p.height - 1 - y : y, ty = clockwise ? x : p.width - 1 - x;
      for (int c = 0; c < 3; ++c) t.samples[t.Index(tx, ty, c)] = p.samples[p.Index(x, y, c)];
    }
  return t;
}

// Mirrored and transposed as asked: transposed first, then mirrored.
Picture Mapped(const Picture& p, bool transpose, bool mirrorX, bool mirrorY) {
  Picture t;
  t.width = transpose ? p.height : p.width;
  t.height = transpose ? p.width : p.height;
  t.bits = p.bits;
  t.samples.resize(p.samples.size());
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      const int mx = mirrorX ? t.width - 1 - x : x, my = mirrorY ? t.height - 1 - y : y;
      const int sx = transpose ? my : mx, sy = transpose ? mx : my;
      for (int c = 0; c < 3; ++c) t.samples[t.Index(x, y, c)] = p.samples[p.Index(sx, sy, c)];
    }
  return t;
}

// The largest difference of two pictures' block means in any colour.
double LargestBlockDifference(const Picture& a, const Picture& b, int columns, int rows) {
  double worst = 0;
  for (int c = 0; c < 3; ++c) {
    const std::vector<double> ma = BlockMeans(a, c, columns, rows), mb = BlockMeans(b, c, columns, rows);
    for (size_t k = 0; k < ma.size(); ++k) worst = std::max(worst, std::abs(ma[k] - mb[k]));
  }
  return worst;
}

// Spearman's rank correlation: the scan's tone curve and the negative's
// turning-over change values, never their order.
double RankCorrelation(const std::vector<double>& a, const std::vector<double>& b) {
  auto ranks = [](const std::vector<double>& v) {
    std::vector<size_t> order(v.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](size_t l, size_t r) { return v[l] < v[r]; });
    std::vector<double> rank(v.size());
    for (size_t k = 0; k < order.size();) {
      size_t end = k;
      while (end + 1 < order.size() && v[order[end + 1]] == v[order[k]]) ++end;
      for (size_t m = k; m <= end; ++m) rank[order[m]] = (double(k) + double(end)) / 2;
      k = end + 1;
    }
    return rank;
  };
  const std::vector<double> ra = ranks(a), rb = ranks(b);
  const double n = double(a.size());
  const double mean = (n - 1) / 2;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t k = 0; k < ra.size(); ++k) {
    sab += (ra[k] - mean) * (rb[k] - mean);
    saa += (ra[k] - mean) * (ra[k] - mean);
    sbb += (rb[k] - mean) * (rb[k] - mean);
  }
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

// ---- The main window ----

// Empty pages: the pages' own templates lay out only in their own classes.
std::unique_ptr<CMainWindowPage> MakeEmptyPage(int) { return std::make_unique<CPlainPage>(0); }
std::unique_ptr<CIndexWindow> MakeIndexPage() { return std::make_unique<CQSIndexPage>(); }

int FilesIn(const std::string& folder) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

class FinalScanSave : public testing::Test {
protected:
  void SetUp() override {
    if (!world.Ready()) GTEST_SKIP() << world.NotReadyReason();
    // Slide film, and the main window starts with the slide film type.
    SetStartFilmType(kFilmColourPositive);
    savedFilm = sim::Film();
    sim::FilmSettings slides = savedFilm;
    slides.kind = sim::FilmKind::kPositive;
    sim::SetFilm(slides);
    CPreferences& prefs = GetPreferences();
    for (int word : {kPrefIndexScanAtLoad, kPrefCloseAfterScanning, kPrefEjectAtExit, kPrefAutofocusAtScan,
                     kPrefDefectRemoval, kPrefFadedColour, kPrefGrainReduction, kPrefShadowHighlight,
                     kPrefAutoEnhance, kPrefColourDepth, kPrefColourMatching})
      prefs.Word(word) = 0;
    // The data folder's plug-ins are the ones this model saves with.
    const std::string plugins = world.home.Path("Exporter");
    CreateDirectoryA(plugins.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((ProgramFolder() + "Exporter\\TIFF.gex").c_str(), (plugins + "\\TIFF.gex").c_str(), FALSE))
        << "TIFF.gex is not built";
    CreateDirectoryA(world.home.Path("scans").c_str(), nullptr);
    for (int tab = 0; tab < kTabCount; ++tab) SetMainWindowPageFactory(tab, &MakeEmptyPage);
    SetIndexWindowFactory(&MakeIndexPage);
    g_watch = &watch;
    SetScanCallbackObserver(&ObserveScan);
    SetExportProgressObserver(&ObserveExport);
    CProgressDlg::ResetSavedPosition();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    sim::SetFilm(savedFilm);
    SetExportProgressObserver(nullptr);
    SetScanCallbackObserver(nullptr);
    g_watch = nullptr;
    SetIndexWindowFactory(nullptr);
    for (int tab = 0; tab < kTabCount; ++tab) SetMainWindowPageFactory(tab, nullptr);
    if (GetBatchQueue()) GetBatchQueue()->m_entries.clear();
  }

  // Runs the main window on this thread while the script works it from
  // another; the window is closed afterwards.
  void WithMainWindow(const std::function<void(CQSDlog& window, HWND main)>& script) {
    CRunsOnItsThread<CQSDlog> window;
    Driver driver([&] {
      HWND main = FindMainWindow();
      if (!main) {
        ADD_FAILURE() << "no main window";
        return;
      }
      // The index window has its thumbnails, the first one selected.
      if (!ui::WaitFor([&] { return window.IndexWindow() && window.IndexWindow()->GetSelectedCount() == 1; }))
        ADD_FAILURE() << "no frame selected";
      script(window, main);
      PostMessageA(main, WM_CLOSE, 0, 0);
    });
    window.DoModal();
  }

  // Clicks Scan, answers the Save dialog (the look, when given, sees it
  // first) with the name, put into the name box or typed there, and waits
  // until the batch has ended.
  bool ScanAndSave(CQSDlog& window, HWND main, const std::string& name,
                   const std::function<void(HWND files, HWND ours)>& look = {}, bool typed = false) {
    HWND button = GetDlgItem(main, IDC_FLOW_SCAN);
    RECT rect;
    GetClientRect(button, &rect);
    if (!ui::ClickAt(button, rect.right / 2, rect.bottom / 2)) return false;
    HWND files = ui::WaitForFileDialog(mainThread);
    if (!files) {
      ADD_FAILURE() << "no Save dialog";
      return false;
    }
    HWND ours = GetParent(ui::FindControl(files, CJpegOutDialog::kNumbering));
    if (look) look(files, ours);
    if (typed)
      ui::TypeText(ui::FileDialogNameBox(files), name);
    else
      ui::SetFileDialogName(files, name);
    ui::ConfirmFileDialog(files);
    const bool ended = ui::WaitFor(
        [&] { return !IsWindow(files) && !window.IsScanInProgress() && window.IsUiIdle() == 1; }, kBatchTimeoutMs);
    if (!ended) ADD_FAILURE() << "the batch did not end";
    return ended;
  }

  IndexTestWorld world{6};
  sim::FilmSettings savedFilm{};
  Watch watch;
  const DWORD mainThread = GetCurrentThreadId();
};

// The first frame (the chart on slide film) saved as a TIFF: the picture
// is the film's in every colour (the scan's tone curve apart, which keeps
// the order of the values); the same frame turned by a quarter and saved
// under a serial number has width and height exchanged and shows the same
// picture turned.
TEST_F(FinalScanSave, TheSavedTiffShowsTheFilmAndATurnedFrameComesOutTurned) {
  static constexpr POINT kDraggedTo{3, 5};
  const std::string upright = world.home.Path("scans\\roll");
  const std::string turned = world.home.Path("scans\\turned");
  bool saved[2] = {false, false};
  sim::DeviceState window{};
  watch.pauseExport = true;
  WithMainWindow([&](CQSDlog& main, HWND mainWindow) {
    // The export dialog while the plug-in writes.
    std::atomic<bool> batchEnded{false};
    std::thread shot([&] {
      while (WaitForSingleObject(watch.paused, 200) != WAIT_OBJECT_0) {
        if (batchEnded) {
          ADD_FAILURE() << "the export did not start";
          return;
        }
      }
      Sleep(300);  // the posted progress reaches the bar
      EXPECT_TRUE(IsWindowVisible(GetDlgItem(watch.exportDialog, 2255))) << "the plug-in's progress is shown";
      ScreenshotWithLayoutCheck(watch.exportDialog, "export_progress_saving");
      // The user drags the dialog aside; the batch's next dialogs follow it,
      // the next batch's open centred again.
      SetWindowPos(watch.exportDialog, nullptr, kDraggedTo.x, kDraggedTo.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      SetEvent(watch.resume);
    });
    saved[0] = ScanAndSave(main, mainWindow, upright + ".tif", [&](HWND files, HWND) {
      EXPECT_TRUE(ui::SaveWindowBitmap(files, ScreenshotPath("save_dialog_final_scan")));
    });
    batchEnded = true;
    shot.join();
    watch.pauseExport = false;
    ASSERT_TRUE(watch.haveWindow.load());
    window = watch.window;
    EXPECT_TRUE(IsWindowEnabled(mainWindow));
    {
      FilmHolderLock lock;
      GetFilmFrame(GetCurrentFilmFormat(), 0)->SetOrientation(90, 0, 0);
    }
    // Numbered from 7 this time; the next number is 8 afterwards.
    saved[1] = ScanAndSave(main, mainWindow, turned + ".tif", [&](HWND, HWND ours) {
      HWND numbering = GetDlgItem(ours, CJpegOutDialog::kNumbering);
      ui::Click(numbering);
      ui::WaitFor([&] { return IsWindowEnabled(GetDlgItem(ours, CJpegOutDialog::kNumberEdit)) != FALSE; });
      ui::SetText(GetDlgItem(ours, CJpegOutDialog::kNumberEdit), "7");
    });
    RECT mainRect{};
    GetWindowRect(mainWindow, &mainRect);
    EXPECT_FALSE(watch.scanDialogLeft == kDraggedTo.x && watch.scanDialogTop == kDraggedTo.y)
        << "the second batch's final-scan dialog opened where the first batch's was dragged";
    EXPECT_GT(watch.scanDialogLeft.load(), mainRect.left) << "centred over the main window";
  });
  ASSERT_TRUE(saved[0] && saved[1]);
  EXPECT_TRUE(world.boxes.Texts().empty()) << world.boxes.Texts().front();
  EXPECT_EQ(8, GetCurrentScanner()->GetNextFileNumber());
  EXPECT_EQ(0, GetBatchEntryCount());
  EXPECT_FALSE(WasLastBatchCancelled());
  EXPECT_EQ(2, FilesIn(world.home.Path("scans"))) << "no temporary file is left";
  EXPECT_EQ(0u, CScanBlockQueue::KeptBufferBytes()) << "the batch's kept block buffers are let go at its end";

  const Picture scan = ReadTiff(upright + ".tif");
  ASSERT_GT(scan.width, 0) << "no TIFF";
  EXPECT_EQ(8, scan.bits);
  const Picture clean = CleanPicture(window);
  ASSERT_GT(clean.width, 0);
  // The scanner's blocks come turned over the picture's diagonal (each
  // line across the film a column of the picture) and are turned back:
  // the picture's rows run along the film.
  Picture film = Mapped(clean, true, false, false);
  // The window's whole picture, at the scan's own size.
  EXPECT_NEAR(double(film.width) / film.height, double(scan.width) / scan.height, 0.02);
  // The saved picture is toned for a screen (the film curve the device's
  // tone tables apply to an 8-bit scan): the film's light is compared
  // gamma-encoded too, so that blocks holding light and dark parts rank
  // as they show.
  for (uint16_t& v : film.samples) v = uint16_t(65535.0 * std::pow(v / 65535.0, 1 / 2.2) + 0.5);
  constexpr int kColumns = 24, kRows = 16;
  for (int c = 0; c < 3; ++c) {
    EXPECT_GT(RankCorrelation(BlockMeans(scan, c, kColumns, kRows), BlockMeans(film, c, kColumns, kRows)), 0.99)
        << "channel " << c;
  }

  const Picture quarter = ReadTiff(turned + "0007.tif");
  ASSERT_GT(quarter.width, 0) << "no numbered TIFF";
  EXPECT_EQ(scan.width, quarter.height);
  EXPECT_EQ(scan.height, quarter.width);
  // Turned back (a quarter counterclockwise), the same picture: the frame
  // was turned clockwise.
  EXPECT_LT(LargestBlockDifference(scan, Turned(quarter, false), kColumns, kRows), 3.0);
}

// Cancelling the final scan at its first, a middle or its last callback,
// or the export at the plug-in's first progress call, stops the batch: no
// file is written (an older file of the name keeps its bytes), the entry
// stays queued, the batch counts as cancelled and the main window works
// again. The frame's prescan is still the frame's: its mark stays.
TEST_F(FinalScanSave, ACancelAnywhereLeavesNoFileAndTheEntryQueued) {
  struct Case {
    const char* name;
    int scanCallback;  // -1: the one with the scan's last block
    bool exportCancel;
    bool olderFile;
  };
  const Case cases[] = {{"first", 1, false, false},
                        {"middle", 4, false, false},
                        {"last", -1, false, false},
                        {"export", 0, true, true}};
  const std::string folder = world.home.Path("scans");
  const Bytes older = {'o', 'l', 'd'};
  auto mark = [] {
    FilmHolderLock lock;
    return GetFilmFrame(GetCurrentFilmFormat(), 0)->GetConditionMark();
  };
  WithMainWindow([&](CQSDlog& main, HWND mainWindow) {
    {
      FilmHolderLock lock;
      CFilmFrame* frame = GetFilmFrame(GetCurrentFilmFormat(), 0);
      frame->RecordScanConditions();
      frame->SetConditionMark(1);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = folder + "\\" + c.name + ".tif";
      if (c.olderFile) WriteFileBytes(path, older);
      const size_t boxesBefore = world.boxes.Texts().size();
      watch.scanCallbacks = 0;
      watch.exportCalls = 0;
      watch.cancelledAt = 0;
      watch.cancelScanAt = c.scanCallback;
      watch.cancelExport = c.exportCancel;
      ASSERT_TRUE(ScanAndSave(main, mainWindow, path));
      EXPECT_NE(0, watch.cancelledAt.load());
      if (!c.exportCancel) {
        EXPECT_EQ(watch.cancelledAt.load(), watch.scanCallbacks.load()) << "no callback after the cancel";
        EXPECT_EQ(0, watch.exportCalls.load()) << "nothing is saved";
      }
      EXPECT_EQ(c.olderFile ? 1 : 0, FilesIn(folder));
      if (c.olderFile) {
        EXPECT_EQ(older, ReadFileBytes(path));
      }
      // Only the question whether to replace the older file.
      EXPECT_EQ(boxesBefore + (c.olderFile ? 1 : 0), world.boxes.Texts().size());
      EXPECT_EQ(1, GetBatchEntryCount());
      EXPECT_TRUE(WasLastBatchCancelled());
      EXPECT_TRUE(IsWindowEnabled(mainWindow));
      EXPECT_FALSE(main.IsScanInProgress());
      EXPECT_EQ(1, mark());
      if (c.olderFile) DeleteFileA(path.c_str());
    }
  });
}

// The holder pulled while the frame is read: the device reports the change
// in the middle of the read. The user is told with the holder message, not
// left with a batch that looks finished; nothing is saved and the entry
// stays queued.
TEST_F(FinalScanSave, AHolderPulledMidScanIsToldAndNothingIsSaved) {
  const std::string folder = world.home.Path("scans");
  WithMainWindow([&](CQSDlog& main, HWND mainWindow) {
    const size_t boxesBefore = world.boxes.Texts().size();
    watch.scanCallbacks = 0;
    watch.holderPulledAt = 3;
    ASSERT_TRUE(ScanAndSave(main, mainWindow, folder + "\\pulled.tif"));
    watch.holderPulledAt = 0;
    sim::ClearFaults();
    EXPECT_EQ(0, watch.exportCalls.load()) << "nothing is saved";
    EXPECT_EQ(0, std::filesystem::exists(folder) ? FilesIn(folder) : 0);
    const std::vector<std::string> texts = world.boxes.Texts();
    ASSERT_EQ(boxesBefore + 1, texts.size()) << "one box tells of the holder";
    EXPECT_NE(std::string::npos, texts.back().find("Please set holder properly.")) << texts.back();
    EXPECT_EQ(1, GetBatchEntryCount());
    EXPECT_TRUE(IsWindowEnabled(mainWindow));
  });
}

// A full path typed into the Save dialog's name box, longer than the 56
// characters a name may have: the scan is saved there, as when the folder
// is reached by browsing.
TEST_F(FinalScanSave, AFullPathTypedPastTheNamesLimitIsSavedWhole) {
  const std::string folder = world.home.Path("scans\\a folder whose name takes the typed path past the limit");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string path = folder + "\\typed.tif";
  ASSERT_GT(path.size(), 56u);
  bool saved = false;
  WithMainWindow([&](CQSDlog& main, HWND mainWindow) { saved = ScanAndSave(main, mainWindow, path, {}, true); });
  ASSERT_TRUE(saved);
  EXPECT_TRUE(world.boxes.Texts().empty()) << world.boxes.Texts().front();
  EXPECT_EQ(0, GetBatchEntryCount());
  EXPECT_EQ(1, FilesIn(folder));
  EXPECT_GT(ReadTiff(path).width, 0) << "no TIFF at " << path;
}

// A Save whose file could not be created: into a folder that takes no file
// (a read-only one), or under a type no plug-in writes (typed with the
// name). The export says so, not that the disk is full; the Save dialog
// comes back and the scan the program holds goes to the folder chosen then,
// pixel for pixel, without the film being scanned again.
TEST_F(FinalScanSave, AFileThatCouldNotBeCreatedBringsTheSaveDialogBackForTheSameScan) {
  struct Case {
    const char* what;
    std::string first;
  };
  std::vector<Case> cases;
  const std::string readOnly = "Z:\\proc";
  const DWORD attributes = GetFileAttributesA(readOnly.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    cases.push_back({"a read-only folder", readOnly + "\\first.tif"});
  else
    ADD_FAILURE() << "no read-only folder at " << readOnly;
  cases.push_back({"a type no plug-in writes", world.home.Path("scans\\first.xyz")});
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& row = cases[i];
    SCOPED_TRACE(row.what);
    const std::string second = world.home.Path("scans\\second") + std::to_string(i);
    const size_t boxesBefore = world.boxes.Texts().size();
    Picture held;
    int scansBeforeSecondSave = -1;
    bool ended = false;
    watch.scanCallbacks = 0;
    WithMainWindow([&](CQSDlog& window, HWND main) {
      HWND button = GetDlgItem(main, IDC_FLOW_SCAN);
      RECT rect;
      GetClientRect(button, &rect);
      ASSERT_TRUE(ui::ClickAt(button, rect.right / 2, rect.bottom / 2));
      HWND files = ui::WaitForFileDialog(mainThread);
      ASSERT_NE(files, nullptr) << "no Save dialog";
      ui::TypeText(ui::FileDialogNameBox(files), row.first);
      ui::ConfirmFileDialog(files);
      ASSERT_TRUE(ui::WaitFor([&] { return !IsWindow(files); }));
      HWND again = ui::WaitForFileDialog(mainThread, kBatchTimeoutMs);
      ASSERT_NE(again, nullptr) << "the Save dialog did not come back";
      EXPECT_TRUE(ui::SaveWindowBitmap(again, ScreenshotPath(i == 0 ? "save_dialog_again" : "save_dialog_again_type")));
      scansBeforeSecondSave = watch.scanCallbacks;
      // The scan as the program holds it while the user chooses again.
      CImageData& image = GetBatchOutputImage();
      if (image.IsValid() && image.GetChannels() == 3 && image.GetBitsPerSample() == 8) {
        held.width = image.GetWidth();
        held.height = image.GetHeight();
        held.bits = 8;
        held.samples.resize(size_t(held.width) * held.height * 3);
        const bool bgr = image.GetType() == kImageBgr8;
        for (int y = 0; y < held.height; ++y) {
          const uint8_t* row = image.ReadRow(y);
          for (int x = 0; x < held.width; ++x)
            for (int c = 0; c < 3; ++c) held.samples[held.Index(x, y, c)] = row[x * 3 + (bgr ? 2 - c : c)];
        }
      }
      ui::SetFileDialogName(again, second + ".tif");
      ui::ConfirmFileDialog(again);
      ended = ui::WaitFor(
          [&] { return !IsWindow(again) && !window.IsScanInProgress() && window.IsUiIdle() == 1; }, kBatchTimeoutMs);
    });
    ASSERT_TRUE(ended) << "the batch did not end";
    const std::vector<std::string> all = world.boxes.Texts();
    const std::vector<std::string> texts(all.begin() + ptrdiff_t(boxesBefore), all.end());
    EXPECT_EQ(std::vector<std::string>{"File could not be created."}, texts);
    EXPECT_EQ(scansBeforeSecondSave, watch.scanCallbacks.load()) << "the film was scanned again";
    EXPECT_EQ(0, GetBatchEntryCount());
    EXPECT_FALSE(WasLastBatchCancelled());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(row.first.c_str()));
    ASSERT_GT(held.width, 0) << "no 24-bit scan held";
    const Picture saved = ReadTiff(second + ".tif");
    ASSERT_EQ(held.width, saved.width);
    ASSERT_EQ(held.height, saved.height);
    ASSERT_EQ(8, saved.bits);
    size_t differing = 0;
    for (size_t k = 0; k < held.samples.size(); ++k) differing += held.samples[k] != saved.samples[k];
    EXPECT_EQ(0u, differing) << "of " << held.samples.size() << " samples";
  }
}

}  // namespace final_scan_save_test

namespace final_scan_save_test {

// How much a saved picture changes from row to row against from column to
// column in its flat areas: for each block of the picture whose mean
// horizontal jump (absolute difference of neighbouring samples, all three
// colours) lies below `flatBelow` levels, the mean vertical jump over the
// horizontal one; the median of these ratios. Lines that run across the
// picture raise it above 1.
double RowColumnJumpRatio(const Picture& p, int block, double flatBelow) {
  std::vector<double> ratios;
  for (int by = 0; by + block <= p.height; by += block)
    for (int bx = 0; bx + block <= p.width; bx += block) {
      double rows = 0, columns = 0;
      for (int y = by; y < by + block - 1; ++y)
        for (int x = bx; x < bx + block - 1; ++x)
          for (int c = 0; c < 3; ++c) {
            rows += std::abs(p.At(x, y + 1, c) - p.At(x, y, c));
            columns += std::abs(p.At(x + 1, y, c) - p.At(x, y, c));
          }
      const double n = 3.0 * (block - 1) * (block - 1);
      if (columns <= 0 || columns / n >= flatBelow) continue;
      ratios.push_back(rows / columns);
    }
  if (ratios.empty()) return 0;
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 2];
}

// Colour negative film, the portrait (the third frame of this strip), saved
// from a final scan with faded-colour restoration off and on: in the flat
// areas (the background, the face) the picture changes from row to row as
// it changes from column to column. The scanner's pixels differ in their
// dark levels; lines left by them run across the saved picture, strongest
// where the negative is dense.
TEST_F(FinalScanSave, ANegativesFlatAreasShowNoLinesWithOrWithoutRestoration) {
  SetStartFilmType(kFilmColourNegative);
  sim::FilmSettings negative = savedFilm;
  negative.kind = sim::FilmKind::kColourNegative;
  sim::SetFilm(negative);
  const std::string folder = world.home.Path("scans");
  Picture pictures[2];
  WithMainWindow([&](CQSDlog& main, HWND mainWindow) {
    for (int restored = 0; restored < 2; ++restored) {
      GetPreferences().Word(kPrefFadedColour) = restored;
      ASSERT_TRUE(RunOnWindowThread(mainWindow, [&] { main.SelectFrameInIndex(2); }, kBatchTimeoutMs));
      const std::string path = folder + (restored ? "\\restored.tif" : "\\plain.tif");
      ASSERT_TRUE(ScanAndSave(main, mainWindow, path));
      pictures[restored] = ReadTiff(path);
    }
  });
  for (int restored = 0; restored < 2; ++restored) {
    SCOPED_TRACE(restored ? "faded-colour restoration" : "no restoration");
    const Picture& p = pictures[restored];
    ASSERT_GT(p.width, 0);
    const double ratio = RowColumnJumpRatio(p, 16, 6.0);
    std::printf("%s: row against column jumps in flat blocks, median %.2f\n", restored ? "restored" : "plain", ratio);
    EXPECT_GT(ratio, 0.8);
    EXPECT_LT(ratio, 1.2);
  }
}

}  // namespace final_scan_save_test
