// The batch detail settings in the test's hands: the dialog run modally on
// the test's thread on a working frame of the test's, a script on another
// thread driving its pages by messages, and the dialog closed whatever the
// script did.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "BatchDetailDialog.h"
#include "LauncherAppTestSupport.h"
#include "LauncherFilmFrame.h"
#include "LauncherPreferences.h"
#include "LauncherTestSupport.h"
#include "QS_Varo88_2_Launcher_res.h"

namespace batchtest {

// The dialog's window, waited for.
HWND WaitForDetailDialog(DWORD timeoutMs = 20000);
// A control of one page.
HWND PageControl(launcher::CBatchDetailDlg& dialog, int tab, int id);
// A WM_COMMAND notification from the control to its parent, sent with a
// time-out (EN_KILLFOCUS, BN_CLICKED ...): what the user's action makes.
void Notify(HWND control, WORD code);
// Clicks the tab as the user does.
bool ClickTab(HWND dialog, int tab);
int SelectedTab(HWND dialog);
// The page shown: the one visible page, -1 when none or several are.
int ShownPage(launcher::CBatchDetailDlg& dialog);
// Waits for a message box of this process and answers it with OK;
// returns its text ("" when none came).
std::string AnswerMessageBox(DWORD timeoutMs = 20000);
// A combo box's or list box's items and selection.
std::vector<std::string> ComboItems(HWND combo);
int ComboSelection(HWND combo);
int ListSelection(HWND list);
bool Enabled(HWND control);
// <build>/screenshots/launcher_batch/<name>.bmp
std::string Screenshot(const char* name);

class DetailDialogTest : public testing::Test {
protected:
  DetailDialogTest();

  CPreferences& Prefs() { return launcher::GetPreferences(); }
  // Runs the dialog on the working frame (null: none) with the script;
  // the script ends it. Returns the dialog's result.
  int Run(const std::function<void(HWND window, launcher::CBatchDetailDlg& dialog)>& script,
          launcher::CFilmFrame* frame);
  int Run(const std::function<void(HWND window, launcher::CBatchDetailDlg& dialog)>& script) {
    return Run(script, &working);
  }

  TestHome home;
  LauncherGlobals globals;
  FakeGeometryHost geometry;
  launcher::CFilmFrame working{0, kFormat35mm, 1, kFilmColourNegative};
};

}  // namespace batchtest
