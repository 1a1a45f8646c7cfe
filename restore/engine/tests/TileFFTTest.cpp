/*
 * Checks the 16 x 16 tile transforms against a direct double-precision sum, a round trip and
 * spectra worked out by hand. Tiles are 256 floats in row order; spectra are 256 interleaved real
 * and imaginary pairs, row frequency first. The forward transform is unscaled and the inverse
 * divides by 256. The last test covers the step between them: one call moves a spectrum onto a
 * centred 17 x 17 grid and hands out the zero-frequency term apart, the other takes both and
 * rebuilds the spectrum.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "MorvCore.h"
#include "TileFFT.h"

namespace {

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// Sums the 256 samples for each bin straight from the definition, with exp(-2 pi i (ua + vb) /
// 16), as a slow double-precision reference.
std::vector<Complex> PlainDFT(const std::vector<float>& tile) {
  std::vector<Complex> out(256);
  for (int u = 0; u < 16; ++u) {
    for (int v = 0; v < 16; ++v) {
      Complex sum = 0;
      for (int a = 0; a < 16; ++a) {
        for (int b = 0; b < 16; ++b) {
          const double angle = -2.0 * kPi * (u * a + v * b) / 16.0;
          sum += static_cast<double>(tile[a * 16 + b]) * Complex(std::cos(angle), std::sin(angle));
        }
      }
      out[u * 16 + v] = sum;
    }
  }
  return out;
}

std::vector<float> Forward(const std::vector<float>& tile) {
  // The scratch starts with a value other than zero, so a transform that read it before writing it
  // would give wrong bins.
  std::vector<float> work(512, 123.0f), spectrum(512);
  Exported_Complex_2D_FLPT_FFT(tile.data(), work.data(), spectrum.data());
  return spectrum;
}

std::vector<float> Inverse(const std::vector<float>& spectrum) {
  std::vector<float> work(512, -7.0f), tile(256);
  Exported_Complex_2D_FLPT_IFFT(spectrum.data(), work.data(), tile.data());
  return tile;
}

TEST(TileFFT, ForwardMatchesPlainDFTOfRandomTiles) {
  std::mt19937 random(17);
  std::uniform_real_distribution<float> level(0.0f, 65535.0f);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<float> tile(256);
    for (float& s : tile) s = level(random);
    const std::vector<float> input = tile;
    const std::vector<float> spectrum = Forward(tile);
    const std::vector<Complex> expected = PlainDFT(tile);
    EXPECT_EQ(tile, input);  // the input is not modified
    for (int i = 0; i < 256; ++i) {
      // Float precision relative to the size of the sums involved.
      const double tolerance = 256.0 * 65535.0 * 2e-6;
      // The bound comes to about 33.6 for every bin, while the zero-frequency sum can approach
      // 16.8 million.
      ASSERT_NEAR(spectrum[2 * i], expected[i].real(), tolerance) << "bin " << i;
      ASSERT_NEAR(spectrum[2 * i + 1], expected[i].imag(), tolerance) << "bin " << i;
    }
  }
}

TEST(TileFFT, InverseRestoresARandomTile) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> level(-1.0f, 1.0f);
  std::vector<float> tile(256);
  for (float& s : tile) s = level(random);
  const std::vector<float> back = Inverse(Forward(tile));
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(back[i], tile[i], 2e-5f) << i;
}

TEST(TileFFT, KnownTransforms) {
  std::vector<float> constant(256, 3.0f);
  std::vector<float> spectrum = Forward(constant);
  EXPECT_NEAR(spectrum[0], 768.0f, 1e-3f);
  for (int i = 1; i < 512; ++i) EXPECT_NEAR(spectrum[i], 0.0f, 1e-3f) << i;

  std::vector<float> impulse(256, 0.0f);
  impulse[0] = 1.0f;
  spectrum = Forward(impulse);
  for (int i = 0; i < 256; ++i) {
    EXPECT_NEAR(spectrum[2 * i], 1.0f, 1e-6f);
    EXPECT_NEAR(spectrum[2 * i + 1], 0.0f, 1e-6f);
  }

  std::vector<float> shifted(256, 0.0f);
  shifted[1] = 1.0f;  // row 0, column 1
  spectrum = Forward(shifted);
  // The angle is -2 pi * 4 * 1 / 16, a quarter turn back; the opposite sign in the exponent would
  // give +i, and swapped axes would give 1.
  EXPECT_NEAR(spectrum[2 * 4], 0.0f, 1e-6f);  // X[0][4] = -i
  EXPECT_NEAR(spectrum[2 * 4 + 1], -1.0f, 1e-6f);
}

TEST(TileFFT, KnownInverses) {
  std::vector<float> spectrum(512, 0.0f);
  spectrum[0] = 256.0f;
  for (float s : Inverse(spectrum)) EXPECT_NEAR(s, 1.0f, 1e-5f);

  std::fill(spectrum.begin(), spectrum.end(), 0.0f);
  spectrum[2] = 1.0f;  // X[0][1] = 1 alone
  const std::vector<float> tile = Inverse(spectrum);
  for (int a = 0; a < 16; ++a) {
    for (int b = 0; b < 16; ++b) {
      // The bin stands without its conjugate partner X[0][15], so the full inverse is complex; the
      // tile receives its real part, 1/256 at column 0.
      EXPECT_NEAR(tile[a * 16 + b], std::cos(2.0 * kPi * b / 16.0) / 256.0, 1e-7) << a << "," << b;
    }
  }
}

TEST(TileFFT, ArrangementsCentreTheSpectrumAndGoBack) {
  std::vector<float> spectrum(512);
  // Distinct non-zero values, so that a misplaced or dropped entry shows.
  for (int i = 0; i < 512; ++i) spectrum[i] = static_cast<float>(i + 1);
  std::vector<float> grid(578, -1.0f);
  float zero = 0.0f;
  Exported_ArrangeForMORV(spectrum.data(), &zero, grid.data());
  EXPECT_EQ(zero, 1.0f);
  EXPECT_EQ(grid[2 * (17 * 8 + 8)], 0.0f);
  EXPECT_EQ(grid[2 * (17 * 8 + 8) + 1], 0.0f);
  // Cell (R, C) holds X[(R + 8) mod 16][(C + 8) mod 16]: (8, 9) holds X[0][1].
  EXPECT_EQ(grid[2 * (17 * 8 + 9)], spectrum[2]);
  EXPECT_EQ(grid[2 * (17 * 0 + 0)], spectrum[32 * 8 + 16]);  // Nyquist pair (-8, -8)
  for (int c = 0; c < 17; ++c) {  // row 16 repeats row 0, column 16 column 0
    EXPECT_EQ(grid[2 * (17 * 16 + c)], grid[2 * c]);
    EXPECT_EQ(grid[2 * (17 * c + 16)], grid[2 * (17 * c)]);
  }
  std::vector<float> back(512, -1.0f);
  Exported_ArrangeForFFT(grid.data(), zero, back.data());
  std::vector<float> expected = spectrum;
  expected[1] = 0.0f;  // the imaginary part of X[0][0] is dropped
  EXPECT_EQ(back, expected);

  std::vector<float> zeros(578, 0.0f);
  // The zero-frequency term comes from the argument, not from the grid's centre. The buffer still
  // holds the previous result, so an entry left unwritten would fail the zero check.
  Exported_ArrangeForFFT(zeros.data(), 5.0f, back.data());
  EXPECT_EQ(back[0], 5.0f);
  for (int i = 1; i < 512; ++i) EXPECT_EQ(back[i], 0.0f);
}

}  // namespace
