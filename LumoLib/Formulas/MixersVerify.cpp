// Self-verification routines of the colour mixers: random planes and a random
// matrix, the mix computed here, each plane compared within 1e-5.
#include <cmath>

#include "LogMessage.h"
#include "LumoKernelTable.h"
#include "LumoVerify.h"
#include "LumoVerifySupport.h"

using lumo::verify::SeedFromTime;
using lumo::verify::Uniform;

namespace {

// Runs both colour mixers on random input and compares them with results computed here in double.
// Each routine seeds the generator, draws the matrix and planes, fills the expected planes, then
// calls the kernel through its slot with the caller's flags and hands both sets to ComparePlanes.
// The result is 0 for agreement and 1 for a mismatch.
constexpr double kTol = 1e-5;

// The first element of the three planes that disagrees, reported with the
// plane's number.
int32_t ComparePlanes(float* const expected[3], float* const found[3], int32_t n, int32_t seed) {
  for (int32_t i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) {
      const double e = expected[k][i], f = found[k][i];
      // The tolerance is relative: an expected 0.5 allows a difference of 0.000005, and an
      // expected 0 allows none. The negated form makes a NaN count as a mismatch, because
      // comparisons with NaN are false.
      if (!(std::fabs(f - e) <= std::fabs(e) * kTol)) {
        LogMessage(0, "d%d is %g and test%d is %g and iseed is %d\n", k + 1, f, k + 1, e, seed);
        return 1;
      }
    }
  }
  return 0;
}

void ExpectedMix(const float m[9], double r, double g, double b, float* eR, float* eG, float* eB,
                 int32_t i) {
  // Row by row, the matrix order in which the kernel takes its nine coefficients.
  eR[i] = static_cast<float>(double(m[0]) * r + double(m[1]) * g + double(m[2]) * b);
  eG[i] = static_cast<float>(double(m[3]) * r + double(m[4]) * g + double(m[5]) * b);
  eB[i] = static_cast<float>(double(m[6]) * r + double(m[7]) * g + double(m[8]) * b);
}

}  // namespace

int32_t LumoVerify3VcMixer(float* pR, float* pG, float* pB, float* eR, float* eG, float* eB,
                           float* dR, float* dG, float* dB, int32_t n, uint32_t flags) {
  // Seeding must come before the first Uniform call; the seed is kept so that a mismatch report
  // can name it.
  const int32_t seed = SeedFromTime();
  float m[9];
  for (float& c : m) c = Uniform();
  for (int32_t i = 0; i < n; ++i) {
    pR[i] = Uniform();
    pG[i] = Uniform();
    pB[i] = Uniform();
    // Expected values are stored before the kernel runs, so they do not depend on anything it
    // writes.
    ExpectedMix(m, pR[i], pG[i], pB[i], eR, eG, eB, i);
  }
  LumoKernel<kLumoSlot3VcMixer>()(pR, pG, pB, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7],
                                  m[8], dR, dG, dB, n, flags);
  float* const expected[3] = {eR, eG, eB};
  float* const found[3] = {dR, dG, dB};
  return ComparePlanes(expected, found, n, seed);
}

int32_t LumoVerifyVcAdd3VcMixer(float* pR, float* pG, float* pB, float* pA, float* eR, float* eG,
                                float* eB, float* dR, float* dG, float* dB, int32_t n,
                                uint32_t flags) {
  const int32_t seed = SeedFromTime();
  float m[9];
  for (float& c : m) c = Uniform();
  for (int32_t i = 0; i < n; ++i) {
    pR[i] = Uniform();
    pG[i] = Uniform();
    pB[i] = Uniform();
    pA[i] = Uniform();
    // Widened first, so that the three sums are formed in double, as in the scalar mixer.
    const double a = pA[i];
    ExpectedMix(m, a + pR[i], a + pG[i], a + pB[i], eR, eG, eB, i);
  }
  LumoKernel<kLumoSlotVcAdd3VcMixer>()(pR, pG, pB, pA, m[0], m[1], m[2], m[3], m[4], m[5], m[6],
                                       m[7], m[8], dR, dG, dB, n, flags);
  float* const expected[3] = {eR, eG, eB};
  float* const found[3] = {dR, dG, dB};
  return ComparePlanes(expected, found, n, seed);
}
