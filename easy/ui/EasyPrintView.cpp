/*
 * Prints one bitmap file on a single page. LoadPicture has the BMP.GIM plug-in describe the file
 * and then fill a global memory block, which the view owns until FreePicture. Print makes sure
 * that block exists before it starts the job; the overrides below then set up the printer and
 * draw. OnDraw works out the place on the sheet and StretchInBands sends the rows there piece by
 * piece. m_header and m_pixels belong together, and m_pixels alone tells whether a picture is
 * loaded.
 */
#include "EasyPrintView.h"

#include <cstring>
#include <vector>

#include "CWinApp.h"
#include "EasyPrinter.h"
#include "EasyScan_res.h"
#include "ExportPlugin.h"
#include "FilmSelection.h"

namespace easy {

namespace {

namespace ex = tvx::exporters;

uint32_t __cdecl NoProgress(int32_t, int32_t) { return 0; }

// Bitmap rows are padded to a multiple of four bytes: 10 pixels of 24 bits are 240 bits, (240 +
// 31) / 32 = 8 double words, so 32 bytes instead of 30.
int32_t RowBytes(int32_t width, int32_t bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// The plug-in library, unloaded when it goes.
class PluginLibrary {
public:
  // With a full path, the altered search path lets the plug-in's own DLLs be found beside it. A
  // failed load leaves the handle null, which Find turns into a null function.
  explicit PluginLibrary(const CString& path)
      : m_module(::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {}
  ~PluginLibrary() {
    if (m_module) ::FreeLibrary(m_module);
  }
  // A copy would unload the library a second time for a single load.
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;
  // The function found is valid only while this object lives, so it must not be kept beyond it.
  template <class Fn>
  Fn Find(const char* name) const {
    return m_module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(m_module, name))) : nullptr;
  }

private:
  HMODULE m_module;
};

}  // namespace

CEasyPrintView::CEasyPrintView(const char* path, int32_t imageResolution, int16_t paperSize, int16_t orientation,
                               int32_t copies, CEasyPrinterAccess* printer)
    : m_imageResolution(imageResolution),
      m_paperSize(paperSize),
      m_orientation(orientation),
      m_path(path ? path : ""),
      m_copies(copies),
      m_printer(printer) {
  m_pDocument = &m_document;
  CString home;
  GetHomeFolder(home);
  if (!home.IsEmpty() && home[home.GetLength() - 1] != '\\') home += "\\";
  m_pluginFolder = home;
}

CEasyPrintView::~CEasyPrintView() { FreePicture(); }

// Clearing the handle makes a second call harmless; the destructor and LoadPicture both rely on
// that. m_header keeps its old values.
void CEasyPrintView::FreePicture() {
  if (m_pixels) ::GlobalFree(m_pixels);
  m_pixels = nullptr;
}

PrintJobResult CEasyPrintView::Print(CEasyPrintDevice* device) {
  // A page whose picture cannot be loaded would come out empty: the job is
  // not started at all.
  if (!m_pixels && !LoadPicture()) return PrintJobResult::NotPrepared;
  // The device is borrowed for this job only: OnDraw prefers it to the context it is given, and it
  // is cleared below so that no later drawing uses a device that is gone.
  m_device = device;
  const PrintJobResult result = RunPrintJob(device);
  m_device = nullptr;
  return result;
}

int32_t CEasyPrintView::LoadPicture() {
  // The old picture goes first, so each failure below leaves the view without one.
  FreePicture();
  CString folder = m_pluginFolder;
  // SetPluginFolder stores its folder as given, so the separator is checked again here.
  if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '\\') folder += "\\";
  PluginLibrary plugin(folder + "Exporter\\BMP.GIM");
  auto info = plugin.Find<ex::ImageDIBInfoExProcFn>(ex::kImageDIBInfoExProcName);
  auto data = plugin.Find<ex::ImageDIBDataExProcFn>(ex::kImageDIBDataExProcName);
  if (!info || !data) {
    AfxMessageBox(IDS_EASY_LIBRARY_NOT_INITIALISED, MB_OK);
    return 0;
  }
  RECT region = {0, 0, 2560, 1920};
  BITMAPINFOHEADER header = {};
  // Only the low 16 bits of the answer count as an error. A negative height is accepted, since it
  // marks a top-down bitmap; zero is not.
  if ((info(m_path.c_str(), &region, &header, 0) & 0xFFFF) != 0 || header.biWidth <= 0 || header.biHeight == 0 ||
      header.biBitCount == 0) {
    AfxMessageBox(IDS_EASY_PRINT_FILE_OPEN, MB_OK);
    return 0;
  }
  m_header = header;
  const int32_t height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  // The second call asks for the whole picture, now that its real size is known.
  region = {0, 0, header.biWidth, height};
  uint64_t bytes = header.biSizeImage;
  // A header may give 0 as the image size of an uncompressed bitmap; the size then comes from the
  // rows: 100 x 50 pixels of 24 bits take 50 * 300 = 15000 bytes.
  if (bytes == 0) bytes = uint64_t(height) * uint64_t(RowBytes(header.biWidth, header.biBitCount));
  // The plug-in fills whole rows of the picture: a block smaller than that
  // (a header that understates its image size) is never handed to it.
  const uint64_t rows = uint64_t(height) * uint64_t(RowBytes(header.biWidth, header.biBitCount));
  if (bytes < rows) bytes = rows;
  // A size beyond 32 bits would be cut by SIZE_T in a 32-bit program, so it is treated like a
  // failed allocation.
  HGLOBAL block = bytes <= 0xFFFFFFFFull ? ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(bytes)) : nullptr;
  if (!block) {
    AfxMessageBox(IDS_EASY_INSUFFICIENT_MEMORY, MB_OK);
    return 0;
  }
  std::vector<uint8_t> work16(16), work8a(8), work8b(8);
  void* pixels = ::GlobalLock(block);
  // A block that cannot be locked gives the answer 1 and so takes the same way out as a plug-in
  // error.
  const uint32_t answer = pixels ? data(m_path.c_str(), &region, pixels, 0, work16.data(), work8a.data(),
                                        work8b.data(), &NoProgress, 0, 0, 0, 0)
                                 : 1;
  if (pixels) ::GlobalUnlock(block);
  if ((answer & 0xFFFF) != 0) {
    ::GlobalFree(block);
    AfxMessageBox(IDS_EASY_PRINT_FILE_OPEN, MB_OK);
    return 0;
  }
  // From here the view owns the block. The plug-in is unloaded on return, but the pixels are in
  // the view's memory and stay valid.
  m_pixels = block;
  return 1;
}

