#include "EasyBatch.h"

namespace easy {

namespace {

// 16-bit images go to TIFF whatever was chosen: the other formats hold 8
// bits a sample.
constexpr char kSixteenBitExtension[] = "tif";

}  // namespace

CString BatchOutputName(const char* base, const char* extension, int32_t frameNumber, bool numbered,
                        bool laterEntryOfSeveral, bool sixteenBits) {
  const char* ext = sixteenBits ? kSixteenBitExtension : extension;
  CString name;
  if (numbered)
    name.Format("%s%2.2d.%s", base, int(frameNumber), ext);
  else if (laterEntryOfSeveral)
    name.Format("%s_%2.2d.%s", base, int(frameNumber), ext);
  else
    name.Format("%s.%s", base, ext);
  return name;
}

bool ScanBatchToFiles(CEasyBatchSteps& steps, const char* base, const char* extension, int32_t quality,
                      BOOL numbering) {
  const bool numbered = numbering && steps.CurrentFormatHasFrameList();
  const bool several = steps.EntryCount() > 1;
  bool first = true;
  while (steps.EntryCount() > 0) {
    const int32_t frameNumber = steps.FirstEntryFrameNumber();
    if (!steps.ScanFirstEntry()) return false;
    if (!steps.OutputImageValid()) return false;
    steps.PostProcess();
    const CString name = BatchOutputName(base, extension, frameNumber, numbered, several && !first,
                                         steps.OutputBitsPerChannel() == 16);
    if (!steps.Export(name, quality)) return false;
    steps.DropFirstEntry();
    first = false;
  }
  return true;
}

}  // namespace easy
