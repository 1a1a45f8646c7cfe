/*
 * Reduces a frame to a 10 by 10 grid of colour shares, then uses six such summaries to find frames
 * that look alike and to average their results. BuildFrameSummary must have filled the summaries
 * before GroupAndMergeFrames compares them, unless the input sets noSummaries. Grouping first
 * derives strip-wide share means, classifies the cells against them and labels matching pairs of
 * frames. The merge that follows works only from groupLabel in the results, so it also runs on
 * labels stored earlier when the summaries are skipped.
 */
#include "FrameGrouping.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PlaneSamples.h"

namespace tvx::analysis {
namespace {

constexpr int kGrid = 10;

// Rows and columns 2 to 7 give 6 × 6 = 36 cells; the divisor of keyLevel and the limits of 12 in
// BuildFrameSummary depend on that number.
bool IsInnerCell(int row, int column) {
  return row >= 2 && row <= 7 && column >= 2 && column <= 7;
}

// The weights add up to 10, so three equal levels give that same level back.
double Luminance(double r, double g, double b) { return (3 * r + 6 * g + b) / 10; }

// Red and green count as high from 99 % of the strip's mean share, blue as low below J. With rMean
// 0.35, gMean 0.33 and J 0.3132, a cell of 0.36, 0.34, 0.30 is high in both and low in blue, class
// 4. When neither red nor green is high, blue is not consulted and the class is 3.
uint8_t CellClass(double r, double g, double b, double rMean, double gMean, double J) {
  const bool rHigh = r >= 0.99 * rMean, gHigh = g >= 0.99 * gMean, bLow = J > b;
  if (rHigh) {
    if (gHigh) return bLow ? 4 : 7;
    return bLow ? 1 : 5;
  }
  if (gHigh) return bLow ? 2 : 6;
  return 3;
}

// A level of 0 means no highlight and has no finite logarithm, so it matches only another 0.
// Otherwise the two may differ by a factor of about 1.41: 100 and 140 are close, 100 and 142 are
// not.
bool HighlightsClose(uint16_t a, uint16_t b) {
  if (a == 0 || b == 0) return a == b;
  return std::fabs(std::log10(double(a)) - std::log10(double(b))) <= 0.15;
}

}  // namespace

double TrimmedStripMean(const double* values, int n) {
  bool removed[6] = {};
  n = std::clamp(n, 0, 6);
  if (n > 2) {
    // Six values lose two pairs and leave two, five leave one, four leave two, three leave one, so
    // at least one value remains to average.
    for (int round = 0; round < (n - 1) / 2; ++round) {
      int largest = -1;
      double best = 0.0;
      for (int i = 0; i < n; ++i)
        if (!removed[i] && values[i] >= best) best = values[i], largest = i;
      if (largest >= 0) removed[largest] = true;
      int smallest = -1;
      // The searches start from 0.0 and 1.0, so the values must be shares within that range; one
      // above 1.0 could not be picked as the smallest.
      best = 1.0;
      for (int i = 0; i < n; ++i)
        if (!removed[i] && values[i] <= best) best = values[i], smallest = i;
      if (smallest >= 0) removed[smallest] = true;
    }
  }
  double sum = 0;
  int count = 0;
  for (int i = 0; i < n; ++i)
    if (!removed[i]) sum += values[i], ++count;
  return count ? sum / count : 0.0;
}

int BuildFrameSummary(const FrameAnalysisInput& input, const AnalysisFrame& frame,
                      FrameSummary* s) {
  std::memset(s, 0, sizeof *s);
  const AnalysisRegion& region = frame.region;
  // The margin comes from the width and is used on both axes: 1000 × 700 pixels give a margin of
  // 50 and cells of 90 × 60.
  const uint32_t m = uint32_t(0.05 * region.width);
  const uint32_t cw = region.width > 2 * m ? uint32_t(0.1 * (region.width - 2 * m)) : 0;
  const uint32_t ch = region.height > 2 * m ? uint32_t(0.1 * (region.height - 2 * m)) : 0;
  const bool eightBit = frame.planes[0].bytesPerSample == 1;
  const double baseL = Luminance(input.filmBase[0] >> 8, input.filmBase[1] >> 8, input.filmBase[2] >> 8);
  int dark = 0, atBase = 0;
  double keySum = 0;
  for (int row = 0; row < kGrid; ++row) {
    for (int column = 0; column < kGrid; ++column) {
      uint32_t mean[3] = {};
      for (int c = 0; c < 3; ++c) {
        const ImagePlane& p = frame.planes[c];
        uint64_t sum = 0;
        for (uint32_t y = 0; y < ch; ++y) {
          const uint8_t* at = SampleAddress(p, m + column * cw, m + row * ch + y);
          for (uint32_t x = 0; x < cw; ++x, at += p.pixelStep) sum += LoadSample(at, eightBit);
        }
        const uint64_t n = uint64_t(cw) * ch;
        // Cells without pixels read as 0, which makes all the inner cells dark and the frame not
        // valid.
        const uint32_t v = n ? uint32_t(sum / n) : 0;
        mean[c] = eightBit ? v : v >> 8;
      }
      const int cell = row * kGrid + column;
      // The denominator is 0 only when all three means are 255; the shares are then set to 0
      // instead of dividing.
      const double denominator = 765.0 - mean[0] - mean[1] - mean[2];
      s->r[cell] = denominator ? (255.0 - mean[0]) / denominator : 0.0;
      s->g[cell] = denominator ? (255.0 - mean[1]) / denominator : 0.0;
      s->b[cell] = denominator ? (255.0 - mean[2]) / denominator : 0.0;
      if (!IsInnerCell(row, column)) continue;
      const double L = Luminance(mean[0], mean[1], mean[2]);
      if (L < 10) ++dark;
      if (L > 0.98 * baseL) ++atBase;
      keySum += L;
    }
  }
  // A frame drops out when more than a third of its inner cells are nearly black or as bright as
  // bare film base, since its colours then say little about the scene.
  s->valid = dark <= 12 && atBase <= 12 ? 1 : 0;
  s->keyLevel = uint8_t(std::min(255.0, std::trunc(keySum / 36)));
  return 0;
}

int GroupAndMergeFrames(const FrameAnalysisInput& input, FrameAnalysisResult results[7],
                        FrameSummary summaries[7]) {
  if (input.noSummaries == 0) {
    double listed[3][6];
    int n = 0;
    for (int i = 1; i <= 6; ++i) {
      const FrameSummary& s = summaries[i];
      if (!s.valid) continue;
      double sr = 0, sg = 0, sb = 0;
      for (int k = 0; k < kSummaryCells; ++k) sr += s.r[k], sg += s.g[k], sb += s.b[k];
      listed[0][n] = sr * 0.01;
      listed[1][n] = sg * 0.01;
      listed[2][n] = sb * 0.01;
      ++n;
    }
    const double rMean = TrimmedStripMean(listed[0], n), gMean = TrimmedStripMean(listed[1], n);
    // J sits just below the blue share left over by the red and green means: 0.35 and 0.33 give 1
    // − 0.6868 = 0.3132 against a remainder of 0.32. The inner minimum keeps J from going
    // negative.
    const double J = 1 - std::min(1.0, 1.01 * (rMean + gMean));
    for (int i = 1; i <= 6; ++i) {
      FrameSummary& s = summaries[i];
      if (!s.valid) continue;
      for (int k = 0; k < kSummaryCells; ++k)
        s.cellClass[k] = CellClass(s.r[k], s.g[k], s.b[k], rMean, gMean, J);
    }

    for (int i = 1; i <= 6; ++i) summaries[i].label = 0;
    for (int j = 1; j <= 6; ++j) {
      for (int k = j + 1; k <= 6; ++k) {
        FrameSummary& sj = summaries[j];
        FrameSummary& sk = summaries[k];
        const FrameAnalysisResult& rj = results[j];
        const FrameAnalysisResult& rk = results[k];
        // A red curve kind of 0, which is also what a default result holds, keeps a frame out of
        // the comparison.
        if (rj.tone[0].curveKind == 0 || rk.tone[0].curveKind == 0 || !sj.valid) continue;
        // A frame without cell classes (not valid) never matches: its
        // classes were never computed.
        if (!sk.valid) continue;
        int equal = 0;
        for (int c = 0; c < kSummaryCells; ++c) equal += sj.cellClass[c] == sk.cellClass[c];
        // Every condition must hold. Grey reference, gain and highlight are compared on green
        // alone, and at least 61 of the 100 cells must share their class.
        const bool match =
            std::abs(int(rj.tone[1].greyReference) - int(rk.tone[1].greyReference)) <= 10 &&
            std::fabs(rj.gain[1] - rk.gain[1]) <= 0.5 &&
            std::abs(int(sj.keyLevel) - int(sk.keyLevel)) <= 10 &&
            HighlightsClose(rj.tone[1].highlightReference, rk.tone[1].highlightReference) &&
            equal > 60;
        if (!match) continue;
        if (sj.label && sk.label) {
          sj.label = sk.label = std::min(sj.label, sk.label);
        } else if (sj.label || sk.label) {
          // One of the two labels is 0 here, so the maximum picks the existing group's label.
          sj.label = sk.label = std::max(sj.label, sk.label);
        } else {
          sj.label = sk.label = uint8_t(j);
        }
      }
    }
    // All six stored labels are overwritten, so a frame that matched nothing loses any earlier
    // label.
    for (int i = 1; i <= 6; ++i) results[i].groupLabel = summaries[i].label;
  }

  for (uint8_t label = 1; label <= 6; ++label) {
    int members = 0;
    double gain[3] = {};
    int64_t highlight[3] = {}, offset[3] = {};
    for (int i = 1; i <= 6; ++i) {
      if (results[i].groupLabel != label) continue;
      ++members;
      for (int c = 0; c < 3; ++c) {
        gain[c] += results[i].gain[c];
        highlight[c] += results[i].tone[c].highlightReference;
        offset[c] += results[i].tone[c].channelOffset;
      }
    }
    // A lone member keeps its own values, and an unused label never reaches the division.
    if (members < 2) continue;
    // Writing starts only after the sums are complete, so each member gets the same mean of the
    // original values. The integer means truncate toward zero: offsets −3 and −4 give −3.
    for (int i = 1; i <= 6; ++i) {
      if (results[i].groupLabel != label) continue;
      for (int c = 0; c < 3; ++c) {
        results[i].gain[c] = gain[c] / members;
        results[i].tone[c].highlightReference = uint16_t(highlight[c] / members);
        results[i].tone[c].channelOffset = int16_t(offset[c] / members);
      }
    }
  }
  return 0;
}

}  // namespace tvx::analysis