BOOL CEasyPrintView::OnPreparePrinting(CPrintInfo* info) {
  // The settings must be in place before DoPreparePrinting below, which prepares the job from
  // them.
  if (m_printer) {
    m_printer->SetDefaultPaper(m_paperSize, m_orientation);
    // Paper size 0 keeps the printer's own paper in the job's settings too:
    // a device mode with no paper size is not sent to the driver.
    int32_t paper = m_paperSize;
    if (paper == 0 && m_printer->ReadPrinterSettings()) paper = m_printer->PaperSize();
    m_printer->SetPrinterSettings(paper, m_orientation, m_copies);
  }
  // A direct job skips the print dialog, as the choices were made before.
  info->m_bDirect = TRUE;
  info->m_pPD->m_pd.nCopies = WORD(m_copies);
  return DoPreparePrinting(info);
}

void CEasyPrintView::OnBeginPrinting(CDC*, CPrintInfo* info) {
  info->SetMaxPage(1);
  // Read back only now, after the preparation, so that JobCopies gives the count the job really
  // holds.
  m_jobCopies = info->m_pPD->m_pd.nCopies;
}

void CEasyPrintView::OnPrepareDC(CDC* dc, CPrintInfo* info) { CView::OnPrepareDC(dc, info); }

void CEasyPrintView::OnEndPrinting(CDC*, CPrintInfo*) {}

void CEasyPrintView::OnDraw(CDC* dc) {
  // The view has no screen picture; it draws on a printer only.
  if (!dc || !dc->IsPrinting()) return;
  if (!m_pixels && !LoadPicture()) return;
  CEasyPrintDevice own(dc->m_hDC);
  CEasyPrintDevice& device = m_device ? *m_device : own;
  const int32_t height = m_header.biHeight < 0 ? -m_header.biHeight : m_header.biHeight;
  const PrintRect destination = PlacePrintedPicture(
      device.GetDeviceCaps(HORZRES), device.GetDeviceCaps(VERTRES), device.GetDeviceCaps(LOGPIXELSX),
      device.GetDeviceCaps(LOGPIXELSY), m_imageResolution, m_header.biWidth, height);
  StretchInBands(device, destination);
}

int CEasyPrintView::StretchInBands(CEasyPrintDevice& device, const PrintRect& destination) {
  if (!m_pixels) return 0;
  auto* pixels = static_cast<const uint8_t*>(::GlobalLock(m_pixels));
  if (!pixels) return 0;
  ::SetStretchBltMode(device.DC().m_hDC, COLORONCOLOR);
  const int32_t width = m_header.biWidth;
  const int32_t height = m_header.biHeight < 0 ? -m_header.biHeight : m_header.biHeight;
  const int32_t rowBytes = RowBytes(width, m_header.biBitCount);
  // The header and its colour table, whose band height each band changes.
  const size_t colours = m_header.biBitCount <= 8
                             ? (m_header.biClrUsed ? m_header.biClrUsed : (1u << m_header.biBitCount))
                             : 0;
  std::vector<uint8_t> infoBlock(sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD));
  std::memcpy(infoBlock.data(), &m_header, sizeof m_header);
  auto* bandHeader = reinterpret_cast<BITMAPINFOHEADER*>(infoBlock.data());
  bandHeader->biHeight = height;
  // The stored size is that of the whole picture and would not fit a band; 0 is allowed for
  // uncompressed rows.
  bandHeader->biSizeImage = 0;
  int result = 0;
  for (const PrintBand& band :
       PlanPrintBands(destination.top, destination.Height(), 0, width, height)) {
    // The header must describe just the rows passed with it, because the pointer below already
    // starts at the band's lowest row: with 300 bytes a row, a band 100 rows from the bottom
    // starts at byte 30000.
    bandHeader->biHeight = band.sourceHeight;
    result = device.StretchDIBits(destination.left, band.destTop, destination.Width(), band.destHeight, 0, 0,
                                  width, band.sourceHeight, pixels + size_t(band.sourceRowFromBottom) * rowBytes,
                                  reinterpret_cast<const BITMAPINFO*>(infoBlock.data()));
  }
  ::GlobalUnlock(m_pixels);
  return result;
}

}  // namespace easy
