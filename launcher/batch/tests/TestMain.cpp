// Test runner of the batch detail settings: the launcher's application
// object, whose start-up the tests do not run.
#include <gtest/gtest.h>

#include "LauncherApp.h"

namespace {
class CBatchDetailTestApp : public CLauncherApp {};
CBatchDetailTestApp theApp;
}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
