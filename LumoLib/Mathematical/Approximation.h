// Approximation kernels: the logarithm of every element to a given base, a
// given base raised to every element, and every element raised to a given
// power. The scalar forms are exact; the SSE forms take each float apart into
// exponent and mantissa bits and evaluate a fourth-degree polynomial. No form
// checks its arguments or reads the flags word that callers pass; the SSE
// forms need p and d on 16-byte boundaries (the caller's obligation).
#pragma once

#include "LumoKernelTable.h"

LUMO_TWO_FORMS(LumoVcScFn, LogBase)  // p, base, d, n
LUMO_TWO_FORMS(LumoVcScFn, ScPowVc)  // p, base, d, n
LUMO_TWO_FORMS(LumoVcScFn, VcPowSc)  // p, e, d, n

// The two polynomials one element at a time, in 32-bit arithmetic, as the SSE
// forms evaluate them four at a time: log2 of a positive normal float, and
// 2^y for y within [-126, 127]. Nothing in the table uses them.
float LumoLog2Approx(float x);
float LumoExp2Approx(float y);

// The polynomial coefficients, with their bit patterns.
namespace lumo::approx {
// log2(m) on [1, 2), the constant holding the exponent bias 127 as well.
constexpr float kLog4 = -0.080307297f;  // 0xbda47827
constexpr float kLog3 = 0.63822985f;    // 0x3f236308
constexpr float kLog2 = -2.1076126f;    // 0xc006e320
constexpr float kLog1 = 4.0598378f;     // 0x4081ea31
constexpr float kLog0 = -129.51015f;    // 0xc3018299
// 2^f on [0, 1).
constexpr float kExp4 = 0.013687418f;  // 0x3c604131
constexpr float kExp3 = 0.051752932f;  // 0x3d53fae2
constexpr float kExp2 = 0.24156594f;   // 0x3e775d10
constexpr float kExp1 = 0.69299370f;   // 0x3f316809
constexpr float kExp0 = 1.0f;          // 0x3f800000
constexpr double kLn2 = 0.69314718055994530942;
}  // namespace lumo::approx
