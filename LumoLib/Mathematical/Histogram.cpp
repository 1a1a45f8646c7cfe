// Histogram kernels. Counts are float bins incremented by 1.0, exact up to
// 2^24 counts per bin.
#include <cmath>

#include "LumoChecks.h"
#include "Mathematical/Histogram.h"

using lumo::CombinedFlags;
using lumo::RequireAligned;
using lumo::Unchecked;

namespace {

// Checks p and d, then zeroes the bins through the table's LumoClear when
// asked to (that call checks d's alignment again, whatever the flags).
void EnterCounting(const float* p, float* d, int32_t nbins, uint32_t flags, const char* source) {
  const uint32_t combined = CombinedFlags(flags);
  if (!Unchecked(combined)) {
    RequireAligned(source, {{p, "p"}, {d, "d"}});
  }
  if (combined & kLumoClearFirst) {
    LumoKernel<kLumoSlotClear>()(d, nbins, 0);
  }
}

// Adds one count for bin k, values below the range counting in the first bin
// and values above it in the last. A value that is not a number counts in the
// first bin rather than indexing anywhere.
inline void Count(float* d, int32_t nbins, double k) {
  if (k > nbins - 1) {
    d[nbins - 1] += 1.0f;
  } else if (k >= 0) {
    d[static_cast<int32_t>(k)] += 1.0f;
  } else {
    d[0] += 1.0f;
  }
}

}  // namespace

void LumoHistN(const float* p, float* d, int32_t n, int32_t nbins, uint32_t flags) {
  EnterCounting(p, d, nbins, flags, LUMO_SOURCE(Mathematical, HistN));
  const double scale = nbins - 1;
  for (int32_t i = 0; i < n; ++i) {
    // Truncated toward zero, so the values 0 .. 1 fill bins 0 .. nbins - 1
    // and 1.0 alone reaches the last.
    Count(d, nbins, std::trunc(scale * p[i]));
  }
}

void LumoHist(const float* p, float* d, int32_t n, int32_t nbins, uint32_t flags) {
  EnterCounting(p, d, nbins, flags, LUMO_SOURCE(Mathematical, Hist));
  for (int32_t i = 0; i < n; ++i) {
    Count(d, nbins, std::trunc(double(p[i])));
  }
}

void LumoHistMinMax(const float* p, float* d, int32_t n, int32_t nbins, float max, float min,
                    uint32_t flags) {
  EnterCounting(p, d, nbins, flags, LUMO_SOURCE(Mathematical, HistMinMax));
  const float width = (max - min) / static_cast<float>(nbins);
  for (int32_t i = 0; i < n; ++i) {
    const float v = p[i];
    int32_t k;
    if (v < min) {
      k = 0;
    } else if (v < max) {
      const double bin = std::trunc((double(v) - min) / width);
      k = bin > nbins - 1 ? nbins - 1 : static_cast<int32_t>(bin);
    } else {
      k = nbins - 1;  // max itself and above, and values that are not numbers
    }
    d[k] += 1.0f;
  }
}

void LumoSmoothHist(float* pHist, int32_t n, uint32_t flags) {
  if (!Unchecked(CombinedFlags(flags))) {
    RequireAligned(pHist, "pHist", LUMO_SOURCE(Mathematical, SmoothHist));
  }
  if (n <= 0) return;
  // From the top down, so each step still sees the unchanged element below.
  for (int32_t i = n - 1; i >= 1; --i) {
    pHist[i] = static_cast<float>((double(pHist[i]) + pHist[i - 1]) * 0.5);
  }
  pHist[0] *= 0.5f;
}

void LumoCumulativeHist(float* hist, int32_t n) {
  // Checks come from the two kernels it runs.
  LumoKernel<kLumoSlotIntegrate>()(hist, hist, n, 0);
  if (n <= 0) return;
  const float scale = 1.0f / hist[n - 1];
  LumoKernel<kLumoSlotScMult>()(hist, scale, hist, n, 0);
}
