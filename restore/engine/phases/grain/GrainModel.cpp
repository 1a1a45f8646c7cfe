/*
 * Turns the histograms gathered by GrainStatistics into the tables that grain reduction works
 * with. The strength curve over density and the ridge over radial rank are found in the same way:
 * a window around each column collects enough mass, then one row is picked from it. The model
 * keeps both, and the tables it writes to the image block derive from them. Order matters: the
 * curve and the density axis come before the normalisation tables, the ridge before the noise
 * shape, then whitening, and unwhitening last.
 */
#include "GrainModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace morv::grain {

// X is the mass of [l, d] and Y that of [d, r], so h[d] counts in both, and a and b bound each
// half rather than the whole window. The lighter half grows first, the right one on a tie. A half
// ends at the edge of the range, on reaching a, or one step back if that step took it to b or
// more. If h[d] alone is at least b, the window stays [d, d].
void growMassWindow(const float* h, int lo, int hi, int d, float a, float b, int* left, int* right) {
  int l = d, r = d;
  float X = h[d], Y = h[d];
  bool leftDone = false, rightDone = false;
  for (;;) {
    if (l == lo) leftDone = true;
    if (r == hi) rightDone = true;
    if (leftDone && rightDone) break;
    if (!leftDone && !rightDone) {
      if (Y <= X) {
        ++r;
        Y += h[r];
        if (Y >= b) {
          Y -= h[r];
          --r;
          rightDone = true;
        } else if (Y >= a) {
          rightDone = true;
        }
      } else {
        --l;
        X += h[l];
        if (X >= b) {
          X -= h[l];
          ++l;
          leftDone = true;
        } else if (X >= a) {
          leftDone = true;
        }
      }
    } else if (leftDone) {
      // With one half fixed, the other only has to balance it within ten per cent. For X = 10 the
      // right half stops at a Y between 9 and 11; if Y jumps from 8 to 13, the last column is
      // given back and it stops at 8. The test r > d keeps column d in the window.
      if (0.9f * X < Y && Y < 1.1f * X) {
        rightDone = true;
      } else if (Y <= X) {
        ++r;
        Y += h[r];
      } else {
        if (r > d) {  // its last step back
          Y -= h[r];
          --r;
        }
        rightDone = true;
      }
    } else {
      if (0.9f * Y < X && X < 1.1f * Y) {
        leftDone = true;
      } else if (X <= Y) {
        --l;
        X += h[l];
      } else {
        if (l < d) {
          X -= h[l];
          ++l;
        }
        leftDone = true;
      }
    }
  }
  *left = l;
  *right = r;
}

// Curve and ridge start at 1, so normalisation tables can be built at the end of phase 0, before a
// ridge has been traced.
GrainModel::GrainModel() {
  for (int c = 0; c < kMaxChannels; ++c) {
    std::fill(curve_[c], curve_[c] + kDensityBins, 1.0f);
    std::fill(ridge_[c], ridge_[c] + kGridCells, 1.0f);
    std::fill(firstMark_[c], firstMark_[c] + kGridCells, -1);
    ridgeMap_[c].assign(static_cast<size_t>(kFrequencyHistogramCells), 0);
  }
}

