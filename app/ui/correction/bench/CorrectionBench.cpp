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

LONG Millis() {
  LARGE_INTEGER counter, frequency;
  ::QueryPerformanceCounter(&counter);
  ::QueryPerformanceFrequency(&frequency);
  return LONG(counter.QuadPart * 1000 / frequency.QuadPart);
}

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
    // After view: from the end of a drag to the corrected after image.
    LONG worstFollow = 0, worstTrip = 0;
    for (int round = 0; round < 5; ++round) {
      RoundTripProbe probe(host->m_hWnd);
      ScriptedDrag(hue, IDC_HS_HUE, 0, 20 + round * 20, 10, 20);
      const LONG start = Millis();
      CDib* after = page->GetAfterImage();
      const int32_t corner = after ? after->GetPixelColor(10, 10) : -1;
      PumpUntil([&] { return !hue.HasPendingChange() && GetCurrentFrameChanged() == 0; }, 5000);
      PumpUntil([&] { return after == nullptr || after->GetPixelColor(10, 10) != corner; }, 2000);
      worstFollow = std::max(worstFollow, Millis() - start);
      worstTrip = std::max(worstTrip, LONG(probe.LongestMs()));
    }
    DWORD worstGrid = 0;
    for (int i = 0; i < 5; ++i) worstGrid = std::max(worstGrid, page->Variation().Rebuild());
    std::printf("preview 1332 x 1980, three selected frames\n");
    std::printf("after view follows a drag within  %ld ms (goal 400)\n", long(worstFollow));
    std::printf("longest posted-message wait       %ld ms (goal 50)\n", long(worstTrip));
    std::printf("variation grid rebuild            %lu ms (goal 300)\n", static_cast<unsigned long>(worstGrid));
    ClosePage();

    host->previewSize = SIZE{240, 160};
    StressFigures figures;
    const LONG start = Millis();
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
  const int closes = argc > 1 ? std::atoi(argv[1]) : 1000;
  BenchWorld world;
  world.Start();
  world.Figures(closes);
  world.Stop();
  return 0;
}
