// The output run's call into printing, on the program's own application
// object and its printer settings.
#include "EasyPrintOutput.h"

#include "CWinApp.h"
#include "EasyPrintRun.h"
#include "EasyPrinter.h"
#include "EasyScanApp.h"

namespace easy {

bool RunEasyPrintOutput(CWnd* parent, const EasyPrintRequest& request) {
  auto* app = static_cast<CEasyScanApp*>(AfxGetApp());
  if (!app) return false;
  CEasyAppPrinterAccess<CEasyScanApp> printer(*app);
  return RunPrintOutput(parent, request, printer);
}

}  // namespace easy
