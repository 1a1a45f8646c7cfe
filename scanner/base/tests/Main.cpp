// The test executable also serves as the second process of the device-lock
// tests: started with "--lock-child=..." it plays the other side and exits.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

namespace tvx::base::testing {
int RunLockChild(int argc, char** argv);
}

int main(int argc, char** argv) {
  // The base library's tests compare what it reads with the film's raw
  // sensor data: the simulated device delivers it uncorrected, at a fixed
  // exposure (the device lock's second process inherits this).
  SetEnvironmentVariableA("QS_SIMULATED_SHADING", "0");
  SetEnvironmentVariableA("QS_SIMULATED_EXPOSURE_TIME", "0");
  if (argc > 1 && std::strncmp(argv[1], "--lock-child=", 13) == 0)
    return tvx::base::testing::RunLockChild(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
