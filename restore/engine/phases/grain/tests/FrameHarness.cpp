#include "FrameHarness.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace morv::grain::testing {
namespace {

// Mask 1 of pair P (rows 0 to 16); mask 2 of pair P.
const char* const kMask1[17] = {
    ".....XXX.XXX.....", "...XXXXX.XXXXX...", "..XXXXX...XXXXX..", ".XXXX.......XXXX.",
    ".XXX.........XXX.", "XXX...........XXX", "XXX...........XXX", "XX.............XX",
    ".................", "XX.............XX", "XXX...........XXX", "XXX...........XXX",
    ".XXX.........XXX.", ".XXXX.......XXXX.", "..XXXXX...XXXXX..", "...XXXXX.XXXXX...",
    ".....XXX.XXX....."};
const char* const kMask2[17] = {
    ".....XXX.XXX.....", "...XXXXX.XXXXX...", "..XXXXXX.XXXXXX..", ".XXXXXXXXXXXXXXX.",
    ".XXXXXXXXXXXXXXX.", "XXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXX", "XXXXXXXX.XXXXXXXX",
    "...XXXX...XXXX...", "XXXXXXXX.XXXXXXXX", "XXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXX",
    ".XXXXXXXXXXXXXXX.", ".XXXXXXXXXXXXXXX.", "..XXXXXX.XXXXXX..", "...XXXXX.XXXXX...",
    ".....XXX.XXX....."};

int32_t subsamplingMask(int phase, int32_t count) {
  int factor = 1;
  if (phase >= 1 && phase <= 4) {
    factor = count > 80000 ? 32 : count > 40000 ? 16 : count > 20000 ? 8 : count > 10000 ? 4 : count > 5000 ? 2 : 1;
  } else if (phase == 0 || phase == 5) {
    factor = count > 80000 ? 16 : count > 40000 ? 8 : count > 20000 ? 4 : count > 10000 ? 2 : 1;
  }
  return factor - 1;
}

void gatherTile16(const uint16_t* const* rows, uint16_t* tile, int channels) {
  for (int c = 0; c < channels; ++c)
    for (int r = 0; r < kTileSide; ++r)
      std::copy(rows[kTileSide * c + r], rows[kTileSide * c + r] + kTileSide, tile + kTileSamples * c + kTileSide * r);
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void fillRadialIndex(GrainFrequencyLayout& layout) {
  struct Cell {
    int d2;
    double angle;
    int k;
  };
  std::vector<Cell> cells;
  const double twoPi = 6.283185307179586;
  for (int r = 0; r < kGridSide; ++r) {
    for (int c = 0; c < kGridSide; ++c) {
      const int dy = 8 - r, dx = c - 8;  // rows counted upwards
      double angle = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
      if (angle < -1e-12) angle += twoPi;
      cells.push_back({dx * dx + dy * dy, angle, kGridSide * r + c});
      layout.radius[kGridSide * r + c] = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    }
  }
  std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
    return a.d2 != b.d2 ? a.d2 < b.d2 : a.angle < b.angle - 1e-9;
  });
  for (int i = 0; i < kGridCells; ++i) layout.radialIndex[cells[i].k] = static_cast<uint16_t>(i);
}

