/*
 * Sets the easy-mode program's global state for a test and opens its scanner object. EasyGlobals
 * fills the preferences, film selection, model capabilities and message table when it is made and
 * resets them when it goes, so it has to exist before an opener is called. Both openers create the
 * scanner through ChooseAndCreateScanner, then fetch it from GetCurrentScanner; a failed cast
 * gives null.
 */
#include "EasyTestSupport.h"

#include <gtest/gtest.h>

#include "EasyPreferences.h"
#include "EasyScanner.h"
#include "EasyScannerBinding.h"
#include "FilmSelection.h"
#include "ModelCapabilities.h"
#include "ScannerDiscovery.h"
#include "ScannerLibrary.h"

EasyGlobals::EasyGlobals() {
  ResetScannerGlobals();
  ClearScannerLibraryBusy();
  easy::GetPreferences().SetDefaults();
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourPositive);
  // Comes after SetDefaults, because it works on the preferences block and its film-type position
  // words; defaults set later would overwrite them.
  SetUpModelCapabilities(TVX_MODEL_CODE_PTZ8, easy::GetPreferences(), easy::EasyFilmTypePositionWords());
  SetScannerMessageTable(&easy::EasyMessageTable());
}

EasyGlobals::~EasyGlobals() {
  SetScannerMessageTable(nullptr);
  easy::GetPreferences().SetDefaults();
  ResetScannerGlobals();
}

easy::CEasyScanner* OpenEasyScanner() {
  const int32_t accepted[] = {TVX_MODEL_CODE_PTZ8};
  if (!easy::ChooseAndCreateScanner(accepted, 1)) {
    ADD_FAILURE() << "the scanner did not open";
    return nullptr;
  }
  auto* scanner = dynamic_cast<easy::CEasyScanner*>(GetCurrentScanner());
  if (!scanner) ADD_FAILURE() << "the current scanner is not the easy-mode scanner object";
  if (scanner) scanner->SetTiming(FastTiming());
  return scanner;
}

easy::CEasyScanner* OpenLibraryEasyScanner(RecordingMessageSink& sink) {
  const int32_t accepted[] = {TVX_MODEL_CODE_PTZ8};
  for (int attempt = 0; attempt < 60; ++attempt) {
    sink.boxes.clear();
    if (easy::ChooseAndCreateScanner(accepted, 1)) break;
    // Only this one message leads to another try. The sink is emptied before each attempt, so its
    // last box belongs to the attempt just made.
    if (sink.boxes.empty() || sink.boxes.back().text != "Error = 1\nUnknown error. ") break;
    Sleep(1000);
  }
  return dynamic_cast<easy::CEasyScanner*>(GetCurrentScanner());
}
