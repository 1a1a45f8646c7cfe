/*
 * Derives one frame's per-channel curve parameters (ChannelToneParams) from a colour negative by
 * relating R and B to G on a log10 scale. BuildToneStatistics fits a line per channel that carries
 * R and B onto the G scale, then gathers histograms of the near-grey pixels on it.
 * EstimateToneShifts reduces their logarithmic form to a centre per channel, and DeriveToneParams
 * turns it all into highlight references, channel offsets and curve kinds. The three calls run in
 * that order, since each reads what the ones before left in the shared ToneWork.
 * ScoreHighEndOverlap works apart from them, on histograms alone.
 */
#include "ExtendedToneAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "PlaneSamples.h"

namespace tvx::analysis {
namespace {

using tone_detail::ForEachGainedPixel;

const double kW = std::log10(255.0);  // log10 of the full 8-bit scale

// The model's log level of a channel at G level k.
double ModelLog(int c, double logG) { return kW - kLayerSlope[c] * (kW - logG) / kLayerSlope[1]; }

// A weight rising from 0 at lo to 1 at hi.
double Ramp(double d, double lo, double hi) {
  if (d < lo) return 0.0;
  // Testing hi <= lo here keeps the division below from ever seeing a zero or negative width.
  if (d > hi || hi <= lo) return 1.0;
  return (d - lo) / (hi - lo);
}

// 10^((1 − w) log10 value + w target), without log10 0 where a weight of 0
// or 1 makes one side irrelevant.
double BlendLog(double value, double target, double w) {
  if (w >= 1.0) return std::pow(10.0, target);
  // A value of 0 has no logarithm: it stays as it is at weight 0 and gives 0 at a partial weight.
  if (value <= 0) return w <= 0.0 ? value : 0.0;
  return std::pow(10.0, (1 - w) * std::log10(value) + w * target);
}

// The clamp comes before the cast because converting a double outside the integer's range is
// undefined.
uint16_t Level16(double v) { return uint16_t(std::clamp(v, 0.0, 65535.0)); }
int16_t Offset16(double v) { return int16_t(std::clamp(v, -32768.0, 32767.0)); }

// Rounded to the nearest integer, halves away from zero.
double RoundAway(double v) { return std::round(v); }

// A level read back through a channel's film-base line: the level whose
// mapped log value is x.
double ThroughLine(const ToneWork& w, int c, double x) {
  // Inverts x = lineSlope × log10(level) + lineOffset. The near-grey histograms hold R and B on
  // the G scale, so whatever is read from them has to pass through here to become a raw R or B
  // level again.
  return std::pow(10.0, (x - w.lineOffset[c]) / w.lineSlope[c]);
}

// log10 of a level raised so that it lies on both lines' defined range.
double RaisedLog(const ToneWork& w, double level) {
  // Level 0 gets a log far below any real one, so the line limits that follow decide the result.
  // At x = −offset / slope a line maps to log value 0, which is level 1.
  double x = level > 0 ? std::log10(level) : -1e9;
  x = std::max(x, -w.lineOffset[0] / w.lineSlope[0]);
  x = std::max(x, -w.lineOffset[2] / w.lineSlope[2]);
  return x;
}

bool InRange(double x, double y, double lo, double hi) {
  return x > lo && x < hi && y > lo && y < hi;
}

}  // namespace

bool FilmBaseIsDefault(const uint16_t filmBase[3]) {
  return filmBase[0] == kDefaultFilmBase[0] && filmBase[1] == kDefaultFilmBase[1] &&
         filmBase[2] == kDefaultFilmBase[2];
}

// Only the low 16 bits of levelsValid count. The comparisons are strict: three bases of 45000 pass
// by the last test, while 51200, 44800, 44800 passes neither of the two level tests.
bool FilmBaseIsTrusted(const uint16_t filmBase[3], uint32_t levelsValid) {
  const bool anyAbove = filmBase[0] > 51200 || filmBase[1] > 51200 || filmBase[2] > 51200;
  const bool allAbove = filmBase[0] > 44800 && filmBase[1] > 44800 && filmBase[2] > 44800;
  return (FilmBaseIsDefault(filmBase) && (levelsValid & 0xFFFF) != 0) || anyAbove || allAbove;
}

double ScoreHighEndOverlap(const CentreHistograms& hs) {
  // A channel with more than a thirtieth of its pixels at 255 ends the scoring. Both ratios summed
  // at the end are at most 1, so a measured score lies in 0 .. 2 and can be confused with neither
  // −999 nor 5.
  for (int c = 0; c < 3; ++c)
    if (hs.histogram[c][255] > hs.total[c] / 30) return -999.0;
  constexpr int kPad = 128;
  // Histogram values read from the top (index 0 = level 255), padded.
  int64_t seg[3][kLevels + 2 * kPad];
  int s[3], e[3];
  int64_t sums[3];
  for (int c = 0; c < 3; ++c) {
    const uint32_t* h = hs.histogram[c];
    int top = 0;
    while (top < kLevels && h[255 - top] == 0) ++top;
    s[c] = std::min(top, 255);
    // Each segment runs from the brightest occupied level down to where the count from the top
    // reaches 0.05 % of the channel.
    const uint32_t mark = uint32_t(0.0005 * hs.total[c]);
    int i = std::min(s[c] + 1, 255);
    while (i < 255 && hs.fromTop[c][i] < mark) ++i;
    e[c] = i;
    std::memset(seg[c], 0, sizeof seg[c]);
    // The G segment includes its end level, those of R and B stop one short of it.
    const int last = c == 1 ? e[c] : e[c] - 1;
    int64_t sum = 0;
    for (int j = s[c]; j <= last; ++j) sum += seg[c][j + kPad] = h[255 - j];
    sums[c] = sum;
  }
  // Lines the start of channel x's segment up with G's, slides it up to 64 levels either way and
  // keeps the largest shared area. The zero padding lets a shifted index run past the histogram
  // without a separate test for each side.
  auto bestOverlap = [&](int x) {
    int64_t best = 0;
    for (int k = -64; k <= 64; ++k) {
      int64_t o = 0;
      for (int j = s[1]; j <= e[1]; ++j) {
        const int at = j - s[1] + s[x] + k;
        if (at < -kPad || at >= kLevels + kPad) break;
        o += std::min(seg[1][j + kPad], seg[x][at + kPad]);
      }
      best = std::max(best, o);
    }
    return double(best);
  };
  const int64_t minR = std::min(sums[1], sums[0]), minB = std::min(sums[1], sums[2]);
  // A channel without counts gives an empty segment, which would otherwise be a division by zero
  // below.
  if (minR == 0 || minB == 0) return 5.0;
  return bestOverlap(0) / double(minR) + bestOverlap(2) / double(minB);
}

// Blends from the tight windows at t = 0 to the wide ones at t = 1. Window A, for example, opens
// from 0.331 .. 0.335 to 0.281 .. 0.385. A neutral pixel has chromaticity 1/3 and lies inside each
// window at both ends of the blend.
void BuildGreyWindows(GreyWindows* g, double t) {
  const double u = 1 - t;
  g->aLow = 0.281 * t + 0.331 * u;
  g->aHigh = 0.385 * t + 0.335 * u;
  g->bLow = 0.278 * t + 0.298 * u;
  g->bHigh = 0.388 * t + 0.368 * u;
  g->brightLow = 0.263 * t + 0.283 * u;
  g->brightHigh = 0.403 * t + 0.383 * u;
  g->offsetA = 0;
  g->offsetB = 20;
}

int BuildToneStatistics(ToneWork* w, const AnalysisFrame& frame,
                        const FrameAnalysisResult& result, int32_t modelCode,
                        const uint16_t filmBase[3], const uint16_t channelMeans[3],
                        uint32_t levelsValid) {
  (void)modelCode;  // the extended windows do not depend on the model
  tone_detail::FrameLayout l;
  if (!tone_detail::PlanLayout(frame, &l)) return -1;
  // Clearing the whole record also gives FoldLogHistogram the zeroed bins it relies on. A failed
  // layout returns before this and leaves the record untouched.
  std::memset(w, 0, sizeof *w);
  tone_detail::FirstPass(w, frame, l, result, true);

  // Key levels of the strict-grey pixels.
  int key[3];
  // The key is the first level at which more than 1 % of the strict-grey pixels have been counted.
  // Level 0 becomes 1 so that its logarithm exists, and with no strict-grey pixels the key stays
  // 1.
  for (int c = 0; c < 3; ++c) {
    const uint32_t mark = uint32_t(0.01 * w->strictGreyPixels);
    uint32_t cum = 0;
    key[c] = 1;
    for (int i = 0; i < kLevels; ++i) {
      cum += w->channel[c].strictGrey[i];
      if (cum > mark) {
        key[c] = i == 0 ? 1 : i;
        break;
      }
    }
  }
  const double logKG = std::log10(double(key[1]));

  // How far the measured R and B keys may stray from the model before the
  // model takes over.
  double lo, hi;
  const double gGain = result.gain[1];
  if (FilmBaseIsTrusted(filmBase, levelsValid)) {
    lo = 1, hi = 2;
  } else if (filmBase[1] != 0 && 65535.0 / filmBase[1] == gGain) {
    lo = 0.8, hi = 1.6;
  } else if (key[1] < 20) {
    lo = 1, hi = 2;
  } else if (key[1] > 40) {
    lo = 0.3, hi = 0.8;
  } else {
    // Slides between the two cases above, so the limits do not jump at 20 or 40. A G key of 30
    // gives a = 0.5, lo = 0.65 and hi = 1.4.
    const double a = (key[1] - 20) * 0.05;
    lo = 0.3 * a + (1 - a);
    hi = 0.8 * a + 2 * (1 - a);
  }
  // Both are gains that would lift a level to 65535; a level of 0 gives 0 in place of a division
  // by zero.
  const double gMean = channelMeans[1] ? 65535.0 / channelMeans[1] : 0.0;
  const double gBase = filmBase[1] ? 65535.0 / filmBase[1] : 0.0;
  const double delta = gMean - gBase;
  if (delta < 0.5 || gGain > 5) {
    lo = 3, hi = 4;
  } else if (gGain >= 3) {
    // Between gains 3 and 5 the limits slide toward 3 and 4, the pair used above 5. At a gain of
    // 4, limits of 0.3 and 0.8 become 1.65 and 2.4.
    const double f = (gGain - 3) / 2;
    lo += (3 - lo) * f;
    hi += (4 - hi) * f;
  }

  w->logLevel[1] = logKG;
  w->lineSlope[1] = 1.0;
  w->lineOffset[1] = 0.0;
  for (int c : {0, 2}) {
    const double model = ModelLog(c, logKG);
    // The distance compares channel-to-G ratios. With keys of 30 for G and 40 for R the model
    // ratio is 1.37 and the measured one 1.33, so d is about 0.04, below the lower limits chosen
    // above, and the measured key stays.
    const double d = std::fabs(std::pow(10.0, model - logKG) - double(key[c]) / key[1]);
    const double wt = Ramp(d, lo, hi);
    w->logLevel[c] = wt * model + (1 - wt) * std::log10(double(key[c]));
    const double denominator = kW - w->logLevel[c];
    // The line is fixed by two points: the channel's key maps to G's key, and 255 maps to 255.
    // Keys of 30 for G and 40 for R give a slope of about 1.155 and an offset of about −0.374.
    const double k = denominator != 0 ? (kW - logKG) / denominator : 1.0;
    w->lineSlope[c] = k;
    w->lineOffset[c] = kW * (1 - k);
  }
  // R and B mapped onto the G scale, once per level.
  uint8_t map[3][kLevels];
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < kLevels; ++v) {
      if (c == 1) {
        map[c][v] = uint8_t(v);
        continue;
      }
      // Level 0 has no logarithm and takes log value 0, so it maps to 1. The clamp keeps every
      // entry within 1 .. 255.
      const double x = v == 0 ? 0.0
                              : std::clamp(w->lineSlope[c] * std::log10(double(v)) + w->lineOffset[c],
                                           0.0, kW);
      map[c][v] = uint8_t(std::min(255.0, std::trunc(std::pow(10.0, x) + 0.5)));
    }

