// Test runner of the launcher's palettes: the program's one application
// object.
#include <gtest/gtest.h>

#include "CWinApp.h"

namespace {

class CLauncherPalettesTestApp : public CWinApp {};
CLauncherPalettesTestApp theApp;

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
