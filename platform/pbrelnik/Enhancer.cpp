#include "Enhancer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace pbrelnik {
namespace {

using Histogram = std::array<uint64_t, 256>;
using Curve = std::array<double, 256>;  // level -> 0..1

// Cross-channel sums are taken in sorted order, so that a channel's place in
// the pixel cannot change the last bit of a result.
double SymmetricMean(double a, double b, double c) {
  double v[3] = {a, b, c};
  std::sort(v, v + 3);
  return (v[0] + v[1] + v[2]) / 3.0;
}

double MeanThrough(const Histogram& h, const Curve& curve, uint64_t count) {
  double sum = 0.0;
  for (int v = 0; v < 256; ++v) sum += double(h[size_t(v)]) * curve[size_t(v)];
  return count ? sum / double(count) : 0.0;
}

// The level below which `fraction` of the samples lie (from the dark end) or
// above which they lie (from the bright end).
int Percentile(const Histogram& h, uint64_t count, double fraction, bool fromTop) {
  const uint64_t limit = uint64_t(double(count) * fraction);
  uint64_t seen = 0;
  for (int i = 0; i < 256; ++i) {
    const int v = fromTop ? 255 - i : i;
    seen += h[size_t(v)];
    if (seen > limit) return v;
  }
  return fromTop ? 0 : 255;
}

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// The gamma that takes `from` to `to` (both inside 0..1), limited to
// exp(+-cap); 1 when either end is at the edge of the range.
double GammaBetween(double from, double to, double cap) {
  if (from <= 0.002 || from >= 0.998 || to <= 0.002 || to >= 0.998) return 1.0;
  const double g = std::log(to) / std::log(from);
  return std::exp(std::clamp(std::log(g), -cap, cap));
}

void ApplyGamma(Curve& c, double gamma) {
  if (gamma == 1.0) return;
  for (double& v : c) v = std::pow(Clamp01(v), gamma);
}

struct Stats {
  Histogram channel[3];
  Histogram pooled;
  uint64_t pixels = 0;
  // The pixels taken for the picture's greys (see FindGreys), per channel.
  Histogram grey[3];
  uint64_t greyPixels = 0;
};

// A pixel's colour offsets: first and last channel against the middle one.
// Swapping the outer channels swaps the two offsets.
constexpr int kOffsetSpan = 96;  // larger offsets are a colour, never a tinted grey
constexpr int kOffsetBins = 2 * kOffsetSpan + 1;
using OffsetHistogram = std::vector<uint32_t>;

bool OffsetsOf(const uint8_t* p, int& first, int& last) {
  first = int(p[0]) - int(p[1]);
  last = int(p[2]) - int(p[1]);
  return std::abs(first) <= kOffsetSpan && std::abs(last) <= kOffsetSpan;
}

// A cast shows in what should be grey, not in the picture's own colours: a
// grey-world mean of a colourful picture (a chart, a blue sky) is no cast.
// The greys are the densest cluster of small colour offsets nearest to
// neutral: starting from neutral, the centre moves to the mean offset of
// the pixels within a shrinking radius; a whole-picture cast moves the
// cluster and the centre follows it. The sums are integers and the
// distances symmetric in the two offsets, so the channel order and the
// pixel order cannot change the result.
void FindGreys(const uint8_t* pixels, size_t n, Stats& s) {
  OffsetHistogram offsets(size_t(kOffsetBins) * kOffsetBins, 0);
  const uint8_t* p = pixels;
  for (size_t i = 0; i < n; ++i, p += 3) {
    int first, last;
    if (OffsetsOf(p, first, last)) ++offsets[size_t(first + kOffsetSpan) * kOffsetBins + size_t(last + kOffsetSpan)];
  }
  static constexpr double kRadii[] = {64, 40, 24, 16, 12, 12};
  double centreFirst = 0.0, centreLast = 0.0, radius = kRadii[0];
  for (double r : kRadii) {
    int64_t count = 0, sumFirst = 0, sumLast = 0;
    for (int a = -kOffsetSpan; a <= kOffsetSpan; ++a)
      for (int b = -kOffsetSpan; b <= kOffsetSpan; ++b) {
        const uint32_t c = offsets[size_t(a + kOffsetSpan) * kOffsetBins + size_t(b + kOffsetSpan)];
        const double x = a - centreFirst, y = b - centreLast;
        if (!c || x * x + y * y > r * r) continue;
        count += c;
        sumFirst += int64_t(a) * c;
        sumLast += int64_t(b) * c;
      }
    if (!count) break;
    centreFirst = double(sumFirst) / double(count);
    centreLast = double(sumLast) / double(count);
    radius = r;
  }
  p = pixels;
  for (size_t i = 0; i < n; ++i, p += 3) {
    int first, last;
    if (!OffsetsOf(p, first, last)) continue;
    const double x = first - centreFirst, y = last - centreLast;
    if (x * x + y * y > radius * radius) continue;
    for (int c = 0; c < 3; ++c) ++s.grey[c][p[c]];
    ++s.greyPixels;
  }
}

Stats Measure(const uint8_t* p, size_t n, bool greys) {
  Stats s{};
  const uint8_t* q = p;
  for (size_t i = 0; i < n; ++i, q += 3)
    for (int c = 0; c < 3; ++c) ++s.channel[c][q[c]];
  for (int v = 0; v < 256; ++v)
    s.pooled[size_t(v)] = s.channel[0][size_t(v)] + s.channel[1][size_t(v)] + s.channel[2][size_t(v)];
  s.pixels = n;
  if (greys) FindGreys(p, n, s);
  return s;
}

void Levels(const Stats& s, const EnhanceRecipe& r, Curve curves[3]) {
  if (r.stretch <= 0.0) return;
  const double low = Percentile(s.pooled, 3 * s.pixels, r.clip, false) / 255.0;
  const double high = Percentile(s.pooled, 3 * s.pixels, r.clip, true) / 255.0;
  if (high - low < 4.0 / 255.0) return;  // a flat picture has nothing to spread
  double lo = low * r.stretch;
  double hi = 1.0 - (1.0 - high) * r.stretch;
  if (hi - lo < 1.0 / r.maxGain) {
    const double mid = (lo + hi) / 2.0, half = 0.5 / r.maxGain;
    lo = mid - half;
    hi = mid + half;
  }
  for (int c = 0; c < 3; ++c)
    for (double& v : curves[c]) v = Clamp01((v - lo) / (hi - lo));
}

// The greys found must be a real share of the picture: a few low-chroma
// pixels in a colourful picture tell nothing of a cast.
constexpr double kLeastGreyShare = 0.02;

void CastCorrection(const Stats& s, const EnhanceRecipe& r, Curve curves[3]) {
  if (r.cast <= 0.0 || r.castCap <= 0.0) return;
  if (double(s.greyPixels) < kLeastGreyShare * double(s.pixels)) return;
  // The greys' channel means are brought together. A gamma moves a mean
  // only approximately where wanted; a few rounds settle it.
  double target[3];
  double mean[3];
  for (int c = 0; c < 3; ++c) mean[c] = MeanThrough(s.grey[c], curves[c], s.greyPixels);
  const double grey = SymmetricMean(mean[0], mean[1], mean[2]);
  for (int c = 0; c < 3; ++c) {
    const double off = grey - mean[c];
    const double beyond = std::fabs(off) <= r.castDeadband ? 0.0 : off - std::copysign(r.castDeadband, off);
    target[c] = mean[c] + r.cast * beyond;
  }
  double total[3] = {0.0, 0.0, 0.0};  // log of the gamma applied so far
  for (int round = 0; round < 4; ++round) {
    for (int c = 0; c < 3; ++c) {
      const double now = MeanThrough(s.grey[c], curves[c], s.greyPixels);
      const double step = std::log(GammaBetween(now, target[c], 4.0));
      const double next = std::clamp(total[c] + step, -r.castCap, r.castCap);
      ApplyGamma(curves[c], std::exp(next - total[c]));
      total[c] = next;
    }
  }
}

void Midtone(const Stats& s, const EnhanceRecipe& r, Curve curves[3]) {
  if (r.midtone <= 0.0 || r.midtoneCap <= 0.0) return;
  const double mean = SymmetricMean(MeanThrough(s.channel[0], curves[0], s.pixels),
                                    MeanThrough(s.channel[1], curves[1], s.pixels),
                                    MeanThrough(s.channel[2], curves[2], s.pixels));
  if (std::fabs(mean - r.midtoneTarget) <= r.midtoneDeadband) return;
  const double gamma = GammaBetween(mean, mean + r.midtone * (r.midtoneTarget - mean), r.midtoneCap);
  for (int c = 0; c < 3; ++c) ApplyGamma(curves[c], gamma);
}

void Shapes(const EnhanceRecipe& r, Curve curves[3]) {
  for (int c = 0; c < 3; ++c) {
    ApplyGamma(curves[c], r.gamma);
    for (double& v : curves[c]) {
      v = Clamp01(v);
      v = Clamp01(v + r.shadowLift * v * (1.0 - v) * (1.0 - v));
      v = Clamp01(v + r.contrast * (v * v * (3.0 - 2.0 * v) - v));
    }
  }
}

// Mean chroma (max - min over 255) of the picture after the tables.
double MeanChroma(const uint8_t* p, size_t n, const uint8_t lut[3][256]) {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i, p += 3) {
    const int a = lut[0][p[0]], b = lut[1][p[1]], c = lut[2][p[2]];
    sum += uint64_t(std::max({a, b, c}) - std::min({a, b, c}));
  }
  return n ? double(sum) / double(n) / 255.0 : 0.0;
}

