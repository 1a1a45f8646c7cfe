// The basic colour-negative balance and tone analysis of one frame: central
// histograms with their log-average levels, the two confidence scores that
// compare the shapes of R and B with G at the dense and the thin end, the
// gained histograms with their statistics and near-grey selection, the
// channel shifts and the three ChannelToneParams the density tone curve is
// built from. Levels are on the 8-bit scale of the raw negative (16-bit
// samples divided by 256); a high raw level is thin film. The working records
// are fixed-size and owned by the caller; nothing here allocates.
#pragma once

#include <cstdint>

#include "FrameAnalysisRecords.h"
#include "PlaneSamples.h"

namespace tvx::analysis {

constexpr int kLevels = 256;

// The central-area histograms of a frame (cumulative counts from level 0
// upward and from level 255 downward).
struct CentreHistograms {
  uint32_t histogram[3][kLevels];
  uint32_t fromBottom[3][kLevels];  // Σ histogram[0..i]
  uint32_t fromTop[3][kLevels];     // Σ histogram[255 − i .. 255]: index = levels from the top
  uint32_t total[3];
};

// Statistics of one channel of the gained histogram (8-bit levels).
struct ChannelToneStatistics {
  uint32_t histogram[kLevels];
  uint32_t fromBottom[kLevels];
  uint32_t fromTop[kLevels];        // Σ histogram[i..255]
  uint32_t nearGrey[kLevels];
  uint32_t nearGreyCumulative[kLevels];
  uint32_t strictGrey[kLevels];     // extended analysis only
  uint32_t logNearGrey[kLevels];    // extended analysis only; 100 × log10 scale

  int32_t peak;
  uint32_t peakMass;
  int32_t fallEdge;
  int32_t low1, low5;
  int32_t high1, high5, high15;
  int32_t mid;
  uint32_t countAtLow5Plus25;
  int32_t nearGreyLow1, nearGreyLow5;

  int32_t mean;           // over bins 1..254
  int32_t lowMean;        // bins 2 .. mid − 1
  int32_t meanAboveEdge;  // bins fall edge .. 254
  int32_t midRangeMean;   // bins fall edge .. 126
  int32_t centreMean;
  int32_t outerMean;
};

// The working record of one frame's tone analysis, basic and extended.
struct ToneWork {
  ChannelToneStatistics channel[3];
  uint32_t counted;        // pixels with all three levels in 1..254
  uint32_t framePixels;    // pixels inside the margins
  uint32_t nearGreyPixels;
  int16_t shiftR;          // R and B against G
  int16_t shiftB;
  double sigma;            // confidence of the colour balance

