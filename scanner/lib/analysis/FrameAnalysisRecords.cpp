/*
 * Converts a frame's analysis result to and from its stored little-endian form, and answers two
 * small questions on film kind and sample scale. Load and Store walk the same offsets field by
 * field, so a layout change must be made in both. Unused bytes are carried along, which lets a
 * record survive a round trip unchanged.
 */
#include "FrameAnalysisRecords.h"

#include <cstring>

#include "ByteOrder.h"
#include "ByteOrder.h"

namespace tvx::analysis {
namespace {

// The offsets build on each other: three 8-byte gains end at 24, three level quads at 48 and three
// 24-byte tone blocks at 120.
constexpr size_t kLevelsOffset = 24;
constexpr size_t kToneOffset = 48;
constexpr size_t kGroupLabelOffset = 120;
constexpr size_t kLevelQuadBytes = 8;
constexpr size_t kToneParamsBytes = 24;

}  // namespace

bool IsColourFilmKind(int32_t kind) {
  return kind == kFilmColourPositive || kind == kFilmColourNegative;
}

// A sample size other than 1 byte counts as 16-bit.
uint32_t FullScale(const ImagePlane& plane) { return plane.bytesPerSample == 1 ? 255 : 65535; }

FrameAnalysisResult LoadFrameAnalysisResult(const uint8_t* bytes) {
  FrameAnalysisResult r;
  for (int c = 0; c < 3; ++c) r.gain[c] = LoadLEDouble(bytes + 8 * c);
  for (int c = 0; c < 3; ++c) {
    const uint8_t* q = bytes + kLevelsOffset + kLevelQuadBytes * c;
    r.levels[c].midtone = int16_t(LoadLE16(q));
    r.levels[c].reference = LoadLE16(q + 2);
    r.levels[c].white = int16_t(LoadLE16(q + 4));
    r.levels[c].unused6 = int16_t(LoadLE16(q + 6));
  }
  for (int c = 0; c < 3; ++c) {
    // Channel 2 starts at 48 + 2 × 24 = 96, so its strength lies at 112 and ends where the group
    // label begins.
    const uint8_t* t = bytes + kToneOffset + kToneParamsBytes * c;
    ChannelToneParams& p = r.tone[c];
    p.greyReference = LoadLE16(t);
    p.greyTarget = LoadLE16(t + 2);
    p.highlightReference = LoadLE16(t + 4);
    p.whiteLimit = LoadLE16(t + 6);
    p.channelOffset = int16_t(LoadLE16(t + 8));
    p.curveKind = t[10];
    std::memcpy(p.unused11, t + 11, sizeof p.unused11);
    p.strength = LoadLEDouble(t + 16);
  }
  r.groupLabel = bytes[kGroupLabelOffset];
  std::memcpy(r.unused121, bytes + kGroupLabelOffset + 1, sizeof r.unused121);
  return r;
}

void StoreFrameAnalysisResult(const FrameAnalysisResult& r, uint8_t* bytes) {
  for (int c = 0; c < 3; ++c) StoreLEDouble(bytes + 8 * c, r.gain[c]);
  for (int c = 0; c < 3; ++c) {
    uint8_t* q = bytes + kLevelsOffset + kLevelQuadBytes * c;
    // The cast keeps the bit pattern: -1 is stored as 65535 and the cast in the loader turns it
    // back into -1.
    StoreLE16(q, uint16_t(r.levels[c].midtone));
    StoreLE16(q + 2, r.levels[c].reference);
    StoreLE16(q + 4, uint16_t(r.levels[c].white));
    StoreLE16(q + 6, uint16_t(r.levels[c].unused6));
  }
  for (int c = 0; c < 3; ++c) {
    uint8_t* t = bytes + kToneOffset + kToneParamsBytes * c;
    const ChannelToneParams& p = r.tone[c];
    StoreLE16(t, p.greyReference);
    StoreLE16(t + 2, p.greyTarget);
    StoreLE16(t + 4, p.highlightReference);
    StoreLE16(t + 6, p.whiteLimit);
    StoreLE16(t + 8, uint16_t(p.channelOffset));
    t[10] = p.curveKind;
    std::memcpy(t + 11, p.unused11, sizeof p.unused11);
    StoreLEDouble(t + 16, p.strength);
  }
  bytes[kGroupLabelOffset] = r.groupLabel;
  std::memcpy(bytes + kGroupLabelOffset + 1, r.unused121, sizeof r.unused121);
}

}  // namespace tvx::analysis
