// What the dialogs the three programs share ask of the main program's
// window: its index window kept from use while a dialog runs, the frames
// selected in it, the hint line's texts for the job dialogs, and the window
// itself as their owner. The main window offers them while it is there;
// the easy-mode program and the launcher have no such window, and the
// dialogs then do without.
#pragma once

#include <windows.h>

#include "Collections.h"

class CWnd;

// The internal commands of the main window; the progress dialogs send it
// some of them.
enum InternalCommand : UINT {
  kCmdAutoRewind = 32768,
  kCmdCheckFilmColor = 32775,
  kCmdCheckOut = 32776,
  kCmdRebuildFrameList = 32777,  // Ctrl+Shift+R
  kCmdDelete = 32782,
  kCmdUiDisable = 32783,
  kCmdUiEnable = 32784,
  kCmdEndNavigation = 32785,
  kCmdSettingUp = 32786,          // Ctrl+Shift+I
  kCmdFrameChanged = 32787,
  kCmdIndexScanProgress = 32789,
  kCmdOpticsLock = 32790,         // Ctrl+Shift+L
  kCmdReloadIndex = 32792,
  kCmdReloadPreview = 32793,
  kCmdNoAction32794 = 32794,      // Ctrl+Shift+H
  kCmdSelectAll = 32795,          // Ctrl+A
  kCmdStartNavigation = 32797,
  kCmdWizNextScan = 32800,
  kCmdWizDone = 32801,
  kCmdWizStart = 32802,
  kCmdWizStartFail = 32803,
  kCmdCropCommand = 32807,        // Ctrl+E
  kCmdCropCommand2 = 32808,       // Ctrl+Shift+E
};

class CMainWindowServices {
public:
  // The main window, as the owner of dialogs and the target of commands.
  virtual CWnd* MainWindow() = 0;
  virtual BOOL IsIndexWindowEnabled() const = 0;
  virtual void EnableIndexWindow(BOOL enable) = 0;
  virtual BOOL GetSelectedThumbnails(CDWordArray& selected) = 0;
  // The frames' marks and pages put back for a film that was changed.
  virtual void ResetForNewFilm() = 0;
  virtual void SetJobDialogHints() = 0;
  virtual void SetCorrectionJobDialogHints() = 0;
  virtual void ClearDialogButtonHints() = 0;

protected:
  ~CMainWindowServices() = default;
};

// The main window's services (null while there is no main window); the
// window sets itself while it exists.
CMainWindowServices* GetMainWindowServices();
void SetMainWindowServices(CMainWindowServices* services);
