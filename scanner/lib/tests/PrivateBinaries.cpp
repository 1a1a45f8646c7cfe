/*
 * Gives a test a private folder beside the running program, with copies of that program and of the
 * DLLs it may need, and runs the copy there as a child process. The constructor fills the folder,
 * Run starts the child and waits, and the destructor deletes the copies.
 */
#include "PrivateBinaries.h"

#include <windows.h>

#include <algorithm>

namespace tvx::scanlib::testing {
namespace {

const char* const kChain[] = {"TVXLib6813.dll", "TVXBaseLib6813.dll", "TVXIFLib6813.dll",
                              "TQKNOR.dll",     "DVEXQNT005.dll",     "MORVQNT003.dll"};

std::string ProgramPath() {
  char exe[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  return std::string(exe, n);
}

}  // namespace

std::string BinFolder() {
  std::string bin = ProgramPath();
  // Keeps the last separator, so file names can be appended directly: "C:\out\t.exe" becomes
  // "C:\out\".
  bin.erase(bin.find_last_of("\\/") + 1);
  return bin;
}

PrivateBinaries::PrivateBinaries(const char* tag, const std::vector<std::string>& leaveOut)
    : bin_(BinFolder()) {
  dir_ = bin_ + "scanlib-" + tag + "-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(dir_.c_str(), nullptr);
  const std::string program = ProgramPath();
  ok_ = Add(program.substr(bin_.size()), "scanlib_child.exe");
  // Add comes before ok_ in the condition, so one failed copy doesn't stop the later ones; names
  // in leaveOut don't affect ok_.
  for (const char* name : kChain)
    if (std::find(leaveOut.begin(), leaveOut.end(), name) == leaveOut.end())
      ok_ = Add(name, name) && ok_;
}

PrivateBinaries::~PrivateBinaries() {
  // RemoveDirectoryA needs an empty folder, so the files go first.
  for (const std::string& f : files_) DeleteFileA(f.c_str());
  RemoveDirectoryA(dir_.c_str());
}

bool PrivateBinaries::Add(const std::string& from, const std::string& as) {
  const std::string to = dir_ + "\\" + as;
  if (!CopyFileA((bin_ + from).c_str(), to.c_str(), FALSE)) return false;
  files_.push_back(to);
  return true;
}

unsigned long PrivateBinaries::Run(const std::string& arguments) const {
  std::string command = "\"" + dir_ + "\\scanlib_child.exe\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir_.c_str(),
                      &startup, &process))
    return 0xFFFFFFFFul;
  // Stays 0xFFFFFFFF after the 60-second timeout: the 99 isn't read back.
  DWORD code = 0xFFFFFFFFul;
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
    GetExitCodeProcess(process.hProcess, &code);
  else
    TerminateProcess(process.hProcess, 99);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

}  // namespace tvx::scanlib::testing
