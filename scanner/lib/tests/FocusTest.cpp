// Focus runs and the automatic focus against the simulated scanner, whose
// picture is sharpest at its best focus position.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "ScanTestSupport.h"

namespace tvx::scanlib::testing {
namespace {

using tvx::base::testing::ReadBytes;

class Focus : public ScanFixture {
 protected:
  // Where frame 1 has its finest detail, in full-resolution pixels: found
  // on a prescan as a program's user would pick a focus point.
  void FindDetail(int32_t* x, int32_t* y) {
    ScanRecorder program;
    uint64_t best = 0;
    program.onData = [&](const TVXStatusRecord& s) {
      const auto* px = static_cast<const uint8_t*>(s.pixels);
      const int w = s.pixelsPerLine;
      for (int row = 8; row + 8 < s.lineCount; row += 4)
        for (int x0 = 40; x0 + 40 < w; x0 += 8) {
          uint64_t energy = 0;
          for (int k = x0 - 16; k < x0 + 16; ++k) {
            const int g = px[(row * w + k) * 3 + 1];
            energy += uint64_t(std::abs(2 * g - px[(row * w + k - 1) * 3 + 1] - px[(row * w + k + 1) * 3 + 1]));
          }
          if (energy > best) {
            best = energy;
            *x = x0 * 8;
            *y = row * 8;
          }
        }
    };
    TVXScanParams p = ScanParams(TVX_ACTION_PRESCAN, 1);
    ASSERT_EQ(Run(program, TVX_ACTION_PRESCAN, &p), 0);
  }
};

int16_t StoredFocusOf(const std::vector<uint8_t>& prefs, int frame) {
  return int16_t(prefs.at(2 * frame) | prefs.at(2 * frame + 1) << 8);
}
int16_t LastFocusOf(const std::vector<uint8_t>& prefs) { return int16_t(prefs.at(21138) | prefs.at(21139) << 8); }

TEST_F(Focus, AFocusRunMeasuresOneStripPerCallbackAtTheProgramsPositions) {
  Open();
  sim::SetBestFocus(0, 40);
  TVXFocusRunParams params{};
  params.filmFormatBit = TVX_FORMAT_35MM;
  params.filmKind = TVX_FILM_COLOUR_NEGATIVE;
  params.frameNumber = 1;
  FindDetail(&params.focusX, &params.focusY);
  // The program sweeps its positions; this scanner's focus runs the other
  // way, so the sharpest strip is at program position -40.
  std::map<int, uint16_t> sharpness;
  int next = -100;
  int asked = 0;
  ScanRecorder program;
  program.onFocus = [&](TVXFocusRecord& r) {
    sharpness[r.position] = r.sharpness;
    if (next > 100) {
      r.done = 1;
      return;
    }
    r.position = int16_t(next);
    next += 10;
    ++asked;
  };
  ASSERT_EQ(Run(program, TVX_ACTION_FOCUS_RUN, &params), 0);
  EXPECT_EQ(program.calls, asked + 1) << "one strip for every callback";
  const auto sharpest = std::max_element(sharpness.begin(), sharpness.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
  EXPECT_EQ(sharpest->first, -40);
  EXPECT_GT(sharpest->second, sharpness[60] + 5) << "away from the best focus the strip blurs";

  // Program position 30 goes to the scanner as -30 and is kept as -30.
  ScanRecorder thirty;
  thirty.onFocus = [](TVXFocusRecord& r) {
    if (r.position == 30) r.done = 1;
    r.position = 30;
  };
  ASSERT_EQ(Run(thirty, TVX_ACTION_FOCUS_RUN, &params), 0);
  EXPECT_EQ(thirty.calls, 2);
  EXPECT_EQ(sim::Snapshot(0).focusPosition, -30);
  EXPECT_EQ(lib_.deleteScanner(0), 0);
  const std::vector<uint8_t> prefs = ReadBytes(PrefsFile());
  EXPECT_EQ(StoredFocusOf(prefs, 1), -30);
  EXPECT_EQ(prefs.at(14 + 1), 1) << "measured";
  EXPECT_EQ(LastFocusOf(prefs), -30);
}

TEST_F(Focus, TheAutomaticFocusFindsTheBestPosition) {
  Open();
  sim::SetBestFocus(0, 47);
  TVXScanParams p = ScanParams(TVX_ACTION_PRESCAN, 1);
  FindDetail(&p.focusX, &p.focusY);
  p.optionFlags = TVX_OPTION_FOCUS;
  p.scanAfterFocus = 0;  // only focus
  p.sampleMode = 1;      // the raw-data store is allowed
  ScanRecorder program;
  ASSERT_EQ(Run(program, TVX_ACTION_PRESCAN, &p), 0);
  EXPECT_TRUE(program.blocks.empty()) << "a prescan that only focuses delivers no image";
  // The focus status records: one before the search, one per strip (35
  // coarse over the base library's range of 340, 50 fine) and the final.
  EXPECT_EQ(std::count(program.statusStates.begin(), program.statusStates.end(), TVX_STATE_FOCUS), 1 + 35 + 50 + 1);
  EXPECT_EQ(lib_.deleteScanner(0), 0);
  std::vector<uint8_t> prefs = ReadBytes(PrefsFile());
  const int16_t found = StoredFocusOf(prefs, 1);
  EXPECT_NEAR(found, 47, 1);
  EXPECT_EQ(prefs.at(14 + 1), 1);
  EXPECT_EQ(LastFocusOf(prefs), found);
  EXPECT_EQ(prefs.at(20824 + 44 * 1 + 39), 0) << "nothing was stored, so no record says so";

  // With the reuse byte the measured position stands: nothing moves, nothing
  // is read.
  ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
  p.focusDone = 1;
  const uint32_t commands = sim::CommandCount(0);
  ScanRecorder again;
  ASSERT_EQ(Run(again, TVX_ACTION_PRESCAN, &p), 0);
  for (const auto& cdb : CommandsSince(commands)) {
    EXPECT_FALSE(IsImageRead(cdb));
    EXPECT_FALSE(IsHolderMove(cdb));
  }
  // Scanning after the focus: the prescan reads at the found position.
  p.scanAfterFocus = 1;
  ScanRecorder scan;
  ASSERT_EQ(Run(scan, TVX_ACTION_PRESCAN, &p), 0);
  ASSERT_EQ(scan.blocks.size(), 1u);
  EXPECT_EQ(sim::Snapshot(0).focusPosition, found);
}

}  // namespace
}  // namespace tvx::scanlib::testing
