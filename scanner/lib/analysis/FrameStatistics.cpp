/*
 * Measures reference lines and grids of square blocks, giving the levels from which a frame's
 * balance is worked out. Each block function first has PlanFrameGrid lay and check a grid, then
 * walks it with ForEachBlock and MeasureBlock; that check is what keeps the sample reads inside
 * the planes. The mid-tone average and the negative's white are second passes that need the lowest
 * and highlight levels of an earlier block statistics call. Monochrome kinds are measured on the
 * first plane, and the per-channel functions copy its value to the other two.
 */
#include "FrameStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "PlaneSamples.h"

namespace tvx::analysis {
namespace {

constexpr uint32_t kBlockSize = 8;
// The minimum of 9 is twice the margin of 4 plus one, so a plane that just passes still has one
// block between its margins.
constexpr GridRule kBlockRule{kBlockSize, 4, 9, false};
constexpr uint32_t kProfileSamples = 8;

int ChannelCount(int32_t kind) { return IsColourFilmKind(kind) ? 3 : 1; }

// A monochrome kind measures the first plane and reports it for all three.
template <class T>
void CopyFirstChannel(T values[3], int channels) {
  // With three measured channels the loop has nothing to do, so callers need not test the kind.
  for (int c = channels; c < 3; ++c) values[c] = values[0];
}

// Whether the grid's blocks lie inside a plane (the other planes of a frame
// are checked against the grid made from the first).
bool GridInside(const ImagePlane& p, const BlockGrid& g) {
  if (p.samples == nullptr) return false;
  // Widened to 64 bits so that the product cannot wrap and make a grid outside the plane look as
  // if it fitted.
  const uint64_t right = uint64_t(g.originX) + uint64_t(g.endColumn) * g.blockSize;
  const uint64_t bottom = uint64_t(g.originY) + uint64_t(g.endRow) * g.blockSize;
  return right <= p.width && bottom <= p.height;
}

// Mean of one block (integer) and its brightest sample.
struct BlockMeasure {
  uint32_t mean;
  uint32_t brightest;
};

// Does no bounds check of its own: the block must come from a grid checked against this plane, and
// n must not be 0.
BlockMeasure MeasureBlock(const ImagePlane& p, uint32_t x, uint32_t y, uint32_t n) {
  const bool eightBit = p.bytesPerSample == 1;
  uint64_t sum = 0;
  uint32_t brightest = 0;
  for (uint32_t j = 0; j < n; ++j) {
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t s = LoadSample(SampleAddress(p, x + i, y + j), eightBit);
      sum += s;
      brightest = std::max(brightest, s);
    }
  }
  return {uint32_t(sum / (uint64_t(n) * n)), brightest};
}

// One channel over the grid: lowest and highest block mean (the first of
// equal highest), brightest sample, and the sum and count of block means.
struct ChannelBlocks {
  uint32_t lowest = std::numeric_limits<uint32_t>::max();
  // Starting at −1 lets a first block with a mean of 0 still be recorded, so highestAt is set even
  // on a black plane.
  int64_t highest = -1;
  BlockPosition highestAt;
  uint32_t brightest = 0;
  uint64_t sum = 0;
  uint32_t count = 0;
};

ChannelBlocks WalkChannel(const ImagePlane& p, const BlockGrid& g) {
  ChannelBlocks b;
  ForEachBlock(g, [&](uint32_t x, uint32_t y, BlockPosition at) {
    const BlockMeasure m = MeasureBlock(p, x, y, g.blockSize);
    b.lowest = std::min(b.lowest, m.mean);
    // The strict comparison keeps the position of the first block among equals.
    if (int64_t(m.mean) > b.highest) {
      b.highest = m.mean;
      b.highestAt = at;
    }
    b.brightest = std::max(b.brightest, m.brightest);
    b.sum += m.mean;
    ++b.count;
  });
  return b;
}

// Averaging lets small bright details lift the level without setting it alone: a brightest sample
// of 250 over a highest block mean of 210 gives 230. A colour positive ignores single samples
// altogether.
uint32_t HighlightLevel(int32_t kind, uint32_t brightest, uint32_t highest) {
  return kind == kFilmColourPositive ? highest : (brightest + highest) / 2;
}

// The grid is planned on the first plane alone, so every further plane to be measured must be
// checked against it; a smaller or absent green or blue plane fails here, before any sample is
// read.
int PlanFrameGrid(const AnalysisFrame& frame, int channels, uint32_t x, uint32_t y,
                  uint32_t width, uint32_t height, const GridRule& rule, BlockGrid* grid) {
  if (frame.planes[0].samples == nullptr) return -1;
  if (PlanBlockGrid(frame.planes[0], AnalysisRegion{x, y, width, height}, rule, grid) != 0)
    return -1;
  for (int c = 0; c < channels; ++c)
    if (!GridInside(frame.planes[c], *grid)) return -1;
  return 0;
}

// The colour negative's extended statistics: the three channels per block,
// three slots of high-scoring blocks.
int NegativeStatisticsEx(BlockStatistics* out, const AnalysisFrame& frame, const BlockGrid& g,
                         uint16_t channelMeans[3], bool wideMargin) {
  struct Slot {
    uint32_t score = 0;
    uint32_t mean[3] = {};
    BlockPosition at;
  };
  Slot slots[3];
  uint32_t lowest[3] = {std::numeric_limits<uint32_t>::max(), std::numeric_limits<uint32_t>::max(),
                        std::numeric_limits<uint32_t>::max()};
  uint32_t brightest[3] = {};
  uint64_t sum[3] = {};
  uint32_t count = 0;
  ForEachBlock(g, [&](uint32_t x, uint32_t y, BlockPosition at) {
    uint32_t mean[3];
    for (int c = 0; c < 3; ++c) {
      const BlockMeasure m = MeasureBlock(frame.planes[c], x, y, g.blockSize);
      mean[c] = m.mean;
      lowest[c] = std::min(lowest[c], m.mean);
      brightest[c] = std::max(brightest[c], m.brightest);
      sum[c] += m.mean;
    }
    ++count;
    // At most 10 × 65535, so the score fits in 32 bits. Ranking on all three channels together
    // makes the chosen levels come from the same spot of the picture.
    const uint32_t score = 3 * mean[0] + 6 * mean[1] + mean[2];
    // A better block takes the first slot it beats; the slot's old content is
    // dropped, not moved down.
    for (Slot& s : slots) {
      // A block that beats the first slot always goes there, so slot 0 ends up with the best score
      // of the grid, the first one among equals.
      if (score > s.score) {
        s.score = score;
        std::copy(mean, mean + 3, s.mean);
        s.at = at;
        break;
      }
    }
  });
  for (int c = 0; c < 3; ++c) {
    out->lowest[c] = uint16_t(lowest[c]);
    // The narrow margin averages each channel's brightest sample with its mean in the best block;
    // the wide margin uses the slot means alone, so single bright samples have no influence.
    out->highlight[c] =
        uint16_t(wideMargin ? (slots[0].mean[c] + slots[1].mean[c] + slots[2].mean[c]) / 3
                            : (brightest[c] + slots[0].mean[c]) / 2);
    // All three channels report the same block, unlike the per-channel walk, where each has its
    // own.
    out->position[c] = slots[0].at;
    // The count is at least 1, because PlanBlockGrid refuses a grid without blocks.
    channelMeans[c] = uint16_t(sum[c] / count);
  }
  return 0;
}

}  // namespace

