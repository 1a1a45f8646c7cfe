// A printer for tests that print: Wine's PostScript driver with a printer
// description of our own (a 600-dpi colour printer with the papers the
// test gives, Letter and A4 unless told otherwise), installed as a local
// printer that writes every job to a file instead of a device. The
// computers the tests run on have no printer and no print server; the
// driver needs neither.
#pragma once

#include <string>
#include <vector>

// A paper of the printer: the name its description gives it and the
// sheet's size in points. The printable area keeps a margin of a quarter
// inch (18 points) on every side.
struct FilePrinterPaper {
  std::string name;
  int widthPt;
  int heightPt;
};

// What the printer is: its name (also its driver's), its papers and the
// one it holds by default, and whether it becomes the default printer.
struct FilePrinterModel {
  std::string name;
  std::vector<FilePrinterPaper> papers;
  std::string defaultPaper;
  bool makeDefault = true;
};

class CFilePrinter {
public:
  static constexpr char kName[] = "TVX File Printer";
  // The standard printer: kName with Letter and A4 paper, Letter by
  // default, made the default printer.
  static FilePrinterModel StandardModel();

  // Writes the description into the folder, installs the driver and the
  // printer with the output file as its port (a printer of the name left
  // from an earlier run is replaced) and, as the model says, makes it the
  // default printer.
  CFilePrinter(const std::string& folder, const std::string& outputFile);
  CFilePrinter(const std::string& folder, const std::string& outputFile, const FilePrinterModel& model);
  // Removes the printer and, when it was made the default, gives the
  // default back to the printer that had it, or to none.
  ~CFilePrinter();
  CFilePrinter(const CFilePrinter&) = delete;
  CFilePrinter& operator=(const CFilePrinter&) = delete;

  // True when the printer is installed (and the default one when asked).
  bool Ready() const { return m_ready; }
  // Why it is not, for the test's message.
  const std::string& Failure() const { return m_failure; }
  const std::string& Name() const { return m_model.name; }

private:
  bool Install(const std::string& folder, const std::string& outputFile);

  FilePrinterModel m_model;
  bool m_ready = false;
  std::string m_failure;
  std::string m_previousDefault;
};
