#include "ToneTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tvx::analysis {
namespace {

std::vector<uint16_t> Identity16() {
  std::vector<uint16_t> t(kTableEntries16);
  for (uint32_t i = 0; i < kTableEntries16; ++i) t[i] = uint16_t(i);
  return t;
}

TEST(ResampleTable, SixteenBitIdentityNarrowedToEightBitsStaysTheIdentity) {
  std::vector<uint16_t> src = Identity16();
  std::vector<uint8_t> dst(256, 0xAA);
  ASSERT_EQ(ResampleTable({src.data(), 4, 4}, {dst.data(), 0, 0}), 0);
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(dst[i], i) << i;
  // 16-bit in, 10-bit out: entry i = trunc(i × 1023 / 65535) exactly.
  std::vector<uint16_t> ten(kTableEntries16);
  ASSERT_EQ(ResampleTable({src.data(), 4, 4}, {ten.data(), 4, 1}), 0);
  for (uint32_t i = 0; i < kTableEntries16; i += 97) ASSERT_EQ(ten[i], i * 1023 / 65535) << i;
  EXPECT_EQ(ten[65535], 1023);
}

TEST(ResampleTable, LinearInterpolationBetweenSourceEntries) {
  // 256 → 1024 entries, byte outputs to byte outputs: h = 1023 / 255.
  std::vector<uint8_t> src(256), dst(1024);
  for (int i = 0; i < 256; ++i) src[i] = uint8_t(i < 128 ? 0 : 200);
  ASSERT_EQ(ResampleTable({src.data(), 0, 0}, {dst.data(), 1, 0}), 0);
  // Source position i·255/1023: entry 510 lies between 127 and 128 at
  // fraction (510·255 − 127·1023) / 1023 = 129 / 1023.
  EXPECT_EQ(dst[509], 0);
  EXPECT_EQ(dst[510], uint8_t(200.0 * 129 / 1023));
  EXPECT_EQ(dst[514], 200);
  EXPECT_EQ(dst[1023], 200);
}

TEST(ResampleTable, AnEightBitIdentityWidenedByRunsIsTheSixteenBitIdentity) {
  std::vector<uint8_t> src(256);
  for (int i = 0; i < 256; ++i) src[i] = uint8_t(i);
  std::vector<uint16_t> dst(kTableEntries16);
  ASSERT_EQ(ResampleTable({src.data(), 0, 0}, {dst.data(), 4, 4}), 0);
  EXPECT_EQ(dst, Identity16());
}

TEST(ResampleTable, RunsOfTwoOrThreeEqualEntriesBecomeRampsLongerOnesStayFlat) {
  std::vector<uint8_t> src(256);
  // 0..99: staircase of pairs (0, 0, 1, 1, ...); 100..139: flat at 80
  // (four or more equal entries); then rising by 1.
  for (int i = 0; i < 256; ++i) src[i] = uint8_t(i < 100 ? i / 2 : i < 140 ? 80 : i - 60);
  std::vector<uint16_t> dst(kTableEntries16);
  ASSERT_EQ(ResampleTable({src.data(), 0, 0}, {dst.data(), 4, 4}), 0);
  // The pair at 0 ramps from 0 to src[2] = 1 over 2 × 257 entries, times 257.
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(dst[257], 128);  // trunc((0 + 1 × 257 / 514) × 257)
  EXPECT_EQ(dst[514], 257);
  // Rising through the staircase without a step of a whole 8-bit level.
  for (uint32_t d = 1; d < 98 * 257; ++d) ASSERT_LE(dst[d] - dst[d - 1], 1) << d;
  // The flat stretch is walked entry by entry and stays at 80 × 257 up to
  // the run that leads into the rise at 140.
  for (uint32_t d = 100 * 257; d <= 138 * 257; ++d) ASSERT_EQ(dst[d], 80 * 257) << d;
  EXPECT_EQ(dst[65535], 195 * 257);
}

TEST(ResampleTable, MissingTablesAndUnknownCodesFail) {
  std::vector<uint16_t> t = Identity16();
  EXPECT_EQ(ResampleTable({nullptr, 4, 4}, {t.data(), 4, 4}), -1);
  EXPECT_EQ(ResampleTable({t.data(), 4, 4}, {nullptr, 4, 4}), -1);
  EXPECT_EQ(ResampleTable({t.data(), 5, 4}, {t.data(), 4, 4}), -1);
  EXPECT_EQ(ResampleTable({t.data(), 4, -1}, {t.data(), 4, 4}), -1);
}

TEST(PlateauStart, WhereTheFinalRunOfTheLastValueBegins) {
  std::vector<uint8_t> t(256);
  for (int i = 0; i < 256; ++i) t[i] = uint8_t(std::min(i, 200));
  EXPECT_EQ(PlateauStart({t.data(), 0, 0}), 200);
  t[255] = 7;  // the last two differ
  EXPECT_EQ(PlateauStart({t.data(), 0, 0}), 255);
  std::fill(t.begin(), t.end(), 9);  // all equal
  EXPECT_EQ(PlateauStart({t.data(), 0, 0}), 255);
  EXPECT_EQ(PlateauStart({nullptr, 0, 0}), -1);
}

TEST(HasEnoughLevels, NeedsAThirtyFifthOfTheOutputValues) {
  std::vector<uint16_t> t(kTableEntries16);
  for (uint32_t i = 0; i < kTableEntries16; ++i) t[i] = uint16_t(std::min<uint32_t>(i, 1870));
  EXPECT_EQ(HasEnoughLevels({t.data(), 4, 4}), -1);  // 1871 values
  t[65535] = 60000;
  EXPECT_EQ(HasEnoughLevels({t.data(), 4, 4}), 0);  // 1872 = 65536 / 35
  std::vector<uint8_t> b(256, 0);
  for (int i = 0; i < 7; ++i) b[i] = uint8_t(i);
  EXPECT_EQ(HasEnoughLevels({b.data(), 0, 0}), 0);  // 7 of 256 / 35 = 7
}

class StretchTableTest : public ::testing::Test {
 protected:
  std::unique_ptr<StretchBuffers> buffers = std::make_unique<StretchBuffers>();
  std::vector<uint16_t> first = std::vector<uint16_t>(kTableEntries16);
  std::vector<uint16_t> second = std::vector<uint16_t>(kTableEntries16);
  std::vector<uint16_t> out = std::vector<uint16_t>(kTableEntries16);
};

TEST_F(StretchTableTest, ASaturationMovedForwardByTheSecondTableIsStretchedBack) {
  // The tone table saturates at 60,000 alone; through the second table,
  // which saturates at its input 48,000 (= first[40,000]), at 40,000.
  for (uint32_t i = 0; i < kTableEntries16; ++i) {
    first[i] = uint16_t(std::min<uint32_t>(i * 65535 / 60000, 65535));
    second[i] = uint16_t(std::min<uint32_t>(i * 65535 / 43690, 65535));
  }
  ASSERT_EQ(PlateauStart({first.data(), 4, 4}), 60000);
  double m = 0;
  const ToneTableRef b{second.data(), 4, 4};
  ASSERT_EQ(StretchTable({first.data(), 4, 4}, &b, {out.data(), 4, 4}, &m, buffers.get()), 0);
  EXPECT_EQ(m, 65535.0 / 45535.0);
  // The composition is nearly straight up to 40,000, stretched to 57,570.
  EXPECT_EQ(out[0], 0);
  for (uint32_t i = 1000; i < 57000; i += 1000)
    EXPECT_NEAR(out[i], i / m * 65535.0 / 40000.0, 40.0) << i;
  for (uint32_t i = 57571; i < kTableEntries16; ++i) ASSERT_EQ(out[i], 65535) << i;
  for (uint32_t i = 1; i < kTableEntries16; ++i) ASSERT_GE(out[i], out[i - 1]) << i;

  // Without the second table: the factor is 1.0 and the table is copied.
  ASSERT_EQ(StretchTable({first.data(), 4, 4}, nullptr, {out.data(), 4, 4}, &m, buffers.get()), 0);
  EXPECT_EQ(m, 1.0);
  EXPECT_EQ(out, first);
}

TEST_F(StretchTableTest, ATableWithTooFewLevelsIsOnlyResampled) {
  for (uint32_t i = 0; i < kTableEntries16; ++i) {
    first[i] = uint16_t(std::min<uint32_t>(i / 16, 1870));  // 1871 values
    second[i] = uint16_t(std::min<uint32_t>(i * 2, 65535));
  }
  double m = 0;
  const ToneTableRef b{second.data(), 4, 4};
  std::vector<uint8_t> small(256);
  ASSERT_EQ(StretchTable({first.data(), 4, 4}, &b, {small.data(), 0, 0}, &m, buffers.get()), 0);
  EXPECT_EQ(m, 1.0);
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(small[i], std::min<uint32_t>(i * 257 / 16, 1870) * 2 / 257) << i;
}

TEST_F(StretchTableTest, EightBitTablesAreMadeSixteenBitFirst) {
  std::vector<uint8_t> eight(256);
  for (int i = 0; i < 256; ++i) eight[i] = uint8_t(std::min(i * 2, 255));  // saturates at 128
  for (uint32_t i = 0; i < kTableEntries16; ++i) second[i] = uint16_t(i);
  double m = 0;
  const ToneTableRef b{second.data(), 4, 4};
  ASSERT_EQ(StretchTable({eight.data(), 0, 0}, &b, {out.data(), 4, 4}, &m, buffers.get()), 0);
  EXPECT_EQ(m, 1.0);  // the identity second table saturates nothing earlier
  EXPECT_EQ(out[128 * 257], 65535);
  EXPECT_EQ(out[64 * 257], 128 * 257);
  EXPECT_EQ(StretchTable({nullptr, 0, 0}, &b, {out.data(), 4, 4}, &m, buffers.get()), -1);
  EXPECT_EQ(StretchTable({eight.data(), 0, 0}, &b, {nullptr, 4, 4}, &m, buffers.get()), -1);
}

}  // namespace
}  // namespace tvx::analysis
