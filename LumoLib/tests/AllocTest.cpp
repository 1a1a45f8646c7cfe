// Aligned allocation helpers.
#include <cstdint>
#include <cstring>
#include <limits>

#include "LumoAlloc.h"
#include "LumoTestSupport.h"

namespace {

// Drives the Lumo allocators through their public calls, checking returned addresses modulo 32 and
// against each other, then filling the full requested size before the matching free. The tests
// share no state; zero sizes, a null free and sizes near the top of size_t cover the edges.
uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(Alloc, BlocksAre32ByteAlignedWithTheDistanceBelow) {
  for (size_t size : {0, 1, 3, 31, 32, 33, 1000, 4096}) {
    void* block = LumoMalloc(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Address(block) % 32, 0u) << size;
    const int distance = static_cast<uint8_t*>(block)[-1];
    EXPECT_GE(distance, 1);
    EXPECT_LE(distance, 32);
    std::memset(block, 0xAB, size);  // the whole size is usable
    LumoFree(block);
  }
  LumoFree(nullptr);
}

TEST(Alloc, CallocZeroesAndRefusesOverflow) {
  auto* block = static_cast<uint8_t*>(LumoCalloc(10, 7));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 70; ++i) EXPECT_EQ(block[i], 0);
  LumoFree(block);
  EXPECT_EQ(LumoCalloc(std::numeric_limits<size_t>::max() / 2, 4), nullptr);
  // Only 8 more bytes fit before size_t wraps, fewer than the distance of up to 32 tested above,
  // so adding alignment room without a check would turn this into a tiny request.
  EXPECT_EQ(LumoMalloc(std::numeric_limits<size_t>::max() - 8), nullptr);
}

TEST(Alloc, TwoDimensionalRowsFollowEachOther) {
  void** rows = LumoAlloc2D(3, 48);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(Address(rows[0]) % 32, 0u);
  EXPECT_EQ(Address(rows[1]), Address(rows[0]) + 48);
  EXPECT_EQ(Address(rows[2]), Address(rows[0]) + 96);
  std::memset(rows[0], 1, 3 * 48);
  LumoFree2D(rows);
  LumoFree2D(LumoAlloc2D(0, 16));  // nothing may leak for an empty array
}

// Row j of plane 0 is followed by row j of plane 1, so planes[1][2] lies (2 * 2 + 1) * 16 = 80
// bytes above the base.
TEST(Alloc, ThreeDimensionalRowsOfAllPlanesInterleave) {
  void*** planes = LumoAlloc3D(2, 3, 16);
  ASSERT_NE(planes, nullptr);
  const uintptr_t base = Address(planes[0][0]);
  EXPECT_EQ(Address(planes[1][0]), base + 16);
  EXPECT_EQ(Address(planes[0][1]), base + 32);
  for (size_t i = 0; i < 2; ++i) {
    for (size_t j = 0; j < 3; ++j) EXPECT_EQ(Address(planes[i][j]), base + (j * 2 + i) * 16);
  }
  std::memset(planes[0][0], 1, 2 * 3 * 16);
  LumoFree3D(planes);
  LumoFree3D(LumoAlloc3D(0, 3, 16));
  LumoFree3D(LumoAlloc3D(2, 0, 16));
}

}  // namespace
