/*
 * Copies 16 x 16 tiles between row pointers, channel planes and tile buffers, and turns finished
 * float tiles into 16-bit output levels. A tile buffer holds its channels one after another, 256
 * samples each, and the row pointers follow the same channel order, 16 to a channel. The stores
 * either replace output samples or, for overlapped tiles, add to them, so accumulated output means
 * something only once its last tile has been added. Apart from the scaled clamped store, which
 * keeps a gain and a maximum level between calls, the functions hold no state.
 */
#include "TileTransfer.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "FastRound.h"

namespace morv {
namespace {

// The cap keeps the loops inside the 48 row pointers and the three-channel tile buffers even when
// the image has more channels.
int Channels(const ImageBlock& image) {
  return image.channels < kMaxChannels ? image.channels : kMaxChannels;
}

#if !defined(__SSE2__)
// Nearest integer, ties to even (the default rounding mode).
int32_t RoundEven(float v) { return tvx::RoundToInt32(v); }
#endif

// Fractions are cut off, not rounded: 12.9 becomes 12. The limits are tested first, so the casts
// see only values within the level range.
uint16_t ClampedLevel(float v, float maxLevel) {
  if (v > maxLevel) return static_cast<uint16_t>(maxLevel);
  if (v <= 0.0f) return 0;
  return static_cast<uint16_t>(static_cast<int32_t>(v));
}

// Tiles lie edge to edge in a plane: tile row 2, tile index 3 and a stride of 100 give 16 * 2 *
// 100 + 16 * 3 = 3248. The size_t factor comes first so that the product is formed in that width.
size_t PlaneOffset(const ImageBlock& image, const ParameterRecord& params) {
  return static_cast<size_t>(kTileSide) * params.tileRow * image.planeStride +
         static_cast<size_t>(kTileSide) * params.tileIndex;
}

// Phase gain and maximum level of storeTileScaledClamped, from the first
// tile of a phase to its last.
float g_phaseGain = 1.0f;
// Until a first tile sets it, this 0 clamps every positive sample to 0.
float g_phaseMaxLevel = 0.0f;

}  // namespace

// Parts of the tile that belong to channels the image lacks keep their old contents.
void gatherTile16(uint16_t* const* rows, uint16_t* tile, const ImageBlock& image) {
  for (int c = 0; c < Channels(image); ++c) {
    for (int y = 0; y < kTileSide; ++y) {
      std::memcpy(tile + c * kTileSamples + y * kTileSide, rows[c * kTileSide + y],
                  kTileSide * sizeof(uint16_t));
    }
  }
}

void gatherTileFloat(uint16_t* const* rows, float* tile, const ImageBlock& image) {
  for (int c = 0; c < Channels(image); ++c) {
    gatherChannelTileFloat(rows + c * kTileSide, tile + c * kTileSamples);
  }
}

// The pointers start at the wanted channel's first row, so the caller does the 16-per-channel
// offset.
void gatherChannelTileFloat(uint16_t* const* channelRows, float* block) {
  for (int y = 0; y < kTileSide; ++y) {
    const uint16_t* row = channelRows[y];
    for (int x = 0; x < kTileSide; ++x) block[y * kTileSide + x] = static_cast<float>(row[x]);
  }
}

void scatterTileToPlane(const float* block, float* plane, const ImageBlock& image,
                        const ParameterRecord& params) {
  scatterTileToPlaneScaled(block, plane, image, params, 1.0f);
}

// The plane holds a single channel; block and plane must not be laid out alike, since the block's
// rows are 16 apart and the plane's planeStride apart.
void scatterTileToPlaneScaled(const float* block, float* plane, const ImageBlock& image,
                              const ParameterRecord& params, float factor) {
  float* at = plane + PlaneOffset(image, params);
  for (int y = 0; y < kTileSide; ++y) {
    for (int x = 0; x < kTileSide; ++x) {
      at[static_cast<size_t>(y) * image.planeStride + x] = block[y * kTileSide + x] * factor;
    }
  }
}

void fetchTileFromPlane(const float* plane, float* block, const ImageBlock& image,
                        const ParameterRecord& params) {
  fetchTileFromPlaneScaled(plane, block, image, params, 1.0f);
}

void fetchTileFromPlaneScaled(const float* plane, float* block, const ImageBlock& image,
                              const ParameterRecord& params, float factor) {
  const float* at = plane + PlaneOffset(image, params);
  for (int y = 0; y < kTileSide; ++y) {
    for (int x = 0; x < kTileSide; ++x) {
      block[y * kTileSide + x] = at[static_cast<size_t>(y) * image.planeStride + x] * factor;
    }
  }
}

// With weight 0.25, factor 2, acquisition 0.3 and processed 0.4 the result is 0.25 * 0.6 + 0.75 *
// 0.4 = 0.45. The factor scales the acquisition only, and the result replaces the processed tile.
void blendTileIntoPlane(const float* acquisition, float* processed, const float* weight,
                        float factor) {
  for (int i = 0; i < kTileSamples; ++i) {
    const float w = weight[i];
    float r = w * (acquisition[i] * factor) + (1.0f - w) * processed[i];
    if (r < 0.0f) r = 0.0f;
    if (r > 1.0f) r = 1.0f;
    processed[i] = r;
  }
}

void applyChannelGains(float* tile, const ImageBlock& image) {
  for (int c = 0; c < Channels(image); ++c) {
    float* t = tile + c * kTileSamples;
    // The gain read once: the tile's stores could otherwise be the gain's.
    const float gain = image.gains[c];
#if defined(__SSE2__)
    // Four at a time: a sample not above 0 (a NaN too) becomes +0.
    const __m128 g = _mm_set1_ps(gain);
    const __m128 zero = _mm_setzero_ps();
    for (int i = 0; i < kTileSamples; i += 4) {
      const __m128 v = _mm_loadu_ps(t + i);
      // The comparison gives all ones or all zeros in each lane, so the AND keeps the product or
      // leaves +0.
      _mm_storeu_ps(t + i, _mm_and_ps(_mm_cmpgt_ps(v, zero), _mm_mul_ps(v, g)));
    }
#else
    for (int i = 0; i < kTileSamples; ++i) t[i] = t[i] > 0.0f ? t[i] * gain : 0.0f;
#endif
  }
}

void storeTileFloat(const float* tile, uint16_t* const* rows, const ImageBlock& image,
                    int32_t accumulate) {
  for (int c = 0; c < Channels(image); ++c) {
    for (int y = 0; y < kTileSide; ++y) storeTileFloatLine(tile, rows[c * kTileSide + y], image, c, y, accumulate);
  }
}

// When accumulating, 0.5 is taken off before rounding, so a fractional sample is in effect rounded
// down: 10.7 gives 10.2 and then 10. Whole values meet the tie to even: 10 gives 9.5 and stays 10,
// while 11 gives 10.5 and becomes 10.
void storeTileFloatLine(const float* tile, uint16_t* row, const ImageBlock& image, int channel, int y,
                        int32_t accumulate) {
  if (channel >= Channels(image)) return;
  const float* in = tile + channel * kTileSamples + y * kTileSide;
#if defined(__SSE2__)
  // Eight samples at a time, each as the loop below makes it: the same
  // rounding, and the low 16 bits of the sum (or of the rounded sample).
  const __m128 half = _mm_set1_ps(0.5f);
  for (int x = 0; x < kTileSide; x += 8) {
    __m128 a = _mm_loadu_ps(in + x);
    __m128 b = _mm_loadu_ps(in + x + 4);
    if (accumulate) {
      a = _mm_sub_ps(a, half);
      b = _mm_sub_ps(b, half);
    }
    // Sign-extended from their low 16 bits, the rounded samples pack
    // unchanged.
    const __m128i ia = _mm_srai_epi32(_mm_slli_epi32(_mm_cvtps_epi32(a), 16), 16);
    const __m128i ib = _mm_srai_epi32(_mm_slli_epi32(_mm_cvtps_epi32(b), 16), 16);
    // The pack saturates to signed 16 bits, which would turn 40000 into 32767; as -25536 it passes
    // through and keeps the bit pattern of 40000.
    __m128i v = _mm_packs_epi32(ia, ib);
    __m128i* to = reinterpret_cast<__m128i*>(row + x);
    // This addition wraps modulo 65536, as the cast in the scalar loop does.
    if (accumulate) v = _mm_add_epi16(v, _mm_loadu_si128(to));
    _mm_storeu_si128(to, v);
  }
#else
  for (int x = 0; x < kTileSide; ++x) {
    if (accumulate) {
      row[x] = static_cast<uint16_t>(row[x] + RoundEven(in[x] - 0.5f));
    } else {
      row[x] = static_cast<uint16_t>(RoundEven(in[x]));
    }
  }
#endif
}

void spreadTileLines(const float* tile, float* runs, size_t lineStride, int32_t tileIndex) {
  float* const to = runs + static_cast<size_t>(tileIndex) * kTileSide;
  for (int line = 0; line < kRowPointers; ++line) {
    std::memcpy(to + static_cast<size_t>(line) * lineStride, tile + line * kTileSide,
                kTileSide * sizeof(float));
  }
}

void storeTile16(const uint16_t* tile, uint16_t* const* rows, const ImageBlock& image,
                 int32_t accumulate) {
  for (int c = 0; c < Channels(image); ++c) {
    for (int y = 0; y < kTileSide; ++y) {
      uint16_t* row = rows[c * kTileSide + y];
      const uint16_t* in = tile + c * kTileSamples + y * kTileSide;
      for (int x = 0; x < kTileSide; ++x) {
        row[x] = accumulate ? static_cast<uint16_t>(row[x] + in[x]) : in[x];
      }
    }
  }
}

void storeTileClamped(const float* tile, uint16_t* const* rows, const ImageBlock& image) {
  const float maxLevel = static_cast<float>(image.maxLevel);
  for (int c = 0; c < Channels(image); ++c) {
    for (int y = 0; y < kTileSide; ++y) {
      uint16_t* row = rows[c * kTileSide + y];
      const float* in = tile + c * kTileSamples + y * kTileSide;
      for (int x = 0; x < kTileSide; ++x) row[x] = ClampedLevel(in[x], maxLevel);
    }
  }
}

// Calls after the first tile ignore their phaseGain and the image's maximum level, so a phase must
// begin with firstTile set. The tile itself is left scaled, before clamping, for the caller.
void storeTileScaledClamped(float* tile, uint16_t* const* rows, const ImageBlock& image,
                            int32_t firstTile, float phaseGain) {
  if (firstTile) {
    g_phaseGain = phaseGain;
    g_phaseMaxLevel = static_cast<float>(image.maxLevel);
  }
  for (int c = 0; c < Channels(image); ++c) {
    for (int y = 0; y < kTileSide; ++y) {
      uint16_t* row = rows[c * kTileSide + y];
      float* in = tile + c * kTileSamples + y * kTileSide;
      for (int x = 0; x < kTileSide; ++x) {
        in[x] = g_phaseGain * in[x];
        row[x] = ClampedLevel(in[x], g_phaseMaxLevel);
      }
    }
  }
}

// A sum of 24575 with a maximum level of 1000 becomes 500. The corner must have had its last
// addition, and a second call would scale it again. All three channels are worked whatever the
// image's count, so row pointers 0 to 3, 16 to 19 and 32 to 35 must be valid.
void rescaleOutputRows(uint16_t* const* rows, const ImageBlock& image) {
  // Only the corner that no later tile of the overlapped grid adds to.
  const float inverse = 1.0f / 49150.0f;
  const float maxLevel = static_cast<float>(image.maxLevel);
  for (int c = 0; c < kMaxChannels; ++c) {
    for (int y = 0; y < 4; ++y) {
      uint16_t* row = rows[c * kTileSide + y];
      for (int x = 0; x < 8; ++x) {
        const float v = static_cast<float>(row[x]) * inverse * maxLevel;
        row[x] = v > maxLevel ? static_cast<uint16_t>(image.maxLevel)
                              : static_cast<uint16_t>(static_cast<int32_t>(v + 0.5f));
      }
    }
  }
}

}  // namespace morv
