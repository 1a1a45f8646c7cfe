// The operating system's still-image service, through which a program is
// registered to start when a scanner's button is pressed.
#pragma once

#include <windows.h>

#include <string>

#include "Handles.h"

struct IStillImageW;

namespace inst {

// The still-image name under which the launcher is registered.
extern const wchar_t kLauncherAppName[];

// Builds the launch command line of the launcher installed in `dataFolder`:
// the folder, "\" and the launcher's file name, converted from the system's
// ANSI code page. A command line with a space or tab is quoted, so that the
// service cannot take a leading part of the folder for the program to start.
// False when the path does not fit its buffers.
bool BuildLauncherCommandLine(const std::string& dataFolder, std::wstring& commandLine);

// One service object of sti.dll, bound at run time (not every import library
// carries StiCreateInstanceW) and released with the library.
class StillImageService {
 public:
  StillImageService() = default;
  ~StillImageService();
  StillImageService(const StillImageService&) = delete;
  StillImageService& operator=(const StillImageService&) = delete;

  // Loads the service library and creates the service object. Returns the
  // service's result, or an HRESULT made from the system error when the
  // library or its entry point is missing.
  HRESULT Create();

  HRESULT RegisterLaunchApplication(const wchar_t* appName, const wchar_t* commandLine);
  HRESULT UnregisterLaunchApplication(const wchar_t* appName);

 private:
  Module library_;  // declared first: outlives the object made from its code
  ::IStillImageW* service_ = nullptr;
};

}  // namespace inst
