#include "EasyPrinter.h"

#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "CWinApp.h"

namespace easy {

CEasyPrinterDC::CEasyPrinterDC() : m_dialog(FALSE, CPrintDialog::kDefaultFlags, nullptr) {
  CWinApp* app = AfxGetApp();
  m_hasDefaults = app && app->GetPrinterDeviceDefaults(&m_dialog.m_pd) ? 1 : 0;
  // The dialog keeps the context and deletes it with itself.
  if (m_hasDefaults) Attach(m_dialog.CreatePrinterDC());
}

CEasyPrinterDC::~CEasyPrinterDC() { Detach(); }

BOOL MeasurePrintableSizeMm(const CDC& dc, int32_t* width, int32_t* height) {
  const int w = dc.GetDeviceCaps(HORZSIZE);
  const int h = dc.GetDeviceCaps(VERTSIZE);
  if (w <= 0 || h <= 0) return FALSE;
  *width = w;
  *height = h;
  return TRUE;
}

BOOL MeasurePhysicalPageSizeMm(const CDC& dc, int32_t* width, int32_t* height) {
  const CSize pixels = dc.GetPhysicalPageSize();
  SIZE mm = {};
  if (pixels.cx <= 0 || pixels.cy <= 0 || !dc.DevicePixelsToMillimetres(pixels, &mm)) return FALSE;
  *width = mm.cx;
  *height = mm.cy;
  return TRUE;
}

BOOL MeasurePrintingOffsetMm(const CDC& dc, int32_t* left, int32_t* top) {
  POINT offset = {};
  SIZE mm = {};
  if (!dc.GetPrintingOffset(&offset) || !dc.DevicePixelsToMillimetres(SIZE{offset.x, offset.y}, &mm)) return FALSE;
  *left = mm.cx;
  *top = mm.cy;
  return TRUE;
}

namespace {

template <class Measure>
int32_t MeasureDefaultPrinter(Measure measure, int32_t* a, int32_t* b) {
  CEasyPrinterDC printer;
  if (!printer.HasPrinter()) return 0;
  // A printer that tells nothing leaves the outputs as they were.
  measure(printer, a, b);
  return 1;
}

}  // namespace

int32_t GetPrintableSizeMm(int32_t* width, int32_t* height) {
  return MeasureDefaultPrinter(MeasurePrintableSizeMm, width, height);
}

int32_t GetPhysicalPageSizeMm(int32_t* width, int32_t* height) {
  return MeasureDefaultPrinter(MeasurePhysicalPageSizeMm, width, height);
}

int32_t GetPrintingOffsetMm(int32_t* left, int32_t* top) {
  return MeasureDefaultPrinter(MeasurePrintingOffsetMm, left, top);
}

void SetDevModePaper(DEVMODEA* mode, int16_t paperSize) {
  if (!mode) return;
  mode->dmPaperSize = paperSize;
  mode->dmFields |= DM_PAPERSIZE;
  char device[CCHDEVICENAME + 1] = {};
  std::memcpy(device, mode->dmDeviceName, CCHDEVICENAME);
  std::memset(mode->dmFormName, 0, CCHFORMNAME);
  mode->dmFields &= ~DWORD(DM_FORMNAME);
  const int count = ::DeviceCapabilitiesA(device, nullptr, DC_PAPERS, nullptr, nullptr);
  if (count <= 0) return;
  std::vector<WORD> papers(size_t(count) + 1);
  std::vector<char> names((size_t(count) + 1) * 64);
  if (::DeviceCapabilitiesA(device, nullptr, DC_PAPERS, reinterpret_cast<char*>(papers.data()), nullptr) != count ||
      ::DeviceCapabilitiesA(device, nullptr, DC_PAPERNAMES, names.data(), nullptr) != count) {
    return;
  }
  for (int i = 0; i < count; ++i) {
    if (papers[size_t(i)] != WORD(paperSize)) continue;
    // Each name fills 64 characters, not always ended by a zero.
    const char* name = &names[size_t(i) * 64];
    std::memcpy(mode->dmFormName, name, strnlen(name, std::min<size_t>(64, CCHFORMNAME - 1)));
    mode->dmFields |= DM_FORMNAME;
    return;
  }
}

BOOL ApplyPaperToDevMode(DEVMODEA* mode, int16_t paperSize, int16_t orientation) {
  if (!mode) return FALSE;
  mode->dmOrientation = orientation;
  mode->dmFields |= DM_ORIENTATION;
  if (paperSize != 0) SetDevModePaper(mode, paperSize);
  return TRUE;
}

bool SetDefaultPrinterPaper(int16_t paperSize, int16_t orientation) {
  char device[81] = {};
  ::GetProfileStringA("windows", "device", ",,,", device, sizeof device);
  for (char* c = device; *c; ++c) {
    if (*c == ',') {
      *c = '\0';
      break;
    }
  }
  if (device[0] == '\0') return false;
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSA access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!::OpenPrinterA(device, &printer, &access) &&
      !::OpenPrinterA(device, &printer, nullptr)) {
    return false;
  }
  bool read = false;
  DWORD needed = 0;
  ::GetPrinterA(printer, 2, nullptr, 0, &needed);
  if (needed > 0) {
    std::vector<BYTE> block(needed);
    if (::GetPrinterA(printer, 2, block.data(), needed, &needed)) {
      read = true;
      auto* info = reinterpret_cast<PRINTER_INFO_2A*>(block.data());
      if (ApplyPaperToDevMode(info->pDevMode, paperSize, orientation)) {
        // The spooler keeps the security of its own; a refused write only
        // leaves the printer's defaults as they were.
        info->pSecurityDescriptor = nullptr;
        ::SetPrinterA(printer, 2, block.data(), 0);
      }
    }
  }
  ::ClosePrinter(printer);
  return read;
}

}  // namespace easy
