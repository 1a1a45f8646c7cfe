#include "LevellingTables.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "ColourJobs.h"

namespace morv::colour {

namespace {

// Neutral row of a column: both gradients equally strong.
constexpr float kNeutralCurveValue = 128.0f;

// One for each channel, whose share of the set-up may run beside the
// others'; one image at a time is processed.
GradientHistogram g_histograms[kChannels];

// Partners of each channel, in the order they are added, and the bias of the
// reweighting.
constexpr int kPartners[kChannels][2] = {{1, 2}, {0, 2}, {1, 0}};
constexpr float kReweightBias[kChannels] = {0.0f, -0.2f, 0.6f};

struct PlaneStatistics {
  float minimum;
  float maximum;
  float spread;
};

PlaneStatistics MeasurePlane(const float* plane, size_t count) {
  PlaneStatistics s = {1e10f, 0.0f, 0.0f};
  long double sum = 0.0L;
  long double sumSquares = 0.0L;
  for (size_t i = 0; i < count; ++i) {
    const float v = plane[i];
    s.minimum = std::min(s.minimum, v);
    s.maximum = std::max(s.maximum, v);
    sum += v;
    sumSquares += static_cast<long double>(v) * v;
  }
  // Contraharmonic mean above the minimum; an all-zero plane has no spread.
  if (sum > 0.0L) s.spread = static_cast<float>(sumSquares / sum) - s.minimum;
  return s;
}

}  // namespace

bool levellingModeFactors(uint16_t coreMode, float factors[kChannels]) {
  factors[0] = factors[1] = factors[2] = 1.0f;
  if (coreMode == 0) {
    factors[0] = 0.93f;
    return true;
  }
  return (coreMode >= 1 && coreMode <= 15) || (coreMode >= 18 && coreMode <= 21);
}

void clearGradientHistogram(GradientHistogram& histogram) {
  for (auto& row : histogram.cells) std::fill(std::begin(row), std::end(row), 0.0f);
}

void accumulateGradientAgreement(const float* own, float ownMinimum, float ownSpread,
                                 const float* partner, float partnerMinimum, float partnerSpread,
                                 float commonMaximum, float commonMinimum,
                                 GradientHistogram& histogram, int32_t width, int32_t height,
                                 float ownFactor, float partnerFactor) {
  // A constant (or empty) channel has no spread and no gradients.
  if (!(ownSpread > 0.0f) || !(partnerSpread > 0.0f)) return;
  const float commonRange = commonMaximum - commonMinimum;
  if (!(commonRange > 0.0f) || !(partnerFactor != 0.0f)) return;
  const float y = ownFactor / partnerFactor;
  const size_t w = static_cast<size_t>(width);
  for (int32_t row = 1; row <= height - 3; ++row) {
    for (int32_t col = 1; col <= width - 3; ++col) {
      const size_t i = row * w + col;
      const float p = (own[i] - ownMinimum) / ownSpread;
      const float s = (partner[i] - partnerMinimum) / partnerSpread;
      if (p == 0.0f || s == 0.0f) continue;
      const float gyo = own[i - w] - own[i + w];
      const float gxo = own[i + 1] - own[i - 1];
      const float gyp = partner[i - w] - partner[i + w];
      const float gxp = partner[i + 1] - partner[i - 1];
      const float u = gyo * gyp + gxo * gxp;
      if (!(u > 0.0f)) continue;
      const float wo = std::sqrt(gyo * gyo + gxo * gxo);
      const float wp = std::sqrt(gyp * gyp + gxp * gxp);
      int r = static_cast<int>((1.0f - y * wo / (wo + wp)) * 256.0f + 0.5f);
      r = std::clamp(r, 0, kGradientRows - 1);
      int c = static_cast<int>((own[i] - commonMinimum) / commonRange * 255.0f + 0.5f);
      c = std::clamp(c, 0, kGradientColumns - 1);
      const float product = wo * wp;
      histogram.cells[r][c] +=
          std::sqrt(std::sqrt(product)) * u / product * std::min(p, s) / std::max(p, s);
    }
  }
}

bool reweightGradientHistogram(GradientHistogram& histogram, float curve[kLevellingEntries],
                               float bias) {
  float total = 0.0f;
  for (int i = 0; i < kGradientColumns; ++i) {
    float mass = 0.0f;
    for (int j = 0; j < kGradientRows; ++j) mass += histogram.cells[j][i];
    total += mass;
    curve[i] = total;
  }
  if (!(total > 0.0f)) {
    std::fill(curve, curve + kLevellingEntries, 0.0f);
    return false;
  }
  for (int i = 0; i < kGradientColumns; ++i) curve[i] /= total;
  const int lastColumn = std::min<int>(histogram.lastColumn, kGradientColumns - 1);
  const int lastRow = std::min<int>(histogram.lastRow, kGradientRows - 1);
  for (int i = histogram.firstColumn; i <= lastColumn; ++i) {
    // Dark levels are pulled one way and light levels the other, by the
    // channel's bias.
    const float target = (bias * (curve[i] - 0.5f) + 1.0f) * 256.0f;
    for (int j = histogram.firstRow; j <= lastRow; ++j) {
      const float d = (target - static_cast<float>(j)) / 256.0f;
      histogram.cells[j][i] *= std::max(1.0f - d * d, 0.1f);
    }
  }
  return true;
}

void traceLevellingCurve(const GradientHistogram& histogram, float curve[kLevellingEntries]) {
  constexpr int kLast = kGradientColumns - 1;
  float columnMass[kGradientColumns];
  float rowMoment[kGradientColumns];
  float total = 0.0f;
  for (int i = 0; i < kGradientColumns; ++i) {
    float mass = 0.0f;
    float moment = 0.0f;
    for (int j = 0; j < kGradientRows; ++j) {
      const float cell = histogram.cells[j][i];
      if (cell > 0.0f) mass += cell;
      moment += static_cast<float>(j) * cell;
    }
    columnMass[i] = mass;
    rowMoment[i] = moment;
    total += mass;
  }
  const float q = 0.05f * total * 0.5f;
  const float upper = 1.2f * q;
  const float minimumWindow = 0.02f * total;

  bool set[kGradientColumns] = {};
  for (int i = 0; i < kGradientColumns; ++i) {
    // Right end: the first column at which the running sum reaches q, or the
    // one before it when the sum there overshoots by 20 % or more.
    float sumRight = columnMass[i];
    int right = i;
    bool rightStopped = false;
    while (true) {
      if (sumRight >= q) {
        if (sumRight >= upper && right > i) {
          sumRight -= columnMass[right];
          --right;
          rightStopped = true;
        }
        break;
      }
      if (right == kLast) break;
      ++right;
      sumRight += columnMass[right];
    }
    float sumLeft = columnMass[i];
    int left = i;
    bool leftStopped = false;
    while (true) {
      if (sumLeft >= q) {
        if (sumLeft >= upper && left < i) {
          sumLeft -= columnMass[left];
          ++left;
          leftStopped = true;
        }
        break;
      }
      if (left == 0) break;
      --left;
      sumLeft += columnMass[left];
    }
    if (left == 0) leftStopped = true;
    if (right == kLast) rightStopped = true;

    // Balance the two sides of the window around column i. Equal steps in
    // both directions could alternate for ever on exact ties; the bound is
    // far above any real walk.
    for (int guard = 0; guard < 4 * kGradientColumns; ++guard) {
      const float d = sumRight - sumLeft;
      const float tolerance = 0.1f * (sumLeft + sumRight);
      if (!(std::fabs(d) > tolerance) || (leftStopped && rightStopped)) break;
      bool moved = false;
      if (d >= 0.0f) {
        if (!leftStopped && left > 0) {
          const float grown = sumLeft + columnMass[left - 1];
          if (std::fabs(sumRight - grown) <= std::fabs(d) && grown <= upper) {
            --left;
            sumLeft = grown;
            moved = true;
          } else {
            leftStopped = true;
          }
        } else {
          leftStopped = true;
        }
        if (!moved && right > i) {
          const float shrunk = sumRight - columnMass[right];
          if (std::fabs(shrunk - sumLeft) <= std::fabs(d)) {
            --right;
            sumRight = shrunk;
            moved = true;
          }
        }
      } else {
        if (!rightStopped && right < kLast) {
          const float grown = sumRight + columnMass[right + 1];
          if (std::fabs(grown - sumLeft) <= std::fabs(d) && grown <= upper) {
            ++right;
            sumRight = grown;
            moved = true;
          } else {
            rightStopped = true;
          }
        } else {
          rightStopped = true;
        }
        if (!moved && !leftStopped && left < i) {
          const float shrunk = sumLeft - columnMass[left];
          if (std::fabs(sumRight - shrunk) <= std::fabs(d)) {
            ++left;
            sumLeft = shrunk;
            moved = true;
          }
        }
      }
      if (!moved) break;
      if (left == 0) leftStopped = true;
      if (right == kLast) rightStopped = true;
    }

    const float windowMass = sumLeft + sumRight - columnMass[i];
    const bool touchesEnd = left == 0 || right == kLast;
    if (touchesEnd && windowMass < minimumWindow) continue;
    if (!(windowMass > 0.0f)) continue;
    // Column 0 counts in the weighted sum as it does in the mass, so windows
    // that reach the darkest level are not pulled towards row 0.
    float moment = 0.0f;
    for (int k = left; k <= right; ++k) moment += rowMoment[k];
    const int value = static_cast<int>(moment / windowMass + 0.5f);
    curve[i] = static_cast<float>(std::clamp(value, 1, 256));
    set[i] = true;
  }

  int first = -1;
  int last = -1;
  for (int i = 0; i < kGradientColumns; ++i) {
    if (!set[i]) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) return;
  for (int i = 0; i < first; ++i) curve[i] = curve[first];
  for (int i = last + 1; i < kGradientColumns; ++i) curve[i] = curve[last];
  // A column skipped between traced ones (its window reached an end of the
  // histogram with too little mass) lies inside the image's tones: it takes
  // the value between its traced neighbours. Left at its column share, its
  // slope would be nearly 0 and the channel's table would stay flat over
  // tones where the other channels' tables rise, a cast on neutral greys.
  int previous = first;
  for (int i = first + 1; i <= last; ++i) {
    if (!set[i]) continue;
    const float from = curve[previous];
    const float step = (curve[i] - from) / static_cast<float>(i - previous);
    for (int k = previous + 1; k < i; ++k) curve[k] = from + step * static_cast<float>(k - previous);
    previous = i;
  }
}

void integrateLevellingCurves(const float curves[kChannels][kLevellingEntries],
                              float tables[kChannels][kLevellingEntries]) {
  const float exponent = 2.0f / 3.0f;
  const float inverse = 1.0f / 128.5f;
  float largest = 0.0f;
  for (int c = 0; c < kChannels; ++c) {
    float sum = 0.0f;
    for (int i = 0; i < kLevellingEntries; ++i) {
      const float a = (curves[c][i] - 128.5f) * inverse;
      const float b = (a + 1.00001f) / (1.00001f - a);
      sum += std::pow(b, exponent);
      tables[c][i] = sum;
    }
    largest = std::max(largest, sum);
  }
  for (int c = 0; c < kChannels; ++c) {
    for (int i = 0; i < kLevellingEntries; ++i) tables[c][i] /= largest;
  }
}

namespace {

// What the channels' shares of buildLevellingTables read and write.
struct LevellingWork {
  const float* const* planes;
  int32_t width, height;
  size_t count;
  PlaneStatistics stats[kChannels];
  float commonMaximum, commonMinimum;
  float factors[kChannels];
  float curves[kChannels][kLevellingEntries];
};

void LevelChannel(void* context, int c) {
  LevellingWork& w = *static_cast<LevellingWork*>(context);
  GradientHistogram& histogram = g_histograms[c];
  clearGradientHistogram(histogram);
  histogram.firstColumn = 0;
  histogram.firstRow = 0;
  histogram.lastColumn = kGradientColumns - 1;
  histogram.lastRow = kGradientRows - 1;
  for (int partner : kPartners[c]) {
    accumulateGradientAgreement(w.planes[c], w.stats[c].minimum, w.stats[c].spread,
                                w.planes[partner], w.stats[partner].minimum,
                                w.stats[partner].spread, w.commonMaximum, w.commonMinimum,
                                histogram, w.width, w.height, w.factors[c], w.factors[partner]);
  }
  if (reweightGradientHistogram(histogram, w.curves[c], kReweightBias[c])) {
    traceLevellingCurve(histogram, w.curves[c]);
  } else {
    // No pixel of this channel agrees with a partner (a constant channel,
    // or a plane too small for gradients): its edges are taken as equal to
    // the others', the neutral slope, instead of the 0/0 of empty shares.
    std::fill(w.curves[c], w.curves[c] + kLevellingEntries, kNeutralCurveValue);
  }
}

// The work record is large (its curves); one image at a time is processed.
LevellingWork g_levelling;

}  // namespace

bool buildLevellingTables(const float* const planes[kChannels], int32_t width, int32_t height,
                          uint16_t coreMode, ColourImageInfo& image) {
  LevellingWork& w = g_levelling;
  w.planes = planes;
  w.width = width;
  w.height = height;
  w.count = width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
  w.commonMaximum = 0.0f;
  w.commonMinimum = 1e10f;
  // Measured here: the sums are long doubles, whose precision each thread's
  // x87 control word sets, and the calling thread's is the one they have
  // always had.
  for (int c = 0; c < kChannels; ++c) {
    w.stats[c] = MeasurePlane(planes[c], w.count);
    w.commonMaximum = std::max(w.commonMaximum, w.stats[c].maximum);
    w.commonMinimum = std::min(w.commonMinimum, w.stats[c].minimum);
  }
  const bool modeKnown = levellingModeFactors(coreMode, w.factors);
  runChannelJobs(LevelChannel, &w);
  integrateLevellingCurves(w.curves, image.levellingTables);
  return modeKnown;
}

}  // namespace morv::colour
