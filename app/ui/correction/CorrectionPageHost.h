// What the correction page needs of the window it lives in: the main
// window's index selection, its film procedures and the dialogs it runs
// for the page. The main window fills it; the tests put a stand-in in its
// place.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "CString.h"
#include "FilmCodes.h"
#include "FrameNavigation.h"

class CDib;

// The correction-Job dialogs: naming a new Job and choosing a stored one.
class CCorrectionJobDialogs {
public:
  virtual ~CCorrectionJobDialogs() = default;
  // Runs the registration dialog with the proposed name; TRUE on OK with
  // the entered name.
  virtual BOOL RunRegisterDialog(CString& name) = 0;
  // Runs the selection dialog on the page's uncorrected preview; TRUE on OK
  // with the chosen Job's name.
  virtual BOOL RunSelectDialog(const CDib* before, FilmTypeCode filmType, CString& name) = 0;
};

// The point-value dialog: edits the target colours of the black and white
// pickers (0x00BBGGRR) in place; TRUE on OK.
class CPointValueDialog {
public:
  virtual ~CPointValueDialog() = default;
  virtual BOOL Run(uint32_t& blackTarget, uint32_t& whiteTarget) = 0;
};

class CCorrectionPageHost : public CFrameNavigationHost {
public:
  // The frame indexes of the thumbnails selected in the index window, in
  // their order.
  virtual std::vector<int> GetSelectedThumbnails() = 0;
  // Prescans the current frame (its preview was missing).
  virtual void PrescanCurrentFrame() = 0;
  virtual BOOL IsScanInProgress() = 0;
  // The frame's cached preview (flags of LoadFramePreview); 1 on success.
  virtual int LoadFramePreview(FilmFormatCode format, int index, CDib& dib, int flags) = 0;
  // Whether the scanner holds several frames of the current format.
  virtual BOOL CurrentFormatHoldsSeveralFrames() = 0;
  // The model's unsharp-mask and selective-colour capability flags.
  virtual BOOL HasUnsharpMask() { return TRUE; }
  virtual BOOL HasSelectiveColor() { return TRUE; }
  virtual CCorrectionJobDialogs& JobDialogs() = 0;
  virtual CPointValueDialog& PointValueDialog() = 0;
};