// out = mean + (v - mean) x k / 256, in integers: (3v - sum) x k is exact and
// the same whichever channel v is.
inline uint8_t Saturate(int v, int sum, int k) {
  const int scaled = sum * 256 + (3 * v - sum) * k;  // 768 x the result
  const int out = scaled >= 0 ? (scaled + 384) / 768 : -((-scaled + 384) / 768);
  return uint8_t(std::clamp(out, 0, 255));
}

}  // namespace

EnhanceRecipe AutoRecipe() {
  EnhanceRecipe r;
  r.stretch = 1.0;
  r.clip = 0.002;
  // No cast correction: every step of the automatic enhancement treats the
  // three channels alike, so that a grey stays grey whatever the picture
  // holds. A cast is taken out only when the user asks for it with a
  // colour preset.
  r.midtone = 0.5;
  r.midtoneDeadband = 0.06;
  r.midtoneCap = 0.3;
  r.autoSaturationBelow = 0.10;
  r.autoSaturationMax = 1.2;
  return r;
}

bool PresetRecipe(int32_t colour, int32_t colourStrength, int32_t brightness, int32_t brightnessStrength,
                  int32_t scene, int32_t sceneStrength, EnhanceRecipe* recipe) {
  auto weight = [](int32_t strength) { return std::clamp(strength, 0, 3) / 3.0; };
  // Moves a neutral value v0 toward v by weight w.
  auto toward = [](double v0, double v, double w) { return v0 + (v - v0) * w; };
  EnhanceRecipe r;
  double w = weight(colourStrength);
  switch (colour) {
    case 0: break;
    case 1: r.cast = 0.5 * w; r.castCap = 0.25; break;   // slight cast
    case 2: r.cast = 0.9 * w; r.castCap = 0.8; break;    // strong cast
    case 3: r.cast = 1.0 * w; r.castCap = 1.5; break;    // neutralise fully
    default: return false;
  }
  w = weight(brightnessStrength);
  switch (brightness) {
    case 0: break;
    case 5:  // backlit: open the shadows, keep the highlights
      r.shadowLift = 1.2 * w;
      break;
    case 6:  // underexposed: bring the highlights up and brighten
      r.stretch = std::max(r.stretch, 0.7 * w);
      r.clip = 0.005;
      r.gamma = toward(1.0, 0.72, w);
      break;
    case 7:  // overexposed: bring the shadows down and darken
      r.stretch = std::max(r.stretch, 0.7 * w);
      r.clip = 0.005;
      r.gamma = toward(1.0, 1.4, w);
      break;
    case 8:  // low contrast: spread the levels and steepen the mid-tones
      r.stretch = std::max(r.stretch, 1.0 * w);
      r.clip = 0.01;
      r.contrast = 0.5 * w;
      break;
    default: return false;
  }
  w = weight(sceneStrength);
  switch (scene) {
    case 0: break;
    case 10:  // person: a little contrast and colour, mid-tones evened
      r.contrast += 0.15 * w;
      r.saturation *= toward(1.0, 1.06, w);
      r.midtone = 0.3 * w;
      r.midtoneCap = 0.2;
      r.midtoneDeadband = 0.04;
      break;
    case 11:  // fair complexion: lighter, softer, less saturated
      r.gamma *= toward(1.0, 0.9, w);
      r.contrast -= 0.15 * w;
      r.saturation *= toward(1.0, 0.9, w);
      break;
    case 12:  // suntanned or dark complexion: open the darker tones
      r.shadowLift += 0.5 * w;
      r.contrast += 0.1 * w;
      break;
    case 13:  // night scene: keep the dark dark, crisp the lights
      r.gamma *= toward(1.0, 1.12, w);
      r.contrast += 0.3 * w;
      break;
    case 14:  // trees and flowers: richer colour, greens most
      r.saturation *= toward(1.0, 1.2, w);
      r.greenSaturation = r.saturation * toward(1.0, 1.15, w);
      break;
    case 15:  // sea and sky: richer colour, deeper light tones
      r.saturation *= toward(1.0, 1.2, w);
      r.gamma *= toward(1.0, 1.08, w);
      break;
    default: return false;
  }
  *recipe = r;
  return true;
}

