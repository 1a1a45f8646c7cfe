#include "LauncherApp.h"

#include "BatchDetailDialog.h"
#include "BatchQueue.h"
#include "FirstStart.h"
#include "LauncherDlg.h"
#include "LauncherPalettes.h"
#include "LauncherPreferences.h"
#include "LauncherStart.h"
#include "ProgramInstance.h"
#include "QS_Varo88_2_Launcher_res.h"
#include "Registry.h"
#include "ScannerLibrary.h"
#include "ScannerMessages.h"

CLauncherApp::CLauncherApp() = default;
CLauncherApp::~CLauncherApp() = default;

bool CLauncherApp::ClaimSingleInstance() {
  // Another launcher's window (or the dialog open over it) comes to the
  // front; without the semaphore this copy does not run, and says nothing.
  HWND running = nullptr;
  if (CheckSingleInstanceOf(kSemaphoreName, launcher::kLauncherCaption, m_instance, &running) == 0) return false;
  // The command goes to the window itself, which ignores it while its batch
  // settings are open.
  if (running && launcher::IsPushButtonStart())
    ::PostMessageA(running, WM_COMMAND, ID_LAUNCHER_DEFAULT_APP_START, 0);
  return true;
}

BOOL CLauncherApp::InitInstance() {
  if (ClaimSingleInstance()) return FALSE;
  DoWaitCursor(1);
  SetRegistryRoot(HKEY_LOCAL_MACHINE);
  LoadAppKeyString(IDS_LAUNCHER_REGISTRY_KEY);
  // The data folder before the library check and the settings: refused
  // when its name cannot be used, else made when HomePath names one not
  // made yet. The launcher has no splash: a first start whose copy takes
  // more than a moment shows the setting-up window meanwhile.
  if (!DataFolderNameUsableAtStart()) {
    DoWaitCursor(-1);
    return FALSE;
  }
  PrepareDataFolderAtStart(false, &CLauncherSetupDlg::ShowWhileDataFolderPrepares);
  if (!DataFolderReachableAtStart()) {
    DoWaitCursor(-1);
    return FALSE;
  }

  ClearScannerLibraryBusy();
  if (LoadScannerLibrary()) {
    UnloadScannerLibrary();
    TellMissingInstalledFiles(kScanningFiles, kScanningFileCount);
    launcher::LoadPreferences();
    // The launcher's build of the shared windows: resampling positions and
    // gallery margins, and the Job dialogs' places in its own preferences.
    launcher::InstallBuildVariants();
    launcher::UseLauncherWindowPlacements();
    DoWaitCursor(-1);
    auto window = std::make_unique<CLauncherDlg>();
    m_pMainWnd = window.get();
    window->DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
  }
  // A refused TVXLibInit: another process holds the library. A missing
  // library or entry point has had its message from the binding.
  if (IsScannerLibraryBusy() && launcher::BringSuiteProgramToFront()) ShowStartupScannerError(TVX_ERR_UNKNOWN);
  DoWaitCursor(-1);
  return FALSE;
}

int CLauncherApp::ExitInstance() {
  DeleteBatchQueue();
  if (m_instance) {
    m_instance->Unlock();
    m_instance.reset();
  }
  return CWinApp::ExitInstance();
}
