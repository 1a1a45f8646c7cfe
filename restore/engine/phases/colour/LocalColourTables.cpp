/*
 * Builds one contrast-limited tone curve from three colour planes and stores it for each channel,
 * with the scales and offsets that turn a sample into a table index. buildLocalColourTables runs
 * the steps in a fixed order: common range, cumulative histograms, shadow and highlight points,
 * alignment of red and blue to green, shift, luminance mix, equalisation, toe. The tables in
 * ColourImageInfo are rewritten in place along the way, so the steps cannot be swapped. Input that
 * offers no range or no usable points ends in identity tables.
 */
#include "LocalColourTables.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morv::colour {

namespace {

// The literal 1023 bounds below are the last index of a 1024-entry table, so they must change
// together with this size.
constexpr int kEntries = kLocalColourEntries;
// Levels of the luminance table above which the toe does not reach.
constexpr float kToeCeiling = 35.0f / 256.0f;

inline int RoundedBin(float x) { return static_cast<int>(x + 0.5f); }

// Moves a channel's cumulative table onto the green channel's bin scale:
// entry i lands at (i - shadow) * slope + green shadow; gaps between landed
// entries are interpolated, the part before the first landed entry is 0 and
// the part after the last keeps its old values.
void AlignToGreen(float* table, double shadow, double slope, double greenShadow) {
  float scratch[kEntries] = {};
  for (int i = 0; i < kEntries; ++i) {
    const double target = std::clamp((i - shadow) * slope + greenShadow, 0.0, 1023.0);
    // A slope below 1 can land two entries on one bin; the later one wins, which in a cumulative
    // table is the larger share. A slope above 1 leaves gaps: with shadow 100, slope 1.25 and
    // green shadow 120, entry 101 lands on 121 and entry 102 on 123, so 122 is interpolated.
    scratch[static_cast<int>(target + 0.5)] = table[i];
  }
  int previous = -1;
  for (int i = 0; i < kEntries; ++i) {
    // Zero means that nothing landed here or that the landed share was itself 0; both are treated
    // as empty.
    if (scratch[i] == 0.0f) continue;
    if (previous < 0) {
      std::fill(table, table + i, 0.0f);
    } else {
      const float from = scratch[previous];
      const float step = (scratch[i] - from) / static_cast<float>(i - previous);
      for (int k = previous + 1; k < i; ++k) table[k] = from + step * (k - previous);
    }
    table[i] = scratch[i];
    previous = i;
  }
  if (previous < 0) std::fill(table, table + kEntries, 0.0f);
}

double LimitedSlope(double numerator, double denominator) {
  const double k = numerator / denominator;
  // 0 / 0 gives NaN, which std::clamp would pass through. A nonzero span over 0 gives an infinity,
  // which the clamp turns into one of the limits.
  if (std::isnan(k)) return 1.0;
  return std::clamp(k, 0.75, 1.25);
}

}  // namespace

void buildCdf1024(const float* plane, float* table, int32_t width, int32_t height, float minimum,
                  float scale) {
  std::fill(table, table + kEntries, 0.0f);
  const size_t count = width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
  for (size_t i = 0; i < count; ++i) {
    float x = scale * (plane[i] - minimum);
    // The comparison is false for NaN, so such a sample is counted in bin 0 instead of reaching
    // the integer conversion.
    x = x > 0.0f ? std::min(x, 1023.0f) : 0.0f;
    table[RoundedBin(x)] += 1.0f;
  }
  for (int i = 1; i < kEntries; ++i) table[i] += table[i - 1];
  const float last = table[kEntries - 1];
  if (last > 0.0f) {
    for (int i = 0; i < kEntries; ++i) table[i] /= last;
  }
}

