// Test runner of the easy-mode windows: the program's one application
// object; each window test makes its own main window.
#include <gtest/gtest.h>

#include "CWinApp.h"

namespace {

class CEasyUiTestApp : public CWinApp {};
CEasyUiTestApp theApp;

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
