#include "ToneCurves.h"

#include <algorithm>
#include <iterator>

#include "DensityToneCurve.h"
#include "Spline.h"
#include "ToneTables.h"

namespace tvx::analysis {
namespace {

// Every curve's amount is 100 %: knots are divided by amount × 0.01.
constexpr double kAmount = 100.0 * 0.01;

// Positive film (kinds 5 and 9), on a 4095 scale.
constexpr double kPositiveX[] = {0,   1,   2,   3,   4,    5,    6,    7,    10,   20,
                                 30,  70,  140, 300, 500,  820,  1500, 2400, 3300, 4095};
constexpr double kPositiveY[] = {0,   10,  20,   30,   40,   50,   57,   65,   90,   150,
                                 200, 350, 550,  1000, 1450, 2000, 2700, 3380, 3850, 4095};

// The output curve, on a 4095 scale; a straight line for negatives.
constexpr double kOutputX[] = {0,  10,  20,  30,  40,   50,   60,   70,  80,
                               100, 120, 170, 500, 1000, 2000, 3000, 4095};
constexpr double kOutputY[] = {0,  10,  20,  30,  40,   50,   60,   68,  75,
                               87, 100, 140, 500, 1000, 2000, 3000, 4095};

// The colour negative without analysis, on the 8-bit scale.
constexpr double kNegativeX[] = {25, 64, 96, 128, 160, 192, 224, 255};
constexpr double kNegativeY[] = {255, 161, 117, 87, 62, 38, 15, 0};
// Contrast of red, green and blue: this scanner's, the one model driven.
constexpr double kNegativeContrast[3] = {1.4, 1.1, 1.0};

// The monochrome negative, on a 1023 scale: outputs at its five knots, and
// the mid-tone level above which the analysis' value is not used.
constexpr double kMonoY[] = {0, 135, 512, 950, 1023};
constexpr int32_t kHighestMonoMidtone = 896;

// A negative whose curves do not start saturated has its highlight
// references raised by 3, at most 51 times.
constexpr int kMaxRaiseRounds = 51;
constexpr uint16_t kRaiseStep = 3;

constexpr int kGreenRedBlue[3] = {kGreen, kRed, kBlue};

// Entries from..max input: the spline through the knots, truncated and
// limited to the output range.
void FillFromKnots(const ToneTableView& t, const double* x, const double* y, int n, uint32_t from) {
  SplineCurve curve;
  FitSpline(x, y, n, &curve);
  SplineWalker spline(curve);
  for (uint32_t i = from; i <= t.maxInput(); ++i)
    t.Set(i, LevelInRange(spline(i), t.maxOutput()));
}

// Knots on a `scale` scale made the table's: x / xDivisor × max input /
// scale, y × max output / scale.
template <size_t N>
void FillScaled(const ToneTableView& t, const double (&kx)[N], const double (&ky)[N], double scale,
                uint32_t from, double xDivisor = 1.0) {
  double x[N], y[N];
  for (size_t i = 0; i < N; ++i) {
    x[i] = kx[i] / xDivisor * t.maxInput() / scale;
    y[i] = ky[i] * t.maxOutput() / scale;
  }
  FillFromKnots(t, x, y, int(N), from);
}

bool AllUsable(const ToneTableRef set[3], int channels) {
  for (int c = 0; c < channels; ++c)
    if (!ToneTableView(set[c]).IsUsable()) return false;
  return true;
}

void PositiveCurve(const ToneTableView& t) {
  t.Set(0, 0);
  FillScaled(t, kPositiveX, kPositiveY, 4095.0, 1, kAmount);
}

// The curve falls from white at level 0 through the mid-tone to black. A
// silver negative of a lit scene is never that dense: at level 0 alone the
// frame's white would stay grey (about 200 of 255). With the frame's white
// measured below its mid-tone, the tones between the two are spread so that
// the frame's white reaches full white: each keeps its place between the
// mid-tone's level and the curve's level at the white, and the mid-tone and
// the shadows keep their levels.
void MonoNegativeCurve(const ToneTableView& t, const LevelQuad& levels) {
  int32_t a = levels.midtone;
  if (a > kHighestMonoMidtone) a = 0;
  const int32_t w = 1023 - int32_t(levels.reference);
  const int32_t knots[5] = {0, a / 3, a, a + 2 * (w - a) / 3, w};
  const double mI = t.maxInput(), mO = t.maxOutput();
  double x[5], y[5];
  for (int i = 0; i < 5; ++i) {
    x[i] = knots[i] / kAmount * mI / 1023.0;
    y[i] = mO - mO / 1023.0 * kMonoY[i];
  }
  t.Set(0, t.maxOutput());
  FillFromKnots(t, x, y, 5, 1);
  if (levels.white <= 0 || levels.white >= a) return;
  const auto at = [&](int32_t tenBit) { return std::min(uint32_t(tenBit / kAmount * mI / 1023.0), t.maxInput()); };
  const uint32_t mid = at(a), white = at(levels.white);
  const double midLevel = t[mid], whiteLevel = t[white];
  if (whiteLevel <= midLevel || whiteLevel >= mO) return;
  const double spread = (mO - midLevel) / (whiteLevel - midLevel);
  for (uint32_t i = 0; i < mid; ++i)
    t.Set(i, LevelInRange(midLevel + (t[i] - midLevel) * spread, t.maxOutput()));
}

// The analysed colour negative: the density curves in the order G, R, B,
// raised until all three start saturated. Only entry 0 decides a round, and
// the end smoothing keeps entry 0, so the rounds plan the curves and only the
// last round fills the tables.
void AnalysedNegativeCurves(const ToneOptions& options, const FrameAnalysisResult& result,
                            const ToneTableRef set[3]) {
  ChannelToneParams params[3];
  std::copy(std::begin(result.tone), std::end(result.tone), params);
  DensityCurveContext context;
  DensityCurvePlan plans[3];
  const auto plan = [&] {
    for (int c : kGreenRedBlue)
      PlanDensityToneCurve(set[c].inputDepth, set[c].outputDepth, params[c], c,
                           options.modelCode, &context, &plans[c]);
  };
  const auto saturated = [&] {
    for (const DensityCurvePlan& p : plans)
      if (DensityCurveEntry(p, 0) != p.maxOutput) return false;
    return true;
  };
  plan();
  for (int round = 0; round < kMaxRaiseRounds && !saturated(); ++round) {
    for (ChannelToneParams& p : params) {
      p.highlightReference = uint16_t(std::min(p.highlightReference + kRaiseStep, 65535));
      p.curveKind = kCurveCorrectedGreenWhite;
    }
    plan();
  }
  for (int c : kGreenRedBlue) FillDensityToneCurve(plans[c], set[c]);
}

}  // namespace

int NegativeCurve(const ToneTableRef& table, double contrast) {
  const ToneTableView t(table);
  if (!t.IsUsable()) return -1;
  double y[std::size(kNegativeY)];
  for (size_t i = 0; i < std::size(kNegativeY); ++i)
    y[i] = std::min(kNegativeY[i] * contrast, 255.0);
  double x[std::size(kNegativeX)];
  for (size_t i = 0; i < std::size(kNegativeX); ++i) {
    x[i] = kNegativeX[i] * t.maxInput() / 255.0;
    y[i] = y[i] * t.maxOutput() / 255.0;
  }
  FillFromKnots(t, x, y, int(std::size(kNegativeX)), 0);
  return 0;
}

int OutputCurve(int32_t filmKind, const ToneTableRef& table) {
  const ToneTableView t(table);
  if (!t.IsUsable()) return -1;
  const bool straight = filmKind == kFilmColourNegative || filmKind == kFilmMonoNegative;
  t.Set(0, 0);
  FillScaled(t, kOutputX, straight ? kOutputX : kOutputY, 4095.0, 1);
  return 0;
}

int FilmToneCurve(const ToneOptions& options, const FrameAnalysisResult& result,
                  const ToneTableRef set[3]) {
  if (!AllUsable(set, 3)) return -1;
  const int32_t kind = options.filmKind;
  switch (kind) {
    case kFilmColourPositive:
    case kFilmMonoPositive:
      for (int c = 0; c < 3; ++c) PositiveCurve(ToneTableView(set[c]));
      return 0;
    case kFilmColourNegative:
      if (options.noAnalysis) {
        for (int c = 0; c < 3; ++c) NegativeCurve(set[c], kNegativeContrast[c]);
      } else {
        AnalysedNegativeCurves(options, result, set);
      }
      return 0;
    case kFilmMonoNegative:
      for (int c = 0; c < 3; ++c) {
        if (options.noAnalysis)
          NegativeCurve(set[c], 1.0);
        else
          MonoNegativeCurve(ToneTableView(set[c]), result.levels[c]);
      }
      return 0;
    case kFilmExtendedColour:
      for (int c = 0; c < 3; ++c) {
        const ToneTableView t(set[c]);
        const double mI = t.maxInput(), mO = t.maxOutput();
        for (uint32_t i = 0; i <= t.maxInput(); ++i)
          t.Set(i, LevelInRange(i * (mO + 1.0) / (mI + 1.0) * kAmount, t.maxOutput()));
      }
      return 0;
    case kFilmExtendedMono:
      for (int c = 0; c < 3; ++c) {
        const ToneTableView t(set[c]);
        for (uint32_t i = 0; i <= t.maxInput(); ++i)
          t.Set(i, t.maxOutput() - LevelInRange(i * kAmount, t.maxOutput()));
      }
      return 0;
    default:
      return -1;
  }
}

int BuildFrameToneTables(const FrameToneScan& scan, const ToneOptions& options,
                         const FrameAnalysisResult& result, uint16_t* workTable,
                         uint16_t* threeTableBlock, const ToneTableRef set[3]) {
  const int channels = scan.monochromeFilm ? 1 : 3;
  if (!AllUsable(set, channels)) return -1;
  if (scan.colourMatching && !scan.negativeFilm) {
    for (int c = 0; c < channels; ++c) OutputCurve(options.filmKind, set[c]);
    return 0;
  }
  if (workTable == nullptr || threeTableBlock == nullptr) return -1;
  ToneTableRef tone[3];
  for (int c = 0; c < 3; ++c)
    tone[c] = ToneTableRef{threeTableBlock + c * kTableEntries16, set[0].inputDepth,
                           set[0].outputDepth};
  if (FilmToneCurve(options, result, tone) != 0) return -1;

  const bool sixteenBitInput = set[0].inputDepth == kDepth16;
  const ToneTableRef output{workTable, sixteenBitInput ? kDepth16 : kDepth8,
                            sixteenBitInput && set[0].outputDepth == kDepth16 ? kDepth16 : kDepth8};
  OutputCurve(options.filmKind, output);
  const ToneTableView out(output);
  const uint32_t last = sixteenBitInput ? kTableEntries16 - 1 : 255;
  for (int c = 0; c < channels; ++c) {
    const ToneTableView curve(tone[c]), dst(set[c]);
    // The tone curve's entries index the output curve; an entry beyond its
    // input range (a set of mixed codes) takes its last entry.
    const uint32_t n = std::min({last, curve.maxInput(), dst.maxInput()});
    for (uint32_t v = 0; v <= n; ++v)
      dst.Set(v, std::min(out[std::min(curve[v], out.maxInput())], dst.maxOutput()));
  }
  return 0;
}

}  // namespace tvx::analysis
