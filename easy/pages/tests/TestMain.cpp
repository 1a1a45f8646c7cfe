// Test runner of the easy-mode scanning pages and progress windows: the
// program's one application object; each test makes its own main window.
#include <gtest/gtest.h>

#include "CWinApp.h"

namespace {

class CEasyPagesTestApp : public CWinApp {};
CEasyPagesTestApp theApp;

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
