/*
 * Puts up and takes down the state around a film-data test. The fake scanner comes first, then the
 * folders, and the default frame with its window link last; teardown releases the holder table
 * before the scanners and their library go.
 */
#include "FilmDataTestSupport.h"

#include <algorithm>

#include "FilmSelection.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "ScanJobStore.h"
#include "ScannerDiscovery.h"

int RecordingMainWindow::Count(UINT command) const {
  return int(std::count(commands.begin(), commands.end(), command));
}

void FilmDataTest::SetUp() {
  KeepFullFakeLibraryLoaded();
  ResetScannerGlobals();
  // A failed ASSERT returns from SetUp, so nothing below runs without a current scanner.
  ASSERT_EQ(ChooseAndCreateScanner(), 1);
  GetCurrentScanner()->SetTiming(FastTiming());
  EnsurePrefsStandardFolder();
  GetJobCategoryLists().displayNames.RemoveAll();
  GetJobCategoryLists().folderNames.RemoveAll();
  CreateJobFolders();
  home.KeepFolders();
  CreateDefaultFilmFrame(&window);
}

void FilmDataTest::TearDown() {
  // Released while the scanner library is still loaded.
  ReleaseFilmHolderTable();
  GetJobCategoryLists().displayNames.RemoveAll();
  GetJobCategoryLists().folderNames.RemoveAll();
  DeleteScannersAndUnloadLibrary();
  ResetScannerGlobals();
}

FilmFrameList& FilmDataTest::Strip(int count) {
  RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, count);
  return *GetFrameList(kFormat35mm);
}

std::string FilmDataTest::Cache(const std::string& name) const {
  return home.Path("Prefs\\Standard\\Cache\\" + name);
}

void FilmDataTest::UseModelWithApsSlot() {
  CPreferences scratch;
  SetUpModelCapabilities(9, scratch);
}
