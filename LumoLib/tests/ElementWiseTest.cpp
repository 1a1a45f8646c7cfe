// Element-wise kernels with SSE forms: known answers, and the scalar and SSE
// forms against each other on random data of awkward sizes.
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

#include "LumoTestSupport.h"
#include "Mathematical/ElementWise.h"

using lumo_test::Floats;
using lumo_test::KernelSet;

namespace {

// Sources of one run; r doubles as the blend mask.
struct Sources {
  const float* p;
  const float* q;
  const float* r;
  const float* a;
  const float* b;
};

// One row of the comparison tables. The run member hides the slot's own signature, so the tests
// can loop over kernels that take different arguments.
struct ElementCase {
  std::string name;
  int slot;
  // Runs a form of the slot (scalar or SSE entry) on the sources into d.
  std::function<void(LumoKernelEntry, const Sources&, float*, int32_t, uint32_t)> run;
  // Size of the terms of element i: the forms may differ by a few units of
  // the last place of it (0: they must agree exactly).
  std::function<double(const Sources&, int32_t)> scale;
};

// The caller must name the function type the slot's kernel really has. The cast checks nothing,
// and a call through a wrong type is undefined behaviour.
template <class Fn>
Fn As(LumoKernelEntry e) {
  return reinterpret_cast<Fn>(e);
}

// These values are exact in float as well, so the tolerances computed in double use the same
// constants that the kernels receive.
const double kS = 1.75, kT = -0.5, kLo = -3.0, kHi = 4.0;

std::vector<ElementCase> Cases() {
  using S = const Sources&;
  // A scale of 0 makes the tolerance 0, so the two forms must give equal values.
  auto exact = [](S, int32_t) { return 0.0; };
  // Builds the rows that take two arrays and no scalar. They are held to exact agreement between
  // the forms.
  auto vv = [](const char* name, int slot) {
    return ElementCase{name, slot,
                       [](LumoKernelEntry f, S s, float* d, int32_t n, uint32_t fl) {
                         As<LumoVcVcFn>(f)(s.p, s.q, d, n, fl);
                       },
                       [](S, int32_t) { return 0.0; }};
  };
  std::vector<ElementCase> cases = {
      vv("VcAdd", kLumoSlotVcAdd),
      vv("VcSub", kLumoSlotVcSub),
      vv("VcSubAbs", kLumoSlotVcSubAbs),
      vv("VcMult", kLumoSlotVcMult),
      vv("VcDiv", kLumoSlotVcDiv),
      vv("VcMax", kLumoSlotVcMax),
      vv("VcMin", kLumoSlotVcMin),
      {"VcAddVcSub", kLumoSlotVcAddVcSub,
       [](LumoKernelEntry f, S s, float* d, int32_t n, uint32_t fl) {
         As<LumoVc3Fn>(f)(s.p, s.q, s.r, d, n, fl);
       },
       [](S s, int32_t i) { return std::fabs(s.p[i]) + std::fabs(s.q[i]) + std::fabs(s.r[i]); }},
      {"VcSubVcAdd", kLumoSlotVcSubVcAdd,
       [](LumoKernelEntry f, S s, float* d, int32_t n, uint32_t fl) {
         As<LumoVc3Fn>(f)(s.p, s.q, s.r, d, n, fl);
       },
       [](S s, int32_t i) { return std::fabs(s.p[i]) + std::fabs(s.q[i]) + std::fabs(s.r[i]); }},
      {"VcMultVcMultVcAdd", kLumoSlotVcMultVcMultVcAdd,
       [](LumoKernelEntry f, S s, float* d, int32_t n, uint32_t fl) {
         As<LumoVc4Fn>(f)(s.p, s.q, s.a, s.b, d, n, fl);
       },
       [](S s, int32_t i) {
         // The sum of term sizes is used, not the size of the result. When the two products nearly
         // cancel, the result is tiny while the rounding error still follows the products.
         return std::fabs(s.p[i] * s.q[i]) + std::fabs(s.a[i] * s.b[i]);
       }},
      {"VcDivZeroCh", kLumoSlotVcDivZeroCh,
       [](LumoKernelEntry f, S s, float* d, int32_t n, uint32_t fl) {
         // 7.0f is the value given where the divisor p is zero. Fixture zeroes every seventh p, so
         // this path is taken in any run with n above 0.
         As<LumoVcVcScFn>(f)(s.p, s.q, 7.0f, d, n, fl);
       },
       exact},
      {"VcAddScMult", kLumoSlotVcAddScMult,
       [](LumoKernelEntry f, S s, float* d, int32_t n, uint32_t fl) {
         As<LumoVcVcScFn>(f)(s.p, s.q, float(kS), d, n, fl);
       },
       [](S s, int32_t i) { return (std::fabs(s.p[i]) + std::fabs(s.q[i])) * kS; }},
      {"ScAdd", kLumoSlotScAdd,
       [](LumoKernelEntry f, S s, float* d, int32_t n, uint32_t fl) {
         As<LumoVcScFn>(f)(s.p, float(kS), d, n, fl);
       },
       exact},
      {"ScMult", kLumoSlotScMult,
       [](LumoKernelEntry f, S s, float* d, int32_t n, uint32_t fl) {
         As<LumoVcScFn>(f)(s.p, float(kS), d, n, fl);
       },
       exact},
      {"ScMultScAdd", kLumoSlotScMultScAdd,
       [](LumoKernelEntry f, S s, float* d, int32_t n, uint32_t fl) {
         As<LumoVcScScFn>(f)(s.p, float(kS), float(kT), d, n, fl);
       },
       [](S s, int32_t i) { return std::fabs(s.p[i]) * kS + std::fabs(kT); }},
      {"ScMultVcAdd", kLumoSlotScMultVcAdd,
       [](LumoKernelEntry f, S s, float* d, int32_t n, uint32_t fl) {
         As<LumoScMultVcAddFn>(f)(s.p, float(kS), s.r, d, n, fl);
       },
       [](S s, int32_t i) { return std::fabs(s.p[i]) * kS + std::fabs(s.r[i]); }},
      {"ScDivClip", kLumoSlotScDivClip,
       [](LumoKernelEntry f, S s, float* d, int32_t n, uint32_t fl) {
         // One third has no exact float, so multiplying by the reciprocal and dividing can differ
         // in the last place. Exact agreement therefore needs both forms to compute the quotient
         // the same way.
         As<LumoScDivClipFn>(f)(s.p, 3.0f, float(kLo), float(kHi), d, n, fl);
       },
       exact},
      {"Clip", kLumoSlotClip,
       [](LumoKernelEntry f, S s, float* d, int32_t n, uint32_t fl) {
         As<LumoVcScScFn>(f)(s.p, float(kLo), float(kHi), d, n, fl);
       },
       exact},
      {"MaskedBlendClip", kLumoSlotMaskedBlendClip,
       [](LumoKernelEntry f, S s, float* d, int32_t n, uint32_t fl) {
         // Unlike the other rows, the destination comes before the two bounds here.
         As<LumoMaskedBlendClipFn>(f)(s.p, s.q, s.r, d, float(kLo), float(kHi), n, fl);
       },
       [](S s, int32_t i) {
         // Follows the blend p * r + q * (1 - r), before clipping.
         return std::fabs(s.p[i] * s.r[i]) + std::fabs(s.q[i] * (1.0 - s.r[i]));
       }},
      {"SqRoot", kLumoSlotSqRoot,
       [](LumoKernelEntry f, S s, float* d, int32_t n, uint32_t fl) {
         As<LumoVcFn>(f)(s.a, d, n, fl);  // a holds non-negative values
       },
       exact},
  };
  return cases;
}

// Equal values, or both not numbers (the divisions meet zero divisors).
bool Same(float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); }

