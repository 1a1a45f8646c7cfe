#include "DensityToneCurve.h"

#include <algorithm>
#include <cmath>

#include "ToneTables.h"

namespace tvx::analysis {
namespace {

struct ModelExponent {
  int32_t modelCode;
  double gamma;
};
constexpr ModelExponent kFilmExponents[] = {
    {3, 0.7}, {4, 0.7}, {8, 0.69}, {9, 0.69}, {11, 0.65}, {13, 0.65},
};
constexpr double kOwnFilmExponent = 0.65;

// The grey reference is held inside the range the characteristic is made
// for.
constexpr uint16_t kLowestGreyReference = 10;
constexpr uint16_t kHighestGreyReference = 150;

// Density codes: the characteristic is sampled at 0..49, then every 30 up to
// 960; a code of 12 is the film's base, 228 codes span the output range.
constexpr int kFineCodes = 50;
constexpr int kCoarseStep = 30;
constexpr int kLastCode = 960;
constexpr double kBaseCode = 12.0;
constexpr double kCodeSpan = 228.0;
constexpr double kBaseTransmittance = 0.012;

constexpr double kGamma = 1.0 / 2.2;
constexpr double kToe = 0.02;
const double kToeOffset = kToe - std::pow(0.1, 2.2);

// x^(1/2.2) = x^(5/11) for the gamma encoding of a whole table. The library's
// pow costs about 180 ns a call on the Windows runtime, and a frame takes
// three times 65,536 of them. Newton steps on y^11 = x^5 instead, started from
// the previous entry's root moved along its Taylor series to second order:
// one step, two for the coarser steps of an 8-bit table. A step of at most
// 1e-7 of the root leaves an error near 5e-14 of it (Newton squares the error,
// times 5 for this equation). Gives 0 when the steps do not settle, and the
// caller takes pow.
class GammaRoot {
 public:
  double operator()(double x) {
    if (!(last_ > 0.0) || !(x > 0.0) || !std::isfinite(x) || !std::isfinite(lastRoot_)) return 0.0;
    constexpr double a = 5.0 / 11.0;
    const double d = (x - last_) / last_;
    double y = lastRoot_ * (1.0 + a * d + a * (a - 1.0) / 2.0 * d * d);
    const double x2 = x * x, x5 = x2 * x2 * x;
    for (int step = 0; step < kMaxSteps && y > 0.0; ++step) {
      const double y2 = y * y, y4 = y2 * y2, y10 = y4 * y4 * y2;
      const double next = (10.0 * y + x5 / y10) * (1.0 / 11.0);
      if (std::fabs(next - y) <= 1e-7 * next) {
        Keep(x, next);
        return next;
      }
      y = next;
    }
    return 0.0;
  }
  void Keep(double x, double root) {
    last_ = x;
    lastRoot_ = root;
  }

