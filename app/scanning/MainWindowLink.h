// What the film data tells the main window: internal commands sent with
// SendMessage (the call returns once the window has handled them). The
// main window fills it; tests put a recorder in its place.
#pragma once

#include <windows.h>

enum MainWindowCommand : UINT {
  kCommandCheckOut = 32776,   // a frame's correction was checked out or stepped
  kCommandUiDisable = 32783,  // a batch starts
  kCommandUiEnable = 32784,   // a batch ended
};

class CMainWindowLink {
public:
  virtual ~CMainWindowLink() = default;
  virtual void SendCommand(UINT command) = 0;
  virtual HWND GetWindow() const { return nullptr; }
};
