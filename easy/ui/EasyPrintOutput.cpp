// The output run's print step: the print preview over the run's preview
// bitmaps, then one print job per page the user kept, on the program's own
// application object and its printer settings.
#include "EasyPrintOutput.h"

#include <algorithm>
#include <memory>

#include "CWinApp.h"
#include "EasyPrintView.h"
#include "EasyPrinter.h"
#include "EasyScanApp.h"
#include "EasyScan_res.h"
#include "PrintPreviewDlg.h"

namespace easy {

bool RunEasyPrintOutput(CWnd* parent, const EasyPrintRequest& request) {
  // The cast is unchecked: the running application object has to be a CEasyScanApp.
  auto* app = static_cast<CEasyScanApp*>(AfxGetApp());
  if (!app) return false;
  CEasyAppPrinterAccess<CEasyScanApp> printer(*app);
  return RunPrintOutput(parent, request, printer);
}

bool RunPrintOutput(CWnd* parent, const EasyPrintRequest& request, CEasyPrinterAccess& printer,
                    CEasyPrintDevice* device) {
  if (!printer.HasDefaultPrinter()) {
    AfxMessageBox(IDS_EASY_NO_DEFAULT_PRINTER, MB_OK);
    return false;
  }
  // Each page needs both its print bitmap and its reduced copy, so the shorter list decides: six
  // print bitmaps with five previews give five pages.
  const int pages = std::min({int(request.printBitmaps.GetSize()), int(request.previewBitmaps.GetSize()),
                              CPrintPreviewDlg::kMaxPages});
  if (pages <= 0) return false;
  auto preview = std::make_unique<CPrintPreviewDlg>(&printer, parent);
  for (int i = 0; i < pages; ++i) preview->LoadPage(i, request.previewBitmaps[i].c_str());
  preview->SetPageCount(pages);
  preview->m_previewScale = std::max<int32_t>(1, request.previewScale);
  preview->SetFilm(FilmFormatCode(request.filmFormat), FilmTypeCode(request.filmType));
  preview->m_outputSize = request.outputSize;
  preview->m_imageResolution = request.imageResolution;
  preview->m_orientation = int16_t(request.orientation);
  // Cancelling counts as success, because the output run takes false for a failed print and then
  // stays on the output page.
  if (preview->DoModal() != IDOK) return true;
  bool printed = true;
  for (int i = 0; i < pages; ++i) {
    if (preview->IsIncluded(i) != 1) continue;
    // The job takes the full print bitmap, not the reduced copy shown in the preview. Paper,
    // orientation and copies are read from the closed dialog, so its object has to live until the
    // loop ends.
    CEasyPrintView view(request.printBitmaps[i].c_str(), request.imageResolution, preview->GetPaperSize(),
                        preview->PageOrientation(i), preview->GetCopies(), &printer);
    const PrintJobResult result = view.Print(device);
    // A failed page does not stop the rest: if the second of three fails, the third is still tried
    // and the result is false.
    if (result != PrintJobResult::Completed && result != PrintJobResult::Aborted) printed = false;
  }
  return printed;
}

}  // namespace easy
