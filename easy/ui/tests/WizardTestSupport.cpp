/*
 * Prepares wizard tests: a scripted scanner, the skins and Jobs in the data folder, and a check of
 * which page is up. OpenScriptedScanner hands discovery a factory, so the current scanner is one
 * whose holder the test controls. The install helpers report trouble as test failures.
 */
#include "WizardTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "EasyScannerBinding.h"
#include "ScannerDiscovery.h"
#include "ScannerLibrary.h"

namespace {

CScanner* MakeScriptedScanner(int16_t index, const TVXScannerInfo& info) { return new CScriptedScanner(index, info); }

}  // namespace

CScriptedScanner* OpenScriptedScanner() {
  SetScannerMessageTable(&easy::EasyMessageTable());
  if (!LoadScannerLibrary()) {
    ADD_FAILURE() << "the fake scanner library did not load";
    return nullptr;
  }
  const int32_t accepted[] = {TVX_MODEL_CODE_PTZ8};
  ScannerDiscoveryOptions options;
  options.acceptedModels = accepted;
  options.acceptedModelCount = 1;
  options.createScanner = &MakeScriptedScanner;
  if (!DiscoverAndOpenScanner(options)) {
    ADD_FAILURE() << "the scripted scanner did not open";
    return nullptr;
  }
  auto* scanner = dynamic_cast<CScriptedScanner*>(GetCurrentScanner());
  if (scanner) scanner->SetTiming(FastTiming());
  return scanner;
}

void InstallSkins(TestHome& home) {
  EXPECT_TRUE(home.LinkSharedTree(ProgramFolder() + "EasyScan", "EasyScan"))
      << "the generated skins could not be placed";
}

void InstallOutputSizeJobs(TestHome& home) {
  std::error_code error;
  // The copy makes Job\EasyScan itself but not its parent, so Job must exist first.
  std::filesystem::create_directories(home.Path("Job"), error);
  std::filesystem::copy(ProgramFolder() + "Job\\EasyScan", home.Path("Job\\EasyScan"),
                        std::filesystem::copy_options::recursive, error);
  // Checked before the next call, which reuses error and would overwrite the copy's result.
  EXPECT_FALSE(error) << error.message();
  std::filesystem::create_directories(home.Path("out"), error);
}

void ScopedWizardSettingsKey::Remove() { ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, Path()); }

int ShownPage(const C5521EasySheet& sheet) {
  int shown = -1;
  for (int page = 0; page < easy::kWizardPageCount; ++page) {
    CEasyPage* window = sheet.GetPage(page);
    // IsWindowVisible would also require visible parents, and so find no page while the wizard is
    // hidden.
    if (window && window->m_hWnd && (::GetWindowLongA(window->m_hWnd, GWL_STYLE) & WS_VISIBLE)) {
      // With pages 0 and 1 both visible, shown is already 0 at page 1, so the answer is -1.
      if (shown != -1) return -1;
      shown = page;
    }
  }
  return shown;
}
