// The engine's tile transform pair and spectrum layouts are the grain
// library's vectorised ones (GrainTileFFT.cpp): the exports and the grain
// path run the same code.
#include "TileFFT.h"

#include "GrainTileFFT.h"
#include "MorvCore.h"

namespace morv {

void ForwardTileFFT(const float* tile, float* work, float* spectrum) {
  grain::Complex_2D_FLPT_FFT(tile, work, spectrum);
}

void InverseTileFFT(const float* spectrum, float* work, float* tile) {
  grain::Complex_2D_FLPT_IFFT(spectrum, work, tile);
}

void ArrangeForMORV(const float* spectrum, float* zeroFrequency, float* grid) {
  grain::ArrangeForMORV(spectrum, zeroFrequency, grid);
}

void ArrangeForFFT(const float* grid, float zeroFrequency, float* spectrum) {
  grain::ArrangeForFFT(grid, zeroFrequency, spectrum);
}

}  // namespace morv

extern "C" {

void TVX_CDECL Exported_Complex_2D_FLPT_FFT(const float* tile, float* work, float* spectrum) {
  morv::ForwardTileFFT(tile, work, spectrum);
}

void TVX_CDECL Exported_Complex_2D_FLPT_IFFT(const float* spectrum, float* work, float* tile) {
  morv::InverseTileFFT(spectrum, work, tile);
}

void TVX_CDECL Exported_ArrangeForMORV(const float* spectrum, float* zeroFrequency,
                                       float* grid) {
  morv::ArrangeForMORV(spectrum, zeroFrequency, grid);
}

void TVX_CDECL Exported_ArrangeForFFT(const float* grid, float zeroFrequency, float* spectrum) {
  morv::ArrangeForFFT(grid, zeroFrequency, spectrum);
}

}  // extern "C"
