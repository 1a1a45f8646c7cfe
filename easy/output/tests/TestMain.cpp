// Test runner of the easy-mode output pieces: the program's one
// application object.
#include <gtest/gtest.h>

#include "CWinApp.h"

namespace {

class CEasyOutputTestApp : public CWinApp {};
CEasyOutputTestApp theApp;

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
