// Scalar forms of the approximation kernels, exact to float rounding, and the
// element-at-a-time versions of the two polynomials (float arithmetic; where
// the compiler evaluates floats in x87 registers the steps may carry more
// precision than the SSE forms' do).
#include "Mathematical/Approximation.h"

#include <cmath>
#include <cstring>

using namespace lumo::approx;

void LumoLogBaseScalar(const float* p, float base, float* d, int32_t n, uint32_t) {
  const double c = static_cast<float>(1.0 / std::log(double(base)));
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<float>(std::log(double(p[i])) * c);
}

void LumoScPowVcScalar(const float* p, float base, float* d, int32_t n, uint32_t) {
  const long double L = static_cast<float>(std::log(double(base)));
  const long double ln2 = kLn2;
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<float>(std::exp2(p[i] * L / ln2));
}

void LumoVcPowScScalar(const float* p, float e, float* d, int32_t n, uint32_t) {
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<float>(std::pow(double(p[i]), double(e)));
}

float LumoLog2Approx(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const float exponent = static_cast<float>(static_cast<int32_t>(bits >> 23));
  const uint32_t mantissaBits = (bits & 0x7fffffu) | 0x3f800000u;
  float m;
  std::memcpy(&m, &mantissaBits, sizeof m);
  float v = kLog4 * m + kLog3;
  v = v * m + kLog2;
  v = v * m + kLog1;
  v = v * m + kLog0;
  v = v + exponent;
  return v;
}

float LumoExp2Approx(float y) {
  const float t = y + 127.0f;
  const int32_t j = static_cast<int32_t>(t);  // toward zero
  const float f = t - static_cast<float>(j);
  const uint32_t scaleBits = static_cast<uint32_t>(j) << 23;
  float s;
  std::memcpy(&s, &scaleBits, sizeof s);
  float v = kExp4 * f + kExp3;
  v = v * f + kExp2;
  v = v * f + kExp1;
  v = v * f + kExp0;
  v = v * s;
  return v;
}
