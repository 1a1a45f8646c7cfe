// The launcher's batch dialogs as the rest of the launcher reaches them:
// the batch settings dialog that the launcher window's batch settings
// button runs, and the detail settings dialog that the batch settings'
// "Batch Scan Setup" button runs on its working frame. Each runs modally
// on the user-interface thread while the scanners are open.
#pragma once

class CWnd;
class CFrameSetting;

namespace launcher {

class CFilmFrame;

// The batch settings dialog (template 130); returns its DoModal result.
int RunBatchSettingsDialog(CWnd* parent);

// The detail settings dialog (template 131) on the batch settings' working
// frame: the dialog edits a copy of the frame and writes it back, with the
// preference values of its pages, only when OK succeeds. Returns its
// DoModal result. Defined in BatchDetailDialog.cpp.
// `ownSizes`: the frame's sizes from before a Job replaced them (null when
// none), which the size panel's reset goes back to.
int RunBatchDetailDialog(CWnd* parent, CFilmFrame* workingFrame, const CFrameSetting* ownSizes = nullptr);

}  // namespace launcher
