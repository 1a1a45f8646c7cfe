/*
 * Runs the grain kernel on synthetic 17x17 spectra, stored per channel as 289 complex cells with
 * the centre at cell 144. The direct variant is compared with a plain per-cell version of its
 * rules, then tried at its limits: full residue, matching channels and opposed channels. Tables
 * must be built from the parameters before the kernel runs, and the kernel rewrites the spectra in
 * place, so inputs needed later are copied first. The mode 2 variant and its helper steps are
 * checked on inputs small enough to work out by hand.
 */
#include "GrainKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace morv::grain {
namespace {

// The tables depend on the mode, so the constructor sets the parameters before building them. The
// default resolution of 1200 lies below the step at 1800 seen in the strength cases, which gives
// mode 12 the pair 0.35 and 0.5.
struct KernelFixture {
  GrainImageBlock block;
  GrainParams params;
  GrainFrequencyTables tables{};
  KernelFixture(int mode, float residue, int resolution = 1200) {
    params.coreMode = mode;
    params.residue = residue;
    block.processingResolution = resolution;
    buildGrainTables(params, tables);
  }
};

// The cells are drawn independently and are not Hermitian, so any symmetry found afterwards was
// produced by the kernel.
std::vector<float> RandomSpectra(unsigned seed, float scale) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> d(0.0f, scale);
  std::vector<float> s(3 * 578);
  for (float& v : s) v = d(rng);
  for (int c = 0; c < 3; ++c) s[578 * c + 288] = s[578 * c + 289] = 0.0f;
  return s;
}

// The direct variant written cell by cell from its rules.
void ReferenceDirect(float* spectra, const GrainFrequencyTables& t, float s, float r, float b) {
  float sumW = 0;
  for (int k = 0; k < 153; ++k) sumW += t.W[k];
  const float k0 = 0.3f / std::sqrt(sumW);
  float M[3][153], S = 0;
  for (int k = 0; k < 153; ++k) {
    const float* R = spectra + 2 * k;
    const float* G = spectra + 578 + 2 * k;
    const float* B = spectra + 1156 + 2 * k;
    auto dot = [](const float* p, const float* q) { return p[0] * q[0] + p[1] * q[1]; };
    const float aR = std::sqrt(dot(R, R)), aG = std::sqrt(dot(G, G)), aB = std::sqrt(dot(B, B));
    // The 1 in each denominator avoids division by zero in empty cells and damps agreement between
    // weak ones: two equal cells of modulus 1 give 1 / 2, of modulus 10 give 100 / 101. K carries
    // no coupling weight, unlike F and I.
    const float F = t.W[k] * dot(R, G) / (aR * aG + 1);
    const float I = 0.7f * t.W[k] * dot(R, B) / (aR * aB + 1);
    const float K = 0.9f * dot(G, B) / (aG * aB + 1);
    M[0][k] = std::max(aR + 0.9f * F + I, 0.0f);
    M[1][k] = std::max(aG + K + 0.7f * F, 0.0f);
    M[2][k] = std::max(aB + K + I, 0.0f);
    S += t.W[k] * (dot(R, G) + dot(G, B));
  }
  // S has a floor of 1 and x / (x + 1) stays below 1, so f lies between s and s (1 + r), here
  // between 0.35 and 0.525.
  const float x = k0 * std::max(S, 1.0f);
  const float f = s * (r * x / (x + 1) + 1);
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 153; ++k) {
      // b is the share kept whatever the shrinkage: with b 0.3 and a shrink factor of 0.5 the gain
      // is 0.3 + 0.7 * 0.5 = 0.65. Gains of 1 or more are not applied, so no cell is amplified.
      const float gain = b + (1 - b) * std::min(f * t.T1[k] * M[c][k], t.T2[k]);
      if (gain < 1) spectra[578 * c + 2 * k] *= gain, spectra[578 * c + 2 * k + 1] *= gain;
    }
  completeLowerHalf(spectra, 3);
}

