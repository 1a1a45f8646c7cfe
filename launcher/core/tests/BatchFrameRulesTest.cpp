// When a frame of the batch run is prescanned before its final scan.
#include <gtest/gtest.h>

#include "LauncherBatch.h"
#include "LauncherPreferences.h"
#include "LauncherTestSupport.h"

namespace {

TEST(BatchFrameRules, APrescanIsMadeOnlyForTheCropOrACorrectionThatNeedsThePreview) {
  LauncherGlobals globals;
  struct Case {
    int cropMode;
    int correctionMode;
    const char* jobName;
    int toneCurves, brightnessContrast, hueSaturation, spare;
    bool colour;
    bool prescan;
  } const cases[] = {
      // The automatic crop always needs the preview.
      {0, 0, "", 0, 0, 0, 0, true, true},
      {1, 0, "", 0, 0, 0, 0, false, true},
      // Crop off, no correction: the frame is final-scanned as it is.
      {2, 0, "", 1, 1, 1, 1, true, false},
      // An image-correction Job only when one is named.
      {2, 1, "", 0, 0, 0, 0, true, false},
      {2, 1, "Portrait", 0, 0, 0, 0, true, true},
      // Automatic correction: any of its switches; hue and saturation only
      // on colour film.
      {2, 2, "Portrait", 0, 0, 0, 0, true, false},
      {2, 2, "", 1, 0, 0, 0, false, true},
      {2, 2, "", 0, 1, 0, 0, false, true},
      {2, 2, "", 0, 0, 0, 1, false, true},
      {2, 2, "", 0, 0, 1, 0, true, true},
      {2, 2, "", 0, 0, 1, 0, false, false},
      // Another correction mode corrects nothing.
      {2, 3, "Portrait", 1, 1, 1, 1, true, false},
  };
  CPreferences& block = launcher::GetPreferences();
  for (const Case& c : cases) {
    block.Word(launcher::kCorrectionMode) = c.correctionMode;
    block.SetText(launcher::kCorrectionJobName, c.jobName);
    block.Word(launcher::kAutoToneCurves) = c.toneCurves;
    block.Word(launcher::kAutoBrightnessContrast) = c.brightnessContrast;
    block.Word(launcher::kAutoHueSaturation) = c.hueSaturation;
    block.Word(launcher::kAutoSpare) = c.spare;
    EXPECT_EQ(launcher::BatchFrameNeedsPrescan(block, c.cropMode, c.colour), c.prescan)
        << "crop " << c.cropMode << ", correction " << c.correctionMode << " '" << c.jobName << "', switches "
        << c.toneCurves << c.brightnessContrast << c.hueSaturation << c.spare << (c.colour ? ", colour" : "");
  }
}

}  // namespace
