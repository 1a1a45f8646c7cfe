/*
 * Makes repeatable noise and three-plane frames and takes them through the colour phases in 16 x
 * 16 tiles. ColourImageInfo is the state that links the steps: RunLeakagePhase leaves the leakage
 * coefficients in it, DownsizeFrame the reduced sizes, and FinalTableStore::Attach the pointers to
 * the final tables. RunToneTablePhase comes last, as it builds the tone tables from the reduced
 * planes and then applies them to the full frame. The image's maxLevel has to be set before the
 * store is attached. Samples beyond the last whole tile are not processed.
 */
#include "SyntheticImages.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "FrequencyTables.h"

namespace morv::colour::testing {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The sum is the number of selected cells as long as the mask holds just 0 and 1.
int Count(const uint8_t* mask) {
  int n = 0;
  for (int k = 0; k < kSpectrumCells; ++k) n += mask[k];
  return n;
}

}  // namespace

// The upper bits are used because the low bits of such a generator repeat after short periods.
// Adding 0.5 to the 24-bit value keeps the result strictly between 0 and 1, which Gaussian needs
// for its logarithm.
double Noise::Uniform() {
  state_ = state_ * 1664525u + 1013904223u;
  return (static_cast<double>(state_ >> 8) + 0.5) / 16777216.0;
}

// The Box-Muller transform, using the cosine half alone, so one value costs two draws. They are
// separate statements to fix their order and with it the sequence for a seed. The smallest u is
// 0.5 / 2^24, which limits the result to about 5.9 either way.
double Noise::Gaussian() {
  const double u = Uniform();
  const double v = Uniform();
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * kPi * v);
}

Frame::Frame(int w, int h) : width(w), height(h) {
  for (auto& plane : planes) plane.assign(static_cast<size_t>(w) * h, 0.0f);
}

// The view refers to this pair's arrays, so the pair has to outlive it. The counts are taken now
// and do not follow later changes to the masks.
SpectrumMasks MaskPair::View() const {
  SpectrumMasks masks;
  masks.mask1 = mask1;
  masks.mask2 = mask2;
  masks.count1 = Count(mask1);
  masks.count2 = Count(mask2);
  return masks;
}

MaskPair GrainMasks() {
  // The core's own masks of mode 12.
  FrequencyTables tables{};
  BuildFrequencyMasks(12, 2820, tables);
  MaskPair pair{};
  std::copy(std::begin(tables.mask1), std::end(tables.mask1), pair.mask1);
  std::copy(std::begin(tables.mask2), std::end(tables.mask2), pair.mask2);
  return pair;
}

// Windows a tile, transforms it and writes a 17 x 17 grid of real and imaginary parts in turn,
// with frequency zero in the middle. The level of the tile is returned separately in density.
void AnalyseTile(const float* tile, float* grid, float& density) {
  double mean = 0.0;
  for (int i = 0; i < kTileSamples; ++i) mean += tile[i];
  mean /= kTileSamples;
  double y[16][16];
  for (int a = 0; a < 16; ++a) {
    for (int b = 0; b < 16; ++b) {
      const double w = std::sqrt(0.5) * std::sin(kPi * (a + 0.5) / 16) * std::sin(kPi * (b + 0.5) / 16);
      // The mean goes before the window is applied; otherwise the window would spread the tile's
      // level into the low frequencies around the centre.
      y[a][b] = (tile[16 * a + b] - mean) * w;
    }
  }
  // Rows, then columns.
  double rowRe[16][16];
  // Splitting the transform takes 2 * 16^3 = 8192 steps instead of 16^4 = 65536.
  double rowIm[16][16];
  for (int a = 0; a < 16; ++a) {
    for (int v = 0; v < 16; ++v) {
      double re = 0.0;
      double im = 0.0;
      for (int b = 0; b < 16; ++b) {
        re += y[a][b] * std::cos(2 * kPi * v * b / 16);
        im -= y[a][b] * std::sin(2 * kPi * v * b / 16);
      }
      rowRe[a][v] = re;
      rowIm[a][v] = im;
    }
  }
  double xRe[16][16];
  double xIm[16][16];
  for (int u = 0; u < 16; ++u) {
    for (int v = 0; v < 16; ++v) {
      double re = 0.0;
      double im = 0.0;
      for (int a = 0; a < 16; ++a) {
        const double c = std::cos(2 * kPi * u * a / 16);
        const double s = -std::sin(2 * kPi * u * a / 16);
        // Complex product of the row result with cos - i sin, the same sign convention as in the
        // row pass.
        re += rowRe[a][v] * c - rowIm[a][v] * s;
        im += rowRe[a][v] * s + rowIm[a][v] * c;
      }
      xRe[u][v] = re;
      xIm[u][v] = im;
    }
  }
  for (int r = 0; r < 17; ++r) {
    for (int c = 0; c < 17; ++c) {
      // The shift by 8 puts frequency 0 at row and column 8, since (8 + 8) % 16 = 0. Rows 0 and 16
      // both take frequency 8, and so do the outer columns, which makes the grid symmetric about
      // its centre.
      grid[2 * (17 * r + c)] = static_cast<float>(xRe[(r + 8) % 16][(c + 8) % 16]);
      grid[2 * (17 * r + c) + 1] = static_cast<float>(xIm[(r + 8) % 16][(c + 8) % 16]);
    }
  }
  // Clears the centre cell, index 17 * 8 + 8 = 144, so that the level does not count as structure.
  grid[2 * (17 * 8 + 8)] = 0.0f;
  grid[2 * (17 * 8 + 8) + 1] = 0.0f;
  // The mean, corrected by the windowed average of the deviations from it. For a flat tile the
  // correction is 0.
  density = static_cast<float>(mean + xRe[0][0] / 256.0);
}