  // At a G gain of 7.5 with delta at 1 or more, t is 0.5 and the windows lie halfway between tight
  // and wide; lambda is then 0.075.
  const double t = delta < 1 || gGain > 10 ? 1.0 : gGain >= 5 ? (gGain - 5) * 0.2 : 0.0;
  GreyWindows win;
  BuildGreyWindows(&win, t);
  const double lambda = 0.1 * t + 0.05 * (1 - t);
  const int32_t upperG = (w->channel[1].mean + 255) / 2;
  const int32_t lowG = w->channel[1].low1;

  uint32_t nearGrey = 0;
  ForEachGainedPixel(frame, l, result.gain, true, [&](uint32_t, uint32_t, const int32_t* gained) {
    // R and B onto the G density scale.
    const int32_t v[3] = {map[0][gained[0]], gained[1], map[2][gained[2]]};
    if (v[0] < 5 || v[0] > 254 || v[1] < 5 || v[1] > 254 || v[2] < 5 || v[2] > 254) return;
    if (v[1] > upperG) return;
    // Chromaticities are shares of the distance from 255. The test for levels above 254 has made
    // each distance at least 1, so the sum is at least 3 and cannot divide by zero.
    const double sum = 765.0 - v[0] - v[1] - v[2];
    const double cx = (255 - v[0]) / sum, cy = (255 - v[1]) / sum, cb = (255 - v[2]) / sum;
    bool inside;
    // Dark pixels near G's low point must also have all three shares within lambda of each other;
    // brighter ones only need to fall in the wider bright window.
    if (v[1] < 81 && v[1] < lowG + win.offsetB) {
      const bool a = v[1] < lowG + win.offsetA;
      inside = (a ? InRange(cx, cy, win.aLow, win.aHigh) : InRange(cx, cy, win.bLow, win.bHigh)) &&
               std::fabs(cx - cb) < lambda && std::fabs(cx - cy) < lambda &&
               std::fabs(cy - cb) < lambda;
    } else {
      inside = InRange(cx, cy, win.brightLow, win.brightHigh);
    }
    if (!inside) return;
    ++nearGrey;
    // R and B are counted at their mapped levels, not at the raw ones.
    for (int c = 0; c < 3; ++c) ++w->channel[c].nearGrey[v[c]];
  });
  w->nearGreyPixels = nearGrey;
  tone_detail::NearGreyPoints(w);

