// How fast the size panel answers (not a test), on a frame of the simulated
// scanner opened in this process: the time of one keystroke in the output
// width (the recalculation without commit and the reload of the other
// fields; goal below 5 ms), and the time of one step of a crop drag as the
// crop page makes it (the crop set on the frame, then the panel reloaded;
// goal below 10 ms). Each figure is the mean and the worst of many steps.
//
// Usage: app_size_panel_bench [steps]   (default 200)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchDataFolder.h"
#include "CWinApp.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "MainPages.h"
#include "PlaceholderWindows.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "ScannerDiscovery.h"
#include "ScannerMessages.h"
#include "SizePanel.h"

namespace {

class CBenchApp : public CWinApp {};
CBenchApp theApp;

using Clock = std::chrono::steady_clock;

class CPrintingSink : public CMessageSink {
public:
  void Beep(UINT) override {}
  int Show(HWND, const char* text, const char*, UINT) override {
    std::fprintf(stderr, "message: %s\n", text);
    return IDCANCEL;
  }
};

struct Figures {
  double mean = 0;
  double worst = 0;
  void Add(double ms, int steps) {
    mean += ms / steps;
    worst = std::max(worst, ms);
  }
};

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
  SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  SetEnvironmentVariableA("QS_SIMULATED_HOLDER", "strip");
  DataFolder data("tvx-size-panel-bench-");
  CPrintingSink sink;
  SetMessageSink(&sink);
  GetPreferences().SetDefaults();
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
  if (ChooseAndCreateScanner() != 1) {
    std::fprintf(stderr, "the simulated scanner did not open\n");
    return 1;
  }
  SetUpModelCapabilities();
  struct : CMainWindowLink {
    void SendCommand(UINT) override {}
  } link;
  CreateDefaultFilmFrame(&link);
  RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 6);
  CFilmFrame* frame = GetFilmFrame(kFormat35mm, 0);
  frame->GetFrameSetting().m_area.Geometry().unit = 2;

  CPlaceholderDialog host;
  CSizePanel panel;
  host.CreateOnTemplate(0, nullptr, false, "Size panel");
  panel.CreatePanel(&host);
  host.ShowWindow(SW_SHOW);
  panel.ShowWindow(SW_SHOW);
  panel.SetFrame(frame);

  // Keystrokes: the output width typed as "40", "41" ... each ending in a
  // keystroke that changes the text.
  HWND width = ::GetDlgItem(panel.m_hWnd, 2224);
  ::SetFocus(width);
  Figures keys;
  for (int i = 0; i < steps; ++i) {
    ::SendMessageA(width, EM_SETSEL, 1, -1);
    const char digit = char('0' + i % 10);
    const Clock::time_point start = Clock::now();
    ::SendMessageA(width, WM_CHAR, WPARAM(digit), 1);
    keys.Add(Since(start), steps);
  }

  // A crop drag: the crop moves and grows by a pixel a step.
  const GeometryRequest& g = frame->GetFrameSetting().m_area.Geometry();
  Figures drag;
  for (int i = 0; i < steps; ++i) {
    const LONG w = 100 + i % 150, h = 80 + i % 120;
    const LONG x = (i * 2) % std::max<LONG>(1, g.previewExtent[0] - w);
    const LONG y = i % std::max<LONG>(1, g.previewExtent[1] - h);
    const RECT crop{x, y, x + w, y + h};
    const Clock::time_point start = Clock::now();
    frame->ApplyCropRectFromPreview(19, crop);
    panel.Reload();
    drag.Add(Since(start), steps);
  }

  std::printf("size panel, %d steps on a %u x %u preview\n", steps, unsigned(g.previewExtent[0]),
              unsigned(g.previewExtent[1]));
  std::printf("keystroke in the output width: mean %.2f ms, worst %.2f ms (goal below 5 ms)\n", keys.mean,
              keys.worst);
  std::printf("crop drag step (frame crop and panel reload): mean %.2f ms, worst %.2f ms (goal below 10 ms)\n",
              drag.mean, drag.worst);
  panel.DestroyWindow();
  host.DestroyWindow();
  ReleaseFilmHolderTable();
  DeleteScannersAndUnloadLibrary();
  SetMessageSink(nullptr);
  return 0;
}
