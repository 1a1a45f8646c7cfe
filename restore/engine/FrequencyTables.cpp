// The engine's tables of the 17 x 17 tile spectrum: radius and rank of every
// cell and the frequency-mask pairs of the core modes.
#include "FrequencyTables.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>

namespace morv {
namespace {

constexpr double kPi = 3.14159265358979323846;


// The two frequency-mask pairs; 'X' marks a set cell, row 0 at the top.
const char* const kMaskP1[17] = {
    ".....XXX.XXX.....", "...XXXXX.XXXXX...", "..XXXXX...XXXXX..", ".XXXX.......XXXX.",
    ".XXX.........XXX.", "XXX...........XXX", "XXX...........XXX", "XX.............XX",
    ".................", "XX.............XX", "XXX...........XXX", "XXX...........XXX",
    ".XXX.........XXX.", ".XXXX.......XXXX.", "..XXXXX...XXXXX..", "...XXXXX.XXXXX...",
    ".....XXX.XXX....."};
const char* const kMaskP2[17] = {
    ".....XXX.XXX.....", "...XXXXX.XXXXX...", "..XXXXXX.XXXXXX..", ".XXXXXXXXXXXXXXX.",
    ".XXXXXXXXXXXXXXX.", "XXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXX", "XXXXXXXX.XXXXXXXX",
    "...XXXX...XXXX...", "XXXXXXXX.XXXXXXXX", "XXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXX",
    ".XXXXXXXXXXXXXXX.", ".XXXXXXXXXXXXXXX.", "..XXXXXX.XXXXXX..", "...XXXXX.XXXXX...",
    ".....XXX.XXX....."};
const char* const kMaskQ1[17] = {
    "...XXXXX.XXXXX...", "..XXXXXX.XXXXXX..", ".XXXXXXXXXXXXXXX.", "XXXXXXXXXXXXXXXXX",
    "XXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXX", "XXXXXXXX.XXXXXXXX", "XXXXXXX...XXXXXXX",
    "..XXXX.....XXXX..", "XXXXXXX...XXXXXXX", "XXXXXXXX.XXXXXXXX", "XXXXXXXXXXXXXXXXX",
    "XXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXX", ".XXXXXXXXXXXXXXX.", "..XXXXXX.XXXXXX..",
    "...XXXXX.XXXXX..."};
const char* const kMaskQ2[17] = {
    "...XXXXX.XXXXX...", "..XXXXXX.XXXXXX..", ".XXXXXXXXXXXXXXX.", "XXXXXXXXXXXXXXXXX",
    "XXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXX", "XXXXXXXX.XXXXXXXX",
    "..XXXXX...XXXXX..", "XXXXXXXX.XXXXXXXX", "XXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXX",
    "XXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXX", ".XXXXXXXXXXXXXXX.", "..XXXXXX.XXXXXX..",
    "...XXXXX.XXXXX..."};

struct MaskPair {
  const char* const* mask1;
  const char* const* mask2;
};

// Pair P serves modes 4, 11, 12 and mode 5 below 3200 ppi, pair Q mode 5 from
// 3200 ppi on. The modes that no session selects take P, or Q in the fine
// resolution class (4000 ppi and more) where they have a class boundary.
bool MaskPairOfMode(int32_t mode, uint16_t resolution, MaskPair& pair) {
  const MaskPair p{kMaskP1, kMaskP2};
  const MaskPair q{kMaskQ1, kMaskQ2};
  if (InModes(mode, {4, 11, 12})) {
    pair = p;
  } else if (mode == 5) {
    pair = resolution >= 3200 ? q : p;
  } else if (InModes(mode, {6, 7, 8, 10, 13, 14, 15, 18, 19})) {
    pair = resolution >= 4000 ? q : p;
  } else if (InModes(mode, {0, 1, 2, 3, 21})) {
    pair = p;
  } else {
    return false;  // 9, 16, 17, 20 and above 21
  }
  return true;
}

// Rank of every cell by squared distance from the centre, ties broken by the
// angle counter-clockwise from the direction of increasing column (rows
// decreasing upwards).
}  // namespace

void BuildRankTable(int16_t* rank) {
  struct Cell {
    int index;
    int distance;
    double angle;
  };
  Cell cells[17 * 17];
  for (int r = 0; r < 17; ++r) {
    for (int c = 0; c < 17; ++c) {
      const int dy = 8 - r;
      const int dx = c - 8;
      double angle = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
      if (angle < 0) angle += 2.0 * kPi;
      cells[r * 17 + c] = {r * 17 + c, dx * dx + dy * dy, angle};
    }
  }
  std::sort(std::begin(cells), std::end(cells), [](const Cell& a, const Cell& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.angle < b.angle;
  });
  for (int i = 0; i < 17 * 17; ++i) rank[cells[i].index] = static_cast<int16_t>(i);
}

void BuildRadiusTable(float* radius) {
  for (int r = 0; r < 17; ++r) {
    for (int c = 0; c < 17; ++c) {
      radius[r * 17 + c] = std::sqrt(static_cast<float>((r - 8) * (r - 8) + (c - 8) * (c - 8)));
    }
  }
}

bool BuildFrequencyMasks(int32_t mode, uint16_t resolution, FrequencyTables& f) {
  MaskPair pair{};
  if (!MaskPairOfMode(mode, resolution, pair)) return false;
  BuildRankTable(f.rank);
  f.mask1Count = f.mask2Count = 0;
  f.mask1LowestRank = 9999;
  f.mask1HighestRank = -9999;
  for (int r = 0; r < 17; ++r) {
    for (int c = 0; c < 17; ++c) {
      const int i = r * 17 + c;
      f.mask1[i] = pair.mask1[r][c] == 'X';
      f.mask2[i] = pair.mask2[r][c] == 'X';
      f.mask1Count += f.mask1[i];
      f.mask2Count += f.mask2[i];
      if (f.mask1[i]) {
        f.mask1LowestRank = std::min<int32_t>(f.mask1LowestRank, f.rank[i]);
        f.mask1HighestRank = std::max<int32_t>(f.mask1HighestRank, f.rank[i]);
      }
    }
  }
  return true;
}

}  // namespace morv
