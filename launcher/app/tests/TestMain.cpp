// Test runner of the launcher's windows: the program's application object,
// whose start-up the tests do not run.
#include <gtest/gtest.h>

#include "LauncherApp.h"

namespace {
class CLauncherTestApp : public CLauncherApp {};
CLauncherTestApp theApp;
}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
