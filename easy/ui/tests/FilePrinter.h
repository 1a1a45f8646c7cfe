// A printer for tests that print: Wine's PostScript driver with a printer
// description of our own (a 600-dpi colour printer with Letter and A4
// paper), installed as the default printer and writing every job to a
// file instead of a device. The computers the tests run on have no printer
// and no print server; the driver needs neither.
#pragma once

#include <string>

class CFilePrinter {
public:
  static constexpr char kName[] = "TVX File Printer";

  // Writes the description into the folder, installs the driver and the
  // printer with the output file as its port (a printer of the name left
  // from an earlier run is replaced) and makes it the default printer.
  CFilePrinter(const std::string& folder, const std::string& outputFile);
  // Removes the printer and gives the default back to the printer that had
  // it, or to none.
  ~CFilePrinter();
  CFilePrinter(const CFilePrinter&) = delete;
  CFilePrinter& operator=(const CFilePrinter&) = delete;

  // True when the printer is installed and is the default one.
  bool Ready() const { return m_ready; }
  // Why it is not, for the test's message.
  const std::string& Failure() const { return m_failure; }

private:
  bool Install(const std::string& folder, const std::string& outputFile);

  bool m_ready = false;
  std::string m_failure;
  std::string m_previousDefault;
};