void RunLeakagePhase(const Frame& frame, ColourImageInfo& image) {
  const MaskPair pair = GrainMasks();
  const SpectrumMasks masks = pair.View();
  LeakageAccumulator accumulator;
  float tile[kTileSamples];
  float spectra[kChannels * kSpectrumFloats];
  float magnitudes[kChannels * kSpectrumCells];
  float densities[kChannels];
  bool first = true;
  // Only whole tiles are measured: a width of 40 gives tx 0 and 16, and columns 32 .. 39 are not
  // read.
  for (int ty = 0; ty + 16 <= frame.height; ty += 16) {
    for (int tx = 0; tx + 16 <= frame.width; tx += 16) {
      for (int c = 0; c < kChannels; ++c) {
        for (int y = 0; y < 16; ++y) {
          for (int x = 0; x < 16; ++x) tile[16 * y + x] = frame.at(c, tx + x, ty + y);
        }
        float* grid = spectra + c * kSpectrumFloats;
        AnalyseTile(tile, grid, densities[c]);
        for (int k = 0; k < kSpectrumCells; ++k) {
          magnitudes[c * kSpectrumCells + k] = std::sqrt(grid[2 * k] * grid[2 * k] +
                                                         grid[2 * k + 1] * grid[2 * k + 1]);
        }
      }
      // All three channels of the tile have to be analysed by now, because leakage is measured
      // between them. The flag is true for the top left tile alone.
      measureLeakageTile(spectra, magnitudes, densities, masks, first, accumulator, image);
      first = false;
    }
  }
  computeLeakageCoefficients(accumulator, image);
}

// Rounds down to whole tiles, then takes a quarter: 100 becomes 96 and then 24. A size below 16
// gives 0.
int DownsizedSize(int size) {
  return static_cast<int>((size / 16) * 16 * 0.25 + 0.5);
}

std::vector<float> DownsizeFrame(const Frame& frame, ColourImageInfo& image) {
  const int dw = DownsizedSize(frame.width);
  const int dh = DownsizedSize(frame.height);
  image.downsizedWidth = static_cast<uint16_t>(dw);
  image.downsizedHeight = static_cast<uint16_t>(dh);
  // Takes off a border of 6 on both sides, so 320 becomes 80 and then 68. Without the limit at 0 a
  // small frame would give a negative number that wraps in 16 bits.
  image.interiorWidth = static_cast<uint16_t>(std::max(0, dw - 12));
  image.interiorHeight = static_cast<uint16_t>(std::max(0, dh - 12));
  const size_t plane = static_cast<size_t>(dw) * dh;
  std::vector<float> planes(plane * kChannels, 0.0f);
  for (int c = 0; c < kChannels; ++c) {
    for (int y = 0; y < dh; ++y) {
      for (int x = 0; x < dw; ++x) {
        double sum = 0.0;
        int n = 0;
        for (int dy = 0; dy < 4; ++dy) {
          for (int dx = 0; dx < 4; ++dx) {
            const int sx = std::min(4 * x + dx, frame.width - 1);
            const int sy = std::min(4 * y + dy, frame.height - 1);
            sum += frame.at(c, sx, sy);
            ++n;
          }
        }
        planes[c * plane + static_cast<size_t>(y) * dw + x] = static_cast<float>(sum / n);
      }
    }
  }
  std::vector<float> scratch(plane);
  // The mirror comes first because median windows at the edge of the interior reach two samples
  // into the border.
  FixupEdgeBuffers(planes.data(), dw, dh, kDownsizedBorder, kChannels);
  medianFilterPlanes(planes.data(), scratch.data(), dw, dh, kChannels);
  return planes;
}

