// Scaling, warping and resampling kernels: the range map's clipping order, the
// bicubic scalers' known answers, sizes and refusals, the warp's phase and
// offset arithmetic, and the resamplers' zero borders.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "Image/Scaling.h"
#include "LumoTestSupport.h"
#include "LumoVerify.h"

using lumo_test::Buffer;
using lumo_test::Floats;

namespace scaling_test {
namespace {

template <class T>
Buffer<T> Of(std::initializer_list<T> v, size_t extra = 0) {
  Buffer<T> b(v.size() + extra);
  size_t i = 0;
  for (T x : v) b[i++] = x;
  return b;
}

TEST(Scaling, ScaleImageMapsAndClipsLowerBoundFirst) {
  struct Case {
    float inHi, inLo, outHi, outLo;
    std::vector<float> expected;
  };
  const Case cases[] = {{10, 1, 11, 2, {2, 2, 6.5f, 11, 11}},
                        // out_lo above out_hi: the upper bound wins everywhere.
                        {10, 1, 3, 5, {3, 3, 3, 3, 3}},
                        // An empty input range: 0 x infinity at p = 1 is not a
                        // number and becomes out_lo.
                        {1, 1, 11, 2, {2, 2, 11, 11, 11}}};
  Floats p = Of<float>({-2, 1, 5.5f, 10, 20});
  for (int set : lumo_test::EngineSets()) {
    lumo_test::KernelSet scope(set);
    for (const Case& c : cases) {
      Floats d(5);
      LumoKernel<kLumoSlotScaleImage>()(p.data(), d.data(), c.inHi, c.inLo, c.outHi, c.outLo, 5, 0);
      EXPECT_EQ(d.Copy(), c.expected) << "set " << set;
    }
  }
}

TEST(Scaling, ScaleImageSSEFormMatchesScalarThroughEveryBlockSize) {
  // 41 elements: one block of 32, then blocks of four, then a tail of one.
  const int32_t n = 41;
  Floats p(n), scalar(n), sse(n);
  for (int i = 0; i < n; ++i) p[i] = static_cast<float>(i % 13) * 0.9f - 2.0f;
  LumoScaleImage(p.data(), scalar.data(), 8.0f, 0.5f, 1.0f, 0.0f, n, 0);
  LumoScaleImageSSE(p.data(), sse.data(), 8.0f, 0.5f, 1.0f, 0.0f, n, 0);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(sse[i], scalar[i], 1e-6f) << i;
}

TEST(Scaling, ScaleBicubIntKnownAnswerAndRoundedSize) {
  Buffer<int32_t> p(16);
  for (int i = 0; i < 16; ++i) p[i] = (i % 4) < 2 ? 200 : 100;
  Buffer<int32_t> d(9, -1);
  LumoKernel<kLumoSlotScaleBicubInt>()(p.data(), 4, 4, d.data(), 9, 0.75f, 0.75f, 0);
  EXPECT_EQ(d.Copy(), (std::vector<int32_t>{200, 170, 96, 200, 170, 96, 200, 170, 96}));

  // 4 x 1.125 = 4.5 rounds up to 5 columns; one row (1 x 1.125 rounds to 1).
  Buffer<int32_t> wide(6, -1);
  LumoKernel<kLumoSlotScaleBicubInt>()(p.data(), 4, 1, wide.data(), 5, 1.125f, 1.125f, 0);
  EXPECT_NE(wide[4], -1);
  EXPECT_EQ(wide[5], -1);
}

TEST(Scaling, ScaleBicubIntRefusalsWriteNothing) {
  Buffer<int32_t> p(16, 7);
  struct Case {
    int32_t dn;
    float sx;
    const char* message;
  };
  const Case cases[] = {{16, -1.0f, "Invalid input. \n"},
                        // 3 x 3 results into room for 8: nothing at all is written.
                        {8, 0.75f, "destination array too small.\n"}};
  for (const Case& c : cases) {
    Buffer<int32_t> d(16, -1);
    testing::internal::CaptureStdout();
    LumoKernel<kLumoSlotScaleBicubInt>()(p.data(), 4, 4, d.data(), c.dn, c.sx, 0.75f, 0);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), ::testing::HasSubstr(c.message));
    EXPECT_EQ(d.Copy(), std::vector<int32_t>(16, -1)) << c.message;
  }
}

TEST(Scaling, CubicTablesHoldTheLagrangeWeights) {
  const int32_t* fixed = LumoCubicWeightsFixed();
  EXPECT_EQ(std::vector<int32_t>(fixed + 4, fixed + 8), (std::vector<int32_t>{-163, 16112, 520, -85}));
  EXPECT_EQ(std::vector<int32_t>(fixed + 32, fixed + 36),
            (std::vector<int32_t>{-896, 13440, 4480, -640}));
  for (int k = 0; k < 32; ++k) {
    EXPECT_EQ(fixed[4 * k] + fixed[4 * k + 1] + fixed[4 * k + 2] + fixed[4 * k + 3], 16384) << k;
  }
  const float* f = LumoCubicWeights();
  EXPECT_EQ(std::vector<float>(f, f + 4), (std::vector<float>{0, 1, 0, 0}));
  EXPECT_EQ(std::vector<float>(f + 64, f + 68),
            (std::vector<float>{-1.0f / 16, 9.0f / 16, 9.0f / 16, -1.0f / 16}));
}

