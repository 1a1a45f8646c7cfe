// The main window's scans against the scanner library's own time, in this
// process, against the simulated scanner on a fresh data folder:
//  - a prescan through the main window's prescan procedure and its dialog,
//    against the library's prescan of the same frame with a callback that
//    does nothing;
//  - the time from the prescan's last block to the preview painted (the
//    page reloads the preview from the cache and draws it);
//  - a full-resolution final scan through the final-scan dialog and the
//    block queue, against the library's final scan of the same frame;
//  - the main window's worst answer to another thread during each.
//  - the exposure, restoration and enhancement panels' reloads of the
//    prescanned frame (cached preview with crop, rotation, enhancement and
//    correction, then the histograms), and a slider drag on the exposure
//    panel, which writes frame values only and never reloads the preview.
// The simulator's pace comes from the environment (QS_SIMULATED_USB_PACE=1
// paces it like the device).
//
// Usage: app_scan_bench [runs]   (default 3; the best run of each is shown,
// and the first: a batch's first frame meets new image memory, the frames
// after it the memory the one before left)
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "BatchQueue.h"
#include "BenchDataFolder.h"
#include "EnhancePanel.h"
#include "ExposurePanel.h"
#include "CWinApp.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "ImageData.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "PlaceholderWindows.h"
#include "QS_Varo88_2_res.h"
#include "QSDlog.h"
#include "RestorePanel.h"
#include "ScanProgressDlgs.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"
#include "ScannerMessages.h"
#include "UiDriver.h"

namespace {

class CBenchApp : public CWinApp {};
CBenchApp theApp;

constexpr UINT kMsgRunOnMain = WM_APP + 77;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

std::atomic<int64_t> g_lastBlockAt{0};  // steady-clock ticks of the prescan's last block
// From the last block to the first paint after it (the complete preview on
// screen), and to the last paint of the prescan procedure (its own refresh
// after the dialog ended).
std::atomic<double> g_paintLatencyMs{0};
std::atomic<double> g_lastPaintLatencyMs{0};
std::atomic<bool> g_firstPaintSeen{false};

void NoteLastBlock(CProgressDlg&, const TVXStatusRecord& record) {
  if (record.hasData && record.lastBlock) {
    g_firstPaintSeen = false;
    g_lastBlockAt = Clock::now().time_since_epoch().count();
  }
}

// The crop page's share of a prescan: reload the cached preview and draw it.
class CPaintingPage : public CPlainPage {
public:
  explicit CPaintingPage(int tab) : CPlainPage(0), m_tab(tab) {}
  void RefreshPreview(int) override {
    if (m_tab != kTabCrop) return;
    // The page keeps its preview bitmap between reloads, as the preview
    // control keeps the bitmap it shows.
    CDib& preview = m_preview;
    if (!LoadPrescanCacheBitmap(GetCurrentFilmFormat(), GetCurrentFrameIndex(), preview)) return;
    HWND window = m_dialog.m_hWnd;
    HDC dc = GetDC(window);
    RECT client;
    GetClientRect(window, &client);
    const SIZE size = preview.GetSize();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(preview.GetBitCount());
    SetStretchBltMode(dc, HALFTONE);
    StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, size.cx, size.cy, preview.GetBits(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
    GdiFlush();
    ReleaseDC(window, dc);
    const int64_t last = g_lastBlockAt.load();
    if (last) {
      const auto since = Clock::now().time_since_epoch() - Clock::duration(last);
      const double ms = std::chrono::duration<double, std::milli>(since).count();
      if (!g_firstPaintSeen.exchange(true)) g_paintLatencyMs = ms;
      g_lastPaintLatencyMs = ms;
    }
  }

private:
  int m_tab;
  CDib m_preview;
};

std::unique_ptr<CMainWindowPage> MakePaintingPage(int tab) { return std::make_unique<CPaintingPage>(tab); }

class CSelectingIndexWindow : public CPlainIndexWindow {
public:
  int GetThumbnailCount() override { return GetFrameCount(GetCurrentFilmFormat()); }
  bool IsThumbnailSelected(int index) override { return index == 1; }
};
std::unique_ptr<CIndexWindow> MakeSelectingIndexWindow() { return std::make_unique<CSelectingIndexWindow>(); }

class CBenchMainWindow : public CQSDlog {
public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kMsgRunOnMain) {
      (*reinterpret_cast<std::function<void()>*>(lParam))();
      return 0;
    }
    return CQSDlog::WindowProc(message, wParam, lParam);
  }
};

