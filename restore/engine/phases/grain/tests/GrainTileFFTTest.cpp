/*
 * Checks the 16x16 tile transforms against a direct double-precision sum, against their scalar
 * forms and against cases known in closed form. A tile goes forward into 256 interleaved complex
 * values, is rearranged into the centred 17x17 grid the grain code works on, and comes back
 * through the reverse arrangement and the inverse transform. The forward transform is unscaled and
 * the inverse carries the factor 1/256, so a round trip restores the tile.
 */
#include "GrainTileFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace morv::grain {
namespace {

using Cd = std::complex<double>;
const double kPi = 3.14159265358979323846;

// The sign selects the direction, -1 forward and +1 inverse. Neither direction is scaled here, so
// the inverse comparison divides by 256 itself.
std::vector<Cd> NaiveDft(const std::vector<Cd>& x, int sign) {
  std::vector<Cd> X(256);
  for (int u = 0; u < 16; ++u)
    for (int v = 0; v < 16; ++v) {
      Cd s = 0;
      for (int a = 0; a < 16; ++a)
        for (int b = 0; b < 16; ++b) s += x[16 * a + b] * std::polar(1.0, sign * 2 * kPi * (u * a + v * b) / 16.0);
      X[16 * u + v] = s;
    }
  return X;
}

std::vector<float> RandomTile(unsigned seed, float scale) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-scale, scale);
  std::vector<float> t(256);
  for (float& v : t) v = d(rng);
  return t;
}

TEST(GrainTileFFT, ForwardMatchesDirectSumInBothForms) {
  const std::vector<float> tile = RandomTile(1, 1000.0f);
  std::vector<Cd> x(tile.begin(), tile.end());
  const std::vector<Cd> X = NaiveDft(x, -1);
  float work[512], fast[512], scalar[512];
  Complex_2D_FLPT_FFT(tile.data(), work, fast);
  Complex_2D_FLPT_FFT_Scalar(tile.data(), work, scalar);
  for (int i = 0; i < 256; ++i) {
    EXPECT_NEAR(fast[2 * i], X[i].real(), 0.05) << i;
    EXPECT_NEAR(fast[2 * i + 1], X[i].imag(), 0.05) << i;
    EXPECT_NEAR(fast[2 * i], scalar[2 * i], 0.01);
    EXPECT_NEAR(fast[2 * i + 1], scalar[2 * i + 1], 0.01);
  }
}

TEST(GrainTileFFT, InverseGivesRealPartOfDirectSum) {
  // Not Hermitian: the inverse gives the real part of the complex result.
  const std::vector<float> spectrum = RandomTile(2, 500.0f);
  std::vector<float> full(512);
  std::vector<Cd> X(256);
  for (int i = 0; i < 256; ++i) {
    full[2 * i] = spectrum[i];
    // Since 7 is odd, the index (7 i + 3) mod 256 visits each value once. The imaginary parts are
    // thus a shuffled copy of the real ones, with no conjugate symmetry between cells.
    full[2 * i + 1] = spectrum[(i * 7 + 3) % 256];
    X[i] = Cd(full[2 * i], full[2 * i + 1]);
  }
  const std::vector<Cd> x = NaiveDft(X, +1);
  float work[512], fast[256], scalar[256];
  Complex_2D_FLPT_IFFT(full.data(), work, fast);
  Complex_2D_FLPT_IFFT_Scalar(full.data(), work, scalar);
  for (int i = 0; i < 256; ++i) {
    EXPECT_NEAR(fast[i], x[i].real() / 256.0, 1e-3) << i;
    EXPECT_NEAR(fast[i], scalar[i], 1e-4);
  }
}

TEST(GrainTileFFT, RoundTripRestoresTile) {
  const std::vector<float> tile = RandomTile(3, 30000.0f);
  float work[512], spectrum[512], back[256];
  Complex_2D_FLPT_FFT(tile.data(), work, spectrum);
  Complex_2D_FLPT_IFFT(spectrum, work, back);
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(back[i], tile[i], 0.02f);
}

TEST(GrainTileFFT, KnownTransforms) {
  float tile[256] = {}, work[512], X[512];
  tile[1] = 1.0f;  // sample (0, 1)
  Complex_2D_FLPT_FFT(tile, work, X);
  // A single sample at column 1 transforms to exp(-2 pi i v / 16) in column v, for every row.
  // Column 4 is a quarter turn, giving -i, and the modulus is 1 in each cell.
  EXPECT_NEAR(X[2 * 4], 0.0f, 1e-6);      // X[0][4] = -i
  EXPECT_NEAR(X[2 * 4 + 1], -1.0f, 1e-6);
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(X[2 * i] * X[2 * i] + X[2 * i + 1] * X[2 * i + 1], 1.0f, 1e-5);

  float spectrum[512] = {};
  spectrum[2] = 1.0f;  // X[0][1] = 1
  float out[256];
  Complex_2D_FLPT_IFFT(spectrum, work, out);
  // A single coefficient in column 1 gives a wave along the columns that is the same in each row.
  // Its real part is the cosine, scaled by 1/256.
  for (int a = 0; a < 16; ++a)
    for (int b = 0; b < 16; ++b) EXPECT_NEAR(out[16 * a + b], std::cos(2 * kPi * b / 16) / 256, 1e-7);
}

TEST(GrainTileFFT, ConstantTileArrangesToZeroGrid) {
  float tile[256], work[512], X[512], grid[578], zero = 0.0f;
  for (float& v : tile) v = 3.0f;
  Complex_2D_FLPT_FFT(tile, work, X);
  ArrangeForMORV(X, &zero, grid);
  // The zero frequency is the plain sum, 256 * 3 = 768. It is handed back separately, and the
  // grid's centre is left at zero.
  EXPECT_FLOAT_EQ(zero, 768.0f);
  for (float g : grid) EXPECT_NEAR(g, 0.0f, 1e-4);
}

TEST(GrainTileFFT, ArrangementsAreInverseApartFromImaginaryDc) {
  const std::vector<float> a = RandomTile(4, 10.0f), b = RandomTile(5, 10.0f);
  float X[512];
  for (int i = 0; i < 256; ++i) X[2 * i] = a[i], X[2 * i + 1] = b[i];
  float grid[578], zero = 0.0f, back[512];
  ArrangeForMORV(X, &zero, grid);
  // Cell (R, C) holds (R - 8, C - 8); row 16 repeats row 0, column 16 column 0.
  EXPECT_EQ(grid[2 * (17 * 9 + 10)], X[32 * 1 + 2 * 2]);
  // Frequencies -8 and +8 coincide in a transform of length 16, so the corner cell (-8, -8) reads
  // X[8][8]. This is also why the 17th row and column repeat the first.
  EXPECT_EQ(grid[2 * (17 * 0 + 0)], X[32 * 8 + 2 * 8]);
  for (int c = 0; c < 34; ++c) EXPECT_EQ(grid[34 * 16 + c], grid[c]);
  for (int r = 0; r < 17; ++r) EXPECT_EQ(grid[34 * r + 32], grid[34 * r]);
  EXPECT_EQ(grid[288], 0.0f);
  ArrangeForFFT(grid, zero, back);
  EXPECT_EQ(back[0], X[0]);
  // The zero frequency travels as one real float, so its imaginary part is lost on the way. For a
  // real tile that part is zero anyway.
  EXPECT_EQ(back[1], 0.0f);
  for (int i = 2; i < 512; ++i) EXPECT_EQ(back[i], X[i]) << i;
}

}  // namespace
}  // namespace morv::grain
