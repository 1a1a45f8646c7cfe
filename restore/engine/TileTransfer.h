// Data movement around the per-tile work of the engine: gathering a 16 x 16
// tile (per channel) from the host's row pointers, moving float tiles into
// and out of whole-image channel planes, and storing finished tiles into the
// output rows with the rounding rules that fix the output levels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "EngineState.h"

namespace morv {

constexpr int kTileSide = 16;
constexpr int kTileSamples = kTileSide * kTileSide;
constexpr int kMaxChannels = 3;
// 16 row pointers per channel; channel k owns entries 16k to 16k + 15.
constexpr int kRowPointers = kTileSide * kMaxChannels;

void gatherTile16(uint16_t* const* rows, uint16_t* tile, const ImageBlock& image);
void gatherTileFloat(uint16_t* const* rows, float* tile, const ImageBlock& image);
void gatherChannelTileFloat(uint16_t* const* channelRows, float* block);
void scatterTileToPlane(const float* block, float* plane, const ImageBlock& image,
                        const ParameterRecord& params);
void scatterTileToPlaneScaled(const float* block, float* plane, const ImageBlock& image,
                              const ParameterRecord& params, float factor);
void fetchTileFromPlane(const float* plane, float* block, const ImageBlock& image,
                        const ParameterRecord& params);
void fetchTileFromPlaneScaled(const float* plane, float* block, const ImageBlock& image,
                              const ParameterRecord& params, float factor);
void blendTileIntoPlane(const float* acquisition, float* processed, const float* weight,
                        float factor);
void applyChannelGains(float* tile, const ImageBlock& image);
void storeTileFloat(const float* tile, uint16_t* const* rows, const ImageBlock& image,
                    int32_t accumulate);
// Row y of channel `channel` of that store. The tiles of an overlapped row
// add their rounded values into the same samples; a sample's additions and
// what is done to it after them stay in tile order when each output row is
// stored by one thread, its tiles in their order. Channels past the image's
// are left alone, as storeTileFloat leaves them.
void storeTileFloatLine(const float* tile, uint16_t* row, const ImageBlock& image, int channel, int y,
                        int32_t accumulate);
// A tile row's worked tiles kept by output line, so that storing one output
// row reads its tiles' lines one after another: line L (channel L / 16, row
// L % 16) of every tile in tile order, each line's run `lineStride` floats
// (at least a tile's line per tile of the row). spreadTileLines puts tile
// `tileIndex`'s kRowPointers lines into their runs; tileInLineRuns gives
// the pointer storeTileFloatLine takes for that tile's line L there (it
// finds line L at its place in a whole tile).
void spreadTileLines(const float* tile, float* runs, size_t lineStride, int32_t tileIndex);
inline const float* tileInLineRuns(const float* runs, size_t lineStride, int32_t line,
                                   int32_t tileIndex) {
  return runs + static_cast<size_t>(line) * (lineStride - kTileSide) +
         static_cast<size_t>(tileIndex) * kTileSide;
}
void storeTile16(const uint16_t* tile, uint16_t* const* rows, const ImageBlock& image,
                 int32_t accumulate);
void storeTileClamped(const float* tile, uint16_t* const* rows, const ImageBlock& image);
// The phase gain is taken on the first tile of a phase and kept for the rest.
void storeTileScaledClamped(float* tile, uint16_t* const* rows, const ImageBlock& image,
                            int32_t firstTile, float phaseGain);
void rescaleOutputRows(uint16_t* const* rows, const ImageBlock& image);

}  // namespace morv
