// Final tone tables: the downsized image is normalised, levelled and mapped
// through the local-colour tables, and the chain (levelling look-up,
// local-colour look-up, toe, scale to the maximum level) is folded into one
// table per channel indexed by level. The per-tile steps then map tiles,
// channel blocks or output rows through these tables, and in some core
// modes lift or lower the mid-tones with the gray-level gains.
#pragma once

#include <cstdint>

#include "ColourTypes.h"

namespace morv::colour {

// Per channel the smallest and largest sample (from 1e10 and -1e10).
void findPlaneRanges(const float* const planes[kChannels], int32_t width, int32_t height,
                     ChannelRange ranges[kChannels]);

// Maps all three planes to 0 .. 1 with the common range (D = smallest
// minimum, A = largest maximum) and stores (D, A) in both range sets of every
// channel. Returns false, touching nothing, when A > D does not hold.
bool normalizePlanesCommon(float* const planes[kChannels], int32_t width, int32_t height,
                           const ChannelRange ranges[kChannels], ColourImageInfo& image);

// Every sample v looked up at 255 v in its channel's 256-entry table, the
// channels through runChannelJobs.
void applyLevellingTables(float* const planes[kChannels], int32_t width, int32_t height,
                          const ColourImageInfo& image);

// Every sample v looked up at (v - m) scale_c + offset_c in its channel's
// 1024-entry table, the toe of strength b applied, times the maximum level;
// the channels as above.
void applyLocalColourTables(float* const planes[kChannels], int32_t width, int32_t height,
                            const ColourImageInfo& image, float toeStrength);

// One channel's final table (maxLevel + 1 entries) for levels mapped to
// levelling positions by (255 / g) (level - d).
void composeFinalTable(int channel, float d, float g, const ColourImageInfo& image,
                       float toeStrength, float* finalTable);

// Tables that leave a level unchanged: levelling entry i = i / 255,
// local-colour identity, final entry i = i; both range sets (0, T) with T
// the largest last entry of the normalisation tables (the maximum level
// without tables), so that the application steps read table values as
// levels.
void setIdentityToneTables(ColourImageInfo& image);

// First tile of phases 11, 12, 13 and 25: the whole chain on the interior
// planes (interiorWidth x interiorHeight each, three after one another, as
// unmixPlanes or copyPlanes left them; they are overwritten), into the
// tables and range sets of `image` and the final tables it points to. Flag
// 1 (phase 13) maps levels through the planes' common range, flag 0 through
// 0 .. n. A degenerate image (one single value, NaN) gets identity tables.
// Returns false when the core mode is unknown to the levelling (the caller
// raises the core error flag); the tables are built all the same.
bool buildFinalTables(float* interiorPlanes, int32_t flag, const ColourParameters& params,
                      ColourImageInfo& image);

// Phase 13: every sample v of the three channels of a 16-bit tile becomes
// the nearest integer of final_c[min(v, n)].
void applyFinalTables16(uint16_t* tile16, const ColourImageInfo& image);

// Phase 11: the three channels of a float tile. On the first tile k_c = n /
// (maximum_c - minimum_c) from the first range set is taken and held.
void applyFinalTablesFloat(float* tile, const ColourImageInfo& image, int32_t firstTile,
                           ColourPhaseState& state);

// Phases 27, 30, 33: one channel's 256-float block.
void applyFinalTableChannel(float* block, int channel, const ColourImageInfo& image,
                            int32_t firstTile, ColourPhaseState& state);

// Phase 12, after the tile is stored: the first 8 samples of the first 4 of
// the tile's 16 output rows in each channel (the part of the overlapped grid
// that no later tile adds to), with the channel's input factor.
constexpr int kCornerRows = 4;
constexpr int kCornerSamples = 8;
void applyFinalTablesRows(uint16_t* const* rows, const ColourImageInfo& image, int32_t firstTile,
                          ColourPhaseState& state);
// One of those rows (of channel `channel`), after a first tile: each sample
// depends on itself alone, so the rows of a tile row may be finished on
// several threads, each row's tiles in their order.
void applyFinalTablesLine(uint16_t* row, int channel, const ColourImageInfo& image,
                          const ColourPhaseState& state);

// True in the core modes that adjust gray levels (6 to 8, 13 to 15).
bool grayLevelModeActive(uint16_t coreMode);

// v - k_c (v - v^2 / n) limited to 0 .. n with k_c = 4 (1 - gain_c); a
// channel with k_c = 0 is left alone. Factors are taken on the first tile.
void adjustGrayLevelsFloat(float* tile, const ColourImageInfo& image,
                           const ColourParameters& params, int32_t firstTile,
                           ColourPhaseState& state);
void adjustGrayLevelsChannel(float* block, int channel, const ColourImageInfo& image,
                             const ColourParameters& params, int32_t firstTile,
                             ColourPhaseState& state);
// The same corner of the output rows as applyFinalTablesRows: a result above
// n gives n, above 0.5 its nearest integer, anything else 0.
void adjustGrayLevelsRows(uint16_t* const* rows, const ColourImageInfo& image,
                          const ColourParameters& params, int32_t firstTile,
                          ColourPhaseState& state);
// One of those rows, after a first tile, like applyFinalTablesLine.
void adjustGrayLevelsLine(uint16_t* row, int channel, const ColourImageInfo& image,
                          const ColourPhaseState& state);

}  // namespace morv::colour
