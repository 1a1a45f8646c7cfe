// The cross-process device lock. In one process, with threads, on a private
// record; then with two processes through the DLL, whose "Shared" section
// must really be one record for both.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "BaseLibraryDll.h"
#include "SharedDeviceLock.h"
#include "SimulatedDevice.h"

namespace tvx::base::testing {

namespace {

DWORD Since(DWORD start) { return GetTickCount() - start; }

// Runs `start` on a thread of its own and waits at most `ms` for it. A start
// that waits for ever is the fault these tests look for: it is reported and
// the run stops there, rather than hanging until the test driver kills it.
template <typename Start>
void MustFinishWithin(DWORD ms, Start start, const char* what, HANDLE child = nullptr) {
  struct Call {
    Start* start;
    static DWORD WINAPI Run(void* self) {
      (*static_cast<Call*>(self)->start)();
      return 0;
    }
  } call{&start};
  HANDLE thread = CreateThread(nullptr, 0, &Call::Run, &call, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  if (WaitForSingleObject(thread, ms) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "FAILED: %s still waits after %lu ms: the device lock deadlocks\n", what,
                 ms);
    std::fflush(stderr);
    // The other side waits for ever too; it is ours to end.
    if (child) TerminateProcess(child, 98);
    _exit(1);
  }
  CloseHandle(thread);
}

// ---------------------------------------------------------------------------
// One process, threads
// ---------------------------------------------------------------------------

TEST(DeviceLock, PollerGivesUpAtOnceWhileAProgramHolds) {
  SharedDeviceLock lock{0, 0};
  ProgramAcquire(lock);
  EXPECT_FALSE(PollerTryAcquire(lock));
  EXPECT_EQ(lock.pollerHolds, 0);
  ProgramRelease(lock);
  EXPECT_TRUE(PollerTryAcquire(lock));
  EXPECT_EQ(lock.pollerHolds, 1);
  PollerRelease(lock);
}

TEST(DeviceLock, ProgramWaitsForThePollersCall) {
  SharedDeviceLock lock{0, 0};
  ASSERT_TRUE(PollerTryAcquire(lock));
  std::atomic<bool> acquired{false};
  std::thread program([&] {
    ProgramAcquire(lock);
    acquired = true;
  });
  // The program announces itself before it waits for the poller, and the
  // announcement already turns other poller calls away; a loaded machine
  // may start the thread late.
  const DWORD start = GetTickCount();
  while (lock.programHolds != 1 && GetTickCount() - start < 10000) Sleep(5);
  EXPECT_EQ(lock.programHolds, 1);
  Sleep(100);
  EXPECT_FALSE(acquired);
  PollerRelease(lock);
  program.join();
  EXPECT_TRUE(acquired);
}

TEST(DeviceLock, WaitingPollerNeverHoldsUpARestartingProgram) {
  SharedDeviceLock lock{0, 0};
  ProgramAcquire(lock);
  std::atomic<bool> pollerIn{false};
  std::thread poller([&] {
    PollerAcquire(lock);
    pollerIn = true;
    PollerRelease(lock);
  });
  Sleep(300);  // the poller is waiting for the program
  EXPECT_EQ(lock.pollerHolds, 0) << "a waiting poller keeps its flag clear";
  // End and start again at once: formerly the waiting poller's flag kept
  // this second start waiting for ever.
  ProgramRelease(lock);
  // Timed inside the call's own thread, so a slow start of that thread on a
  // busy machine does not count: a program held up until the poller's next
  // one-second step would wait about 700 ms here.
  DWORD took = 0;
  MustFinishWithin(20000, [&] {
    const DWORD start = GetTickCount();
    ProgramAcquire(lock);
    took = Since(start);
  }, "the program's second start");
  EXPECT_LT(took, 500u);
  EXPECT_FALSE(pollerIn);
  ProgramRelease(lock);
  poller.join();
  EXPECT_TRUE(pollerIn);
}

// ---------------------------------------------------------------------------
// Two processes
// ---------------------------------------------------------------------------

// A named event of this test run, shared with the child.
class Event {
 public:
  Event(DWORD parent, const char* what) {
    char name[96];
    std::snprintf(name, sizeof name, "QSDeviceLockTest-%lu-%s", parent, what);
    handle_ = CreateEventA(nullptr, TRUE, FALSE, name);
  }
  ~Event() {
    if (handle_) CloseHandle(handle_);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  void Set() { SetEvent(handle_); }
  bool Wait(DWORD ms) { return WaitForSingleObject(handle_, ms) == WAIT_OBJECT_0; }
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// The second process: this executable with --lock-child=MODE PARENT-PID
// LIBRARY-PATH.
class Child {
 public:
  explicit Child(const char* mode) {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string command = std::string("\"") + exe + "\" --lock-child=" + mode + " " +
                          std::to_string(GetCurrentProcessId()) + " \"" +
                          PrivateLibraryPath() + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    started_ = CreateProcessA(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &si, &pi_);
  }
  ~Child() {
    if (!started_) return;
    // A child that has not ended by now is stuck: end it rather than the run.
    if (WaitForSingleObject(pi_.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 99);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool started() const { return started_; }
  HANDLE process() const { return pi_.hProcess; }
  // The exit code, or -1 when the child has not ended within ms.
  int Exit(DWORD ms) {
    if (WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return int(code);
  }

 private:
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
};

// A second Wine process can take a long time to start on a loaded machine
// (a minute has been seen to pass): the test waits for the child's signal or
// its end, whichever comes first, and says which.
constexpr DWORD kChildStartMs = 300000;

::testing::AssertionResult ChildSignalled(Event& event, Child& child) {
  const HANDLE both[2] = {event.handle(), child.process()};
  const DWORD start = GetTickCount();
  const DWORD woke = WaitForMultipleObjects(2, both, FALSE, kChildStartMs);
  if (woke == WAIT_OBJECT_0) return ::testing::AssertionSuccess();
  if (woke == WAIT_OBJECT_0 + 1)
    return ::testing::AssertionFailure() << "the child ended with " << child.Exit(0) << " before its signal";
  return ::testing::AssertionFailure() << "no signal from the child after " << Since(start) << " ms";
}

class TwoProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    UseSimulatedDevices("ptz8");
    ASSERT_TRUE(dll_.Load());
  }
  void TearDown() override { SetEnvironmentVariableA("QS_SIMULATED_PACING_MS", nullptr); }
  BaseLibraryDll dll_;
  DWORD me_ = GetCurrentProcessId();
};

TEST_F(TwoProcesses, TheSharedSectionIsOneRecordForBoth) {
  Event ready(me_, "ready"), ask(me_, "ask"), answered(me_, "answered"), askAgain(me_, "again");
  // The child starts as a poller, then asks for the button twice: while this
  // process holds the device, and after it ended.
  Child child("initial-button");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(ChildSignalled(ready, child));
  ASSERT_EQ(dll_.libInit(TVX_BASE_CALLER_SCANNING_PROGRAM), 0);
  ask.Set();
  ASSERT_TRUE(answered.Wait(10000));
  dll_.libEnd();
  askAgain.Set();
  // 0: no device while we held it; 1: found once we let go.
  EXPECT_EQ(child.Exit(10000), 1);
}

TEST_F(TwoProcesses, PollerStartWaitsUntilTheProgramEnds) {
  Event started(me_, "started"), done(me_, "done");
  ASSERT_EQ(dll_.libInit(TVX_BASE_CALLER_SCANNING_PROGRAM), 0);
  Child child("poller-init");
  ASSERT_TRUE(ChildSignalled(started, child));
  EXPECT_FALSE(done.Wait(1500));
  dll_.libEnd();
  // The poller looks once a second.
  EXPECT_TRUE(done.Wait(10000));
  EXPECT_EQ(child.Exit(10000), 0);
}

TEST_F(TwoProcesses, ProgramStartWaitsForThePollersCall) {
  // Each command of the child's device takes 200 ms: its button read lasts
  // most of a second.
  SetEnvironmentVariableA("QS_SIMULATED_PACING_MS", "200");
  Event entering(me_, "entering"), done(me_, "done");
  Child child("read-button");
  // The child opens its paced device before it reads: seconds of commands,
  // more on a busy machine.
  ASSERT_TRUE(ChildSignalled(entering, child));
  Sleep(100);
  const DWORD start = GetTickCount();
  ASSERT_EQ(dll_.libInit(TVX_BASE_CALLER_SCANNING_PROGRAM), 0);
  const DWORD waited = Since(start);
  EXPECT_GE(waited, 300u);
  EXPECT_TRUE(done.Wait(10000));
  dll_.libEnd();
  EXPECT_EQ(child.Exit(10000), 1) << "the poller's read was not cut short";
}

TEST_F(TwoProcesses, ARestartingProgramIsNotHeldByAWaitingPoller) {
  Event started(me_, "started"), done(me_, "done");
  ASSERT_EQ(dll_.libInit(TVX_BASE_CALLER_SCANNING_PROGRAM), 0);
  Child child("poller-init");
  ASSERT_TRUE(ChildSignalled(started, child));
  Sleep(300);  // the poller now waits for this program
  dll_.libEnd();
  int32_t restarted = -1;
  DWORD took = 0;
  MustFinishWithin(20000, [&] {
    const DWORD start = GetTickCount();
    restarted = dll_.libInit(TVX_BASE_CALLER_SCANNING_PROGRAM);
    took = Since(start);
  }, "the program's second start", child.process());
  ASSERT_EQ(restarted, 0);
  // This start used to wait for ever: the poller held its flag while it
  // waited for ours. A start's own work (the device opened and set up
  // again) can take over a second on a busy machine: the bound leaves it
  // room and stays far below the twenty seconds of a start that is held.
  EXPECT_LT(took, 5000u);
  EXPECT_FALSE(done.Wait(0));
  dll_.libEnd();
  EXPECT_TRUE(done.Wait(10000));
  EXPECT_EQ(child.Exit(10000), 0);
}

}  // namespace

// The child's side. Exit codes: the answer asked for, or 90 and up when the
// child could not play its part.
int RunLockChild(int argc, char** argv) {
  if (argc < 4) return 90;
  const std::string mode = argv[1] + 13;
  const DWORD parent = DWORD(std::strtoul(argv[2], nullptr, 10));
  // The parent's copy: the same file, so the same shared section.
  BaseLibraryDll dll;
  if (!dll.Load(argv[3])) return 91;
  if (mode == "initial-button") {
    Event ready(parent, "ready"), ask(parent, "ask"), answered(parent, "answered"),
        askAgain(parent, "again");
    if (dll.libInit(0) != 0) return 90;
    ready.Set();
    auto found = [&] {
      ButtonDescription d{9, 9, 9};
      dll.initialButton(&d);
      if (d.value0 == 3 && d.value4 == 1 && d.value6 == 0) return 1;
      if (d.value0 == 0 && d.value4 == 0 && d.value6 == 0) return 0;
      return 50;
    };
    if (!ask.Wait(10000)) return 96;
    const int first = found();
    answered.Set();
    if (!askAgain.Wait(10000)) return 97;
    const int second = found();
    dll.libEnd();
    return first * 10 + second;
  }
  if (mode == "poller-init") {
    Event started(parent, "started"), done(parent, "done");
    started.Set();
    const int32_t result = dll.libInit(0);
    done.Set();
    dll.libEnd();
    return result == 0 ? 0 : 93;
  }
  if (mode == "read-button") {
    Event entering(parent, "entering"), done(parent, "done");
    if (dll.libInit(0) != 0) return 94;
    uint8_t report[2];
    entering.Set();
    const int32_t result = dll.readPushButton(report);
    done.Set();
    dll.libEnd();
    return result;
  }
  return 95;
}

}  // namespace tvx::base::testing
