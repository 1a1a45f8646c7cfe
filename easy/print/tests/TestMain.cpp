// Test runner of the easy-mode printing: the program's one application
// object.
#include <gtest/gtest.h>

#include "CWinApp.h"

namespace {

class CEasyPrintTestApp : public CWinApp {};
CEasyPrintTestApp theApp;

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