void ExpectHermitian(const float* spectra) {
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 144; ++k) {
      ASSERT_EQ(spectra[578 * c + 2 * (288 - k)], spectra[578 * c + 2 * k]);
      ASSERT_EQ(spectra[578 * c + 2 * (288 - k) + 1], -spectra[578 * c + 2 * k + 1]);
    }
}

TEST(GrainKernel, DirectVariantMatchesCellByCellRules) {
  for (float residue : {0.0f, 0.3f, 0.8f}) {
    KernelFixture fx(12, residue);
    std::vector<float> fast = RandomSpectra(11, 40.0f);
    std::vector<float> reference = fast;
    GrainKernel kernel;
    kernel.grainKernel(fast.data(), fx.block, fx.params, fx.tables, true);
    ReferenceDirect(reference.data(), fx.tables, 0.35f, 0.5f, residue);
    for (size_t i = 0; i < fast.size(); ++i)
      ASSERT_NEAR(fast[i], reference[i], 1e-4f * (1.0f + std::fabs(reference[i]))) << i << " b " << residue;
    ExpectHermitian(fast.data());
  }
}

TEST(GrainKernel, ResidueOneLeavesTheUpperHalfUnchanged) {
  KernelFixture fx(12, 1.0f);
  std::vector<float> s = RandomSpectra(12, 100.0f), before = s;
  GrainKernel kernel;
  kernel.grainKernel(s.data(), fx.block, fx.params, fx.tables, true);
  // Exact equality holds for cells 0 to 144 because a residue of 1 makes the gain exactly 1. The
  // cells after the centre are replaced by mirrored values, so they are checked against their
  // partners instead.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 2 * 145; ++i) EXPECT_EQ(s[578 * c + i], before[578 * c + i]);
  ExpectHermitian(s.data());
}

TEST(GrainKernel, SharedDetailLosesLessThanIndependentGrain) {
  KernelFixture fx(12, 0.0f);
  // Moduli small enough that the cells are shrunk rather than kept whole.
  std::vector<float> independent = RandomSpectra(13, 2.0f);
  std::vector<float> identical = independent;
  // Red is the same in both inputs, so a difference in what red keeps can come only from its
  // agreement with green and blue.
  for (int i = 0; i < 578; ++i) identical[578 + i] = identical[1156 + i] = identical[i];
  // Same moduli per channel in the red channel; compare what red keeps.
  std::vector<float> a = independent, b = identical;
  GrainKernel k1, k2;
  k1.grainKernel(a.data(), fx.block, fx.params, fx.tables, true);
  k2.grainKernel(b.data(), fx.block, fx.params, fx.tables, true);
  double keptIndependent = 0, keptIdentical = 0;
  for (int i = 0; i < 288; ++i) {
    keptIndependent += std::fabs(a[i]);
    keptIdentical += std::fabs(b[i]);
  }
  EXPECT_GT(keptIdentical, 1.2 * keptIndependent);
}

TEST(GrainKernel, ScannerStrengthByModeResolutionAndResidue) {
  struct Case {
    int mode, resolution;
    float residue, s, r;
  };
  const Case cases[] = {{12, 1799, 0.0f, 0.35f, 0.5f}, {12, 1800, 0.0f, 0.25f, 0.5f},
                        {12, 3200, 0.0f, 0.1f, 1.0f},  {5, 1200, 0.0f, 0.35f, 0.5f},
                        {4, 1200, 0.0f, 0.1f, 1.0f},   {6, 1200, 0.05f, 0.2425f, 0.5f},
                        {14, 1200, 0.5f, 0.36f, 0.5f}, {10, 1200, 0.0f, 0.125f, 0.5f}};
  for (const Case& c : cases) {
    float s, r;
    GrainKernel::scannerStrength(c.mode, c.resolution, c.residue, 0, 0, &s, &r);
    EXPECT_NEAR(s, c.s, 1e-6) << c.mode << " " << c.resolution;
    EXPECT_NEAR(r, c.r, 1e-6) << c.mode;
  }
  float s, r;
  GrainKernel::scannerStrength(21, 0, 0, 1.0f, 1.0f, &s, &r);
  EXPECT_NEAR(s, 0.05f, 1e-6);
  EXPECT_NEAR(r, 2.0f, 1e-6);
}

