#include "CWinThread.h"
#include "Exceptions.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// Number of threads of this process, as the system lists them.
int ThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

struct Gate {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> runs{0};
  ~Gate() { CloseHandle(event); }
};

UINT WaitAtGate(LPVOID param) {
  Gate* gate = static_cast<Gate*>(param);
  ++gate->runs;
  WaitForSingleObject(gate->event, INFINITE);
  return 7;
}

UINT CountRun(LPVOID param) {
  ++static_cast<Gate*>(param)->runs;
  return 0;
}

TEST(CWinThread, JoinWaitsWithATimeOut) {
  Gate gate;
  std::unique_ptr<CWinThread> thread = AfxBeginThread(WaitAtGate, &gate);
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ(DWORD(WAIT_TIMEOUT), thread->Join(50));
  DWORD code = 0;
  ASSERT_TRUE(thread->GetExitCode(code));
  EXPECT_EQ(DWORD(STILL_ACTIVE), code);

  SetEvent(gate.event);
  EXPECT_EQ(DWORD(WAIT_OBJECT_0), thread->Join(5000));
  ASSERT_TRUE(thread->GetExitCode(code));
  EXPECT_EQ(7u, code);
  EXPECT_NE(nullptr, thread->GetHandle());
}

TEST(CWinThread, PriorityIsSetBeforeTheThreadRunsAndCanChange) {
  Gate gate;
  std::unique_ptr<CWinThread> thread =
      AfxBeginThread(WaitAtGate, &gate, THREAD_PRIORITY_BELOW_NORMAL);
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, thread->GetThreadPriority());
  EXPECT_TRUE(thread->SetThreadPriority(THREAD_PRIORITY_LOWEST));
  EXPECT_EQ(THREAD_PRIORITY_LOWEST, thread->GetThreadPriority());
  SetEvent(gate.event);
}

TEST(CWinThread, SuspendedThreadRunsOnlyWhenResumed) {
  Gate gate;
  std::unique_ptr<CWinThread> thread =
      AfxBeginThread(CountRun, &gate, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ(DWORD(WAIT_TIMEOUT), thread->Join(100));
  EXPECT_EQ(0, gate.runs.load());
  EXPECT_EQ(1u, thread->ResumeThread());
  EXPECT_EQ(DWORD(WAIT_OBJECT_0), thread->Join(5000));
  EXPECT_EQ(1, gate.runs.load());
}

TEST(CWinThread, OwnerEndsEveryThreadAndLeaksNone) {
  const int before = ThreadCount();
  ASSERT_GT(before, 0);
  Gate finished, neverStarted, running;
  {
    std::vector<std::unique_ptr<CWinThread>> threads;
    threads.push_back(AfxBeginThread(CountRun, &finished));
    threads.push_back(
        AfxBeginThread(CountRun, &neverStarted, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    threads.push_back(AfxBeginThread(WaitAtGate, &running));
    for (const auto& thread : threads) ASSERT_NE(nullptr, thread);
    threads[0]->Join();
    // Suspended in the middle of its work: destroying the owner lets it finish.
    while (running.runs.load() == 0) Sleep(1);
    threads[2]->SuspendThread();
    SetEvent(running.event);
    EXPECT_EQ(before + 2, ThreadCount());
  }
  // The system may list an ended thread for a moment after its end was
  // signalled; a leaked thread stays listed.
  int after = ThreadCount();
  for (int i = 0; i < 100 && after != before; ++i) {
    Sleep(10);
    after = ThreadCount();
  }
  EXPECT_EQ(before, after);
  EXPECT_EQ(1, finished.runs.load());
  EXPECT_EQ(0, neverStarted.runs.load());  // cancelled before it began
  EXPECT_EQ(1, running.runs.load());
}

UINT ThrowOutOfMemory(LPVOID) { AfxThrowMemoryException(); }

TEST(CWinThread, ExceptionLeavingTheProcedureBecomesTheExitCode) {
  std::unique_ptr<CWinThread> thread = AfxBeginThread(ThrowOutOfMemory, nullptr);
  ASSERT_NE(nullptr, thread);
  ASSERT_EQ(DWORD(WAIT_OBJECT_0), thread->Join(5000));
  DWORD code = 0;
  ASSERT_TRUE(thread->GetExitCode(code));
  EXPECT_EQ(-10000, LONG(code));
}

}  // namespace
