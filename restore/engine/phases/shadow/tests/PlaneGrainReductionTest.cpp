/*
 * Checks grain reduction on float planes, from the running minimum and maximum filters through the
 * threshold estimate to the coarse-level reduction. The estimate turns its first plane into a mask
 * and fills its second with a median; a caller blends the two with the channel and passes the
 * result to reduceGrainPlane. AlignedPlane controls where a plane starts in memory, because the
 * checked kernels end the process on misaligned arrays. Some tests replace process-wide kernel
 * choices and put them back before their final checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "KernelSetSelection.h"
#include "LumoKernelTable.h"
#include "PlaneGrainReduction.h"
#include "UlwTypes.h"

namespace morv {
namespace shadow {
namespace {

// A float plane at a 32-byte boundary plus an offset in floats.
class AlignedPlane {
 public:
  // The 16 spare floats cover the rounding up to a 32-byte boundary, which uses fewer than 32
  // bytes. An offset of 1 then puts the plane 4 bytes off that boundary, misaligned on purpose.
  AlignedPlane(int w, int h, int offsetFloats = 0)
      : storage_(static_cast<size_t>(w) * h + 16 + offsetFloats) {
    uintptr_t at = reinterpret_cast<uintptr_t>(storage_.data());
    at = (at + 31) & ~uintptr_t(31);
    data_ = reinterpret_cast<float*>(at) + offsetFloats;
    size_ = static_cast<size_t>(w) * h;
  }
  float* data() { return data_; }
  float& operator[](size_t i) { return data_[i]; }
  std::vector<float> copy() const { return std::vector<float>(data_, data_ + size_); }

 private:
  std::vector<float> storage_;
  // Points into this object's own storage_, so planes are handed to helpers by reference.
  float* data_;
  size_t size_;
};

void FillNoisy(AlignedPlane& p, int n, unsigned seed) {
  std::mt19937 rng(seed);
  // The upper bound of 0.6 leaves room for a test to add a 0.3 patch and still stay below 1.
  std::uniform_real_distribution<float> u(0.3f, 0.6f);
  for (int i = 0; i < n; ++i) p[i] = u(rng);
}

// The engine's buffer size for a plane: (stride and height rounded up to 64,
// plus 64 each) floats plus 4128 bytes.
int32_t EngineBufferBytes(int w, int h) {
  // For 32 x 32 both sides become 64 + 64 = 128, so the buffer is 128 * 128 * 4 + 4128 = 69664
  // bytes.
  const int sw = (w + 63) / 64 * 64 + 64, sh = (h + 63) / 64 * 64 + 64;
  return sw * sh * 4 + 4128;
}

// The slow reference: it visits the whole square of radius r around a sample, so a window of 19
// has radius 9 and one of 17 has radius 8.
float BruteExtreme(const std::vector<float>& in, int w, int h, int y, int x, int r, bool max) {
  float m = in[y * w + x];
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      // Clamping the coordinates repeats the border samples outward, which is the edge rule the
      // fast filters must match.
      const int yy = std::clamp(y + dy, 0, h - 1), xx = std::clamp(x + dx, 0, w - 1);
      m = max ? std::max(m, in[yy * w + xx]) : std::min(m, in[yy * w + xx]);
    }
  return m;
}

TEST(RunningFilters, MatchTheWindowDefinitionInPlaceAndApart) {
  const int w = 28, h = 23;
  AlignedPlane src(w, h), dst(w, h);
  FillNoisy(src, w * h, 4);
  const std::vector<float> in = src.copy();
  // The maximum runs first because the minimum then overwrites src. Both are compared with the
  // copy taken before either call.
  maxFilter19(src.data(), w, h, dst.data(), kFilterUnchecked);
  minFilter17(src.data(), w, h, src.data(), kFilterUnchecked);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      ASSERT_EQ(dst[y * w + x], BruteExtreme(in, w, h, y, x, 9, true)) << y << "," << x;
      ASSERT_EQ(src[y * w + x], BruteExtreme(in, w, h, y, x, 8, false)) << y << "," << x;
    }
}

TEST(RunningFiltersDeathTest, CheckedCallOnAMisalignedPlaneEndsTheProcess) {
  // One float of offset breaks the alignment, and flag 0 leaves the kernel's checks on, so the
  // child process must exit with code 1.
  AlignedPlane p(8, 8, 1);
  EXPECT_EXIT(maxFilter19(p.data(), 8, 8, p.data(), 0), testing::ExitedWithCode(1),
              "");
}

TEST(GrainThreshold, ZeroPlaneGivesTheTopBinAndAnEmptyMask) {
  const int w = 32, h = 32;
  AlignedPlane p(w, h), q(w, h);
  for (int i = 0; i < w * h; ++i) p[i] = 0.0f;
  const float rho = 0.8f;
  const float t = estimateGrainThreshold(p.data(), q.data(), w, h, 0.0f, rho, 1);
  // The expected value is the centre of the last of 1024 bins, scaled by rho: 1023.5 / 1024 * 0.8,
  // or about 0.7996.
  EXPECT_FLOAT_EQ(t, 1023.5f / 1024.0f * rho);
  for (int i = 0; i < w * h; ++i) {
    ASSERT_EQ(p[i], 0.0f);
    ASSERT_EQ(q[i], 0.0f);
  }
}

TEST(GrainThreshold, DetailBecomesAMaskBetweenZeroAndOne) {
  const int w = 64, h = 64;
  AlignedPlane p(w, h), q(w, h);
  FillNoisy(p, w * h, 7);
  for (int y = 20; y < 40; ++y)
    for (int x = 20; x < 40; ++x) p[y * w + x] += 0.3f;  // a bright patch
  const float t = estimateGrainThreshold(p.data(), q.data(), w, h, 0.0f, 0.5f, 1);
  EXPECT_GT(t, 0.0f);
  int ones = 0;
  for (int i = 0; i < w * h; ++i) {
    ASSERT_GE(p[i], 0.0f);
    ASSERT_LE(p[i], 1.0f);
    // Adds one for each sample where the mask is fully on. The sum must not stay at zero, or the
    // patch and noise would have left no detail marked.
    ones += p[i] == 1.0f;
  }
  EXPECT_GT(ones, 0);
  // With a limit at depth > 2 the threshold is at most half the limit.
  AlignedPlane p2(w, h), q2(w, h);
  FillNoisy(p2, w * h, 7);
  EXPECT_LE(estimateGrainThreshold(p2.data(), q2.data(), w, h, 0.01f, 0.5f, 3), 0.005f);
}

// Records the sizes of every halving the pyramid asks for.
std::vector<std::pair<int, int>> g_halvings;
LumoResizeFn g_realBlur = nullptr;
// Stands in for the real kernel: it notes the source size and passes the call on, so the pyramid's
// results stay the same. g_realBlur has to be set before this is installed.
void RecordingBlur(const float* src, int32_t ws, int32_t hs, float* dest, int32_t wd, int32_t hd,
                   uint32_t flags) {
  g_halvings.emplace_back(ws, hs);
  g_realBlur(src, ws, hs, dest, wd, hd, flags);
}

TEST(ReduceGrainPlane, TwoLevelsBelowFullSizeWithinTheEngineBuffer) {
  const int w = 32, h = 32;
  AlignedPlane q(w, h);
  FillNoisy(q, w * h, 3);
  std::vector<float> work(EngineBufferBytes(w, h) / 4 + 8);
  // The current kernel is fetched before the slot is replaced; fetched later, it would be the
  // recorder, which would then call itself without end.
  g_realBlur = LumoKernel<kLumoSlotBlur3Decimate>();
  LumoSetSlot<kLumoSlotBlur3Decimate>(RecordingBlur);
  g_halvings.clear();
  const int32_t result = reduceGrainPlane(q.data(), work.data(), EngineBufferBytes(w, h), w, h,
                                          0.05f, 0.5f, 2, 4, 65535);
  // Put back before the checks, since a failing ASSERT leaves the test early and would keep the
  // recorder installed for later tests.
  LumoSetSlot<kLumoSlotBlur3Decimate>(g_realBlur);
  EXPECT_EQ(result, 0);
  // Source sizes are recorded, so these two entries are the steps from 32 to 16 and from 16 to 8.
  EXPECT_EQ(g_halvings, (std::vector<std::pair<int, int>>{{32, 32}, {16, 16}}));
  for (int i = 0; i < w * h; ++i) {
    ASSERT_GE(q[i], 0.0f);
    ASSERT_LE(q[i], 1.0f);
  }
}

TEST(ReduceGrainPlane, LowMaximumLevelSizesTheKernelsCannotTakeAndShortWorkLeaveThePlane) {
  struct Case {
    // The size reported to the call, which may be less than the memory really allocated.
    int w, h, workBytes;
    uint32_t maxLevel;
    int32_t result;
  };
  // A maximum level of 2 counts as success with nothing done, whereas a width of 40, a height of
  // 30 or 4096 bytes of work gives an error code. The plane must be untouched in all four cases.
  const Case cases[] = {
      {32, 32, EngineBufferBytes(32, 32), 2, 0},
      {40, 32, EngineBufferBytes(40, 32), 255, kUlwBadParameter},
      {32, 30, EngineBufferBytes(32, 30), 255, kUlwBadParameter},
      {64, 64, 64 * 64, 255, kUlwNoMemory},
  };
  for (const Case& c : cases) {
    AlignedPlane q(c.w, c.h);
    FillNoisy(q, c.w * c.h, 5);
    const std::vector<float> before = q.copy();
    std::vector<float> work(EngineBufferBytes(c.w, c.h) / 4);
    EXPECT_EQ(reduceGrainPlane(q.data(), work.data(), c.workBytes, c.w, c.h, 0.05f, 0.5f, 2, 4,
                               c.maxLevel),
              c.result)
        << c.w << "x" << c.h;
    EXPECT_EQ(q.copy(), before) << c.w << "x" << c.h;
  }
}

// The three per-channel phases as the dispatcher runs them, with the tile
// moves written out per sample: acquire (channel / M into plane 1, then the
// threshold and mask), process (mask blend of channel and median into plane
// 0, then the coarse levels with plane 1 as work), store (plane 0 * M).
TEST(PlaneGrainReduction, PerChannelPhasesReduceGrainAndKeepEdges) {
  const int w = 64, h = 64;
  const float maxLevel = 65535.0f;
  std::vector<float> channel(w * h);
  std::mt19937 rng(17);
  std::normal_distribution<float> grain(0.0f, 1500.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) channel[y * w + x] = (x < w / 2 ? 20000.0f : 45000.0f) + grain(rng);
  const int32_t bufferBytes = EngineBufferBytes(w, h);
  // Both planes get the full buffer size, not just w * h floats, because plane 1 later serves as
  // the work area of the reduction.
  AlignedPlane plane0(bufferBytes / 4, 1), plane1(bufferBytes / 4, 1);
  for (int i = 0; i < w * h; ++i) plane1[i] = channel[i] / maxLevel;
  const float rho = 2.5f;  // residue 50
  float t0 = estimateGrainThreshold(plane1.data(), plane0.data(), w, h, 0.0f, rho, 1);
  for (int i = 0; i < w * h; ++i) {
    const float m = plane1[i];
    // Where the mask is 1 the channel is kept, where it is 0 the median replaces it. The channel
    // is scaled again here because the estimate has overwritten plane 1 with the mask.
    const float v = m * (channel[i] / maxLevel) + (1.0f - m) * plane0[i];
    plane0[i] = std::clamp(v, 0.0f, 1.0f);
  }
  // The threshold is read as an argument before the variable receives the return code, so t0 is a
  // status from here on and 0 means success.
  t0 = static_cast<float>(reduceGrainPlane(plane0.data(), plane1.data(), bufferBytes, w, h, t0,
                                           rho, 2, 4, 65535));
  EXPECT_EQ(t0, 0.0f);
  // Returns the mean and the standard deviation, the latter from the mean of squares minus the
  // squared mean. Sums are doubles because squares of values near 45000 would lose precision in
  // float.
  auto deviation = [&](const std::vector<float>& v, int x0, int x1) {
    double s = 0.0, ss = 0.0;
    int n = 0;
    for (int y = 4; y < h - 4; ++y)
      for (int x = x0; x < x1; ++x, ++n) {
        s += v[y * w + x];
        ss += double(v[y * w + x]) * v[y * w + x];
      }
    const double mean = s / n;
    return std::pair<double, double>(mean, std::sqrt(ss / n - mean * mean));
  };
  std::vector<float> out(w * h);
  for (int i = 0; i < w * h; ++i) out[i] = plane0[i] * maxLevel;
  // Columns 4 to 25 and 38 to 59 keep at least six samples away from the edge at column 32, so the
  // step does not inflate the deviation.
  const auto inLeft = deviation(channel, 4, 26), outLeft = deviation(out, 4, 26);
  const auto outRight = deviation(out, 38, 60);
  EXPECT_LT(outLeft.second, 0.7 * inLeft.second);
  EXPECT_NEAR(outLeft.first, 20000.0, 500.0);
  // The step of 45000 - 20000 must survive to within 1000 while the grain falls below 70 percent.
  EXPECT_NEAR(outRight.first - outLeft.first, 25000.0, 1000.0);
}

// The kernels end the process on a misaligned array unless told to skip
// their checks. Planes handed in off the 16-byte grid still run (on the
// scalar forms) and give the same result as aligned ones.
TEST(PlaneGrainReduction, MisalignedPlanesNeverReachACheckedKernel) {
  // Uses set 2 where the SSE probe succeeds and set 0 otherwise. The choice is process-wide, so it
  // is set back to 0 after the loop.
  SelectKernelSet(ProbeSSE() ? 2 : 0);
  const int w = 64, h = 48;
  std::vector<float> results[2];
  // The offset is also the index of the result: 0 is the aligned run and 1 the run shifted by one
  // float.
  for (int offset : {0, 1}) {
    AlignedPlane p(w, h, offset), q(w, h, offset);
    FillNoisy(p, w * h, 21);
    const float t = estimateGrainThreshold(p.data(), q.data(), w, h, 0.0f, 0.5f, 1);
    EXPECT_GT(t, 0.0f);
    std::vector<float> work(EngineBufferBytes(w, h) / 4 + 8);
    // The work area itself starts off the grid as well.
    EXPECT_EQ(reduceGrainPlane(q.data(), reinterpret_cast<uint8_t*>(work.data()) + 4 * offset,
                               EngineBufferBytes(w, h), w, h, t, 0.5f, 2, 4, 65535),
              0);
    results[offset] = q.copy();
  }
  SelectKernelSet(0);
  for (size_t i = 0; i < results[0].size(); ++i) {
    // A small tolerance is needed because vector and scalar forms may round differently.
    ASSERT_NEAR(results[0][i], results[1][i], 1e-5) << i;
  }
}

}  // namespace
}  // namespace shadow
}  // namespace morv