TEST(GrainKernel, SmallAgreementUsesTheSmallestFactor) {
  // Anticorrelated channels: S below 1 counts as 1, so the factor is the one
  // of an empty tile; zero-residue cells scale by min(f T1 M, T2).
  KernelFixture fx(12, 0.0f);
  std::vector<float> s(3 * 578, 0.0f);
  s[2 * 10] = 3.0f;             // red at cell 10
  s[578 + 2 * 10] = -3.0f;      // green opposite
  GrainKernel kernel;
  kernel.grainKernel(s.data(), fx.block, fx.params, fx.tables, true);
  float sumW = 0;
  for (int k = 0; k < 153; ++k) sumW += fx.tables.W[k];
  const float x = 0.3f / std::sqrt(sumW);
  const float f = 0.35f * (0.5f * x / (x + 1) + 1);
  const float w = fx.tables.W[10];
  // Red (3, 0) and green (-3, 0) have the product -9 and moduli of 3, so F is -0.9 w and M for red
  // is 3 - 0.81 w. Blue is empty and adds nothing.
  const float F = w * (-9.0f) / (9.0f + 1.0f);
  const float MR = std::max(3.0f + 0.9f * F, 0.0f);
  EXPECT_NEAR(s[20], 3.0f * std::min(f * fx.tables.T1[10] * MR, fx.tables.T2[10]), 1e-5);
}

TEST(GrainKernel, GeneralVariantStepsAndSymmetry) {
  KernelFixture fx(2, 0.2f);
  std::vector<float> s = RandomSpectra(14, 30.0f);
  GrainKernel kernel;
  kernel.grainKernel(s.data(), fx.block, fx.params, fx.tables, true);
  ExpectHermitian(s.data());
  // The derived tables cover rows 0 to 10 in this variant.
  EXPECT_FLOAT_EQ(fx.tables.W2[186], fx.tables.W[186] * fx.tables.W[186]);
  EXPECT_FLOAT_EQ(fx.tables.oneMinusW[186], 1.0f - fx.tables.W[186]);

  // Smoothing of a single bright cell spreads it with weights 1/4 1/2 1/4.
  float mags[3 * 289] = {}, power[3 * 289] = {};
  mags[17 * 4 + 4] = 2.0f;  // power 4 at (4, 4)
  GrainKernel::smoothPowerSpectrum(mags, power);
  // The weights multiply over rows and columns: 1/2 * 1/2 for the cell itself, 1/2 * 1/4 for a
  // side neighbour and 1/4 * 1/4 for a diagonal one.
  EXPECT_FLOAT_EQ(power[17 * 4 + 4], 4.0f * 0.25f);
  EXPECT_FLOAT_EQ(power[17 * 4 + 5], 4.0f * 0.125f);
  EXPECT_FLOAT_EQ(power[17 * 3 + 3], 4.0f * 0.0625f);
  EXPECT_EQ(power[144], 0.0f);

  // Octave blend of a flat power V gives sqrt(V) everywhere but the centre.
  float flat[3 * 289], out[3 * 289];
  std::fill(flat, flat + 3 * 289, 9.0f);
  GrainKernel::blendOctavePower(flat, out);
  EXPECT_FLOAT_EQ(out[0], 3.0f);
  EXPECT_FLOAT_EQ(out[152], 3.0f);
  EXPECT_EQ(out[144], 0.0f);

  // Red mixing: at the coupling weight of a corner cell red moves towards
  // 0.7 G + 0.4 B.
  std::vector<float> m(3 * 578, 0.0f);
  m[0] = 1.0f;
  m[578] = 10.0f;
  m[1156] = 10.0f;
  GrainKernel::mixRedSpectrum(m.data(), fx.tables);
  const float w = fx.tables.W[0];
  // The target is 0.7 * 10 + 0.4 * 10 = 11. A w of 0.1634, for example, would give (0.1634 +
  // 9.2026) / 0.8633, about 10.85.
  EXPECT_NEAR(m[0], (w * 1.0f + (1 - w) * 11.0f) / (w * w + 1 - w), 1e-5);
}

}  // namespace
}  // namespace morv::grain
