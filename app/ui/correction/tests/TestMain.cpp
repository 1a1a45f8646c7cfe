// Test runner of the correction page: the program's one application object.
#include <gtest/gtest.h>

#include "CWinApp.h"

namespace {

class CCorrectionTestApp : public CWinApp {};
CCorrectionTestApp theApp;

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
