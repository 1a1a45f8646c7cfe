// The process-wide state of the restoration engine core: the parameter record
// (its 156-byte form travels in the statistics blob), the image-information
// block with the measurements of the statistics pass, and the frequency
// tables of the 17 x 17 tile spectrum. One engine per process: the library
// runs one session at a time.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace morv {

// Turns a colour pixel into a shadow/highlight mask value.
using MaskValueFunction = float (*)(float red, float green, float blue);

// Shadow/highlight parameters; 52 bytes in the stored parameter record.
struct UlwParams {
  float thresholdBase;
  float levelParameter;
  float asymmetry;
  float dhGamma;
  float sbLumaGain;
  float chromaGain;
  float reserved24;
  float dhStrength;
  float gtValue;
  uint16_t anchorBin;
  uint32_t tableSize;
  uint16_t maxLevel;
  // Never stored in or restored from a blob.
  MaskValueFunction maskValue;
};

struct ParameterRecord {
  uint16_t coreMode;
  float constant1;
  uint32_t reserved8;
  int32_t tileCount;
  int32_t tileRows;
  int32_t tilesInRow;
  int32_t tileRow;
  int32_t tileIndex;
  float grainResidue;
  float kapAmount;
  int32_t negativeFilm;
  int32_t reservedArgument;
  float constant2;  // toe strength of the final tone tables
  float grayGains[3];
  int32_t zelPreview;
  UlwParams ulw;
  uint8_t reserved120[12];
  float grainResidueSquared;
  float maskToImageStep;
  int32_t originX;
  int32_t originY;
  float grainControl1;
  float grainControl2;
};

struct ImageBlock {
  uint8_t channels;
  uint8_t bitsPerSample;
  uint32_t levelCount;
  uint32_t maxLevel;
  uint16_t width;
  uint16_t height;
  uint16_t statisticsResolution;
  uint16_t processingResolution;
  uint16_t interiorWidth;
  uint16_t interiorHeight;
  uint16_t downWidth;
  uint16_t downHeight;
  uint16_t planeStride;
  uint16_t planeHeight;
  // Measurements carried by the statistics blob.
  float measure28;
  float measure32;
  float inputFactors[3];
  float gains[3];
  float leakage[6];
  float grainArrays[3][17 * 17];
  // Per-level tables and the downsized image (or the mask): in the phase
  // buffers of the statistics pass, or inside the processing pass's blob.
  float* levelTables[3];
  float* downsized;
  uint16_t* mask;
};

struct FrequencyTables {
  float radius[17 * 17];
  int16_t rank[17 * 17];
  uint8_t mask1[17 * 17];
  uint8_t mask2[17 * 17];
  int32_t mask1Count;
  int32_t mask2Count;
  int32_t mask1LowestRank;
  int32_t mask1HighestRank;
};

struct CoreState {
  ParameterRecord params;
  ImageBlock image;
  FrequencyTables frequency;
  int32_t sseAvailable;
  // Dispatcher bookkeeping.
  int32_t tileCounter;
};

CoreState& Core();

// Forgets the per-level tables and the downsized image (or mask) the core
// points to: their buffers (phase buffers or a loaded blob) are going away.
void ForgetStatisticsData();

// Marks that the core met a mode, process type or phase it does not handle.
void RaiseCoreError();

// The stored form of the parameter record (156 bytes, little-endian); the
// mask-value function is written as 0 and never read back.
void StoreParameterRecord(const ParameterRecord& record, uint8_t* out);
void LoadParameterRecord(const uint8_t* in, ParameterRecord& record);

// True when the core mode `mode` is one of `modes`.
inline bool InModes(int32_t mode, std::initializer_list<int32_t> modes) {
  for (int32_t m : modes) {
    if (m == mode) return true;
  }
  return false;
}

}  // namespace morv