// Marks a density column with the mean strength row of the window around it, then fills the
// unmarked columns so that the curve has a value everywhere.
void GrainModel::buildGrainStrengthCurve(const GrainStatistics& stats, const GrainImageBlock& block) {
  for (int c = 0; c < block.channelCount; ++c) {
    const float* H = stats.densityHistogram(c);
    float h[kDensityBins];
    double total = 0.0;
    int dLo = -1, dHi = -1;
    for (int d = 0; d < kDensityBins; ++d) {
      float sum = 0.0f;
      for (int s = 0; s < kDensityBins; ++s) sum += H[kDensityBins * s + d];
      h[d] = sum;
      total += sum;
      if (sum > 0.0f) {
        if (dLo < 0) dLo = d;
        dHi = d;
      }
    }
    // mark[d]: the marked strength bin of column d (-1: none); one point per
    // column, so the first marked row is the point itself.
    int mark[kDensityBins];
    std::fill(mark, mark + kDensityBins, -1);
    if (dLo >= 0) {
      const float T = static_cast<float>(total);
      // Each half of the window aims for 5 % of the total mass and stays below 6 %.
      const float a = 0.5f * 0.1f * T, b = 1.2f * a;
      int firstD = -1, lastD = -1;
      for (int d = dLo; d <= dHi; ++d) {
        int l, r;
        growMassWindow(h, dLo, dHi, d, a, b, &l, &r);
        float K = 0.0f;
        for (int i = l; i <= r; ++i) K += h[i];
        // A window that stops short of both ends of the occupied range is accepted as it is. One
        // that touches an end may have been cut short, so it needs at least 2 % of the mass;
        // otherwise the column stays unmarked.
        if (!((l != dLo && r != dHi) || K >= 0.02f * T)) continue;
        double numerator = 0.0;
        for (int s = 0; s < kDensityBins - 1; ++s) {
          float row = 0.0f;
          for (int i = l; i <= r; ++i) row += H[kDensityBins * s + i];
          // Strength rows count from 1 here: a window with all its mass in row 9 gives 10 * K / K,
          // hence mark 10.
          numerator += static_cast<double>(s + 1) * row;
        }
        int sBar = K > 0.0f ? static_cast<int>(std::floor(numerator / K)) : 1;
        if (sBar <= 0) sBar = 1;
        sBar = std::min(sBar, kDensityBins - 1);
        mark[d] = sBar;
        if (firstD < 0) firstD = d;
        lastD = d;
      }
      if (firstD >= 0) {
        // The curve is extended flat below the first and above the last point.
        for (int d = 0; d < firstD; ++d) mark[d] = mark[firstD];
        for (int d = lastD + 1; d < kDensityBins; ++d) mark[d] = mark[lastD];
      }
    }
    // A gap between marked columns repeats the last mark to its left: 12, -1, 15 becomes 12, 12,
    // 15.
    float previous = 1.0f;  // zero mass gives strength bin 1
    for (int d = 0; d < kDensityBins; ++d) {
      if (mark[d] >= 0) previous = static_cast<float>(mark[d]);
      curve_[c][d] = previous;
    }
  }
}

// Clamps x to the density axis, maps it to 0 .. 255 and interpolates between the two neighbouring
// curve bins. Bins 10 and 14 at f = 0.25 give 11, returned as 11/255 of strengthMax. An axis of
// zero length reads bin 1, which avoids the division by zero.
float GrainModel::grainStrengthAt(int channel, float x, const GrainImageBlock& block) const {
  const float lo = block.densityAxisLow, hi = block.densityAxisHigh;
  x = std::min(std::max(x, lo), hi);
  const float e = hi == lo ? 1.0f : (x - lo) / (hi - lo) * 255.0f;
  const int i = std::min(std::max(static_cast<int>(std::floor(e)), 0), kDensityBins - 1);
  const float f = e - static_cast<float>(i);
  const float* S = curve_[channel];
  const float v = (1.0f - f) * std::floor(S[i]) + f * std::floor(S[std::min(i + 1, kDensityBins - 1)]);
  return v * (1.0f / 255.0f) * block.strengthMax;
}

void GrainModel::tileGrainStrengths(const GrainTileRecord* records, const GrainImageBlock& block,
                                    float* weights) const {
  for (int c = 0; c < block.channelCount; ++c) weights[c] = grainStrengthAt(c, records[c].density, block);
}

