// One print job of the easy-mode program: a bitmap file of the cache folder
// printed at its picture's own physical size, centred on the printable
// area of the sheet, one page, with the paper, orientation and copies the
// print preview chose. The view is made only for printing and never shown.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CString.h"
#include "PrintLayout.h"
#include "Printing.h"

namespace easy {

class CEasyPrinterAccess;

// Where a print job draws: a printer's device context whose capabilities
// and pixel output a test may take over.
class CEasyPrintDevice : public CPrintDevice {
public:
  explicit CEasyPrintDevice(HDC dc) : CPrintDevice(dc) {}
  virtual int GetDeviceCaps(int index) { return DC().GetDeviceCaps(index); }
  // StretchDIBits with the colours as RGB values and SRCCOPY.
  virtual int StretchDIBits(int destX, int destY, int destWidth, int destHeight, int sourceX, int sourceY,
                            int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* info) {
    return ::StretchDIBits(DC().m_hDC, destX, destY, destWidth, destHeight, sourceX, sourceY, sourceWidth,
                           sourceHeight, bits, info, DIB_RGB_COLORS, SRCCOPY);
  }
};

class CEasyPrintView : public CView {
public:
  // The bitmap file, its picture's resolution (dots per inch), the paper
  // size (0: the printer's own), the orientation (1 portrait, 2 horizontal),
  // the copies, and the application's printer settings.
  CEasyPrintView(const char* path, int32_t imageResolution, int16_t paperSize, int16_t orientation,
                 int32_t copies, CEasyPrinterAccess* printer);
  ~CEasyPrintView() override;
  CEasyPrintView(const CEasyPrintView&) = delete;
  CEasyPrintView& operator=(const CEasyPrintView&) = delete;

  // The whole job on the application's printer, or on the given device. The
  // picture is loaded first: when it cannot be, the user has been told and
  // no job starts (no empty sheet comes out): NotPrepared.
  PrintJobResult Print(CEasyPrintDevice* device = nullptr);

  // The picture through the bitmap plug-in "Exporter\BMP.GIM" of the data
  // folder (or of the folder SetPluginFolder gave); 1, or 0 after telling
  // the user why not.
  int32_t LoadPicture();
  void SetPluginFolder(const char* folder) { m_pluginFolder = folder; }
  const BITMAPINFOHEADER& PictureHeader() const { return m_header; }
  bool HasPicture() const { return m_pixels != nullptr; }
  // The copy count the last job asked the printer for.
  int32_t JobCopies() const { return m_jobCopies; }

  // The picture's pixels in bands onto the destination rectangle of the
  // device; the last StretchDIBits result.
  int StretchInBands(CEasyPrintDevice& device, const PrintRect& destination);

protected:
  void OnDraw(CDC* dc) override;
  BOOL OnPreparePrinting(CPrintInfo* info) override;
  void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
  void OnEndPrinting(CDC* dc, CPrintInfo* info) override;

private:
  void FreePicture();

  BITMAPINFOHEADER m_header = {};
  HGLOBAL m_pixels = nullptr;
  CDocument m_document;
  int32_t m_imageResolution;
  int16_t m_paperSize;
  int16_t m_orientation;
  CString m_path;
  int32_t m_copies;
  CEasyPrinterAccess* m_printer;
  CEasyPrintDevice* m_device = nullptr;
  CString m_pluginFolder;
  int32_t m_jobCopies = 0;
};

}  // namespace easy
