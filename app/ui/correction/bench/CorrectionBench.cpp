// Prints the correction page's figures on the full-size preview.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "CWinApp.h"
#include "CorrectionProtocol.h"
#include "CorrectionResources.h"
#include "CorrectionWorld.h"
#include "StressScenario.h"

namespace {

class CBenchApp : public CWinApp {};
CBenchApp theApp;

// The counter's starting point is arbitrary, so only the difference between two results means
// anything.
LONG Millis() {
  LARGE_INTEGER counter, frequency;
  ::QueryPerformanceCounter(&counter);
  ::QueryPerformanceFrequency(&frequency);
  return LONG(counter.QuadPart * 1000 / frequency.QuadPart);
}

// Makes the test fixture usable from main: Start and Stop open up its protected set-up and
// tear-down, and the empty TestBody is there because Google Test's base class declares it pure
// virtual.
class BenchWorld : public CorrectionWorld {
public:
  void Start() { SetUp(); }
  void Stop() { TearDown(); }
  void TestBody() override {}

  void Figures(int closes) {
    Select({0, 1, 2});
    host->previewSize = SIZE{1332, 1980};
    OpenPage();
    page->CheckDlgButton(IDC_PAGE_HUE_SAT, 1);
    page->CheckDlgButton(IDC_PAGE_VARIATION, 1);
    page->ApplyPaletteToggles();
    CCorrectionPalette& hue = page->HueSat();
    std::printf("preview 1332 x 1980, three selected frames\n");
    // After view: from the release of a drag until the view shows the
    // final correction (the full after image is corrected last, so its
    // change marks the end), for the view at 100 % and fitted.
    for (int fitted = 0; fitted < 2; ++fitted) {
      page->CheckDlgButton(IDC_PAGE_ENTIRE, fitted);
      page->ApplyFitMode();
      // Lets the work started by the change of view finish, so that it doesn't count towards the
      // first drag.
      Pump(300);
      LONG worstFollow = 0, worstTrip = 0;
      for (int round = 0; round < 5; ++round) {
        RoundTripProbe probe(host->m_hWnd);
        CDib* full = page->GetAfterImage();
        const int32_t corner = full ? full->GetPixelColor(10, 10) : -1;
        // The target differs in each round, 20, 40 up to 100 at 100 % and 27 up to 107 fitted, so
        // that each drag brings a new correction for the sampled pixel to show.
        ScriptedDrag(hue, IDC_HS_HUE, 0, 20 + round * 20 + fitted * 7, 10, 20);
        const LONG start = Millis();
        // Both conditions are needed: no change waiting in the palette, and a changed pixel in the
        // full image. Without an image the wait ends at once; a correction that never shows counts
        // as about 3000 ms.
        PumpUntil([&] { return full == nullptr || (!hue.HasPendingChange() && full->GetPixelColor(10, 10) != corner); },
                  3000);
        worstFollow = std::max(worstFollow, Millis() - start);
        Pump(50);
        worstTrip = std::max(worstTrip, LONG(probe.LongestMs()));
      }
      std::printf("%s view: after view follows a drag within %ld ms (goal 400)\n", fitted ? "fitted" : "100 %",
                  long(worstFollow));
      std::printf("%s view: longest posted-message wait %ld ms (goal 50)\n", fitted ? "fitted" : "100 %",
                  long(worstTrip));
    }
    // The grid is made on the preview thread: the palette's own share (the
    // request) and the time until the cells hold the new variants.
    DWORD worstGrid = 0;
    LONG worstGridReady = 0;
    for (int i = 0; i < 5; ++i) {
      CVariationPalette& variation = page->Variation();
      // Kept for comparing addresses and not to be read later, as the image is freed when the new
      // grid is taken. The new image exists before that, so its address differs.
      const CDib* shown = variation.Variant(0);
      const LONG start = Millis();
      worstGrid = std::max(worstGrid, variation.Rebuild());
      // The grid is delivered by a posted message, so it can't appear until this thread serves its
      // messages.
      PumpUntil([&] { return variation.Variant(0) != shown; }, 3000);
      worstGridReady = std::max(worstGridReady, Millis() - start);
    }
    std::printf("variation grid rebuild            %lu ms on the page's thread, shown within %ld ms (goal 300)\n",
                static_cast<unsigned long>(worstGrid), long(worstGridReady));
    ClosePage();

    host->previewSize = SIZE{240, 160};
    StressFigures figures;
    const LONG start = Millis();
    // Each round gets a new page, so closing is measured from a fresh start every time.
    for (int round = 0; round < closes; ++round) {
      OpenPage();
      RunDragAndClose(*page, round, figures);
      ClosePage();
    }
    std::printf("%d closes during drags in %ld s: late %d, longest close %lu ms, longest wait %lu ms\n",
                figures.rounds, long((Millis() - start) / 1000), figures.lateCloses,
                static_cast<unsigned long>(figures.longestCloseMs),
                static_cast<unsigned long>(figures.longestRoundTripMs));
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already removed its own flags, so the first argument left is the number of
  // closes. A text that isn't a number gives 0 and skips the rounds.
  const int closes = argc > 1 ? std::atoi(argv[1]) : 1000;
  BenchWorld world;
  world.Start();
  world.Figures(closes);
  world.Stop();
  return 0;
}
