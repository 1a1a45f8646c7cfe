#include <gtest/gtest.h>

#include "EngineState.h"
#include "MorvCore.h"
#include "PhaseDispatcher.h"
#include "TestCoreError.h"

namespace {

using morv::Core;

TEST(PhaseDispatcher, SubSamplingSkipsAllButTheGridFirstAndLast) {
  MORVPhaseEntry entry{};
  entry.id = 2;
  entry.subsampling = 1;
  entry.subsamplingFactor = 4;
  entry.subsamplingMask = 3;
  Core().params.tileCount = 1000;
  Core().tileCounter = 10;
  struct Case {
    int32_t row, index;
    bool first;
    bool skipped;
  };
  for (const Case& c : {Case{4, 8, false, false}, Case{4, 9, false, true},
                        Case{5, 8, false, true}, Case{5, 9, true, false}}) {
    InitMORVRow(20, c.row);
    InitMORVBlock(c.index);
    EXPECT_EQ(morv::IsSkippedTile(entry, c.first), c.skipped) << c.row << "," << c.index;
  }
  Core().tileCounter = 999;  // the last tile is measured wherever it lies
  InitMORVRow(20, 7);
  InitMORVBlock(9);
  EXPECT_FALSE(morv::IsSkippedTile(entry, false));
  entry.subsampling = 0;
  Core().tileCounter = 10;
  EXPECT_FALSE(morv::IsSkippedTile(entry, false));
}

TEST(PhaseDispatcher, CountsTilesAndRefusesUnknownPhases) {
  uint16_t rows[48][16] = {};
  uint16_t* pointers[48];
  for (int i = 0; i < 48; ++i) pointers[i] = rows[i];
  MORVPhaseEntry entry{};
  entry.id = 3;
  Core().params.tileCount = 5;
  MORVCore(pointers, pointers, &entry, 1);
  MORVCore(pointers, pointers, &entry, 0);
  EXPECT_EQ(Core().tileCounter, 2);
  morvtest::ClearCoreError();
  entry.id = 36;
  MORVCore(pointers, pointers, &entry, 0);
  EXPECT_EQ(Core().tileCounter, 2);
  EXPECT_TRUE(morvtest::CoreErrorRaised());
}

}  // namespace
