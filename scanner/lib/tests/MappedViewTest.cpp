// Views placed against their file offset: each shows its own bytes of the
// file, written and read through it, and sits where the system can map a
// large block of the file at once.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataFolder.h"
#include "MappedView.h"

namespace tvx::scanlib {
namespace {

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
