// The main program's application object: one running copy, the splash
// while the scanner library is bound and a scanner opened, the preferences,
// the model's capability tables and the final-scan queue, then the main
// window, run modally for the program's whole life.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "CWinApp.h"
#include "SyncObjects.h"

// The application's identity record, in the layout of the scanner
// interface standard's identity (fixed-size texts of 34 characters).
struct ApplicationIdentity {
  uint32_t id;
  uint16_t versionMajor;
  uint16_t versionMinor;
  uint16_t language;
  uint16_t country;
  char versionInfo[34];
  uint16_t protocolMajor;
  uint16_t protocolMinor;
  uint32_t supportedGroups;
  char manufacturer[34];
  char productFamily[34];
  char productName[34];
};

// The language and country code of a two-letter country text.
uint16_t CountryCodeFor(const char* country);

class CScanUtilityApp : public CWinApp {
public:
  static constexpr const char* kSemaphoreName = "Quentar QS_Varo88_2 1.0.0";
  static constexpr int32_t kSplashMinimumMs = 2500;

  CScanUtilityApp();

  BOOL InitInstance() override;
  int ExitInstance() override;

  // 0 when this copy may run (the semaphore is then held), 1 when another
  // copy runs (its window is brought to the front).
  int CheckSingleInstance();
  // Brings every running program of the suite to the front; true only when
  // none was found.
  static bool NoSuiteWindowFound();

  const ApplicationIdentity& Identity() const { return m_identity; }

private:
  void FillIdentity();

  std::unique_ptr<CSemaphore> m_instance;
  ApplicationIdentity m_identity = {};
};
