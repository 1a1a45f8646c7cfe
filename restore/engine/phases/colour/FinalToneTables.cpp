/*
 * Builds one tone table per channel from the downsized planes and applies it to tiles, single
 * channel blocks or stored rows. The build normalises the planes to their common range, levels
 * them, measures the local-colour tables on the levelled result, and then composes both table sets
 * and the toe curve into the final table. Float and row application first map a value to a table
 * position with scales taken from the plane ranges on the first tile, so the build must come
 * before that tile. The row path also caches a result for each 16-bit level. Gray-level adjustment
 * is a separate step with its own first-tile factors.
 */
#include "FinalToneTables.h"

#include <algorithm>
#include <cmath>

#include "ColourJobs.h"
#include "ColourUnmixing.h"
#include "LevellingTables.h"
#include "LocalColourTables.h"
#include "TableLookup.h"

namespace morv::colour {

namespace {

// Sizes that are not positive count as empty; a negative one cast to size_t would become a huge
// loop bound.
inline size_t SampleCount(int32_t width, int32_t height) {
  return width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
}

// Largest last entry of the normalisation tables: the top of the values that
// the unmixed tiles carry.
float TableTop(const ColourImageInfo& image) {
  float top = 0.0f;
  for (const float* table : image.normalisationTables) {
    if (table != nullptr) top = std::max(top, table[image.maxLevel]);
  }
  // A top that is zero or infinite falls back to n, so the caller does not store a useless range.
  return top > 0.0f && std::isfinite(top) ? top : static_cast<float>(image.maxLevel);
}

void TakeFinalScales(const ColourImageInfo& image, ColourPhaseState& state) {
  const float n = static_cast<float>(image.maxLevel);
  for (int c = 0; c < kChannels; ++c) {
    const ChannelRange& range = image.planeRange[c];
    const float span = range.maximum - range.minimum;
    // A NaN span fails this comparison too. For a range of 0.25 to 0.75 and n = 1000 the scale is
    // 2000, which puts the value 0.5 at position 500.
    if (span > 0.0f && std::isfinite(span)) {
      state.finalScale[c] = n / span;
      state.finalMinimum[c] = range.minimum;
    } else {
      // No range to stretch: positions are read as levels.
      state.finalScale[c] = 1.0f;
      state.finalMinimum[c] = 0.0f;
    }
  }
}

void TakeGrayFactors(const ColourImageInfo& image, const ColourParameters& params,
                     ColourPhaseState& state) {
  state.inverseMaxLevel = image.maxLevel > 0 ? 1.0f / static_cast<float>(image.maxLevel) : 0.0f;
  // A gain of 1 gives exactly 0, which the adjustment steps take as nothing to do. The factor 4
  // makes the middle level move by (1 - gain) * n: with gain 0.75 and n = 1000, k is 1 and 500
  // becomes 250.
  for (int c = 0; c < kChannels; ++c) state.grayFactor[c] = 4.0f * (1.0f - params.grayLevelGains[c]);
}

inline float AdjustGray(float v, float k, float inverseN) {
  // Keeps 0 and n fixed; k < 0 lifts the levels between, k > 0 lowers them.
  return v - k * (v - v * v * inverseN);
}

inline float FinalLookUp(const ColourImageInfo& image, const ColourPhaseState& state, int c,
                         float v) {
  // The range's minimum lands on entry 0 and its maximum on entry n, the last of the n + 1
  // entries.
  return LookUp(image.finalTables[c], static_cast<int>(image.maxLevel) + 1,
                (v - state.finalMinimum[c]) * state.finalScale[c]);
}

// Every level a stored sample can hold.
constexpr size_t kStoredLevels = 65536;

// What applyFinalTablesLine makes of a stored level of one channel.
class CornerLevel {
 public:
  // Copies the scales and the table pointer, so an object built before the state changes keeps
  // computing with the old scales. The table memory is not owned.
  CornerLevel(const ColourImageInfo& image, const ColourPhaseState& state, int channel)
      : maxLevel_(image.maxLevel),
        n_(static_cast<float>(image.maxLevel)),
        table_(image.finalTables[channel]),
        k_(state.finalScale[channel]),
        minimum_(state.finalMinimum[channel]),
        factor_(image.inputFactors[channel]) {}
  uint16_t operator()(uint16_t stored) const {
    const float e = k_ * (factor_ * static_cast<float>(stored) - minimum_);
    float value;
    // Written as a negation so that a NaN position also takes the first entry.
    if (!(e >= 0.5f)) {
      value = table_[0];
    } else if (e > n_ - 0.5f) {
      value = table_[maxLevel_];
    } else {
      // A rounded position and a signed fraction, unlike the float look-up.
      const uint32_t i = std::min(static_cast<uint32_t>(RoundHalfEven(e)), maxLevel_ - 1);
      // Position 10.7 rounds to 11 and leaves f = -0.3, so the line through entries 11 and 12 is
      // extended backwards: 1.3 * table[11] - 0.3 * table[12].
      const float f = e - static_cast<float>(i);
      value = (1.0f - f) * table_[i] + f * table_[i + 1];
    }
    // The comparison sends NaN and everything below 0.5 to 0, and the minimum caps the rest at n
    // before the cast.
    return value >= 0.5f ? static_cast<uint16_t>(RoundHalfEven(std::min(value, n_))) : 0;
  }

