/*
 * Checks the phase lists that the core hands out for an instruction type. Configure sets up mode
 * and image first, because the phases offered and their buffer sizes depend on both; Get then
 * requests a record, and the tests compare phase ids, names, flags and buffer sizes. Refused types
 * are recognised by a record that keeps its fill pattern.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngineState.h"
#include "MorvCore.h"
#include "TestCoreError.h"

namespace {

void Configure(int32_t mode, uint16_t width = 1000, uint16_t height = 800, uint8_t bits = 16) {
  InitMORVCore(mode, 0, 0);
  MorvImageInfoRecord info{};
  info.channels = 3;
  info.bitsPerSample = bits;
  // The shift is unsigned: 16 bits give 65536 levels, which no longer fit a 16-bit field.
  info.levelCount = 1u << bits;
  info.width = width;
  info.height = height;
  info.resolution = 2820;
  InitMORVImageNormalize(&info, 0);
  InitMORVImageProcess(&info);
}

MORVProcessInstructions Get(uint32_t type) {
  MORVProcessInstructions record;
  // The pattern makes a refused request visible: a record that was not written still holds 0x5C in
  // its bytes, which zero filling could not tell from real zeros.
  std::memset(&record, 0x5C, sizeof record);
  GetMORVProcessInstructions(type, &record);
  return record;
}

TEST(ProcessInstructions, StatisticsTypeZero) {
  Configure(12);
  const MORVProcessInstructions r = Get(0);
  ASSERT_EQ(r.phaseCount, 7);
  const MORVPhaseEntry& first = r.phases[0];
  EXPECT_EQ(first.id, 0);
  EXPECT_STREQ(first.name, "Measure Grain Strength vs Density");
  ASSERT_EQ(first.bufferCount, 4);
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(first.bufferSizes[b], 262144u);
    EXPECT_EQ(first.keep[b], 1);
  }
  // The divisions drop the remainder before 1 is added: 51 * 63 * 3 * 24 = 231336 bytes for 1000 x
  // 800.
  EXPECT_EQ(first.bufferSizes[3], (800u / 16 + 1) * (1000u / 16 + 1) * 3 * 24);
  EXPECT_EQ(first.buffers[0], nullptr);
  EXPECT_EQ(first.wholeImage, 1);
  EXPECT_EQ(first.writesOutput, 0);
  EXPECT_STREQ(r.phases[5].name, "Determine Fade Correction Color Leakage values");
  const MORVPhaseEntry& last = r.phases[6];
  EXPECT_EQ(last.id, 6);
  EXPECT_STREQ(last.name, "Create normalized, downsized, median filtered image");
  EXPECT_EQ(last.bufferSizes[0], (248u + 16) * (200u + 16) * 3 * 4);
  EXPECT_EQ(last.keep[1], 0);
  EXPECT_EQ(Get(10).phases[6].id, 34);
  EXPECT_EQ(Get(1).phaseCount, 5);
}

TEST(ProcessInstructions, GrainReductionDependsOnTheMode) {
  Configure(12);
  MORVProcessInstructions r = Get(4);
  ASSERT_EQ(r.phaseCount, 1);
  EXPECT_EQ(r.phases[0].id, 10);
  EXPECT_STREQ(r.phases[0].name, "Apply grain reduction only. Unnormalize the result.");
  EXPECT_EQ(r.phases[0].overlapped, 1);
  EXPECT_EQ(r.phases[0].hasBuffers, 0);

  Configure(13);
  r = Get(4);
  ASSERT_EQ(r.phaseCount, 9);
  // In this mode each channel takes three consecutive phases, so the index is channel * 3 + step:
  // entry 4 is the second step of green, and entry 2 is red's last step, which writes the output.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r.phases[i].id, 16 + i);
  EXPECT_STREQ(r.phases[4].name, "NRA Process GREEN channel");
  EXPECT_EQ(r.phases[2].writesOutput, 1);
  // P = (1024 + 64) x (832 + 64) x 4 + 4128: stride 1000 -> 1024, height 800 -> 800 -> 832.
  EXPECT_EQ(r.phases[0].bufferSizes[0], 1088u * 896u * 4u + 4128u);

  // Type 6 keeps the nine-phase layout, but the names checked for red and blue add KAP while green
  // stays with NRA alone.
  r = Get(6);
  ASSERT_EQ(r.phaseCount, 9);
  EXPECT_STREQ(r.phases[1].name, "KAP+NRA Process RED channel");
  EXPECT_STREQ(r.phases[4].name, "NRA Process GREEN channel");
  EXPECT_STREQ(r.phases[8].name, "KAP+NRA Store BLUE channel");
  EXPECT_EQ(r.phases[0].bufferCount, 6);
  EXPECT_EQ(r.phases[0].keep[5], 0);
}

TEST(ProcessInstructions, ProcessingTypesOfTheScannerMode) {
  Configure(12);
  struct Case {
    uint32_t type;
    uint8_t id;
    const char* name;
    int buffers;
  };
  const Case cases[] = {
      // 64 characters do not fit the 60-byte field: the name is cut to 59.
      {5, 11, "Apply KAP then Build and Apply Localcolor and Hist leveling", 4},
      {6, 12, "Apply grain reduction, KAP, Local Color", 4},
      {7, 13, "Apply Localcolor and Hist leveling LUTs", 4},
      {8, 14, "Apply Scanner Ulwandir Mask and LUT", 3},
      {9, 35, "Apply various corrections", 0},
      {3, 8, "Create downsized sandblasted mask", 4},
      {2, 7, "Create normalized, downsized, median filtered image", 5}};
  for (const Case& c : cases) {
    const MORVProcessInstructions r = Get(c.type);
    // Stops before phases[0] is read if the request was refused, since the record would then hold
    // just the fill pattern.
    ASSERT_EQ(r.phaseCount, 1) << c.type;
    EXPECT_EQ(r.phases[0].id, c.id);
    EXPECT_STREQ(r.phases[0].name, c.name);
    EXPECT_EQ(r.phases[0].bufferCount, c.buffers) << c.type;
  }
  EXPECT_EQ(Get(8).phases[0].bufferSizes[2], 4096u);
}

TEST(ProcessInstructions, RefusedTypesLeaveTheRecordAlone) {
  Configure(12);
  morvtest::ClearCoreError();
  MORVProcessInstructions untouched;
  // Same pattern as in Get, so comparing whole records proves that a refused request wrote
  // nothing.
  std::memset(&untouched, 0x5C, sizeof untouched);
  MORVProcessInstructions r = Get(11);
  EXPECT_EQ(std::memcmp(&r, &untouched, sizeof r), 0);
  EXPECT_TRUE(morvtest::CoreErrorRaised());

  morvtest::ClearCoreError();
  // A type the mode does not offer is refused quietly, unlike the unknown type 11: in mode 5,
  // types 8 and 3 leave both the record and the error flag alone.
  Configure(5);
  r = Get(8);
  EXPECT_EQ(std::memcmp(&r, &untouched, sizeof r), 0);
  r = Get(3);
  EXPECT_EQ(std::memcmp(&r, &untouched, sizeof r), 0);
  EXPECT_FALSE(morvtest::CoreErrorRaised());
}

}  // namespace
