// The scripted sessions of the easy-mode program and the launcher (the main
// program's is SessionMain.cpp's): each starts its program from the
// installed folder against the simulated scanner, works its windows from
// this process as a user would, and checks what it saved against the film.
#pragma once

#include <string>

namespace session {

class FirstStart;

struct SessionPlace {
  std::string bin;     // this program's folder, ending with a backslash
  std::string home;    // the data folder: the installed folder HomePath names
  std::string out;     // the session's folder, ending with a backslash
  std::string film;    // the simulated film: positive, negative or mono
  std::string holder;  // the simulated holder: strip or slides
  // Where the program runs from: the data folder, but for a first start
  // (FirstStartPlace.h), which also names the folder to start it in and
  // checks the folders at the end.
  std::string programs;
  std::string startedIn;
  const FirstStart* firstStart = nullptr;
};

// The exit status: 0 only when every step was seen and the saved pictures
// pass the acceptance check.
int RunEasySession(const SessionPlace& place);
int RunLauncherSession(const SessionPlace& place);

}  // namespace session
