// The interpolation table of the row warp: its layout, the normalised and
// symmetric phases, and the table driving the warp.
#include <cmath>

#include "Image/InterpolationTable.h"
#include "LumoTestSupport.h"
#include "LumoVerify.h"

using lumo_test::Floats;

namespace {

TEST(InterpolationTable, LayoutOfPhasesAndShifts) {
  Floats t(kLumoKernelTableSize, -1.0f);
  LumoMakeKernels(t.data());
  EXPECT_EQ(t[0], 0.0f);
  for (int i = 9; i <= 12; ++i) EXPECT_EQ(t[i], 0.0f) << i;
  // Phase 0: 1 at tap 3, the sine's zeros elsewhere.
  EXPECT_EQ(t[4], 1.0f);
  for (int tap = 0; tap < 8; ++tap) {
    if (tap != 3) {
      EXPECT_NEAR(t[1 + tap], 0.0f, 1e-6) << tap;
    }
  }
  // Row 16 is row 0 moved by one position; phase 15, tap 7 in shifts 3 and 0.
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(t[193 + i], t[i]) << i;
  EXPECT_EQ(t[767], t[188]);
  EXPECT_NE(t[188], 0.0f);
  // Outside the eight taps of each row, zeros.
  for (int row = 0; row < 64; ++row) {
    const int shift = row / 16;
    for (int pos = 0; pos < 12; ++pos) {
      if (pos <= shift || pos >= shift + 9) {
        EXPECT_EQ(t[12 * row + pos], 0.0f) << row << "," << pos;
      }
    }
  }
}

TEST(InterpolationTable, PhasesSumToOneAndHalfIsSymmetric) {
  Floats t(kLumoKernelTableSize);
  LumoMakeKernels(t.data());
  for (int phase = 0; phase < 16; ++phase) {
    double sum = 0.0;
    for (int tap = 0; tap < 8; ++tap) sum += t[1 + 12 * phase + tap];
    EXPECT_NEAR(sum, 1.0, 1e-6) << phase;
  }
  const float* half = t.data() + 1 + 12 * 8;
  for (int tap = 0; tap < 4; ++tap) EXPECT_EQ(half[3 - tap], half[4 + tap]) << tap;
  EXPECT_GT(half[3], 0.5f);
}

TEST(InterpolationTable, RoutinesOfTheTableAndTheWarp) {
  Floats table(kLumoKernelTableSize), buffer(448), offsets(64);
  EXPECT_EQ(LumoVerifyMakeKernels(table.data()), 0);
  EXPECT_EQ(LumoVerifyWarpRow(buffer.data(), offsets.data(), table.data()), 0);
  // A warp that rounds the offset to the nearest sixteenth instead of
  // truncating it lands on the next phase.
  LumoSetSlot<kLumoSlotWarpRow>(+[](const float* src, float* dest, const float* xoffs, uint32_t n,
                                    uint32_t rows, int32_t stride, const float* ktable) {
    for (uint32_t u = 0; u < n; ++u) {
      const int32_t v = static_cast<int32_t>(std::lround(16.0f * xoffs[u]));
      const float* k = ktable + (v & 63) * 12;
      for (uint32_t r = 0; r < rows; ++r) {
        const float* s = src + int64_t(r) * stride + u + 4 * (v >> 6) - 4;
        float sum = 0.0f;
        for (int j = 0; j < 12; ++j) sum += k[j] * s[j];
        dest[int64_t(r) * stride + u] = sum;
      }
    }
  });
  EXPECT_EQ(LumoVerifyWarpRow(buffer.data(), offsets.data(), table.data()), 1);
  LumoInitScalarKernels();
}

TEST(InterpolationTableDeathTest, RoutineChecksTheTableAlignment) {
  Floats table(kLumoKernelTableSize + 4);
  auto misaligned = [&] {
    lumo_test::StdoutToStderr();
    LumoVerifyMakeKernels(table.data() + 2);
  };
  EXPECT_EXIT(misaligned(), ::testing::ExitedWithCode(kLumoViolationExitStatus),
              "ERROR   : Alignment violation <ktable> caught in "
              "LumoLib/Image/LumoMakeKernels\\. Exiting\\.");
}

}  // namespace
