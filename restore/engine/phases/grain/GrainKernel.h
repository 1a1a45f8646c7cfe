// The grain shrinkage kernel: scales down the spectral cells of a tile whose
// three colour channels disagree (film grain is independent between the dye
// layers, image detail is shared), never below the residue factor, and
// rebuilds the lower half of each spectrum by Hermitian symmetry.
#pragma once

#include "GrainTables.h"
#include "GrainTypes.h"

namespace morv::grain {

class GrainKernel {
 public:
  // Chooses the variant by core mode and completes the lower half of every
  // channel. spectra: three centred grids one after another. The first tile
  // of a phase fills tables.W2 and tables.oneMinusW.
  void grainKernel(float* spectra, const GrainImageBlock& block, const GrainParams& params,
                   GrainFrequencyTables& tables, bool firstTile);

  // Direct variant (core modes 4 to 8, 10 to 15, 18, 19, 21).
  void shrinkSpectraScanner(float* spectra, int mode, int resolution, float residue, bool firstTile,
                            float control1, float control2, GrainFrequencyTables& tables);

  // General variant, steps 1 to 5.
  float coupledMagnitudes(const float* spectra, float* magnitudes, int mode, bool firstTile,
                          GrainFrequencyTables& tables);
  static void smoothPowerSpectrum(float* magnitudes, float* power);
  static void blendOctavePower(float* power, float* magnitudes);
  void shrinkSpectra(float* spectra, const float* magnitudes, float residue, float factor, bool firstTile,
                     const GrainFrequencyTables& tables);
  static void mixRedSpectrum(float* spectra, const GrainFrequencyTables& tables);

  // (s, r) of the direct variant by mode, resolution, residue and controls.
  static void scannerStrength(int mode, int resolution, float residue, float control1, float control2,
                              float* s, float* r);

  // Held from the first tile of a phase (inspection by tests).
  float directScale() const { return k0_; }

 private:
  float s_ = 0.0f, r_ = 0.0f, oneMinusB_ = 1.0f, k0_ = 0.0f;          // direct
  float sg_ = 0.0f, rg_ = 0.0f, oneMinusBg_ = 1.0f, k0g_ = 0.0f;      // general
};

// For k = 0 .. 143: cell 288 - k := conj(cell k), in each of the channels.
void completeLowerHalf(float* spectra, int channels);

}  // namespace morv::grain