int PlanBlockGrid(const ImagePlane& plane, const AnalysisRegion& region, const GridRule& rule,
                  BlockGrid* grid) {
  const uint32_t n = rule.blockSize;
  if (n == 0) return -1;
  const uint32_t w = plane.width, h = plane.height;
  // Comparing the size with what remains right of and below the origin avoids adding the two,
  // which could wrap; the origin test must come first so that the subtraction does not wrap
  // either.
  if (region.x > w || region.width > w - region.x || region.y > h || region.height > h - region.y)
    return -1;
  BlockGrid g;
  g.blockSize = n;
  // Half the remainder centres the blocks on the plane: a width of 1003 with blocks of 8 leaves 3
  // pixels and a phase of 1. The phase depends on the plane, even when the grid covers a smaller
  // region.
  const uint32_t phaseX = (w % n) / 2, phaseY = (h % n) / 2;
  uint32_t columns, rows;
  if (rule.wholePlane) {
    g.originX = phaseX;
    g.originY = phaseY;
    g.reportX = region.x;
    g.reportY = region.y;
    columns = w / n;
    rows = h / n;
  } else {
    g.originX = region.x + phaseX;
    g.originY = region.y + phaseY;
    columns = region.width / n;
    rows = region.height / n;
  }
  // A region equal to the plane is treated like whole-plane mode, so its border blocks are left
  // out too; a smaller region uses its blocks up to the edge.
  const bool margin = rule.wholePlane || (region.width == w && region.height == h);
  if (margin) {
    if (columns < rule.minimum || rows < rule.minimum) return -1;
    g.firstColumn = g.firstRow = rule.margin;
    // The counts are unsigned, so a margin larger than the grid has to end at 0 rather than wrap
    // to a huge number.
    g.endColumn = columns > rule.margin ? columns - rule.margin : 0;
    g.endRow = rows > rule.margin ? rows - rule.margin : 0;
  } else {
    g.endColumn = columns;
    g.endRow = rows;
  }
  // The phase can push the last block over the edge. On a plane 100 wide with blocks of 8, a
  // region from 52 with width 48 starts at 54 and would hold 6 blocks, but only (100 − 54) / 8 = 5
  // fit.
  g.endColumn = std::min(g.endColumn, g.originX <= w ? (w - g.originX) / n : 0);
  g.endRow = std::min(g.endRow, g.originY <= h ? (h - g.originY) / n : 0);
  // Refusing an empty grid here lets the callers divide by the block count and use the lowest and
  // highest means without a test.
  if (g.firstColumn >= g.endColumn || g.firstRow >= g.endRow) return -1;
  *grid = g;
  return 0;
}

