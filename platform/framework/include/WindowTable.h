// A table from windows to records of the caller's, shared by the threads of
// a process: look-ups under a shared slim lock, changes under an exclusive
// one. It holds what a window property would, without the round trip to
// the window server that reading a property costs under Wine, far too slow
// for a look-up per message.
#pragma once

#include <windows.h>

#include <unordered_map>

template <typename Record>
class CWindowTable {
public:
  void Set(HWND window, const Record& record) {
    AcquireSRWLockExclusive(&m_lock);
    m_records[window] = record;
    ReleaseSRWLockExclusive(&m_lock);
  }
  void Erase(HWND window) {
    AcquireSRWLockExclusive(&m_lock);
    m_records.erase(window);
    ReleaseSRWLockExclusive(&m_lock);
  }
  // False, and the record untouched, when the window has none.
  bool Find(HWND window, Record& record) {
    AcquireSRWLockShared(&m_lock);
    auto it = m_records.find(window);
    const bool found = it != m_records.end();
    if (found) record = it->second;
    ReleaseSRWLockShared(&m_lock);
    return found;
  }

private:
  SRWLOCK m_lock = SRWLOCK_INIT;
  std::unordered_map<HWND, Record> m_records;
};
