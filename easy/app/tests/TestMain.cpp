// Test runner of the easy-mode program's windows: one application object;
// each window test makes its own main window.
#include <gtest/gtest.h>

#include "CWinApp.h"

namespace {

class CEasyAppTestApp : public CWinApp {};
CEasyAppTestApp theApp;

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
