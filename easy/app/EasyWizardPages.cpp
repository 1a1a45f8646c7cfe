/*
 * Creates the wizard's pages by number and waits for the scanner's set-up, through a replaceable
 * runner when one is set.
 */
#include "EasyWizardPages.h"

#include "EasyFirstPages.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"

namespace easy {

std::unique_ptr<CEasyPage> MakeWizardPage(int page) {
  switch (page) {
    case kStartPage:
      return std::make_unique<CEasyStartPage>();
    case kFilmTypePage:
      return std::make_unique<CEasyFilmTypePage>();
    default:
      // Other page numbers get the plain base page, not null.
      return std::make_unique<CEasyPage>();
  }
}

namespace {
SettingUpRunner g_settingUpRunner = nullptr;
}  // namespace

void SetSettingUpRunner(SettingUpRunner runner) { g_settingUpRunner = runner; }

void RunSettingUp(CWnd* parent) {
  if (g_settingUpRunner) {
    g_settingUpRunner(parent);
    return;
  }
  // Without a current scanner there is nothing to wait for.
  if (CScanner* scanner = GetCurrentScanner()) scanner->WaitUntilSetUp();
}

}  // namespace easy
