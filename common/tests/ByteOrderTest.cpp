/*
 * Writes values in both byte orders, compares the bytes with hand-written ones and reads them back
 * through ByteReader, up to and past the end of the input.
 */
#include "ByteOrder.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteOrder, WritesEachOrderByteForByte) {
  std::vector<uint8_t> out;
  tvx::ByteWriter w(out);
  w.LE16(0x1234);
  w.LE32(0x89ABCDEF);
  w.BE16(0x1234);
  w.BE32(0x89ABCDEF);
  const std::vector<uint8_t> expected = {0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89,
                                         0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(out, expected);

  tvx::ByteReader r(out.data(), out.size());
  EXPECT_EQ(r.LE16(), 0x1234);
  EXPECT_EQ(r.LE32(), 0x89ABCDEFu);
  EXPECT_EQ(r.BE16(), 0x1234);
  EXPECT_EQ(r.BE32(), 0x89ABCDEFu);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteOrder, DoublesAreTheirBitPatternLeastSignificantByteFirst) {
  std::vector<uint8_t> out;
  tvx::ByteWriter w(out);
  w.LEDouble(1.0);  // 0x3FF0000000000000
  w.LE64(0x0102030405060708ull);
  const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(out, expected);
  tvx::ByteReader r(out.data(), out.size());
  EXPECT_EQ(r.LEDouble(), 1.0);
  EXPECT_EQ(r.LE64(), 0x0102030405060708ull);
  // The two reads above used up all 16 bytes, 8 each, so this one yields 0.0 and turns ok() false.
  EXPECT_EQ(r.LEDouble(), 0.0);  // past the end
  EXPECT_FALSE(r.ok());
}

TEST(ByteOrder, ThreeByteBigEndianLength) {
  uint8_t b[3];
  tvx::StoreBE24(b, 0x0A0B0C);
  EXPECT_EQ(b[0], 0x0A);
  EXPECT_EQ(b[2], 0x0C);
  EXPECT_EQ(tvx::LoadBE24(b), 0x0A0B0Cu);
}

TEST(ByteOrder, ShortInputFailsAndStaysFailed) {
  const uint8_t data[3] = {1, 2, 3};
  tvx::ByteReader r(data, sizeof data);
  EXPECT_EQ(r.LE16(), 0x0201);
  // LE16 took two of the three bytes. The four-byte read gives 0, not a value built from the byte
  // that is left.
  EXPECT_EQ(r.LE32(), 0u);  // only one byte left
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.U8(), 0);  // a failed reader reads nothing more
  uint8_t out[2] = {9, 9};
  // The 9s show that Bytes on a failed reader overwrites the destination with zero instead of
  // leaving it alone.
  r.Bytes(out, 2);
  EXPECT_EQ(out[0], 0);
}

}  // namespace
