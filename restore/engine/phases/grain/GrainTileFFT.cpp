/*
 * Transforms 16 x 16 tiles to spectra and back, and reorders spectra between natural order and the
 * centred grid. Each 2D transform runs Fft16 over the columns and then the rows, keeping the
 * half-finished result in the caller's work area, real parts in the first 256 floats and imaginary
 * parts in the last 256. ArrangeForMORV follows the forward transform and ArrangeForFFT precedes
 * the inverse; the zero frequency travels apart from the grid, so the caller must keep it in
 * between.
 */
#include "GrainTileFFT.h"

#include <cstring>

#include "GrainVector.h"

namespace morv::grain {
namespace {

// cos and sin of 2 pi m / 16 for the twiddles of the 4 x 4 split.
constexpr float kCos[10] = {1.0f, 0.92387953f, 0.70710678f, 0.38268343f, 0.0f,
                            -0.38268343f, -0.70710678f, -0.92387953f, -1.0f, -0.92387953f};
constexpr float kSin[10] = {0.0f, 0.38268343f, 0.70710678f, 0.92387953f, 1.0f,
                            0.92387953f, 0.70710678f, 0.38268343f, 0.0f, -0.38268343f};

// One 16-point complex transform in place, as a 4 x 4 split: 4-point
// transforms over the stride-4 subsequences, twiddles, 4-point transforms
// across. Works on plain floats and on SSE vectors alike.
template <bool Inverse, class T>
inline void Fft16(T* re, T* im) {
  // The first stage needs scratch space: its results for n1 = 0 belong at positions 0 to 3, which
  // still hold inputs of the subsequences n1 = 1 to 3.
  T yr[16], yi[16];  // y[n1][k2] at 4 * n1 + k2
#pragma GCC unroll 4
  for (int n1 = 0; n1 < 4; ++n1) {
    const T t0r = re[n1] + re[n1 + 8], t0i = im[n1] + im[n1 + 8];
    const T t1r = re[n1] - re[n1 + 8], t1i = im[n1] - im[n1 + 8];
    const T t2r = re[n1 + 4] + re[n1 + 12], t2i = im[n1 + 4] + im[n1 + 12];
    const T t3r = re[n1 + 4] - re[n1 + 12], t3i = im[n1 + 4] - im[n1 + 12];
    yr[4 * n1 + 0] = t0r + t2r;
    yi[4 * n1 + 0] = t0i + t2i;
    yr[4 * n1 + 2] = t0r - t2r;
    yi[4 * n1 + 2] = t0i - t2i;
    // Multiplying by -i or +i only swaps the two parts and flips one sign, so this stage needs no
    // multiplications: -i * (a + bi) = b - ai.
    if (!Inverse) {  // -i * t3
      yr[4 * n1 + 1] = t1r + t3i;
      yi[4 * n1 + 1] = t1i - t3r;
      yr[4 * n1 + 3] = t1r - t3i;
      yi[4 * n1 + 3] = t1i + t3r;
    } else {  // +i * t3
      yr[4 * n1 + 1] = t1r - t3i;
      yi[4 * n1 + 1] = t1i + t3r;
      yr[4 * n1 + 3] = t1r + t3i;
      yi[4 * n1 + 3] = t1i - t3r;
    }
  }
#pragma GCC unroll 4
  for (int n1 = 1; n1 < 4; ++n1) {
#pragma GCC unroll 4
    for (int k2 = 1; k2 < 4; ++k2) {
      // Both factors are at most 3, so m ends at 9 and ten table entries suffice. Index 0 of
      // either factor has twiddle 1 and is skipped by the loops.
      const int m = n1 * k2;
      const T ar = yr[4 * n1 + k2], ai = yi[4 * n1 + k2];
      const float c = kCos[m], s = kSin[m];
      if (!Inverse) {
        yr[4 * n1 + k2] = ar * c + ai * s;
        yi[4 * n1 + k2] = ai * c - ar * s;
      } else {
        yr[4 * n1 + k2] = ar * c - ai * s;
        yi[4 * n1 + k2] = ai * c + ar * s;
      }
    }
  }
#pragma GCC unroll 4
  for (int k2 = 0; k2 < 4; ++k2) {
    const T t0r = yr[k2] + yr[8 + k2], t0i = yi[k2] + yi[8 + k2];
    const T t1r = yr[k2] - yr[8 + k2], t1i = yi[k2] - yi[8 + k2];
    const T t2r = yr[4 + k2] + yr[12 + k2], t2i = yi[4 + k2] + yi[12 + k2];
    const T t3r = yr[4 + k2] - yr[12 + k2], t3i = yi[4 + k2] - yi[12 + k2];
    // Outputs land at k2 + 4 * k1, which is natural order, so no reordering pass follows. Writing
    // in place is possible because this stage reads only yr and yi.
    re[k2] = t0r + t2r;
    im[k2] = t0i + t2i;
    re[8 + k2] = t0r - t2r;
    im[8 + k2] = t0i - t2i;
    if (!Inverse) {
      re[4 + k2] = t1r + t3i;
      im[4 + k2] = t1i - t3r;
      re[12 + k2] = t1r - t3i;
      im[12 + k2] = t1i + t3r;
    } else {
      re[4 + k2] = t1r - t3i;
      im[4 + k2] = t1i + t3r;
      re[12 + k2] = t1r + t3i;
      im[12 + k2] = t1i - t3r;
    }
  }
}

}  // namespace

// Forward: columns first (four tile columns per vector), the result stored
// transposed in 4 x 4 blocks so that the row pass again reads whole vectors.
void Complex_2D_FLPT_FFT(const float* tile, float* work, float* spectrum) {
  float* workRe = work;        // [u block h][b] vectors, lanes u = 4h .. 4h + 3
  float* workIm = work + 256;
  for (int g = 0; g < 4; ++g) {
    V4 re[16], im[16];
    for (int a = 0; a < 16; ++a) {
      re[a] = LoadV4(tile + 16 * a + 4 * g);
      im[a] = V4{0, 0, 0, 0};
    }
    Fft16<false>(re, im);
    for (int h = 0; h < 4; ++h) {
      Transpose4(re[4 * h], re[4 * h + 1], re[4 * h + 2], re[4 * h + 3]);
      Transpose4(im[4 * h], im[4 * h + 1], im[4 * h + 2], im[4 * h + 3]);
      for (int i = 0; i < 4; ++i) {
        // After the transpose, vector 4h + i holds tile column 4g + i for the four row frequencies
        // from 4h. For g = 1, h = 2, i = 3 that is column 7 with u = 8 to 11, stored as vector 39
        // at float 156.
        StoreV4(workRe + 4 * (16 * h + 4 * g + i), re[4 * h + i]);
        StoreV4(workIm + 4 * (16 * h + 4 * g + i), im[4 * h + i]);
      }
    }
  }
  for (int h = 0; h < 4; ++h) {
    V4 re[16], im[16];
    for (int b = 0; b < 16; ++b) {
      re[b] = LoadV4(workRe + 4 * (16 * h + b));
      im[b] = LoadV4(workIm + 4 * (16 * h + b));
    }
    Fft16<false>(re, im);  // re[v], lanes u = 4h + i
    for (int vb = 0; vb < 4; ++vb) {
      V4* r = re + 4 * vb;
      V4* m = im + 4 * vb;
      Transpose4(r[0], r[1], r[2], r[3]);  // r[i]: u = 4h + i, lanes v
      Transpose4(m[0], m[1], m[2], m[3]);
      for (int i = 0; i < 4; ++i) {
        // Each pass writes four complex values, v = 4vb to 4vb + 3 of row u = 4h + i, as eight
        // floats.
        float* out = spectrum + 32 * (4 * h + i) + 8 * vb;
        StoreV4(out, InterleaveLow(r[i], m[i]));
        StoreV4(out + 4, InterleaveHigh(r[i], m[i]));
      }
    }
  }
}

// Mirrors the forward path with the opposite twiddle sign. The imaginary part of the result is
// dropped, so a spectrum edited without keeping its conjugate symmetry loses that part.
void Complex_2D_FLPT_IFFT(const float* spectrum, float* work, float* tile) {
  float* workRe = work;  // [a block h][v] vectors, lanes a = 4h .. 4h + 3
  float* workIm = work + 256;
  for (int g = 0; g < 4; ++g) {
    V4 re[16], im[16];
    for (int u = 0; u < 16; ++u) {
      const float* in = spectrum + 32 * u + 8 * g;
      Deinterleave(LoadV4(in), LoadV4(in + 4), re[u], im[u]);
    }
    Fft16<true>(re, im);  // re[a], lanes v = 4g + i
    for (int h = 0; h < 4; ++h) {
      Transpose4(re[4 * h], re[4 * h + 1], re[4 * h + 2], re[4 * h + 3]);
      Transpose4(im[4 * h], im[4 * h + 1], im[4 * h + 2], im[4 * h + 3]);
      for (int i = 0; i < 4; ++i) {
        StoreV4(workRe + 4 * (16 * h + 4 * g + i), re[4 * h + i]);
        StoreV4(workIm + 4 * (16 * h + 4 * g + i), im[4 * h + i]);
      }
    }
  }
  // A forward and an inverse pass together multiply by 16 in each direction, and 1/256 undoes
  // both.
  const float scale = 1.0f / 256.0f;
  for (int h = 0; h < 4; ++h) {
    V4 re[16], im[16];
    for (int v = 0; v < 16; ++v) {
      re[v] = LoadV4(workRe + 4 * (16 * h + v));
      im[v] = LoadV4(workIm + 4 * (16 * h + v));
    }
    Fft16<true>(re, im);  // re[b], lanes a = 4h + i
    for (int bb = 0; bb < 4; ++bb) {
      // Only the real vectors are transposed and stored; the imaginary ones were needed just for
      // the butterflies.
      V4* r = re + 4 * bb;
      Transpose4(r[0], r[1], r[2], r[3]);  // r[i]: a = 4h + i, lanes b
      for (int i = 0; i < 4; ++i) StoreV4(tile + 16 * (4 * h + i) + 4 * bb, r[i] * scale);
    }
  }
}

// The work area is laid out plainly as [u][b], not in the transposed blocks of the vector form, so
// only the final spectra of the two can be compared.
void Complex_2D_FLPT_FFT_Scalar(const float* tile, float* work, float* spectrum) {
  float* workRe = work;  // [u][b]
  float* workIm = work + 256;
  for (int b = 0; b < 16; ++b) {
    float re[16], im[16];
    for (int a = 0; a < 16; ++a) {
      re[a] = tile[16 * a + b];
      im[a] = 0.0f;
    }
    Fft16<false>(re, im);
    for (int u = 0; u < 16; ++u) {
      workRe[16 * u + b] = re[u];
      workIm[16 * u + b] = im[u];
    }
  }
  for (int u = 0; u < 16; ++u) {
    float re[16], im[16];
    for (int b = 0; b < 16; ++b) {
      re[b] = workRe[16 * u + b];
      im[b] = workIm[16 * u + b];
    }
    Fft16<false>(re, im);
    for (int v = 0; v < 16; ++v) {
      spectrum[32 * u + 2 * v] = re[v];
      spectrum[32 * u + 2 * v + 1] = im[v];
    }
  }
}

// As in the vector form, the scale is applied once, on the final store, and the imaginary results
// are left unused.
void Complex_2D_FLPT_IFFT_Scalar(const float* spectrum, float* work, float* tile) {
  float* workRe = work;  // [a][v]
  float* workIm = work + 256;
  for (int v = 0; v < 16; ++v) {
    float re[16], im[16];
    for (int u = 0; u < 16; ++u) {
      re[u] = spectrum[32 * u + 2 * v];
      im[u] = spectrum[32 * u + 2 * v + 1];
    }
    Fft16<true>(re, im);
    for (int a = 0; a < 16; ++a) {
      workRe[16 * a + v] = re[a];
      workIm[16 * a + v] = im[a];
    }
  }
  for (int a = 0; a < 16; ++a) {
    float re[16], im[16];
    for (int v = 0; v < 16; ++v) {
      re[v] = workRe[16 * a + v];
      im[v] = workIm[16 * a + v];
    }
    Fft16<true>(re, im);
    for (int b = 0; b < 16; ++b) tile[16 * a + b] = re[b] * (1.0f / 256.0f);
  }
}

// Both arrangements move half rows: columns 0..7 of the grid hold the column
// frequencies 8..15 of the natural order and columns 8..15 the frequencies
// 0..7.
void ArrangeForMORV(const float* spectrum, float* zeroFrequency, float* grid) {
  for (int r = 0; r < 17; ++r) {
    // The mask wraps the row index: r = 0 reads row 8, r = 8 reads row 0, and r = 16 reads row 8
    // again, which makes the repeated last row.
    const float* row = spectrum + 32 * ((r + 8) & 15);
    float* out = grid + 34 * r;
    std::memcpy(out, row + 16, 16 * sizeof(float));
    std::memcpy(out + 16, row, 16 * sizeof(float));
    out[32] = out[0];  // column 16 repeats column 0
    out[33] = out[1];
  }
  *zeroFrequency = spectrum[0];
  // Cell 144 is 17 * 8 + 8. With it at 0, a neighbourhood sum such as the one in boxMeanSpectrum
  // takes in nothing from the tile's mean level.
  grid[2 * 144] = 0.0f;
  grid[2 * 144 + 1] = 0.0f;
}

void ArrangeForFFT(const float* grid, float zeroFrequency, float* spectrum) {
  for (int u = 0; u < 16; ++u) {
    // The same half turn undoes the shift: u = 0 reads grid row 8 and u = 8 reads row 0. Changes
    // made only to row 16 or column 16 are therefore lost.
    const float* row = grid + 34 * ((u + 8) & 15);
    float* out = spectrum + 32 * u;
    std::memcpy(out, row + 16, 16 * sizeof(float));
    std::memcpy(out + 16, row, 16 * sizeof(float));
  }
  // This has to follow the loop, whose copy for u = 0 puts the grid's centre cell here.
  spectrum[0] = zeroFrequency;
  spectrum[1] = 0.0f;
}

}  // namespace morv::grain
