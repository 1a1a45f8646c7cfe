// Transcendental kernels: the special values (signs dropped or kept, zeros,
// overflow) that a careless formula gets wrong.
#include <cmath>
#include <limits>

#include "LumoTestSupport.h"

using lumo_test::Floats;

namespace transcendental_test {
namespace {

// Feeds the logarithm, power and root kernels zeros, negative values and an overflowing exponent,
// and pins the result of each. The tests share one output buffer that every call overwrites from
// its start, so results must be checked before the next call.
Floats Of(std::initializer_list<float> v) {
  Floats f(v.size());
  size_t i = 0;
  for (float x : v) f[i++] = x;
  return f;
}

const float kInf = std::numeric_limits<float>::infinity();

TEST(Transcendental, SpecialValues) {
  Floats d(4);
  Floats logIn = Of({1, -1, 2.7182817f, 0});
  LumoKernel<kLumoSlotLog>()(logIn.data(), d.data(), 4, 0);
  EXPECT_EQ(d[0], 0.0f);
  EXPECT_EQ(d[1], 0.0f);
  EXPECT_FLOAT_EQ(d[2], 1.0f);
  EXPECT_EQ(d[3], -kInf);

  Floats p = Of({0, 2, 1, 4}), q = Of({5, 20, 0, -4});
  // The results fit log10(q / p): 20 / 2 gives 1, and -4 / 4 keeps its sign and gives NaN. A zero
  // p yields 0 instead of infinity.
  LumoKernel<kLumoSlotVcDivLog>()(p.data(), q.data(), d.data(), 4, 0);
  EXPECT_EQ(d[0], 0.0f);
  EXPECT_FLOAT_EQ(d[1], 1.0f);
  EXPECT_EQ(d[2], -kInf);
  EXPECT_TRUE(std::isnan(d[3]));

  Floats e = Of({3, 0.5f, -1, 0});
  // Only the magnitude of the base counts: (-2)^3 is expected as 8, and exponent 0.5 gives sqrt(2)
  // rather than NaN.
  LumoKernel<kLumoSlotPow>()(-2.0f, e.data(), d.data(), 4, 0);
  EXPECT_EQ(d.Copy(), (std::vector<float>{8, 1.4142135f, 0.5f, 1}));

  Floats t = Of({2, -1, 0, 39});
  // 10^39 exceeds the largest float, about 3.4e38, hence infinity.
  LumoKernel<kLumoSlot10Pow>()(t.data(), d.data(), 4, 0);
  EXPECT_EQ(d.Copy(), (std::vector<float>{100, 0.1f, 1, kInf}));

  Floats r = Of({16, 0, -16});
  LumoKernel<kLumoSlot4thRoot>()(r.data(), d.data(), 3, 0);
  EXPECT_EQ(d[0], 2.0f);
  EXPECT_EQ(d[1], 0.0f);
  EXPECT_TRUE(std::isnan(d[2]));
  Floats f = Of({-2, 0.5f});
  LumoKernel<kLumoSlot4thPower>()(f.data(), d.data(), 2, 0);
  EXPECT_EQ(d[0], 16.0f);
  EXPECT_EQ(d[1], 0.0625f);
}

}  // namespace
}  // namespace transcendental_test
