// The launcher started as the scanner's button starts it, from another
// process: the command line the still-image service builds from the
// registration (InstalledSuite.h registers and reads it), the launcher's
// windows and caches, and the simulated scanner's holder as the launcher's
// process sees it.
// The batch run's end-to-end tests and the launcher's scripted session
// share it.
#pragma once

#include <windows.h>

#include <string>

#include "UiDriver.h"

namespace buttonstart {

namespace ui = tvx::uitest;

// What the service puts for the device and the event of a button press.
inline constexpr char kDevice[] = "{0}";
inline constexpr char kEvent[] = "{A28BBADE-64B6-11D2-A231-00C04FA31809}";

// The line the service starts for a button press: the registered one with
// its "%1" and "%2" filled in with the device and the event (both appended
// as "/StiDevice:" and "/StiEvent:" when the registration has neither).
std::string ButtonCommandLine(const std::string& registered);

// The simulated scanner of the process: its holder state (0xFF once
// ejected), -1 when it cannot be read.
int HolderState(DWORD processId);
inline bool HolderEjected(DWORD processId) { return HolderState(processId) == 0xFF; }

// A visible progress window of the process (the state text and the bar);
// null when none is shown.
HWND ProgressWindow(DWORD processId);
// The set-up window, the holder prompt or a progress window of the
// process: each has the state text, the launcher window has none.
bool BatchWindowShown(DWORD processId);
// The launcher's window of the process; null when none is shown.
HWND LauncherWindow(DWORD processId);
// The newest cache bitmap of a frame's prescan under the data folder, in
// its full ("PRE01_...") or half-resolution form ("PRE_S_01_..."): the
// launcher's last, in a folder the other programs keep theirs in too;
// empty when there is none.
std::string PrescanCacheFile(const std::string& home, int frame);
// The batch's image of the number, named by hand with the base name
// "ScanImage" and saved as TIFF in the folder.
std::string ImagePath(const std::string& folder, int number);

// The simulated film kinds and the batch settings' film types for them
// (the film-type list of the 35 mm slot: CNeg, CPos, MNeg, MPos).
struct BatchFilm {
  const char* film;
  int typeIndex;
};
inline constexpr BatchFilm kBatchFilms[] = {{"negative", 0}, {"positive", 1}, {"mono", 2}};

}  // namespace buttonstart
