// Test runner of the launcher's windows: the program's application object,
// whose start-up the tests do not run, and a watchdog that ends the program
// when one test runs far past any reasonable time, so that a test that
// hangs fails with its name instead of holding the whole run.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "LauncherApp.h"

namespace {
class CLauncherTestApp : public CLauncherApp {};
CLauncherTestApp theApp;

// The longest one test may take on a loaded machine; the slowest take well
// under a minute. LAUNCHER_TEST_LIMIT_S sets another limit (to try the
// watchdog itself).
DWORD TestLimitMs() {
  char text[16] = "";
  const DWORD length = ::GetEnvironmentVariableA("LAUNCHER_TEST_LIMIT_S", text, sizeof text);
  const unsigned long seconds = length > 0 && length < sizeof text ? std::strtoul(text, nullptr, 10) : 0;
  return seconds > 0 ? DWORD(seconds * 1000) : 240000;
}
// After the limit: the time the test gets to end once its windows were
// asked to close.
constexpr DWORD kCloseGraceMs = 15000;

BOOL CALLBACK CloseWindowOfThisProcess(HWND window, LPARAM) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window)) {
    ::PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  return TRUE;
}

class Watchdog : public testing::EmptyTestEventListener {
public:
  Watchdog()
      : m_started(::CreateEventA(nullptr, FALSE, FALSE, nullptr)),
        m_ended(::CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
    // Runs until the program ends.
    ::CloseHandle(::CreateThread(nullptr, 0, &Watchdog::Watch, this, 0, nullptr));
  }

  void OnTestStart(const testing::TestInfo& test) override {
    std::snprintf(m_name, sizeof m_name, "%s.%s", test.test_suite_name(), test.name());
    ::ResetEvent(m_ended);
    ::SetEvent(m_started);
  }
  void OnTestEnd(const testing::TestInfo&) override { ::SetEvent(m_ended); }

private:
  static DWORD WINAPI Watch(LPVOID self) {
    static_cast<Watchdog*>(self)->Run();
    return 0;
  }

  void Run() {
    for (;;) {
      ::WaitForSingleObject(m_started, INFINITE);
      const DWORD limit = TestLimitMs();
      if (::WaitForSingleObject(m_ended, limit) == WAIT_OBJECT_0) continue;
      std::fprintf(stderr, "[ WATCHDOG ] %s still runs after %lu s: closing its windows\n", m_name,
                   static_cast<unsigned long>(limit / 1000));
      std::fflush(stderr);
      ::EnumWindows(&CloseWindowOfThisProcess, 0);
      if (::WaitForSingleObject(m_ended, kCloseGraceMs) == WAIT_OBJECT_0) {
        // The test ended, but it has failed all the same.
        std::fprintf(stderr, "[ WATCHDOG ] %s ended only after its windows were closed\n", m_name);
        std::fflush(stderr);
        m_late = true;
        continue;
      }
      std::fprintf(stderr, "[  FAILED  ] %s hangs: the program ends\n", m_name);
      std::fflush(stdout);
      std::fflush(stderr);
      ::TerminateProcess(::GetCurrentProcess(), 3);
    }
  }

public:
  bool Late() const { return m_late; }

private:
  HANDLE m_started;
  HANDLE m_ended;
  char m_name[512] = "";
  volatile bool m_late = false;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // What a test printed is not lost when the watchdog ends the program.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  auto* watchdog = new Watchdog;  // the listener list owns it
  testing::UnitTest::GetInstance()->listeners().Append(watchdog);
  const int result = RUN_ALL_TESTS();
  return result != 0 || watchdog->Late() ? 1 : 0;
}
