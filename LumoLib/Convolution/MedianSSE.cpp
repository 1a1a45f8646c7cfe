// SSE forms of the 5 x 5 and centre-weighted 5 x 5 median filters: four
// adjacent pixels at once through a branch-free network of minimum and
// maximum operations. Both select one of the input values, so the results
// equal the scalar forms'. Like the scalar forms they honour the unchecked bit:
// all their loads and stores are unaligned, so unchecked arrays at any
// address are filtered.
#include <cstddef>
#include <cstring>
#include <utility>

#include "Convolution/Median.h"
#include "LumoChecks.h"
#include "LumoSse.h"

using lumo::CombinedFlags;
using lumo::RequireAligned;
using lumo::Unchecked;

namespace {

enum NetworkStep : uint8_t { kMinMax, kMin, kMax };
struct CompareStep {
  NetworkStep kind;
  uint8_t a, b;
};
constexpr CompareStep kNetwork[] = {
#include "Convolution/MedianNetwork.inc"
};
constexpr size_t kNetworkLength = sizeof kNetwork / sizeof kNetwork[0];

template <size_t I>
inline void Step(__m128* v) {
  constexpr CompareStep s = kNetwork[I];
  if constexpr (s.kind == kMinMax) {
    const __m128 lo = _mm_min_ps(v[s.a], v[s.b]);
    v[s.b] = _mm_max_ps(v[s.a], v[s.b]);
    v[s.a] = lo;
  } else if constexpr (s.kind == kMin) {
    v[s.a] = _mm_min_ps(v[s.a], v[s.b]);
  } else {
    v[s.b] = _mm_max_ps(v[s.a], v[s.b]);
  }
}

// The whole network unrolled at compile time; the result is wire 12.
template <size_t... I>
inline __m128 RunNetwork(__m128* v, std::index_sequence<I...>) {
  (Step<I>(v), ...);
  return v[12];
}

// Copies whole rows or the image. Checked calls go through the Move slot with
// flags word 0, like every other kernel; an unchecked call may hold arrays
// that are not 16-byte aligned, which the SSE form of Move would refuse, so
// it copies them itself.
struct RowCopier {
  bool unchecked;
  void operator()(const float* p, float* d, int32_t n) const {
    if (unchecked) {
      std::memcpy(d, p, static_cast<size_t>(n) * sizeof(float));
    } else {
      LumoKernel<kLumoSlotMove>()(p, d, n, 0);
    }
  }
};

template <bool CentreWeighted>
void Filter(const float* pIn, int32_t width, int32_t height, float* pOut, bool unchecked) {
  const RowCopier copy{unchecked};
  const auto move = [&](const float* p, float* d, int32_t n, uint32_t) { copy(p, d, n); };
  if (width < 5 || height < 5) {
    if (width > 0 && height > 0) move(pIn, pOut, width * height, 0);
    return;
  }
  move(pIn, pOut, 2 * width, 0);
  for (int32_t y = 2; y < height - 2; ++y) {
    const float* row = pIn + static_cast<size_t>(y) * width;
    float* out = pOut + static_cast<size_t>(y) * width;
    out[0] = row[0];
    out[1] = row[1];
    // Pixels 2 .. width - 3 in groups of four: (width - 4) / 4 groups.
    for (int32_t x = 2; x + 4 <= width - 2; x += 4) {
      __m128 v[25];
      int k = 0;
      const __m128 centre = _mm_loadu_ps(row + x);
      for (int dy = -2; dy <= 2; ++dy) {
        const float* at = row + static_cast<std::ptrdiff_t>(dy) * width + x;
        for (int dx = -2; dx <= 2; ++dx) {
          const bool corner = (dx == -2 || dx == 2) && (dy == -2 || dy == 2);
          v[k++] = (CentreWeighted && corner) ? centre : _mm_loadu_ps(at + dx);
        }
      }
      _mm_storeu_ps(out + x, RunNetwork(v, std::make_index_sequence<kNetworkLength>{}));
    }
    out[width - 2] = row[width - 2];
    out[width - 1] = row[width - 1];
  }
  const size_t tail = static_cast<size_t>(height - 2) * width;
  move(pIn + tail, pOut + tail, 2 * width, 0);
}

}  // namespace

LUMO_SSE_ENTRY void LumoMed5x5SSE(const float* pIn, int32_t width, int32_t height, float* pOut,
                                  uint32_t flags) {
  const uint32_t combined = CombinedFlags(flags);
  if (!Unchecked(combined)) {
    RequireAligned(LUMO_SOURCE(Convolution, Med5x5), {{pIn, "pIn"}, {pOut, "pOut"}});
  }
  if (width % 4 != 0) {
    LumoMed5x5Scalar(pIn, width, height, pOut, combined);
    return;
  }
  Filter<false>(pIn, width, height, pOut, Unchecked(combined));
}

LUMO_SSE_ENTRY void LumoCenterWeightedMed5x5SSE(const float* pIn, int32_t width, int32_t height,
                                                float* pOut, uint32_t flags) {
  const uint32_t combined = CombinedFlags(flags);
  if (!Unchecked(combined)) {
    RequireAligned(LUMO_SOURCE(Convolution, CenterWeightedMed5x5), {{pIn, "pIn"}, {pOut, "pOut"}});
  }
  if (width % 4 != 0) {
    LumoCenterWeightedMed5x5Scalar(pIn, width, height, pOut, combined);
    return;
  }
  Filter<true>(pIn, width, height, pOut, Unchecked(combined));
}