// Each point is a weighted mean of pixel bins. Highlights weigh by the pixel's cumulative shares,
// shadows by 1 minus those shares. With tables built from the same planes, a channel of one single
// value has share 1 at every pixel; that zeroes the shadow weights of all three channels and makes
// the result invalid.
ShadowHighlightPoints measureShadowHighlight(const float* const planes[kChannels], int32_t width,
                                             int32_t height, float minimum,
                                             const float* const tables[kChannels],
                                             int32_t entries, float scale) {
  double hiSum[kChannels] = {};
  double hiWeight[kChannels] = {};
  double shSum[kChannels] = {};
  double shWeight[kChannels] = {};
  const size_t count = width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
  for (size_t p = 0; p < count; ++p) {
    float bin[kChannels];
    float share[kChannels];
    for (int c = 0; c < kChannels; ++c) {
      float b = scale * (planes[c][p] - minimum);
      b = b > 0.0f ? std::min(b, static_cast<float>(entries)) : 0.0f;
      bin[c] = b;
      share[c] = tables[c][std::min(RoundedBin(b), entries - 1)];
    }
    // A pixel counts towards a channel's highlight when it is high in that
    // channel and in its neighbours too: a highlight of one channel alone is
    // colour, not the white point.
    const auto weights = [](float i, float j, float k, double w[kChannels]) {
      const float ij = std::min(i, j);
      const float jk = std::min(j, k);
      const float ik = std::min(i, k);
      // Shares of 0.9 in all three channels give 0.9 to the sixth power, about 0.53; shares of
      // 0.9, 0.1 and 0.1 give red only 0.81 * 0.001 * 0.1 = 0.000081.
      w[0] = static_cast<double>(i * i * ij * ij * ij * ik);
      w[1] = static_cast<double>(j * j * ij * ij * ij * jk);
      w[2] = static_cast<double>(k * k * jk * jk * jk * ik);
    };
    double hi[kChannels];
    double sh[kChannels];
    weights(share[0], share[1], share[2], hi);
    weights(1.0f - share[0], 1.0f - share[1], 1.0f - share[2], sh);
    for (int c = 0; c < kChannels; ++c) {
      hiSum[c] += bin[c] * hi[c];
      hiWeight[c] += hi[c];
      shSum[c] += bin[c] * sh[c];
      shWeight[c] += sh[c];
    }
  }
  ShadowHighlightPoints points{};
  points.valid = true;
  for (int c = 0; c < kChannels; ++c) {
    if (!(hiWeight[c] > 0.0) || !(shWeight[c] > 0.0)) {
      points.valid = false;
      continue;
    }
    points.highlight[c] = hiSum[c] / hiWeight[c];
    points.shadow[c] = shSum[c] / shWeight[c];
  }
  return points;
}

void shiftTableUp(float* table, int32_t shift) {
  shift = std::clamp(shift, 0, kEntries);
  // The ranges overlap and the data moves to higher indices, so the copy has to run from the end.
  std::copy_backward(table, table + kEntries - shift, table + kEntries);
  std::fill(table, table + shift, 0.0f);
}

void mixLuminanceTable(float* out, const float* red, const float* green, const float* blue) {
  for (int i = 0; i < kEntries; ++i) out[i] = 0.36f * red[i] + 0.46f * green[i] + 0.18f * blue[i];
}

void equalizeLimited(float* table) {
  float density[kEntries];
  // A level already present at entry 0 does not count as density. The caller's shift has put zeros
  // there, so the mass of the lowest bin still appears as a step.
  density[0] = 0.0f;
  for (int i = 1; i < kEntries; ++i) density[i] = std::max(0.0f, table[i] - table[i - 1]);
  float rootSum = 0.0f;
  float fifthSum = 0.0f;
  for (int i = 0; i < kEntries; ++i) {
    rootSum += std::sqrt(density[i]);
    fifthSum += std::pow(density[i], 0.2f);
  }
  if (!(rootSum > 0.0f) || !(fifthSum > 0.0f)) return;
  // The smaller of two flattened densities limits how much contrast any
  // single level can take.
  float m[kEntries];
  float total = 0.0f;
  for (int i = 0; i < kEntries; ++i) {
    m[i] = std::min(std::sqrt(density[i]) / rootSum, std::pow(density[i], 0.2f) / fifthSum);
    total += m[i];
  }
  // Damping by position in the mass: 1 at both ends, 0.75 * 0.75 = 0.5625 at t = 0.5.
  const auto g = [](float t) {
    const float v = (1.0f - t) + t * t;
    return v * v;
  };
  // Envelopes from below and from above.
  float up[kEntries];
  float ahead = total;
  float best = 0.0f;
  for (int i = 0; i < kEntries; ++i) {
    best = std::max(best, g(ahead / total) * m[i]);
    up[i] = best;
    ahead -= m[i];
  }
  float envelope[kEntries];
  float behind = total;
  best = 0.0f;
  for (int i = kEntries - 1; i >= 0; --i) {
    best = std::max(best, g(behind / total) * m[i]);
    // The lower of the two running maxima fills dips between peaks: damped values 3, 1, 2 become
    // 3, 2, 2.
    envelope[i] = std::min(up[i], best);
    behind -= m[i];
  }
  float smooth[kEntries];
  float sum = 0.0f;
  for (int i = 0; i < kEntries; ++i) {
    float s = 0.0f;
    for (int k = i - 20; k <= i + 20; ++k) s += envelope[std::clamp(k, 0, kEntries - 1)];
    s /= 41.0f;
    // Exact zeros matter here, because applyToe finds the first rise by testing entries for
    // equality with entry 0.
    if (s <= 1e-22f) s = 0.0f;
    smooth[i] = s;
    sum += s;
  }
  if (!(sum > 0.0f)) return;
  float running = 0.0f;
  for (int i = 0; i < kEntries; ++i) {
    running += smooth[i];
    table[i] = running / sum;
  }
}

