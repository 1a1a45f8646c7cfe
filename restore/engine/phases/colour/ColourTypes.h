// The data that the faded-colour and tone-table phases share with the engine
// core: the fields of the parameter record and of the image-information
// block that they read or write, and the values a phase holds from its first
// tile to its last. The engine fills these plain records from its own state;
// nothing here reaches into the core.
#pragma once

#include <cstdint>
#include <vector>

namespace morv::colour {

constexpr int kChannels = 3;
constexpr int kTileSide = 16;
constexpr int kTileSamples = kTileSide * kTileSide;
// 16 row pointers per channel; channel k owns entries 16k to 16k + 15.
constexpr int kRowPointers = kTileSide * kChannels;
// Centred 17 x 17 tile spectrum: 289 cells, 578 floats (real, imaginary).
constexpr int kSpectrumCells = 17 * 17;
constexpr int kSpectrumFloats = 2 * kSpectrumCells;
constexpr int kLevellingEntries = 256;
constexpr int kLocalColourEntries = 1024;
// The downsized image carries a mirrored border of this width on every side.
constexpr int kDownsizedBorder = 6;

// Order of the six leakage fractions in the image block and in the
// statistics blob.
enum LeakagePair : int {
  kGreenInRed = 0,   // L_GR
  kRedInBlue = 1,    // L_RB
  kBlueInGreen = 2,  // L_BG
  kRedInGreen = 3,   // L_RG
  kBlueInRed = 4,    // L_BR
  kGreenInBlue = 5,  // L_GB
  kLeakagePairs = 6
};

// Order of the seven local-colour mapping parameters: a value v of channel c
// enters its local-colour table at (v - offset) * scale_c + tableOffset_c.
enum LocalColourParam : int {
  kLocalOffset = 0,
  kLocalScaleRed = 1,
  kLocalScaleGreen = 2,
  kLocalScaleBlue = 3,
  kLocalTableOffsetRed = 4,
  kLocalTableOffsetGreen = 5,
  kLocalTableOffsetBlue = 6,
  kLocalColourParams = 7
};

struct ChannelRange {
  float minimum;
  float maximum;
};

// Fields of the engine's parameter record.
struct ColourParameters {
  uint16_t coreMode = 0;
  float kapAmount = 0.0f;
  // Per-mode constant 2: the toe strength b of the final tone tables.
  float constant2 = 0.0f;
  float grayLevelGains[kChannels] = {1.0f, 1.0f, 1.0f};
};

// Fields of the engine's image-information block. Inputs are filled by the
// engine before the call; outputs are what the phases leave for later phases
// and for the statistics blob.
struct ColourImageInfo {
  // In: maximum level n (level count - 1).
  uint32_t maxLevel = 0;
  // In: downsized image with its 6-sample border, and its interior.
  uint16_t downsizedWidth = 0;
  uint16_t downsizedHeight = 0;
  uint16_t interiorWidth = 0;
  uint16_t interiorHeight = 0;
  // In: the channels' normalisation tables, maxLevel + 1 increasing entries.
  const float* normalisationTables[kChannels] = {nullptr, nullptr, nullptr};
  // In: the inverses of the channel gains (phase 12 reads them).
  float inputFactors[kChannels] = {1.0f, 1.0f, 1.0f};
  // In for the unmixing, out of the leakage determination (phase 5).
  float leakage[kLeakagePairs] = {};
  // Out of phase 5: smallest and largest tile density per channel.
  ChannelRange densityRange[kChannels] = {};
  // The range set that findPlaneRanges fills and the application steps read,
  // and the range set of the downsizing phase; normalizePlanesCommon
  // overwrites both with the common range.
  ChannelRange planeRange[kChannels] = {};
  ChannelRange downsizingRange[kChannels] = {};
  // Out of the table builders.
  float levellingTables[kChannels][kLevellingEntries] = {};
  float localColourTables[kChannels][kLocalColourEntries] = {};
  float localColourParams[kLocalColourParams] = {};
  // In: the final tables' memory (the phase's work buffers), maxLevel + 1
  // entries each; out: the final tables.
  float* finalTables[kChannels] = {nullptr, nullptr, nullptr};
};

// Effective unmixing coefficients c_XY = L_XY * KAP amount (same order as
// LeakagePair) and the three normalisers.
struct UnmixCoefficients {
  float c[kLeakagePairs] = {};
  float normaliser[kChannels] = {1.0f, 1.0f, 1.0f};
};

// Values that a processing phase takes on its first tile and holds until the
// next first tile. The engine keeps one of these in its static state.
struct ColourPhaseState {
  UnmixCoefficients tileSet;     // unmixGatherTile
  UnmixCoefficients channelSet;  // unmixGatherChannelTile
  // Final-table application: k_c and minimum_c from the first range set.
  float finalScale[kChannels] = {};
  float finalMinimum[kChannels] = {};
  // Gray-level adjustment: k_c = 4 (1 - gain_c) and 1 / n.
  float grayFactor[kChannels] = {};
  float inverseMaxLevel = 0.0f;
  // The final tables' corner result for every stored level of each
  // channel (65536 a channel), and what each channel's levels were made
  // from: a line whose channel no longer matches computes its samples.
  struct CornerSource {
    const float* table = nullptr;
    uint32_t maxLevel = 0;
    float scale = 0.0f, minimum = 0.0f, factor = 0.0f;
  };
  std::vector<uint16_t> cornerLevels;
  CornerSource cornerSource[kChannels];
};

}  // namespace morv::colour