// The tile at (tx, ty) must lie inside the frame. Channels follow one another in tile16,
// kTileSamples apart.
void TileOf(const Frame& frame, int tx, int ty, uint32_t maxLevel, uint16_t* tile16) {
  for (int c = 0; c < kChannels; ++c) {
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        // Limits the value before the conversion, as one outside the 16-bit range would not
        // survive it. lround then takes halves away from zero: 2.5 becomes 3.
        const float v = std::clamp(frame.at(c, tx + x, ty + y), 0.0f, static_cast<float>(maxLevel));
        tile16[c * kTileSamples + 16 * y + x] = static_cast<uint16_t>(std::lround(v));
      }
    }
  }
}

// The image gets pointers into this store, so the store must outlive their use. maxLevel itself is
// a valid index, hence the extra entry.
void FinalTableStore::Attach(ColourImageInfo& image) {
  for (int c = 0; c < kChannels; ++c) {
    tables[c].assign(image.maxLevel + 1, -1.0f);
    image.finalTables[c] = tables[c].data();
  }
}

Frame RunToneTablePhase(int phaseId, const Frame& frame, const std::vector<float>& downsized,
                        const ColourParameters& params, ColourImageInfo& image) {
  int iw = 0;
  int ih = 0;
  interiorSize(image, iw, ih);
  // The extra element keeps the area from being empty, and its pointer usable, when the interior
  // has size 0.
  std::vector<float> workArea(static_cast<size_t>(iw) * ih * kChannels + 1);
  // Phase 27 applies tables that are set up under phase 25, so the set-up is called with that
  // number.
  const int setUpPhase = phaseId == 27 ? 25 : phaseId;
  beginToneTablePhase(setUpPhase, downsized.data(), workArea.data(), params, image);

  Frame out(frame.width, frame.height);
  const bool gray = grayLevelModeActive(params.coreMode);
  // Shared by the steps of a tile and carried from tile to tile, so it is declared outside the
  // loops.
  ColourPhaseState state;
  uint16_t tile16[kChannels * kTileSamples];
  float tile[kChannels * kTileSamples];
  // Calls body for each whole tile in row order. The flag starts again at true with each pass over
  // the frame.
  const auto forTiles = [&](auto&& body) {
    bool first = true;
    for (int ty = 0; ty + 16 <= frame.height; ty += 16) {
      for (int tx = 0; tx + 16 <= frame.width; tx += 16) {
        body(tx, ty, first);
        first = false;
      }
    }
  };
  const auto put = [&](int c, int tx, int ty, const float* block) {
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) out.at(c, tx + x, ty + y) = block[16 * y + x];
    }
  };

  switch (phaseId) {
    case 11:
      forTiles([&](int tx, int ty, bool first) {
        TileOf(frame, tx, ty, image.maxLevel, tile16);
        // The unmixing reads the 16-bit tile and fills the float tile, which the next two steps
        // change in place; so the order is fixed.
        unmixGatherTile(tile16, tile, image, params, first, state);
        applyFinalTablesFloat(tile, image, first, state);
        if (gray) adjustGrayLevelsFloat(tile, image, params, first, state);
        for (int c = 0; c < kChannels; ++c) put(c, tx, ty, tile + c * kTileSamples);
      });
      break;
    case 12:
      forTiles([&](int tx, int ty, bool first) {
        TileOf(frame, tx, ty, image.maxLevel, tile16);
        unmixGatherTile(tile16, tile, image, params, first, state);
        // Channel gains (1 / input factor) and a plain store, as the engine
        // does after the grain steps.
        uint16_t stored[kChannels * kTileSamples];
        for (int c = 0; c < kChannels; ++c) {
          for (int i = 0; i < kTileSamples; ++i) {
            const float v = tile[c * kTileSamples + i];
            // Values at or below 0 are stored as 0. The others are divided by the input factor
            // and, in the default rounding mode, halves go to the even neighbour: 2.5 becomes 2.
            const float g = v > 0.0f ? v / image.inputFactors[c] : 0.0f;
            // Keeps the low 16 bits and does not limit: 65537 would be stored as 1.
            stored[c * kTileSamples + i] =
                static_cast<uint16_t>(static_cast<int64_t>(std::nearbyint(g)) & 0xFFFF);
          }
        }
        // The corner step once for each 8 x 4 part of the tile, as the
        // overlapped grid brings every part into the corner once.
        bool firstCorner = first;
        for (int oy = 0; oy < 16; oy += 4) {
          for (int ox = 0; ox < 16; ox += 8) {
            // There are 16 pointers per channel, of which the first four are set and the rest stay
            // null. For c = 1, r = 2, oy = 4 and ox = 8 the row starts at 256 + 16 * 6 + 8 = 360
            // in stored.
            uint16_t* rows[kRowPointers] = {};
            for (int c = 0; c < kChannels; ++c) {
              for (int r = 0; r < 4; ++r) {
                rows[16 * c + r] = stored + c * kTileSamples + 16 * (oy + r) + ox;
              }
            }
            applyFinalTablesRows(rows, image, firstCorner, state);
            if (gray) adjustGrayLevelsRows(rows, image, params, firstCorner, state);
            // Cleared after the first part, so the other seven parts of the first tile already
            // count as later ones.
            firstCorner = false;
          }
        }
        for (int c = 0; c < kChannels; ++c) {
          for (int i = 0; i < kTileSamples; ++i) tile[c * kTileSamples + i] = stored[c * kTileSamples + i];
          put(c, tx, ty, tile + c * kTileSamples);
        }
      });
      break;
    case 13:
      forTiles([&](int tx, int ty, bool) {
        TileOf(frame, tx, ty, image.maxLevel, tile16);
        // The tables work in place on the 16-bit tile; this path has no unmixing, gray level step
        // or state.
        applyFinalTables16(tile16, image);
        for (int c = 0; c < kChannels; ++c) {
          for (int i = 0; i < kTileSamples; ++i) tile[c * kTileSamples + i] = tile16[c * kTileSamples + i];
          put(c, tx, ty, tile + c * kTileSamples);
        }
      });
      break;
    case 27:
      for (int c = 0; c < kChannels; ++c) {
        // Acquire phase (first tile of phase 25 only takes the coefficients),
        // then the store phase of the channel.
        std::vector<float> plane(static_cast<size_t>(frame.width) * frame.height);
        forTiles([&](int tx, int ty, bool first) {
          TileOf(frame, tx, ty, image.maxLevel, tile16);
          // The unmixing needs all three channels to produce channel c, so the full tile is loaded
          // again for each. The flag is raised for channel 0 alone; channels 1 and 2 rely on what
          // state kept from it.
          unmixGatherChannelTile(tile16, tile, image, params, c, first && c == 0, state);
          for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
              plane[static_cast<size_t>(ty + y) * frame.width + tx + x] = tile[16 * y + x];
            }
          }
        });
        // The second pass starts after the whole channel has been gathered, and its flag is true
        // again for the first tile of each channel.
        forTiles([&](int tx, int ty, bool first) {
          for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
              tile[16 * y + x] = plane[static_cast<size_t>(ty + y) * frame.width + tx + x];
            }
          }
          applyFinalTableChannel(tile, c, image, first, state);
          if (gray) adjustGrayLevelsChannel(tile, c, image, params, first, state);
          put(c, tx, ty, tile);
        });
      }
      break;
    // Any other phase number still runs the set-up but returns a frame of zeros.
    default:
      break;
  }
  return out;
}

double Mean(const std::vector<float>& plane) {
  double sum = 0.0;
  for (float v : plane) sum += v;
  return plane.empty() ? 0.0 : sum / plane.size();
}

// Pearson correlation over the length of a, so b must be at least as long. {1, 2, 3} and {2, 4, 6}
// give 4 / sqrt(2 * 8) = 1. Constant or empty input gives 0 instead of a division by zero.
double Correlation(const std::vector<float>& a, const std::vector<float>& b) {
  const double ma = Mean(a);
  const double mb = Mean(b);
  double ab = 0.0;
  double aa = 0.0;
  double bb = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

}  // namespace morv::colour::testing