// Asks the main window every 20 ms while a run goes on; the worst answer.
class ResponseProbe {
public:
  explicit ResponseProbe(HWND window) : m_window(window), m_thread([this] { Run(); }) {}
  ~ResponseProbe() { Stop(); }
  double Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    return m_worst;
  }

private:
  void Run() {
    while (!m_stop) {
      const auto sent = Clock::now();
      DWORD_PTR ignored = 0;
      SendMessageTimeoutA(m_window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
      m_worst = std::max(m_worst, MsSince(sent));
      Sleep(20);
    }
  }
  HWND m_window;
  std::atomic<bool> m_stop{false};
  double m_worst = 0;
  std::thread m_thread;
};

// No one answers boxes here: each is printed and cancelled.
class CPrintingSink : public CMessageSink {
public:
  void Beep(UINT) override {}
  int Show(HWND, const char* text, const char*, UINT) override {
    std::fprintf(stderr, "message: %s\n", text);
    return IDCANCEL;
  }
};

int32_t TVX_CDECL Ignore(int32_t, void*, intptr_t) { return 0; }

CFrameSetting FrameSetting(int index) {
  FilmHolderLock lock;
  CFilmFrame* frame = GetFilmFrame(GetCurrentFilmFormat(), index);
  return frame ? frame->GetFrameSetting() : CFrameSetting();
}

// The whole frame at the model's full resolution.
CFrameSetting FullResolution(CFrameSetting setting) {
  GeometryRequest& g = setting.m_area.Geometry();
  g.inputResolution = 5400;
  g.pixelWidth = 5328;
  g.pixelHeight = 7920;
  return setting;
}

struct Figures {
  double libraryPrescan = 1e30, windowPrescan = 1e30, prescanResponse = 1e30, paint = 1e30, lastPaint = 1e30;
  double libraryFinal = 1e30, windowFinal = 1e30, finalResponse = 1e30;
  // The first run's.
  double firstLibraryPrescan = 0, firstWindowPrescan = 0, firstLibraryFinal = 0, firstWindowFinal = 0;
  // The panels: the median and worst reload, the preview's size, and per
  // slider step of a drag the mean time and how many steps reloaded it.
  double panelReload[3][2] = {};
  SIZE panelPreview{};
  double dragStep = 0;
  int dragReloads = -1;
  bool ok = true;
};

// Median and worst of the times of a reload repeated.
template <class Reload>
void TimeReloads(Reload reload, double figures[2]) {
  std::vector<double> times;
  for (int i = 0; i < 21; ++i) {
    const auto start = Clock::now();
    reload();
    times.push_back(MsSince(start));
  }
  std::sort(times.begin(), times.end());
  figures[0] = times[times.size() / 2];
  figures[1] = times.back();
}

// The panels on the prescanned frame (turned, cropped, enhanced and
// corrected, so every step of the reload works), in a popup of their own.
void RunPanelBench(CBenchMainWindow& main, Figures& f) {
  const FilmFormatCode format = GetCurrentFilmFormat();
  int index = -1;
  for (int i = 0; i < GetFrameCount(format) && index < 0; ++i)
    if (PrescanCacheExists(format, i)) index = i;
  if (index < 0) {
    f.ok = false;
    return;
  }
  SelectCurrentFrame(format, index);
  GetPreferences().Word(kPrefAutoEnhance) = 1;
  {
    FilmHolderLock lock;
    CFilmFrame* frame = GetFilmFrame(format, index);
    frame->SetOrientation(90, 0, 0);
    frame->GetEnhancement().m_flags = 0x80000000u;
    frame->GetCorrection().m_brightness = 20;
    GeometryRequest& g = frame->GetFrameSetting().m_area.Geometry();
    g.cropOrigin[0] = uint16_t(g.previewExtent[0] / 10);
    g.cropOrigin[1] = uint16_t(g.previewExtent[1] / 10);
    g.cropSize[0] = uint16_t(g.previewExtent[0] * 8 / 10);
    g.cropSize[1] = uint16_t(g.previewExtent[1] * 8 / 10);
  }
  CPlaceholderDialog window;
  if (!window.CreateOnTemplate(65000, &main, false, "Panels")) {
    f.ok = false;
    return;
  }
  window.SetWindowPos(nullptr, 0, 0, 1000, 700, SWP_NOZORDER);
  window.ShowWindow(SW_SHOW);
  CExposurePanel exposure;
  CRestorePanel restore;
  CEnhancePanel enhance;
  CFramePanel* panels[3] = {&exposure, &restore, &enhance};
  for (int p = 0; p < 3; ++p) {
    if (!panels[p]->CreatePanel(&window, CRect(0, 0, 980, 660))) {
      f.ok = false;
      return;
    }
    panels[p]->ShowWindow(SW_SHOW);
    panels[p]->StopTimer();
    TimeReloads([&] { panels[p]->ReloadPanel(FALSE); }, f.panelReload[p]);
    panels[p]->ShowWindow(SW_HIDE);
  }
  if (exposure.Image().GetImage()) f.panelPreview = exposure.Image().GetImage()->GetSize();
  // A drag of the master slider over its whole range and back.
  exposure.ShowWindow(SW_SHOW);
  HWND slider = exposure.GetDlgItemHandle(int(CExposurePanel::kControls[CExposurePanel::kMaster].slider));
  const CDib* shown = exposure.Image().GetImage();
  int reloads = 0, steps = 0;
  const auto start = Clock::now();
  for (int pass = 0; pass < 5; ++pass) {
    for (int position = -20; position <= 20; ++position, ++steps) {
      const int p = pass % 2 ? -position : position;
      SendMessageA(slider, TBM_SETPOS, TRUE, p);
      exposure.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, p), LPARAM(slider));
      if (exposure.Image().GetImage() != shown) {
        ++reloads;
        shown = exposure.Image().GetImage();
      }
    }
  }
  f.dragStep = MsSince(start) / steps;
  f.dragReloads = reloads;
  for (CFramePanel* panel : panels) panel->DestroyWindow();
  window.DestroyWindow();
  GetPreferences().Word(kPrefAutoEnhance) = 0;
}