 private:
  uint32_t maxLevel_;
  float n_;
  const float* table_;
  float k_, minimum_, factor_;
};

// The corner's result for every stored level, made once a phase: a lookup
// of one small table per sample in place of two in the channel's float
// table and the arithmetic between (the same results).
void MakeCornerLevels(const ColourImageInfo& image, ColourPhaseState& state) {
  state.cornerLevels.resize(kChannels * kStoredLevels);
  for (int c = 0; c < kChannels; ++c) {
    ColourPhaseState::CornerSource& source = state.cornerSource[c];
    // Recorded before the null check, so a channel without a table keeps a null source and
    // CornerLevelsHold rejects its old levels.
    source = ColourPhaseState::CornerSource{image.finalTables[c], image.maxLevel, state.finalScale[c],
                                            state.finalMinimum[c], image.inputFactors[c]};
    if (source.table == nullptr) continue;
    const CornerLevel level(image, state, c);
    uint16_t* levels = state.cornerLevels.data() + static_cast<size_t>(c) * kStoredLevels;
    for (size_t v = 0; v < kStoredLevels; ++v) levels[v] = level(static_cast<uint16_t>(v));
  }
}

// True when the corner levels were made from what the channel's lines
// would now compute from.
bool CornerLevelsHold(const ColourImageInfo& image, const ColourPhaseState& state, int c) {
  // The exact comparisons are intended, since any difference only leads to computing per sample.
  // Table contents are not compared: after a table is rewritten at the same address, a first tile
  // must remake the levels.
  const ColourPhaseState::CornerSource& s = state.cornerSource[c];
  return s.table != nullptr && s.table == image.finalTables[c] && s.maxLevel == image.maxLevel &&
         s.scale == state.finalScale[c] && s.minimum == state.finalMinimum[c] &&
         s.factor == image.inputFactors[c] &&
         state.cornerLevels.size() == kChannels * kStoredLevels;
}

}  // namespace

void findPlaneRanges(const float* const planes[kChannels], int32_t width, int32_t height,
                     ChannelRange ranges[kChannels]) {
  const size_t count = SampleCount(width, height);
  for (int c = 0; c < kChannels; ++c) {
    // Inverted start values let the first ordinary sample replace both. With no samples the
    // minimum stays above the maximum, which normalizePlanesCommon rejects. NaN samples lose both
    // comparisons and are skipped.
    ranges[c] = {1e10f, -1e10f};
    for (size_t i = 0; i < count; ++i) {
      ranges[c].minimum = std::min(ranges[c].minimum, planes[c][i]);
      ranges[c].maximum = std::max(ranges[c].maximum, planes[c][i]);
    }
  }
}

bool normalizePlanesCommon(float* const planes[kChannels], int32_t width, int32_t height,
                           const ChannelRange ranges[kChannels], ColourImageInfo& image) {
  float d = ranges[0].minimum;
  float a = ranges[0].maximum;
  for (int c = 1; c < kChannels; ++c) {
    d = std::min(d, ranges[c].minimum);
    a = std::max(a, ranges[c].maximum);
  }
  // Rejects a flat, inverted, NaN or infinite range before anything is written, so on false the
  // planes and the image's ranges are unchanged.
  if (!(a > d) || !std::isfinite(a - d)) return false;
  const float inverse = 1.0f / (a - d);
  const size_t count = SampleCount(width, height);
  for (int c = 0; c < kChannels; ++c) {
    // One offset and one scale for all channels keep their relation to each other. With d = 0.2
    // and a = 0.7 a sample of 0.45 becomes 0.5.
    for (size_t i = 0; i < count; ++i) planes[c][i] = (planes[c][i] - d) * inverse;
    image.planeRange[c] = {d, a};
    image.downsizingRange[c] = {d, a};
  }
  return true;
}

namespace {

// The planes and what applyLevellingTables and applyLocalColourTables map
// them through, for the channels' shares.
struct PlaneMapping {
  float* const* planes;
  size_t count;
  const ColourImageInfo* image;
  float toeStrength;
};

void LevelPlane(void* context, int c) {
  const PlaneMapping& m = *static_cast<const PlaneMapping*>(context);
  // Each share writes only its own plane and reads the shared image, so the shares can run at the
  // same time.
  float* const plane = m.planes[c];
  const float* const table = m.image->levellingTables[c];
  for (size_t i = 0; i < m.count; ++i) {
    // Normalised samples span 0 to 1, the table positions 0 to 255; 0.5 asks for position 127.5.
    plane[i] = LookUp(table, kLevellingEntries, 255.0f * plane[i]);
  }
}

void LocalColourPlane(void* context, int c) {
  const PlaneMapping& m = *static_cast<const PlaneMapping*>(context);
  const ColourImageInfo& image = *m.image;
  const float* p = image.localColourParams;
  const float n = static_cast<float>(image.maxLevel);
  // Adding the channel number relies on the order of LocalColourParam: blue, c = 2, reads entries
  // 3 and 6.
  const float scale = p[kLocalScaleRed + c];
  const float offset = p[kLocalTableOffsetRed + c];
  const float localOffset = p[kLocalOffset];
  float* const plane = m.planes[c];
  for (size_t i = 0; i < m.count; ++i) {
    const float t = (plane[i] - localOffset) * scale + offset;
    plane[i] =
        ApplyToeCurve(LookUp(image.localColourTables[c], kLocalColourEntries, t), m.toeStrength) * n;
  }
}

}  // namespace

void applyLevellingTables(float* const planes[kChannels], int32_t width, int32_t height,
                          const ColourImageInfo& image) {
  // The mapping lives on this stack frame, which is sound because runChannelJobs returns only
  // after every share is done. The toe strength of 0 is a filler that LevelPlane does not read.
  PlaneMapping m{planes, SampleCount(width, height), &image, 0.0f};
  runChannelJobs(LevelPlane, &m);
}

void applyLocalColourTables(float* const planes[kChannels], int32_t width, int32_t height,
                            const ColourImageInfo& image, float toeStrength) {
  PlaneMapping m{planes, SampleCount(width, height), &image, toeStrength};
  runChannelJobs(LocalColourPlane, &m);
}

// Sends every table index through the same levelling, local-colour and toe steps that the planes
// went through, so one look-up replaces the chain. d is the index that maps to the start of the
// levelling table and g the distance to its end; g must not be 0.
void composeFinalTable(int channel, float d, float g, const ColourImageInfo& image,
                       float toeStrength, float* finalTable) {
  const float* p = image.localColourParams;
  const float scale = p[kLocalScaleRed + channel];
  const float offset = p[kLocalTableOffsetRed + channel];
  const float n = static_cast<float>(image.maxLevel);
  const float step = 255.0f / g;
  for (uint32_t i = 0; i <= image.maxLevel; ++i) {
    // With d = 100 and g = 500 index 350 gives 0.51 * 250 = 127.5, the middle of the levelling
    // table. With d = 0 and g = n = 1000 index 500 gives the same.
    const float o = step * (static_cast<float>(i) - d);
    const float r = LookUp(image.levellingTables[channel], kLevellingEntries, o);
    const float t = (r - p[kLocalOffset]) * scale + offset;
    const float u = LookUp(image.localColourTables[channel], kLocalColourEntries, t);
    finalTable[i] = ApplyToeCurve(u, toeStrength) * n;
  }
}

void setIdentityToneTables(ColourImageInfo& image) {
  for (int c = 0; c < kChannels; ++c) {
    for (int i = 0; i < kLevellingEntries; ++i) {
      image.levellingTables[c][i] = static_cast<float>(i) / 255.0f;
    }
  }
  setIdentityLocalColourTables(image);
  const float top = TableTop(image);
  for (int c = 0; c < kChannels; ++c) {
    // With this range and a table that returns its own index, the float look-up becomes a plain
    // stretch of 0 .. top to 0 .. n.
    image.planeRange[c] = {0.0f, top};
    image.downsizingRange[c] = {0.0f, top};
    if (image.finalTables[c] == nullptr) continue;
    for (uint32_t i = 0; i <= image.maxLevel; ++i) {
      image.finalTables[c][i] = static_cast<float>(i);
    }
  }
}

bool buildFinalTables(float* interiorPlanes, int32_t flag, const ColourParameters& params,
                      ColourImageInfo& image) {
  int width = 0;
  int height = 0;
  interiorSize(image, width, height);
  const size_t count = SampleCount(width, height);
  // These pointers and constPlanes view the same memory, so each step below measures what the
  // previous one left, and the work area's input values are lost.
  float* const planes[kChannels] = {interiorPlanes, interiorPlanes + count,
                                    interiorPlanes + 2 * count};
  const float* const constPlanes[kChannels] = {planes[0], planes[1], planes[2]};

  ChannelRange ranges[kChannels];
  findPlaneRanges(constPlanes, width, height, ranges);
  // Taken before normalising, because composeFinalTable needs the range in the planes' original
  // units.
  const float d = std::min({ranges[0].minimum, ranges[1].minimum, ranges[2].minimum});
  const float a = std::max({ranges[0].maximum, ranges[1].maximum, ranges[2].maximum});
  float factors[kChannels];
  // The factors themselves are not used here; the call only tells whether the mode is known. It
  // comes before the early return so that a flat image reports the mode too.
  const bool modeKnown = levellingModeFactors(params.coreMode, factors);
  // An image of one single value has no tone scale to rebuild: normalising
  // it would divide by a zero range and fill every table with NaN.
  if (count == 0 || !normalizePlanesCommon(planes, width, height, ranges, image)) {
    setIdentityToneTables(image);
    return modeKnown;
  }

  buildLevellingTables(constPlanes, width, height, params.coreMode, image);
  applyLevellingTables(planes, width, height, image);
  // Must follow applyLevellingTables, since the local-colour tables are looked up with levelled
  // values, both on the planes and in composeFinalTable.
  buildLocalColourTables(constPlanes, width, height, image);
  const float b = params.constant2;
  applyLocalColourTables(planes, width, height, image, b);

  const float n = static_cast<float>(image.maxLevel);
  for (int c = 0; c < kChannels; ++c) {
    if (image.finalTables[c] == nullptr) continue;
    // With flag 1 the table is indexed by the plane value itself, so the range d .. a is folded
    // into it. Otherwise the application step has already stretched values to 0 .. n, and folding
    // the range in again would apply it twice.
    if (flag == 1) {
      composeFinalTable(c, d, a - d, image, b, image.finalTables[c]);
    } else {
      composeFinalTable(c, 0.0f, n, image, b, image.finalTables[c]);
    }
  }
  return modeKnown;
}

void applyFinalTables16(uint16_t* tile16, const ColourImageInfo& image) {
  const float n = static_cast<float>(image.maxLevel);
  for (int c = 0; c < kChannels; ++c) {
    const float* table = image.finalTables[c];
    uint16_t* block = tile16 + c * kTileSamples;
    for (int i = 0; i < kTileSamples; ++i) {
      // Levels are used directly as indices, without the range scales, which fits tables built
      // with flag 1. A level above the maximum reads the last entry.
      const float v = table[std::min<uint32_t>(block[i], image.maxLevel)];
      block[i] = static_cast<uint16_t>(RoundHalfEven(std::clamp(v, 0.0f, n)));
    }
  }
}

void applyFinalTablesFloat(float* tile, const ColourImageInfo& image, int32_t firstTile,
                           ColourPhaseState& state) {
  if (firstTile) TakeFinalScales(image, state);
  for (int c = 0; c < kChannels; ++c) {
    float* block = tile + c * kTileSamples;
    for (int i = 0; i < kTileSamples; ++i) block[i] = FinalLookUp(image, state, c, block[i]);
  }
}

void applyFinalTableChannel(float* block, int channel, const ColourImageInfo& image,
                            int32_t firstTile, ColourPhaseState& state) {
  // Scales are taken for all channels and before the channel check, so any first-tile call
  // prepares the whole state.
  if (firstTile) TakeFinalScales(image, state);
  if (channel < 0 || channel >= kChannels) return;
  for (int i = 0; i < kTileSamples; ++i) block[i] = FinalLookUp(image, state, channel, block[i]);
}

void applyFinalTablesRows(uint16_t* const* rows, const ColourImageInfo& image, int32_t firstTile,
                          ColourPhaseState& state) {
  if (firstTile) {
    TakeFinalScales(image, state);
    // Has to follow TakeFinalScales, whose scales and minimums go into every cached level.
    MakeCornerLevels(image, state);
  }
  for (int c = 0; c < kChannels; ++c) {
    // Each channel owns 16 row pointers, so row 3 of channel 2 is rows[35].
    for (int r = 0; r < kCornerRows; ++r) applyFinalTablesLine(rows[kTileSide * c + r], c, image, state);
  }
}

void applyFinalTablesLine(uint16_t* row, int channel, const ColourImageInfo& image,
                          const ColourPhaseState& state) {
  if (CornerLevelsHold(image, state, channel)) {
    const uint16_t* levels = state.cornerLevels.data() + static_cast<size_t>(channel) * kStoredLevels;
    // No bounds check is needed: a 16-bit sample cannot exceed the 65536 entries of a channel.
    for (int x = 0; x < kCornerSamples; ++x) row[x] = levels[row[x]];
    return;
  }
  // Same computation that filled the cache, so a line gives equal results on either path.
  const CornerLevel level(image, state, channel);
  for (int x = 0; x < kCornerSamples; ++x) row[x] = level(row[x]);
}

bool grayLevelModeActive(uint16_t coreMode) {
  return (coreMode >= 6 && coreMode <= 8) || (coreMode >= 13 && coreMode <= 15);
}

void adjustGrayLevelsFloat(float* tile, const ColourImageInfo& image,
                           const ColourParameters& params, int32_t firstTile,
                           ColourPhaseState& state) {
  for (int c = 0; c < kChannels; ++c) {
    // The factors of all channels are taken at once, so only the first channel's call needs to do
    // it.
    adjustGrayLevelsChannel(tile + c * kTileSamples, c, image, params, firstTile && c == 0, state);
  }
}

void adjustGrayLevelsChannel(float* block, int channel, const ColourImageInfo& image,
                             const ColourParameters& params, int32_t firstTile,
                             ColourPhaseState& state) {
  if (firstTile) TakeGrayFactors(image, params, state);
  if (channel < 0 || channel >= kChannels) return;
  const float k = state.grayFactor[channel];
  // Returns before the clamp as well, so values outside 0 .. n stay as they are for a channel with
  // gain 1.
  if (k == 0.0f) return;
  const float n = static_cast<float>(image.maxLevel);
  for (int i = 0; i < kTileSamples; ++i) {
    block[i] = std::clamp(AdjustGray(block[i], k, state.inverseMaxLevel), 0.0f, n);
  }
}

void adjustGrayLevelsRows(uint16_t* const* rows, const ColourImageInfo& image,
                          const ColourParameters& params, int32_t firstTile,
                          ColourPhaseState& state) {
  if (firstTile) TakeGrayFactors(image, params, state);
  for (int c = 0; c < kChannels; ++c) {
    for (int r = 0; r < kCornerRows; ++r) adjustGrayLevelsLine(rows[kTileSide * c + r], c, image, state);
  }
}

void adjustGrayLevelsLine(uint16_t* row, int channel, const ColourImageInfo& image,
                          const ColourPhaseState& state) {
  const float k = state.grayFactor[channel];
  if (k == 0.0f) return;
  const float n = static_cast<float>(image.maxLevel);
  for (int x = 0; x < kCornerSamples; ++x) {
    const float v = AdjustGray(static_cast<float>(row[x]), k, state.inverseMaxLevel);
    // Caps at n before the cast. Results of 0.5 or less, and NaN, end as 0: with n = 1000 and k =
    // 1 level 20 becomes 20 - 19.6 = 0.4 and is stored as 0.
    if (v > n) {
      row[x] = static_cast<uint16_t>(image.maxLevel);
    } else if (v > 0.5f) {
      row[x] = static_cast<uint16_t>(RoundHalfEven(v));
    } else {
      row[x] = 0;
    }
  }
}

}  // namespace morv::colour
