// The test programs' start. The program of the device-lock tests also
// serves as their second process: started with "--lock-child=..." it plays
// the other side and exits.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#ifdef TVX_BASE_LOCK_CHILD
namespace tvx::base::testing {
int RunLockChild(int argc, char** argv);
}
#endif

int main(int argc, char** argv) {
  // The base library's tests compare what it reads with the film's raw
  // sensor data: the simulated device delivers it uncorrected, at a fixed
  // exposure (the device lock's second process inherits this).
  SetEnvironmentVariableA("QS_SIMULATED_SHADING", "0");
  SetEnvironmentVariableA("QS_SIMULATED_EXPOSURE_TIME", "0");
#ifdef TVX_BASE_LOCK_CHILD
  if (argc > 1 && std::strncmp(argv[1], "--lock-child=", 13) == 0)
    return tvx::base::testing::RunLockChild(argc, argv);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
