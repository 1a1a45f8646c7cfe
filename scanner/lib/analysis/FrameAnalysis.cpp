/*
 * Turns scanned frames into per-channel gains, level quads and, for colour negatives, tone
 * parameters. AnalyseFrames chooses the path by film kind and calls AnalyseFrame for each occupied
 * slot; that measures the line levels and block statistics and passes them to one of three
 * film-kind analyses. The extended colour-negative path also leans on the remembered film base in
 * the input, which it may overwrite, and finishes by grouping and merging the strip's results. A
 * non-zero result from a stage ends the call at once, leaving results partly written.
 */
#include "FrameAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ExtendedToneAnalysis.h"
#include "FrameGrouping.h"
#include "FrameStatistics.h"
#include "NegativeToneAnalysis.h"

namespace tvx::analysis {
namespace {

// (F × E + M) / (H × E + M); false when the denominator is 0 (a highlight and
// reference level of 0, which a real scan never gives).
bool GainOf(double full, double ratio, double reference, double highlight, double* gain) {
  // With full 255, ratio 1, reference 5 and highlight 125 the gain is 260 / 130 = 2. A highlight
  // already at full gives 1 whatever the ratio.
  const double denominator = highlight * ratio + reference;
  if (denominator == 0) return false;
  *gain = (full * ratio + reference) / denominator;
  return true;
}

// The offset is held against the plane size first, so the subtraction after it cannot drop below
// zero; the sum of offset and size, which could overflow, is not formed.
bool RegionInside(const AnalysisFrame& f) {
  const ImagePlane& p = f.planes[0];
  const AnalysisRegion& r = f.region;
  if (p.samples == nullptr || r.width < 32 || r.height < 32) return false;
  return r.x <= p.width && r.width <= p.width - r.x && r.y <= p.height &&
         r.height <= p.height - r.y;
}

int AnalysePositive(const FrameAnalysisInput& in, const BlockStatistics& S, const uint16_t M[3],
                    double full, FrameAnalysisResult* result) {
  double E[3];
  if (MeasureProfileRatio(in.filmKind, in.profileLine, S.position, E) != 0) return -1;
  if (in.perChannelPositiveGains) {
    for (int c = 0; c < 3; ++c)
      if (!GainOf(full, E[c], M[c], S.highlight[c], &result->gain[c])) return -1;
    return 0;
  }
  // One gain from the brightest channel keeps the positive's own balance.
  const uint16_t* H = S.highlight;
  // Ties go to the lower channel: highlights 100, 200, 200 pick channel 1.
  const int k = H[0] >= H[1] && H[0] >= H[2] ? 0 : H[1] >= H[0] && H[1] >= H[2] ? 1 : 2;
  double g;
  if (!GainOf(full, E[k], M[k], H[k], &g)) return -1;
  for (double& v : result->gain) v = g;
  return 0;
}

int AnalyseMonoNegative(const FrameAnalysisInput& in, const AnalysisFrame& frame,
                        const BlockStatistics& S, const uint16_t M[3], double full,
                        FrameAnalysisResult* result) {
  const AnalysisRegion& r = frame.region;
  uint32_t T[3];
  if (ComputeMidtoneAverage(T, in.filmKind, frame, r.x, r.y, r.width, r.height, S) != 0) return -1;
  if (!(r.x == 0 && r.y == 0 && r.width == frame.planes[0].width &&
        r.height == frame.planes[0].height)) {
    // The whole plane must be measurable as well, though its values are not
    // used.
    BlockStatistics whole;
    uint32_t wholeT[3];
    const ImagePlane& p = frame.planes[0];
    if (ComputeBlockStatistics(&whole, in.filmKind, frame, 0, 0, p.width, p.height) != 0 ||
        ComputeMidtoneAverage(wholeT, in.filmKind, frame, 0, 0, p.width, p.height, whole) != 0)
      return -1;
  }
  double E[3];
  if (MeasureProfileRatio(in.filmKind, in.profileLine, S.position, E) != 0) return -1;
  // Channel 0 supplies the gain and the reference for all three channels, so the gain itself adds
  // no colour to a mono picture.
  double g;
  if (!GainOf(full, E[0], M[0], S.highlight[0], &g)) return -1;
  const bool eightBit = frame.planes[0].bytesPerSample == 1;
  // Both sample sizes land on one 10-bit scale: at gain 2 an 8-bit level of 100 gives 200 × 4 =
  // 800, and a 16-bit level of 25600 gives 51200 / 64 = 800.
  const auto tenBit = [eightBit, g](double level) {
    const int64_t k = int64_t(std::trunc(g * level));
    return eightBit ? k * 4 : k / 64;
  };
  int64_t K[3];
  for (int c = 0; c < 3; ++c) {
    result->gain[c] = g;
    K[c] = tenBit(T[c]);
    result->levels[c].reference = M[0];
  }
  // The mid-tone is kept within the 10-bit scale's working range.
  double q = 1.0;
  // q only shrinks, so it ends at 895 over the largest mid-tone when that exceeds 895. Mid-tones
  // 1790, 900 and 600 give q = 0.5 and become 895, 450 and 300; the white is scaled by the same q
  // to keep its relation to them.
  for (int c = 0; c < 3; ++c)
    if (K[c] * q > 895) q = 895.0 / K[c];
  // The frame's white: its densest picture block (the negative's lowest
  // level short of opaque film), on the mid-tone's scale; the tone curve
  // reaches white there.
  uint32_t whiteLevel = 0;
  if (ComputeNegativeWhite(&whiteLevel, in.filmKind, frame, r.x, r.y, r.width, r.height, S) != 0) return -1;
  const int64_t white = tenBit(whiteLevel);
  for (int c = 0; c < 3; ++c) {
    result->levels[c].midtone = int16_t(std::trunc(K[c] * q));
    result->levels[c].white = int16_t(std::trunc(white * q));
  }
  return 0;
}

// The base offset of the tone stage: log10 of the remembered G film-base
// level over the frame's (8-bit levels); 0 when either is missing.
double BaseOffset(uint32_t levelsValid, uint16_t frameBaseG) {
  // The level G arrives with its 8-bit value in the high byte: 40960 gives 160, and against a
  // frame level of 80 the offset is log10(2), about 0.301. A levelsValid of 0 puts 140 in the
  // remembered level's place.
  const uint32_t remembered = levelsValid ? (levelsValid >> 8) & 0xFF : 140;
  const uint32_t frameLevel = frameBaseG >> 8;
  if (remembered == 0 || frameLevel == 0) return 0.0;
  return std::log10(double(remembered)) - std::log10(double(frameLevel));
}

// The extended branch works on Sp, a copy of the statistics whose highlights may be replaced by
// the remembered film base, and returns by itself. The basic branch below it uses the measured
// highlights and ignores the film base and levelsValid.
int AnalyseColourNegative(FrameAnalysisInput* in, const AnalysisFrame& frame,
                          const BlockStatistics& S, const uint16_t M[3],
                          const uint16_t channelMeans[3], double full, uint32_t levelsValid,
                          FrameAnalysisResult* result) {
  const bool extended = in->extendedAnalysis != 0;
  BlockStatistics Sp = S;
  uint16_t* base = in->filmBase;
  if (extended) {
    int d[3];
    bool someFar = false, someNear = false;
    for (int c = 0; c < 3; ++c) {
      // A negative difference means the frame's highlight lies above the remembered base. One
      // channel more than 1280 above it counts as far and rules out the replacement; otherwise one
      // channel within 1280 is enough to replace all three highlights.
      d[c] = int(base[c]) - int(S.highlight[c]);
      someFar |= d[c] < -1280;
      someNear |= std::abs(d[c]) < 1280;
    }
    if (!someFar) {
      if (someNear && !FilmBaseIsDefault(base))
        for (int c = 0; c < 3; ++c) Sp.highlight[c] = base[c];
    } else {
      // The frame's film base is much brighter than the remembered one.
      const bool saturated = S.highlight[0] == full && S.highlight[1] == full && S.highlight[2] == full;
      if (!saturated && !FilmBaseIsDefault(base)) {
        std::copy(kDefaultFilmBase, kDefaultFilmBase + 3, base);
        // This clears the local copy only, for the rest of this frame: BaseOffset falls back to
        // 140 and the blend window further down may widen. The levels just overwritten belong to
        // the caller's input.
        levelsValid = 0;
      }
    }
  }

  double g[3];
  if (extended) {
    for (int c = 0; c < 3; ++c)
      if (!GainOf(full, 1.0, M[c], Sp.highlight[c], &g[c])) return -1;
  } else {
    double E[3];
    if (MeasureProfileRatio(in->filmKind, in->profileLine, Sp.position, E) != 0) return -1;
    for (int c = 0; c < 3; ++c)
      if (!GainOf(full, E[c], M[c], Sp.highlight[c], &g[c])) return -1;
  }
  for (int c = 0; c < 3; ++c) result->levels[c].reference = M[c];

  CentreHistograms histograms;
  double logAverage[3];
  BuildCentreHistograms(frame, logAverage, &histograms);

  ToneWork work;
  const AnalysisRegion& r = frame.region;
  if (extended) {
    // The value -999 skips the scaling and later keeps the gains g unblended. A gain above 100
    // overrides even that with -888, which sets all gains to 1.
    double s = ScoreHighEndOverlap(histograms);
    if (s != -999.0) s *= 0.2698;
    if (g[0] > 100 || g[1] > 100 || g[2] > 100)
      s = -888.0;
    else if (s > 1)
      s = 1;
    double b[3];
    // These are the gains the film base alone would ask for; a zero level takes its default so
    // that the division stays finite.
    for (int c = 0; c < 3; ++c) b[c] = full / (base[c] ? base[c] : kDefaultFilmBase[c]);
    double n0, n2, ref;
    if (Sp.highlight[1] == base[1]) {
      std::copy(b, b + 3, g);
      ref = b[1], n0 = b[0], n2 = b[2];
    } else {
      // The base gains for R and B follow the shift of the G gain. With b = 2, 3, 4 and g[1] = 4,
      // t is -1: when no base level is below its highlight, R moves by half of it to 2.5 and B by
      // twice it to 6.
      const double t = b[1] - g[1];
      bool noneBelow = true;
      for (int c = 0; c < 3; ++c) noneBelow &= int(base[c]) >= int(S.highlight[c]);
      if (noneBelow) {
        n0 = b[0] - t / 2, n2 = b[2] - 2 * t, ref = g[1];
        if (n0 < 0 || g[1] < 0 || n2 < 0) n0 = b[0], n2 = b[2], ref = b[1];
      } else {
        n0 = b[0] - t, n2 = b[2] - t, ref = g[1];
        if (n0 <= 0)
          n0 = g[1];
        else if (n2 <= 0)
          n2 = g[1];
      }
    }
    double* gain = result->gain;
    if (s == -999.0 || s > 0.5) {
      std::copy(g, g + 3, gain);
    } else if (s == -888.0) {
      gain[0] = gain[1] = gain[2] = 1.0;
      n0 = n2 = ref = 1.0;
    } else {
      // At s = 0.5 the weight is 1, which meets the unblended case above without a jump. At s =
      // 0.1, R and B take 20 % of the measured gain and 80 % of n0 and n2.
      const double w = 2 * s;
      gain[0] = w * g[0] + (1 - w) * n0;
      gain[1] = g[1];
      gain[2] = w * g[2] + (1 - w) * n2;
    }
    if (s != -999.0) {
      // A second blend toward the film base's own balance.
      double lo = 0.2, hi = 0.5;
      if (std::fabs(std::log10(gain[1]) - std::log10(b[1])) < 0.15) {
        lo = 0.1, hi = 0.4;
      } else if (gain[1] > 5) {
        lo = 2, hi = 4;
      }
      if (FilmBaseIsTrusted(base, levelsValid)) {
        lo = gain[1] > 5 ? 2 : 0.6;
        hi = gain[1] > 5 ? 4 : 1.2;
      }
      if ((levelsValid & 0xFFFF) == 0 && gain[1] > 2) lo = 2, hi = 4;
      auto weight = [&](double d) { return d < lo ? 0.0 : d > hi ? 1.0 : (d - lo) / (hi - lo); };
      const double wR = weight(std::fabs(gain[0] / gain[1] - n0 / ref));
      const double wB = weight(std::fabs(gain[2] / gain[1] - n2 / ref));
      // Blending logarithms gives a geometric mean: gains 2 and 8 at weight 0.5 make 4, not 5.
      gain[0] = std::pow(10.0, (1 - wR) * std::log10(gain[0]) + wR * std::log10(n0));
      gain[2] = std::pow(10.0, (1 - wB) * std::log10(gain[2]) + wB * std::log10(n2));
    }
    // Defined on every path (also when the thin end was saturated).
    const double D = BaseOffset(levelsValid, Sp.highlight[1]);
    // The final gains must already be in the result, because this call and DeriveToneParams both
    // receive it; the three stages pass their data on through work.
    if (const int rc = BuildToneStatistics(&work, frame, *result, in->modelCode, base,
                                           channelMeans, levelsValid))
      return rc;
    EstimateToneShifts(&work);
    DeriveToneParams(&work, result->tone, frame, r.x, r.y, r.width, r.height, *result, base, D,
                     channelMeans, levelsValid);
    return 0;
  }

  // Basic balance: the measured gains blended with histogram gains by how
  // well the channel shapes agree.
  double v[3];
  // An average of 48 gives a gain of 2. If G falls below its measured gain, all three are raised
  // in proportion; v[1] is changed last because R and B still divide by its old value.
  for (int c = 0; c < 3; ++c) v[c] = 96.0 / logAverage[c];
  if (v[1] < g[1]) {
    v[0] = v[0] / v[1] * g[1];
    v[2] = v[2] / v[1] * g[1];
    v[1] = g[1];
  }
  const double A = ScoreLowEndMatch(histograms);
  const double B = ScoreHighEndMatch(histograms);
  double sigma;
  if (B == -999.0) {
    std::copy(v, v + 3, result->gain);
    sigma = A;
  } else {
    sigma = A + B;
    double n[3];
    for (int c = 0; c < 3; ++c) {
      // B weights the measured gains and A the histogram gains. In a weak match the smaller weight
      // is lifted: A = 0.1 and B = 0.3 give h = 0.167, which replaces A. Both being 0 is handled
      // apart, as h would divide by zero.
      if (sigma > 0.5) {
        n[c] = (B * g[c] + A * v[c]) / sigma;
      } else if (A == 0 && B == 0) {
        n[c] = (g[c] + v[c]) / 2;
      } else {
        const double h = 0.5 * std::min(A, B) / std::max(A, B);
        const double wA = std::max(A, h), wB = std::max(B, h);
        n[c] = (wB * g[c] + wA * v[c]) / (wA + wB);
      }
    }
    const double fallback[3] = {std::min(0.7 * g[1], (v[0] + g[0]) / 2),
                                std::min(g[1], (v[1] + g[1]) / 2),
                                std::min(1.2 * g[1], (v[2] + g[2]) / 2)};
    // The factor turns the span from 0.2 to 0.5 into 0 to 1, so sigma 0.35 mixes n and the
    // fallback half and half.
    const double a = sigma > 0.5 ? 1.0 : sigma < 0.2 ? 0.0 : (sigma - 0.2) * 3.3333333333333335;
    for (int c = 0; c < 3; ++c) result->gain[c] = a * n[c] + (1 - a) * fallback[c];
  }
  if (const int rc = BuildToneHistograms(&work, frame, *result, in->modelCode)) return rc;
  work.sigma = sigma;
  EstimateChannelShifts(&work);
  DeriveChannelToneParams(&work, result->tone, frame, r.x, r.y, r.width, r.height, *result);
  return 0;
}

}  // namespace

int AnalyseFrame(FrameAnalysisInput* in, const AnalysisFrame& frame, FrameAnalysisResult* result,
                 uint32_t levelsValid) {
  if (!RegionInside(frame)) return -1;
  // Tone parameters and the group label are not reset here, so for positives and mono negatives
  // they stay as the caller left them.
  for (int c = 0; c < 3; ++c) {
    result->gain[c] = 1.0;
    result->levels[c] = LevelQuad{};
  }
  const double full = FullScale(frame.planes[0]);
  uint16_t M[3];
  if (MeasureLineLevels(in->filmKind, in->levelLine, M) != 0) return -1;
  const AnalysisRegion& r = frame.region;
  BlockStatistics S;
  // Filled by the extended statistics only; the basic path leaves the zeros and does not read
  // them.
  uint16_t channelMeans[3] = {};
  const int rc = in->extendedAnalysis
                     ? ComputeBlockStatisticsEx(&S, in->filmKind, frame, r.x, r.y, r.width,
                                                r.height, 8, channelMeans, 1)
                     : ComputeBlockStatistics(&S, in->filmKind, frame, r.x, r.y, r.width, r.height);
  if (rc != 0) return -1;
  switch (in->filmKind) {
    case kFilmColourPositive:
      return AnalysePositive(*in, S, M, full, result);
    case kFilmMonoNegative:
      return AnalyseMonoNegative(*in, frame, S, M, full, result);
    case kFilmColourNegative:
      return AnalyseColourNegative(in, frame, S, M, channelMeans, full, levelsValid, result);
    default:
      return -1;
  }
}

int AnalyseFrames(FrameAnalysisInput* in, const AnalysisFrame* const frames[7],
                  FrameAnalysisResult results[7]) {
  const int32_t kind = in->filmKind;
  // With plainPass set, extendedAnalysis still steers AnalyseFrame; what drops out is the
  // film-base check, the summaries and the merge.
  const bool extendedPath = kind == kFilmColourNegative && in->extendedAnalysis && !in->plainPass;
  if (kind == kFilmColourPositive || kind == kFilmMonoNegative ||
      (kind == kFilmColourNegative && !extendedPath)) {
    for (int i = 1; i <= 6; ++i) {
      if (frames[i] == nullptr) continue;
      if (const int rc = AnalyseFrame(in, *frames[i], &results[i], 0)) return rc;
    }
    return 0;
  }
  if (!extendedPath) return -1;

  uint16_t* base = in->filmBase;
  const bool allTrusted =
      base[0] >= kFilmBaseLowest && base[1] >= kFilmBaseLowest && base[2] >= kFilmBaseLowest;
  // Taken from the levels as they came in, before the loop below can put defaults in their place.
  // There a single channel out of range replaces all three.
  const uint32_t levelsValid = allTrusted ? base[1] : 0;
  for (int c = 0; c < 3; ++c)
    if (base[c] < kFilmBaseLowest || base[c] > kFilmBaseHighest) {
      std::copy(kDefaultFilmBase, kDefaultFilmBase + 3, base);
      break;
    }
  const bool summaries = in->noSummaries == 0;
  // The grouping reads a summary for every slot.
  if (summaries)
    for (int i = 1; i <= 6; ++i)
      if (frames[i] == nullptr) return -1;
  FrameSummary kept[7];
  for (int i = 1; i <= 6; ++i) {
    if (frames[i] == nullptr) continue;
    uint16_t remembered[3];
    std::copy(base, base + 3, remembered);
    if (const int rc = AnalyseFrame(in, *frames[i], &results[i], levelsValid)) return rc;
    // A reset made for one frame does not reach the next.
    std::copy(remembered, remembered + 3, base);
    if (summaries)
      if (const int rc = BuildFrameSummary(*in, *frames[i], &kept[i])) return rc;
  }
  return GroupAndMergeFrames(*in, results, kept);
}

}  // namespace tvx::analysis
