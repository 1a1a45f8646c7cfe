// The print step of the output run: the print preview over the run's
// preview bitmaps, then one print job per page the user kept.
#pragma once

#include "EasyPrintOutput.h"

class CWnd;

namespace easy {

class CEasyPrinterAccess;
class CEasyPrintDevice;

// Without printer defaults: "Default printer has not been set." and false.
// Otherwise the preview (at most six pages); after OK every included page
// is printed with the preview's paper, orientation and copies, on the
// printer or on the given device. False as well when a page could not be
// printed (the user was told why); a preview or job the user cancelled is
// no failure.
bool RunPrintOutput(CWnd* parent, const EasyPrintRequest& request, CEasyPrinterAccess& printer,
                    CEasyPrintDevice* device = nullptr);

}  // namespace easy