// The largest accepted difference for an element of the given term size.
double Allowed(double scale) { return scale * 4.0 * FLT_EPSILON; }

// Owns the five source arrays. The same n and seed give the same data again, so a failure can be
// repeated.
struct Fixture {
  explicit Fixture(int32_t n, unsigned seed) : p(n), q(n), r(n), a(n), b(n) {
    std::mt19937 rng(seed);
    lumo_test::FillUniform(p.data(), n, rng);
    lumo_test::FillUniform(q.data(), n, rng);
    // The mask range runs past 0 and 1 on both sides, so blends also extrapolate and can reach the
    // clip bounds.
    lumo_test::FillUniform(r.data(), n, rng, -0.5f, 1.5f);
    lumo_test::FillUniform(a.data(), n, rng, 0.0f, 50.0f);
    lumo_test::FillUniform(b.data(), n, rng);
    // Zeros and exact ties exercise the divisor test and max/min choices.
    for (int32_t i = 0; i < n; i += 7) p[i] = 0.0f;
    // This must follow the zeroing of p. At i = 14 both loops apply, so p and q are both 0 and
    // VcDiv computes 0 / 0, a NaN.
    for (int32_t i = 3; i < n; i += 11) q[i] = p[i];
  }
  // The pointers refer to the fixture's own buffers and are valid only while it lives.
  Sources Get() const { return {p.data(), q.data(), r.data(), a.data(), b.data()}; }
  Floats p, q, r, a, b;
};

