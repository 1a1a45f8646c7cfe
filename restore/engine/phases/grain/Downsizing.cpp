/*
 * Shrinks 16 x 16 tiles by 4 or 8 per channel, or by 2 for a mask, and assembles the small blocks
 * into whole planes. Each filter runs along the rows and then down the columns, and gives one more
 * position per axis than the tile's own share; this last one holds the part sums that belong to
 * the next tile's first position. The block adders sum these shared positions and write the
 * others. That works only if a tile follows its left and upper neighbours, as in row-by-row order.
 */
#include "Downsizing.h"

#include <algorithm>
#include <cstring>

#include "PlaneFilters.h"

namespace morv::grain {
namespace {

// Divides the kernel by its sum so that a flat area keeps its level: 1 2 2 2 1 adds up to 8 and
// becomes 0.125 0.25 0.25 0.25 0.125. The sum must not be zero.
void normalise(float* k, int n) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += k[i];
  for (int i = 0; i < n; ++i) k[i] /= sum;
}

// Five kept positions of a 16-sample line (kernel k0..k4, stride between the
// samples of the line).
inline void decimate4(const float* x, int stride, const float* k, float* out, int outStride) {
  auto X = [&](int i) { return x[stride * i]; };
  // Position 0 is centred on sample 0, so k[0] and k[1] would fall on the last two samples of the
  // tile before. That tile supplies them through its own position 4.
  out[0] = k[2] * X(0) + k[3] * X(1) + k[4] * X(2);
  // Positions 1 to 3 are centred on samples 4, 8 and 12 with all taps inside the tile: j = 1 reads
  // samples 2 to 6.
  for (int j = 1; j <= 3; ++j) {
    float s = 0.0f;
    for (int i = 0; i < 5; ++i) s += k[i] * X(4 * j - 2 + i);
    out[outStride * j] = s;
  }
  out[outStride * 4] = k[0] * X(14) + k[1] * X(15);
}

// Three kept positions, centred on samples 0, 8 and 16. At a seam the nine taps are split: k[4] to
// k[8] on samples 0 to 4 of one tile, k[0] to k[3] on samples 12 to 15 of the tile before it.
inline void decimate8(const float* x, int stride, const float* k, float* out, int outStride) {
  auto X = [&](int i) { return x[stride * i]; };
  float s0 = 0.0f, s1 = 0.0f;
  for (int i = 0; i <= 4; ++i) s0 += k[4 + i] * X(i);
  for (int i = 0; i <= 8; ++i) s1 += k[i] * X(4 + i);
  out[0] = s0;
  out[outStride] = s1;
  out[2 * outStride] = k[0] * X(12) + k[1] * X(13) + k[2] * X(14) + k[3] * X(15);
}

// Adds an n x n block at (y0, x0): first row added, in the other rows the
// first sample added and the rest written.
void addBlock(const float* blk, int n, float* plane, int32_t stride, int32_t y0, int32_t x0) {
  for (int r = 0; r < n; ++r) {
    float* row = plane + static_cast<size_t>(y0 + r) * stride + x0;
    for (int c = 0; c < n; ++c) {
      // With 5 x 5 blocks at step 4, column 0 of tile column 1 is column 4 of tile column 0, so it
      // must be added. The written cells are reached here first, which also replaces old plane
      // contents; only the plane's own first row and column have to be zero beforehand.
      if (r == 0 || c == 0) row[c] += blk[n * r + c];
      else row[c] = blk[n * r + c];
    }
  }
}

void addBlocks(const float* blocks, int n, int step, float* planes, const GrainImageBlock& block,
               const GrainParams& params) {
  if (params.tileRow >= params.tileRows - 1 || params.tileColumn >= params.tilesPerRow - 1) return;
  const int32_t y0 = step * params.tileRow, x0 = step * params.tileColumn;
  const int32_t w = block.downsizedWidth, h = block.downsizedHeight;
  // A block that does not fit is dropped whole, unlike in addMaskBlock, which clips it.
  if (y0 < 0 || x0 < 0 || y0 + n > h || x0 + n > w) return;  // would pass the plane
  for (int c = 0; c < block.channelCount; ++c)
    addBlock(blocks + n * n * c, n, planes + static_cast<size_t>(w) * h * c, w, y0, x0);
}

}  // namespace

