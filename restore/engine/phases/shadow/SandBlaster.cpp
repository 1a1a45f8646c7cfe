/*
 * Smooths a plane but keeps its edges: neighbours are averaged in with weights that fall to 0 as
 * they depart from the centre value, and the smallest weight among the nearest neighbours scales
 * the whole contribution. sandBlaster walks the rows, using a clipped window near the border and
 * the full window elsewhere, four samples at a time with SSE2. It reads original values around
 * each sample, so its output must be a separate plane. fastSandBlaster applies the same weight in
 * two one-dimensional passes with the caller's work plane between them.
 */
#include "SandBlaster.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "UlwTypes.h"

namespace morv {
namespace shadow {

// With s = 10, d = 0.5 and c = 0.5, v = 0.45 gives e = -0.5, shaped 0.75 and weight 0.25, while v
// = 0.55 gives shaped 0.25 and weight 0.75. d has to stay within -1 to 1, or one side's weights
// would exceed 1. A NaN fails the last comparison and gets weight 0.
float tentWeight(float v, float c, float s, float d) {
  const double e = (double(v) - double(c)) * s;
  const double shaped = e < 0.0 ? -e * (1.0 + d) : e * (1.0 - d);
  return shaped < 1.0 ? static_cast<float>(1.0 - shaped) : 0.0f;
}

namespace {

// A sample whose window reaches past the image: the same formula over the
// window and ring clipped to the image.
float BorderSample(const float* in, int32_t width, int32_t height, int32_t r, int32_t c,
                   float s, float d) {
  const float centre = in[static_cast<size_t>(r) * width + c];
  float ring = 2.0f;  // above every weight: no ring sample seen yet
  float sumW = 0.0f, sumWV = 0.0f;
  for (int32_t dr = -2; dr <= 2; ++dr) {
    const int32_t rr = r + dr;
    if (rr < 0 || rr >= height) continue;
    for (int32_t dc = -2; dc <= 2; ++dc) {
      const int32_t cc = c + dc;
      if (cc < 0 || cc >= width || (dr == 0 && dc == 0)) continue;
      const float v = in[static_cast<size_t>(rr) * width + cc];
      const float w = tentWeight(v, centre, s, d);
      if (dr >= -1 && dr <= 1 && dc >= -1 && dc <= 1 && w < ring) ring = w;
      sumW += w;
      sumWV += w * v;
    }
  }
  // A ring of 0 means some immediate neighbour lies at or past its cut-off, so the sample stays.
  // The start value 2 survives only without any immediate neighbour, and telling it apart relies
  // on weights not exceeding 1.
  if (ring > 1.0f || ring == 0.0f) return centre;
  return (centre + ring * sumWV) / (1.0f + ring * sumW);
}

// A sample whose whole window lies inside the image. The eight ring weights
// first; the outer sixteen only when every ring neighbour lies within the
// threshold.
inline float InteriorSample(const float* p, int32_t width, float s, float d) {
  const float centre = *p;
  const float* up = p - width;
  const float* down = p + width;
  const float ringV[8] = {up[-1], up[0], up[1], p[-1], p[1], down[-1], down[0], down[1]};
  float ringW[8];
  float e = 1.0f;
  for (int k = 0; k < 8; ++k) {
    ringW[k] = tentWeight(ringV[k], centre, s, d);
    if (ringW[k] < e) e = ringW[k];
  }
  // With e = 0 and finite samples the final formula would also give centre; returning here saves
  // the sixteen outer weights.
  if (e == 0.0f) return centre;
  float sumW = 0.0f, sumWV = 0.0f;
  for (int k = 0; k < 8; ++k) {
    sumW += ringW[k];
    sumWV += ringW[k] * ringV[k];
  }
  const float* up2 = up - width;
  const float* down2 = down + width;
  const float outer[16] = {up2[-2], up2[-1], up2[0], up2[1], up2[2], up[-2], up[2], p[-2],
                           p[2],    down[-2], down[2], down2[-2], down2[-1], down2[0],
                           down2[1], down2[2]};
  for (int k = 0; k < 16; ++k) {
    const float w = tentWeight(outer[k], centre, s, d);
    sumW += w;
    sumWV += w * outer[k];
  }
  // The centre counts with weight 1. If it is 0.5 and all 24 neighbours are 0.55 with weight 0.75,
  // this is (0.5 + 0.75 * 9.9) / (1 + 0.75 * 18), about 0.547.
  return (centre + e * sumWV) / (1.0f + e * sumW);
}

#if defined(__SSE2__)
// Four neighbouring interior samples at once. Every lane does the scalar
// form's operations in the same order and precision (the weight in double,
// the sums in float), so the results are the same bits; the darker
// neighbour's (-e)(1 + d) is taken as e * -(1 + d), the same product.
class InteriorQuad {
 public:
  InteriorQuad(float s, float d)
      : s_(_mm_set1_pd(s)),
        darker_(_mm_set1_pd(-(1.0 + d))),
        brighter_(_mm_set1_pd(1.0 - d)),
        one_(_mm_set1_pd(1.0)),
        zero_(_mm_setzero_pd()) {}

