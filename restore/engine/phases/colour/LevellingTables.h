// Histogram-levelling tables: for every level of a channel, how strongly the
// channel's edges show against the other two channels' edges at the same
// pixels, turned into a slope and integrated into a rising 256-entry curve.
// Channels whose edges are weaker get steeper tables.
#pragma once

#include <cstdint>

#include "ColourTypes.h"

namespace morv::colour {

constexpr int kGradientRows = 257;
constexpr int kGradientColumns = 256;

// Columns are levels, rows the relative gradient strength (0: this channel's
// gradient dominates, 128: equal, 256: the partner's dominates).
struct GradientHistogram {
  float cells[kGradientRows][kGradientColumns];
  uint16_t firstColumn;
  uint16_t firstRow;
  uint16_t lastColumn;
  uint16_t lastRow;
};

// Per-channel factors that bias the gradient comparison: (0.93, 1, 1) in
// core mode 0, (1, 1, 1) in the others. Returns false for a core mode the
// engine does not know (16, 17, above 21); the caller raises the core error
// flag, and the factors are (1, 1, 1) then.
bool levellingModeFactors(uint16_t coreMode, float factors[kChannels]);

void clearGradientHistogram(GradientHistogram& histogram);

// Adds the pixels of one channel pair (rows 1 .. H - 3, columns 1 .. W - 3)
// whose gradients point the same way.
void accumulateGradientAgreement(const float* own, float ownMinimum, float ownSpread,
                                 const float* partner, float partnerMinimum, float partnerSpread,
                                 float commonMaximum, float commonMinimum,
                                 GradientHistogram& histogram, int32_t width, int32_t height,
                                 float ownFactor, float partnerFactor);

// Scales the rows of every column towards a target row that depends on the
// column's cumulative share F_i; `curve` receives the shares. Returns false
// when the histogram holds no mass at all.
bool reweightGradientHistogram(GradientHistogram& histogram, float curve[kLevellingEntries],
                               float bias);

// The mean row of a window of about 5 % of the mass around each column.
// Skipped columns keep the value `curve` held on entry (the column share).
void traceLevellingCurve(const GradientHistogram& histogram, float curve[kLevellingEntries]);

// Slopes of the curves, integrated and normalised so that the channel with
// the most total slope ends at 1.
void integrateLevellingCurves(const float curves[kChannels][kLevellingEntries],
                              float tables[kChannels][kLevellingEntries]);

// The three tables of the planes (interior of the downsized image, width x
// height each, normalised to 0 .. 1) into image.levellingTables, the
// channels' shares through runChannelJobs. Returns the result of
// levellingModeFactors.
bool buildLevellingTables(const float* const planes[kChannels], int32_t width, int32_t height,
                          uint16_t coreMode, ColourImageInfo& image);

}  // namespace morv::colour
