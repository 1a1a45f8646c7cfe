// Approximation kernels: the stated values of the exact scalar forms and the
// polynomial SSE forms, their exact tails, and the element-at-a-time
// polynomials against the SSE forms.
#include <cmath>
#include <random>
#include <string>

#include "LumoTestSupport.h"
#include "LumoVerify.h"
#include "Mathematical/Approximation.h"

using lumo_test::Floats;

namespace {

Floats Values(std::initializer_list<float> v) {
  Floats f(v.size());
  size_t i = 0;
  for (float x : v) f[i++] = x;
  return f;
}

TEST(Approximation, LogarithmToBaseTwo) {
  Floats p = Values({1, 2, 8, 10}), d(4);
  const double expected[4] = {0, 1, 3, 3.3219281};
  LumoLogBaseSSE(p.data(), 2.0f, d.data(), 4, 0);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(d[i], expected[i], 1.5e-4) << i;
  LumoLogBaseScalar(p.data(), 2.0f, d.data(), 4, 0);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(d[i], float(expected[i])) << i;
}

TEST(Approximation, BaseRaisedToTheElements) {
  Floats p = Values({0, 0.5f, 1, -0.3f, 0.5f, 1, -0.3f}), d(7);
  const double expected[7] = {1, 1.4142136, 2, 0.81225240, 1.4142136, 2, 0.81225240};
  LumoScPowVcSSE(p.data(), 2.0f, d.data(), 7, 0);
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(d[i] / expected[i], 1.0, 5.2e-6) << i;
  // The three elements after the group of four are exact.
  for (int i = 4; i < 7; ++i) EXPECT_EQ(d[i], float(std::exp2(double(p[i])))) << i;
  LumoScPowVcScalar(p.data(), 2.0f, d.data(), 7, 0);
  for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(d[i], float(expected[i])) << i;
}

TEST(Approximation, PowerOfTheElementsInPlace) {
  // Three elements: no full group, all exact.
  Floats p = Values({0.5f, 2.0f, 7.25f}), d(3);
  LumoVcPowScSSE(p.data(), 1.7f, d.data(), 3, 0);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(d[i], float(std::pow(p[i], 1.7))) << i;
  // Eleven in place: two groups through the polynomials, three exact.
  Floats q(11), original(11);
  for (int i = 0; i < 11; ++i) q[i] = original[i] = 0.25f + 0.5f * i;
  LumoVcPowScSSE(q.data(), 1.7f, q.data(), 11, 0);
  for (int i = 0; i < 11; ++i) {
    EXPECT_NEAR(q[i] / std::pow(original[i], 1.7), 1.0, 2e-4) << i;
  }
}

TEST(Approximation, NothingWrittenForNoElements) {
  Floats p(4, 2.0f), d(4, -1.0f);
  for (auto form : {LumoLogBaseScalar, LumoLogBaseSSE, LumoScPowVcScalar, LumoScPowVcSSE,
                    LumoVcPowScScalar, LumoVcPowScSSE}) {
    form(p.data(), 3.0f, d.data(), 0, 0);
    form(p.data(), 3.0f, d.data(), -4, 0);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d[i], -1.0f);
}

TEST(Approximation, ElementPolynomialsMatchTheSSEForms) {
  std::mt19937 rng(5);
  const int n = 400;
  Floats p(n), d(n);
  lumo_test::FillUniform(p.data(), n, rng, 0.001f, 5000.0f);
  LumoLogBaseSSE(p.data(), 2.0f, d.data(), n, 0);
  for (int i = 0; i < n; ++i) EXPECT_FLOAT_EQ(LumoLog2Approx(p[i]), d[i]) << p[i];
  lumo_test::FillUniform(p.data(), n, rng, -120.0f, 120.0f);
  LumoScPowVcSSE(p.data(), 2.0f, d.data(), n, 0);
  for (int i = 0; i < n; ++i) EXPECT_FLOAT_EQ(LumoExp2Approx(p[i]), d[i]) << p[i];
}

TEST(Approximation, RoutinesHoldTheirLimitsUnderBothSets) {
  Floats p(1003), e(1003), d(1003);
  for (int set : lumo_test::EngineSets()) {
    lumo_test::KernelSet scope(set);
    EXPECT_EQ(LumoVerifyLogBase(p.data(), e.data(), d.data(), 1003), 0);
    EXPECT_EQ(LumoVerifyScPowVc(p.data(), e.data(), d.data(), 1003), 0);
    EXPECT_EQ(LumoVerifyVcPowSc(p.data(), e.data(), d.data(), 1003), 0);
  }
  // A form that is a little off beyond the limit fails with its largest error.
  LumoSetSlot<kLumoSlotLogBase>(+[](const float* p, float base, float* d, int32_t n, uint32_t) {
    LumoLogBaseScalar(p, base, d, n, 0);
    d[n / 2] += 0.25f;
  });
  testing::internal::CaptureStdout();
  EXPECT_EQ(LumoVerifyLogBase(p.data(), e.data(), d.data(), 1003), 1);
  // The error is 0.25 to the float rounding of the value it was added to.
  const std::string report = testing::internal::GetCapturedStdout();
  ASSERT_EQ(report.rfind("max error of ", 0), 0u) << report;
  EXPECT_NEAR(std::stod(report.substr(13)), 0.25, 1e-5) << report;
  LumoKernelTable[kLumoSlotLogBase] = LumoScalarForm(kLumoSlotLogBase);
}

}  // namespace
