// Test runner of the launcher's batch dialogs: the program's application
// object, whose start-up the tests do not run.
#include <gtest/gtest.h>

#include "LauncherApp.h"

namespace {
class CBatchTestApp : public CLauncherApp {};
CBatchTestApp theApp;
}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
