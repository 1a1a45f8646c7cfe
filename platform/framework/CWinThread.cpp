#include "CWinThread.h"

#include "Exceptions.h"
#include "MessagePump.h"

#include <process.h>

unsigned __stdcall CWinThread::Start(void* self) {
  CWinThread* thread = static_cast<CWinThread*>(self);
  if (thread->m_cancelled.load()) return 0;
  // Nothing may unwind out of a thread: that would end the whole process.
  try {
    return thread->m_proc(thread->m_param);
  } catch (...) {
    return unsigned(ExportErrorCodeForCaughtException());
  }
}

std::unique_ptr<CWinThread> AfxBeginThread(AFX_THREADPROC procedure, LPVOID param, int priority,
                                           UINT stackSize, DWORD createFlags,
                                           LPSECURITY_ATTRIBUTES security) {
  if (!procedure) return nullptr;
  std::unique_ptr<CWinThread> thread(new CWinThread(procedure, param));
  // Always created suspended, so that the priority is in place before the
  // procedure runs its first instruction.
  unsigned id = 0;
  uintptr_t handle = _beginthreadex(security, stackSize, &CWinThread::Start, thread.get(),
                                    CREATE_SUSPENDED | (createFlags & STACK_SIZE_PARAM_IS_A_RESERVATION),
                                    &id);
  if (!handle) return nullptr;
  thread->m_handle = reinterpret_cast<HANDLE>(handle);
  thread->m_threadId = id;
  thread->m_awaitingStart = true;
  ::SetThreadPriority(thread->m_handle, priority);
  if (!(createFlags & CREATE_SUSPENDED)) thread->ResumeThread();
  return thread;
}

CWinThread::~CWinThread() {
  if (!m_handle) return;
  // A procedure that destroys its own owner cannot wait for itself.
  if (GetCurrentThreadId() == m_threadId) {
    CloseHandle(m_handle);
    return;
  }
  if (m_awaitingStart) m_cancelled.store(true);
  // Resume until the thread actually runs, whatever number of suspensions
  // it carries, then wait for its end.
  for (;;) {
    DWORD previous = ::ResumeThread(m_handle);
    if (previous == DWORD(-1) || previous <= 1) break;
  }
  AfxWaitServingSentMessages(m_handle, INFINITE);
  CloseHandle(m_handle);
}

DWORD CWinThread::ResumeThread() {
  DWORD previous = ::ResumeThread(m_handle);
  if (previous != DWORD(-1) && previous <= 1) m_awaitingStart = false;
  return previous;
}

DWORD CWinThread::SuspendThread() { return ::SuspendThread(m_handle); }

BOOL CWinThread::SetThreadPriority(int priority) { return ::SetThreadPriority(m_handle, priority); }

int CWinThread::GetThreadPriority() const { return ::GetThreadPriority(m_handle); }

DWORD CWinThread::Join(DWORD timeoutMs) const { return AfxWaitServingSentMessages(m_handle, timeoutMs); }

BOOL CWinThread::GetExitCode(DWORD& code) const { return GetExitCodeThread(m_handle, &code); }
