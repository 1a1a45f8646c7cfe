/*
 * Answers questions about windows, the command line and files, and starts programs, through direct
 * Windows calls with no state kept in between. Other programs of the suite are found by their
 * exact window captions. A start takes two steps: ProgramCommandLine builds the text, empty when
 * there is nothing to start, and StartProgramProcess refuses an empty text or launches it.
 */
#include "LauncherStart.h"

#include <string>

namespace launcher {

bool IsPushButtonLine(const char* commandLine) {
  if (!commandLine) return false;
  CString line(commandLine);
  line.MakeUpper();
  return line.Find("/STIDEVICE:") >= 0 && line.Find("/STIEVENT:") >= 0;
}

bool IsPushButtonStart() { return IsPushButtonLine(::GetCommandLineA()); }

bool BringSuiteProgramToFront() {
  // Both windows are looked for even when the first is found, so with both open the easy-mode one
  // is fronted last.
  bool found = false;
  if (HWND main = ::FindWindowA(nullptr, kMainProgramCaption)) {
    ::SetForegroundWindow(main);
    found = true;
  }
  if (HWND easy = ::FindWindowA(nullptr, kEasyProgramCaption)) {
    ::SetForegroundWindow(easy);
    return false;
  }
  return !found;
}

bool FindSuiteProgramWindow(LaunchedProgram* program) {
  if (::FindWindowA(nullptr, kMainProgramCaption)) {
    *program = LaunchedProgram::Main;
    return true;
  }
  if (::FindWindowA(nullptr, kEasyProgramCaption)) {
    *program = LaunchedProgram::Easy;
    return true;
  }
  // The output is not written on this path, so a caller must not read it after false.
  return false;
}

CString ProgramCommandLine(LaunchedProgram program, const char* otherPath) {
  switch (program) {
    case LaunchedProgram::Main:
      return CString(kMainProgramFile);
    case LaunchedProgram::Easy:
      return CString(kEasyProgramFile);
    case LaunchedProgram::Other:
      break;
  }
  std::string path = otherPath ? otherPath : "";
  // The cut comes before the quotes are added: a path of 300 characters is cut to 259 and becomes
  // 261 with its quotes.
  if (path.size() > 259) path.resize(259);
  if (path.empty()) return CString();
  // A path the user quoted already stays as it is.
  if (path.front() == '"') return CString(path.c_str());
  return CString(("\"" + path + "\"").c_str());
}

bool StartProgramProcess(const CString& commandLine) {
  if (commandLine.IsEmpty()) return false;
  // CreateProcessA takes the command line as a writable buffer, hence this copy.
  std::string line = commandLine.c_str();
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &start,
                        &process))
    return false;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

bool DestinationExists(const char* path) {
  if (!path || !*path) return false;
  std::string folder = path;
  // "C:" alone means the drive's current folder; the user means its root.
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';
  const DWORD attributes = ::GetFileAttributesA(folder.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without the first
  // test a missing path would pass as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FolderHasFile(const char* pattern) {
  if (!pattern || !*pattern) return false;
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool file = false;
  do {
    // A pattern such as *.* also matches subfolders and the entries "." and "..", so the search
    // goes on until a file turns up.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) file = true;
  } while (!file && ::FindNextFileA(search, &found));
  ::FindClose(search);
  return file;
}

}  // namespace launcher
