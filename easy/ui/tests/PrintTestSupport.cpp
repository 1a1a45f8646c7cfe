#include "PrintTestSupport.h"

#include <winspool.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "GtestHooks.h"
#include "UiDriver.h"

namespace easytest {

namespace ui = tvx::uitest;

TempFolder::TempFolder() {
  char base[MAX_PATH] = {};
  ::GetTempPathA(sizeof base, base);
  // With a unique number of 0, GetTempFileNameA creates an empty file under the name, which has to
  // go before a directory can take it.
  char name[MAX_PATH] = {};
  ::GetTempFileNameA(base, "epr", 0, name);
  ::DeleteFileA(name);
  ::CreateDirectoryA(name, nullptr);
  m_path = name;
}

// Only plain files are deleted. A subfolder would stay, and RemoveDirectoryA fails on a folder
// that is not empty.
TempFolder::~TempFolder() {
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA((m_path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ::DeleteFileA(File(found.cFileName).c_str());
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryA(m_path.c_str());
}

// On false the outputs are left untouched; form may be null.
bool StoredPrinterPaper(const std::string& printer, int16_t* paper, int16_t* orientation, std::string* form) {
  HANDLE handle = nullptr;
  if (!::OpenPrinterA(const_cast<char*>(printer.c_str()), &handle, nullptr)) return false;
  // The first GetPrinterA call only asks for the size.
  DWORD needed = 0;
  ::GetPrinterA(handle, 2, nullptr, 0, &needed);
  std::vector<BYTE> block(needed ? needed : 1);
  const bool read = needed && ::GetPrinterA(handle, 2, block.data(), needed, &needed);
  ::ClosePrinter(handle);
  // pDevMode points into block, so the values are copied out while block lives.
  const DEVMODEA* mode = read ? reinterpret_cast<PRINTER_INFO_2A*>(block.data())->pDevMode : nullptr;
  if (!mode) return false;
  *paper = mode->dmPaperSize;
  *orientation = mode->dmOrientation;
  if (form) {
    // A form name that fills the whole field has no terminating zero, hence the bounded length.
    const char* name = reinterpret_cast<const char*>(mode->dmFormName);
    *form = std::string(name, strnlen(name, CCHFORMNAME));
  }
  return true;
}

bool WriteRowNumberedBmp(const std::string& path, int32_t width, int32_t height, int32_t dpi) {
  // Rows are padded to four bytes: 75 pixels need 225 bytes and take 228.
  const int32_t rowBytes = ((width * 24 + 31) / 32) * 4;
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biSizeImage = DWORD(rowBytes) * DWORD(height);
  // Dots per inch become rounded pixels per metre: 300 gives 11811.
  info.biXPelsPerMeter = info.biYPelsPerMeter = LONG(dpi / 0.0254 + 0.5);
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + info.biSizeImage;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  std::vector<char> row(size_t(rowBytes), 0);
  // A positive biHeight means the bottom row comes first, so a 450-row file starts with y = 449,
  // stored as blue 193 and green 1.
  for (int32_t bottomUp = 0; bottomUp < height; ++bottomUp) {
    const int32_t y = height - 1 - bottomUp;
    for (int32_t x = 0; x < width; ++x) {
      row[size_t(x) * 3] = char(y & 255);
      row[size_t(x) * 3 + 1] = char(y >> 8);
      row[size_t(x) * 3 + 2] = char(x & 255);
    }
    out.write(row.data(), rowBytes);
  }
  return bool(out);
}

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder = path;
  // Without a backslash, npos + 1 wraps to 0 and the result is empty.
  return folder.substr(0, folder.find_last_of('\\') + 1);
}

CRecordingPrinter::CRecordingPrinter()
    : easy::CEasyPrintDevice(::CreateEnhMetaFileA(nullptr, nullptr, nullptr, "print test")) {}

CRecordingPrinter::~CRecordingPrinter() {
  // Closing ends the device context and yields a separate metafile handle, which needs its own
  // deletion.
  HENHMETAFILE done = ::CloseEnhMetaFile(DC().m_hDC);
  if (done) ::DeleteEnhMetaFile(done);
}

int CRecordingPrinter::GetDeviceCaps(int index) {
  auto found = m_caps.find(index);
  return found != m_caps.end() ? found->second : DC().GetDeviceCaps(index);
}

int CRecordingPrinter::StretchDIBits(int destX, int destY, int destWidth, int destHeight, int sourceX, int sourceY,
                                     int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* info) {
  // Reads blue and green of the first pixel, so bits must hold at least two bytes in the fixture's
  // layout.
  const auto* pixel = static_cast<const uint8_t*>(bits);
  // The band's first buffer row is its bottom row; it tells its number.
  m_stretches.push_back({destX, destY, destWidth, destHeight, sourceX, sourceY, sourceWidth, sourceHeight,
                         info->bmiHeader.biHeight, int32_t(pixel[0]) | (int32_t(pixel[1]) << 8)});
  // Reports all rows as copied, though nothing is drawn.
  return sourceHeight;
}

int CRecordingPrinter::StartDoc(const DOCINFOA&) {
  m_steps.push_back("StartDoc");
  return 1;
}
int CRecordingPrinter::StartPage() {
  m_steps.push_back("StartPage");
  return 1;
}
int CRecordingPrinter::EndPage() {
  m_steps.push_back("EndPage");
  return 1;
}
int CRecordingPrinter::EndDoc() {
  m_steps.push_back("EndDoc");
  return 1;
}
int CRecordingPrinter::AbortDoc() {
  m_steps.push_back("AbortDoc");
  return 1;
}

BOOL CFakePrinterAccess::SetPrinterSettings(int32_t paperSize, int32_t orientation, int32_t copies) {
  // Logged and stored even when the printer is not ready; only the result tells.
  m_calls.push_back("settings " + std::to_string(paperSize) + "," + std::to_string(orientation) + "," +
                    std::to_string(copies));
  m_paperSize = paperSize;
  m_orientation = orientation;
  m_copies = copies;
  return m_ready;
}

BOOL CFakePrinterAccess::ReadPrinterSettings() {
  ++m_reads;
  if (m_chosenPaper != 0) {
    m_paperSize = m_chosenPaper;
    m_orientation = m_chosenOrientation;
    m_form = m_chosenForm;
    // The choice is used up by one reading, so later readings keep what SetPrinterSettings stored
    // since.
    m_chosenPaper = 0;
  }
  return m_ready;
}

int32_t CFakePrinterAccess::PrintableSizeMm(int32_t* width, int32_t* height) {
  if (!m_ready) return 0;
  *width = m_printable[0];
  *height = m_printable[1];
  return 1;
}

int32_t CFakePrinterAccess::PhysicalPageSizeMm(int32_t* width, int32_t* height) {
  if (!m_ready) return 0;
  *width = m_sheet[0];
  *height = m_sheet[1];
  return 1;
}

int32_t CFakePrinterAccess::PrintingOffsetMm(int32_t* left, int32_t* top) {
  if (!m_ready) return 0;
  *left = m_offset[0];
  *top = m_offset[1];
  return 1;
}

bool CFakePrinterAccess::SetDefaultPaper(int16_t paperSize, int16_t orientation) {
  m_calls.push_back("default " + std::to_string(paperSize) + "," + std::to_string(orientation));
  return m_ready != FALSE;
}

MessageBoxAnswerer::MessageBoxAnswerer()
    : m_watch(ui::GtestHooks(), ui::LeftoverWatch::Rules(), ui::VisibleTopWindowsOf(::GetCurrentThreadId())) {
  // Taken here because inside the lambda it would be the answerer's own thread.
  const DWORD thread = ::GetCurrentThreadId();
  m_thread = std::thread([this, thread] {
    ui::MessageBoxQuery query;
    query.threadId = thread;
    if (HWND box = ui::WaitForMessageBox(query, 30000)) {
      m_text = ui::MessageBoxText(box);
      ui::AnswerMessageBox(box, IDOK);
    } else {
      ADD_FAILURE() << "no message box came";
    }
    m_watch.Run();
  });
}

MessageBoxAnswerer::~MessageBoxAnswerer() { End(); }

std::string MessageBoxAnswerer::Text() {
  // The join comes before m_text is read, so no lock is needed.
  End();
  return m_text;
}

void MessageBoxAnswerer::End() {
  // Told before the join, as the thread may still be in m_watch.Run(). The joinable check lets the
  // destructor follow Text().
  m_watch.TestThreadBack();
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace easytest
