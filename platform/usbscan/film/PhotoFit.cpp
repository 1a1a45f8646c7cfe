#include "PhotoFit.h"

#include <algorithm>
#include <cmath>

namespace tvx::film {
namespace {

constexpr double kLobes = 3;
constexpr double kPi = 3.14159265358979323846;

double Sinc(double x) {
  if (x == 0) return 1;
  const double px = kPi * x;
  return std::sin(px) / px;
}

double Lanczos(double x) {
  return std::fabs(x) < kLobes ? Sinc(x) * Sinc(x / kLobes) : 0.0;
}

// out = (out unless the first pass) + the weighted sum of three rows,
// limited to 0..1 on the last pass.
template <bool kFirst, bool kLast>
void Combine(float* __restrict out, size_t n, const float* const* rows, const float* w) {
  const float* __restrict r0 = rows[0];
  const float* __restrict r1 = rows[1];
  const float* __restrict r2 = rows[2];
  const float w0 = w[0], w1 = w[1], w2 = w[2];
  for (size_t i = 0; i < n; ++i) {
    float v = w0 * r0[i] + w1 * r1[i] + w2 * r2[i];
    if (!kFirst) v += out[i];
    out[i] = kLast ? std::min(std::max(v, 0.0f), 1.0f) : v;
  }
}

}  // namespace

int LanczosTapCount(double stretch, int32_t size) {
  // Pixel centres strictly inside a support of 2 × lobes × stretch.
  const int count = int(std::ceil(2 * kLobes * stretch));
  return std::max(1, std::min<int>(count, size));
}

void LanczosTaps(double centre, double stretch, int32_t size, int count, int32_t* first,
                 float* weights) {
  const double reach = kLobes * stretch;
  // The first pixel whose centre lies inside the support; with `count`
  // taps from there, every such pixel is covered.
  const int32_t start = int32_t(std::floor(centre - reach - 0.5)) + 1;
  const int32_t base = std::clamp(start, 0, size - count);
  const int needed = int(std::ceil(2 * reach));
  double sum = 0;
  for (int j = 0; j < needed; ++j) sum += Lanczos((start + j + 0.5 - centre) / stretch);
  std::fill(weights, weights + count, 0.0f);
  for (int j = 0; j < needed; ++j) {
    const double w = sum != 0 ? Lanczos((start + j + 0.5 - centre) / stretch) / sum : j == 0;
    const int32_t p = std::clamp(start + j, 0, size - 1);
    weights[std::clamp(p - base, 0, count - 1)] += float(w);
  }
  *first = base;
}

PhotoFit::PhotoFit(const Photo& photo, const PictureArea& area, const std::vector<float>& columnU,
                   uint32_t a, uint32_t b, float scale, float yScale)
    : photo_(photo), a_(a), b_(std::max(a, b)), v0_(area.v0) {
  // The photograph as it lies on the film: its rows across, its columns
  // along it, so a window row is one of its columns.
  const uint32_t laidWidth = photo.height, laidHeight = photo.width;
  // Crop about the centre to the picture's aspect.
  const double pictureW = area.u1 - area.u0, pictureH = area.v1 - area.v0;
  const double aspect = pictureW / pictureH;
  double cropW = laidWidth, cropH = laidHeight;
  if (cropW / cropH > aspect) cropW = cropH * aspect;
  else cropH = cropW / aspect;
  const double cropX0 = (laidWidth - cropW) / 2;
  cropY0_ = float((laidHeight - cropH) / 2);
  perUnit_ = float(cropW / pictureW);

  const double stretchX = std::max(1.0, double(scale) * perUnit_);
  stretchY_ = float(std::max(1.0, double(yScale) * perUnit_));
  tapsX_ = LanczosTapCount(stretchX, int32_t(laidWidth));
  tapsY_ = LanczosTapCount(stretchY_, int32_t(laidHeight));

  const uint32_t n = b_ - a_;
  firstX_.resize(n);
  weightsX_.resize(size_t(n) * tapsX_);
  for (uint32_t i = 0; i < n; ++i) {
    const double centre = cropX0 + (double(columnU[a_ + i]) - area.u0) * perUnit_;
    float* w = &weightsX_[size_t(i) * tapsX_];
    LanczosTaps(centre, stretchX, int32_t(laidWidth), tapsX_, &firstX_[i], w);
    // The samples come in as 16-bit levels; the kept rows hold 0..1.
    for (int j = 0; j < tapsX_; ++j) w[j] *= 1.0f / 65535.0f;
  }
  source_.resize(size_t(laidWidth) * 3);
  ring_.resize(size_t(tapsY_) * n * 3);
  ringRow_.assign(size_t(tapsY_), -1);
  weightsY_.resize(size_t(tapsY_));
  rows_.resize(size_t(tapsY_));
}

const float* PhotoFit::FilteredRow(int32_t sourceRow) {
  const size_t n = b_ - a_;
  const size_t slot = size_t(sourceRow) % size_t(tapsY_);
  float* out = &ring_[slot * n * 3];
  if (ringRow_[slot] == sourceRow) return out;
  // The laid row, the photograph's column `sourceRow` from its top down, as
  // floats once rather than once for every tap that reads them (the same
  // values: every 16-bit level is exact in float).
  const uint16_t* levels = &photo_.rgb[size_t(sourceRow) * 3];
  const size_t stride = size_t(photo_.width) * 3;
  float* src = source_.data();
  for (size_t k = 0; k < source_.size(); k += 3, levels += stride) {
    src[k] = float(levels[0]);
    src[k + 1] = float(levels[1]);
    src[k + 2] = float(levels[2]);
  }
  for (size_t i = 0; i < n; ++i) {
    const float* p = src + size_t(firstX_[i]) * 3;
    const float* w = &weightsX_[i * tapsX_];
    float r = 0, g = 0, bl = 0;
    for (int j = 0; j < tapsX_; ++j, p += 3) {
      r += w[j] * p[0];
      g += w[j] * p[1];
      bl += w[j] * p[2];
    }
    out[i * 3] = r;
    out[i * 3 + 1] = g;
    out[i * 3 + 2] = bl;
  }
  ringRow_[slot] = sourceRow;
  return out;
}

void PhotoFit::Row(float v, float* rgb) {
  const size_t n = size_t(b_ - a_) * 3;
  if (n == 0) return;
  const double centre = cropY0_ + (double(v) - v0_) * perUnit_;
  int32_t first = 0;
  LanczosTaps(centre, stretchY_, int32_t(photo_.width), tapsY_, &first, weightsY_.data());
  // The ring holds tapsY_ consecutive rows in distinct slots: fetch them all
  // before combining, so none is overwritten while in use.
  const int taps = tapsY_;
  for (int j = 0; j < taps; ++j) rows_[size_t(j)] = FilteredRow(first + j);
  const float* const* rows = rows_.data();
  // Three kept rows a pass, the last pass limiting the light to 0..1: a
  // few passes over the row, each a loop the compiler vectorises.
  float* out = rgb + size_t(a_) * 3;
  for (int j = 0; j < taps; j += 3) {
    const float* r[3];
    float w[3];
    for (int k = 0; k < 3; ++k) {
      const bool tap = j + k < taps;
      r[k] = rows[tap ? j + k : 0];
      w[k] = tap ? weightsY_[size_t(j + k)] : 0.0f;
    }
    const bool opening = j == 0, closing = j + 3 >= taps;
    if (opening && closing) Combine<true, true>(out, n, r, w);
    else if (opening) Combine<true, false>(out, n, r, w);
    else if (closing) Combine<false, true>(out, n, r, w);
    else Combine<false, false>(out, n, r, w);
  }
}

}  // namespace tvx::film
