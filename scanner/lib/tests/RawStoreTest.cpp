// The raw-data store's files: where they are, and transfers anywhere in a
// large frame's file.
#include <windows.h>

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "DataFolder.h"
#include "RawStore.h"

namespace tvx::scanlib {
namespace {

class RawStoreFiles : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int frame : {3, 12}) {
      std::string path;
      if (RawStorePath(int16_t(frame), &path)) DeleteFileA(path.c_str());
    }
    RemoveDirectoryA((folder_.Home() + "\\Prefs\\Simulation").c_str());
  }
  tvx::base::testing::DataFolder folder_;
};

TEST_F(RawStoreFiles, OneFilePerFrameInTheSimulationFolder) {
  std::string path;
  ASSERT_TRUE(RawStorePath(3, &path));
  EXPECT_EQ(path, folder_.Home() + "\\Prefs\\Simulation\\Simu03.raw");
  ASSERT_TRUE(RawStorePath(12, &path));
  EXPECT_EQ(path, folder_.Home() + "\\Prefs\\Simulation\\Simu12.raw");
  folder_.BlockFolder();
  EXPECT_FALSE(RawStorePath(3, &path)) << "no folder, no store";
  const uint8_t byte = 1;
  EXPECT_EQ(WriteRawStore(&byte, 1, 0, 3), -1);
}

TEST_F(RawStoreFiles, TransfersAnywhereInAWholeFramesFile) {
  // The last strip of a 16-bit whole frame (5328 x 7920 RGB) lies some 250
  // MB into the file, at an offset of no particular alignment.
  const uint64_t rowBytes = 5328ull * 3 * 2;
  const uint64_t offset = rowBytes * 7860;
  std::vector<uint8_t> strip(size_t(rowBytes) * 60);
  std::iota(strip.begin(), strip.end(), uint8_t(7));
  ASSERT_EQ(WriteRawStore(strip.data(), strip.size(), offset, 3), 0);
  std::vector<uint8_t> back(strip.size());
  ASSERT_EQ(ReadRawStore(back.data(), back.size(), offset, 3), 0);
  EXPECT_EQ(back, strip);
  // An earlier strip goes in place without moving the later one.
  std::vector<uint8_t> first(size_t(rowBytes) * 131, 0x5A);
  ASSERT_EQ(WriteRawStore(first.data(), first.size(), 0, 3), 0);
  ASSERT_EQ(ReadRawStore(back.data(), back.size(), offset, 3), 0);
  EXPECT_EQ(back, strip);
  std::string path;
  ASSERT_TRUE(RawStorePath(3, &path));
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow, offset + strip.size());
  // Reading past the end, or a frame never stored, fails.
  EXPECT_EQ(ReadRawStore(back.data(), back.size(), offset + 1, 3), -1);
  EXPECT_EQ(ReadRawStore(back.data(), 16, 0, 12), -1);
}

}  // namespace
}  // namespace tvx::scanlib
