// The engine-core exports of MORVQNT003: core set-up and parameter setters,
// the phase table, the statistics blob, the per-tile dispatcher, the tile FFT
// and the edge fix-ups. Only the library itself calls them; they are exported
// for diagnostic hosts and carry no session handle.
#pragma once

#include <cstdint>

#include "TVXTypes.h"

// 20 bytes: the image description handed to the geometry set-up.
struct MorvImageInfoRecord {
  uint8_t channels;
  uint8_t bitsPerSample;
  uint8_t reserved2[2];
  uint32_t levelCount;
  uint32_t reserved8;
  uint16_t width;
  uint16_t height;
  uint16_t resolution;
  uint8_t reserved18[2];
};
TVX_ASSERT_SIZE(MorvImageInfoRecord, 20);
TVX_ASSERT_OFFSET(MorvImageInfoRecord, levelCount, 4);
TVX_ASSERT_OFFSET(MorvImageInfoRecord, width, 12);
TVX_ASSERT_OFFSET(MorvImageInfoRecord, resolution, 16);

constexpr int kMorvMaxPhases = 20;
constexpr int kMorvMaxPhaseBuffers = 10;

// 212 bytes on i686: one phase of a process type.
struct MORVPhaseEntry {
  uint8_t id;
  uint8_t reserved1[3];
  int32_t writesOutput;
  int32_t overlapped;   // tiles every 8 columns and 4 rows
  int32_t wholeImage;   // a processing band covers the whole image
  int32_t hasBuffers;
  uint8_t bufferCount;
  uint8_t reserved21[3];
  uint32_t bufferSizes[kMorvMaxPhaseBuffers];
  void* buffers[kMorvMaxPhaseBuffers];
  int32_t keep[kMorvMaxPhaseBuffers];  // 1: held until the process type ends
  char name[60];
  int32_t subsampling;
  uint8_t subsamplingFactor;
  uint8_t subsamplingMask;
  uint8_t reserved210[2];
};
TVX_ASSERT_SIZE_32(MORVPhaseEntry, 212);
TVX_ASSERT_OFFSET(MORVPhaseEntry, bufferCount, 20);
TVX_ASSERT_OFFSET(MORVPhaseEntry, bufferSizes, 24);
TVX_ASSERT_OFFSET_32(MORVPhaseEntry, buffers, 64);
TVX_ASSERT_OFFSET_32(MORVPhaseEntry, keep, 104);
TVX_ASSERT_OFFSET_32(MORVPhaseEntry, name, 144);
TVX_ASSERT_OFFSET_32(MORVPhaseEntry, subsampling, 204);
TVX_ASSERT_OFFSET_32(MORVPhaseEntry, subsamplingFactor, 208);
TVX_ASSERT_OFFSET_32(MORVPhaseEntry, subsamplingMask, 209);

// 4244 bytes on i686.
struct MORVProcessInstructions {
  uint8_t phaseCount;
  uint8_t reserved1[3];
  MORVPhaseEntry phases[kMorvMaxPhases];
};
TVX_ASSERT_SIZE_32(MORVProcessInstructions, 4244);
TVX_ASSERT_OFFSET_32(MORVProcessInstructions, phases, 4);

// Sizes of the statistics blob.
constexpr uint32_t kMorvBlobFixedSize = 3708;
constexpr uint32_t kMorvBlobParameterOffset = 3552;
constexpr uint32_t kMorvParameterRecordSize = 156;

// Results of SetNormalizeStatistics besides 0.
enum : int32_t {
  kMorvBlobBadMarker = -10,
  kMorvBlobDownsizedTooSmall = -30,
  // The header disagrees with itself, with the kind or with the size of the
  // buffer it came in.
  kMorvBlobInconsistent = -31
};

extern "C" {

int32_t TVX_CDECL InitMORVCore(int32_t mode, int32_t negativeFilm, int32_t reserved);
void TVX_CDECL FreeMORVCore(void);
void TVX_CDECL SetKAPAdjustment(float amount);
void TVX_CDECL SetGrainResidue(uint8_t residue);
void TVX_CDECL SetGrainControls(uint8_t control1, uint8_t control2);
void TVX_CDECL SetGrayLevelAdjustment(const float* gains);
void TVX_CDECL SetULW_SB_Adjustment(uint8_t sb);
void TVX_CDECL SetULW_GT_Adjustment(uint8_t gt);
void TVX_CDECL SetULW_DH_Adjustment(uint8_t dh);
void TVX_CDECL SetULWPreview(int32_t flag);
void TVX_CDECL InitMORVImageNormalize(const MorvImageInfoRecord* info, int32_t kind);
void TVX_CDECL InitMORVImageProcess(const MorvImageInfoRecord* info);
void TVX_CDECL InitMORVPhase(int32_t tileRows, uint32_t tileCount, int32_t originX,
                             int32_t originY, MORVPhaseEntry* entry);
void TVX_CDECL InitMORVRow(int32_t tilesInRow, int32_t rowIndex);
void TVX_CDECL InitMORVBlock(int32_t tileIndex);

int32_t TVX_CDECL GetMORVProcessInstructions(uint32_t processType,
                                             MORVProcessInstructions* record);

uint32_t TVX_CDECL SizeofNormalizeStatistics(uint32_t kind, int32_t fixedOnly);
int32_t TVX_CDECL GetNormalizeStatistics(void* destination, uint32_t kind, int32_t fixedOnly);
// Trusts the blob to be as long as its header says; the library itself uses
// SetNormalizeStatisticsChecked with the length of the buffer it read.
int32_t TVX_CDECL SetNormalizeStatistics(const void* blob, int32_t kind, int32_t fixedOnly);
int32_t TVX_CDECL ClearNormalizeStatistics(void);

void TVX_CDECL MORVCore(uint16_t** inputRows, uint16_t** outputRows, MORVPhaseEntry* entry,
                        int32_t firstTile);

int32_t TVX_CDECL SetVerbosity(int32_t value);
int32_t TVX_CDECL GetVerbosity(void);

void TVX_CDECL Exported_Complex_2D_FLPT_FFT(const float* tile, float* work, float* spectrum);
void TVX_CDECL Exported_Complex_2D_FLPT_IFFT(const float* spectrum, float* work, float* tile);
void TVX_CDECL Exported_ArrangeForMORV(const float* spectrum, float* zeroFrequency,
                                       float* grid);
void TVX_CDECL Exported_ArrangeForFFT(const float* grid, float zeroFrequency, float* spectrum);

void TVX_CDECL FixupEdgeBuffers(float* planes, int32_t width, int32_t height, uint16_t border,
                                uint8_t planeCount);
void TVX_CDECL FixupEdgeBuffers_int(uint16_t* planes, int32_t width, int32_t height,
                                    uint16_t border, uint8_t planeCount);
void TVX_CDECL FixupTopAndLeftEdges(float* plane, int32_t width, int32_t height);

}  // extern "C"

// With the length of the buffer that holds the blob: every array the header
// announces must lie inside it.
int32_t SetNormalizeStatisticsChecked(const void* blob, uint32_t length, int32_t kind,
                                      int32_t fixedOnly);
