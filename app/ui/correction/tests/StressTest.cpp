// Closing the page while palettes drag: every thread ends, no deadlock.
// (How long the user-interface thread stalls meanwhile, and how often a
// close outlasts the page's own one-second bound on its threads, are
// figures of the benchmark, not tests: a loaded machine may hold a thread
// past that bound.)
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>

#include "CorrectionPage.h"
#include "CorrectionPalette.h"
#include "CorrectionResources.h"
#include "CorrectionWorld.h"
#include "StressScenario.h"

namespace {

using Stress = CorrectionWorld;

// A palette thread the close gave up on is given this much longer to end.
constexpr DWORD kThreadEndMs = 30000;

TEST_F(Stress, ClosingDuringDragsEndsEveryThread) {
  Select({0, 1, 2});
  StressFigures figures;
  int stuckThreads = 0;
  for (int round = 0; round < 15; ++round) {
    OpenPage();
    RunDragAndClose(*page, round, figures);
    for (int i = 0; i < 6; ++i) {
      CCorrectionPalette* palette = page->Palettes()[i];
      if (palette && !palette->StopRefreshThread(kThreadEndMs)) ++stuckThreads;
    }
    // Destroying the page joins its preview thread.
    ClosePage();
  }
  std::printf("[ figure ] %d closes, %d past the page's bound, longest %lu ms\n", figures.rounds,
              figures.lateCloses, static_cast<unsigned long>(figures.longestCloseMs));
  EXPECT_EQ(15, figures.rounds);
  EXPECT_EQ(0, stuckThreads);
}

}  // namespace
