// Frames of one strip that show the same scene get the same colour balance
// and tone curve: each frame is reduced to a coarse chromaticity grid, frames
// that look alike share a group label 1 to 6, and the balance and tone values
// of every group member become the group's means.
#pragma once

#include <cstdint>

#include "FrameAnalysisRecords.h"

namespace tvx::analysis {

constexpr int kSummaryCells = 100;  // 10 × 10, row-major

struct FrameSummary {
  double r[kSummaryCells];  // (255 − R) / (765 − R − G − B) of the cell means
  double g[kSummaryCells];
  double b[kSummaryCells];
  uint8_t cellClass[kSummaryCells];  // 1 to 7, set by the grouping
  uint8_t label;                     // 0 = none
  uint8_t valid;                     // 1 = takes part in the grouping
  uint8_t keyLevel;                  // mean luminance of the 36 inner cells
};

// The strip's mean of one chromaticity over n ≤ 6 frames: with more than two
// the largest and smallest are dropped in pairs ((n − 1) / 2 times; of equal
// values the later one), so one odd frame does not pull it; 0 for none.
double TrimmedStripMean(const double* values, int n);

int BuildFrameSummary(const FrameAnalysisInput& input, const AnalysisFrame& frame,
                      FrameSummary* summary);

// results and summaries are indexed 1 to 6 (entry 0 unused). Every result
// slot must hold a result (remembered ones for frames not analysed now); the
// summaries are read only when the input's no-summaries option is 0.
int GroupAndMergeFrames(const FrameAnalysisInput& input, FrameAnalysisResult results[7],
                        FrameSummary summaries[7]);

}  // namespace tvx::analysis
