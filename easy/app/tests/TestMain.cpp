// Test runner of the easy-mode program's windows: the program's application object;
// each window test makes its own main window.
#include <gtest/gtest.h>

#include "EasyScanApp.h"

namespace {

// The program's application object, whose start-up the tests do not run.
class CEasyAppTestApp : public CEasyScanApp {};
CEasyAppTestApp theApp;

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
