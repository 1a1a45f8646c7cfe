#include "CWinThread.h"
#include "Exceptions.h"
#include "SyncObjects.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Holder {
  CCriticalSection* section;
  HANDLE held;
  HANDLE release;
};

UINT HoldSection(LPVOID param) {
  Holder* holder = static_cast<Holder*>(param);
  CSingleLock lock(holder->section, TRUE);
  SetEvent(holder->held);
  WaitForSingleObject(holder->release, INFINITE);
  return 0;
}

TEST(CCriticalSection, TimedLockFailsWhileAnotherThreadHoldsIt) {
  CCriticalSection section;
  Holder holder{&section, CreateEventA(nullptr, TRUE, FALSE, nullptr),
                CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  std::unique_ptr<CWinThread> thread = AfxBeginThread(HoldSection, &holder);
  ASSERT_NE(nullptr, thread);
  WaitForSingleObject(holder.held, INFINITE);
  {
    CSingleLock lock(&section);
    DWORD start = GetTickCount();
    EXPECT_FALSE(lock.Lock(100));
    EXPECT_GE(GetTickCount() - start, 90u);
    EXPECT_FALSE(lock.IsLocked());
  }
  SetEvent(holder.release);
  {
    CSingleLock lock(&section);
    EXPECT_TRUE(lock.Lock(5000));
    // The owning thread may take it again.
    CSingleLock again(&section);
    EXPECT_TRUE(again.Lock(0));
  }
  thread.reset();
  CloseHandle(holder.held);
  CloseHandle(holder.release);
}

TEST(CSemaphore, CountsLimitTheHolders) {
  CSemaphore semaphore(2, 2);
  CSingleLock first(&semaphore), second(&semaphore), third(&semaphore);
  EXPECT_TRUE(first.Lock(0));
  EXPECT_TRUE(second.Lock(0));
  EXPECT_FALSE(third.Lock(0));
  EXPECT_TRUE(first.Unlock());
  EXPECT_TRUE(third.Lock(0));
}

TEST(CSemaphore, CreationFailureRaisesTheResourceException) {
  CString name;
  name.Format("fwtest mutex %lu", GetCurrentProcessId());
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  ASSERT_NE(nullptr, mutex);
  // The name belongs to an object of another kind.
  EXPECT_THROW(CSemaphore(1, 1, name), CResourceException);
  // Counts the system refuses.
  EXPECT_THROW(CSemaphore(2, 1), CResourceException);
  CloseHandle(mutex);
}

// Starts this test executable as the second process that holds the semaphore.
class SecondProcess {
public:
  SecondProcess(const char* semaphoreName, const char* readyName, const char* releaseName) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    CString commandLine;
    commandLine.Format("\"%s\" %s \"%s\" \"%s\" \"%s\"", self, kHoldSemaphoreSwitch, semaphoreName,
                       readyName, releaseName);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    m_started = CreateProcessA(nullptr, commandLine.GetBuffer(0), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &m_process) != FALSE;
    if (m_started) CloseHandle(m_process.hThread);
  }
  ~SecondProcess() {
    if (m_started) {
      WaitForSingleObject(m_process.hProcess, 30000);
      CloseHandle(m_process.hProcess);
    }
  }
  bool Started() const { return m_started; }
  DWORD WaitForExit() {
    DWORD code = DWORD(-1);
    WaitForSingleObject(m_process.hProcess, 30000);
    GetExitCodeProcess(m_process.hProcess, &code);
    return code;
  }

private:
  PROCESS_INFORMATION m_process = {};
  bool m_started = false;
};

TEST(CSemaphore, NamedSemaphoreHeldByAnotherProcessRefusesA200msWait) {
  DWORD pid = GetCurrentProcessId();
  CString name, readyName, releaseName;
  name.Format("fwtest single instance %lu", pid);
  readyName.Format("fwtest ready %lu", pid);
  releaseName.Format("fwtest release %lu", pid);
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, readyName);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, releaseName);

  SecondProcess holder(name, readyName, releaseName);
  ASSERT_TRUE(holder.Started());
  ASSERT_EQ(DWORD(WAIT_OBJECT_0), WaitForSingleObject(ready, 30000));

  {
    CSemaphore semaphore(1, 1, name);
    CSingleLock lock(&semaphore);
    DWORD start = GetTickCount();
    EXPECT_FALSE(lock.Lock(200));
    EXPECT_GE(GetTickCount() - start, 180u);
  }

  SetEvent(release);
  EXPECT_EQ(0u, holder.WaitForExit());

  CSemaphore semaphore(1, 1, name);
  CSingleLock lock(&semaphore);
  EXPECT_TRUE(lock.Lock(200));
  CloseHandle(ready);
  CloseHandle(release);
}

}  // namespace
