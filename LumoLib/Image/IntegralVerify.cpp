// Self-verification routines of the integral-image kernels: the fixed 8 x 8
// image against its exact tables, and the 32 x 32 kernel against the general
// one. No seeding, no messages.
#include <cmath>

#include "LumoKernelTable.h"
#include "LumoVerify.h"
#include "LumoVerifySupport.h"

using lumo::verify::kSeries64;
using lumo::verify::Random;

namespace {

// The exact tables of the fixed image: every sum is an integer below 2^24, so
// double sums over each rectangle are exact and so is their float.
struct ExactTables {
  float sum[64], squares[64];
  ExactTables() {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        double s = 0.0, t = 0.0;
        for (int v = 0; v <= y; ++v) {
          for (int u = 0; u <= x; ++u) {
            s += kSeries64[v * 8 + u];
            t += double(kSeries64[v * 8 + u]) * kSeries64[v * 8 + u];
          }
        }
        sum[y * 8 + x] = static_cast<float>(s);
        squares[y * 8 + x] = static_cast<float>(t);
      }
    }
  }
};

const ExactTables& Tables() {
  static const ExactTables tables;
  return tables;
}

void LoadImage(float* src) {
  for (int i = 0; i < 64; ++i) src[i] = kSeries64[i];
}

int32_t Equal(const float* found, const float* expected) {
  for (int i = 0; i < 64; ++i) {
    if (found[i] != expected[i]) return 1;
  }
  return 0;
}

bool SumsClose(double a, double b) {
  const double total = std::fabs(a) + std::fabs(b), diff = std::fabs(a - b);
  return total == 0.0 || diff / total < 1e-4 || diff < 1e-4;
}

}  // namespace

int32_t LumoVerifyIntegrate2D(float* src, float* dest) {
  LoadImage(src);
  LumoKernel<kLumoSlotIntegrate2D>()(src, dest, 8, 8, 0);
  return Equal(dest, Tables().sum);
}

int32_t LumoVerifyIntegrateSqr2D(float* src, float* dest) {
  LoadImage(src);
  LumoKernel<kLumoSlotIntegrateSqr2D>()(src, dest, 8, 8, 0);
  return Equal(dest, Tables().squares);
}

int32_t LumoVerifyIntegrateBoth2D(float* src, float* dest, float* sqrdest) {
  LoadImage(src);
  LumoKernel<kLumoSlotIntegrateBoth2D>()(src, dest, sqrdest, 8, 8, 0);
  return Equal(dest, Tables().sum) | Equal(sqrdest, Tables().squares);
}

int32_t LumoVerifyIntegrateBoth2D32x32(float* src, float* dest1, float* sqrdest1, float* dest2,
                                       float* sqrdest2) {
  for (int i = 0; i < 1024; ++i) src[i] = static_cast<float>(Random() * 3.051851e-05);
  LumoKernel<kLumoSlotIntegrateBoth2D>()(src, dest1, sqrdest1, 32, 32, 0);
  LumoKernel<kLumoSlotIntegrateBoth2D32x32>()(src, dest2, sqrdest2, 0);
  for (int i = 0; i < 1024; ++i) {
    if (!SumsClose(dest1[i], dest2[i]) || !SumsClose(sqrdest1[i], sqrdest2[i])) return 1;
  }
  return 0;
}