void RunBench(CBenchMainWindow& main, int runs, Figures& f) {
  HWND window = main.m_hWnd;
  auto onMain = [&](std::function<void()> procedure) {
    std::atomic<bool> done{false};
    std::function<void()> call = [&] {
      procedure();
      done = true;
    };
    PostMessageA(window, kMsgRunOnMain, 0, reinterpret_cast<LPARAM>(&call));
    while (!done) Sleep(5);
  };
  CScanner* scanner = GetCurrentScanner();
  // The frames, their thumbnails and first prescans.
  std::fprintf(stderr, "index scan\n");
  onMain([&] { f.ok = main.RunIndexScan() && f.ok; });
  for (int run = 0; run < runs; ++run) {
    std::fprintf(stderr, "run %d: library prescan\n", run + 1);
    onMain([&] {
      main.StopTimers();
      CFrameSetting setting = FrameSetting(1);
      const auto start = Clock::now();
      f.ok = scanner->Prescan(setting, ScanFocusRequest{}, &Ignore) && f.ok;
      const double ms = MsSince(start);
      f.libraryPrescan = std::min(f.libraryPrescan, ms);
      if (run == 0) f.firstLibraryPrescan = ms;
      main.StartTimers();
    });
    std::fprintf(stderr, "run %d: main-window prescan\n", run + 1);
    {
      ResponseProbe probe(window);
      const auto start = Clock::now();
      int result = 0;
      onMain([&] { result = main.PrescanSelectedFrames(1); });
      const double ms = MsSince(start);
      f.windowPrescan = std::min(f.windowPrescan, ms);
      if (run == 0) f.firstWindowPrescan = ms;
      f.prescanResponse = std::min(f.prescanResponse, probe.Stop());
      f.ok = result == 1 && f.ok;
      f.paint = std::min(f.paint, g_paintLatencyMs.load());
      f.lastPaint = std::min(f.lastPaint, g_lastPaintLatencyMs.load());
    }
    std::fprintf(stderr, "run %d: library final scan\n", run + 1);
    onMain([&] {
      main.StopTimers();
      CFrameSetting setting = FullResolution(FrameSetting(1));
      scanner->SetScanMode(0);
      const auto start = Clock::now();
      f.ok = scanner->FinalScan(setting, ScanFocusRequest{}, &Ignore) && f.ok;
      const double ms = MsSince(start);
      f.libraryFinal = std::min(f.libraryFinal, ms);
      if (run == 0) f.firstLibraryFinal = ms;
      main.StartTimers();
    });
    std::fprintf(stderr, "run %d: final-scan dialog\n", run + 1);
    {
      // The image outlives the measurement, as the batch's does (it is
      // saved afterwards).
      CImageData image;
      ResponseProbe probe(window);
      const auto start = Clock::now();
      int result = 0;
      onMain([&] {
        CBatchEntry entry(FullResolution(FrameSetting(1)), CCorrection(), CAutoEnhanceSetting(), GetPreferences(), 0);
        // As the batch runs it: the main window's timer (and its holder
        // queries) stopped meanwhile.
        main.StopTimers();
        CFinalScanProgressDlg dialog(&main, entry, image, 0, 0, 0, -1, -1);
        result = dialog.RunModal();
        main.StartTimers();
      });
      const double ms = MsSince(start);
      f.windowFinal = std::min(f.windowFinal, ms);
      if (run == 0) f.firstWindowFinal = ms;
      f.finalResponse = std::min(f.finalResponse, probe.Stop());
      f.ok = result == IDOK && f.ok;
      onMain([&] { image.Free(); });
    }
  }
  std::fprintf(stderr, "panels\n");
  onMain([&] {
    main.StopTimers();
    RunPanelBench(main, f);
    main.StartTimers();
  });
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  DataFolder data("tvx-scan-bench-");
  CPrintingSink sink;
  SetMessageSink(&sink);
  CPreferences& prefs = GetPreferences();
  prefs.SetDefaults();
  prefs.Word(kPrefNegativeExposureManual) = 1;
  for (int word : {kPrefAutoExposureSlides, kPrefAutofocusAtScan, kPrefDefectRemoval, kPrefFadedColour,
                   kPrefGrainReduction, kPrefShadowHighlight, kPrefIndexScanAtLoad, kPrefSampleCount,
                   kPrefColourMatching, kPrefSmallPrescan})
    prefs.Word(word) = 0;
  prefs.Word(kPrefFrameCountsPending) = 0;
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
  if (ChooseAndCreateScanner() != 1 || !GetCurrentScanner()) {
    std::fprintf(stderr, "the simulated scanner did not open\n");
    return 1;
  }
  SetUpModelCapabilities();
  GetCurrentScanner()->CheckReady();
  for (int tab = 0; tab < kTabCount; ++tab) SetMainWindowPageFactory(tab, &MakePaintingPage);
  SetIndexWindowFactory(&MakeSelectingIndexWindow);
  SetScanCallbackObserver(&NoteLastBlock);

  Figures f;
  CBenchMainWindow main;
  std::thread driver([&] {
    tvx::uitest::WindowQuery query;
    query.caption = "QS_Varo88_2";
    query.controlId = IDC_TABS;
    HWND window = tvx::uitest::WaitForTopWindow(query, 60000);
    if (!window) {
      f.ok = false;
      return;
    }
    RunBench(main, runs, f);
    PostMessageA(window, WM_CLOSE, 0, 0);
  });
  main.DoModal();
  driver.join();
  SetScanCallbackObserver(nullptr);
  DeleteScannersAndUnloadLibrary();
  SetMessageSink(nullptr);

  char pace[32] = "";
  GetEnvironmentVariableA("QS_SIMULATED_USB_PACE", pace, sizeof pace);
  std::printf("scan bench, best of %d runs, pace %s%s\n", runs, pace[0] ? pace : "unset", f.ok ? "" : " (A RUN FAILED)");
  std::printf("prescan: library %.0f ms, main window %.0f ms (%+.1f %%), worst main-window answer %.1f ms\n",
              f.libraryPrescan, f.windowPrescan, 100.0 * (f.windowPrescan / f.libraryPrescan - 1), f.prescanResponse);
  std::printf("last prescan block to the complete preview painted: %.1f ms (to the procedure's own refresh after "
              "the dialog: %.1f ms)\n",
              f.paint, f.lastPaint);
  std::printf("full-resolution final scan: library %.0f ms, dialog and block queue %.0f ms (%+.1f %%), worst "
              "main-window answer %.1f ms\n",
              f.libraryFinal, f.windowFinal, 100.0 * (f.windowFinal / f.libraryFinal - 1), f.finalResponse);
  std::printf("first run: prescan library %.0f ms, main window %.0f ms (%+.1f %%); final scan library %.0f ms, "
              "dialog and block queue %.0f ms (%+.1f %%)\n",
              f.firstLibraryPrescan, f.firstWindowPrescan, 100.0 * (f.firstWindowPrescan / f.firstLibraryPrescan - 1),
              f.firstLibraryFinal, f.firstWindowFinal, 100.0 * (f.firstWindowFinal / f.firstLibraryFinal - 1));
  static const char* const kPanelNames[3] = {"exposure", "restoration", "enhancement"};
  std::printf("panel reload of a %ld x %ld preview (crop, rotation, enhancement, correction, histograms):",
              f.panelPreview.cx, f.panelPreview.cy);
  for (int p = 0; p < 3; ++p)
    std::printf("%s %s median %.1f ms, worst %.1f ms", p ? ";" : "", kPanelNames[p], f.panelReload[p][0],
                f.panelReload[p][1]);
  std::printf("\nexposure slider drag: %.3f ms per step, preview reloads during the drag: %d\n", f.dragStep,
              f.dragReloads);
  return f.ok ? 0 : 1;
}
