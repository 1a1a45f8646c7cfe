// The 16 x 16 tile transform pair and the centred 17 x 17 spectrum layout.
//
// Natural spectrum: 16 x 16 complex values, row-major, real then imaginary;
// X[u][v] at float index 32u + 2v. Centred grid: 17 x 17 complex cells, cell
// (R, C) holding the frequency pair (R - 8, C - 8), zero frequency at (8, 8).
#pragma once

namespace morv {

// X[u][v] = sum over a, b of x[a][b] e^(-2 pi i (ua + vb) / 16), unscaled.
// The work area (512 floats) is overwritten; the input is not modified.
void ForwardTileFFT(const float* tile, float* work, float* spectrum);
// The real part of (1/256) sum X[u][v] e^(+2 pi i (ua + vb) / 16).
void InverseTileFFT(const float* spectrum, float* work, float* tile);
// Natural order to the centred grid; the centre cell becomes 0 and the real
// part of X[0][0] goes to *zeroFrequency.
void ArrangeForMORV(const float* spectrum, float* zeroFrequency, float* grid);
// Centred grid to natural order; X[0][0] := zeroFrequency + 0i.
void ArrangeForFFT(const float* grid, float zeroFrequency, float* spectrum);

}  // namespace morv
