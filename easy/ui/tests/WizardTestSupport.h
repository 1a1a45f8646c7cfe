// Helpers of the wizard's window tests: a scanner object whose holder the
// test scripts (opened through the fake scanner library), the wizard
// window with its output run and prompt scripted, the generated skins in
// the test's data folder, and the wizard's stored settings key.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "EasyScanner.h"
#include "EasySheet.h"
#include "EasyTestSupport.h"
#include "FilmCodes.h"
#include "ScannerTestSupport.h"
#include "TestHome.h"
#include "UiTestSupport.h"

// The easy-mode scanner object with the holder the test says: status,
// frame count and detected film type; an eject takes the holder out.
class CScriptedScanner : public easy::CEasyScanner {
public:
  CScriptedScanner(int16_t index, const TVXScannerInfo& info) : easy::CEasyScanner(index, info) {}
  int32_t GetHolderStatus() override { return status; }
  int32_t GetHolderFrameCount() override { return frames; }
  FilmTypeCode GetDetectedFilmType(BOOL) override { return detected; }
  int32_t EjectHolder() override {
    ++ejects;
    status = 0;
    return 0;
  }
  int32_t status = 0;
  int32_t frames = 6;
  FilmTypeCode detected = kFilmColourPositive;
  int ejects = 0;
};

// Opens the scripted scanner as the program's current scanner; null (and a
// test failure) when it does not open.
CScriptedScanner* OpenScriptedScanner();

// The wizard window with the output run's result and the prompt's answer
// given by the test, runnable from a driver thread.
class CTestSheet : public CRunsOnItsThread<C5521EasySheet> {
public:
  BOOL RunFinalScansAndOutput() override {
    ++outputs;
    return outputResult;
  }
  int RunCompletionPrompt() override {
    ++prompts;
    return promptAnswer;
  }
  BOOL outputResult = TRUE;
  int promptAnswer = IDOK;
  int outputs = 0;
  int prompts = 0;
};

// The skins the build drew (bin\EasyScan) into the data folder: linked,
// and handed on from one test's folder to the next (nothing writes into
// them).
void InstallSkins(TestHome& home);

// The build's output-size Jobs (bin\Job\EasyScan) copied into the data
// folder, and an empty folder "out" beside them for the saved files.
void InstallOutputSizeJobs(TestHome& home);

// The wizard's settings key under the program's key, removed when made and
// when the object ends.
class ScopedWizardSettingsKey {
public:
  ScopedWizardSettingsKey() { Remove(); }
  ~ScopedWizardSettingsKey() { Remove(); }
  static void Remove();
  static const char* Path() { return "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2\\EasyScan\\Preference"; }
};

// The page of the wizard that is shown (its own visibility, whether the
// wizard is on the screen or not); -1 for none or several.
int ShownPage(const C5521EasySheet& sheet);
