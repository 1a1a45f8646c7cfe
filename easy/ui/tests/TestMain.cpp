// Test runner of the easy-mode program's windows. The application object is
// each test program's own: a plain one (TestApp.cpp), or the program's
// (ProgramTestApp.cpp) for the tests of the wizard and the program; each
// window test makes its own main window.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
