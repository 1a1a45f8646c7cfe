// The easy-mode program's printer: a device context of the application's
// printer defaults, the sheet and printable area measured in millimetres,
// the default printer's stored paper and orientation, and the application's
// printer settings as the print view and the print preview reach them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "CDC.h"
#include "CString.h"
#include "Printing.h"

namespace easy {

// A device context of the application's printer defaults (the printer set
// up in the program, else the system's default printer), made from a print
// dialog record with the framework's flags; no context without a printer.
class CEasyPrinterDC : public CDC {
public:
  CEasyPrinterDC();
  ~CEasyPrinterDC() override;
  CEasyPrinterDC(const CEasyPrinterDC&) = delete;
  CEasyPrinterDC& operator=(const CEasyPrinterDC&) = delete;

  // FALSE when the application has no printer defaults.
  BOOL HasPrinter() const { return m_hasDefaults && m_hDC != nullptr; }

private:
  CPrintDialog m_dialog;
  int32_t m_hasDefaults = 0;
};

// The measurements of a device context in millimetres; FALSE (the outputs
// left alone) when the device gives no figures.
BOOL MeasurePrintableSizeMm(const CDC& dc, int32_t* width, int32_t* height);
BOOL MeasurePhysicalPageSizeMm(const CDC& dc, int32_t* width, int32_t* height);
BOOL MeasurePrintingOffsetMm(const CDC& dc, int32_t* left, int32_t* top);

// The same of the application's printer defaults: 1, or 0 without a
// printer (the outputs left alone).
int32_t GetPrintableSizeMm(int32_t* width, int32_t* height);
int32_t GetPhysicalPageSizeMm(int32_t* width, int32_t* height);
int32_t GetPrintingOffsetMm(int32_t* left, int32_t* top);

// The papers a printer offers and the names its driver gives them, in the
// driver's order; both empty when the driver tells none.
struct PrinterPapers {
  std::vector<int16_t> codes;
  std::vector<CString> names;
  bool Offers(int16_t paper) const;
  // The driver's name of the paper; empty when it does not offer it.
  CString NameOf(int16_t paper) const;
};
// Of the printer named as the system lists it, on its port (null: any).
PrinterPapers ReadPrinterPapers(const char* device, const char* port = nullptr);
// Of the application's printer (the one set up, else the system's default).
PrinterPapers ApplicationPrinterPapers();

// The orientation, and the paper size unless it is 0, into a printer's
// stored device mode; a paper the printer's driver does not list is left
// out, so that the printer never keeps a paper it lacks. The printer is
// `device`, else the one the mode names. TRUE when anything changed.
BOOL ApplyPaperToDevMode(DEVMODEA* mode, int16_t paperSize, int16_t orientation, const char* device = nullptr);
// The paper size into a device mode with the form name the printer's driver
// gives that paper, so that the name read back from the mode is the paper
// the job goes out on; a paper the driver does not list leaves no form name.
// The printer is `device`, else the one the mode names.
void SetDevModePaper(DEVMODEA* mode, int16_t paperSize, const char* device = nullptr);
// The default printer (the "device" entry of the profile's "windows"
// section) gets the paper size (unless 0) and orientation as its stored
// defaults; a refused write is ignored. FALSE when the printer cannot be
// opened or its information read.
bool SetDefaultPrinterPaper(int16_t paperSize, int16_t orientation);

// The application's printer settings and the printer measures, as printing
// and the print preview use them.
class CEasyPrinterAccess {
public:
  virtual ~CEasyPrinterAccess() = default;
  // The paper size, orientation and copies into the application's printer
  // set-up; FALSE without one.
  virtual BOOL SetPrinterSettings(int32_t paperSize, int32_t orientation, int32_t copies) = 0;
  // The selection refreshed from the system's default, then read back;
  // FALSE without a printer set-up.
  virtual BOOL ReadPrinterSettings() = 0;
  virtual CString PrinterName() const = 0;
  virtual CString FormName() const = 0;
  virtual int32_t Orientation() const = 0;
  virtual int32_t PaperSize() const = 0;
  virtual int32_t Copies() const = 0;

  // The printer's measures in millimetres (1, or 0 without a printer).
  virtual int32_t PrintableSizeMm(int32_t* width, int32_t* height) { return GetPrintableSizeMm(width, height); }
  virtual int32_t PhysicalPageSizeMm(int32_t* width, int32_t* height) {
    return GetPhysicalPageSizeMm(width, height);
  }
  virtual int32_t PrintingOffsetMm(int32_t* left, int32_t* top) { return GetPrintingOffsetMm(left, top); }
  // The papers the application's printer offers, with their names.
  virtual PrinterPapers OfferedPapers() { return ApplicationPrinterPapers(); }
  // Whether the application's printer defaults can be had at all.
  virtual bool HasDefaultPrinter() { return CEasyPrinterDC().HasPrinter() != FALSE; }
  // The default printer's stored paper and orientation.
  virtual bool SetDefaultPaper(int16_t paperSize, int16_t orientation) {
    return SetDefaultPrinterPaper(paperSize, orientation);
  }
};

// The access through an application object that keeps the settings in
// m_printerName, m_formName, m_orientation, m_paperSize and m_copies.
template <class App>
class CEasyAppPrinterAccess : public CEasyPrinterAccess {
public:
  explicit CEasyAppPrinterAccess(App& app) : m_app(app) {}
  BOOL SetPrinterSettings(int32_t paperSize, int32_t orientation, int32_t copies) override {
    return m_app.SetPrinterSettings(paperSize, orientation, copies);
  }
  BOOL ReadPrinterSettings() override { return m_app.ReadPrinterSettings(); }
  CString PrinterName() const override { return m_app.m_printerName; }
  CString FormName() const override { return m_app.m_formName; }
  int32_t Orientation() const override { return m_app.m_orientation; }
  int32_t PaperSize() const override { return m_app.m_paperSize; }
  int32_t Copies() const override { return m_app.m_copies; }

private:
  App& m_app;
};

}  // namespace easy
