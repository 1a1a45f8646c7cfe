/*
 * Starts the program and takes it down again. InitInstance does its work in a fixed order: the
 * single-copy check, the identity and registry root, the splash, the data folder, the scanner,
 * then preferences, capability tables and batch queue, and last the main window as a modal dialog.
 * It returns FALSE on each path, because the window's whole life has already passed inside
 * DoModal. ExitInstance then releases the scanners, the queue and the semaphore, in that order.
 */
#include "ScanUtilityApp.h"

#include <cstring>

#include "BatchQueue.h"
#include "CString.h"
#include "FilmHolderTable.h"
#include "FirstStart.h"
#include "IndexPage.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "ProgramInstance.h"
#include "QS_Varo88_2_res.h"
#include "QSDlog.h"
#include "Registry.h"
#include "ScannerDiscovery.h"
#include "ScannerLibrary.h"
#include "ScannerMessages.h"
#include "ScanningStrings.h"
#include "SelectScannerDlg.h"
#include "SplashDlg.h"

namespace {

struct CountryCode {
  const char* text;
  uint16_t code;
};
const CountryCode kCountryCodes[] = {{"JP", 68}, {"US", 13}, {"ES", 11}, {"DE", 6}, {"FR", 5}, {"CH", 41}};
constexpr uint16_t kOtherCountry = 68;

// The suite's programs, by the caption of their main windows, in the order
// they are looked for.
const char* const kSuiteCaptions[] = {"QS_Varo88_2_Launcher", "QS_Varo88_2_Easy", "QS_Varo88_2"};

// Cuts the text to 33 characters, because strncpy writes no terminator when the source fills the
// count. The last of the 34 bytes is therefore set by hand.
void LoadLimited(UINT id, char (&field)[34]) {
  CString text;
  text.LoadString(id);
  std::strncpy(field, text.c_str(), sizeof field - 1);
  field[sizeof field - 1] = '\0';
}

}  // namespace

uint16_t CountryCodeFor(const char* country) {
  // The match is exact and case-sensitive: "DE" gives 6, while "de", an unlisted country or a null
  // pointer falls through to 68.
  for (const CountryCode& entry : kCountryCodes)
    if (country && std::strcmp(country, entry.text) == 0) return entry.code;
  return kOtherCountry;
}

CScanUtilityApp::CScanUtilityApp() = default;

int CScanUtilityApp::CheckSingleInstance() { return CheckSingleInstanceOf(kSemaphoreName, "QS_Varo88_2", m_instance); }

bool CScanUtilityApp::NoSuiteWindowFound() {
  bool found = false;
  // The loop does not stop at the first hit, so with several programs running the last caption
  // found is the last one brought forward.
  for (const char* caption : kSuiteCaptions) {
    if (HWND window = ::FindWindowA(nullptr, caption)) {
      ::SetForegroundWindow(window);
      found = true;
    }
  }
  return !found;
}

void CScanUtilityApp::FillIdentity() {
  m_identity.protocolMajor = 1;
  m_identity.protocolMinor = 6;
  m_identity.supportedGroups = 3;
  m_identity.versionMajor = 1;
  m_identity.versionMinor = 603;
  CString country;
  country.LoadString(IDS_COUNTRY_CODE);
  // One text resource supplies both fields, so language and country hold the same code. The id
  // field is not set here and stays 0 from the member's initialiser.
  m_identity.language = m_identity.country = CountryCodeFor(country.c_str());
  LoadLimited(IDS_VERSION_INFO, m_identity.versionInfo);
  LoadLimited(IDS_MANUFACTURER, m_identity.manufacturer);
  LoadLimited(IDS_PRODUCT_FAMILY, m_identity.productFamily);
  LoadLimited(IDS_PRODUCT_NAME, m_identity.productName);
}

BOOL CScanUtilityApp::InitInstance() {
  if (CheckSingleInstance() == 1) return FALSE;
  // From here on, each way out needs the matching DoWaitCursor(-1).
  DoWaitCursor(1);
  FillIdentity();
  SetRegistryRoot(HKEY_LOCAL_MACHINE);
  LoadAppKeyString(IDS_APP_REGISTRY_KEY);
  // The scanner library keeps its files in the data folder from the moment
  // the scanner opens: the folder is told when unusable, and made, behind
  // the splash, first.
  if (!DataFolderNameUsableAtStart()) {
    DoWaitCursor(-1);
    return FALSE;
  }

  CString settingUp;
  settingUp.LoadString(9086);
  auto splash = std::make_unique<CSplashDlg>(kSplashMinimumMs, settingUp.c_str());
  if (splash->Create()) {
    splash->ShowWindow(SW_SHOW);
    splash->UpdateWindow();
  }
  PrepareDataFolderAtStart(false);
  if (!DataFolderReachableAtStart(splash.get())) {
    DoWaitCursor(-1);
    return FALSE;
  }

  ClearScannerLibraryBusy();
  CDialogScannerChooser chooser;
  ScannerDiscoveryOptions options;
  options.chooser = &chooser;
  if (ChooseAndCreateScanner(options) == 1) {
    splash.reset();  // waits out the minimum time, serving messages
    TellMissingInstalledFiles(kScanningFiles, kScanningFileCount);
    // Settings that could not be read leave the film in the holder the
    // film the caches keep: its frames' pictures stay.
    if (LoadPreferences()) TakeHolderFrameCountsAfterReset();
    SetUpModelCapabilities();
    CreateBatchQueue();
    SetIndexWindowFactory(&MakeQSIndexPage);
    {
      // m_pMainWnd is a plain pointer to the dialog owned here, so it is cleared before the
      // closing brace destroys the window.
      auto main = std::make_unique<CQSDlog>();
      m_pMainWnd = main.get();
      main->DoModal();
      m_pMainWnd = nullptr;
    }
  } else {
    // The busy test comes first, so other suite windows are brought forward only when the library
    // is in use. The error is shown only if none of them was found.
    if (IsScannerLibraryBusy() && NoSuiteWindowFound()) ShowStartupScannerError(1, MB_OK, nullptr);
    splash.reset();
  }
  DoWaitCursor(-1);
  return FALSE;
}

int CScanUtilityApp::ExitInstance() {
  // The semaphore goes last, so that another copy cannot pass the single-copy check while this one
  // still holds the scanner.
  DeleteScannersAndUnloadLibrary();
  DeleteBatchQueue();
  if (m_instance) {
    m_instance->Unlock();
    m_instance.reset();
  }
  return CWinApp::ExitInstance();
}
