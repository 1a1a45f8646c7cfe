// Conversion kernels, scalar forms. Widening kernels run from the last element
// down so that their destination may start at their source; the others run
// forwards, so their destination may be the source.
#include "Conversion/Conversion.h"

#include "LumoChecks.h"

using lumo::Enter;

namespace {

// Single-precision limits: below the destination's top after scaling.
constexpr float kScalarTopUC = 0.99999899f;
constexpr float kTopInterleaveUS = 0.9998f;
constexpr float kTopUS = 65535.0f / 65536.0f;

// Truncation toward zero to 64 bits. The range is bounded by the limits
// above; inputs far outside 64 bits (never valid samples) saturate instead of
// being undefined.
inline int64_t Trunc64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// The low bits of trunc(min(x, top) x scale); no floor: a negative value wraps.
template <class T>
inline T Wrap(float x, float top, float scale) {
  if (x > top) x = top;
  return static_cast<T>(static_cast<uint64_t>(Trunc64(double(x * scale))));
}

// As Wrap, with negative values first raised to 0.
template <class T>
inline T Clamp(float x, float top, double scale) {
  if (!(x > 0.0f)) x = 0.0f;
  if (x > top) x = top;
  return static_cast<T>(static_cast<uint64_t>(Trunc64(double(x) * scale)));
}

// Integer part of a float as the low 32 bits of its 64-bit truncation.
inline int32_t IntPart(float x) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Trunc64(x))));
}

#define SOURCE(name) LUMO_SOURCE(Conversion, name)

}  // namespace

void LumoNFtoUS(const float* p, uint16_t* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(NFtoUS), {{p, "p"}, {d, "d"}});
  for (int32_t i = 0; i < n; ++i) d[i] = Clamp<uint16_t>(p[i], kTopUS, 65536.0);
}

// The precision picks the scale 2^(precision mod 32): 16 is the full 16-bit
// range of LumoNFtoUS, 12 gives 12-bit samples, and so on.
void LumoNFtoUSPrecision(const float* p, uint16_t* d, int32_t n, int32_t precision,
                         uint32_t flags) {
  Enter(flags, SOURCE(NFtoUSPrecision), {{p, "p"}, {d, "d"}});
  const double scale = double(uint64_t(1) << (uint32_t(precision) % 32u));
  for (int32_t i = 0; i < n; ++i) d[i] = Clamp<uint16_t>(p[i], kTopUS, scale);
}

void LumoNFtoUC(const float* p, uint8_t* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(NFtoUC), {{p, "p"}, {d, "d"}});
  for (int32_t i = 0; i < n; ++i) d[i] = Clamp<uint8_t>(p[i], kScalarTopUC, 256.0);
}

void LumoNScale(const float* p, float s, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(NScale), {{p, "p"}, {d, "d"}});
  if (n <= 0) return;
  // The extremes are found with checks, whatever flags the caller gave.
  float lo = 0.0f, hi = 0.0f;
  LumoKernel<kLumoSlotMinMax>()(p, &lo, &hi, n, 0);
  const float diff = hi - lo;
  const float k = diff != 0.0f ? static_cast<float>((1.0f / diff) * s) : 0.0f;
  for (int32_t i = 0; i < n; ++i) d[i] = (p[i] - lo) * k;
}

void LumoRtoWConvert(const float* p, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(RtoWConvert), {{p, "p"}, {d, "d"}});
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<float>(IntPart(p[i]));
}

void LumoTruncToFrac(const float* p, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(TruncToFrac), {{p, "p"}, {d, "d"}});
  for (int32_t i = 0; i < n; ++i) {
    d[i] = static_cast<float>(double(p[i]) - double(IntPart(p[i])));
  }
}

void LumoUCtoNF(const uint8_t* p, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(UCtoNF), {{p, "p"}, {d, "d"}});
  for (int32_t i = n - 1; i >= 0; --i) d[i] = p[i] * 0.00390625f;
}

void LumoUStoNF(const uint16_t* p, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(UStoNF), {{p, "p"}, {d, "d"}});
  for (int32_t i = n - 1; i >= 0; --i) d[i] = p[i] * 0.0000152587890625f;
}

void LumoUStoF(const uint16_t* p, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(UStoF), {{p, "p"}, {d, "d"}});
  for (int32_t i = n - 1; i >= 0; --i) d[i] = static_cast<float>(p[i]);
}

void LumoNFtoUL(const float* p, uint32_t* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(NFtoUL), {{p, "p"}, {d, "d"}});
  for (int32_t i = 0; i < n; ++i) d[i] = Wrap<uint32_t>(p[i], kScalarTopUC, 4294967296.0f);
}

void LumoInterleaveNRGBUS(const float* r, const float* g, const float* b, uint16_t* d,
                          int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(InterleaveNRGBUS), {{r, "r"}, {g, "g"}, {b, "b"}});
  for (int32_t i = 0; i < n; ++i) {
    d[3 * i] = Wrap<uint16_t>(r[i], kTopInterleaveUS, 65536.0f);
    d[3 * i + 1] = Wrap<uint16_t>(g[i], kTopInterleaveUS, 65536.0f);
    d[3 * i + 2] = Wrap<uint16_t>(b[i], kTopInterleaveUS, 65536.0f);
  }
}

void LumoInterleaveNRGBUC(const float* r, const float* g, const float* b, uint8_t* d,
                          int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(InterleaveNRGBUC), {{r, "r"}, {g, "g"}, {b, "b"}});
  for (int32_t i = 0; i < n; ++i) {
    d[3 * i] = Wrap<uint8_t>(r[i], kScalarTopUC, 256.0f);
    d[3 * i + 1] = Wrap<uint8_t>(g[i], kScalarTopUC, 256.0f);
    d[3 * i + 2] = Wrap<uint8_t>(b[i], kScalarTopUC, 256.0f);
  }
}

void LumoUCInterleaveRGB(const uint8_t* r, const uint8_t* g, const uint8_t* b, int32_t n,
                         uint8_t* d, uint32_t flags) {
  Enter(flags, SOURCE(UCInterleaveRGB), {{r, "r"}, {g, "g"}, {b, "b"}});
  for (int32_t i = 0; i < n; ++i) {
    d[3 * i] = r[i];
    d[3 * i + 1] = g[i];
    d[3 * i + 2] = b[i];
  }
}

void LumoBitShiftLeftUS(uint16_t* p, int32_t n, int32_t shift, uint32_t flags) {
  Enter(flags, SOURCE(BitShiftLeftUS), {{p, "p"}});
  const uint32_t s = uint32_t(shift) % 32u;
  for (int32_t i = 0; i < n; ++i) p[i] = static_cast<uint16_t>(uint32_t(p[i]) << s);
}

void LumoBitShiftRightUS(uint16_t* p, int32_t n, int32_t shift, uint32_t flags) {
  Enter(flags, SOURCE(BitShiftRightUS), {{p, "p"}});
  const uint32_t s = uint32_t(shift) % 32u;
  for (int32_t i = 0; i < n; ++i) p[i] = static_cast<uint16_t>(uint32_t(p[i]) >> s);
}

#undef SOURCE
