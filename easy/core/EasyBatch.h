// The easy-mode program's run of final scans to files, on the main
// program's batch queue: this program's preference words, its global block
// and its frame table are the queue's BatchProgram. Each queued frame is
// final-scanned, post-processed and exported under a name made from the
// base name, the frame's number and the extension. The progress dialogs
// are the wizard's (SetBatchProgressDialogs).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "BatchQueue.h"
#include "CString.h"

namespace easy {

const BatchProgram& EasyBatchProgram();
// CreateBatchQueue for this program (the wizard window does it when it is
// built).
void CreateEasyBatchQueue();

// The average-luminance byte of the current format's frame with the
// number, 128 when no frame has it.
uint8_t GetFrameOptionByNumber(int32_t frameNumber);

// The file name of one entry: "%s%2.2d.%s" (base, frame number, extension)
// when numbered, else "%s.%s"; "tif" in place of the extension for a 16-bit
// image. An unnumbered run of several entries names its first entry
// without a number and each later one "%s_%2.2d" with its frame number, so
// that no entry overwrites another's file. The slide feeder scans one entry
// slide after slide: its slides from the second on (slide > 1) add
// "_%2.2d" with the slide's number.
CString BatchOutputName(const char* base, const char* extension, int32_t frameNumber, bool numbered,
                        bool laterEntryOfSeveral, bool sixteenBits, int slide = 0);

// Asked, when an export finds no place to write its file, for another base
// name and extension (and quality) for the image still held; the image is
// then saved under the name made from them without scanning again. False
// stops the run.
using EasyAnotherPlace = std::function<bool(bool sixteenBits, CString& base, CString& extension, int32_t& quality)>;

// Scans, post-processes and exports every queued entry in order, numbered
// when asked and the current format has a list of frames. False as soon as
// a scan fails, the output image is empty or the export is cancelled (the
// remaining entries stay queued); true with the queue empty. With
// `anotherPlace`, an image that finds no place to be written is offered
// another one (see EasyAnotherPlace); the entries after it follow it there.
bool ScanBatchToFiles(const char* base, const char* extension, int32_t quality, BOOL numbering,
                      const EasyAnotherPlace& anotherPlace = {});

// ScanBatchToFiles with the main window's user interface disabled around
// it; the release-image flag decides whether the output image's pixels are
// freed after each saved item (the output run keeps the last one for
// printing and preview). The last-run-cancelled flag is the opposite of
// the result.
bool RunBatchWithUiDisabled(const char* base, const char* extension, int32_t quality, BOOL numbering,
                            BOOL releaseImage, const EasyAnotherPlace& anotherPlace = {});

}  // namespace easy
