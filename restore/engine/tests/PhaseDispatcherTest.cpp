/*
 * Drives the tile dispatcher directly through the process-wide core state: which tiles a
 * subsampled phase skips, how tiles are counted, and what happens when a phase is unknown or lacks
 * its tables. The tests set the counters and phase entry themselves, then read the tile counter,
 * error flag or output rows.
 */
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
  // With mask 3 a tile lies on the grid when row and index are both multiples of 4: (4, 8) is
  // measured, while (4, 9) and (5, 8) each miss in one direction. (5, 9) misses in both but is the
  // first tile.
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
  // The final 1 marks the first tile and restarts the counter, so the value an earlier test left
  // does not matter.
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

namespace {

// Phase 35 without the statistics pass's level tables: the core error flag
// is raised and every tile leaves as it came in.
TEST(PhaseDispatcher, Phase35WithoutTablesPassesTilesThrough) {
  const morv::CoreState saved = Core();
  // The reference is needed to clear the pointers in the core state; without it only copies would
  // become null.
  for (float*& table : Core().image.levelTables) table = nullptr;
  Core().image.channels = 3;
  Core().image.maxLevel = 65535;
  uint16_t in[48][16];
  uint16_t out[48][16] = {};
  uint16_t* inRows[48];
  uint16_t* outRows[48];
  for (int i = 0; i < 48; ++i) {
    // Columns add at most 555, less than the 1000 between rows, so all samples differ and a
    // swapped row or column shows. The largest, 47555, fits 16 bits.
    for (int x = 0; x < 16; ++x) in[i][x] = static_cast<uint16_t>(1000 * i + 37 * x);
    inRows[i] = in[i];
    outRows[i] = out[i];
  }
  MORVPhaseEntry entry{};
  entry.id = 35;
  entry.writesOutput = 1;
  entry.overlapped = 1;
  Core().params.tileCount = 2;
  morvtest::ClearCoreError();
  MORVCore(inRows, outRows, &entry, 1);
  EXPECT_TRUE(morvtest::CoreErrorRaised());
  for (int i = 0; i < 48; ++i) {
    for (int x = 0; x < 16; ++x) ASSERT_EQ(out[i][x], in[i][x]) << i << "," << x;
  }
  morvtest::ClearCoreError();
  Core() = saved;
}

}  // namespace
