// Colour mixers. The three inputs of an element are read before its outputs
// are written, so any destination plane may be any source plane.
#include "Formulas/Mixers.h"
#include "LumoChecks.h"

using lumo::CombinedFlags;
using lumo::RequireAligned;
using lumo::Unchecked;

namespace {

// Multiplies three planes, element by element, by a 3 x 3 matrix held row by row, one row per
// destination plane. Both entry points check the alignment of their planes unless the unchecked
// bit is set, widen the coefficients to double and pass each element to Mix. The second adds a
// further plane to all three inputs first.
struct Matrix {
  double m[9];
};

inline void Mix(double r, double g, double b, const Matrix& k, float* dR, float* dG, float* dB,
                int32_t i) {
  // The inputs arrive by value, so this store cannot disturb the next two rows even when dR is a
  // source plane. Sums are formed in double and rounded to float once, at the store.
  dR[i] = static_cast<float>(k.m[0] * r + k.m[1] * g + k.m[2] * b);
  dG[i] = static_cast<float>(k.m[3] * r + k.m[4] * g + k.m[5] * b);
  dB[i] = static_cast<float>(k.m[6] * r + k.m[7] * g + k.m[8] * b);
}

}  // namespace

void Lumo3VcMixer(const float* pR, const float* pG, const float* pB, float m00, float m01,
                  float m02, float m10, float m11, float m12, float m20, float m21, float m22,
                  float* dR, float* dG, float* dB, int32_t n, uint32_t flags) {
  if (!Unchecked(CombinedFlags(flags))) {
    RequireAligned(LUMO_SOURCE(Formulas, 3VcMixer),
                   {{pR, "pR"}, {pG, "pG"}, {pB, "pB"}, {dR, "dR"}, {dG, "dG"}, {dB, "dB"}});
  }
  const Matrix k{{m00, m01, m02, m10, m11, m12, m20, m21, m22}};
  for (int32_t i = 0; i < n; ++i) Mix(pR[i], pG[i], pB[i], k, dR, dG, dB, i);
}

void LumoVcAdd3VcMixer(const float* pR, const float* pG, const float* pB, const float* pA,
                       float m00, float m01, float m02, float m10, float m11, float m12,
                       float m20, float m21, float m22, float* dR, float* dG, float* dB,
                       int32_t n, uint32_t flags) {
  if (!Unchecked(CombinedFlags(flags))) {
    RequireAligned(LUMO_SOURCE(Formulas, VcAdd3VcMixer),
                   {{pR, "pR"}, {pG, "pG"}, {pB, "pB"}, {pA, "pA"}, {dR, "dR"}, {dG, "dG"},
                    {dB, "dB"}});
  }
  const Matrix k{{m00, m01, m02, m10, m11, m12, m20, m21, m22}};
  for (int32_t i = 0; i < n; ++i) {
    // Held in double, the sum keeps small addends: 100000000 + 1 would lose the 1 in float.
    // Reading it before Mix also lets pA be a destination.
    const double a = pA[i];
    Mix(a + pR[i], a + pG[i], a + pB[i], k, dR, dG, dB, i);
  }
}
