// Helpers of the printing tests: bitmap fixtures, a printer stand-in with
// chosen capabilities that records its spooler steps and pixel output, a
// printer-settings stand-in, and an answerer of the next message box.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "EasyPrintView.h"
#include "EasyPrinter.h"
#include "LeftoverWatch.h"

namespace easytest {

// A temporary folder of the test's own, removed with its files at the end.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  const std::string& Path() const { return m_path; }
  std::string File(const char* name) const { return m_path + "\\" + name; }

private:
  std::string m_path;
};

// A 24-bit BMP file whose pixel (x, y) (y from the top) is blue y & 255,
// green y >> 8, red x & 255: each row tells its own number.
bool WriteRowNumberedBmp(const std::string& path, int32_t width, int32_t height, int32_t dpi);

// A printer's stored paper, orientation and form name, read back from the
// spooler; false when the printer cannot be read.
bool StoredPrinterPaper(const std::string& printer, int16_t* paper, int16_t* orientation,
                        std::string* form = nullptr);

// The folder of the test program, with a trailing backslash.
std::string ProgramFolder();

struct StretchCall {
  int destX, destY, destWidth, destHeight;
  int sourceX, sourceY, sourceWidth, sourceHeight;
  int32_t headerHeight;
  int32_t firstRowNumber;  // the row number the band's first buffer row tells
};

// A printer without paper: the device context is an enhanced metafile's,
// the capabilities are the test's, every spooler step and StretchDIBits is
// recorded.
class CRecordingPrinter : public easy::CEasyPrintDevice {
public:
  CRecordingPrinter();
  ~CRecordingPrinter() override;
  std::map<int, int> m_caps;
  std::vector<std::string> m_steps;
  std::vector<StretchCall> m_stretches;

  int GetDeviceCaps(int index) override;
  int StretchDIBits(int destX, int destY, int destWidth, int destHeight, int sourceX, int sourceY, int sourceWidth,
                    int sourceHeight, const void* bits, const BITMAPINFO* info) override;
  int StartDoc(const DOCINFOA& info) override;
  int StartPage() override;
  int EndPage() override;
  int EndDoc() override;
  int AbortDoc() override;
};

// The application's printer settings, as a test sets them.
class CFakePrinterAccess : public easy::CEasyPrinterAccess {
public:
  BOOL SetPrinterSettings(int32_t paperSize, int32_t orientation, int32_t copies) override;
  // What the user chooses in the system's printer set-up shows at the next reading.
  BOOL ReadPrinterSettings() override;
  CString PrinterName() const override { return m_name; }
  CString FormName() const override { return m_form; }
  int32_t Orientation() const override { return m_orientation; }
  int32_t PaperSize() const override { return m_paperSize; }
  int32_t Copies() const override { return m_copies; }
  int32_t PrintableSizeMm(int32_t* width, int32_t* height) override;
  int32_t PhysicalPageSizeMm(int32_t* width, int32_t* height) override;
  int32_t PrintingOffsetMm(int32_t* left, int32_t* top) override;
  bool SetDefaultPaper(int16_t paperSize, int16_t orientation) override;
  bool HasDefaultPrinter() override { return m_ready != FALSE; }
  easy::PrinterPapers OfferedPapers() override { return m_offered; }

  BOOL m_ready = TRUE;
  CString m_name = "Test Printer";
  CString m_form;
  int32_t m_orientation = 1;
  int32_t m_paperSize = 9;
  int32_t m_copies = 1;
  int32_t m_printable[2] = {200, 287};
  int32_t m_sheet[2] = {210, 297};
  int32_t m_offset[2] = {5, 5};
  int m_reads = 0;
  int32_t m_chosenPaper = 0;  // 0: nothing chosen
  int32_t m_chosenOrientation = 0;
  CString m_chosenForm;
  // The papers the printer offers; none listed unless a test gives them.
  easy::PrinterPapers m_offered;
  // "settings paper,orientation,copies" and "default paper,orientation", in order.
  std::vector<std::string> m_calls;
};

// Waits on a thread of its own for the next message box of this thread,
// notes its text and presses OK. No box within thirty seconds fails the
// test naming it; one that comes later still is closed by a watch over the
// thread's windows (ui::LeftoverWatch, the windows open at the start kept),
// so the thread comes back from its loop.
class MessageBoxAnswerer {
public:
  MessageBoxAnswerer();
  ~MessageBoxAnswerer();
  // The box's text (empty when none came): the thread that showed it is
  // back from it, and the answerer ends.
  std::string Text();

private:
  void End();

  tvx::uitest::LeftoverWatch m_watch;
  std::thread m_thread;
  std::string m_text;
};

}  // namespace easytest
