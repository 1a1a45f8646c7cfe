/*
 * Connects the launcher's preferences and frame table to the shared batch queue, and decides which
 * frames need a prescan first. The queue reaches frames through the adapter below, and a run is
 * bracketed by the calls that disable and re-enable the user interface.
 */
#include "LauncherBatch.h"

#include "LauncherFilmFrame.h"
#include "LauncherPreferences.h"
#include "LauncherScanner.h"

namespace launcher {

namespace {

// The launcher's frame table; reached from the user-interface thread and
// the scan windows' workers one at a time, it takes no lock.
class LauncherFrameSource : public CBatchFrameSource {
public:
  int FrameCount(FilmFormatCode format) override { return GetFrameCount(format); }
  ::CFilmFrame& FrameAt(FilmFormatCode format, int index) override { return *GetFilmFrame(format, index); }
  int FindIndexByNumber(FilmFormatCode format, int32_t frameNumber) override {
    return FindFrameIndexByNumber(format, frameNumber);
  }
};

LauncherFrameSource g_frames;

CPreferences& LauncherBlock() { return GetPreferences(); }

}  // namespace

const BatchProgram& LauncherBatchProgram() {
  // Built once and kept for the life of the process, so references to it stay valid.
  static const BatchProgram program = {&LauncherScanOptionWords(), LauncherBlock, &g_frames};
  return program;
}

void CreateLauncherBatchQueue() { CreateBatchQueue(LauncherBatchProgram()); }

bool BatchFrameNeedsPrescan(const CPreferences& block, int cropMode, bool colourFilm) {
  constexpr int kCropOff = 2;
  if (cropMode != kCropOff) return true;
  switch (block.Word(kCorrectionMode)) {
    case 1:
      return block.Text(kCorrectionJobName)[0] != '\0';
    case 2:
      // Hue and saturation count only for colour film: with crop mode 2 and only that switch on, a
      // mono frame needs no prescan.
      return block.Word(kAutoToneCurves) || block.Word(kAutoBrightnessContrast) || block.Word(kAutoSpare) ||
             (colourFilm && block.Word(kAutoHueSaturation));
    default:
      return false;
  }
}

bool RunBatchWithUiDisabled(const char* path, const char* extension, int32_t quality) {
  CreateLauncherBatchQueue();
  BeginBatchWithUiDisabled();
  const int result = RunBatchEntries(quality, [&](const CBatchEntry&, bool sixteenBits, CString& name) {
    // The name depends only on the path, extension and bit depth, not on the entry, which is why
    // one frame is queued per run.
    name = BatchFileName(path, 0, false, extension, sixteenBits);
    return true;
  });
  // The result is passed on after failure too, so the disabled state is ended on both outcomes.
  EndBatchWithUiDisabled(result);
  return result != 0;
}

}  // namespace launcher
