/*
 * Builds the wizard's page objects by number and chooses how the wait for the scanner's set-up is
 * carried out. The index and adjust pages are made from local classes that also derive from
 * CWizardPageHooks, so HooksOf can reach them by dynamic_cast. One runner pointer, kept here,
 * picks between a modal window and the scanner object's own wait.
 */
#include "EasyWizardPages.h"

#include "EasyAdjustPage.h"
#include "EasyExportProgressDlg.h"
#include "EasyFirstPages.h"
#include "EasyIndexPage.h"
#include "EasyOutputPage.h"
#include "EasyProgressDlg.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"

namespace easy {

namespace {

// The scanning pages with what the wizard window asks of them.
class CWizardIndexPage : public CEasyIndexPage, public CWizardPageHooks {
public:
  // The qualified name is needed: a plain SetStatusFlag here would call itself without end.
  void SetStatusFlag(int32_t value) override { CEasyIndexPage::SetStatusFlag(value); }
};

class CWizardAdjustPage : public CEasyAdjustPage, public CWizardPageHooks {
public:
  void StopPreviewWorker() override { StopWorker(); }
};

void RunSettingUpWindow(CWnd* parent) {
  CSettingUpProgressDlg dialog(parent);
  dialog.RunModal();
}

}  // namespace

void InstallProgressWindows() {
  SetSettingUpRunner(&RunSettingUpWindow);
  UseSettingUpWindow(true);
  UseEasyBatchProgressDialogs(true);
}

std::unique_ptr<CEasyPage> MakeWizardPage(int page) {
  switch (page) {
    case kStartPage:
      return std::make_unique<CEasyStartPage>();
    case kFilmTypePage:
      return std::make_unique<CEasyFilmTypePage>();
    case kIndexPage:
      return std::make_unique<CWizardIndexPage>();
    case kAdjustPage:
      return std::make_unique<CWizardAdjustPage>();
    case kOutputPage:
      return std::make_unique<CEasyOutputPage>();
    default:
      return std::make_unique<CEasyPage>();
  }
}

namespace {
// Setting null again brings the scanner's own wait back.
SettingUpRunner g_settingUpRunner = nullptr;
}  // namespace

void SetSettingUpRunner(SettingUpRunner runner) { g_settingUpRunner = runner; }

void RunSettingUp(CWnd* parent) {
  if (g_settingUpRunner) {
    g_settingUpRunner(parent);
    return;
  }
  if (CScanner* scanner = GetCurrentScanner()) scanner->WaitUntilSetUp();
}

}  // namespace easy