// Zero, the neighbours of 4, 8, 32 and 64, and longer runs, so that block loops and their
// leftovers of different lengths are exercised.
const int32_t kSizes[] = {0, 1, 3, 4, 5, 7, 8, 9, 31, 32, 33, 35, 36, 37, 64, 65, 127, 1001};

TEST(ElementWise, ScalarAndSSEFormsAgree) {
  for (const ElementCase& c : Cases()) {
    const LumoKernelEntry scalar = LumoScalarForm(c.slot);
    const LumoKernelEntry sse = LumoSSEForm(c.slot);
    ASSERT_NE(sse, nullptr) << c.name;
    for (int32_t n : kSizes) {
      Fixture fx(n, 1000u + n);
      // Both outputs start at -99, which serves as the guard value read at index n below.
      Floats d1(n, -99.0f), d2(n, -99.0f);
      c.run(scalar, fx.Get(), d1.data(), n, 0);
      c.run(sse, fx.Get(), d2.data(), n, 0);
      for (int32_t i = 0; i < n; ++i) {
        // This has to come before the tolerance check: the difference of two NaNs is itself NaN
        // and lies within no tolerance.
        if (Same(d1[i], d2[i])) continue;
        // For terms that add up to 10 this allows 10 * 4 * FLT_EPSILON, about 4.8e-6.
        const double tol = Allowed(c.scale(fx.Get(), i));
        ASSERT_NEAR(d1[i], d2[i], tol) << c.name << " n=" << n << " i=" << i;
      }
      // Nothing past the end is written.
      EXPECT_EQ(d1[n], -99.0f) << c.name;
      EXPECT_EQ(d2[n], -99.0f) << c.name;
    }
  }
}

TEST(ElementWise, InPlaceGivesTheSameAsSeparateArrays) {
  const int32_t n = 77;
  for (int set : lumo_test::EngineSets()) {
    KernelSet scope(set);
    for (const ElementCase& c : Cases()) {
      // The table is read after the KernelSet above is constructed, so the entry belongs to the
      // set under test.
      const LumoKernelEntry form = LumoKernelTable[c.slot];
      // Rebuilt for each case, because the in-place run overwrites one of its source arrays.
      Fixture fx(n, 7u);
      Floats separate(n);
      // The separate run must come first: the in-place run below destroys the input that both
      // need.
      c.run(form, fx.Get(), separate.data(), n, 0);
      // The destination is the first source (the mask source for sqrt's a).
      float* target = c.name == "SqRoot" ? fx.a.data() : fx.p.data();
      c.run(form, fx.Get(), target, n, 0);
      for (int32_t i = 0; i < n; ++i) {
        // No tolerance is needed, since one and the same form produced both results.
        ASSERT_TRUE(Same(target[i], separate[i]))
            << c.name << " set " << set << " i=" << i << ": " << target[i] << " " << separate[i];
      }
    }
  }
}

