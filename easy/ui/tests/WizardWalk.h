// Working the easy-mode program's wizard from another process, as a user
// would: its pages found by a control they hold, the film-type and index
// pages, the output page's modes and sizes, the Save dialog, the gallery's
// cells and the program's prescan caches. Every wait is bounded. The
// output walk tests and the easy-mode scripted session share it.
#pragma once

#include <windows.h>

#include <string>

#include "EasyScan_res.h"
#include "UiDriver.h"

namespace easywalk {

namespace ui = tvx::uitest;

inline constexpr char kWizardCaption[] = "QS_Varo88_2_Easy";
// The program's settings in the registry.
inline constexpr char kSettingsKey[] = "SOFTWARE\\BRAVEL QUENTAR\\QS_Varo88_2\\EasyScan\\Preference";
// The completion prompt's film button (MORE is its IDOK).
inline constexpr int kCompletionFilm = 2046;
// How long a step of the wizard may take on a loaded machine.
inline constexpr DWORD kWalkWaitMs = 240000;

// The simulated film kinds and the film-type page's buttons for them.
struct FilmChoice {
  const char* film;
  int button;
};
inline constexpr FilmChoice kFilmChoices[] = {
    {"positive", IDC_EASY_COLOUR_POSITIVE},
    {"negative", IDC_EASY_COLOUR_NEGATIVE},
    {"mono", IDC_EASY_MONO_NEGATIVE},
};

// The wizard's visible page holding the control; null when none.
HWND ShownPageWith(HWND wizard, int controlId);
HWND WaitForPage(HWND wizard, int controlId);
// The wizard of the program's process, led from the film-type page with the
// film's button to the index page and on until its index scan has ended
// (NEXT enabled); null when a step did not come (the failure then says
// which).
HWND OpenIndexPage(DWORD processId, int filmButton, std::string* failure);
// The Save dialog of the process; null when none came.
HWND WaitForSaveDialog(DWORD processId);
// The output page in save or print mode, ending with it active.
bool ChooseMode(HWND page, int wantedId, int otherId);
// A size of a mode: the mode first, then the size's button.
bool ChooseSize(HWND page, int modeId, int otherId, int sizeId);
bool ChooseSaveSize(HWND page, int sizeId);
bool ChoosePrintSize(HWND page, int sizeId);
// A whole file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Whether a control shows a picture yet: more than a hundredth of its
// pixels differ from its corner's (a gallery or preview not yet painted
// is one colour).
bool ShowsPicture(HWND control);
// Clicks the frame's cell in the index page's gallery (1-based, first row).
bool ClickFrame(HWND gallery, int frame);
// The program's cache bitmap of a frame's prescan in the cache folder, in
// its full ("PRE01_...") or half-resolution form ("PRE_S_01_..."); empty
// when there is none.
std::string PrescanCacheFile(const std::string& cacheFolder, int frame);

}  // namespace easywalk
