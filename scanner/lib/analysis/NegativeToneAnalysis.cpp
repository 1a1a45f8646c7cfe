/*
 * Turns the raw planes of a colour negative into histograms, match scores and per-channel tone
 * parameters. BuildCentreHistograms fills cumulative counts, and the two scores compare R and B
 * with G at opposite ends of them. The tone path passes a caller-owned ToneWork along:
 * BuildToneHistograms clears it and fills the statistics, EstimateChannelShifts adds the shifts
 * from the near-grey histograms, and DeriveChannelToneParams blends both into the tone parameters.
 * They must run in that order. The clearing also zeroes sigma, which scales the strength, so the
 * caller has to set it after BuildToneHistograms and before DeriveChannelToneParams.
 */
#include "NegativeToneAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "PlaneSamples.h"

namespace tvx::analysis {
namespace {

using tone_detail::ForEachGainedPixel;
using tone_detail::GainedLevel;

constexpr int kPad = 128;  // empty levels on each side of a correlation buffer
constexpr int kPadded = kLevels + 2 * kPad;

// A 16-bit sample keeps its high byte, so 65535 becomes 255 and the result indexes a histogram of
// kLevels bins without a further check.
int32_t Level8(uint32_t sample, bool eightBit) {
  return int32_t(eightBit ? sample : sample >> 8);
}

// A segment of values laid into a padded buffer; everything else is 0.
struct Segment {
  int64_t v[kPadded];
  void Clear() { std::memset(v, 0, sizeof v); }
  // Unchecked access: the index must lie in -128..383. Read is the checked form for shifted
  // positions.
  int64_t& at(int i) { return v[i + kPad]; }
  // The value at index i, or false when i lies outside the buffer.
  bool Read(int i, int64_t* out) const {
    if (i < -kPad || i >= kLevels + kPad) return false;
    *out = v[i + kPad];
    return true;
  }
};

// Σ over G's segment [gFirst, gLast] of G[j] × X[j − gAlign + xAlign + k],
// stopping at the first index outside the buffer.
int64_t ProductSum(const Segment& g, int gFirst, int gLast, int gAlign, const Segment& x,
                   int xAlign, int k) {
  int64_t sum = 0;
  for (int j = gFirst; j <= gLast; ++j) {
    int64_t xv;
    // Leaving the loop, not skipping the index, means that a segment whose first shifted index is
    // below the buffer contributes 0 for this k.
    if (!x.Read(j - gAlign + xAlign + k, &xv)) break;
    int64_t gv = 0;
    if (!g.Read(j, &gv)) break;
    sum += gv * xv;
  }
  return sum;
}

// The penalty for segments whose positions lie far apart.
double PositionPenalty(int d) {
  // The pieces meet without a jump: d = 20 gives 1.0, d = 45 gives 1 − 25 × 0.02 = 0.5 and d = 70
  // gives 0.
  if (d < 20) return 1.0;
  if (d <= 70) return 1.0 - (d - 20) * 0.02;
  return 0.0;
}

// Range (max − min) of the shifted product sums over -64..64.
double ProductRange(const Segment& g, int gFirst, int gLast, int gAlign, const Segment& x,
                    int xAlign) {
  int64_t lo = 0, hi = 0;
  for (int k = -64; k <= 64; ++k) {
    const int64_t s = ProductSum(g, gFirst, gLast, gAlign, x, xAlign, k);
    // The first shift seeds both extremes. Otherwise the initial 0 would count as a sum, and a
    // curve that stays well above 0 would get too large a range.
    if (k == -64 || s < lo) lo = s;
    if (k == -64 || s > hi) hi = s;
  }
  return double(hi - lo);
}

double RatioOfSmallerToLarger(double a, double b) {
  const double big = std::max(a, b);
  // Two zeros would divide by zero, so they count as no match. For non-negative inputs the result
  // lies in 0..1.
  return big == 0 ? 0.0 : std::min(a, b) / big;
}

bool InWindow(double x, double y, double xLow, double xHigh, double yLow, double yHigh,
              double sumHigh, double cornerY, double cornerSum) {
  // An open rectangle with two corners cut off: x + y < sumHigh trims the high one, the corner
  // test the low one. With the dark window from GetNearGreyWindows, (0.333, 0.333) passes since
  // its sum 0.666 lies between 0.64 and 0.68, while (0.28, 0.30) fails the corner test.
  return x > xLow && x < xHigh && y > yLow && y < yHigh && (y > cornerY || x + y > cornerSum) &&
         x + y < sumHigh;
}

void Cumulate(const uint32_t* h, uint32_t* up) {
  uint32_t sum = 0;
  // up never decreases and up[255] is the total; the percentile searches over these arrays depend
  // on both.
  for (int i = 0; i < kLevels; ++i) up[i] = sum += h[i];
}

// Integer mean of bins [first, last]; `empty` when they hold nothing.
int32_t BinMean(const uint32_t* h, int first, int last, int32_t empty) {
  // 64 bits are needed because level times count can pass 32 bits on large frames. A range with
  // first above last runs no iteration and yields `empty`.
  uint64_t weighted = 0, count = 0;
  for (int i = std::max(first, 0); i <= std::min(last, kLevels - 1); ++i) {
    weighted += uint64_t(i) * h[i];
    count += h[i];
  }
  return count ? int32_t(weighted / count) : empty;
}

}  // namespace

bool IsWholeFrame(const AnalysisFrame& frame, uint32_t x, uint32_t y, uint32_t width,
                  uint32_t height) {
  return x == 0 && y == 0 && width == frame.planes[0].width && height == frame.planes[0].height;
}

// ---------------------------------------------------------------------------
// Central histograms and the two scores
// ---------------------------------------------------------------------------

void BuildCentreHistograms(const AnalysisFrame& frame, double logAverage[3],
                           CentreHistograms* hs) {
  std::memset(hs, 0, sizeof *hs);
  const ImagePlane* p = frame.planes;
  const uint32_t w = p[0].width, h = p[0].height;
  // Truncated tenths: a width of 1005 gives a margin of 100, so columns 100..904 are scanned.
  const uint32_t mx = uint32_t(0.1 * w), my = uint32_t(0.1 * h);
  // The depth of plane 0 decides how samples of all three planes are loaded.
  const bool eightBit = p[0].bytesPerSample == 1;
  for (uint32_t y = my; y + my < h; ++y) {
    const uint8_t* row[3] = {SampleAddress(p[0], mx, y), SampleAddress(p[1], mx, y),
                             SampleAddress(p[2], mx, y)};
    for (uint32_t x = mx; x + mx < w; ++x) {
      int32_t v[3];
      for (int c = 0; c < 3; ++c) {
        v[c] = Level8(LoadSample(row[c], eightBit), eightBit);
        row[c] += p[c].pixelStep;
      }
      // Dense, dark pixels of an unbalanced colour are left out; the
      // differences are unsigned, so a negative one never lies in 0..14.
      const bool counted = v[0] > 30 || v[1] > 30 || uint32_t(v[0] - v[2]) <= 14 ||
                           uint32_t(v[1] - v[2]) <= 14;
      // For example (25, 24, 5) has differences 20 and 19 and is dropped, while (20, 10, 5) stays
      // because 10 − 5 = 5.
      if (!counted) continue;
      // A pixel enters all three histograms or none, so the three totals are equal.
      for (int c = 0; c < 3; ++c) ++hs->histogram[c][v[c]];
    }
  }
  for (int c = 0; c < 3; ++c) {
    Cumulate(hs->histogram[c], hs->fromBottom[c]);
    uint32_t sum = 0;
    for (int i = 0; i < kLevels; ++i) hs->fromTop[c][i] = sum += hs->histogram[c][255 - i];
    hs->total[c] = sum;
  }
  double level[3];
  for (int c = 0; c < 3; ++c) {
    uint64_t n = 0;
    double s = 0;
    // Levels 0 and 255 stay out of the average; 255 would need the logarithm of 0.
    for (int i = 1; i <= 254; ++i) {
      n += hs->histogram[c][i];
      s += hs->histogram[c][i] * std::log10(255.0 - i);
    }
    if (n == 0) {
      // One channel without usable levels sets all three averages to 80. The levels are gathered
      // in a local array first, so the output never mixes measured and default values.
      for (int k = 0; k < 3; ++k) logAverage[k] = 80.0;
      return;
    }
    // The geometric mean of the distance from 255, turned back into a level. Equal counts at 155
    // and 245 average the logs 2 and 1 to 1.5, which is 31.6 and gives level 223.4.
    level[c] = 255.0 - std::pow(10.0, s / double(n));
  }
  for (int c = 0; c < 3; ++c) logAverage[c] = level[c];
}

// Cuts the stretch from the 1 % point to about the median out of each cumulative curve and slides
// G's stretch over those of R and B. The score multiplies three factors in 0..1: how alike the two
// product ranges are, how alike the stretches' widths are, and how close their centres lie.
double ScoreLowEndMatch(const CentreHistograms& hs) {
  int lo[3], mid[3], centre[3];
  int64_t sums[3];
  Segment seg[3];
  for (int c = 0; c < 3; ++c) {
    const uint32_t t = hs.total[c];
    const uint32_t t01 = uint32_t(0.01 * t), t45 = uint32_t(0.45 * t), t50 = uint32_t(0.5 * t),
                   t55 = uint32_t(0.55 * t);
    int n01 = 0, n45 = 0, n50 = 0, reached = 0, i = 0;
    for (; i < kLevels; ++i) {
      const uint32_t cum = hs.fromBottom[c][i];
      if (cum >= t55) {
        reached = i;
        break;
      }
      // The cumulative count never falls, so each counter ends as the first level that reaches its
      // share.
      if (cum < t01) ++n01;
      if (cum < t45) ++n45;
      if (cum < t50) ++n50;
    }
    lo[c] = n01;
    // Averaging three crossings steadies the median: 45 % at level 60, 50 % at 63 and 55 % at 69
    // give (69 + 60 + 63) / 3 = 64. An empty histogram breaks off at level 0 and leaves everything
    // 0.
    mid[c] = (reached + n45 + n50) / 3;
    centre[c] = lo[c] + (mid[c] - lo[c]) / 2;
    // Segments of the cumulative counts, each closed by T / 2 at mid.
    Segment& s = seg[c];
    s.Clear();
    // G's segment also keeps the counts below its 1 % point. They enter sums[1] but not the
    // product sums, which start at lo[1].
    const int first = c == 1 ? 0 : lo[c];
    int64_t sum = 0;
    for (int j = first; j < mid[c]; ++j) sum += s.at(j) = hs.fromBottom[c][j];
    sum += s.at(mid[c]) = t / 2;
    sums[c] = sum;
  }
  // G's closing value at mid is left out of the products. When lo equals mid the range is empty,
  // both product ranges are 0 and the score is 0.
  const int gFirst = lo[1], gLast = mid[1] - 1;
  // Passing the centres as alignment makes k = 0 lay G's centre on the other channel's, so the 64
  // shifts each way are relative to that.
  double r1 = ProductRange(seg[1], gFirst, gLast, centre[1], seg[0], centre[0]);
  double r2 = ProductRange(seg[1], gFirst, gLast, centre[1], seg[2], centre[2]);
  const int d = std::max(std::abs(centre[2] - centre[1]), std::abs(centre[0] - centre[1]));
  const double p = PositionPenalty(d);
  const int spread[3] = {mid[0] - lo[0], mid[1] - lo[1], mid[2] - lo[2]};
  const int big = *std::max_element(spread, spread + 3);
  const double q = big == 0 ? 0.0 : double(*std::min_element(spread, spread + 3)) / big;
  if (sums[1] != 0) {
    // Weights each range by its channel's segment sum relative to G's; the test above prevents a
    // division by zero.
    r1 = r1 * double(sums[0]) / double(sums[1]);
    r2 = r2 * double(sums[2]) / double(sums[1]);
  }
  if (r1 == 0) return 0.0;
  return RatioOfSmallerToLarger(r1, r2) * q * p;
}

double ScoreHighEndMatch(const CentreHistograms& hs) {
  // A channel with more than a thirtieth of its pixels at level 255 gets no score. -999 cannot be
  // confused with a real result, since the other returns lie in 0..1.
  for (int c = 0; c < 3; ++c)
    if (hs.histogram[c][255] > hs.total[c] / 30) return -999.0;
  // Indices here count levels down from 255: a = 10 means level 245. The segment begins where 1 %
  // of the pixels is reached.
  int a[3], end[3];
  double sums[3];
  Segment seg[3];
  const uint32_t jump = uint32_t(0.05 * hs.total[1]);
  for (int c = 0; c < 3; ++c) {
    const uint32_t* top = hs.fromTop[c];
    const uint32_t t01 = uint32_t(0.01 * hs.total[c]);
    int n = 0;
    while (n < kLevels && top[n] < t01) ++n;
    a[c] = std::min(n, 255);
    int e = std::min(a[c] + 20, 255);
    // The step test reads both neighbours of e, so the two ends of the array are excluded first.
    if (e != 0 && e != 255) {
      const int64_t here = top[e];
      // When the cumulative count jumps by more than 5 % of G's total right at the end, the
      // segment is extended by 5. With a = 10 the end moves from 30 to 35.
      if (std::llabs(here - int64_t(top[e - 1])) > jump || std::llabs(here - int64_t(top[e + 1])) > jump)
        e = std::min(e + 5, 255);
    }
    end[c] = e;
    Segment& s = seg[c];
    s.Clear();
    double sum = 0;
    for (int j = a[c]; j <= e; ++j) sum += double(s.at(j) = top[j]);
    sums[c] = sum;
  }
  // Segments are aligned by their starts here, not by their centres as in ScoreLowEndMatch, and
  // G's last bin takes part.
  const double r1 = ProductRange(seg[1], a[1], end[1], a[1], seg[0], a[0]);
  const double r2 = ProductRange(seg[1], a[1], end[1], a[1], seg[2], a[2]);
  const int d = std::max(std::abs(a[2] - a[1]), std::abs(a[0] - a[1]));
  const double p = PositionPenalty(d);
  const double big = std::max({sums[0], sums[1], sums[2]});
  // The likeness factor compares segment sums, not widths, because the segments are nearly equally
  // long by construction.
  const double q = big == 0 ? 0.0 : std::min({sums[0], sums[1], sums[2]}) / big;
  if (r1 == 0) return 0.0;
  return RatioOfSmallerToLarger(r1, r2) * q * p;
}

// ---------------------------------------------------------------------------
// Gained histograms and statistics
// ---------------------------------------------------------------------------

int GetNearGreyWindows(NearGreyWindows* w, int32_t modelCode) {
  // One window pair per model family, as data.
  struct Entry {
    int32_t model;
    double darkYHigh;
  };
  static constexpr Entry kModels[] = {{3, 0.35}, {4, 0.35}, {8, 0.37},
                                      {9, 0.37}, {11, 0.37}, {13, 0.37}};
  const Entry* e = std::find_if(std::begin(kModels), std::end(kModels),
                                [&](const Entry& m) { return m.model == modelCode; });
  // An unlisted model leaves *w unwritten. BuildToneHistograms then fails before it touches its
  // work record.
  if (e == std::end(kModels)) return -1;
  *w = NearGreyWindows{20,   0.27, 0.37, 0.29, e->darkYHigh, 0.68, 0.29,
                       0.35, 0.29, 0.35, 0.7,  0.335,        0.64};
  return 0;
}

namespace tone_detail {

bool PlanLayout(const AnalysisFrame& frame, FrameLayout* l) {
  const ImagePlane* p = frame.planes;
  // One set of coordinates addresses all three planes, so they must exist and match in size. On
  // failure the layout stays unwritten.
  for (int c = 0; c < 3; ++c)
    if (p[c].samples == nullptr || p[c].width != p[0].width || p[c].height != p[0].height)
      return false;
  l->width = p[0].width;
  l->height = p[0].height;
  l->marginX = uint32_t(0.1 * l->width);
  l->marginY = uint32_t(0.1 * l->height);
  // Half of the rounded 55 %: a width of 1000 gives 550 / 2 = 275, so columns 225..775 count as
  // central.
  l->halfWindowX = uint32_t(0.55 * l->width + 0.5) / 2;
  l->halfWindowY = uint32_t(0.55 * l->height + 0.5) / 2;
  return true;
}

// Counts the histograms in one scan and derives the statistics from them. Counts are added to what
// the record holds, so it must arrive cleared.
void FirstPass(ToneWork* work, const AnalysisFrame& frame, const FrameLayout& l,
               const FrameAnalysisResult& result, bool strictGrey) {
  uint64_t centreSum[3] = {}, outerSum[3] = {};
  uint32_t centrePixels = 0, outerPixels = 0, counted = 0, pixels = 0, strict = 0;
  const uint32_t cx = l.width / 2, cy = l.height / 2;
  ForEachGainedPixel(frame, l, result.gain, false, [&](uint32_t x, uint32_t y, const int32_t* v) {
    ++pixels;
    // The signed 64-bit difference keeps pixels left of or above the centre from wrapping around
    // to huge distances.
    const bool central = uint32_t(std::abs(int64_t(y) - cy)) <= l.halfWindowY &&
                         uint32_t(std::abs(int64_t(x) - cx)) <= l.halfWindowX;
    uint64_t* sums = central ? centreSum : outerSum;
    ++(central ? centrePixels : outerPixels);
    // Summed before the 1..254 test, so the centre and outer means include pixels at 0 and 255,
    // unlike the histograms.
    for (int c = 0; c < 3; ++c) sums[c] += uint32_t(255 - v[c]);
    if (v[0] < 1 || v[0] > 254 || v[1] < 1 || v[1] > 254 || v[2] < 1 || v[2] > 254) return;
    ++counted;
    for (int c = 0; c < 3; ++c) ++work->channel[c].histogram[v[c]];
    if (!strictGrey) return;
    if (v[0] < 5 || v[0] > 250 || v[1] < 5 || v[1] > 250 || v[2] < 5 || v[2] > 250) return;
    // No level is above 250 here, so the sum is at least 15 and the divisions are defined. (100,
    // 110, 120) gives shares 0.356, 0.333 and 0.310 and passes.
    const double sum = 765.0 - v[0] - v[1] - v[2];
    const double cr = (255 - v[0]) / sum, cg = (255 - v[1]) / sum, cb = (255 - v[2]) / sum;
    if (std::fabs(cr - cg) < 0.1 && std::fabs(cr - cb) < 0.1 && std::fabs(cg - cb) < 0.1) {
      ++strict;
      for (int c = 0; c < 3; ++c) ++work->channel[c].strictGrey[v[c]];
    }
  });
  work->counted = counted;
  work->framePixels = pixels;
  work->strictGreyPixels = strict;
  // If fewer than half the pixels were countable, bins 0..4 are emptied. This must precede the
  // cumulation below; counted itself is not reduced.
  if (uint64_t(counted) * 2 < pixels)
    for (auto& ch : work->channel) std::fill(ch.histogram, ch.histogram + 5, 0u);

  for (int c = 0; c < 3; ++c) {
    ChannelToneStatistics& s = work->channel[c];
    const uint32_t* h = s.histogram;
    Cumulate(h, s.fromBottom);
    uint32_t down = 0;
    // Indexed by level, unlike CentreHistograms::fromTop, which is indexed by distance from 255.
    for (int i = 255; i >= 0; --i) s.fromTop[i] = down += h[i];
    // Equal bins keep the lower level, and an empty histogram leaves the peak at 1.
    s.peak = 1;
    for (int i = 2; i <= 254; ++i)
      if (h[i] > h[s.peak]) s.peak = i;
    s.peakMass = 0;
    for (int i = std::max(s.peak - 5, 0); i <= std::min(s.peak + 5, 255); ++i) s.peakMass += h[i];
    // The fall edge: the steepest drop in the 19 levels above the peak.
    s.fallEdge = 0;
    int64_t steepest = 0;
    int at = -1;
    bool passed = false;
    for (int i = s.peak + 1; i <= s.peak + 19; ++i) {
      if (i > 255) {
        passed = true;
        break;
      }
      const int64_t drop = int64_t(h[i - 1]) - h[i];
      if (drop > steepest) {
        steepest = drop;
        at = i;
      }
    }
    // 0 means no edge. With the peak at 100, a steepest drop into bin 107 gives edge 109, while
    // one into bin 119 would give 121 and is rejected. A search that runs past 255 finds none
    // either.
    if (!passed && at >= 0 && at + 2 <= s.peak + 20) s.fallEdge = at + 2;

    // The percentages refer to what is left in the histogram; counted stands in only when it is
    // empty.
    const double t = s.fromBottom[255] ? double(s.fromBottom[255]) : double(counted);
    int i = 1;
    while (i < kLevels && !(s.fromBottom[i] > 0.01 * t)) ++i;
    // The 5 % search goes on from the 1 % level, since a larger share cannot be reached earlier. A
    // share that is never exceeded falls back to level 1.
    s.low1 = i < kLevels ? i : 1;
    while (i < kLevels && !(s.fromBottom[i] > 0.05 * t)) ++i;
    s.low5 = i < kLevels ? i : 1;
    int k = 1;
    const double marks[3] = {0.01 * t, 0.05 * t, 0.15 * t};
    int32_t* highs[3] = {&s.high1, &s.high5, &s.high15};
    // k is not reset between marks because they rise. Each result is the highest level with more
    // than that share at or above it, or 1 when there is none.
    for (int m = 0; m < 3; ++m) {
      while (k <= 254 && !(s.fromTop[255 - k] > marks[m])) ++k;
      *highs[m] = k <= 254 ? 255 - k : 1;
    }
    s.mid = s.low1 + (s.high1 - s.low1) / 2;
    s.countAtLow5Plus25 = s.low5 + 25 < 255 ? s.fromBottom[s.low5 + 25] : 0;

    s.mean = BinMean(h, 1, 254, 128);
    const int e = s.fallEdge;
    if (s.fromBottom[254] == s.fromBottom[e]) {
      uint64_t weighted = 0;
      for (int b = e; b <= 254; ++b) weighted += uint64_t(b) * h[b];
      s.meanAboveEdge = s.fromBottom[254] ? int32_t(weighted / s.fromBottom[254]) : 128;
    } else {
      // Without an edge e is 0 and bin 0 is empty, so this equals the plain mean.
      s.meanAboveEdge = BinMean(h, e, 254, 128);
    }
    s.lowMean = BinMean(h, 2, s.mid - 1, 0);
    // An edge above 126 makes the range empty and the mean 0.
    s.midRangeMean = BinMean(h, e, 126, 0);
    // The division truncates the distance from 255, so the level rounds up: an average distance of
    // 99.7 becomes 99 and gives 156.
    s.centreMean = centrePixels ? int32_t(255 - centreSum[c] / centrePixels) : 128;
    s.outerMean = outerPixels ? int32_t(255 - outerSum[c] / outerPixels) : 128;
  }
}

void NearGreyPoints(ToneWork* work) {
  const uint32_t n = work->nearGreyPixels;
  for (auto& s : work->channel) {
    Cumulate(s.nearGrey, s.nearGreyCumulative);
    int i = 1;
    while (i < kLevels && !(s.nearGreyCumulative[i] > 0.01 * n)) ++i;
    // The fallback is 255, not 1 as for the full histogram. With no near-grey pixels both points
    // of every channel are 255, so their differences are 0.
    s.nearGreyLow1 = i < kLevels ? i : 255;
    while (i < kLevels && !(s.nearGreyCumulative[i] > 0.05 * n)) ++i;
    s.nearGreyLow5 = i < kLevels ? i : 255;
  }
}

double MeanGainedLevelOfRegion(const AnalysisFrame& frame, const FrameAnalysisResult& result,
                               uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  const ImagePlane* p = frame.planes;
  const bool eightBit = p[0].bytesPerSample == 1;
  uint64_t sum[3] = {};
  // Reads exactly the given rectangle, without margins or a range check, so it must lie inside the
  // planes.
  for (uint32_t j = y; j < y + height; ++j)
    for (int c = 0; c < 3; ++c) {
      const uint8_t* at = SampleAddress(p[c], x, j);
      for (uint32_t i = 0; i < width; ++i, at += p[c].pixelStep)
        sum[c] += uint32_t(GainedLevel(LoadSample(at, eightBit), result.gain[c], eightBit));
    }
  const double n = double(width) * height;
  if (n == 0) return 0;
  return (sum[0] / n + sum[1] / n + sum[2] / n) / 3.0;
}

void RegionToneParams(ChannelToneParams tone[3], const AnalysisFrame& frame,
                      const FrameAnalysisResult& result, uint32_t x, uint32_t y, uint32_t width,
                      uint32_t height) {
  const uint16_t grey =
      uint16_t(std::trunc(MeanGainedLevelOfRegion(frame, result, x, y, width, height)));
  // Only these four fields are replaced. The highlight reference, strength and offset that
  // DeriveChannelToneParams has already set stay in force.
  for (int c = 0; c < 3; ++c) {
    tone[c].greyReference = grey;
    tone[c].greyTarget = 70;
    tone[c].whiteLimit = 0;
    tone[c].curveKind = kCurveGreenHighlight;
  }
}

ToneShape MeasureToneShape(const ToneWork& w) {
  const ChannelToneStatistics* s = w.channel;
  ToneShape t;
  // The first cast makes the whole sum floating point, so thirds are not lost.
  auto mean3 = [&](auto field) { return (double(s[0].*field) + s[1].*field + s[2].*field) / 3.0; };
  t.lowMean = mean3(&ChannelToneStatistics::lowMean);
  t.midMean = mean3(&ChannelToneStatistics::midRangeMean);
  t.span = mean3(&ChannelToneStatistics::high15) - mean3(&ChannelToneStatistics::low5);
  t.delta = mean3(&ChannelToneStatistics::outerMean) - mean3(&ChannelToneStatistics::centreMean);
  t.r1 = s[1].lowMean ? double(s[1].meanAboveEdge) / s[1].lowMean : 0.0;
  t.r2 = w.counted ? mean3(&ChannelToneStatistics::countAtLow5Plus25) / w.counted : 0.0;
  // The mean distance from 255 relative to the histogram's width: a mean of 135 with a span of 160
  // gives 120 / 160 = 0.75. A zero span gives 0, which DecideGreyReference treats as its lowest
  // range.
  t.kappa = t.span != 0 ? (255.0 - mean3(&ChannelToneStatistics::mean)) / t.span : 0.0;
  const int32_t limit = int32_t(0.1919 * w.counted + 0.5);
  for (int32_t& l : t.limits) l = limit;
  return t;
}


// Picks a branch by kappa, then moves the grey from the low mean L towards a second level by a
// weight in 0..1. The branches with a green-white curve at weight 0 test the weight after any
// reset by delta.
ToneDecision DecideGreyReference(const ToneWork& w, const ToneShape& t, bool extended) {
  const ChannelToneStatistics* s = w.channel;
  const double L = t.lowMean, Mm = t.midMean;
  ToneDecision d;
  double grey;
  if (t.kappa < 0.55 && t.r1 <= 2 && t.r2 >= 0.3) {
    // ScorePeakExcess can be negative or above 1, so it is limited before it serves as a weight.
    const double xe = std::clamp(ScorePeakExcess(w, t.limits), 0.0, 1.0);
    grey = std::trunc((1 - xe) * L + xe * Mm);
    d.kind = kCurveCorrectedGreenWhite;
    d.white = 255;
  } else if (t.kappa < 0.55) {
    // Here r2 is below 0.3 or r1 above 2. In the basic analysis r2 = 0.25 gives 0.5, and so does
    // r1 = 2.4 in the other case; with L = 60 and low1 = 30 the grey is then 0.5 × 60 + 0.5 × 50 =
    // 55.
    double xe = t.r2 < 0.3 ? (extended ? t.r2 : (0.3 - t.r2) * 10) : (t.r1 - 2) * 1.25;
    xe = std::clamp(xe, 0.0, 1.0);
    // An outer area more than 20 levels below the centre cancels the blend. This has to come
    // before kind is chosen from xe.
    if (t.delta < -20) xe = 0;
    grey = std::trunc((1 - xe) * L + xe * (s[1].low1 + 20));
    d.kind = xe != 0 ? kCurveOwnRatio : kCurveCorrectedGreenWhite;
    d.white = 240;
  } else if (t.kappa <= 0.73) {
    grey = std::trunc(L);
    d.kind = t.delta > 10 ? kCurveOwnRatio : kCurveCorrectedGreenWhite;
    d.white = 255;
  } else if (extended) {
    // Dense frames: the low mean unless the overall level lies far from it.
    const double xe = ScorePeakExcess(w, t.limits);
    const double M = std::trunc((double(s[0].mean) + s[1].mean + s[2].mean) / 3.0);
    // The zero tests guard the logarithms. A difference of 0.2 is a factor of about 1.58: with L =
    // 60, M = 90 keeps 60, while M = 100 gives 80.
    const bool near = L > 0 && M > 0 && std::fabs(std::log10(M) - std::log10(L)) <= 0.2;
    grey = near ? std::trunc(L) : std::trunc((M + L) / 2);
    d.kind = kCurveOwnRatio;
    d.white = t.r2 > 0.6 || xe != 0 ? 255 : 240;
  } else {
    double xe = ScorePeakExcess(w, t.limits);
    // The comparison with 0 is exact on purpose: ScorePeakExcess returns 0.0 itself when its
    // conditions fail.
    if (t.r2 <= 0.6 && xe == 0) {
      // The weight rises from 0 at r2 = 0.6 to 1 at r2 = 0.3; 0.45 gives about 0.5.
      const double ye = std::clamp((0.6 - t.r2) * 3.3333333333333335, 0.0, 1.0);
      grey = std::trunc((1 - ye) * L + ye * (s[1].low5 + 30));
      d.kind = ye != 0 ? kCurveOwnRatio : kCurveCorrectedGreenWhite;
      d.white = 240;
    } else {
      xe = std::clamp(xe, 0.0, 1.0);
      if (t.delta > 15) xe = 0;
      grey = std::trunc((1 - xe) * L + xe * Mm);
      d.kind = t.delta > 15 ? kCurveOwnRatio : kCurveCorrectedGreenWhite;
      d.white = 255;
    }
  }
  d.grey = uint16_t(std::clamp(grey, 0.0, 65535.0));
  return d;
}

void SetWholeFrameGrey(const ToneWork& w, ChannelToneParams tone[3], bool extended) {
  const ToneDecision d = DecideGreyReference(w, MeasureToneShape(w), extended);
  for (int c = 0; c < 3; ++c) {
    tone[c].greyTarget = 70;
    tone[c].greyReference = d.grey;
    tone[c].curveKind = d.kind;
    tone[c].whiteLimit = d.white;
  }
}

int FewNearGreyLevel(const ToneWork& w) {
  const ChannelToneStatistics* s = w.channel;
  int c1 = 0, c2 = 0;
  for (int c = 1; c < 3; ++c) {
    // The two searches use different measures, the highest 5 % point from the top and the lowest
    // from the bottom, so c1 and c2 may be the same channel. Ties keep the lower index.
    if (s[c].high5 > s[c1].high5) c1 = c;
    if (s[c].low5 < s[c2].low5) c2 = c;
  }
  // Means of 140 and 100 give 0.25 × 40 + 100 + 20 = 130.
  return int(std::trunc(0.25 * (s[c1].mean - s[c2].mean) + s[c2].mean + 20));
}

}  // namespace tone_detail

int BuildToneHistograms(ToneWork* work, const AnalysisFrame& frame,
                        const FrameAnalysisResult& result, int32_t modelCode) {
  tone_detail::FrameLayout l;
  NearGreyWindows win;
  if (!tone_detail::PlanLayout(frame, &l) || GetNearGreyWindows(&win, modelCode) != 0) return -1;
  // Clears the shifts and sigma as well, so values set earlier are lost.
  std::memset(work, 0, sizeof *work);
  tone_detail::FirstPass(work, frame, l, result, false);

  // Second pass: the near-grey pixels.
  const int32_t darkBelow = work->channel[1].low1 + win.darkOffset;
  uint32_t nearGrey = 0;
  ForEachGainedPixel(frame, l, result.gain, true, [&](uint32_t, uint32_t, const int32_t* v) {
    if (v[0] < 1 || v[0] > 254 || v[1] < 1 || v[1] > 254 || v[2] < 1 || v[2] > 254) return;
    const double sum = 765.0 - v[0] - v[1] - v[2];
    const double cx = (255 - v[0]) / sum, cy = (255 - v[1]) / sum;
    const bool inside =
        v[1] < darkBelow
            ? InWindow(cx, cy, win.darkXLow, win.darkXHigh, win.darkYLow, win.darkYHigh,
                       win.darkSumHigh, win.cornerY, win.cornerSum)
            : InWindow(cx, cy, win.brightXLow, win.brightXHigh, win.brightYLow, win.brightYHigh,
                       win.brightSumHigh, win.cornerY, win.cornerSum);
    if (!inside) return;
    ++nearGrey;
    for (int c = 0; c < 3; ++c) ++work->channel[c].nearGrey[v[c]];
  });
  // NearGreyPoints takes its percentages from this count, so it is stored first.
  work->nearGreyPixels = nearGrey;
  tone_detail::NearGreyPoints(work);
  return 0;
}

// ---------------------------------------------------------------------------
// Channel shifts
// ---------------------------------------------------------------------------

namespace {

// The shift at which G's near-grey histogram best matches another channel's.
int BestShift(const Segment& g, int gLo, int gHi, int gCentre, const Segment& x, int xCentre) {
  constexpr int kShifts = 65;
  int64_t curve[kShifts];
  for (int k = -32; k <= 32; ++k) curve[k + 32] = ProductSum(g, gLo, gHi, gCentre, x, xCentre, k);
  int maxima[20];
  int count = 0;
  for (int i = 0; i < kShifts && count < 20; ++i) {
    const bool rises = i == 0 || curve[i] > curve[i - 1];
    // Strict on the left, not on the right: a flat top counts once, at its first shift. Both ends
    // of the curve may be maxima.
    const bool falls = i == kShifts - 1 || curve[i] >= curve[i + 1];
    if (rises && falls) maxima[count++] = i;
  }
  // No overlap at any shift means no evidence, so the channel is left unshifted.
  if (count == 0 || *std::max_element(curve, curve + kShifts) <= 0) return 0;
  int best = maxima[0];
  for (int m = 1; m < count; ++m)
    if (curve[maxima[m]] > curve[best]) best = maxima[m];
  const int64_t overall = *std::max_element(curve, curve + kShifts);
  int second = -1;
  for (int m = 0; m < count; ++m)
    if (maxima[m] != best && (second < 0 || curve[maxima[m]] > curve[second])) second = maxima[m];
  const int pos1 = best - 32;
  // A rival peak above 80 % of the best pulls the result towards itself by up to half the
  // distance. Best 1000 at -2 and second 900 at 6 give -2 + 0.5 × 8 × 0.9 = 1.6, truncated to 1.
  if (curve[best] == overall && second >= 0 && curve[best] > 0 &&
      double(curve[second]) > 0.8 * double(curve[best])) {
    const int pos2 = second - 32;
    return int(std::trunc(pos1 + 0.5 * (pos2 - pos1) * double(curve[second]) / double(curve[best])));
  }
  return pos1;
}

}  // namespace

void EstimateChannelShifts(ToneWork* w) {
  Segment seg[3];
  int lo[3], hi[3], centre[3];
  for (int c = 0; c < 3; ++c) {
    const ChannelToneStatistics& s = w->channel[c];
    const uint32_t total = s.nearGreyCumulative[255];
    const uint32_t t01 = uint32_t(0.01 * total);
    lo[c] = 0;
    hi[c] = 255;
    bool anyLo = false, anyHi = false;
    for (int i = 0; i < kLevels; ++i) {
      // lo ends one level below the first that reaches 1 %, hi one below the highest occupied
      // level. With fewer than 100 near-grey pixels t01 is 0 and lo stays 0.
      if (s.nearGreyCumulative[i] < t01) lo[c] = i, anyLo = true;
      if (s.nearGreyCumulative[i] < total) hi[c] = i, anyHi = true;
    }
    if (!anyLo) lo[c] = 0;
    if (!anyHi) hi[c] = 255;
    centre[c] = lo[c] + (hi[c] - lo[c]) / 2;
    seg[c].Clear();
    for (int i = lo[c]; i <= hi[c]; ++i) seg[c].at(i) = s.nearGrey[i];
  }
  int shiftR = BestShift(seg[1], lo[1], hi[1], centre[1], seg[0], centre[0]);
  int shiftB = BestShift(seg[1], lo[1], hi[1], centre[1], seg[2], centre[2]);
  // Below 5 % near-grey pixels the correlation is weak evidence, so it is mixed with the
  // difference of the low means and scaled down.
  if (w->counted && uint64_t(w->nearGreyPixels) * 20 < w->counted) {
    const ChannelToneStatistics* s = w->channel;
    const double a[3] = {255.0 - s[0].mean, 255.0 - s[1].mean, 255.0 - s[2].mean};
    const double total = a[0] + a[1] + a[2];
    const double r = total ? a[0] / total : 1.0 / 3, g = total ? a[1] / total : 1.0 / 3;
    // How far the frame's mean colour lies from neutral; r + g − 2/3 is the blue share's deviation
    // with its sign reversed.
    const double d = std::max({std::fabs(r - 1.0 / 3), std::fabs(g - 1.0 / 3),
                               1.4142 * std::fabs(r + g - 2.0 / 3)});
    const double q = d > 0.1 ? 0.0 : (0.1 - d) * 10;
    const double p = double(w->nearGreyPixels) / w->counted / 0.05;
    // With 2.5 % near grey p is 0.5, and d = 0.05 gives q = 0.5. A low-mean difference of 12 and a
    // correlated shift of 4 then give 0.5 × (6 + 2) = 4.
    shiftR = int(std::trunc(p * (q * (s[0].lowMean - s[1].lowMean) + (1 - q) * shiftR)));
    shiftB = int(std::trunc(p * (q * (s[2].lowMean - s[1].lowMean) + (1 - q) * shiftB)));
  }
  // The correlation alone stays within 32 either way, but the low-mean difference can go beyond
  // that.
  w->shiftR = int16_t(std::clamp(shiftR, -35, 35));
  w->shiftB = int16_t(std::clamp(shiftB, -35, 35));
}

double ScorePeakExcess(const ToneWork& w, const int32_t limits[3]) {
  const ChannelToneStatistics* s = w.channel;
  for (int c = 0; c < 3; ++c)
    if (s[c].fallEdge == 0 || s[c].lowMean < s[c].peak + 31) return 0.0;
  const int span = (s[0].high5 + s[1].high5 + s[2].high5) / 3 - (s[0].low5 + s[1].low5 + s[2].low5) / 3;
  // Wide histograms fade the score out: a span of 210 gives 0.5, and 220 or more gives 0.
  const double weight = span < 200 ? 1.0 : span < 221 ? 1.0 - (span - 200) * 0.05 : 0.0;
  bool over = false;
  for (int c = 0; c < 3; ++c) over |= limits[c] < int64_t(s[c].peakMass);
  if (!over) return 0.0;
  double sum = 0;
  for (int c = 0; c < 3; ++c) {
    // Scaled so that a peak holding half the counted pixels scores 1. With 10000 counted and a
    // limit of 1919, a peak mass of 3460 gives 1541 / 3081, about 0.5. A channel under its limit
    // lowers the sum.
    const double denominator = 0.5 * w.counted - limits[c];
    if (denominator != 0) sum += (double(s[c].peakMass) - limits[c]) / denominator;
  }
  return weight * (1.0 / 3) * sum;
}

void DeriveChannelToneParams(ToneWork* w, ChannelToneParams tone[3], const AnalysisFrame& frame,
                             uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                             const FrameAnalysisResult& result) {
  const ChannelToneStatistics* s = w->channel;
  const int dR = s[0].nearGreyLow5 - s[1].nearGreyLow5;
  const int dB = s[2].nearGreyLow5 - s[1].nearGreyLow5;
  const double a = 0.2 * (s[1].low5 - s[1].low1);
  // A weighted mean that leans towards low1 as the two points move apart: low1 = 40 and low5 = 50
  // give a = 2 and (80 + 50) / 3, truncated to 43. Equal points give a = 0 and low5.
  const int hG = int(std::trunc((a * s[1].low1 + s[1].low5) / (a + 1)));
  int spread[3];
  for (int c = 0; c < 3; ++c) spread[c] = s[c].nearGreyLow5 - s[c].nearGreyLow1;

  const int eG = spread[1];
  const double f1 = eG < 10 ? 1.0 : eG > 25 ? 0.0 : (25 - eG) / 15.0;
  const int m = std::max({s[0].low1, s[1].low1, s[2].low1});
  const double f2 = m < 55 ? 1.0 : m > 70 ? 0.0 : 1.0 - (m - 55) / 15.0;
  const double rho = w->counted ? double(w->nearGreyPixels) / w->counted : 0.0;
  // Rises from 0 at a 5 % near-grey share to 1 at 20 %; 12.5 % gives about 0.5.
  const double f3 = w->counted == 0 || rho < 0.05 ? 0.0 : rho > 0.2 ? 1.0 : 1.0 - (0.2 - rho) * 6.666666666666666;
  const double f4 = w->sigma > 0.5 ? 1.0 : 2 * w->sigma;
  const int spreadGap = std::max({std::abs(spread[0] - spread[1]), std::abs(spread[0] - spread[2]),
                                  std::abs(spread[1] - spread[2])});
  // Decides whom to believe: similar near-grey widths favour the difference of the 5 % points,
  // unequal ones the correlated shift. A gap of 5, shiftR = 10 and dR = 6 give 0.8 × 0.5 × 10 +
  // 0.5 × 6 = 7.
  const double f5 = std::min(1.0, spreadGap / 10.0);

  const int oR = int(std::trunc(0.8 * f5 * w->shiftR + (1 - f5) * dR));
  const int oB = int(std::trunc(0.8 * f5 * w->shiftB + (1 - f5) * dB));
  // Limited to 0 before the cast, since a negative sum would wrap to a large unsigned value.
  tone[1].highlightReference = uint16_t(std::max(0, hG));
  tone[0].highlightReference = uint16_t(std::max(0, hG + oR));
  tone[2].highlightReference = uint16_t(std::max(0, hG + oB));
  // One factor at 0 switches the strength off, for example a sigma of 0.
  const double strength = f1 * f2 * f3 * f4;
  for (int c = 0; c < 3; ++c) tone[c].strength = strength;
  tone[0].channelOffset = w->shiftR;
  tone[1].channelOffset = 0;
  tone[2].channelOffset = w->shiftB;

  // A partial region takes its grey from its own pixels and skips the whole-frame decision and the
  // limits that follow it.
  if (!IsWholeFrame(frame, x, y, width, height)) {
    tone_detail::RegionToneParams(tone, frame, result, x, y, width, height);
    return;
  }

  tone_detail::SetWholeFrameGrey(*w, tone, false);

  if (rho < 0.05) {
    const double tw = (0.05 - rho) / 0.05;
    const int v = tone_detail::FewNearGreyLevel(*w);
    const int shifts[3] = {w->shiftR, 0, w->shiftB};
    for (int c = 0; c < 3; ++c) {
      tone[c].highlightReference = 0;
      tone[c].channelOffset = int16_t(std::trunc(shifts[c] * (1 - tw)));
      tone[c].greyReference = uint16_t(std::max(0.0, std::trunc(tone[c].greyReference * (1 - tw) + v * tw)));
      tone[c].greyTarget = 70;
      tone[c].curveKind = kCurveGreenRatio;
      tone[c].whiteLimit = 255;
    }
  }

  // The own-ratio curve is kept only with three nonzero highlight references. Testing one
  // channel's kind is enough because all three were given the same one.
  if (tone[0].curveKind == kCurveOwnRatio &&
      (tone[0].highlightReference == 0 || tone[1].highlightReference == 0 ||
       tone[2].highlightReference == 0))
    for (int c = 0; c < 3; ++c) tone[c].curveKind = kCurveCorrectedGreenWhite;
  // The three grey references are equal at this point, so G's value decides for all.
  if (tone[1].greyReference > 100)
    for (int c = 0; c < 3; ++c) tone[c].greyReference = 100;
}

}  // namespace tvx::analysis
