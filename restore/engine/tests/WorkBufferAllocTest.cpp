// WorkBufferAlloc: aligned blocks carved from a caller's work area.
#include <gtest/gtest.h>

#include "WorkBufferAlloc.h"

namespace {

// One call on a fresh cursor and the outcome it must have; `skipped` is compared only in rows that
// expect a grant.
struct Request {
  const char* name;
  int offset;      // cursor bytes past a 32-byte boundary
  int32_t remaining;
  int32_t size;
  int32_t alignment;
  bool granted;
  int skipped;     // bytes skipped for the alignment when granted
};

TEST(WorkBufferAlloc, GrantsOnlyWhenStrictlyMoreBytesRemain) {
  // With offset 5 and alignment 32 the skip is 27, which leaves 13 of 40 bytes: a size of 12 is
  // granted and 13 is refused. With 20 remaining, the skip alone is too long, so even size 0
  // fails.
  const Request requests[] = {
      {"exactly the remaining size", 0, 100, 100, 32, false, 0},
      {"one byte less", 0, 100, 99, 32, true, 0},
      {"skip then fit", 5, 40, 12, 32, true, 27},
      {"skip then one too many", 5, 40, 13, 32, false, 0},
      {"no alignment", 5, 40, 30, 0, true, 0},
      {"negative alignment: none", 5, 40, 30, -8, true, 0},
      {"skip eats everything", 5, 20, 0, 32, false, 0},
      {"negative size", 0, 100, -4, 32, false, 0},
  };
  alignas(32) static uint8_t area[256];
  for (const Request& r : requests) {
    // Adding 32 keeps the area's alignment, so `offset` alone decides the skip.
    uint8_t* const start = area + 32 + r.offset;
    uint8_t* cursor = start;
    int32_t remaining = r.remaining;
    void* block = WorkBufferAlloc(&cursor, &remaining, r.size, r.alignment);
    if (r.granted) {
      EXPECT_EQ(block, start + r.skipped) << r.name;
      EXPECT_EQ(cursor, start + r.skipped + r.size) << r.name;
      EXPECT_EQ(remaining, r.remaining - r.skipped - r.size) << r.name;
    } else {
      // Refused: cursor and count as before, the skip not kept.
      EXPECT_EQ(block, nullptr) << r.name;
      EXPECT_EQ(cursor, start) << r.name;
      EXPECT_EQ(remaining, r.remaining) << r.name;
    }
  }
}

// From offset 3, a skip of 29 puts the first block at 32 to 71; from 72, a skip of 24 puts the
// second at 96 to 135, leaving 264 bytes.
TEST(WorkBufferAlloc, CarvesSuccessiveAlignedBlocks) {
  alignas(32) static uint8_t area[400];
  uint8_t* cursor = area + 3;
  int32_t remaining = 397;
  void* a = WorkBufferAlloc(&cursor, &remaining, 40, 32);
  void* b = WorkBufferAlloc(&cursor, &remaining, 40, 32);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a, area + 32);
  EXPECT_EQ(b, area + 96);
  EXPECT_EQ(remaining, 397 - 29 - 40 - 24 - 40);
}

}  // namespace
