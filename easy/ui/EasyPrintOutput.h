// The call from the output run into printing. When a run in print mode has
// scanned its frames, it hands the print bitmaps (the final scans written
// as BMP files, "PRN_nn.bmp") and their reduced copies ("TMP_nn.bmp") over
// together with what the print preview shows; printing shows the preview
// and prints the pages the user keeps.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CString.h"
#include "Collections.h"
#include "PrintLayout.h"

class CWnd;

namespace easy {

// A print preview and the jobs after it hold at most six pages.
inline constexpr int kMaxPrintPages = 6;

// Page orientation of the print preview and the print jobs.
enum PrintOrientation : int32_t { kPrintPortrait = kOrientPortrait, kPrintLandscape = kOrientLandscape };

struct EasyPrintRequest {
  // Full paths of the print bitmaps, one per page in order (at most six).
  CStringArray printBitmaps;
  // Their reduced copies for the preview, one per page, same order.
  CStringArray previewBitmaps;
  // How many times the print bitmap is larger than its preview (at least 1).
  int32_t previewScale = 1;
  int32_t filmFormat = 0;
  int32_t filmType = 0;
  // Output size 0 to 9 (the print sizes).
  int32_t outputSize = 0;
  // Portrait when the first image is narrower than it is high.
  int32_t orientation = kPrintPortrait;
  // Pixels per inch of the output size's Job: the picture is printed at
  // its physical size from this.
  int32_t imageResolution = 0;
};

class CEasyPrinterAccess;
class CEasyPrintDevice;

// The print step on the program's application object and its printer
// settings: checks for a default printer (message 9238 when there is
// none), shows the print preview owned by the parent and prints every page
// left included, one job each. True when the preview ended with OK.
bool RunEasyPrintOutput(CWnd* parent, const EasyPrintRequest& request);

// The same on the given printer settings. Without printer defaults:
// "Default printer has not been set." and false. Otherwise the preview (at
// most six pages); after OK every included page is printed with the
// preview's paper and copies, each turned to its own picture's orientation
// and reduced to fit when larger than the printable area, on the printer or on the given
// device. False as well when a page could not be printed (the user was
// told why); a preview or job the user cancelled is no failure.
bool RunPrintOutput(CWnd* parent, const EasyPrintRequest& request, CEasyPrinterAccess& printer,
                    CEasyPrintDevice* device = nullptr);

}  // namespace easy
