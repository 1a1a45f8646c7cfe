/*
 * Gives critical sections and semaphores the same Lock and Unlock calls, with a time-out in
 * milliseconds, and lets CSingleLock hold either for a scope through CSyncObject.
 */
#include "SyncObjects.h"

#include "Exceptions.h"

CCriticalSection::CCriticalSection() { InitializeCriticalSection(&m_section); }

CCriticalSection::~CCriticalSection() { DeleteCriticalSection(&m_section); }

BOOL CCriticalSection::Lock(DWORD timeoutMs) {
  if (timeoutMs == INFINITE) {
    EnterCriticalSection(&m_section);
    return TRUE;
  }
  // A critical section has no timed wait: poll it until the time runs out.
  DWORD start = GetTickCount();
  for (;;) {
    if (TryEnterCriticalSection(&m_section)) return TRUE;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms. A time-out of 0 still tries once.
    if (GetTickCount() - start >= timeoutMs) return FALSE;
    Sleep(1);
  }
}

BOOL CCriticalSection::Unlock() {
  LeaveCriticalSection(&m_section);
  return TRUE;
}

CSemaphore::CSemaphore(LONG initialCount, LONG maximumCount, const char* name,
                       LPSECURITY_ATTRIBUTES security)
    : m_handle(CreateSemaphoreA(security, initialCount, maximumCount, name)) {
  // Throwing here means the destructor never runs with a null handle.
  if (!m_handle) AfxThrowResourceException();
}

CSemaphore::~CSemaphore() { CloseHandle(m_handle); }

BOOL CSemaphore::Lock(DWORD timeoutMs) {
  return WaitForSingleObject(m_handle, timeoutMs) == WAIT_OBJECT_0 ? TRUE : FALSE;
}

BOOL CSemaphore::Unlock(LONG count, LONG* previousCount) {
  return ReleaseSemaphore(m_handle, count, previousCount);
}

CSingleLock::CSingleLock(CSyncObject* object, BOOL initialLock) : m_object(object) {
  if (initialLock) Lock();
}

CSingleLock::~CSingleLock() { Unlock(); }

BOOL CSingleLock::Lock(DWORD timeoutMs) {
  if (!m_object) return FALSE;
  // A repeated Lock does not take the object again, so a single Unlock balances it.
  if (!m_locked) m_locked = m_object->Lock(timeoutMs) != FALSE;
  return m_locked ? TRUE : FALSE;
}

BOOL CSingleLock::Unlock() {
  if (!m_locked) return FALSE;
  // Cleared before the release, so the destructor does not release a second time after an explicit
  // Unlock.
  m_locked = false;
  return m_object->Unlock();
}
