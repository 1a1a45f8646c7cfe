// The extended colour-negative tone analysis: it uses the remembered film
// base and a density model of the three dye layers in place of the basic
// stages. It shares the working record of the basic analysis (ToneWork) and
// its first pass; levels are on the 8-bit scale of the raw negative.
#pragma once

#include <cstdint>

#include "FrameAnalysisRecords.h"
#include "NegativeToneAnalysis.h"

namespace tvx::analysis {

// Relative slopes of the R, G and B dye layers: for a G level k,
// dG = (log10 255 − log10 k) / 0.61 and the model's log levels are
// log10 255 − slope × dG.
constexpr double kLayerSlope[3] = {0.52, 0.61, 0.67};

// The near-grey windows of the extended analysis; each limit applies to both
// chromaticities x and y.
struct GreyWindows {
  double aLow, aHigh;            // window A (below G's low 1 % point)
  double bLow, bHigh;            // window B (below that point + 20)
  double brightLow, brightHigh;  // everything brighter
  int32_t offsetA, offsetB;      // 0 and 20
};

double ScoreHighEndOverlap(const CentreHistograms& histograms);
int BuildToneStatistics(ToneWork* work, const AnalysisFrame& frame,
                        const FrameAnalysisResult& result, int32_t modelCode,
                        const uint16_t filmBase[3], const uint16_t channelMeans[3],
                        uint32_t levelsValid);
void BuildGreyWindows(GreyWindows* windows, double t);
// A channel's near-grey histogram on the 100 × log10 scale: level i goes
// into bin trunc(100 log10 i + 0.5) (level 0 into bin 0), the highest level
// of a bin replacing the ones before (no sum); then gaps of one or two
// empty bins after a filled one are filled by interpolation. Bins no level
// reaches keep what they held (the caller starts from zeros).
void FoldLogHistogram(const uint32_t levels[kLevels], uint32_t logBins[kLevels]);
// The channels' centres on that scale: the count-weighted mean bin between
// the 1 % and 99 % points of each logarithmic near-grey histogram.
void EstimateToneShifts(ToneWork* work);
void DeriveToneParams(ToneWork* work, ChannelToneParams tone[3], const AnalysisFrame& frame,
                      uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                      const FrameAnalysisResult& result, const uint16_t filmBase[3], double D,
                      const uint16_t channelMeans[3], uint32_t levelsValid);

// Whether the film base is known well enough that the measured balance may
// be trusted more: the defaults with trusted levels, any level above 51200,
// or all three above 44800.
bool FilmBaseIsTrusted(const uint16_t filmBase[3], uint32_t levelsValid);
bool FilmBaseIsDefault(const uint16_t filmBase[3]);

}  // namespace tvx::analysis
