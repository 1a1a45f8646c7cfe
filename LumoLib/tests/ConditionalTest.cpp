// Colour mixers and conditional kernels: the stored answers and the cases a
// plain formula gets wrong (equal elements, the mode outside the table,
// outputs that replace inputs).
#include "LumoTestSupport.h"

using lumo_test::Buffer;
using lumo_test::Floats;

namespace {

Floats Of(std::initializer_list<float> v) {
  Floats f(v.size());
  size_t i = 0;
  for (float x : v) f[i++] = x;
  return f;
}

TEST(Conditional, VcCompareModes) {
  Floats p = Of({1, 2, 3}), q = Of({2, 2, 2}), d(3);
  const std::vector<float> expected[3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int mode = 0; mode < 3; ++mode) {
    LumoKernel<kLumoSlotVcCompare>()(p.data(), q.data(), 1, 0, mode, d.data(), 3, 0);
    EXPECT_EQ(d.Copy(), expected[mode]) << "mode " << mode;
  }
  Floats untouched = Of({7, 7, 7});
  LumoKernel<kLumoSlotVcCompare>()(p.data(), q.data(), 1, 0, 3, untouched.data(), 3, 0);
  EXPECT_EQ(untouched.Copy(), (std::vector<float>{7, 7, 7}));
}

TEST(Conditional, SelectionsAndCounts) {
  Floats v1 = Of({1, 1}), v2 = Of({2, 2}), t = Of({5, 6}), d(2);
  LumoKernel<kLumoSlotVcSelectGT>()(v1.data(), v2.data(), t.data(), 5, d.data(), 2, 0);
  EXPECT_EQ(d.Copy(), (std::vector<float>{2, 1}));  // equal to the threshold takes v2

  Floats p = Of({-3, 1, 5}), out(3);
  EXPECT_EQ(LumoKernel<kLumoSlotScCompare>()(p.data(), 1, 2, out.data(), 3, 0), 2);
  EXPECT_EQ(out.Copy(), (std::vector<float>{-2, 2, 2}));
  EXPECT_EQ(LumoKernel<kLumoSlotScCompare>()(p.data(), 1, 2, out.data(), 0, 0), 0);

  Buffer<int32_t> ints(21), res(21);
  for (int i = 0; i < 21; ++i) ints[i] = i - 10;
  EXPECT_EQ(LumoKernel<kLumoSlotScCompareInt>()(ints.data(), 1, 2, res.data(), 21, 0), 10);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(res[i], i - 10 >= 1 ? 2 : -2) << i - 10;
}

TEST(Formulas, MixersRowsAndInPlacePlanes) {
  Floats r = Of({1, 2}), g = Of({3, 4}), b = Of({5, 6}), zero(2, 0.0f);
  Floats r2 = Of({1, 2}), g2 = Of({3, 4}), b2 = Of({5, 6});
  // Rows of 2, 3 and 4, written over the source planes.
  LumoKernel<kLumoSlot3VcMixer>()(r.data(), g.data(), b.data(), 2, 2, 2, 3, 3, 3, 4, 4, 4,
                                  r.data(), g.data(), b.data(), 2, 0);
  EXPECT_EQ(r.Copy(), (std::vector<float>{18, 24}));
  EXPECT_EQ(g.Copy(), (std::vector<float>{27, 36}));
  EXPECT_EQ(b.Copy(), (std::vector<float>{36, 48}));
  // A fourth plane of ones adds one to each input; an identity matrix shows it.
  Floats ones(2, 1.0f), dR(2), dG(2), dB(2);
  LumoKernel<kLumoSlotVcAdd3VcMixer>()(r2.data(), g2.data(), b2.data(), ones.data(), 1, 0, 0, 0, 1,
                                       0, 0, 0, 1, dR.data(), dG.data(), dB.data(), 2, 0);
  EXPECT_EQ(dR.Copy(), (std::vector<float>{2, 3}));
  EXPECT_EQ(dG.Copy(), (std::vector<float>{4, 5}));
  EXPECT_EQ(dB.Copy(), (std::vector<float>{6, 7}));
}

}  // namespace