int MeasureLineLevels(int32_t kind, const ImagePlane planes[3], uint16_t levels[3]) {
  const int channels = ChannelCount(kind);
  for (int c = 0; c < channels; ++c) {
    const ImagePlane& p = planes[c];
    if (p.samples == nullptr || p.width == 0) return -1;
    const bool eightBit = p.bytesPerSample == 1;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < p.width; ++i) sum += LoadSample(SampleAddress(p, i, 0), eightBit);
    const uint32_t mean = uint32_t(sum / p.width);
    // Both depths meet on one scale: an 8-bit mean of 200 and a 16-bit mean of 51200 each give
    // 800.
    levels[c] = uint16_t(eightBit ? mean * 4 : mean / 64);
  }
  CopyFirstChannel(levels, channels);
  return 0;
}

int MeasureProfileRatio(int32_t kind, const ImagePlane planes[3],
                        const BlockPosition positions[3], double ratios[3]) {
  const int channels = ChannelCount(kind);
  for (int c = 0; c < channels; ++c) {
    const ImagePlane& p = planes[c];
    if (p.samples == nullptr || p.width == 0) return -1;
    uint32_t maximum = 0;
    for (uint32_t i = 0; i < p.width; ++i) maximum = std::max(maximum, SampleAt(p, i, 0));
    const uint32_t count = std::min(kProfileSamples, p.width);
    // On a line of 500 samples a position of 497 moves back to 492. A line shorter than 8 samples
    // is used whole, from 0.
    const uint32_t start = std::min(positions[c].x, p.width - count);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += SampleAt(p, start + i, 0);
    // The lower bound of 1 keeps a black stretch of the line from causing a division by zero.
    const uint32_t mean = std::max<uint32_t>(sum / count, 1);
    ratios[c] = double(maximum) / mean;
  }
  CopyFirstChannel(ratios, channels);
  return 0;
}

int ComputeBlockStatistics(BlockStatistics* out, int32_t kind, const AnalysisFrame& frame,
                           uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  const int channels = ChannelCount(kind);
  GridRule rule = kBlockRule;
  // Only the colour negative ignores the region's size; the other kinds measure inside the region
  // they are given.
  rule.wholePlane = kind == kFilmColourNegative;
  BlockGrid g;
  if (PlanFrameGrid(frame, channels, x, y, width, height, rule, &g) != 0) return -1;
  for (int c = 0; c < channels; ++c) {
    const ChannelBlocks b = WalkChannel(frame.planes[c], g);
    out->lowest[c] = uint16_t(b.lowest);
    out->highlight[c] = uint16_t(HighlightLevel(kind, b.brightest, uint32_t(b.highest)));
    out->position[c] = b.highestAt;
  }
  CopyFirstChannel(out->lowest, channels);
  CopyFirstChannel(out->highlight, channels);
  CopyFirstChannel(out->position, channels);
  return 0;
}