  for (auto& s : w->channel) FoldLogHistogram(s.nearGrey, s.logNearGrey);
  return 0;
}

void FoldLogHistogram(const uint32_t levels[kLevels], uint32_t logBins[kLevels]) {
  // The last level that lands in a bin wins, and gaps of up to two bins are
  // filled in.
  uint32_t* lg = logBins;
  // Levels 100 and 101 both land in bin 200, and 101 stays. Level 255 reaches bin 241, inside the
  // array.
  for (int i = 0; i < kLevels; ++i)
    lg[i == 0 ? 0 : int(std::trunc(100 * std::log10(double(i)) + 0.5))] = levels[i];
  // The bound of 252 keeps j + 3 within the bins. A gap of two fills in two steps: 30, 0, 0, 60
  // first gets 40, then the next pass takes the mean of 40 and 60 for 50.
  for (int j = 1; j <= 252; ++j) {
    if (lg[j + 1] != 0 || lg[j] == 0) continue;
    if (lg[j + 2] != 0)
      lg[j + 1] = (lg[j] + lg[j + 2]) / 2;
    else if (lg[j + 3] != 0)
      lg[j + 1] = uint32_t(std::trunc(lg[j] + (double(lg[j + 3]) - lg[j]) / 3));
  }
}

void EstimateToneShifts(ToneWork* w) {
  for (int c = 0; c < 3; ++c) {
    const uint32_t* h = w->channel[c].logNearGrey;
    uint64_t total = 0;
    for (int i = 0; i < kLevels; ++i) total += h[i];
    const uint64_t t01 = uint64_t(0.01 * total), t99 = uint64_t(0.99 * total);
    int lo = 0, hi = 255;
    bool anyHi = false;
    uint64_t cum = 0;
    for (int i = 0; i < kLevels; ++i) {
      cum += h[i];
      if (cum < t01) lo = i;
      if (cum >= t01 && cum < t99) hi = i, anyHi = true;
    }
    // If one bin carries the count from below 1 % to 99 % or more, no bin falls between the points
    // and the range stays open to 255. With 1000 counts all in bin 160, lo is 159 and the centre
    // is 160.
    if (!anyHi) hi = 255;
    uint64_t weighted = 0, count = 0;
    for (int i = lo; i < hi; ++i) {
      weighted += uint64_t(i) * h[i];
      count += h[i];
    }
    // 100 × log10 of the centre level, so 160 stands for about level 40. An empty histogram gives
    // 0, which reads back as level 1.
    w->logCentre[c] = int16_t(count ? weighted / count : 0);
  }
}

