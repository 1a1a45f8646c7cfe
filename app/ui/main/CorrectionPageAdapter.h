// The correction page as the main window's "Image correction" tab: the
// page's host interface answered by the main window (its index selection,
// scan state and film procedures) and the main window's page calls passed
// on to the page.
#pragma once

#include <memory>

#include "CorrectionPageHost.h"
#include "MainPages.h"

// The main window's film procedures and dialogs the page runs that live
// outside this adapter: the owner of each sets it (the main window its
// procedures while it exists); until then a prescan or film reset asked for
// by the page does nothing; the Job dialogs and the point-value dialog are
// the program's own unless one is set here.
struct CorrectionPageProcedures {
  void (*prescanCurrentFrame)() = nullptr;
  void (*resetForNewFilm)() = nullptr;
  CCorrectionJobDialogs* jobDialogs = nullptr;
  CPointValueDialog* pointValueDialog = nullptr;
};
void SetCorrectionPageProcedures(const CorrectionPageProcedures& procedures);
const CorrectionPageProcedures& GetCorrectionPageProcedures();

// What the main window's settings and the custom wizard ask of the
// correction page beyond the calls every page hears.
class CCorrectionPageCalls {
public:
  virtual ~CCorrectionPageCalls() = default;
  virtual void RestoreLayout() = 0;
  virtual void ApplyCorrectionJob(const char* name, BOOL addSnapshot) = 0;
  virtual void AutoBrightnessContrast() = 0;
  virtual void AutoLevels() = 0;
  virtual void AutoHueSaturation() = 0;
  virtual void AutoUnsharpMask() = 0;
};
// The correction page behind a tab's page; null for any other page.
CCorrectionPageCalls* CorrectionPageCalls(CMainWindowPage* page);

// The page factory of the correction tab.
std::unique_ptr<CMainWindowPage> MakeCorrectionPage(int tab);