 private:
  static constexpr int kMaxSteps = 6;
  double last_ = 0.0;
  double lastRoot_ = 0.0;
};

// A level whose fraction lies this close to a whole level is decided by pow:
// below the output maximum the Newton root's error moves a level by less
// than 1e-8, so everywhere else both truncate to the same level.
constexpr double kLevelGuard = 1e-6;

// End smoothing: sample steps for byte and for 16-bit entries.
constexpr uint32_t kByteSteps[2] = {20, 40};
constexpr uint32_t kWideSteps[2] = {5000, 10000};

}  // namespace

double FilmExponent(int32_t modelCode) {
  for (const ModelExponent& e : kFilmExponents)
    if (e.modelCode == modelCode) return e.gamma;
  return kOwnFilmExponent;
}

double DensityTransmittance(double x, double gamma) { return x > 0.0 ? std::pow(x, -gamma) : 1.0; }

double DensityWhiteRatio(uint8_t kind, int channel, double p, double white, double strength,
                         DensityCurveContext* ctx) {
  const bool green = channel == kGreen;
  switch (kind) {
    case kCurveGreenRatio:
      if (green) ctx->whiteRatio = ((white - p) * strength + p) / p;
      return ctx->whiteRatio;
    case kCurveGreenHighlight:
      if (green) {
        ctx->referenceWhite = std::trunc(p);
        ctx->whiteRatio = 1.0;
        return 1.0;
      }
      return ctx->referenceWhite / p;
    case kCurveCorrectedGreenWhite:
      if (green) {
        const double n = (white - p) * strength + p;
        if (n / p > 1.0) {
          ctx->whiteRatio = n / p;
          ctx->referenceWhite = std::trunc(n);
        } else {
          ctx->referenceWhite = std::trunc(p);
          ctx->whiteRatio = 1.0;
        }
        return ctx->whiteRatio;
      }
      return ctx->referenceWhite / p;
    default:
      return ((white - p) * strength + p) / p;
  }
}

double DensityToneOutput(double v, double maxOutput, double whiteRatio) {
  if (v < kToe * maxOutput) return 5.0 * whiteRatio * v;
  return std::pow(v / maxOutput - kToeOffset, kGamma) * maxOutput * whiteRatio;
}

int PlanDensityToneCurve(int32_t inputDepth, int32_t outputDepth, const ChannelToneParams& params,
                         int channel, int32_t modelCode, DensityCurveContext* ctx,
                         DensityCurvePlan* plan) {
  const uint32_t maxIn = DepthMaximum(inputDepth), maxOut = DepthMaximum(outputDepth);
  if (maxIn == 0 || maxOut == 0 || ctx == nullptr || plan == nullptr) return -1;
  const double mI = maxIn, mO = maxOut;
  const double b = std::clamp(params.greyReference, kLowestGreyReference, kHighestGreyReference);
  const double g = params.greyTarget;
  const double gamma = FilmExponent(modelCode);
  const auto T = [gamma](double x) { return DensityTransmittance(x, gamma); };

  // Slopes of the characteristic below and above the joint at the grey
  // target's density.
  const double t0 = T(kBaseCode);
  const double t1 = T(kBaseCode + g * kCodeSpan / 255.0);
  const double s = b / (255.0 * (t1 - kBaseTransmittance));
  const double joint = (t1 - kBaseTransmittance) * s * 255.0;
  double s2 = s;
  if (s > 1.0 / (t0 - kBaseTransmittance)) s2 = ((255.0 - joint) / 255.0) / (t0 - t1);

  double x[kMaxSplineKnots], y[kMaxSplineKnots];
  int n = 0;
  for (int code = 0; code < kLastCode; code += code < kFineCodes ? 1 : kCoarseStep) {
    const double tc = T(code);
    const double level = tc <= t1 ? mI * (tc - kBaseTransmittance) * s
                                  : mI * (joint / 255.0 + (tc - t1) * s2);
    x[n] = mI - level;
    y[n] = (code - kBaseCode) / kCodeSpan * mO;
    if (y[n++] > 4.0 * mO) break;
  }
  FitSpline(x, y, n, &plan->characteristic);

  // The raw level b + offset becomes the linear output g / 255.
  const double v1 = SplineValue(plan->characteristic, mI - (params.channelOffset + b) * mI / 255.0);
  const double fn = g * mO / (255.0 * v1);
  const double h = params.highlightReference;
  const double p =
      mO * std::pow(SplineValue(plan->characteristic, mI - h * mI / 255.0) * fn / mO, kGamma);
  const double white = params.whiteLimit * mO / 255.0;
  plan->normalisation = fn;
  plan->whiteRatio = DensityWhiteRatio(params.curveKind, channel, p, white, params.strength, ctx);
  plan->maxInput = maxIn;
  plan->maxOutput = maxOut;
  return 0;
}

uint32_t DensityCurveEntry(const DensityCurvePlan& plan, uint32_t i) {
  const double v =
      std::max(SplineValue(plan.characteristic, double(plan.maxInput - i)) * plan.normalisation, 0.0);
  return LevelInRange(DensityToneOutput(v, plan.maxOutput, plan.whiteRatio), plan.maxOutput);
}

int DensityCurveLevels(const DensityCurvePlan& plan, const ToneTableRef& table) {
  const ToneTableView t(table);
  if (!t.IsUsable() || t.maxInput() != plan.maxInput || t.maxOutput() != plan.maxOutput) return -1;
  const double mO = plan.maxOutput, r = plan.whiteRatio;
  // The characteristic is read at mI − i: walk the table from its end so that
  // the spline's argument rises.
  SplineWalker spline(plan.characteristic);
  GammaRoot root;
  for (uint32_t i = plan.maxInput + 1; i-- > 0;) {
    const double v = std::max(spline(double(plan.maxInput - i)) * plan.normalisation, 0.0);
    double out;
    if (v < kToe * mO) {
      out = 5.0 * r * v;
    } else {
      const double x = v / mO - kToeOffset;
      const double y = root(x);
      out = y * mO * r;
      const double fraction = out - std::floor(out);
      if (!(y > 0.0) || !std::isfinite(out) || fraction < kLevelGuard ||
          fraction > 1.0 - kLevelGuard) {
        const double exact = std::pow(x, kGamma);
        root.Keep(x, exact);
        out = exact * mO * r;
      }
    }
    t.Set(i, LevelInRange(out, plan.maxOutput));
  }
  return 0;
}

int FillDensityToneCurve(const DensityCurvePlan& plan, const ToneTableRef& table) {
  if (DensityCurveLevels(plan, table) != 0) return -1;
  return SmoothDensityEnds(table);
}

int SmoothDensityEnds(const ToneTableRef& table) {
  const ToneTableView t(table);
  if (!t.IsUsable()) return -1;
  const uint32_t last = t.maxInput();
  // The saturated value is the output maximum whatever the depths.
  const uint32_t saturated = t.maxOutput();
  const uint32_t* steps = t.wide() ? kWideSteps : kByteSteps;

  uint32_t firstBelow = 0;
  while (firstBelow <= last && t[firstBelow] >= saturated) ++firstBelow;
  if (firstBelow == 0) return 0;  // starts below saturation: nothing to smooth
  const uint32_t start = firstBelow <= last ? firstBelow - 1 : 1;

  // Samples at start, start + a, start + b, then every b (a = b / 2), while
  // below the last index; the first zero entry ends them.
  double sx[kMaxSplineKnots], sy[kMaxSplineKnots];
  int n = 0;
  for (uint32_t k = 0; n < kMaxSplineKnots; ++k) {
    const uint64_t offset = k == 0 ? 0 : k == 1 ? steps[0] : uint64_t(k - 1) * steps[1];
    const uint64_t i = start + offset;
    if (k > 0 && i >= last) break;
    sx[n] = double(i);
    sy[n] = t[uint32_t(i)];
    ++n;
    if (t[uint32_t(i)] == 0) break;
  }
  // A table ending in zeros ends its samples one past its last non-zero
  // entry.
  if (t[last] == 0) {
    uint32_t end = last;
    while (end > 0 && t[end - 1] == 0) --end;
    if (end < sx[n - 1]) {
      sx[n - 1] = end;
      sy[n - 1] = 0;
    } else if (n < kMaxSplineKnots) {
      sx[n] = end;
      sy[n] = 0;
      ++n;
    }
  }

  const uint32_t first = uint32_t(sx[0]), lastSample = uint32_t(sx[n - 1]);
  for (uint32_t i = 0; i < first; ++i) t.Set(i, saturated);
  if (n >= 2) {
    SplineCurve curve;
    FitSpline(sx, sy, n, &curve);
    SplineWalker spline(curve);
    // Limited like every other entry: an overshooting spline would wrap in
    // the entry width and turn a highlight black.
    for (uint32_t i = first; i < lastSample; ++i) t.Set(i, LevelInRange(spline(i), saturated));
  }
  for (uint32_t i = lastSample; i <= last; ++i) t.Set(i, 0);
  return 0;
}

int BuildDensityToneCurve(const ToneTableRef& table, const ChannelToneParams& params, int channel,
                          int32_t modelCode, DensityCurveContext* context) {
  DensityCurvePlan plan;
  if (PlanDensityToneCurve(table.inputDepth, table.outputDepth, params, channel, modelCode, context,
                           &plan) != 0)
    return -1;
  return FillDensityToneCurve(plan, table);
}

}  // namespace tvx::analysis