// For each rank, looks for the magnitude row where the histogram drops off, marks it in the map,
// and reduces the map to one row per column for the fit.
void GrainModel::traceFrequencyRidge(const GrainStatistics& stats, const GrainImageBlock& block,
                                     const GrainFrequencyLayout& layout) {
  for (int c = 0; c < block.channelCount; ++c) {
    const float* H = stats.frequencyHistogram(c);
    uint8_t* map = ridgeMap_[c].data();
    std::fill(ridgeMap_[c].begin(), ridgeMap_[c].end(), 0);
    float h[kGridCells];
    double total = 0.0;
    int fLo = -1, fHi = -1;
    for (int f = 0; f < kGridCells; ++f) {
      float sum = 0.0f;
      for (int e = 0; e < kMagnitudeBins; ++e) sum += H[kGridCells * e + f];
      h[f] = sum;
      total += sum;
      if (sum > 0.0f) {
        if (fLo < 0) fLo = f;
        fHi = f;
      }
    }
    if (fLo >= 0) {
      const float T = static_cast<float>(total);
      const float a = 0.5f * 0.05f * T, b = 1.2f * a;
      int eFirst = 1, eLast = 1;
      double prefix[kMagnitudeBins + 1];
      for (int f = fLo; f <= fHi; ++f) {
        int l, r;
        growMassWindow(h, fLo, fHi, f, a, b, &l, &r);
        double M = 0.0;
        for (int i = l; i <= r; ++i) M += h[i];
        // prefix[e] is the mass of the rows below e, so B(i, j) gets the mass of rows i to j, both
        // included, with one subtraction. The scans below ask for many such bands per column.
        prefix[0] = 0.0;
        for (int e = 0; e < kMagnitudeBins; ++e) {
          double row = 0.0;
          for (int i = l; i <= r; ++i) row += H[kGridCells * e + i];
          prefix[e + 1] = prefix[e] + row;
        }
        const double width = r - l + 1;
        auto B = [&](int i, int j) { return prefix[j + 1] - prefix[i]; };
        auto mean = [&](int i, int j) { return B(i, j) / ((j - i + 1) * width); };
        int ridge = -1, lastTried = 1;
        // Scans upward for the first row above which the histogram thins out. For e = 10 the mean
        // of rows 10 to 15 must be lower than that of rows 5 to 10, and the upper band must hold 5
        // % of the window's mass, so that a nearly empty band doesn't count as a drop.
        for (int e = 1;; ++e) {
          const int u = static_cast<int>(std::floor(1.5 * e + 0.5));
          if (u > kMagnitudeBins - 1) break;
          lastTried = e;
          if (B(e, u) >= 0.05 * M && mean(e, u) < mean(e / 2, e)) {
            ridge = e;
            break;
          }
        }
        if (ridge < 0) {
          // If that fails, the same test runs downward with distances taken from row 499. For e =
          // 479 the band 469 to 479 must be thinner than the band 479 to 489. The scan gives up
          // once the lower band would reach row 0.
          for (int e = kMagnitudeBins - 1; e >= 0; --e) {
            lastTried = e;
            const int lo = static_cast<int>(std::floor(std::max(0.0, 499.0 - 1.5 * (499 - e))));
            if (lo == 0) break;
            const int hi = static_cast<int>(std::floor(499.0 - (499 - e) / 2.0 + 0.5));
            if (B(lo, e) >= 0.05 * M && mean(lo, e) < mean(e, hi)) {
              ridge = e;
              break;
            }
          }
        }
        if (ridge >= 0) map[kGridCells * ridge + f] = 1;
        // The end columns keep the row where their scan stopped, found or not, because the ranks
        // outside the occupied range are continued from it.
        if (f == fLo) eFirst = lastTried;
        if (f == fHi) eLast = lastTried;
      }
      for (int f = 0; f < fLo; ++f) map[kGridCells * eFirst + f] = 1;
      if (fHi < kGridCells - 1)
        for (int f = fHi; f < kGridCells; ++f) map[kGridCells * eLast + f] = 1;
    }
    // A histogram without mass leaves each column at -1, and the fit then gives row 1 at every
    // rank.
    for (int f = 0; f < kGridCells; ++f) {
      firstMark_[c][f] = -1;
      for (int e = 0; e < kMagnitudeBins; ++e) {
        if (map[kGridCells * e + f]) {
          firstMark_[c][f] = e;
          break;
        }
      }
    }
    fitFrequencyRidge(c, layout);
  }
}

// Solves the normal equations for e = alpha * k + beta, then blends line and marks into ridge_.
// Marks 3 at k = 1 and 5 at k = 2 give alpha 2 and beta 1.
void GrainModel::fitFrequencyRidge(int c, const GrainFrequencyLayout& layout) {
  // Least-squares line through the first marks of the mask-1 columns; a
  // column without a mark has no row and is left out of the fit.
  const int kLo = std::max(layout.mask1LowRank, 0);
  const int kHi = std::min(layout.mask1HighRank, kGridCells);
  double n = 0, sumK = 0, sumE = 0, sumKE = 0, sumKK = 0;
  for (int k = kLo; k < kHi; ++k) {
    const int e = firstMark_[c][k];
    if (e < 0) continue;
    n += 1;
    sumK += k;
    sumE += e;
    sumKE += static_cast<double>(k) * e;
    sumKK += static_cast<double>(k) * k;
  }
  float alpha = 0.0f, beta = 1.0f;
  if (n > 0 && sumKK > 0) {
    const double meanK = sumK / n, meanE = sumE / n;
    const double denominator = 1.0 - (sumK / sumKK) * meanK;
    if (denominator != 0.0) {
      beta = static_cast<float>((meanE - (sumKE / sumKK) * meanK) / denominator);
      alpha = static_cast<float>(sumKE / sumKK - (sumK / sumKK) * beta);
    } else {  // a single column: a flat line through it
      beta = static_cast<float>(meanE);
    }
  } else if (n > 0) {
    // Reached when column 0 is the only one with a mark: sumKK is then 0 and can't be divided by.
    beta = static_cast<float>(sumE / n);
  }
  const float perColumn = 0.0034722222f;  // 1/288
  for (int k = 0; k < kGridCells; ++k) {
    const float fitted = std::floor(alpha * static_cast<float>(k) + beta);
    const int line = static_cast<int>(std::min(std::max(fitted, 1.0f), 288.0f));
    int measured;
    if (firstMark_[c][k] == 0) measured = 0;
    else if (firstMark_[c][k] > 0) measured = firstMark_[c][k];
    else measured = line;
    // The weight moves from the line at rank 0 to the mark at rank 288. At k = 144, a mark of 40
    // and a line value of 20 give 30. A column without a mark takes the line alone.
    const float row = static_cast<float>(k) * perColumn * static_cast<float>(measured) +
                      static_cast<float>(288 - k) * perColumn * static_cast<float>(line) + 0.5f;
    ridge_[c][k] = std::floor(row);
  }
}

