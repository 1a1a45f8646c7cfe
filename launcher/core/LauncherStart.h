// The launcher's dealings with the system outside its window: telling a
// push-button start from a user's start, fronting the other programs of the
// suite, starting a program, and the file tests of the batch run.
#pragma once

#include <windows.h>

#include "CString.h"

namespace launcher {

// Captions the programs of the suite find each other by.
inline constexpr const char* kLauncherCaption = "QS_Varo88_2_Launcher";
inline constexpr const char* kMainProgramCaption = "QS_Varo88_2";
inline constexpr const char* kEasyProgramCaption = "QS_Varo88_2_Easy";

// The still-image service adds both keys to the command line of a program
// it starts for a button press. True when the line, upper-cased (a
// double-byte character kept whole), holds both, anywhere and in any order.
bool IsPushButtonLine(const char* commandLine);
// The same for this process's command line.
bool IsPushButtonStart();

// Fronts the main program's window, then the easy-mode program's. True only
// when neither was found.
bool BringSuiteProgramToFront();

// The programs the launcher starts.
enum class LaunchedProgram { Main, Easy, Other };

// The suite's program whose window is open, the main program looked for
// first: the one that holds the scanner while the launcher cannot open it.
// False when neither window is found.
bool FindSuiteProgramWindow(LaunchedProgram* program);
// Their bare file names (the system's search order then finds them, the
// launcher's own folder first).
inline constexpr const char* kMainProgramFile = "QS_Varo88_2.EXE";
inline constexpr const char* kEasyProgramFile = "QS_Varo88_2Easy.EXE";

// The command line a program is started with: the bare file name of the
// suite's programs, or the user's path (at most 259 characters) in quotes,
// so that a path with blanks names that program and no shorter one.
CString ProgramCommandLine(LaunchedProgram program, const char* otherPath);
// Starts the command line with the launcher's environment and folder and
// does not wait for it; both handles are closed at once. False when the
// process could not be made.
bool StartProgramProcess(const CString& commandLine);

// True when the path names an existing folder; a trailing separator and a
// drive root ("C:\") are accepted, a file of that name is not a folder.
bool DestinationExists(const char* path);
// True when a file search on the path or pattern finds at least one entry
// that is not a folder.
bool FolderHasFile(const char* pattern);

}  // namespace launcher
