// Runs one phase over a square three-channel scene the way the host's band
// loop does: the phase set up, then every 16 x 16 tile in row order through
// the dispatcher, the first tile flagged.
#pragma once

#include <cstdint>

#include "MorvCore.h"

namespace morvtest {

// `Scene` hands out the rows of its input and output planes:
// InRow(channel, y) and OutRow(channel, y).
template <typename Scene>
void RunPhaseOverTiles(MORVPhaseEntry& entry, Scene& scene, int side) {
  const int tiles = side / 16;
  InitMORVPhase(tiles, tiles * tiles, 0, 0, &entry);
  bool first = true;
  for (int r = 0; r < tiles; ++r) {
    InitMORVRow(tiles, r);
    for (int t = 0; t < tiles; ++t) {
      InitMORVBlock(t);
      uint16_t* in[48];
      uint16_t* out[48];
      for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < 16; ++y) {
          in[c * 16 + y] = scene.InRow(c, r * 16 + y) + t * 16;
          out[c * 16 + y] = scene.OutRow(c, r * 16 + y) + t * 16;
        }
      }
      MORVCore(in, out, &entry, first ? 1 : 0);
      first = false;
    }
  }
}

}  // namespace morvtest
