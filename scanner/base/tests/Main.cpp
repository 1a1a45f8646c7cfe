// The test executable also serves as the second process of the device-lock
// tests: started with "--lock-child=..." it plays the other side and exits.
#include <gtest/gtest.h>

#include <cstring>

namespace tvx::base::testing {
int RunLockChild(int argc, char** argv);
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strncmp(argv[1], "--lock-child=", 13) == 0)
    return tvx::base::testing::RunLockChild(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