void Downsizer::trackChannelRanges(const float* tile, GrainImageBlock& block) {
  for (int c = 0; c < block.channelCount; ++c) {
    const float* s = tile + kTileSamples * c;
    float lo = block.channelMin[c], hi = block.channelMax[c];
    for (int i = 0; i < kTileSamples; ++i) {
      // The running value has to stay the first argument: a comparison with NaN is false, and
      // std::min and std::max then return their first argument.
      lo = std::min(lo, s[i]);
      hi = std::max(hi, s[i]);
    }
    block.channelMin[c] = lo;
    block.channelMax[c] = hi;
  }
}

void Downsizer::tileChannelRanges(const float* tile, int channels, float* minimum,
                                  float* maximum) {
  for (int c = 0; c < channels; ++c) {
    const float* s = tile + kTileSamples * c;
    float lo = kRangeStartMinimum, hi = kRangeStartMaximum;
    for (int i = 0; i < kTileSamples; ++i) {
      lo = std::min(lo, s[i]);
      hi = std::max(hi, s[i]);
    }
    minimum[c] = lo;
    maximum[c] = hi;
  }
}

void Downsizer::widenChannelRanges(const float* minimum, const float* maximum,
                                   GrainImageBlock& block) {
  for (int c = 0; c < block.channelCount; ++c) {
    block.channelMin[c] = std::min(block.channelMin[c], minimum[c]);
    block.channelMax[c] = std::max(block.channelMax[c], maximum[c]);
  }
}

void Downsizer::downsizeTileBy4(const float* tile, float* blocks, const GrainImageBlock& block, bool firstTile) {
  // Must happen before any other use of k4_: the raw kernel sums to 8 and, applied along both
  // axes, would make the result 64 times too large. It writes the member, so no other thread may
  // be filtering meanwhile.
  if (firstTile) normalise(k4_, 5);
  downsizeBy4(tile, blocks, block);
}

void Downsizer::downsizeBy4(const float* tile, float* blocks, const GrainImageBlock& block) const {
  for (int c = 0; c < block.channelCount; ++c) {
    const float* x = tile + kTileSamples * c;
    float rows[16 * 5];
    // The row pass leaves 16 rows of 5 values; the column pass then walks each of the 5 columns
    // with stride 5.
    for (int r = 0; r < 16; ++r) decimate4(x + 16 * r, 1, k4_, rows + 5 * r, 1);
    for (int col = 0; col < 5; ++col) decimate4(rows + col, 5, k4_, blocks + 25 * c + col, 5);
  }
}

void Downsizer::downsizeTileBy8(const float* tile, float* blocks, const GrainImageBlock& block, bool firstTile) {
  // Here the raw kernel sums to 16, which would give a factor of 256 over both axes.
  if (firstTile) normalise(k8_, 9);
  downsizeBy8(tile, blocks, block);
}

void Downsizer::downsizeBy8(const float* tile, float* blocks, const GrainImageBlock& block) const {
  for (int c = 0; c < block.channelCount; ++c) {
    const float* x = tile + kTileSamples * c;
    float rows[16 * 3];
    for (int r = 0; r < 16; ++r) decimate8(x + 16 * r, 1, k8_, rows + 3 * r, 1);
    for (int col = 0; col < 3; ++col) decimate8(rows + col, 3, k8_, blocks + 9 * c + col, 3);
  }
}

void Downsizer::addBlockBy4(const float* blocks, float* planes, const GrainImageBlock& block,
                            const GrainParams& params) {
  addBlocks(blocks, 5, 4, planes, block, params);
}