  // Extended analysis.
  uint32_t strictGreyPixels;
  double logLevel[3];      // G log level, model-blended R and B log levels
  double lineSlope[3];     // R and B onto the G density scale (G: 1)
  double lineOffset[3];    // (G: 0)
  int16_t logCentre[3];    // on the 100 × log10 scale
};

// The near-grey chromaticity windows of a model (x = (255 − R) / Σ, y =
// (255 − G) / Σ with Σ = 765 − R − G − B).
struct NearGreyWindows {
  int32_t darkOffset;  // the dark window applies below G's low 1 % point + this
  double darkXLow, darkXHigh, darkYLow, darkYHigh, darkSumHigh;
  double brightXLow, brightXHigh, brightYLow, brightYHigh, brightSumHigh;
  double cornerY;       // the window's corner: y above this or x + y above cornerSum
  double cornerSum;
};

// Whether the region covers the frame's whole first plane.
bool IsWholeFrame(const AnalysisFrame& frame, uint32_t x, uint32_t y, uint32_t width,
                  uint32_t height);

void BuildCentreHistograms(const AnalysisFrame& frame, double logAverage[3],
                           CentreHistograms* histograms);
double ScoreLowEndMatch(const CentreHistograms& histograms);
double ScoreHighEndMatch(const CentreHistograms& histograms);
int GetNearGreyWindows(NearGreyWindows* windows, int32_t modelCode);
int BuildToneHistograms(ToneWork* work, const AnalysisFrame& frame,
                        const FrameAnalysisResult& result, int32_t modelCode);
void EstimateChannelShifts(ToneWork* work);
double ScorePeakExcess(const ToneWork& work, const int32_t limits[3]);
void DeriveChannelToneParams(ToneWork* work, ChannelToneParams tone[3], const AnalysisFrame& frame,
                             uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                             const FrameAnalysisResult& result);

// ---------------------------------------------------------------------------
// Pieces the extended analysis shares
// ---------------------------------------------------------------------------
namespace tone_detail {

// A gained level on the 8-bit scale: trunc(sample × gain) limited to the full
// scale, 16-bit divided by 256.
inline int32_t GainedLevel(uint32_t sample, double gain, bool eightBit) {
  double v = double(sample) * gain;
  const double full = eightBit ? 255.0 : 65535.0;
  if (!(v < full)) v = full;
  if (v < 0) v = 0;
  const uint32_t t = uint32_t(v);
  return int32_t(eightBit ? t : t >> 8);
}

// The margins and centre window of the gained histograms.
struct FrameLayout {
  uint32_t width, height;
  uint32_t marginX, marginY;
  uint32_t halfWindowX, halfWindowY;
};
bool PlanLayout(const AnalysisFrame& frame, FrameLayout* layout);

// Every pixel inside the margins, row by row: visit(x, y, levels[3]) with the
// levels gained on the 8-bit scale. With dither each gain is raised by
// (x mod 3 − 1) / 30, so that gained levels do not leave every third bin
// empty.
template <class Visit>
void ForEachGainedPixel(const AnalysisFrame& frame, const FrameLayout& l, const double gain[3],
                        bool dither, Visit&& visit) {
  const ImagePlane* p = frame.planes;
  const bool eightBit = p[0].bytesPerSample == 1;
  for (uint32_t y = l.marginY; y + l.marginY < l.height; ++y) {
    const uint8_t* row[3] = {SampleAddress(p[0], l.marginX, y), SampleAddress(p[1], l.marginX, y),
                             SampleAddress(p[2], l.marginX, y)};
    for (uint32_t x = l.marginX; x + l.marginX < l.width; ++x) {
      const double d = dither ? (int(x % 3) - 1) / 30.0 : 0.0;
      int32_t v[3];
      for (int c = 0; c < 3; ++c) {
        v[c] = GainedLevel(LoadSample(row[c], eightBit), gain[c] + d, eightBit);
        row[c] += p[c].pixelStep;
      }
      visit(x, y, v);
    }
  }
}

// First pass and statistics (the common steps of both tone stages). With
// strictGrey the strict-grey histograms are counted as well.
void FirstPass(ToneWork* work, const AnalysisFrame& frame, const FrameLayout& layout,
               const FrameAnalysisResult& result, bool strictGrey);
void NearGreyPoints(ToneWork* work);
double MeanGainedLevelOfRegion(const AnalysisFrame& frame, const FrameAnalysisResult& result,
                               uint32_t x, uint32_t y, uint32_t width, uint32_t height);
// Every channel: curve kind 4 with the region's mean gained level.
void RegionToneParams(ChannelToneParams tone[3], const AnalysisFrame& frame,
                      const FrameAnalysisResult& result, uint32_t x, uint32_t y, uint32_t width,
                      uint32_t height);

// The κ decision tree's inputs.
struct ToneShape {
  double lowMean;      // L
  double midMean;      // Mm
  double span;
  double delta;        // outer − centre
  double r1, r2, kappa;
  int32_t limits[3];
};
ToneShape MeasureToneShape(const ToneWork& work);

// The grey reference, curve kind and white limit of a whole frame, from the
// shape of its histograms (the extended analysis differs in two branches).
struct ToneDecision {
  uint16_t grey = 0;
  uint8_t kind = 0;
  uint16_t white = 0;
};
ToneDecision DecideGreyReference(const ToneWork& work, const ToneShape& shape, bool extended);
// The decision applied to all three channels, grey target 70.
void SetWholeFrameGrey(const ToneWork& work, ChannelToneParams tone[3], bool extended);
// The grey level that stands in when few pixels are near grey: a quarter of
// the way from the darkest to the brightest channel's mean, plus 20.
int FewNearGreyLevel(const ToneWork& work);

}  // namespace tone_detail

}  // namespace tvx::analysis
