/*
 * Turns packed control points into a 256-entry tone table and edits point lists while keeping them
 * in order. BuildCurveTable copies and cleans a list that is not strictly ascending in x, gets a
 * slope for each point from SplineSlopes, then evaluates one cubic per segment. The editing
 * functions expect an ascending list, because they look at direct neighbours or stop at the first
 * larger x. Nothing is kept between calls: lists and tables belong to the caller.
 */
#include "CurveMath.h"

#include <algorithm>

namespace curve {

namespace {

int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

PointList EndPoints() { return {Pack(0, 0), Pack(255, 255)}; }

bool IsWellFormed(const PointList& points) {
  if (points.size() < 2) return false;
  for (size_t i = 1; i < points.size(); ++i) {
    if (PointX(points[i]) <= PointX(points[i - 1])) return false;
  }
  return true;
}

PointList Sanitized(const PointList& points) {
  PointList sorted;
  sorted.reserve(points.size());
  for (uint32_t p : points) sorted.push_back(Pack(Clamp255(PointX(p)), Clamp255(PointY(p))));
  // Stability matters here: among points of equal x the input order survives, so the merge below
  // ends with the later one. (10, 5) followed by (10, 9) leaves (10, 9).
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](uint32_t a, uint32_t b) { return PointX(a) < PointX(b); });
  PointList merged;
  for (uint32_t p : sorted) {
    if (!merged.empty() && PointX(merged.back()) == PointX(p)) {
      merged.back() = p;
    } else {
      merged.push_back(p);
    }
  }
  return merged;
}

int AddPoint(PointList& points, int32_t x, int32_t y) {
  for (size_t i = 0; i < points.size(); ++i) {
    // Tested before the insertion test, so a close point to the right is replaced, not crowded:
    // with a point at 100, adding x = 98 moves that point to 98.
    if (std::abs(PointX(points[i]) - x) <= kTolerance) {
      points[i] = Pack(x, y);
      return int(i);
    }
    if (PointX(points[i]) > x) {
      points.insert(points.begin() + ptrdiff_t(i), Pack(x, y));
      return int(i);
    }
  }
  points.push_back(Pack(x, y));
  return int(points.size()) - 1;
}

// With neighbours at 10 and 30, x may run from 15 to 25. At either end of the list the missing
// neighbour sets no limit.
bool GapAllowed(const PointList& points, int index, int32_t x) {
  if (index > 0 && index - 1 < int(points.size()) && x <= PointX(points[size_t(index - 1)]) + kTolerance) {
    return false;
  }
  if (index >= 0 && index < int(points.size()) && x >= PointX(points[size_t(index)]) - kTolerance) {
    return false;
  }
  return true;
}

bool PlaceAllowed(const PointList& points, int index, int32_t x) {
  if (index > 0 && x <= PointX(points[size_t(index - 1)]) + kTolerance) return false;
  if (index + 1 < int(points.size()) && x >= PointX(points[size_t(index + 1)]) - kTolerance) return false;
  return true;
}

int MovePoint(PointList& points, int index, int32_t x, int32_t y) {
  if (index < 0 || index >= int(points.size()) || !PlaceAllowed(points, index, x)) return index;
  // Taken out first, or AddPoint would leave the old position in the list as a second point.
  // PlaceAllowed has already kept x clear of both neighbours, so the point returns at the same
  // index.
  points.erase(points.begin() + index);
  return AddPoint(points, x, y);
}

