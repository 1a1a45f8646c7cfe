/*
 * Scales the cells of three colour spectra so that weak ones shrink towards a residue and strong
 * ones stay, with channels supporting each other where their phases agree. grainKernel chooses by
 * mode between one vectorised pass and a longer chain that also smooths the power, blends in power
 * from half the frequency and remixes red. Both work on the upper grid rows and leave the rest to
 * completeLowerHalf. The first tile fills member fields and weight tables that later tiles only
 * read, so it must be finished before them, and mode and residue must stay the same afterwards.
 */
#include "GrainKernel.h"

#include <algorithm>
#include <cmath>

#include "GrainVector.h"

namespace morv::grain {
namespace {

// Nine rows of 17 cells reach through the centre row. The mirrored half follows from them, so
// gains are needed only here.
constexpr int kDirectCells = 153;   // rows 0 to 8
constexpr int kGeneralCells = 187;  // rows 0 to 10
constexpr int kPaddedCells = 156;   // 39 groups of four; cells 153..155 are
                                    // rewritten by the Hermitian completion

inline V4 SqrtV4(V4 v) {
#if defined(__SSE__)
  return __builtin_ia32_sqrtps(v);
#else
  return V4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}
// Both return b when the comparison is false, so a NaN in a gives b.
inline V4 MaxV4(V4 a, V4 b) { return a > b ? a : b; }
inline V4 MinV4(V4 a, V4 b) { return a < b ? a : b; }
inline V4 Splat(float x) { return V4{x, x, x, x}; }

// <P, Q> = Re(P conj Q).
inline float Dot(const float* p, const float* q) { return p[0] * q[0] + p[1] * q[1]; }

}  // namespace

// The spectrum of a real tile has conjugate values at opposite cells, so cell 288 - k is rebuilt
// from cell k: 0 gives 288 and 143 gives 145. The centre is its own opposite and is left alone.
// Without this step the two halves would disagree and the inverse transform would no longer be
// real.
void completeLowerHalf(float* spectra, int channels) {
  for (int c = 0; c < channels; ++c) {
    float* s = spectra + kGridFloats * c;
    for (int k = 0; k < kCentreCell; ++k) {
      s[2 * (288 - k)] = s[2 * k];
      s[2 * (288 - k) + 1] = -s[2 * k + 1];
    }
  }
}

// Chooses the two numbers behind the common factor f = s * (r * x / (x + 1) + 1): s is the
// strength without channel agreement, and r is how much agreement can add, so f stays between s
// and s * (1 + r).
void GrainKernel::scannerStrength(int mode, int resolution, float residue, float control1, float control2,
                                  float* s, float* r) {
  switch (mode) {
    case 5: case 11: case 12:
      if (resolution < 1800) { *s = 0.35f; *r = 0.5f; }
      else if (resolution < 3200) { *s = 0.25f; *r = 0.5f; }
      else { *s = 0.1f; *r = 1.0f; }
      break;
    case 4:
      *s = 0.1f; *r = 1.0f;
      break;
    // The controls blend linearly: control1 from 0 to 1 takes s from 0.35 down to 0.05, control2
    // takes r from 0.01 up to 2.
    case 21:
      *s = (1.0f - control1) * 0.35f + control1 * 0.05f;
      *r = (1.0f - control2) * 0.01f + control2 * 2.0f;
      break;
    // s rises linearly with the residue and meets the constant 0.36 at 0.1 without a jump; a
    // residue of 0.05 gives 0.0625 + 0.18 = 0.2425.
    default:  // 6, 7, 8, 10, 13, 14, 15, 18, 19
      *s = residue < 0.1f ? (1.0f - 10.0f * residue) * 0.125f + 10.0f * residue * 0.36f : 0.36f;
      *r = 0.5f;
      break;
  }
}

void GrainKernel::grainKernel(float* spectra, const GrainImageBlock& block, const GrainParams& params,
                              GrainFrequencyTables& tables, bool firstTile) {
  switch (params.coreMode) {
    case 4: case 5: case 6: case 7: case 8: case 10: case 11: case 12:
    case 13: case 14: case 15: case 18: case 19: case 21:
      shrinkSpectraScanner(spectra, params.coreMode, block.processingResolution, params.residue, firstTile,
                           params.grainControl1, params.grainControl2, tables);
      break;
    default: {
      float magnitudes[kMaxChannels * kGridCells];
      float power[kMaxChannels * kGridCells];
      // The order matters, because the two buffers change roles: smoothPowerSpectrum squares
      // magnitudes in place and fills power, and blendOctavePower turns power back into magnitudes
      // for shrinkSpectra. The factor f comes from the spectra before any of this.
      const float f = coupledMagnitudes(spectra, magnitudes, params.coreMode, firstTile, tables);
      smoothPowerSpectrum(magnitudes, power);
      blendOctavePower(power, magnitudes);
      shrinkSpectra(spectra, magnitudes, params.residue, f, firstTile, tables);
      mixRedSpectrum(spectra, tables);
      break;
    }
  }
  // Has to come last on both paths, since the gains and the red mix change only the upper rows.
  completeLowerHalf(spectra, kMaxChannels);
}

// Four cells per step: coupled magnitudes and the agreement sum, then the
// gain of each channel.
void GrainKernel::shrinkSpectraScanner(float* spectra, int mode, int resolution, float residue, bool firstTile,
                                       float control1, float control2, GrainFrequencyTables& tables) {
  // Later tiles reuse these values. The gain below combines the cached 1 - residue with the
  // residue passed in, so the two must belong together. The weights W need a positive sum, as it
  // is divided by.
  if (firstTile) {
    scannerStrength(mode, resolution, residue, control1, control2, &s_, &r_);
    oneMinusB_ = 1.0f - residue;
    float sumW = 0.0f;
    for (int k = 0; k < kDirectCells; ++k) {
      tables.W2[k] = tables.W[k] * tables.W[k];
      tables.oneMinusW[k] = 1.0f - tables.W[k];
      sumW += tables.W[k];
    }
    k0_ = 0.3f / std::sqrt(sumW);
  }
  float* red = spectra;
  float* green = spectra + kGridFloats;
  float* blue = spectra + 2 * kGridFloats;
  alignas(16) float mag[3][kPaddedCells];
  V4 agreement = Splat(0.0f);
  for (int k = 0; k < kPaddedCells; k += 4) {
    V4 rr, ri, gr, gi, br, bi;
    Deinterleave(LoadV4(red + 2 * k), LoadV4(red + 2 * k + 4), rr, ri);
    Deinterleave(LoadV4(green + 2 * k), LoadV4(green + 2 * k + 4), gr, gi);
    Deinterleave(LoadV4(blue + 2 * k), LoadV4(blue + 2 * k + 4), br, bi);
    V4 w = LoadV4(tables.W + k);
    // The last group starts at cell 152 and runs three cells past the centre row; with their
    // weights zeroed, these do not enter the agreement sum. The tables must still be readable up
    // to cell 155.
    if (k + 4 > kDirectCells) w = V4{w[0], 0.0f, 0.0f, 0.0f};  // only cell 152 counts
    const V4 absR = SqrtV4(rr * rr + ri * ri);
    const V4 absG = SqrtV4(gr * gr + gi * gi);
    const V4 absB = SqrtV4(br * br + bi * bi);
    const V4 rg = rr * gr + ri * gi;
    const V4 rb = rr * br + ri * bi;
    const V4 gb = gr * br + gi * bi;
    // Close to the cosine of the phase difference, times w. The 1 keeps the division defined for
    // empty cells and damps weak pairs: R = G = 3 + 4i gives 25 / 26 of w.
    const V4 F = w * rg / (absR * absG + 1.0f);
    const V4 I = 0.7f * w * rb / (absR * absB + 1.0f);
    const V4 K = 0.9f * gb / (absG * absB + 1.0f);
    const V4 zero = Splat(0.0f);
    // Opposed phases make the coupling terms negative and can outweigh a small magnitude, so the
    // sum is held at zero.
    StoreV4(mag[0] + k, MaxV4(absR + 0.9f * F + I, zero));
    StoreV4(mag[1] + k, MaxV4(absG + K + 0.7f * F, zero));
    StoreV4(mag[2] + k, MaxV4(absB + K + I, zero));
    agreement += w * (rg + gb);
  }
  const float S = (agreement[0] + agreement[1]) + (agreement[2] + agreement[3]);
  // The floor of 1 keeps x positive even when the channels disagree, so x / (x + 1) stays between
  // 0 and 1. With s = 0.25, r = 0.5 and x = 1, f is 0.25 * 1.25 = 0.3125.
  const float x = k0_ * std::max(S, 1.0f);
  const float f = s_ * (r_ * x / (x + 1.0f) + 1.0f);
  const V4 b = Splat(residue);
  const V4 oneMinusB = Splat(oneMinusB_);
  const V4 one = Splat(1.0f);
  for (int c = 0; c < kMaxChannels; ++c) {
    float* s = spectra + kGridFloats * c;
    for (int k = 0; k < kPaddedCells; k += 4) {
      // T2 caps t for each cell. The gain then runs from the residue at t = 0 to 1 at t = 1:
      // residue 0.2 and t = 0.5 give 0.2 + 0.8 * 0.5 = 0.6.
      const V4 t = MinV4(f * LoadV4(tables.T1 + k) * LoadV4(mag[c] + k), LoadV4(tables.T2 + k));
      const V4 gain = b + oneMinusB * t;
      const V4 scale = MinV4(gain, one);  // cells with gain >= 1 stay as they are
      // Real and imaginary parts take the same gain, so the phase of a cell is kept.
      StoreV4(s + 2 * k, LoadV4(s + 2 * k) * InterleaveLow(scale, scale));
      StoreV4(s + 2 * k + 4, LoadV4(s + 2 * k + 4) * InterleaveHigh(scale, scale));
    }
  }
}

float GrainKernel::coupledMagnitudes(const float* spectra, float* magnitudes, int mode, bool firstTile,
                                     GrainFrequencyTables& tables) {
  // The general path caches its values in members of its own, apart from those of the scanner
  // path, and sums the weights over the same 187 cells as S.
  if (firstTile) {
    if (mode == 2) { sg_ = 0.36f; rg_ = 0.4f; }
    else { sg_ = 0.1f; rg_ = 1.0f; }
    float sumW = 0.0f;
    for (int k = 0; k < kGeneralCells; ++k) {
      tables.W2[k] = tables.W[k] * tables.W[k];
      tables.oneMinusW[k] = 1.0f - tables.W[k];
      sumW += tables.W[k];
    }
    k0g_ = 0.3f / std::sqrt(sumW);
  }
  const float* red = spectra;
  const float* green = spectra + kGridFloats;
  const float* blue = spectra + 2 * kGridFloats;
  float S = 0.0f;
  for (int k = 0; k < kGeneralCells; ++k) {
    const float* R = red + 2 * k;
    const float* G = green + 2 * k;
    const float* B = blue + 2 * k;
    const float absR = std::sqrt(Dot(R, R)), absG = std::sqrt(Dot(G, G)), absB = std::sqrt(Dot(B, B));
    const float w = tables.W[k];
    const float F = w * Dot(R, G) / (absR * absG + 1.0f);
    const float I = 0.7f * w * Dot(R, B) / (absR * absB + 1.0f);
    const float K = 0.9f * Dot(G, B) / (absG * absB + 1.0f);
    magnitudes[k] = std::max(absR + 0.9f * F + I, 0.0f);
    magnitudes[kGridCells + k] = std::max(absG + K + 0.7f * F, 0.0f);
    magnitudes[2 * kGridCells + k] = std::max(absB + K + I, 0.0f);
    S += w * (Dot(R, G) + Dot(G, B));
  }
  for (int c = 0; c < kMaxChannels; ++c) magnitudes[kGridCells * c + kCentreCell] = 0.0f;
  const float x = k0g_ * std::max(S, 1.0f);
  return sg_ * (rg_ * x / (x + 1.0f) + 1.0f);
}

void GrainKernel::smoothPowerSpectrum(float* magnitudes, float* power) {
  for (int c = 0; c < kMaxChannels; ++c) {
    float* P = magnitudes + kGridCells * c;  // scratch: squared in place
    float* out = power + kGridCells * c;
    for (int k = 0; k < kGeneralCells; ++k) P[k] = P[k] * P[k];
    // The centre was zeroed by coupledMagnitudes; the mean of its row neighbours stands in so that
    // the smoothing does not pull the cells around it down.
    P[kCentreCell] = (P[kCentreCell - 1] + P[kCentreCell + 1]) / 2.0f;
    // Along the rows 0 to 9.
    float rows[10][kGridSide];
    for (int r = 0; r < 10; ++r) {
      const float* p = P + kGridSide * r;
      // At an edge one tap is missing, and the remaining 0.5 and 0.25 are divided by 0.75, so a
      // flat spectrum stays flat.
      rows[r][0] = (2.0f / 3.0f) * p[0] + (1.0f / 3.0f) * p[1];
      for (int col = 1; col < 16; ++col) rows[r][col] = 0.25f * p[col - 1] + 0.5f * p[col] + 0.25f * p[col + 1];
      rows[r][16] = (2.0f / 3.0f) * p[16] + (1.0f / 3.0f) * p[15];
    }
    // Down the columns, giving rows 0 to 8; row 8 uses row 9.
    for (int col = 0; col < kGridSide; ++col) {
      out[col] = (2.0f / 3.0f) * rows[0][col] + (1.0f / 3.0f) * rows[1][col];
      for (int r = 1; r <= 8; ++r)
        out[kGridSide * r + col] = 0.25f * rows[r - 1][col] + 0.5f * rows[r][col] + 0.25f * rows[r + 1][col];
    }
    // Rows 9 and 10 keep the unsmoothed power.
    for (int k = 9 * kGridSide; k < kGeneralCells; ++k) out[k] = P[k];
    out[kCentreCell] = 0.0f;
  }
}

void GrainKernel::blendOctavePower(float* power, float* magnitudes) {
  for (int c = 0; c < kMaxChannels; ++c) {
    float* V = power + kGridCells * c;
    float* M = magnitudes + kGridCells * c;
    auto at = [V](int r, int col) { return V[kGridSide * r + col]; };
    // Cells near the centre read it as their half-frequency value, so the zero left by the
    // smoothing must be replaced first.
    V[kCentreCell] = (at(7, 8) + at(9, 8) + at(8, 7) + at(8, 9)) / 4.0f;
    for (int r = 0; r <= 8; ++r) {
      // Halves the distance to the centre row 8: 8 + (r - 8) / 2 = 4 + r / 2. Row 4 gives 6 twice,
      // while row 3 lies at 5.5 and averages rows 5 and 6. Columns work the same way.
      const int r0 = 4 + r / 2, r1 = 4 + (r + 1) / 2;  // equal on whole positions
      for (int col = 0; col < kGridSide; ++col) {
        const int c0 = 4 + col / 2, c1 = 4 + (col + 1) / 2;
        const float X = 0.25f * (at(r0, c0) + at(r0, c1) + at(r1, c0) + at(r1, c1));
        const int k = kGridSide * r + col;
        M[k] = std::sqrt(0.8f * V[k] + 0.2f * X);
      }
    }
    M[kCentreCell] = 0.0f;
  }
}

// Scalar counterpart of the gain step in shrinkSpectraScanner, with the smoothed magnitudes; cells
// whose gain reaches 1 are not touched.
void GrainKernel::shrinkSpectra(float* spectra, const float* magnitudes, float residue, float factor,
                                bool firstTile, const GrainFrequencyTables& tables) {
  if (firstTile) oneMinusBg_ = 1.0f - residue;
  for (int c = 0; c < kMaxChannels; ++c) {
    float* s = spectra + kGridFloats * c;
    const float* M = magnitudes + kGridCells * c;
    for (int k = 0; k < kDirectCells; ++k) {
      const float t = std::min(factor * tables.T1[k] * M[k], tables.T2[k]);
      const float gain = residue + oneMinusBg_ * t;
      if (gain < 1.0f) {
        s[2 * k] *= gain;
        s[2 * k + 1] *= gain;
      }
    }
  }
}

void GrainKernel::mixRedSpectrum(float* spectra, const GrainFrequencyTables& tables) {
  float* red = spectra;
  const float* green = spectra + kGridFloats;
  const float* blue = spectra + 2 * kGridFloats;
  for (int k = 0; k < kDirectCells; ++k) {
    const float w = tables.W[k];
    // With w = 1 red stays as it is, and with w = 0 it becomes 0.7 green + 0.4 blue. The divisor w
    // * w + 1 - w is smallest at w = 0.5, where it is 0.75, so it cannot reach zero. W2 and
    // oneMinusW come from coupledMagnitudes on the first tile.
    const float norm = tables.W2[k] + tables.oneMinusW[k];
    for (int part = 0; part < 2; ++part) {
      const int i = 2 * k + part;
      red[i] = (w * red[i] + tables.oneMinusW[k] * (0.7f * green[i] + 0.4f * blue[i])) / norm;
    }
  }
}

}  // namespace morv::grain
