// Local-colour tables: a contrast-limited equalisation of the image's
// luminance histogram, carried by all three channels, with each channel's
// index mapping aligned so that the red and blue shadow and highlight points
// coincide with the green channel's. This is what pulls a faded frame's cast
// back to balance.
#pragma once

#include <cstdint>

#include "ColourTypes.h"

namespace morv::colour {

constexpr int kToeShift = 64;

// Weighted shadow and highlight points of each channel, in bins.
struct ShadowHighlightPoints {
  double shadow[kChannels];
  double highlight[kChannels];
  // False when a weight sum is 0 (a channel without any spread): the points
  // are then meaningless.
  bool valid;
};

// Cumulative histogram of 1024 bins (bin = integer part of
// clamp(scale (v - minimum), 0, 1023) + 0.5), normalised to end at 1.
void buildCdf1024(const float* plane, float* table, int32_t width, int32_t height, float minimum,
                  float scale);

ShadowHighlightPoints measureShadowHighlight(const float* const planes[kChannels], int32_t width,
                                             int32_t height, float minimum,
                                             const float* const tables[kChannels],
                                             int32_t entries, float scale);

// Entry i takes entry i - shift; the first `shift` entries become 0.
void shiftTableUp(float* table, int32_t shift);

// 0.36 red + 0.46 green + 0.18 blue, entry by entry.
void mixLuminanceTable(float* out, const float* red, const float* green, const float* blue);

// Contrast-limited re-equalisation of a 1024-entry cumulative table. A table
// without any rise is left unchanged.
void equalizeLimited(float* table);

// Replaces the channel table by the luminance table with a toe below the
// channel's first rise.
void applyToe(float* channelTable, const float* luminanceTable);

// Identity tables: parameters (0, 1023, 1023, 1023, 0, 0, 0) and entry i =
// i / 1023, so that a value v in 0 .. 1 maps to itself.
void setIdentityLocalColourTables(ColourImageInfo& image);

// The three 1024-entry tables and the seven parameters into `image`, from the
// planes (width x height each, after the levelling tables). Returns false
// when the planes are degenerate (no common range, or a channel without
// spread) and identity tables were set instead.
bool buildLocalColourTables(const float* const planes[kChannels], int32_t width, int32_t height,
                            ColourImageInfo& image);

}  // namespace morv::colour
