// The easy-mode program's run of final scans to files: each queued frame is
// final-scanned, post-processed and exported under a name made from the
// base name, the frame's number and the extension. The queue, the progress
// windows and the export are the wizard's; they reach the run through
// CEasyBatchSteps.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CString.h"

namespace easy {

class CEasyBatchSteps {
public:
  virtual ~CEasyBatchSteps() = default;
  // The number of queued entries, and the frame number of the first.
  virtual int EntryCount() = 0;
  virtual int32_t FirstEntryFrameNumber() = 0;
  // The final-scan progress window for the first entry; false when it did
  // not scan (the entry stays queued).
  virtual bool ScanFirstEntry() = 0;
  // The output image holds pixels; its bits per channel.
  virtual bool OutputImageValid() = 0;
  virtual int32_t OutputBitsPerChannel() = 0;
  // The corrections the scan did not apply.
  virtual void PostProcess() = 0;
  // The export progress window saving the output image at the quality;
  // false when the user cancelled it.
  virtual bool Export(const CString& name, int32_t quality) = 0;
  // The first entry done (the slide feeder's stays for the next slide).
  virtual void DropFirstEntry() = 0;
  // The current format has a list of frames (a strip, a cartridge or the
  // slide feeder), so numbered names tell its frames apart.
  virtual bool CurrentFormatHasFrameList() = 0;
};

// The file name of one entry: "%s%2.2d.%s" (base, frame number, extension)
// when numbered, else "%s.%s"; "tif" in place of the extension for a 16-bit
// image. An unnumbered run of several entries names its first entry
// without a number and each later one "%s_%2.2d" with its frame number, so
// that no entry overwrites another's file.
CString BatchOutputName(const char* base, const char* extension, int32_t frameNumber, bool numbered,
                        bool laterEntryOfSeveral, bool sixteenBits);

// Scans, post-processes and exports every queued entry in order. False as
// soon as a scan fails, the output image is empty or the export is
// cancelled (the remaining entries stay queued); true with the queue empty.
bool ScanBatchToFiles(CEasyBatchSteps& steps, const char* base, const char* extension, int32_t quality,
                      BOOL numbering);

}  // namespace easy
