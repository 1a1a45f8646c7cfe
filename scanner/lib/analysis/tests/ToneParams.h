// One channel's tone-curve parameters as the colour-negative analysis leaves
// them, for the curve tests: grey target 70.
#pragma once

#include "FrameAnalysisRecords.h"

namespace tvx::analysis::testing {

inline ChannelToneParams ToneParams(uint16_t grey, uint16_t highlight, uint16_t white,
                                    uint8_t kind, double strength, int16_t offset = 0) {
  ChannelToneParams p;
  p.greyReference = grey;
  p.greyTarget = 70;
  p.highlightReference = highlight;
  p.whiteLimit = white;
  p.channelOffset = offset;
  p.curveKind = kind;
  p.strength = strength;
  return p;
}

}  // namespace tvx::analysis::testing