void Enhance(uint8_t* pixels, size_t pixelCount, const EnhanceRecipe& recipe) {
  if (!pixelCount) return;
  const Stats stats = Measure(pixels, pixelCount, recipe.cast > 0.0 && recipe.castCap > 0.0);
  Curve curves[3];
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) curves[c][size_t(v)] = v / 255.0;
  Levels(stats, recipe, curves);
  CastCorrection(stats, recipe, curves);
  Midtone(stats, recipe, curves);
  Shapes(recipe, curves);

  uint8_t lut[3][256];
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) lut[c][v] = uint8_t(std::lround(Clamp01(curves[c][size_t(v)]) * 255.0));

  double saturation = recipe.saturation;
  if (recipe.autoSaturationBelow > 0.0) {
    const double chroma = MeanChroma(pixels, pixelCount, lut);
    if (chroma > 0.005 && chroma < recipe.autoSaturationBelow)
      saturation *= std::min(recipe.autoSaturationMax, recipe.autoSaturationBelow / chroma);
  }
  const int k = int(std::lround(saturation * 256.0));
  const int kGreen = recipe.greenSaturation > 0.0 ? int(std::lround(recipe.greenSaturation * 256.0)) : k;
  const bool plain = k == 256 && kGreen == 256;

  uint8_t* p = pixels;
  for (size_t i = 0; i < pixelCount; ++i, p += 3) {
    const int a = lut[0][p[0]], g = lut[1][p[1]], b = lut[2][p[2]];
    if (plain) {
      p[0] = uint8_t(a), p[1] = uint8_t(g), p[2] = uint8_t(b);
      continue;
    }
    const int sum = a + g + b;
    const int kk = (g > a && g > b) ? kGreen : k;
    p[0] = Saturate(a, sum, kk);
    p[1] = Saturate(g, sum, kk);
    p[2] = Saturate(b, sum, kk);
  }
}

}  // namespace pbrelnik
