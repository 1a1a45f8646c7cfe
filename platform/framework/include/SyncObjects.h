// Synchronisation objects and the single lock that holds one of them for a
// block of code, with a time-out.
#pragma once

#include "CObject.h"

#include <windows.h>

class CSyncObject : public CObject {
public:
  CSyncObject() = default;
  CSyncObject(const CSyncObject&) = delete;
  CSyncObject& operator=(const CSyncObject&) = delete;
  // TRUE when the object was taken within timeoutMs.
  virtual BOOL Lock(DWORD timeoutMs = INFINITE) = 0;
  virtual BOOL Unlock() = 0;
};

// A critical section of this process; the owning thread may take it again.
// A finite time-out is honoured (the section is polled until it runs out).
class CCriticalSection : public CSyncObject {
public:
  CCriticalSection();
  ~CCriticalSection() override;
  BOOL Lock(DWORD timeoutMs = INFINITE) override;
  BOOL Unlock() override;

private:
  CRITICAL_SECTION m_section;
};

// A counting semaphore, named when a name is given: every process that opens
// the same name shares it (the programs' single-instance check). Raises
// CResourceException when the system cannot create or open it, for example
// when the name belongs to an object of another kind.
class CSemaphore : public CSyncObject {
public:
  CSemaphore(LONG initialCount = 1, LONG maximumCount = 1, const char* name = nullptr,
             LPSECURITY_ATTRIBUTES security = nullptr);
  ~CSemaphore() override;
  BOOL Lock(DWORD timeoutMs = INFINITE) override;
  BOOL Unlock() override { return Unlock(1); }
  BOOL Unlock(LONG count, LONG* previousCount = nullptr);
  HANDLE GetHandle() const { return m_handle; }

private:
  HANDLE m_handle;
};

// Holds one synchronisation object; the destructor releases it when held.
class CSingleLock {
public:
  explicit CSingleLock(CSyncObject* object, BOOL initialLock = FALSE);
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;
  ~CSingleLock();

  // TRUE when held (also when already held by this lock).
  BOOL Lock(DWORD timeoutMs = INFINITE);
  BOOL Unlock();
  BOOL IsLocked() const { return m_locked ? TRUE : FALSE; }

private:
  CSyncObject* m_object;
  bool m_locked = false;
};
