// The image actions end to end: index scan, prescan and final scan through
// TVXLib6813.dll, the real base library and the simulated scanner.
#include <windows.h>

#include <gtest/gtest.h>

#include "ScanTestSupport.h"

namespace tvx::scanlib::testing {
namespace {

using ScanActions = ScanFixture;

TEST_F(ScanActions, APrescanDeliversOneEightBitBlock) {
  Open();
  ScanRecorder program;
  TVXScanParams p = ScanParams(TVX_ACTION_PRESCAN, 2);
  ASSERT_EQ(Run(program, TVX_ACTION_PRESCAN, &p), 0);
  ASSERT_EQ(program.blocks.size(), 1u);
  const ScanRecorder::Block& b = program.blocks[0];
  EXPECT_EQ(b.width, 666);
  EXPECT_EQ(b.lines, 990);
  EXPECT_EQ(b.first, 0);
  EXPECT_EQ(b.bytes, 1);
  EXPECT_EQ(b.channels, 3);
  EXPECT_EQ(b.last, 1);
  EXPECT_EQ(b.percent, 100);
  EXPECT_EQ(b.current, 2);
  EXPECT_EQ(b.total, 6);
}

}  // namespace
}  // namespace tvx::scanlib::testing
