#include "Spline.h"

#include <cmath>

namespace tvx::analysis {
namespace {

// Coincident knots would divide by zero; they count as a tiny interval.
constexpr double kZeroWidth = 1e-7;
constexpr double kLevelLimit = 4294967295.0;

double Width(double from, double to) {
  const double w = to - from;
  return w == 0.0 ? kZeroWidth : w;
}

double Limit(double v) {
  if (!(v > 0.0)) return 0.0;  // negative, or no number
  return v > kLevelLimit ? kLevelLimit : v;
}

// The cubic of interval i at t, summed term by term as y + m0·d + c·d² + e·d³:
// a nested form rounds differently and would move truncated levels.
double Cubic(const SplineCurve& k, int i, double t) {
  const double d = t - k.x[i];
  return k.y[i] + k.slope[i] * d + k.c[i] * d * d + k.e[i] * d * d * d;
}

}  // namespace

int FitSpline(const double* x, const double* y, int n, SplineCurve* curve) {
  if (curve == nullptr) return -1;
  curve->count = 0;
  if (x == nullptr || y == nullptr || n < 2 || n > kMaxSplineKnots) return -1;
  for (int i = 0; i < n; ++i) {
    curve->x[i] = x[i];
    curve->y[i] = y[i];
  }
  curve->slope[0] = (y[1] - y[0]) / Width(x[0], x[1]);
  curve->slope[n - 1] = (y[n - 1] - y[n - 2]) / Width(x[n - 2], x[n - 1]);
  for (int i = 1; i < n - 1; ++i)
    curve->slope[i] = (y[i + 1] - y[i - 1]) / Width(x[i - 1], x[i + 1]);
  for (int i = 0; i < n - 1; ++i) {
    const double h = Width(x[i], x[i + 1]);
    const double s = (y[i + 1] - y[i]) / h;
    const double m0 = curve->slope[i], m1 = curve->slope[i + 1];
    curve->c[i] = (3.0 * s - 2.0 * m0 - m1) / h;
    curve->e[i] = (m0 + m1 - 2.0 * s) / (h * h);
  }
  curve->count = n;
  return 0;
}

double SplineValue(const SplineCurve& k, double t) {
  const int n = k.count;
  if (n < 2) return 0.0;
  if (t <= k.x[0]) return Limit(k.y[0]);
  if (t >= k.x[n - 1]) return Limit(k.y[n - 1]);
  int i = 0;
  while (!(t < k.x[i + 1])) ++i;  // ends at n − 2 at the latest: t < x[n−1]
  return Limit(Cubic(k, i, t));
}

double SplineWalker::operator()(double t) {
  const SplineCurve& k = curve_;
  const int n = k.count;
  if (n < 2) return 0.0;
  if (t <= k.x[0]) return Limit(k.y[0]);
  if (t >= k.x[n - 1]) return Limit(k.y[n - 1]);
  // The first interval with t < x[i+1] never lies before the one of a smaller
  // t, whatever the order of the knots, so the walk only moves forward.
  if (t < last_) interval_ = 0;
  last_ = t;
  while (!(t < k.x[interval_ + 1])) ++interval_;
  return Limit(Cubic(k, interval_, t));
}

uint32_t Clamp(uint32_t v, uint32_t low, uint32_t high) {
  return v < low ? low : (v > high ? high : v);
}

uint32_t TruncLevel(double v) { return uint32_t(Limit(std::trunc(v))); }

}  // namespace tvx::analysis