namespace {

// The highlight references of R and B moved toward a target on a log scale.
void CorrectHighlights(ChannelToneParams tone[3], double hG, const double target[3],
                       const double lo[3], const double hi[3]) {
  for (int c : {0, 2}) {
    const double h = tone[c].highlightReference;
    // The gap is between channel-to-G ratios, so hG must be above 0. With hG = 40 and an R
    // reference of 90, 2.25 stands against a model ratio of 1.31; with limits of 0.3 and 0.8 the
    // weight is 1 and the reference becomes 53.
    const double d = std::fabs(std::pow(10.0, target[c] - std::log10(hG)) - h / hG);
    const double wt = Ramp(d, lo[c], hi[c]);
    tone[c].highlightReference = Level16(std::trunc(BlendLog(h, target[c], wt) + 0.5));
  }
}

// A threshold pair chosen by the base offset D: the first below 0.1, the
// second above 0.3, a linear mix between.
void MixByD(double D, double lo1, double hi1, double lo2, double hi2, double* lo, double* hi) {
  if (D < 0.1) {
    *lo = lo1, *hi = hi1;
  } else if (D > 0.3) {
    *lo = lo2, *hi = hi2;
  } else {
    // D = 0.2 gives m = 0.5, so the pairs 0.3, 0.8 and 2, 3 mix to 1.15 and 1.9.
    const double m = (D - 0.1) * 5;
    *lo = (1 - m) * lo1 + m * lo2;
    *hi = (1 - m) * hi1 + m * hi2;
  }
}

}  // namespace

