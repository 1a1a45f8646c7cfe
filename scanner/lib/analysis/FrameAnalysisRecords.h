// The records the frame analysis exchanges with the scanner library: the
// planes it reads, the request of one analysis, and the 128-byte result per
// frame that the preferences block stores. The frame analysis works in double
// precision, truncates wherever a value becomes a level and reports failure as
// -1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TVXTypes.h"

namespace tvx::analysis {

// Film kinds of the scan parameters with the medium-format bit 0x10000
// removed.
enum FilmKind : int32_t {
  kFilmColourPositive = 5,
  kFilmColourNegative = 6,
  kFilmMonoPositive = 9,
  kFilmMonoNegative = 10,
  kFilmExtendedColour = 256,
  kFilmExtendedMono = 512,
};
constexpr int32_t kMediumFormatKindBit = 0x10000;

// True for the colour positive and the colour negative. For every other kind
// the statistics measure the first plane only and report its value for all
// three channels.
bool IsColourFilmKind(int32_t kind);

// One channel of an image or of a reference line, inside the caller's
// buffer; read only.
struct ImagePlane {
  const void* samples = nullptr;  // the channel's first sample
  uint32_t width = 0;             // pixels per row (a reference line: samples)
  uint32_t height = 0;            // rows (1 for a reference line)
  uint8_t bytesPerSample = 1;     // 1: 8-bit samples, anything else 16-bit
  int32_t pixelStep = 1;          // bytes from one sample to the next in a row
  int32_t rowStep = 0;            // bytes from one row to the next
};

// 255 for 8-bit planes, 65535 for 16-bit ones.
uint32_t FullScale(const ImagePlane& plane);

// A rectangle in pixels of a plane.
struct AnalysisRegion {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// One frame to analyse: red, green and blue (green and blue ignored for a
// monochrome kind) and the region the analysis looks at.
struct AnalysisFrame {
  ImagePlane planes[3];
  AnalysisRegion region;
};

// The film-base levels the colour-negative analysis falls back to (16-bit
// scale; 147, 140 and 133 on the 8-bit scale).
constexpr uint16_t kDefaultFilmBase[3] = {37632, 35840, 34048};

// The request of one analysis.
struct FrameAnalysisInput {
  int32_t filmKind = 0;          // 5, 6 or 10
  ImagePlane levelLine[3];       // reference line whose mean is used
  ImagePlane profileLine[3];     // reference line whose shape is used
  uint16_t filmBase[3] = {};     // R, G, B on the 16-bit scale
  int32_t modelCode = TVX_MODEL_CODE_PTZ8;
  uint8_t perChannelPositiveGains = 0;
  uint8_t extendedAnalysis = 0;
  uint8_t noSummaries = 0;
  uint8_t plainPass = 0;
};

// Per-channel levels of a result, 8 bytes.
struct LevelQuad {
  int16_t midtone = 0;      // monochrome negatives: gained mid-tone, 10-bit scale
  uint16_t reference = 0;   // level-line mean on the 10-bit scale (negatives)
  // Monochrome negatives: the frame's white, its lowest block mean gained
  // onto the 10-bit scale as the mid-tone is (0: not measured).
  int16_t white = 0;
  int16_t unused6 = 0;
};
TVX_ASSERT_SIZE(LevelQuad, 8);
TVX_ASSERT_OFFSET(LevelQuad, midtone, 0);
TVX_ASSERT_OFFSET(LevelQuad, reference, 2);
TVX_ASSERT_OFFSET(LevelQuad, white, 4);
TVX_ASSERT_OFFSET(LevelQuad, unused6, 6);

// Curve kinds of ChannelToneParams: how the density tone curve sets its white
// ratio.
enum DensityCurveKind : uint8_t {
  kCurveGreenRatio = 0,           // the G call's white ratio serves R and B
  kCurveCorrectedGreenWhite = 1,  // R and B meet G's corrected white level
  kCurveOwnRatio = 3,             // each channel its own white ratio
  kCurveGreenHighlight = 4,       // R and B meet G's highlight value
};

// One channel's tone-curve parameters of a colour negative, 24 bytes; levels
// on the 8-bit scale of the raw negative.
struct ChannelToneParams {
  uint16_t greyReference = 0;       // raw level mapped to the grey target
  uint16_t greyTarget = 0;          // 70 where written
  uint16_t highlightReference = 0;  // raw level of the brightest part (0 = none)
  uint16_t whiteLimit = 0;          // 255, 240, or 0 where the kind ignores it
  int16_t channelOffset = 0;        // R or B against G (G 0)
  uint8_t curveKind = 0;            // DensityCurveKind
  uint8_t unused11[5] = {};
  double strength = 0.0;            // white correction, 0.0 to 1.0
};
TVX_ASSERT_SIZE(ChannelToneParams, 24);
TVX_ASSERT_OFFSET(ChannelToneParams, greyReference, 0);
TVX_ASSERT_OFFSET(ChannelToneParams, greyTarget, 2);
TVX_ASSERT_OFFSET(ChannelToneParams, highlightReference, 4);
TVX_ASSERT_OFFSET(ChannelToneParams, whiteLimit, 6);
TVX_ASSERT_OFFSET(ChannelToneParams, channelOffset, 8);
TVX_ASSERT_OFFSET(ChannelToneParams, curveKind, 10);
TVX_ASSERT_OFFSET(ChannelToneParams, unused11, 11);
TVX_ASSERT_OFFSET(ChannelToneParams, strength, 16);

// The analysis result of one frame, 128 bytes, kept in the preferences block
// (analysis tables and restoration records). A first gain of 0.0 marks an
// unmeasured entry there.
struct FrameAnalysisResult {
  double gain[3] = {};            // R, G, B; 1.0 = unchanged
  LevelQuad levels[3];
  ChannelToneParams tone[3];      // colour negatives only
  uint8_t groupLabel = 0;         // 0 = none
  uint8_t unused121[7] = {};
};
TVX_ASSERT_SIZE(FrameAnalysisResult, 128);
TVX_ASSERT_OFFSET(FrameAnalysisResult, gain, 0);
TVX_ASSERT_OFFSET(FrameAnalysisResult, levels, 24);
TVX_ASSERT_OFFSET(FrameAnalysisResult, tone, 48);
TVX_ASSERT_OFFSET(FrameAnalysisResult, groupLabel, 120);
TVX_ASSERT_OFFSET(FrameAnalysisResult, unused121, 121);

constexpr size_t kFrameAnalysisResultBytes = 128;

// The stored form, little-endian, field by field. The bytes no stage writes
// travel unchanged, so a load followed by a store gives the same 128 bytes.
FrameAnalysisResult LoadFrameAnalysisResult(const uint8_t* bytes);
void StoreFrameAnalysisResult(const FrameAnalysisResult& result, uint8_t* bytes);

// The position of a block, in pixels of the plane.
struct BlockPosition {
  uint32_t x = 0;
  uint32_t y = 0;
};

// What the block statistics report, per channel (R, G, B).
struct BlockStatistics {
  uint16_t lowest[3] = {};     // lowest block mean
  uint16_t highlight[3] = {};  // highlight level
  BlockPosition position[3];   // the block the highlight level comes from
};
TVX_ASSERT_SIZE(BlockStatistics, 36);
TVX_ASSERT_OFFSET(BlockStatistics, lowest, 0);
TVX_ASSERT_OFFSET(BlockStatistics, highlight, 6);
TVX_ASSERT_OFFSET(BlockStatistics, position, 12);

}  // namespace tvx::analysis
