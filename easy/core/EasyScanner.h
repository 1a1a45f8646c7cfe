// The easy-mode program's scanner object: the main program's CScanner with
// this program's differences. Its preferences are the easy-mode block; only
// model 8 holds previews at half size (for the model this program opens,
// halving and doubling leave values as they are); its thumbnails are smaller;
// it asks whether the scanner needs setting up; its status lines are its own
// string table's; and it works out the crop of a preview with the margins
// its pages show. Opening retries fewer codes than the main program's.
#pragma once

#include <windows.h>

#include <cstdint>

#include "Scanner.h"

class CDib;
class CScanBlockLayout;

namespace easy {

// True for the scanner type that holds previews at half size (8).
bool HalvesPreviews(uint32_t scannerType);
// Half the value, truncated toward zero, for the current scanner's type 8;
// otherwise the value.
int32_t HalveForHighResModel(int32_t value);
// Twice the value for type 8; otherwise the value.
int32_t DoubleForHighResModel(int32_t value);

class CEasyScanner : public CScanner {
public:
  // Opens the scanner; 11, 36, 41 and 42 offer a retry, as in CScanner.
  CEasyScanner(int16_t index, const TVXScannerInfo& info);

  // TVXGetState with the request word as it stands: true when it answers 45.
  BOOL IsSetUpNeeded();
  // The state line of one progress callback for the current film format.
  CString GetStatusText(const TVXStatusRecord& record, int32_t actionCode);

  // The crop of a preview: the automatic frame margins of the preview found
  // as the frame-border search finds them, then 15 pixels in from every side
  // for 35 mm film, or the left edge 10 pixels right for an APS frame scanned
  // at 3200 dpi. False (an empty rectangle) without pixels.
  BOOL ComputePreviewCropRect(const CFrameSetting& frame, const BitmapView& preview, RECT* crop, BOOL zoomed);
  BOOL ComputePreviewCropRectAlt(const CFrameSetting& frame, const BitmapView& preview, RECT* crop,
                                 BOOL zoomed) {
    return ComputePreviewCropRect(frame, preview, crop, zoomed);
  }

  SIZE GetThumbnailSize(FilmFormatCode format) override;
  // The holder state from one state read (none while an action of ours
  // runs): the wizard asks from its timers on the user-interface thread,
  // which must not wait for a busy scanner to finish.
  int32_t GetHolderStatus() override;

  // A delivered block into the bitmap's rows at the block's place: the
  // layout mirrored top to bottom first, as bitmaps are stored bottom-up.
  // False for a bitmap without pixels or when the copy raised.
  static BOOL CopyBlockToBitmap(const CScanBlockLayout& layout, const uint8_t* data, CDib& bitmap);

protected:
  ScanOptions GetScanOptions() override;
  bool IsHalfSizePreview() override;
  // By the model's three preview class words: 705, 1200 or 705 dpi for the
  // strip and small formats, 282, 800 or 282 for medium format.
  uint16_t PreviewInputResolution(FilmFormatCode format) override;
  int32_t HalveForModel(int32_t value) override;
  int32_t DoubleForModel(int32_t value) override;
};

// The model's name for the current scanner's type: string 9900 for type 13,
// the family's model-name strings 201 to 210 for the others; empty for an
// unknown type.
CString GetScannerModelName();

// Makes the easy-mode scanner object for the discovery.
CScanner* CreateEasyScanner(int16_t index, const TVXScannerInfo& info);

}  // namespace easy
