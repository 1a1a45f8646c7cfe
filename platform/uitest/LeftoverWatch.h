// The watch a window test's driver keeps over the test thread once its
// script has ended. The test thread runs the modal loops the script works
// from another thread; a script that gave up waiting for a window which
// came only later (on a loaded machine), or that failed before it ended
// the loop it drives, leaves the test thread in that loop. The watch fails
// the test and closes what the script left, so the test thread comes back
// and the failure is reported instead of the test program running into its
// time limit.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace tvx::uitest {

class LeftoverWatch {
public:
  // The test framework's side: whether the running test has failed, and
  // how to fail it with a message.
  struct TestHooks {
    std::function<bool()> failed;
    std::function<void(const std::string&)> fail;
  };
  struct Rules {
    // How long a window of the test thread may stay on the screen after the
    // script once the test has failed, and while it has not: a script may
    // leave a window that ends by itself (a progress dialog whose work
    // ends it), and a test that failed may have left one that never ends.
    // Past that the watch fails the test (once) and asks the window to
    // close, again every second (closing one may open a prompt).
    DWORD afterFailureMs = 5000;
    DWORD otherwiseMs = 5000;
    // A test thread still not back this long after the first close (a
    // window that does not close) would hang the program: the watch says
    // so on the error output and ends the program (exit code 3).
    DWORD endProgramAfterMs = 60000;
  };

  // Made on the test thread, whose windows it watches; the windows in
  // `keep` (ones the test made before and still uses) may stay open.
  LeftoverWatch(TestHooks hooks, Rules rules, std::vector<HWND> keep = {});
  LeftoverWatch(const LeftoverWatch&) = delete;
  LeftoverWatch& operator=(const LeftoverWatch&) = delete;
  ~LeftoverWatch();

  // Runs on the driver's thread once the script has returned, until the
  // test thread says it is back.
  void Run();
  // From the test thread, back from the loops the script drove (the
  // driver's end): Run returns at once.
  void TestThreadBack();

private:
  std::vector<HWND> LeftOpen() const;

  TestHooks m_hooks;
  Rules m_rules;
  std::vector<HWND> m_keep;
  DWORD m_testThread;
  HANDLE m_back;
};

}  // namespace tvx::uitest
