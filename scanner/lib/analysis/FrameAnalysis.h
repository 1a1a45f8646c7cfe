// The frame analysis: per-channel gains that bring a frame's highlights (for
// negatives its film base and tones) to the full scale and balance the
// colours, and for colour negatives the tone parameters of the density tone
// curve. AnalyseFrames runs it over the frames of a strip (up to six) or one
// prescanned frame; the colour-negative path with the extended option groups
// the frames of the strip and merges their results. Nothing survives a call;
// the working records are fixed-size and on the stack.
#pragma once

#include <cstdint>

#include "FrameAnalysisRecords.h"

namespace tvx::analysis {

// frames[1..6] (null: not analysed) and results[1..6]; entry 0 is never read.
// 0, -1 (a film kind other than 5, 6 and 10, a frame refused, a level line
// without data, a grid too small), or a stage's non-zero result. The input's
// film-base levels may be reset to the defaults (see AnalyseFrame); any
// non-zero result means the caller discards every result of the call.
int AnalyseFrames(FrameAnalysisInput* input, const AnalysisFrame* const frames[7],
                  FrameAnalysisResult results[7]);

// One frame. levelsValid: 0 when the input's film-base levels are not
// trusted, else the film-base G level (its high byte the 8-bit level).
int AnalyseFrame(FrameAnalysisInput* input, const AnalysisFrame& frame,
                 FrameAnalysisResult* result, uint32_t levelsValid);

// Film-base levels outside 12800..58880 are not believed.
constexpr uint16_t kFilmBaseLowest = 12800;
constexpr uint16_t kFilmBaseHighest = 58880;

}  // namespace tvx::analysis
