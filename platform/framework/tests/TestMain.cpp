// Test runner. Started with --hold-semaphore NAME READY-EVENT RELEASE-EVENT
// it is instead the second process of the named-semaphore test: it takes the
// semaphore, signals READY, waits for RELEASE and lets the semaphore go.
#include "Framework.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

// The test program's one application object; without string 57344 its
// title is the program file's base name.
static CTestApp theApp;

CTestApp& TestApp() { return theApp; }

namespace {

int HoldSemaphore(const char* name, const char* readyName, const char* releaseName) {
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, readyName);
  HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, releaseName);
  if (!ready || !release) return 2;
  try {
    CSemaphore semaphore(1, 1, name);
    CSingleLock lock(&semaphore);
    if (!lock.Lock(5000)) return 3;
    SetEvent(ready);
    if (WaitForSingleObject(release, 30000) != WAIT_OBJECT_0) return 4;
  } catch (...) {
    return 5;
  }
  CloseHandle(ready);
  CloseHandle(release);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], kHoldSemaphoreSwitch) == 0) {
    return HoldSemaphore(argv[2], argv[3], argv[4]);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
