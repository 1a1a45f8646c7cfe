// Closing the page while palettes drag: every thread joined within its
// bound, no deadlock. (How long the user-interface thread stalls meanwhile
// is a figure of the benchmark, not a test.)
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "CorrectionResources.h"
#include "CorrectionWorld.h"
#include "StressScenario.h"

namespace {

using Stress = CorrectionWorld;

TEST_F(Stress, ClosingDuringDragsJoinsEveryThreadInTime) {
  Select({0, 1, 2});
  StressFigures figures;
  for (int round = 0; round < 15; ++round) {
    OpenPage();
    RunDragAndClose(*page, round, figures);
    ClosePage();
  }
  EXPECT_EQ(figures.lateCloses, 0);
  EXPECT_LT(figures.longestCloseMs, 1000u);
}

}  // namespace
