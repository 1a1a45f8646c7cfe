// Self-verification routine of the interpolation table: the table against
// its stored copy, every value scaled by 10000 and truncated, which keeps the
// comparison clear of the last bits of the sine and cosine.
#include "Image/InterpolationTable.h"
#include "LumoChecks.h"
#include "LumoVerify.h"

namespace {

// The eight taps of each phase, times 10000, truncated toward zero.
const int32_t kStoredTaps[16][8] = {
    {0, 0, 0, 10000, 0, 0, 0, 0},
    {-72, 207, -534, 9932, 617, -232, 85, -3},
    {-131, 384, -978, 9730, 1310, -481, 181, -15},
    {-173, 527, -1329, 9400, 2065, -738, 282, -34},
    {-200, 633, -1586, 8950, 2868, -993, 385, -58},
    {-212, 703, -1752, 8394, 3705, -1234, 484, -87},
    {-211, 736, -1831, 7744, 4556, -1451, 575, -118},
    {-198, 736, -1831, 7018, 5405, -1630, 650, -149},
    {-177, 706, -1761, 6232, 6232, -1761, 706, -177},
    {-149, 650, -1630, 5405, 7018, -1831, 736, -198},
    {-118, 575, -1451, 4556, 7744, -1831, 736, -211},
    {-87, 484, -1234, 3705, 8394, -1752, 703, -212},
    {-58, 385, -993, 2868, 8950, -1586, 633, -200},
    {-34, 282, -738, 2065, 9400, -1329, 527, -173},
    {-15, 181, -481, 1310, 9730, -978, 384, -131},
    {-3, 85, -232, 617, 9932, -534, 207, -72},
};

}  // namespace

int32_t LumoVerifyMakeKernels(float* ktable) {
  lumo::RequireAligned(ktable, "ktable", LUMO_SOURCE(Image, MakeKernels));
  LumoMakeKernels(ktable);
  for (int32_t i = 0; i < kLumoKernelTableSize; ++i) {
    const int32_t row = i / 12, position = i % 12;
    const int32_t shift = row / 16, phase = row % 16, tap = position - shift - 1;
    const int32_t stored = tap >= 0 && tap < 8 ? kStoredTaps[phase][tap] : 0;
    if (static_cast<int32_t>(ktable[i] * 10000.0) != stored) return 1;
  }
  return 0;
}
