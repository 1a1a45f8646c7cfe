#include "ScopeGuards.h"

CMinimumDelay::CMinimumDelay(DWORD milliseconds)
    : m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)) {}

void CMinimumDelay::Wait() {
  using namespace std::chrono;
  // Sleep may end a little early; sleep again until the time has passed.
  for (;;) {
    const auto left = ceil<milliseconds>(m_end - steady_clock::now()).count();
    if (left <= 0) return;
    Sleep(DWORD(left));
  }
}

CScopedLock::CScopedLock(CSyncObject* object, DWORD timeoutMs) : m_lock(object) { m_lock.Lock(timeoutMs); }
