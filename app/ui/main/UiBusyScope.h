// Scope object over the main window's user-interface-idle flag: 0 while the
// scope runs, which the timer's holder round, the session's waits and the
// tests read as "busy".
//
// The way out is the caller's choice. A procedure (a scan, a device
// action's progress dialog) ends with the window idle on every way out, so
// an early return or a failure cannot leave it busy for good. A settings
// dialog (Preferences, the Master Setup menu) puts back what was there, so
// that opening one while a procedure holds the window does not free it.
#pragma once

#include <cstdint>

class CUiBusyScope {
public:
  enum class Exit { kIdle, kRestore };

  CUiBusyScope(int32_t& idle, Exit exit) : m_idle(idle), m_after(exit == Exit::kIdle ? 1 : idle) { m_idle = 0; }
  ~CUiBusyScope() { m_idle = m_after; }
  CUiBusyScope(const CUiBusyScope&) = delete;
  CUiBusyScope& operator=(const CUiBusyScope&) = delete;

private:
  int32_t& m_idle;
  int32_t m_after;
};
