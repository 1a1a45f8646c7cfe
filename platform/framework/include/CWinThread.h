// Worker threads. Every thread has exactly one owner, the
// std::unique_ptr<CWinThread> that AfxBeginThread returns: the owner may
// resume, suspend, re-prioritise and join the thread, and destroying the
// owner waits for the thread to end. No thread object deletes itself, so an
// owner never waits on a handle that has been freed under it. Joining (Join
// and the destructor) serves the messages other threads send to the joining
// thread meanwhile, so a user-interface thread can join a worker that sends
// to its windows.
#pragma once

#include "CObject.h"

#include <windows.h>

#include <atomic>
#include <memory>

typedef UINT (*AFX_THREADPROC)(LPVOID param);

class CWinThread : public CObject {
public:
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;
  // Waits for the thread to end. A thread that was started suspended and
  // never resumed ends without running its procedure; a thread suspended
  // while running is resumed so that it can finish.
  ~CWinThread() override;

  HANDLE GetHandle() const { return m_handle; }
  DWORD GetThreadId() const { return m_threadId; }

  // The previous suspend count, (DWORD)-1 on failure.
  DWORD ResumeThread();
  DWORD SuspendThread();
  BOOL SetThreadPriority(int priority);
  int GetThreadPriority() const;

  // Waits at most timeoutMs: WAIT_OBJECT_0 when the thread has ended,
  // WAIT_TIMEOUT, or WAIT_FAILED.
  DWORD Join(DWORD timeoutMs = INFINITE) const;
  // The procedure's result once the thread has ended (STILL_ACTIVE before).
  // A procedure left by an exception ends with the exception's export code
  // (ExportErrorCodeForCaughtException) instead of taking the process down.
  BOOL GetExitCode(DWORD& code) const;

private:
  friend std::unique_ptr<CWinThread> AfxBeginThread(AFX_THREADPROC, LPVOID, int, UINT, DWORD,
                                                    LPSECURITY_ATTRIBUTES);
  CWinThread(AFX_THREADPROC proc, LPVOID param) : m_proc(proc), m_param(param) {}
  static unsigned __stdcall Start(void* self);

  AFX_THREADPROC m_proc;
  LPVOID m_param;
  HANDLE m_handle = nullptr;
  DWORD m_threadId = 0;
  // Set while the thread was created suspended and the owner has not yet
  // resumed it; the destructor then cancels the start.
  bool m_awaitingStart = false;
  std::atomic<bool> m_cancelled{false};
};

// Starts procedure(param) on a new thread at the given priority; with
// CREATE_SUSPENDED in createFlags it waits for ResumeThread. Null when the
// system cannot create the thread.
std::unique_ptr<CWinThread> AfxBeginThread(AFX_THREADPROC procedure, LPVOID param,
                                           int priority = THREAD_PRIORITY_NORMAL,
                                           UINT stackSize = 0, DWORD createFlags = 0,
                                           LPSECURITY_ATTRIBUTES security = nullptr);
