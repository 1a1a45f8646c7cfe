#include "SandBlaster.h"

#include <cstddef>
#include <cstring>

#include "UlwTypes.h"

namespace morv {
namespace shadow {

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
  if (ring > 1.0f || ring == 0.0f) return centre;
  return (centre + ring * sumWV) / (1.0f + ring * sumW);
}

}  // namespace

void sandBlaster(const float* in, int32_t width, int32_t height, float* out, float threshold,
                 float asymmetry) {
  const size_t count = static_cast<size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0);
  if (!(threshold > 0.0f) || width < 4 || height < 4) {
    if (count) std::memmove(out, in, count * sizeof(float));
    return;
  }
  const float s = 1.0f / threshold;
  const float d = asymmetry;
  for (int32_t r = 0; r < height; ++r) {
    float* o = out + static_cast<size_t>(r) * width;
    const bool rowInterior = r >= 2 && r < height - 2;
    for (int32_t c = 0; c < width; ++c) {
      if (!rowInterior || c < 2 || c >= width - 2) {
        o[c] = BorderSample(in, width, height, r, c, s, d);
        continue;
      }
      const float* p = in + static_cast<size_t>(r) * width + c;
      const float centre = *p;
      const float* up = p - width;
      const float* down = p + width;
      // The eight ring weights first; the outer sixteen only when every ring
      // neighbour lies within the threshold.
      const float ringV[8] = {up[-1], up[0], up[1], p[-1], p[1], down[-1], down[0], down[1]};
      float ringW[8];
      float e = 1.0f;
      for (int k = 0; k < 8; ++k) {
        ringW[k] = tentWeight(ringV[k], centre, s, d);
        if (ringW[k] < e) e = ringW[k];
      }
      if (e == 0.0f) {
        o[c] = centre;
        continue;
      }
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
      o[c] = (centre + e * sumWV) / (1.0f + e * sumW);
    }
  }
}

namespace {

// One pass of the separable smoother over a run of n samples stride apart;
// the run's ends repeat their edge samples.
void SmoothRun(const float* from, float* to, int32_t n, int32_t stride, float s, float d) {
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
  for (int32_t c = 0; c < width; ++c) {
    SmoothRun(work + c, out + c, height, width, scale, asymmetry);
  }
  return kUlwOk;
}

}  // namespace shadow
}  // namespace morv
