// Tile analysis and synthesis of the frequency-domain grain reduction: table
// conversion, mean removal, windowing and transform into centred spectra, and
// the way back; plus the conversion of stored output levels through the
// inverse of the normalisation table.
#pragma once

#include <cstdint>
#include <vector>

#include "GrainTypes.h"

namespace morv::grain {

// Results of one tile analysis, held until the synthesis of the same tile.
// Channels beyond the image's channel count hold zero spectra, so the grain
// kernel can always read three channels.
struct TileAnalysis {
  float meanTile[kMaxChannels][kTileSamples];  // w^2 * m
  float mean[kMaxChannels];                    // m
  float zeroFrequency[kMaxChannels];           // z = Re X[0][0] / 256
  float spectra[kMaxChannels * kGridFloats];   // centred grids, one per channel
};

// float = normalisation table_c[level] per channel and sample.
void lutGatherTile(const uint16_t* tile16, float* tileOut, const GrainImageBlock& block);
void analyseTile16(const uint16_t* tile16, TileAnalysis& out, const GrainImageBlock& block);
void analyseTileFloat(const float* tile, TileAnalysis& out, const GrainImageBlock& block);
// Scales both parts of every cell of channel c by table[289 c + k].
void weightSpectrum(float* spectra, const float* table, const GrainImageBlock& block);
// Inverse transform, synthesis window and mean, into tileOut (channel blocks).
void synthesiseTile(const TileAnalysis& in, float* tileOut, const GrainImageBlock& block);

// The reference bisection of a level in the normalisation table (q strictly
// between the table's first and last value).
int32_t bisectNormalisationTable(const float* table, int32_t maxLevel, float q);

// unnormalizeOutputRows: converts the corner of a stored tile (first 8 samples
// of the first 4 rows per channel) from the normalised range back to levels.
// The result depends only on the stored 16-bit value, so on the first tile of
// a phase a 65,536-entry inverse table per channel replaces the bisection.
class OutputUnnormalizer {
 public:
  OutputUnnormalizer();

  // The first 8 samples of the first kUnnormalizedRows of the tile's rows in
  // each channel: the part that no later tile of the overlapped grid adds to.
  static constexpr int kUnnormalizedRows = 4;
  // rows: 16 pointers per channel, as handed to the store.
  void unnormalizeOutputRows(uint16_t* const* rows, const GrainImageBlock& block, bool firstTile);
  // One of those rows of channel `channel`, after a first tile.
  void unnormalizeOutputLine(uint16_t* row, int channel) const;
  // The level the table gives a stored value (after a first tile).
  uint16_t levelOf(int channel, uint16_t stored) const { return inverse_[channel][stored]; }

 private:
  std::vector<uint16_t> inverse_[kMaxChannels];
};

}  // namespace morv::grain
