// The installed suite (<build>\suite, which every build refreshes): the
// programs, their libraries and the data they read, laid out as their data
// folder. The scripted session runs the main program from it; the rows of
// other films and holders and the damaged-files table run it from data
// folders of their own that start as the suite; --prepare-only points
// HomePath at the suite and registers its launcher as an installer does.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SuiteFiles.h"

namespace session {

// The file name under which the installation support library registers the
// launcher, and the still-image service's record of it.
constexpr char kLauncherFile[] = "QS_Varo88_2Launcher.exe";
constexpr char kStillImageApps[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\StillImage\\Registered Applications";
constexpr char kLauncherAppName[] = "QS Varo88 2 Launcher";

// The suite beside a build's program folder ("<build>\bin\"): "<build>\suite".
inline std::string SuiteFolderOf(const std::string& programFolder) {
  const std::string bin = programFolder.substr(0, programFolder.find_last_not_of("\\/") + 1);
  return bin.substr(0, bin.find_last_of("\\/") + 1) + "suite";
}

// The files a working suite cannot be without, relative to its folder.
inline const std::vector<std::string>& SuiteFiles() {
  static const std::vector<std::string> files = {
      "QS_Varo88_2.exe",        "QS_Varo88_2Easy.exe",      kLauncherFile,
      "TVXLib6813.dll",         "TVXBaseLib6813.dll",       "TVXIFLib6813.dll",
      "DVEXQNT005.dll",         "MORVQNT003.dll",           "Inst6812.dll",
      "TQKNOR.dll",             "PBrelnik20.dll",           "Exporter\\TIFF.gex",
      "Exporter\\JPEG.gex",     "Exporter\\BMP.gex",        "Exporter\\BMP.GIM",
      "Profile\\QNTV88_2N.icc", "Profile\\QNTV88_2P.icc",   "EasyScan\\Page0",
      "Job\\EasyScan",          "prefs\\standard"};
  return files;
}

// The first file of SuiteFiles() the folder lacks; empty when it has all.
inline std::string MissingFromSuite(const std::string& folder) {
  for (const std::string& file : SuiteFiles())
    if (GetFileAttributesA((folder + "\\" + file).c_str()) == INVALID_FILE_ATTRIBUTES) return file;
  return std::string();
}

// Makes a data folder the installed suite, or brings it up to the suite
// again (tvx_files::PlaceSuite). Empty when done, else what is wrong.
inline std::string PlaceSuite(const std::string& suite, const std::string& folder) {
  const std::string missing = MissingFromSuite(suite);
  if (!missing.empty()) return "the installed suite " + suite + " lacks " + missing + " (build the target tvx_suite)";
  std::string failed;
  if (!tvx_files::PlaceSuite(suite, folder, &failed)) return failed + " could not be placed";
  return std::string();
}

// The command line under which the still-image service starts the launcher
// of the folder for a button press, as the installation support library
// and the service register it.
inline std::string ExpectedLauncherCommand(const std::string& folder) {
  std::string program = folder + "\\" + kLauncherFile;
  if (program.find_first_of(" \t") != std::string::npos) program = "\"" + program + "\"";
  return program + " /StiDevice:%1 /StiEvent:%2";
}

// The command line registered for the launcher; empty when there is none.
inline std::string RegisteredLauncherCommand() {
  char line[1024] = "";
  DWORD size = sizeof line;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, kStillImageApps, kLauncherAppName, RRF_RT_REG_SZ, nullptr, line, &size) !=
      ERROR_SUCCESS)
    return std::string();
  return line;
}

// What an installer does once the files are in place and HomePath names the
// folder: loads the folder's installation support library, registers the
// launcher with the still-image service and opens the settings folders to
// every user; then checks the command line the service keeps. Empty when
// done, else what failed.
inline std::string RegisterSuite(const std::string& folder) {
  HMODULE library = LoadLibraryA((folder + "\\Inst6812.dll").c_str());
  if (!library) return "cannot load " + folder + "\\Inst6812.dll";
  using Entry = int32_t(__stdcall*)();
  auto entry = [&](const char* name) {
    return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  };
  const Entry registerLauncher = entry("RegisterLauncher"), allowEveryone = entry("AllowEveryoneAccess");
  std::string outcome;
  if (!registerLauncher || !allowEveryone) {
    outcome = "Inst6812.dll lacks RegisterLauncher or AllowEveryoneAccess";
  } else if (const int32_t result = registerLauncher()) {
    outcome = "RegisterLauncher returned " + std::to_string(result);
  } else if (allowEveryone() != 0) {
    outcome = "AllowEveryoneAccess could not open the settings folders to all users";
  }
  FreeLibrary(library);
  if (!outcome.empty()) return outcome;
  const std::string registered = RegisteredLauncherCommand(), expected = ExpectedLauncherCommand(folder);
  if (registered != expected)
    return "the launcher is registered as \"" + registered + "\", not as \"" + expected + "\"";
  return std::string();
}

}  // namespace session
