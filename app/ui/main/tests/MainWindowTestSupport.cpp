#include "MainWindowTestSupport.h"

#include <gtest/gtest.h>

#include "ModelCapabilities.h"
#include "Preferences.h"
#include "ProgressDlg.h"
#include "QS_Varo88_2_res.h"
#include "ScannerBase.h"

void SetStartFilmType(FilmTypeCode type) {
  for (int slot = 0; slot < kFormatSlotCount; ++slot)
    if (CScannerBase::GetSlotFormatCode(slot) == kFormat35mm)
      GetPreferences().Word(kPrefFilmTypePosition + slot) = CScannerBase::FindFilmTypePosition(slot, type);
}

HWND FindMainWindow() {
  ui::WindowQuery query;
  query.caption = "QS_Varo88_2";
  query.controlId = IDC_TABS;
  // The start-up opens the scanner and loads the pages: on a loaded machine
  // that can take a while.
  return ui::WaitForTopWindow(query, 30000);
}

HWND WaitForMainWindowIdle(DWORD timeoutMs) {
  HWND main = FindMainWindow();
  if (main && !ui::WaitFor([&] { return IsWindowVisible(main) && !CProgressDlg::AnyOpen(); }, timeoutMs))
    ADD_FAILURE() << "the main window's start-up did not end";
  return main;
}