int ComputeBlockStatisticsEx(BlockStatistics* out, int32_t kind, const AnalysisFrame& frame,
                             uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                             uint32_t blockSize, uint16_t channelMeans[3], uint8_t wideMargin) {
  const int channels = ChannelCount(kind);
  // As with 4 and 9, the wide pair of 12 and 25 leaves at least one block between the margins.
  const GridRule rule{blockSize, wideMargin ? 12u : 4u, wideMargin ? 25u : 9u,
                      kind == kFilmColourNegative};
  BlockGrid g;
  if (PlanFrameGrid(frame, channels, x, y, width, height, rule, &g) != 0) return -1;
  // The colour negative needs all three channels of a block at once for its score, so it cannot
  // use the channel-by-channel walk below.
  if (kind == kFilmColourNegative)
    return NegativeStatisticsEx(out, frame, g, channelMeans, wideMargin != 0);
  for (int c = 0; c < channels; ++c) {
    const ChannelBlocks b = WalkChannel(frame.planes[c], g);
    out->lowest[c] = uint16_t(b.lowest);
    out->highlight[c] = uint16_t(HighlightLevel(kind, b.brightest, uint32_t(b.highest)));
    out->position[c] = b.highestAt;
    channelMeans[c] = uint16_t(b.sum / b.count);
  }
  CopyFirstChannel(out->lowest, channels);
  CopyFirstChannel(out->highlight, channels);
  CopyFirstChannel(out->position, channels);
  CopyFirstChannel(channelMeans, channels);
  return 0;
}

int ComputeMidtoneAverage(uint32_t out[3], int32_t kind, const AnalysisFrame& frame, uint32_t x,
                          uint32_t y, uint32_t width, uint32_t height,
                          BlockStatistics statistics) {
  const int channels = ChannelCount(kind);
  BlockGrid g;
  if (PlanFrameGrid(frame, channels, x, y, width, height, kBlockRule, &g) != 0) return -1;
  for (int c = 0; c < channels; ++c) {
    const double low = statistics.lowest[c], high = statistics.highlight[c];
    // With a lowest mean of 100 and a highlight of 300 the band runs from 102 to 200, which leaves
    // out the darkest blocks and the upper half of the range.
    const double bandLow = low + 0.01 * (high - low);
    const double bandHigh = low + 0.5 * (high - low);
    uint64_t sum = 0;
    uint32_t count = 0;
    ForEachBlock(g, [&](uint32_t bx, uint32_t by, BlockPosition) {
      const uint32_t mean = MeasureBlock(frame.planes[c], bx, by, g.blockSize).mean;
      if (mean > bandLow && mean < bandHigh) {
        sum += mean;
        ++count;
      }
    });
    // An empty band gives its midpoint, 151 in the case of 102 to 200. Equal low and high levels
    // leave no room in the band, and the result is then that level itself.
    out[c] = count ? uint32_t(sum / count) : uint32_t(std::trunc((bandLow + bandHigh) / 2));
  }
  CopyFirstChannel(out, channels);
  return 0;
}

// Takes its limits from the first channel of the statistics and reads the first plane only; the
// kind merely decides how many planes the grid check covers. The output is written only on
// success.
int ComputeNegativeWhite(uint32_t* out, int32_t kind, const AnalysisFrame& frame, uint32_t x, uint32_t y,
                         uint32_t width, uint32_t height, const BlockStatistics& statistics) {
  BlockGrid g;
  if (PlanFrameGrid(frame, ChannelCount(kind), x, y, width, height, kBlockRule, &g) != 0) return -1;
  const double low = statistics.lowest[0], high = statistics.highlight[0];
  const double floor = low + 0.01 * (high - low);
  // The central area alone: a tenth of each side is left out, where blocks
  // straddle a slide's mount or the film's edge and read between the two.
  const uint32_t left = x + width / 10, right = x + width - width / 10;
  // For a region from 0 with a height of 1000 the area runs from 100 to 900, and a side shorter
  // than 10 pixels loses nothing.
  const uint32_t top = y + height / 10, bottom = y + height - height / 10;
  uint32_t white = 0;
  ForEachBlock(g, [&](uint32_t bx, uint32_t by, BlockPosition) {
    // A block must lie wholly inside the central area, so one starting at 96 is left out when the
    // limit is 100.
    if (bx < left || bx + g.blockSize > right || by < top || by + g.blockSize > bottom) return;
    const uint32_t mean = MeasureBlock(frame.planes[0], bx, by, g.blockSize).mean;
    // 0 can stand for nothing found yet because a mean above the floor is at least 1.
    if (mean > floor && (white == 0 || mean < white)) white = mean;
  });
  *out = white;
  return 0;
}

}  // namespace tvx::analysis
