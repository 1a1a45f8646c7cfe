#include "EasyScanApp.h"

#include <cstring>

#include "EasyPrinter.h"
#include "EasyScan_res.h"
#include "EasyScannerBinding.h"
#include "EasySheet.h"
#include "FirstStart.h"
#include "EasyFolders.h"
#include "EasyWizardPages.h"
#include "FilmSelection.h"
#include "PathUtilities.h"
#include "ProgramInstance.h"
#include "Registry.h"
#include "ScanArea.h"
#include "ScanJobStore.h"
#include "ScannerDiscovery.h"
#include "ScannerMessages.h"
#include "SkinManager.h"

BEGIN_MESSAGE_MAP(CEasyScanApp, CWinApp)
  ON_COMMAND(ID_EASY_FILE_PRINT_SETUP, OnFilePrintSetup)
END_MESSAGE_MAP()

const SplashLayout& EasySplashLayout() {
  static const SplashLayout layout = {IDD_EASY_SPLASH, IDC_EASY_SPLASH_PICTURE, IDC_EASY_SPLASH_MESSAGE,
                                      IDB_EASY_SPLASH, true, true, RGB(0, 0, 0)};
  return layout;
}

const SelectScannerLayout& EasySelectScannerLayout() {
  static const SelectScannerLayout layout = {IDD_EASY_SELECT_SCANNER, IDC_EASY_SCANNER_LIST, IDC_EASY_SCANNER_OK,
                                             true};
  return layout;
}

namespace {

// The folders under the skin root whose pictures the wizard's windows wear.
constexpr const char* kSkinFolders[] = {"Page0", "Page1", "Page2", "Page3", "Page4", "Complete", "Progress"};

// The first skin folder without its background picture; empty when every
// one has it. Without them the wizard would be a grey window without a
// single control to press.
CString MissingSkinFolder() {
  const CString root = easy::GetSkinRootFolder();
  for (const char* name : kSkinFolders) {
    const CString folder = JoinPath(root, name);
    CSkinManager skin;
    skin.Load(folder);
    if (!skin.FindControl("BASE")) return folder;
  }
  return CString();
}

// A picture of the skins the wizard cannot show: the text that tells it
// and the file.
struct SkinPictureFault {
  UINT textId = 0;
  CString path;
};

// The first picture of the skins that does not read as a whole bitmap, or
// that the skins lack for a control they name (a push button without its
// released picture); none when every control has its pictures whole. Such
// a picture would leave its control or page blank with nothing to tell why.
SkinPictureFault FaultySkinPicture() {
  const CString root = easy::GetSkinRootFolder();
  for (const char* name : kSkinFolders) {
    CSkinManager skin;
    skin.Load(JoinPath(root, name));
    if (CString broken = skin.FirstUnreadablePart(); !broken.IsEmpty()) return {IDS_EASY_FILE_DAMAGED, broken};
    if (CString missing = skin.FirstMissingPart(); !missing.IsEmpty()) return {IDS_EASY_FILE_MISSING, missing};
  }
  return {};
}

// The first file of the installation the wizard cannot work without that
// is not there: an output-size Job of either film format (every output
// takes its size from one) or the plug-in that reads pictures for printing;
// empty when all are there.
CString MissingInstalledFile() {
  const auto isFile = [](const CString& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  };
  constexpr char kOutputSizeCategory[] = "EasyScan";
  for (const FilmFormatCode format : {kFormat35mm, kFormatAps}) {
    for (int size = 0; size < easy::kOutputSizeCount; ++size) {
      const CString title = easy::GetOutputSizeName(size);
      if (easy::FindJobFile(format, kOutputSizeCategory, title.c_str()).IsEmpty()) {
        // The Job's own name in its folder, also when something that is no
        // Job (a folder) stands there and a new Job would get another name.
        const CString free = BuildJobFilePath(format, kOutputSizeCategory, title.c_str());
        const CString folder = free.Left(free.GetLength() - GetLastPathComponent(free).GetLength());
        return folder + title + "." + GetJobFormatExtension(format);
      }
    }
  }
  CString home;
  GetHomeFolderForFiles(home);
  const CString printPlugIn = JoinPath(home, "Exporter\\BMP.GIM");
  if (!isFile(printPlugIn)) return printPlugIn;
  return CString();
}

// The first output-size Job that is there but does not read whole (empty,
// cut, overwritten); empty when all read. Its size would otherwise come
// from whatever values it still held.
CString DamagedOutputSizeJob() {
  constexpr char kOutputSizeCategory[] = "EasyScan";
  for (const FilmFormatCode format : {kFormat35mm, kFormatAps}) {
    for (int size = 0; size < easy::kOutputSizeCount; ++size) {
      CScanArea area(format);
      if (!easy::LoadOutputSizeJob(format, size, area))
        return easy::FindJobFile(format, kOutputSizeCategory, easy::GetOutputSizeName(size).c_str());
    }
  }
  return CString();
}

}  // namespace

CEasyScanApp::CEasyScanApp() = default;

BOOL CEasyScanApp::CheckSingleInstance() {
  return CheckSingleInstanceOf(kSemaphoreName, C5521EasySheet::kCaption, m_instance) != 0;
}