TEST(Scaling, ScaleBicubCopiesAtSameSizeAndRefusesShortTemporary) {
  Floats p(12);
  for (int i = 0; i < 12; ++i) p[i] = static_cast<float>(i * i) - 5.0f;
  Floats d(12), t(12);
  int32_t dw = 4, dh = 3;
  LumoKernel<kLumoSlotScaleBicub>()(p.data(), 4, 3, d.data(), &dw, &dh, t.data(), 12);
  EXPECT_EQ(d.Copy(), p.Copy());
  EXPECT_EQ(dw, 4);

  struct Case {
    int32_t dw, tn;
  };
  for (const Case& c : {Case{0, 12}, Case{4, 11}}) {
    Floats out(12, -1.0f);
    dw = c.dw;
    dh = 3;
    LumoKernel<kLumoSlotScaleBicub>()(p.data(), 4, 3, out.data(), &dw, &dh, t.data(), c.tn);
    EXPECT_EQ(dw, 0);
    EXPECT_EQ(dh, 0);
    EXPECT_EQ(out.Copy(), std::vector<float>(12, -1.0f));
  }
}

TEST(Scaling, ScaleBicubUCClipsOvershootOfAStepEdge) {
  Buffer<uint8_t> p = Of<uint8_t>({0, 0, 255, 255, 0, 0, 255, 255});
  Buffer<uint8_t> d(16), t(16);
  int32_t dw = 8, dh = 2;
  LumoKernel<kLumoSlotScaleBicubUC>()(p.data(), 4, 2, d.data(), &dw, &dh, t.data(), 16);
  // Phases 0 and 16 at positions 0, 0.5, 1, ...: the half-way samples
  // overshoot (-1/16 x 255 and 255 x 17/16) and are clipped.
  EXPECT_EQ(std::vector<uint8_t>(d.data(), d.data() + 8),
            (std::vector<uint8_t>{0, 0, 0, 127, 255, 255, 255, 255}));
}

TEST(Scaling, WarpRowPhaseAndOffset) {
  // A table whose phase 0 picks tap 4 and phase 8 (an eighth... half a
  // sample) averages taps 4 and 5, so the arithmetic of v, q and the phase
  // shows directly.
  Floats table(768);
  table[4] = 1.0f;
  table[8 * 12 + 4] = 0.5f;
  table[8 * 12 + 5] = 0.5f;
  const int32_t stride = 24;
  Floats src(2 * stride);
  for (int i = 0; i < 2 * stride; ++i) src[i] = static_cast<float>(i);
  Floats xoffs = Of<float>({0, -0.03f, 0.5f, 4.0f, -4.0f, 0, 0, 0});
  Floats dest(2 * stride);
  // Columns start at 4 so the taps at u - 4 stay in the buffer.
  LumoWarpRow(src.data() + 4, dest.data() + 4, xoffs.data(), 4, 2, stride, table.data());
  EXPECT_EQ(std::vector<float>(dest.data() + 4, dest.data() + 8),
            (std::vector<float>{4, 5, 6.5f, 11}));
  EXPECT_EQ(std::vector<float>(dest.data() + 28, dest.data() + 32),
            (std::vector<float>{28, 29, 30.5f, 35}));
  // -4 is v = -64: one block of four back.
  LumoWarpRow(src.data() + 8, dest.data() + 8, xoffs.data() + 4, 4, 1, stride, table.data());
  EXPECT_EQ(dest[8], 4.0f);
}

TEST(Scaling, ResampleZeroesPositionsOutsideTheSource) {
  Floats src = Of<float>({1, 2, 3, 4, 5, 6, 7, 8});
  Floats d(8, -1.0f);
  EXPECT_EQ(LumoKernel<kLumoSlotResampleH>()(src.data(), d.data(), 4, 4, 2, 0.0f, 1.0f, 0), 0);
  EXPECT_EQ(d.Copy(), (std::vector<float>{1, 2, 3, 0, 5, 6, 7, 0}));
  LumoKernel<kLumoSlotResampleH>()(src.data(), d.data(), 4, 4, 2, -1.5f, 1.0f, 0);
  EXPECT_EQ(d.Copy(), (std::vector<float>{0, 0, 1.5f, 2.5f, 0, 0, 5.5f, 6.5f}));

  Floats col = Of<float>({0, 10});
  Floats v(4, -1.0f);
  EXPECT_EQ(LumoKernel<kLumoSlotResampleV>()(col.data(), v.data(), 1, 2, 4, 0.0f, 0.5f, 0), 0);
  EXPECT_EQ(v.Copy(), (std::vector<float>{0, 5, 0, 0}));
}

}  // namespace
}  // namespace scaling_test