void fillModeTwelveLayout(GrainFrequencyLayout& layout) {
  fillRadialIndex(layout);
  layout.mask1Count = layout.mask2Count = 0;
  layout.mask1LowRank = 9999;
  layout.mask1HighRank = -9999;
  for (int r = 0; r < kGridSide; ++r) {
    for (int c = 0; c < kGridSide; ++c) {
      const int k = kGridSide * r + c;
      layout.mask1[k] = kMask1[r][c] == 'X';
      layout.mask2[k] = kMask2[r][c] == 'X';
      layout.mask1Count += layout.mask1[k];
      layout.mask2Count += layout.mask2[k];
      if (layout.mask1[k]) {
        layout.mask1LowRank = std::min<int32_t>(layout.mask1LowRank, layout.radialIndex[k]);
        layout.mask1HighRank = std::max<int32_t>(layout.mask1HighRank, layout.radialIndex[k]);
      }
    }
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
  b.downsizedWidth = static_cast<int32_t>(std::floor((width / 16) * 16 * f + 0.5f));
  b.downsizedHeight = static_cast<int32_t>(std::floor((height / 16) * 16 * f + 0.5f));
  b.interiorWidth = b.downsizedWidth - 12;
  b.interiorHeight = b.downsizedHeight - 12;
  phases.params.coreMode = 12;
  phases.params.maskFloor = 0.316228f;
  fillModeTwelveLayout(phases.layout);
  phases.setUpImage();
}

void applyChannelGains(float* tile, const GrainImageBlock& block) {
  for (int c = 0; c < block.channelCount; ++c) {
    float* s = tile + kTileSamples * c;
    for (int i = 0; i < kTileSamples; ++i) s[i] = s[i] > 0.0f ? s[i] * block.channelGain[c] : 0.0f;
  }
}

// Nearest integer, ties to even, without a library call: adding 1.5 * 2^23
// leaves no fraction bits for values below 2^22 in magnitude (IEEE
// arithmetic: the compiler may not fold the pair without -ffast-math).
inline float RoundEven(float v) {
  const float magic = 12582912.0f;
  return (v + magic) - magic;
}

void storeTileFloat(const float* tile, uint16_t* const* rows, int channels, bool accumulate) {
  for (int c = 0; c < channels; ++c) {
    for (int r = 0; r < kTileSide; ++r) {
      uint16_t* out = rows[kTileSide * c + r];
      const float* in = tile + kTileSamples * c + kTileSide * r;
      for (int i = 0; i < kTileSide; ++i) {
        if (accumulate) {
          const int32_t v = static_cast<int32_t>(RoundEven(in[i] - 0.5f));
          out[i] = static_cast<uint16_t>(out[i] + v);
        } else {
          out[i] = static_cast<uint16_t>(static_cast<int32_t>(RoundEven(in[i])));
        }
      }
    }
  }
}

PassFigures runStatisticsPass(GrainPhases& phases, const PlanarImage& image, std::vector<float>* downsized) {
  const double start = now();
  PassFigures figures;
  const int channels = image.channels;
  const int32_t tileRows = image.height / 16, tilesPerRow = image.width / 16;
  const int32_t tileCount = tileRows * tilesPerRow;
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
      for (int c = 0; c < channels; ++c) block.channelMin[c] = 99999.0f, block.channelMax[c] = -99999.0f;
    }
    const int32_t mask = subsamplingMask(phase, tileCount);
    int32_t counter = 0;
    for (int32_t tr = 0; tr < tileRows; ++tr) {
      phases.params.tileRow = tr;
      for (int32_t tc = 0; tc < tilesPerRow; ++tc, ++counter) {
        phases.params.tileColumn = tc;
        const bool first = counter == 0, last = counter + 1 == tileCount;
        if (mask && !first && !last && ((tr & mask) || (tc & mask))) continue;
        for (int c = 0; c < channels; ++c)
          for (int r = 0; r < 16; ++r)
            rows[16 * c + r] = image.plane(c) + static_cast<size_t>(image.width) * (16 * tr + r) + 16 * tc;
        gatherTile16(rows, tile, channels);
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
  constexpr int kMargin = 24;
  const int channels = in.channels;
  const int32_t W = in.width + 2 * kMargin, H = in.height + 2 * kMargin;
  PlanarImage margin(W, H, channels);
  for (int c = 0; c < channels; ++c) {
    for (int32_t y = 0; y < H; ++y) {
      int32_t sy = y - kMargin;
      if (sy < 0) sy = -sy - 1;  // the edge sample repeated once
      if (sy >= in.height) sy = 2 * in.height - 1 - sy;
      for (int32_t x = 0; x < W; ++x) {
        int32_t sx = x - kMargin;
        if (sx < 0) sx = -sx - 1;
        if (sx >= in.width) sx = 2 * in.width - 1 - sx;
        margin.at(c, y, x) = in.at(c, sy, sx);
      }
    }
  }
  PlanarImage output(W, H, channels);
  const double start = now();
  PassFigures figures;
  const int32_t tileRows = 4 * (H / 16) - 3 + (H % 16) / 8;
  const int32_t evenTiles = 2 * (W / 16) - 1, oddTiles = 2 * ((W - 4) / 16) - 1;
  const uint16_t* inRows[48];
  uint16_t* outRows[48];
  uint16_t tile[kMaxChannels * kTileSamples];
  float floatTile[kMaxChannels * kTileSamples];
  bool first = true;
  for (int32_t t = 0; t < tileRows; ++t) {
    const int32_t tiles = (t & 1) ? oddTiles : evenTiles;
    const int32_t y0 = 4 * t, xShift = (t & 1) ? 4 : 0;
    for (int32_t j = 0; j < tiles; ++j) {
      const int32_t x0 = 8 * j + xShift;
      for (int c = 0; c < channels; ++c) {
        for (int r = 0; r < 16; ++r) {
          inRows[16 * c + r] = margin.plane(c) + static_cast<size_t>(W) * (y0 + r) + x0;
          outRows[16 * c + r] = output.plane(c) + static_cast<size_t>(W) * (y0 + r) + x0;
        }
      }
      gatherTile16(inRows, tile, channels);
      phases.processTile10(tile, floatTile, first);
      applyChannelGains(floatTile, phases.block);
      storeTileFloat(floatTile, outRows, channels, true);
      phases.afterStore10(outRows, first);
      first = false;
      ++figures.tiles;
    }
  }
  figures.seconds = now() - start;
  out = PlanarImage(in.width, in.height, channels);
  for (int c = 0; c < channels; ++c)
    for (int32_t y = 0; y < in.height; ++y)
      for (int32_t x = 0; x < in.width; ++x) out.at(c, y, x) = output.at(c, y + kMargin, x + kMargin);
  return figures;
}

}  // namespace morv::grain::testing
