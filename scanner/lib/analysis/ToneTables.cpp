#include "ToneTables.h"

#include <algorithm>
#include <cstdlib>

#include "Spline.h"

namespace tvx::analysis {
namespace {

constexpr uint32_t kDepthMaxima[5] = {255, 1023, 4095, 16383, 65535};
// A table needs this share of its possible output values to be stretched.
constexpr uint32_t kLevelShare = 35;
constexpr double kMaxStretch = 10.0;
// Stretch knots: at least every plateau / 40 entries, and wherever the
// table's step changes by more than 4.
constexpr uint32_t kKnotSpacingParts = 40;
constexpr int32_t kStepChange = 4;
constexpr int kMaxStretchKnots = 255;

// The resampling formulas are evaluated in whole numbers: the fraction of an
// interpolation and the ratio of the output maxima are exact rationals, so a
// level that falls on a whole destination level stays whole (an 8-bit
// identity widens to the 16-bit identity), and truncation is exact.
uint32_t ScaledLevel(uint64_t numerator, uint64_t denominator, uint32_t to, uint32_t from) {
  return uint32_t(numerator * to / (denominator * from));
}

void ResampleLinear(const ToneTableView& src, const ToneTableView& dst) {
  const uint32_t a = dst.maxInput(), b = src.maxInput();
  for (uint32_t i = 0; i < a; ++i) {
    // Source position i·b/a: entry k and the fraction rest / a.
    const uint64_t scaled = uint64_t(i) * b;
    const uint32_t k = uint32_t(std::min<uint64_t>(scaled / a, b - 1));
    const uint64_t rest = scaled - uint64_t(k) * a;
    const uint64_t v0 = src[k], v1 = src[k + 1];
    // v0 + (v1 − v0)·rest/a, as a fraction over a; never below 0.
    const uint64_t level = v1 >= v0 ? v0 * a + (v1 - v0) * rest : v0 * a - (v0 - v1) * rest;
    dst.Set(i, std::min(ScaledLevel(level, a, dst.maxOutput(), src.maxOutput()), dst.maxOutput()));
  }
}

// An 8-bit table widened: runs of two or three equal entries, extended over
// the entries that continue them in equal steps, become straight ramps;
// longer flat stretches are kept flat, entry by entry. Runs end at the last
// source entry.
void ResampleByRuns(const ToneTableView& src, const ToneTableView& dst) {
  const uint32_t a = dst.maxInput(), b = src.maxInput();
  const auto step = [&](uint32_t j) { return int32_t(src[j + 1]) - int32_t(src[j]); };
  for (uint32_t i = 0; i < b;) {
    const uint32_t v = src[i];
    uint32_t r = 1;
    if (i + 2 <= b && src[i + 1] == v) {
      r = 2;
      if (i + 3 <= b && src[i + 2] == v) r = src[i + 3] == v ? 1 : 3;
    }
    if (r >= 2)
      while (i + r + 1 <= b && step(i + r) == step(i + r - 1)) ++r;
    // Destination entries from trunc(i·h) on while j < r·h, h = a / b; the
    // ramp v + (end − v)·j / (r·h) over r·a/b entries, as a fraction over r·a.
    const uint64_t start = uint64_t(i) * a / b;
    const uint64_t span = uint64_t(r) * a;
    const uint32_t end = src[i + r];
    for (uint64_t j = 0; j * b < span && start + j < a; ++j) {
      const uint64_t along = j * b;
      const uint64_t level = end >= v ? v * span + (end - v) * along : v * span - (v - end) * along;
      dst.Set(uint32_t(start + j),
              std::min(ScaledLevel(level, span, dst.maxOutput(), src.maxOutput()), dst.maxOutput()));
    }
    i += r;
  }
}

bool IsSixteenBit(const ToneTableRef& t) {
  return t.inputDepth == kDepth16 && t.outputDepth == kDepth16;
}

// A table as 16 bits in and out: itself, or resampled into the buffer.
const uint16_t* AsSixteenBit(const ToneTableRef& t, uint16_t* buffer) {
  if (IsSixteenBit(t)) return static_cast<const uint16_t*>(t.table);
  if (ResampleTable(t, ToneTableRef{buffer, kDepth16, kDepth16}) != 0) return nullptr;
  return buffer;
}

ToneTableRef Ref16(const uint16_t* table) {
  return ToneTableRef{const_cast<uint16_t*>(table), kDepth16, kDepth16};
}

int PlainStretch(const uint16_t* working, const ToneTableRef& destination, double* factor) {
  *factor = 1.0;
  return ResampleTable(Ref16(working), destination);
}

}  // namespace

uint32_t DepthMaximum(int32_t code) { return code >= 0 && code <= 4 ? kDepthMaxima[code] : 0; }

int ResampleTable(const ToneTableRef& source, const ToneTableRef& destination) {
  const ToneTableView src(source), dst(destination);
  if (!src.IsUsable() || !dst.IsUsable()) return -1;
  if (!src.wide() && dst.wide())
    ResampleByRuns(src, dst);
  else
    ResampleLinear(src, dst);
  dst.Set(dst.maxInput(), std::min(ScaledLevel(src[src.maxInput()], 1, dst.maxOutput(),
                                                src.maxOutput()),
                                    dst.maxOutput()));
  return 0;
}

int32_t PlateauStart(const ToneTableRef& table) {
  const ToneTableView t(table);
  if (!t.IsUsable()) return -1;
  const uint32_t last = t.maxInput();
  const uint32_t end = t[last];
  for (uint32_t i = last; i-- > 0;)
    if (t[i] != end) return int32_t(i + 1);
  return int32_t(last);
}

int HasEnoughLevels(const ToneTableRef& table) {
  const ToneTableView t(table);
  if (!t.IsUsable()) return -1;
  uint64_t seen[kTableEntries16 / 64] = {};
  uint32_t distinct = 0;
  for (uint32_t i = 0; i <= t.maxInput(); ++i) {
    const uint32_t v = t[i];
    const uint64_t bit = uint64_t(1) << (v % 64);
    if (!(seen[v / 64] & bit)) {
      seen[v / 64] |= bit;
      ++distinct;
    }
  }
  return distinct >= (t.maxOutput() + 1) / kLevelShare ? 0 : -1;
}

int StretchTable(const ToneTableRef& table, const ToneTableRef* second,
                 const ToneTableRef& destination, double* factor, StretchBuffers* buffers) {
  if (factor == nullptr || buffers == nullptr) return -1;
  const ToneTableView dst(destination);
  if (!dst.IsUsable()) return -1;
  const uint16_t* first = AsSixteenBit(table, buffers->first);
  if (first == nullptr) return -1;
  const int32_t p0 = PlateauStart(Ref16(first));

  const uint16_t* working = first;
  if (second != nullptr && second->table != nullptr) {
    const uint16_t* other = AsSixteenBit(*second, buffers->second);
    if (other == nullptr) return -1;
    for (uint32_t v = 0; v < kTableEntries16; ++v) buffers->composed[v] = other[first[v]];
    working = buffers->composed;
  }
  if (HasEnoughLevels(Ref16(working)) != 0) return PlainStretch(working, destination, factor);

  const int32_t g = PlateauStart(Ref16(working));
  const double m = std::min(65535.0 / (double(g) + 65535.0 - p0), kMaxStretch);
  if (m <= 1.0) return PlainStretch(working, destination, factor);

  int32_t knots[kMaxStretchKnots];
  int count = 0;
  knots[count++] = 0;
  const int32_t spacing = g / int32_t(kKnotSpacingParts);
  int32_t last = 0;
  for (int32_t i = 1; i < g; ++i) {
    const int32_t step = int32_t(working[i + 1]) - working[i];
    const int32_t previous = int32_t(working[i]) - working[i - 1];
    if (i - last > spacing || std::abs(step - previous) > kStepChange) {
      if (count == kMaxStretchKnots) return PlainStretch(working, destination, factor);
      knots[count++] = i;
      last = i;
    }
  }
  if (count == kMaxStretchKnots) return PlainStretch(working, destination, factor);
  knots[count++] = g;

  double x[kMaxStretchKnots], y[kMaxStretchKnots];
  for (int k = 0; k < count; ++k) {
    x[k] = double(knots[k]) * dst.maxInput() / 65535.0 * m;
    y[k] = double(working[knots[k]]) * dst.maxOutput() / 65535.0;
  }
  SplineCurve curve;
  FitSpline(x, y, count, &curve);
  SplineWalker spline(curve);
  for (uint32_t i = 0; i <= dst.maxInput(); ++i)
    dst.Set(i, LevelInRange(spline(i), dst.maxOutput()));
  *factor = m;
  return 0;
}

}  // namespace tvx::analysis