void applyToe(float* channelTable, const float* luminanceTable) {
  const auto firstRise = [](const float* t) {
    int i = 1;
    while (i < kEntries && t[i] == t[0]) ++i;
    return i;
  };
  const int j = firstRise(channelTable);
  const int i = firstRise(luminanceTable);
  // The start of the toe leans towards the channel's own rise: luminance 60 and channel 70 give 12
  // + 56 = 68. A table that never rises reports kEntries, hence the limit that follows.
  int k = static_cast<int>(0.2f * static_cast<float>(i) + 0.8f * static_cast<float>(j) + 0.5f);
  k = std::min(k, kEntries - 1);
  while (k > 0 && luminanceTable[k] > kToeCeiling) --k;
  std::fill(channelTable, channelTable + k + 1, 0.0f);
  const float o = luminanceTable[k];
  for (int n = k + 1; n < kEntries; ++n) {
    const float u = luminanceTable[n];
    // The factor grows from 0 at u = o to 1 at u = 3o, so the toe joins the luminance curve
    // without a step. With o = 0.05, u = 0.10 gives w = 0.5 and 0.75 * 0.10 = 0.075. When o is 0
    // no entry takes this branch, which avoids the division by 0.
    if (u < 3.0f * o) {
      const float w = (u - o) / (2.0f * o);
      channelTable[n] = u * (2.0f * w - w * w);
    } else {
      channelTable[n] = u;
    }
  }
}

// Tables and parameters are replaced together, since the caller may already have filled the tables
// when it falls back to this.
void setIdentityLocalColourTables(ColourImageInfo& image) {
  const float top = static_cast<float>(kEntries - 1);
  for (int c = 0; c < kChannels; ++c) {
    for (int i = 0; i < kEntries; ++i) image.localColourTables[c][i] = static_cast<float>(i) / top;
  }
  float* p = image.localColourParams;
  p[kLocalOffset] = 0.0f;
  p[kLocalScaleRed] = p[kLocalScaleGreen] = p[kLocalScaleBlue] = top;
  p[kLocalTableOffsetRed] = p[kLocalTableOffsetGreen] = p[kLocalTableOffsetBlue] = 0.0f;
}

bool buildLocalColourTables(const float* const planes[kChannels], int32_t width, int32_t height,
                            ColourImageInfo& image) {
  const size_t count = width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
  float m = std::numeric_limits<float>::max();
  float top = std::numeric_limits<float>::lowest();
  for (int c = 0; c < kChannels; ++c) {
    for (size_t i = 0; i < count; ++i) {
      m = std::min(m, planes[c][i]);
      top = std::max(top, planes[c][i]);
    }
  }
  // Planes of one single value (or holding NaN) have no scale to build on.
  if (count == 0 || !(top > m) || !std::isfinite(top - m)) {
    setIdentityLocalColourTables(image);
    return false;
  }
  // The common range fills only bins 0 to 511, leaving headroom for slopes up to 1.25 and the
  // shift.
  const float s = 511.0f / (top - m);
  float (*tables)[kEntries] = image.localColourTables;
  for (int c = 0; c < kChannels; ++c) buildCdf1024(planes[c], tables[c], width, height, m, s);

  // These point at the live tables, so the points must be measured before AlignToGreen rewrites
  // them.
  const float* const cdfs[kChannels] = {tables[0], tables[1], tables[2]};
  const ShadowHighlightPoints points =
      measureShadowHighlight(planes, width, height, m, cdfs, kEntries, s);
  if (!points.valid) {
    setIdentityLocalColourTables(image);
    return false;
  }
  const double greenSpan = points.highlight[1] - points.shadow[1];
  const double kRed = LimitedSlope(greenSpan, points.highlight[0] - points.shadow[0]);
  const double kBlue = LimitedSlope(greenSpan, points.highlight[2] - points.shadow[2]);

  AlignToGreen(tables[0], points.shadow[0], kRed, points.shadow[1]);
  AlignToGreen(tables[2], points.shadow[2], kBlue, points.shadow[1]);
  for (int c = 0; c < kChannels; ++c) shiftTableUp(tables[c], kToeShift);

  float* p = image.localColourParams;
  p[kLocalOffset] = m;
  p[kLocalScaleRed] = static_cast<float>(s * kRed);
  p[kLocalScaleGreen] = s;
  p[kLocalScaleBlue] = static_cast<float>(s * kBlue);
  // Same mapping as AlignToGreen plus the shift. With red shadow 100, slope 1.25 and green shadow
  // 120 the offset is 120 - 125 + 64 = 59, so red bin 100 reads entry 125 + 59 = 184, the green
  // shadow's entry after the shift.
  p[kLocalTableOffsetRed] = static_cast<float>(points.shadow[1] - points.shadow[0] * kRed + kToeShift);
  p[kLocalTableOffsetGreen] = static_cast<float>(kToeShift);
  p[kLocalTableOffsetBlue] =
      static_cast<float>(points.shadow[1] - points.shadow[2] * kBlue + kToeShift);

  float luminance[kEntries];
  // Mixing needs the aligned tables, and must precede applyToe, which overwrites them.
  mixLuminanceTable(luminance, tables[0], tables[1], tables[2]);
  equalizeLimited(luminance);
  for (int c = 0; c < kChannels; ++c) applyToe(tables[c], luminance);
  return true;
}

}  // namespace morv::colour
