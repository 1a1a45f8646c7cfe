// Transcendental kernels. The logarithms are base-2 logarithms scaled by a
// constant, in double precision; the powers use the library's double power
// function; each result is rounded once to a float.
#include <cmath>

#include "LumoChecks.h"
#include "Mathematical/Transcendental.h"

using lumo::Enter;

namespace {

template <class F>
inline void EachRounded(float* d, int32_t n, F f) {
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<float>(f(i));
}

constexpr double kLnOf2 = 0.69314718055994530942;
constexpr double kLog10Of2 = 0.30102999566398119521;

#define SOURCE(name) LUMO_SOURCE(Mathematical, name)

}  // namespace

void LumoLog(const float* p, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(Log), {{p, "p"}, {d, "d"}});
  EachRounded(d, n, [=](int32_t i) { return kLnOf2 * std::log2(std::fabs(double(p[i]))); });
}

void LumoVcDivLog(const float* p, const float* q, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(VcDivLog), {{p, "p"}, {q, "q"}, {d, "d"}});
  EachRounded(d, n, [=](int32_t i) {
    // A zero divisor gives 0; no absolute value: a negative quotient is NaN.
    return p[i] == 0.0f ? 0.0 : kLog10Of2 * std::log2(double(q[i]) / p[i]);
  });
}

void LumoPow(float x, const float* p, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(Pow), {{p, "p"}, {d, "d"}});
  const double base = static_cast<float>(std::fabs(x));
  EachRounded(d, n, [=](int32_t i) { return std::pow(base, double(p[i])); });
}

void Lumo10Pow(const float* p, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(10Pow), {{p, "p"}, {d, "d"}});
  EachRounded(d, n, [=](int32_t i) { return std::pow(10.0, double(p[i])); });
}

void Lumo4thRoot(const float* p, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(4thRoot), {{p, "p"}, {d, "d"}});
  EachRounded(d, n, [=](int32_t i) { return std::sqrt(std::sqrt(double(p[i]))); });
}

void Lumo4thPower(const float* p, float* d, int32_t n, uint32_t flags) {
  Enter(flags, SOURCE(4thPower), {{p, "p"}, {d, "d"}});
  EachRounded(d, n, [=](int32_t i) {
    const double v = p[i];
    return v * v * v * v;
  });
}

#undef SOURCE