std::vector<double> SplineSlopes(const PointList& points) {
  const size_t n = points.size();
  std::vector<double> slopes(n, 0.0);
  if (n < 2) return slopes;
  // The augmented n x (n + 1) matrix of the tridiagonal system.
  const size_t width = n + 1;
  std::vector<double> m(n * width, 0.0);
  auto at = [&](size_t row, size_t col) -> double& { return m[row * width + col]; };
  auto x = [&](size_t j) { return double(PointX(points[j])); };
  auto y = [&](size_t j) { return double(PointY(points[j])); };
  // Each row asks for equal second derivatives on both sides of a point; the end rows have one
  // side and so ask for zero. For (0, 0) and (255, 255) they reduce to 2a + b = 3 and a + 2b = 3,
  // so both slopes are 1. Equal x would make h zero.
  for (size_t j = 0; j < n; ++j) {
    if (j > 0) {
      double h = x(j) - x(j - 1);
      at(j, j - 1) += 1.0 / h;
      at(j, j) += 2.0 / h;
      at(j, n) += 3.0 * (y(j) - y(j - 1)) / (h * h);
    }
    if (j + 1 < n) {
      double h = x(j + 1) - x(j);
      at(j, j) += 2.0 / h;
      at(j, j + 1) += 1.0 / h;
      at(j, n) += 3.0 * (y(j + 1) - y(j)) / (h * h);
    }
  }
  // Gauss-Jordan without pivoting (the system is diagonally dominant). When
  // column k is eliminated, row k holds values only in columns k, k + 1 and
  // the right-hand side, so only those are touched.
  for (size_t k = 0; k < n; ++k) {
    const double pivot = at(k, k);
    at(k, k) /= pivot;
    if (k + 1 < n) at(k, k + 1) /= pivot;
    at(k, n) /= pivot;
    for (size_t i = 0; i < n; ++i) {
      if (i == k) continue;
      double factor = at(i, k);
      if (factor == 0.0) continue;
      at(i, k) -= factor * at(k, k);
      if (k + 1 < n) at(i, k + 1) -= factor * at(k, k + 1);
      at(i, n) -= factor * at(k, n);
    }
  }
  for (size_t j = 0; j < n; ++j) slopes[j] = at(j, n);
  return slopes;
}

void BuildCurveTable(const PointList& stored, int32_t curveTable[256]) {
  const PointList points = IsWellFormed(stored) ? stored : Sanitized(stored);
  const size_t n = points.size();
  if (n == 0 || (n == 2 && points[0] == Pack(0, 0) && points[1] == Pack(255, 255))) {
    for (int i = 0; i < 256; ++i) curveTable[i] = i;
    return;
  }
  const int32_t x0 = PointX(points.front()), y0 = PointY(points.front());
  const int32_t xn = PointX(points.back()), yn = PointY(points.back());
  for (int i = 0; i < 256; ++i) {
    if (i < x0) curveTable[i] = y0;
    // The spline loop stops before xn, so the last point's own entry comes from here. With a
    // single point the two tests fill the whole table.
    if (i >= xn) curveTable[i] = yn;
  }
  if (n < 2) return;
  const std::vector<double> k = SplineSlopes(points);
  size_t segment = 0;
  for (int32_t xi = x0; xi < xn; ++xi) {
    while (segment + 2 < n && xi > PointX(points[segment + 1])) ++segment;
    const double xa = PointX(points[segment]), xb = PointX(points[segment + 1]);
    const double ya = PointY(points[segment]), yb = PointY(points[segment + 1]);
    const double h = xb - xa;
    const double t = (xi - xa) / h;
    const double u = 1.0 - t;
    const double v = (1.0 + 2.0 * t) * u * u * ya + t * u * u * h * k[segment] + t * t * (3.0 - 2.0 * t) * yb +
                     t * t * (t - 1.0) * h * k[segment + 1];
    // The spline can swing past its points, hence the clamp after truncation.
    curveTable[xi] = Clamp255(int32_t(v));
  }
}

void DrawSegment(int32_t curveTable[256], int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  ax = Clamp255(ax);
  bx = Clamp255(bx);
  if (ax == bx) {
    curveTable[bx] = by;
    return;
  }
  if (ax > bx) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  // From (0, 10) to (4, 20), x = 1 gives 7 + 5 = 12. The heights are not clamped, unlike ax and
  // bx.
  for (int32_t x = ax; x <= bx; ++x) {
    // Each quotient truncated toward zero on its own.
    curveTable[x] = ay * (x - bx) / (ax - bx) + by * (x - ax) / (bx - ax);
  }
}

}  // namespace curve
