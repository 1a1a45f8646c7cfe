// Colour-leakage unmixing (KAP): every channel loses fixed fractions of the
// other two and is renormalised. The unmixing works on normalisation-table
// values, never on raw levels, and leaves negative results for the later
// steps (the channel gains turn them into 0).
#pragma once

#include <cstdint>

#include "ColourTypes.h"

namespace morv::colour {

// The interior of the downsized planes: interiorWidth x interiorHeight, but
// never more than the bordered planes hold (a damaged blob header cannot make
// the planes be read past their end).
void interiorSize(const ColourImageInfo& image, int& width, int& height);

// c_XY = L_XY * KAP amount; n_X = 1 / sqrt(max(0.35, 1 - c^2 - c^2)) over the
// two fractions that channel X loses.
UnmixCoefficients computeUnmixCoefficients(const ColourImageInfo& image,
                                           const ColourParameters& params);

// One pixel of table values, in place.
void unmixPixel(const UnmixCoefficients& k, float& red, float& green, float& blue);

// Table conversion and unmixing of all three channels of a 16-bit tile
// (channel after channel, 256 samples each) into a float tile of the same
// layout. The coefficients are taken on the first tile and held in
// state.tileSet.
void unmixGatherTile(const uint16_t* tile16, float* tileOut, const ColourImageInfo& image,
                     const ColourParameters& params, int32_t firstTile, ColourPhaseState& state);

// The same, writing only the given channel (0 red, 1 green, 2 blue) into a
// 256-float block; its coefficients are held in state.channelSet.
void unmixGatherChannelTile(const uint16_t* tile16, float* channelBlockOut,
                            const ColourImageInfo& image, const ColourParameters& params,
                            int channel, int32_t firstTile, ColourPhaseState& state);

// The bordered downsized planes (downsizedWidth x downsizedHeight each, three
// after one another) to their unmixed interiors (interiorWidth x
// interiorHeight each, three after one another). Coefficients are computed
// at every call.
void unmixPlanes(const float* borderedPlanes, float* interiorPlanes, const ColourImageInfo& image,
                 const ColourParameters& params);

// The same movement without unmixing.
void copyPlanes(const float* borderedPlanes, float* interiorPlanes, const ColourImageInfo& image);

}  // namespace morv::colour
