/*
 * Builds a PostScript printer description from a model, registers it as the data file of a driver,
 * and adds a local printer under that driver whose port is the output file. The constructor does
 * all of this through Install, which stops at the first step that fails and leaves the reason in
 * m_failure instead of throwing. The destructor deletes the printer and, if the model asked for
 * the default role, gives back the default that the constructor noted before installing. The
 * model's name ties the steps together: it names both driver and printer, and the description's
 * file name is derived from it.
 */
#include "FilePrinter.h"

#include <windows.h>
#include <winspool.h>

#include <cctype>
#include <cstdio>

namespace {

constexpr char kDriver[] = "wineps.drv";

// The description's file name: the printer name's letters and digits, at
// most eight, as the driver's data files are named.
std::string DescriptionFileName(const std::string& printer) {
  // "TVX File Printer" gives TVXFILEP.PPD. Names that agree in their first eight letters and
  // digits share a file name, so in one folder the later description overwrites the earlier.
  std::string name;
  for (const char c : printer) {
    // The casts matter because isalnum and toupper are undefined for negative char values.
    if (std::isalnum(static_cast<unsigned char>(c)) && name.size() < 8)
      name += char(std::toupper(static_cast<unsigned char>(c)));
  }
  return (name.empty() ? std::string("TVXFILE") : name) + ".PPD";
}

// Wine's PostScript driver takes its printer's papers, printable areas and
// resolution from this description.
std::string Description(const FilePrinterModel& model, const std::string& fileName) {
  // One pass fills all four lists, so each paper has an entry under every keyword.
  std::string sizes, regions, areas, dimensions;
  for (const FilePrinterPaper& p : model.papers) {
    const std::string w = std::to_string(p.widthPt), h = std::to_string(p.heightPt);
    // Opens the quoted value that each entry closes itself. Letter's imageable area, for example,
    // becomes "18 18 594 774" from a sheet of 612 x 792 points.
    const std::string option = p.name + "/" + p.name + ": \"";
    const std::string device = "<</PageSize[" + w + " " + h + "]/ImagingBBox null>>setpagedevice\"\n";
    sizes += "*PageSize " + option + device;
    regions += "*PageRegion " + option + device;
    areas += "*ImageableArea " + option + "18 18 " + std::to_string(p.widthPt - 18) + " " +
             std::to_string(p.heightPt - 18) + "\"\n";
    dimensions += "*PaperDimension " + option + w + " " + h + "\"\n";
  }
  // Has to match the name of one of the model's papers, because the four default entries below
  // refer to a paper by this name.
  const std::string& fallback = model.defaultPaper;
  return "*PPD-Adobe: \"4.3\"\n"
         "*FormatVersion: \"4.3\"\n"
         "*FileVersion: \"1.0\"\n"
         "*LanguageVersion: English\n"
         "*LanguageEncoding: ISOLatin1\n"
         "*PCFileName: \"" + fileName + "\"\n"
         "*Manufacturer: \"TVX\"\n"
         "*Product: \"(" + model.name + ")\"\n"
         "*ModelName: \"" + model.name + "\"\n"
         "*ShortNickName: \"" + model.name + "\"\n"
         "*NickName: \"" + model.name + "\"\n"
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
         "*DefaultPageSize: " + fallback + "\n" + sizes +
         "*CloseUI: *PageSize\n"
         "*OpenUI *PageRegion: PickOne\n"
         "*OrderDependency: 10 AnySetup *PageRegion\n"
         "*DefaultPageRegion: " + fallback + "\n" + regions +
         "*CloseUI: *PageRegion\n"
         "*DefaultImageableArea: " + fallback + "\n" + areas +
         "*DefaultPaperDimension: " + fallback + "\n" + dimensions;
}

void DeletePrinterNamed(const std::string& name) {
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSA access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  // A printer that does not exist is no error, so this can be called before the first installation
  // and after a failed one.
  if (!::OpenPrinterA(const_cast<char*>(name.c_str()), &printer, &access)) return;
  ::DeletePrinter(printer);
  ::ClosePrinter(printer);
}

}  // namespace

FilePrinterModel CFilePrinter::StandardModel() {
  // Sizes are in points, 72 to the inch: 612 x 792 is 8.5 x 11 inches.
  return {kName, {{"Letter", 612, 792}, {"A4", 595, 842}}, "Letter", true};
}

CFilePrinter::CFilePrinter(const std::string& folder, const std::string& outputFile)
    : CFilePrinter(folder, outputFile, StandardModel()) {}

CFilePrinter::CFilePrinter(const std::string& folder, const std::string& outputFile, const FilePrinterModel& model)
    : m_model(model) {
  char name[256] = {};
  DWORD size = sizeof name;
  // Must run before Install, which changes the default. A leftover printer of the same name is not
  // noted, since the destructor deletes that name and could not give the default back to it.
  if (m_model.makeDefault && ::GetDefaultPrinterA(name, &size) && name != m_model.name) m_previousDefault = name;
  m_ready = Install(folder, outputFile);
}

bool CFilePrinter::Install(const std::string& folder, const std::string& outputFile) {
  const std::string fileName = DescriptionFileName(m_model.name);
  const std::string description = folder + "\\" + fileName;
  // Binary mode keeps the line ends as the bare newlines the description is built with.
  if (FILE* file = std::fopen(description.c_str(), "wb")) {
    std::fputs(Description(m_model, fileName).c_str(), file);
    std::fclose(file);
  } else {
    m_failure = "the printer description could not be written";
    return false;
  }

  DRIVER_INFO_3A driver = {};
  driver.cVersion = 3;
  // The printer's pDriverName below must repeat this name to find the driver.
  driver.pName = const_cast<char*>(m_model.name.c_str());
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
  DeletePrinterNamed(m_model.name);
  PRINTER_INFO_2A info = {};
  info.pPrinterName = const_cast<char*>(m_model.name.c_str());
  info.pPortName = const_cast<char*>(outputFile.c_str());
  info.pDriverName = const_cast<char*>(m_model.name.c_str());
  info.pPrintProcessor = const_cast<char*>("WinPrint");
  info.pDatatype = const_cast<char*>("RAW");
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE printer = ::AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  if (!printer) {
    m_failure = "the printer was refused (" + std::to_string(::GetLastError()) + ")";
    return false;
  }
  ::ClosePrinter(printer);
  // The handle is closed by now, which does not remove the printer; it stays until
  // DeletePrinterNamed.
  if (!m_model.makeDefault) return true;
  if (!::SetDefaultPrinterA(m_model.name.c_str())) {
    m_failure = "the printer could not be made the default";
    return false;
  }
  // The default is read back, so that Ready() is true only if the system really reports this
  // printer.
  char name[256] = {};
  DWORD size = sizeof name;
  if (!::GetDefaultPrinterA(name, &size) || name != m_model.name) {
    m_failure = "the printer is not the default";
    return false;
  }
  return true;
}

CFilePrinter::~CFilePrinter() {
  // Also runs when Install failed, because the constructor still completes; there may be no
  // printer to delete.
  DeletePrinterNamed(m_model.name);
  if (!m_model.makeDefault) return;
  if (!m_previousDefault.empty()) {
    ::SetDefaultPrinterA(m_previousDefault.c_str());
    return;
  }
  // No printer is the default again.
  ::WriteProfileStringA("windows", "device", nullptr);
  // The user's default is also kept in this registry value, so it is cleared as well; a missing
  // key or value is ignored.
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0,
                      KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    ::RegDeleteValueA(key, "device");
    ::RegCloseKey(key);
  }
}
