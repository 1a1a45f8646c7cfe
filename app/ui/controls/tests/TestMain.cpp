// Test runner of the custom controls: the test program's one application
// object (no main window: the controls fall back to their own font face).
#include <gtest/gtest.h>

#include "CWinApp.h"

namespace {

class CControlsTestApp : public CWinApp {};
CControlsTestApp theApp;

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
