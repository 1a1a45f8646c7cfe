// The launcher's final scans to files on the main program's batch queue:
// the launcher's preference words, its block and its frame table are the
// queue's program. The batch run queues one frame at a time and saves it
// under the name it built; the queue's own numbering is not used.
#pragma once

#include <windows.h>

#include <cstdint>

#include "BatchQueue.h"

namespace launcher {

const BatchProgram& LauncherBatchProgram();
// CreateBatchQueue for the launcher.
void CreateLauncherBatchQueue();

// Whether a frame of the batch needs a prescan before its final scan: for
// the automatic crop (mode other than 2), for the image-correction Job of
// correction mode 1 when one is named, or for an automatic correction of
// mode 2 (tone curves, brightness and contrast, the spare switch, or hue
// and saturation on colour film). Otherwise the frame is final-scanned as
// it is.
bool BatchFrameNeedsPrescan(const CPreferences& block, int cropMode, bool colourFilm);

// Scans, finishes and exports every queued entry under the path followed
// by a full stop and the extension ("tif" for an image of 16 bits a
// sample), with the main window told around the run. False when a scan or
// save failed or was cancelled.
bool RunBatchWithUiDisabled(const char* path, const char* extension, int32_t quality);

}  // namespace launcher
