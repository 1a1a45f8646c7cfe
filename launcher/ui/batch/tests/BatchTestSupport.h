// The world of the batch dialogs' tests: a data folder of the test's, the
// launcher's globals, the fake scanner library's model-13 scanner opened
// as the launcher's set-up opens it, with the batch format's frames; and
// helpers that find the dialogs and read what they show.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "LauncherAppTestSupport.h"
#include "LauncherTestSupport.h"
#include "ScannerTestSupport.h"
#include "TestHome.h"

class BatchWorld {
public:
  BatchWorld();
  ~BatchWorld();
  BatchWorld(const BatchWorld&) = delete;
  BatchWorld& operator=(const BatchWorld&) = delete;

  bool Ready() const { return m_ready; }
  // <home>prefs\batch\users
  std::string Users() const;
  // <home>prefs\batch\users and the folders above it.
  void MakeUsersFolder() const;
  // A stored setting: its folder with a preference file of the global
  // block's bytes.
  void MakeSetting(const std::string& name) const;

  TestHome home;
  LauncherGlobals globals;
  FakeScannerLibrary fake;

private:
  bool m_ready = false;
};

// A visible dialog of this process with the caption and a control of the
// id; null on time-out.
HWND WaitForDialog(const char* caption, int controlId, DWORD timeoutMs = 30000);
// The texts of a combo box's or list box's items.
std::vector<std::string> ComboItems(HWND combo);
std::vector<std::string> ListItems(HWND list);
bool IsChecked(HWND dialog, int id);
bool IsEnabled(HWND dialog, int id);
// Waits for a message box of this process, reads it and answers it.
std::string AnswerBox(int button = IDOK, DWORD timeoutMs = 20000);
// <build>/screenshots/launcher/<name>.bmp
std::string BatchScreenshot(const char* name);
