// The engine state that the grain computations read and write, as plain
// records. The engine core owns the real image-information block and
// parameter record; its dispatcher copies the fields named here in (or points
// the pointers at its own tables) before it calls a grain step, and copies the
// results back out. Names follow the engine's own names for these fields.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morv::grain {

constexpr int kTileSide = 16;
constexpr int kTileSamples = 256;            // one channel of a tile
constexpr int kMaxChannels = 3;
constexpr int kGridSide = 17;
constexpr int kGridCells = 289;              // centred 17 x 17 spectrum
constexpr int kGridFloats = 2 * kGridCells;  // complex, real then imaginary
constexpr int kCentreCell = 144;             // zero frequency (8, 8)
constexpr int kNaturalFloats = 512;          // 16 x 16 complex, natural order

// Fields of the image-information block read or written by the grain steps.
struct GrainImageBlock {
  int32_t channelCount = 3;             // 1..3
  int32_t maxLevel = 65535;             // level count - 1
  int32_t statisticsResolution = 0;     // dpi of the statistics pass
  int32_t processingResolution = 0;     // dpi of the processing pass
  int32_t width = 0;                    // image (or band region) size
  int32_t height = 0;

  // Per channel: normalisation table (maxLevel + 1 increasing floats, first
  // entry 0), unnormalisation factor u and channel gain g = 1 / u.
  const float* normalizeTable[kMaxChannels] = {nullptr, nullptr, nullptr};
  float unnormalizeFactor[kMaxChannels] = {1.0f, 1.0f, 1.0f};
  float channelGain[kMaxChannels] = {1.0f, 1.0f, 1.0f};

  // Window tables of the tile analysis (row-major over the tile).
  float analysisWindow[kTileSamples] = {};
  float synthesisWindow[kTileSamples] = {};
  float squaredWindow[kTileSamples] = {};
  float windowSumReciprocal = 0.0f;

  // Grain model tables, three channels one after another (17 x 17 each).
  float noiseShape[kMaxChannels * kGridCells] = {};   // A
  float whitening[kMaxChannels * kGridCells] = {};    // B
  float unwhitening[kMaxChannels * kGridCells] = {};  // U

  // Tile validity code per channel (1 = samples in the usable range).
  int32_t tileValid[kMaxChannels] = {};

  // Ranges measured by the statistics phases.
  float levelMax = 0.0f, levelMin = 0.0f;        // phase 0, samples seen
  float densityMax = 0.0f, densityMin = 0.0f;    // phase 0, tile densities
  float strengthMax = 0.0f;                      // phase 0, grain strength
  float densityAxisLow = 0.0f, densityAxisHigh = 0.0f;
  float spectrumMax = 0.0f;                      // phases 1 and 3

  // Downsized image geometry and the per-channel range of the downsizing
  // phase (seeded by the core with +99999 / -99999).
  int32_t downsizedWidth = 0, downsizedHeight = 0;
  int32_t interiorWidth = 0, interiorHeight = 0;
  float channelMin[kMaxChannels] = {99999.0f, 99999.0f, 99999.0f};
  float channelMax[kMaxChannels] = {-99999.0f, -99999.0f, -99999.0f};
  float phaseScale = 0.0f;  // level of the largest last table entry (phase 6)
};

// Fields of the parameter record read by the grain steps.
struct GrainParams {
  int32_t coreMode = 12;
  float residue = 0.0f;        // residue factor b, 0..1
  float grainControl1 = 0.0f;  // SetGrainControls
  float grainControl2 = 0.0f;
  float maskFloor = 0.316228f; // per-mode constant 1
  int32_t tileRow = 0;         // InitMORVRow
  int32_t tileColumn = 0;      // InitMORVBlock
  int32_t tileRows = 0;        // tile rows and tiles per row of the phase
  int32_t tilesPerRow = 0;
};

// Frequency masks and bin geometry the core builds per mode
// (InitMORVImageNormalize / InitMORVImageProcess).
struct GrainFrequencyLayout {
  uint8_t mask1[kGridCells] = {};
  uint8_t mask2[kGridCells] = {};
  int32_t mask1Count = 0;
  int32_t mask2Count = 0;
  int32_t mask1LowRank = 0;   // lowest and highest radial index in mask 1
  int32_t mask1HighRank = 0;
  uint16_t radialIndex[kGridCells] = {};  // rank of each cell by distance
  float radius[kGridCells] = {};
};

// One per-tile record of phase 0 (six 32-bit words per channel).
struct GrainTileRecord {
  int32_t valid;
  float density;
  float strength;
  int32_t reserved3;
  int32_t reserved4;
  float weight;
};
static_assert(sizeof(GrainTileRecord) == 24, "six 32-bit words");

}  // namespace morv::grain
