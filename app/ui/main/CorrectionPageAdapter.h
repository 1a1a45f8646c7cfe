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
// by the page does nothing, the Job dialogs are the program's own and the
// point-value dialog answers Cancel.
struct CorrectionPageProcedures {
  void (*prescanCurrentFrame)() = nullptr;
  void (*resetForNewFilm)() = nullptr;
  CCorrectionJobDialogs* jobDialogs = nullptr;
  CPointValueDialog* pointValueDialog = nullptr;
};
void SetCorrectionPageProcedures(const CorrectionPageProcedures& procedures);
const CorrectionPageProcedures& GetCorrectionPageProcedures();

// The page factory of the correction tab.
std::unique_ptr<CMainWindowPage> MakeCorrectionPage(int tab);
