/*
 * Checks that scrambling and unscrambling, both done in place, undo each other, and pins the
 * scrambled bytes themselves. Each test keeps a plain copy to compare with, and no reset is made
 * between scrambling a buffer and unscrambling it.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "BlobScrambler.h"

namespace {

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(BlobScrambler, RoundTripsEvenBuffersAndChangesThem) {
  morv::ResetBlobScrambler();
  for (size_t n : {2u, 4u, 100u, 3708u, 9000u}) {
    const std::vector<uint8_t> plain = RandomBytes(n, static_cast<uint32_t>(n));
    std::vector<uint8_t> data = plain;
    morv::ScrambleBlob(data.data(), data.size());
    // The 2 and 4 byte buffers are checked for the round trip only.
    if (n >= 100) {
      EXPECT_NE(data, plain) << n;
    }
    morv::UnscrambleBlob(data.data(), data.size());
    EXPECT_EQ(data, plain) << n;
  }
}

TEST(BlobScrambler, LeavesOddAndTinyBuffersAlone) {
  for (size_t n : {1u, 3u, 101u}) {
    const std::vector<uint8_t> plain = RandomBytes(n, 9);
    std::vector<uint8_t> data = plain;
    morv::ScrambleBlob(data.data(), data.size());
    EXPECT_EQ(data, plain);
    morv::UnscrambleBlob(data.data(), data.size());
    EXPECT_EQ(data, plain);
  }
}

// The processing pass reads only the fixed part of a scrambled statistics
// image at first.
TEST(BlobScrambler, UnscramblingAnEvenPrefixRestoresThePrefix) {
  const std::vector<uint8_t> plain = RandomBytes(8000, 3);
  std::vector<uint8_t> data = plain;
  morv::ScrambleBlob(data.data(), data.size());
  // Works only while the first 3708 bytes can be restored without the bytes after them.
  morv::UnscrambleBlob(data.data(), 3708);
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 3708, data.begin()));
}

// Statistics images kept from earlier scans were scrambled this way: the
// scrambled bytes of a fixed buffer never change.
TEST(BlobScrambler, ScrambledBytesStayThoseOfKeptImages) {
  morv::ResetBlobScrambler();
  std::vector<uint8_t> data(9000);
  // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 11, byte 251 is
  // 9299 mod 256 = 83.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + i / 251 + 11);
  const std::vector<uint8_t> plain = data;
  morv::ScrambleBlob(data.data(), data.size());
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 8),
            (std::vector<uint8_t>{71, 72, 30, 60, 7, 113, 208, 103}));
  // The hash covers all 9000 bytes, the comparison above just the first eight.
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (uint8_t b : data) hash = (hash ^ b) * 0x100000001b3ull;
  EXPECT_EQ(hash, 0x18087bc109ce9521ull);
  morv::UnscrambleBlob(data.data(), data.size());
  EXPECT_EQ(data, plain);
}

TEST(BlobScrambler, ZeroBufferIsNotLeftAsZeros) {
  std::vector<uint8_t> data(4096, 0);
  morv::ScrambleBlob(data.data(), data.size());
  size_t zeros = 0;
  for (uint8_t b : data) zeros += b == 0;
  // Evenly spread bytes would hold about 4096 / 256 = 16 zeros, so 100 leaves ample room.
  EXPECT_LT(zeros, 100u);
}

}  // namespace
