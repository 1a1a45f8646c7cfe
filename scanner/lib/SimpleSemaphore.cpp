#include "SimpleSemaphore.h"

namespace tvx::scanlib {
namespace {

constexpr LONG kMaximumCount = 65535;

}  // namespace

CSimpleSemaphore::CSimpleSemaphore(LONG initialCount)
    : handle_(CreateSemaphoreA(nullptr, initialCount, kMaximumCount, nullptr)) {}

CSimpleSemaphore::~CSimpleSemaphore() {
  if (handle_) CloseHandle(handle_);
}

void CSimpleSemaphore::Release() {
  if (handle_) ReleaseSemaphore(handle_, 1, nullptr);
}

int32_t CSimpleSemaphore::Wait(DWORD milliseconds) {
  if (!handle_) return -1;
  return WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0 ? 0 : -1;
}

CSimpleSemaphore& ActionLock() {
  static CSimpleSemaphore lock(1);
  return lock;
}

CSimpleSemaphore& ProgressLock() {
  static CSimpleSemaphore lock(1);
  return lock;
}

CSimpleSemaphore& WorkerListLock() {
  static CSimpleSemaphore lock(1);
  return lock;
}

}  // namespace tvx::scanlib
