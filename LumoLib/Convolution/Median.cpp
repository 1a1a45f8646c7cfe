// Scalar median kernels. Each window is gathered into a small array and its
// median picked by partial quicksort selection.
#include <cstring>

#include "Convolution/Median.h"
#include "LumoChecks.h"

using lumo::Enter;

namespace {

inline void Swap(float& a, float& b) {
  const float t = a;
  a = b;
  b = t;
}

// Copies the whole image, row y's border pixels, or whole rows.
inline void CopyPixels(const float* in, float* out, size_t count) {
  std::memcpy(out, in, count * sizeof(float));
}

// The 2-D median filters share the frame: images below 5 x 5 are copied, the
// border of half-width `border` is copied, every other pixel gets the median
// of the values that gather() puts into a scratch array.
template <int Border, int Count, class Gather>
void MedianFilter(const float* pIn, int32_t width, int32_t height, float* pOut, Gather gather) {
  if (width < 5 || height < 5) {
    CopyPixels(pIn, pOut, static_cast<size_t>(width > 0 && height > 0 ? width * height : 0));
    return;
  }
  CopyPixels(pIn, pOut, static_cast<size_t>(Border) * width);
  float window[Count];
  for (int32_t y = Border; y < height - Border; ++y) {
    const float* row = pIn + static_cast<size_t>(y) * width;
    float* out = pOut + static_cast<size_t>(y) * width;
    CopyPixels(row, out, Border);
    for (int32_t x = Border; x < width - Border; ++x) {
      gather(row + x, width, window);
      out[x] = LumoSelectMedian(window, Count);
    }
    CopyPixels(row + width - Border, out + width - Border, Border);
  }
  const size_t tail = static_cast<size_t>(height - Border) * width;
  CopyPixels(pIn + tail, pOut + tail, static_cast<size_t>(Border) * width);
}

}  // namespace

float LumoSelectMedian(float* a, int32_t m) {
  const int32_t k = (m - 1) / 2;
  int32_t low = 0, high = m - 1;
  for (;;) {
    if (high <= low) return a[k];
    if (high == low + 1) {
      if (a[low] > a[high]) Swap(a[low], a[high]);
      return a[k];
    }
    // Median of three into a[low] as the pivot, the smallest of them parked
    // at low + 1.
    const int32_t mid = (low + high) / 2;
    if (a[mid] > a[high]) Swap(a[mid], a[high]);
    if (a[low] > a[high]) Swap(a[low], a[high]);
    if (a[mid] > a[low]) Swap(a[mid], a[low]);
    Swap(a[mid], a[low + 1]);
    int32_t ll = low + 1, hh = high;
    for (;;) {
      do ++ll; while (a[low] > a[ll]);
      do --hh; while (a[hh] > a[low]);
      if (hh < ll) break;
      Swap(a[ll], a[hh]);
    }
    Swap(a[low], a[hh]);
    if (hh <= k) low = ll;
    if (hh >= k) high = hh - 1;
  }
}

void LumoMedian(float* p, float* result, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Convolution, Median), {{p, "p"}});
  *result = LumoSelectMedian(p, n);
}

void LumoMedian5(const float* p, float* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Convolution, Median5), {{p, "p"}, {d, "d"}});
  // The first and last two elements are copied.
  for (int32_t i = 0; i < n && i < 2; ++i) d[i] = p[i];
  for (int32_t i = 2; i < n - 2; ++i) {
    float a = p[i - 2], b = p[i - 1], c = p[i], e = p[i + 1], f = p[i + 2];
    // Order the pairs (a, b) and (e, f); the pair with the smaller low end
    // goes first. Its low end a lies below three others, so it cannot be the
    // third smallest of five: the median is the second smallest of b, c, e, f.
    if (a > b) Swap(a, b);
    if (e > f) Swap(e, f);
    if (a > e) {
      Swap(a, e);
      Swap(b, f);
    }
    // The same step on the pairs (c, b) and (e, f) drops the smallest of the
    // four; the second smallest is then the smaller of the two that remain
    // next in line.
    if (c > b) Swap(c, b);
    if (c > e) {
      Swap(c, e);
      Swap(b, f);
    }
    d[i] = b < e ? b : e;
  }
  for (int32_t i = (n - 2 > 2 ? n - 2 : 2); i < n; ++i) d[i] = p[i];
}

void LumoMed3x3(const float* pIn, int32_t width, int32_t height, float* pOut, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Convolution, Med3x3), {{pIn, "pIn"}, {pOut, "pOut"}});
  MedianFilter<1, 9>(pIn, width, height, pOut, [](const float* at, int32_t w, float* win) {
    int k = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) win[k++] = at[dy * w + dx];
    }
  });
}

void LumoMed5x5Scalar(const float* pIn, int32_t width, int32_t height, float* pOut,
                      uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Convolution, Med5x5), {{pIn, "pIn"}, {pOut, "pOut"}});
  MedianFilter<2, 25>(pIn, width, height, pOut, [](const float* at, int32_t w, float* win) {
    int k = 0;
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) win[k++] = at[dy * w + dx];
    }
  });
}

void LumoCenterWeightedMed5x5Scalar(const float* pIn, int32_t width, int32_t height,
                                    float* pOut, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Convolution, CenterWeightedMed5x5), {{pIn, "pIn"}, {pOut, "pOut"}});
  // The window without its four corners, the centre counted five times.
  MedianFilter<2, 25>(pIn, width, height, pOut, [](const float* at, int32_t w, float* win) {
    int k = 0;
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        if ((dx == -2 || dx == 2) && (dy == -2 || dy == 2)) continue;
        win[k++] = at[dy * w + dx];
      }
    }
    for (int c = 0; c < 4; ++c) win[k++] = at[0];
  });
}
