// The library as a program holds it: loaded by file name, HomePath pointed
// at a fresh folder, the simulated scanner behind the real base library.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "DataFolder.h"
#include "ScannerLibraryDll.h"
#include "TestHost.h"

namespace tvx::scanlib::testing {

class ScannerLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    UseSimulatedDevices();
    ASSERT_TRUE(lib_.Load());
  }
  void TearDown() override {
    // Whatever a failed test left open is closed, so that the next test
    // starts from an unloaded library.
    for (int32_t index = 0; index < 8; ++index) lib_.deleteScanner(index);
    lib_.libEnd();
    DeleteFileA(PrefsFile().c_str());
    EXPECT_EQ(TestHost::Live(), 0u) << "the program's memory comes back";
  }
  // Starts the library and opens scanner 0.
  void Open() {
    ASSERT_EQ(lib_.libInit(), 0);
    ASSERT_EQ(lib_.totalScanner(), 1);
    ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
  }
  std::string PrefsFile() const { return folder_.Home() + "\\Prefs\\QS_Varo88_2.dat"; }

  tvx::base::testing::DataFolder folder_;
  ScannerLibraryDll lib_;
};

}  // namespace tvx::scanlib::testing
