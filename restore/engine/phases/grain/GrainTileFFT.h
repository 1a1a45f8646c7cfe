// The 16 x 16 tile transform pair and the centred 17 x 17 spectrum layout the
// grain steps work in.
//
// Natural spectrum: 16 x 16 complex values, row-major, real then imaginary;
// X[u][v] at float index 32u + 2v, u the row frequency. Centred grid: 17 x 17
// complex cells, cell (R, C) holding the frequency pair (R - 8, C - 8), the
// zero frequency at (8, 8); row 16 repeats row 0 and column 16 column 0.
//
// The transforms run four tile columns at a time in SSE registers (portable
// GCC vector types); the *Scalar forms compute the same butterflies one lane
// at a time and serve as the reference.
#pragma once

namespace morv::grain {

// X[u][v] = sum over a, b of x[a][b] e^(-2 pi i (ua + vb) / 16), unscaled.
// The work area (512 floats) is overwritten; the input is not modified.
void Complex_2D_FLPT_FFT(const float* tile, float* work, float* spectrum);
// The real part of (1/256) sum X[u][v] e^(+2 pi i (ua + vb) / 16).
void Complex_2D_FLPT_IFFT(const float* spectrum, float* work, float* tile);
// Natural order to the centred grid; the centre cell becomes 0 and the real
// part of X[0][0] goes to *zeroFrequency.
void ArrangeForMORV(const float* spectrum, float* zeroFrequency, float* grid);
// Centred grid to natural order; X[0][0] := zeroFrequency + 0i. Row 16,
// column 16 and the centre cell of the grid are not read.
void ArrangeForFFT(const float* grid, float zeroFrequency, float* spectrum);

void Complex_2D_FLPT_FFT_Scalar(const float* tile, float* work, float* spectrum);
void Complex_2D_FLPT_IFFT_Scalar(const float* spectrum, float* work, float* tile);

}  // namespace morv::grain
