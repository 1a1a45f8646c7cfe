// The easy-mode program's application object: one running copy, the data
// folder, the start-up picture while the scanner library is bound and a
// scanner of this model opened, then the wizard window, run modally for the
// program's whole life. It keeps the printer settings the printing uses.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "CGdiObject.h"
#include "CString.h"
#include "CWinApp.h"
#include "SelectScannerDlg.h"
#include "SplashDlg.h"
#include "SyncObjects.h"

class CEasyScanApp : public CWinApp {
public:
  static constexpr const char* kSemaphoreName = "QS_Varo88_2_Easy 1.0.0";
  static constexpr int32_t kSplashMinimumMs = 2500;
  static constexpr int32_t kAcceptedModel = 13;

  CEasyScanApp();

  // The start-up; always FALSE, so the program ends when it returns.
  BOOL InitInstance() override;

  // FALSE when this is the only running copy (the semaphore is then held),
  // TRUE when another copy runs (its wizard is brought to the front).
  BOOL CheckSingleInstance();

  // The three printer values into the application's printer set-up; FALSE
  // without one.
  BOOL SetPrinterSettings(int32_t paperSize, int32_t orientation, int32_t copies);
  // The printer selection refreshed from the system's default (no dialog),
  // then its device and form names, orientation, paper size and copies into
  // the fields below; FALSE without a printer set-up.
  BOOL ReadPrinterSettings();
  // The name the system lists the selected printer under; empty without one.
  CString PrinterDeviceName() const;

  CString m_printerName;
  CString m_formName;
  int32_t m_orientation = 0;
  int32_t m_paperSize = 0;
  int32_t m_copies = 1;

protected:
  DECLARE_MESSAGE_MAP()

private:
  std::unique_ptr<CSemaphore> m_instance;
};

// The start-up picture's and the scanner choice's templates.
const SplashLayout& EasySplashLayout();
const SelectScannerLayout& EasySelectScannerLayout();

// The panel font is the main program's CreatePanelFont (ControlSupport.h):
// 9 points in the face of the main window's font, else a Japanese gothic
// face.
