// A private copy of the test program and the suite's libraries in a folder
// of its own, from which a child process runs: there the libraries the
// scanner library loads by file name are exactly the ones copied (one left
// out, or a fixture in its place), and its copy of the base library has a
// device lock of its own.
#pragma once

#include <string>
#include <vector>

namespace tvx::scanlib::testing {

class PrivateBinaries {
 public:
  // Copies the test program and every library of the scanner library's
  // chain but those named in `leaveOut`.
  PrivateBinaries(const char* tag, const std::vector<std::string>& leaveOut = {});
  ~PrivateBinaries();
  PrivateBinaries(const PrivateBinaries&) = delete;
  PrivateBinaries& operator=(const PrivateBinaries&) = delete;

  // Copies `from` (relative to the build's bin folder) in as `as`.
  bool Add(const std::string& from, const std::string& as);
  bool ok() const { return ok_; }
  // The folder, without a trailing backslash: the child's program folder
  // and the folder it starts in.
  const std::string& Folder() const { return dir_; }
  // Runs the copied test program with these arguments in the folder and
  // returns its exit code (0xFFFFFFFF when it could not run or ran over a
  // minute).
  unsigned long Run(const std::string& arguments) const;

 private:
  std::string bin_, dir_;
  std::vector<std::string> files_;
  bool ok_ = true;
};

// The build's bin folder (where the test program lies), with a trailing
// backslash.
std::string BinFolder();

}  // namespace tvx::scanlib::testing
