// Test runner of the main program's windows: the test program's application
// object (the program's own runs only in QS_Varo88_2.exe).
#include <gtest/gtest.h>

#include "CWinApp.h"

namespace {
class CMainWindowTestApp : public CWinApp {};
CMainWindowTestApp theApp;
}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