TEST(ElementWise, UncheckedSSEFormHandsMisalignedCallsToScalarTwin) {
  const int32_t n = 45;
  for (const ElementCase& c : Cases()) {
    // Four extra floats leave room for starting one float into each array.
    Fixture fx(n + 4, 11u);
    // Every array one float past a 16-byte boundary.
    Sources shifted{fx.p.data() + 1, fx.q.data() + 1, fx.r.data() + 1, fx.a.data() + 1,
                    fx.b.data() + 1};
    Floats d1(n + 4), d2(n + 4);
    c.run(LumoScalarForm(c.slot), shifted, d1.data() + 1, n, kLumoUnchecked);
    // An aligned SSE load from these addresses would fault, so the call has to take another path.
    // The results must then equal the scalar ones even for rows that otherwise have a tolerance.
    c.run(LumoSSEForm(c.slot), shifted, d2.data() + 1, n, kLumoUnchecked);
    // The kernels wrote from data() + 1, so the results sit at indexes 1 to n.
    for (int32_t i = 1; i <= n; ++i) {
      ASSERT_TRUE(Same(d1[i], d2[i])) << c.name << " i=" << i << ": " << d1[i] << " " << d2[i];
    }
  }
}

// Known answers, under both kernel sets.
class ElementAnswers : public ::testing::TestWithParam<int> {
 protected:
  KernelSet set_{GetParam()};
};

