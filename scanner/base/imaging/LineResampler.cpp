#include "LineResampler.h"

#include <algorithm>
#include <cstring>

namespace tvx::base {
namespace {

// One horizontal reduction with unit weight S. Sums are 64-bit (8-bit form)
// or double (16-bit form): 32-bit sums overflowed at reductions above about
// 16:1, and 64-bit ones give the same results wherever those did not. A
// truncated x can call for one source pixel more than the line holds before
// the last output pixel: that pixel is read as the line's last one. The
// sample count is a constant of each instance, so its loops unroll.
template <typename T, typename Sum, int spp>
void ReduceLine(T* dst, const T* src, uint32_t n, uint32_t d, uint64_t S, uint32_t x) {
  Sum h[4];
  for (int s = 0; s < spp; ++s) dst[s] = src[s];
  uint64_t t = x, w = 0;
  for (int s = 0; s < spp; ++s) h[s] = 0;
  uint32_t written = 1;
  for (uint32_t p = 1; written < n; ++p) {
    const T* px = src + size_t(std::min(p, d - 1)) * spp;
    if (t < S) {
      for (int s = 0; s < spp; ++s) h[s] += Sum(px[s]) * Sum(S);
      w += S;
    } else {
      const uint64_t rest = 2 * S - t;
      const uint64_t den = w + 2 * S - t;
      T* out = dst + size_t(written) * spp;
      for (int s = 0; s < spp; ++s) {
        const Sum num = h[s] + Sum(rest) * Sum(px[s]);
        out[s] = T(num / Sum(den));
      }
      t -= S;
      w = t;
      for (int s = 0; s < spp; ++s) h[s] = Sum(t) * Sum(px[s]);
      ++written;
    }
    t += x;
  }
}

template <typename T, typename Sum>
bool Resample(T* dst, const T* src, int spp, int lines, uint32_t n, uint32_t d,
              uint32_t S) {
  if (spp < 1 || spp > 4 || n == 0 || d == 0 || n > d) return false;
  const uint32_t x = uint32_t(double(n) * S / d);
  for (int line = 0; line < lines; ++line) {
    const T* in = src + size_t(line) * d * spp;
    T* out = dst + size_t(line) * n * spp;
    if (n == d) std::memcpy(out, in, size_t(n) * spp * sizeof(T));
    else if (spp == 1) ReduceLine<T, Sum, 1>(out, in, n, d, S, x);
    else if (spp == 2) ReduceLine<T, Sum, 2>(out, in, n, d, S, x);
    else if (spp == 3) ReduceLine<T, Sum, 3>(out, in, n, d, S, x);
    else ReduceLine<T, Sum, 4>(out, in, n, d, S, x);
  }
  return true;
}

}  // namespace

bool ResampleLine8(uint8_t* dst, const uint8_t* src, int samplesPerPixel, int lines,
                   uint32_t n, uint32_t d, uint32_t ccdFactor) {
  return Resample<uint8_t, uint64_t>(dst, src, samplesPerPixel, lines, n,
                                     UsableSourcePixels8(d, ccdFactor),
                                     kResampleScale8);
}

bool ResampleLine16(uint16_t* dst, const uint16_t* src, int samplesPerPixel, int lines,
                    uint32_t n, uint32_t d) {
  return Resample<uint16_t, double>(dst, src, samplesPerPixel, lines, n, d,
                                    kResampleScale16);
}

void VerticalResampler::Start(uint32_t scale, uint32_t requestedLines,
                              uint32_t deviceLines, size_t samplesPerLine) {
  scale_ = scale;
  uint64_t step = scale;
  if (deviceLines != 0) step = (uint64_t(requestedLines) + 1) * scale / deviceLines;
  step_ = uint32_t(std::min<uint64_t>(scale, step));
  position_ = scale;
  weight_ = 0;
  acc_.assign(samplesPerLine, 0);
}

template <typename T>
bool VerticalResampler::StepT(const T* line, T* out) {
  const uint64_t S = scale_;
  bool emitted = false;
  if (position_ >= S) {
    const uint64_t u = position_ - S;
    position_ = u;
    weight_ = weight_ - u + S;
    for (size_t j = 0; j < acc_.size(); ++j) {
      out[j] = T(((S - u) * line[j] + acc_[j]) / weight_);
      acc_[j] = uint64_t(line[j]) * u;
    }
    weight_ = u;
    emitted = true;
  } else {
    for (size_t j = 0; j < acc_.size(); ++j) acc_[j] += uint64_t(line[j]) * S;
    weight_ += S;
  }
  position_ += step_;
  return emitted;
}

bool VerticalResampler::Step8(const uint8_t* line, uint8_t* out) { return StepT(line, out); }
bool VerticalResampler::Step16(const uint16_t* line, uint16_t* out) {
  return StepT(line, out);
}

}  // namespace tvx::base
