// Helpers of the main program's window tests, beside the three programs'
// (UiTestSupport.h): the main window found and waited for, the film type
// it starts with, and the plain pages in the places of its own.
#pragma once

#include <windows.h>

#include "FilmCodes.h"
#include "MainPages.h"
#include "PlaceholderWindows.h"
#include "UiTestSupport.h"

// The film type the main window starts with on the 35 mm format: the saved
// film-type choice of its format slots, which the window applies at start
// over whatever film selection a test made before. Set it after the
// model's capabilities, which fill the saved choices with the model's
// defaults (the slide film type).
void SetStartFilmType(FilmTypeCode type);

// The main window once it is there (null after 30 s).
HWND FindMainWindow();
// The main window once its start-up is over: it is shown and no progress
// dialog runs (the start-up prescans the selected frame when it finds the
// holder's film new); a start-up that does not end fails the test.
HWND WaitForMainWindowIdle(DWORD timeoutMs);

// Closes the main window when the test's scope ends.
struct CloseAtEnd {
  HWND main;
  ~CloseAtEnd() { PostMessageA(main, WM_CLOSE, 0, 0); }
};