  // Samples p[0..3]; p[-2 - 2 width] to p[5 + 2 width] must be readable.
  __m128 operator()(const float* p, int32_t width) const {
    // Lane i belongs to centre p[i] throughout; cLo holds lanes 0 and 1 in double, cHi lanes 2 and
    // 3.
    const __m128 centre = _mm_loadu_ps(p);
    const __m128d cLo = _mm_cvtps_pd(centre);
    const __m128d cHi = _mm_cvtps_pd(_mm_movehl_ps(centre, centre));
    const float* up = p - width;
    const float* down = p + width;
    const float* ringP[8] = {up - 1, up, up + 1, p - 1, p + 1, down - 1, down, down + 1};
    __m128 ringV[8], ringW[8];
    __m128 e = _mm_set1_ps(1.0f);
    for (int k = 0; k < 8; ++k) {
      ringV[k] = _mm_loadu_ps(ringP[k]);
      ringW[k] = Weight(ringV[k], cLo, cHi);
      e = _mm_min_ps(ringW[k], e);  // ringW < e ? ringW : e
    }
    const __m128 keep = _mm_cmpeq_ps(e, _mm_setzero_ps());
    // Returns early only if all four centres stay. In a mixed group the sums are formed for every
    // lane and the kept centres are put back at the end.
    if (_mm_movemask_ps(keep) == 0xF) return centre;
    __m128 sumW = _mm_setzero_ps(), sumWV = _mm_setzero_ps();
    for (int k = 0; k < 8; ++k) {
      sumW = _mm_add_ps(sumW, ringW[k]);
      sumWV = _mm_add_ps(sumWV, _mm_mul_ps(ringW[k], ringV[k]));
    }
    const float* up2 = up - width;
    const float* down2 = down + width;
    const float* outerP[16] = {up2 - 2,  up2 - 1,  up2,     up2 + 1,   up2 + 2,   up - 2,
                               up + 2,   p - 2,    p + 2,   down - 2,  down + 2,  down2 - 2,
                               down2 - 1, down2,   down2 + 1, down2 + 2};
    for (int k = 0; k < 16; ++k) {
      const __m128 v = _mm_loadu_ps(outerP[k]);
      const __m128 w = Weight(v, cLo, cHi);
      sumW = _mm_add_ps(sumW, w);
      sumWV = _mm_add_ps(sumWV, _mm_mul_ps(w, v));
    }
    const __m128 smoothed =
        _mm_div_ps(_mm_add_ps(centre, _mm_mul_ps(e, sumWV)),
                   _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(e, sumW)));
    return _mm_or_ps(_mm_and_ps(keep, centre), _mm_andnot_ps(keep, smoothed));
  }

 private:
  // Two lanes of tentWeight without branches: the sign of e selects the factor, and the last mask
  // zeroes lanes whose shaped value is not below 1. A change to tentWeight has to be repeated here
  // to keep both paths equal.
  __m128d WeightHalf(__m128d v, __m128d c) const {
    const __m128d e = _mm_mul_pd(_mm_sub_pd(v, c), s_);
    const __m128d darker = _mm_cmplt_pd(e, zero_);
    const __m128d factor = _mm_or_pd(_mm_and_pd(darker, darker_), _mm_andnot_pd(darker, brighter_));
    const __m128d shaped = _mm_mul_pd(e, factor);
    return _mm_and_pd(_mm_cmplt_pd(shaped, one_), _mm_sub_pd(one_, shaped));
  }

  __m128 Weight(__m128 v, __m128d cLo, __m128d cHi) const {
    const __m128 lo = _mm_cvtpd_ps(WeightHalf(_mm_cvtps_pd(v), cLo));
    const __m128 hi = _mm_cvtpd_ps(WeightHalf(_mm_cvtps_pd(_mm_movehl_ps(v, v)), cHi));
    return _mm_movelh_ps(lo, hi);
  }