TEST_P(ElementAnswers, ScDivClipScalesByTheFloatReciprocal) {
  Floats p(3), d(3);
  p[0] = -4;
  p[1] = 3;
  p[2] = 500;
  // Halving gives -2, 1.5 and 250, and the bounds 0 and 100 then limit the outer two.
  LumoKernel<kLumoSlotScDivClip>()(p.data(), 2.0f, 0.0f, 100.0f, d.data(), 3, 1);
  EXPECT_EQ(d.Copy(), (std::vector<float>{0.0f, 1.5f, 100.0f}));
  // 5 x (1/3 as a float), not the float quotient 5 / 3.
  p[0] = 5;
  // The wide bounds keep clipping out of the result. The expected value is one float step above
  // the rounded quotient.
  LumoKernel<kLumoSlotScDivClip>()(p.data(), 3.0f, -1e9f, 1e9f, d.data(), 1, 1);
  EXPECT_EQ(d[0], 1.66666675f);
  EXPECT_NE(d[0], 5.0f / 3.0f);
  // A zero divisor of either sign gives max(0, lo) limited by hi.
  for (float zero : {0.0f, -0.0f}) {
    // The sources are now 5, 3 and 500, and none of them may influence the result. With lo = -1
    // the answer is 0, with lo = 2 it is 2.
    LumoKernel<kLumoSlotScDivClip>()(p.data(), zero, -1.0f, 100.0f, d.data(), 3, 1);
    EXPECT_EQ(d.Copy(), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    LumoKernel<kLumoSlotScDivClip>()(p.data(), zero, 2.0f, 100.0f, d.data(), 3, 1);
    EXPECT_EQ(d.Copy(), (std::vector<float>{2.0f, 2.0f, 2.0f}));
  }
}

TEST_P(ElementAnswers, ClipAppliesTheUpperBoundLastAndLeavesItsSource) {
  Floats p(9), d(9);
  for (int i = 0; i < 9; ++i) p[i] = float(i) - 4.0f;
  const std::vector<float> before = p.Copy();
  // Raising to 5 first and then limiting to 1 gives 1 everywhere; the opposite order would give 5.
  LumoKernel<kLumoSlotClip>()(p.data(), 5.0f, 1.0f, d.data(), 9, 1);  // lo > hi
  EXPECT_EQ(d.Copy(), std::vector<float>(9, 1.0f));
  LumoKernel<kLumoSlotClip>()(p.data(), -1.0f, 2.0f, d.data(), 9, 1);
  EXPECT_EQ(d.Copy(), (std::vector<float>{-1, -1, -1, -1, 0, 1, 2, 2, 2}));
  EXPECT_EQ(p.Copy(), before);
}

TEST_P(ElementAnswers, DivisionTakesTheFirstArrayAsDivisor) {
  Floats p(3), q(3, 1.0f), d(3);
  p[0] = 2;
  p[1] = 4;
  // Each result is q / p, so 1 / 2 and 1 / 4. The count is 2 because p[2] is not set until later.
  LumoKernel<kLumoSlotVcDiv>()(p.data(), q.data(), d.data(), 2, 1);
  EXPECT_EQ(d[0], 0.5f);
  EXPECT_EQ(d[1], 0.25f);
  p[0] = 0.0f;
  p[1] = -0.0f;
  p[2] = 2.0f;
  // Negative zero compares equal to zero, so it must also yield the replacement 7 and not a
  // negative infinity.
  LumoKernel<kLumoSlotVcDivZeroCh>()(p.data(), q.data(), 7.0f, d.data(), 3, 1);
  EXPECT_EQ(d.Copy(), (std::vector<float>{7.0f, 7.0f, 0.5f}));
}

TEST_P(ElementAnswers, MaskedBlendTakesPWhereTheMaskIsOne) {
  Floats p(5, 0.8f), q(5, 0.2f), m(5), d(5);
  const float masks[5] = {1.0f, 0.0f, 0.5f, 2.0f, -1.0f};
  for (int i = 0; i < 5; ++i) m[i] = masks[i];
  // For mask 2 the blend is 1.6 - 0.2 = 1.4, and for mask -1 it is -0.8 + 0.4 = -0.4, so both
  // bounds come into play.
  LumoKernel<kLumoSlotMaskedBlendClip>()(p.data(), q.data(), m.data(), d.data(), 0.0f, 1.0f, 5, 1);
  EXPECT_FLOAT_EQ(d[0], 0.8f);
  EXPECT_FLOAT_EQ(d[1], 0.2f);
  EXPECT_FLOAT_EQ(d[2], 0.5f);
  EXPECT_FLOAT_EQ(d[3], 1.0f);  // 1.4 limited to hi
  EXPECT_FLOAT_EQ(d[4], 0.0f);  // -0.4 limited to lo
}

TEST_P(ElementAnswers, MinMaxStartValuesAndNullResults) {
  Floats p(40);
  // 17 and 40 share no factor, so the values -20 to 19 each appear once, out of order. The minimum
  // is at i = 0 and the maximum at i = 7.
  for (int i = 0; i < 40; ++i) p[i] = float((i * 17) % 40) - 20.0f;
  float lo = 0, hi = 0;
  // An empty input still writes both results, as the start values of the search, so a caller
  // cannot expect its old values to survive.
  LumoKernel<kLumoSlotMinMax>()(p.data(), &lo, &hi, 0, 1);
  EXPECT_EQ(lo, FLT_MAX);
  EXPECT_EQ(hi, -FLT_MAX);
  LumoKernel<kLumoSlotMinMax>()(p.data(), &lo, &hi, 40, 1);
  EXPECT_EQ(lo, -20.0f);
  EXPECT_EQ(hi, 19.0f);
  hi = 0;
  // A null pointer skips that result. hi was reset to 0 first, so 19 shows that the other one is
  // still written.
  LumoKernel<kLumoSlotMinMax>()(p.data(), nullptr, &hi, 40, 1);
  EXPECT_EQ(hi, 19.0f);
}

TEST_P(ElementAnswers, ZeroCountWritesNothing) {
  Fixture fx(8, 3u);
  Floats d(8, 42.0f);
  for (const ElementCase& c : Cases()) {
    c.run(LumoKernelTable[c.slot], fx.Get(), d.data(), 0, 1);
    // A negative count must act like zero; taken as unsigned it would become a huge length.
    c.run(LumoKernelTable[c.slot], fx.Get(), d.data(), -5, 1);
  }
  EXPECT_EQ(d.Copy(), std::vector<float>(8, 42.0f));
  float sum = 1.0f;
  // Reductions differ from the element-wise kernels here: a zero count overwrites the result with
  // 0.
  LumoKernel<kLumoSlotSum>()(fx.p.data(), &sum, 0, 1);
  EXPECT_EQ(sum, 0.0f);
  LumoKernel<kLumoSlotSumOfSq>()(fx.p.data(), &sum, 0, 1);
  EXPECT_EQ(sum, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Sets, ElementAnswers, ::testing::ValuesIn(lumo_test::EngineSets()));

TEST(ElementWise, SumOrderDiffersBetweenFormsAsSpecified) {
  // Five elements: the scalar form (no block of eight) adds all five in
  // order; the SSE form sums the first four by lanes, then adds the fifth.
  Floats p(5);
  // Floats near 1e8 are 8 apart, so adding 1 to 1e8 is lost. In order, the sum goes 1e8, 1e8, 0,
  // 1, 2. Pairing lanes 0 with 2 and 1 with 3 gives 0 + 2, and the fifth element makes 3. Pairing
  // neighbouring lanes would lose both ones and end at 1.
  const float v[5] = {1e8f, 1.0f, -1e8f, 1.0f, 1.0f};
  for (int i = 0; i < 5; ++i) p[i] = v[i];
  float scalar = 0, sse = 0;
  LumoSumScalar(p.data(), &scalar, 5, 0);
  LumoSumSSE(p.data(), &sse, 5, 0);
  EXPECT_EQ(scalar, 2.0f);
  EXPECT_EQ(sse, 3.0f);
}

TEST(ElementWise, ReductionsOfBothFormsAgreeWithinTheirBounds) {
  for (int32_t n : kSizes) {
    Fixture fx(n, 500u + n);
    float s1 = 0, s2 = 0, q1 = 0, q2 = 0, lo1 = 0, lo2 = 0, hi1 = 0, hi2 = 0;
    LumoSumScalar(fx.p.data(), &s1, n, 0);
    LumoSumSSE(fx.p.data(), &s2, n, 0);
    // The bound grows with n because each addition may round. It is absolute, as values of mixed
    // sign can cancel to a small sum; for n = 1001 it is about 0.01.
    EXPECT_NEAR(s1, s2, 10.0 * n * 1e-6 + 1e-6) << n;
    LumoSumOfSqScalar(fx.r.data(), &q1, n, 0);
    LumoSumOfSqSSE(fx.r.data(), &q2, n, 0);
    // Squares cannot cancel, so this bound is relative to the sum. The added 1e-6 keeps it above
    // zero when the sum is 0.
    EXPECT_NEAR(q1, q2, std::fabs(q1) * n * 1e-6 + 1e-6) << n;
    LumoMinMaxScalar(fx.p.data(), &lo1, &hi1, n, 0);
    LumoMinMaxSSE(fx.p.data(), &lo2, &hi2, n, 0);
    // Minimum and maximum only select values and never round, so the order of comparison cannot
    // matter and equality is required, for n = 0 too.
    EXPECT_EQ(lo1, lo2) << n;
    EXPECT_EQ(hi1, hi2) << n;
  }
}

}  // namespace
