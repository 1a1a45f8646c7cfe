// Pyramid kernels: halving with a 3 x 3 binomial blur, bilinear doubling, and
// plain subsampling of float, 16-bit and 8-bit images.
#include <algorithm>
#include <cmath>

#include "Image/Pyramid.h"
#include "LumoChecks.h"

using lumo::CombinedFlags;
using lumo::Require;
using lumo::RequireAligned;
using lumo::Unchecked;

void LumoDownsample(const float* src0, const float* src1, const float* src2, float* dest,
                    int32_t n, uint32_t flags) {
  if (!Unchecked(CombinedFlags(flags))) {
    RequireAligned(LUMO_SOURCE(Image, Downsample),
                   {{src0, "src0"}, {src1, "src1"}, {src2, "src2"}, {dest, "dest"}});
  }
  // Binomial 1 2 1 weights in both directions, centred on column 2i of the
  // middle row; column -1 reads as column 0.
  auto row = [](const float* r, int32_t c) {
    const double left = c > 0 ? r[c - 1] : r[0];
    return left + 2.0 * r[c] + r[c + 1];
  };
  for (int32_t i = 0; i < n / 2; ++i) {
    const int32_t c = 2 * i;
    dest[i] = static_cast<float>((row(src0, c) + 2.0 * row(src1, c) + row(src2, c)) / 16.0);
  }
}

void LumoBlur3Decimate(const float* src, int32_t ws, int32_t hs, float* dest, int32_t wd,
                       int32_t, uint32_t flags) {
  // Only this call's own flags can skip the size checks.
  if (!(flags & kLumoSkipSize)) {
    const char* source = LUMO_SOURCE(Image, Blur3Decimate);
    Require(!(ws & 0x3), "!(ws & 0x3)", source);
    Require(!(hs & 0x1), "!(hs & 0x1)", source);
  }
  // The row above the image reads as row 0.
  LumoDownsample(src, src, src + ws, dest, ws, flags);
  for (int32_t k = 1; k < hs / 2; ++k) {
    const float* middle = src + static_cast<size_t>(2 * k) * ws;
    LumoDownsample(middle - ws, middle, middle + ws, dest + static_cast<size_t>(k) * wd, ws,
                   flags);
  }
}

void LumoUpsample(const float* src0, const float* src1, float* dest0, float* dest1, int32_t n,
                  uint32_t flags) {
  if (!Unchecked(CombinedFlags(flags))) {
    RequireAligned(LUMO_SOURCE(Image, Upsample),
                   {{src0, "src0"}, {src1, "src1"}, {dest0, "dest0"}, {dest1, "dest1"}});
  }
  if (n <= 0) return;
  for (int32_t i = 0; i + 1 < n; ++i) {
    const double a = src0[i], b = src0[i + 1], c = src1[i], d = src1[i + 1];
    dest0[2 * i] = src0[i];
    dest0[2 * i + 1] = static_cast<float>((a + b) * 0.5);
    dest1[2 * i] = static_cast<float>((a + c) * 0.5);
    dest1[2 * i + 1] = static_cast<float>((a + b + c + d) * 0.25);
  }
  // The right edge repeats the last column.
  const int32_t last = n - 1;
  dest0[2 * last] = dest0[2 * last + 1] = src0[last];
  dest1[2 * last] = dest1[2 * last + 1] =
      static_cast<float>((double(src0[last]) + src1[last]) * 0.5);
}

void Lumo2DUndecimate(const float* src, int32_t ws, int32_t hs, float* dest, int32_t wd,
                      int32_t hd, uint32_t) {
  // Always checked: the flags argument is not read.
  const char* source = LUMO_SOURCE(Image, 2DUndecimate);
  Require(!(ws & 3), "!(ws & 3)", source);
  Require(2 * ws == wd, "2*ws == wd", source);
  Require(2 * hs == hd, "2*hs == hd", source);
  if (hs <= 0) return;
  const auto upsample = LumoKernel<kLumoSlotUpsample>();
  for (int32_t k = 0; k + 1 < hs; ++k) {
    float* out = dest + static_cast<size_t>(2 * k) * wd;
    upsample(src + static_cast<size_t>(k) * ws, src + static_cast<size_t>(k + 1) * ws, out,
             out + wd, ws, 0);
  }
  // The bottom edge repeats the last row.
  const float* lastRow = src + static_cast<size_t>(hs - 1) * ws;
  float* out = dest + static_cast<size_t>(2 * hs - 2) * wd;
  upsample(lastRow, lastRow, out, out + wd, ws, 0);
}