void Downsizer::addBlockBy8(const float* blocks, float* planes, const GrainImageBlock& block,
                            const GrainParams& params) {
  addBlocks(blocks, 3, 2, planes, block, params);
}

void Downsizer::gatherMaskTile(const uint16_t* const* rows, float* tile, const GrainImageBlock& block,
                               const GrainParams& params, MaskValueFn maskValue) {
  // Pixels left from this tile's corner to the image edge: width 100 and tile column 6 leave 100 -
  // 96 = 4 columns, and the other 12 stay zero.
  const int32_t restW = block.width - kTileSide * params.tileColumn;
  const int32_t restH = block.height - kTileSide * params.tileRow;
  const int cols = static_cast<int>(std::min<int32_t>(std::max<int32_t>(restW, 0), kTileSide));
  const int nrows = static_cast<int>(std::min<int32_t>(std::max<int32_t>(restH, 0), kTileSide));
  std::fill(tile, tile + kTileSamples, 0.0f);
  for (int r = 0; r < nrows; ++r) {
    for (int i = 0; i < cols; ++i) {
      // rows holds 48 pointers, 16 for each channel in turn, each already at the tile's first
      // column. Pointers of rows below the image are not read.
      tile[kTileSide * r + i] = maskValue(rows[r][i], rows[kTileSide + r][i], rows[2 * kTileSide + r][i]);
    }
  }
}

void Downsizer::downsizeMaskTile(const float* tile, float* block9) {
  float rows[16 * 9];
  auto line = [](const float* x, int stride, float* out, int outStride) {
    auto X = [&](int i) { return x[stride * i]; };
    // The kernel 0.25 0.5 0.25 is centred on sample 2j. Position 0 lacks the left tap, which the
    // tile before adds as its position 8: on a flat image 0.75 + 0.25 = 1.
    out[0] = 0.5f * X(0) + 0.25f * X(1);
    for (int j = 1; j <= 7; ++j) out[outStride * j] = 0.25f * X(2 * j - 1) + 0.5f * X(2 * j) + 0.25f * X(2 * j + 1);
    out[outStride * 8] = 0.25f * X(15);
  };
  for (int r = 0; r < 16; ++r) line(tile + 16 * r, 1, rows + 9 * r, 1);
  for (int c = 0; c < 9; ++c) line(rows + c, 9, block9 + c, 9);
}

void Downsizer::addMaskBlock(const float* block9, float* plane, const GrainImageBlock& block,
                             const GrainParams& params) {
  const int32_t halfW = block.width / 2, halfH = block.height / 2;
  const int32_t x0 = 8 * params.tileColumn, y0 = 8 * params.tileRow;
  // May be zero or negative for a tile beyond the half-size plane, in which case the loops do
  // nothing. Width 100 gives halfW 50, so tile column 6 starts at 48 and keeps 2 columns.
  const int cols = static_cast<int>(std::min<int32_t>(9, halfW - x0));
  const int rows = static_cast<int>(std::min<int32_t>(9, halfH - y0));
  for (int r = 0; r < rows; ++r) {
    float* row = plane + static_cast<size_t>(y0 + r) * halfW + x0;
    for (int c = 0; c < cols; ++c) {
      if (r == 0 || c == 0) row[c] += block9[9 * r + c];
      else row[c] = block9[9 * r + c];
    }
  }
}

// The border repairs and the median are the colour library's (one
// implementation for the engine's exports, the colour phases and these).
void mirrorPlaneBorders(float* planes, int32_t width, int32_t height, int32_t border, int32_t count) {
  colour::FixupEdgeBuffers(planes, width, height, border, count);
}

void medianFilterPlanes(float* planes, float* scratch, int32_t width, int32_t height, int32_t count) {
  colour::medianFilterPlanes(planes, scratch, width, height, count);
}

}  // namespace morv::grain