// The factor is 1/499, so the top row 499 stands for 0.4 * spectrumMax. Power grows with the
// square of the row.
float GrainModel::ridgePower(float row, float spectrumMax) {
  const float amplitude = std::sqrt(0.4f * spectrumMax) * row * 0.002004008f;
  return amplitude * amplitude;
}

// N sums the inverse grain strength over the levels by the trapezoidal rule, so the table rises
// slowly where grain is strong: inverses 2 and 4 at neighbouring levels add 3. A zero product
// counts as 1. The block receives pointers into tables_, so the model must outlive their use, and
// a rebuild changes what they show.
void GrainModel::buildNormalisationTables(GrainImageBlock& block) {
  const int32_t levels = block.maxLevel + 1;
  for (int c = 0; c < block.channelCount; ++c) {
    std::vector<float>& N = tables_[c];
    N.assign(static_cast<size_t>(levels), 0.0f);
    const float q = ridgePower(std::floor(ridge_[c][0]), block.spectrumMax);
    auto inverse = [&](int32_t j) {
      const float product = q * grainStrengthAt(c, static_cast<float>(j), block);
      return product == 0.0f ? 1.0f : 1.0f / product;
    };
    float previous = inverse(0);
    for (int32_t j = 1; j < levels; ++j) {
      const float v = inverse(j);
      N[j] = N[j - 1] + (v + previous) / 2.0f;
      previous = v;
    }
    const float last = N[block.maxLevel];
    // The gain brings the table's last entry to 49150; the unnormalisation factor is its
    // reciprocal.
    block.channelGain[c] = last > 0.0f ? 49150.0f * (1.0f / last) : 1.0f;
    block.unnormalizeFactor[c] = 1.0f / block.channelGain[c];
    block.normalizeTable[c] = N.data();
  }
}

// Stores the ridge power at rank 0 divided by that at the cell's own rank: rows 20 and 10 give 4.
// maskFloor limits the divisor, which bounds the ratio where the ridge is very low.
void GrainModel::buildNoiseShape(GrainImageBlock& block, const GrainParams& params,
                                 const GrainFrequencyLayout& layout) const {
  for (int c = 0; c < block.channelCount; ++c) {
    const float q0 = ridgePower(std::floor(ridge_[c][0]), block.spectrumMax);
    for (int k = 0; k < kGridCells; ++k) {
      const int rank = std::min<int>(layout.radialIndex[k], kGridCells - 1);
      const float q = std::max(ridgePower(std::floor(ridge_[c][rank]), block.spectrumMax), params.maskFloor);
      block.noiseShape[kGridCells * c + k] = q == 0.0f ? 1.0f : q0 / q;
    }
  }
}

// Scales the noise shape by the resolution ratio and limits it to 1 below and the last cell's
// shape above. With ratio 0.5 and ceiling 4, a shape of 6 becomes 3 and one of 10 becomes 4.
void GrainModel::buildWhiteningTable(GrainImageBlock& block, const GrainParams& params) {
  float ratio = block.statisticsResolution > 0
                    ? static_cast<float>(block.processingResolution) / static_cast<float>(block.statisticsResolution)
                    : 1.0f;
  const int mode = params.coreMode;
  if ((mode == 5 || mode == 11 || mode == 12) && ratio > 1.0f) ratio = 1.0f;
  for (int c = 0; c < block.channelCount; ++c) {
    const float* A = block.noiseShape + kGridCells * c;
    float* B = block.whitening + kGridCells * c;
    const float ceiling = A[kGridCells - 1];
    for (int k = 0; k < kGridCells; ++k) {
      const float t = ratio * A[k];
      B[k] = t < 1.0f ? 1.0f : std::min(t, ceiling);
    }
  }
}

void GrainModel::buildUnwhiteningTable(GrainImageBlock& block) {
  for (int c = 0; c < block.channelCount; ++c) {
    const float* B = block.whitening + kGridCells * c;
    float* U = block.unwhitening + kGridCells * c;
    for (int k = 0; k < kGridCells; ++k) {
      // The centre cell isn't written, so it keeps the value the block already holds.
      if (k == kCentreCell) continue;
      U[k] = B[k] == 0.0f ? 1.0f : 1.0f / B[k];
    }
  }
}

}  // namespace morv::grain
