// The raw-data store's files: where they are, and transfers anywhere in a
// large frame's file; and the views of data-folder files placed against
// their file offset, which the store and the work files map.
#include <windows.h>

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "DataFolder.h"
#include "MappedView.h"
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

// The byte at a file offset of the pattern the test writes.
uint8_t PatternAt(uint64_t at) { return uint8_t(at * 7 + (at >> 16)); }

TEST(MappedView, ShowsTheBytesAtItsOffsetAndSitsInPhaseWithIt) {
  tvx::base::testing::DataFolder folder;
  const std::string path = folder.Home() + "\\placed.bin";
  constexpr uint64_t kFileBytes = 9ull << 20;
  {
    std::vector<uint8_t> bytes(kFileBytes);
    for (uint64_t at = 0; at < kFileBytes; ++at) bytes[at] = PatternAt(at);
    tvx::base::testing::WriteBytes(path, bytes);
  }
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  struct Case {
    uint64_t start, bytes;
  };
  // At the file's start, one granule in, in the middle of a 2 MB block, and
  // a view running to the file's end.
  const Case cases[] = {{0, 1u << 20}, {64u << 10, 3u << 20}, {(2u << 20) + (192u << 10), 2u << 20},
                        {(6u << 20) + (960u << 10), kFileBytes - (6u << 20) - (960u << 10)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    auto* view = static_cast<uint8_t*>(MapPlacedView(mapping, FILE_MAP_WRITE, c.start, SIZE_T(c.bytes)));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(uintptr_t(view) % kViewPlacementAlignment, c.start % kViewPlacementAlignment);
    size_t wrong = 0;
    for (uint64_t i = 0; i < c.bytes; ++i) wrong += view[i] != PatternAt(c.start + i);
    EXPECT_EQ(wrong, 0u);
    view[0] = uint8_t(~PatternAt(c.start));
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  CloseHandle(file);
  // What the views wrote is in the file, at their offsets.
  const tvx::base::testing::Bytes back = tvx::base::testing::ReadBytes(path);
  ASSERT_EQ(back.size(), kFileBytes);
  for (const Case& c : cases) EXPECT_EQ(back[c.start], uint8_t(~PatternAt(c.start))) << c.start;
  DeleteFileA(path.c_str());
}

}  // namespace
}  // namespace tvx::scanlib