BOOL CEasyScanApp::InitInstance() {
  if (CheckSingleInstance()) return FALSE;
  Enable3dControlsStatic();
  SetRegistryRoot(HKEY_LOCAL_MACHINE);
  LoadAppKeyString(IDS_EASY_REGISTRY_KEY);
  // The data folder before anything is read from it: refused when its name
  // cannot be used, else made when HomePath names one not made yet and
  // given its installed files behind the splash.
  SetScannerMessageTable(&easy::EasyMessageTable());
  if (!DataFolderNameUsableAtStart()) return FALSE;
  CString settingUp;
  settingUp.LoadString(IDS_EASY_SETTING_UP);
  auto splash = std::make_unique<CSplashDlg>(kSplashMinimumMs, settingUp.c_str(), EasySplashLayout());
  if (splash->Create()) {
    splash->ShowWindow(SW_SHOW);
    splash->UpdateWindow();
  }
  PrepareDataFolderAtStart(true);
  if (!DataFolderReachableAtStart(splash.get())) return FALSE;
  // An incomplete installation is named and the program ends, rather than
  // opening a wizard that cannot work. The box comes without the splash.
  const auto sayMissing = [this, &splash](UINT textId, const CString& missing) {
    if (splash->m_hWnd) splash->DestroyWindow();
    CString format, text;
    format.LoadString(textId);
    text.Format(format.c_str(), missing.c_str());
    GetMessageSink().Show(nullptr, text, m_pszAppName ? m_pszAppName : "", MB_OK | MB_ICONSTOP);
  };
  if (const CString missing = MissingSkinFolder(); !missing.IsEmpty()) {
    sayMissing(IDS_EASY_SKINS_MISSING, missing);
    return FALSE;
  }
  if (const SkinPictureFault fault = FaultySkinPicture(); !fault.path.IsEmpty()) {
    sayMissing(fault.textId, fault.path);
    return FALSE;
  }
  if (const CString missing = MissingInstalledFile(); !missing.IsEmpty()) {
    sayMissing(IDS_EASY_FILE_MISSING, missing);
    return FALSE;
  }
  if (const CString damaged = DamagedOutputSizeJob(); !damaged.IsEmpty()) {
    sayMissing(IDS_EASY_FILE_DAMAGED, damaged);
    return FALSE;
  }

  const int32_t accepted[] = {kAcceptedModel};
  CDialogScannerChooser chooser(EasySelectScannerLayout());
  const bool bound = easy::ChooseAndCreateScanner(accepted, 1, &chooser);
  splash.reset();  // waits out the rest of the minimum time
  if (!bound) return FALSE;
  TellMissingInstalledFiles(kScanningFiles, kScanningFileCount);

  easy::InstallProgressWindows();
  {
    auto wizard = std::make_unique<C5521EasySheet>();
    m_pMainWnd = wizard.get();
    wizard->DoModal();
    m_pMainWnd = nullptr;
  }
  DeleteScannersAndUnloadLibrary();
  return FALSE;
}

BOOL CEasyScanApp::SetPrinterSettings(int32_t paperSize, int32_t orientation, int32_t copies) {
  if (!m_hDevMode) return FALSE;
  auto* mode = static_cast<DEVMODEA*>(::GlobalLock(m_hDevMode));
  if (!mode) return FALSE;
  // The form name follows the paper, so that reading the settings back
  // names the paper the job goes out on: also when the paper stays, since
  // the printer set-up may have changed the paper and left the name of the
  // printer's own (after a change of printer).
  if (paperSize > 0) easy::SetDevModePaper(mode, int16_t(paperSize), PrinterDeviceName().c_str());
  // The fields are marked, or a driver keeps its own orientation and count.
  mode->dmOrientation = short(orientation);
  mode->dmCopies = short(copies);
  mode->dmFields |= DM_ORIENTATION | DM_COPIES;
  ::GlobalUnlock(m_hDevMode);
  return TRUE;
}

CString CEasyScanApp::PrinterDeviceName() const {
  // The dialog object only reads the application's block; it does not own it.
  CPrintDialog names(FALSE);
  names.m_pd.hDevNames = m_hDevNames;
  const CString device = names.GetDeviceName();
  names.m_pd.hDevNames = nullptr;
  return device;
}

BOOL CEasyScanApp::ReadPrinterSettings() {
  UpdatePrinterSelection();
  if (!m_hDevMode) return FALSE;
  const auto* mode = static_cast<const DEVMODEA*>(::GlobalLock(m_hDevMode));
  if (!mode) return FALSE;
  // The printer's name is the one the system lists it under; a driver may
  // put its own file name into the device mode.
  m_printerName = PrinterDeviceName();
  if (m_printerName.IsEmpty()) {
    char name[CCHDEVICENAME + 1] = {};
    std::memcpy(name, mode->dmDeviceName, CCHDEVICENAME);
    m_printerName = name;
  }
  char form[CCHFORMNAME + 1] = {};
  std::memcpy(form, mode->dmFormName, CCHFORMNAME);
  m_formName = form;
  m_orientation = mode->dmOrientation;
  m_paperSize = mode->dmPaperSize;
  m_copies = mode->dmCopies;
  ::GlobalUnlock(m_hDevMode);
  return TRUE;
}
