#include "FilePrinter.h"

#include <windows.h>
#include <winspool.h>

#include <cstdio>

namespace {

// Wine's PostScript driver takes its printer's paper, printable areas and
// resolution from this description. The printable area keeps a margin of
// a quarter inch (18 points) on every side.
constexpr char kDescription[] =
    "*PPD-Adobe: \"4.3\"\n"
    "*FormatVersion: \"4.3\"\n"
    "*FileVersion: \"1.0\"\n"
    "*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n"
    "*PCFileName: \"TVXFILE.PPD\"\n"
    "*Manufacturer: \"TVX\"\n"
    "*Product: \"(TVX File Printer)\"\n"
    "*ModelName: \"TVX File Printer\"\n"
    "*ShortNickName: \"TVX File Printer\"\n"
    "*NickName: \"TVX File Printer\"\n"
    "*PSVersion: \"(3010.000) 0\"\n"
    "*LanguageLevel: \"3\"\n"
    "*ColorDevice: True\n"
    "*DefaultColorSpace: RGB\n"
    "*FileSystem: False\n"
    "*Throughput: \"1\"\n"
    "*LandscapeOrientation: Plus90\n"
    "*TTRasterizer: Type42\n"
    "*DefaultResolution: 600dpi\n"
    "*OpenUI *PageSize/Page Size: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageSize\n"
    "*DefaultPageSize: Letter\n"
    "*PageSize Letter/Letter: \"<</PageSize[612 792]/ImagingBBox null>>setpagedevice\"\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageRegion\n"
    "*DefaultPageRegion: Letter\n"
    "*PageRegion Letter/Letter: \"<</PageSize[612 792]/ImagingBBox null>>setpagedevice\"\n"
    "*PageRegion A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: Letter\n"
    "*ImageableArea Letter/Letter: \"18 18 594 774\"\n"
    "*ImageableArea A4/A4: \"18 18 577 824\"\n"
    "*DefaultPaperDimension: Letter\n"
    "*PaperDimension Letter/Letter: \"612 792\"\n"
    "*PaperDimension A4/A4: \"595 842\"\n";

constexpr char kDriver[] = "wineps.drv";

void DeletePrinterNamed(const char* name) {
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSA access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!::OpenPrinterA(const_cast<char*>(name), &printer, &access)) return;
  ::DeletePrinter(printer);
  ::ClosePrinter(printer);
}

}  // namespace

CFilePrinter::CFilePrinter(const std::string& folder, const std::string& outputFile) {
  char name[256] = {};
  DWORD size = sizeof name;
  if (::GetDefaultPrinterA(name, &size) && std::string(name) != kName) m_previousDefault = name;
  m_ready = Install(folder, outputFile);
}

bool CFilePrinter::Install(const std::string& folder, const std::string& outputFile) {
  const std::string description = folder + "\\TVXFILE.PPD";
  if (FILE* file = std::fopen(description.c_str(), "wb")) {
    std::fputs(kDescription, file);
    std::fclose(file);
  } else {
    m_failure = "the printer description could not be written";
    return false;
  }

  DRIVER_INFO_3A driver = {};
  driver.cVersion = 3;
  driver.pName = const_cast<char*>(kName);
  driver.pDriverPath = const_cast<char*>(kDriver);
  driver.pConfigFile = const_cast<char*>(kDriver);
  driver.pDataFile = const_cast<char*>(description.c_str());
  driver.pDefaultDataType = const_cast<char*>("RAW");
  if (!::AddPrinterDriverExA(nullptr, 3, reinterpret_cast<BYTE*>(&driver),
                             APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY)) {
    m_failure = "the driver was refused (" + std::to_string(::GetLastError()) + ")";
    return false;
  }

  // The port is the output file: the spooler copies each finished job there.
  DeletePrinterNamed(kName);
  PRINTER_INFO_2A info = {};
  info.pPrinterName = const_cast<char*>(kName);
  info.pPortName = const_cast<char*>(outputFile.c_str());
  info.pDriverName = const_cast<char*>(kName);
  info.pPrintProcessor = const_cast<char*>("WinPrint");
  info.pDatatype = const_cast<char*>("RAW");
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE printer = ::AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  if (!printer) {
    m_failure = "the printer was refused (" + std::to_string(::GetLastError()) + ")";
    return false;
  }
  ::ClosePrinter(printer);
  if (!::SetDefaultPrinterA(kName)) {
    m_failure = "the printer could not be made the default";
    return false;
  }
  char name[256] = {};
  DWORD size = sizeof name;
  if (!::GetDefaultPrinterA(name, &size) || std::string(name) != kName) {
    m_failure = "the printer is not the default";
    return false;
  }
  return true;
}

CFilePrinter::~CFilePrinter() {
  DeletePrinterNamed(kName);
  if (!m_previousDefault.empty()) {
    ::SetDefaultPrinterA(m_previousDefault.c_str());
    return;
  }
  // No printer is the default again.
  ::WriteProfileStringA("windows", "device", nullptr);
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0,
                      KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    ::RegDeleteValueA(key, "device");
    ::RegCloseKey(key);
  }
}
