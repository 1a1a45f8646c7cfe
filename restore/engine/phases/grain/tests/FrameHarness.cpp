/*
 * Runs the grain phases over whole planar images, in place of the engine's pass drivers.
 * configureImage comes first, since both passes read the block, parameters and layout it fills in
 * the shared GrainPhases. The statistics pass walks a plain grid of tiles on the calling thread,
 * one phase after another. The processing pass walks an overlapped grid on a mirrored copy of the
 * image: workers turn one tile row into float lines while the row before is added to the output,
 * with two GridRow objects taking turns.
 */
#include "FrameHarness.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

#include "FrequencyTables.h"
#include "MarginMirror.h"
#include "TileGrid.h"
#include "TileTransfer.h"
#include "TileWorkers.h"

namespace morv::grain::testing {
namespace {

// Sub-sampling of the measurement phases as the core sets it up.
int32_t subsamplingMask(int phase, int32_t count) {
  // The mask test needs a factor that is a power of two: 4 gives mask 3, which keeps tile rows and
  // columns 0, 4, 8 and so on. A factor of 0 or 1 gives 0, and no tile is skipped.
  const int32_t factor = SubsamplingFactor(static_cast<uint8_t>(phase), static_cast<uint32_t>(count));
  return factor ? factor - 1 : 0;
}

// The core's image block as far as the tile moves read it.
morv::ImageBlock TileImage(int channels) {
  morv::ImageBlock image{};
  image.channels = static_cast<uint8_t>(channels);
  return image;
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr size_t kTileFloats = static_cast<size_t>(kMaxChannels) * kTileSamples;

// A worker's working memory for phase 10's tiles.
struct Scratch {
  uint16_t tile[kMaxChannels * kTileSamples];
  float floatTile[kMaxChannels * kTileSamples];
  float result[kTileFloats];
  TileAnalysis analysis;
};

// One tile row of the overlapped grid over the margin image, its tiles
// worked on the engine's workers as the engine's pass driver works them:
// the results kept by output line, each line a run of `lineStride` floats
// holding that line of every tile in tile order.
struct GridRow {
  GrainPhases* phases = nullptr;
  PlanarImage* margin = nullptr;
  std::vector<Scratch>* scratch = nullptr;
  std::vector<float> results;
  size_t lineStride = 0;
  // y0 and xShift place the row in the margin image, step is the distance between tiles, and tiles
  // counts the whole row, including those before first that are already stored.
  int32_t y0 = 0, xShift = 0, tiles = 0, first = 0, step = 0;

  // Sets 16 pointers per channel of the image and leaves the rest of out as it was. With a step of
  // 8 and a shift of 4, tile 3 would start at column 28.
  void rows(PlanarImage& image, int32_t tile, uint16_t** out) const {
    const int32_t x0 = step * tile + xShift;
    for (int c = 0; c < image.channels; ++c) {
      for (int r = 0; r < 16; ++r) {
        out[16 * c + r] = image.plane(c) + static_cast<size_t>(image.width) * (y0 + r) + x0;
      }
    }
  }
  // Runs on several threads at once. It writes just to the scratch of its own worker and to its
  // own tile's stretch of each result line; the margin image and the phase's tables are shared
  // between the threads.
  static void work(void* context, int32_t worker, int32_t item) {
    GridRow& row = *static_cast<GridRow*>(context);
    Scratch& s = (*row.scratch)[static_cast<size_t>(worker)];
    const int32_t tile = row.first + item;  // items count from the row's first unworked tile
    uint16_t* inRows[48] = {};
    row.rows(*row.margin, tile, inRows);
    morv::gatherTile16(inRows, s.tile, TileImage(row.margin->channels));
    row.phases->processTile10(s.tile, s.result, s.floatTile, s.analysis);
    applyChannelGains(s.result, row.phases->block);
    morv::spreadTileLines(s.result, row.results.data(), row.lineStride, tile);
  }
  // Output row `line` (channel line / 16, row line % 16) of the row's worked
  // tiles, stored in tile order as the engine stores them.
  void store(PlanarImage& output, int32_t line) const {
    const int c = line / 16, r = line % 16;
    if (c >= output.channels) return;
    uint16_t* at = output.plane(c) + static_cast<size_t>(output.width) * (y0 + r) + xShift;
    // Neighbouring tiles overlap and add into the same samples. One worker takes the whole line,
    // so these additions need no lock and keep their order.
    for (int32_t j = first; j < tiles; ++j) {
      uint16_t* row = at + step * j;
      morv::storeTileFloatLine(morv::tileInLineRuns(results.data(), lineStride, line, j), row,
                               TileImage(output.channels), c, r, 1);
      // Follows the add of this tile and precedes that of the next, the same order as the store
      // and afterStore10 of the first tile.
      phases->afterStore10Line(row, c, r);
    }
  }
};
// One round of the workers: the 48 output rows of the row before stored
// (when one is pending), then the tiles of the row worked.
struct GridRound {
  // Null in the closing round, when only storing is left; pending is null in the first round, when
  // there is nothing to store yet.
  GridRow* work = nullptr;
  const GridRow* pending = nullptr;
  PlanarImage* output = nullptr;
  int32_t items() const { return (pending ? 48 : 0) + (work ? work->tiles - work->first : 0); }
  // With a pending row, items 0 to 47 are its output lines and the rest are tiles: item 50 becomes
  // 2, to which GridRow::work adds first. Both kinds may run together because they use different
  // GridRow objects, and only storing writes to the output image.
  static void run(void* context, int32_t worker, int32_t item) {
    const GridRound& round = *static_cast<GridRound*>(context);
    if (round.pending) {
      if (item < 48) {
        round.pending->store(*round.output, item);
        return;
      }
      item -= 48;
    }
    GridRow::work(round.work, worker, item);
  }
};

}  // namespace

// Fills the ranks and radii alone; the masks, their counts and the rank limits in the layout keep
// their values.
void fillRadialIndex(GrainFrequencyLayout& layout) {
  FrequencyTables tables{};
  BuildRankTable(tables.rank);
  BuildRadiusTable(tables.radius);
  for (int i = 0; i < kGridCells; ++i) {
    layout.radialIndex[i] = static_cast<uint16_t>(tables.rank[i]);
    layout.radius[i] = tables.radius[i];
  }
}

void fillModeTwelveLayout(GrainFrequencyLayout& layout) {
  FrequencyTables tables{};
  // The radii are in place before BuildFrequencyMasks gets the tables. The ranks copied below are
  // those it leaves there, as BuildRankTable is not called here.
  BuildRadiusTable(tables.radius);
  BuildFrequencyMasks(12, 2820, tables);
  std::copy(std::begin(tables.mask1), std::end(tables.mask1), layout.mask1);
  std::copy(std::begin(tables.mask2), std::end(tables.mask2), layout.mask2);
  layout.mask1Count = tables.mask1Count;
  layout.mask2Count = tables.mask2Count;
  layout.mask1LowRank = tables.mask1LowestRank;
  layout.mask1HighRank = tables.mask1HighestRank;
  for (int i = 0; i < kGridCells; ++i) {
    layout.radialIndex[i] = static_cast<uint16_t>(tables.rank[i]);
    layout.radius[i] = tables.radius[i];
  }
}

void configureImage(GrainPhases& phases, int32_t width, int32_t height, int32_t channels,
                    int32_t statisticsResolution, int32_t processingResolution) {
  GrainImageBlock& b = phases.block;
  b.channelCount = channels;
  b.maxLevel = 65535;
  b.width = width;
  b.height = height;
  b.statisticsResolution = statisticsResolution;
  b.processingResolution = processingResolution;
  const float f = statisticsResolution >= 4000 ? 0.125f : 0.25f;
  // Only whole tiles count towards the small planes. A width of 1000 at 4000 dpi has 62 tiles, or
  // 992 samples, and gives 992 * 0.125 = 124 cells, with an interior of 112 once 6 cells are taken
  // off each side.
  b.downsizedWidth = static_cast<int32_t>(std::floor((width / 16) * 16 * f + 0.5f));
  b.downsizedHeight = static_cast<int32_t>(std::floor((height / 16) * 16 * f + 0.5f));
  b.interiorWidth = b.downsizedWidth - 12;
  b.interiorHeight = b.downsizedHeight - 12;
  phases.params.coreMode = 12;
  phases.params.maskFloor = 0.316228f;
  fillModeTwelveLayout(phases.layout);
  // Comes last so that the set-up finds the block, parameters and layout filled in.
  phases.setUpImage();
}

void applyChannelGains(float* tile, const GrainImageBlock& block) {
  morv::ImageBlock image = TileImage(block.channelCount);
  // Gains past the channel count stay zero from TileImage.
  std::copy(block.channelGain, block.channelGain + block.channelCount, image.gains);
  morv::applyChannelGains(tile, image);
}

void storeTileFloat(const float* tile, uint16_t* const* rows, int channels, bool accumulate) {
  morv::storeTileFloat(tile, rows, TileImage(channels), accumulate ? 1 : 0);
}

PassFigures runStatisticsPass(GrainPhases& phases, const PlanarImage& image, std::vector<float>* downsized) {
  const double start = now();
  PassFigures figures;
  const int channels = image.channels;
  // The statistics pass's plain grid of whole tiles.
  const TileGrid grid = ComputeTileGrid(false, true, 0, image.width, image.height);
  const int32_t tileRows = grid.tileRows, tilesPerRow = grid.tilesEvenRow;
  const int32_t tileCount = grid.tileCount;
  // One record per tile and channel. Records, planes and scratch live across the phases, so a
  // later phase can read what an earlier one left.
  std::vector<GrainTileRecord> records(static_cast<size_t>(tileCount) * channels, GrainTileRecord{});
  GrainImageBlock& block = phases.block;
  const size_t planeSize = static_cast<size_t>(block.downsizedWidth) * block.downsizedHeight;
  std::vector<float> planes(planeSize * channels, 0.0f), scratch(planeSize, 0.0f);
  GrainPhaseBuffers buffers;
  buffers.records = records.data();
  buffers.planes = planes.data();
  buffers.scratch = scratch.data();
  buffers.tileCount = tileCount;
  phases.params.tileRows = tileRows;
  phases.params.tilesPerRow = tilesPerRow;
  const uint16_t* rows[48];
  uint16_t tile[kMaxChannels * kTileSamples];
  for (int phase : {0, 1, 2, 3, 4, 6}) {
    if (phase == 6) {
      // The extremes start inverted, so the first ordinary value replaces both.
      for (int c = 0; c < channels; ++c) block.channelMin[c] = 99999.0f, block.channelMax[c] = -99999.0f;
    }
    const int32_t mask = subsamplingMask(phase, tileCount);
    int32_t counter = 0;
    for (int32_t tr = 0; tr < tileRows; ++tr) {
      phases.params.tileRow = tr;
      for (int32_t tc = 0; tc < tilesPerRow; ++tc, ++counter) {
        phases.params.tileColumn = tc;
        // The first and last tiles are worked even when sub-sampling would skip them, since one
        // carries the first flag and the other triggers statisticsPhaseEnd. The counter also
        // advances over skipped tiles, so it stays the tile's index in the grid. With mask 3, row
        // 4 column 8 is worked and row 4 column 9 is not.
        const bool first = counter == 0, last = counter + 1 == tileCount;
        if (mask && !first && !last && ((tr & mask) || (tc & mask))) continue;
        for (int c = 0; c < channels; ++c)
          for (int r = 0; r < 16; ++r)
            rows[16 * c + r] = image.plane(c) + static_cast<size_t>(image.width) * (16 * tr + r) + 16 * tc;
        morv::gatherTile16(const_cast<uint16_t* const*>(rows), tile, TileImage(channels));
        phases.statisticsTile(phase, tile, first, counter, buffers);
        ++figures.tiles;
        if (last) phases.statisticsPhaseEnd(phase, buffers);
      }
    }
  }
  if (downsized) *downsized = planes;
  figures.seconds = now() - start;
  return figures;
}

PassFigures runProcessingPass(GrainPhases& phases, const PlanarImage& in, PlanarImage& out) {
  constexpr int kMargin = kMarginWidth;
  const int channels = in.channels;
  const int32_t W = in.width + 2 * kMargin, H = in.height + 2 * kMargin;
  PlanarImage margin(W, H, channels);
  for (int c = 0; c < channels; ++c) {
    for (int32_t y = 0; y < H; ++y) {
      const int32_t sy = MirroredIndex(y, in.height, kMargin);
      for (int32_t x = 0; x < W; ++x) {
        margin.at(c, y, x) = in.at(c, sy, MirroredIndex(x, in.width, kMargin));
      }
    }
  }
  PlanarImage output(W, H, channels);
  // The time covers the tile work and the start of the workers, not the margin copy above or the
  // cropping at the end.
  const double start = now();
  PassFigures figures;
  // The overlapped grid of grain reduction over the margin image; odd tile
  // rows start half a step in. The first tile sets the phase up; then each
  // tile row is worked on the workers while the row before is stored.
  const TileGrid grid = ComputeTileGrid(true, false, 4, W, H);
  TileWorkers workers;
  workers.Start(RestoreWorkerCount() - 1);
  figures.workers = workers.Count();
  // GridRow::work indexes this by worker number, so it is sized from Count() after the workers
  // have started.
  std::vector<Scratch> scratch(static_cast<size_t>(workers.Count()));
  GridRow rows[2];
  for (GridRow& row : rows) {
    row.phases = &phases;
    row.margin = &margin;
    row.scratch = &scratch;
    row.step = grid.tileStep;
    row.lineStride = kTileSide * static_cast<size_t>(std::max(grid.tilesEvenRow, grid.tilesOddRow));
    // Room for 48 lines of lineStride floats. Both objects use the larger of the even and odd tile
    // counts, as each line must hold a full row of tiles.
    row.results.resize(kTileFloats * static_cast<size_t>(std::max(grid.tilesEvenRow, grid.tilesOddRow)));
  }
  uint16_t* outRows[48] = {};
  GridRound round;
  round.output = &output;
  for (int32_t t = 0; t < grid.tileRows; ++t) {
    // Row t takes over the object of row t - 2, which was stored during round t - 1. The other
    // object still holds row t - 1, stored in this round.
    GridRow& row = rows[t & 1];
    row.tiles = (t & 1) ? grid.tilesOddRow : grid.tilesEvenRow;
    row.y0 = grid.bandStep * t;
    row.xShift = (t & 1) ? grid.tileStep / 2 : 0;
    // Row 2 reuses the object of row 0, where first was 1; without the reset it would lose its
    // first tile.
    row.first = 0;
    if (t == 0 && row.tiles > 0) {
      // The phase's first tile, alone: it builds the tables the others read.
      uint16_t* inRows[48] = {};
      uint16_t tile[kMaxChannels * kTileSamples];
      float floatTile[kMaxChannels * kTileSamples];
      row.rows(margin, 0, inRows);
      morv::gatherTile16(inRows, tile, TileImage(channels));
      phases.processTile10(tile, floatTile, true);
      applyChannelGains(floatTile, phases.block);
      row.rows(output, 0, outRows);
      storeTileFloat(floatTile, outRows, channels, true);
      phases.afterStore10(outRows, true);
      // Tile 0 is already in the output, so both the working and the storing of this row start at
      // tile 1; starting at 0 would add it twice.
      row.first = 1;
    }
    round.work = &row;
    // The loop relies on Run returning only when the items are done, because the next round
    // overwrites the results stored in this one.
    workers.Run(&GridRound::run, &round, round.items(), kTileChunk);
    figures.tiles += row.tiles;
    round.pending = &row;
  }
  // The last tile row is still pending and gets a round of its own with 48 items. With no tile
  // rows at all, pending is null and the round is empty.
  round.work = nullptr;
  workers.Run(&GridRound::run, &round, round.items(), kTileChunk);
  figures.seconds = now() - start;
  out = PlanarImage(in.width, in.height, channels);
  for (int c = 0; c < channels; ++c)
    for (int32_t y = 0; y < in.height; ++y)
      for (int32_t x = 0; x < in.width; ++x) out.at(c, y, x) = output.at(c, y + kMargin, x + kMargin);
  return figures;
}

}  // namespace morv::grain::testing
