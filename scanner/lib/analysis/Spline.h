// The cubic spline every tone curve is sampled from: piecewise cubic Hermite
// interpolation through up to 256 knots, and the level conversions the
// curves share. A fitted spline is a value of its own (the caller's), so two
// curves can be built side by side.
#pragma once

#include <cstdint>

namespace tvx::analysis {

constexpr int kMaxSplineKnots = 256;

struct SplineCurve {
  int count = 0;
  double x[kMaxSplineKnots];
  double y[kMaxSplineKnots];
  double slope[kMaxSplineKnots];  // the curve's slope at each knot
  // Per interval i the cubic y[i] + slope[i]·d + c[i]·d² + e[i]·d³, d = t − x[i].
  double c[kMaxSplineKnots];
  double e[kMaxSplineKnots];
};

// Fits the spline through n knots (x need not increase). Interval widths of 0
// count as 1e-7. The slope at the first and last knot is that of the first and
// last interval; at an inner knot (y[i+1] − y[i−1]) / (x[i+1] − x[i−1]).
// -1 (the curve left empty) for null knots, fewer than 2 or more than 256.
int FitSpline(const double* x, const double* y, int n, SplineCurve* curve);

// y[0] for t ≤ x[0], y[n−1] for t ≥ x[n−1], else the cubic of the first
// interval i with t < x[i+1]; limited to 0 .. 4294967295. An empty curve
// gives 0.
double SplineValue(const SplineCurve& curve, double t);

// Evaluates a curve at rising t (a table walked from its first entry), moving
// through the intervals in order instead of searching each time. Gives exactly
// SplineValue's results. A t below the previous one starts the walk again.
class SplineWalker {
 public:
  explicit SplineWalker(const SplineCurve& curve) : curve_(curve) {}
  double operator()(double t);

 private:
  const SplineCurve& curve_;
  int interval_ = 0;
  double last_ = 0.0;
};

// low when v < low, high when v > high, else v.
uint32_t Clamp(uint32_t v, uint32_t low, uint32_t high);

// A computed value made a level: truncated toward zero and limited to
// 0 .. 4294967295 (so a negative value, or a value that is no number, gives 0).
uint32_t TruncLevel(double v);

// TruncLevel limited to 0 .. max: every table entry is written through this.
inline uint32_t LevelInRange(double v, uint32_t max) { return Clamp(TruncLevel(v), 0, max); }

}  // namespace tvx::analysis