  __m128d s_, darker_, brighter_, one_, zero_;
};
#endif

}  // namespace

void sandBlaster(const float* in, int32_t width, int32_t height, float* out, float threshold,
                 float asymmetry) {
  const size_t count = static_cast<size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0);
  // Written as a negation so that a NaN threshold also leads to the copy. The memmove allows in
  // and out to be the same plane in this case.
  if (!(threshold > 0.0f) || width < 4 || height < 4) {
    if (count) std::memmove(out, in, count * sizeof(float));
    return;
  }
  const float s = 1.0f / threshold;
  const float d = asymmetry;
#if defined(__SSE2__)
  const InteriorQuad quad(s, d);
#endif
  for (int32_t r = 0; r < height; ++r) {
    float* o = out + static_cast<size_t>(r) * width;
    // The window needs two rows on either side, so with height 4 every row is handled here.
    if (r < 2 || r >= height - 2) {
      for (int32_t c = 0; c < width; ++c) o[c] = BorderSample(in, width, height, r, c, s, d);
      continue;
    }
    const float* row = in + static_cast<size_t>(r) * width;
    o[0] = BorderSample(in, width, height, r, 0, s, d);
    o[1] = BorderSample(in, width, height, r, 1, s, d);
    int32_t c = 2;
#if defined(__SSE2__)
    // A quad at c reads up to column c + 5, which this bound keeps inside the row. For width 11
    // the interior is columns 2 to 8: one quad takes 2 to 5, the scalar loop 6 to 8.
    for (; c + 4 <= width - 2; c += 4) _mm_storeu_ps(o + c, quad(row + c, width));
#endif
    for (; c < width - 2; ++c) o[c] = InteriorSample(row + c, width, s, d);
    o[width - 2] = BorderSample(in, width, height, r, width - 2, s, d);
    o[width - 1] = BorderSample(in, width, height, r, width - 1, s, d);
  }
}

namespace {

// One pass of the separable smoother over a run of n samples stride apart;
// the run's ends repeat their edge samples.
void SmoothRun(const float* from, float* to, int32_t n, int32_t stride, float s, float d) {
  // At i = 0 the clamped a and b equal the centre and get weight 1, so e1 alone decides m there.
  auto at = [&](int32_t k) {
    if (k < 0) k = 0;
    if (k > n - 1) k = n - 1;
    return from[static_cast<size_t>(k) * stride];
  };
  for (int32_t i = 0; i < n; ++i) {
    const float a = at(i - 2), b = at(i - 1), c = at(i), e1 = at(i + 1), e2 = at(i + 2);
    const float wa = tentWeight(a, c, s, d), wb = tentWeight(b, c, s, d);
    const float we1 = tentWeight(e1, c, s, d), we2 = tentWeight(e2, c, s, d);
    const float m = wb < we1 ? wb : we1;
    // With s = 10, d = 0, a centre of 0.5 and four neighbours of 0.55, each weight and m are 0.5,
    // giving (5 + 0.55) / (10 + 1), about 0.505.
    to[static_cast<size_t>(i) * stride] = (s * c + m * (wa * a + wb * b + we1 * e1 + we2 * e2)) /
                                          (s + m * (wa + wb + we1 + we2));
  }
}

}  // namespace

int32_t fastSandBlaster(const float* in, int32_t width, int32_t height, float* out, float scale,
                        float asymmetry, float* work, int32_t workBytes) {
  if (static_cast<int64_t>(workBytes) < static_cast<int64_t>(width) * height * 4) {
    return ReportError(kUlwNoMemory, "fastSandBlaster", "Not enough temporary memory passed in");
  }
  for (int32_t r = 0; r < height; ++r) {
    SmoothRun(in + static_cast<size_t>(r) * width, work + static_cast<size_t>(r) * width, width, 1,
              scale, asymmetry);
  }
  // The weights now compare samples already smoothed along rows, so swapping the passes would
  // change the result. in is no longer read, so out may be the same plane, but work must be
  // separate from both.
  for (int32_t c = 0; c < width; ++c) {
    SmoothRun(work + c, out + c, height, width, scale, asymmetry);
  }
  return kUlwOk;
}

}  // namespace shadow
}  // namespace morv
