/*
 * Measures a printer's page in millimetres, lists the papers its driver offers and puts paper and
 * orientation into device modes. The measuring calls build a short-lived context from the
 * application's printer defaults and pass it to one measuring function. The paper calls rest on
 * ReadPrinterPapers, which asks the driver afresh; its list supplies the form name and, in
 * ApplyPaperToDevMode, decides whether the paper goes in. SetDefaultPrinterPaper reads the
 * spooler's record, edits its device mode in place and writes it back.
 */
#include "EasyPrinter.h"

#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CWinApp.h"

namespace easy {

CEasyPrinterDC::CEasyPrinterDC() : m_dialog(FALSE, CPrintDialog::kDefaultFlags, nullptr) {
  CWinApp* app = AfxGetApp();
  m_hasDefaults = app && app->GetPrinterDeviceDefaults(&m_dialog.m_pd) ? 1 : 0;
  // The dialog keeps the context and deletes it with itself.
  if (m_hasDefaults) Attach(m_dialog.CreatePrinterDC());
}

// Lets go of the handle before m_dialog is destroyed, so that the CDC base is not left holding a
// context the dialog deletes.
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
  // Unlike the two sizes, an offset of 0 is accepted: a device that prints up to the edge has one.
  if (!dc.GetPrintingOffset(&offset) || !dc.DevicePixelsToMillimetres(SIZE{offset.x, offset.y}, &mm)) return FALSE;
  *left = mm.cx;
  *top = mm.cy;
  return TRUE;
}

namespace {

// The result tells whether there is a printer, not whether it could be measured, so callers should
// set the outputs beforehand.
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

bool PrinterPapers::Offers(int16_t paper) const {
  return std::find(codes.begin(), codes.end(), paper) != codes.end();
}

CString PrinterPapers::NameOf(int16_t paper) const {
  for (size_t i = 0; i < codes.size() && i < names.size(); ++i)
    if (codes[i] == paper) return names[i];
  return CString();
}

PrinterPapers ReadPrinterPapers(const char* device, const char* port) {
  PrinterPapers papers;
  if (!device || !*device) return papers;
  const int count = ::DeviceCapabilitiesA(device, port, DC_PAPERS, nullptr, nullptr);
  if (count <= 0) return papers;
  std::vector<WORD> codes(size_t(count) + 1);
  std::vector<char> names((size_t(count) + 1) * 64);
  // Both lists must come back with the count first reported, since code i and name i are paired by
  // position; otherwise neither is kept.
  if (::DeviceCapabilitiesA(device, port, DC_PAPERS, reinterpret_cast<char*>(codes.data()), nullptr) != count ||
      ::DeviceCapabilitiesA(device, port, DC_PAPERNAMES, names.data(), nullptr) != count) {
    return papers;
  }
  for (int i = 0; i < count; ++i) {
    // A code above 32767 turns negative, 40000 into -25536, but still matches, as dmPaperSize and
    // the lookups are signed 16-bit too.
    papers.codes.push_back(int16_t(codes[size_t(i)]));
    // Each name fills 64 characters, not always ended by a zero.
    const char* name = &names[size_t(i) * 64];
    papers.names.emplace_back(std::string(name, strnlen(name, 64)).c_str());
  }
  return papers;
}

PrinterPapers ApplicationPrinterPapers() {
  CWinApp* app = AfxGetApp();
  PRINTDLGA defaults = {};
  if (!app || !app->GetPrinterDeviceDefaults(&defaults)) return PrinterPapers();
  // The dialog object only reads the application's block; it does not own it.
  CPrintDialog names(FALSE);
  names.m_pd.hDevNames = defaults.hDevNames;
  const CString device = names.GetDeviceName();
  const CString port = names.GetPortName();
  // Taken out again before `names` is destroyed, because the block stays the application's; both
  // strings have been read by now.
  names.m_pd.hDevNames = nullptr;
  return ReadPrinterPapers(device.c_str(), port.IsEmpty() ? nullptr : port.c_str());
}

namespace {

// The printer a device mode is for: the one given, else the one it names.
std::string PrinterOf(const DEVMODEA* mode, const char* device) {
  // Callers check `mode` for null first, as it is read here when no device is given.
  if (device && *device) return device;
  return std::string(reinterpret_cast<const char*>(mode->dmDeviceName),
                     strnlen(reinterpret_cast<const char*>(mode->dmDeviceName), CCHDEVICENAME));
}

// The paper size into the mode with the name `papers` give it, or none.
void PutPaper(DEVMODEA* mode, int16_t paperSize, const PrinterPapers& papers) {
  mode->dmPaperSize = paperSize;
  mode->dmFields |= DM_PAPERSIZE;
  // The old form name and its flag go first, so that a paper without a name is not left with the
  // previous paper's.
  std::memset(mode->dmFormName, 0, CCHFORMNAME);
  mode->dmFields &= ~DWORD(DM_FORMNAME);
  const CString name = papers.NameOf(paperSize);
  if (name.IsEmpty()) return;
  // At most 31 of the 32 bytes are copied; the cleared last byte ends the name.
  std::memcpy(mode->dmFormName, name.c_str(), std::min<size_t>(size_t(name.GetLength()), CCHFORMNAME - 1));
  mode->dmFields |= DM_FORMNAME;
}

}  // namespace

void SetDevModePaper(DEVMODEA* mode, int16_t paperSize, const char* device) {
  if (!mode) return;
  PutPaper(mode, paperSize, ReadPrinterPapers(PrinterOf(mode, device).c_str()));
}

BOOL ApplyPaperToDevMode(DEVMODEA* mode, int16_t paperSize, int16_t orientation, const char* device) {
  if (!mode) return FALSE;
  mode->dmOrientation = orientation;
  mode->dmFields |= DM_ORIENTATION;
  if (paperSize == 0) return TRUE;
  const PrinterPapers papers = ReadPrinterPapers(PrinterOf(mode, device).c_str());
  // An empty list means the driver told nothing, so the paper is stored unchecked. The answer is
  // TRUE even for a paper left out, since the orientation has changed.
  if (!papers.codes.empty() && !papers.Offers(paperSize)) return TRUE;
  PutPaper(mode, paperSize, papers);
  return TRUE;
}

bool SetDefaultPrinterPaper(int16_t paperSize, int16_t orientation) {
  char device[81] = {};
  ::GetProfileStringA("windows", "device", ",,,", device, sizeof device);
  // The entry reads "name,driver,port"; cutting at the first comma leaves the name, and the
  // fallback ",,," becomes empty.
  for (char* c = device; *c; ++c) {
    if (*c == ',') {
      *c = '\0';
      break;
    }
  }
  if (device[0] == '\0') return false;
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSA access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  // Writing needs full access; a user without it still gets the printer opened for reading.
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
      // pDevMode points into `block`, so the edit below is part of what SetPrinterA receives.
      auto* info = reinterpret_cast<PRINTER_INFO_2A*>(block.data());
      if (ApplyPaperToDevMode(info->pDevMode, paperSize, orientation, device)) {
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