void DeriveToneParams(ToneWork* w, ChannelToneParams tone[3], const AnalysisFrame& frame,
                      uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                      const FrameAnalysisResult& result, const uint16_t filmBase[3], double D,
                      const uint16_t channelMeans[3], uint32_t levelsValid) {
  (void)channelMeans;
  const ChannelToneStatistics* s = w->channel;
  const double rho = w->counted ? double(w->nearGreyPixels) / w->counted : 0.0;
  for (int c = 0; c < 3; ++c) tone[c].strength = 1.0;

  // The G highlight reference, compressed above 40.
  const double a = 0.2 * (s[1].low5 - s[1].low1);
  // A mean of the two low points that leans toward low1 as they spread. Points of 30 and 40 give a
  // = 2 and a result of 33. The raw value is kept because the final checks test it uncompressed.
  int hGRaw = int(std::trunc((a * s[1].low1 + s[1].low5) / (a + 1)));
  if (hGRaw == 0) hGRaw = 1;
  // A raw value of 60 becomes 50. The floor of 1 that follows keeps the logarithms and ratios
  // taken from hG defined.
  int hG = hGRaw >= 40 ? 40 + int(std::trunc(22.0 / 43.0 * (hGRaw - 40))) : hGRaw;
  if (hG < 1) hG = 1;

  // R and B highlight references: where the near-grey R and B pixels reach
  // as many pixels as G holds up to its highlight.
  const uint32_t N = w->nearGreyPixels;
  const uint32_t m = s[1].nearGreyCumulative[std::min(hG, 255)];
  const double q = N ? double(m) / N : 0.0;
  const double gGain = result.gain[1];
  // The share of near-grey pixels that G must hold up to its highlight for the counts to be used
  // directly. It grows with the gain: a gain of 20 asks for 0.0255.
  const double tau = gGain < 10 ? 0.001 : gGain > 30 ? 0.05 : 0.001 + (gGain - 10) * 0.00245;
  auto firstExceeding = [&](int c, double mark) {
    for (int i = 1; i <= 254; ++i)
      if (s[c].nearGreyCumulative[i] > mark) return i;
    return 1;
  };
  double X[3];
  X[1] = std::log10(double(hG));
  if (q >= tau) {
    X[0] = std::log10(double(firstExceeding(0, m)));
    X[2] = std::log10(double(firstExceeding(2, m)));
  } else {
    // Too few pixels lie up to G's highlight. The channels are compared at the share tau instead,
    // and only their log distance from G is carried over to G's highlight.
    const double mark = tau * N;
    const double lg = std::log10(double(firstExceeding(1, mark)));
    X[0] = X[1] + std::log10(double(firstExceeding(0, mark))) - lg;
    X[2] = X[1] + std::log10(double(firstExceeding(2, mark))) - lg;
  }
  // Below its line offset a channel would read back as a level under 1. All three logs rise by the
  // same amount, which keeps their ratios, and the second raise cannot undo the first.
  if (X[0] < w->lineOffset[0]) {
    const double up = w->lineOffset[0] - X[0];
    for (double& v : X) v += up;
  }
  if (X[2] < w->lineOffset[2]) {
    const double up = w->lineOffset[2] - X[2];
    for (double& v : X) v += up;
  }
  tone[1].highlightReference = uint16_t(hG);
  tone[0].highlightReference = Level16(std::trunc(ThroughLine(*w, 0, X[0]) + 0.5));
  tone[2].highlightReference = Level16(std::trunc(ThroughLine(*w, 2, X[2]) + 0.5));

  // For a part of the frame, only the strengths and highlight references set so far go into the
  // region's own derivation; nothing after this block runs.
  if (!IsWholeFrame(frame, x, y, width, height)) {
    tone_detail::RegionToneParams(tone, frame, result, x, y, width, height);
    return;
  }

  tone_detail::SetWholeFrameGrey(*w, tone, true);

  // Channel offsets: the near-grey centres read back through the lines, then
  // drawn toward the density model at the grey reference.
  const double gCentre = std::pow(10.0, w->logCentre[1] / 100.0);
  double off[3] = {RoundAway(ThroughLine(*w, 0, w->logCentre[0] / 100.0) - gCentre), 0.0,
                   RoundAway(ThroughLine(*w, 2, w->logCentre[2] / 100.0) - gCentre)};
  const double gr = std::max<double>(tone[1].greyReference, 1);
  const double dGr = (kW - std::log10(gr)) / kLayerSlope[1];
  // Distances here are in log10 units: up to 0.1, a factor of about 1.26, the measured offset
  // stays, and from 0.4, a factor of about 2.5, the model replaces it.
  auto offsetWeight = [](double d) { return d < 0.1 ? 0.0 : d > 0.4 ? 1.0 : (d - 0.1) * 3.333333333333333; };
  for (int c : {0, 2}) {
    const double model = kW - kLayerSlope[c] * dGr;
    if (gr + off[c] > 0) {
      const double have = std::log10(gr + off[c]);
      const double wt = offsetWeight(std::fabs(model - have));
      off[c] = RoundAway(std::pow(10.0, (1 - wt) * have + wt * model) - gr);
    }
  }
  // The second pull starts from the offsets the first one left and draws them toward the film-base
  // lines. An offset that would put a level at or below 0 is skipped, as it has no logarithm.
  const double xLine = RaisedLog(*w, gr);
  for (int c : {0, 2}) {
    const double e = std::trunc(ThroughLine(*w, c, xLine) - std::pow(10.0, xLine));
    if (gr + off[c] > 0 && gr + e > 0) {
      const double have = std::log10(gr + off[c]), want = std::log10(gr + e);
      const double wt = offsetWeight(std::fabs(want - have));
      off[c] = RoundAway(std::pow(10.0, (1 - wt) * have + wt * want) - gr);
    }
  }
  tone[0].channelOffset = Offset16(off[0]);
  tone[1].channelOffset = 0;
  tone[2].channelOffset = Offset16(off[2]);

  // Highlight corrections toward the model at G's highlight, twice.
  const bool trusted = FilmBaseIsTrusted(filmBase, levelsValid);
  const bool loose = trusted || (levelsValid & 0xFFFF) == 0;
  {
    const double hd = hG;
    const double logH = std::log10(hd);
    const double target[3] = {ModelLog(0, logH), logH, ModelLog(2, logH)};
    double lo, hi;
    // Both limits grow with D, so a larger base offset lets the references stray further from the
    // model before they are corrected.
    MixByD(D, loose ? 2 : 0.3, loose ? 3 : 0.8, loose ? 3 : 2, loose ? 6 : 3, &lo, &hi);
    const double los[3] = {lo, lo, lo}, his[3] = {hi, hi, hi};
    CorrectHighlights(tone, hd, target, los, his);
  }
  {
    const double hd = hG;
    // This pass works on the references already corrected above, now with the film-base lines as
    // the target. When a line limit raises xh, it differs from the log of hG.
    const double xh = RaisedLog(*w, hd);
    const double target[3] = {(xh - w->lineOffset[0]) / w->lineSlope[0], xh,
                              (xh - w->lineOffset[2]) / w->lineSlope[2]};
    double lo, hi;
    if (FilmBaseIsDefault(filmBase) || filmBase[0] > 51200 || filmBase[1] > 51200 ||
        filmBase[2] > 51200 || (filmBase[0] > 44800 && filmBase[1] > 44800 && filmBase[2] > 44800)) {
      lo = D < 0.1 ? 2 : 3;
      hi = D < 0.1 ? 3 : 6;
    } else {
      MixByD(D, 0.2, 1.0, 0.8, 1.6, &lo, &hi);
    }
    // The distance is measured from the raised G log level.
    for (int c : {0, 2}) {
      const double h = tone[c].highlightReference;
      const double d = std::fabs(std::pow(10.0, target[c] - xh) - h / hd);
      const double wt = Ramp(d, lo, hi);
      tone[c].highlightReference = Level16(std::trunc(BlendLog(h, target[c], wt) + 0.5));
    }
  }

  // G's reference decides for all three, so they take the same floor together.
  if (tone[1].greyReference < 30)
    for (int c = 0; c < 3; ++c) tone[c].greyReference = 30;

  if (rho < 0.05) {
    // With few near-grey pixels the grey reference moves toward a substitute level. A share of
    // 0.02 gives t = 0.6, and with no near-grey pixels the substitute is used alone.
    const double t = (0.05 - rho) / 0.05;
    const int v = tone_detail::FewNearGreyLevel(*w);
    for (int c = 0; c < 3; ++c) {
      tone[c].curveKind = kCurveOwnRatio;
      tone[c].whiteLimit = 255;
      tone[c].greyTarget = 70;
      tone[c].greyReference = Level16(std::trunc(tone[c].greyReference * (1 - t) + v * t));
    }
    // The first G level with more than 0.1 % of the counted pixels at or below it replaces all
    // three highlight references. If no level qualifies, the earlier ones stay.
    for (int l = 1; l <= 254; ++l)
      if (s[1].fromBottom[l] > 0.001 * w->counted) {
        for (int c = 0; c < 3; ++c) tone[c].highlightReference = uint16_t(l);
        break;
      }
    int h = tone[1].highlightReference;
    // Stronger compression than in the normal case: 80 becomes 45.
    if (h >= 40) h = 40 + int(std::trunc(6.0 / 43.0 * (h - 40)));
    tone[1].highlightReference = uint16_t(std::max(h, 1));
    const double hd = tone[1].highlightReference;
    const double xh = RaisedLog(*w, hd);
    for (int c : {0, 2})
      tone[c].highlightReference = Level16(std::trunc(ThroughLine(*w, c, xh) + 0.5));
    const double logH = std::log10(hd);
    const double dG = (kW - logH) / kLayerSlope[1];
    const double mG = kW - kLayerSlope[1] * dG;
    for (int c : {0, 2}) {
      const double mc = kW - kLayerSlope[c] * dG;
      const double hc = tone[c].highlightReference;
      const double d = std::fabs(std::pow(10.0, mc - mG) - hc / hd);
      const double wt = d < 0.3 ? 0.0 : d > 0.8 ? 1.0 : (d - 0.3) * 2;
      tone[c].highlightReference = Level16(std::trunc(BlendLog(hc, mc, wt) + 0.5));
    }
    if (tone[1].greyReference < 30)
      for (int c = 0; c < 3; ++c) tone[c].greyReference = 30;

    const double g = std::max<double>(tone[1].greyReference, 1);
    const double xg = RaisedLog(*w, g);
    // Weight of the offsets measured above against those read from the lines: 0 up to a share of
    // 0.02, 0.5 at 0.035 and close to 1 near 0.05.
    const double wr = rho <= 0.02 ? 0.0 : (rho - 0.02) / 0.03;
    double o[3];
    for (int c : {0, 2}) {
      const double e = std::trunc(ThroughLine(*w, c, xg) - std::pow(10.0, xg));
      o[c] = std::trunc((1 - wr) * e + wr * tone[c].channelOffset);
    }
    const double dGg = (kW - std::log10(g)) / kLayerSlope[1];
    const double mGg = kW - kLayerSlope[1] * dGg;
    // If either channel would fall below 0, both offsets come from the density model alone. A sum
    // of exactly 0 is left to BlendLog, which handles it.
    if (g + o[0] >= 0 && g + o[2] >= 0) {
      for (int c : {0, 2}) {
        const double mc = kW - kLayerSlope[c] * dGg;
        const double d = std::fabs(std::pow(10.0, mc - mGg) - (g + o[c]) / g);
        const double wt = d < 0.4 ? 0.0 : d > 0.8 ? 1.0 : (d - 0.4) * 2.5;
        o[c] = std::trunc(BlendLog(g + o[c], mc, wt) - g);
      }
    } else {
      for (int c : {0, 2}) o[c] = std::trunc(std::pow(10.0, kW - kLayerSlope[c] * dGg) - g);
    }
    tone[0].channelOffset = Offset16(o[0]);
    tone[2].channelOffset = Offset16(o[2]);
  }

  // Final checks.
  if (tone[0].curveKind == kCurveOwnRatio &&
      (tone[0].highlightReference == 0 || tone[1].highlightReference == 0 ||
       tone[2].highlightReference == 0))
    for (int c = 0; c < 3; ++c) tone[c].curveKind = kCurveCorrectedGreenWhite;
  // Comes after the zero-reference check, so this kind wins when both conditions hold.
  if (hGRaw > 70 && std::fabs(hGRaw - gCentre) < 15)
    for (int c = 0; c < 3; ++c) tone[c].curveKind = kCurveGreenRatio;
  // The limit holds for whole frames on both paths, whichever of them set the offsets last.
  tone[0].channelOffset = int16_t(std::clamp<int>(tone[0].channelOffset, -30, 30));
  tone[2].channelOffset = int16_t(std::clamp<int>(tone[2].channelOffset, -30, 30));
}

}  // namespace tvx::analysis
