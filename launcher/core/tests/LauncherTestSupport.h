// The launcher's global state for one test: its preferences block at the
// defaults, the initial film selection and model 13's capabilities with the
// block's film-type table; the main program's state put back afterwards.
#pragma once

#include <string>

#include "ScannerTestSupport.h"
#include "TestHome.h"

class LauncherGlobals {
public:
  LauncherGlobals();
  ~LauncherGlobals();
  LauncherGlobals(const LauncherGlobals&) = delete;
  LauncherGlobals& operator=(const LauncherGlobals&) = delete;
};

// An empty file (or one of the given bytes) at the path.
void TouchFile(const std::string& path, const Bytes& bytes = Bytes());
bool Exists(const std::string& path);