void Lumo2DDecimate(const float* pSrc, int32_t w, int32_t h, float* pDst, int32_t wd,
                    int32_t hd, uint32_t flags) {
  const uint32_t combined = CombinedFlags(flags);
  const char* source = LUMO_SOURCE(Image, 2DDecimate);
  if (!Unchecked(combined)) {
    RequireAligned(source, {{pSrc, "pSrc"}, {pDst, "pDst"}});
  }
  // The unchecked bit alone does not skip the size conditions.
  if (!(combined & kLumoSkipSize)) {
    Require(!(w & 0x1), "!(w & 0x1)", source);
    Require(!(h & 0x1), "!(h & 0x1)", source);
  }
  for (int32_t k = 0; k < hd; ++k) {
    for (int32_t i = 0; i < wd; ++i) {
      pDst[static_cast<size_t>(k) * wd + i] = pSrc[static_cast<size_t>(2 * k) * w + 2 * i];
    }
  }
}

void LumoDecimateByN(const float* src, int32_t n, int32_t step, float* dest, int32_t nd,
                     uint32_t flags) {
  if (!Unchecked(CombinedFlags(flags))) {
    RequireAligned(LUMO_SOURCE(Image, DecimateByN), {{src, "src"}, {dest, "dest"}});
  }
  if (nd <= 0 || step <= 0) {
    // With a step below 1 every k would read element 0 or below; nothing
    // sensible is asked for, so nothing is written.
    return;
  }
  // At most nd values, and no element at or beyond n is read.
  const int64_t reach = std::min<int64_t>(n, int64_t(nd - 1) * step + 1);
  for (int64_t k = 0; k * step < reach; ++k) {
    dest[k] = src[k * step];
  }
}

namespace {

template <class T>
void DecimateBySteps(const T* p, uint32_t w, uint32_t h, T* d, int32_t* wd, int32_t* hd,
                     uint32_t flags, const char* source) {
  if (!Unchecked(CombinedFlags(flags))) {
    RequireAligned(source, {{p, "p"}, {d, "d"}});
  }
  const uint32_t rw = static_cast<uint32_t>(*wd);
  const uint32_t rh = static_cast<uint32_t>(*hd);
  // Products of unsigned 32-bit values, as the requested size was always
  // compared.
  if (rw == 0 || rh == 0 || w * h <= rw * rh) {
    *wd = 0;
    *hd = 0;
    return;
  }
  const uint32_t stepX = static_cast<uint32_t>(std::ceil(double(w) / rw));
  const uint32_t stepY = static_cast<uint32_t>(std::ceil(double(h) / rh));
  const uint32_t outW = static_cast<uint32_t>(std::ceil(double(w) / stepX));
  const uint32_t outH = static_cast<uint32_t>(std::ceil(double(h) / stepY));
  *wd = static_cast<int32_t>(outW);
  *hd = static_cast<int32_t>(outH);
  for (uint32_t k = 0; k < outH; ++k) {
    for (uint32_t i = 0; i < outW; ++i) {
      d[size_t(k) * outW + i] = p[size_t(k) * stepY * w + size_t(i) * stepX];
    }
  }
}

}  // namespace

void LumoDecimateUS(const uint16_t* p, uint32_t w, uint32_t h, uint16_t* d, int32_t* wd,
                    int32_t* hd, uint32_t flags) {
  DecimateBySteps(p, w, h, d, wd, hd, flags, LUMO_SOURCE(Image, DecimateUS));
}

void LumoDecimateUC(const uint8_t* p, uint32_t w, uint32_t h, uint8_t* d, int32_t* wd,
                    int32_t* hd, uint32_t flags) {
  DecimateBySteps(p, w, h, d, wd, hd, flags, LUMO_SOURCE(Image, DecimateUC));
}
