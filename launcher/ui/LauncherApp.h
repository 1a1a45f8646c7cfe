// The launcher's application object: one running launcher (a second start
// fronts it and forwards a push-button start to it), a check that the
// scanner library can be initialised, the preferences, then the launcher
// window run modally for the program's whole life.
#pragma once

#include <windows.h>

#include <memory>

#include "CWinApp.h"
#include "SyncObjects.h"

class CLauncherApp : public CWinApp {
public:
  static constexpr const char* kSemaphoreName = "Quentar QS_Varo88_2_Launcher 1.0.0";

  CLauncherApp();
  ~CLauncherApp() override;

  // Always FALSE: the program ends when it returns.
  BOOL InitInstance() override;
  int ExitInstance() override;

  // True when another launcher runs: its window, or the dialog open over
  // it, is fronted and, on a push-button start, the window is told to start
  // its default application. False when this one may run (the semaphore is
  // then held).
  bool ClaimSingleInstance();

private:
  std::unique_ptr<CSemaphore> m_instance;
};
